// The user's never-scan list and its settings file, welvo.ini beside the
// executable (section WHITELIST, keys path0, path1, ...).
#pragma once

#include <cstdint>

inline constexpr uint32_t WV_WHITELIST_CAPACITY = 1024;

// Another settings file instead of welvo.ini beside the executable (an
// absolute path: the profile functions look for a bare name in the Windows
// folder); null or empty goes back to the one beside the executable. Set it
// before wv_whitelist_init. 0, changing nothing, for a path that does not fit.
int wv_whitelist_set_file(const char16_t* path);
void wv_whitelist_init();
void wv_whitelist_close();
void wv_whitelist_save();
int wv_whitelist_add(const char16_t* path);
int wv_whitelist_match(const char16_t* path);
int wv_whitelist_remove(const char16_t* path);
uint32_t wv_whitelist_count();
const char16_t* wv_whitelist_get(uint32_t index);
int wv_whitelist_export(const char16_t* file);
int wv_whitelist_import(const char16_t* file);
