// The commands of welvo-cli over the engine. The engine decides everything a
// user must be able to trust alike from the window and the console (default
// check marks, protected places, the whitelist, where a file may be removed);
// this file only chooses, runs and reports.
#include <algorithm>
#include <memory>

#include "base/json.h"
#include "base/text.h"
#include "base/version.h"
#include "catalogue/catalogue.h"
#include "clean/clean.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/text.h"
#include "fs/fs.h"
#include "os/os.h"
#include "rules/rules.h"
#include "scan/community.h"
#include "scan/results.h"
#include "scan/scan.h"
#include "tools/jobs.h"
#include "tools/task.h"
#include "tools/tools.h"
#include "whitelist/options.h"
#include "whitelist/settings.h"
#include "whitelist/whitelist.h"

namespace {

using u16 = std::u16string;

constexpr uint32_t k_error_cancelled = 1223; // ERROR_CANCELLED: a file a Ctrl+C left untouched

int say(cli_io& io, int code, const u16& message) {
    io.err(u"welvo-cli: " + message + u"\n");
    return code;
}

u16 system_text(uint32_t code) {
    char16_t buf[512];
    if (os::format_message(code, buf, 512)) return u"（" + u16(buf) + u"）";
    return u"（系统错误 " + wv_cli_number(code) + u"）";
}

const char16_t* risk_word(int32_t risk) {
    return risk == 0 ? u"安全" : risk == 1 ? u"谨慎" : u"高危";
}

std::u16string right(const u16& text, int width) {
    const int pad = width - wv_cli_width(text);
    return pad > 0 ? u16(size_t(pad), u' ') + text : text;
}

// ------------------------------------------------------------------ paths --

// The absolute form of a path argument, in the spelling the protected list
// and the whitelist compare against. False, with the reason, when Windows
// cannot form it or it does not fit the engine's paths.
bool absolute(cli_io& io, const u16& arg, u16* out, u16* why) {
    u16 full;
    if (!io.full_path(arg, &full) || full.empty()) {
        *why = u"无效的路径：" + arg;
        return false;
    }
    // \\?\C:\x and \\.\C:\x name C:\x. The prefix goes only where nothing
    // else would change: Windows takes "\\?\C:\a." literally, and a file of
    // that name is not C:\a. (The protected list and the whitelist judge
    // every spelling alike anyway.)
    if ((full.rfind(u"\\\\?\\", 0) == 0 || full.rfind(u"\\\\.\\", 0) == 0) && full.size() > 4) {
        char16_t normal[wv::path_cap];
        if (wv_path_normalize(full.c_str(), normal, wv::path_cap) && wv_path_is_full(normal) &&
            wv_path_is_normal(full.c_str() + 4 + (full[5] == u':' ? 0 : 4)))
            full = normal;
    }
    if (full.size() >= wv::path_cap) {
        *why = u"路径过长：" + arg;
        return false;
    }
    *out = full;
    return true;
}

// Protected as spelled, or where it really leads: a junction, a symbolic
// link, a short name or a second spelling of a protected folder.
bool protected_place(const u16& path) {
    return wv_place_protected(path.c_str()) != 0;
}

// Why a tool may not start in `dir` (a code of wv_folder_check), said; the
// exit code.
int folder_refused(cli_io& io, uint32_t code, const u16& dir) {
    if (code == WV_ERR_NOT_FOLDER) return say(io, WV_EXIT_CANNOT_START, u"不是目录：" + dir);
    if (code == WV_ERR_PROTECTED)
        return say(io, WV_EXIT_CANNOT_START, u"受保护的位置，Welvo 不会进入：" + dir);
    if (code == WV_ERR_NO_FOLDER || wv_folder_missing(code))
        return say(io, WV_EXIT_CANNOT_START, u"目录不存在：" + dir);
    if (code == os::error_filename_exced_range)
        return say(io, WV_EXIT_CANNOT_START, u"路径过长：" + dir);
    return say(io, WV_EXIT_CANNOT_START, u"无法读取目录：" + dir + system_text(code));
}

// A directory argument the tools may start in: there, a directory, not
// protected (also where it leads), listable; the engine's one check.
// WV_EXIT_OK, or the exit code after saying why not.
int open_dir(cli_io& io, const u16& arg, u16* dir) {
    u16 why;
    if (!absolute(io, arg, dir, &why)) return say(io, WV_EXIT_CANNOT_START, why);
    const uint32_t code = wv_folder_check(dir->c_str());
    return code ? folder_refused(io, code, *dir) : WV_EXIT_OK;
}

// -------------------------------------------------------------- settings --

u16 settings_file(const cli_args& a) {
    if (!a.ini.empty()) return a.ini;
    char16_t module[wv::path_cap];
    const uint32_t n = os::get_module_file_name(module, wv::path_cap);
    if (n == 0 || n >= wv::path_cap) return u"welvo.ini";
    u16 m(module, n);
    return m.substr(0, m.find_last_of(u'\\') + 1) + u"welvo.ini";
}

// The options the window's settings dialog stores; the defaults (nothing
// scanned beyond the catalogue's usual rows) when the file cannot be read,
// with why in `error` when it is given.
wv_options read_options(const cli_args& a, uint32_t* error = nullptr) {
    wv_options o;
    const uint32_t why = wv_options_read(settings_file(a).c_str(), &o);
    if (error) *error = why;
    return o;
}

// Chooses the settings file and loads the whitelist from it.
int load_whitelist(cli_io& io, cli_args* a) {
    if (!a->ini.empty()) {
        u16 full, why;
        if (!absolute(io, a->ini, &full, &why)) return say(io, WV_EXIT_USAGE, why);
        a->ini = full;
        if (wv_dir_exists(full.c_str()))
            return say(io, WV_EXIT_CANNOT_START, u"--ini 指向的是目录：" + full);
    }
    wv_whitelist_set_file(a->ini.c_str());
    wv_whitelist_init();
    return WV_EXIT_OK;
}

std::vector<u16> whitelist_entries() {
    std::vector<u16> v;
    for (uint32_t i = 0; i < wv_whitelist_count(); ++i) v.emplace_back(wv_whitelist_get(i));
    return v;
}

u16 settings_error(uint32_t code) {
    return code >= 0xBAAD0000u ? u16(wv_whitelist_error_words(code)) : system_text(code);
}

// What is wrong with the whitelist as loaded, and how to put it right, for
// people; empty when nothing is. While it is not empty the list may lack
// entries the user made.
u16 whitelist_problem(const cli_args& a) {
    const uint32_t e = wv_whitelist_load_error();
    if (e == 0) return u16();
    char16_t text[2048];
    wv_whitelist_problem_text(e, settings_file(a).c_str(), text, 2048);
    return text;
}

// Tells about entries of the file too long to be paths.
void whitelist_notes(cli_io& io) {
    if (uint32_t n = wv_whitelist_refused_count())
        io.err(u"welvo-cli: 注意：设置文件中有 " + wv_cli_number(n) +
               u" 项过长（超过 1023 个字符），不是可用的路径，已原样保留在文件中。\n");
}

// ------------------------------------------------------------------ scan --

struct scan_deleter {
    void operator()(wv_scan* s) const {
        wv_scan_destroy(s);
        delete s;
    }
};
using scan_ptr = std::unique_ptr<wv_scan, scan_deleter>;

// ------------------------------------------------------- community rules --

struct community_deleter {
    void operator()(wv_community* c) const { wv_community_release(c); }
};
using community_ptr = std::unique_ptr<wv_community, community_deleter>;

u16 rules_error(uint32_t code) {
    char16_t text[1024];
    wv_rules_import_error_text(code, text, 1024);
    return text;
}

// The rules file in use, read and detected; null when there is none. One
// that cannot be read is said on stderr, and the work goes on without it.
community_ptr load_community(cli_io& io) {
    wv_community* c = nullptr;
    const uint32_t why = wv_community_load(nullptr, &c);
    if (why == os::error_file_not_found) return nullptr;
    if (why) {
        char16_t path[wv::path_cap] = {0};
        wv_rules_locate(path, wv::path_cap);
        io.err(u"welvo-cli: 注意：无法读取社区规则文件 " + u16(path) + u"：" + rules_error(why) +
               u"\n");
        return nullptr;
    }
    return community_ptr(c);
}

// The index of an entry in its rules.
uint32_t entry_index(const wv_rules* r, const wv_rules_entry* e) {
    return uint32_t(e - r->entries);
}

// The community rules a scan takes: every offered entry; with --only, the
// entries it names (none when it names catalogue rows only). WV_EXIT_OK, or
// the exit code after saying why not.
int choose_community(cli_io& io, const cli_args& a, community_ptr* out) {
    if (!a.only.empty() && a.only_rules.empty()) return WV_EXIT_OK;
    // A usage error, told as the command line's own are.
    auto usage = [&](const u16& message) {
        io.err(u"welvo-cli: " + message + u"\n\n" + wv_cli_usage());
        return WV_EXIT_USAGE;
    };
    community_ptr c = load_community(io);
    if (!a.only_rules.empty()) {
        if (!c) return usage(u"没有可用的社区规则文件（winapp2.ini），无法扫描 winapp2: 类别");
        for (const u16& section : a.only_rules) {
            if (!wv_community_select(c.get(), section.c_str()))
                return usage(u"未知的类别：winapp2:" + section +
                             u"（用 welvo-cli list 查看所有类别）");
            const wv_rules* r = wv_community_rules(c.get());
            const uint32_t why =
                wv_community_why_not(c.get(), entry_index(r, wv_rules_find(r, section.c_str())));
            if (why)
                io.err(u"welvo-cli: 注意：winapp2:" + section + u" 不会扫描：" +
                       wv_community_why_not_words(why) + u"\n");
        }
    }
    *out = std::move(c);
    return WV_EXIT_OK;
}

// The check mark a file of this catalogue row starts with, by the engine's
// own rule.
bool checked_by_default(const wv_app* app) {
    return wv_app_checked_by_default(app) != 0;
}

// Runs a scan to its end (of the --only rows, or the whole catalogue),
// showing the worker's status line. False when it could not start or
// `stop` ended it early (then *stopped is set).
bool run_scan(cli_io& io, const cli_args& a, wv_scan* scan, wv_community* community,
              const std::atomic<int32_t>* stop, bool* stopped) {
    *stopped = false;
    std::vector<wv_app> rows;
    for (const wv_app* app : a.only) rows.push_back(*app);
    // --only naming community entries alone takes no catalogue row.
    static const wv_app k_no_row{};
    const bool restricted = !rows.empty() || !a.only_rules.empty();
    wv_scan_init(scan);
    // The rows scanned only when asked for: a row named in --only is asked
    // for; otherwise the settings say.
    scan->opt_in_rows = rows.empty() ? wv_options_scanned_rows(read_options(a)) : WV_APP_OPT_IN;
    if (restricted)
        wv_scan_use_catalogue(rows.empty() ? &k_no_row : rows.data(), uint32_t(rows.size()));
    wv_scan_use_community(scan, community);
    if (!wv_scan_start(scan)) {
        if (restricted) wv_scan_use_catalogue(nullptr, 0);
        return false;
    }
    while (os::wait_for_single_object(scan->thread, 150) == os::wait_timeout) {
        if (stop && stop->load(std::memory_order_acquire)) wv_scan_stop(scan);
        char16_t status[256];
        wv_scan_status(scan, status, 256);
        io.progress(status);
    }
    wv_scan_wait(scan);
    io.progress(u"");
    if (restricted) wv_scan_use_catalogue(nullptr, 0);
    // A stop asked for while the last files were listed counts too: the
    // user wanted nothing more to happen.
    *stopped = scan->stop.load(std::memory_order_acquire) != 0 ||
               (stop && stop->load(std::memory_order_acquire));
    wv_scan_compact(scan);
    // The programs that run now: their files count as unchecked unless the
    // user asks for them anyway.
    if (a.even_if_running) {
        std::vector<uint32_t> masks(wv_scan_categories_in_use(scan) + 1);
        wv_running_programs(scan, masks.data(), uint32_t(masks.size()));
        for (uint32_t i = 0; i < wv_scan_categories_in_use(scan); ++i)
            scan->categories[i].running = masks[i];
    } else {
        wv_scan_mark_running(scan);
    }
    return !*stopped;
}

// The image names of the programs of a category that run, as JSON.
void running_json(wv::json_writer& j, const wv_category& c) {
    j.key("running");
    j.begin_array();
    for (uint32_t k = 0; c.programs && c.programs[k] && k < 32; ++k)
        if (c.running & (uint32_t(1) << k)) j.string(c.programs[k]);
    j.end_array();
}

// "（chrome.exe 正在运行）" after a category's name, or nothing.
u16 running_note(const wv_category& c) {
    if (!c.running) return u16();
    char16_t names[512];
    wv_running_names(&c, c.running, names, 512);
    return u"（" + u16(names) + u" 正在运行）";
}

uint32_t checked_in(const wv_category& c) {
    uint32_t n = 0;
    for (const wv_file* f = c.head; f; f = f->next) n += f->checked ? 1 : 0;
    return n;
}

u16 truncated_note(const wv_category& c) {
    u16 note;
    if (c.truncated)
        note += u"（文件过多，只记录了前 " + wv_cli_number(WV_MAX_FILES_PER_CATEGORY) + u" 个" +
                (c.over_cap ? u"，另有 " + wv_cli_number(c.over_cap) + u" 个未记录" : u16()) +
                u"）";
    if (c.too_long) note += u"（另有 " + wv_cli_number(c.too_long) + u" 个路径过长的项目未记录）";
    return note;
}

// ------------------------------------------------------------- commands --

// A file rule as its line says it, variables resolved: "root|masks|FLAG".
u16 rule_text(const wv_rules_file& f) {
    u16 t = u16(f.root) + u"|" + f.masks;
    if (f.flags & WV_RULE_REMOVESELF)
        t += u"|REMOVESELF";
    else if (f.flags & WV_RULE_RECURSE)
        t += u"|RECURSE";
    return t;
}

// Why an entry is not offered, with the folder a rule of it could reach.
u16 why_not_text(const wv_community* c, uint32_t entry) {
    u16 t = wv_community_why_not_words(wv_community_why_not(c, entry));
    const char16_t* reach = wv_community_reach(c, entry);
    if (reach[0]) t += u"：" + u16(reach);
    return t;
}

// The entries of the rules file in use, after the catalogue's rows.
void list_community_json(wv::json_writer& j, const wv_community* c) {
    const wv_rules* r = wv_community_rules(c);
    for (uint32_t i = 0; r && i < r->entry_count; ++i) {
        const wv_rules_entry& e = r->entries[i];
        const uint32_t why = wv_community_why_not(c, i);
        char16_t id[512];
        wv_community_id(&e, id, 512);
        j.begin_object();
        j.key("id");
        j.string(id);
        j.key("name");
        j.string(u16(e.section, e.name_len));
        j.key("group");
        j.string(WV_COMMUNITY_GROUP);
        j.key("risk");
        j.number_signed(1);
        j.key("checked_by_default");
        j.boolean(false);
        j.key("opt_in");
        j.boolean(false);
        j.key("scanned");
        j.boolean(why == 0);
        j.key("detected");
        j.boolean((e.flags & WV_ENTRY_DETECTED) != 0);
        j.key("unsupported");
        j.number(e.unsupported);
        j.key("not_offered_because");
        j.string(why ? why_not_text(c, i) : u16());
        j.key("warning");
        j.string(e.warning);
        j.key("line");
        j.number(e.line);
        j.key("templates");
        j.begin_array();
        for (uint32_t k = 0; k < e.file_count; ++k) j.string(rule_text(e.files[k]));
        j.end_array();
        j.end_object();
    }
}

int cmd_list(const cli_args& a, cli_io& io) {
    const community_ptr community = load_community(io);
    const wv_rules* rules = wv_community_rules(community.get());
    const uint32_t n = wv_apps_count();
    uint32_t options_error = 0;
    const uint32_t opted_in = wv_options_scanned_rows(read_options(a, &options_error));
    if (options_error)
        io.err(u"welvo-cli: 注意：设置文件 " + settings_file(a) + u" 无法读取" +
               (options_error >= 0xBAAD0000u
                    ? u"（" + u16(wv_whitelist_error_words(options_error)) + u"）"
                    : system_text(options_error)) +
               u"，“扫描”一列按默认选项显示。\n");
    // Whether a scan without --only takes the row, by the settings.
    auto scanned = [&](const wv_app* app) {
        const uint32_t opt_in = app->flags & WV_APP_OPT_IN;
        return !opt_in || (opt_in & opted_in) != 0;
    };
    if (a.json) {
        wv::json_writer j;
        j.begin_object();
        j.key("categories");
        j.begin_array();
        for (uint32_t i = 0; i < n; ++i) {
            const wv_app* app = wv_apps_get(i);
            j.begin_object();
            j.key("id");
            j.string(app->id);
            j.key("name");
            j.string(app->name);
            j.key("risk");
            j.number_signed(app->risk);
            j.key("checked_by_default");
            j.boolean(checked_by_default(app));
            j.key("opt_in");
            j.boolean((app->flags & WV_APP_OPT_IN) != 0);
            j.key("scanned");
            j.boolean(scanned(app));
            j.key("templates");
            j.begin_array();
            for (const char16_t* const* t = app->paths; t && *t; ++t) j.string(*t);
            j.end_array();
            j.end_object();
        }
        if (community) list_community_json(j, community.get());
        j.end_array();
        j.key("rules_file");
        j.string(community ? wv_community_path(community.get()) : u"");
        j.key("rules_problems");
        j.number(wv_community_problem_count(community.get()));
        j.end_object();
        io.out_json(j.text() + "\n");
        return WV_EXIT_OK;
    }
    cli_table t({false, false, false, false, false});
    t.row({u"ID", u"风险", u"扫描", u"默认勾选", u"名称"});
    for (uint32_t i = 0; i < n; ++i) {
        const wv_app* app = wv_apps_get(i);
        t.row({app->id, risk_word(app->risk), scanned(app) ? u"是" : u"否",
               checked_by_default(app) ? u"是" : u"否", app->name});
        // Templates whose files start unchecked although the row's start checked
        // (a chat program's received pictures and videos).
        for (uint32_t k = 0; app->paths && app->paths[k]; ++k) {
            const bool off = k < 32 && (app->unchecked_templates & wv_template_bit(k));
            t.line(u"    " + u16(app->paths[k]) + (off ? u"（默认不勾选）" : u""));
        }
    }
    u16 out = t.render() + u"“扫描”为“否”的类别默认关闭：在 Welvo 的设置中打开后才扫描，"
                           u"用 --only 点名时也会扫描。\n";
    if (rules) {
        out += u"\n" + u16(WV_COMMUNITY_GROUP) + u"：" + wv_community_path(community.get()) +
               u"（" + wv_cli_number(rules->entry_count) + u" 个条目，提供 " +
               wv_cli_number(wv_community_offered_count(community.get())) + u" 个）\n";
        cli_table r({false, false, false, false, false});
        r.row({u"ID", u"检测到", u"扫描", u"不支持的注册表规则", u"名称"});
        for (uint32_t i = 0; i < rules->entry_count; ++i) {
            const wv_rules_entry& e = rules->entries[i];
            const uint32_t why = wv_community_why_not(community.get(), i);
            char16_t id[512];
            wv_community_id(&e, id, 512);
            r.row({id, (e.flags & WV_ENTRY_DETECTED) ? u"是" : u"否", why ? u"否" : u"是",
                   wv_cli_number(e.unsupported),
                   u16(e.section, e.name_len) +
                       (why ? u"（" + why_not_text(community.get(), i) + u"）" : u16())});
        }
        out += r.render() +
               u"社区规则的类别默认不勾选，按“谨慎”处理；--only 中条目名里的逗号写作 \\,。\n";
        if (const uint32_t problems = wv_community_problem_count(community.get()))
            out += u"规则文件中有 " + wv_cli_number(problems) +
                   u" 处问题，用 welvo-cli rules check 查看。\n";
    }
    io.out(out);
    return WV_EXIT_OK;
}

// The group a category is shown under: the community rules' own, or none.
const char16_t* group_of(const wv_category& c) {
    return (c.flags & WV_APP_COMMUNITY) ? WV_COMMUNITY_GROUP : u"";
}

int cmd_scan(const cli_args& a, cli_io& io) {
    community_ptr community;
    if (int r = choose_community(io, a, &community)) return r;
    scan_ptr scan(new wv_scan{});
    bool stopped = false;
    if (!run_scan(io, a, scan.get(), community.get(), nullptr, &stopped))
        return say(io, WV_EXIT_CANNOT_START, u"无法开始扫描");
    const uint32_t n = wv_scan_categories_in_use(scan.get());
    if (a.json) {
        wv::json_writer j;
        j.begin_object();
        j.key("categories");
        j.begin_array();
        for (uint32_t i = 0; i < n; ++i) {
            const wv_category& c = scan->categories[i];
            j.begin_object();
            j.key("id");
            j.string(c.id);
            j.key("name");
            j.string(c.name);
            j.key("risk");
            j.number_signed(c.risk);
            j.key("group");
            j.string(group_of(c));
            j.key("warning");
            j.string(c.warning ? c.warning : u"");
            j.key("files");
            j.number(c.file_count);
            j.key("bytes");
            j.number(c.total_bytes);
            j.key("truncated");
            j.boolean(c.truncated != 0);
            j.key("more_remain");
            j.number(c.over_cap);
            j.key("too_long");
            j.number(c.too_long);
            running_json(j, c);
            if (a.files) {
                j.key("items");
                j.begin_array();
                for (const wv_file* f = c.head; f; f = f->next) {
                    j.begin_object();
                    j.key("path");
                    j.string(f->path);
                    j.key("size");
                    j.number(f->size);
                    j.key("checked");
                    j.boolean(f->checked != 0);
                    j.key("recent");
                    j.boolean(f->recent != 0);
                    j.end_object();
                }
                j.end_array();
            }
            j.end_object();
        }
        j.end_array();
        j.end_object();
        io.out_json(j.text() + "\n");
        return WV_EXIT_OK;
    }
    if (n == 0) {
        io.out(u"没有找到可清理的文件。\n");
        return WV_EXIT_OK;
    }
    cli_table t({false, true, true, true, false});
    t.row({u"ID", u"文件数", u"大小", u"已勾选", u"名称"});
    for (uint32_t i = 0; i < n; ++i) {
        const wv_category& c = scan->categories[i];
        t.row({c.id, wv_cli_number(c.file_count), wv_cli_size(c.total_bytes),
               wv_cli_number(checked_in(c)), u16(c.name) + running_note(c) + truncated_note(c)});
        if (!a.files) continue;
        for (const wv_file* f = c.head; f; f = f->next)
            t.line(u16(f->checked ? u"    [x] " : u"    [ ] ") + right(wv_cli_size(f->size), 10) +
                   u"  " + f->path + (f->recent ? u"  （24 小时内）" : u""));
    }
    const wv_totals tot = wv_scan_totals(scan.get());
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < n; ++i) bytes += scan->categories[i].total_bytes;
    io.out(t.render() + u"共 " + wv_cli_number(tot.files) + u" 个文件，" + wv_cli_size(bytes) +
           u"；已勾选 " + wv_cli_number(tot.checked) + u" 个文件，预计可释放 " +
           wv_cli_size(tot.checked_bytes) + u"。\n");
    return WV_EXIT_OK;
}

