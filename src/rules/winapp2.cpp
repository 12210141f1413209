// The reader of winapp2.ini files: bytes in, entries and reports out.
//
// Written from the format's public description of its keys and flags:
// https://github.com/MoscaDotTo/Winapp2/blob/master/CONTRIBUTING.md ("Key syntax
// reference", "Environment variables", "Keys not accepted in contributions")
// and, for DetectOS and how detection keys combine,
// https://github.com/MoscaDotTo/Winapp2/blob/master/winapp2ool/modules/trim/README.md
//
// Where the description is silent, this reader decides, always towards doing
// less:
// - Key names and flags are read in any ASCII case; the number after
//   Detect, DetectFile, FileKey, ExcludeKey and RegKey may be left out.
// - A FileKey needs its mask field; a third field is RECURSE or REMOVESELF
//   (which descends too) or empty. Masks are ';'-separated names with '*' and
//   '?', never a path; an empty mask between two ';' is dropped.
// - An ExcludeKey is FILE|folder|masks or PATH|folder|masks; FILE|folder\name
//   and PATH|folder (every file) are read too; REG exclusions concern
//   registry rules, which are never run, and are passed over. An exclusion
//   Welvo cannot read keeps the whole entry from being offered, since its
//   file rules would then take what the exclusion was meant to save.
// - A detection line Welvo cannot read makes the entry undetected, never
//   "always on"; so does a key Welvo does not know (SpecialDetect and the
//   like). Detect roots are HKCU, HKLM and HKCR (the merged view of the two
//   Classes keys) in their short or long names; HKU and HKCC are reported as
//   not supported and never match.
// - DetectOS is "min|max" with either side empty, each "major" or
//   "major.minor"; a range that cannot be read makes the entry undetected.
// - Paths must be absolute once their variables are resolved; ".." and ".",
//   a segment ending in a dot or a space (Windows drops those, so they could
//   name another folder), ':' beyond the drive and a wildcard in the drive
//   are refused, and so is a character that shows as nothing or as a plain
//   space (U+FEFF, U+200B, U+00A0 ...), which would make a path look like
//   another. A variable the format does not know, or a stray '%', is
//   reported; one without a value on this machine skips the rule.
// - A section name is kept exactly as written between the first '[' and the
//   last ']'; a repeated name is reported and its keys are ignored, as are
//   the keys after a header that cannot be read. A repeated text key keeps
//   its first value; a repeated number of a numbered key is reported, and
//   the repeat of a FileKey or a detection is left out.
// - Lines are split at LF with one CR before it dropped; a line that is not
//   valid text, holds a control character or is longer than 4,096 units is
//   reported and read no further, but it stays tied to its place: a header
//   still ends the entry above it, and a key line still costs its entry
//   what losing the key costs (an exclusion or a detection: the entry is not
//   offered; a warning: the entry is not offered either, since the user
//   would not see it).
#include <cstring>

#include "base/mem.h"
#include "base/text.h"
#include "os/os.h"
#include "rules/rules_internal.h"

using namespace wv::rules;

namespace {

constexpr uint32_t k_max_variants = 4;
constexpr uint32_t k_max_files = 1u << 20;
constexpr uint32_t k_detail = 255;
const char16_t k_empty[1] = {0};

} // namespace

struct wv::rules::chunk {
    chunk* next;
    size_t used, cap;
    char16_t data[1];
};

namespace {

// The numbered keys an entry has had, to report a number used twice: an
// open table whose used slots are listed, so that clearing it at the next
// header costs what the entry used.
struct number_set {
    uint64_t* slots = nullptr; // 0 free, else the key
    uint32_t* used = nullptr;  // the slots in use
    uint32_t cap = 0, count = 0;

    ~number_set() {
        wv::mem_free(slots);
        wv::mem_free(used);
    }
    void clear() {
        for (uint32_t i = 0; i < count; ++i) slots[used[i]] = 0;
        count = 0;
    }
    // False when the key was there already. Without memory for a larger
    // table the key is simply not remembered.
    bool add(uint64_t key) {
        if ((count + 1) * 2 > cap && !grow()) return true;
        uint32_t i = uint32_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (cap - 1);
        for (; slots[i]; i = (i + 1) & (cap - 1))
            if (slots[i] == key) return false;
        slots[i] = key;
        used[count++] = i;
        return true;
    }
    bool grow() {
        const uint32_t bigger = cap ? cap * 2 : 64;
        auto* s = static_cast<uint64_t*>(wv::mem_alloc_zero(sizeof(uint64_t) * bigger));
        auto* u = static_cast<uint32_t*>(wv::mem_alloc_zero(sizeof(uint32_t) * bigger));
        if (!s || !u) {
            wv::mem_free(s);
            wv::mem_free(u);
            return false;
        }
        const uint32_t old_cap = cap;
        uint64_t* old = slots;
        slots = s;
        wv::mem_free(used);
        used = u;
        cap = bigger;
        count = 0;
        for (uint32_t k = 0; k < old_cap; ++k)
            if (old[k]) add(old[k]);
        wv::mem_free(old);
        return true;
    }
};

struct reader {
    wv_rules* r;
    wv_rules_store* s;
    const wv_rules_env* env;
    bool oom;
    uint32_t line;
    uint32_t current; // entry in hand, or WV_RULES_NO_ENTRY
    bool skipping;    // keys after a header that was refused
    number_set numbers;
};

// ------------------------------------------------------------- storage --

void* take(reader& c, size_t bytes) {
    void* p = wv::mem_alloc_zero(bytes);
    if (!p) {
        c.oom = true;
        return nullptr;
    }
    c.r->bytes += bytes;
    return p;
}

// Grows an array to hold one more item; false (and oom) when it cannot.
template <class T> bool reserve(reader& c, T** array, uint32_t count, uint32_t* cap) {
    if (count < *cap) return true;
    uint32_t next = *cap ? *cap * 2 : 64;
    void* p = wv::mem_realloc(*array, size_t(next) * sizeof(T));
    if (!p) {
        c.oom = true;
        return false;
    }
    c.r->bytes += size_t(next - *cap) * sizeof(T);
    *array = static_cast<T*>(p);
    *cap = next;
    return true;
}

// Gives back what an array holds beyond its count.
template <class T> void shrink(wv_rules* r, T** array, uint32_t count, uint32_t* cap) {
    if (!*array || count == *cap) return;
    void* p = wv::mem_realloc(*array, size_t(count ? count : 1) * sizeof(T));
    if (!p) return; // the larger block stays, and stays counted
    r->bytes -= size_t(*cap) * sizeof(T);
    r->bytes += size_t(count ? count : 1) * sizeof(T);
    *array = static_cast<T*>(p);
    *cap = count ? count : 1;
}

// Texts live in chunks that never move, so the records point into them.
const char16_t* keep(reader& c, const char16_t* s, size_t n) {
    if (n == 0) return k_empty;
    chunk* ch = c.s->text;
    if (!ch || ch->cap - ch->used < n + 1) {
        size_t cap = n + 1 > 32768 ? n + 1 : 32768;
        ch = static_cast<chunk*>(take(c, sizeof(chunk) + cap * sizeof(char16_t)));
        if (!ch) return k_empty;
        ch->cap = cap;
        ch->next = c.s->text;
        c.s->text = ch;
    }
    char16_t* out = ch->data + ch->used;
    std::memcpy(out, s, n * sizeof(char16_t));
    out[n] = 0;
    ch->used += n + 1;
    return out;
}

void report(reader& c, uint32_t code, const char16_t* detail = nullptr, size_t dn = 0,
            const char16_t* reach = nullptr) {
    ++c.r->diag_total;
    if (c.current != WV_RULES_NO_ENTRY) ++c.s->entries[c.current].diag_count;
    if (c.r->diag_count >= WV_RULES_MAX_DIAGS) {
        if (c.current != WV_RULES_NO_ENTRY) --c.s->entries[c.current].diag_count;
        return;
    }
    if (!reserve(c, &c.s->diags, c.r->diag_count, &c.s->diag_cap)) return;
    wv_rules_diag& d = c.s->diags[c.r->diag_count++];
    d.line = c.line;
    d.code = code;
    d.entry = c.current;
    d.detail = detail ? keep(c, detail, dn < k_detail ? dn : k_detail) : k_empty;
    d.reach = reach ? keep(c, reach, wv::str_len(reach)) : k_empty;
}

wv_rules_entry* entry(reader& c) {
    return &c.s->entries[c.current];
}

// ------------------------------------------------------------- section index --

uint32_t hash_text(const char16_t* s, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= s[i];
        h *= 16777619u;
    }
    return h;
}

