// 大文件 and 重复文件: searches under a folder, and moving what the user
// picked to the Recycle Bin, each file only if it is still what was listed.
#include <vector>

#include "base/mem.h"
#include "base/text.h"
#include "ui/theme.h"
#include "ui/win/draw.h"
#include "ui/win/toolbox.h"

namespace {

void system_root(char16_t* out, uint32_t cap) {
    if (!os::expand_environment_strings(u"%SystemDrive%\\", out, cap) || out[0] == u'%')
        wv::str_copy(out, cap, u"C:\\");
}

// A listed last-write time as the user's clock shows it.
void date_text(uint64_t filetime, char16_t* out, uint32_t cap) {
    FILETIME utc{DWORD(filetime), DWORD(filetime >> 32)}, local{};
    if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
    wv_filetime_text((uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime, out, cap);
}

int compare_text(const char16_t* a, const char16_t* b) {
    // Letters without regard to ASCII case, as Explorer sorts names.
    for (;; ++a, ++b) {
        const char16_t x = wv::fold_ascii(*a), y = wv::fold_ascii(*b);
        if (x != y || !x) return x < y ? -1 : x > y;
    }
}

template <class T> int compare_num(T a, T b) {
    return a < b ? -1 : a > b;
}

// ------------------------------------------------------------ 大文件 --

class large_page final : public tool_page {
  public:
    explicit large_page(wv_toolbox* b)
        : tool_page(b, WV_PAGE_LARGE, u"大文件",
                    u"找出占空间的大文件。受保护的系统和个人文件夹（如“文档”“下载”）不会被查找。") {
        bind_table(&model_);
        model_.cell = &cell;
        model_.compare = &compare;
        model_.tone = &tone;
    }
    ~large_page() override {
        release_task(0);
        wv_table_free(&model_);
        wv_large_job_free(result_);
    }

    void create() override {
        char16_t root[16];
        system_root(root, 16);
        field(WV_SLOT_PATH, wv_w(root));
        button(WV_SLOT_BROWSE, L"浏览…");
        button(WV_SLOT_RUN, L"查找");
        button(WV_SLOT_CANCEL, L"取消");
        field(WV_SLOT_MIN, L"100");
        button(WV_SLOT_KB, L"KB");
        button(WV_SLOT_MB, L"MB");
        button(WV_SLOT_GB, L"GB");
        table(&model_, L"选择文件夹和最小大小，然后点击 [查找]");
        button(WV_SLOT_ACT0, L"打开所在文件夹");
        button(WV_SLOT_ACT1, L"复制路径");
        button(WV_SLOT_ACT2, L"复制结果");
        button(WV_SLOT_DANGER, L"移入回收站");
        set_status(u"点击表头可以按该列排序；按住 Ctrl 或 Shift 可以选择多个文件。");
        running_changed();
    }

    int button_style(int slot) const override {
        if (slot >= int(WV_SLOT_KB) && slot <= int(WV_SLOT_GB))
            return slot - int(WV_SLOT_KB) == int(unit_) ? WV_BUTTON_PRIMARY : WV_BUTTON_SECONDARY;
        return tool_page::button_style(slot);
    }

    void command(int slot, int) override {
        if (search_command(slot)) return;
        switch (slot) {
            case WV_SLOT_KB:
            case WV_SLOT_MB:
            case WV_SLOT_GB:
                unit_ = uint32_t(slot - WV_SLOT_KB);
                for (int s = WV_SLOT_KB; s <= int(WV_SLOT_GB); ++s)
                    InvalidateRect(ctl[s], nullptr, FALSE);
                break;
            case WV_SLOT_ACT0: {
                uint32_t row = 0;
                if (wv_table_selected(&model_, &row, 1)) reveal(result_->files[row].path, true);
                break;
            }
            case WV_SLOT_ACT1:
                copy_paths();
                break;
            case WV_SLOT_ACT2:
                copy_table(&model_);
                break;
            case WV_SLOT_DANGER:
                remove_selected();
                break;
        }
    }

    void enter() override {
        if (busy()) return;
        char16_t typed[1024], dir[1024], min_text[64];
        text_of(WV_SLOT_PATH, typed, 1024);
        if (!wv_folder_input(typed, dir, 1024)) {
            set_status(u"请先输入或选择一个文件夹。", WV_STATUS_ERROR);
            return;
        }
        SetWindowTextW(ctl[WV_SLOT_PATH], wv_w(dir));
        text_of(WV_SLOT_MIN, min_text, 64);
        uint64_t min = 0;
        if (!wv_parse_size(min_text, unit_, &min)) {
            set_status(u"请输入有效的最小大小：大于 0 的数字，例如 100 或 1.5。", WV_STATUS_ERROR);
            SetFocus(ctl[WV_SLOT_MIN]);
            return;
        }
        wv_large_job* j = wv_large_job_new(dir, min);
        if (!j) {
            set_status(u"内存不足，无法查找。", WV_STATUS_ERROR);
            return;
        }
        removing_ = false;
        char16_t text[1100];
        wv::format(text, 1100, u"正在查找“%s”中的大文件…", dir);
        if (start(&wv_large_job_run, j, &wv_large_job_free)) set_status(text);
    }

    void table_event(const wv_table_nm* nm) override {
        if (nm->hdr.code == WV_TN_ACTIVATE && result_ && nm->row >= 0)
            reveal(result_->files[nm->row].path, true);
        if (nm->hdr.code == WV_TN_COPY) copy_paths();
        running_changed();
    }

    void task_ended() override {
        if (removing_) {
            removal_ended(static_cast<wv_recycle_job*>(take_result()));
            return;
        }
        auto* j = static_cast<wv_large_job*>(take_result());
        if (!j) return;
        if (said_folder_problem(j->error, j->folder)) {
            wv_large_job_free(j);
            return;
        }
        wv_large_job_free(result_);
        result_ = j;
        outcome_.assign(j->count, 0);
        wv_table_reset(&model_, j->count);
        wv_table_changed(ctl[WV_SLOT_TABLE]);
        char16_t size[64], total[64], text[512];
        uint64_t sum = 0;
        for (uint32_t i = 0; i < j->count; ++i) sum += j->files[i].size;
        wv_format_size(j->min_size, size, 64);
        wv_format_size(sum, total, 64);
        wv::format(text, 512, u"%s找到 %u 个不小于 %s 的文件，共 %s。",
                   j->stopped ? u"已取消：" : u"", j->count, size, total);
        if (j->count == WV_LARGE_CAPACITY)
            wv::str_append(text, 512, u"（文件太多，只列出前 4096 个；可以调大最小大小）");
        set_status(text, j->stopped ? WV_STATUS_PLAIN : WV_STATUS_GOOD);
    }

    void paint_more(wv_canvas& c) override {
        c.font(WV_FONT_NORMAL);
        c.text(u"文件不小于", places.slot[WV_SLOT_MIN_LABEL], g_theme.text, WV_DT_VCENTER);
    }

    void running_changed() override {
        const bool running = busy();
        for (wv_slot s : {WV_SLOT_PATH, WV_SLOT_BROWSE, WV_SLOT_RUN, WV_SLOT_MIN, WV_SLOT_KB,
                          WV_SLOT_MB, WV_SLOT_GB})
            enable(s, !running);
        enable(WV_SLOT_CANCEL, running);
        const uint32_t selected = wv_table_selected(&model_, nullptr, 0);
        enable(WV_SLOT_ACT0, !running && selected > 0);
        enable(WV_SLOT_ACT1, !running && selected > 0);
        enable(WV_SLOT_ACT2, !running && model_.row_count > 0);
        enable(WV_SLOT_DANGER, !running && selected > 0);
        EnableWindow(ctl[WV_SLOT_TABLE], !running);
    }

  private:
    wv_table model_{};
    wv_large_job* result_ = nullptr;
    std::vector<uint32_t> outcome_; // per row: 0, or why it was not removed
    uint32_t unit_ = 1;             // MB
    bool removing_ = false;
    std::vector<uint32_t> removal_rows_;

    void copy_paths() {
        std::vector<uint32_t> rows(wv_table_selected(&model_, nullptr, 0));
        wv_table_selected(&model_, rows.data(), uint32_t(rows.size()));
        std::u16string text;
        for (uint32_t r : rows) text += std::u16string(result_->files[r].path) + u"\r\n";
        if (!text.empty()) copy_text(text.c_str());
    }

    void remove_selected() {
        if (busy() || !result_) return;
        removal_rows_.assign(wv_table_selected(&model_, nullptr, 0), 0);
        wv_table_selected(&model_, removal_rows_.data(), uint32_t(removal_rows_.size()));
        if (removal_rows_.empty()) return;
        uint64_t bytes = 0;
        for (uint32_t r : removal_rows_) bytes += result_->files[r].size;
        char16_t size[64], text[512];
        wv_format_size(bytes, size, 64);
        wv::format(text, 512,
                   u"将 %u 个文件（共 %s）移入回收站？\n\n移入前会再次确认每个文件在查找之后没有"
                   u"改变；改变了的文件不会移除。之后可以从回收站还原。",
                   uint32_t(removal_rows_.size()), size);
        if (!confirm(text, true)) return;
        wv_recycle_job* r = wv_recycle_job_new(uint32_t(removal_rows_.size()));
        if (!r) {
            set_status(u"内存不足。", WV_STATUS_ERROR);
            return;
        }
        for (size_t i = 0; i < removal_rows_.size(); ++i) {
            const wv_large_file& f = result_->files[removal_rows_[i]];
            wv_recycle_item& it = r->items[i];
            wv::str_copy(it.path, 1024, f.path);
            it.size = f.size;
            it.last_write = f.last_write;
            it.group = UINT32_MAX;
        }
        removing_ = true;
        if (start(&wv_recycle_job_run, r, &wv_recycle_job_free)) set_status(u"正在移入回收站…");
    }

    void removal_ended(wv_recycle_job* r) {
        removing_ = false;
        if (!r) return;
        std::vector<uint8_t> gone(result_->count, 0);
        for (uint32_t i = 0; i < r->count && i < removal_rows_.size(); ++i) {
            const uint32_t row = removal_rows_[i];
            if (r->items[i].outcome == WV_COPY_REMOVED)
                gone[row] = 1;
            else if (r->items[i].outcome)
                outcome_[row] = r->items[i].outcome;
        }
        // The removed files leave the list; the others keep their order.
        uint32_t n = 0;
        for (uint32_t i = 0; i < result_->count; ++i) {
            if (gone[i]) continue;
            result_->files[n] = result_->files[i];
            outcome_[n] = outcome_[i];
            ++n;
        }
        result_->count = n;
        outcome_.resize(n);
        const int32_t column = model_.sort_column;
        const int descending = model_.sort_descending;
        wv_table_reset(&model_, n);
        if (column >= 0) {
            model_.sort_column = column;
            model_.sort_descending = !descending; // sort() turns it back
            wv_table_sort(&model_, column);
        }
        wv_table_changed(ctl[WV_SLOT_TABLE]);
        char16_t size[64], text[512];
        wv_format_size(r->freed, size, 64);
        if (r->failed)
            wv::format(text, 512, u"已移入回收站 %u 个文件（%s）。%u 个没有移除，原因见“状态”列。",
                       r->removed, size, r->failed);
        else
            wv::format(text, 512, u"已移入回收站 %u 个文件（%s）。", r->removed, size);
        if (r->stopped) wv::str_append(text, 512, u"（已取消，其余文件没有移除）");
        set_status(text, r->failed ? WV_STATUS_ERROR : WV_STATUS_GOOD);
        wv_recycle_job_free(r);
    }

    static void cell(void* user, uint32_t row, uint32_t col, char16_t* out, uint32_t cap) {
        auto* p = static_cast<large_page*>(user);
        if (!p->result_ || row >= p->result_->count) return;
        const wv_large_file& f = p->result_->files[row];
        switch (col) {
            case 0:
                wv_format_size(f.size, out, cap);
                break;
            case 1:
                date_text(f.last_write, out, cap);
                break;
            case 2:
                wv::str_copy(out, cap, wv_recycle_words(p->outcome_[row]));
                break;
            case 3:
                wv::str_copy(out, cap, f.path);
                break;
        }
    }

    static int compare(void* user, uint32_t a, uint32_t b, uint32_t col) {
        auto* p = static_cast<large_page*>(user);
        const wv_large_file &x = p->result_->files[a], &y = p->result_->files[b];
        switch (col) {
            case 0:
                return compare_num(x.size, y.size);
            case 1:
                return compare_num(x.last_write, y.last_write);
            case 2:
                return compare_num(p->outcome_[a], p->outcome_[b]);
            default:
                return compare_text(x.path, y.path);
        }
    }

    static wv_row_tone tone(void* user, uint32_t row) {
        auto* p = static_cast<large_page*>(user);
        return row < p->outcome_.size() && p->outcome_[row] ? WV_TONE_ERROR : WV_TONE_NORMAL;
    }
};

// ---------------------------------------------------------- 重复文件 --

class dups_page final : public tool_page {
  public:
    explicit dups_page(wv_toolbox* b)
        : tool_page(b, WV_PAGE_DUPS, u"重复文件",
                    u"找出内容完全相同的文件（1 MB 以上）。受保护的系统和个人文件夹不会被查找。") {
        bind_table(&model_);
        model_.checkable = 1;
        model_.cell = &cell;
        model_.tone = &tone;
    }
    ~dups_page() override {
        release_task(0);
        wv_table_free(&model_);
        wv_dup_marks_free(&marks_);
        wv_dup_job_free(result_);
    }

    void create() override {
        char16_t root[16];
        system_root(root, 16);
        field(WV_SLOT_PATH, wv_w(root));
        button(WV_SLOT_BROWSE, L"浏览…");
        button(WV_SLOT_RUN, L"查找");
        button(WV_SLOT_CANCEL, L"取消");
        table(&model_, L"选择文件夹，然后点击 [查找]");
        button(WV_SLOT_ACT0, L"保留最新");
        button(WV_SLOT_ACT1, L"保留最旧");
        button(WV_SLOT_ACT2, L"保留路径最前");
        button(WV_SLOT_ACT3, L"全部不选");
        button(WV_SLOT_ACT4, L"复制结果");
        button(WV_SLOT_DANGER, L"移入回收站");
        set_status(u"先按大小找出候选文件，再逐步比较内容；只有内容完全相同的文件才算重复。");
        running_changed();
    }

    void command(int slot, int) override {
        if (search_command(slot)) return;
        switch (slot) {
            case WV_SLOT_ACT0:
            case WV_SLOT_ACT1:
            case WV_SLOT_ACT2:
            case WV_SLOT_ACT3: {
                const wv_dup_keep rules[] = {WV_KEEP_NEWEST, WV_KEEP_OLDEST, WV_KEEP_FIRST_PATH,
                                             WV_KEEP_ALL};
                if (!result_ || busy()) break;
                wv_dup_choose(&marks_, rules[slot - WV_SLOT_ACT0]);
                sync_checks();
                marks_status();
                break;
            }
            case WV_SLOT_ACT4:
                copy_table(&model_);
                break;
            case WV_SLOT_DANGER:
                remove_marked();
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
        wv_dup_job* j = wv_dup_job_new(dir);
        if (!j) {
            set_status(u"内存不足，无法查找。", WV_STATUS_ERROR);
            return;
        }
        removing_ = false;
        char16_t text[1100];
        wv::format(text, 1100, u"正在查找“%s”中的重复文件…", dir);
        if (start(&wv_dup_job_run, j, &wv_dup_job_free)) set_status(text);
    }

    void table_event(const wv_table_nm* nm) override {
        if (nm->hdr.code == WV_TN_COPY) copy_table(&model_);
        if ((nm->hdr.code == WV_TN_CHECK || nm->hdr.code == WV_TN_ACTIVATE) && nm->row >= 0 &&
            uint32_t(nm->row) < rows_.size() && rows_[nm->row].member >= 0 && !busy()) {
            const uint32_t member = uint32_t(rows_[nm->row].member);
            const int on = marks_.marked[member] ? 0 : 1;
            if (!wv_dup_mark(&marks_, member, on)) {
                set_status(u"每组至少要保留一份：这一组的其他副本都已勾选，不能再勾选这一份。",
                           WV_STATUS_ERROR);
                return;
            }
            sync_checks();
            marks_status();
        }
        running_changed();
    }

    void task_ended() override {
        if (removing_) {
            removal_ended(static_cast<wv_recycle_job*>(take_result()));
            return;
        }
        auto* j = static_cast<wv_dup_job*>(take_result());
        if (!j) return;
        if (said_folder_problem(j->error, j->folder)) {
            wv_dup_job_free(j);
            return;
        }
        wv_dup_marks_free(&marks_);
        wv_dup_job_free(result_);
        result_ = j;
        if (!wv_dup_marks_init(&marks_, j)) {
            wv_dup_job_free(result_);
            result_ = nullptr;
            set_status(u"内存不足。", WV_STATUS_ERROR);
            rebuild();
            return;
        }
        rebuild();
        char16_t size[64], text[512];
        wv_format_size(wv_dup_wasted(&marks_), size, 64);
        if (j->group_count == 0)
            wv::format(text, 512, u"%s没有找到重复文件（比较了 %u 个 1 MB 以上的文件）。",
                       j->stopped ? u"已取消：" : u"", j->cand_count);
        else
            wv::format(text, 512,
                       u"%s找到 %u 组重复文件，多余的副本共占 %s。勾选要移除的副本，每组至少"
                       u"保留一份。",
                       j->stopped ? u"已取消：" : u"", j->group_count, size);
        if (j->truncated)
            wv::str_append(text, 512, u"（文件太多，只比较了前 8192 个，请选择小一些的文件夹）");
        else if (j->group_count == WV_DUP_GROUPS)
            wv::str_append(text, 512, u"（只列出了最大的 4096 组，请选择小一些的文件夹）");
        set_status(text, WV_STATUS_GOOD);
    }

    void running_changed() override {
        const bool running = busy();
        for (wv_slot s : {WV_SLOT_PATH, WV_SLOT_BROWSE, WV_SLOT_RUN}) enable(s, !running);
        enable(WV_SLOT_CANCEL, running);
        const bool have = result_ && model_.row_count > 0;
        for (wv_slot s : {WV_SLOT_ACT0, WV_SLOT_ACT1, WV_SLOT_ACT2, WV_SLOT_ACT3, WV_SLOT_ACT4})
            enable(s, !running && have);
        enable(WV_SLOT_DANGER, !running && have && wv_dup_marked(&marks_, nullptr) > 0);
        EnableWindow(ctl[WV_SLOT_TABLE], !running);
    }

  private:
    struct row {
        uint32_t group;
        int32_t member; // -1: the group's heading
    };
    wv_table model_{};
    wv_dup_job* result_ = nullptr;
    wv_dup_marks marks_{};
    std::vector<row> rows_;
    bool removing_ = false;
    std::vector<uint32_t> removal_members_;

    // The rows: each group that still has two copies or more, heading first.
    void rebuild() {
        rows_.clear();
        for (uint32_t g = 0; result_ && g < result_->group_count; ++g) {
            if (wv_dup_live(&marks_, g) < 2) continue;
            rows_.push_back({g, -1});
            const wv_dup_group& gr = result_->groups[g];
            for (uint32_t k = gr.first; k < gr.first + gr.count; ++k)
                if (marks_.outcome[k] != WV_COPY_REMOVED) rows_.push_back({g, int32_t(k)});
        }
        wv_table_reset(&model_, uint32_t(rows_.size()));
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].member < 0) model_.flags[i] |= WV_ROW_GROUP;
        sync_checks();
    }

    void sync_checks() {
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (rows_[i].member < 0) continue;
            if (marks_.marked[rows_[i].member])
                model_.flags[i] |= WV_ROW_CHECKED;
            else
                model_.flags[i] &= uint8_t(~WV_ROW_CHECKED);
        }
        wv_table_changed(ctl[WV_SLOT_TABLE]);
        running_changed();
    }

