// Names, masks and paths of the rules: matching, the user's-own-folder
// guard, and finding what a pattern names on disk.
//
// Invariant: every doubt answers on the safe side. A mask that cannot be
// read matches nothing; a path segment that might stand for one of the
// user's own folders (a wildcard, a short 8.3 name) is taken to.
#include "base/text.h"
#include "fs/fs.h"
#include "os/os.h"
#include "rules/rules_internal.h"

namespace wv::rules {

bool has_wildcard(const char16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] == u'*' || s[i] == u'?') return true;
    return false;
}

bool equal_fold(const char16_t* a, size_t an, const char16_t* b, size_t bn) {
    if (an != bn) return false;
    for (size_t i = 0; i < an; ++i)
        if (wv::fold_ascii(a[i]) != wv::fold_ascii(b[i])) return false;
    return true;
}

// Iterative wildcard match: on a mismatch, the last '*' takes one more unit.
bool glob_match(const char16_t* pat, size_t pn, const char16_t* name, size_t nn) {
    size_t p = 0, n = 0, star = size_t(-1), mark = 0;
    while (n < nn) {
        if (p < pn && pat[p] == u'*') {
            star = p++;
            mark = n;
        } else if (p < pn &&
                   (pat[p] == u'?' || wv::fold_ascii(pat[p]) == wv::fold_ascii(name[n]))) {
            ++p;
            ++n;
        } else if (star != size_t(-1)) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pn && pat[p] == u'*') ++p;
    return p == pn;
}

uint32_t split_segments(const char16_t* path, seg* out, uint32_t cap, bool literal) {
    uint32_t count = 0;
    const char16_t* p = path;
    while (*p) {
        const char16_t* start = p;
        uint32_t flags = 0;
        for (; *p && *p != u'\\'; ++p) {
            if (*p == u'*' || *p == u'?') flags |= k_seg_wild;
            if (*p == u'~') flags |= k_seg_tilde;
        }
        if (count == cap) return cap + 1;
        out[count++] = {start, uint32_t(p - start), literal ? 0u : flags};
        if (*p == u'\\') ++p;
    }
    return count;
}

uint32_t normalize_path(char16_t* path) {
    // Most paths are already tidy: rewrite only from the first unit that is
    // not (a '/', or a separator after a separator).
    size_t w = 0;
    while (path[w] && path[w] != u'/' && !(path[w] == u'\\' && w > 0 && path[w - 1] == u'\\')) ++w;
    for (size_t r = w; path[r]; ++r) {
        char16_t c = path[r] == u'/' ? u'\\' : path[r];
        if (c == u'\\' && w > 0 && path[w - 1] == u'\\') continue;
        path[w++] = c;
    }
    while (w > 0 && path[w - 1] == u'\\') --w;
    path[w] = 0;
    // A drive letter and a colon, then nothing or a separator: no UNC path,
    // no device path, nothing relative.
    char16_t d = wv::fold_ascii(path[0]);
    if (!(d >= u'a' && d <= u'z') || path[1] != u':' || (path[2] && path[2] != u'\\'))
        return WV_RULES_PATH_NOT_ABSOLUTE;
    if (!path[2]) return 0;
    for (size_t start = 3, i = 3;; ++i) {
        char16_t c = path[i];
        if (c && c != u'\\') {
            // A ':' names a stream; '<', '>' and '"' are the shell's DOS wildcards.
            if (c == u':' || c == u'<' || c == u'>' || c == u'"' || c == u'|')
                return WV_RULES_BAD_PATH;
            continue;
        }
        size_t n = i - start;
        if ((n == 1 && path[start] == u'.') ||
            (n == 2 && path[start] == u'.' && path[start + 1] == u'.'))
            return WV_RULES_BAD_PATH;
        // Windows drops a segment's trailing dots and spaces, so "Documents."
        // would open Documents itself.
        if (path[i - 1] == u'.' || path[i - 1] == u' ') return WV_RULES_BAD_PATH;
        if (!c) return 0;
        start = i + 1;
    }
}