bool index_grow(reader& c) {
    uint32_t cap = c.s->index_cap ? c.s->index_cap * 2 : 1024;
    auto* fresh = static_cast<uint32_t*>(take(c, size_t(cap) * sizeof(uint32_t)));
    if (!fresh) return false;
    for (uint32_t i = 0; i < c.r->entry_count; ++i) {
        const wv_rules_entry& e = c.s->entries[i];
        uint32_t h = hash_text(e.section, wv::str_len(e.section)) & (cap - 1);
        while (fresh[h]) h = (h + 1) & (cap - 1);
        fresh[h] = i + 1;
    }
    if (c.s->index) {
        wv::mem_free(c.s->index);
        c.r->bytes -= size_t(c.s->index_cap) * sizeof(uint32_t);
    }
    c.s->index = fresh;
    c.s->index_cap = cap;
    return true;
}

uint32_t index_find(const wv_rules_store* s, const char16_t* name, size_t n) {
    if (!s->index) return WV_RULES_NO_ENTRY;
    uint32_t mask = s->index_cap - 1;
    for (uint32_t h = hash_text(name, n) & mask; s->index[h]; h = (h + 1) & mask) {
        const wv_rules_entry& e = s->entries[s->index[h] - 1];
        if (wv::str_len(e.section) == n && std::memcmp(e.section, name, n * 2) == 0)
            return s->index[h] - 1;
    }
    return WV_RULES_NO_ENTRY;
}

// ------------------------------------------------------------ small text --

bool is_blank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

void trim(const char16_t** s, size_t* n) {
    while (*n && is_blank((*s)[0])) {
        ++*s;
        --*n;
    }
    while (*n && is_blank((*s)[*n - 1])) --*n;
}

// A character that shows as nothing or as a plain space, so that a path or
// mask holding it looks like another: the default-ignorable code points
// (format characters such as U+FEFF and U+200B, fillers, variation
// selectors, the tag characters), the spaces other than U+0020 and the C1
// controls. Default-ignorable, as Unicode defines it:
// https://unicode.org/L2/L2002/02368-default-ignorable.html and the
// property Default_Ignorable_Code_Point,
// https://www.unicode.org/reports/tr44/#Default_Ignorable_Code_Point
bool invisible_unit(char16_t ch, char16_t next) {
    if (ch < 0x80) return false;
    if (ch <= 0x9F || ch == 0xA0 || ch == 0xAD || ch == 0x34F || ch == 0x61C) return true;
    if (ch == 0x115F || ch == 0x1160 || ch == 0x1680 || ch == 0x17B4 || ch == 0x17B5) return true;
    if (ch >= 0x180B && ch <= 0x180F) return true;
    if (ch >= 0x2000 && ch <= 0x200F) return true;
    if (ch >= 0x2028 && ch <= 0x202F) return true;
    if (ch >= 0x205F && ch <= 0x206F) return true;
    if (ch == 0x3000 || ch == 0x3164 || ch == 0xFEFF || ch == 0xFFA0) return true;
    if (ch >= 0xFE00 && ch <= 0xFE0F) return true;
    if (ch >= 0xFFF0 && ch <= 0xFFFD) return true;
    // U+1BCA0..U+1BCA3, U+1D173..U+1D17A and U+E0000..U+E0FFF, as
    // surrogate pairs.
    if (ch == 0xD82F) return next >= 0xDCA0 && next <= 0xDCA3;
    if (ch == 0xD834) return next >= 0xDD73 && next <= 0xDD7A;
    return ch >= 0xDB40 && ch <= 0xDB43;
}

bool has_invisible(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (invisible_unit(s[i], i + 1 < n ? s[i + 1] : 0)) return true;
    return false;
}

template <size_t N> bool word_is(const char16_t* s, size_t n, const char16_t (&word)[N]) {
    return equal_fold(s, n, word, N - 1);
}

// The key's name after `prefix`: empty, or a number of at most nine digits.
template <size_t N> bool numbered(const char16_t* key, size_t n, const char16_t (&prefix)[N]) {
    size_t pn = N - 1;
    if (n < pn || !equal_fold(key, pn, prefix, pn)) return false;
    if (n - pn > 9) return false;
    for (size_t i = pn; i < n; ++i)
        if (key[i] < u'0' || key[i] > u'9') return false;
    return true;
}

