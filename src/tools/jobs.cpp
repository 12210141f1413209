// The jobs both front ends run: the start-folder check, the large-file and
// duplicate searches and the removals to the Recycle Bin.
#include "tools/jobs.h"

#include <algorithm>

#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "clean/clean.h"
#include "clean/journal.h"
#include "fs/fs.h"
#include "os/own.h"

// ------------------------------------------------------ the start folder --

bool wv_folder_missing(uint32_t code) {
    switch (code) {
        case os::error_file_not_found:
        case os::error_path_not_found:
        case os::error_invalid_name:
        case 15:  // ERROR_INVALID_DRIVE
        case 161: // ERROR_BAD_PATHNAME
            return true;
        default:
            return false;
    }
}

uint32_t wv_folder_check(const char16_t* dir) {
    if (!dir || !dir[0]) return WV_ERR_NO_FOLDER;
    const uint32_t a = os::get_file_attributes(dir);
    if (a == os::invalid_file_attributes) return os::get_last_error();
    if (!(a & os::file_attribute_directory)) return WV_ERR_NOT_FOLDER;
    // Where it really leads counts, not only its spelling.
    if (wv_place_protected(dir)) return WV_ERR_PROTECTED;
    char16_t pattern[1024];
    if (!wv_path_join(pattern, 1024, dir, u"*")) return os::error_filename_exced_range;
    os::find_data fd;
    const os::own_find h(os::find_first_file(pattern, &fd));
    if (h) return 0;
    // An empty drive lists nothing, which is no problem.
    const uint32_t code = os::get_last_error();
    return code == os::error_file_not_found ? 0 : code;
}

// ------------------------------------------------------------- the jobs --

static void* alloc_array(size_t count, size_t size) {
    return wv::mem_alloc_zero(count * size);
}

// A finished job keeps only the records it filled: a page may hold several
// results, and the arrays are sized for the worst.
template <class T> static void shrink(T** array, uint32_t count) {
    if (void* p = wv::mem_realloc(*array, sizeof(T) * (count ? count : 1)))
        *array = static_cast<T*>(p);
}

wv_large_job* wv_large_job_new(const char16_t* folder, uint64_t min_size) {
    auto* j = static_cast<wv_large_job*>(wv::mem_alloc_zero(sizeof(wv_large_job)));
    if (!j) return nullptr;
    // One record more than is kept tells a cut search from one that just fits.
    j->files =
        static_cast<wv_large_file*>(alloc_array(WV_LARGE_CAPACITY + 1, sizeof(wv_large_file)));
    j->min_size = min_size;
    if (!j->files || !wv::str_copy(j->folder, 1024, folder ? folder : u"")) {
        wv_large_job_free(j);
        return nullptr;
    }
    return j;
}

void wv_large_job_free(void* job) {
    auto* j = static_cast<wv_large_job*>(job);
    if (!j) return;
    wv::mem_free(j->files);
    wv::mem_free(j);
}

void wv_large_job_run(wv_task* task) {
    auto* j = static_cast<wv_large_job*>(task->data);
    j->error = wv_folder_check(j->folder);
    if (j->error) return;
    wv_task_watch w;
    wv_task_watch_init(&w, task, WV_PHASE_SEARCH);
    j->count =
        wv_tool_large_files_ex(j->folder, j->min_size, j->files, WV_LARGE_CAPACITY + 1, &w.watch);
    j->truncated = j->count > WV_LARGE_CAPACITY ? 1 : 0;
    if (j->truncated) j->count = WV_LARGE_CAPACITY;
    j->stopped = wv_task_stopping(task) ? 1 : 0;
    std::stable_sort(
        j->files, j->files + j->count,
        [](const wv_large_file& a, const wv_large_file& b) { return a.size > b.size; });
    shrink(&j->files, j->count);
}

wv_dup_job* wv_dup_job_new(const char16_t* folder) {
    auto* j = static_cast<wv_dup_job*>(wv::mem_alloc_zero(sizeof(wv_dup_job)));
    if (!j) return nullptr;
    j->cands = static_cast<wv_dup_candidate*>(
        alloc_array(WV_DUP_CANDIDATES + 1, sizeof(wv_dup_candidate)));
    j->groups = static_cast<wv_dup_group*>(alloc_array(WV_DUP_GROUPS, sizeof(wv_dup_group)));
    j->members = static_cast<uint32_t*>(alloc_array(WV_DUP_CANDIDATES, sizeof(uint32_t)));
    if (!j->cands || !j->groups || !j->members ||
        !wv::str_copy(j->folder, 1024, folder ? folder : u"")) {
        wv_dup_job_free(j);
        return nullptr;
    }
    return j;
}

