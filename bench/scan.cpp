// bench_scan: a full scan with the worker against a bare enumeration of the
// same tree with the platform's find calls, in one run.
//
// The tree (100,000 files by default, in folders of 50) is built in two
// halves, one where %TEMP% points for the run ("sys_temp_user") and one in
// the CrashDumps folder of the %LOCALAPPDATA% it names ("sys_crash_dumps");
// the other profile variables point at an empty folder. Larger trees are
// spread over more of %LOCALAPPDATA%'s catalogue folders (INetCache, the
// thumbnail and error-report folders), so that no category reaches its
// 65,536-file limit. Printed: the median of each
// measurement, the ratios against the bare enumeration, the same scan with
// the ProfileList read on every call (the predicate as it was before its
// snapshot), the cost of the worker's yield done as a 1 ms sleep and as a
// SwitchToThread, the heap the scan holds for its results per recorded
// file, as the allocator counts it, and the scan with a whitelist of 10,000
// entries against the same scan with none (every path the scan meets is
// matched against the list).
//
//   bench_scan [reps [files [quick]]]   (under Wine: scripts/wine-run.sh bench_scan.exe)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "os/os.h"
#include "scan/scan.h"
#include "support/fixture.h"
#include "whitelist/whitelist.h"

#include "scan_tree.h"

using tfx::u16;
using clock_type = std::chrono::steady_clock;