// Splits at '|' into at most `cap` trimmed fields; the count (cap + 1 when
// there are more).
struct field {
    const char16_t* p;
    size_t n;
};
uint32_t split_fields(const char16_t* s, size_t n, field* out, uint32_t cap) {
    uint32_t count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && s[i] != u'|') continue;
        if (count == cap) return cap + 1;
        field f{s + start, i - start};
        trim(&f.p, &f.n);
        out[count++] = f;
        start = i + 1;
    }
    return count;
}

// ------------------------------------------------------------- paths --

struct variants {
    char16_t path[k_max_variants][k_path];
    size_t len[k_max_variants];
    uint32_t count;
};

// Resolves the format's variables; every combination of the values of
// two-valued variables makes one path. 0, or the report code with the word
// at fault in *bad.
uint32_t resolve(const wv_rules_env* env, const char16_t* s, size_t n, variants* v, field* bad) {
    if (has_invisible(s, n)) {
        *bad = {s, n};
        return WV_RULES_INVISIBLE;
    }
    v->count = 1;
    v->len[0] = 0;
    size_t i = 0;
    while (i < n) {
        if (s[i] != u'%') {
            for (uint32_t k = 0; k < v->count; ++k) {
                if (v->len[k] + 1 >= k_path) return WV_RULES_PATH_TOO_LONG;
                v->path[k][v->len[k]++] = s[i];
            }
            ++i;
            continue;
        }
        size_t close = i + 1;
        while (close < n && s[close] != u'%') ++close;
        *bad = {s + i, (close < n ? close + 1 : n) - i};
        if (close >= n || close == i + 1) return WV_RULES_UNKNOWN_VARIABLE;
        const var* x = env ? find_var(env, s + i + 1, close - i - 1) : nullptr;
        if (!x) return WV_RULES_UNKNOWN_VARIABLE;
        if (x->count == 0) return WV_RULES_VARIABLE_WITHOUT_VALUE;
        if (v->count * x->count > k_max_variants) return WV_RULES_BAD_PATH;
        uint32_t before = v->count;
        for (uint32_t vi = x->count; vi-- > 0;) {
            for (uint32_t k = 0; k < before; ++k) {
                uint32_t to = vi * before + k;
                if (to != k) {
                    std::memcpy(v->path[to], v->path[k], v->len[k] * sizeof(char16_t));
                    v->len[to] = v->len[k];
                }
                size_t add = wv::str_len(x->value[vi]);
                if (v->len[to] + add >= k_path) return WV_RULES_PATH_TOO_LONG;
                std::memcpy(v->path[to] + v->len[to], x->value[vi], add * sizeof(char16_t));
                v->len[to] += add;
            }
        }
        v->count = before * x->count;
        i = close + 1;
    }
    *bad = {s, n};
    uint32_t out = 0;
    for (uint32_t k = 0; k < v->count; ++k) {
        v->path[k][v->len[k]] = 0;
        if (uint32_t code = normalize_path(v->path[k])) return code;
        v->len[k] = wv::str_len(v->path[k]);
        bool twin = false;
        for (uint32_t j = 0; j < out && !twin; ++j)
            twin = equal_fold(v->path[j], v->len[j], v->path[k], v->len[k]);
        if (twin) continue;
        if (out != k) {
            std::memcpy(v->path[out], v->path[k], (v->len[k] + 1) * sizeof(char16_t));
            v->len[out] = v->len[k];
        }
        ++out;
    }
    v->count = out;
    return 0;
}

// Masks, tidied into "a;b;c". 0 or the report code.
uint32_t tidy_masks(const char16_t* s, size_t n, char16_t* out, size_t* on, field* bad) {
    size_t w = 0, i = 0;
    while (i <= n) {
        size_t start = i;
        while (i < n && s[i] != u';') ++i;
        field m{s + start, i - start};
        trim(&m.p, &m.n);
        ++i;
        if (m.n == 0) continue;
        *bad = m;
        if (m.n > 255) return WV_RULES_BAD_MASK;
        if (has_invisible(m.p, m.n)) return WV_RULES_INVISIBLE;
        if ((m.n == 1 && m.p[0] == u'.') || (m.n == 2 && m.p[0] == u'.' && m.p[1] == u'.'))
            return WV_RULES_BAD_MASK;
        for (size_t k = 0; k < m.n; ++k) {
            char16_t ch = m.p[k];
            if (ch == u'\\' || ch == u'/' || ch == u':' || ch == u'<' || ch == u'>' || ch == u'"')
                return WV_RULES_BAD_MASK;
        }
        if (w + m.n + 1 >= k_path) return WV_RULES_BAD_MASK;
        if (w) out[w++] = u';';
        std::memcpy(out + w, m.p, m.n * sizeof(char16_t));
        w += m.n;
    }
    out[w] = 0;
    *on = w;
    *bad = {s, n};
    return w ? 0u : WV_RULES_BAD_MASK;
}

// ------------------------------------------------------------------- keys --

void file_key(reader& c, const char16_t* v, size_t n) {
    field f[4];
    uint32_t nf = split_fields(v, n, f, 3);
    if (nf < 2 || nf > 3) return report(c, WV_RULES_BAD_FIELDS, v, n);
    uint32_t flags = 0;
    if (nf == 3 && f[2].n) {
        if (word_is(f[2].p, f[2].n, u"RECURSE"))
            flags = WV_RULE_RECURSE;
        else if (word_is(f[2].p, f[2].n, u"REMOVESELF"))
            flags = WV_RULE_RECURSE | WV_RULE_REMOVESELF;
        else
            return report(c, WV_RULES_BAD_FLAG, f[2].p, f[2].n);
    }
    char16_t masks[k_path];
    size_t mn = 0;
    field bad;
    if (uint32_t code = tidy_masks(f[1].p, f[1].n, masks, &mn, &bad))
        return report(c, code, bad.p, bad.n);
    if (f[0].n == 0) return report(c, WV_RULES_EMPTY_VALUE);
    variants pv;
    if (uint32_t code = resolve(c.env, f[0].p, f[0].n, &pv, &bad))
        return report(c, code, bad.p, bad.n);
    bool recursive = (flags & WV_RULE_RECURSE) != 0;
    for (uint32_t k = 0; k < pv.count; ++k) {
        seg segs[512];
        const guard* g = reach(c.env, segs, split_segments(pv.path[k], segs, 512), recursive);
        if (g && g->kind == k_guard_protected) {
            // Never walked anyway: the rule alone is left out.
            return report(c, WV_RULES_PROTECTED_PLACE, pv.path[k], pv.len[k], g->path);
        }
        if (g) {
            entry(c)->flags |= WV_ENTRY_UNSAFE;
            char16_t root[4] = {pv.path[k][0], u':', u'\\', 0}; // "C:" is the root "C:\"
            return report(c, WV_RULES_UNSAFE, pv.path[k], pv.len[k],
                          g == &k_volume_root ? root : g->path);
        }
    }
    const char16_t* kept_masks = keep(c, masks, mn);
    for (uint32_t k = 0; k < pv.count; ++k) {
        if (c.s->file_count >= k_max_files) return report(c, WV_RULES_TOO_MANY_RULES);
        if (!reserve(c, &c.s->files, c.s->file_count, &c.s->file_cap)) return;
        wv_rules_file& r = c.s->files[c.s->file_count++];
        r.root = keep(c, pv.path[k], pv.len[k]);
        r.masks = kept_masks;
        r.flags = flags;
        r.line = c.line;
        ++entry(c)->file_count;
    }
}

