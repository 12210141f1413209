// Disk usage: the entries of one directory with their sizes, largest first.
//
// The directory is always listed as the walk lists it; what changes is how a
// folder among its entries is measured. Folder by folder with the walker, or,
// on a local NTFS volume that opens for reading (an administrator's), from the
// volume's file table: read once, in large blocks, it gives every folder's
// contents at once. The table's answer follows the walk's rules: the same
// entries (the volume's own files are never listed), each name of a hard link
// counted where the walk meets it, protected folders and paths too long to
// build left out, junctions and symbolic links not followed.
// Anything the table cannot answer, or answers inconsistently with the
// listing, sends the analysis back to the walk.
//
// The analysis never leaves the folder it was asked about: a folder listed
// with the reparse-point attribute (a junction, a directory symbolic link,
// and under Wine a Unix link to a folder, which Wine lists with it) is shown
// with nothing counted, at the top as everywhere below, where the walker
// already follows none. What it leads to may be the whole volume, or this
// folder's own parent.
#include <algorithm>

#include "base/text.h"
#include "catalogue/catalogue.h"
#include "fs/fs.h"
#include "ntfs/mft.h"
#include "tools/meter.h"
#include "tools/tools.h"

static constexpr size_t k_path = 1024;

static bool is_dot(const char16_t* n) {
    return n[0] == u'.' && (n[1] == 0 || (n[1] == u'.' && n[2] == 0));
}

static int sum_on_item(const char16_t*, const os::find_data* fd, int is_dir, void* user) {
    // Directories answer 1 so the walker descends (it never descends into a
    // junction or link, whatever the answer); every other entry, a file
    // symbolic link included, counts with its listed size.
    if (!is_dir) *static_cast<uint64_t*>(user) += (uint64_t(fd->size_high) << 32) | fd->size_low;
    return 1;
}

// The one walker does the descent, with an explicit stack, so a tree as deep
// as the path limit allows cannot exhaust the caller's stack.
uint64_t sum_dir_recursive(const char16_t* dir, const std::atomic<int32_t>* stop) {
    uint64_t sum = 0;
    wv_dir_walk(dir, &sum_on_item, nullptr, stop, nullptr, &sum);
    return sum;
}

