// Detection: whether an entry's program is on this machine.
//
// How the keys combine, from the format's description
// (https://github.com/MoscaDotTo/Winapp2/blob/master/winapp2ool/modules/trim/README.md,
// "Evaluation Order"): a DetectOS range that the running Windows is outside
// decides "not detected" at once; otherwise any Detect key or DetectFile path
// that exists decides "detected"; an entry with only a DetectOS range inside
// which Windows lies, or with no detection key at all, is detected. Where
// this reader differs it does less: a key Welvo does not know or a detection
// line it could not read makes the entry undetected, and a key or folder it
// cannot see into counts as absent, except a registry key that exists but
// refuses to be opened.
#include "base/mem.h"
#include "base/text.h"
#include "os/os.h"
#include "rules/rules_internal.h"

using namespace wv::rules;

namespace {

// ------------------------------------------------------- hashed lookups --

uint64_t fold_hash(const char16_t* s, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) {
        h ^= wv::fold_ascii(s[i]);
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t mix(uint64_t a, uint64_t b) {
    uint64_t z = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9ull;
    return (z ^ (z >> 29)) | 1; // never 0, the empty slot
}

// 64-bit keys to counts, open addressing. Without memory it stays empty and
// every lookup answers 0, which only costs speed.
struct table {
    uint64_t* keys = nullptr;
    uint32_t* values = nullptr;
    uint32_t cap = 0, count = 0;

    ~table() {
        wv::mem_free(keys);
        wv::mem_free(values);
    }
    uint32_t* slot(uint64_t key, bool add) {
        if (add && (count + 1) * 2 > cap && !grow()) return nullptr;
        if (!cap) return nullptr;
        for (uint32_t h = uint32_t(key) & (cap - 1);; h = (h + 1) & (cap - 1)) {
            if (keys[h] == key) return &values[h];
            if (keys[h] == 0) {
                if (!add) return nullptr;
                keys[h] = key;
                ++count;
                return &values[h];
            }
        }
    }
    uint32_t get(uint64_t key) {
        uint32_t* v = slot(key, false);
        return v ? *v : 0;
    }
    bool grow() {
        uint32_t next = cap ? cap * 2 : 1024;
        auto* k = static_cast<uint64_t*>(wv::mem_alloc_zero(sizeof(uint64_t) * next));
        auto* v = static_cast<uint32_t*>(wv::mem_alloc_zero(sizeof(uint32_t) * next));
        if (!k || !v) {
            wv::mem_free(k);
            wv::mem_free(v);
            return false;
        }
        for (uint32_t i = 0; i < cap; ++i) {
            if (!keys[i]) continue;
            uint32_t h = uint32_t(keys[i]) & (next - 1);
            while (k[h]) h = (h + 1) & (next - 1);
            k[h] = keys[i];
            v[h] = values[i];
        }
        wv::mem_free(keys);
        wv::mem_free(values);
        keys = k;
        values = v;
        cap = next;
        return true;
    }
};

// ------------------------------------------------------------- places --

// Where a path is looked for: the file system, or a registry root in one
// view. On 64-bit Windows the 32-bit programs' keys under HKLM\Software live
// in a view of their own, so a key counts when either view has it.
enum place : uint32_t { files, hkcu64, hkcu32, hklm64, hklm32 };

os::hkey root_of(place p) {
    return p == hkcu64 || p == hkcu32 ? os::hkey_current_user : os::hkey_local_machine;
}
uint32_t view_of(place p) {
    return p == hkcu32 || p == hklm32 ? os::key_wow64_32key : os::key_wow64_64key;
}

// A folder (or key) that many asked-for paths lie in is listed once, and a
// path whose next name is not in that listing is absent without asking the
// system for it. A listing only ever rules out: what it holds is still
// asked for, so a name it misses for want of case folding beyond ASCII or of
// a short 8.3 name just makes the entry undetected.
constexpr uint32_t k_popular = 8;
constexpr uint32_t k_listing_cap = 4096;
enum : uint32_t { unknown = 0, listed, absent, unlistable };

struct detector {
    table below;    // prefix key -> how many asked-for paths lie below it
    table listings; // prefix key -> listing state
    table names;    // mix(prefix key, name) -> 1
    table answers;  // mix(place, path) -> 1 absent, 2 present

    // Calls fn(prefix key, prefix length, next name, its length) for each
    // folder a path lies in, the shallowest first. A registry path starts
    // below its root, whose own key is the empty prefix; a file path's first
    // folder is its drive.
    template <class F> static void prefixes(place p, const char16_t* path, F&& fn) {
        uint64_t h = fold_hash(nullptr, 0) ^ (uint64_t(p) << 56);
        size_t start = 0, hashed = 0;
        if (p == files) {
            while (path[start] && path[start] != u'\\') ++start;
            if (!path[start]) return;
            ++start;
        }
        for (;;) {
            size_t end = start;
            while (path[end] && path[end] != u'\\') ++end;
            size_t plen = start ? start - 1 : 0;
            h = fold_hash(path + hashed, plen - hashed, h);
            hashed = plen;
            fn(mix(h, p), plen, path + start, end - start);
            if (!path[end]) return;
            start = end + 1;
        }
    }

    void count(place p, const char16_t* path) {
        prefixes(p, path, [&](uint64_t key, size_t, const char16_t*, size_t) {
            if (uint32_t* v = below.slot(key, true)) ++*v;
        });
    }

    uint32_t list(place p, uint64_t key, const char16_t* path, size_t plen) {
        if (uint32_t state = listings.get(key)) return state;
        char16_t dir[k_path + 2];
        uint32_t state = unlistable;
        if (plen + 2 < k_path + 2) {
            for (size_t i = 0; i < plen; ++i) dir[i] = path[i];
            dir[plen] = 0;
            state = p == files ? list_folder(key, dir, plen) : list_key(p, key, dir);
        }
        if (uint32_t* v = listings.slot(key, true)) *v = state;
        return state;
    }

    uint32_t list_folder(uint64_t key, char16_t* dir, size_t dir_len) {
        dir[dir_len] = u'\\';
        dir[dir_len + 1] = u'*';
        dir[dir_len + 2] = 0;
        os::find_data fd;
        os::handle h = os::find_first_file_ex_basic(dir, &fd);
        if (h == os::invalid_handle) {
            uint32_t e = os::get_last_error();
            return e == os::error_file_not_found || e == os::error_path_not_found ? absent
                                                                                  : unlistable;
        }
        uint32_t seen = 0, state = listed;
        do {
            size_t n = wv::str_len(fd.name);
            if ((n == 1 && fd.name[0] == u'.') ||
                (n == 2 && fd.name[0] == u'.' && fd.name[1] == u'.'))
                continue;
            uint32_t* v = ++seen <= k_listing_cap
                              ? names.slot(mix(key, fold_hash(fd.name, n)), true)
                              : nullptr;
            if (!v) {
                state = unlistable;
                break;
            }
            *v = 1;
        } while (os::find_next_file(h, &fd));
        os::find_close(h);
        return state;
    }

    uint32_t list_key(place p, uint64_t key, const char16_t* sub) {
        os::hkey k;
        int32_t e =
            os::reg_open_key_ex(root_of(p), sub, 0, os::key_enumerate_sub_keys | view_of(p), &k);
        if (e == int32_t(os::error_file_not_found)) return absent;
        if (e != 0) return unlistable;
        uint32_t state = listed;
        for (uint32_t i = 0;; ++i) {
            char16_t name[256];
            uint32_t len = 256;
            int32_t r = os::reg_enum_key_ex(k, i, name, &len);
            if (r == int32_t(os::error_no_more_items)) break;
            uint32_t* v = r == 0 && i < k_listing_cap
                              ? names.slot(mix(key, fold_hash(name, len)), true)
                              : nullptr;
            if (!v) {
                state = unlistable;
                break;
            }
            *v = 1;
        }
        os::reg_close_key(k);
        return state;
    }

    // Whether the listing of the deepest popular folder on the path rules
    // it out. Only the deepest is listed: a folder high up holds far more
    // than the few names asked for in it.
    bool ruled_out(place p, const char16_t* path) {
        uint64_t at = 0;
        size_t at_len = 0;
        const char16_t* next = nullptr;
        size_t next_len = 0;
        prefixes(p, path, [&](uint64_t key, size_t plen, const char16_t* name, size_t n) {
            if (below.get(key) < k_popular) return;
            at = key;
            at_len = plen;
            next = name;
            next_len = n;
        });
        if (!next) return false;
        uint32_t state = list(p, at, path, at_len);
        return state == absent ||
               (state == listed && !names.get(mix(at, fold_hash(next, next_len))));
    }

    bool exists(place p, const char16_t* path) {
        uint64_t key = mix(fold_hash(path, wv::str_len(path)), p);
        if (uint32_t known = answers.get(key)) return known == 2;
        bool there = false;
        if (!ruled_out(p, path)) {
            if (p == files) {
                there = os::get_file_attributes(path) != os::invalid_file_attributes;
            } else {
                os::hkey k;
                int32_t e =
                    os::reg_open_key_ex(root_of(p), path, 0, os::key_query_value | view_of(p), &k);
                if (e == 0) os::reg_close_key(k);
                there = e == 0 || e == int32_t(os::error_access_denied); // there, only closed to us
            }
        }
        if (uint32_t* v = answers.slot(key, true)) *v = there ? 2 : 1;
        return there;
    }
};

bool stop_at_first(const char16_t*, void*) {
    return false;
}

// The places and paths an item stands for. HKEY_CLASSES_ROOT is the merged
// view of the two Classes keys:
// https://learn.microsoft.com/en-us/windows/win32/sysinfo/hkey-classes-root-key
template <class F> bool each_place(const wv_rules_detect_item& d, F&& fn) {
    switch (d.kind) {
        case WV_DETECT_HKCU:
            return fn(hkcu64, d.path) || fn(hkcu32, d.path);
        case WV_DETECT_HKLM:
            return fn(hklm64, d.path) || fn(hklm32, d.path);
        case WV_DETECT_HKCR: {
            char16_t full[k_path + 32];
            if (!wv::str_copy(full, k_path + 32, u"Software\\Classes\\") ||
                !wv::str_append(full, k_path + 32, d.path))
                return false;
            return fn(hkcu64, full) || fn(hkcu32, full) || fn(hklm64, full) || fn(hklm32, full);
        }
        case WV_DETECT_FILE:
            return fn(files, d.path);
        default:
            return false;
    }
}

bool literal(const wv_rules_detect_item& d) {
    return !has_wildcard(d.path, wv::str_len(d.path));
}

bool eligible(const wv_rules_entry& e, const wv_rules_env* env) {
    if (e.flags & (WV_ENTRY_UNKNOWN_KEY | WV_ENTRY_BAD_DETECT)) return false;
    return !(e.flags & WV_ENTRY_HAS_OS) || (env->version >= e.os_min && env->version <= e.os_max);
}

} // namespace

void wv_rules_detect(wv_rules* rules, const wv_rules_env* env) {
    if (!rules || !env || !rules->store) return;
    detector det;
    for (uint32_t i = 0; i < rules->entry_count; ++i) {
        const wv_rules_entry& e = rules->entries[i];
        if (!eligible(e, env)) continue;
        for (uint32_t k = 0; k < e.detect_count; ++k) {
            if (!literal(e.detects[k])) continue;
            each_place(e.detects[k], [&](place p, const char16_t* path) {
                det.count(p, path);
                return false;
            });
        }
    }
    for (uint32_t i = 0; i < rules->entry_count; ++i) {
        wv_rules_entry& e = rules->store->entries[i];
        e.flags &= ~WV_ENTRY_DETECTED;
        if (!eligible(e, env)) continue;
        bool found = !(e.flags & WV_ENTRY_HAS_DETECT);
        for (uint32_t k = 0; !found && k < e.detect_count; ++k) {
            const wv_rules_detect_item& d = e.detects[k];
            if (d.kind == WV_DETECT_FILE && !literal(d))
                found = glob(d.path, true, 1, stop_at_first, nullptr) > 0;
            else
                found = each_place(
                    d, [&](place p, const char16_t* path) { return det.exists(p, path); });
        }
        if (found) e.flags |= WV_ENTRY_DETECTED;
    }
}
