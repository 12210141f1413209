// The clean engine. Every removal starts with open_checked: it refuses a
// protected path before it touches anything and opens the entry without
// following a final link, so that what is checked (its real location, for
// a file a scan found the place the scan saw it) is what goes. A permanent
// removal goes through that same handle. The Recycle Bin mode hands files
// to the shell in batches and proves afterwards that each file went into
// the bin: a second name (a hard link) keeps its data until the bin is seen
// to hold it, and a file the shell deleted for good instead is put back.
#include "clean/clean.h"

#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "fs/fs.h"
#include "scan/results.h"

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

static void put(uint32_t* error, uint32_t code) {
    if (error) *error = code;
}

static int fail(uint32_t* error, uint32_t code) {
    put(error, code);
    return 0;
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
                             bool folders_only, os::handle* out, uint32_t* attributes) {
    if (wv_blacklist_match(path)) return WV_ERR_PROTECTED;
    os::handle h =
        os::create_file(path, access, k_share_all, os::open_existing,
                        os::file_flag_open_reparse_point | os::file_flag_backup_semantics);
    if (h == os::invalid_handle) return os::get_last_error();
    uint32_t a = 0;
    uint32_t why = 0;
    if (!os::get_file_attribute_tag_info(h, &a, nullptr))
        why = os::get_last_error();
    else if (folders_only && !(a & os::file_attribute_directory))
        why = os::error_directory;
    else
        why = check_place(h, a, path, seen);
    if (why) {
        os::close_handle(h);
        return why;
    }
    *out = h;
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

static int remove_for_good(const char16_t* path, uint32_t* error, const wv_file* seen,
                           bool folders_only) {
    os::handle h = os::invalid_handle;
    uint32_t a = 0;
    uint32_t why =
        open_checked(path, os::file_read_attributes | os::delete_access | os::file_write_attributes,
                     seen, folders_only, &h, &a);
    if (why) return fail(error, why);
    why = mark_for_deletion(h, a);
    os::close_handle(h); // the entry goes with its last handle
    return why ? fail(error, why) : (put(error, 0), 1);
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
    // its walk root.
    int remove(const wv_file* f, uint32_t* error) {
        size_t len = 0;
        for (size_t i = 0; f->path[i]; ++i)
            if (f->path[i] == u'\\') len = i;
        const char16_t* name = f->path + len + 1;
        // (A walked path may end in its separator: the folder is then the
        // walked one.)
        if (!len || !*name || len + 1 < f->root->walked_len) return fail(error, WV_ERR_REDIRECTED);
        if (wv_blacklist_match(f->path)) return fail(error, WV_ERR_PROTECTED);
        if (!holds(f, len)) pin(f, len);
        if (why_) return fail(error, why_);
        char16_t final_path[1024];
        if (!wv_path_join(final_path, 1024, final_, name)) return fail(error, WV_ERR_REDIRECTED);
        if (wv_blacklist_match(final_path)) return fail(error, WV_ERR_PROTECTED);
        const bool seen_link = (f->attributes & os::file_attribute_reparse_point) != 0;
        // The file itself swapped for a link since the scan (to a user's
        // file, say): refused.
        if (!seen_link && is_link_now(name)) return fail(error, WV_ERR_REDIRECTED);
        // Where a link to a file can pass for the file (Wine), the open
        // must be shown to be the file itself before it is marked: the long
        // way, with its final path checked.
        if (verify_) return remove_verified(name, final_path, error);
        // The common case in one open: removed when the handle closes. A
        // link is opened as itself, never followed, so even one swapped in
        // after the folder was listed goes as a link and its target stays.
        os::handle h = os::invalid_handle;
        uint32_t why = os::nt_create_file(
            folder_, name, os::delete_access | os::file_read_attributes, k_share_all,
            os::file_open_reparse_point | os::file_non_directory_file | os::file_delete_on_close,
            &h);
        if (!why) {
            os::close_handle(h);
            put(error, 0);
            return 1;
        }
        // Refused: read-only, or not to be deleted at all. Through the long
        // way, which clears read-only and puts it back if the removal fails.
        if (why != os::error_access_denied) return fail(error, why);
        why = os::nt_create_file(
            folder_, name, os::delete_access | os::file_read_attributes | os::file_write_attributes,
            k_share_all, os::file_open_reparse_point | os::file_non_directory_file, &h);
        if (why) return fail(error, why);
        uint32_t a = 0;
        if (!os::get_file_attribute_tag_info(h, &a, nullptr))
            why = os::get_last_error();
        else if ((a & os::file_attribute_reparse_point) &&
                 !(f->attributes & os::file_attribute_reparse_point))
            why = WV_ERR_REDIRECTED; // the file itself swapped for a link
        else
            why = mark_for_deletion(h, a);
        os::close_handle(h); // the file goes with its last handle
        return why ? fail(error, why) : (put(error, 0), 1);
    }

  private:
    int remove_verified(const char16_t* name, const char16_t* expected, uint32_t* error) {
        os::handle h = os::invalid_handle;
        uint32_t why = os::nt_create_file(
            folder_, name, os::delete_access | os::file_read_attributes | os::file_write_attributes,
            k_share_all, os::file_open_reparse_point | os::file_non_directory_file, &h);
        if (why) return fail(error, why);
        char16_t actual[1024];
        uint32_t a = 0;
        if (!wv_final_path(h, actual, 1024) || !wv::str_equal_fold(actual, expected))
            why = WV_ERR_REDIRECTED; // a link: its target is not what the scan listed
        else if (os::set_file_delete_disposition(h, true))
            why = 0; // the common case: marked at once
        else if (os::get_last_error() != os::error_access_denied)
            why = os::get_last_error();
        else if (!os::get_file_attribute_tag_info(h, &a, nullptr))
            why = os::get_last_error();
        else
            why = mark_for_deletion(h, a); // read-only: cleared first, put back on failure
        os::close_handle(h);               // the file goes with its last handle
        return why ? fail(error, why) : (put(error, 0), 1);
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
        folder_ = os::create_file(path_, os::file_list_directory | os::file_read_attributes,
                                  os::file_share_read | os::file_share_write, os::open_existing,
                                  os::file_flag_backup_semantics);
        if (folder_ == os::invalid_handle) {
            why_ = os::get_last_error();
            return;
        }
        const char16_t* rel = len_ >= root_->walked_len ? path_ + root_->walked_len : u"";
        if (!wv_final_path(folder_, final_, 1024) || !same_place(final_, root_->final_path, rel))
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
            if (!os::query_directory(folder_, restart, batch, 64, &n)) {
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
        if (folder_ != os::invalid_handle) os::close_handle(folder_);
        wv::mem_free(links_);
        links_ = nullptr;
        links_len_ = 0;
        folder_ = os::invalid_handle;
        root_ = nullptr;
        len_ = 0;
        why_ = 0;
    }

    os::handle folder_ = os::invalid_handle;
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

// ------------------------------------------------------- Recycle Bin mode --

// The guard's name: the file's own path in the \\?\ form (so that the longer
// name is not limited to MAX_PATH) followed by a suffix.
static constexpr size_t k_keep_cap = 4 + k_shell_max_path + 16;

// One file on its way to the Recycle Bin.
struct bin_job {
    const char16_t* path;
    const wv_file* seen; // the scan's record, or null
    uint32_t error;      // why it was not removed
    int removed;
    bool handed;    // given to the shell in this request
    bool guarded;   // a second name keeps its data until the bin is seen to hold it
    bool retry;     // still there after a request for many: asked again alone
    uint32_t links; // the file's names before the guard was added
    char16_t keep[k_keep_cap];
};

// Adds the second name. 0, or why the file cannot be guarded: a volume
// without hard links (FAT, exFAT, many network shares) cannot promise that
// the file survives a shell that deletes instead of recycling.
static uint32_t add_guard(bin_job* job) {
    static const char16_t* const suffixes[] = {u".welvo-keep", u".welvo-keep2", u".welvo-keep3"};
    for (const char16_t* suffix : suffixes) {
        if (!wv::str_copy(job->keep, k_keep_cap, u"\\\\?\\") ||
            !wv::str_append(job->keep, k_keep_cap, job->path) ||
            !wv::str_append(job->keep, k_keep_cap, suffix))
            return os::error_filename_exced_range;
        for (char16_t* p = job->keep + 4; *p; ++p)
            if (*p == u'/') *p = u'\\';
        if (os::create_hard_link(job->keep, job->path)) return 0;
        uint32_t code = os::get_last_error();
        if (code == os::error_already_exists || code == os::error_file_exists) continue;
        if (code == os::error_not_supported || code == 1 /* ERROR_INVALID_FUNCTION */ ||
            code == 17 /* ERROR_NOT_SAME_DEVICE */ || code == 1142 /* ERROR_TOO_MANY_LINKS */)
            return WV_ERR_BIN_REFUSED;
        return code;
    }
    return os::error_already_exists;
}

// Checks a file right before its request and guards it. False, with the
// reason in job->error, when it is not handed to the shell.
static bool prepare(bin_job* job) {
    job->handed = job->guarded = job->retry = false;
    job->removed = 0;
    job->error = 0;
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
    os::handle h = os::invalid_handle;
    uint32_t a = 0;
    uint32_t why = open_checked(job->path, os::file_read_attributes | os::delete_access, job->seen,
                                false, &h, &a);
    if (why) {
        job->error = why;
        return false;
    }
    if (a & os::file_attribute_directory) {
        // A folder cannot be guarded by a second name, and the shell deletes
        // what the bin will not take: folders are not recycled.
        os::close_handle(h);
        job->error = WV_ERR_BIN_REFUSED;
        return false;
    }
    if (!(a & os::file_attribute_reparse_point)) {
        // (A link the scan saw holds nothing of the user's; it goes as it is.)
        os::file_standard_info si{};
        why = os::get_file_standard_info(h, &si) ? add_guard(job) : os::get_last_error();
        if (why) {
            os::close_handle(h);
            job->error = why;
            return false;
        }
        job->links = si.number_of_links;
        job->guarded = true;
    }
    os::close_handle(h);
    job->handed = true;
    return true;
}

// Removes the guard's name; the file's data stays wherever its other names are.
static void drop_guard(os::handle k) {
    if (os::set_file_delete_disposition(k, true)) {
        os::close_handle(k);
        return;
    }
    // Refused: a read-only file.
    uint32_t a = 0;
    os::get_file_attribute_tag_info(k, &a, nullptr);
    // Attributes belong to the file, not to a name: the ones cleared to
    // remove this name are given back to the file's other names.
    const uint32_t cleared =
        a & (os::file_attribute_readonly | os::file_attribute_hidden | os::file_attribute_system);
    if (mark_for_deletion(k, a) == 0 && cleared)
        os::set_file_attributes_by_handle(k, a & k_settable);
    os::close_handle(k);
}

// After the request: where did the file go? `alone` tells whether the
// request held this file only, so that its answer is this file's.
static void settle(bin_job* job, bool alone, int32_t answer, bool aborted) {
    const bool left = !gone(job->path);
    if (job->guarded) {
        os::handle k = os::create_file(
            job->keep, os::file_read_attributes | os::file_write_attributes | os::delete_access,
            k_share_all, os::open_existing, os::file_flag_open_reparse_point);
        if (k != os::invalid_handle) {
            os::file_standard_info si{};
            const bool counted = os::get_file_standard_info(k, &si);
            if (!left && counted && si.number_of_links > job->links) {
                // The bin holds a name of it: recycled.
                drop_guard(k);
                job->removed = 1;
                return;
            }
            if (!left) {
                // Deleted for good by the shell: the guard holds the only
                // name. Put the file back where it was.
                os::close_handle(k);
                os::move_file(job->keep, job->path);
                job->error = WV_ERR_BIN_REFUSED;
                return;
            }
            drop_guard(k);
        } else if (!left) {
            // The guard went missing too: nothing tells whether the bin holds it.
            job->error = WV_ERR_NOT_REMOVED;
            return;
        }
    } else if (!left) {
        job->removed = 1;
        return;
    }
    // Still where it was.
    if (!alone) {
        job->retry = true; // the request may have stopped at another file
        return;
    }
    job->error = answer ? uint32_t(answer) : (aborted ? 0 : WV_ERR_NOT_REMOVED);
}

// One request for the files of `jobs` that pass their checks.
static void recycle_batch(bin_job* jobs, uint32_t n) {
    size_t units = 1;
    uint32_t handed = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (prepare(&jobs[i])) {
            units += wv::str_len(jobs[i].path) + 1;
            ++handed;
        }
    if (handed == 0) return;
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
    for (uint32_t i = 0; i < n; ++i)
        if (jobs[i].retry) recycle_batch(&jobs[i], 1);
}

static int recycle_one(const char16_t* path, const wv_file* seen, uint32_t* error) {
    if (!path || !path[0]) return 0;
    bin_job job{};
    job.path = path;
    job.seen = seen;
    recycle_batch(&job, 1);
    if (job.removed) {
        put(error, 0);
        return 1;
    }
    return fail(error, job.error);
}

// ------------------------------------------------------------ public calls --

int wv_clean_one(const char16_t* path, int mode, uint32_t* error) {
    if (!path || !path[0]) return 0;
    return mode ? remove_for_good(path, error, nullptr, false) : recycle_one(path, nullptr, error);
}

int wv_clean_file(const wv_file* file, int mode, uint32_t* error) {
    if (!file || !file->path[0]) return 0;
    return mode ? remove_for_good(file->path, error, file, false)
                : recycle_one(file->path, file, error);
}

int wv_clean_remove_empty_dir(const char16_t* path) {
    if (!path || !path[0]) return 0;
    return remove_for_good(path, nullptr, nullptr, true);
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
                os::handle c;
                uint32_t why = os::nt_create_file(
                    dir, e.name,
                    os::delete_access | os::file_read_attributes | os::file_write_attributes |
                        (folder ? os::file_list_directory : 0),
                    k_share_all,
                    os::file_open_reparse_point | os::file_open_for_backup_intent |
                        (folder ? os::file_directory_file : 0),
                    &c);
                if (why) return why;
                uint32_t a = 0;
                if (!os::get_file_attribute_tag_info(c, &a, nullptr)) {
                    why = os::get_last_error();
                } else {
                    if ((a & os::file_attribute_directory) &&
                        !(a & os::file_attribute_reparse_point))
                        why = delete_tree_contents(c, depth + 1);
                    if (!why) why = mark_for_deletion(c, a);
                }
                os::close_handle(c);
                if (why) return why;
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
static int clean_bin_item(const wv_file* f, uint32_t* error) {
    const uint32_t access = os::delete_access | os::file_read_attributes |
                            os::file_write_attributes | os::file_list_directory;
    os::handle h = os::invalid_handle;
    uint32_t a = 0;
    if (uint32_t why = open_checked(f->path, access, f, false, &h, &a)) return fail(error, why);
    char16_t partner[1024];
    os::handle p = os::invalid_handle;
    uint32_t pa = 0;
    uint32_t why = 0;
    if (bin_partner(f->path, partner, 1024)) {
        why = open_checked(partner,
                           os::delete_access | os::file_read_attributes | os::file_write_attributes,
                           nullptr, false, &p, &pa);
        if (why && wv_clean_error_is_gone(why))
            why = 0; // an entry without a partner goes alone
        else if (!why && !same_folder(h, p))
            why = WV_ERR_REDIRECTED;
    }
    if (!why && (a & os::file_attribute_directory) && !(a & os::file_attribute_reparse_point))
        why = delete_tree_contents(h, 0);
    if (!why) why = mark_for_deletion(h, a);
    if (!why && p != os::invalid_handle) {
        why = mark_for_deletion(p, pa);
        if (why) unmark(h, a); // keep the pair whole
    }
    os::close_handle(h);
    if (p != os::invalid_handle) os::close_handle(p);
    return why ? fail(error, why) : (put(error, 0), 1);
}

// --------------------------------------------------------------- categories --

static bool stopped(const std::atomic<int32_t>* stop) {
    return stop && stop->load(std::memory_order_acquire) != 0;
}

// Appends "path;" to the record's text of failed paths. `len` is the text's
// length, kept by the caller so that a long list is not measured again for
// every failure. A text that cannot grow is dropped; the next failure starts
// a new one.
static void append_failed(wv_clean_result* r, size_t* len, const char16_t* path) {
    size_t add = wv::str_len(path);
    size_t units = *len + add + 2; // old text, path, ";", zero
    auto* grown =
        static_cast<char16_t*>(wv::mem_realloc(r->failed_paths, units * sizeof(char16_t)));
    if (!grown) {
        wv::mem_free(r->failed_paths);
        r->failed_paths = nullptr;
        *len = 0;
        return;
    }
    for (size_t i = 0; i < add; ++i) grown[*len + i] = path[i];
    grown[*len + add] = u';';
    grown[*len + add + 1] = 0;
    r->failed_paths = grown;
    *len += add + 1;
}

// Counts one tried file into the category's result and the file's record.
struct tally {
    wv_category* category;
    wv_clean_result* result;
    size_t text_len;
    uint32_t removed;

    void add(wv_file* f, int ok, uint32_t error) {
        if (ok) {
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
        append_failed(result, &text_len, f->path);
    }
};

// Recycle Bin mode: the checked files in requests of up to k_recycle_batch,
// the stop flag read before each.
static void recycle_category(wv_category* category, tally* t, const std::atomic<int32_t>* stop) {
    const uint32_t batch = g_recycle_batch.load(std::memory_order_relaxed);
    auto* jobs = static_cast<bin_job*>(wv::mem_alloc_zero(sizeof(bin_job) * batch));
    bin_job one{};
    const uint32_t cap = jobs ? batch : 1;
    if (!jobs) jobs = &one;
    wv_file* files[WV_MAX_RECYCLE_BATCH];
    wv_file* f = category->head;
    for (;;) {
        while (f && !f->checked) f = f->next;
        if (!f || stopped(stop)) break;
        uint32_t n = 0;
        for (; f && n < cap; f = f->next) {
            if (!f->checked) continue;
            files[n] = f;
            jobs[n] = bin_job{};
            jobs[n].path = f->path;
            jobs[n].seen = f;
            ++n;
        }
        recycle_batch(jobs, n);
        for (uint32_t i = 0; i < n; ++i) t->add(files[i], jobs[i].removed, jobs[i].error);
    }
    if (jobs != &one) wv::mem_free(jobs);
}

uint32_t wv_clean_category(wv_category* category, int mode, wv_clean_result* result,
                           const std::atomic<int32_t>* stop) {
    if (!category || !result) return 0;
    *result = wv_clean_result{};
    wv::str_copy(result->name, 256, category->name);
    tally t{category, result, 0, 0};
    const bool bin_row = (category->flags & WV_APP_RECYCLE_BIN) != 0;
    if (!mode && !bin_row) {
        recycle_category(category, &t, stop);
        return t.removed;
    }
    pinned_folder folder;
    for (wv_file* f = category->head; f; f = f->next) {
        if (stopped(stop)) break;
        if (!f->checked) continue;
        uint32_t error = 0;
        // Items of the Recycle Bin go for good in either mode: moving them
        // to the bin again would free nothing.
        // A file a template names directly is its own walk root: it has no
        // folder of the walk's to pin, and is checked on its own.
        const bool walked = f->root && wv::str_len(f->path) > f->root->walked_len;
        int ok = bin_row  ? clean_bin_item(f, &error)
                 : walked ? folder.remove(f, &error)
                          : wv_clean_file(f, 1, &error);
        t.add(f, ok, error);
    }
    if (bin_row && t.removed) os::sh_update_recycle_bin_icon();
    return t.removed;
}

uint32_t wv_clean_execute(wv_scan* scan, int mode, wv_clean_result* results, uint32_t capacity,
                          const std::atomic<int32_t>* stop) {
    if (!scan || !results || capacity == 0 || !scan->categories) return 0;
    if (scan->category_count.load(std::memory_order_acquire) == 0) return 0;
    if (stopped(stop)) return 0;
    // Every checked file is this clean's to try: what an earlier clean said
    // of it no longer holds (a file it could not remove keeps its reason
    // only while it stays unchecked).
    uint32_t in_use = wv_scan_categories_in_use(scan);
    for (uint32_t i = 0; i < in_use; ++i)
        for (wv_file* f = scan->categories[i].head; f; f = f->next)
            if (f->checked) {
                f->outcome = WV_FILE_UNTRIED;
                f->error = 0;
            }
    uint32_t j = 0, k = 0, total = 0;
    for (;;) {
        if (stopped(stop)) break;
        total += wv_clean_category(&scan->categories[k], mode, &results[j], stop);
        // A category without a tried file leaves no record: the slot is
        // zeroed (it holds no failed paths) and the next category takes it.
        if (results[j].cleaned_count || results[j].failed_count)
            ++j;
        else
            results[j] = wv_clean_result{};
        ++k;
        uint32_t count = scan->category_count.load(std::memory_order_acquire);
        if (k >= count || k >= WV_MAX_CATEGORIES) break;
        if (j >= capacity) break;
    }
    return total;
}

void wv_clean_result_clear(wv_clean_result* result) {
    if (!result) return;
    wv::mem_free(result->failed_paths);
    *result = wv_clean_result{};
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
