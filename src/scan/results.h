// Operations on the results of a scan that every reader shares: the totals,
// the check marks, the compaction at the end of a scan. The window, the
// toolbox and the console program read the results only through these and
// the fields of the records, so they count and check alike.
#pragma once

#include <cstdint>

#include "scan/scan.h"

// Figures over all files of all categories in use, in one walk.
struct wv_totals {
    uint32_t checked;       // files with their check mark set
    uint64_t checked_bytes; // and their sizes added up
    uint32_t files;         // all files, checked or not
    int all_checked;        // 1 when there is a file and every one is checked
    // Of the checked files, those of the Recycle Bin's own row: a clean
    // removes them for good in either mode (moving them to the bin again
    // would free nothing), which a confirmation must say.
    uint32_t checked_bin;
    uint64_t checked_bin_bytes;
};
wv_totals wv_scan_totals(const wv_scan* scan);

// The number of records of `categories` in use (never more than the array).
uint32_t wv_scan_categories_in_use(const wv_scan* scan);

// 1 when there is at least one file and every file is checked.
int wv_scan_all_checked(const wv_scan* scan);
void wv_scan_set_all_checked(wv_scan* scan, int32_t value);
void wv_scan_invert_checks(wv_scan* scan);

// 1 when the category has a file and every one of them is checked.
int wv_category_all_checked(const wv_category* c);
// Check all files of the category if any is unchecked, otherwise uncheck
// them all. A category without files is left alone.
void wv_category_toggle_checks(wv_category* c);
// The file at a position of the category's list, or null.
wv_file* wv_category_file_at(wv_category* c, int32_t index);

// End of a scan: drop every category without files, keep the order of the
// others, and lower category_count to the number kept.
void wv_scan_compact(wv_scan* scan);
