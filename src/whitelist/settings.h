// The settings file, welvo.ini: [sections] of key=value lines, shared by the
// window and the console program, which may run at the same time.
//
// It is read whole and never changed in place. A change is made under an
// exclusive lock file (welvo.ini.lock, gone when its holder closes it or
// ends), applied to what the file holds at that moment, written to
// welvo.ini.tmp and moved over welvo.ini in one step. So two writers merge
// instead of overwriting each other, a reader sees the old file or the new
// one and never half of either, and every line Welvo does not know is written
// back as it was. A file Welvo cannot read whole is never changed, moved or
// written over: a change is refused until the user repairs the file or
// removes it on purpose (it may hold a whitelist that only looks empty).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"

// WV_ERR_SETTINGS_UNREADABLE: the file is not text in any encoding Welvo
// reads (UTF-16 or UTF-8 with a byte-order mark, UTF-8 or the ANSI code page
// without one), or too large to be a settings file. WV_ERR_SETTINGS_BUSY:
// another program held the lock for longer than a change may wait.

// A settings file as lines of text, without their line ends.
struct wv_ini {
    char16_t** lines;
    uint32_t count;
    uint32_t cap;
};

void wv_ini_free(wv_ini* ini);
// Decodes a file's bytes into lines. 0, WV_ERR_SETTINGS_UNREADABLE or
// ERROR_NOT_ENOUGH_MEMORY; `out` is empty on failure.
uint32_t wv_ini_parse(const void* bytes, size_t size, wv_ini* out);
// Reads a settings file: 0 with its lines (none for a missing file), or why
// not (WV_ERR_SETTINGS_UNREADABLE, or the platform's code: a file that exists
// but cannot be read is no empty file).
uint32_t wv_ini_read(const char16_t* file, wv_ini* out);
// Appends a line (copied), or inserts it before line `at`. 0 or
// ERROR_NOT_ENOUGH_MEMORY.
uint32_t wv_ini_append(wv_ini* ini, const char16_t* line);
uint32_t wv_ini_insert(wv_ini* ini, uint32_t at, const char16_t* line);

// A line's key and raw value: false for a line that is no key=value line (a
// section header, a comment, a blank or stray line). The key is the text
// before the first '=' without surrounding blanks.
bool wv_ini_key_value(const char16_t* line, const char16_t** key, size_t* key_len,
                      const char16_t** value);
// A value as the profile functions give it back: without surrounding white
// space and without one pair of surrounding quotes. False when it does not
// fit `cap`.
bool wv_ini_value_text(const char16_t* raw, char16_t* out, size_t cap);
// Writes "key=value" for a value that reads back exactly (quoted when its
// ends would otherwise be trimmed). False when it does not fit.
bool wv_ini_format_line(char16_t* out, size_t cap, const char16_t* key, const char16_t* value);

// Calls `visit` for every line of `section` (every occurrence of it; names
// compared without regard to ASCII case): its index and text.
void wv_ini_section_lines(const wv_ini* ini, const char16_t* section,
                          void (*visit)(uint32_t index, const char16_t* line, void* user),
                          void* user);
// Removes the lines of `section` that `take` answers true for, then puts
// `add` where the first removed line was, or at the end of the section's
// first occurrence, or under a new header at the end of the file. A section
// left with no line at all loses its header. 0 or ERROR_NOT_ENOUGH_MEMORY.
uint32_t wv_ini_replace(wv_ini* ini, const char16_t* section,
                        bool (*take)(const char16_t* line, void* user), void* user,
                        const char16_t* const* add, uint32_t add_count);

// Changes the settings file: under the lock, reads it, lets `change` edit
// the lines and, when `change` answers true, writes them back (UTF-16LE with
// a byte-order mark, lines ended by CR LF) through the temporary file. 0, or
// why nothing changed: the lock could not be had (WV_ERR_SETTINGS_BUSY or
// the platform's code), the file could not be read whole
// (WV_ERR_SETTINGS_UNREADABLE or the platform's code; `change` is then not
// called), or the new file not written (the old one then stays as it was).
uint32_t wv_settings_edit(const char16_t* file, bool (*change)(wv_ini* ini, void* user),
                          void* user);

// How long a change waits for another program's lock before it gives up.
inline constexpr uint32_t WV_SETTINGS_LOCK_WAIT_MS = 10000;

// Puts the finished `tmp` in place of `file` (replaced whole, written
// through). Windows refuses to replace a file anyone has open, even for a
// moment's reading (another program loading its settings, a virus scanner),
// so a refusal is retried for up to WV_SETTINGS_REPLACE_WAIT_MS. 0, or the
// platform's code; `tmp` is left where it was on failure.
uint32_t wv_settings_replace(const char16_t* tmp, const char16_t* file);
inline constexpr uint32_t WV_SETTINGS_REPLACE_WAIT_MS = 3000;
