// What the rules suites share: the test file in the format, an environment
// whose variables point into a scratch folder, scratch registry keys in both
// views, and a small stand-in for the scan that collects what an entry takes.
#pragma once

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "fs/fs.h"
#include "os/os.h"
#include "rules/rules.h"
#include "support/fixture.h"

extern const uint8_t g_fixture_ini[];
extern const size_t g_fixture_ini_size;

namespace rt {

using tfx::u16;

inline std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

inline std::string utf8(const u16& s) {
    return tfx::narrow(s);
}

// The file's text with its registry placeholders filled in.
inline std::string fixture_text(const u16& hkcu, const u16& hklm, const u16& hkcr) {
    std::string s(reinterpret_cast<const char*>(g_fixture_ini), g_fixture_ini_size);
    s = replace_all(s, "@HKCU@", utf8(hkcu));
    s = replace_all(s, "@HKLM@", utf8(hklm));
    return replace_all(s, "@HKCR@", utf8(hkcr));
}

// The 1-based number of the first line of `text` that contains `needle`.
inline uint32_t line_of(const std::string& text, const std::string& needle) {
    size_t at = text.find(needle);
    if (at == std::string::npos) return 0;
    return uint32_t(std::count(text.begin(), text.begin() + long(at), '\n') + 1);
}

struct env_deleter {
    void operator()(wv_rules_env* e) const { wv_rules_env_destroy(e); }
};
struct rules_deleter {
    void operator()(wv_rules* r) const { wv_rules_destroy(r); }
};
using env_ptr = std::unique_ptr<wv_rules_env, env_deleter>;
using rules_ptr = std::unique_ptr<wv_rules, rules_deleter>;

inline rules_ptr parse(const std::string& text, const wv_rules_env* env) {
    return rules_ptr(wv_rules_parse(text.data(), text.size(), env));
}

// The machine's environment with the variables the test file uses pointed
// into a scratch folder, and that folder's profile-like folders counted as
// the user's own.
struct scratch_env {
    tfx::scratch dir;
    env_ptr env{wv_rules_env_create()};

    scratch_env() {
        set(u"LocalAppData", u"Local");
        set(u"AppData", u"Roaming");
        set(u"LocalLowAppData", u"LocalLow");
        set(u"CommonAppData", u"PD");
        set(u"UserProfile", u"Profile");
        set(u"Documents", u"Profile\\Documents");
        set(u"Temp", u"Local\\Temp");
        set(u"WinDir", u"Win");
        wv_rules_env_set_var(env.get(), u"ProgramFiles", dir.path(u"PF").c_str(),
                             dir.path(u"PF86").c_str());
        for (const char16_t* own : {u"Profile", u"Profile\\Documents", u"Profile\\Desktop",
                                    u"Local", u"Roaming", u"LocalLow"})
            wv_rules_env_add_own_folder(env.get(), dir.path(own).c_str());
    }
    void set(const char16_t* name, const char16_t* rel) {
        wv_rules_env_set_var(env.get(), name, dir.path(rel).c_str(), nullptr);
    }
    u16 path(const u16& rel) const { return dir.path(rel); }
};

// A key under HKLM\Software, made in the 32-bit registry view as a 32-bit
// program's installer leaves it on 64-bit Windows (or in the 64-bit view
// when asked), and removed from both at the end.
struct hklm_key {
    u16 name; // below HKLM\Software
    bool made = false;

    explicit hklm_key(const u16& tag) : name(u"WelvoTest-" + tag) { made = add(u16()); }
    ~hklm_key() {
        for (uint32_t view : {os::key_wow64_32key, os::key_wow64_64key}) {
            os::hkey sw;
            if (os::reg_open_key_ex(os::hkey_local_machine, u"Software", 0,
                                    os::key_all_access | view, &sw) == 0) {
                os::reg_delete_tree(sw, name.c_str());
                os::reg_close_key(sw);
            }
        }
    }
    bool add(const u16& sub, uint32_t view = os::key_wow64_32key) const {
        os::hkey k;
        u16 full = u"Software\\" + name + (sub.empty() ? u16() : u"\\" + sub);
        if (os::reg_create_key_ex(os::hkey_local_machine, full.c_str(), os::key_all_access | view,
                                  &k) != 0)
            return false;
        os::reg_close_key(k);
        return true;
    }
};

// What a scan would take for an entry: every file below each folder its
// rules' roots name that a rule takes and no exclusion keeps, relative to
// `base`, sorted.
struct collect_ctx {
    const wv_rules_entry* entry;
    const wv_rules_file* rule;
    u16 root;
    std::set<u16>* out;
};

inline int collect_item(const char16_t* path, const os::find_data*, int is_dir, void* user) {
    auto* c = static_cast<collect_ctx*>(user);
    if (is_dir) {
        bool deeper = (c->rule->flags & WV_RULE_RECURSE) != 0;
        return deeper && !wv_rules_dir_excluded(c->entry, path) ? 1 : 0;
    }
    if (wv_rules_file_taken(c->rule, c->root.c_str(), path) && !wv_rules_excluded(c->entry, path))
        c->out->insert(path);
    return 1;
}

inline int collect_enter(const char16_t*, void*) {
    return 1;
}

inline bool collect_root(const char16_t* root, void* user) {
    auto* c = static_cast<collect_ctx*>(user);
    c->root = root;
    wv_dir_walk(root, collect_item, collect_enter, nullptr, nullptr, c);
    return true;
}

inline std::vector<u16> collect(const wv_rules_env* env, const wv_rules_entry* e, const u16& base) {
    std::set<u16> found;
    for (uint32_t i = 0; e && i < e->file_count; ++i) {
        collect_ctx c{e, &e->files[i], u16(), &found};
        wv_rules_expand_root(env, &e->files[i], 32, collect_root, &c);
    }
    std::vector<u16> out;
    for (const u16& p : found) out.push_back(p.substr(std::min(p.size(), base.size() + 1)));
    return out;
}

} // namespace rt
