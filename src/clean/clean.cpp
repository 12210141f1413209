// The clean engine. Every removal starts with open_checked: it refuses a
// protected path before it touches anything and opens the entry without
// following a final link, so that what is checked (its real location, for
// a file a scan found the place the scan saw it) is what goes. A permanent
// removal goes through that same handle. The Recycle Bin mode hands files
// to the shell in batches and proves afterwards that each file went into
// the bin: a second name (a hard link) keeps its data until the bin is seen
// to hold it, and a file the shell deleted for good instead is put back.
// Every such name is recorded in the run's journal before it is made
// (clean/journal.h), so that a run that never ends leaves none behind.
#include "clean/clean.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "clean/guard.h"
#include "clean/journal.h"
#include "fs/fs.h"
#include "os/own.h"
#include "places/places.h"
#include "scan/results.h"
#include "whitelist/whitelist.h"

// Attributes that can be written back; the others (directory, reparse
// point, compressed ...) are reported but cannot be set.
static constexpr uint32_t k_settable = 0x1 | 0x2 | 0x4 | 0x20 | 0x100 | 0x1000 | 0x2000;

// The longest path, with its zero, that the shell's Recycle Bin request takes.
static constexpr size_t k_shell_max_path = 260;

// Files handed to the shell in one Recycle Bin request. Each request has a
// fixed cost in the shell; the checks of a batch are made right before it,
// so a batch is also the longest stretch between a file's check and its
// removal.
static constexpr uint32_t k_recycle_batch = 64;
static std::atomic<uint32_t> g_recycle_batch{k_recycle_batch};

void wv_clean_set_recycle_batch(uint32_t files) {
    g_recycle_batch.store(files == 0                     ? k_recycle_batch
                          : files > WV_MAX_RECYCLE_BATCH ? WV_MAX_RECYCLE_BATCH
                                                         : files,
                          std::memory_order_relaxed);
}

static constexpr uint32_t k_share_all =
    os::file_share_read | os::file_share_write | os::file_share_delete;

// Deepest folder tree below a recycled folder that is removed.
static constexpr uint32_t k_max_tree_depth = 512;

// The answer of the calls that say 1 or 0 and give the reason through an
// optional out-parameter.
static int answer(uint32_t why, uint32_t* error) {
    if (error) *error = why;
    return why ? 0 : 1;
}

// True when `actual` names `root` followed by `rel` (the part of the scanned
// path below the walked one), letters compared without regard to ASCII case
// as the file system compares names.
static bool same_place(const char16_t* actual, const char16_t* root, const char16_t* rel) {
    while (*rel == u'\\' || *rel == u'/') ++rel;
    char16_t expected[2048];
    if (!*rel) {
        if (!wv::str_copy(expected, 2048, root)) return false;
    } else if (!wv_path_join(expected, 2048, root, rel)) {
        return false;
    }
    return wv::str_equal_fold(actual, expected);
}

// Checks an opened entry against what the scan saw. 0 when it may be
// removed, else the reason.
static uint32_t check_place(os::handle h, uint32_t attributes, const char16_t* path,
                            const wv_file* seen) {
    char16_t final_path[1024];
    if (!wv_final_path(h, final_path, 1024)) return WV_ERR_REDIRECTED;
    if (wv_blacklist_match(final_path)) return WV_ERR_PROTECTED;
    // Without the scan's record, the entry must at least be the one its path
    // names, not what a link there leads to.
    if (!seen || !seen->root) return wv_handle_is_at(h, path) ? 0 : WV_ERR_REDIRECTED;
    const wv_walk_root* root = seen->root;
    if (!root->final_path[0] || wv::str_len(seen->path) < root->walked_len)
        return WV_ERR_REDIRECTED;
    if (!same_place(final_path, root->final_path, seen->path + root->walked_len))
        return WV_ERR_REDIRECTED;
    // The entry itself swapped for a link (to a user's file, say).
    if ((attributes & os::file_attribute_reparse_point) &&
        !(seen->attributes & os::file_attribute_reparse_point))
        return WV_ERR_REDIRECTED;
    return 0;
}

// Opens an entry without following a final link and checks it: the
// protected list on its path and its real location, and for a file a scan
// found, the place the scan saw it. 0 with the handle and its attributes,
// else the reason; nothing was touched.
static uint32_t open_checked(const char16_t* path, uint32_t access, const wv_file* seen,
                             bool folders_only, os::own_handle* out, uint32_t* attributes) {
    if (wv_blacklist_match(path)) return WV_ERR_PROTECTED;
    os::own_handle h(
        os::create_file(path, access, k_share_all, os::open_existing,
                        os::file_flag_open_reparse_point | os::file_flag_backup_semantics));
    if (!h) return os::get_last_error();
    uint32_t a = 0;
    uint32_t why = 0;
    if (!os::get_file_attribute_tag_info(h.get(), &a, nullptr))
        why = os::get_last_error();
    else if (folders_only && !(a & os::file_attribute_directory))
        why = os::error_directory;
    else
        why = check_place(h.get(), a, path, seen);
    if (why) return why;
    *out = std::move(h);
    *attributes = a;
    return 0;
}

// Marks an open entry for deletion (it goes with its last handle), clearing
// read-only, hidden and system first (read-only and hidden for a folder).
// On failure the attributes are put back and the reason returned.
static uint32_t mark_for_deletion(os::handle h, uint32_t attrs) {
    uint32_t clear =
        (attrs & os::file_attribute_directory)
            ? os::file_attribute_readonly | os::file_attribute_hidden
            : os::file_attribute_readonly | os::file_attribute_hidden | os::file_attribute_system;
    bool changed = false;
    if (attrs & clear) {
        uint32_t rest = attrs & k_settable & ~clear;
        changed = os::set_file_attributes_by_handle(h, rest ? rest : os::file_attribute_normal);
    }
    if (os::set_file_delete_disposition(h, true)) return 0;
    uint32_t code = os::get_last_error();
    if (changed) {
        uint32_t keep = attrs & k_settable;
        os::set_file_attributes_by_handle(h, keep ? keep : os::file_attribute_normal);
    }
    return code;
}

