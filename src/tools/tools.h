// The maintenance tools: disk usage, large files, duplicate files, startup
// entries and the file shredder. Stand-alone operations over the file system
// and the registry; results go into arrays the caller supplies with a capacity.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "os/os.h"

// ------------------------------------------------- stopping and watching --

// What a long tool run has done so far, handed to its watcher now and then.
struct wv_tool_progress {
    uint32_t folders;        // folders listed
    uint32_t files;          // files seen; the grouping: files opened
    uint64_t bytes;          // their listed sizes; the grouping, a file table: bytes read
    uint64_t bytes_total;    // the grouping: the most it may read; a file table: its size; else 0
    const char16_t* current; // the folder or file in hand, valid during the call only
};

// Lets a caller stop a long tool run and follow it. `stop` (may be null) is
// read before every entry and every block read: once it is non-zero the run
// ends soon, returning what it had filled. `on_progress` (may be null) is
// called on the tool's own thread at every folder and every few files or
// blocks; it must be quick.
struct wv_tool_watch {
    const std::atomic<int32_t>* stop;
    void (*on_progress)(const wv_tool_progress* progress, void* user);
    void* user;
};

// ------------------------------------------------------------ disk usage --

struct wv_disk_entry {
    char16_t path[1024];
    char16_t name[256];
    uint64_t size;       // a directory: the files below it; a link to a folder: 0
    uint32_t attributes; // as listed: tells a folder from a file, and a link
};

// The directory's immediate entries with their sizes, largest first; equal
// sizes keep their listing order. Nothing is counted outside the directory:
// a link to a folder (a junction, a symbolic link, a Unix link under Wine)
// among its entries, or anywhere below, is listed and never entered.
uint32_t wv_tool_disk_analyze(const char16_t* dir, wv_disk_entry* entries, uint32_t capacity);
// The same, stoppable and watched (`watch` may be null). A stopped run
// returns the entries measured so far, the last one possibly only in part.
uint32_t wv_tool_disk_analyze_ex(const char16_t* dir, wv_disk_entry* entries, uint32_t capacity,
                                 const wv_tool_watch* watch);
// How wv_tool_disk_analyze_how measures, and how it did. The folders of the
// analysed directory are measured folder by folder (the walk) or from the
// file table of the NTFS volume they lie on, which must open for reading (an
// administrator's right); both give the same sizes. WV_DISK_AUTO walks first
// and turns to the table once the walk has met an eighth as many entries as
// the table has records; WV_DISK_TABLE_FIRST reads the table at once;
// WV_DISK_WALK_ONLY never reads it. A table that cannot be read, or that
// disagrees with the listing, leaves the analysis to the walk.
inline constexpr uint32_t WV_DISK_AUTO = 0;
inline constexpr uint32_t WV_DISK_WALK_ONLY = 1;
inline constexpr uint32_t WV_DISK_TABLE_FIRST = 2;
inline constexpr uint32_t WV_DISK_WALK = 0;  // method: folder by folder
inline constexpr uint32_t WV_DISK_TABLE = 1; // method: from the file table
struct wv_disk_how {
    uint32_t way;              // in: WV_DISK_AUTO, _WALK_ONLY or _TABLE_FIRST
    uint32_t method;           // out: WV_DISK_WALK or WV_DISK_TABLE
    uint32_t table_error;      // out: why the table was not used (WV_NTFS_* or a platform code)
    uint64_t table_peak_bytes; // out: the most memory the table took
    uint64_t table_records;    // out: records in the volume's table, when it was opened
};
// The same, measured as `how` asks (null: WV_DISK_AUTO), telling how it was.
// While the table is read, the progress holds the bytes of the table read in
// `bytes` and its size in `bytes_total`.
uint32_t wv_tool_disk_analyze_how(const char16_t* dir, wv_disk_entry* entries, uint32_t capacity,
                                  const wv_tool_watch* watch, wv_disk_how* how);
// Total size of the files below `dir`, never following a junction or symbolic
// link below it and never entering a protected folder. A non-zero `stop`
// (which may be null) ends the count early.
uint64_t sum_dir_recursive(const char16_t* dir, const std::atomic<int32_t>* stop);

