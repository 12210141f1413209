// The disk tool measuring from the file table: a real NTFS image behind a
// drive of the simulated Windows as its raw volume, and the same tree built
// on that drive for the listing and the walk. Any folder measured from the
// table must give what the walk gives and what ntfs-3g shows; whatever the
// table cannot answer must leave the analysis to the walk.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>

#include "image.h"
#include "manifest.h"
#include "ntfs/mft.h"
#include "os/sim/sim.h"
#include "support/fixture.h"
#include "tools/tools.h"

using namespace ntfs_test;
using tfx::narrow;

namespace ntfs_test {

// Drive `letter` as the image holds it, the image behind it as its volume.
bool mirror(const image& img, char16_t letter, uint32_t sector, uint64_t fail_from) {
    const u16 root = u16(1, letter) + u":\\";
    std::map<uint32_t, u16> first; // a file's first name, for its hard links
    bool ok = sim::make_dir(root);
    for (const item& it : img.m.items) {
        const u16 path = root + it.path;
        switch (it.type) {
            case 'd':
                ok = ok && sim::make_dir(path);
                break;
            case 'f':
                if (first.count(it.record)) {
                    ok = ok && sim::make_hard_link(path, first[it.record]);
                } else {
                    first[it.record] = path;
                    sim::file_spec spec;
                    spec.size = it.size;
                    // Paths too long for any walk cannot be made; the table
                    // holds them all the same.
                    if (!sim::make_file(path, spec) && path.size() <= 1023) ok = false;
                }
                break;
            case 'j':
                ok = ok && sim::make_junction(path, root + k_junction_target);
                break;
            case 's':
                ok = ok && sim::make_symlink(path, root + u"links\\original.txt", false);
                break;
        }
    }
    return ok && sim::attach_volume(letter, img.data, sector, fail_from);
}

} // namespace ntfs_test

namespace {

struct analysis {
    std::vector<std::pair<u16, uint64_t>> entries;
    wv_disk_how how{};
    std::map<u16, uint64_t> by_name() const { return {entries.begin(), entries.end()}; }
};

analysis analyze(const u16& dir, uint32_t way, const wv_tool_watch* watch = nullptr) {
    std::vector<wv_disk_entry> rec(16384);
    analysis a;
    a.how.way = way;
    const uint32_t n =
        wv_tool_disk_analyze_how(dir.c_str(), rec.data(), uint32_t(rec.size()), watch, &a.how);
    for (uint32_t i = 0; i < n; ++i) a.entries.push_back({rec[i].name, rec[i].size});
    return a;
}

const image* need_main() {
    const image* img = load_image("main");
    if (!img) ADD_FAILURE() << "no test image (the host.ntfs_images fixture makes it)";
    return img;
}

} // namespace

TEST(RawVolume, OpensSharedAndReadsOnlyWholeAlignedSectors) {
    auto bytes = std::make_shared<ntfs_test::bytes>(8192);
    for (size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] = uint8_t(i * 7);
    ASSERT_TRUE(sim::attach_volume(u'x', bytes, 512, 4096));
    const uint32_t rw = os::file_share_read | os::file_share_write;
    struct open_case {
        const char16_t* name;
        uint32_t share;
        uint32_t error;
    };
    const open_case opens[] = {
        {u"\\\\.\\C:", rw, os::error_access_denied}, // a drive without a volume: no administrator
        {u"\\\\.\\Q:", rw, os::error_file_not_found},
        {u"\\\\.\\X:", os::file_share_read, os::error_sharing_violation},
    };
    for (const open_case& o : opens) {
        EXPECT_EQ(os::create_file(o.name, os::generic_read, o.share, os::open_existing, 0),
                  os::invalid_handle)
            << narrow(o.name);
        EXPECT_EQ(os::get_last_error(), o.error) << narrow(o.name);
    }
    os::handle h = os::create_file(u"\\\\.\\x:", os::generic_read, rw, os::open_existing, 0);
    ASSERT_NE(h, os::invalid_handle);
    alignas(4096) static uint8_t buf[4096 + 512];
    struct read_case {
        uint64_t at;
        uint8_t* into;
        uint32_t len;
        uint32_t error; // 0: read
    };
    const read_case reads[] = {
        {512, buf, 1024, 0},
        {100, buf, 512, os::error_invalid_parameter},     // not on a sector
        {512, buf, 100, os::error_invalid_parameter},     // not whole sectors
        {512, buf + 8, 512, os::error_invalid_parameter}, // memory not aligned
        {3584, buf, 1024, os::error_crc},                 // reaches the failing part
    };
    for (const read_case& r : reads) {
        ASSERT_TRUE(os::set_file_pointer_ex(h, int64_t(r.at), os::file_begin, nullptr));
        uint32_t got = 99;
        const bool ok = os::read_file(h, r.into, r.len, &got);
        EXPECT_EQ(ok, r.error == 0) << r.at << " " << r.len;
        if (ok) {
            EXPECT_EQ(got, r.len);
            EXPECT_EQ(std::memcmp(r.into, bytes->data() + r.at, r.len), 0);
        } else {
            EXPECT_EQ(os::get_last_error(), r.error) << r.at << " " << r.len;
            EXPECT_EQ(got, 0u);
        }
    }
    os::close_handle(h);
}