// Takes a mark back: the entry stays, with the attributes it had.
static void unmark(os::handle h, uint32_t attrs) {
    os::set_file_delete_disposition(h, false);
    uint32_t keep = attrs & k_settable;
    os::set_file_attributes_by_handle(h, keep ? keep : os::file_attribute_normal);
}

// 0 once the entry is gone (with its last handle, as `h` closes), or why not.
static uint32_t remove_for_good(const char16_t* path, const wv_file* seen, bool folders_only) {
    os::own_handle h;
    uint32_t a = 0;
    uint32_t why =
        open_checked(path, os::file_read_attributes | os::delete_access | os::file_write_attributes,
                     seen, folders_only, &h, &a);
    return why ? why : mark_for_deletion(h.get(), a);
}

// ---------------------------------------------------------- permanent mode --

static std::atomic<int32_t> g_verify_final{-1};

void wv_clean_set_verify_final_path(int mode) {
    g_verify_final.store(mode < 0 ? -1 : mode ? 1 : 0, std::memory_order_relaxed);
}

static bool verify_final_paths() {
    const int32_t m = g_verify_final.load(std::memory_order_relaxed);
    return m < 0 ? wv_links_may_hide() : m != 0;
}

// The folder a run of files lies in, opened once and its real location
// checked once: its files are then opened relative to its handle, so a
// folder on the way swapped for a link after the check cannot redirect an
// open, and the folder's final path is read once per folder instead of once
// per file. The handle does not let others delete or rename the folder
// while it is held.
class pinned_folder {
  public:
    pinned_folder() = default;
    pinned_folder(const pinned_folder&) = delete;
    pinned_folder& operator=(const pinned_folder&) = delete;
    ~pinned_folder() { release(); }

    // Removes one file a scan found for good. The file's record must name
    // its walk root. 0 once it is gone, or why not.
    uint32_t remove(const wv_file* f) {
        size_t len = 0;
        for (size_t i = 0; f->path[i]; ++i)
            if (f->path[i] == u'\\') len = i;
        const char16_t* name = f->path + len + 1;
        // (A walked path may end in its separator: the folder is then the
        // walked one.)
        if (!len || !*name || len + 1 < f->root->walked_len) return WV_ERR_REDIRECTED;
        if (wv_blacklist_match(f->path)) return WV_ERR_PROTECTED;
        if (!holds(f, len)) pin(f, len);
        if (why_) return why_;
        char16_t final_path[1024];
        if (!wv_path_join(final_path, 1024, final_, name)) return WV_ERR_REDIRECTED;
        if (wv_blacklist_match(final_path)) return WV_ERR_PROTECTED;
        const bool seen_link = (f->attributes & os::file_attribute_reparse_point) != 0;
        // The file itself swapped for a link since the scan (to a user's
        // file, say): refused.
        if (!seen_link && is_link_now(name)) return WV_ERR_REDIRECTED;
        // Where a link to a file can pass for the file (Wine), the open
        // must be shown to be the file itself before it is marked: the long
        // way, with its final path checked.
        if (verify_) return remove_verified(name, final_path);
        // The common case in one open: removed when the handle closes. A
        // link is opened as itself, never followed, so even one swapped in
        // after the folder was listed goes as a link and its target stays.
        os::own_handle h;
        uint32_t why = os::nt_create_file(
            folder_.get(), name, os::delete_access | os::file_read_attributes, k_share_all,
            os::file_open_reparse_point | os::file_non_directory_file | os::file_delete_on_close,
            h.put());
        if (!why) return 0;
        // Refused: read-only, or not to be deleted at all. Through the long
        // way, which clears read-only and puts it back if the removal fails.
        if (why != os::error_access_denied) return why;
        why = os::nt_create_file(
            folder_.get(), name,
            os::delete_access | os::file_read_attributes | os::file_write_attributes, k_share_all,
            os::file_open_reparse_point | os::file_non_directory_file, h.put());
        if (why) return why;
        uint32_t a = 0;
        if (!os::get_file_attribute_tag_info(h.get(), &a, nullptr)) return os::get_last_error();
        if ((a & os::file_attribute_reparse_point) &&
            !(f->attributes & os::file_attribute_reparse_point))
            return WV_ERR_REDIRECTED;         // the file itself swapped for a link
        return mark_for_deletion(h.get(), a); // the file goes with its last handle
    }

  private:
    uint32_t remove_verified(const char16_t* name, const char16_t* expected) {
        os::own_handle h;
        uint32_t why = os::nt_create_file(
            folder_.get(), name,
            os::delete_access | os::file_read_attributes | os::file_write_attributes, k_share_all,
            os::file_open_reparse_point | os::file_non_directory_file, h.put());
        if (why) return why;
        char16_t actual[1024];
        uint32_t a = 0;
        if (!wv_final_path(h.get(), actual, 1024) || !wv::str_equal_fold(actual, expected))
            return WV_ERR_REDIRECTED; // a link: its target is not what the scan listed
        if (os::set_file_delete_disposition(h.get(), true)) return 0; // the common case
        if (os::get_last_error() != os::error_access_denied) return os::get_last_error();
        if (!os::get_file_attribute_tag_info(h.get(), &a, nullptr)) return os::get_last_error();
        return mark_for_deletion(h.get(), a); // read-only: cleared first, put back on failure
    }

    bool holds(const wv_file* f, size_t len) const {
        if (root_ != f->root || len != len_) return false;
        for (size_t i = 0; i < len; ++i)
            if (path_[i] != f->path[i]) return false;
        return true;
    }

    void pin(const wv_file* f, size_t len) {
        release();
        root_ = f->root;
        len_ = len;
        for (size_t i = 0; i < len; ++i) path_[i] = f->path[i];
        path_[len] = 0;
        if (!root_->final_path[0]) {
            why_ = WV_ERR_REDIRECTED;
            return;
        }
        // Links on the way are followed (the walk root may be a junction the
        // scan walked through on purpose); what counts is where the folder
        // really is.
        folder_.reset(os::create_file(path_, os::file_list_directory | os::file_read_attributes,
                                      os::file_share_read | os::file_share_write, os::open_existing,
                                      os::file_flag_backup_semantics));
        if (!folder_) {
            why_ = os::get_last_error();
            return;
        }
        const char16_t* rel = len_ >= root_->walked_len ? path_ + root_->walked_len : u"";
        if (!wv_final_path(folder_.get(), final_, 1024) ||
            !same_place(final_, root_->final_path, rel))
            why_ = WV_ERR_REDIRECTED;
        else if (wv_blacklist_match(final_))
            why_ = WV_ERR_PROTECTED;
        else
            why_ = list_links();
    }

