// The journal of a running clean, and the settling of the journals of runs
// that ended first. The format and the rules are in journal.h.
#include "clean/journal.h"

#include <new>
#include <utility>

#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "clean/guard.h"
#include "fs/fs.h"
#include "os/own.h"
#include "places/places.h"

// A byte-order mark, then the line that says what the file is.
static constexpr char16_t k_header[] = u"\xFEFF"
                                       u"Welvo clean journal 1\n";
static constexpr uint32_t k_header_bytes = (sizeof k_header / sizeof k_header[0] - 1) * 2;

// A journal larger than this is not one a run of Welvo wrote (it never holds
// more than one request's lines and those of its kept guards): left alone.
static constexpr uint64_t k_most_bytes = 64ull << 20;

void wv_journal_set_folder(const char16_t* folder) {
    wv_places_set_data_folder(folder);
}

uint32_t wv_journal_folder(char16_t* out, uint32_t cap) {
    return wv_places_data_folder(out, cap);
}

// Writes all of `bytes` at the handle's position. 0, or why not.
static uint32_t write_all(os::handle h, const void* data, uint32_t bytes) {
    uint32_t written = 0;
    if (!os::write_file(h, data, bytes, &written)) return os::get_last_error();
    return written == bytes ? 0 : os::error_disk_full;
}

// "<n>" in decimal at `out`; the units written.
static size_t put_number(char16_t* out, uint64_t n) {
    char16_t digits[20];
    size_t k = 0;
    do {
        digits[k++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n);
    for (size_t i = 0; i < k; ++i) out[i] = digits[k - 1 - i];
    return k;
}

static size_t put_text(char16_t* out, const char16_t* s) {
    size_t n = 0;
    for (; s[n]; ++n) out[n] = s[n];
    return n;
}

// One guard's line, "+<id>\t<links>\t<file>\t<path>\t<guard>\n", at `out`;
// the units written. At most line_units(...) of them.
static size_t line_units(const char16_t* path, const char16_t* guard) {
    return 1 + 10 + 1 + 10 + 1 + 20 + 1 + wv::str_len(path) + 1 + wv::str_len(guard) + 1;
}
static size_t put_line(char16_t* out, uint32_t id, uint32_t links, uint64_t file,
                       const char16_t* path, const char16_t* guard) {
    size_t at = 0;
    out[at++] = u'+';
    at += put_number(out + at, id);
    out[at++] = u'\t';
    at += put_number(out + at, links);
    out[at++] = u'\t';
    at += put_number(out + at, file);
    out[at++] = u'\t';
    at += put_text(out + at, path);
    out[at++] = u'\t';
    at += put_text(out + at, guard);
    out[at++] = u'\n';
    return at;
}

// ------------------------------------------------------------- the run --

struct wv_journal {
    os::own_handle file; // held without sharing while the run lasts
    uint32_t next_id = 1;
    uint32_t kept = 0;  // guards recorded and not settled
    uint32_t error = 0; // once writing failed, the journal takes nothing more
};

wv_journal* wv_journal_new() {
    void* mem = wv::mem_alloc_zero(sizeof(wv_journal));
    return mem ? new (mem) wv_journal() : nullptr;
}

void wv_journal_free(wv_journal* j) {
    if (!j) return;
    // Gone once every guard is settled; otherwise left, closed, for the
    // next start.
    if (j->file && j->kept == 0) os::set_file_delete_disposition(j->file.get(), true);
    j->~wv_journal();
    wv::mem_free(j);
}

uint32_t wv_journal_kept(const wv_journal* j) {
    return j ? j->kept : 0;
}

// The run's file: a new name in the folder, made now.
static uint32_t open_file(wv_journal* j) {
    char16_t folder[wv::path_cap];
    if (uint32_t why = wv_journal_folder(folder, wv::path_cap)) return why;
    if (!os::create_directory(folder) && os::get_last_error() != os::error_already_exists)
        return os::get_last_error();
    // The time in hexadecimal, and a number for runs that start in the same
    // instant.
    char16_t stamp[17];
    uint64_t now = os::get_system_time_as_file_time();
    for (int i = 15; i >= 0; --i, now >>= 4) {
        const uint32_t d = uint32_t(now & 0xF);
        stamp[i] = char16_t(d < 10 ? u'0' + d : u'a' + d - 10);
    }
    stamp[16] = 0;
    for (uint32_t n = 0; n < 1000; ++n) {
        char16_t name[64], path[wv::path_cap];
        wv::format(name, 64, u"clean-%s-%u.journal", stamp, n);
        if (!wv_path_join(path, wv::path_cap, folder, name)) return os::error_filename_exced_range;
        // No sharing: a start of either program, which settles what no run
        // holds, cannot open it while this run lasts.
        os::own_handle h(os::create_file(path, os::generic_write | os::delete_access, 0,
                                         os::create_new, os::file_attribute_normal));
        if (!h) {
            const uint32_t code = os::get_last_error();
            if (code == os::error_file_exists || code == os::error_already_exists) continue;
            return code;
        }
        if (uint32_t why = write_all(h.get(), k_header, k_header_bytes)) {
            os::set_file_delete_disposition(h.get(), true);
            return why;
        }
        j->file = std::move(h);
        return 0;
    }
    return os::error_file_exists;
}

uint32_t wv_journal_record(wv_journal* j, const wv_journal_guard* guards, uint32_t count,
                           uint32_t* first_id) {
    if (!j || !first_id || (count && !guards)) return os::error_invalid_parameter;
    if (j->error) return j->error;
    if (count == 0) {
        *first_id = j->next_id;
        return 0;
    }
    if (!j->file) {
        if (uint32_t why = open_file(j)) return j->error = why;
    }
    size_t units = 0;
    for (uint32_t i = 0; i < count; ++i) units += line_units(guards[i].path, guards[i].guard);
    auto* text = static_cast<char16_t*>(wv::mem_alloc_zero(units * sizeof(char16_t)));
    if (!text) return os::error_not_enough_memory;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
        at += put_line(text + at, j->next_id + i, guards[i].links, guards[i].file, guards[i].path,
                       guards[i].guard);
    // A write cut short would leave a line half written before the next:
    // after a failure the journal takes nothing more.
    const uint32_t why = write_all(j->file.get(), text, uint32_t(at * sizeof(char16_t)));
    wv::mem_free(text);
    if (why) return j->error = why;
    *first_id = j->next_id;
    j->next_id += count;
    j->kept += count;
    return 0;
}

uint32_t wv_journal_settle(wv_journal* j, const uint32_t* ids, uint32_t count) {
    if (!j || (count && !ids)) return os::error_invalid_parameter;
    if (j->error) return j->error;
    if (!j->file) return 0;
    j->kept = j->kept >= count ? j->kept - count : 0;
    if (j->kept == 0) {
        // Nothing of the run is left to settle: back to the first line.
        uint64_t at = 0;
        if (!os::set_file_pointer_ex(j->file.get(), k_header_bytes, os::file_begin, &at) ||
            !os::set_end_of_file(j->file.get()))
            return j->error = os::get_last_error();
        return 0;
    }
    if (count == 0) return 0;
    auto* text = static_cast<char16_t*>(wv::mem_alloc_zero(size_t(count) * 12 * sizeof(char16_t)));
    if (!text) return os::error_not_enough_memory;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        text[at++] = u'-';
        at += put_number(text + at, ids[i]);
        text[at++] = u'\n';
    }
    const uint32_t why = write_all(j->file.get(), text, uint32_t(at * sizeof(char16_t)));
    wv::mem_free(text);
    if (why) j->error = why;
    return why;
}

