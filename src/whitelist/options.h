// The user's options, kept in the settings file beside the whitelist, in a
// section of their own:
//
//   [OPTIONS]
//   default_clean=recycle        what the clean confirmation offers first:
//                                recycle (the Recycle Bin) or permanent
//   scan_package_caches=0        1: the npm and pip caches are scanned
//   scan_docker_cache=0          1: Docker's cache is scanned
//
// A missing section, key or value Welvo does not know means the default
// (recycle, 0, 0). They are read afresh where they count (the window at each
// scan and clean confirmation, the console program at each command), so a
// change made by either program holds for the other without a restart; the
// settings dialog writes them through the settings file's locked change
// (settings.h), so lines it does not know, [WHITELIST] included, stay as
// they are.
#pragma once

#include <cstdint>

inline constexpr int32_t WV_CLEAN_MODE_RECYCLE = 0;
inline constexpr int32_t WV_CLEAN_MODE_PERMANENT = 1;

struct wv_options {
    int32_t default_clean = WV_CLEAN_MODE_RECYCLE;
    bool scan_package_caches = false;
    bool scan_docker_cache = false;
};

// Reads the options of a settings file into `out` (the defaults for what it
// does not say): 0, or why not (settings.h's WV_ERR_SETTINGS_UNREADABLE or
// the platform's code); `out` then holds the defaults.
uint32_t wv_options_read(const char16_t* file, wv_options* out);
// Writes all three options: 0, or why not (settings.h: a settings file that
// cannot be read whole is left as it is).
uint32_t wv_options_write(const char16_t* file, const wv_options& options);

// The catalogue rows the options let a scan take (WV_APP_* flags of the
// rows that are scanned only when asked for).
uint32_t wv_options_scanned_rows(const wv_options& options);
