// Community cleaning rules: a file in the winapp2.ini format read into
// entries, each with its detection, its file rules, its exclusions and what
// was wrong with its lines.
//
// The reader takes bytes and produces records; only the environment (what
// the format's variables stand for here) and detection reach the platform.
// A line that cannot be read is reported with its number and skipped, and
// nothing a line does not say is ever added: a rule never reaches further
// than its line, and a doubt about an entry makes it offer less, never more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"

// ------------------------------------------------------------ environment --

// What the format's variables stand for on this machine, the Windows version
// DetectOS compares with, and the user's own folders that no rule may reach.
// Read once through the platform layer; a test may change any of it.
struct wv_rules_env;

// Null only when memory runs out.
wv_rules_env* wv_rules_env_create();
void wv_rules_env_destroy(wv_rules_env* env);
// Gives a variable (named as the format spells it, without the percent
// signs, any ASCII case) one or two values; a null `first` leaves it without
// a value on this machine. False for a name the format does not know or a
// value of 1,024 units or more.
bool wv_rules_env_set_var(wv_rules_env* env, const char16_t* name, const char16_t* first,
                          const char16_t* second);
// The Windows version DetectOS compares with (RtlGetVersion's by default).
void wv_rules_env_set_version(wv_rules_env* env, uint32_t major, uint32_t minor);
// Adds a folder to the user's own (a pattern: '*' and '?' allowed in any
// segment but the drive). False when the list is full or the text too long.
bool wv_rules_env_add_own_folder(wv_rules_env* env, const char16_t* path);

// ------------------------------------------------------------ the records --

// FileKey flags. REMOVESELF also descends, so it carries both bits.
inline constexpr uint32_t WV_RULE_RECURSE = 0x1;
inline constexpr uint32_t WV_RULE_REMOVESELF = 0x2;

// One FileKey, for one value of its path's variables (%ProgramFiles% names
// both program folders, so one line can make two rules).
struct wv_rules_file {
    // Absolute, variables resolved, '\' separators, no trailing separator, at
    // most 1,023 units; '*' and '?' may stand in any segment but the drive.
    const char16_t* root;
    const char16_t* masks; // ';'-separated name masks, never empty
    uint32_t flags;        // WV_RULE_*
    uint32_t line;         // the FileKey's line in the file
};

inline constexpr uint32_t WV_EXCLUDE_FILE = 1; // files directly in `root`
inline constexpr uint32_t WV_EXCLUDE_PATH = 2; // files in `root` and below it

struct wv_rules_exclusion {
    const char16_t* root; // as a file rule's root
    const char16_t* masks;
    uint32_t kind; // WV_EXCLUDE_*
    uint32_t line;
};

// Detection items: a registry key (its path below the root) or a path.
inline constexpr uint32_t WV_DETECT_NEVER = 0; // a key or path this machine cannot have
inline constexpr uint32_t WV_DETECT_HKCU = 1;
inline constexpr uint32_t WV_DETECT_HKLM = 2;
inline constexpr uint32_t WV_DETECT_HKCR = 3; // the merged view of the two Classes keys
inline constexpr uint32_t WV_DETECT_FILE = 4; // a file or folder; wildcards allowed

struct wv_rules_detect_item {
    const char16_t* path;
    uint32_t kind; // WV_DETECT_*
    uint32_t line;
};

// Entry flags.
inline constexpr uint32_t WV_ENTRY_DETECTED = 0x01;    // set by wv_rules_detect
inline constexpr uint32_t WV_ENTRY_UNKNOWN_KEY = 0x02; // never detected
inline constexpr uint32_t WV_ENTRY_BAD_DETECT =
    0x04; // a detection line was unreadable: never detected
inline constexpr uint32_t WV_ENTRY_BAD_EXCLUSION =
    0x08;                                             // an exclusion was unreadable: never offered
inline constexpr uint32_t WV_ENTRY_UNSAFE = 0x10;     // a file rule reaches the user's own folders
inline constexpr uint32_t WV_ENTRY_HAS_OS = 0x20;     // carries a DetectOS range
inline constexpr uint32_t WV_ENTRY_HAS_DETECT = 0x40; // carries Detect or DetectFile lines

struct wv_rules_entry {
    const char16_t* section; // exactly as written between the brackets; the id follows "winapp2:"
    uint32_t name_len;       // the display name: the section without a trailing " *"
    uint32_t line;           // the header's line
    const char16_t* lang_sec_ref; // the texts as written; empty when absent
    const char16_t* group;        // the Section key's text
    const char16_t* warning;
    const char16_t* default_value;
    uint32_t flags;       // WV_ENTRY_*
    uint32_t unsupported; // RegKey lines: counted and shown, never run
    // DetectOS: the versions (major * 65536 + minor) it allows, both ends included.
    uint32_t os_min;
    uint32_t os_max;
    const wv_rules_file* files;
    const wv_rules_exclusion* exclusions;
    const wv_rules_detect_item* detects;
    uint32_t file_count;
    uint32_t exclusion_count;
    uint32_t detect_count;
    uint32_t first_diag; // this entry's reports: diags[first_diag .. + diag_count]
    uint32_t diag_count;
    uint32_t first_file_, first_exclusion_, first_detect_; // the reader's own
};

