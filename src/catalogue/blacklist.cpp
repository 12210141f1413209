#include <atomic>

#include "base/path.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "places/places.h"

// Locations never scanned, entered, removed, measured or shredded. A pattern
// with a '*' names a folder inside a user profile: only the text after the
// '*' takes part, joined to each profile folder the ProfileList yields.
static const char16_t* const g_blacklist[] = {
    u"c:\\windows\\system32",
    u"c:\\windows\\syswow64",
    u"c:\\windows\\boot",
    u"c:\\windows\\fonts",
    u"c:\\windows\\system32\\config",
    u"c:\\program files",
    u"c:\\program files (x86)",
    u"c:\\programdata",
    u"c:\\users\\*\\desktop",
    u"c:\\users\\*\\documents",
    u"c:\\users\\*\\pictures",
    u"c:\\users\\*\\videos",
    u"c:\\users\\*\\music",
    u"c:\\users\\*\\downloads",
    u"c:\\efi",
    u"c:\\boot",
    u"c:\\users\\*\\appdata\\roaming",
    u"c:\\windows\\installer",
};

static const char16_t* const k_profile_list =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

uint32_t wv_blacklist_count() {
    return uint32_t(sizeof g_blacklist / sizeof g_blacklist[0]);
}

const char16_t* wv_blacklist_get(uint32_t index) {
    return index < wv_blacklist_count() ? g_blacklist[index] : nullptr;
}

// The pattern covers the (folded) path when the path starts with it and the
// next unit ends the path or is a separator. Separators inside the pattern
// compare literally.
static bool covers(const char16_t* folded_path, const char16_t* pattern) {
    size_t n = 0;
    for (; pattern[n]; ++n)
        if (folded_path[n] != pattern[n]) return false;
    char16_t next = folded_path[n];
    return next == 0 || next == u'\\' || next == u'/';
}

// Reads the ProfileList the way every profile pattern asks it: for each
// subkey, the value "ProfileImagePath" of the ProfileList key itself (not of
// the subkey: the subkey's name plays no further part). `visit` gets each
// folded value and answers true to stop. A standard installation has no such
// value on the key itself, so the profile patterns protect nothing and the
// catalogue's templates under Documents, Videos and AppData\Roaming stay
// scannable: they depend on this, so it must stay as it is.
template <class Visit> static void read_profile_list(Visit visit) {
    os::hkey key = nullptr;
    if (os::reg_open_key_ex(os::hkey_local_machine, k_profile_list, 0,
                            os::key_read | os::key_wow64_64key, &key) != 0)
        return;
    for (uint32_t i = 0;; ++i) {
        char16_t sub[256];
        uint32_t sub_len = 256;
        if (os::reg_enum_key_ex(key, i, sub, &sub_len) != 0) break;
        char16_t value[1024];
        uint32_t bytes = sizeof value;
        if (os::reg_query_value_ex(key, u"ProfileImagePath", nullptr,
                                   reinterpret_cast<uint8_t*>(value), &bytes) != 0)
            continue;
        size_t units = bytes / 2;
        value[units < 1024 ? units : 1023] = 0; // the registry need not store the zero
        // Compared in its normal form, as the path is ("C:\Users\Ann\" is
        // C:\Users\Ann).
        char16_t normal[1024];
        if (!wv_path_is_normal(value) && wv_path_normalize(value, normal, 1024))
            wv::str_copy(value, 1024, normal);
        wv::str_fold_ascii(value);
        if (visit(value)) break;
    }
    os::reg_close_key(key);
}

static bool joined_covers(const char16_t* folded_path, const char16_t* folded_value,
                          const char16_t* suffix) {
    char16_t joined[1024];
    if (!wv::format(joined, 1024, u"%s%s", folded_value, suffix)) return false; // cannot match
    return covers(folded_path, joined);
}

// What the ProfileList yields, kept for about a second. The predicate is asked
// about every entry a scan or a clean meets, and reading the key afresh for
// each of the seven profile patterns would cost more than the walk itself.
// The answers are the same as reading it on every call: the values are kept
// in the order read (only repeats of the same text are dropped, which cannot
// change an answer), and a ProfileList that yields more distinct values than
// fit is read directly, as before.
namespace {
constexpr uint32_t k_snapshot_values = 16;
constexpr uint32_t k_snapshot_ms = 1000;

struct profile_snapshot {
    bool valid;
    bool overflow; // more distinct values than fit: read the registry each call
    uint32_t taken;
    uint32_t count;
    char16_t values[k_snapshot_values][1024];
};

struct snapshot_holder {
    os::critical_section lock;
    profile_snapshot snap{};
    std::atomic<int32_t> enabled{1};
    snapshot_holder() { os::initialize_critical_section(&lock); }
};

// Built on first use (thread-safe); its lock is never deleted, so a caller
// on another thread at exit never meets a destroyed lock.
snapshot_holder& holder() {
    static snapshot_holder h;
    return h;
}
} // namespace