// ------------------------------------------------------------ at start --

namespace {

struct line {
    uint32_t id;
    uint32_t links;
    uint64_t file;
    const char16_t* path;
    const char16_t* guard;
    bool settled;
};

// Reads a decimal number that fills the field. False for anything else.
bool read_number64(const char16_t* s, uint64_t* out) {
    if (!*s) return false;
    uint64_t v = 0;
    for (; *s; ++s) {
        if (*s < u'0' || *s > u'9') return false;
        const uint64_t d = uint64_t(*s - u'0');
        if (v > (~uint64_t(0) - d) / 10) return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}
bool read_number(const char16_t* s, uint32_t* out) {
    uint64_t v = 0;
    if (!read_number64(s, &v) || v > 0xFFFFFFFFu) return false;
    *out = uint32_t(v);
    return true;
}

// Splits a line at its tabs into at most `cap` fields (the line is cut up
// in place). The number of fields.
uint32_t split(char16_t* s, char16_t** fields, uint32_t cap) {
    uint32_t n = 0;
    fields[n++] = s;
    for (; *s; ++s)
        if (*s == u'\t') {
            if (n == cap) return cap + 1;
            *s = 0;
            fields[n++] = s + 1;
        }
    return n;
}

// The guard is one this engine would have made for the path (so in the
// path's folder), and the path one it would have recycled, as a run writes
// it: full, in its normal form, outside the protected places.
bool plausible(const line& l) {
    const size_t len = wv::str_len(l.path);
    if (len == 0 || len >= 260 || l.links == 0 || wv_blacklist_match(l.path)) return false;
    char16_t normal[wv::path_cap];
    if (!wv_path_is_normal(l.path) || !wv_path_normalize(l.path, normal, wv::path_cap) ||
        !wv_path_is_full(normal))
        return false;
    char16_t expected[300];
    for (uint32_t which = 0; which < WV_GUARD_NAMES; ++which)
        if (wv_guard_name(l.path, which, expected, 300) && wv::str_equal(expected, l.guard))
            return true;
    return false;
}

// A journal's text, cut up in place: its unsettled lines in id order, and
// how many lines could not be read. False when the text does not start as
// a journal does.
struct parsed {
    line* lines = nullptr;
    uint32_t count = 0;
    uint32_t unreadable = 0;
};
bool parse(char16_t* text, size_t units, parsed* out) {
    const size_t header_units = k_header_bytes / 2;
    for (size_t i = 0; i < header_units && i < units; ++i)
        if (text[i] != k_header[i]) return false;
    if (units < header_units) return true; // the header itself cut short: no line was written
    uint32_t plus = 0;
    for (size_t i = header_units; i < units; ++i)
        if (text[i] == u'+' && text[i - 1] == u'\n') ++plus;
    auto* lines = static_cast<line*>(wv::mem_alloc_zero(sizeof(line) * (plus ? plus : 1)));
    if (!lines) return false;
    uint32_t n = 0, bad = 0;
    for (size_t at = header_units; at < units;) {
        size_t end = at;
        while (end < units && text[end] != u'\n') ++end;
        if (end == units) {
            ++bad; // cut short: never read as a line, whatever it would have said
            break;
        }
        text[end] = 0;
        char16_t* s = text + at;
        at = end + 1;
        char16_t* f[5];
        uint32_t id = 0;
        if (s[0] == u'+' && n < plus && split(s + 1, f, 5) == 5 && read_number(f[0], &id) &&
            read_number(f[1], &lines[n].links) && read_number64(f[2], &lines[n].file) &&
            (n == 0 || id > lines[n - 1].id)) {
            lines[n].id = id;
            lines[n].path = f[3];
            lines[n].guard = f[4];
            ++n;
        } else if (s[0] == u'-' && read_number(s + 1, &id)) {
            uint32_t lo = 0, hi = n;
            while (lo < hi) {
                const uint32_t mid = (lo + hi) / 2;
                if (lines[mid].id < id)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo < n && lines[lo].id == id) lines[lo].settled = true;
        } else {
            ++bad;
        }
    }
    out->lines = lines;
    out->count = n;
    out->unreadable = bad;
    return true;
}

// The text of the guards still to settle.
char16_t* unsettled_text(const parsed& p, size_t* units) {
    size_t len = 0;
    for (uint32_t i = 0; i < p.count; ++i)
        if (!p.lines[i].settled) len += line_units(p.lines[i].path, p.lines[i].guard);
    auto* out = static_cast<char16_t*>(wv::mem_alloc_zero((len ? len : 1) * sizeof(char16_t)));
    size_t k = 0;
    for (uint32_t i = 0; out && i < p.count; ++i)
        if (!p.lines[i].settled)
            k += put_line(out + k, p.lines[i].id, p.lines[i].links, p.lines[i].file,
                          p.lines[i].path, p.lines[i].guard);
    *units = k;
    return out;
}

// The guards still to settle of a journal kept aside, in a journal of their
// own, so that later starts go on trying them. 0, or why not.
uint32_t carry_over(const parsed& p) {
    size_t units = 0;
    char16_t* text = unsettled_text(p, &units);
    if (!text) return os::error_not_enough_memory;
    uint32_t why = 0;
    if (units) {
        wv_journal j;
        why = open_file(&j);
        if (!why) why = write_all(j.file.get(), text, uint32_t(units * sizeof(char16_t)));
        if (why && j.file) os::set_file_delete_disposition(j.file.get(), true);
    }
    wv::mem_free(text);
    return why;
}

// Renames a journal so that no start reads it again ("....journal.aside",
// numbered when taken). 0 with its new name, or why not.
uint32_t keep_aside(const char16_t* path, char16_t* aside, uint32_t cap) {
    for (uint32_t n = 1; n < 100; ++n) {
        char16_t suffix[32];
        wv::format(suffix, 32, n == 1 ? u".aside" : u".aside-%u", n);
        if (!wv::str_copy(aside, cap, path) || !wv::str_append(aside, cap, suffix))
            return os::error_filename_exced_range;
        if (os::move_file(path, aside)) return 0;
        const uint32_t code = os::get_last_error();
        if (code != os::error_already_exists && code != os::error_file_exists) return code;
    }
    return os::error_file_exists;
}

// Settles one journal that no run holds.
void settle_journal(const char16_t* path, wv_recovery* r) {
    os::own_handle h(os::create_file(path, os::generic_read | os::generic_write | os::delete_access,
                                     0, os::open_existing, os::file_attribute_normal));
    if (!h) {
        if (os::get_last_error() == os::error_sharing_violation) ++r->held; // a run holds it
        return;
    }
    uint64_t size = 0;
    if (!os::get_file_size_ex(h.get(), &size)) return; // tried again next time
    parsed p;
    uint32_t refused = 0;
    char16_t* text = nullptr;
    // Larger than a run ever writes, or not a journal at all: read as
    // nothing, kept aside whole.
    bool journal = size <= k_most_bytes;
    if (journal) {
        const size_t units = size_t(size / 2);
        text = static_cast<char16_t*>(wv::mem_alloc_zero((units + 1) * sizeof(char16_t)));
        if (!text) return;
        uint32_t got = 0;
        if (!os::read_file(h.get(), text, uint32_t(units * 2), &got) || got != units * 2) {
            wv::mem_free(text);
            return; // tried again next time
        }
        journal = parse(text, units, &p);
        if (journal && size % 2) ++p.unreadable; // half a character at its end
    }
    if (!journal) p.unreadable = 1;
    if (journal) ++r->journals;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < p.count; ++i) {
        line& l = p.lines[i];
        if (l.settled) continue;
        l.settled = true;
        if (!plausible(l)) {
            ++refused;
            continue;
        }
        const wv_guard_end end = wv_guard_settle(l.path, l.guard, l.links, l.file, true);
        if (end.fate == wv_guard_fate::refused) {
            ++refused;
            continue;
        }
        if (end.guard_left) {
            l.settled = false;
            ++kept;
            continue;
        }
        if (end.fate == wv_guard_fate::put_back) {
            if (r->put_back++ == 0) wv::str_copy(r->put_back_to, wv::path_cap, l.path);
        }
        if (end.dropped) ++r->dropped;
    }
    r->kept += kept;
    if (refused == 0 && p.unreadable == 0) {
        if (kept == 0) {
            os::set_file_delete_disposition(h.get(), true); // goes as it closes
        } else {
            // Only the lines of the guards kept stay, for the next start.
            size_t units = 0;
            char16_t* out = unsettled_text(p, &units);
            uint64_t at = 0;
            if (out && os::set_file_pointer_ex(h.get(), k_header_bytes, os::file_begin, &at) &&
                os::set_end_of_file(h.get()))
                write_all(h.get(), out, uint32_t(units * sizeof(char16_t)));
            wv::mem_free(out);
        }
    } else if (carry_over(p) == 0) {
        // Something in it is no line of Welvo's: it is kept as it is, out of
        // the way, and told once. Unless its guards still to settle went on
        // in a journal of their own, it stays for the next start instead.
        h.reset();
        char16_t aside[wv::path_cap];
        if (keep_aside(path, aside, wv::path_cap) == 0) {
            if (r->set_aside++ == 0) wv::str_copy(r->aside, wv::path_cap, aside);
            r->refused += refused;
            r->unreadable += p.unreadable;
        }
    }
    wv::mem_free(p.lines);
    wv::mem_free(text);
}

// "clean-....journal", in any letter case.
bool journal_name(const char16_t* name) {
    const size_t n = wv::str_len(name);
    static const char16_t prefix[] = u"clean-", suffix[] = u".journal";
    if (n < 6 + 8) return false;
    for (size_t i = 0; i < 6; ++i)
        if (wv::fold_ascii(name[i]) != prefix[i]) return false;
    for (size_t i = 0; i < 8; ++i)
        if (wv::fold_ascii(name[n - 8 + i]) != suffix[i]) return false;
    return true;
}

} // namespace