struct failure {
    u16 path;
    uint32_t error;
    const wv_holders* held_by = nullptr; // who had it open, as the Restart Manager said
};

// One category's part in a clean.
struct category_outcome {
    u16 id, name;
    uint32_t removed = 0, failed = 0, more_remain = 0;
    uint64_t freed = 0;
    const wv_category* category = nullptr;
};

// What a clean did per category, read from the files' outcomes before the
// lists are pruned (for a dry run, what it would do: its checked files):
// every category with checked files, or that left files unlisted beyond its
// limit.
std::vector<category_outcome> clean_outcomes(wv_scan* scan, bool dry_run) {
    std::vector<category_outcome> v;
    for (uint32_t i = 0; i < wv_scan_categories_in_use(scan); ++i) {
        const wv_category& c = scan->categories[i];
        category_outcome o{c.id, c.name};
        o.category = &c;
        bool tried = false;
        for (const wv_file* f = c.head; f; f = f->next) {
            tried = tried || f->checked;
            if (dry_run ? f->checked != 0 : f->outcome == WV_FILE_REMOVED) {
                ++o.removed;
                o.freed += f->size;
            } else if (f->outcome == WV_FILE_FAILED) {
                ++o.failed;
            }
        }
        o.more_remain = c.over_cap;
        // A category left alone because its program runs is reported too.
        if (tried || o.more_remain || c.running) v.push_back(o);
    }
    return v;
}

