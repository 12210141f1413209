// The clean engine: removes the checked files of a finished scan, to the
// Recycle Bin or for good, with per-category results and each file's outcome
// in its record.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/error.h"
#include "scan/scan.h"

// The way a clean removes files.
enum class wv_clean_mode : uint8_t {
    recycle,   // to the Recycle Bin
    permanent, // for good
};
// The mode an int stands for where the program's interface passes one: 0
// the Recycle Bin, any other value for good.
inline constexpr wv_clean_mode wv_clean_mode_of(int mode) {
    return mode ? wv_clean_mode::permanent : wv_clean_mode::recycle;
}

struct wv_clean_result {
    char16_t name[256];
    uint32_t cleaned_count;
    uint64_t freed_bytes;
    uint32_t failed_count; // which files failed, and why, is in their records
};

// The journal that records a run's Recycle Bin guards (clean/journal.h).
struct wv_journal;

// Removes one file or folder. `error` (may be null) gets 0 or why not: see
// base/error.h. A call in Recycle Bin mode is a run of its own.
int wv_clean_one(const char16_t* path, int mode, uint32_t* error);
// Removes one file a scan found, only if it is still where the scan saw it
// (its walk root's real location followed by the same relative path, and no
// link where the scan saw none). 0, or why not.
uint32_t wv_clean_file(const wv_file* file, wv_clean_mode mode);
// Moves one file to the Recycle Bin as part of the run whose journal is
// given (see clean/journal.h). 0, or why not.
uint32_t wv_clean_recycle(wv_journal* journal, const char16_t* path);
int wv_clean_remove_empty_dir(const char16_t* path);
// The clean of one category, and of every category of a scan. The int forms
// take the mode as wv_clean_mode_of reads it. A run's Recycle Bin guards go
// into one journal, made at its first guard and gone at its end.
uint32_t wv_clean_category(wv_category* category, wv_clean_mode mode, wv_clean_result* result,
                           const std::atomic<int32_t>* stop);
uint32_t wv_clean_category(wv_category* category, int mode, wv_clean_result* result,
                           const std::atomic<int32_t>* stop);
uint32_t wv_clean_execute(wv_scan* scan, wv_clean_mode mode, wv_clean_result* results,
                          uint32_t capacity, const std::atomic<int32_t>* stop);
uint32_t wv_clean_execute(wv_scan* scan, int mode, wv_clean_result* results, uint32_t capacity,
                          const std::atomic<int32_t>* stop);
// Files per Recycle Bin request (64 unless a benchmark compares others; 0
// restores 64, at most WV_MAX_RECYCLE_BATCH).
inline constexpr uint32_t WV_MAX_RECYCLE_BATCH = 256;
void wv_clean_set_recycle_batch(uint32_t files);

// Whether the Recycle Bin mode records its guards in the run's journal
// (clean/journal.h) before it makes them: 1, the default; 0 only for a
// benchmark's baseline.
void wv_clean_set_journal(int on);

// Whether a permanent clean reads each file's final path before removing it,
// which tells a symbolic link that passes for a file (Wine) from the file:
// -1 where that can happen (the default), 1 always, 0 never (a benchmark's
// baseline).
void wv_clean_set_verify_final_path(int mode);

// Zeroes a record.
void wv_clean_result_clear(wv_clean_result* result);

// What a clean did, counted from the files' outcomes.
struct wv_clean_summary {
    uint32_t removed;  // files removed
    uint64_t freed;    // their sizes as the scan saw them
    uint32_t failed;   // files still on disk: kept in the list, unchecked
    uint32_t vanished; // files already gone when the clean came to them
};
// After a clean: removed and vanished files leave the lists (each category's
// file_count, total_bytes and tail recomputed; a category left empty is
// collapsed); files that could not be removed stay, unchecked, with their
// outcome and error for the reader to show. Untried files are left as they
// are. Call only while no clean runs.
wv_clean_summary wv_clean_prune(wv_scan* scan);

// The reason a file was not removed, for people. Short words for a list
// row ("正在使用", "无权限", ...), and a full sentence with the system's own
// text for the code where it has one. One table for the window and the
// console program.
const char16_t* wv_clean_error_words(uint32_t code);
void wv_clean_error_reason(uint32_t code, char16_t* out, uint32_t cap);
// True for the codes that mean the entry was not there any more.
bool wv_clean_error_is_gone(uint32_t code);
