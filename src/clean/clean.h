// The clean engine: removes the checked files of a finished scan, to the
// Recycle Bin (mode 0) or for good (any other mode), with per-category results.
#pragma once

#include <atomic>
#include <cstdint>

#include "scan/scan.h"

// Error codes of wv_clean_one beyond the platform's and the shell's own.
inline constexpr uint32_t WV_ERR_PROTECTED = 0xBAAD0001u; // protected path: nothing was done
// The Recycle Bin request answered success but the entry is still there.
inline constexpr uint32_t WV_ERR_NOT_REMOVED = 0xBAAD0002u;
// The entry is not where the scan saw it: a folder on its way, or the entry
// itself, became a link to somewhere else since (or its place cannot be told).
inline constexpr uint32_t WV_ERR_REDIRECTED = 0xBAAD0003u;
// In Recycle Bin mode: the Recycle Bin would not take the entry (too large
// for the bin, the bin turned off on that drive, a network path), so the
// shell would have deleted it for good. Nothing was done.
inline constexpr uint32_t WV_ERR_BIN_REFUSED = 0xBAAD0004u;
// A file a search listed (large files, duplicates) is no longer what the
// user saw: another size, another last-write time, or something else in its
// place. Nothing was done.
inline constexpr uint32_t WV_ERR_CHANGED = 0xBAAD0101u;
// A duplicate's marked copies were not removed because the copy to keep is
// no longer there unchanged. Nothing was done.
inline constexpr uint32_t WV_ERR_KEPT_GONE = 0xBAAD0110u;

struct wv_clean_result {
    char16_t name[256];
    uint32_t cleaned_count;
    uint64_t freed_bytes;
    uint32_t failed_count;
    char16_t* failed_paths; // heap text: each failed path followed by ";", or null
};

int wv_clean_one(const char16_t* path, int mode, uint32_t* error);
// wv_clean_one for a file a scan found: removed only if it is still where the
// scan saw it (its walk root's real location followed by the same relative
// path, and no link where the scan saw none).
int wv_clean_file(const wv_file* file, int mode, uint32_t* error);
int wv_clean_remove_empty_dir(const char16_t* path);
uint32_t wv_clean_category(wv_category* category, int mode, wv_clean_result* result,
                           const std::atomic<int32_t>* stop);
uint32_t wv_clean_execute(wv_scan* scan, int mode, wv_clean_result* results, uint32_t capacity,
                          const std::atomic<int32_t>* stop);
// Files per Recycle Bin request (64 unless a benchmark compares others; 0
// restores 64, at most WV_MAX_RECYCLE_BATCH).
inline constexpr uint32_t WV_MAX_RECYCLE_BATCH = 256;
void wv_clean_set_recycle_batch(uint32_t files);

// Whether a permanent clean reads each file's final path before removing it,
// which tells a symbolic link that passes for a file (Wine) from the file:
// -1 where that can happen (the default), 1 always, 0 never (a benchmark's
// baseline).
void wv_clean_set_verify_final_path(int mode);

// Releases a record's failed_paths and zeroes the record.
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