void exclude_key(reader& c, const char16_t* v, size_t n) {
    field f[4];
    uint32_t nf = split_fields(v, n, f, 3);
    auto refuse = [&](uint32_t code, const char16_t* d, size_t dn) {
        entry(c)->flags |= WV_ENTRY_BAD_EXCLUSION;
        report(c, code, d, dn);
    };
    if (nf >= 1 && word_is(f[0].p, f[0].n, u"REG")) return; // registry rules are never run
    uint32_t kind = 0;
    if (nf >= 1 && word_is(f[0].p, f[0].n, u"FILE")) kind = WV_EXCLUDE_FILE;
    if (nf >= 1 && word_is(f[0].p, f[0].n, u"PATH")) kind = WV_EXCLUDE_PATH;
    if (!kind) return refuse(WV_RULES_BAD_EXCLUSION_KIND, f[0].p, nf ? f[0].n : 0);
    if (nf < 2 || nf > 3) return refuse(WV_RULES_BAD_FIELDS, v, n);
    field path = f[1], mask = nf == 3 ? f[2] : field{nullptr, 0};
    if (mask.n == 0 && kind == WV_EXCLUDE_PATH) {
        mask = {u"*", 1};
    } else if (mask.n == 0) {
        // FILE|folder\name: the last segment is the file.
        size_t cut = path.n;
        while (cut > 0 && path.p[cut - 1] != u'\\' && path.p[cut - 1] != u'/') --cut;
        if (cut == 0 || cut == path.n) return refuse(WV_RULES_BAD_FIELDS, v, n);
        mask = {path.p + cut, path.n - cut};
        path.n = cut - 1;
    }
    char16_t masks[k_path];
    size_t mn = 0;
    field bad;
    if (uint32_t code = tidy_masks(mask.p, mask.n, masks, &mn, &bad))
        return refuse(code, bad.p, bad.n);
    if (path.n == 0) return refuse(WV_RULES_EMPTY_VALUE, nullptr, 0);
    variants pv;
    if (uint32_t code = resolve(c.env, path.p, path.n, &pv, &bad))
        return refuse(code, bad.p, bad.n);
    const char16_t* kept_masks = keep(c, masks, mn);
    for (uint32_t k = 0; k < pv.count; ++k) {
        if (!reserve(c, &c.s->exclusions, c.s->exclusion_count, &c.s->exclusion_cap)) return;
        wv_rules_exclusion& x = c.s->exclusions[c.s->exclusion_count++];
        x.root = keep(c, pv.path[k], pv.len[k]);
        x.masks = kept_masks;
        x.kind = kind;
        x.line = c.line;
        ++entry(c)->exclusion_count;
    }
}

void add_detect(reader& c, uint32_t kind, const char16_t* path, size_t n) {
    if (!reserve(c, &c.s->detects, c.s->detect_count, &c.s->detect_cap)) return;
    wv_rules_detect_item& d = c.s->detects[c.s->detect_count++];
    d.kind = kind;
    d.path = keep(c, path, n);
    d.line = c.line;
    ++entry(c)->detect_count;
}

void detect_key(reader& c, const char16_t* v, size_t n) {
    entry(c)->flags |= WV_ENTRY_HAS_DETECT;
    auto refuse = [&](uint32_t code, const char16_t* d, size_t dn) {
        entry(c)->flags |= WV_ENTRY_BAD_DETECT;
        report(c, code, d, dn);
    };
    if (has_invisible(v, n)) return refuse(WV_RULES_INVISIBLE, v, n);
    size_t cut = 0;
    while (cut < n && v[cut] != u'\\') ++cut;
    const char16_t* root = v;
    size_t rn = cut;
    uint32_t kind = 0;
    if (word_is(root, rn, u"HKCU") || word_is(root, rn, u"HKEY_CURRENT_USER"))
        kind = WV_DETECT_HKCU;
    else if (word_is(root, rn, u"HKLM") || word_is(root, rn, u"HKEY_LOCAL_MACHINE"))
        kind = WV_DETECT_HKLM;
    else if (word_is(root, rn, u"HKCR") || word_is(root, rn, u"HKEY_CLASSES_ROOT"))
        kind = WV_DETECT_HKCR;
    else if (!(word_is(root, rn, u"HKU") || word_is(root, rn, u"HKEY_USERS") ||
               word_is(root, rn, u"HKCC") || word_is(root, rn, u"HKEY_CURRENT_CONFIG")))
        return refuse(WV_RULES_BAD_REGISTRY_ROOT, root, rn);
    // Runs of separators become one; none at either end.
    char16_t key[k_path];
    size_t kn = 0;
    for (size_t i = cut; i < n; ++i) {
        if (v[i] == u'\\' && (kn == 0 || key[kn - 1] == u'\\')) continue;
        if (kn + 1 >= k_path) return refuse(WV_RULES_PATH_TOO_LONG, v, n);
        key[kn++] = v[i];
    }
    while (kn && key[kn - 1] == u'\\') --kn;
    if (kn == 0) return refuse(WV_RULES_BAD_REGISTRY_ROOT, v, n); // a whole hive
    if (!kind) {
        report(c, WV_RULES_REGISTRY_ROOT_NOT_SUPPORTED, root, rn);
        return add_detect(c, WV_DETECT_NEVER, key, kn);
    }
    add_detect(c, kind, key, kn);
}

