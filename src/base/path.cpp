#include "base/path.h"

#include "base/text.h"

static constexpr uint32_t k_path = 1024;

// ------------------------------------------------------------ normal form --
//
// The rules are those of Windows' own path normalisation, as described in
// https://learn.microsoft.com/dotnet/standard/io/file-path-formats
// ("Path normalization": separators, relative segments, trimmed characters)
// and https://learn.microsoft.com/archive/blogs/jeremykuhne/path-normalization.
// Unlike Windows, a \\?\ path is put through them too: a spelling that
// Windows would take literally must not slip past a comparison either.

static bool is_sep(char16_t c) {
    return c == u'\\' || c == u'/';
}

static bool is_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// "\\?\" or "\\.\" (either separator) at the start.
static bool device_prefix(const char16_t* p) {
    return is_sep(p[0]) && is_sep(p[1]) && (p[2] == u'?' || p[2] == u'.') && is_sep(p[3]);
}

static bool is_dots(const char16_t* seg, size_t n) {
    return (n == 1 && seg[0] == u'.') || (n == 2 && seg[0] == u'.' && seg[1] == u'.');
}

bool wv_path_is_normal(const char16_t* p) {
    if (!p || !p[0]) return true;
    if (device_prefix(p)) return false;
    size_t i = 0;
    if (p[0] == u'\\' && p[1] == u'\\') i = 2; // a UNC path's leading pair
    size_t seg = i;
    for (;; ++i) {
        const char16_t c = p[i];
        if (c == u'/') return false;
        if (c == u'\\' || c == 0) {
            const size_t n = i - seg;
            if (c == u'\\' && n == 0 && i > 0) return false; // a run, or a trailing one
            if (n > 0) {
                if (is_dots(p + seg, n)) return false;
                const char16_t last = p[i - 1];
                // The last segment loses its final dots and blanks, an inner
                // one a single final dot.
                if (c == 0 && (last == u'.' || last == u' ')) return false;
                if (last == u'.' && (n == 1 || p[i - 2] != u'.')) return false;
            }
            if (c == 0) {
                // "C:\" keeps its separator; any other trailing one goes.
                return !(i > 1 && p[i - 1] == u'\\' &&
                         !(i == 3 && is_letter(p[0]) && p[1] == u':'));
            }
            seg = i + 1;
        }
    }
}

// True when the last segment of out[0, o) is a name whose end may be
// trimmed, not a ".." kept in a relative path.
static bool trimmable_tail(const char16_t* out, size_t root_end, size_t o) {
    size_t b = o;
    while (b > root_end && out[b - 1] != u'\\') --b;
    return !(o - b == 2 && out[b] == u'.' && out[b + 1] == u'.');
}

