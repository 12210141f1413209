// 磁盘占用: a folder's entries largest first, with their shares and a
// treemap; double-click a folder (or its cell) to go in, 上一级 to go back.
#include <vector>

#include "base/text.h"
#include "ui/theme.h"
#include "ui/win/draw.h"
#include "ui/win/toolbox.h"

namespace {

bool folder(const wv_disk_entry& e) {
    return (e.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class disk_page final : public tool_page {
  public:
    explicit disk_page(wv_toolbox* b)
        : tool_page(b, WV_PAGE_DISK, u"磁盘占用",
                    u"看看一个文件夹里什么最占空间。受保护的系统和个人文件夹不计入。") {
        bind_table(&model_);
        model_.cell = &cell;
        model_.compare = &compare;
        model_.share = &share;
        model_.tone = &tone;
    }
    ~disk_page() override {
        release_task(0);
        wv_table_free(&model_);
        for (wv_disk_job* j : levels_) wv_disk_job_free(j);
    }

    void create() override {
        char16_t root[16];
        if (!os::expand_environment_strings(u"%SystemDrive%\\", root, 16) || root[0] == u'%')
            wv::str_copy(root, 16, u"C:\\");
        field(WV_SLOT_PATH, wv_w(root));
        button(WV_SLOT_BROWSE, L"浏览…");
        button(WV_SLOT_RUN, L"分析");
        button(WV_SLOT_CANCEL, L"取消");
        button(WV_SLOT_UP, L"上一级");
        table(&model_, L"选择一个文件夹，然后点击 [分析]");
        ctl[WV_SLOT_TREEMAP] = wv_treemap_control(hwnd, WV_TOOL_TREEMAP_ID, box);
        button(WV_SLOT_ACT0, L"打开文件夹");
        button(WV_SLOT_ACT1, L"复制结果");
        set_status(u"选择文件夹后点击 [分析]。大的文件夹可能需要几分钟，可以随时取消。");
        running_changed();
    }

    void command(int slot, int) override {
        if (search_command(slot)) return;
        switch (slot) {
            case WV_SLOT_UP:
                up();
                break;
            case WV_SLOT_ACT0:
                open_selected();
                break;
            case WV_SLOT_ACT1:
                copy_table(&model_);
                break;
        }
    }

    void enter() override {
        if (busy()) return;
        char16_t typed[1024], dir[1024];
        text_of(WV_SLOT_PATH, typed, 1024);
        if (!wv_folder_input(typed, dir, 1024)) {
            set_status(u"请先输入或选择一个文件夹。", WV_STATUS_ERROR);
            return;
        }
        SetWindowTextW(ctl[WV_SLOT_PATH], wv_w(dir));
        analyse(dir, mode_new);
    }

    void table_event(const wv_table_nm* nm) override {
        if (nm->hdr.code == WV_TN_ACTIVATE) go_into(nm->row);
        if (nm->hdr.code == WV_TN_COPY) copy_table(&model_);
        if (nm->hdr.code == WV_TN_SELECT) running_changed();
    }

    void treemap_click(int32_t index) override {
        const wv_disk_job* j = shown();
        if (!j || index < 0 || uint32_t(index) >= j->count) return;
        if (folder(j->entries[index])) {
            go_into(index);
            return;
        }
        // A file: show it in the list.
        wv_table_select_all(&model_, 0);
        for (uint32_t v = 0; v < model_.row_count; ++v)
            if (model_.order[v] == uint32_t(index)) {
                wv_table_click(&model_, int32_t(v), 0, 0);
                RECT rc{};
                GetClientRect(ctl[WV_SLOT_TABLE], &rc);
                wv_table_scroll_to(&model_, wv_table_layout(&model_, wv_from_rect(rc), box->scale),
                                   v);
            }
        wv_table_changed(ctl[WV_SLOT_TABLE]);
    }

    void task_ended() override {
        auto* j = static_cast<wv_disk_job*>(take_result());
        if (!j) return;
        if (said_folder_problem(j->error, j->folder)) {
            wv_disk_job_free(j);
            return;
        }
        if (j->stopped) {
            // Sums cut short would mislead: nothing of a cancelled run is shown.
            set_status(u"已取消。", WV_STATUS_PLAIN);
            wv_disk_job_free(j);
            return;
        }
        if (pending_ == mode_new) {
            for (wv_disk_job* old : levels_) wv_disk_job_free(old);
            levels_.clear();
        } else if (pending_ == mode_replace && !levels_.empty()) {
            wv_disk_job_free(levels_.back());
            levels_.pop_back();
        }
        levels_.push_back(j);
        show();
    }

    void paint_more(wv_canvas& c) override {
        const wv_disk_job* j = shown();
        c.font(WV_FONT_NORMAL);
        c.text(j ? j->folder : u"", places.slot[WV_SLOT_CRUMB], g_theme.text_muted, WV_DT_VCENTER);
    }

    void running_changed() override {
        const bool running = busy();
        for (wv_slot s : {WV_SLOT_PATH, WV_SLOT_BROWSE, WV_SLOT_RUN}) enable(s, !running);
        enable(WV_SLOT_CANCEL, running);
        const wv_disk_job* j = shown();
        char16_t parent[1024];
        enable(WV_SLOT_UP,
               !running && j && (levels_.size() > 1 || wv_parent_folder(j->folder, parent, 1024)));
        enable(WV_SLOT_ACT0, !running && j);
        enable(WV_SLOT_ACT1, !running && j && j->count > 0);
        EnableWindow(ctl[WV_SLOT_TABLE], !running);
    }

  private:
    enum mode { mode_new, mode_push, mode_replace };
    wv_table model_{};
    std::vector<wv_disk_job*> levels_; // the folders gone into, the shown one last
    mode pending_ = mode_new;

    const wv_disk_job* shown() const { return levels_.empty() ? nullptr : levels_.back(); }

    void analyse(const char16_t* dir, mode m) {
        wv_disk_job* j = wv_disk_job_new(dir);
        if (!j) {
            set_status(u"内存不足，无法分析。", WV_STATUS_ERROR);
            return;
        }
        pending_ = m;
        char16_t text[1100];
        wv::format(text, 1100, u"正在分析“%s”…", dir);
        if (start(&wv_disk_job_run, j, &wv_disk_job_free)) set_status(text);
    }

    void show() {
        const wv_disk_job* j = shown();
        wv_table_reset(&model_, j ? j->count : 0);
        wv_table_changed(ctl[WV_SLOT_TABLE]);
        wv_treemap_set(ctl[WV_SLOT_TREEMAP], j ? j->entries : nullptr, j ? j->count : 0);
        if (j) {
            SetWindowTextW(ctl[WV_SLOT_PATH], wv_w(j->folder));
            char16_t size[64], text[1200];
            wv_format_size(j->total, size, 64);
            wv::format(text, 1200, u"“%s”中共 %u 项，合计 %s（%s）。双击文件夹可进入查看。",
                       j->folder, j->count, size,
                       j->method == WV_DISK_TABLE ? u"读取文件表" : u"逐个文件夹统计");
            if (j->count == WV_DISK_CAPACITY)
                wv::str_append(text, 1200, u"（项目太多，只列出前 4096 项）");
            set_status(text, WV_STATUS_GOOD);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        running_changed();
    }

    void go_into(int32_t index) {
        const wv_disk_job* j = shown();
        if (busy() || !j || index < 0 || uint32_t(index) >= j->count) return;
        if (!folder(j->entries[index])) return;
        analyse(j->entries[index].path, mode_push);
    }

    void up() {
        if (busy()) return;
        if (levels_.size() > 1) {
            wv_disk_job_free(levels_.back());
            levels_.pop_back();
            show();
            return;
        }
        const wv_disk_job* j = shown();
        char16_t parent[1024];
        if (j && wv_parent_folder(j->folder, parent, 1024)) {
            SetWindowTextW(ctl[WV_SLOT_PATH], wv_w(parent));
            analyse(parent, mode_replace);
        }
    }

    void open_selected() {
        const wv_disk_job* j = shown();
        if (!j) return;
        uint32_t row = 0;
        if (wv_table_selected(&model_, &row, 1) == 0) {
            reveal(j->folder, false);
            return;
        }
        const wv_disk_entry& e = j->entries[row];
        reveal(e.path, !folder(e));
    }

    static void cell(void* user, uint32_t row, uint32_t col, char16_t* out, uint32_t cap) {
        const wv_disk_job* j = static_cast<disk_page*>(user)->shown();
        if (!j || row >= j->count) return;
        const wv_disk_entry& e = j->entries[row];
        switch (col) {
            case 0:
                wv::str_copy(out, cap, e.name);
                break;
            case 1:
                wv::str_copy(out, cap, folder(e) ? u"文件夹" : u"文件");
                break;
            case 2:
                wv_format_size(e.size, out, cap);
                break;
            case 3: {
                const uint32_t s = wv_disk_share(j, row);
                wv::format(out, cap, u"%u.%u%%", s / 10, s % 10);
                break;
            }
        }
    }

    static int compare(void* user, uint32_t a, uint32_t b, uint32_t col) {
        const wv_disk_job* j = static_cast<disk_page*>(user)->shown();
        const wv_disk_entry &x = j->entries[a], &y = j->entries[b];
        switch (col) {
            case 0: {
                char16_t p[256], q[256];
                wv::str_copy(p, 256, x.name);
                wv::str_copy(q, 256, y.name);
                wv::str_fold_ascii(p);
                wv::str_fold_ascii(q);
                size_t i = 0;
                while (p[i] && p[i] == q[i]) ++i;
                return p[i] < q[i] ? -1 : p[i] > q[i];
            }
            case 1:
                return int(folder(y)) - int(folder(x));
            default:
                return x.size < y.size ? -1 : x.size > y.size;
        }
    }

    static uint32_t share(void* user, uint32_t row) {
        return wv_disk_share(static_cast<disk_page*>(user)->shown(), row);
    }

    static wv_row_tone tone(void* user, uint32_t row) {
        const wv_disk_job* j = static_cast<disk_page*>(user)->shown();
        return j && row < j->count && !folder(j->entries[row]) ? WV_TONE_MUTED : WV_TONE_NORMAL;
    }
};

} // namespace

tool_page* wv_make_disk_page(wv_toolbox* box) {
    return new (std::nothrow) disk_page(box);
}