// --------------------------------------------------------------- globbing --

namespace {

struct glob_run {
    seg segs[512];
    uint32_t n;
    bool files;
    uint32_t max, found, listed;
    glob_fn fn;
    void* user;
    char16_t path[k_path];
    bool stop;
};

// Enough listing for any real pattern; a pattern over a huge tree stops here.
constexpr uint32_t k_list_budget = 200000;
// Each wildcard segment is one level of listing (and of this reader's
// recursion); real patterns hold one or two.
constexpr uint32_t k_max_wild = 16;

bool append(glob_run& g, size_t* len, const char16_t* s, size_t n) {
    if (*len + 1 + n >= k_path) return false;
    g.path[(*len)++] = u'\\';
    for (size_t i = 0; i < n; ++i) g.path[(*len)++] = s[i];
    g.path[*len] = 0;
    return true;
}

void hand_out(glob_run& g) {
    ++g.found;
    if (!g.fn(g.path, g.user) || g.found >= g.max) g.stop = true;
}

// g.path holds the folder for segment i (segments before i matched).
void walk(glob_run& g, size_t len, uint32_t i) {
    // Literal segments need no listing.
    while (i < g.n && !(g.segs[i].flags & k_seg_wild)) {
        if (!append(g, &len, g.segs[i].p, g.segs[i].n)) return;
        ++i;
    }
    if (i == g.n) {
        uint32_t a = os::get_file_attributes(g.path);
        if (a != os::invalid_file_attributes && (g.files || (a & os::file_attribute_directory)))
            hand_out(g);
        return;
    }
    size_t base = len;
    if (!append(g, &len, u"*", 1)) return;
    os::find_data fd;
    os::handle h = os::find_first_file_ex_basic(g.path, &fd);
    g.path[base] = 0;
    if (h == os::invalid_handle) return;
    const seg& s = g.segs[i];
    bool last = i + 1 == g.n;
    do {
        if (++g.listed > k_list_budget) g.stop = true;
        if (g.stop) break;
        const char16_t* name = fd.name;
        size_t nn = wv::str_len(name);
        if ((nn == 1 && name[0] == u'.') || (nn == 2 && name[0] == u'.' && name[1] == u'.'))
            continue;
        if (fd.attributes & os::file_attribute_reparse_point) continue; // never through a link
        bool dir = (fd.attributes & os::file_attribute_directory) != 0;
        if (!dir && !(last && g.files)) continue;
        if (!glob_match(s.p, s.n, name, nn)) continue;
        size_t l2 = base;
        if (!append(g, &l2, name, nn)) continue;
        if (last)
            hand_out(g);
        else
            walk(g, l2, i + 1);
        g.path[base] = 0;
    } while (!g.stop && os::find_next_file(h, &fd));
    os::find_close(h);
}

} // namespace

uint32_t glob(const char16_t* pattern, bool files, uint32_t max, glob_fn fn, void* user) {
    if (!pattern || !fn || max == 0) return 0;
    glob_run g;
    g.n = split_segments(pattern, g.segs, 512);
    if (g.n < 1 || g.n > 512 || g.segs[0].n >= k_path || (g.segs[0].flags & k_seg_wild)) return 0;
    uint32_t wild = 0;
    for (uint32_t i = 0; i < g.n; ++i) wild += g.segs[i].flags & k_seg_wild;
    if (wild > k_max_wild) return 0;
    g.files = files;
    g.max = max;
    g.found = g.listed = 0;
    g.fn = fn;
    g.user = user;
    g.stop = false;
    for (uint32_t i = 0; i < g.segs[0].n; ++i) g.path[i] = g.segs[0].p[i];
    g.path[g.segs[0].n] = 0;
    if (g.n > 1) {
        walk(g, g.segs[0].n, 1);
        return g.found;
    }
    // "C:" alone is the volume root.
    g.path[g.segs[0].n] = u'\\';
    g.path[g.segs[0].n + 1] = 0;
    uint32_t a = os::get_file_attributes(g.path);
    g.path[g.segs[0].n] = 0;
    if (a != os::invalid_file_attributes) hand_out(g);
    return g.found;
}

} // namespace wv::rules