void detect_file_key(reader& c, const char16_t* v, size_t n) {
    entry(c)->flags |= WV_ENTRY_HAS_DETECT;
    variants pv;
    field bad;
    uint32_t code = resolve(c.env, v, n, &pv, &bad);
    if (code == WV_RULES_VARIABLE_WITHOUT_VALUE) return add_detect(c, WV_DETECT_NEVER, v, n);
    if (code) {
        entry(c)->flags |= WV_ENTRY_BAD_DETECT;
        return report(c, code, bad.p, bad.n);
    }
    for (uint32_t k = 0; k < pv.count; ++k) add_detect(c, WV_DETECT_FILE, pv.path[k], pv.len[k]);
}

// "6", "6.1" (up to five digits each) as major * 65536 + minor.
bool read_version(const char16_t* s, size_t n, uint32_t* out) {
    uint32_t part[2] = {0, 0}, parts = 0, digits = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || s[i] == u'.') {
            if (digits == 0 || parts == 2) return false;
            ++parts;
            digits = 0;
            continue;
        }
        if (parts == 2 || s[i] < u'0' || s[i] > u'9' || ++digits > 5) return false;
        part[parts] = part[parts] * 10 + uint32_t(s[i] - u'0');
    }
    if (part[0] > 0xFFFF || part[1] > 0xFFFF) return false;
    *out = (part[0] << 16) | part[1];
    return true;
}

void detect_os_key(reader& c, const char16_t* v, size_t n) {
    wv_rules_entry* e = entry(c);
    if (e->flags & WV_ENTRY_HAS_OS) return report(c, WV_RULES_DUPLICATE_KEY, u"DetectOS", 8);
    field f[3];
    uint32_t nf = split_fields(v, n, f, 2);
    uint32_t lo = 0, hi = 0xFFFFFFFFu;
    bool ok = nf == 2 && (f[0].n || f[1].n) && (!f[0].n || read_version(f[0].p, f[0].n, &lo)) &&
              (!f[1].n || read_version(f[1].p, f[1].n, &hi)) && lo <= hi;
    if (!ok) {
        e->flags |= WV_ENTRY_BAD_DETECT;
        return report(c, WV_RULES_BAD_OS_RANGE, v, n);
    }
    e->flags |= WV_ENTRY_HAS_OS;
    e->os_min = lo;
    e->os_max = hi;
}

void text_key(reader& c, const char16_t** slot, const char16_t* name, const char16_t* v, size_t n) {
    if (*slot != k_empty) return report(c, WV_RULES_DUPLICATE_KEY, name, wv::str_len(name));
    *slot = keep(c, v, n < k_path - 1 ? n : k_path - 1);
}

// The key kinds that carry a number; the number is the key's name after
// its kind (empty for none).
enum key_kind : uint32_t {
    key_other = 0,
    key_file,
    key_exclude,
    key_detect,
    key_detect_file,
    key_reg,
};

key_kind numbered_kind(const char16_t* key, size_t kn) {
    if (numbered(key, kn, u"FileKey")) return key_file;
    if (numbered(key, kn, u"ExcludeKey")) return key_exclude;
    if (numbered(key, kn, u"DetectFile")) return key_detect_file;
    if (numbered(key, kn, u"Detect")) return key_detect;
    if (numbered(key, kn, u"RegKey")) return key_reg;
    return key_other;
}

// The number of a numbered key, with its kind, as one value: 0 for "no
// number". Leading zeros name the same number.
uint64_t number_key(key_kind kind, const char16_t* key, size_t kn) {
    uint64_t n = 0;
    bool any = false;
    for (size_t i = 0; i < kn; ++i)
        if (key[i] >= u'0' && key[i] <= u'9') {
            n = n * 10 + uint64_t(key[i] - u'0');
            any = true;
        }
    return (uint64_t(kind) << 40) | (any ? n + 1 : 0);
}

// What a line the reader cannot use does to its entry, so that a doubt
// makes the entry offer less, never more: a lost exclusion keeps the entry
// from being offered, a lost detection or warning makes it undetected, a
// lost file rule is one rule less, and a line whose key cannot be told
// counts as a key Welvo does not know.
void lose_key(reader& c, const char16_t* key, size_t kn) {
    if (c.current == WV_RULES_NO_ENTRY) return;
    wv_rules_entry* e = entry(c);
    const key_kind kind = numbered_kind(key, kn);
    if (kind == key_file) return;
    if (kind == key_reg) {
        ++e->unsupported;
        return;
    }
    if (kind == key_exclude) {
        e->flags |= WV_ENTRY_BAD_EXCLUSION;
        return;
    }
    if (kind == key_detect || kind == key_detect_file || word_is(key, kn, u"DetectOS") ||
        word_is(key, kn, u"Warning")) {
        e->flags |= WV_ENTRY_BAD_DETECT | WV_ENTRY_HAS_DETECT;
        return;
    }
    if (word_is(key, kn, u"LangSecRef") || word_is(key, kn, u"Section") ||
        word_is(key, kn, u"Default"))
        return;
    e->flags |= WV_ENTRY_UNKNOWN_KEY;
}

void key_line(reader& c, const char16_t* key, size_t kn, const char16_t* v, size_t vn) {
    wv_rules_entry* e = entry(c);
    if (word_is(key, kn, u"LangSecRef")) return text_key(c, &e->lang_sec_ref, u"LangSecRef", v, vn);
    if (word_is(key, kn, u"Section")) return text_key(c, &e->group, u"Section", v, vn);
    if (word_is(key, kn, u"Warning")) return text_key(c, &e->warning, u"Warning", v, vn);
    if (word_is(key, kn, u"Default")) return text_key(c, &e->default_value, u"Default", v, vn);
    const key_kind kind = numbered_kind(key, kn);
    const bool det_os = word_is(key, kn, u"DetectOS");
    if (kind == key_other && !det_os) {
        e->flags |= WV_ENTRY_UNKNOWN_KEY;
        return report(c, WV_RULES_UNKNOWN_KEY, key, kn);
    }
    if (kind != key_other && !c.numbers.add(number_key(kind, key, kn))) {
        // A number used twice: reported. The repeat of a file rule or a
        // detection is left out (the entry takes less); an exclusion's is
        // kept (it keeps more).
        report(c, WV_RULES_DUPLICATE_NUMBER, key, kn);
        if (kind != key_exclude) return;
    }
    if (kind == key_reg) {
        ++e->unsupported;
        return;
    }
    if (vn == 0) {
        lose_key(c, key, kn);
        return report(c, WV_RULES_EMPTY_VALUE, key, kn);
    }
    if (kind == key_file) return file_key(c, v, vn);
    if (kind == key_exclude) return exclude_key(c, v, vn);
    if (kind == key_detect_file) return detect_file_key(c, v, vn);
    if (det_os) return detect_os_key(c, v, vn);
    detect_key(c, v, vn);
}

