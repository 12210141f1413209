#include "cli/args.h"

#include <algorithm>

#include "base/text.h"

namespace {

using u16 = std::u16string;

// Commands an option belongs to, as bits of cli_command.
constexpr uint32_t bit(cli_command c) {
    return 1u << uint32_t(c);
}
constexpr uint32_t k_any = ~0u;

struct option_spec {
    const char16_t* name;
    bool takes_value;
    uint32_t commands;
};

const option_spec k_options[] = {
    {u"--ini", true, k_any},
    {u"--json", false,
     bit(cli_command::list) | bit(cli_command::scan) | bit(cli_command::clean) |
         bit(cli_command::disk) | bit(cli_command::large) | bit(cli_command::dups) |
         bit(cli_command::startup)},
    {u"--only", true, bit(cli_command::scan) | bit(cli_command::clean)},
    {u"--files", false, bit(cli_command::scan)},
    {u"--to", true, bit(cli_command::clean)},
    {u"--include-unchecked", false, bit(cli_command::clean)},
    {u"--even-if-running", false, bit(cli_command::clean)},
    {u"--yes", false, bit(cli_command::clean) | bit(cli_command::shred)},
    {u"--min", true, bit(cli_command::large)},
    {u"--passes", true, bit(cli_command::shred)},
    {u"--in", true, bit(cli_command::startup)},
};

struct command_name {
    const char16_t* name;
    cli_command command;
};
const command_name k_commands[] = {
    {u"list", cli_command::list},   {u"scan", cli_command::scan},
    {u"clean", cli_command::clean}, {u"whitelist", cli_command::whitelist},
    {u"disk", cli_command::disk},   {u"large", cli_command::large},
    {u"dups", cli_command::dups},   {u"startup", cli_command::startup},
    {u"shred", cli_command::shred}, {u"rules", cli_command::rules},
};

const option_spec* find_option(const u16& name) {
    for (const option_spec& o : k_options)
        if (name == o.name) return &o;
    return nullptr;
}

bool equal_fold(const u16& a, const char16_t* b) {
    return wv::str_equal_fold(a.c_str(), b);
}

struct given_option {
    const option_spec* spec;
    u16 value;
};

cli_parsed fail(const u16& message) {
    cli_parsed p;
    p.error = message;
    return p;
}

// Catalogue ids, comma-separated, into catalogue order without repeats;
// community ids ("winapp2:" and a section) in the order given. Whether a
// section exists is known only once the rules file is read.
bool parse_only(const u16& list, std::vector<const wv_app*>* out, std::vector<u16>* rules,
                u16* error) {
    for (const u16& id : wv_cli_split_ids(list)) {
        if (id.empty()) {
            *error = u"--only 的类别列表中有空项：" + list;
            return false;
        }
        if (id.rfind(u"winapp2:", 0) == 0) {
            const u16 section = id.substr(8);
            if (section.empty()) {
                *error = u"--only 中的 winapp2: 后缺少条目名：" + list;
                return false;
            }
            if (std::find(rules->begin(), rules->end(), section) == rules->end())
                rules->push_back(section);
            continue;
        }
        const wv_app* app = wv_apps_find(id.c_str());
        if (!app) {
            *error = u"未知的类别：" + id + u"（用 welvo-cli list 查看所有类别）";
            return false;
        }
        if (std::find(out->begin(), out->end(), app) == out->end()) out->push_back(app);
    }
    auto index = [](const wv_app* a) {
        for (uint32_t i = 0; i < wv_apps_count(); ++i)
            if (wv_apps_get(i) == a) return i;
        return wv_apps_count();
    };
    std::sort(out->begin(), out->end(),
              [&](const wv_app* a, const wv_app* b) { return index(a) < index(b); });
    return true;
}

bool parse_passes(const u16& text, int* out) {
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (v < 1 || v > WV_CLI_MAX_PASSES) return false;
    *out = v;
    return true;
}

// How many operands a command takes after its subcommand: {min, max}.
struct arity {
    size_t min, max;
    const char16_t* what; // named in the message when one is missing
};

} // namespace

bool wv_cli_parse_size(const std::u16string& text, uint64_t* bytes) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == u' ') ++i;
    uint64_t whole = 0;
    size_t digits = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        const uint64_t d = uint64_t(text[i] - u'0');
        if (whole > (UINT64_MAX - d) / 10) return false;
        whole = whole * 10 + d;
    }
    if (digits == 0) return false;
    // Up to 3 decimals ("1.5GB"), so that fraction times unit stays within
    // 64 bits; a fraction of a byte is dropped.
    uint64_t frac = 0, scale = 1;
    if (i < n && text[i] == u'.') {
        ++i;
        size_t fd = 0;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++fd) {
            if (fd >= 3) return false;
            frac = frac * 10 + uint64_t(text[i] - u'0');
            scale *= 10;
        }
        if (fd == 0) return false;
    }
    while (i < n && text[i] == u' ') ++i;
    u16 unit = text.substr(i);
    while (!unit.empty() && unit.back() == u' ') unit.pop_back();
    int shift = -1;
    const char16_t* const units[] = {u"B", u"KB", u"MB", u"GB", u"TB"};
    if (unit.empty()) shift = 0;
    for (int u = 0; u < 5 && shift < 0; ++u)
        if (equal_fold(unit, units[u])) shift = 10 * u;
    if (shift < 0) return false;
    if (shift > 0 && whole > (UINT64_MAX >> shift)) return false;
    const uint64_t total = whole << shift;
    const uint64_t part = (frac << shift) / scale;
    if (total > UINT64_MAX - part) return false;
    *bytes = total + part;
    return true;
}