namespace {

// ------------------------------------------------------------ the walk --

struct watched_sum {
    uint64_t sum;
    wv_tool_meter* meter;
    // With a budget the walk gives up once it has met that many entries
    // (the table is then the cheaper way); it stops through `walk_stop`.
    uint64_t budget;
    uint64_t* met;
    std::atomic<int32_t>* walk_stop;
    bool over;
};

void count_entry(watched_sum* w) {
    if (!w->walk_stop) return;
    if (++*w->met > w->budget) w->over = true;
    if (w->over || w->meter->stopped()) w->walk_stop->store(1, std::memory_order_release);
}

int watched_enter(const char16_t* dir, void* user) {
    auto* w = static_cast<watched_sum*>(user);
    w->meter->folder(dir);
    count_entry(w);
    return 1;
}

int watched_item(const char16_t* path, const os::find_data* fd, int is_dir, void* user) {
    auto* w = static_cast<watched_sum*>(user);
    if (!is_dir) {
        const uint64_t size = (uint64_t(fd->size_high) << 32) | fd->size_low;
        w->sum += size;
        w->meter->file(path, size);
        count_entry(w);
    }
    return 1;
}

// How one folder among the listed entries is measured. False gives up on
// this way of measuring (the analysis then starts again with the walk).
struct sizer {
    bool (*size_of)(sizer* s, const char16_t* full, const os::find_data& fd, uint64_t* size);
    wv_tool_meter* meter;
};

struct walk_sizer : sizer {
    uint64_t budget = 0; // 0: none
    uint64_t met = 0;
};

bool walk_size(sizer* s, const char16_t* full, const os::find_data&, uint64_t* size) {
    auto* ws = static_cast<walk_sizer*>(s);
    std::atomic<int32_t> walk_stop{0};
    watched_sum w{0, s->meter, ws->budget, &ws->met, ws->budget ? &walk_stop : nullptr, false};
    wv_dir_walk(full, &watched_item, &watched_enter,
                ws->budget ? &walk_stop : s->meter->stop_flag(), nullptr, &w);
    *size = w.sum;
    return !w.over;
}

// ------------------------------------------------------------ the table --

struct table_sizer : sizer {
    const wv_ntfs_table* table;
    uint32_t folder; // the analysed directory's record
};

bool ends_in_separator(const char16_t* path, size_t len) {
    return len > 0 && (path[len - 1] == u'\\' || path[len - 1] == u'/');
}

// The files below `record`, whose path is `start`, as the walker would count
// them: the same steps on the table's tree instead of listings.
uint64_t table_sum(const wv_ntfs_table* t, uint32_t record, const char16_t* start,
                   wv_tool_meter* meter) {
    struct frame {
        uint32_t next; // the next name to take in this folder
        uint16_t len;  // the folder's path is path[0, len)
    };
    frame frames[512]; // a path of 1,023 units is at most 512 levels deep
    size_t depth = 0;
    char16_t path[k_path];
    if (!wv::str_copy(path, k_path, start)) return 0;
    frames[depth++] = {wv_ntfs_first_name(t, record), uint16_t(wv::str_len(path))};
    meter->folder(path);
    uint64_t sum = 0;
    while (depth > 0) {
        if (meter->stopped()) break;
        frame& f = frames[depth - 1];
        if (f.next == WV_NTFS_NONE) {
            --depth;
            continue;
        }
        wv_ntfs_entry e;
        wv_ntfs_entry_of(t, f.next, &e);
        f.next = wv_ntfs_next_name(t, f.next);
        if (e.record < WV_NTFS_FIRST_USER) continue; // never listed
        // An entry whose full path does not fit is skipped, as the walker
        // skips it.
        const size_t sep = ends_in_separator(path, f.len) ? 0 : 1;
        const size_t len = f.len + sep + e.name_len;
        if (len >= k_path) continue;
        if (!e.directory) {
            sum += e.size;
            path[f.len] = 0;
            meter->file(path, e.size);
            continue;
        }
        if (e.reparse) continue; // a junction or link: never followed
        if (sep) path[f.len] = u'\\';
        for (uint32_t k = 0; k < e.name_len; ++k) path[f.len + sep + k] = e.name[k];
        path[len] = 0;
        if (wv_blacklist_match(path) || depth == sizeof frames / sizeof frames[0]) {
            path[f.len] = 0;
            continue;
        }
        frames[depth++] = {wv_ntfs_first_name(t, e.record), uint16_t(len)};
        meter->folder(path);
    }
    return sum;
}

bool table_size(sizer* s, const char16_t* full, const os::find_data& fd, uint64_t* size) {
    auto* ts = static_cast<table_sizer*>(s);
    const uint32_t record =
        wv_ntfs_find_folder(ts->table, ts->folder, fd.name, wv::str_len(fd.name));
    if (record == WV_NTFS_NONE) return false; // not in the table: it changed since
    wv_ntfs_file f;
    if (!wv_ntfs_file_of(ts->table, record, &f) || f.reparse) return false;
    *size = table_sum(ts->table, record, full, s->meter);
    return true;
}

// ------------------------------------------------------------ the volume --

struct volume_file {
    os::handle h = os::invalid_handle;
    ~volume_file() {
        if (h != os::invalid_handle) os::close_handle(h);
    }
};

uint32_t volume_read(void* ctx, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* v = static_cast<volume_file*>(ctx);
    if (!os::set_file_pointer_ex(v->h, int64_t(offset), os::file_begin, nullptr))
        return os::get_last_error();
    uint32_t got = 0;
    if (!os::read_file(v->h, buffer, bytes, &got)) return os::get_last_error();
    return got == bytes ? 0 : os::error_handle_eof;
}

// Opens the volume of a "X:\..." folder for raw reads: the form a volume
// takes for CreateFileW, read access shared with everyone who has it open.
// https://learn.microsoft.com/en-us/troubleshoot/windows/win32/direct-drive-access (KB 100027)
uint32_t open_volume(const char16_t* dir, volume_file* v) {
    const char16_t letter = wv::fold_ascii(dir[0]);
    if (letter < u'a' || letter > u'z' || dir[1] != u':') return os::error_invalid_name;
    const char16_t name[] = {u'\\', u'\\', u'.', u'\\', dir[0], u':', 0};
    v->h = os::create_file(name, os::generic_read, os::file_share_read | os::file_share_write,
                           os::open_existing, 0);
    return v->h == os::invalid_handle ? os::get_last_error() : 0;
}

// The analysed folder's record: the folder's final path (links resolved, the
// names as stored), followed name by name from the root. It must lie on the
// volume that was opened.
uint32_t find_in_table(const wv_ntfs_table* t, const char16_t* dir, uint32_t* record) {
    os::handle h =
        os::create_file(dir, os::file_read_attributes,
                        os::file_share_read | os::file_share_write | os::file_share_delete,
                        os::open_existing, os::file_flag_backup_semantics);
    if (h == os::invalid_handle) return os::get_last_error();
    char16_t final_path[k_path + 8];
    const uint32_t n = os::get_final_path_name_by_handle(h, final_path, k_path + 8);
    os::close_handle(h);
    if (n == 0 || n >= k_path + 8) return os::error_filename_exced_range;
    // "\\?\X:\a\b"
    if (n < 6 || final_path[0] != u'\\' || final_path[1] != u'\\' || final_path[2] != u'?' ||
        final_path[3] != u'\\' || wv::fold_ascii(final_path[4]) != wv::fold_ascii(dir[0]) ||
        final_path[5] != u':')
        return WV_NTFS_BAD_TREE;
    uint32_t r = WV_NTFS_ROOT;
    const char16_t* p = final_path + 6;
    while (*p) {
        while (*p == u'\\') ++p;
        const char16_t* end = p;
        while (*end && *end != u'\\') ++end;
        if (end > p) {
            r = wv_ntfs_find_folder(t, r, p, size_t(end - p));
            wv_ntfs_file f;
            if (r == WV_NTFS_NONE || !wv_ntfs_file_of(t, r, &f) || f.reparse)
                return WV_NTFS_BAD_TREE;
        }
        p = end;
    }
    *record = r;
    return 0;
}

struct table_progress {
    wv_tool_meter* meter;
};

void on_table_progress(uint64_t done, uint64_t total, void* user) {
    wv_tool_meter* m = static_cast<table_progress*>(user)->meter;
    m->p.bytes = done;
    m->p.bytes_total = total;
    m->report(nullptr);
}

// ------------------------------------------------------------ listing --

// Lists `dir` and measures each entry; false when the sizer gave up.
bool list_and_measure(const char16_t* dir, wv_disk_entry* entries, uint32_t capacity, sizer* s,
                      uint32_t* count) {
    wv_tool_meter& meter = *s->meter;
    *count = 0;
    char16_t pattern[k_path];
    if (!wv_path_join(pattern, k_path, dir, u"*")) return true;
    os::find_data fd;
    os::handle h = os::find_first_file(pattern, &fd);
    if (h == os::invalid_handle) return true;
    meter.folder(dir);

    char16_t full[k_path];
    uint32_t n = 0;
    bool whole = true;
    do {
        if (meter.stopped()) break;
        if (is_dot(fd.name)) continue;
        // A cut path would name another entry: leave it out instead.
        if (!wv_path_join(full, k_path, dir, fd.name)) continue;
        if (wv_blacklist_match(full)) continue;
        wv_disk_entry& e = entries[n];
        if ((fd.attributes & os::file_attribute_directory) &&
            (fd.attributes & os::file_attribute_reparse_point)) {
            e.size = 0; // a link to a folder: listed, never entered
        } else if (fd.attributes & os::file_attribute_directory) {
            if (!s->size_of(s, full, fd, &e.size)) {
                whole = false;
                break;
            }
        } else {
            e.size = (uint64_t(fd.size_high) << 32) | fd.size_low;
            meter.file(full, e.size);
        }
        e.attributes = fd.attributes;
        wv::str_copy(e.path, k_path, full);
        wv::str_copy(e.name, sizeof e.name / sizeof e.name[0], fd.name);
        ++n;
    } while (n < capacity && os::find_next_file(h, &fd));
    os::find_close(h);
    *count = n;
    return whole;
}

} // namespace