namespace {

using namespace bench;

std::atomic<uint64_t> g_heap_bytes{0};
bool count_allocation(size_t bytes) {
    g_heap_bytes += bytes;
    return false;
}

struct scan_result {
    double ms;
    uint64_t files;
    uint64_t heap;
};

scan_result full_scan() {
    auto* s = new wv_scan{};
    wv_scan_init(s);
    // What the scan holds for its results: everything allocated from here to
    // its end (the context's 128 records counted in).
    g_heap_bytes = sizeof(wv_category) * WV_MAX_CATEGORIES;
    wv::mem_set_fail_hook(&count_allocation);
    auto t0 = clock_type::now();
    wv_scan_start(s);
    wv_scan_wait(s);
    double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    wv::mem_set_fail_hook(nullptr);
    uint64_t files = 0;
    for (uint32_t i = 0; i < s->category_count.load(); ++i) files += s->categories[i].file_count;
    scan_result r{ms, files, g_heap_bytes.load()};
    wv_scan_destroy(s);
    delete s;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    tfx::prepare_machine();
    int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int files = argc > 2 ? std::max(100, std::atoi(argv[2])) : 100000;
    files -= files % (2 * k_files);
    bool quick = argc > 3 && std::string(argv[3]) == "quick";
    std::printf("backend: %s\n", tfx::sim_backend() ? "simulated Windows" : "Win32 (real)");

    tfx::scratch s;
    const u16 temp = s.path(u"temp"), local = s.path(u"local"), empty = s.path(u"empty");
    // Split over as many catalogue folders as keep each category below its
    // 65,536-file limit.
    const std::vector<u16> homes = {
        temp, local + u"\\CrashDumps", local + u"\\Microsoft\\Windows\\INetCache",
        local + u"\\Microsoft\\Windows\\Explorer", local + u"\\Microsoft\\Windows\\WER"};
    const int limit = int(WV_MAX_FILES_PER_CATEGORY) - int(WV_MAX_FILES_PER_CATEGORY) % k_files;
    const int count = std::max(2, (files + limit - 1) / limit);
    if (count > int(homes.size())) {
        std::printf("at most %d files\n", int(homes.size()) * limit);
        return 1;
    }
    std::vector<std::pair<u16, int>> parts;
    for (int i = 0, left = files; i < count; ++i) {
        int n = i + 1 == count ? left : (files / count) - (files / count) % k_files;
        parts.push_back({homes[size_t(i)], n});
        left -= n;
    }
    std::vector<u16> tree;
    for (const auto& part : parts) tree.push_back(part.first);
    tfx::make_dirs(empty);
    std::printf("building the tree...\n");
    std::fflush(stdout);
    for (const auto& [dir, n] : parts) {
        if (!build_tree(dir, n)) {
            std::printf("could not build the tree\n");
            return 1;
        }
    }
    tfx::env_guard g1(u"TEMP", temp), g2(u"LOCALAPPDATA", local), g3(u"APPDATA", empty),
        g4(u"USERPROFILE", empty);
    std::printf("tree: %d files under %s\n", files, tfx::narrow(s.root()).c_str());

    enumerate(tree); // warm the caches
    std::vector<double> bare, large, scan;
    uint64_t enumerated = 0, enumerated_large = 0;
    scan_result last{};
    for (int i = 0; i < reps; ++i) {
        bare.push_back(time_ms([&] { enumerated = enumerate(tree); }));
        last = full_scan();
        scan.push_back(last.ms);
        large.push_back(time_ms([&] { enumerated_large = enumerate(tree, nullptr, true); }));
    }
    double b = median(bare), a = median(scan), bl = median(large);
    std::printf("(b) bare enumeration:     median %9.1f ms  (%llu files; runs %s)\n", b,
                (unsigned long long)enumerated, runs(bare).c_str());
    std::printf("(b') the same, large fetch: median %7.1f ms  (%llu files; runs %s)  b'/b = %.3f\n",
                bl, (unsigned long long)enumerated_large, runs(large).c_str(), bl / b);
    std::printf("(a) full scan (worker):   median %9.1f ms  (%llu files recorded; runs %s)  "
                "a/b = %.3f  a/b' = %.3f\n",
                a, (unsigned long long)last.files, runs(scan).c_str(), a / b, a / bl);
    std::printf("results: %llu heap bytes, %.1f bytes per recorded file (sizeof(wv_file) = %zu)\n",
                (unsigned long long)last.heap, last.files ? double(last.heap) / last.files : 0.0,
                sizeof(wv_file));

    {
        // A whitelist of 10,000 entries, none of which covers a scanned
        // file: half of them inside the scanned tree (siblings of its
        // folders and files, so that prefixes are shared), half elsewhere.
        std::string ini = "[WHITELIST]\r\n";
        for (int i = 0; i < 10000; ++i) {
            const u16 entry = i % 2 ? tree[size_t(i) % tree.size()] + u"\\d" + num(i % 40) +
                                          u"\\e" + num(i % 50) + u"\\kept_" + num(i) + u".dat"
                                    : u"D:\\Data\\Projects\\p" + num(i) + u"\\build";
            ini += "path" + std::to_string(i) + "=" + tfx::narrow(entry) + "\r\n";
        }
        const u16 ini_path = s.path(u"welvo.ini");
        tfx::write_file(ini_path, std::vector<uint8_t>(ini.begin(), ini.end()));
        std::vector<double> none, listed;
        uint64_t with_files = 0;
        for (int i = 0; i < reps; ++i) {
            wv_whitelist_set_file(nullptr);
            wv_whitelist_close();
            none.push_back(full_scan().ms);
            wv_whitelist_set_file(ini_path.c_str());
            wv_whitelist_init();
            scan_result r = full_scan();
            listed.push_back(r.ms);
            with_files = r.files;
        }
        const uint32_t entries = wv_whitelist_count();
        wv_whitelist_set_file(nullptr);
        wv_whitelist_close();
        const double n = median(none), w = median(listed);
        std::printf("(a0) full scan, no whitelist:          median %9.1f ms  (runs %s)\n", n,
                    runs(none).c_str());
        std::printf("(w) full scan, %u-entry whitelist: median %9.1f ms  (%llu files; runs %s)  "
                    "w/a0 = %.3f\n",
                    entries, w, (unsigned long long)with_files, runs(listed).c_str(), w / n);
    }

    if (!quick) {
        // The predicate as it was: the ProfileList opened and enumerated for
        // each of the seven profile patterns on every call.
        wv_blacklist_use_snapshot(0);
        scan_result direct = full_scan();
        wv_blacklist_use_snapshot(1);
        std::printf("(a') full scan, ProfileList read on every call: %9.1f ms  a'/b = %.2f  "
                    "a'/a = %.2f\n",
                    direct.ms, direct.ms / b, direct.ms / a);
        // The worker's yield every 64 entries, on the bare enumeration.
        double slept = time_ms([&] { enumerate(tree, [] { os::sleep(1); }); });
        double switched = time_ms([&] { enumerate(tree, [] { os::switch_to_thread(); }); });
        std::printf("(b+sleep) enumeration, 1 ms sleep every 64 entries:  %9.1f ms  /b = %.2f\n",
                    slept, slept / b);
        std::printf("(b+switch) enumeration, SwitchToThread every 64:     %9.1f ms  /b = %.2f\n",
                    switched, switched / b);
    }
    std::printf("removing the tree...\n");
    return 0;
}