    void marks_status() {
        uint64_t bytes = 0;
        const uint32_t n = wv_dup_marked(&marks_, &bytes);
        char16_t size[64], text[256];
        wv_format_size(bytes, size, 64);
        wv::format(text, 256, u"已勾选 %u 个副本，共 %s。", n, size);
        set_status(text);
    }

    void remove_marked() {
        if (busy() || !result_) return;
        uint64_t bytes = 0;
        const uint32_t n = wv_dup_marked(&marks_, &bytes);
        if (n == 0) return;
        char16_t size[64], text[512];
        wv_format_size(bytes, size, 64);
        wv::format(text, 512,
                   u"将勾选的 %u 个重复副本（共 %s）移入回收站？\n\n每组至少保留一份。移入前会再"
                   u"次确认：要移除的副本和保留的副本都没有改变；否则这一组不会移除。之后可以从"
                   u"回收站还原。",
                   n, size);
        if (!confirm(text, true)) return;
        removal_members_.assign(result_->member_count, 0);
        wv_recycle_job* r = wv_dup_recycle_job_new(&marks_, removal_members_.data(),
                                                   uint32_t(removal_members_.size()));
        if (!r) {
            set_status(u"内存不足。", WV_STATUS_ERROR);
            return;
        }
        removing_ = true;
        if (start(&wv_recycle_job_run, r, &wv_recycle_job_free)) set_status(u"正在移入回收站…");
    }

