// The Recycle Bin row: only the current user's own folder in the bin is
// listed, one item per recycled entry, and an item goes for good in either
// mode with its "$R" data and "$I" record together or not at all. The bin's
// root is a scratch folder here, so the test runs on both backends.
#include <gtest/gtest.h>

#include "bin_probe.h"
#include "clean_support.h"
#include "scan/scan_helpers.h"

using scantest::found;
using tfx::u16;

namespace {

u16 own_sid() {
    char16_t sid[256];
    return os::get_current_user_sid(sid, 256) ? u16(sid) : u16();
}

struct BinRow : testing::Test {
    tfx::scratch s;
    u16 root = s.path(u"bin");
    u16 mine = root + u"\\" + own_sid();
    u16 other = root + u"\\S-1-5-21-1-2-3-1999";

    void SetUp() override {
        ASSERT_FALSE(own_sid().empty());
        ASSERT_TRUE(tfx::make_file(mine + u"\\$RA1B2C3.txt", 10));
        ASSERT_TRUE(tfx::make_file(mine + u"\\$IA1B2C3.txt", 5));
        ASSERT_TRUE(tfx::make_file(mine + u"\\$RDIR001\\sub\\x.bin", 7));
        ASSERT_TRUE(tfx::make_file(mine + u"\\$RDIR001\\y.bin", 3, os::file_attribute_readonly));
        ASSERT_TRUE(tfx::make_file(mine + u"\\$IDIR001", 6));
        ASSERT_TRUE(tfx::make_file(mine + u"\\$IORPHAN.doc", 4));
        ASSERT_TRUE(tfx::make_file(mine + u"\\desktop.ini", 129, os::file_attribute_hidden));
        ASSERT_TRUE(tfx::make_file(other + u"\\$RB0B.txt", 50));
        ASSERT_TRUE(tfx::make_file(other + u"\\$IB0B.txt", 5));
    }

    // Scans the one row and leaves its results in `ctx`.
    void scan(scantest::context& ctx) {
        scantest::catalogue::row r;
        r.id = u"sys_recycle";
        r.name = u"回收站";
        r.paths = {root};
        r.flags = WV_APP_RECYCLE_BIN;
        scantest::catalogue cat({r});
        ctx.run();
    }
};

TEST_F(BinRow, ListsTheUsersOwnItemsOnly) {
    scantest::context ctx;
    scan(ctx);
    const wv_category* c = ctx.find(u"sys_recycle");
    ASSERT_NE(c, nullptr);
    // A file with its record, a folder with everything below it and its
    // record, and a record whose data is gone; never the bin's own file nor
    // another account's items.
    EXPECT_EQ(scantest::files_of(c), (std::vector<found>{{mine + u"\\$IORPHAN.doc", 4, 1},
                                                         {mine + u"\\$RA1B2C3.txt", 15, 1},
                                                         {mine + u"\\$RDIR001", 16, 1}}));
    EXPECT_EQ(c->flags, WV_APP_RECYCLE_BIN);
}

TEST_F(BinRow, ItemsGoForGoodWithTheirRecordInEitherMode) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        if (mode) SetUp(); // plant again
        scantest::context ctx;
        scan(ctx);
        wv_category* c = &ctx->categories[0];
        ct::slots r(4);
        EXPECT_EQ(wv_clean_execute(ctx.get(), mode, r.r.data(), 4, nullptr), 3u);
        EXPECT_EQ(r.r[0].cleaned_count, 3u);
        EXPECT_EQ(r.r[0].freed_bytes, 35u);
        EXPECT_EQ(tfx::list(mine), std::vector<u16>{u"desktop.ini"});
        // Removed, not moved into the bin again.
        for (const char16_t* name : {u"\\$RA1B2C3.txt", u"\\$IA1B2C3.txt", u"\\$RDIR001"})
            EXPECT_FALSE(bin::holds(mine + name));
        EXPECT_EQ(tfx::list(other), (std::vector<u16>{u"$IB0B.txt", u"$RB0B.txt"}));
        EXPECT_EQ(wv_clean_prune(ctx.get()).removed, 3u);
        EXPECT_EQ(c->file_count, 0u);
    }
}

TEST_F(BinRow, AnItemWhoseRecordCannotGoStaysWhole) {
    scantest::context ctx;
    scan(ctx);
    // Another program holds the record open without letting it be deleted.
    os::handle held = os::create_file((mine + u"\\$IA1B2C3.txt").c_str(), os::generic_read,
                                      os::file_share_read, os::open_existing, 0);
    ASSERT_NE(held, os::invalid_handle);
    ct::slots r(4);
    EXPECT_EQ(wv_clean_execute(ctx.get(), 1, r.r.data(), 4, nullptr), 2u);
    os::close_handle(held);
    EXPECT_EQ(tfx::list(mine),
              (std::vector<u16>{u"$IA1B2C3.txt", u"$RA1B2C3.txt", u"desktop.ini"}));
    const wv_file* kept = nullptr;
    for (const wv_file* f = ctx->categories[0].head; f; f = f->next)
        if (f->path == mine + u"\\$RA1B2C3.txt") kept = f;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->outcome, WV_FILE_FAILED);
    EXPECT_EQ(kept->error, os::error_sharing_violation);
}

TEST_F(BinRow, ALinkInARecycledFolderIsRemovedAsALinkAndTheShellIsTold) {
    TFX_SIM_ONLY("junctions cannot be made under Wine");
    ASSERT_TRUE(s.file(u"user\\precious.doc", 99));
    ASSERT_TRUE(tfx::make_junction(mine + u"\\$RDIR001\\sub\\j", s.path(u"user")));
    scantest::context ctx;
    scan(ctx);
    const uint64_t told = tfx::bin_icon_updates();
    ct::slots r(4);
    EXPECT_EQ(wv_clean_execute(ctx.get(), 1, r.r.data(), 4, nullptr), 3u);
    EXPECT_FALSE(tfx::exists(mine + u"\\$RDIR001"));
    EXPECT_TRUE(tfx::exists(s.path(u"user\\precious.doc")));
    EXPECT_EQ(tfx::bin_icon_updates(), told + 1);
}

} // namespace
