// Community cleaning rules in a scan: the user's rules file (rules/rules.h)
// read and detected on this machine, each entry judged once more for what a
// scan may offer of it, and shared by whoever loaded it (the window, the
// console program) and the scan workers that offer it. A worker the owner
// let go of holds its own reference, so the rules outlive it.
//
// A scan offers one category per offered entry, after the catalogue's rows:
// id WV_COMMUNITY_ID_PREFIX + the section exactly as written, name the
// section without its trailing " *", flag WV_APP_COMMUNITY, risk 1
// (caution), every file unchecked at first, the entry's Warning in the
// category's `warning`.
#pragma once

#include <cstdint>

#include "rules/rules.h"
#include "scan/scan.h"

// The group the window shows community categories under.
inline constexpr char16_t WV_COMMUNITY_GROUP[] = u"社区规则（winapp2.ini）";
// What a community category's id starts with; the section follows.
inline constexpr char16_t WV_COMMUNITY_ID_PREFIX[] = u"winapp2:";
inline constexpr uint32_t WV_COMMUNITY_ID_PREFIX_LEN = 8;

// Why an entry is not offered (wv_community_why_not); 0 when it is.
inline constexpr uint32_t WV_COMMUNITY_NOT_DETECTED = 1;  // its program is not on this machine
inline constexpr uint32_t WV_COMMUNITY_UNKNOWN_KEY = 2;   // a key Welvo does not know
inline constexpr uint32_t WV_COMMUNITY_BAD_DETECT = 3;    // a detection line could not be read
inline constexpr uint32_t WV_COMMUNITY_BAD_EXCLUSION = 4; // an exclusion could not be read
inline constexpr uint32_t WV_COMMUNITY_UNSAFE = 5;        // reaches the user's own folders
inline constexpr uint32_t WV_COMMUNITY_NO_FILES = 6;      // no file rule Welvo can run
inline constexpr uint32_t WV_COMMUNITY_IN_WINDOWS = 7;  // every file rule is in the Windows folder
inline constexpr uint32_t WV_COMMUNITY_ID_TOO_LONG = 8; // the id would pass 255 units
// Plain words for those (never null; empty for 0).
const char16_t* wv_community_why_not_words(uint32_t why);

// A file rule left out because it would take files inside the Windows
// folder outside the catalogue's own places there (tools/jobs.h).
struct wv_community_note {
    uint32_t entry; // the entry's index in the rules
    uint32_t line;  // the FileKey's line
};

// Reads the rules file at `path` (null: the one wv_rules_locate finds) with
// this machine's variables, and detects its entries. 0 with *out set (one
// reference, the caller's); ERROR_FILE_NOT_FOUND (2) when there is no rules
// file; else what wv_rules_load answered.
uint32_t wv_community_load(const char16_t* path, wv_community** out);
// The same from rules read already, with the environment they were read in;
// takes both over and detects the entries. Null when memory runs out (both
// are destroyed then).
wv_community* wv_community_make(wv_rules* rules, wv_rules_env* env);
void wv_community_retain(wv_community* c);
void wv_community_release(wv_community* c); // null is fine

const wv_rules* wv_community_rules(const wv_community* c);
const wv_rules_env* wv_community_env(const wv_community* c);
// The file it was read from; empty when made from memory.
const char16_t* wv_community_path(const wv_community* c);
uint32_t wv_community_why_not(const wv_community* c, uint32_t entry);
// Whether the entry's file rule number `file` is left out (a note says why).
bool wv_community_rule_refused(const wv_community* c, uint32_t entry, uint32_t file);
// How many entries a scan offers (with the selection below).
uint32_t wv_community_offered_count(const wv_community* c);
// Every problem of the file: the reader's reports and the file rules left
// out in the Windows folder. What `rules check` lists and `list` counts.
uint32_t wv_community_problem_count(const wv_community* c);
// For an entry not offered because a file rule could reach a guarded
// folder: that folder (the first such rule's); else empty.
const char16_t* wv_community_reach(const wv_community* c, uint32_t entry);
const wv_community_note* wv_community_notes(const wv_community* c, uint32_t* count);

// Limits the scan to the entries named here (the console's --only): the
// first call selects the entry alone, later calls add to it. False, with
// nothing changed, for a section no entry has. Call before the scan starts.
bool wv_community_select(wv_community* c, const char16_t* section);
bool wv_community_selected(const wv_community* c, uint32_t entry);

// The category id of an entry: the prefix and the section. False when it
// would not fit in `cap` (a category's id holds 255 units).
bool wv_community_id(const wv_rules_entry* e, char16_t* out, uint32_t cap);

// The scan offers these rules after the catalogue (null: none). Takes its own
// reference; wv_scan_destroy lets go of it. Call after wv_scan_init and
// before wv_scan_start.
void wv_scan_use_community(wv_scan* scan, wv_community* c);