    void removal_ended(wv_recycle_job* r) {
        removing_ = false;
        if (!r) return;
        for (uint32_t i = 0; i < r->count && i < removal_members_.size(); ++i) {
            if (r->items[i].keep || !r->items[i].outcome) continue;
            const uint32_t k = removal_members_[i];
            marks_.outcome[k] = r->items[i].outcome;
            if (r->items[i].outcome == WV_COPY_REMOVED) marks_.marked[k] = 0;
        }
        rebuild();
        char16_t size[64], left[64], text[512];
        wv_format_size(r->freed, size, 64);
        wv_format_size(wv_dup_wasted(&marks_), left, 64);
        if (r->failed)
            wv::format(text, 512,
                       u"已移入回收站 %u 个副本（%s）。%u 个没有移除，原因见“状态”列。剩余的多余"
                       u"副本共占 %s。",
                       r->removed, size, r->failed, left);
        else
            wv::format(text, 512, u"已移入回收站 %u 个副本（%s）。剩余的多余副本共占 %s。",
                       r->removed, size, left);
        if (r->stopped) wv::str_append(text, 512, u"（已取消，其余副本没有移除）");
        set_status(text, r->failed ? WV_STATUS_ERROR : WV_STATUS_GOOD);
        wv_recycle_job_free(r);
    }

