#include "ui/toolbox_model.h"

#include <algorithm>

#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "clean/clean.h"
#include "fs/fs.h"
#include "ui/theme.h"

// ------------------------------------------------------------ folders --

static bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000;
}

static bool is_sep(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool wv_folder_input(const char16_t* in, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return false;
    out[0] = 0;
    if (!in) return false;
    while (is_blank(*in)) ++in;
    size_t n = wv::str_len(in);
    while (n > 0 && is_blank(in[n - 1])) --n;
    if (n >= 2 && in[0] == u'"' && in[n - 1] == u'"') {
        ++in;
        n -= 2;
    }
    if (n == 0 || n + 2 > cap) return false;
    for (size_t i = 0; i < n; ++i) out[i] = in[i] == u'/' ? u'\\' : in[i];
    out[n] = 0;
    if (n == 2 && out[1] == u':') {
        out[2] = u'\\';
        out[3] = 0;
        return true;
    }
    // "C:\" and "\\" stay; "D:\data\" loses its last backslash.
    while (n > 3 && is_sep(out[n - 1]) && !(n == 2 && is_sep(out[0]))) out[--n] = 0;
    return true;
}

void wv_folder_problem_text(uint32_t error, const char16_t* dir, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    if (!dir) dir = u"";
    if (error == 0) {
        out[0] = 0;
    } else if (error == WV_ERR_NO_FOLDER) {
        wv::str_copy(out, cap, u"请先输入或选择一个文件夹。");
    } else if (wv_folder_missing(error)) {
        wv::format(out, cap, u"找不到文件夹“%s”。请检查路径是否正确。", dir);
    } else if (error == WV_ERR_NOT_FOLDER) {
        wv::format(out, cap, u"“%s”是一个文件，不是文件夹。", dir);
    } else if (error == WV_ERR_PROTECTED) {
        wv::format(out, cap, u"“%s”是受保护的系统位置，Welvo 不会查看或改动其中的内容。", dir);
    } else if (error == os::error_access_denied) {
        wv::format(out, cap, u"无法读取文件夹“%s”：没有读取它的权限。", dir);
    } else {
        char16_t system[256];
        if (os::format_message(error, system, 256))
            wv::format(out, cap, u"无法读取文件夹“%s”：%s（系统错误 %u）", dir, system, error);
        else
            wv::format(out, cap, u"无法读取文件夹“%s”（系统错误 %u）。", dir, error);
    }
}

bool wv_parent_folder(const char16_t* dir, char16_t* out, uint32_t cap) {
    if (!dir || !out || cap == 0) return false;
    size_t n = wv::str_len(dir);
    while (n > 3 && is_sep(dir[n - 1])) --n;
    size_t cut = n;
    while (cut > 0 && !is_sep(dir[cut - 1])) --cut;
    if (cut == 0) return false;
    // "C:\x" -> "C:\" (the root keeps its backslash); "C:\" itself has none.
    size_t keep = cut - 1;
    if (keep == 2 && dir[1] == u':') keep = 3;
    if (keep >= n || keep == 0) return false;
    if (keep + 1 > cap) return false;
    for (size_t i = 0; i < keep; ++i) out[i] = dir[i];
    out[keep] = 0;
    return true;
}

// ------------------------------------------------------------- jobs --

void wv_progress_text(uint32_t phase, const wv_tool_progress* p, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    out[0] = 0;
    if (!p) return;
    char16_t a[64], b[64];
    switch (phase) {
        case WV_PHASE_SEARCH:
            if (p->bytes_total) {
                wv_format_size(p->bytes, a, 64);
                wv_format_size(p->bytes_total, b, 64);
                wv::format(out, cap, u"正在读取文件表：%s / %s", a, b);
                break;
            }
            wv_format_size(p->bytes, a, 64);
            wv::format(out, cap, u"正在查找：已查看 %u 个文件夹、%u 个文件，共 %s", p->folders,
                       p->files, a);
            break;
        case WV_PHASE_COMPARE:
            wv_format_size(p->bytes, a, 64);
            wv_format_size(p->bytes_total, b, 64);
            wv::format(out, cap, u"正在比较文件内容：已读取 %s（最多 %s），已打开 %u 个文件", a, b,
                       p->files);
            break;
        case WV_PHASE_REMOVE:
            // These jobs count files done in `files` and the files in hand
            // in `folders`.
            wv::format(out, cap, u"正在移入回收站：%u / %u", p->files, p->folders);
            break;
        case WV_PHASE_SHRED:
            wv::format(out, cap, u"正在粉碎：%u / %u 个文件", p->files, p->folders);
            break;
    }
}

static void* alloc_array(size_t count, size_t size) {
    return wv::mem_alloc_zero(count * size);
}

// A finished job keeps only the records it filled: a page may hold several
// results (the folders gone into), and the arrays are sized for the worst.
template <class T> static void shrink(T** array, uint32_t count) {
    if (void* p = wv::mem_realloc(*array, sizeof(T) * (count ? count : 1)))
        *array = static_cast<T*>(p);
}

wv_disk_job* wv_disk_job_new(const char16_t* folder) {
    auto* j = static_cast<wv_disk_job*>(wv::mem_alloc_zero(sizeof(wv_disk_job)));
    if (!j) return nullptr;
    j->entries = static_cast<wv_disk_entry*>(alloc_array(WV_DISK_CAPACITY, sizeof(wv_disk_entry)));
    if (!j->entries || !wv::str_copy(j->folder, 1024, folder ? folder : u"")) {
        wv_disk_job_free(j);
        return nullptr;
    }
    return j;
}

void wv_disk_job_free(void* job) {
    auto* j = static_cast<wv_disk_job*>(job);
    if (!j) return;
    wv::mem_free(j->entries);
    wv::mem_free(j);
}

void wv_disk_job_run(wv_task* task) {
    auto* j = static_cast<wv_disk_job*>(task->data);
    j->error = wv_folder_check(j->folder);
    if (j->error) return;
    wv_task_watch w;
    wv_task_watch_init(&w, task, WV_PHASE_SEARCH);
    wv_disk_how how{};
    j->count = wv_tool_disk_analyze_how(j->folder, j->entries, WV_DISK_CAPACITY, &w.watch, &how);
    j->method = how.method;
    j->stopped = wv_task_stopping(task) ? 1 : 0;
    j->total = 0;
    for (uint32_t i = 0; i < j->count; ++i) j->total += j->entries[i].size;
    shrink(&j->entries, j->count);
}

uint32_t wv_disk_share(const wv_disk_job* j, uint32_t i) {
    if (!j || i >= j->count || j->total == 0) return 0;
    return uint32_t(double(j->entries[i].size) * 1000.0 / double(j->total) + 0.5);
}

bool wv_parse_size(const char16_t* text, uint32_t unit, uint64_t* bytes) {
    if (!text || !bytes || unit > 2) return false;
    while (is_blank(*text)) ++text;
    uint64_t whole = 0, frac = 0, frac_div = 1;
    bool digits = false, dot = false;
    const char16_t* p = text;
    for (; *p && !is_blank(*p); ++p) {
        if (*p >= u'0' && *p <= u'9') {
            digits = true;
            if (!dot) {
                whole = whole * 10 + uint64_t(*p - u'0');
                if (whole > 1000000) return false;
            } else if (frac_div < 1000000) {
                frac = frac * 10 + uint64_t(*p - u'0');
                frac_div *= 10;
            }
        } else if ((*p == u'.' || *p == 0xFF0E) && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    while (is_blank(*p)) ++p;
    if (*p || !digits) return false;
    const uint64_t mult = uint64_t(1) << (10 * (unit + 1));
    const uint64_t value = whole * mult + frac * mult / frac_div;
    if (value == 0 || value > 1000000 * mult) return false;
    *bytes = value;
    return true;
}

// ------------------------------------------------------ duplicate marks --

bool wv_dup_marks_init(wv_dup_marks* m, const wv_dup_job* job) {
    *m = {};
    m->job = job;
    const uint32_t n = job ? std::max<uint32_t>(job->member_count, 1) : 1;
    m->marked = static_cast<uint8_t*>(wv::mem_alloc_zero(n));
    m->outcome = static_cast<uint32_t*>(alloc_array(n, sizeof(uint32_t)));
    if (!m->marked || !m->outcome) {
        wv_dup_marks_free(m);
        return false;
    }
    return true;
}

void wv_dup_marks_free(wv_dup_marks* m) {
    wv::mem_free(m->marked);
    wv::mem_free(m->outcome);
    *m = {};
}

uint32_t wv_dup_group_of(const wv_dup_marks* m, uint32_t member) {
    const wv_dup_job* j = m->job;
    for (uint32_t g = 0; g < j->group_count; ++g)
        if (member >= j->groups[g].first && member < j->groups[g].first + j->groups[g].count)
            return g;
    return UINT32_MAX;
}

uint32_t wv_dup_live(const wv_dup_marks* m, uint32_t group) {
    const wv_dup_group& g = m->job->groups[group];
    uint32_t n = 0;
    for (uint32_t k = g.first; k < g.first + g.count; ++k) n += m->outcome[k] != WV_COPY_REMOVED;
    return n;
}

bool wv_dup_mark(wv_dup_marks* m, uint32_t member, int on) {
    if (!m->job || member >= m->job->member_count) return false;
    if (m->outcome[member] == WV_COPY_REMOVED) return false;
    if (!on) {
        m->marked[member] = 0;
        return true;
    }
    if (m->marked[member]) return true;
    const uint32_t group = wv_dup_group_of(m, member);
    if (group == UINT32_MAX) return false;
    // The one rule: some copy of every group stays unmarked.
    const wv_dup_group& g = m->job->groups[group];
    uint32_t unmarked = 0;
    for (uint32_t k = g.first; k < g.first + g.count; ++k)
        if (m->outcome[k] != WV_COPY_REMOVED && !m->marked[k] && k != member) ++unmarked;
    if (unmarked == 0) return false;
    m->marked[member] = 1;
    return true;
}

void wv_dup_choose(wv_dup_marks* m, wv_dup_keep rule) {
    const wv_dup_job* j = m->job;
    if (!j) return;
    for (uint32_t gi = 0; gi < j->group_count; ++gi) {
        const wv_dup_group& g = j->groups[gi];
        int64_t keep = -1;
        for (uint32_t k = g.first; k < g.first + g.count; ++k) {
            if (m->outcome[k] == WV_COPY_REMOVED) continue;
            if (keep < 0) {
                keep = k;
                continue;
            }
            const wv_dup_candidate& c = j->cands[j->members[k]];
            const wv_dup_candidate& best = j->cands[j->members[keep]];
            bool better = false;
            if (rule == WV_KEEP_NEWEST) better = c.last_write > best.last_write;
            if (rule == WV_KEEP_OLDEST) better = c.last_write < best.last_write;
            if (rule == WV_KEEP_FIRST_PATH) {
                // In path order as people read it: letters without regard to case.
                char16_t a[1024], b[1024];
                wv::str_copy(a, 1024, c.path);
                wv::str_copy(b, 1024, best.path);
                wv::str_fold_ascii(a);
                wv::str_fold_ascii(b);
                size_t i = 0;
                while (a[i] && a[i] == b[i]) ++i;
                better = a[i] < b[i];
            }
            if (better) keep = k;
        }
        for (uint32_t k = g.first; k < g.first + g.count; ++k)
            m->marked[k] =
                rule != WV_KEEP_ALL && m->outcome[k] != WV_COPY_REMOVED && int64_t(k) != keep ? 1
                                                                                              : 0;
    }
}

uint64_t wv_dup_wasted(const wv_dup_marks* m) {
    const wv_dup_job* j = m->job;
    uint64_t total = 0;
    for (uint32_t g = 0; g < (j ? j->group_count : 0); ++g) {
        const uint32_t live = wv_dup_live(m, g);
        if (live >= 2) total += uint64_t(live - 1) * j->groups[g].size;
    }
    return total;
}

uint32_t wv_dup_marked(const wv_dup_marks* m, uint64_t* bytes) {
    const wv_dup_job* j = m->job;
    uint32_t n = 0;
    uint64_t b = 0;
    for (uint32_t g = 0; g < (j ? j->group_count : 0); ++g) {
        const wv_dup_group& gr = j->groups[g];
        for (uint32_t k = gr.first; k < gr.first + gr.count; ++k)
            if (m->marked[k] && m->outcome[k] != WV_COPY_REMOVED) {
                ++n;
                b += gr.size;
            }
    }
    if (bytes) *bytes = b;
    return n;
}

// ------------------------------------------------------------ removal --

wv_recycle_job* wv_dup_recycle_job_new(const wv_dup_marks* m, uint32_t* members,
                                       uint32_t members_cap) {
    const wv_dup_job* j = m->job;
    if (!j) return nullptr;
    auto wanted = [&](const wv_dup_group& g) {
        for (uint32_t k = g.first; k < g.first + g.count; ++k)
            if (m->marked[k] && m->outcome[k] != WV_COPY_REMOVED) return true;
        return false;
    };
    uint32_t n = 0;
    for (uint32_t g = 0; g < j->group_count; ++g)
        if (wanted(j->groups[g])) n += wv_dup_live(m, g);
    wv_recycle_job* r = wv_recycle_job_new(n);
    if (!r) return nullptr;
    uint32_t at = 0;
    for (uint32_t g = 0; g < j->group_count; ++g) {
        const wv_dup_group& gr = j->groups[g];
        if (!wanted(gr)) continue;
        for (uint32_t k = gr.first; k < gr.first + gr.count; ++k) {
            if (m->outcome[k] == WV_COPY_REMOVED) continue;
            const wv_dup_candidate& c = j->cands[j->members[k]];
            wv_recycle_item& it = r->items[at];
            wv::str_copy(it.path, 1024, c.path);
            it.size = c.size;
            it.last_write = c.last_write;
            it.group = g;
            it.keep = m->marked[k] ? 0 : 1;
            if (members && at < members_cap) members[at] = k;
            ++at;
        }
    }
    return r;
}

const char16_t* wv_recycle_words(uint32_t code) {
    switch (code) {
        case 0:
            return u"";
        case WV_COPY_REMOVED:
            return u"已移入回收站";
        default:
            return wv_clean_error_words(code);
    }
}

// ------------------------------------------------------------ shredder --

bool wv_shred_list_init(wv_shred_list* l) {
    *l = {};
    l->items = static_cast<wv_shred_item*>(alloc_array(WV_SHRED_CAPACITY, sizeof(wv_shred_item)));
    return l->items != nullptr;
}

void wv_shred_list_free(wv_shred_list* l) {
    wv::mem_free(l->items);
    *l = {};
}

uint32_t wv_shred_list_add(wv_shred_list* l, const char16_t* path) {
    if (!l->items || !path || !path[0]) return os::error_invalid_parameter;
    if (wv_blacklist_match(path)) return WV_ERR_PROTECTED;
    os::file_attribute_data ad{};
    if (!os::get_file_attributes_ex(path, &ad)) return os::get_last_error();
    if (ad.attributes & os::file_attribute_directory) return WV_SHRED_NOT_FILE;
    for (uint32_t i = 0; i < l->count; ++i)
        if (wv::str_equal_fold(l->items[i].path, path)) return WV_SHRED_DUPLICATE;
    if (l->count >= WV_SHRED_CAPACITY) return WV_SHRED_LIST_FULL;
    wv_shred_item& it = l->items[l->count];
    if (!wv::str_copy(it.path, 1024, path)) return os::error_filename_exced_range;
    it.size = (uint64_t(ad.size_high) << 32) | ad.size_low;
    it.outcome = 0;
    ++l->count;
    return 0;
}

wv_shred_job* wv_shred_job_new(const wv_shred_list* l, int passes) {
    auto* j = static_cast<wv_shred_job*>(wv::mem_alloc_zero(sizeof(wv_shred_job)));
    if (!j) return nullptr;
    const uint32_t n = l ? l->count : 0;
    j->items =
        static_cast<wv_shred_item*>(alloc_array(std::max<uint32_t>(n, 1), sizeof(wv_shred_item)));
    if (!j->items) {
        wv::mem_free(j);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) j->items[i] = l->items[i];
    j->count = n;
    j->passes = passes;
    return j;
}

void wv_shred_job_free(void* job) {
    auto* j = static_cast<wv_shred_job*>(job);
    if (!j) return;
    wv::mem_free(j->items);
    wv::mem_free(j);
}

void wv_shred_job_run(wv_task* task) {
    auto* j = static_cast<wv_shred_job*>(task->data);
    wv_tool_progress p{};
    for (uint32_t i = 0; i < j->count; ++i) p.folders += j->items[i].outcome != WV_SHREDDED;
    for (uint32_t i = 0; i < j->count; ++i) {
        wv_shred_item& it = j->items[i];
        if (it.outcome == WV_SHREDDED) continue;
        // Between files only: a file stopped half-way would be neither kept
        // nor gone.
        if (wv_task_stopping(task)) break;
        p.current = it.path;
        wv_task_report(task, WV_PHASE_SHRED, &p);
        const uint32_t why = wv_tool_file_shred_ex(it.path, j->passes);
        it.outcome = why ? why : WV_SHREDDED;
        ++p.files;
        ++j->done;
    }
    j->stopped = wv_task_stopping(task) ? 1 : 0;
}

const char16_t* wv_shred_words(uint32_t outcome) {
    switch (outcome) {
        case 0:
            return u"等待粉碎";
        case WV_SHREDDED:
            return u"粉碎完成";
        case WV_SHRED_DUPLICATE:
            return u"已在列表中";
        case WV_SHRED_LIST_FULL:
            return u"列表已满";
        default:
            return wv_tool_shred_words(outcome); // the engine's reasons
    }
}

void wv_shred_confirm_text(uint32_t files, uint64_t bytes, int passes, char16_t* out,
                           uint32_t cap) {
    char16_t size[64];
    wv_format_size(bytes, size, 64);
    wv::format(out, cap,
               u"将粉碎 %u 个文件（共 %s），每个文件覆盖 %d 次后删除。\n\n"
               u"粉碎后的文件无法恢复，也不会进入回收站。\n"
               u"在固态硬盘（SSD）和 U 盘上，由于硬盘自身的写入管理，覆盖不能保证旧内容被"
               u"彻底清除。\n\n"
               u"确定要粉碎这些文件吗？",
               files, size, int32_t(passes));
}

// ------------------------------------------------------------ startup --

static const char16_t k_run[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
static const char16_t k_run_once[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

const char16_t* wv_startup_source_text(const wv_startup_item* it) {
    if (!it) return u"";
    if (it->source == WV_STARTUP_FOLDER) return u"启动文件夹";
    if (it->source == WV_STARTUP_RUNONCE) return u"RunOnce";
    if (it->root == os::hkey_local_machine)
        return it->view == 32 ? u"所有用户 Run（32 位）" : u"所有用户 Run";
    return u"当前用户 Run";
}

void wv_startup_toggle_text(const wv_startup_item* it, int ok, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    out[0] = 0;
    if (!it) return;
    if (ok) {
        if (it->enabled)
            wv::format(out, cap, u"已启用“%s”，下次登录时会启动它。", it->name);
        else
            wv::format(out, cap,
                       u"已禁用“%s”，下次登录时不会启动它。启动项本身没有删除，可以随时重新启用。",
                       it->name);
        return;
    }
    switch (it->last_error) {
        case os::error_not_supported:
            wv::format(out, cap,
                       u"“%s”是 RunOnce 项：它只在下次登录时运行一次，Windows 不为它保存启用"
                       u"状态，所以不能禁用或启用。",
                       it->name);
            break;
        case os::error_access_denied:
            wv::format(out, cap,
                       u"“%s”属于所有用户，更改它需要管理员权限。请以管理员身份运行 Welvo 后"
                       u"再试。",
                       it->name);
            break;
        case os::error_file_not_found:
        case os::error_path_not_found:
            wv::format(out, cap, u"“%s”已不存在（可能已被卸载或被其他程序删除）。列表已刷新。",
                       it->name);
            break;
        default:
            wv::format(out, cap, u"未能更改“%s”（系统错误 %u）。", it->name, it->last_error);
    }
}

void wv_startup_unreadable(char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    out[0] = 0;
    const struct {
        os::hkey root;
        const char16_t* key;
        uint32_t view;
        const char16_t* name;
    } keys[] = {
        {os::hkey_current_user, k_run, os::key_wow64_64key, u"当前用户 Run"},
        {os::hkey_local_machine, k_run, os::key_wow64_64key, u"所有用户 Run"},
        {os::hkey_local_machine, k_run, os::key_wow64_32key, u"所有用户 Run（32 位）"},
        {os::hkey_current_user, k_run_once, os::key_wow64_64key, u"RunOnce"},
    };
    for (const auto& k : keys) {
        os::hkey h;
        const int32_t r = os::reg_open_key_ex(k.root, k.key, 0, os::key_read | k.view, &h);
        if (r == 0) {
            os::reg_close_key(h);
            continue;
        }
        if (r == int32_t(os::error_file_not_found)) continue; // absent: nothing to list
        char16_t line[256];
        wv::format(line, 256, u"无法读取“%s”中的启动项（系统错误 %u），这些项没有列出。", k.name,
                   uint32_t(r));
        if (out[0]) wv::str_append(out, cap, u" ");
        wv::str_append(out, cap, line);
    }
}

// ------------------------------------------------- system commands --

bool wv_syscmd_split(const char16_t* command, char16_t* program, uint32_t program_cap,
                     char16_t* params, uint32_t params_cap) {
    if (!command || !program || !params || program_cap == 0 || params_cap == 0) return false;
    program[0] = params[0] = 0;
    while (is_blank(*command)) ++command;
    const char16_t* end = command;
    if (*command == u'"') {
        ++command;
        end = command;
        while (*end && *end != u'"') ++end;
    } else {
        while (*end && !is_blank(*end)) ++end;
    }
    const size_t n = size_t(end - command);
    if (n == 0 || n + 1 > program_cap) return false;
    for (size_t i = 0; i < n; ++i) program[i] = command[i];
    program[n] = 0;
    if (*end == u'"') ++end;
    while (is_blank(*end)) ++end;
    return wv::str_copy(params, params_cap, end);
}

bool wv_syscmd_program_path(const char16_t* system_dir, const char16_t* program, char16_t* out,
                            uint32_t cap) {
    if (!system_dir || !system_dir[0] || !program || !program[0]) return false;
    // Only a bare name: a path would lead somewhere else than the system folder.
    if (wv::str_chr(program, u'\\') || wv::str_chr(program, u'/') || wv::str_chr(program, u':'))
        return false;
    return wv_path_join(out, cap, system_dir, program);
}

static void hex8(uint32_t v, char16_t* out) {
    for (int i = 7; i >= 0; --i) {
        const uint32_t d = v & 0xF;
        out[i] = char16_t(d < 10 ? u'0' + d : u'A' + d - 10);
        v >>= 4;
    }
    out[8] = 0;
}

void wv_syscmd_exit_text(uint32_t code, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    switch (code) {
        case 0:
            wv::str_copy(out, cap, u"已完成（退出代码 0）。");
            return;
        case 3010: // ERROR_SUCCESS_REBOOT_REQUIRED
            wv::str_copy(out, cap, u"已完成，重新启动电脑后生效（退出代码 3010）。");
            return;
        case 1641: // ERROR_SUCCESS_REBOOT_INITIATED
            wv::str_copy(out, cap, u"已完成，系统正在重新启动（退出代码 1641）。");
            return;
        case 740: // ERROR_ELEVATION_REQUIRED
            wv::str_copy(out, cap, u"没有完成：命令需要管理员权限（退出代码 740）。");
            return;
    }
    char16_t hex[9];
    hex8(code, hex);
    char16_t system[256];
    if (os::format_message(code, system, 256))
        wv::format(out, cap, u"没有成功完成，退出代码 %u（0x%s）：%s", code, hex, system);
    else
        wv::format(out, cap, u"没有成功完成，退出代码 %u（0x%s）。", code, hex);
}

void wv_syscmd_start_error_text(uint32_t code, const char16_t* program, char16_t* out,
                                uint32_t cap) {
    if (!out || cap == 0) return;
    if (!program) program = u"";
    if (code == 1223) { // ERROR_CANCELLED: the elevation prompt was declined
        wv::str_copy(out, cap, u"已取消：没有同意管理员权限请求，命令没有运行。");
        return;
    }
    if (code == os::error_file_not_found || code == os::error_path_not_found) {
        wv::format(out, cap, u"找不到程序“%s”：这台电脑上没有这个系统工具，命令没有运行。",
                   program);
        return;
    }
    char16_t system[256];
    if (os::format_message(code, system, 256))
        wv::format(out, cap, u"无法启动“%s”：%s（系统错误 %u）", program, system, code);
    else
        wv::format(out, cap, u"无法启动“%s”（系统错误 %u）。", program, code);
}

// ------------------------------------------------------------- dates --

void wv_filetime_text(uint64_t filetime, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    // Days and minutes since 1601-01-01, then the civil date of a day count
    // (years of 400 have 146,097 days).
    const uint64_t minutes = filetime / 600000000ull;
    int64_t days = int64_t(minutes / 1440);
    const uint32_t minute_of_day = uint32_t(minutes % 1440);
    // Shift to days since 0000-03-01 in the proleptic calendar: 1601-01-01 is
    // day 584,694 of that count.
    days += 584694;
    const int64_t era = days / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const uint32_t day = uint32_t(doy - (153 * mp + 2) / 5 + 1);
    const uint32_t month = uint32_t(mp < 10 ? mp + 3 : mp - 9);
    const uint32_t year = uint32_t(yoe + era * 400 + (month <= 2 ? 1 : 0));
    char16_t mm[3] = {char16_t(u'0' + month / 10), char16_t(u'0' + month % 10), 0};
    char16_t dd[3] = {char16_t(u'0' + day / 10), char16_t(u'0' + day % 10), 0};
    const uint32_t h = minute_of_day / 60, mi = minute_of_day % 60;
    char16_t hh[3] = {char16_t(u'0' + h / 10), char16_t(u'0' + h % 10), 0};
    char16_t mn[3] = {char16_t(u'0' + mi / 10), char16_t(u'0' + mi % 10), 0};
    wv::format(out, cap, u"%u-%s-%s %s:%s", year, mm, dd, hh, mn);
}