    // Notes the names of the folder's entries that are links now (usually
    // none), in one listing of the folder instead of a look at each file.
    uint32_t list_links() {
        os::dir_entry batch[64];
        for (bool restart = true;; restart = false) {
            uint32_t n = 0;
            if (!os::query_directory(folder_.get(), restart, batch, 64, &n)) {
                uint32_t code = os::get_last_error();
                return code == os::error_no_more_files ? 0 : code;
            }
            for (uint32_t i = 0; i < n; ++i) {
                if (!(batch[i].attributes & os::file_attribute_reparse_point)) continue;
                size_t add = wv::str_len(batch[i].name) + 1;
                auto* grown = static_cast<char16_t*>(
                    wv::mem_realloc(links_, (links_len_ + add + 1) * sizeof(char16_t)));
                if (!grown) return os::error_not_enough_memory;
                links_ = grown;
                wv::str_copy(links_ + links_len_, add, batch[i].name);
                links_len_ += add;
                links_[links_len_] = 0;
            }
        }
    }

    bool is_link_now(const char16_t* name) const {
        for (size_t at = 0; links_ && links_[at]; at += wv::str_len(links_ + at) + 1)
            if (wv::str_equal_fold(links_ + at, name)) return true;
        return false;
    }

    void release() {
        folder_.reset();
        wv::mem_free(links_);
        links_ = nullptr;
        links_len_ = 0;
        root_ = nullptr;
        len_ = 0;
        why_ = 0;
    }

    os::own_handle folder_;
    const bool verify_ = verify_final_paths();
    const wv_walk_root* root_ = nullptr;
    size_t len_ = 0;
    uint32_t why_ = 0;          // the folder failed its check: its files are refused with this
    char16_t* links_ = nullptr; // names of its entries that are links, each with its zero
    size_t links_len_ = 0;
    char16_t path_[1024];  // the folder as the scan recorded it
    char16_t final_[1024]; // and where it really is
};

static bool gone(const char16_t* path) {
    if (os::get_file_attributes(path) != os::invalid_file_attributes) return false;
    uint32_t code = os::get_last_error();
    return code == os::error_file_not_found || code == os::error_path_not_found;
}

// ------------------------------------------------------------------ guards --

static const char16_t* const k_guard_suffixes[WV_GUARD_NAMES] = {u".welvo-keep", u".welvo-keep2",
                                                                 u".welvo-keep3"};

bool wv_guard_name(const char16_t* path, uint32_t which, char16_t* out, size_t cap) {
    if (!path || which >= WV_GUARD_NAMES || !out || cap == 0) return false;
    // The \\?\ form, so that the longer name is not limited to MAX_PATH.
    if (!wv::str_copy(out, cap, u"\\\\?\\") || !wv::str_append(out, cap, path) ||
        !wv::str_append(out, cap, k_guard_suffixes[which]))
        return false;
    for (char16_t* p = out + 4; *p; ++p)
        if (*p == u'/') *p = u'\\';
    return true;
}

// Removes the guard's name; the file's data stays wherever its other names
// are. False when the name cannot be removed.
static bool drop_guard(os::own_handle& k) {
    if (os::set_file_delete_disposition(k.get(), true)) {
        k.reset();
        return true;
    }
    // Refused: a read-only file.
    uint32_t a = 0;
    os::get_file_attribute_tag_info(k.get(), &a, nullptr);
    // Attributes belong to the file, not to a name: the ones cleared to
    // remove this name are given back to the file's other names.
    const uint32_t cleared =
        a & (os::file_attribute_readonly | os::file_attribute_hidden | os::file_attribute_system);
    const bool marked = mark_for_deletion(k.get(), a) == 0;
    if (marked && cleared) os::set_file_attributes_by_handle(k.get(), a & k_settable);
    k.reset();
    return marked;
}

// How sure a name must be shown to be itself (plain_file).
enum class place_check {
    none,    // a link shows by its reparse point alone (Windows, during a clean)
    lenient, // where the handle is, when that can be read (Wine, during a clean: its
             // final paths fail beyond some 270 units, and the guard is the run's own)
    strict,  // where the handle is, or the name is refused (a journal's claim)
};

// The file an open name is: its index, when the handle is the name itself
// (not a folder, not a link, not opened through a Unix link to elsewhere).
// 0 with the index, WV_ERR_REDIRECTED for a name that is no plain file of
// its own, or the platform's code when it cannot be told.
static uint32_t plain_file(os::handle h, const char16_t* name, place_check check,
                           os::file_standard_info* si, uint64_t* index) {
    uint32_t a = 0;
    if (!os::get_file_standard_info(h, si) || !os::get_file_attribute_tag_info(h, &a, nullptr))
        return os::get_last_error();
    if (si->directory || (a & os::file_attribute_reparse_point)) return WV_ERR_REDIRECTED;
    if (check != place_check::none && !wv_handle_is_at(h, name)) {
        char16_t where[1024];
        if (check == place_check::strict || wv_final_path(h, where, 1024)) return WV_ERR_REDIRECTED;
    }
    return os::nt_query_file_index(h, index);
}

