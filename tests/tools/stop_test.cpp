// Stopping the long tools mid-way and following them: the disk analysis, the
// two finders and the duplicate grouping.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/fixture.h"
#include "tools/tools.h"

using tfx::u16;

namespace {

constexpr uint64_t k_mib = 1048576;

// Records what the tool reported and sets the stop flag once `stop_when`
// says so.
struct watcher {
    std::atomic<int32_t> stop{0};
    std::function<bool(const wv_tool_progress&)> stop_when;
    wv_tool_progress last{};
    uint32_t reports = 0;
    bool monotonic = true;
    wv_tool_watch watch{&stop, &on_progress, this};

    static void on_progress(const wv_tool_progress* p, void* user) {
        auto* w = static_cast<watcher*>(user);
        w->monotonic &=
            p->folders >= w->last.folders && p->files >= w->last.files && p->bytes >= w->last.bytes;
        w->last = *p;
        w->last.current = nullptr;
        ++w->reports;
        if (w->stop_when && w->stop_when(*p)) w->stop.store(1);
    }
};

// One tool over a folder: the paths it returned.
using finder = std::function<std::vector<u16>(const u16& root, const wv_tool_watch* watch)>;

std::vector<u16> disk(const u16& root, const wv_tool_watch* w) {
    std::vector<wv_disk_entry> e(64);
    uint32_t n = wv_tool_disk_analyze_ex(root.c_str(), e.data(), 64, w);
    std::vector<u16> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(e[i].path);
    return v;
}

std::vector<u16> large(const u16& root, const wv_tool_watch* w) {
    std::vector<wv_large_file> r(64);
    uint32_t n = wv_tool_large_files_ex(root.c_str(), 1, r.data(), 64, w);
    std::vector<u16> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(r[i].path);
    return v;
}

std::vector<u16> dups(const u16& root, const wv_tool_watch* w) {
    std::vector<wv_dup_candidate> r(64);
    uint32_t n = wv_tool_dup_files_ex(root.c_str(), r.data(), 64, w);
    std::vector<u16> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(r[i].path);
    return v;
}

bool starts_with(const u16& s, const u16& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

TEST(ToolStop, EachWalkReportsWhatItSawAndStopsWhereItWasAsked) {
    tfx::scratch s;
    // Ten folders of one 1 MiB file each: every finder takes every file.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(s.file(u"t\\d" + tfx::u(std::to_string(i).c_str()) + u"\\f.bin", k_mib));
    const u16 root = s.path(u"t");
    const struct {
        const char* name;
        finder run;
        bool top_level; // returns the folders, not the files
    } tools[] = {{"disk", disk, true}, {"large", large, false}, {"dup", dups, false}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.name);
        watcher all;
        EXPECT_EQ(t.run(root, &all.watch).size(), 10u);
        EXPECT_TRUE(all.monotonic);
        EXPECT_EQ(all.last.folders, 11u); // the root and its ten folders
        EXPECT_EQ(all.last.files, 10u);
        EXPECT_EQ(all.last.bytes, 10 * k_mib);

        // Asked to stop while the third folder is entered: nothing further
        // is listed, and what came back is real.
        watcher cut;
        cut.stop_when = [](const wv_tool_progress& p) { return p.folders >= 3; };
        std::vector<u16> got = t.run(root, &cut.watch);
        EXPECT_EQ(cut.last.folders, 3u);
        EXPECT_LT(got.size(), 10u);
        EXPECT_LE(cut.last.files, 2u);
        for (const u16& p : got) EXPECT_TRUE(starts_with(p, root + u"\\d")) << tfx::narrow(p);

        // A stop set before the start lists nothing at all.
        watcher before;
        before.stop.store(1);
        EXPECT_TRUE(t.run(root, &before.watch).empty());
        EXPECT_EQ(before.last.folders, 0u);
    }
}

TEST(ToolStop, GroupingStopsBetweenBlocksAndLetsGoOfEveryFile) {
    tfx::scratch s;
    std::vector<wv_dup_candidate> c;
    // Three pairs of true duplicates, each file 3 MiB: dozens of blocks.
    for (uint32_t pair = 0; pair < 3; ++pair)
        for (uint32_t k = 0; k < 2; ++k) {
            u16 name = u"p" + tfx::u(std::to_string(pair).c_str()) + u"-" +
                       tfx::u(std::to_string(k).c_str());
            ASSERT_TRUE(tfx::make_seeded_file(s.path(name), 3 * k_mib + pair, 40 + pair));
            wv_dup_candidate d{};
            wv::str_copy(d.path, 1024, s.path(name).c_str());
            d.size = 3 * k_mib + pair;
            c.push_back(d);
        }
    auto run = [&](watcher* w, wv_dup_stats* st) {
        std::vector<wv_dup_group> g(8);
        std::vector<uint32_t> m(16);
        return wv_tool_dup_groups_ex(c.data(), uint32_t(c.size()), g.data(), 8, m.data(), 16, st,
                                     &w->watch);
    };
    auto all_closed = [&] {
        for (const wv_dup_candidate& d : c) {
            os::handle h = os::create_file(d.path, os::generic_write, 0, os::open_existing, 0);
            if (h == os::invalid_handle) return false;
            os::close_handle(h);
        }
        return true;
    };

    watcher all;
    wv_dup_stats full{};
    EXPECT_EQ(run(&all, &full), 3u);
    EXPECT_TRUE(all.monotonic);
    EXPECT_EQ(all.last.files, 6u);
    EXPECT_EQ(all.last.bytes, full.bytes_read);
    EXPECT_GE(all.last.bytes_total, full.bytes_read);

    // Stopped once 4 MiB are read: the first pair is done, the second is
    // not, and no group is told that was not finished.
    watcher cut;
    cut.stop_when = [](const wv_tool_progress& p) { return p.bytes >= 4 * k_mib; };
    wv_dup_stats part{};
    uint32_t n = run(&cut, &part);
    EXPECT_LE(n, 1u);
    EXPECT_LT(part.bytes_read, 5 * k_mib);
    EXPECT_TRUE(all_closed());

    watcher before;
    before.stop.store(1);
    EXPECT_EQ(run(&before, &part), 0u);
    EXPECT_EQ(part.bytes_read, 0u);
    EXPECT_TRUE(all_closed());
}