void header_line(reader& c, const char16_t* s, size_t n) {
    c.current = WV_RULES_NO_ENTRY;
    c.skipping = true;
    c.numbers.clear();
    if (n < 2 || s[n - 1] != u']') return report(c, WV_RULES_BAD_SECTION, s, n);
    const char16_t* name = s + 1;
    size_t nn = n - 2;
    if (nn == 0 || nn > 255) return report(c, WV_RULES_BAD_SECTION, s, n);
    if (index_find(c.s, name, nn) != WV_RULES_NO_ENTRY)
        return report(c, WV_RULES_DUPLICATE_SECTION, name, nn);
    if (c.r->entry_count >= WV_RULES_MAX_ENTRIES)
        return report(c, WV_RULES_TOO_MANY_ENTRIES, name, nn);
    if (!reserve(c, &c.s->entries, c.r->entry_count, &c.s->entry_cap)) return;
    if ((c.r->entry_count + 1) * 2 > c.s->index_cap && !index_grow(c)) return;
    uint32_t idx = c.r->entry_count;
    wv_rules_entry& e = c.s->entries[idx];
    std::memset(&e, 0, sizeof e);
    e.section = keep(c, name, nn);
    e.name_len = uint32_t(nn >= 2 && name[nn - 2] == u' ' && name[nn - 1] == u'*' ? nn - 2 : nn);
    e.line = c.line;
    e.lang_sec_ref = e.group = e.warning = e.default_value = k_empty;
    e.os_max = 0xFFFFFFFFu;
    e.first_file_ = c.s->file_count;
    e.first_exclusion_ = c.s->exclusion_count;
    e.first_detect_ = c.s->detect_count;
    e.first_diag = c.r->diag_count;
    uint32_t mask = c.s->index_cap - 1;
    uint32_t h = hash_text(name, nn) & mask;
    while (c.s->index[h]) h = (h + 1) & mask;
    c.s->index[h] = idx + 1;
    ++c.r->entry_count;
    c.current = idx;
    c.skipping = false;
}

void one_line(reader& c, const char16_t* s, size_t n) {
    trim(&s, &n);
    if (n == 0 || s[0] == u';') return;
    if (s[0] == u'[') return header_line(c, s, n);
    size_t eq = 0;
    while (eq < n && s[eq] != u'=') ++eq;
    if (c.current == WV_RULES_NO_ENTRY) {
        if (c.skipping) return; // the refused header was reported
        return report(c, eq < n ? WV_RULES_KEY_OUTSIDE_ENTRY : WV_RULES_NO_EQUALS, s, n);
    }
    if (eq == n) return report(c, WV_RULES_NO_EQUALS, s, n);
    const char16_t *key = s, *val = s + eq + 1;
    size_t kn = eq, vn = n - eq - 1;
    trim(&key, &kn);
    trim(&val, &vn);
    key_line(c, key, kn, val, vn);
}

// A line that is not valid text or too long, read as far as it can be (an
// invalid unit as U+FFFD, cut at WV_RULES_MAX_LINE): it still belongs to the
// section it is in and to its key. A header ends the entry above it, so its
// keys belong to no entry; a key line does to its entry what losing that key
// does (lose_key).
void bad_line(reader& c, uint32_t code, const char16_t* s, size_t n) {
    trim(&s, &n);
    if (n && s[0] == u';') return report(c, code); // a comment
    if (n && s[0] == u'[') {
        c.current = WV_RULES_NO_ENTRY;
        c.skipping = true;
        c.numbers.clear();
        return report(c, code);
    }
    if (c.current == WV_RULES_NO_ENTRY) {
        if (c.skipping) return; // the refused header was reported
        return report(c, code);
    }
    size_t eq = 0;
    while (eq < n && s[eq] != u'=') ++eq;
    const char16_t* key = s;
    size_t kn = eq;
    trim(&key, &kn);
    bool plain = eq < n && kn > 0;
    for (size_t i = 0; plain && i < kn; ++i) plain = key[i] >= 0x20 && key[i] < 0x7F;
    if (!plain) {
        entry(c)->flags |= WV_ENTRY_UNKNOWN_KEY;
        report(c, code);
        // It may have been a header: the keys below it go to no entry.
        bool bracket = false;
        for (size_t i = 0; i < n && !bracket; ++i) bracket = s[i] == u'[' || s[i] == u']';
        if (eq == n && bracket) {
            c.current = WV_RULES_NO_ENTRY;
            c.skipping = true;
            c.numbers.clear();
        }
        return;
    }
    lose_key(c, key, kn);
    report(c, code, key, kn);
}

// ---------------------------------------------------------------- decoding --

