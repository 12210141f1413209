// What the toolbox's pages know and do, apart from their windows: a folder
// as typed and its problems in words, the jobs only the toolbox runs (disk
// usage, shredding; the searches and removals it shares with the console
// program are in tools/jobs.h), the duplicate marks with their one rule, the
// startup and system-command texts. Plain code over the platform layer, so
// that both test tiers run it.
#pragma once

#include <cstdint>

#include "tools/jobs.h"
#include "tools/tools.h"

// ------------------------------------------------------------ folders --

// A folder typed or pasted by a person, made usable: blanks and quotes
// around it dropped, "C:" becomes "C:\", a trailing separator goes (not the
// root's). False when nothing is left or it does not fit.
bool wv_folder_input(const char16_t* in, char16_t* out, uint32_t cap);
// The message for why a search may not start in `dir` (a code of
// wv_folder_check, tools/jobs.h), naming the folder; empty for 0.
void wv_folder_problem_text(uint32_t error, const char16_t* dir, char16_t* out, uint32_t cap);
// The folder above `dir`; false at a drive root (or a path without one).
bool wv_parent_folder(const char16_t* dir, char16_t* out, uint32_t cap);

// ------------------------------------------------------------- jobs --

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
    uint32_t error;  // the folder's problem (wv_folder_check), 0 when the analysis ran
    int stopped;
};
wv_disk_job* wv_disk_job_new(const char16_t* folder);
void wv_disk_job_free(void* job);
void wv_disk_job_run(wv_task* task); // task->data is a wv_disk_job
// Share of an entry, 0 .. 1000.
uint32_t wv_disk_share(const wv_disk_job* job, uint32_t index);

// "100", "1.5" and the like in KB (unit 0), MB (1) or GB (2), as bytes.
// False for anything else, for 0 and for more than 1,000,000 of the unit.
bool wv_parse_size(const char16_t* text, uint32_t unit, uint64_t* bytes);

// The user's marks on the copies of a finished duplicate search, and what
// became of each copy. A member is a position in the job's `members`.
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

// The removal of the marked copies: each group with a marked copy goes in
// with all its live copies, the unmarked ones as copies to keep. `member` of
// item i is written to members[i] (may be null) so results can be read back.
wv_recycle_job* wv_dup_recycle_job_new(const wv_dup_marks* m, uint32_t* members,
                                       uint32_t members_cap);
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
