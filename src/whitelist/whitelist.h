// The user's never-scan list and its settings file, welvo.ini beside the
// executable (section WHITELIST, keys path0, path1, ...).
//
// Entries are compared with paths in their normal form (see
// wv_path_normalize): a trailing separator, a '/', a "..", a \\?\ prefix
// change nothing, and a drive root covers its whole volume. Every change
// re-reads the file under its lock and writes it back whole (settings.h), so
// the window and the console program can change the list at the same time
// without losing each other's entries; nothing is written at exit.
#pragma once

#include <cstdint>

#include "base/error.h" // WV_ERR_WL_*: why an entry was not taken (the *_ex calls)

// The most entries Welvo holds. A settings file with more is read up to
// here and then never written by Welvo (the rest would be lost), and a clean
// does not start (the rest would not protect).
inline constexpr uint32_t WV_WHITELIST_CAPACITY = 100000;

// Another settings file instead of welvo.ini beside the executable (an
// absolute path); null or empty goes back to the one beside the executable.
// Set it before wv_whitelist_init. 0, changing nothing, for a path that does
// not fit.
int wv_whitelist_set_file(const char16_t* path);
// The settings file in use, or an empty text when its path cannot be formed.
void wv_whitelist_file(char16_t* out, uint32_t cap);

// Loads the list from the settings file (again).
void wv_whitelist_init();
// Empties the list in memory. Writes nothing: every change was saved when it
// was made.
void wv_whitelist_close();
// Writes entries the list holds in memory but the file does not (normally
// none), under the lock.
void wv_whitelist_save();

// What the last load found wrong, 0 when nothing: WV_ERR_SETTINGS_UNREADABLE
// (the file is no text Welvo reads; the list is empty), WV_ERR_WL_FULL (more
// entries than WV_WHITELIST_CAPACITY), or the platform's code for a file that
// could not be read. Whenever it is not 0 the list may be missing entries the
// user made, so nothing may be cleaned, and the list is neither changed,
// shown nor exported, until the user puts the file right: the file is left
// exactly as it is.
uint32_t wv_whitelist_load_error();
// What a load error means and how to put it right, for people: the file's
// name, why Welvo cannot use it, that it is left as it is, and what the user
// can do (save it again as text, shorten the list, or remove it on purpose).
void wv_whitelist_problem_text(uint32_t code, const char16_t* file, char16_t* out, uint32_t cap);
// Entries of the file too long for a path, not in the list (they stay in the
// file as they are).
uint32_t wv_whitelist_refused_count();

int wv_whitelist_add(const char16_t* path);
int wv_whitelist_match(const char16_t* path);
int wv_whitelist_remove(const char16_t* path);
uint32_t wv_whitelist_count();
const char16_t* wv_whitelist_get(uint32_t index);
int wv_whitelist_export(const char16_t* file);
int wv_whitelist_import(const char16_t* file);

// add: 0 once the path (in its normal form) is in the list and the file, or
// why not: a WV_ERR_WL_* code, or a settings file error (settings.h) or the
// platform's. A settings file that cannot be read whole is left as it is.
uint32_t wv_whitelist_add_ex(const char16_t* path);
// remove: the entry as listed, or every entry of the same normal form.
uint32_t wv_whitelist_remove_ex(const char16_t* path);

// What an import did. The first WV_IMPORT_REASONS refused lines are kept
// with their line numbers.
inline constexpr uint32_t WV_IMPORT_REASONS = 64;
struct wv_import_refusal {
    uint32_t line; // from 1
    uint32_t why;  // WV_ERR_WL_*
};
struct wv_import_report {
    uint32_t added;
    uint32_t covered; // already in the list, or below an entry
    uint32_t refused; // lines that cannot be entries (each counted)
    bool file_read;   // the file was read to its end (a failure after it is the settings file's)
    wv_import_refusal reasons[WV_IMPORT_REASONS];
};
// Imports a text file of one path a line (UTF-8 with or without a mark,
// UTF-16 with one; lines starting with '#' or ';' and empty ones skipped) in
// one change of the settings file. 0 when the file was read and the list
// saved (refused lines are in the report), or why not: the file could not
// be opened or read, or the settings file not written.
uint32_t wv_whitelist_import_ex(const char16_t* file, wv_import_report* report);
// Writes the list, one entry a line in UTF-8 with a byte-order mark, to a
// temporary file beside `file` and renames it over `file`: 0, or why not,
// with `file` untouched (WV_ERR_WL_BAD_TEXT for an entry that is no valid
// text).
uint32_t wv_whitelist_export_ex(const char16_t* file);

// A few words for a WV_ERR_WL_* or settings code, for a line or a dialog.
const char16_t* wv_whitelist_error_words(uint32_t code);