// ------------------------------------------------- large and duplicate files --

struct wv_large_file {
    char16_t path[1024];
    uint64_t size;
    uint64_t last_write; // FILETIME as listed
};

struct wv_dup_candidate {
    char16_t path[1024];
    uint64_t size;
    uint64_t last_write; // FILETIME as listed, to tell later whether the file changed
};

inline constexpr uint64_t WV_DUP_MIN_SIZE = 1048576;

// Every file of at least `min_size` bytes below `root`, in walk order. The walk
// always runs to its end, also once the array is full.
uint32_t wv_tool_large_files(const char16_t* root, uint64_t min_size, wv_large_file* records,
                             uint32_t capacity);
// The same, stoppable and watched (`watch` may be null).
uint32_t wv_tool_large_files_ex(const char16_t* root, uint64_t min_size, wv_large_file* records,
                                uint32_t capacity, const wv_tool_watch* watch);

// The large-file finder's context and walker callback (always answers 1).
struct wv_large_ctx {
    uint64_t min_size;
    wv_large_file* records;
    uint32_t* count;
    uint32_t capacity;
};
int large_on_item_v2(const char16_t* path, const os::find_data* fd, int is_dir, void* user);

// Every file of at least WV_DUP_MIN_SIZE bytes below `dir`, depth first; the
// search ends when the array is full.
uint32_t wv_tool_dup_files(const char16_t* dir, wv_dup_candidate* records, uint32_t capacity);
// The same, stoppable and watched (`watch` may be null).
uint32_t wv_tool_dup_files_ex(const char16_t* dir, wv_dup_candidate* records, uint32_t capacity,
                              const wv_tool_watch* watch);

// One set of files with identical contents. Its members are candidate
// indices, stored at members[first .. first + count).
struct wv_dup_group {
    uint64_t size;
    uint32_t first;
    uint32_t count; // at least 2
};

// What the grouping read, for the curious and for the benchmark.
struct wv_dup_stats {
    uint64_t bytes_read;
    uint32_t files_opened;
    uint32_t files_dropped; // could not be opened or read, or changed since listed or while read
};

// Turns candidates into groups of files with identical contents: files are
// grouped by size, then by a hash of their first 4 KiB, of their last 4 KiB,
// and of their whole contents; only files whose whole contents hash alike
// form a group, and only those still of the size and last-write time they
// had when listed (when the candidate has one) and when first read, looked
// at once more after the last read. A file whose size no other candidate
// shares is never opened; names of one file (hard links, or the same path
// twice) count once, the first met standing for it. Empty files are left
// out.
// Groups come largest size first, then by their first member; members in
// candidate order. When `groups` or `members` is full the search ends and
// the groups found so far are returned. `stats` may be null.
uint32_t wv_tool_dup_groups(const wv_dup_candidate* candidates, uint32_t candidate_count,
                            wv_dup_group* groups, uint32_t group_capacity, uint32_t* members,
                            uint32_t member_capacity, wv_dup_stats* stats);
// The same, stoppable and watched (`watch` may be null). A stopped run
// returns the groups completed so far; each of them is a true group.
uint32_t wv_tool_dup_groups_ex(const wv_dup_candidate* candidates, uint32_t candidate_count,
                               wv_dup_group* groups, uint32_t group_capacity, uint32_t* members,
                               uint32_t member_capacity, wv_dup_stats* stats,
                               const wv_tool_watch* watch);

// Moves a file a search listed to the Recycle Bin, but only if it is still
// the file the search saw: the same size and last-write time. Goes through
// the clean engine's safe path (wv_clean_recycle, as part of the run whose
// journal is given), which refuses protected and redirected locations and
// never deletes for good. 0 when it is in the bin; otherwise WV_ERR_CHANGED
// when the file changed since, ERROR_FILE_NOT_FOUND when it is gone, or
// what the clean engine reported.
struct wv_journal;
uint32_t wv_tool_recycle_unchanged(wv_journal* journal, const char16_t* path, uint64_t size,
                                   uint64_t last_write);