uint32_t wv_tool_disk_analyze(const char16_t* dir, wv_disk_entry* entries, uint32_t capacity) {
    return wv_tool_disk_analyze_ex(dir, entries, capacity, nullptr);
}

uint32_t wv_tool_disk_analyze_ex(const char16_t* dir, wv_disk_entry* entries, uint32_t capacity,
                                 const wv_tool_watch* watch) {
    return wv_tool_disk_analyze_how(dir, entries, capacity, watch, nullptr);
}

uint32_t wv_tool_disk_analyze_how(const char16_t* dir, wv_disk_entry* entries, uint32_t capacity,
                                  const wv_tool_watch* watch, wv_disk_how* how) {
    wv_disk_how none{};
    if (!how) how = &none;
    how->method = WV_DISK_WALK;
    how->table_error = 0;
    how->table_peak_bytes = 0;
    how->table_records = 0;
    if (!dir || !entries || capacity == 0 || !wv_dir_exists(dir)) return 0;
    if (wv_blacklist_match(dir)) return 0;
    wv_tool_meter meter(watch);
    if (meter.stopped()) return 0;

    uint32_t n = 0;
    bool done = false;
    volume_file vf;
    wv_ntfs_volume vol{};
    bool have_volume = false;
    if (how->way != WV_DISK_WALK_ONLY) {
        uint32_t e = open_volume(dir, &vf);
        if (!e) {
            const wv_ntfs_source src{&volume_read, &vf};
            e = wv_ntfs_open(&src, &vol);
        }
        have_volume = e == 0;
        how->table_error = e;
    }
    if (have_volume && how->way == WV_DISK_AUTO) {
        // The table costs a read of the whole table, however small the
        // folder: walk first, and take the table only once the walk has met
        // an eighth as many entries as the table has records.
        walk_sizer w;
        w.size_of = &walk_size;
        w.meter = &meter;
        w.budget = vol.records / 8 + 1;
        done = list_and_measure(dir, entries, capacity, &w, &n);
        if (!done) meter.p = wv_tool_progress{};
    }
    if (!done && have_volume && !meter.stopped()) {
        table_progress tp{&meter};
        const wv_ntfs_watch tw{meter.stop_flag(), &on_table_progress, &tp};
        wv_ntfs_table* t = nullptr;
        uint32_t e = wv_ntfs_read_table(&vol, &tw, 0, &t);
        uint32_t record = 0;
        if (!e) e = find_in_table(t, dir, &record);
        meter.p = wv_tool_progress{};
        if (!e) {
            table_sizer ts;
            ts.size_of = &table_size;
            ts.meter = &meter;
            ts.table = t;
            ts.folder = record;
            done = list_and_measure(dir, entries, capacity, &ts, &n);
            if (done)
                how->method = WV_DISK_TABLE;
            else
                e = WV_NTFS_BAD_TREE; // the listing and the table disagree
            meter.p = wv_tool_progress{};
        }
        how->table_error = e;
        how->table_peak_bytes = wv_ntfs_table_peak_bytes(t);
        how->table_records = vol.records;
        wv_ntfs_table_free(t);
        if (e == WV_NTFS_STOPPED) done = true; // stopped: nothing to show
    }
    if (have_volume) wv_ntfs_close(&vol);
    if (!done) {
        walk_sizer w;
        w.size_of = &walk_size;
        w.meter = &meter;
        list_and_measure(dir, entries, capacity, &w, &n);
    }
    meter.report(nullptr);

    std::stable_sort(entries, entries + n, [](const wv_disk_entry& a, const wv_disk_entry& b) {
        return a.size > b.size;
    });
    return n;
}
