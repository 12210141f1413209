// The whitelist: the user's never-scan list, kept in welvo.ini beside the
// executable.
//
// Invariant: the list in memory is what the settings file held when it was
// last read or written by this program, in the file's order of keys
// (path0, path1, ...; gaps and any numbering allowed). Every change re-reads
// the file under its lock and changes only the lines it must, so entries
// another program added meanwhile, and lines Welvo does not know, stay. The
// list changes only under g_lock, which the scan worker also takes to
// match, so an edit during a scan never shows it half a list.
#include "whitelist/whitelist.h"

#include <algorithm>
#include <new>

#include "base/mem.h"
#include "base/text.h"
#include "fs/fs.h"
#include "os/os.h"
#include "places/places.h"
#include "whitelist/settings.h"

static constexpr uint32_t k_path = 1024;
static const char16_t* const k_section = u"WHITELIST";

namespace {

// ------------------------------------------------------------- the index --

uint32_t fnv_step(uint32_t h, char16_t c) {
    h ^= c;
    return h * 16777619u;
}
constexpr uint32_t k_fnv_basis = 2166136261u;

// Entries with their folded normal forms, and a hash of those forms for the
// prefix lookups of a match: a path is covered when one of its prefixes
// that ends at a separator (or the whole path) is an entry's form.
struct wl_index {
    char16_t** text = nullptr; // as written in the file
    char16_t** key = nullptr;  // folded normal form, or null when it has none
    uint32_t* key_len = nullptr;
    uint32_t* key_hash = nullptr;
    uint32_t count = 0, cap = 0;
    uint32_t* slots = nullptr; // entry index + 1; 0 is free
    uint32_t slot_count = 0;   // a power of two, at least twice the entries

    wl_index() = default;
    wl_index(const wl_index&) = delete;
    wl_index& operator=(const wl_index&) = delete;
    ~wl_index() { clear(); }

    void clear() {
        for (uint32_t i = 0; i < count; ++i) {
            wv::mem_free(text[i]);
            wv::mem_free(key[i]);
        }
        wv::mem_free(text);
        wv::mem_free(key);
        wv::mem_free(key_len);
        wv::mem_free(key_hash);
        wv::mem_free(slots);
        text = key = nullptr;
        key_len = key_hash = slots = nullptr;
        count = cap = slot_count = 0;
    }

    void swap(wl_index& o) {
        std::swap(text, o.text);
        std::swap(key, o.key);
        std::swap(key_len, o.key_len);
        std::swap(key_hash, o.key_hash);
        std::swap(count, o.count);
        std::swap(cap, o.cap);
        std::swap(slots, o.slots);
        std::swap(slot_count, o.slot_count);
    }

    template <class T> static bool grow(T** p, uint32_t n) {
        auto* g = static_cast<T*>(wv::mem_realloc(*p, size_t(n) * sizeof(T)));
        if (!g) return false;
        *p = g;
        return true;
    }

    void place(uint32_t i) {
        uint32_t s = key_hash[i] & (slot_count - 1);
        while (slots[s]) s = (s + 1) & (slot_count - 1);
        slots[s] = i + 1;
    }

    bool rehash(uint32_t want) {
        uint32_t n = 64;
        while (n < want * 2) n *= 2;
        auto* s = static_cast<uint32_t*>(wv::mem_alloc_zero(size_t(n) * sizeof(uint32_t)));
        if (!s) return false;
        wv::mem_free(slots);
        slots = s;
        slot_count = n;
        for (uint32_t i = 0; i < count; ++i)
            if (key[i]) place(i);
        return true;
    }

    // Appends an entry; false when memory ran out (the index is unchanged).
    bool add(const char16_t* entry) {
        if (count == cap) {
            const uint32_t n = cap ? cap * 2 : 64;
            if (!grow(&text, n) || !grow(&key, n) || !grow(&key_len, n) || !grow(&key_hash, n))
                return false;
            cap = n;
        }
        if ((count + 1) * 2 > slot_count && !rehash(count + 1)) return false;
        const size_t len = wv::str_len(entry);
        char16_t* t = static_cast<char16_t*>(wv::mem_alloc_zero((len + 1) * sizeof(char16_t)));
        if (!t) return false;
        wv::str_copy(t, len + 1, entry);
        char16_t norm[k_path];
        char16_t* k = nullptr;
        if (wv_path_normalize(entry, norm, k_path) && norm[0]) {
            const size_t n = wv::str_len(norm);
            k = static_cast<char16_t*>(wv::mem_alloc_zero((n + 1) * sizeof(char16_t)));
            if (!k) {
                wv::mem_free(t);
                return false;
            }
            uint32_t h = k_fnv_basis;
            for (size_t i = 0; i < n; ++i) {
                k[i] = wv::fold_ascii(norm[i]);
                h = fnv_step(h, k[i]);
            }
            key_len[count] = uint32_t(n);
            key_hash[count] = h;
        }
        text[count] = t;
        key[count] = k;
        if (k) place(count);
        ++count;
        return true;
    }