static void take_snapshot(profile_snapshot* s) {
    s->count = 0;
    s->overflow = false;
    read_profile_list([&](const char16_t* value) {
        for (uint32_t i = 0; i < s->count; ++i)
            if (wv::str_equal(s->values[i], value)) return false;
        if (s->count == k_snapshot_values) {
            s->overflow = true;
            return true;
        }
        wv::str_copy(s->values[s->count++], 1024, value);
        return false;
    });
    s->valid = true;
    s->taken = os::get_tick_count();
}

static bool profile_patterns_match_direct(const char16_t* folded_path) {
    for (const char16_t* pattern : g_blacklist) {
        const char16_t* star = wv::str_chr(pattern, u'*');
        if (!star) continue;
        bool hit = false;
        read_profile_list([&](const char16_t* value) {
            hit = joined_covers(folded_path, value, star + 1);
            return hit;
        });
        if (hit) return true;
    }
    return false;
}

static bool profile_patterns_match(const char16_t* folded_path) {
    snapshot_holder& h = holder();
    if (!h.enabled.load(std::memory_order_acquire))
        return profile_patterns_match_direct(folded_path);
    os::enter_critical_section(&h.lock);
    profile_snapshot& s = h.snap;
    if (!s.valid || os::get_tick_count() - s.taken >= k_snapshot_ms) take_snapshot(&s);
    bool overflow = s.overflow, hit = false;
    for (uint32_t i = 0; !overflow && !hit && i < s.count; ++i)
        for (const char16_t* pattern : g_blacklist) {
            const char16_t* star = wv::str_chr(pattern, u'*');
            if (star && joined_covers(folded_path, s.values[i], star + 1)) {
                hit = true;
                break;
            }
        }
    os::leave_critical_section(&h.lock);
    return overflow ? profile_patterns_match_direct(folded_path) : hit;
}

void wv_blacklist_refresh() {
    wv_places_refresh();
    snapshot_holder& h = holder();
    os::enter_critical_section(&h.lock);
    h.snap.valid = false;
    os::leave_critical_section(&h.lock);
}

void wv_blacklist_use_snapshot(int on) {
    holder().enabled.store(on ? 1 : 0, std::memory_order_release);
}

// covers() of the path folded as it is read, without copying it: the
// predicate runs for every entry a scan meets.
static bool covers_folding(const char16_t* path, const char16_t* pattern) {
    size_t n = 0;
    for (; pattern[n]; ++n) {
        char16_t c = path[n];
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 0x20);
        if (c != pattern[n]) return false;
    }
    char16_t next = path[n];
    return next == 0 || next == u'\\' || next == u'/';
}

// Whether any profile pattern could match: false while the ProfileList
// yields no value (a standard installation), so the path need not be folded
// into a copy for them.
static bool profile_values_present() {
    snapshot_holder& h = holder();
    if (!h.enabled.load(std::memory_order_acquire)) return true;
    os::enter_critical_section(&h.lock);
    profile_snapshot& s = h.snap;
    if (!s.valid || os::get_tick_count() - s.taken >= k_snapshot_ms) take_snapshot(&s);
    const bool present = s.overflow || s.count > 0;
    os::leave_critical_section(&h.lock);
    return present;
}

// The patterns without a '*', in table order.
namespace {
struct plain_patterns {
    const char16_t* list[sizeof g_blacklist / sizeof g_blacklist[0]];
    uint32_t count;
};
const plain_patterns& plain() {
    static const plain_patterns p = [] {
        plain_patterns r{};
        for (const char16_t* pattern : g_blacklist)
            if (!wv::str_chr(pattern, u'*')) r.list[r.count++] = pattern;
        return r;
    }();
    return p;
}
} // namespace

int wv_blacklist_match(const char16_t* path) {
    if (!path) return 0;
    // No path of the program is longer; one that is cannot be judged from
    // its first 1,023 units, so it is treated as protected.
    if (wv::str_len(path) >= 1024) return 1;
    // Every spelling of a place is judged as the place: "c:/windows/system32",
    // "\\?\C:\Windows\System32", "C:\Windows\.\System32\" (fs.h).
    char16_t normal[1024];
    if (!wv_path_is_normal(path)) {
        if (!wv_path_normalize(path, normal, 1024)) return 1;
        path = normal;
    }
    const plain_patterns& p = plain();
    // Every plain pattern is longer than four units: a differing fourth unit
    // rules it out at once.
    char16_t fourth = path[0] && path[1] && path[2] ? path[3] : 0;
    if (fourth >= u'A' && fourth <= u'Z') fourth = char16_t(fourth + 0x20);
    for (uint32_t i = 0; i < p.count; ++i)
        if (fourth == p.list[i][3] && covers_folding(path, p.list[i])) return 1;
    // Welvo's own folders and files: no rule or clean may take the settings
    // file, and with it the whitelist.
    if (wv_places_covers(path)) return 1;
    if (!profile_values_present()) return 0;
    char16_t folded[1024];
    wv::str_copy(folded, 1024, path);
    wv::str_fold_ascii(folded);
    return profile_patterns_match(folded) ? 1 : 0;
}