wv_guard_end wv_guard_settle(const char16_t* path, const char16_t* guard, uint32_t links_before,
                             uint64_t file, bool claim) {
    wv_guard_end end{};
    end.path_left = !gone(path);
    const place_check verify = claim                  ? place_check::strict
                               : verify_final_paths() ? place_check::lenient
                                                      : place_check::none;
    // A run records the names a file had before its guard, at least the
    // path: a line that says none would let a file's only name go.
    if (links_before == 0) {
        end.fate = wv_guard_fate::refused;
        return end;
    }
    // Folders open too, to be told apart and refused.
    os::own_handle k(os::create_file(
        guard, os::file_read_attributes | os::file_write_attributes | os::delete_access,
        k_share_all, os::open_existing,
        os::file_flag_open_reparse_point | os::file_flag_backup_semantics));
    os::file_standard_info si{};
    uint64_t index = 0;
    const uint32_t why = k ? plain_file(k.get(), guard, verify, &si, &index) : os::get_last_error();
    if (why == WV_ERR_REDIRECTED) {
        // A folder, or a link: opened through a Unix link, the delete
        // disposition would take the link's target, a user's file.
        end.fate = wv_guard_fate::refused;
        return end;
    }
    if (why) {
        // Gone too: nothing tells whether the bin holds the file. There but
        // not to be opened or told now: it stays for a later try.
        end.guard_left = why != os::error_file_not_found && why != os::error_path_not_found;
        end.fate = end.path_left ? wv_guard_fate::in_place : wv_guard_fate::unknown;
        return end;
    }
    if (index != file) {
        end.fate = wv_guard_fate::not_ours; // another run's, or anyone's: left alone
        return end;
    }
    // Whether the path is still a name of this very file, standing there
    // itself (not a link to it, which would dangle once the guard went).
    bool at_path = false;
    if (end.path_left) {
        os::own_handle p(
            os::create_file(path, os::file_read_attributes, k_share_all, os::open_existing,
                            os::file_flag_open_reparse_point | os::file_flag_backup_semantics));
        os::file_standard_info ps{};
        uint64_t there = 0;
        const uint32_t path_why = p ? plain_file(p.get(), path, verify, &ps, &there) : 0;
        if (path_why == WV_ERR_REDIRECTED && claim) {
            end.fate = wv_guard_fate::refused; // a link at the path: nothing of the claim holds
            return end;
        }
        at_path = p && path_why == 0 && there == file;
    }
    // The guard goes only while the file keeps another name: the path
    // itself, or, the path gone, one more than it had before the guard (the
    // bin's). With another file at the path nothing is taken for granted:
    // both stay, and the guard is tried again later.
    const bool recycled = !end.path_left && si.number_of_links > links_before;
    if ((at_path || recycled) && si.number_of_links >= 2) {
        end.fate = at_path ? wv_guard_fate::in_place : wv_guard_fate::recycled;
        end.dropped = drop_guard(k);
        end.guard_left = !end.dropped;
        return end;
    }
    k.reset();
    // The guard holds the file's last names: the shell deleted the path for
    // good. The file goes back there, never over anything.
    if (!end.path_left && os::move_file(guard, path)) {
        end.fate = wv_guard_fate::put_back;
        return end;
    }
    end.fate = wv_guard_fate::kept;
    end.guard_left = true;
    return end;
}

// ------------------------------------------------------- Recycle Bin mode --

// The guard's name: the file's own path in the \\?\ form followed by a suffix.
static constexpr size_t k_keep_cap = 4 + k_shell_max_path + 16;

// One file on its way to the Recycle Bin.
struct bin_job {
    const char16_t* path = nullptr;
    const wv_file* seen = nullptr; // the scan's record, or null
    uint32_t error = 0;            // why it was not removed
    int removed = 0;
    bool handed = false;  // given to the shell in this request
    bool guarded = false; // a second name keeps its data until the bin is seen to hold it
    bool retry = false;   // still there after a request for many: asked again alone
    bool kept = false;    // its guard is still there: its journal line stays unsettled
    bool made = false;    // its guard's name is made
    uint32_t links = 0;   // the file's names before the guard was added
    uint64_t file = 0;    // which file it is: its index on the volume
    uint32_t id = 0;      // its guard's line in the run's journal, 0 for none
    uint32_t spent[WV_GUARD_NAMES - 1] = {}; // lines of names that were taken
    uint32_t spent_count = 0;
    os::own_handle held; // the file, from its check until its guard is made
    char16_t keep[k_keep_cap] = {};
};

// Checks a file right before its request and names its guard. False, with
// the reason in job->error, when it is not handed to the shell.
static bool check(bin_job* job) {
    job->handed = job->guarded = job->retry = job->kept = job->made = false;
    job->removed = 0;
    job->error = 0;
    job->id = 0;
    job->spent_count = 0;
    if (!job->path || !job->path[0]) return false;
    if (wv_blacklist_match(job->path)) {
        job->error = WV_ERR_PROTECTED;
        return false;
    }
    // The shell cannot take a longer path (Windows refuses it, other shells
    // may cut it and name another file): it is never handed over.
    if (wv::str_len(job->path) >= k_shell_max_path) {
        job->error = os::error_filename_exced_range;
        return false;
    }
    // Asking for the right to delete finds a file another program holds
    // without letting others delete it, before any second name is made.
    uint32_t a = 0;
    uint32_t why = open_checked(job->path, os::file_read_attributes | os::delete_access, job->seen,
                                false, &job->held, &a);
    if (why) {
        job->error = why;
        return false;
    }
    if (a & os::file_attribute_directory) {
        // A folder cannot be guarded by a second name, and the shell deletes
        // what the bin will not take: folders are not recycled.
        job->held.reset();
        job->error = WV_ERR_BIN_REFUSED;
        return false;
    }
    job->handed = true;
    if (a & os::file_attribute_reparse_point) {
        // A link the scan saw holds nothing of the user's; it goes as it is.
        job->held.reset();
        return true;
    }
    os::file_standard_info si{};
    why = os::get_file_standard_info(job->held.get(), &si)
              ? os::nt_query_file_index(job->held.get(), &job->file)
              : os::get_last_error();
    if (why) {
        job->error = why;
        job->handed = false;
        job->held.reset();
        return false;
    }
    job->links = si.number_of_links;
    job->guarded = true;
    return true;
}

// Makes the guard's second name. 0, or why not: a volume without hard links
// (FAT, exFAT, many network shares) cannot promise that the file survives a
// shell that deletes instead of recycling.
static uint32_t make_guard(bin_job* job) {
    if (os::create_hard_link(job->keep, job->path)) return 0;
    const uint32_t code = os::get_last_error();
    if (code == os::error_not_supported || code == 1 /* ERROR_INVALID_FUNCTION */ ||
        code == 17 /* ERROR_NOT_SAME_DEVICE */ || code == 1142 /* ERROR_TOO_MANY_LINKS */)
        return WV_ERR_BIN_REFUSED;
    return code;
}