void write_clean_json(cli_io& io, bool dry_run, wv_clean_mode mode, uint64_t removed,
                      uint64_t freed, const std::vector<failure>& failed,
                      const std::vector<category_outcome>& categories) {
    wv::json_writer j;
    j.begin_object();
    j.key("categories");
    j.begin_array();
    for (const category_outcome& c : categories) {
        j.begin_object();
        j.key("id");
        j.string(c.id);
        j.key("name");
        j.string(c.name);
        j.key("removed");
        j.number(c.removed);
        j.key("freed_bytes");
        j.number(c.freed);
        j.key("failed");
        j.number(c.failed);
        j.key("more_remain");
        j.number(c.more_remain);
        j.key("warning");
        j.string(c.category->warning ? c.category->warning : u"");
        running_json(j, *c.category);
        j.end_object();
    }
    j.end_array();
    j.key("dry_run");
    j.boolean(dry_run);
    j.key("mode");
    j.string_utf8(mode == wv_clean_mode::recycle ? "recycle" : "permanent");
    j.key("removed");
    j.number(removed);
    j.key("freed_bytes");
    j.number(freed);
    j.key("failed");
    j.begin_array();
    for (const failure& f : failed) {
        char16_t reason[1024];
        if (f.error == k_error_cancelled)
            wv::str_copy(reason, 1024, u"清理被中断，这个文件没有处理。");
        else
            wv_clean_error_reason(f.error, reason, 1024);
        j.begin_object();
        j.key("path");
        j.string(f.path);
        j.key("error");
        j.number(f.error);
        j.key("reason");
        j.string(reason);
        if (f.held_by) {
            j.key("held_by");
            j.begin_array();
            for (uint32_t k = 0; k < f.held_by->count; ++k) {
                const wv_holder& h = f.held_by->items[k];
                j.begin_object();
                j.key("name");
                j.string(h.app_name && h.app_name[0] ? h.app_name : h.image ? h.image : u"");
                j.key("image");
                j.string(h.image ? h.image : u"");
                j.key("pid");
                j.number(h.pid);
                j.end_object();
            }
            j.end_array();
        }
        j.end_object();
    }
    j.end_array();
    j.end_object();
    io.out_json(j.text() + "\n");
}