// A fast 128-bit hash for comparing file contents (not for security). Data
// may be fed in pieces of any size; the result depends only on the bytes.
struct wv_hash128 {
    uint64_t lo, hi;
};
struct wv_hash128_state {
    uint64_t lane[4];
    uint64_t total;
    uint8_t buf[32];
    uint32_t buf_len;
};
void wv_hash128_init(wv_hash128_state* s);
void wv_hash128_update(wv_hash128_state* s, const void* data, size_t len);
wv_hash128 wv_hash128_final(const wv_hash128_state* s);

// -------------------------------------------------------- startup entries --

inline constexpr uint32_t WV_STARTUP_RUN = 0;
inline constexpr uint32_t WV_STARTUP_RUNONCE = 1;
inline constexpr uint32_t WV_STARTUP_FOLDER = 2;

// Where Windows keeps whether a startup entry may run: under the root the
// entry lives in, a 12-byte REG_BINARY value named after the entry whose
// first byte is even when it is enabled (0x02) and odd when it is disabled
// (0x03), followed by the disabling time as a FILETIME. Task Manager and
// Settings read and write the same values; the entry itself is never touched.
inline constexpr char16_t WV_STARTUP_APPROVED[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved";
inline constexpr uint32_t WV_STARTUP_APPROVAL_SIZE = 12;

struct wv_startup_item {
    char16_t name[256];
    char16_t command[2048]; // a value's text unexpanded, or a folder entry's full path
    uint32_t source;        // WV_STARTUP_RUN, WV_STARTUP_RUNONCE or WV_STARTUP_FOLDER
    uint32_t enabled;       // as Windows will treat it at the next logon
    os::hkey root;          // hkey_current_user or hkey_local_machine; null for a folder entry
    int32_t view;           // 64, or 32 for the machine's 32-bit Run key (WOW6432Node)
    uint32_t type;          // a registry entry's value type
    uint32_t last_error;    // why the last toggle failed (a Win32 code), else 0
};

// Run keys of HKCU, of HKLM (64-bit view, then the 32-bit one), HKCU's
// RunOnce key, then the user's Startup folder; each entry's state read from
// its approval value.
uint32_t wv_tool_startup_list(wv_startup_item* records, uint32_t capacity);
// Appends the values of one key (64-bit view) at records[*count] on.
void try_read_run_key(os::hkey root, const char16_t* key_path, uint32_t source,
                      wv_startup_item* records, uint32_t* count, uint32_t capacity);
// Disables an enabled entry or enables a disabled one by writing its approval
// value (see WV_STARTUP_APPROVED); the entry's own value or file stays as it
// is. 1 when the registry changed; `enabled` changes only then. 0 with
// `last_error` set otherwise: ERROR_NOT_SUPPORTED for a RunOnce entry (Windows
// keeps no approval for those), ERROR_FILE_NOT_FOUND when the entry is gone,
// ERROR_ACCESS_DENIED when the machine's key needs an administrator.
int wv_tool_startup_toggle(wv_startup_item* item);
// The approval subkey an entry's state lives in ("...\\Run", "...\\Run32",
// "...\\StartupFolder"), or false when the entry has none (RunOnce).
bool wv_startup_approval_key(const wv_startup_item* item, char16_t* out, uint32_t cap);

// ------------------------------------------------------------- shredder --

// Overwrites the file in `passes` passes (0x00, 0xFF, pseudo-random, ...),
// each flushed, then deletes it. 1 only when the file was overwritten as asked
// and is gone.
int wv_tool_file_shred(const char16_t* path, int passes);
// The same, telling why it refused or failed: 0 when the file was
// overwritten and is gone; else a platform code (the file is gone, in use,
// denied), WV_ERR_PROTECTED, WV_ERR_REDIRECTED or a WV_SHRED_* code (all in
// base/error.h). The file is untouched unless the code says so.
uint32_t wv_tool_file_shred_ex(const char16_t* path, int passes);
// Why a shred did not happen, in a few words for a row or a line: one table
// for the toolbox and the console program.
const char16_t* wv_tool_shred_words(uint32_t error);