using namespace wv::rules;

// ---------------------------------------------------------------- masks --

bool wv_rules_mask_match(const char16_t* masks, const char16_t* name) {
    if (!masks || !name) return false;
    size_t nn = wv::str_len(name);
    const char16_t* p = masks;
    while (*p) {
        const char16_t* start = p;
        while (*p && *p != u';') ++p;
        size_t n = size_t(p - start);
        // In a Windows file search "*.*" also names files without a dot
        // (FsRtlIsNameInExpression's DOS_DOT matches "a period or zero
        // characters beyond the name string"):
        // https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/ntifs/nf-ntifs-fsrtlisnameinexpression
        if (n == 3 && start[0] == u'*' && start[1] == u'.' && start[2] == u'*') return true;
        if (n && glob_match(start, n, name, nn)) return true;
        if (*p == u';') ++p;
    }
    return false;
}

bool wv_rules_path_match(const char16_t* pattern, const char16_t* path) {
    if (!pattern || !path) return false;
    const char16_t *a = pattern, *b = path;
    for (;;) {
        const char16_t *as = a, *bs = b;
        while (*a && *a != u'\\') ++a;
        while (*b && *b != u'\\' && *b != u'/') ++b;
        if (!glob_match(as, size_t(a - as), bs, size_t(b - bs))) return false;
        if (!*a || !*b) return !*a && !*b;
        ++a;
        ++b;
    }
}

// The folder part of a concrete path (cut at its last separator) into out.
static bool parent_of(const char16_t* path, char16_t* out, const char16_t** name) {
    const char16_t* slash = nullptr;
    for (const char16_t* p = path; *p; ++p)
        if (*p == u'\\' || *p == u'/') slash = p;
    if (!slash) return false;
    size_t n = size_t(slash - path);
    if (n >= k_path) return false;
    for (size_t i = 0; i < n; ++i) out[i] = path[i];
    out[n] = 0;
    *name = slash + 1;
    return true;
}