// The warnings of the community categories whose files a clean takes, one
// line each: "[winapp2:X] 警告：..."; empty when none.
u16 clean_warnings(const wv_scan* scan) {
    u16 out;
    for (uint32_t i = 0; i < wv_scan_categories_in_use(scan); ++i) {
        const wv_category& c = scan->categories[i];
        if (c.warning && c.warning[0] && checked_in(c))
            out += u"[" + u16(c.id) + u"] 警告：" + c.warning + u"\n";
    }
    return out;
}

int cmd_clean(const cli_args& a, cli_io& io) {
    community_ptr community;
    if (int r = choose_community(io, a, &community)) return r;
    // Ctrl+C from here on stops between two files instead of in the middle
    // of a request.
    const std::atomic<int32_t>* stop = a.yes ? io.catch_interrupt() : nullptr;
    scan_ptr scan(new wv_scan{});
    bool stopped = false;
    if (!run_scan(io, a, scan.get(), community.get(), stop, &stopped)) {
        if (stopped) return say(io, WV_EXIT_FAILED, u"已中断：扫描没有完成，没有删除任何文件。");
        return say(io, WV_EXIT_CANNOT_START, u"无法开始扫描");
    }
    if (a.include_unchecked) wv_scan_set_all_checked(scan.get(), 1);
    // Right before the clean, once more: a program that started since the
    // scan counts as well.
    {
        std::vector<uint32_t> masks(wv_scan_categories_in_use(scan.get()) + 1);
        wv_running_programs(scan.get(), masks.data(), uint32_t(masks.size()));
        for (uint32_t i = 0; i < wv_scan_categories_in_use(scan.get()); ++i) {
            wv_category& c = scan->categories[i];
            c.running |= masks[i];
            if (c.running && !a.even_if_running)
                for (wv_file* f = c.head; f; f = f->next) f->checked = 0;
        }
    }
    const wv_totals tot = wv_scan_totals(scan.get());
    const uint32_t n = wv_scan_categories_in_use(scan.get());
    const char16_t* verb = a.mode == wv_clean_mode::recycle ? u"移到回收站" : u"永久删除";

    if (!a.yes) {
        if (a.json) {
            write_clean_json(io, true, a.mode, tot.checked, tot.checked_bytes, {},
                             clean_outcomes(scan.get(), true));
            return WV_EXIT_OK;
        }
        u16 out = u"试运行，没有做任何改动。加 --yes 后将" + u16(verb) + u"以下文件：\n";
        for (uint32_t i = 0; i < n; ++i) {
            const wv_category& c = scan->categories[i];
            uint64_t bytes = 0;
            const uint32_t count = checked_in(c);
            if (count == 0 && c.running)
                out += u"[" + u16(c.id) + u"] " + c.name + running_note(c) +
                       u"：不清理（加 --even-if-running 可一并清理）\n";
            if (count == 0) continue;
            for (const wv_file* f = c.head; f; f = f->next) bytes += f->checked ? f->size : 0;
            // The bin's own contents leave for good in either mode: moving
            // them to the bin again would free nothing.
            const bool bin = (c.flags & WV_APP_RECYCLE_BIN) != 0;
            out += u"[" + u16(c.id) + u"] " + c.name + u"：" + wv_cli_number(count) + u" 个文件，" +
                   wv_cli_size(bytes) + truncated_note(c) + (bin ? u"（将永久删除）" : u"") + u"\n";
            if (c.warning && c.warning[0]) out += u"  警告：" + u16(c.warning) + u"\n";
            for (const wv_file* f = c.head; f; f = f->next)
                if (f->checked)
                    out += u"  " + right(wv_cli_size(f->size), 10) + u"  " + f->path + u"\n";
        }
        out += u"共 " + wv_cli_number(tot.checked) + u" 个文件，" + wv_cli_size(tot.checked_bytes) +
               u"。\n";
        io.out(out);
        return WV_EXIT_OK;
    }

    // The rules' own warnings, before anything is removed (on stderr beside
    // JSON, which stays one document).
    if (const u16 warnings = clean_warnings(scan.get()); !warnings.empty()) {
        if (a.json)
            io.err(warnings);
        else
            io.out(warnings);
    }
    if (tot.checked > 0) {
        io.progress(u"正在清理 " + wv_cli_number(tot.checked) + u" 个文件…");
        std::vector<wv_clean_result> results(wv_scan_categories_in_use(scan.get()) + 1);
        wv_clean_execute(scan.get(), a.mode, results.data(), uint32_t(results.size()), stop);
        io.progress(u"");
    }
    const bool interrupted = stop && stop->load(std::memory_order_acquire);
    const std::vector<category_outcome> outcomes = clean_outcomes(scan.get(), false);
    const wv_clean_summary sum = wv_clean_prune(scan.get());
    std::vector<failure> failed;
    for (uint32_t i = 0; i < wv_scan_categories_in_use(scan.get()); ++i)
        for (const wv_file* f = scan->categories[i].head; f; f = f->next) {
            if (f->outcome == WV_FILE_FAILED)
                failed.push_back({f->path, f->error, f->held_by});
            else if (interrupted && f->checked && f->outcome == WV_FILE_UNTRIED)
                failed.push_back({f->path, k_error_cancelled});
        }

    if (a.json) {
        write_clean_json(io, false, a.mode, sum.removed, sum.freed, failed, outcomes);
    } else {
        u16 out = tot.checked == 0 ? u16(u"没有需要清理的文件。\n")
                                   : u"已清理 " + wv_cli_number(sum.removed) + u" 个文件（" + verb +
                                         u"），释放 " + wv_cli_size(sum.freed) + u"。\n";
        if (!failed.empty()) {
            out += wv_cli_number(failed.size()) + u" 个文件没有删除：\n";
            cli_table t({false, false});
            for (const failure& f : failed) {
                t.row({u"  " + u16(f.error == k_error_cancelled ? u"已中断"
                                                                : wv_clean_error_words(f.error)),
                       f.path});
                if (f.held_by) {
                    char16_t who[1024];
                    wv_holders_text(f.held_by, who, 1024);
                    t.line(u"      占用它的程序：" + u16(who));
                }
            }
            out += t.render();
        }
        if (sum.vanished) out += wv_cli_number(sum.vanished) + u" 个文件在扫描之后已不存在。\n";
        for (const category_outcome& c : outcomes)
            if (c.category->running && !a.even_if_running)
                out += u"[" + c.id + u"] " + c.name + running_note(*c.category) +
                       u"：没有清理（加 --even-if-running 可一并清理）。\n";
        for (const category_outcome& c : outcomes)
            if (c.more_remain)
                out += u"[" + c.id + u"] 还有 " + wv_cli_number(c.more_remain) +
                       u" 个文件超出单个类别 " + wv_cli_number(WV_MAX_FILES_PER_CATEGORY) +
                       u" 个的上限，这次没有列出也没有清理；再运行一次可继续清理。\n";
        io.out(out);
    }
    return failed.empty() ? WV_EXIT_OK : WV_EXIT_FAILED;
}

