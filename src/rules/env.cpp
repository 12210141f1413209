// What the rules' variables stand for on this machine, read once through the
// platform layer: environment variables, known folders and the version.
#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "fs/fs.h"
#include "os/os.h"
#include "places/places.h"
#include "rules/rules_internal.h"

using namespace wv::rules;

namespace {

enum class source { env, folder };

struct var_def {
    const char16_t* name; // as the format spells it
    source from;
    const char16_t* first;  // environment variable
    const char16_t* second; // a second one (the 32-bit program folder), or null
    const os::guid* folder; // known folder
    const char16_t* backup; // the variable read when `first` is undefined, or null
};

// The format's variables and their relatives. The format's own list:
// https://github.com/MoscaDotTo/Winapp2/blob/master/CONTRIBUTING.md ("Environment
// variables"), which also says %ProgramFiles% and %CommonProgramFiles% stand
// for both the 64-bit and the 32-bit folders on 64-bit Windows. What
// %Documents%, %CommonAppData%, %LocalLowAppData%, %Pictures%, %Music% and
// %Video% mean on Windows Vista and later:
// https://github.com/MoscaDotTo/Winapp2/blob/master/winapp2ool/modules/trim/README.md
// ("Environment Variables"); they are known folders, read where the user may
// have moved them. Windows' own variables:
// https://learn.microsoft.com/en-us/windows/deployment/usmt/usmt-recognized-environment-variables
// and, for a 64-bit process's ProgramW6432 and CommonProgramW6432,
// https://learn.microsoft.com/en-us/windows/win32/winprog64/wow64-implementation-details
// %Public% is the shared profile (C:\Users\Public), FOLDERID_Public.
const var_def k_vars[] = {
    // the user's roaming application data, C:\Users\<user>\AppData\Roaming
    {u"AppData", source::env, u"APPDATA", nullptr, nullptr, nullptr},
    // the user's local application data, C:\Users\<user>\AppData\Local
    {u"LocalAppData", source::env, u"LOCALAPPDATA", nullptr, nullptr, nullptr},
    // the low-integrity local data, C:\Users\<user>\AppData\LocalLow
    {u"LocalLowAppData", source::folder, nullptr, nullptr, &os::folderid_local_app_data_low,
     nullptr},
    // the profile, C:\Users\<user>
    {u"UserProfile", source::env, u"USERPROFILE", nullptr, nullptr, nullptr},
    {u"Documents", source::folder, nullptr, nullptr, &os::folderid_documents, nullptr},
    {u"Pictures", source::folder, nullptr, nullptr, &os::folderid_pictures, nullptr},
    {u"Music", source::folder, nullptr, nullptr, &os::folderid_music, nullptr},
    {u"Video", source::folder, nullptr, nullptr, &os::folderid_videos, nullptr},
    {u"Public", source::folder, nullptr, nullptr, &os::folderid_public, nullptr},
    // data shared by all users, C:\ProgramData
    {u"CommonAppData", source::folder, nullptr, nullptr, &os::folderid_program_data, nullptr},
    {u"ProgramData", source::env, u"ProgramData", nullptr, nullptr, nullptr},
    {u"AllUsersProfile", source::env, u"ALLUSERSPROFILE", nullptr, nullptr, nullptr},
    // C:\Program Files and, on 64-bit Windows, C:\Program Files (x86)
    {u"ProgramFiles", source::env, u"ProgramW6432", u"ProgramFiles(x86)", nullptr, u"ProgramFiles"},
    {u"ProgramFiles(x86)", source::env, u"ProgramFiles(x86)", nullptr, nullptr, nullptr},
    {u"ProgramW6432", source::env, u"ProgramW6432", nullptr, nullptr, nullptr},
    // C:\Program Files\Common Files and its 32-bit twin
    {u"CommonProgramFiles", source::env, u"CommonProgramW6432", u"CommonProgramFiles(x86)", nullptr,
     u"CommonProgramFiles"},
    {u"CommonProgramFiles(x86)", source::env, u"CommonProgramFiles(x86)", nullptr, nullptr,
     nullptr},
    {u"CommonProgramW6432", source::env, u"CommonProgramW6432", nullptr, nullptr, nullptr},
    // the Windows folder, C:\Windows
    {u"WinDir", source::env, u"windir", nullptr, nullptr, nullptr},
    {u"SystemRoot", source::env, u"SystemRoot", nullptr, nullptr, nullptr},
    // the system volume, C:
    {u"SystemDrive", source::env, u"SystemDrive", nullptr, nullptr, nullptr},
    // the user's temporary folder
    {u"Temp", source::env, u"TEMP", nullptr, nullptr, nullptr},
    {u"Tmp", source::env, u"TMP", nullptr, nullptr, nullptr},
};
constexpr uint32_t k_var_count = sizeof(k_vars) / sizeof(k_vars[0]);

// The value of an environment variable, trailing separators taken off.
bool read_env(const char16_t* name, char16_t* out) {
    char16_t ref[300];
    if (!wv::str_copy(ref, 300, u"%") || !wv::str_append(ref, 300, name) ||
        !wv::str_append(ref, 300, u"%"))
        return false;
    uint32_t need = os::expand_environment_strings(ref, out, k_path);
    // An undefined variable comes back as written.
    if (need == 0 || need > k_path || wv::str_equal(out, ref)) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool read_folder(const os::guid& id, char16_t* out) {
    return os::sh_get_known_folder_path(id, out, k_path) == os::s_ok && out[0];
}

// A value used in a path: separators as '\', none at the end.
bool tidy_value(char16_t* v) {
    for (char16_t* p = v; *p; ++p)
        if (*p == u'/') *p = u'\\';
    size_t n = wv::str_len(v);
    while (n > 0 && v[n - 1] == u'\\') v[--n] = 0;
    return n > 0;
}

void add_value(var* v, const char16_t* text) {
    if (v->count >= k_max_values || !text || !text[0]) return;
    char16_t tmp[k_path];
    if (!wv::str_copy(tmp, k_path, text) || !tidy_value(tmp)) return;
    for (uint32_t i = 0; i < v->count; ++i)
        if (wv::str_equal_fold(v->value[i], tmp)) return; // 32-bit Windows: one program folder
    wv::str_copy(v->value[v->count++], k_path, tmp);
}

void resolve(const var_def& d, var* v) {
    v->count = 0;
    char16_t buf[k_path];
    if (d.from == source::folder) {
        if (read_folder(*d.folder, buf)) add_value(v, buf);
        return;
    }
    if (read_env(d.first, buf) || (d.backup && read_env(d.backup, buf))) add_value(v, buf);
    if (d.second && read_env(d.second, buf)) add_value(v, buf);
}

bool add_guard(wv_rules_env* env, const char16_t* path, uint32_t kind) {
    if (!path || !path[0] || env->guard_count >= k_max_guards) return false;
    char16_t tmp[k_path];
    if (!wv::str_copy(tmp, k_path, path) || normalize_path(tmp) != 0) return false;
    for (uint32_t i = 0; i < env->guard_count; ++i)
        if (env->guards[i].kind == kind && wv::str_equal_fold(env->guards[i].path, tmp))
            return true;
    guard& g = env->guards[env->guard_count];
    wv::str_copy(g.path, k_path, tmp);
    g.kind = kind;
    g.seg_count = split_segments(g.path, g.segs, k_max_guard_segs);
    if (g.seg_count > k_max_guard_segs) return false; // deeper than any folder guarded
    // A guard is a real place (or a pattern for every profile): a '~' in it
    // is a name's own, not a short name that may stand for another.
    for (uint32_t k = 0; k < g.seg_count; ++k) g.segs[k].flags &= ~k_seg_tilde;
    ++env->guard_count;
    return true;
}

// Where a folder really is once links on the way are followed, when that
// differs from how it is named.
void add_guard_final(wv_rules_env* env, const char16_t* path, uint32_t kind) {
    os::handle h = wv_open_for_location(path, true);
    if (h == os::invalid_handle) return;
    char16_t real[k_path];
    if (wv_final_path(h, real, k_path)) add_guard(env, real, kind);
    os::close_handle(h);
}

// The user's known folders that hold the user's own files, read where the
// user may have moved them. The values and where each one lies by default:
// https://learn.microsoft.com/en-us/windows/win32/shell/knownfolderid
const os::guid* const k_user_folders[] = {
    &os::folderid_profile,            // %USERPROFILE%
    &os::folderid_desktop,            // %USERPROFILE%\Desktop
    &os::folderid_documents,          // %USERPROFILE%\Documents
    &os::folderid_downloads,          // %USERPROFILE%\Downloads
    &os::folderid_music,              // %USERPROFILE%\Music
    &os::folderid_pictures,           // %USERPROFILE%\Pictures
    &os::folderid_videos,             // %USERPROFILE%\Videos
    &os::folderid_saved_games,        // %USERPROFILE%\Saved Games
    &os::folderid_favorites,          // %USERPROFILE%\Favorites
    &os::folderid_contacts,           // %USERPROFILE%\Contacts
    &os::folderid_links,              // %USERPROFILE%\Links
    &os::folderid_saved_searches,     // %USERPROFILE%\Searches
    &os::folderid_objects_3d,         // %USERPROFILE%\3D Objects
    &os::folderid_one_drive,          // %USERPROFILE%\OneDrive
    &os::folderid_camera_roll,        // %USERPROFILE%\Pictures\Camera Roll
    &os::folderid_saved_pictures,     // %USERPROFILE%\Pictures\Saved Pictures
    &os::folderid_screenshots,        // %USERPROFILE%\Pictures\Screenshots
    &os::folderid_roaming_app_data,   // %APPDATA%
    &os::folderid_local_app_data,     // %LOCALAPPDATA%
    &os::folderid_local_app_data_low, // %USERPROFILE%\AppData\LocalLow
    &os::folderid_user_program_files, // %LOCALAPPDATA%\Programs: programs installed for the user
    &os::folderid_public,             // %PUBLIC%, and the files shared there:
    &os::folderid_public_documents,   // %PUBLIC%\Documents
    &os::folderid_public_desktop,     // %PUBLIC%\Desktop
    &os::folderid_public_downloads,   // %PUBLIC%\Downloads
    &os::folderid_public_music,       // %PUBLIC%\Music
    &os::folderid_public_pictures,    // %PUBLIC%\Pictures
    &os::folderid_public_videos,      // %PUBLIC%\Videos
};

// The folders no rule may reach: the user's known folders, as named and
// where they lead, and the same folders of every profile (the profile
// folder's name as '*', since a rule may name another user's folder); the
// protected places; and Welvo's own places.
void collect_guards(wv_rules_env* env) {
    char16_t profile[k_path] = {0};
    if (read_folder(os::folderid_profile, profile) || read_env(u"USERPROFILE", profile))
        normalize_path(profile);
    size_t plen = wv::str_len(profile);
    const char16_t* cut = plen ? wv::str_rchr(profile, u'\\') : nullptr;

    char16_t buf[k_path];
    // The folders themselves first, so that a refusal names the folder
    // itself rather than its pattern for every profile.
    for (int pass = 0; pass < 2; ++pass) {
        auto add = [&](const char16_t* path) {
            if (pass == 0) {
                if (add_guard(env, path, k_guard_user)) add_guard_final(env, path, k_guard_user);
                return;
            }
            // The same place in any profile: the profile folder's name becomes '*'.
            size_t n = wv::str_len(path);
            if (!cut || n < plen || !equal_fold(path, plen, profile, plen) ||
                (n > plen && path[plen] != u'\\'))
                return;
            char16_t twin[k_path];
            size_t parent = size_t(cut - profile);
            for (size_t i = 0; i < parent; ++i) twin[i] = profile[i];
            twin[parent] = 0;
            if (wv::str_append(twin, k_path, u"\\*") && wv::str_append(twin, k_path, path + plen))
                add_guard(env, twin, k_guard_user);
        };
        for (const os::guid* id : k_user_folders)
            if (read_folder(*id, buf)) add(buf);
        // The same folders as the environment names them, should it differ.
        static const char16_t* const vars[] = {u"USERPROFILE", u"APPDATA", u"LOCALAPPDATA",
                                               u"PUBLIC"};
        for (const char16_t* v : vars)
            if (read_env(v, buf)) add(buf);
    }
    for (uint32_t i = 0; i < wv_blacklist_count(); ++i) {
        // The list's profile patterns are already the user's, as twins.
        const char16_t* p = wv_blacklist_get(i);
        add_guard(env, p, k_guard_protected);
    }
    wv_own_place own[WV_MAX_OWN_PLACES];
    const uint32_t n = wv_places_own(own, WV_MAX_OWN_PLACES);
    for (uint32_t i = 0; i < n; ++i) add_guard(env, own[i].path, k_guard_welvo);
}

} // namespace

namespace wv::rules {

const var* find_var(const wv_rules_env* env, const char16_t* name, size_t len) {
    for (uint32_t i = 0; i < env->var_count; ++i) {
        const var& v = env->vars[i];
        if (equal_fold(v.name, v.name_len, name, len)) return &v;
    }
    return nullptr;
}

} // namespace wv::rules

wv_rules_env* wv_rules_env_create() {
    auto* env = static_cast<wv_rules_env*>(wv::mem_alloc_zero(sizeof(wv_rules_env)));
    if (!env) return nullptr;
    env->vars = static_cast<var*>(wv::mem_alloc_zero(sizeof(var) * k_var_count));
    env->guards = static_cast<guard*>(wv::mem_alloc_zero(sizeof(guard) * k_max_guards));
    if (!env->vars || !env->guards) {
        wv::mem_free(env->vars);
        wv::mem_free(env->guards);
        wv::mem_free(env);
        return nullptr;
    }
    env->var_count = k_var_count;
    for (uint32_t i = 0; i < k_var_count; ++i) {
        env->vars[i].name = k_vars[i].name;
        env->vars[i].name_len = uint32_t(wv::str_len(k_vars[i].name));
        resolve(k_vars[i], &env->vars[i]);
    }
    os::os_version_info v{};
    if (os::rtl_get_version(&v) == os::status_success)
        env->version = (v.major_version << 16) | (v.minor_version & 0xFFFF);
    collect_guards(env);
    return env;
}

void wv_rules_env_destroy(wv_rules_env* env) {
    if (!env) return;
    wv::mem_free(env->vars);
    wv::mem_free(env->guards);
    wv::mem_free(env);
}

bool wv_rules_env_set_var(wv_rules_env* env, const char16_t* name, const char16_t* first,
                          const char16_t* second) {
    if (!env || !name) return false;
    var* v = const_cast<var*>(find_var(env, name, wv::str_len(name)));
    if (!v) return false;
    if ((first && wv::str_len(first) >= k_path) || (second && wv::str_len(second) >= k_path))
        return false;
    v->count = 0;
    add_value(v, first);
    if (first) add_value(v, second);
    return true;
}

void wv_rules_env_set_version(wv_rules_env* env, uint32_t major, uint32_t minor) {
    if (env) env->version = (major << 16) | (minor & 0xFFFF);
}

bool wv_rules_env_add_own_folder(wv_rules_env* env, const char16_t* path) {
    return env && add_guard(env, path, k_guard_user);
}
