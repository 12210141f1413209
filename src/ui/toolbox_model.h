// What the toolbox's pages know and do, apart from their windows: checking
// a folder before a search, the jobs that run on a worker (disk usage, large
// files, duplicates, removal to the Recycle Bin, shredding), the duplicate
// marks with their one rule, the startup and system-command texts. Plain
// code over the platform layer, so that both test tiers run it.
#pragma once

#include <cstdint>

#include "tools/tools.h"
#include "ui/worker.h"

// ------------------------------------------------------------ folders --

enum wv_folder_problem {
    WV_FOLDER_OK,
    WV_FOLDER_NO_INPUT,   // nothing typed or chosen
    WV_FOLDER_MISSING,    // no such folder
    WV_FOLDER_NOT_DIR,    // a file
    WV_FOLDER_PROTECTED,  // a protected system or user location
    WV_FOLDER_UNREADABLE, // cannot be listed (the code says why)
};
// A folder typed or pasted by a person, made usable: blanks and quotes
// around it dropped, "C:" becomes "C:\", a trailing separator goes (not the
// root's). False when nothing is left or it does not fit.
bool wv_folder_input(const char16_t* in, char16_t* out, uint32_t cap);
// Whether a search may start in `dir`; `error` gets the platform's code for
// WV_FOLDER_UNREADABLE (may be null).
wv_folder_problem wv_folder_check(const char16_t* dir, uint32_t* error);
// The message for a problem, naming the folder.
void wv_folder_problem_text(wv_folder_problem p, uint32_t error, const char16_t* dir, char16_t* out,
                            uint32_t cap);
// The folder above `dir`; false at a drive root (or a path without one).
bool wv_parent_folder(const char16_t* dir, char16_t* out, uint32_t cap);

// ------------------------------------------------------------- jobs --

// The step a job reports its progress under.
enum wv_job_phase : uint32_t {
    WV_PHASE_SEARCH,  // walking folders
    WV_PHASE_COMPARE, // reading contents to find true duplicates
    WV_PHASE_REMOVE,  // moving files to the Recycle Bin
    WV_PHASE_SHRED,   // overwriting and deleting files
};
// "已查看 12 个文件夹、3,456 个文件（1.2 GB）" and the like, for a phase; in the
// search phase, while a file table is read (bytes_total set), how much of it.
void wv_progress_text(uint32_t phase, const wv_tool_progress* p, char16_t* out, uint32_t cap);

// Disk usage of one folder.
inline constexpr uint32_t WV_DISK_CAPACITY = 4096;
struct wv_disk_job {
    char16_t folder[1024];
    wv_disk_entry* entries; // WV_DISK_CAPACITY of them
    uint32_t count;
    uint64_t total;
    uint32_t method; // WV_DISK_WALK or WV_DISK_TABLE: how the folders were measured
    wv_folder_problem problem;
    uint32_t error;
    int stopped;
};
wv_disk_job* wv_disk_job_new(const char16_t* folder);
void wv_disk_job_free(void* job);
void wv_disk_job_run(wv_task* task); // task->data is a wv_disk_job
// Share of an entry, 0 .. 1000.
uint32_t wv_disk_share(const wv_disk_job* job, uint32_t index);

// Large files under a folder.
inline constexpr uint32_t WV_LARGE_CAPACITY = 4096;
struct wv_large_job {
    char16_t folder[1024];
    uint64_t min_size;
    wv_large_file* files;
    uint32_t count;
    wv_folder_problem problem;
    uint32_t error;
    int stopped;
};
wv_large_job* wv_large_job_new(const char16_t* folder, uint64_t min_size);
void wv_large_job_free(void* job);
void wv_large_job_run(wv_task* task);

// "100", "1.5" and the like in KB (unit 0), MB (1) or GB (2), as bytes.
// False for anything else, for 0 and for more than 1,000,000 of the unit.
bool wv_parse_size(const char16_t* text, uint32_t unit, uint64_t* bytes);

// Duplicates under a folder: the candidates, then the groups.
inline constexpr uint32_t WV_DUP_CANDIDATES = 8192;
inline constexpr uint32_t WV_DUP_GROUPS = 4096;
struct wv_dup_job {
    char16_t folder[1024];
    wv_dup_candidate* cands;
    uint32_t cand_count;
    wv_dup_group* groups;
    uint32_t group_count;
    uint32_t* members; // candidate indices, WV_DUP_CANDIDATES of them
    uint32_t member_count;
    wv_folder_problem problem;
    uint32_t error;
    int stopped;
    int truncated; // the candidates filled their array: the search was cut
};
wv_dup_job* wv_dup_job_new(const char16_t* folder);
void wv_dup_job_free(void* job);
void wv_dup_job_run(wv_task* task);