TEST(DiskTable, EveryFolderFromTheTableAsTheWalkAndNtfs3gSeeIt) {
    const image* img = need_main();
    ASSERT_NE(img, nullptr);
    ASSERT_TRUE(mirror(*img, u'X'));
    size_t checked = 0;
    for (const u16& folder : folders(img->m)) {
        const u16 dir = u"X:\\" + folder;
        if (dir.size() > 1023) continue; // no walk can start there either
        SCOPED_TRACE(narrow(dir));
        const analysis table = analyze(dir, WV_DISK_TABLE_FIRST);
        const analysis walk = analyze(dir, WV_DISK_WALK_ONLY);
        EXPECT_EQ(table.how.method, WV_DISK_TABLE);
        EXPECT_EQ(table.how.table_error, 0u);
        EXPECT_EQ(walk.how.method, WV_DISK_WALK);
        EXPECT_EQ(table.entries, walk.entries); // the same entries, order and sizes
        EXPECT_EQ(table.by_name(), expected(img->m, u"X:\\", folder));
        ++checked;
    }
    EXPECT_GE(checked, 25u);
}

TEST(DiskTable, AutoWalksSmallFoldersAndReadsTheTableForLargeOnes) {
    const image* img = need_main();
    ASSERT_NE(img, nullptr);
    ASSERT_TRUE(mirror(*img, u'X'));
    // docs holds a few files: walked. The root holds more than an eighth of
    // the records: the table.
    const analysis small = analyze(u"X:\\docs", WV_DISK_AUTO);
    EXPECT_EQ(small.how.method, WV_DISK_WALK);
    EXPECT_EQ(small.how.table_error, 0u);
    EXPECT_EQ(small.by_name(), expected(img->m, u"X:\\", u"docs"));

    struct seen {
        uint64_t table_total = 0;
        uint32_t folders = 0;
    } s;
    const wv_tool_watch w{nullptr,
                          [](const wv_tool_progress* p, void* user) {
                              auto* sp = static_cast<seen*>(user);
                              if (p->bytes_total) sp->table_total = p->bytes_total;
                              if (p->folders > sp->folders) sp->folders = p->folders;
                          },
                          &s};
    const analysis big = analyze(u"X:\\", WV_DISK_AUTO, &w);
    EXPECT_EQ(big.how.method, WV_DISK_TABLE);
    EXPECT_EQ(big.by_name(), expected(img->m, u"X:\\", u""));
    EXPECT_GT(big.how.table_records, 0u);
    EXPECT_LE(big.how.table_peak_bytes, big.how.table_records * WV_NTFS_BYTES_PER_RECORD);
    EXPECT_GT(s.table_total, 0u); // the table's read was followed
    EXPECT_GE(s.folders, 25u);    // and so were the folders summed from it

    // A folder of 10,000 files and no folders: the listing alone measures
    // it, whatever the way; the table is never read.
    const analysis many = analyze(u"X:\\many", WV_DISK_AUTO);
    EXPECT_EQ(many.how.method, WV_DISK_WALK);
    EXPECT_EQ(many.entries.size(), 10000u);

    // Stopped while the table is read: nothing measured is shown.
    std::atomic<int32_t> stop{0};
    const wv_tool_watch stopper{&stop,
                                [](const wv_tool_progress* p, void* user) {
                                    if (p->bytes_total)
                                        static_cast<std::atomic<int32_t>*>(user)->store(1);
                                },
                                &stop};
    const analysis stopped = analyze(u"X:\\", WV_DISK_TABLE_FIRST, &stopper);
    EXPECT_EQ(stopped.how.table_error, WV_NTFS_STOPPED);
    EXPECT_TRUE(stopped.entries.empty());
}