std::vector<std::u16string> wv_cli_split_ids(const std::u16string& list) {
    std::vector<u16> ids(1);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == u'\\' && i + 1 < list.size() && list[i + 1] == u',') {
            ids.back() += u',';
            ++i;
        } else if (list[i] == u',') {
            ids.emplace_back();
        } else {
            ids.back() += list[i];
        }
    }
    return ids;
}

const char16_t* wv_cli_usage() {
    return u"用法：\n"
           u"  welvo-cli list [--json]\n"
           u"  welvo-cli scan [--only ID,...] [--files] [--json]\n"
           u"  welvo-cli clean --to recycle|permanent [--only ID,...] [--include-unchecked] "
           u"[--even-if-running] [--yes] [--json]\n"
           u"  welvo-cli whitelist list | add PATH | remove PATH | import FILE | export FILE\n"
           u"  welvo-cli disk DIR [--json]\n"
           u"  welvo-cli large DIR [--min SIZE] [--json]\n"
           u"  welvo-cli dups DIR [--json]\n"
           u"  welvo-cli startup list [--json] | disable NAME [--in WHERE] | enable NAME "
           u"[--in WHERE]\n"
           u"  welvo-cli shred FILE... [--passes N] [--yes]\n"
           u"  welvo-cli rules check FILE | import FILE\n"
           u"  welvo-cli --help | --version\n"
           u"\n"
           u"  --ini PATH   使用另一个设置文件（默认是程序旁的 welvo.ini）\n"
           u"  clean 和 shred 不加 --yes 时只列出将要处理的内容，不做任何改动。\n"
           u"  SIZE 可带单位 B、KB、MB、GB、TB（默认 100MB）；WHERE 为 HKCU、HKLM、HKLM32 或 "
           u"folder。\n"
           u"  社区规则（winapp2.ini）的类别 ID 为 winapp2:条目名；条目名中的逗号在 --only 中写作 "
           u"\\,。\n"
           u"\n"
           u"退出码：0 完成；1 完成但有项目失败（逐项列出；rules check：文件中有错误的行）；"
           u"2 命令行有误；3 无法开始（目录或文件不存在、受保护或无法读取）。\n";
}