// One line of UTF-8 into out (at most WV_RULES_MAX_LINE units). 0 or the code.
uint32_t decode_utf8(const uint8_t* b, size_t n, char16_t* out, size_t* on) {
    size_t w = 0, i = 0;
    while (i < n) {
        uint32_t cp = b[i], need = 0;
        if (cp < 0x80) {
            need = 0;
        } else if ((cp & 0xE0) == 0xC0) {
            need = 1;
            cp &= 0x1F;
        } else if ((cp & 0xF0) == 0xE0) {
            need = 2;
            cp &= 0x0F;
        } else if ((cp & 0xF8) == 0xF0) {
            need = 3;
            cp &= 0x07;
        } else {
            return WV_RULES_BAD_TEXT;
        }
        if (need && i + need >= n) return WV_RULES_BAD_TEXT;
        for (uint32_t k = 1; k <= need; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return WV_RULES_BAD_TEXT;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return WV_RULES_BAD_TEXT;
        if (cp < 0x20 && cp != u'\t') return WV_RULES_BAD_TEXT;
        i += need + 1;
        if (w + (cp >= 0x10000 ? 2 : 1) > WV_RULES_MAX_LINE) return WV_RULES_LINE_TOO_LONG;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[w++] = char16_t(0xD800 + (cp >> 10));
            out[w++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[w++] = char16_t(cp);
        }
    }
    *on = w;
    return 0;
}

// The same line read leniently: each invalid sequence as U+FFFD, at most
// WV_RULES_MAX_LINE units. The units written.
size_t decode_utf8_lenient(const uint8_t* b, size_t n, char16_t* out) {
    size_t w = 0, i = 0;
    while (i < n && w < WV_RULES_MAX_LINE) {
        const uint32_t lead = b[i];
        uint32_t need = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
        char16_t one[2];
        size_t got = 0;
        if (decode_utf8(b + i, need + 1 <= n - i ? need + 1 : n - i, one, &got) == 0 && got &&
            (lead < 0x80 || (lead & 0xC0) == 0xC0)) {
            if (w + got > WV_RULES_MAX_LINE) break;
            for (size_t k = 0; k < got; ++k) out[w++] = one[k];
            i += need + 1;
        } else if (lead < 0x20 && lead != u'\t') {
            out[w++] = char16_t(lead); // a control character: shown as it is, it is no text
            ++i;
        } else {
            out[w++] = 0xFFFD;
            ++i;
        }
    }
    return w;
}

// One line of UTF-16: checks it and copies it. 0 or the code.
uint32_t check_utf16(const char16_t* s, size_t n, char16_t* out, size_t* on) {
    if (n > WV_RULES_MAX_LINE) return WV_RULES_LINE_TOO_LONG;
    for (size_t i = 0; i < n; ++i) {
        char16_t ch = s[i];
        if (ch < 0x20 && ch != u'\t') return WV_RULES_BAD_TEXT;
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return WV_RULES_BAD_TEXT;
            out[i] = ch;
            out[i + 1] = s[i + 1];
            ++i;
            continue;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF) return WV_RULES_BAD_TEXT;
        out[i] = ch;
    }
    *on = n;
    return 0;
}

void finish(wv_rules* r) {
    wv_rules_store* s = r->store;
    shrink(r, &s->entries, r->entry_count, &s->entry_cap);
    shrink(r, &s->files, s->file_count, &s->file_cap);
    shrink(r, &s->exclusions, s->exclusion_count, &s->exclusion_cap);
    shrink(r, &s->detects, s->detect_count, &s->detect_cap);
    shrink(r, &s->diags, r->diag_count, &s->diag_cap);
    for (uint32_t i = 0; i < r->entry_count; ++i) {
        wv_rules_entry& e = s->entries[i];
        e.files = s->files ? s->files + e.first_file_ : nullptr;
        e.exclusions = s->exclusions ? s->exclusions + e.first_exclusion_ : nullptr;
        e.detects = s->detects ? s->detects + e.first_detect_ : nullptr;
    }
    r->entries = s->entries;
    r->diags = s->diags;
    r->file_count = s->file_count;
}

} // namespace

wv_rules* wv_rules_parse(const void* data, size_t size, const wv_rules_env* env) {
    auto* r = static_cast<wv_rules*>(wv::mem_alloc_zero(sizeof(wv_rules)));
    if (!r) return nullptr;
    r->bytes = sizeof(wv_rules) + sizeof(wv_rules_store);
    r->store = static_cast<wv_rules_store*>(wv::mem_alloc_zero(sizeof(wv_rules_store)));
    char16_t* line = static_cast<char16_t*>(wv::mem_alloc_zero((WV_RULES_MAX_LINE + 1) * 2));
    if (!r->store || !line) {
        wv::mem_free(line);
        wv_rules_destroy(r);
        return nullptr;
    }
    reader c{r, r->store, env, false, 0, WV_RULES_NO_ENTRY, false};
    const auto* b = static_cast<const uint8_t*>(data);
    if (!b) size = 0;
    size_t pos = 0;
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        r->encoding = WV_RULES_UTF8_BOM;
        pos = 3;
    } else if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        r->encoding = b[0] == 0xFF ? WV_RULES_UTF16LE : WV_RULES_UTF16BE;
        pos = 2;
    }
    bool wide = r->encoding == WV_RULES_UTF16LE || r->encoding == WV_RULES_UTF16BE;
    bool big = r->encoding == WV_RULES_UTF16BE;
    size_t unit = wide ? 2 : 1;
    auto unit_at = [&](size_t at) -> char16_t {
        if (!wide) return b[at];
        return big ? char16_t((b[at] << 8) | b[at + 1]) : char16_t(b[at] | (b[at + 1] << 8));
    };
    size_t end = wide ? size - ((size - pos) & 1) : size; // an odd last byte is no unit
    char16_t* wide_line = nullptr;
    if (wide) wide_line = static_cast<char16_t*>(wv::mem_alloc_zero((WV_RULES_MAX_LINE + 2) * 2));
    while (pos < end && !c.oom && !(wide && !wide_line)) {
        size_t stop = pos;
        if (!wide) {
            const void* nl = std::memchr(b + pos, '\n', end - pos);
            stop = nl ? size_t(static_cast<const uint8_t*>(nl) - b) : end;
        } else {
            while (stop < end && unit_at(stop) != u'\n') stop += 2;
        }
        size_t next = stop < end ? stop + unit : end;
        size_t last = stop;
        if (last > pos && unit_at(last - unit) == u'\r') last -= unit;
        ++c.line;
        size_t n = 0;
        uint32_t code;
        if (!wide) {
            code = decode_utf8(b + pos, last - pos, line, &n);
            if (code) n = decode_utf8_lenient(b + pos, last - pos, line);
        } else {
            const size_t units = (last - pos) / 2;
            const size_t take = units > WV_RULES_MAX_LINE ? WV_RULES_MAX_LINE : units;
            for (size_t k = 0; k < take; ++k) wide_line[k] = unit_at(pos + 2 * k);
            code = units > WV_RULES_MAX_LINE ? WV_RULES_LINE_TOO_LONG
                                             : check_utf16(wide_line, units, line, &n);
            if (code) {
                for (size_t k = 0; k < take; ++k) line[k] = wide_line[k];
                n = take;
            }
        }
        if (code)
            bad_line(c, code, line, n);
        else
            one_line(c, line, n);
        pos = next;
    }
    r->line_count = c.line;
    wv::mem_free(line);
    wv::mem_free(wide_line);
    if (c.oom || (wide && !wide_line)) {
        wv_rules_destroy(r);
        return nullptr;
    }
    finish(r);
    return r;
}