    bool has(uint32_t h, const char16_t* p, size_t len) const {
        if (!slot_count) return false;
        for (uint32_t s = h & (slot_count - 1); slots[s]; s = (s + 1) & (slot_count - 1)) {
            const uint32_t i = slots[s] - 1;
            if (key_hash[i] != h || key_len[i] != len) continue;
            size_t j = 0;
            while (j < len && wv::fold_ascii(p[j]) == key[i][j]) ++j;
            if (j == len) return true;
        }
        return false;
    }

    // True when an entry covers the path (already in its normal form).
    bool covers(const char16_t* p) const {
        if (count == 0) return false;
        uint32_t h = k_fnv_basis;
        for (size_t i = 0;; ++i) {
            const char16_t c = p[i];
            if ((c == u'\\' || c == 0) && i > 0) {
                if (has(h, p, i)) return true;
                // A drive root's entry is "c:\", separator and all.
                if (i == 2 && c == u'\\' && p[1] == u':' && has(fnv_step(h, u'\\'), p, 3))
                    return true;
            }
            if (c == 0) return false;
            h = fnv_step(h, wv::fold_ascii(c));
        }
    }
};

// The path in normal form for a lookup: itself when it already is, else the
// normalised copy in `buf`, or (too long to normalise) itself as it is.
const char16_t* normal_form(const char16_t* path, char16_t* buf) {
    if (wv_path_is_normal(path)) return path;
    return wv_path_normalize(path, buf, k_path) ? buf : path;
}

// ------------------------------------------------------------ the state --

wl_index g_list;
uint32_t g_load_error = 0;
uint32_t g_refused = 0;
char16_t g_file[k_path]; // chosen settings file, or empty

struct list_lock {
    os::critical_section cs;
    list_lock() { os::initialize_critical_section(&cs); }
};
// Never deleted: a worker may still match while the process ends.
os::critical_section* g_lock() {
    static list_lock l;
    return &l.cs;
}
struct locked {
    locked() { os::enter_critical_section(g_lock()); }
    ~locked() { os::leave_critical_section(g_lock()); }
    locked(const locked&) = delete;
    locked& operator=(const locked&) = delete;
};

// welvo.ini in the executable's folder, or the file chosen instead. False
// when the path cannot be formed whole: a cut path would name another file.
bool settings_path(char16_t* out) {
    if (g_file[0]) return wv::str_copy(out, k_path, g_file);
    char16_t module[k_path];
    uint32_t n = os::get_module_file_name(module, k_path);
    if (n == 0 || n >= k_path) return false;
    char16_t* slash = const_cast<char16_t*>(wv::str_rchr(module, u'\\'));
    if (slash) *slash = 0;
    return wv::format(out, k_path, u"%s\\%s", module, u"welvo.ini");
}

// ------------------------------------------------------ the file's lines --

// "path<digits>" in any letter case: its number. (Numbers too large for 64
// bits still count; they sort last.)
bool path_key(const char16_t* key, size_t len, uint64_t* number) {
    if (len < 5 || wv::fold_ascii(key[0]) != u'p' || wv::fold_ascii(key[1]) != u'a' ||
        wv::fold_ascii(key[2]) != u't' || wv::fold_ascii(key[3]) != u'h')
        return false;
    uint64_t n = 0;
    for (size_t i = 4; i < len; ++i) {
        if (key[i] < u'0' || key[i] > u'9') return false;
        n = n > (UINT64_MAX - 9) / 10 ? UINT64_MAX : n * 10 + uint64_t(key[i] - u'0');
    }
    *number = n;
    return true;
}

// One entry line of the file's WHITELIST section.
struct entry_line {
    uint64_t number;
    uint32_t order; // in the file
    uint32_t line;  // index of the line
    char16_t* text; // the value as read
};

struct entry_lines {
    entry_line* items = nullptr;
    uint32_t count = 0, cap = 0;
    uint32_t refused = 0; // values too long for a path
    uint64_t next_number = 0;
    uint32_t last_line = UINT32_MAX; // the last line of a path key, taken or not
    bool failed = false;             // out of memory