int cmd_whitelist(cli_args& a, cli_io& io) {
    const u16 ini = settings_file(a);
    // A list that lacks what its file could not give is neither shown,
    // changed nor handed on: the file stays exactly as it is.
    auto unreadable = [&](uint32_t code) {
        char16_t text[2048];
        wv_whitelist_problem_text(code, ini.c_str(), text, 2048);
        return say(io, WV_EXIT_CANNOT_START, u16(text) + u"\n白名单没有任何改动。");
    };
    if (const uint32_t e = wv_whitelist_load_error()) return unreadable(e);
    auto not_saved = [&](uint32_t code) {
        // The file became unreadable since it was loaded.
        if (code == WV_ERR_SETTINGS_UNREADABLE) return unreadable(code);
        return say(io, WV_EXIT_FAILED,
                   u"无法写入设置文件 " + ini + u"，改动没有保存：" + settings_error(code));
    };
    if (a.sub == u"list") {
        whitelist_notes(io);
        u16 out;
        for (const u16& e : whitelist_entries()) out += e + u"\n";
        io.out(out);
        return WV_EXIT_OK;
    }
    const u16& arg = a.operands[0];
    u16 path, why;
    if (a.sub == u"remove") {
        // As listed (or any spelling of the same place) first, then as the
        // full path of the argument.
        uint32_t r = wv_whitelist_remove_ex(arg.c_str());
        path = arg;
        if (r == WV_ERR_WL_NOT_FOUND && absolute(io, arg, &path, &why))
            r = wv_whitelist_remove_ex(path.c_str());
        whitelist_notes(io);
        if (r == WV_ERR_WL_NOT_FOUND)
            return say(io, WV_EXIT_CANNOT_START, u"白名单中没有这一项：" + arg);
        if (r) return not_saved(r);
        io.out(u"已从白名单移除：" + path + u"\n");
        return WV_EXIT_OK;
    }
    if (!absolute(io, arg, &path, &why)) return say(io, WV_EXIT_USAGE, why);
    if (a.sub == u"add") {
        const uint32_t r = wv_whitelist_add_ex(path.c_str());
        whitelist_notes(io);
        char16_t form[wv::path_cap];
        const u16 shown = wv_path_normalize(path.c_str(), form, wv::path_cap) ? u16(form) : path;
        switch (r) {
            case 0:
                io.out(u"已加入白名单：" + shown + u"\n");
                return WV_EXIT_OK;
            case WV_ERR_WL_COVERED:
                io.out(u"已在白名单中（或被白名单中的上级目录包含）：" + shown + u"\n");
                return WV_EXIT_OK;
            case WV_ERR_WL_FULL:
                return say(io, WV_EXIT_FAILED, u16(wv_whitelist_error_words(r)));
            case WV_ERR_WL_NOT_FULL:
            case WV_ERR_WL_TOO_LONG:
            case WV_ERR_WL_BAD_TEXT:
                return say(io, WV_EXIT_USAGE,
                           u"这个路径不能加入白名单：" + arg + u"（" + wv_whitelist_error_words(r) +
                               u"）");
            default:
                return not_saved(r);
        }
    }
    if (a.sub == u"import") {
        if (!wv_file_exists(path.c_str()))
            return say(io, WV_EXIT_CANNOT_START, u"文件不存在：" + path);
        auto report = std::make_unique<wv_import_report>();
        const uint32_t r = wv_whitelist_import_ex(path.c_str(), report.get());
        whitelist_notes(io);
        if (!report->file_read)
            return say(io, WV_EXIT_CANNOT_START, u"无法读取文件：" + path + system_text(r));
        if (r) return not_saved(r);
        u16 out = u"已导入 " + wv_cli_number(report->added) + u" 项";
        if (report->covered) out += u"，" + wv_cli_number(report->covered) + u" 项已在白名单中";
        out += u"，白名单共 " + wv_cli_number(wv_whitelist_count()) + u" 项。\n";
        io.out(out);
        if (report->refused == 0) return WV_EXIT_OK;
        u16 m = wv_cli_number(report->refused) + u" 行没有导入：";
        const uint32_t shown_reasons = std::min(report->refused, WV_IMPORT_REASONS);
        for (uint32_t i = 0; i < shown_reasons; ++i)
            m += u"\n    第 " + wv_cli_number(report->reasons[i].line) + u" 行：" +
                 wv_whitelist_error_words(report->reasons[i].why);
        if (report->refused > shown_reasons)
            m += u"\n    …另有 " + wv_cli_number(report->refused - shown_reasons) + u" 行";
        return say(io, WV_EXIT_FAILED, m);
    }
    // export
    if (wv_dir_exists(path.c_str())) return say(io, WV_EXIT_CANNOT_START, u"这是一个目录：" + path);
    if (const uint32_t r = wv_whitelist_export_ex(path.c_str()))
        return say(
            io, WV_EXIT_CANNOT_START,
            u"无法写入文件：" + path + u"（" +
                (r == WV_ERR_WL_BAD_TEXT ? u16(u"白名单中有无法写成文本的项") : settings_error(r)) +
                u"），没有改动任何文件。");
    io.out(u"已导出 " + wv_cli_number(wv_whitelist_count()) + u" 项到 " + path + u"\n");
    return WV_EXIT_OK;
}