bool wv_rules_file_taken(const wv_rules_file* rule, const char16_t* root, const char16_t* path) {
    if (!rule || !root || !path) return false;
    size_t rn = wv::str_len(root);
    while (rn > 0 && (root[rn - 1] == u'\\' || root[rn - 1] == u'/')) --rn;
    size_t pn = wv::str_len(path);
    if (pn <= rn + 1 || !equal_fold(root, rn, path, rn) || (path[rn] != u'\\' && path[rn] != u'/'))
        return false;
    const char16_t* rest = path + rn + 1;
    const char16_t* name = rest;
    for (const char16_t* p = rest; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    if (name != rest && !(rule->flags & (WV_RULE_RECURSE | WV_RULE_REMOVESELF))) return false;
    return *name && wv_rules_mask_match(rule->masks, name);
}

bool wv_rules_excluded(const wv_rules_entry* entry, const char16_t* path) {
    if (!entry || !path) return false;
    char16_t dir[k_path];
    const char16_t* name;
    if (!parent_of(path, dir, &name)) return false;
    for (uint32_t i = 0; i < entry->exclusion_count; ++i) {
        const wv_rules_exclusion& x = entry->exclusions[i];
        if (!wv_rules_mask_match(x.masks, name)) continue;
        if (wv_rules_path_match(x.root, dir)) return true;
        if (x.kind != WV_EXCLUDE_PATH) continue;
        // Any folder above the file's may be the excluded one.
        char16_t up[k_path];
        wv::str_copy(up, k_path, dir);
        const char16_t* ignored;
        while (parent_of(up, up, &ignored))
            if (wv_rules_path_match(x.root, up)) return true;
    }
    return false;
}

bool wv_rules_dir_excluded(const wv_rules_entry* entry, const char16_t* dir) {
    if (!entry || !dir) return false;
    for (uint32_t i = 0; i < entry->exclusion_count; ++i) {
        const wv_rules_exclusion& x = entry->exclusions[i];
        if (x.kind != WV_EXCLUDE_PATH) continue;
        if (!wv::str_equal(x.masks, u"*") && !wv::str_equal(x.masks, u"*.*")) continue;
        char16_t up[k_path];
        if (!wv::str_copy(up, k_path, dir)) continue;
        const char16_t* ignored;
        do {
            if (wv_rules_path_match(x.root, up)) return true;
        } while (parent_of(up, up, &ignored));
    }
    return false;
}

// ------------------------------------------------------ own-folder guard --

// Whether some name could match both segments. A wildcard against a wildcard
// is taken to; so is a name with '~', which may be the 8.3 short name of any
// folder ("DOCUME~1").
static bool may_meet(const seg& a, const seg& b) {
    if ((a.flags | b.flags) & k_seg_tilde) return true;
    if (a.flags & b.flags & k_seg_wild) return true;
    if (a.flags & k_seg_wild) return glob_match(a.p, a.n, b.p, b.n);
    if (b.flags & k_seg_wild) return glob_match(b.p, b.n, a.p, a.n);
    return equal_fold(a.p, a.n, b.p, b.n);
}

// Whether the first `n` segments of the root can be the first `n` of the
// guard.
static bool prefix_meets(const seg* root, const guard& g, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k)
        if (!may_meet(root[k], g.segs[k])) return false;
    return true;
}

// A segment of wildcards alone ("*", "?*"): any name at all.
static bool any_name(const seg& s) {
    if (!(s.flags & k_seg_wild)) return false;
    for (uint32_t i = 0; i < s.n; ++i)
        if (s.p[i] != u'*' && s.p[i] != u'?') return false;
    return true;
}

namespace wv::rules {

const guard k_volume_root{};

const guard* reach(const wv_rules_env* env, const seg* rs, uint32_t rn, bool recursive) {
    if (rn <= 1 || rn > 512) return &k_volume_root;
    if (!env) return &k_volume_root; // nothing known: nothing offered
    // Where the root's last segments are wildcards alone, they name every
    // folder below the one before them: as good as that folder whole.
    uint32_t tail = rn;
    while (tail > 1 && any_name(rs[tail - 1])) --tail;
    // A user's folder or Welvo's own weighs more than a protected place: the
    // first refuses the whole entry, the second only the rule.
    const guard* found = nullptr;
    for (uint32_t i = 0; i < env->guard_count; ++i) {
        const guard& g = env->guards[i];
        if (found && g.kind == k_guard_protected) continue;
        const uint32_t gn = g.seg_count;
        bool hit;
        if (rn <= gn) {
            // The root can be the folder, or holds it and descends into it.
            hit = (rn == gn || recursive) && prefix_meets(rs, g, rn);
        } else {
            // Deeper than the folder: inside Welvo's own, refused whatever
            // it names; inside another, refused when a wildcard or a short
            // name stands at the folder's own place (so it can be the
            // folder), or when only wildcards follow the folder.
            hit = prefix_meets(rs, g, gn) &&
                  (g.kind == k_guard_welvo || (rs[gn - 1].flags & (k_seg_wild | k_seg_tilde)) ||
                   tail == gn);
        }
        if (!hit) continue;
        if (g.kind != k_guard_protected) return &g;
        found = &g;
    }
    return found;
}

} // namespace wv::rules

bool wv_rules_reaches_own_folder(const wv_rules_env* env, const char16_t* root, bool recursive) {
    return wv_rules_guarded_reach(env, root, recursive, nullptr, 0);
}