// The user's marks on the copies of a finished duplicate search, and what
// became of each copy. A member is a position in the job's `members`.
inline constexpr uint32_t WV_COPY_REMOVED = 1; // outcome: in the Recycle Bin
struct wv_dup_marks {
    const wv_dup_job* job;
    uint8_t* marked;   // per member
    uint32_t* outcome; // per member: 0, WV_COPY_REMOVED, or why it was not removed
};
bool wv_dup_marks_init(wv_dup_marks* m, const wv_dup_job* job);
void wv_dup_marks_free(wv_dup_marks* m);
// The group a member belongs to.
uint32_t wv_dup_group_of(const wv_dup_marks* m, uint32_t member);
// Members still on the list (not removed) of a group.
uint32_t wv_dup_live(const wv_dup_marks* m, uint32_t group);
// Marks or unmarks one copy. Refused (false, nothing changes) when the mark
// would leave no copy of its group unmarked, or the copy was removed.
bool wv_dup_mark(wv_dup_marks* m, uint32_t member, int on);
// Quick choices: in every group keep one copy and mark the others.
enum wv_dup_keep { WV_KEEP_NEWEST, WV_KEEP_OLDEST, WV_KEEP_FIRST_PATH, WV_KEEP_ALL };
void wv_dup_choose(wv_dup_marks* m, wv_dup_keep rule);
// Space the extra copies take (every live copy but one per group), and the
// marked copies with their size.
uint64_t wv_dup_wasted(const wv_dup_marks* m);
uint32_t wv_dup_marked(const wv_dup_marks* m, uint64_t* bytes);

// Moving files to the Recycle Bin, each only if unchanged since it was
// listed. For duplicates, a group's marked copies go only while a kept copy
// of it is still there unchanged.
struct wv_recycle_item {
    char16_t path[1024];
    uint64_t size, last_write;
    uint32_t group;   // items of one group share it; kept copies have keep = 1
    int keep;         // not to be removed: a copy that must still be there
    uint32_t outcome; // written by the job: 0 not tried, WV_COPY_REMOVED, or why not
};
struct wv_recycle_job {
    wv_recycle_item* items;
    uint32_t count;
    uint32_t removed;
    uint64_t freed;
    uint32_t failed;
    int stopped;
};
wv_recycle_job* wv_recycle_job_new(uint32_t count);
// The removal of the marked copies: each group with a marked copy goes in
// with all its live copies, the unmarked ones as copies to keep. `member` of
// item i is written to members[i] (may be null) so results can be read back.
wv_recycle_job* wv_dup_recycle_job_new(const wv_dup_marks* m, uint32_t* members,
                                       uint32_t members_cap);
void wv_recycle_job_free(void* job);
void wv_recycle_job_run(wv_task* task);
// A few words for why a file was not removed, or that it was (WV_COPY_REMOVED);
// the reasons themselves come from the clean engine's table.
const char16_t* wv_recycle_words(uint32_t code);

// The shredder's list and its run.
inline constexpr uint32_t WV_SHRED_CAPACITY = 1024;
inline constexpr uint32_t WV_SHREDDED = 1; // outcome: overwritten and deleted
struct wv_shred_item {
    char16_t path[1024];
    uint64_t size;
    uint32_t outcome; // 0 not yet, WV_SHREDDED, or why not
};
struct wv_shred_list {
    wv_shred_item* items; // WV_SHRED_CAPACITY
    uint32_t count;
};
bool wv_shred_list_init(wv_shred_list* l);
void wv_shred_list_free(wv_shred_list* l);
// Adds a file: 0 when added, else why not (already listed, a folder, gone,
// list full: WV_SHRED_LIST_FULL, WV_SHRED_DUPLICATE, or a shred code).
inline constexpr uint32_t WV_SHRED_DUPLICATE = 0xBAAD0120u;
inline constexpr uint32_t WV_SHRED_LIST_FULL = 0xBAAD0121u;
uint32_t wv_shred_list_add(wv_shred_list* l, const char16_t* path);
struct wv_shred_job {
    wv_shred_item* items; // a copy of the list's, results written here
    uint32_t count;
    int passes;
    uint32_t done;
    int stopped;
};
wv_shred_job* wv_shred_job_new(const wv_shred_list* l, int passes);
void wv_shred_job_free(void* job);
void wv_shred_job_run(wv_task* task);
// "粉碎完成" or why not.
const char16_t* wv_shred_words(uint32_t outcome);
// The confirmation's text.
void wv_shred_confirm_text(uint32_t files, uint64_t bytes, int passes, char16_t* out, uint32_t cap);

// ------------------------------------------------------------ startup --

const char16_t* wv_startup_source_text(const wv_startup_item* it);
// Why a toggle failed, or what it did.
void wv_startup_toggle_text(const wv_startup_item* it, int ok, char16_t* out, uint32_t cap);
// The keys the listing reads that exist but cannot be opened, as a message;
// empty when every key could be read or is simply absent.
void wv_startup_unreadable(char16_t* out, uint32_t cap);

// ------------------------------------------------- system commands --

// "dism.exe /Online ..." split into the program and its parameters.
bool wv_syscmd_split(const char16_t* command, char16_t* program, uint32_t program_cap,
                     char16_t* params, uint32_t params_cap);
// The program's full path in the system folder ("C:\Windows\System32\dism.exe"),
// so that a program of the same name elsewhere is never started instead.
bool wv_syscmd_program_path(const char16_t* system_dir, const char16_t* program, char16_t* out,
                            uint32_t cap);
// The end of a command in plain words: its exit code and what it means.
void wv_syscmd_exit_text(uint32_t code, char16_t* out, uint32_t cap);
// Why a command could not start.
void wv_syscmd_start_error_text(uint32_t code, const char16_t* program, char16_t* out,
                                uint32_t cap);

// ------------------------------------------------------------- dates --

// A FILETIME (already in local time) as "2024-05-01 13:45".
void wv_filetime_text(uint64_t filetime, char16_t* out, uint32_t cap);