// A tool's progress calls as the status line, at most five times a second.
struct progress_relay {
    cli_io* io;
    u16 what; // "正在统计 C:\\x"
    uint32_t last = 0;

    wv_tool_watch watch() { return {nullptr, &relay, this}; }
    static void relay(const wv_tool_progress* p, void* user) {
        auto* r = static_cast<progress_relay*>(user);
        const uint32_t now = os::get_tick_count();
        if (r->last && now - r->last < 200) return;
        r->last = now ? now : 1;
        r->io->progress(r->what + u"：" +
                        (p->bytes_total ? u"已读取 " + wv_cli_size(p->bytes) + u" / " +
                                              wv_cli_size(p->bytes_total)
                                        : wv_cli_number(p->folders) + u" 个文件夹，" +
                                              wv_cli_number(p->files) + u" 个文件"));
    }
};

int cmd_disk(const cli_args& a, cli_io& io) {
    u16 dir;
    if (int r = open_dir(io, a.operands[0], &dir)) return r;
    // One record per entry: count them first, so a folder is given the room
    // it needs and no more. A record is large (two paths), so a folder of
    // more than k_most entries is measured for its first k_most.
    constexpr uint32_t k_most = 1u << 16;
    uint32_t entries = 0;
    bool more = false;
    {
        char16_t pattern[wv::path_cap];
        wv_path_join(pattern, wv::path_cap, dir.c_str(), u"*");
        os::find_data fd;
        os::handle h = os::find_first_file(pattern, &fd);
        if (h != os::invalid_handle) {
            do {
                more = entries == k_most;
                if (more) break;
                ++entries;
            } while (os::find_next_file(h, &fd));
            os::find_close(h);
        }
    }
    if (more)
        io.err(u"welvo-cli: 注意：目录中的项目超过 " + wv_cli_number(k_most) + u" 个，只统计了前 " +
               wv_cli_number(k_most) + u" 个。\n");
    // "." and ".." are counted too, so there is room for every real entry.
    std::vector<wv_disk_entry> rec(entries ? entries : 1);
    progress_relay relay{&io, u"正在统计 " + dir};
    const wv_tool_watch watch = relay.watch();
    wv_disk_how how{};
    const uint32_t n =
        wv_tool_disk_analyze_how(dir.c_str(), rec.data(), uint32_t(rec.size()), &watch, &how);
    const bool table = how.method == WV_DISK_TABLE;
    io.progress(u"");
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) total += rec[i].size;
    auto is_dir = [](const wv_disk_entry& e) {
        return (e.attributes & os::file_attribute_directory) != 0;
    };
    // A link to a folder: listed, never measured.
    auto is_link = [](const wv_disk_entry& e) {
        const uint32_t link_dir = os::file_attribute_reparse_point | os::file_attribute_directory;
        return (e.attributes & link_dir) == link_dir;
    };
    if (a.json) {
        wv::json_writer j;
        j.begin_object();
        j.key("dir");
        j.string(dir);
        j.key("method");
        j.string(table ? u"mft" : u"walk");
        j.key("entries");
        j.begin_array();
        for (uint32_t i = 0; i < n; ++i) {
            j.begin_object();
            j.key("name");
            j.string(rec[i].name);
            j.key("path");
            j.string(rec[i].path);
            j.key("size");
            j.number(rec[i].size);
            j.key("is_dir");
            j.boolean(is_dir(rec[i]));
            j.key("is_link");
            j.boolean(is_link(rec[i]));
            j.end_object();
        }
        j.end_array();
        j.end_object();
        io.out_json(j.text() + "\n");
        return WV_EXIT_OK;
    }
    cli_table t({true, false, false});
    t.row({u"大小", u"类型", u"名称"});
    for (uint32_t i = 0; i < n; ++i)
        t.row({wv_cli_size(rec[i].size),
               is_link(rec[i])  ? u"链接（未统计）"
               : is_dir(rec[i]) ? u"目录"
                                : u"文件",
               rec[i].name});
    io.out(dir + u"：" + wv_cli_number(n) + u" 项，共 " + wv_cli_size(total) +
           (table ? u"（读取文件表）\n" : u"（逐个文件夹统计）\n") + t.render());
    return WV_EXIT_OK;
}

// Runs a job on a worker task to its end, its progress as the status line
// (`search` while it walks, `compare` while it reads contents). False when
// the task could not start.
bool run_job(cli_io& io, wv_task_fn run, void* job, const u16& search, const u16& compare) {
    wv_task* task = wv_task_start(run, job, nullptr, nullptr, nullptr, 0);
    if (!task) return false;
    progress_relay relay{&io, search};
    while (os::wait_for_single_object(task->thread.get(), 150) == os::wait_timeout) {
        uint32_t phase = 0;
        wv_tool_progress p{};
        wv_task_read(task, &phase, &p, nullptr, 0);
        relay.what = phase == WV_PHASE_COMPARE ? compare : search;
        progress_relay::relay(&p, &relay);
    }
    wv_task_release(task, os::infinite);
    io.progress(u"");
    return true;
}

struct job_deleter {
    void operator()(wv_large_job* j) const { wv_large_job_free(j); }
    void operator()(wv_dup_job* j) const { wv_dup_job_free(j); }
};

int cmd_large(const cli_args& a, cli_io& io) {
    u16 root;
    if (int r = open_dir(io, a.operands[0], &root)) return r;
    // The toolbox's search, run the same way.
    std::unique_ptr<wv_large_job, job_deleter> job(wv_large_job_new(root.c_str(), a.min_size));
    const u16 what = u"正在查找 " + root + u" 中的大文件";
    if (!job || !run_job(io, &wv_large_job_run, job.get(), what, what))
        return say(io, WV_EXIT_CANNOT_START, u"无法开始查找");
    if (job->error) return folder_refused(io, job->error, root);
    if (job->truncated)
        io.err(u"welvo-cli: 注意：不小于 " + wv_cli_size(a.min_size) + u" 的文件超过 " +
               wv_cli_number(WV_LARGE_CAPACITY) + u" 个，只列出了最先找到的 " +
               wv_cli_number(WV_LARGE_CAPACITY) + u" 个。\n");
    const wv_large_file* files = job->files;
    const uint32_t n = job->count;
    if (a.json) {
        wv::json_writer j;
        j.begin_object();
        j.key("root");
        j.string(root);
        j.key("min_size");
        j.number(a.min_size);
        j.key("files");
        j.begin_array();
        for (uint32_t i = 0; i < n; ++i) {
            const wv_large_file& f = files[i];
            j.begin_object();
            j.key("path");
            j.string(f.path);
            j.key("size");
            j.number(f.size);
            j.key("last_write");
            if (f.last_write)
                j.string_utf8(wv_cli_iso8601(f.last_write).c_str());
            else
                j.null();
            j.end_object();
        }
        j.end_array();
        j.key("truncated");
        j.boolean(job->truncated != 0);
        j.end_object();
        io.out_json(j.text() + "\n");
        return WV_EXIT_OK;
    }
    uint64_t total = 0;
    cli_table t({true, false, false});
    t.row({u"大小", u"修改时间 (UTC)", u"路径"});
    for (uint32_t i = 0; i < n; ++i) {
        const wv_large_file& f = files[i];
        total += f.size;
        u16 when = f.last_write ? wv_cli_from_utf8(wv_cli_iso8601(f.last_write)) : u16(u"-");
        if (when.size() > 16) when = when.substr(0, 10) + u" " + when.substr(11, 5);
        t.row({wv_cli_size(f.size), when, f.path});
    }
    io.out(t.render() + u"共 " + wv_cli_number(n) + u" 个不小于 " + wv_cli_size(a.min_size) +
           u" 的文件，合计 " + wv_cli_size(total) + u"。\n");
    return WV_EXIT_OK;
}