uint32_t wv::rules::read_whole(const char16_t* path, uint8_t** out, uint32_t* size_out) {
    os::handle h =
        os::create_file(path, os::generic_read, os::file_share_read, os::open_existing, 0);
    if (h == os::invalid_handle) return os::get_last_error();
    uint64_t size = 0;
    if (!os::get_file_size_ex(h, &size)) {
        uint32_t e = os::get_last_error();
        os::close_handle(h);
        return e;
    }
    if (size > WV_RULES_MAX_FILE_BYTES) {
        os::close_handle(h);
        return 223; // ERROR_FILE_TOO_LARGE
    }
    auto* bytes = static_cast<uint8_t*>(wv::mem_alloc_zero(size_t(size) + 1));
    if (!bytes) {
        os::close_handle(h);
        return os::error_not_enough_memory;
    }
    uint32_t got = 0, error = 0;
    while (got < size) {
        uint32_t n = 0;
        if (!os::read_file(h, bytes + got, uint32_t(size - got), &n)) {
            error = os::get_last_error();
            break;
        }
        if (n == 0) break; // the file shrank: read what is there
        got += n;
    }
    os::close_handle(h);
    if (error) {
        wv::mem_free(bytes);
        return error;
    }
    *out = bytes;
    *size_out = got;
    return 0;
}

uint32_t wv_rules_load(const char16_t* path, const wv_rules_env* env, wv_rules** out) {
    if (!path || !out) return os::error_invalid_parameter;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t error = read_whole(path, &bytes, &size);
    if (error) return error;
    *out = wv_rules_parse(bytes, size, env);
    if (!*out) error = os::error_not_enough_memory;
    wv::mem_free(bytes);
    return error;
}

void wv_rules_destroy(wv_rules* r) {
    if (!r) return;
    if (wv_rules_store* s = r->store) {
        for (chunk* ch = s->text; ch;) {
            chunk* next = ch->next;
            wv::mem_free(ch);
            ch = next;
        }
        wv::mem_free(s->entries);
        wv::mem_free(s->files);
        wv::mem_free(s->exclusions);
        wv::mem_free(s->detects);
        wv::mem_free(s->diags);
        wv::mem_free(s->index);
        wv::mem_free(s);
    }
    wv::mem_free(r);
}

const wv_rules_entry* wv_rules_find(const wv_rules* r, const char16_t* section) {
    if (!r || !section || !r->store) return nullptr;
    uint32_t i = index_find(r->store, section, wv::str_len(section));
    return i == WV_RULES_NO_ENTRY ? nullptr : &r->entries[i];
}

bool wv_rules_offered(const wv_rules_entry* e) {
    return e && (e->flags & WV_ENTRY_DETECTED) &&
           !(e->flags & (WV_ENTRY_UNSAFE | WV_ENTRY_BAD_EXCLUSION)) && e->file_count > 0;
}

const char16_t* wv_rules_problem_text(uint32_t code) {
    switch (code) {
        case WV_RULES_NO_EQUALS:
            return u"不是“键=值”的形式";
        case WV_RULES_KEY_OUTSIDE_ENTRY:
            return u"键不在任何条目之内";
        case WV_RULES_BAD_SECTION:
            return u"条目名无效（应为 [名称]，1 到 255 个字符），其下的键不属于任何条目";
        case WV_RULES_DUPLICATE_SECTION:
            return u"条目名重复，这一条目被忽略";
        case WV_RULES_TOO_MANY_ENTRIES:
            return u"条目过多，其余被忽略";
        case WV_RULES_BAD_TEXT:
            return u"不是有效的 UTF-8 / UTF-16 "
                   u"文本，或含有控制字符（这一行的键仍算作其条目的：排除或检测"
                   u"读不出时条目不提供）";
        case WV_RULES_LINE_TOO_LONG:
            return u"行过长（这一行的键仍算作其条目的：排除或检测读不出时条目不提供）";
        case WV_RULES_UNKNOWN_KEY:
            return u"Welvo 不认识的键，条目按未检测到处理";
        case WV_RULES_DUPLICATE_KEY:
            return u"键重复，只用第一个";
        case WV_RULES_EMPTY_VALUE:
            return u"值为空";
        case WV_RULES_BAD_FIELDS:
            return u"字段数目不对（应为 路径|掩码[|标志]）";
        case WV_RULES_BAD_FLAG:
            return u"无效的标志（只能是 RECURSE 或 REMOVESELF）";
        case WV_RULES_BAD_MASK:
            return u"无效的文件掩码";
        case WV_RULES_UNKNOWN_VARIABLE:
            return u"未知的变量";
        case WV_RULES_VARIABLE_WITHOUT_VALUE:
            return u"变量在本机没有值";
        case WV_RULES_PATH_TOO_LONG:
            return u"展开后的路径超过 1023 个字符";
        case WV_RULES_PATH_NOT_ABSOLUTE:
            return u"路径不是以盘符开头的完整路径";
        case WV_RULES_BAD_PATH:
            return u"路径含有不允许的部分（. 或 ..、以点或空格结尾的名称、冒号）";
        case WV_RULES_UNSAFE:
            return u"规则会触及用户自己的文件夹（用户目录、文档、桌面、下载、图片、视频、音乐、"
                   u"保存的游戏、收藏夹、OneDrive 等）、整个 AppData 文件夹、Welvo 自己的文件夹"
                   u"或磁盘根目录，这一条目不提供";
        case WV_RULES_BAD_REGISTRY_ROOT:
            return u"无效的注册表项";
        case WV_RULES_REGISTRY_ROOT_NOT_SUPPORTED:
            return u"不支持的注册表根键（HKU、HKCC），按不存在处理";
        case WV_RULES_BAD_OS_RANGE:
            return u"无效的 Windows 版本范围，条目按未检测到处理";
        case WV_RULES_BAD_EXCLUSION_KIND:
            return u"无效的排除类型（应为 FILE、PATH 或 REG），这一条目不提供";
        case WV_RULES_TOO_MANY_RULES:
            return u"文件规则过多，其余被忽略";
        case WV_RULES_INVISIBLE:
            return u"路径或掩码中含有看不见的字符（如 U+FEFF、U+200B 或特殊空格）";
        case WV_RULES_DUPLICATE_NUMBER:
            return u"同一条目中键的编号重复";
        case WV_RULES_PROTECTED_PLACE:
            return u"规则会触及受保护的位置，这一条规则不执行";
        default:
            return u"无法读取";
    }
}
