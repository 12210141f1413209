// The cleaning catalogue: the fixed category table, the protected-path list
// with its matcher, and the table of system maintenance commands.
#pragma once

#include <cstdint>

#include "os/os.h"

// One cleaning category. The table never changes at run time; rows are
// handed out by reference and never freed.
struct wv_app {
    const char16_t* id;
    const char16_t* name;
    int32_t risk; // 0 safe, 1 caution, 2 high risk
    int32_t default_unchecked;
    os::hkey reg_root; // install location, or null
    const char16_t* reg_subkey;
    const char16_t* reg_value;
    const char16_t* const* paths; // templates, ended by a null entry
    // Templates whose files start unchecked whatever the row's rule says: bit
    // j stands for paths[j]. Chat applications keep received pictures,
    // videos and attachments only on the user's disk, so those are not cache.
    uint32_t unchecked_templates;
    uint32_t flags; // WV_APP_*
    // The image names of the programs that keep this row's files open and
    // rewrite them while they run ("chrome.exe"), ended by a null entry; null
    // for a row no program of the user's own owns. While one of them runs in
    // the user's session, the row's files start unchecked.
    const char16_t* const* programs;
};

// The template names the Recycle Bin's root: only the current user's own
// folder in it is listed, one item per recycled entry (its "$R" data and
// "$I" record go together), and its items are removed for good in either
// clean mode, since moving them to the bin again would free nothing.
inline constexpr uint32_t WV_APP_RECYCLE_BIN = 0x1;
// Rows a scan takes only when the user asks for them: in the options
// (whitelist/options.h), or by naming them (the console program's --only).
// Their names say so ("默认关闭").
inline constexpr uint32_t WV_APP_PACKAGE_CACHE = 0x2; // npm and pip
inline constexpr uint32_t WV_APP_DOCKER_CACHE = 0x4;
inline constexpr uint32_t WV_APP_OPT_IN = WV_APP_PACKAGE_CACHE | WV_APP_DOCKER_CACHE;

// The temporary-file rows: a file written or created within the last 24
// hours starts unchecked, since an installer or a running program may still
// be using it.
inline constexpr uint32_t WV_APP_KEEP_RECENT = 0x8;

// Not a row of this table: a category a scan made from an entry of the
// user's community rules file (scan/community.h). Its files start unchecked
// and count as caution; it names no programs.
inline constexpr uint32_t WV_APP_COMMUNITY = 0x10;

inline constexpr uint32_t wv_template_bit(uint32_t index) {
    return uint32_t(1) << index;
}

uint32_t wv_apps_count();
const wv_app* wv_apps_get(uint32_t index);
const wv_app* wv_apps_find(const char16_t* id);

uint32_t wv_blacklist_count();
const char16_t* wv_blacklist_get(uint32_t index);
// Whether a path (any spelling) is protected: by the fixed list above, or
// as one of Welvo's own places (places/places.h).
int wv_blacklist_match(const char16_t* path);
// The profile folders the ProfileList yields are read at most about once a
// second. Refresh forgets them, so the next call reads the registry (for a
// test that changes the ProfileList); with the snapshot off every call reads
// the registry, which a benchmark uses as its baseline. Refresh also reads
// Welvo's own places afresh.
void wv_blacklist_refresh();
void wv_blacklist_use_snapshot(int on);

struct wv_syscmd {
    const char16_t* id;
    const char16_t* name;
    int32_t risk;
    const char16_t* command;
    const char16_t* warning;
};

uint32_t wv_syscmd_count();
const wv_syscmd* wv_syscmd_get(uint32_t index);