static std::atomic<int32_t> g_journal_on{1};

void wv_clean_set_journal(int on) {
    g_journal_on.store(on ? 1 : 0, std::memory_order_relaxed);
}

// Journals and makes the guards of the checked files of a request. A file
// whose guard cannot be recorded or made is not handed over. The first
// guard name is tried without looking first (a look for a name that is not
// there is what costs); a name already taken belongs to another run, and
// the next name is recorded and tried, for those files only.
static void guard_all(wv_journal* journal, bin_job* jobs, uint32_t n) {
    const bool recorded = g_journal_on.load(std::memory_order_relaxed) != 0;
    wv_journal_guard lines[WV_MAX_RECYCLE_BATCH];
    for (uint32_t which = 0; which < WV_GUARD_NAMES; ++which) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < n; ++i) {
            bin_job& job = jobs[i];
            if (!job.handed || !job.guarded || job.made) continue;
            if (!wv_guard_name(job.path, which, job.keep, k_keep_cap)) {
                job.error = os::error_filename_exced_range;
                job.handed = job.guarded = false;
                job.held.reset();
                continue;
            }
            lines[count++] = {job.path, job.keep, job.links, job.file};
        }
        if (count == 0) return;
        uint32_t first = 0;
        const uint32_t why = !recorded ? 0
                             : journal ? wv_journal_record(journal, lines, count, &first)
                                       : os::error_not_enough_memory;
        uint32_t id = first;
        for (uint32_t i = 0; i < n; ++i) {
            bin_job& job = jobs[i];
            if (!job.handed || !job.guarded || job.made) continue;
            if (why) {
                job.error = WV_ERR_NO_JOURNAL;
            } else {
                // A line whose name was taken names no guard of this run:
                // settled with the request's others.
                if (job.id) job.spent[job.spent_count++] = job.id;
                job.id = recorded ? id++ : 0;
                job.error = make_guard(&job);
                if (!job.error) {
                    job.made = true;
                } else if ((job.error == os::error_already_exists ||
                            job.error == os::error_file_exists) &&
                           which + 1 < WV_GUARD_NAMES) {
                    job.error = 0;
                    continue; // the next name
                }
            }
            job.held.reset();
            if (job.error) job.handed = job.guarded = false;
        }
    }
}

// After the request: where did the file go? `alone` tells whether the
// request held this file only, so that its answer is this file's.
static void settle(bin_job* job, bool alone, int32_t answer, bool aborted) {
    if (job->guarded) {
        const wv_guard_end end =
            wv_guard_settle(job->path, job->keep, job->links, job->file, false);
        job->kept = end.guard_left;
        switch (end.fate) {
            case wv_guard_fate::recycled:
                job->removed = 1;
                return;
            case wv_guard_fate::put_back:
                job->error = WV_ERR_BIN_REFUSED;
                return;
            case wv_guard_fate::kept:
                job->error = WV_ERR_KEPT_AS_GUARD;
                return;
            case wv_guard_fate::unknown:
                job->error = WV_ERR_NOT_REMOVED;
                return;
            case wv_guard_fate::not_ours:
            case wv_guard_fate::refused:
                // The guard's name holds something else now: what the path
                // holds alone tells.
                if (!end.path_left) {
                    job->error = WV_ERR_NOT_REMOVED;
                    return;
                }
                break;
            case wv_guard_fate::in_place:
                break;
        }
    } else if (gone(job->path)) {
        job->removed = 1;
        return;
    }
    // Still where it was.
    if (!alone) {
        job->retry = true; // the request may have stopped at another file
        return;
    }
    job->error = answer ? uint32_t(answer) : (aborted ? WV_ERR_BIN_ABORTED : WV_ERR_NOT_REMOVED);
}

// Tells the journal which guards of a request are settled: all but those
// still there.
static void settle_journal(wv_journal* journal, const bin_job* jobs, uint32_t n) {
    uint32_t ids[WV_MAX_RECYCLE_BATCH * WV_GUARD_NAMES];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < jobs[i].spent_count; ++k) ids[count++] = jobs[i].spent[k];
        if (jobs[i].id && !jobs[i].kept) ids[count++] = jobs[i].id;
    }
    if (journal && count) wv_journal_settle(journal, ids, count);
}

// One request for the files of `jobs` that pass their checks (at most
// WV_MAX_RECYCLE_BATCH).
static void recycle_batch(wv_journal* journal, bin_job* jobs, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) check(&jobs[i]);
    guard_all(journal, jobs, n);
    size_t units = 1;
    uint32_t handed = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (jobs[i].handed) {
            units += wv::str_len(jobs[i].path) + 1;
            ++handed;
        }
    if (handed == 0) {
        settle_journal(journal, jobs, n); // guards recorded but never made
        return;
    }
    auto* from = static_cast<char16_t*>(wv::mem_alloc_zero(units * sizeof(char16_t)));
    int32_t answer = int32_t(os::error_not_enough_memory);
    int32_t aborted = 0;
    if (from) {
        size_t at = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (!jobs[i].handed) continue;
            for (const char16_t* p = jobs[i].path; *p; ++p) from[at++] = *p;
            from[at++] = 0; // each path ends with a zero, the list with one more
        }
        os::sh_file_op op{};
        op.func = os::fo_delete;
        op.from = from;
        op.flags = os::fof_silent | os::fof_noconfirmation | os::fof_allowundo | os::fof_noerrorui;
        answer = os::sh_file_operation(&op);
        aborted = op.any_operations_aborted;
        wv::mem_free(from);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (jobs[i].handed) settle(&jobs[i], handed == 1, answer, aborted != 0);
    settle_journal(journal, jobs, n);
    for (uint32_t i = 0; i < n; ++i)
        if (jobs[i].retry) recycle_batch(journal, &jobs[i], 1);
}

static uint32_t recycle_one(wv_journal* journal, const char16_t* path, const wv_file* seen) {
    bin_job job;
    job.path = path;
    job.seen = seen;
    recycle_batch(journal, &job, 1);
    return job.removed ? 0 : job.error;
}

