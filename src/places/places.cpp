// Welvo's own places, read once and kept until a refresh: the scan asks for
// every entry it meets.
#include "places/places.h"

#include "base/path.h"
#include "base/text.h"
#include "os/os.h"

namespace {

constexpr uint32_t k_path = 1024;

// The names Welvo's programs and files have beside the program, for the
// case where the program's folder is a volume's root.
const char16_t* const k_own_names[] = {u"welvo.exe", u"welvo-cli.exe", u"welvo-auto.exe",
                                       u"welvo.ini", u"winapp2.ini"};

struct places_state {
    os::critical_section lock;
    char16_t data_folder[k_path] = {0};   // chosen instead of the default, or empty
    char16_t settings_file[k_path] = {0}; // chosen instead of welvo.ini, or empty
    bool valid = false;
    uint32_t count = 0;
    wv_own_place list[16];
    places_state() { os::initialize_critical_section(&lock); }
};

// Built on first use; its lock is never deleted, so a worker still asking
// while the process ends never meets a destroyed one.
places_state& state() {
    static places_state s;
    return s;
}

struct held {
    held() { os::enter_critical_section(&state().lock); }
    ~held() { os::leave_critical_section(&state().lock); }
    held(const held&) = delete;
    held& operator=(const held&) = delete;
};

bool ends_at_root(const char16_t* p) {
    return p[0] && p[1] == u':' && p[2] == u'\\' && !p[3];
}

// The final path of an existing place without the \\?\ prefix, or false.
bool real_location(const char16_t* path, char16_t* out) {
    os::handle h =
        os::create_file(path, os::file_read_attributes,
                        os::file_share_read | os::file_share_write | os::file_share_delete,
                        os::open_existing, os::file_flag_backup_semantics);
    if (h == os::invalid_handle) return false;
    char16_t raw[1100];
    const uint32_t n = os::get_final_path_name_by_handle(h, raw, 1100);
    os::close_handle(h);
    if (n == 0 || n >= 1100) return false;
    const char16_t* p = raw;
    if (p[0] == u'\\' && p[1] == u'\\' && p[2] == u'?' && p[3] == u'\\') {
        p += 4;
        if (wv::fold_ascii(p[0]) == u'u' && wv::fold_ascii(p[1]) == u'n' &&
            wv::fold_ascii(p[2]) == u'c' && p[3] == u'\\') {
            out[0] = out[1] = u'\\';
            return wv::str_copy(out + 2, k_path - 2, p + 4);
        }
    }
    return wv::str_copy(out, k_path, p);
}

void add(places_state& s, const char16_t* path, bool tree) {
    char16_t normal[k_path];
    if (!path || !path[0] || !wv_path_normalize(path, normal, k_path) || !wv_path_is_full(normal))
        return;
    for (uint32_t i = 0; i < s.count; ++i)
        if (s.list[i].tree == tree && wv::str_equal_fold(s.list[i].path, normal)) return;
    if (s.count == sizeof s.list / sizeof s.list[0]) return;
    wv_own_place& p = s.list[s.count++];
    wv::str_copy(p.path, k_path, normal);
    p.tree = tree;
}

// A place as named and where it leads.
void add_both(places_state& s, const char16_t* path, bool tree) {
    add(s, path, tree);
    char16_t real[k_path];
    if (real_location(path, real)) add(s, real, tree);
}

uint32_t program_folder(char16_t* out, uint32_t cap) {
    char16_t module[k_path];
    const uint32_t n = os::get_module_file_name(module, k_path);
    if (n == 0) return os::get_last_error();
    if (n >= k_path) return os::error_filename_exced_range;
    size_t cut = 0;
    for (size_t i = 0; module[i]; ++i)
        if (module[i] == u'\\' || module[i] == u'/') cut = i;
    if (!cut) return os::error_path_not_found;
    // "C:\welvo.exe" lies in the root "C:\", not in "C:".
    module[cut == 2 && module[1] == u':' ? cut + 1 : cut] = 0;
    return wv::str_copy(out, cap, module) ? 0 : os::error_filename_exced_range;
}

uint32_t data_folder(const places_state& s, char16_t* out, uint32_t cap) {
    char16_t folder[k_path];
    if (s.data_folder[0]) {
        wv::str_copy(folder, k_path, s.data_folder);
    } else {
        char16_t base[260];
        const int32_t hr = os::sh_get_folder_path(os::csidl_local_appdata, base);
        // A failure that carries a Win32 code (HRESULT_FROM_WIN32) gives it back.
        if (hr < 0)
            return (uint32_t(hr) & 0xFFFF0000u) == 0x80070000u ? uint32_t(hr) & 0xFFFFu
                                                               : os::error_path_not_found;
        size_t n = wv::str_len(base);
        while (n > 0 && (base[n - 1] == u'\\' || base[n - 1] == u'/')) base[--n] = 0;
        if (!wv::format(folder, k_path, u"%s\\Welvo", base)) return os::error_filename_exced_range;
    }
    return wv::str_copy(out, cap, folder) ? 0 : os::error_filename_exced_range;
}

void build(places_state& s) {
    s.count = 0;
    char16_t path[k_path];
    if (program_folder(path, k_path) == 0) {
        char16_t normal[k_path];
        if (wv_path_normalize(path, normal, k_path) && !ends_at_root(normal)) {
            add_both(s, normal, true);
        } else {
            // Unpacked into a volume's root: its own files only, not the volume.
            char16_t module[k_path];
            const uint32_t n = os::get_module_file_name(module, k_path);
            if (n > 0 && n < k_path) add_both(s, module, false);
            for (const char16_t* name : k_own_names) {
                char16_t file[k_path];
                if (wv::format(file, k_path, u"%s%s", normal, name)) add_both(s, file, false);
            }
        }
    }
    if (data_folder(s, path, k_path) == 0) add_both(s, path, true);
    if (s.settings_file[0]) add_both(s, s.settings_file, false);
    s.valid = true;
}

// Whether `normal` (a normal form) lies in `p`: the folder itself or below
// it, or the file or one of its companions.
bool inside(const wv_own_place& p, const char16_t* normal) {
    size_t n = 0;
    for (; p.path[n]; ++n)
        if (wv::fold_ascii(normal[n]) != wv::fold_ascii(p.path[n])) return false;
    const char16_t next = normal[n];
    if (next == 0) return true;
    return p.tree ? next == u'\\' : next == u'.';
}

} // namespace

