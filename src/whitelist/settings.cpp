// The settings file: decoding, the line model, and the locked change that
// swaps a whole new file in.
//
// Invariant: welvo.ini is only ever replaced by a rename of a complete file
// written beside it, and only by a program that holds welvo.ini.lock for the
// whole read-change-write.
#include "whitelist/settings.h"

#include "base/mem.h"
#include "base/text.h"
#include "os/os.h"

static constexpr size_t k_path = 1024;
// No settings file of Welvo's comes near this; a larger one is not read.
static constexpr uint64_t k_max_file = uint64_t(128) << 20;
static constexpr uint32_t k_lock_poll_ms = 20;

// ------------------------------------------------------------------ lines --

void wv_ini_free(wv_ini* ini) {
    if (!ini) return;
    for (uint32_t i = 0; i < ini->count; ++i) wv::mem_free(ini->lines[i]);
    wv::mem_free(ini->lines);
    *ini = wv_ini{};
}

static char16_t* copy_text(const char16_t* s, size_t n) {
    auto* t = static_cast<char16_t*>(wv::mem_alloc_zero((n + 1) * sizeof(char16_t)));
    if (!t) return nullptr;
    for (size_t i = 0; i < n; ++i) t[i] = s[i];
    t[n] = 0;
    return t;
}

// Inserts a copy of s[0, n) before line `at`.
static uint32_t insert_line(wv_ini* ini, uint32_t at, const char16_t* s, size_t n) {
    if (ini->count == ini->cap) {
        const uint32_t cap = ini->cap ? ini->cap * 2 : 64;
        auto* grown =
            static_cast<char16_t**>(wv::mem_realloc(ini->lines, size_t(cap) * sizeof(char16_t*)));
        if (!grown) return os::error_not_enough_memory;
        ini->lines = grown;
        ini->cap = cap;
    }
    char16_t* t = copy_text(s, n);
    if (!t) return os::error_not_enough_memory;
    for (uint32_t i = ini->count; i > at; --i) ini->lines[i] = ini->lines[i - 1];
    ini->lines[at] = t;
    ++ini->count;
    return 0;
}

uint32_t wv_ini_append(wv_ini* ini, const char16_t* line) {
    if (!ini || !line) return os::error_invalid_parameter;
    return insert_line(ini, ini->count, line, wv::str_len(line));
}

uint32_t wv_ini_insert(wv_ini* ini, uint32_t at, const char16_t* line) {
    if (!ini || !line) return os::error_invalid_parameter;
    return insert_line(ini, at < ini->count ? at : ini->count, line, wv::str_len(line));
}

// Splits decoded text into lines at LF, each without a CR that ends it.
static uint32_t split_lines(const char16_t* text, size_t n, wv_ini* out) {
    size_t b = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != u'\n') continue;
        if (i == n && b == n) break; // no line after the last line end
        size_t e = i;
        if (e > b && text[e - 1] == u'\r') --e;
        if (uint32_t why = insert_line(out, out->count, text + b, e - b)) return why;
        b = i + 1;
    }
    return 0;
}

// A zero cannot be part of a settings line. A lone surrogate can (the
// profile functions read and write it), so it is kept as it is.
static bool no_zero(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] == 0) return false;
    return true;
}

uint32_t wv_ini_parse(const void* data, size_t size, wv_ini* out) {
    *out = wv_ini{};
    const auto* b = static_cast<const uint8_t*>(data);
    if (size > k_max_file) return WV_ERR_SETTINGS_UNREADABLE;
    if (size == 0) return 0;
    char16_t* text = nullptr;
    size_t units = 0;
    uint32_t why = 0;
    const bool le = size >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = size >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (le || be) {
        if (size % 2) return WV_ERR_SETTINGS_UNREADABLE;
        units = (size - 2) / 2;
        text = static_cast<char16_t*>(wv::mem_alloc_zero((units + 1) * sizeof(char16_t)));
        if (!text) return os::error_not_enough_memory;
        for (size_t i = 0; i < units; ++i) {
            const uint8_t x = b[2 + 2 * i], y = b[3 + 2 * i];
            text[i] = le ? char16_t(x | (y << 8)) : char16_t((x << 8) | y);
        }
        if (!no_zero(text, units)) why = WV_ERR_SETTINGS_UNREADABLE;
    } else {
        size_t skip = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
        const char* bytes = reinterpret_cast<const char*>(b + skip);
        const size_t n = size - skip;
        for (size_t i = 0; i < n; ++i)
            if (bytes[i] == 0) return WV_ERR_SETTINGS_UNREADABLE;
        text = static_cast<char16_t*>(wv::mem_alloc_zero((n + 1) * sizeof(char16_t)));
        if (!text) return os::error_not_enough_memory;
        if (n == 0) {
            units = 0;
        } else if (wv::utf8_to_utf16(bytes, n, text, n + 1)) {
            units = wv::str_len(text);
        } else if (skip == 0 && n < 0x7FFFFFFF) {
            // Without a mark, text that is not UTF-8 was written in the ANSI
            // code page, as the profile functions write it; bytes that are
            // not valid there make the file unreadable, not guessed at.
            const int32_t got = os::multi_byte_to_wide_char(os::cp_acp, os::mb_err_invalid_chars,
                                                            bytes, int32_t(n), text, int32_t(n));
            if (got <= 0)
                why = WV_ERR_SETTINGS_UNREADABLE;
            else
                units = size_t(got);
        } else {
            why = WV_ERR_SETTINGS_UNREADABLE;
        }
    }
    if (!why) why = split_lines(text, units, out);
    wv::mem_free(text);
    if (why) wv_ini_free(out);
    return why;
}