// A run of its own for one file.
static uint32_t recycle_alone(const char16_t* path, const wv_file* seen) {
    wv_journal* journal = wv_journal_new();
    const uint32_t why = recycle_one(journal, path, seen);
    wv_journal_free(journal);
    return why;
}

// ------------------------------------------------------------ public calls --

int wv_clean_one(const char16_t* path, int mode, uint32_t* error) {
    if (!path || !path[0]) return 0;
    const uint32_t why =
        mode ? remove_for_good(path, nullptr, false) : recycle_alone(path, nullptr);
    if (why == WV_ERR_BIN_ABORTED) {
        if (error) *error = 0; // the shell's own answer
        return 0;
    }
    return answer(why, error);
}

uint32_t wv_clean_file(const wv_file* file, wv_clean_mode mode) {
    if (!file || !file->path[0]) return os::error_invalid_parameter;
    return mode == wv_clean_mode::permanent ? remove_for_good(file->path, file, false)
                                            : recycle_alone(file->path, file);
}

uint32_t wv_clean_recycle(wv_journal* journal, const char16_t* path) {
    if (!path || !path[0]) return os::error_invalid_parameter;
    return recycle_one(journal, path, nullptr);
}

int wv_clean_remove_empty_dir(const char16_t* path) {
    if (!path || !path[0]) return 0;
    return remove_for_good(path, nullptr, true) == 0 ? 1 : 0;
}

// ------------------------------------------------------ the Recycle Bin row --

// Removes everything below an open folder for good, through handles only:
// each entry is opened relative to its folder's handle without following a
// link, so no link met on the way can lead outside. 0, or the first reason
// something could not be removed (what was removed stays removed).
static uint32_t delete_tree_contents(os::handle dir, uint32_t depth) {
    if (depth >= k_max_tree_depth) return os::error_filename_exced_range;
    os::dir_entry batch[32];
    // Entries removed while the folder is listed may shift the listing: a
    // pass that removed anything is followed by another from the start.
    for (bool removed_any = true; removed_any;) {
        removed_any = false;
        for (bool restart = true;; restart = false) {
            uint32_t n = 0;
            if (!os::query_directory(dir, restart, batch, 32, &n)) {
                uint32_t code = os::get_last_error();
                if (code == os::error_no_more_files) break;
                return code;
            }
            for (uint32_t i = 0; i < n; ++i) {
                const os::dir_entry& e = batch[i];
                if (e.name[0] == u'.' && (!e.name[1] || (e.name[1] == u'.' && !e.name[2])))
                    continue;
                const bool folder = (e.attributes & os::file_attribute_directory) &&
                                    !(e.attributes & os::file_attribute_reparse_point);
                os::own_handle c;
                uint32_t why = os::nt_create_file(
                    dir, e.name,
                    os::delete_access | os::file_read_attributes | os::file_write_attributes |
                        (folder ? os::file_list_directory : 0),
                    k_share_all,
                    os::file_open_reparse_point | os::file_open_for_backup_intent |
                        (folder ? os::file_directory_file : 0),
                    c.put());
                if (why) return why;
                uint32_t a = 0;
                if (!os::get_file_attribute_tag_info(c.get(), &a, nullptr))
                    return os::get_last_error();
                if ((a & os::file_attribute_directory) && !(a & os::file_attribute_reparse_point))
                    why = delete_tree_contents(c.get(), depth + 1);
                if (!why) why = mark_for_deletion(c.get(), a);
                if (why) return why;
                c.reset(); // the entry goes with its last handle
                removed_any = true;
            }
        }
    }
    return 0;
}

// The partner of a "$R..." entry is the "$I..." entry of the same rest, and
// back. False for a name of neither kind.
static bool bin_partner(const char16_t* path, char16_t* out, uint32_t cap) {
    if (!wv::str_copy(out, cap, path)) return false;
    char16_t* name = out;
    for (char16_t* p = out; *p; ++p)
        if (*p == u'\\' || *p == u'/') name = p + 1;
    if (name[0] != u'$') return false;
    switch (name[1]) {
        case u'R':
            name[1] = u'I';
            return true;
        case u'r':
            name[1] = u'i';
            return true;
        case u'I':
            name[1] = u'R';
            return true;
        case u'i':
            name[1] = u'r';
            return true;
        default:
            return false;
    }
}

// The folder part of a path (without its last separator).
static size_t folder_length(const char16_t* path) {
    size_t cut = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == u'\\' || path[i] == u'/') cut = i;
    return cut;
}

// True when both open entries lie in the same real folder.
static bool same_folder(os::handle a, os::handle b) {
    char16_t pa[1024], pb[1024];
    if (!wv_final_path(a, pa, 1024) || !wv_final_path(b, pb, 1024)) return false;
    size_t la = folder_length(pa), lb = folder_length(pb);
    if (la != lb) return false;
    pa[la] = pb[lb] = 0;
    return wv::str_equal_fold(pa, pb);
}

// One item of the Recycle Bin row, for good: its "$R" entry (a file, or a
// folder with everything below it) and its "$I" record together, or
// neither. The bin lists an item from its record, so one without the
// other would leave the bin's listing broken.
static uint32_t clean_bin_item(const wv_file* f) {
    const uint32_t access = os::delete_access | os::file_read_attributes |
                            os::file_write_attributes | os::file_list_directory;
    os::own_handle h;
    uint32_t a = 0;
    if (uint32_t why = open_checked(f->path, access, f, false, &h, &a)) return why;
    char16_t partner[1024];
    os::own_handle p;
    uint32_t pa = 0;
    uint32_t why = 0;
    if (bin_partner(f->path, partner, 1024)) {
        why = open_checked(partner,
                           os::delete_access | os::file_read_attributes | os::file_write_attributes,
                           nullptr, false, &p, &pa);
        if (why && wv_clean_error_is_gone(why))
            why = 0; // an entry without a partner goes alone
        else if (!why && !same_folder(h.get(), p.get()))
            why = WV_ERR_REDIRECTED;
    }
    if (!why && (a & os::file_attribute_directory) && !(a & os::file_attribute_reparse_point))
        why = delete_tree_contents(h.get(), 0);
    if (!why) why = mark_for_deletion(h.get(), a);
    if (!why && p) {
        why = mark_for_deletion(p.get(), pa);
        if (why) unmark(h.get(), a); // keep the pair whole
    }
    return why; // both go with their last handles
}

