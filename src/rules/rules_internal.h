// What the rules module's files share: the environment record, the reader's
// storage and the path helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/rules.h"

namespace wv::rules {

inline constexpr uint32_t k_path = 1024; // 1,023 units and the terminating zero
inline constexpr uint32_t k_max_values = 2;
inline constexpr uint32_t k_max_guards = 160;
inline constexpr uint32_t k_max_guard_segs = 64;

// Path segments: [begin, end) of each, separated by '\', and what they hold.
inline constexpr uint32_t k_seg_wild = 1;  // '*' or '?'
inline constexpr uint32_t k_seg_tilde = 2; // '~', as a short 8.3 name has
struct seg {
    const char16_t* p;
    uint32_t n;
    uint32_t flags;
};

struct var {
    const char16_t* name; // as the format spells it
    uint32_t name_len;
    char16_t value[k_max_values][k_path];
    uint32_t count; // values; 0 when this machine has none
};

// A folder no rule may reach, as a pattern ('*' and '?' stand for the
// profile folder's name in the same folders of every profile).
inline constexpr uint32_t k_guard_user = 0;      // the profile, a known folder, a whole AppData
inline constexpr uint32_t k_guard_protected = 1; // a protected place
inline constexpr uint32_t k_guard_welvo = 2;     // Welvo's own: nothing in or below it either
struct guard {
    char16_t path[k_path];
    seg segs[k_max_guard_segs];
    uint32_t seg_count;
    uint32_t kind;
};

} // namespace wv::rules

namespace wv::rules {
struct chunk; // a block of the texts the records point into
}

// The reader's storage, behind the public arrays of wv_rules.
struct wv_rules_store {
    wv::rules::chunk* text;
    wv_rules_entry* entries;
    uint32_t entry_cap;
    wv_rules_file* files;
    uint32_t file_count, file_cap;
    wv_rules_exclusion* exclusions;
    uint32_t exclusion_count, exclusion_cap;
    wv_rules_detect_item* detects;
    uint32_t detect_count, detect_cap;
    wv_rules_diag* diags;
    uint32_t diag_cap;
    uint32_t* index; // section lookup: entry index + 1, 0 free
    uint32_t index_cap;
};

struct wv_rules_env {
    wv::rules::var* vars;
    uint32_t var_count;
    uint32_t version;         // major * 65536 + minor
    wv::rules::guard* guards; // k_max_guards of them
    uint32_t guard_count;
};

namespace wv::rules {

// A variable by name (ASCII case ignored), or null.
const var* find_var(const wv_rules_env* env, const char16_t* name, size_t len);

// Splits a normalized path into at most `cap` segments; the count, or
// cap + 1 when there are more. A pattern's segments are flagged for their
// wildcards and '~'; a real location's (`literal`) are not.
uint32_t split_segments(const char16_t* path, seg* out, uint32_t cap, bool literal = false);

bool has_wildcard(const char16_t* s, size_t n);
// The guarded folder a rule rooted at `root` (already split) could reach:
// one it can be, or contain when it descends; one a wildcard (or a short
// name) can stand for at its place; one whose every subfolder its last
// wildcard segments name; or any place inside Welvo's own. Null when none;
// k_volume_root for a volume's root.
const guard* reach(const wv_rules_env* env, const seg* root, uint32_t n, bool recursive);
extern const guard k_volume_root;
// One mask against one name ('*', '?', ASCII case ignored).
bool glob_match(const char16_t* pat, size_t pn, const char16_t* name, size_t nn);
bool equal_fold(const char16_t* a, size_t an, const char16_t* b, size_t bn);

// Rewrites an absolute path in place: '/' becomes '\', runs of separators
// one, no trailing separator. 0 when the result is a usable path (a drive
// letter, then segments that are not "." or "..", end in no dot or space and
// hold no ':' or wildcard in the drive), else the report code.
uint32_t normalize_path(char16_t* path);

// Calls `fn` with each existing entry the pattern names, files too when
// `files` is set; a wildcard stands only for entries that are not links. A
// pattern with more than 16 wildcard segments names nothing. Stops after
// `max` entries, or when `fn` answers false. The count handed out.
using glob_fn = bool (*)(const char16_t* path, void* user);
uint32_t glob(const char16_t* pattern, bool files, uint32_t max, glob_fn fn, void* user);

// A file's bytes whole (at most WV_RULES_MAX_FILE_BYTES), in a block of the
// heap the caller frees. 0, or the platform's error (223 for a larger file).
uint32_t read_whole(const char16_t* path, uint8_t** bytes, uint32_t* size);

} // namespace wv::rules