    entry_lines() = default;
    entry_lines(const entry_lines&) = delete;
    entry_lines& operator=(const entry_lines&) = delete;
    ~entry_lines() {
        for (uint32_t i = 0; i < count; ++i) wv::mem_free(items[i].text);
        wv::mem_free(items);
    }
};

void collect_line(uint32_t index, const char16_t* line, void* user) {
    auto* e = static_cast<entry_lines*>(user);
    const char16_t* key;
    size_t key_len;
    const char16_t* raw;
    uint64_t number;
    if (!wv_ini_key_value(line, &key, &key_len, &raw) || !path_key(key, key_len, &number)) return;
    if (number != UINT64_MAX && number + 1 > e->next_number) e->next_number = number + 1;
    if (e->last_line == UINT32_MAX || index > e->last_line) e->last_line = index;
    char16_t value[k_path];
    if (!wv_ini_value_text(raw, value, k_path)) {
        ++e->refused; // kept in the file as it is; it cannot name a path Welvo meets
        return;
    }
    if (!value[0]) return;
    if (e->count == e->cap) {
        const uint32_t n = e->cap ? e->cap * 2 : 64;
        auto* g =
            static_cast<entry_line*>(wv::mem_realloc(e->items, size_t(n) * sizeof(entry_line)));
        if (!g) {
            e->failed = true;
            return;
        }
        e->items = g;
        e->cap = n;
    }
    const size_t len = wv::str_len(value);
    auto* t = static_cast<char16_t*>(wv::mem_alloc_zero((len + 1) * sizeof(char16_t)));
    if (!t) {
        e->failed = true;
        return;
    }
    wv::str_copy(t, len + 1, value);
    e->items[e->count] = {number, e->count, index, t};
    ++e->count;
}

// The file's entries in the order of their key numbers (file order among
// equal numbers).
bool read_entries(const wv_ini* ini, entry_lines* out) {
    wv_ini_section_lines(ini, k_section, &collect_line, out);
    std::sort(out->items, out->items + out->count, [](const entry_line& a, const entry_line& b) {
        return a.number != b.number ? a.number < b.number : a.order < b.order;
    });
    return !out->failed;
}

// The index of the file's entries, at most WV_WHITELIST_CAPACITY of them.
// False when memory ran out.
bool index_entries(const entry_lines& lines, wl_index* out) {
    for (uint32_t i = 0; i < lines.count && i < WV_WHITELIST_CAPACITY; ++i)
        if (!out->add(lines.items[i].text)) return false;
    return true;
}

uint32_t checked_text(const char16_t* path) {
    if (!path) return os::error_invalid_parameter;
    for (const char16_t* p = path; *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return WV_ERR_WL_BAD_TEXT;
    return wv::utf16_valid(path) ? 0 : WV_ERR_WL_BAD_TEXT;
}

// The form an entry is stored in: the normal form of a full path.
uint32_t entry_form(const char16_t* path, char16_t* out) {
    if (uint32_t why = checked_text(path)) return why;
    if (wv::str_len(path) >= k_path) return WV_ERR_WL_TOO_LONG;
    if (!wv_path_normalize(path, out, k_path)) return WV_ERR_WL_TOO_LONG;
    if (!wv_path_is_full(out)) return WV_ERR_WL_NOT_FULL;
    return 0;
}

// A new entry line "path<next>=<text>" at the end of the entries.
struct new_lines {
    char16_t** lines = nullptr;
    uint32_t count = 0, cap = 0;
    uint64_t next_number = 0;
    bool failed = false;

    new_lines() = default;
    new_lines(const new_lines&) = delete;
    new_lines& operator=(const new_lines&) = delete;
    ~new_lines() {
        for (uint32_t i = 0; i < count; ++i) wv::mem_free(lines[i]);
        wv::mem_free(lines);
    }
    void add(const char16_t* text) {
        if (count == cap) {
            const uint32_t n = cap ? cap * 2 : 16;
            auto* g =
                static_cast<char16_t**>(wv::mem_realloc(lines, size_t(n) * sizeof(char16_t*)));
            if (!g) {
                failed = true;
                return;
            }
            lines = g;
            cap = n;
        }
        char16_t key[32];
        wv::format(key, 32, u"path%llu", next_number++);
        const size_t units = wv::str_len(text) + 40;
        auto* l = static_cast<char16_t*>(wv::mem_alloc_zero(units * sizeof(char16_t)));
        if (!l || !wv_ini_format_line(l, units, key, text)) {
            wv::mem_free(l);
            failed = true;
            return;
        }
        lines[count++] = l;
    }
};

// Puts new entry lines after the section's last entry line (or where
// wv_ini_replace puts them when there is none).
uint32_t append_entries(wv_ini* ini, const entry_lines& have, const new_lines& add) {
    if (add.count == 0) return 0;
    const uint32_t last = have.last_line;
    if (last == UINT32_MAX)
        return wv_ini_replace(ini, k_section, nullptr, nullptr, add.lines, add.count);
    for (uint32_t k = 0; k < add.count; ++k)
        if (uint32_t why = wv_ini_insert(ini, last + 1 + k, add.lines[k])) return why;
    return 0;
}

void install(wl_index* fresh, uint32_t load_error, uint32_t refused) {
    locked guard;
    g_list.swap(*fresh);
    g_load_error = load_error;
    g_refused = refused;
}

// Reads the settings file into the list.
void load() {
    wl_index fresh;
    char16_t file[k_path];
    uint32_t why = 0, refused = 0;
    if (settings_path(file)) {
        wv_ini ini{};
        why = wv_ini_read(file, &ini);
        if (!why) {
            entry_lines lines;
            if (!read_entries(&ini, &lines) || !index_entries(lines, &fresh))
                why = os::error_not_enough_memory;
            else if (lines.count > WV_WHITELIST_CAPACITY)
                why = WV_ERR_WL_FULL;
            refused = lines.refused;
        }
        wv_ini_free(&ini);
    }
    install(&fresh, why, refused);
}

// --------------------------------------------------------------- changes --

struct add_job {
    const char16_t* const* paths; // in entry form
    uint32_t count;
    uint32_t* outcome; // per path: 0 added, WV_ERR_WL_COVERED or WV_ERR_WL_FULL
    uint32_t added;
    uint32_t error; // what stopped the change
};

bool add_change(wv_ini* ini, void* user) {
    auto* job = static_cast<add_job*>(user);
    entry_lines have;
    wl_index index;
    if (!read_entries(ini, &have) || !index_entries(have, &index)) {
        job->error = os::error_not_enough_memory;
        return false;
    }
    if (have.count > WV_WHITELIST_CAPACITY) {
        // Writing would keep the entries beyond what Welvo holds, but the
        // list in memory could not show them: refused as a whole.
        job->error = WV_ERR_WL_FULL;
        return false;
    }
    new_lines add;
    add.next_number = have.next_number;
    for (uint32_t i = 0; i < job->count; ++i) {
        const char16_t* p = job->paths[i];
        if (index.covers(p)) {
            job->outcome[i] = WV_ERR_WL_COVERED;
        } else if (index.count >= WV_WHITELIST_CAPACITY) {
            job->outcome[i] = WV_ERR_WL_FULL;
        } else if (!index.add(p)) {
            job->error = os::error_not_enough_memory;
            return false;
        } else {
            add.add(p);
            job->outcome[i] = 0;
            ++job->added;
        }
    }
    if (add.failed) {
        job->error = os::error_not_enough_memory;
        return false;
    }
    if (job->added == 0) return false;
    if (uint32_t why = append_entries(ini, have, add)) {
        job->error = why;
        return false;
    }
    return true;
}

// Adds entry-form paths in one change of the file, then reloads the list.
uint32_t add_paths(add_job* job) {
    char16_t file[k_path];
    if (!settings_path(file)) return os::error_filename_exced_range;
    const uint32_t why = wv_settings_edit(file, &add_change, job);
    if (why || job->added) load();
    return why ? why : job->error;
}

struct remove_job {
    const char16_t* exact;
    const char16_t* form; // folded normal form, or null
    const char16_t* const* take_lines = nullptr;
    uint32_t take_count = 0;
    uint32_t removed = 0;
    uint32_t error = 0;
};

bool take_line(const char16_t* line, void* user) {
    auto* job = static_cast<remove_job*>(user);
    for (uint32_t i = 0; i < job->take_count; ++i)
        if (job->take_lines[i] == line) return true;
    return false;
}

bool remove_change(wv_ini* ini, void* user) {
    auto* job = static_cast<remove_job*>(user);
    entry_lines have;
    if (!read_entries(ini, &have)) {
        job->error = os::error_not_enough_memory;
        return false;
    }
    auto* take = static_cast<const char16_t**>(
        wv::mem_alloc_zero(size_t(have.count ? have.count : 1) * sizeof(char16_t*)));
    if (!take) {
        job->error = os::error_not_enough_memory;
        return false;
    }
    uint32_t n = 0;
    // As listed first; only when no entry is written so, every entry of the
    // same normal form.
    for (uint32_t i = 0; i < have.count; ++i)
        if (wv::str_equal(have.items[i].text, job->exact))
            take[n++] = ini->lines[have.items[i].line];
    for (uint32_t i = 0; n == 0 && job->form && i < have.count; ++i) {
        char16_t norm[k_path];
        if (!wv_path_normalize(have.items[i].text, norm, k_path)) continue;
        wv::str_fold_ascii(norm);
        if (wv::str_equal(norm, job->form)) take[n++] = ini->lines[have.items[i].line];
    }
    job->take_lines = take;
    job->take_count = n;
    job->removed = n;
    uint32_t why = n ? wv_ini_replace(ini, k_section, &take_line, job, nullptr, 0) : 0;
    wv::mem_free(take);
    job->take_lines = nullptr;
    if (why) {
        job->error = why;
        return false;
    }
    if (n == 0) job->error = WV_ERR_WL_NOT_FOUND;
    return n > 0;
}

} // namespace

// ------------------------------------------------------------ public calls --

int wv_whitelist_set_file(const char16_t* path) {
    if (!path || !path[0]) {
        g_file[0] = 0;
        wv_places_set_settings_file(nullptr);
        return 1;
    }
    if (wv::str_len(path) >= k_path) return 0; // the choice stays as it was
    wv::str_copy(g_file, k_path, path);
    // Wherever it is, the settings file is one of Welvo's own places.
    wv_places_set_settings_file(g_file);
    return 1;
}

void wv_whitelist_file(char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    char16_t file[k_path];
    if (!settings_path(file) || !wv::str_copy(out, cap, file)) out[0] = 0;
}

void wv_whitelist_init() {
    load();
}

void wv_whitelist_close() {
    wl_index none;
    install(&none, 0, 0);
}

uint32_t wv_whitelist_load_error() {
    locked guard;
    return g_load_error;
}

uint32_t wv_whitelist_refused_count() {
    locked guard;
    return g_refused;
}

int wv_whitelist_match(const char16_t* path) {
    if (!path) return 0;
    char16_t buf[k_path];
    locked guard;
    if (g_list.count == 0) return 0;
    return g_list.covers(normal_form(path, buf)) ? 1 : 0;
}

uint32_t wv_whitelist_count() {
    locked guard;
    return g_list.count;
}

const char16_t* wv_whitelist_get(uint32_t index) {
    locked guard;
    return index < g_list.count ? g_list.text[index] : nullptr;
}

uint32_t wv_whitelist_add_ex(const char16_t* path) {
    if (!path || !path[0]) return os::error_invalid_parameter;
    char16_t form[k_path];
    if (uint32_t why = entry_form(path, form)) return why;
    const char16_t* paths[] = {form};
    uint32_t outcome = 0;
    add_job job{paths, 1, &outcome, 0, 0};
    if (uint32_t why = add_paths(&job)) return why;
    return outcome;
}

int wv_whitelist_add(const char16_t* path) {
    return wv_whitelist_add_ex(path) == 0 ? 1 : 0;
}

uint32_t wv_whitelist_remove_ex(const char16_t* path) {
    if (!path || !path[0]) return os::error_invalid_parameter;
    char16_t exact[k_path];
    if (!wv::str_copy(exact, k_path, path)) return WV_ERR_WL_NOT_FOUND;
    char16_t form[k_path];
    const bool has_form = wv_path_normalize(path, form, k_path) && form[0];
    if (has_form) wv::str_fold_ascii(form);
    remove_job job{exact, has_form ? form : nullptr};
    char16_t file[k_path];
    if (!settings_path(file)) return os::error_filename_exced_range;
    const uint32_t why = wv_settings_edit(file, &remove_change, &job);
    if (why || job.removed) load();
    return why ? why : job.error;
}

int wv_whitelist_remove(const char16_t* path) {
    return wv_whitelist_remove_ex(path) == 0 ? 1 : 0;
}

void wv_whitelist_save() {
    // The entries in memory that the file lacks (it was changed or removed
    // by hand since the load) go back into it; nothing else changes.
    uint32_t n = 0;
    char16_t** copy = nullptr;
    {
        locked guard;
        n = g_list.count;
        copy = static_cast<char16_t**>(wv::mem_alloc_zero(size_t(n ? n : 1) * sizeof(char16_t*)));
        if (!copy) return;
        for (uint32_t i = 0; i < n; ++i) {
            const size_t len = wv::str_len(g_list.text[i]);
            copy[i] = static_cast<char16_t*>(wv::mem_alloc_zero((len + 1) * sizeof(char16_t)));
            if (copy[i]) wv::str_copy(copy[i], len + 1, g_list.text[i]);
        }
    }
    if (n) {
        auto* outcome = static_cast<uint32_t*>(wv::mem_alloc_zero(size_t(n) * sizeof(uint32_t)));
        if (outcome) {
            add_job job{copy, n, outcome, 0, 0};
            add_paths(&job);
        }
        wv::mem_free(outcome);
    }
    for (uint32_t i = 0; i < n; ++i) wv::mem_free(copy[i]);
    wv::mem_free(copy);
}

// ------------------------------------------------------ export / import --

static bool write_all(os::handle h, const void* data, uint32_t bytes) {
    uint32_t written = 0;
    return os::write_file(h, data, bytes, &written) && written == bytes;
}

static constexpr uint8_t k_bom_utf8[] = {0xEF, 0xBB, 0xBF};

uint32_t wv_whitelist_export_ex(const char16_t* file) {
    if (!file || !file[0]) return os::error_invalid_parameter;
    // The whole text first: an entry that is not valid text stops the
    // export before anything is written.
    char* text = nullptr;
    size_t size = 0;
    {
        locked guard;
        // A list that lacks what the file could not give is no list to hand on.
        if (g_load_error) return g_load_error;
        size_t cap = g_list.count ? sizeof k_bom_utf8 : 0;
        for (uint32_t i = 0; i < g_list.count; ++i) cap += wv::str_len(g_list.text[i]) * 3 + 2;
        text = static_cast<char*>(wv::mem_alloc_zero(cap + 1));
        if (!text) return os::error_not_enough_memory;
        if (g_list.count)
            for (uint8_t b : k_bom_utf8) text[size++] = char(b);
        for (uint32_t i = 0; i < g_list.count; ++i) {
            if (!wv::utf16_to_utf8(g_list.text[i], text + size, cap + 1 - size)) {
                wv::mem_free(text);
                return WV_ERR_WL_BAD_TEXT;
            }
            while (text[size]) ++size;
            text[size++] = '\r';
            text[size++] = '\n';
        }
    }
    // Written beside the target under a name of its own, then renamed over
    // it: the target is either the old file or the whole new one.
    char16_t tmp[k_path];
    os::handle h = os::invalid_handle;
    uint32_t why = 0;
    for (uint32_t n = 1; n < 100 && h == os::invalid_handle; ++n) {
        char16_t suffix[40];
        wv::format(suffix, 40, u".welvo-export-%u.tmp", n);
        if (!wv::str_copy(tmp, k_path, file) || !wv::str_append(tmp, k_path, suffix)) {
            why = os::error_filename_exced_range;
            break;
        }
        h = os::create_file(tmp, os::generic_write, 0, os::create_new, os::file_attribute_normal);
        if (h == os::invalid_handle) {
            why = os::get_last_error();
            if (why != os::error_file_exists && why != os::error_already_exists) break;
        }
    }
    if (h == os::invalid_handle) {
        wv::mem_free(text);
        return why ? why : os::error_file_exists;
    }
    why = 0;
    if (size && !write_all(h, text, uint32_t(size))) why = os::get_last_error();
    if (!why && !os::flush_file_buffers(h)) why = os::get_last_error();
    os::close_handle(h);
    wv::mem_free(text);
    if (!why) why = wv_settings_replace(tmp, file);
    if (why) os::delete_file(tmp);
    return why;
}

int wv_whitelist_export(const char16_t* file) {
    return wv_whitelist_export_ex(file) == 0 ? 1 : 0;
}

namespace {

enum class encoding { utf8, utf16le, utf16be };

// Reads a file line by line through the platform's file calls, in the
// encoding its byte-order mark names (UTF-8 without one). A line that is not
// valid text, holds a zero, or is longer than an entry can hold is reported
// with its reason rather than cut or guessed at.
class line_reader {
  public:
    explicit line_reader(os::handle h) : h_(h) {}