// --------------------------------------------------------------- categories --

static bool stopped(const std::atomic<int32_t>* stop) {
    return stop && stop->load(std::memory_order_acquire) != 0;
}

// Counts one tried file into the category's result and the file's record.
struct tally {
    wv_category* category;
    wv_clean_result* result;
    uint32_t removed;

    void add(wv_file* f, uint32_t error) {
        if (!error) {
            f->outcome = WV_FILE_REMOVED;
            f->error = 0;
            ++removed;
            ++result->cleaned_count;
            result->freed_bytes += f->size;
            return;
        }
        f->outcome = wv_clean_error_is_gone(error) ? WV_FILE_VANISHED : WV_FILE_FAILED;
        f->error = error;
        ++result->failed_count;
        ++category->failed_count;
    }
};

// The jobs of one request, built in place (each holds a handle while it
// is checked).
class job_array {
  public:
    explicit job_array(uint32_t cap) {
        jobs_ = static_cast<bin_job*>(wv::mem_alloc_zero(sizeof(bin_job) * cap));
        cap_ = jobs_ ? cap : 0;
        for (uint32_t i = 0; i < cap_; ++i) new (&jobs_[i]) bin_job();
    }
    job_array(const job_array&) = delete;
    job_array& operator=(const job_array&) = delete;
    ~job_array() {
        for (uint32_t i = 0; i < cap_; ++i) jobs_[i].~bin_job();
        wv::mem_free(jobs_);
    }
    uint32_t cap() const { return cap_; }
    bin_job& operator[](uint32_t i) { return jobs_[i]; }
    bin_job* data() { return jobs_; }

  private:
    bin_job* jobs_ = nullptr;
    uint32_t cap_ = 0;
};

// Recycle Bin mode: the checked files in requests of up to k_recycle_batch,
// the stop flag read before each.
static void recycle_category(wv_category* category, tally* t, const std::atomic<int32_t>* stop,
                             wv_journal* journal) {
    job_array array(g_recycle_batch.load(std::memory_order_relaxed));
    bin_job one;
    bin_job* jobs = array.cap() ? array.data() : &one;
    const uint32_t cap = array.cap() ? array.cap() : 1;
    wv_file* files[WV_MAX_RECYCLE_BATCH];
    wv_file* f = category->head;
    for (;;) {
        while (f && !f->checked) f = f->next;
        if (!f || stopped(stop)) break;
        uint32_t n = 0;
        for (; f && n < cap; f = f->next) {
            if (!f->checked) continue;
            files[n] = f;
            jobs[n].path = f->path;
            jobs[n].seen = f;
            ++n;
        }
        recycle_batch(journal, jobs, n);
        for (uint32_t i = 0; i < n; ++i) t->add(files[i], jobs[i].removed ? 0 : jobs[i].error);
    }
}

// ------------------------------------------------------ REMOVESELF folders --

// Folders no rule removes even when empty: the Windows folder and the
// catalogue's own places (the user's temporary folder, %WINDIR%\Temp ...),
// which Windows and programs expect to find, and what the whitelist holds.
static bool kept_folder(const char16_t* path) {
    if (wv_whitelist_match(path)) return true;
    char16_t normal[1024], windows[1024];
    if (!wv_path_normalize(path, normal, 1024)) return true;
    const uint32_t n = os::get_system_windows_directory(windows, 1024);
    if (n > 0 && n < 1024 && wv::str_equal_fold(normal, windows)) return true;
    for (uint32_t i = 0; i < wv_apps_count(); ++i) {
        const wv_app* app = wv_apps_get(i);
        for (const char16_t* const* t = app->paths; t && *t; ++t) {
            if (wv::str_chr(*t, u'*')) continue;
            char16_t expanded[1024], place[1024];
            wv_path_expand(*t, expanded, 1024);
            if (wv_path_normalize(expanded, place, 1024) && wv::str_equal_fold(place, normal))
                return true;
        }
    }
    return false;
}

// Whether an open folder lists nothing but "." and "..". 0 when empty.
static uint32_t folder_empty(os::handle h) {
    os::dir_entry batch[8];
    for (bool restart = true;; restart = false) {
        uint32_t n = 0;
        if (!os::query_directory(h, restart, batch, 8, &n)) {
            const uint32_t code = os::get_last_error();
            return code == os::error_no_more_files ? 0 : code;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const char16_t* name = batch[i].name;
            if (!(name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]))))
                return os::error_dir_not_empty;
        }
    }
}

// Removes one folder a REMOVESELF rule descended into, for good, only when
// it is empty and still where the scan entered it (no link on the way, nor
// the folder itself swapped for one). 0, or why not.
static uint32_t remove_rule_dir(const wv_rule_dir* d) {
    if (kept_folder(d->path)) return WV_ERR_PROTECTED;
    wv_file seen{};
    seen.path = d->path;
    seen.root = d->root;
    seen.attributes = os::file_attribute_directory;
    os::own_handle h;
    uint32_t a = 0;
    uint32_t why = open_checked(d->path,
                                os::delete_access | os::file_read_attributes |
                                    os::file_write_attributes | os::file_list_directory,
                                &seen, true, &h, &a);
    if (why) return why;
    if (a & os::file_attribute_reparse_point) return WV_ERR_REDIRECTED;
    if ((why = folder_empty(h.get())) != 0) return why;
    return mark_for_deletion(h.get(), a); // goes with its last handle
}

