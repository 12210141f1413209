// bench_table: disk usage of an NTFS drive measured from its file table,
// against the walk of the same tree copied to another file system, in one
// run; and the raw read of the table's bytes alone, the floor the table's
// time cannot go below on that storage.
//
//   bench_table VOLUME_DIR COPY_DIR [reps]
//
// VOLUME_DIR is the root of an NTFS drive whose volume opens for reading
// (under Wine: a drive whose dosdevices "x::" is the image and "x:" a
// read-only mount of it); COPY_DIR holds the same tree on the native file
// system. bench/mft.sh makes both and runs this for a growth table. Each
// figure is the median of `reps` runs (5 by default) after one unmeasured
// run, so both sides read from a warm cache; times are measured in the
// process, past its start.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ntfs/mft.h"
#include "os/os.h"
#include "support/fixture.h"
#include "tools/tools.h"

using tfx::u16;
using clock_type = std::chrono::steady_clock;

namespace {

struct run {
    double ms;
    uint64_t total;
    uint32_t entries;
    wv_disk_how how;
};

run analyze(const u16& dir, uint32_t way) {
    static std::vector<wv_disk_entry> rec(4096);
    run r{};
    r.how.way = way;
    const auto t0 = clock_type::now();
    r.entries =
        wv_tool_disk_analyze_how(dir.c_str(), rec.data(), uint32_t(rec.size()), nullptr, &r.how);
    r.ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    for (uint32_t i = 0; i < r.entries; ++i) r.total += rec[i].size;
    return r;
}

struct volume_file {
    os::handle h;
};

uint32_t read_volume(void* ctx, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* v = static_cast<volume_file*>(ctx);
    uint32_t got = 0;
    if (!os::set_file_pointer_ex(v->h, int64_t(offset), os::file_begin, nullptr) ||
        !os::read_file(v->h, buffer, bytes, &got))
        return os::get_last_error();
    return got == bytes ? 0 : os::error_handle_eof;
}

// The table's bytes read in the reader's blocks, nothing parsed: the time
// the storage itself takes.
double raw_read_ms(const u16& dir, uint64_t* bytes) {
    const char16_t name[] = {u'\\', u'\\', u'.', u'\\', dir[0], u':', 0};
    volume_file v{os::create_file(
        name, os::generic_read, os::file_share_read | os::file_share_write, os::open_existing, 0)};
    if (v.h == os::invalid_handle) return -1;
    const wv_ntfs_source src{&read_volume, &v};
    wv_ntfs_volume vol;
    double ms = -1;
    if (wv_ntfs_open(&src, &vol) == 0) {
        std::vector<uint8_t> raw(WV_NTFS_BLOCK + 4096);
        auto* buf = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.data()) + 4095) &
                                               ~uintptr_t(4095));
        const auto t0 = clock_type::now();
        uint64_t left = vol.table_bytes;
        for (uint32_t i = 0; i < vol.run_count && left; ++i) {
            uint64_t off = vol.runs[i].lcn * vol.cluster_size;
            uint64_t run_left = vol.runs[i].clusters * vol.cluster_size;
            while (run_left && left) {
                uint64_t n = std::min<uint64_t>(run_left, WV_NTFS_BLOCK);
                if (n > left) n = (left + vol.sector_size - 1) / vol.sector_size * vol.sector_size;
                if (read_volume(&v, off, buf, uint32_t(n))) break;
                off += n;
                run_left -= n;
                left -= std::min(left, n);
            }
        }
        ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
        *bytes = vol.table_bytes;
        wv_ntfs_close(&vol);
    }
    os::close_handle(v.h);
    return ms;
}

template <class F> double median_ms(int reps, F f) {
    std::vector<double> t;
    f(); // warm-up
    for (int i = 0; i < reps; ++i) t.push_back(f());
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    tfx::prepare_machine();
    if (argc < 3) {
        std::printf("usage: bench_table VOLUME_DIR COPY_DIR [reps]\n"
                    "needs the real backend and an NTFS drive that opens for reading: "
                    "see bench/mft.sh\n");
        return 2;
    }
    const u16 volume = tfx::u(argv[1]), copy = tfx::u(argv[2]);
    const int reps = argc > 3 ? std::atoi(argv[3]) : 5;

    run table{}, walk{};
    const double table_ms = median_ms(reps, [&] {
        table = analyze(volume, WV_DISK_TABLE_FIRST);
        return table.ms;
    });
    const double walk_ms = median_ms(reps, [&] {
        walk = analyze(copy, WV_DISK_WALK_ONLY);
        return walk.ms;
    });
    uint64_t table_bytes = 0;
    const double raw_ms = median_ms(reps, [&] { return raw_read_ms(volume, &table_bytes); });

    if (table.how.method != WV_DISK_TABLE) {
        std::printf("the table was not read (error 0x%08X): nothing to compare\n",
                    table.how.table_error);
        return 1;
    }
    const bool same = table.total == walk.total && table.entries == walk.entries;
    std::printf("records in the table        %llu (%.1f MB of table)\n",
                (unsigned long long)table.how.table_records, table_bytes / 1048576.0);
    std::printf("walk of the copy            %9.1f ms  %llu bytes in %u entries\n", walk_ms,
                (unsigned long long)walk.total, walk.entries);
    std::printf("file table                  %9.1f ms  %llu bytes in %u entries%s\n", table_ms,
                (unsigned long long)table.total, table.entries, same ? "" : "  DIFFERENT");
    std::printf("raw read of the table alone %9.1f ms\n", raw_ms);
    std::printf("table memory at its peak    %9.1f MB (%.1f bytes a record; %u MB read buffer "
                "besides)\n",
                table.how.table_peak_bytes / 1048576.0,
                double(table.how.table_peak_bytes) / double(table.how.table_records),
                WV_NTFS_BLOCK >> 20);
    std::printf("ratio walk / table          %9.2fx\n", walk_ms / table_ms);
    std::printf("ratio table / raw read      %9.2fx\n", raw_ms > 0 ? table_ms / raw_ms : 0.0);
    return same ? 0 : 1;
}