    // False at the end of the file or on a read error (see failed()). *why
    // is 0 for a usable line.
    bool next(char16_t* out, uint32_t* why) {
        if (!started_ && !start()) return false;
        if (at_end_) return false;
        size_t n = 0;
        bool too_long = false, zero = false, odd = false;
        for (;;) {
            uint32_t unit;
            int r = enc_ == encoding::utf8 ? next_byte(&unit) : next_unit(&unit, &odd);
            if (r < 0) return false;
            if (r == 0) {
                at_end_ = true;
                if (n == 0 && !odd) return false;
                break;
            }
            if (unit == '\n') break;
            if (unit == 0) zero = true;
            if (n < sizeof raw_ / sizeof raw_[0])
                raw_[n++] = unit;
            else
                too_long = true;
        }
        ++line_;
        if (zero || odd) {
            *why = WV_ERR_WL_BAD_TEXT;
        } else if (too_long) {
            *why = WV_ERR_WL_TOO_LONG;
        } else {
            *why = decode(n, out);
        }
        return true;
    }
    bool failed() const { return failed_; }
    uint32_t line() const { return line_; }

  private:
    bool fill() {
        pos_ = 0;
        len_ = 0;
        if (!os::read_file(h_, buf_, sizeof buf_, &len_)) {
            failed_ = true;
            return false;
        }
        return true;
    }
    // 1 with a byte, 0 at the end, -1 on a read error.
    int next_byte(uint32_t* b) {
        if (pos_ == len_) {
            if (!fill()) return -1;
            if (len_ == 0) return 0;
        }
        *b = buf_[pos_++];
        return 1;
    }
    int next_unit(uint32_t* u, bool* odd) {
        uint32_t lo, hi;
        int r = next_byte(&lo);
        if (r <= 0) return r;
        r = next_byte(&hi);
        if (r < 0) return r;
        if (r == 0) {
            *odd = true; // a half unit at the end of the file
            return 0;
        }
        *u = enc_ == encoding::utf16le ? (lo | (hi << 8)) : ((lo << 8) | hi);
        return 1;
    }
    bool start() {
        started_ = true;
        if (!fill()) return false;
        if (len_ >= 3 && buf_[0] == 0xEF && buf_[1] == 0xBB && buf_[2] == 0xBF) {
            pos_ = 3;
        } else if (len_ >= 2 && buf_[0] == 0xFF && buf_[1] == 0xFE) {
            enc_ = encoding::utf16le;
            pos_ = 2;
        } else if (len_ >= 2 && buf_[0] == 0xFE && buf_[1] == 0xFF) {
            enc_ = encoding::utf16be;
            pos_ = 2;
        }
        return true;
    }
    // The line's text, cut at its last carriage return; 0, or why it cannot
    // be an entry.
    uint32_t decode(size_t n, char16_t* out) {
        char16_t* wide = wide_;
        if (enc_ == encoding::utf8) {
            char bytes[sizeof raw_ / sizeof raw_[0]];
            for (size_t i = 0; i < n; ++i) bytes[i] = char(raw_[i]);
            if (!wv::utf8_to_utf16(bytes, n, wide, sizeof wide_ / sizeof wide_[0]))
                return WV_ERR_WL_BAD_TEXT;
        } else {
            for (size_t i = 0; i < n; ++i) wide[i] = char16_t(raw_[i]);
            wide[n] = 0;
            if (!wv::utf16_valid(wide)) return WV_ERR_WL_BAD_TEXT;
        }
        // A CR LF pair ends the line as one; then the line is cut at its last
        // remaining carriage return.
        size_t len = wv::str_len(wide);
        if (len > 0 && wide[len - 1] == u'\r') wide[len - 1] = 0;
        if (char16_t* cr = const_cast<char16_t*>(wv::str_rchr(wide, u'\r'))) *cr = 0;
        return wv::str_copy(out, k_path, wide) ? 0 : WV_ERR_WL_TOO_LONG;
    }