// After a clean that tried the category's files: the folders its REMOVESELF
// rules descended into, deepest first (so a root goes last), each only when
// it is empty by then. An empty folder holds nothing to recycle, so this is
// the same in either mode. The folders removed.
static uint32_t remove_rule_dirs(const wv_category* c) {
    uint32_t n = 0;
    for (const wv_rule_dir* d = c->rule_dirs; d; d = d->next) ++n;
    if (n == 0) return 0;
    auto* order = static_cast<const wv_rule_dir**>(wv::mem_alloc_zero(sizeof(wv_rule_dir*) * n));
    if (!order) return 0;
    n = 0;
    for (const wv_rule_dir* d = c->rule_dirs; d; d = d->next) order[n++] = d;
    std::stable_sort(order, order + n, [](const wv_rule_dir* x, const wv_rule_dir* y) {
        return x->depth > y->depth;
    });
    uint32_t removed = 0;
    for (uint32_t i = 0; i < n; ++i) removed += remove_rule_dir(order[i]) == 0 ? 1 : 0;
    wv::mem_free(order);
    return removed;
}

static uint32_t clean_category(wv_category* category, wv_clean_mode mode, wv_clean_result* result,
                               const std::atomic<int32_t>* stop, wv_journal* journal) {
    *result = wv_clean_result{};
    wv::str_copy(result->name, 256, category->name);
    tally t{category, result, 0};
    const bool bin_row = (category->flags & WV_APP_RECYCLE_BIN) != 0;
    if (mode == wv_clean_mode::recycle && !bin_row) {
        recycle_category(category, &t, stop, journal);
        if ((result->cleaned_count || result->failed_count) && !stopped(stop))
            remove_rule_dirs(category);
        return t.removed;
    }
    {
        // Let go of the last pinned folder before its folders are removed.
        pinned_folder folder;
        for (wv_file* f = category->head; f; f = f->next) {
            if (stopped(stop)) break;
            if (!f->checked) continue;
            // Items of the Recycle Bin go for good in either mode: moving
            // them to the bin again would free nothing.
            // A file a template names directly is its own walk root: it has
            // no folder of the walk's to pin, and is checked on its own.
            const bool walked = f->root && wv::str_len(f->path) > f->root->walked_len;
            t.add(f, bin_row  ? clean_bin_item(f)
                     : walked ? folder.remove(f)
                              : remove_for_good(f->path, f, false));
        }
    }
    if (bin_row && t.removed) os::sh_update_recycle_bin_icon();
    if ((result->cleaned_count || result->failed_count) && !stopped(stop))
        remove_rule_dirs(category);
    return t.removed;
}

uint32_t wv_clean_category(wv_category* category, wv_clean_mode mode, wv_clean_result* result,
                           const std::atomic<int32_t>* stop) {
    if (!category || !result) return 0;
    wv_journal* journal = mode == wv_clean_mode::recycle ? wv_journal_new() : nullptr;
    const uint32_t removed = clean_category(category, mode, result, stop, journal);
    wv_journal_free(journal);
    return removed;
}

uint32_t wv_clean_category(wv_category* category, int mode, wv_clean_result* result,
                           const std::atomic<int32_t>* stop) {
    return wv_clean_category(category, wv_clean_mode_of(mode), result, stop);
}

uint32_t wv_clean_execute(wv_scan* scan, wv_clean_mode mode, wv_clean_result* results,
                          uint32_t capacity, const std::atomic<int32_t>* stop) {
    if (!scan || !results || capacity == 0 || !scan->categories) return 0;
    if (scan->category_count.load(std::memory_order_acquire) == 0) return 0;
    if (stopped(stop)) return 0;
    wv_places_refresh(); // Welvo's own places as they are now
    // Every checked file is this clean's to try: what an earlier clean said
    // of it no longer holds (a file it could not remove keeps its reason
    // only while it stays unchecked).
    uint32_t in_use = wv_scan_categories_in_use(scan);
    for (uint32_t i = 0; i < in_use; ++i)
        for (wv_file* f = scan->categories[i].head; f; f = f->next)
            if (f->checked) {
                f->outcome = WV_FILE_UNTRIED;
                f->error = 0;
                f->held_by = nullptr;
            }
    // One journal for the whole run.
    wv_journal* journal = mode == wv_clean_mode::recycle ? wv_journal_new() : nullptr;
    uint32_t j = 0, k = 0, total = 0;
    for (;;) {
        if (stopped(stop)) break;
        total += clean_category(&scan->categories[k], mode, &results[j], stop, journal);
        // A category without a tried file leaves no record: the slot is
        // zeroed and the next category takes it.
        if (results[j].cleaned_count || results[j].failed_count)
            ++j;
        else
            results[j] = wv_clean_result{};
        ++k;
        uint32_t count = scan->category_count.load(std::memory_order_acquire);
        if (k >= count || k >= scan->category_cap) break;
        if (j >= capacity) break;
    }
    wv_journal_free(journal);
    // Who held the files that were in use, for the reasons the user reads.
    wv_clean_find_holders(scan);
    return total;
}

uint32_t wv_clean_execute(wv_scan* scan, int mode, wv_clean_result* results, uint32_t capacity,
                          const std::atomic<int32_t>* stop) {
    return wv_clean_execute(scan, wv_clean_mode_of(mode), results, capacity, stop);
}

void wv_clean_result_clear(wv_clean_result* result) {
    if (result) *result = wv_clean_result{};
}

wv_clean_summary wv_clean_prune(wv_scan* scan) {
    wv_clean_summary sum{};
    uint32_t n = wv_scan_categories_in_use(scan);
    for (uint32_t i = 0; i < n; ++i) {
        wv_category* c = &scan->categories[i];
        wv_file** link = &c->head;
        c->tail = nullptr;
        c->file_count = 0;
        c->total_bytes = 0;
        while (wv_file* f = *link) {
            if (f->outcome == WV_FILE_REMOVED || f->outcome == WV_FILE_VANISHED) {
                if (f->outcome == WV_FILE_REMOVED) {
                    ++sum.removed;
                    sum.freed += f->size;
                } else {
                    ++sum.vanished;
                }
                // Unlinked only: its memory goes with the category's store.
                *link = f->next;
                continue;
            }
            if (f->outcome == WV_FILE_FAILED && f->checked) {
                // Failed in this clean (an earlier failure is unchecked
                // already). Still on disk: it stays in view, but is not tried
                // again unless the user checks it.
                f->checked = 0;
                ++sum.failed;
            }
            c->tail = f;
            ++c->file_count;
            c->total_bytes += f->size;
            link = &f->next;
        }
        if (c->file_count == 0) c->expanded = 0;
    }
    return sum;
}
