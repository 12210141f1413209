// Paths in their normal form: the form in which the protected list, the
// whitelist and Welvo's own places compare paths, so that every spelling of
// a place means the same thing. Pure text, no file system.
#pragma once

#include <cstdint>

//   - '/' is read as '\', and a run of separators counts as one;
//   - a \\?\ or \\.\ prefix before a drive is dropped, and \\?\UNC\server before
//     a share becomes \\server (other device paths keep their prefix);
//   - "." and ".." segments are resolved, never above the root (C:\ or
//     \\server\share);
//   - the dots and blanks Windows drops are dropped: a single dot ending a
//     segment, and every dot and blank ending the last one;
//   - trailing separators go, except that a drive root stays "C:\".
// Letter case is kept. Only for comparing: files are opened by the path
// they were found at. False, with `out` empty, when the result does not fit.
bool wv_path_normalize(const char16_t* path, char16_t* out, uint32_t cap);
// True when wv_path_normalize would give the path back as it is; cheap, so
// that the common path is not copied.
bool wv_path_is_normal(const char16_t* path);
// A normalised path that names a place on its own: "X:\..." or
// "\\server\share...", or a device path.
bool wv_path_is_full(const char16_t* normalised);