bool wv_path_normalize(const char16_t* path, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return false;
    out[0] = 0;
    if (!path) return false;
    const size_t len = wv::str_len(path);
    size_t o = 0;
    bool ok = true;
    auto put = [&](char16_t c) {
        if (o + 1 >= cap) ok = false;
        if (ok) out[o++] = c;
        return ok;
    };
    // The root is written first; `at` is where the segments begin, and
    // `root_end` the units of `out` that ".." never takes away.
    size_t at = 0;
    bool unc = false;
    if (device_prefix(path)) {
        const char16_t* rest = path + 4;
        if (is_letter(rest[0]) && rest[1] == u':' && (rest[2] == 0 || is_sep(rest[2]))) {
            at = 4; // \\?\C:\x is C:\x
        } else if ((rest[0] == u'U' || rest[0] == u'u') && (rest[1] == u'N' || rest[1] == u'n') &&
                   (rest[2] == u'C' || rest[2] == u'c') && is_sep(rest[3])) {
            at = 8; // \\?\UNC\server\share is \\server\share
            unc = true;
        } else {
            // Another device (a volume by its GUID, a raw disk): its name is
            // its root.
            put(u'\\') && put(u'\\') && put(path[2]) && put(u'\\');
            at = 4;
            while (ok && path[at] && !is_sep(path[at])) put(path[at++]);
        }
    } else if (is_sep(path[0]) && is_sep(path[1])) {
        at = 2;
        unc = true;
    }
    if (unc) {
        // The server and the share belong to the root.
        put(u'\\') && put(u'\\');
        for (int part = 0; ok && part < 2; ++part) {
            while (is_sep(path[at])) ++at;
            if (!path[at]) break;
            if (part == 1) put(u'\\');
            while (ok && path[at] && !is_sep(path[at])) put(path[at++]);
        }
    } else if (o == 0) {
        if (is_letter(path[at]) && path[at + 1] == u':') {
            put(path[at]) && put(u':');
            at += 2;
            if (is_sep(path[at])) put(u'\\');
        } else if (is_sep(path[at])) {
            put(u'\\');
        }
    }
    const size_t root_end = o;
    // A root that names a place ("C:\", "\\server\share", "\", a device)
    // has nothing above it; a relative one ("", "C:") keeps the ".." it
    // cannot resolve.
    const bool rooted = root_end > 0 && out[root_end - 1] != u':';
    const bool trailing_sep = len > at && is_sep(path[len - 1]);
    while (ok) {
        while (at < len && is_sep(path[at])) ++at;
        if (at >= len) break;
        const size_t b = at;
        while (at < len && !is_sep(path[at])) ++at;
        size_t n = at - b;
        size_t k = at;
        while (k < len && is_sep(path[k])) ++k;
        const bool last_segment = k >= len;
        if (n == 1 && path[b] == u'.') continue;
        if (n == 2 && path[b] == u'.' && path[b + 1] == u'.') {
            size_t e = o;
            while (e > root_end && out[e - 1] != u'\\') --e;
            const bool nothing_left = o == root_end;
            const bool kept_dots =
                !nothing_left && o - e == 2 && out[e] == u'.' && out[e + 1] == u'.';
            if (!nothing_left && !kept_dots) {
                o = e > root_end ? e - 1 : e; // the segment and its separator
                continue;
            }
            if (rooted) continue; // nothing above the root
        } else {
            // Windows drops a single dot ending a segment, and every dot and
            // blank ending the last one unless a separator follows it.
            if (last_segment && !trailing_sep) {
                while (n > 0 && (path[b + n - 1] == u'.' || path[b + n - 1] == u' ')) --n;
            } else if (n >= 2 && path[b + n - 1] == u'.' && path[b + n - 2] != u'.') {
                --n;
            }
            if (n == 0) continue;
        }
        const bool need_sep =
            o > root_end || (o > 0 && out[o - 1] != u'\\' && !(root_end == 2 && out[1] == u':'));
        if (need_sep) put(u'\\');
        for (size_t i = 0; ok && i < n; ++i) put(path[b + i]);
    }
    // A ".." may have made an inner segment the last one: it too loses the
    // dots and blanks that end it, so that the result is its own normal form.
    for (;;) {
        size_t e = o;
        while (e > root_end && (out[e - 1] == u'.' || out[e - 1] == u' ')) --e;
        if (e == o || !trimmable_tail(out, root_end, o)) break;
        o = e;
        if (o > root_end && out[o - 1] == u'\\') {
            --o; // the whole segment went
            continue;
        }
        break;
    }
    if (!ok) {
        out[0] = 0;
        return false;
    }
    out[o] = 0;
    // Runs of separators can hide a device prefix ("//\\./C:/x"): once they
    // are gone, the prefix is read as one.
    if (!device_prefix(path) && device_prefix(out)) {
        char16_t again[k_path];
        if (!wv::str_copy(again, k_path, out)) return true;
        return wv_path_normalize(again, out, cap);
    }
    return true;
}

bool wv_path_is_full(const char16_t* p) {
    if (!p) return false;
    if (is_letter(p[0]) && p[1] == u':' && p[2] == u'\\') return true;
    return p[0] == u'\\' && p[1] == u'\\' && p[2] && p[2] != u'\\';
}