uint32_t wv_clean_recover(wv_recovery* out) {
    char16_t folder[wv::path_cap], pattern[wv::path_cap];
    if (uint32_t why = wv_journal_folder(folder, wv::path_cap)) return why;
    if (!wv_path_join(pattern, wv::path_cap, folder, u"*")) return os::error_filename_exced_range;
    // The names first: settling deletes journals from the folder being listed.
    char16_t* names = nullptr;
    size_t used = 0;
    os::find_data fd;
    {
        os::own_find find(os::find_first_file(pattern, &fd));
        if (!find) {
            const uint32_t code = os::get_last_error();
            if (code != os::error_file_not_found && code != os::error_path_not_found) return code;
        } else {
            do {
                if ((fd.attributes & os::file_attribute_directory) || !journal_name(fd.name))
                    continue;
                const size_t len = wv::str_len(fd.name) + 1;
                auto* grown = static_cast<char16_t*>(
                    wv::mem_realloc(names, (used + len + 1) * sizeof(char16_t)));
                if (!grown) break;
                names = grown;
                wv::str_copy(names + used, len, fd.name);
                used += len;
                names[used] = 0;
            } while (os::find_next_file(find.get(), &fd));
        }
    }
    wv_recovery r{};
    for (size_t at = 0; names && names[at]; at += wv::str_len(names + at) + 1) {
        char16_t path[wv::path_cap];
        if (wv_path_join(path, wv::path_cap, folder, names + at)) settle_journal(path, &r);
    }
    wv::mem_free(names);
    if (out) *out = r;
    return 0;
}