// What was wrong with a line or an entry.
inline constexpr uint32_t WV_RULES_NO_EQUALS = 1;
inline constexpr uint32_t WV_RULES_KEY_OUTSIDE_ENTRY = 2;
inline constexpr uint32_t WV_RULES_BAD_SECTION = 3;
inline constexpr uint32_t WV_RULES_DUPLICATE_SECTION = 4;
inline constexpr uint32_t WV_RULES_TOO_MANY_ENTRIES = 5;
inline constexpr uint32_t WV_RULES_BAD_TEXT =
    6; // not valid UTF-8 or UTF-16, or a control character
inline constexpr uint32_t WV_RULES_LINE_TOO_LONG = 7;
inline constexpr uint32_t WV_RULES_UNKNOWN_KEY = 8;
inline constexpr uint32_t WV_RULES_DUPLICATE_KEY = 9;
inline constexpr uint32_t WV_RULES_EMPTY_VALUE = 10;
inline constexpr uint32_t WV_RULES_BAD_FIELDS = 11;
inline constexpr uint32_t WV_RULES_BAD_FLAG = 12;
inline constexpr uint32_t WV_RULES_BAD_MASK = 13;
inline constexpr uint32_t WV_RULES_UNKNOWN_VARIABLE = 14;
inline constexpr uint32_t WV_RULES_VARIABLE_WITHOUT_VALUE = 15;
inline constexpr uint32_t WV_RULES_PATH_TOO_LONG = 16;
inline constexpr uint32_t WV_RULES_PATH_NOT_ABSOLUTE = 17;
inline constexpr uint32_t WV_RULES_BAD_PATH = 18;
inline constexpr uint32_t WV_RULES_UNSAFE = 19;
inline constexpr uint32_t WV_RULES_BAD_REGISTRY_ROOT = 20;
inline constexpr uint32_t WV_RULES_REGISTRY_ROOT_NOT_SUPPORTED = 21;
inline constexpr uint32_t WV_RULES_BAD_OS_RANGE = 22;
inline constexpr uint32_t WV_RULES_BAD_EXCLUSION_KIND = 23;
inline constexpr uint32_t WV_RULES_TOO_MANY_RULES = 24;
inline constexpr uint32_t WV_RULES_INVISIBLE = 25; // an invisible character in a path or mask
inline constexpr uint32_t WV_RULES_DUPLICATE_NUMBER = 26; // FileKey1 twice in one entry
inline constexpr uint32_t WV_RULES_PROTECTED_PLACE = 27;  // the rule could reach a protected place

inline constexpr uint32_t WV_RULES_NO_ENTRY = 0xFFFFFFFFu;

struct wv_rules_diag {
    uint32_t line;
    uint32_t code;          // WV_RULES_*
    uint32_t entry;         // the entry's index, or WV_RULES_NO_ENTRY
    const char16_t* detail; // the word at fault (a key, a variable, a flag), or empty
    const char16_t* reach;  // UNSAFE, PROTECTED_PLACE: the guarded folder the rule could reach
};

// The text's encoding, as its byte-order mark told.
inline constexpr uint32_t WV_RULES_UTF8 = 0;
inline constexpr uint32_t WV_RULES_UTF8_BOM = 1;
inline constexpr uint32_t WV_RULES_UTF16LE = 2;
inline constexpr uint32_t WV_RULES_UTF16BE = 3;

struct wv_rules_store; // the reader's own storage

struct wv_rules {
    const wv_rules_entry* entries;
    uint32_t entry_count;
    const wv_rules_diag* diags; // at most WV_RULES_MAX_DIAGS kept
    uint32_t diag_count;
    uint32_t diag_total; // every report, kept or not
    uint32_t line_count;
    uint32_t encoding;
    uint32_t file_count; // file rules of every entry
    size_t bytes;        // heap the object holds, counted block by block
    wv_rules_store* store;
};

inline constexpr uint32_t WV_RULES_MAX_ENTRIES = 65536;
inline constexpr uint32_t WV_RULES_MAX_DIAGS = 10000;
inline constexpr uint32_t WV_RULES_MAX_LINE = 4096; // units, a longer line is reported
inline constexpr uint32_t WV_RULES_MAX_FILE_BYTES = 16u << 20;

// ---------------------------------------------------------------- reading --

// Reads a rules file's bytes (UTF-8 with or without a byte-order mark, or
// UTF-16 with one; CRLF or LF), resolving paths with `env`. Bad input never
// fails the call: bad lines become reports. Null only when memory runs out.
wv_rules* wv_rules_parse(const void* bytes, size_t size, const wv_rules_env* env);
// Reads the file through the platform layer (at most WV_RULES_MAX_FILE_BYTES)
// and parses it. 0 with *out set, else the platform's error (ERROR_FILE_TOO_LARGE 223
// for a larger file, ERROR_NOT_ENOUGH_MEMORY).
uint32_t wv_rules_load(const char16_t* path, const wv_rules_env* env, wv_rules** out);
void wv_rules_destroy(wv_rules* rules);