void wv_dup_job_free(void* job) {
    auto* j = static_cast<wv_dup_job*>(job);
    if (!j) return;
    wv::mem_free(j->cands);
    wv::mem_free(j->groups);
    wv::mem_free(j->members);
    wv::mem_free(j);
}

void wv_dup_job_run(wv_task* task) {
    auto* j = static_cast<wv_dup_job*>(task->data);
    j->error = wv_folder_check(j->folder);
    if (j->error) return;
    wv_task_watch w;
    wv_task_watch_init(&w, task, WV_PHASE_SEARCH);
    // The finder ends when its array is full: one record more than is kept
    // tells a cut search from one that just fits.
    j->cand_count = wv_tool_dup_files_ex(j->folder, j->cands, WV_DUP_CANDIDATES + 1, &w.watch);
    j->truncated = j->cand_count > WV_DUP_CANDIDATES ? 1 : 0;
    if (j->truncated) j->cand_count = WV_DUP_CANDIDATES;
    if (!wv_task_stopping(task)) {
        wv_task_watch_init(&w, task, WV_PHASE_COMPARE);
        j->group_count = wv_tool_dup_groups_ex(j->cands, j->cand_count, j->groups, WV_DUP_GROUPS,
                                               j->members, WV_DUP_CANDIDATES, &j->stats, &w.watch);
        j->member_count = 0;
        for (uint32_t g = 0; g < j->group_count; ++g)
            j->member_count = std::max(j->member_count, j->groups[g].first + j->groups[g].count);
    }
    j->stopped = wv_task_stopping(task) ? 1 : 0;
    shrink(&j->cands, j->cand_count);
}

wv_recycle_job* wv_recycle_job_new(uint32_t count) {
    auto* j = static_cast<wv_recycle_job*>(wv::mem_alloc_zero(sizeof(wv_recycle_job)));
    if (!j) return nullptr;
    j->items = static_cast<wv_recycle_item*>(
        alloc_array(std::max<uint32_t>(count, 1), sizeof(wv_recycle_item)));
    if (!j->items) {
        wv::mem_free(j);
        return nullptr;
    }
    j->count = count;
    return j;
}

void wv_recycle_job_free(void* job) {
    auto* j = static_cast<wv_recycle_job*>(job);
    if (!j) return;
    wv::mem_free(j->items);
    wv::mem_free(j);
}

// The file is still what was listed: same size and last-write time.
static bool unchanged(const wv_recycle_item& it) {
    os::file_attribute_data ad{};
    if (!os::get_file_attributes_ex(it.path, &ad)) return false;
    if (ad.attributes & (os::file_attribute_directory | os::file_attribute_reparse_point))
        return false;
    return ((uint64_t(ad.size_high) << 32) | ad.size_low) == it.size &&
           ad.last_write_time == it.last_write;
}

void wv_recycle_job_run(wv_task* task) {
    auto* j = static_cast<wv_recycle_job*>(task->data);
    uint32_t to_remove = 0;
    for (uint32_t i = 0; i < j->count; ++i) to_remove += j->items[i].keep ? 0 : 1;
    wv_tool_progress p{};
    p.folders = to_remove;
    // One run: the guards of all its moves go into one journal.
    wv_journal* journal = wv_journal_new();
    for (uint32_t i = 0; i < j->count && !wv_task_stopping(task);) {
        // One group at a time (a file of its own is a group of one).
        uint32_t end = i + 1;
        while (end < j->count && j->items[i].group != UINT32_MAX &&
               j->items[end].group == j->items[i].group)
            ++end;
        bool kept = j->items[i].group == UINT32_MAX; // a lone file needs no kept copy
        for (uint32_t k = i; k < end && !kept; ++k)
            kept = j->items[k].keep && unchanged(j->items[k]);
        for (uint32_t k = i; k < end; ++k) {
            wv_recycle_item& it = j->items[k];
            if (it.keep) continue;
            if (wv_task_stopping(task)) break;
            if (!kept) {
                // Without a copy that is surely still there, removing the
                // others could lose the contents altogether.
                it.outcome = WV_ERR_KEPT_GONE;
            } else if (const uint32_t why =
                           wv_tool_recycle_unchanged(journal, it.path, it.size, it.last_write)) {
                it.outcome = why;
            } else {
                it.outcome = WV_COPY_REMOVED;
                ++j->removed;
                j->freed += it.size;
            }
            if (it.outcome != WV_COPY_REMOVED) ++j->failed;
            ++p.files;
            p.current = it.path;
            wv_task_report(task, WV_PHASE_REMOVE, &p);
        }
        i = end;
    }
    wv_journal_free(journal);
    j->stopped = wv_task_stopping(task) ? 1 : 0;
}
