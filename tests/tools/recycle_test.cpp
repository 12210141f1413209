// Removing a file that a search listed: only if it is still what was shown,
// and only to the Recycle Bin.
#include <gtest/gtest.h>

#include "clean/clean.h"
#include "clean/journal.h"
#include "support/fixture.h"
#include "tools/tools.h"

using tfx::u16;

TEST(ToolRecycle, OnlyTheFileTheSearchSawGoesAndOnlyToTheBin) {
    tfx::scratch s;
    ASSERT_TRUE(s.file(u"big.bin", 5000));
    ASSERT_TRUE(s.dir(u"folder"));
    os::file_attribute_data ad{};
    ASSERT_TRUE(os::get_file_attributes_ex(s.path(u"big.bin").c_str(), &ad));
    const uint64_t t = ad.last_write_time;
    const struct {
        const char* what;
        u16 path;
        uint64_t size, time;
        uint32_t error; // 0: removed
    } cases[] = {
        {"grown since", s.path(u"big.bin"), 4000, t, WV_ERR_CHANGED},
        {"written since", s.path(u"big.bin"), 5000, t - 1, WV_ERR_CHANGED},
        {"a folder in its place", s.path(u"folder"), 0, 0, WV_ERR_CHANGED},
        {"gone", s.path(u"none.bin"), 5000, t, os::error_file_not_found},
        {"protected", u"C:\\Windows\\System32\\drivers\\etc\\hosts", 0, 0, 0xFFFFFFFF},
        {"unchanged", s.path(u"big.bin"), 5000, t, 0},
    };
    wv_journal* journal = wv_journal_new();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool existed = tfx::exists(c.path);
        const uint32_t error = wv_tool_recycle_unchanged(journal, c.path.c_str(), c.size, c.time);
        if (c.error == 0) {
            EXPECT_EQ(error, 0u);
            EXPECT_FALSE(tfx::exists(c.path));
        } else {
            EXPECT_NE(error, 0u);
            if (c.error != 0xFFFFFFFF) EXPECT_EQ(error, c.error);
            EXPECT_EQ(tfx::exists(c.path), existed);
        }
    }
    wv_journal_free(journal);
    EXPECT_TRUE(tfx::exists(s.path(u"folder")));
}

TEST(ToolRecycle, AFileTheBinWillNotTakeStaysWhereItIs) {
    TFX_SIM_ONLY("sets how much the Recycle Bin takes");
    tfx::scratch s;
    ASSERT_TRUE(s.file(u"huge.bin", 5000));
    os::file_attribute_data ad{};
    ASSERT_TRUE(os::get_file_attributes_ex(s.path(u"huge.bin").c_str(), &ad));
    ASSERT_TRUE(tfx::set_recycle_bin(true, 1000));
    wv_journal* journal = wv_journal_new();
    const uint32_t error =
        wv_tool_recycle_unchanged(journal, s.path(u"huge.bin").c_str(), 5000, ad.last_write_time);
    wv_journal_free(journal);
    tfx::set_recycle_bin(true);
    EXPECT_EQ(error, WV_ERR_BIN_REFUSED); // never deleted for good instead
    EXPECT_TRUE(tfx::exists(s.path(u"huge.bin")));
}