TEST(DiskTable, ProtectedFoldersAndTheVolumesOwnFilesAreLeftOut) {
    // The image as drive C:, where the protected list names Windows\System32,
    // Windows\Fonts and Program Files.
    const image* img = need_main();
    ASSERT_NE(img, nullptr);
    for (const u16& name : tfx::list(u"C:\\")) ASSERT_TRUE(sim::remove(u"C:\\" + name));
    ASSERT_TRUE(mirror(*img, u'C'));
    const analysis win = analyze(u"C:\\Windows", WV_DISK_TABLE_FIRST);
    EXPECT_EQ(win.how.method, WV_DISK_TABLE);
    const std::map<u16, uint64_t> want = {{u"Temp", 300}, {u"win.ini", 42}};
    EXPECT_EQ(win.by_name(), want);
    EXPECT_EQ(win.entries, analyze(u"C:\\Windows", WV_DISK_WALK_ONLY).entries);

    const analysis root = analyze(u"C:\\", WV_DISK_TABLE_FIRST);
    EXPECT_EQ(root.how.method, WV_DISK_TABLE);
    EXPECT_EQ(root.entries, analyze(u"C:\\", WV_DISK_WALK_ONLY).entries);
    std::map<u16, uint64_t> root_want = expected(img->m, u"C:\\", u"");
    root_want.erase(u"Program Files");
    root_want[u"Windows"] = 342;
    EXPECT_EQ(root.by_name(), root_want);
}

TEST(DiskTable, WhatTheTableCannotAnswerGoesToTheWalk) {
    const image* img = need_main();
    ASSERT_NE(img, nullptr);

    // No volume behind C: (as for a user who is not an administrator).
    {
        tfx::scratch s;
        ASSERT_TRUE(s.file(u"d\\f", 12));
        const analysis a = analyze(s.root(), WV_DISK_TABLE_FIRST);
        EXPECT_EQ(a.how.method, WV_DISK_WALK);
        EXPECT_EQ(a.how.table_error, os::error_access_denied);
        EXPECT_EQ(a.by_name(), (std::map<u16, uint64_t>{{u"d", 12}}));
    }

    bytes torn = *img->data;
    const uint32_t big = [&] {
        for (const item& it : img->m.items)
            if (it.path == u"docs\\big.bin") return it.record;
        return 0u;
    }();
    ASSERT_TRUE(edit_raw(&torn, big, [](uint8_t* r) { r[510] ^= 1; }));
    image torn_img{std::make_shared<bytes>(torn), img->m};

    struct tc {
        const char* what;
        const image* img;
        uint32_t sector;
        uint64_t fail_from;
        bool extra_folder; // a folder the table does not know
        uint32_t error;
    };
    const tc cases[] = {
        {"a volume of 4 KiB sectors read as 512-byte ones: unaligned reads refused", img, 4096,
         ~uint64_t(0), false, os::error_invalid_parameter},
        {"a torn record", &torn_img, 512, ~uint64_t(0), false, WV_NTFS_BAD_FIXUP},
        {"a read that fails inside the table", img, 512, 8u << 20, false, os::error_crc},
        {"a folder made after the table was read", img, 512, ~uint64_t(0), true, WV_NTFS_BAD_TREE},
    };
    for (const tc& k : cases) {
        SCOPED_TRACE(k.what);
        tfx::prepare_machine();
        ASSERT_TRUE(mirror(*k.img, u'X', k.sector, k.fail_from));
        if (k.extra_folder) ASSERT_TRUE(sim::make_file(u"X:\\new\\x", {77}));
        const analysis a = analyze(u"X:\\", WV_DISK_TABLE_FIRST);
        EXPECT_EQ(a.how.method, WV_DISK_WALK);
        EXPECT_EQ(a.how.table_error, k.error);
        EXPECT_EQ(a.entries, analyze(u"X:\\", WV_DISK_WALK_ONLY).entries);
    }
}

TEST(DiskTable, AFolderReachedThroughAJunctionIsFoundByItsRealPath) {
    const image* img = need_main();
    ASSERT_NE(img, nullptr);
    ASSERT_TRUE(mirror(*img, u'X'));
    const analysis a = analyze(u"X:\\reparse\\junction", WV_DISK_TABLE_FIRST);
    EXPECT_EQ(a.how.method, WV_DISK_TABLE);
    EXPECT_EQ(a.entries, analyze(u"X:\\reparse\\junction", WV_DISK_WALK_ONLY).entries);
    EXPECT_EQ(a.by_name(), expected(img->m, u"X:\\", u"docs"));
}