// Sets or clears WV_ENTRY_DETECTED on every entry from this machine's
// registry (both registry views), files and Windows version.
void wv_rules_detect(wv_rules* rules, const wv_rules_env* env);

// The entry whose section is exactly `section`, or null.
const wv_rules_entry* wv_rules_find(const wv_rules* rules, const char16_t* section);
// Detected, with file rules, and nothing that keeps it from being offered.
bool wv_rules_offered(const wv_rules_entry* entry);
// Plain words for a report code (never null).
const char16_t* wv_rules_problem_text(uint32_t code);

// -------------------------------------------------------------- matching --

// Whether a file name matches one of the ';'-separated masks: '*' any run,
// '?' one unit, ASCII letters in any case; "*.*" names every file, as in a
// Windows file search.
bool wv_rules_mask_match(const char16_t* masks, const char16_t* name);
// Whether a concrete path matches a pattern segment by segment ('*' and '?'
// never cross a separator; ASCII case ignored).
bool wv_rules_path_match(const char16_t* pattern, const char16_t* path);
// Whether a rule whose root pattern named the concrete folder `root` takes
// the file at `path`: directly in it, or below it when the rule recurses,
// with a name one of its masks matches.
bool wv_rules_file_taken(const wv_rules_file* rule, const char16_t* root, const char16_t* path);
// Whether one of the entry's exclusions keeps the file at `path`.
bool wv_rules_excluded(const wv_rules_entry* entry, const char16_t* path);
// Whether the entry keeps everything in and below the folder `dir` (a PATH
// exclusion with an every-file mask covers it), so a walk need not enter it.
bool wv_rules_dir_excluded(const wv_rules_entry* entry, const char16_t* dir);
// Whether a rule rooted at `root` (a pattern or a concrete path) could reach
// a guarded folder: the profile, one of the user's known folders, a whole
// AppData folder, a protected place or Welvo's own places. It does when
// - it is a volume's root;
// - it can be such a folder, or (descending) holds one;
// - a wildcard or a short name in it can stand for one at its place
//   (%UserProfile%\*\Work: the '*' can be Documents);
// - it ends in segments of wildcards alone right below one (%AppData%\*
//   lists every folder of Roaming);
// - it lies anywhere inside Welvo's own places.
// `folder` (may be null) gets the guarded folder it could reach (the root
// itself for a volume's root).
bool wv_rules_guarded_reach(const wv_rules_env* env, const char16_t* root, bool recursive,
                            char16_t* folder, uint32_t cap);
bool wv_rules_reaches_own_folder(const wv_rules_env* env, const char16_t* root, bool recursive);

// Calls `fn` with every existing folder a rule's root names, at most `max`
// (a wildcard stands only for folders that are not links). Each is checked
// once more where it really leads (a link on the way), and so is what each
// wildcard stood for and the folder the closing wildcards list: a folder
// whose check reaches a guarded folder, or cannot be made, is left out. `fn` answers
// false to stop. Returns how many folders were handed out.
using wv_rules_root_fn = bool (*)(const char16_t* root, void* user);
uint32_t wv_rules_expand_root(const wv_rules_env* env, const wv_rules_file* rule, uint32_t max,
                              wv_rules_root_fn fn, void* user);

// ---------------------------------------------------------- the file's place --

inline constexpr char16_t WV_RULES_FILE_NAME[] = u"winapp2.ini";

// The two places Welvo reads its rules file from: beside the program, and
// %LOCALAPPDATA%\Welvo (the folder the clean's journal uses), for a program
// folder the user cannot write to. 0 with the path, or why it cannot be told.
uint32_t wv_rules_place_beside(char16_t* out, uint32_t cap);
uint32_t wv_rules_place_local(char16_t* out, uint32_t cap);
// The rules file in use. When both places hold one, the one written last
// wins: an import always writes a fresh copy, so the latest import counts
// wherever it had to go, and a file put beside the program by hand later
// counts too. Beside the program on a tie. 0 with the path;
// ERROR_FILE_NOT_FOUND (2) when neither place holds one.
uint32_t wv_rules_locate(char16_t* out, uint32_t cap);

struct wv_rules_import_info {
    char16_t path[1024]; // where the copy went
    uint32_t entries;    // entries it holds
    uint32_t bad_lines;  // lines reported (wv_rules::diag_total)
};
// Imports a rules file: reads it whole (at most WV_RULES_MAX_FILE_BYTES),
// refuses one in which the reader finds no entry at all, and copies it beside
// the program, or into the local place when the program's folder cannot be
// written, through a temporary file swapped in, so that a reader never sees
// half a file. A null `env` stands for this machine's variables. 0 with
// `info` filled; else why not: a platform code (the
// source cannot be read, 223 ERROR_FILE_TOO_LARGE, neither place can be
// written), or WV_ERR_RULES_EMPTY.
uint32_t wv_rules_import(const char16_t* source, const wv_rules_env* env,
                         wv_rules_import_info* info);
// Why an import failed, for people ("不是规则文件：...").
void wv_rules_import_error_text(uint32_t code, char16_t* out, uint32_t cap);