    static void cell(void* user, uint32_t index, uint32_t col, char16_t* out, uint32_t cap) {
        auto* p = static_cast<dups_page*>(user);
        if (!p->result_ || index >= p->rows_.size()) return;
        const row& r = p->rows_[index];
        const wv_dup_group& g = p->result_->groups[r.group];
        if (r.member < 0) {
            const uint32_t live = wv_dup_live(&p->marks_, r.group);
            char16_t size[64], waste[64];
            wv_format_size(g.size, size, 64);
            wv_format_size(uint64_t(live - 1) * g.size, waste, 64);
            wv::format(out, cap, u"%u 份相同的文件，每份 %s，多余的副本占 %s", live, size, waste);
            return;
        }
        const wv_dup_candidate& c = p->result_->cands[p->result_->members[r.member]];
        switch (col) {
            case 0:
                wv::str_copy(out, cap, c.path);
                break;
            case 1:
                wv_format_size(c.size, out, cap);
                break;
            case 2:
                date_text(c.last_write, out, cap);
                break;
            case 3: {
                const uint32_t o = p->marks_.outcome[r.member];
                wv::str_copy(out, cap,
                             o                            ? wv_recycle_words(o)
                             : p->marks_.marked[r.member] ? u"将移入回收站"
                                                          : u"保留");
                break;
            }
        }
    }

    static wv_row_tone tone(void* user, uint32_t index) {
        auto* p = static_cast<dups_page*>(user);
        if (index >= p->rows_.size() || p->rows_[index].member < 0) return WV_TONE_NORMAL;
        const uint32_t k = uint32_t(p->rows_[index].member);
        if (p->marks_.outcome[k]) return WV_TONE_ERROR;
        return p->marks_.marked[k] ? WV_TONE_MUTED : WV_TONE_NORMAL;
    }
};

} // namespace

tool_page* wv_make_large_page(wv_toolbox* box) {
    return new (std::nothrow) large_page(box);
}

tool_page* wv_make_dups_page(wv_toolbox* box) {
    return new (std::nothrow) dups_page(box);
}