int cmd_dups(const cli_args& a, cli_io& io) {
    u16 root;
    if (int r = open_dir(io, a.operands[0], &root)) return r;
    // The toolbox's search, run the same way.
    std::unique_ptr<wv_dup_job, job_deleter> job(wv_dup_job_new(root.c_str()));
    if (!job || !run_job(io, &wv_dup_job_run, job.get(), u"正在查找 " + root + u" 中的重复文件",
                         u"正在比较内容"))
        return say(io, WV_EXIT_CANNOT_START, u"无法开始查找");
    if (job->error) return folder_refused(io, job->error, root);
    if (job->truncated)
        io.err(u"welvo-cli: 注意：候选文件超过 " + wv_cli_number(WV_DUP_CANDIDATES) +
               u" 个，只比较了前 " + wv_cli_number(WV_DUP_CANDIDATES) + u" 个。\n");
    const wv_dup_candidate* cand = job->cands;
    const wv_dup_group* groups = job->groups;
    const uint32_t* members = job->members;
    const uint32_t g = job->group_count;
    uint64_t wasted = 0;
    for (uint32_t i = 0; i < g; ++i) wasted += groups[i].size * (groups[i].count - 1);
    if (a.json) {
        wv::json_writer j;
        j.begin_object();
        j.key("root");
        j.string(root);
        j.key("groups");
        j.begin_array();
        for (uint32_t i = 0; i < g; ++i) {
            j.begin_object();
            j.key("size");
            j.number(groups[i].size);
            j.key("files");
            j.begin_array();
            for (uint32_t m = 0; m < groups[i].count; ++m)
                j.string(cand[members[groups[i].first + m]].path);
            j.end_array();
            j.end_object();
        }
        j.end_array();
        j.key("wasted_bytes");
        j.number(wasted);
        j.key("bytes_read");
        j.number(job->stats.bytes_read);
        j.key("truncated");
        j.boolean(job->truncated != 0);
        j.end_object();
        io.out_json(j.text() + "\n");
        return WV_EXIT_OK;
    }
    u16 out;
    for (uint32_t i = 0; i < g; ++i) {
        out += u"第 " + wv_cli_number(i + 1) + u" 组：" + wv_cli_number(groups[i].count) +
               u" 个相同的文件，每个 " + wv_cli_size(groups[i].size) + u"\n";
        for (uint32_t m = 0; m < groups[i].count; ++m)
            out += u"    " + u16(cand[members[groups[i].first + m]].path) + u"\n";
    }
    out += g == 0 ? u16(u"没有找到内容相同的文件（只比较不小于 1 MB 的文件）。\n")
                  : u"共 " + wv_cli_number(g) + u" 组，只留一份可省出 " + wv_cli_size(wasted) +
                        u"。\n";
    io.out(out);
    return WV_EXIT_OK;
}

// ---------------------------------------------------------------- startup --

const char16_t* place_token(const wv_startup_item& it) {
    if (it.source == WV_STARTUP_FOLDER) return u"folder";
    if (it.root == os::hkey_local_machine) return it.view == 32 ? u"hklm32" : u"hklm";
    return u"hkcu";
}

u16 place_label(const wv_startup_item& it) {
    if (it.source == WV_STARTUP_FOLDER) return u"启动文件夹";
    const u16 root = it.root == os::hkey_local_machine ? u"HKLM" : u"HKCU";
    if (it.source == WV_STARTUP_RUNONCE) return root + u"\\RunOnce";
    return root + u"\\Run" + (it.view == 32 ? u"（32 位）" : u"");
}

int cmd_startup(const cli_args& a, cli_io& io) {
    constexpr uint32_t k_cap = 1024;
    std::vector<wv_startup_item> items(k_cap);
    const uint32_t n = wv_tool_startup_list(items.data(), k_cap);
    if (a.sub == u"list") {
        if (a.json) {
            wv::json_writer j;
            j.begin_object();
            j.key("entries");
            j.begin_array();
            for (uint32_t i = 0; i < n; ++i) {
                const wv_startup_item& it = items[i];
                j.begin_object();
                j.key("name");
                j.string(it.name);
                j.key("command");
                j.string(it.command);
                j.key("source");
                j.string_utf8(it.source == WV_STARTUP_RUN       ? "run"
                              : it.source == WV_STARTUP_RUNONCE ? "runonce"
                                                                : "folder");
                j.key("root");
                if (it.source == WV_STARTUP_FOLDER)
                    j.null();
                else
                    j.string_utf8(it.root == os::hkey_local_machine ? "HKLM" : "HKCU");
                j.key("enabled");
                j.boolean(it.enabled != 0);
                j.end_object();
            }
            j.end_array();
            j.end_object();
            io.out_json(j.text() + "\n");
            return WV_EXIT_OK;
        }
        if (n == 0) {
            io.out(u"没有启动项。\n");
            return WV_EXIT_OK;
        }
        cli_table t({false, false, false, false});
        t.row({u"状态", u"位置", u"名称", u"命令"});
        for (uint32_t i = 0; i < n; ++i)
            t.row({items[i].enabled ? u"启用" : u"禁用", place_label(items[i]), items[i].name,
                   items[i].command});
        io.out(t.render());
        return WV_EXIT_OK;
    }

    const bool disable = a.sub == u"disable";
    const u16& name = a.operands[0];
    std::vector<wv_startup_item*> hits;
    for (uint32_t i = 0; i < n; ++i)
        if (wv::str_equal_fold(items[i].name, name.c_str()) &&
            (a.in.empty() || a.in == place_token(items[i])))
            hits.push_back(&items[i]);
    if (hits.empty())
        return say(io, WV_EXIT_CANNOT_START,
                   u"没有名为“" + name + u"”的启动项" +
                       (a.in.empty() ? u16() : u"（在 " + a.in + u" 中）") +
                       u"。用 welvo-cli startup list 查看。");
    if (hits.size() > 1) {
        u16 m = u"有 " + wv_cli_number(hits.size()) + u" 个启动项名为“" + name +
                u"”，请用 --in 指明是哪一个：";
        for (const wv_startup_item* it : hits)
            m += u"\n    --in " + u16(place_token(*it)) + u"    " + place_label(*it);
        return say(io, WV_EXIT_CANNOT_START, m);
    }
    wv_startup_item& it = *hits[0];
    const u16 what = u"“" + u16(it.name) + u"”（" + place_label(it) + u"）";
    if ((it.enabled == 0) == disable) {
        io.out((disable ? u"已是禁用状态：" : u"已是启用状态：") + what + u"\n");
        return WV_EXIT_OK;
    }
    if (!wv_tool_startup_toggle(&it)) {
        u16 why;
        switch (it.last_error) {
            case os::error_not_supported:
                why = u"RunOnce 中的项只运行一次，Windows 不提供禁用或启用。";
                break;
            case os::error_file_not_found:
                why = u"这个启动项已不存在。";
                break;
            case os::error_access_denied:
                why = u"需要管理员权限。";
                break;
            default:
                why = system_text(it.last_error);
        }
        return say(io, WV_EXIT_FAILED, (disable ? u"无法禁用" : u"无法启用") + what + u"：" + why);
    }
    io.out((disable ? u"已禁用：" : u"已启用：") + what + u"\n");
    return WV_EXIT_OK;
}

// ----------------------------------------------------------------- shred --