bool wv_rules_guarded_reach(const wv_rules_env* env, const char16_t* root, bool recursive,
                            char16_t* folder, uint32_t cap) {
    if (folder && cap) folder[0] = 0;
    if (!root) return true;
    char16_t r[k_path];
    if (!wv::str_copy(r, k_path, root) || normalize_path(r) != 0) return true;
    seg rs[512];
    const guard* g = reach(env, rs, split_segments(r, rs, 512), recursive);
    if (g && folder && cap) {
        const char16_t volume[4] = {r[0], u':', u'\\', 0};
        wv::str_copy(folder, cap, g == &k_volume_root ? volume : g->path);
    }
    return g != nullptr;
}

// ------------------------------------------------------- expanding roots --

namespace {

struct expand_ctx {
    const wv_rules_env* env;
    const seg* pattern; // the rule's root, split
    uint32_t pattern_n;
    uint32_t tail; // where the root's closing run of wildcards-alone segments starts
    bool recursive;
    wv_rules_root_fn fn;
    void* user;
    uint32_t handed;
};

// Where a folder really is once links on the way are followed.
bool real_location(const char16_t* path, char16_t* out) {
    os::handle h = wv_open_for_location(path, true);
    if (h == os::invalid_handle) return false;
    const bool known = wv_final_path(h, out, k_path);
    os::close_handle(h);
    return known && normalize_path(out) == 0;
}

// Whether the real location of the folder the first `n` segments of a
// concrete root name is a guarded folder itself (or lies in Welvo's own).
// A place whose location cannot be read counts as one.
bool names_guard(const wv_rules_env* env, const char16_t* root, uint32_t n) {
    char16_t prefix[k_path];
    size_t len = 0;
    for (uint32_t k = 0; root[len] && k < n; ++len)
        if (root[len] == u'\\' && ++k == n) break;
    if (len >= k_path) return true;
    for (size_t i = 0; i < len; ++i) prefix[i] = root[i];
    prefix[len] = 0;
    if (len == 2 && prefix[1] == u':') return true; // the volume itself
    char16_t real[k_path];
    if (!real_location(prefix, real)) return true;
    seg rs[512];
    return reach(env, rs, split_segments(real, rs, 512, true), false) != nullptr;
}

bool on_root(const char16_t* path, void* user) {
    auto* c = static_cast<expand_ctx*>(user);
    // Where the folder really is: a link on the way may lead into a folder
    // the rule's own text never named.
    char16_t real[k_path];
    if (!real_location(path, real)) return true;
    seg rs[512];
    if (reach(c->env, rs, split_segments(real, rs, 512, true), c->recursive)) return true;
    // What each wildcard stood for, and the folder the closing wildcards
    // list, where they really are: none may be a guarded folder (a link into
    // Documents followed by "\*" is as good as Documents).
    for (uint32_t k = 1; k < c->pattern_n; ++k)
        if ((c->pattern[k].flags & k_seg_wild) && names_guard(c->env, path, k + 1)) return true;
    if (c->tail < c->pattern_n && names_guard(c->env, path, c->tail)) return true;
    ++c->handed;
    return c->fn(path, c->user);
}

} // namespace

uint32_t wv_rules_expand_root(const wv_rules_env* env, const wv_rules_file* rule, uint32_t max,
                              wv_rules_root_fn fn, void* user) {
    if (!env || !rule || !fn || max == 0) return 0;
    const bool recursive = (rule->flags & (WV_RULE_RECURSE | WV_RULE_REMOVESELF)) != 0;
    if (wv_rules_reaches_own_folder(env, rule->root, recursive)) return 0;
    seg segs[512];
    const uint32_t n = split_segments(rule->root, segs, 512);
    if (n < 2 || n > 512) return 0;
    uint32_t tail = n;
    while (tail > 1 && any_name(segs[tail - 1])) --tail;
    expand_ctx c{env, segs, n, tail, recursive, fn, user, 0};
    glob(rule->root, false, max, on_root, &c);
    return c.handed;
}
