// bench_cli_scan: "welvo-cli scan" over the 100,000-file tree against a bare
// enumeration of the same tree with the platform's find calls, and against
// the scan worker alone (what the desktop program's scan costs), in one run.
//
// The tree is bench_scan's: 20 x 50 folders of 50 files, twice, once where
// %TEMP% points ("sys_temp_user") and once in the CrashDumps folder of
// %LOCALAPPDATA% ("sys_crash_dumps"); the other profile variables point at
// an empty folder. The console program runs in this process with its output
// counted and dropped, so the figures are its own work, not a console's.
// Printed: the median of each measurement and its ratio to the enumeration.
//
//   bench_cli_scan [reps]   (under Wine: scripts/wine-run.sh bench_cli_scan.exe)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "os/os.h"
#include "scan/scan.h"
#include "support/fixture.h"

#include "scan_tree.h"

using tfx::u16;

namespace {

using namespace bench;

// Each half of the tree: 20 x 50 folders of 50 files.
constexpr int k_half = 20 * k_leaves * k_files;

// The console, with everything written counted and dropped.
class null_io : public cli_io {
  public:
    uint64_t bytes = 0;
    void out(const u16& t) override { bytes += t.size(); }
    void out_json(const std::string& t) override { bytes += t.size(); }
    void err(const u16& t) override { bytes += t.size(); }
    void progress(const u16&) override {}
    bool full_path(const u16& p, u16* o) override {
        *o = p;
        return true;
    }
    const std::atomic<int32_t>* catch_interrupt() override { return &never_; }

  private:
    std::atomic<int32_t> never_{0};
};

// The scan worker alone, as the window starts it.
uint64_t worker_scan() {
    auto* s = new wv_scan{};
    wv_scan_init(s);
    wv_scan_start(s);
    wv_scan_wait(s);
    uint64_t files = 0;
    for (uint32_t i = 0; i < s->category_count.load(); ++i) files += s->categories[i].file_count;
    wv_scan_destroy(s);
    delete s;
    return files;
}

} // namespace

int main(int argc, char** argv) {
    tfx::prepare_machine();
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("backend: %s\n", tfx::sim_backend() ? "simulated Windows" : "Win32 (real)");

    tfx::scratch s;
    const u16 temp = s.path(u"temp"), local = s.path(u"local"), empty = s.path(u"empty");
    const std::vector<u16> tree = {temp, local + u"\\CrashDumps"};
    tfx::make_dirs(empty);
    std::printf("building the tree...\n");
    std::fflush(stdout);
    for (const u16& half : tree)
        if (!build_tree(half, k_half)) {
            std::printf("could not build the tree\n");
            return 1;
        }
    tfx::env_guard g1(u"TEMP", temp), g2(u"LOCALAPPDATA", local), g3(u"APPDATA", empty),
        g4(u"USERPROFILE", empty);
    const u16 ini = s.path(u"welvo.ini");

    struct measure {
        const char* label;
        std::vector<u16> args; // empty: the worker alone
        std::vector<double> ms;
        uint64_t out = 0;
        int code = 0;
    };
    std::vector<measure> m = {
        {"(w) scan worker alone (the window's scan)", {}},
        {"(c) welvo-cli scan", {u"scan", u"--ini", ini}},
        {"(j) welvo-cli scan --json", {u"scan", u"--json", u"--ini", ini}},
        {"(f) welvo-cli scan --files --json", {u"scan", u"--files", u"--json", u"--ini", ini}},
    };

    enumerate(tree); // warm the caches
    std::vector<double> bare;
    uint64_t files = 0, found = 0;
    for (int i = 0; i < reps; ++i) {
        bare.push_back(time_ms([&] { files = enumerate(tree); }));
        for (measure& x : m) {
            null_io io;
            x.ms.push_back(time_ms([&] {
                if (x.args.empty())
                    found = worker_scan();
                else
                    x.code = wv_cli_main(x.args, io);
            }));
            x.out = io.bytes;
        }
    }
    const double b = median(bare);
    std::printf("tree: %llu files; worker recorded %llu\n", (unsigned long long)files,
                (unsigned long long)found);
    std::printf("(b) bare enumeration                        median %8.1f ms  (runs %s)\n", b,
                runs(bare).c_str());
    for (const measure& x : m) {
        const double a = median(x.ms);
        std::printf("%-44s median %8.1f ms  /b = %.2f  (runs %s)", x.label, a, a / b,
                    runs(x.ms).c_str());
        if (!x.args.empty())
            std::printf("  exit %d, %llu output units", x.code, (unsigned long long)x.out);
        std::printf("\n");
    }
    const double w = median(m[0].ms);
    std::printf("welvo-cli scan against the worker alone: c/w = %.2f, j/w = %.2f, f/w = %.2f\n",
                median(m[1].ms) / w, median(m[2].ms) / w, median(m[3].ms) / w);
    std::printf("removing the tree...\n");
    return 0;
}