int cmd_shred(const cli_args& a, cli_io& io) {
    // Every file is checked before any is touched: a typo in one name must
    // not leave the others half done.
    std::vector<u16> files;
    std::vector<uint64_t> sizes;
    u16 problems;
    for (const u16& arg : a.operands) {
        u16 path, why;
        if (!absolute(io, arg, &path, &why)) {
            problems += why + u"\n";
            continue;
        }
        if (wv_dir_exists(path.c_str())) {
            problems += u"是目录，不能粉碎：" + path + u"\n";
            continue;
        }
        if (!wv_file_exists(path.c_str())) {
            problems += u"文件不存在：" + path + u"\n";
            continue;
        }
        if (protected_place(path)) {
            problems += u"受保护的位置，Welvo 不会改动：" + path + u"\n";
            continue;
        }
        if (wv_windows_folder_check(path.c_str()) == WV_ERR_IN_WINDOWS) {
            problems += u"位于 Windows 文件夹中，Welvo 不会粉碎系统的文件：" + path + u"\n";
            continue;
        }
        bool twice = false;
        for (const u16& f : files) twice = twice || wv::str_equal_fold(f.c_str(), path.c_str());
        if (twice) continue;
        os::file_attribute_data fa{};
        os::get_file_attributes_ex(path.c_str(), &fa);
        files.push_back(path);
        sizes.push_back((uint64_t(fa.size_high) << 32) | fa.size_low);
    }
    if (!problems.empty()) {
        problems.pop_back();
        return say(io, WV_EXIT_CANNOT_START, problems + u"\n没有粉碎任何文件。");
    }
    const u16 passes = wv_cli_number(uint64_t(a.passes));
    if (!a.yes) {
        u16 out = u"试运行，没有做任何改动。加 --yes 后将把以下文件覆写 " + passes +
                  u" 遍后删除，无法恢复：\n";
        for (size_t i = 0; i < files.size(); ++i)
            out += u"  " + right(wv_cli_size(sizes[i]), 10) + u"  " + files[i] + u"\n";
        io.out(out);
        return WV_EXIT_OK;
    }
    const std::atomic<int32_t>* stop = io.catch_interrupt();
    u16 failed;
    uint32_t done = 0;
    for (const u16& f : files) {
        if (stop && stop->load(std::memory_order_acquire)) {
            failed += u"  已中断，未处理  " + f + u"\n";
            continue;
        }
        io.progress(u"正在粉碎 " + f + u" …");
        const uint32_t why = wv_tool_file_shred_ex(f.c_str(), a.passes);
        io.progress(u"");
        if (!why) {
            ++done;
            continue;
        }
        failed += u"  " + u16(wv_tool_shred_words(why)) + u"  " + f + u"\n";
    }
    u16 out = u"已粉碎 " + wv_cli_number(done) + u" 个文件（每个覆写 " + passes + u" 遍）。\n";
    if (!failed.empty()) out += u"以下文件没有粉碎：\n" + failed;
    io.out(out);
    return failed.empty() ? WV_EXIT_OK : WV_EXIT_FAILED;
}

} // namespace

// rules check FILE: every line the reader reported, and every file rule left
// out in the Windows folder, with its line number.
int cmd_rules_check(const cli_args& a, cli_io& io) {
    u16 path, why;
    if (!absolute(io, a.operands[0], &path, &why)) return say(io, WV_EXIT_CANNOT_START, why);
    wv_community* raw = nullptr;
    if (uint32_t code = wv_community_load(path.c_str(), &raw))
        return say(io, WV_EXIT_CANNOT_START,
                   (wv_folder_missing(code) ? u"文件不存在：" + path : rules_error(code)));
    const community_ptr c(raw);
    const wv_rules* r = wv_community_rules(c.get());
    struct problem {
        uint32_t line;
        u16 text;
    };
    std::vector<problem> v;
    for (uint32_t i = 0; i < r->diag_count; ++i) {
        const wv_rules_diag& d = r->diags[i];
        u16 text = wv_rules_problem_text(d.code);
        if (d.detail && d.detail[0]) text += u"：" + u16(d.detail);
        if (d.reach && d.reach[0]) text += u"（可能触及 " + u16(d.reach) + u"）";
        v.push_back({d.line, text});
    }
    uint32_t notes = 0;
    const wv_community_note* note = wv_community_notes(c.get(), &notes);
    for (uint32_t i = 0; i < notes; ++i)
        v.push_back({note[i].line, u"在 Windows 文件夹内、Welvo 自己的清理位置之外，不会执行"});
    std::stable_sort(v.begin(), v.end(),
                     [](const problem& x, const problem& y) { return x.line < y.line; });
    u16 out;
    for (const problem& p : v) out += u"第 " + wv_cli_number(p.line) + u" 行：" + p.text + u"\n";
    if (r->diag_total > r->diag_count)
        out += u"另有 " + wv_cli_number(r->diag_total - r->diag_count) + u" 处问题未列出。\n";
    const uint32_t problems = wv_community_problem_count(c.get());
    out += wv_cli_number(r->line_count) + u" 行，" + wv_cli_number(r->entry_count) +
           u" 个条目，在这台电脑上提供 " + wv_cli_number(wv_community_offered_count(c.get())) +
           u" 个；" +
           (problems ? wv_cli_number(problems) + u" 处问题（有问题的行被跳过）。\n"
                     : u16(u"没有问题。\n"));
    io.out(out);
    return problems ? WV_EXIT_FAILED : WV_EXIT_OK;
}

// rules import FILE: the engine's import, which both front ends call.
int cmd_rules_import(const cli_args& a, cli_io& io) {
    u16 path, why;
    if (!absolute(io, a.operands[0], &path, &why)) return say(io, WV_EXIT_CANNOT_START, why);
    wv_rules_env* env = wv_rules_env_create();
    wv_rules_import_info info{};
    const uint32_t code = wv_rules_import(path.c_str(), env, &info);
    wv_rules_env_destroy(env);
    if (code)
        return say(io, WV_EXIT_CANNOT_START,
                   wv_folder_missing(code) ? u"文件不存在：" + path : rules_error(code));
    u16 out = u"已导入 " + wv_cli_number(info.entries) + u" 个条目：" + info.path + u"\n";
    if (info.bad_lines)
        out += u"其中 " + wv_cli_number(info.bad_lines) +
               u" 处问题（有问题的行被跳过），用 welvo-cli rules check 查看。\n";
    io.out(out);
    return WV_EXIT_OK;
}

int wv_cli_main(const std::vector<std::u16string>& argv, cli_io& io) {
    cli_parsed p = wv_cli_parse(argv);
    if (!p.ok) {
        io.err(u"welvo-cli: " + p.error + u"\n\n" + wv_cli_usage());
        return WV_EXIT_USAGE;
    }
    cli_args& a = p.args;
    switch (a.command) {
        case cli_command::help:
            io.out(u"Welvo 命令行：扫描和清理垃圾文件，管理白名单，使用维护工具。\n\n" +
                   u16(wv_cli_usage()));
            return WV_EXIT_OK;
        case cli_command::version:
            io.out(u"welvo-cli " + wv_cli_from_utf8(WV_VERSION_TEXT) + u"\n");
            return WV_EXIT_OK;
        case cli_command::list:
            return cmd_list(a, io);
        case cli_command::disk:
            return cmd_disk(a, io);
        case cli_command::large:
            return cmd_large(a, io);
        case cli_command::dups:
            return cmd_dups(a, io);
        case cli_command::startup:
            return cmd_startup(a, io);
        case cli_command::shred:
            return cmd_shred(a, io);
        case cli_command::rules:
            return a.sub == u"check" ? cmd_rules_check(a, io) : cmd_rules_import(a, io);
        default:
            break;
    }
    // The scan and the whitelist read the settings file.
    if (int r = load_whitelist(io, &a)) return r;
    if (a.command == cli_command::scan || a.command == cli_command::clean) {
        whitelist_notes(io);
        // A whitelist that could not be read whole may lack what the user
        // wanted kept: shown, never cleaned with.
        if (u16 problem = whitelist_problem(a); !problem.empty()) {
            if (a.command == cli_command::clean && a.yes)
                return say(io, WV_EXIT_CANNOT_START, problem + u"\n为安全起见没有清理任何文件。");
            io.err(u"welvo-cli: 注意：" + problem +
                   u"\n这次扫描按空白名单进行，结果中可能有您想保留的文件。\n");
        }
    }
    if (a.command == cli_command::scan) return cmd_scan(a, io);
    if (a.command == cli_command::clean) return cmd_clean(a, io);
    return cmd_whitelist(a, io);
}