cli_parsed wv_cli_parse(const std::vector<std::u16string>& argv) {
    std::vector<u16> words;
    std::vector<given_option> options;
    bool help = false, version = false, only_operands = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const u16& a = argv[i];
        if (only_operands || a.empty() || a[0] != u'-' || a == u"-") {
            if (!only_operands && a == u"/?") {
                help = true;
                continue;
            }
            words.push_back(a);
            continue;
        }
        if (a == u"--") {
            only_operands = true;
            continue;
        }
        if (a == u"--help" || a == u"-h") {
            help = true;
            continue;
        }
        if (a == u"--version") {
            version = true;
            continue;
        }
        const size_t eq = a.find(u'=');
        const u16 name = a.substr(0, eq);
        const option_spec* spec = name.size() > 2 && name[1] == u'-' ? find_option(name) : nullptr;
        if (!spec) return fail(u"未知选项：" + name);
        given_option g{spec, u16()};
        if (spec->takes_value) {
            if (eq != u16::npos) {
                g.value = a.substr(eq + 1);
            } else if (i + 1 < argv.size() && argv[i + 1].rfind(u"--", 0) != 0) {
                g.value = argv[++i];
            } else {
                return fail(u"选项 " + name + u" 需要一个值");
            }
            if (g.value.empty()) return fail(u"选项 " + name + u" 的值为空");
        } else if (eq != u16::npos) {
            return fail(u"选项 " + name + u" 不接受值");
        }
        options.push_back(g);
    }

    cli_parsed p;
    cli_args& r = p.args;
    if (help || version) {
        // Alone: "--version extra" is a mistake to report, not to ignore.
        if (help && version) return fail(u"--help 和 --version 只能用一个");
        if (!words.empty()) return fail(u"多余的参数：" + words[0]);
        if (!options.empty()) return fail(u"多余的选项：" + u16(options[0].spec->name));
        r.command = help ? cli_command::help : cli_command::version;
        p.ok = true;
        return p;
    }
    if (words.empty()) return fail(u"缺少命令");
    for (const command_name& c : k_commands)
        if (words[0] == c.name) r.command = c.command;
    if (r.command == cli_command::none) return fail(u"未知命令：" + words[0]);
    const u16 command = words[0];
    words.erase(words.begin());

    // Subcommands and operands.
    arity want{0, 0, u""};
    switch (r.command) {
        case cli_command::rules: {
            if (words.empty()) return fail(command + u" 缺少子命令（check 或 import）");
            r.sub = words[0];
            words.erase(words.begin());
            if (r.sub != u"check" && r.sub != u"import")
                return fail(u"未知的子命令：" + command + u" " + r.sub);
            want = {1, 1, u"FILE"};
            break;
        }
        case cli_command::whitelist:
        case cli_command::startup: {
            const bool wl = r.command == cli_command::whitelist;
            if (words.empty())
                return fail(command + (wl ? u" 缺少子命令（list、add、remove、import 或 export）"
                                          : u" 缺少子命令（list、disable 或 enable）"));
            r.sub = words[0];
            words.erase(words.begin());
            const char16_t* const subs_wl[] = {u"list", u"add", u"remove", u"import", u"export"};
            const char16_t* const subs_st[] = {u"list", u"disable", u"enable"};
            bool known = false;
            for (const char16_t* s : subs_wl) known = known || (wl && r.sub == s);
            for (const char16_t* s : subs_st) known = known || (!wl && r.sub == s);
            if (!known) return fail(u"未知的子命令：" + command + u" " + r.sub);
            if (r.sub == u"list")
                want = {0, 0, u""};
            else if (r.sub == u"import" || r.sub == u"export")
                want = {1, 1, u"FILE"};
            else if (wl)
                want = {1, 1, u"PATH"};
            else
                want = {1, 1, u"NAME"};
            break;
        }
        case cli_command::disk:
        case cli_command::large:
        case cli_command::dups:
            want = {1, 1, u"DIR"};
            break;
        case cli_command::shred:
            want = {1, SIZE_MAX, u"FILE"};
            break;
        default:
            break;
    }
    if (words.size() < want.min) return fail(command + u" 缺少参数 " + want.what);
    if (words.size() > want.max) return fail(u"多余的参数：" + words[want.max]);
    r.operands = words;
    for (const u16& w : r.operands)
        if (w.empty()) return fail(command + u" 的参数 " + want.what + u" 为空");

    // Options, in the order given; a repeated one takes its last value,
    // except --only, whose lists add up.
    bool to_given = false;
    for (const given_option& g : options) {
        const u16 name = g.spec->name;
        if (!(g.spec->commands & bit(r.command))) return fail(command + u" 不接受选项 " + name);
        if (name == u"--ini") {
            r.ini = g.value;
        } else if (name == u"--json") {
            if (r.command == cli_command::startup && r.sub != u"list")
                return fail(u"只有 startup list 接受 --json");
            r.json = true;
        } else if (name == u"--only") {
            u16 error;
            if (!parse_only(g.value, &r.only, &r.only_rules, &error)) return fail(error);
        } else if (name == u"--files") {
            r.files = true;
        } else if (name == u"--to") {
            if (g.value == u"recycle")
                r.mode = wv_clean_mode::recycle;
            else if (g.value == u"permanent")
                r.mode = wv_clean_mode::permanent;
            else
                return fail(u"--to 只能是 recycle 或 permanent：" + g.value);
            to_given = true;
        } else if (name == u"--include-unchecked") {
            r.include_unchecked = true;
        } else if (name == u"--even-if-running") {
            r.even_if_running = true;
        } else if (name == u"--yes") {
            r.yes = true;
        } else if (name == u"--min") {
            if (!wv_cli_parse_size(g.value, &r.min_size))
                return fail(u"无效的大小：" + g.value +
                            u"（例如 100MB；单位可用 B、KB、MB、GB、TB）");
        } else if (name == u"--passes") {
            if (!parse_passes(g.value, &r.passes))
                return fail(u"--passes 需要 1 到 100 之间的整数：" + g.value);
        } else if (name == u"--in") {
            if (r.sub == u"list") return fail(u"startup list 不接受 --in");
            const char16_t* const places[] = {u"hkcu", u"hklm", u"hklm32", u"folder"};
            r.in.clear();
            for (const char16_t* pl : places)
                if (equal_fold(g.value, pl)) r.in = pl;
            if (r.in.empty()) return fail(u"--in 只能是 HKCU、HKLM、HKLM32 或 folder：" + g.value);
        }
    }
    if (r.command == cli_command::clean && !to_given)
        return fail(u"clean 需要 --to recycle 或 --to permanent");
    if (r.include_unchecked && r.only.empty() && r.only_rules.empty())
        return fail(u"--include-unchecked 需要同时用 --only 指明类别");
    p.ok = true;
    return p;
}
