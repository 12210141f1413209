// The NTFS file table (the MFT) read straight from a volume's bytes and turned
// into a folder tree: every file record in use with its names, its folder,
// the size of its unnamed data stream and whether it is a folder or a reparse
// point. Pure code on bytes: the volume comes through a read callback, so the
// same reader runs on image files in the tests and on a live volume.
//
// Reading stops at the first thing that does not add up (a torn record, a run
// list past the volume, an attribute list that names a record not holding the
// attribute, a name whose folder is not a folder in use, a folder the root
// does not reach): the caller then measures another way. A table that reads
// is consistent as a tree rooted at record 5.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Why a volume could not be read as a table. A platform error from the read
// callback is passed on as it came.
inline constexpr uint32_t WV_NTFS_NOT_NTFS = 0xBAAD0501u;   // no NTFS boot sector
inline constexpr uint32_t WV_NTFS_BAD_BOOT = 0xBAAD0502u;   // geometry out of range
inline constexpr uint32_t WV_NTFS_BAD_FIXUP = 0xBAAD0503u;  // a record's update sequence is off
inline constexpr uint32_t WV_NTFS_BAD_RECORD = 0xBAAD0504u; // a header or attribute out of bounds
inline constexpr uint32_t WV_NTFS_BAD_RUNS = 0xBAAD0505u; // a run list malformed or past the volume
inline constexpr uint32_t WV_NTFS_BAD_LIST = 0xBAAD0506u; // an attribute list that does not add up
inline constexpr uint32_t WV_NTFS_BAD_TREE = 0xBAAD0507u; // a name's folder missing, a folder cycle
inline constexpr uint32_t WV_NTFS_TOO_LARGE = 0xBAAD0508u; // over the memory allowed
inline constexpr uint32_t WV_NTFS_STOPPED = 0xBAAD0509u;   // the stop flag was raised

inline constexpr uint32_t WV_NTFS_NONE = 0xFFFFFFFFu;
inline constexpr uint32_t WV_NTFS_ROOT = 5;        // the root folder's record
inline constexpr uint32_t WV_NTFS_FIRST_USER = 16; // records below are the volume's own files

// The volume's bytes. `read` fills `bytes` bytes at byte `offset` of the
// volume into `buffer` and answers 0, or a platform error code. The reader
// asks for whole sectors only: offset, length and buffer address are all
// multiples of the sector size (raw volume reads demand it).
struct wv_ntfs_source {
    uint32_t (*read)(void* ctx, uint64_t offset, void* buffer, uint32_t bytes);
    void* ctx;
};

// One stretch of the table on the volume: `clusters` clusters from `lcn`.
struct wv_ntfs_run {
    uint64_t lcn;
    uint64_t clusters;
};

// A volume whose boot sector and table record were read.
struct wv_ntfs_volume {
    wv_ntfs_source src;
    uint32_t sector_size;
    uint32_t cluster_size;
    uint32_t record_size;
    uint64_t total_clusters;
    uint64_t records;     // records the table holds
    uint64_t table_bytes; // bytes of the table to read (its initialised part)
    wv_ntfs_run* runs;    // where the table lies, in order
    uint32_t run_count;
};

// Reads the boot sector and the table's own record (with its attribute list
// and extension records, if any). 0, a WV_NTFS_* code, or the source's error;
// `vol` is filled only on success and then owns memory: wv_ntfs_close.
uint32_t wv_ntfs_open(const wv_ntfs_source* src, wv_ntfs_volume* vol);
void wv_ntfs_close(wv_ntfs_volume* vol);

struct wv_ntfs_table;

// Follows and stops a table read. `stop` (may be null) is read before every
// block; `progress` (may be null) gets the bytes of the table read so far and
// in all, once per block, on the reading thread.
struct wv_ntfs_watch {
    const std::atomic<int32_t>* stop;
    void (*progress)(uint64_t done, uint64_t total, void* user);
    void* user;
};

// The memory a table may take: 64 bytes per record of the volume's table,
// and never less than this floor (growth comes in steps). The read buffer of
// WV_NTFS_BLOCK bytes comes on top, once.
inline constexpr uint64_t WV_NTFS_BYTES_PER_RECORD = 64;
inline constexpr uint64_t WV_NTFS_MIN_BUDGET = 65536;
// The table is read in blocks of this size (fewer at the ends of its runs).
inline constexpr uint32_t WV_NTFS_BLOCK = 4u << 20;

// Reads the whole table into a folder tree. 0 with *out set, or why not.
// `budget` is the most memory the tree may take (0: the default above).
uint32_t wv_ntfs_read_table(const wv_ntfs_volume* vol, const wv_ntfs_watch* watch, uint64_t budget,
                            wv_ntfs_table** out);
void wv_ntfs_table_free(wv_ntfs_table* t);

// What the table took at its largest, in bytes (the read buffer aside).
uint64_t wv_ntfs_table_peak_bytes(const wv_ntfs_table* t);
uint64_t wv_ntfs_table_records(const wv_ntfs_table* t);

// One file record of the table.
struct wv_ntfs_file {
    uint64_t size;  // the unnamed data stream's length; 0 for a folder
    uint32_t names; // names it has in folders (hard links), short names aside; 255 at most
    bool in_use;
    bool directory;
    bool reparse; // a junction, a symbolic link or another reparse point
};
// False for a record number past the table.
bool wv_ntfs_file_of(const wv_ntfs_table* t, uint32_t record, wv_ntfs_file* out);

// One name in a folder: the file it names. Folder names are kept, file
// names are not (only their length, which path limits need).
struct wv_ntfs_entry {
    uint32_t record;
    uint32_t name_len;
    const char16_t* name; // a folder's name (not terminated); null for a file
    uint64_t size;
    bool directory;
    bool reparse;
};
// The names in a folder, in no particular order: the first, then the next
// after a given one; WV_NTFS_NONE at the end. The root's own name is not
// among its children.
uint32_t wv_ntfs_first_name(const wv_ntfs_table* t, uint32_t folder);
uint32_t wv_ntfs_next_name(const wv_ntfs_table* t, uint32_t name);
void wv_ntfs_entry_of(const wv_ntfs_table* t, uint32_t name, wv_ntfs_entry* out);
// The folder named exactly `name` (`len` units) in `folder`, or WV_NTFS_NONE
// when there is none or more than one.
uint32_t wv_ntfs_find_folder(const wv_ntfs_table* t, uint32_t folder, const char16_t* name,
                             size_t len);