uint32_t wv_ini_read(const char16_t* file, wv_ini* out) {
    *out = wv_ini{};
    if (!file || !file[0]) return os::error_invalid_parameter;
    os::handle h = os::create_file(
        file, os::generic_read, os::file_share_read | os::file_share_write | os::file_share_delete,
        os::open_existing, os::file_attribute_normal);
    if (h == os::invalid_handle) {
        const uint32_t e = os::get_last_error();
        return e == os::error_file_not_found ? 0 : e;
    }
    uint64_t size = 0;
    if (!os::get_file_size_ex(h, &size)) {
        const uint32_t e = os::get_last_error();
        os::close_handle(h);
        return e;
    }
    if (size > k_max_file) {
        os::close_handle(h);
        return WV_ERR_SETTINGS_UNREADABLE;
    }
    auto* bytes = static_cast<uint8_t*>(wv::mem_alloc_zero(size_t(size) + 1));
    if (!bytes) {
        os::close_handle(h);
        return os::error_not_enough_memory;
    }
    uint64_t got = 0;
    uint32_t why = 0;
    while (got < size) {
        const uint64_t left = size - got;
        uint32_t n = 0;
        if (!os::read_file(h, bytes + got, left > (1u << 20) ? (1u << 20) : uint32_t(left), &n)) {
            why = os::get_last_error();
            break;
        }
        if (n == 0) break; // shorter than it said: what is there is the file
        got += n;
    }
    os::close_handle(h);
    if (!why) why = wv_ini_parse(bytes, size_t(got), out);
    wv::mem_free(bytes);
    return why;
}

// ----------------------------------------------------------------- values --

static bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The white space the profile functions trim from a value's ends.
static bool is_white(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool wv_ini_key_value(const char16_t* line, const char16_t** key, size_t* key_len,
                      const char16_t** value) {
    size_t b = 0;
    while (is_blank(line[b])) ++b;
    if (line[b] == u'[' || line[b] == u';' || line[b] == 0) return false;
    const char16_t* eq = wv::str_chr(line + b, u'=');
    if (!eq) return false;
    size_t e = size_t(eq - line);
    while (e > b && is_blank(line[e - 1])) --e;
    if (e == b) return false;
    *key = line + b;
    *key_len = e - b;
    *value = eq + 1;
    return true;
}

bool wv_ini_value_text(const char16_t* raw, char16_t* out, size_t cap) {
    size_t b = 0, e = wv::str_len(raw);
    while (b < e && is_white(raw[b])) ++b;
    while (e > b && is_white(raw[e - 1])) --e;
    if (e - b >= 2 && (raw[b] == u'"' || raw[b] == u'\'') && raw[e - 1] == raw[b]) {
        ++b;
        --e;
    }
    if (e - b + 1 > cap) {
        if (cap) out[0] = 0;
        return false;
    }
    for (size_t i = b; i < e; ++i) out[i - b] = raw[i];
    out[e - b] = 0;
    return true;
}

bool wv_ini_format_line(char16_t* out, size_t cap, const char16_t* key, const char16_t* value) {
    const size_t n = wv::str_len(value);
    // A value whose ends would be trimmed, or that is quoted itself, goes in
    // one more pair of quotes, which the reader takes off again.
    const bool quote =
        n > 0 && (is_white(value[0]) || is_white(value[n - 1]) ||
                  ((value[0] == u'"' || value[0] == u'\'') && value[n - 1] == value[0]));
    return quote ? wv::format(out, cap, u"%s=\"%s\"", key, value)
                 : wv::format(out, cap, u"%s=%s", key, value);
}

// --------------------------------------------------------------- sections --

// The name of a section header line, or false for any other line.
static bool header_name(const char16_t* line, const char16_t** name, size_t* len) {
    size_t b = 0;
    while (is_blank(line[b])) ++b;
    if (line[b] != u'[') return false;
    const char16_t* close = wv::str_chr(line + b + 1, u']');
    if (!close) return false;
    *name = line + b + 1;
    *len = size_t(close - *name);
    return true;
}

static bool same_name(const char16_t* a, size_t n, const char16_t* b) {
    for (size_t i = 0; i < n; ++i)
        if (!b[i] || wv::fold_ascii(a[i]) != wv::fold_ascii(b[i])) return false;
    return b[n] == 0;
}

void wv_ini_section_lines(const wv_ini* ini, const char16_t* section,
                          void (*visit)(uint32_t index, const char16_t* line, void* user),
                          void* user) {
    bool in = false;
    for (uint32_t i = 0; i < ini->count; ++i) {
        const char16_t* name;
        size_t len;
        if (header_name(ini->lines[i], &name, &len)) {
            in = same_name(name, len, section);
            continue;
        }
        if (in) visit(i, ini->lines[i], user);
    }
}

static void remove_line(wv_ini* ini, uint32_t at) {
    wv::mem_free(ini->lines[at]);
    for (uint32_t i = at; i + 1 < ini->count; ++i) ini->lines[i] = ini->lines[i + 1];
    --ini->count;
}

uint32_t wv_ini_replace(wv_ini* ini, const char16_t* section,
                        bool (*take)(const char16_t* line, void* user), void* user,
                        const char16_t* const* add, uint32_t add_count) {
    uint32_t insert_at = UINT32_MAX; // where the first removed line was
    uint32_t first_end = UINT32_MAX; // the end of the section's first occurrence
    uint32_t first_header = UINT32_MAX;
    bool in = false;
    for (uint32_t i = 0; i < ini->count;) {
        const char16_t* name;
        size_t len;
        if (header_name(ini->lines[i], &name, &len)) {
            if (in && first_end == UINT32_MAX) first_end = i;
            in = same_name(name, len, section);
            if (in && first_header == UINT32_MAX) first_header = i;
            ++i;
            continue;
        }
        if (in && take && take(ini->lines[i], user)) {
            if (insert_at == UINT32_MAX) insert_at = i;
            remove_line(ini, i);
            continue;
        }
        ++i;
    }
    if (first_header != UINT32_MAX && first_end == UINT32_MAX) first_end = ini->count;
    if (add_count == 0) {
        // A header left over nothing goes too.
        if (first_header != UINT32_MAX) {
            for (uint32_t i = ini->count; i-- > 0;) {
                const char16_t* name;
                size_t len;
                if (!header_name(ini->lines[i], &name, &len) || !same_name(name, len, section))
                    continue;
                const bool empty =
                    i + 1 >= ini->count || header_name(ini->lines[i + 1], &name, &len);
                if (empty) remove_line(ini, i);
            }
        }
        return 0;
    }
    uint32_t at = insert_at;
    if (at == UINT32_MAX) at = first_end;
    if (at == UINT32_MAX) {
        char16_t header[300];
        if (!wv::format(header, 300, u"[%s]", section)) return os::error_invalid_parameter;
        if (uint32_t why = wv_ini_append(ini, header)) return why;
        at = ini->count;
    }
    for (uint32_t k = 0; k < add_count; ++k)
        if (uint32_t why = insert_line(ini, at + k, add[k], wv::str_len(add[k]))) return why;
    return 0;
}

// ------------------------------------------------------------- the change --

static bool write_all(os::handle h, const void* data, uint32_t bytes) {
    uint32_t written = 0;
    return os::write_file(h, data, bytes, &written) && written == bytes;
}

// The file's bytes: UTF-16LE with a byte-order mark, lines ended by CR LF.
static uint8_t* serialise(const wv_ini* ini, size_t* size) {
    size_t units = 1;
    for (uint32_t i = 0; i < ini->count; ++i) units += wv::str_len(ini->lines[i]) + 2;
    auto* b = static_cast<uint8_t*>(wv::mem_alloc_zero(units * 2));
    if (!b) return nullptr;
    size_t at = 0;
    auto unit = [&](char16_t c) {
        b[at++] = uint8_t(c & 0xFF);
        b[at++] = uint8_t(c >> 8);
    };
    unit(0xFEFF);
    for (uint32_t i = 0; i < ini->count; ++i) {
        for (const char16_t* p = ini->lines[i]; *p; ++p) unit(*p);
        unit(u'\r');
        unit(u'\n');
    }
    *size = at;
    return b;
}

static uint32_t write_file_whole(const char16_t* path, const uint8_t* bytes, size_t size) {
    os::handle h =
        os::create_file(path, os::generic_write, 0, os::create_always, os::file_attribute_normal);
    if (h == os::invalid_handle) return os::get_last_error();
    uint32_t why = 0;
    for (size_t at = 0; !why && at < size;) {
        const size_t chunk = size - at > (1u << 20) ? (1u << 20) : size - at;
        if (!write_all(h, bytes + at, uint32_t(chunk))) why = os::get_last_error();
        at += chunk;
    }
    // The rename must not make a file visible whose contents are not on disk.
    if (!why && !os::flush_file_buffers(h)) why = os::get_last_error();
    os::close_handle(h);
    if (why) os::delete_file(path);
    return why;
}

static bool with_suffix(char16_t* out, const char16_t* file, const char16_t* suffix) {
    return wv::str_copy(out, k_path, file) && wv::str_append(out, k_path, suffix);
}

// Waits for the lock file. It is opened without sharing and deleted when its
// handle closes, also when its holder ends without closing it.
static uint32_t take_lock(const char16_t* file, os::handle* out) {
    char16_t lock[k_path];
    if (!with_suffix(lock, file, u".lock")) return os::error_filename_exced_range;
    const uint32_t start = os::get_tick_count();
    for (;;) {
        os::handle h =
            os::create_file(lock, os::generic_read | os::generic_write, 0, os::open_always,
                            os::file_attribute_hidden | os::file_flag_delete_on_close);
        if (h != os::invalid_handle) {
            *out = h;
            return 0;
        }
        const uint32_t e = os::get_last_error();
        // Held: a sharing violation, or access denied while its holder's
        // delete is pending. Denied with no lock file there: no right to
        // create one, which waiting will not change.
        const bool held = e == os::error_sharing_violation ||
                          (e == os::error_access_denied &&
                           os::get_file_attributes(lock) != os::invalid_file_attributes);
        if (!held) return e;
        if (os::get_tick_count() - start >= WV_SETTINGS_LOCK_WAIT_MS) return WV_ERR_SETTINGS_BUSY;
        os::sleep(k_lock_poll_ms);
    }
}

uint32_t wv_settings_replace(const char16_t* tmp, const char16_t* file) {
    const uint32_t start = os::get_tick_count();
    for (;;) {
        if (os::move_file_ex(tmp, file, os::movefile_replace_existing | os::movefile_write_through))
            return 0;
        const uint32_t e = os::get_last_error();
        const bool held = e == os::error_access_denied || e == os::error_sharing_violation;
        if (!held || os::get_tick_count() - start >= WV_SETTINGS_REPLACE_WAIT_MS) return e;
        os::sleep(k_lock_poll_ms);
    }
}

uint32_t wv_settings_edit(const char16_t* file, bool (*change)(wv_ini* ini, void* user),
                          void* user) {
    if (!file || !file[0] || !change) return os::error_invalid_parameter;
    char16_t tmp[k_path];
    if (!with_suffix(tmp, file, u".tmp")) return os::error_filename_exced_range;
    os::handle lock = os::invalid_handle;
    if (uint32_t why = take_lock(file, &lock)) return why;
    wv_ini ini{};
    // A file that cannot be read whole is never replaced: what Welvo would
    // write would lose what it could not read.
    uint32_t why = wv_ini_read(file, &ini);
    if (!why && change(&ini, user)) {
        size_t size = 0;
        uint8_t* bytes = serialise(&ini, &size);
        if (!bytes) why = os::error_not_enough_memory;
        if (!why) why = write_file_whole(tmp, bytes, size);
        wv::mem_free(bytes);
        if (!why) {
            why = wv_settings_replace(tmp, file);
            if (why) os::delete_file(tmp);
        }
    }
    wv_ini_free(&ini);
    os::close_handle(lock);
    return why;
}