uint32_t wv_places_program_folder(char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return os::error_invalid_parameter;
    return program_folder(out, cap);
}

uint32_t wv_places_data_folder(char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return os::error_invalid_parameter;
    places_state& s = state();
    held h;
    return data_folder(s, out, cap);
}

void wv_places_set_data_folder(const char16_t* folder) {
    places_state& s = state();
    held h;
    if (!folder || !wv::str_copy(s.data_folder, k_path, folder)) s.data_folder[0] = 0;
    s.valid = false;
}

void wv_places_set_settings_file(const char16_t* file) {
    places_state& s = state();
    held h;
    if (!file || !wv::str_copy(s.settings_file, k_path, file)) s.settings_file[0] = 0;
    s.valid = false;
}

uint32_t wv_places_own(wv_own_place* out, uint32_t cap) {
    if (!out) return 0;
    places_state& s = state();
    held h;
    if (!s.valid) build(s);
    uint32_t n = s.count < cap ? s.count : cap;
    for (uint32_t i = 0; i < n; ++i) out[i] = s.list[i];
    return n;
}

bool wv_places_covers(const char16_t* path) {
    if (!path || !path[0]) return false;
    char16_t normal[k_path];
    if (!wv_path_is_normal(path)) {
        // A path too long for its normal form cannot be told apart: it is
        // judged by the protected list's own rule for long paths.
        if (!wv_path_normalize(path, normal, k_path)) return false;
        path = normal;
    }
    places_state& s = state();
    held h;
    if (!s.valid) build(s);
    for (uint32_t i = 0; i < s.count; ++i)
        if (inside(s.list[i], path)) return true;
    return false;
}

void wv_places_refresh() {
    places_state& s = state();
    held h;
    s.valid = false;
}