    os::handle h_;
    encoding enc_ = encoding::utf8;
    uint8_t buf_[65536];
    uint32_t pos_ = 0, len_ = 0, line_ = 0;
    bool started_ = false, at_end_ = false, failed_ = false;
    // Room for the longest line an entry can hold: 1,023 units of up to three
    // UTF-8 bytes each, and the carriage return.
    uint32_t raw_[k_path * 3];
    char16_t wide_[k_path * 3 + 1];
};

// The usable lines of an import, in entry form.
struct import_lines {
    char16_t** paths = nullptr;
    uint32_t count = 0, cap = 0;

    import_lines() = default;
    import_lines(const import_lines&) = delete;
    import_lines& operator=(const import_lines&) = delete;
    ~import_lines() {
        for (uint32_t i = 0; i < count; ++i) wv::mem_free(paths[i]);
        wv::mem_free(paths);
    }
    bool add(const char16_t* form) {
        if (count == cap) {
            const uint32_t n = cap ? cap * 2 : 256;
            auto* g =
                static_cast<char16_t**>(wv::mem_realloc(paths, size_t(n) * sizeof(char16_t*)));
            if (!g) return false;
            paths = g;
            cap = n;
        }
        const size_t len = wv::str_len(form);
        auto* t = static_cast<char16_t*>(wv::mem_alloc_zero((len + 1) * sizeof(char16_t)));
        if (!t) return false;
        wv::str_copy(t, len + 1, form);
        paths[count++] = t;
        return true;
    }
};

void refuse(wv_import_report* r, uint32_t line, uint32_t why) {
    if (r->refused < WV_IMPORT_REASONS) r->reasons[r->refused] = {line, why};
    ++r->refused;
}

} // namespace

uint32_t wv_whitelist_import_ex(const char16_t* file, wv_import_report* report) {
    wv_import_report ignored;
    wv_import_report* r = report ? report : &ignored;
    *r = wv_import_report{};
    if (!file) return os::error_invalid_parameter;
    os::handle h = os::create_file(file, os::generic_read, os::file_share_read, os::open_existing,
                                   os::file_attribute_normal);
    if (h == os::invalid_handle) return os::get_last_error();
    auto* reader = static_cast<line_reader*>(wv::mem_alloc_zero(sizeof(line_reader)));
    if (!reader) {
        os::close_handle(h);
        return os::error_not_enough_memory;
    }
    new (reader) line_reader(h);
    import_lines lines;
    // Each usable line's number, to report the ones the list will not take.
    uint32_t* numbers = nullptr;
    uint32_t numbers_cap = 0;
    char16_t line[k_path];
    uint32_t why = 0;
    uint32_t failure = 0;
    while (reader->next(line, &why)) {
        if (!why && (line[0] == 0 || line[0] == u'#' || line[0] == u';')) continue;
        char16_t form[k_path];
        if (!why) why = entry_form(line, form);
        if (why) {
            refuse(r, reader->line(), why);
            continue;
        }
        if (lines.count == numbers_cap) {
            const uint32_t n = numbers_cap ? numbers_cap * 2 : 256;
            auto* g =
                static_cast<uint32_t*>(wv::mem_realloc(numbers, size_t(n) * sizeof(uint32_t)));
            if (!g) {
                failure = os::error_not_enough_memory;
                break;
            }
            numbers = g;
            numbers_cap = n;
        }
        numbers[lines.count] = reader->line();
        if (!lines.add(form)) {
            failure = os::error_not_enough_memory;
            break;
        }
    }
    if (!failure && reader->failed()) failure = os::get_last_error();
    r->file_read = failure == 0;
    reader->~line_reader();
    wv::mem_free(reader);
    os::close_handle(h);
    if (!failure && lines.count) {
        auto* outcome =
            static_cast<uint32_t*>(wv::mem_alloc_zero(size_t(lines.count) * sizeof(uint32_t)));
        if (!outcome) {
            failure = os::error_not_enough_memory;
        } else {
            add_job job{lines.paths, lines.count, outcome, 0, 0};
            failure = add_paths(&job);
            if (!failure) {
                r->added = job.added;
                for (uint32_t i = 0; i < lines.count; ++i) {
                    if (outcome[i] == WV_ERR_WL_COVERED)
                        ++r->covered;
                    else if (outcome[i])
                        refuse(r, numbers[i], outcome[i]);
                }
            }
            wv::mem_free(outcome);
        }
    }
    wv::mem_free(numbers);
    // An import that took nothing because the list had nothing to gain is
    // no failure of the import.
    return failure == WV_ERR_WL_COVERED ? 0 : failure;
}

int wv_whitelist_import(const char16_t* file) {
    return wv_whitelist_import_ex(file, nullptr) == 0 ? 1 : 0;
}

void wv_whitelist_problem_text(uint32_t code, const char16_t* file, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    if (!file) file = u"welvo.ini";
    if (code == WV_ERR_SETTINGS_UNREADABLE) {
        wv::format(out, cap,
                   u"设置文件 %s 不是 Welvo 能读取的文本（例如没有字节顺序标记的 UTF-16），"
                   u"其中的白名单可能并不是空的。在它能完整读取之前，Welvo 不会修改、移动或覆盖"
                   u"它，也不会按它清理。\n"
                   u"修复方法：用记事本打开这个文件，以 UTF-8 或 Unicode 编码另存为文本；"
                   u"或者在确定不再需要其中的内容之后，有意删除这个文件。",
                   file);
    } else if (code == WV_ERR_WL_FULL) {
        wv::format(out, cap,
                   u"设置文件 %s 中的白名单超过 %u 项，Welvo 无法全部读取。在它能完整读取之前，"
                   u"Welvo 不会修改它，也不会按它清理。\n"
                   u"修复方法：用文本编辑器打开这个文件，删去不再需要的项目后保存。",
                   file, WV_WHITELIST_CAPACITY);
    } else {
        char16_t reason[512] = {};
        if (!os::format_message(code, reason, 512)) wv::format(reason, 512, u"系统错误 %u", code);
        wv::format(out, cap,
                   u"无法读取设置文件 %s（%s）。在它能完整读取之前，Welvo 不会修改它，"
                   u"也不会按它清理。\n"
                   u"请确认这个文件没有被其他程序锁定，并且当前用户可以读取它，然后再试。",
                   file, reason);
    }
}

const char16_t* wv_whitelist_error_words(uint32_t code) {
    switch (code) {
        case 0:
            return u"";
        case WV_ERR_WL_COVERED:
            return u"已在白名单中（或被其中的上级目录包含）";
        case WV_ERR_WL_NOT_FULL:
            return u"不是完整路径（应以盘符如 C:\\ 或 \\\\服务器\\共享 开头）";
        case WV_ERR_WL_TOO_LONG:
            return u"路径过长（超过 1023 个字符）";
        case WV_ERR_WL_BAD_TEXT:
            return u"含有换行、控制字符或无效的文字";
        case WV_ERR_WL_FULL:
            return u"白名单已满（最多 100000 项）";
        case WV_ERR_WL_NOT_FOUND:
            return u"白名单中没有这一项";
        case WV_ERR_SETTINGS_UNREADABLE:
            return u"设置文件不是 Welvo 能读取的文本";
        case WV_ERR_SETTINGS_BUSY:
            return u"设置文件正被另一个 Welvo 程序修改，请稍后再试";
        default:
            return u"无法读写设置文件";
    }
}
