// A Recycle Bin that cannot take files. The shell's request then deletes
// them for good and answers success (Windows for a file larger than the
// bin or a drive whose bin is off; Wine whenever its trash is unusable).
// In Recycle Bin mode nothing may be lost that way: every file stays where
// it was and counts as refused. This is its own test program because Wine
// settles where its bin is at the process's first request.
#include <gtest/gtest.h>

#include <string>

#include "bin_probe.h"
#include "clean_support.h"

using tfx::u16;

namespace {

TEST(CleanBinFallback, NothingIsLostWhenTheBinTakesNothing) {
    tfx::scratch s;
    const bool wine = bin::disable(s.path(u"no-bin"));
    if (!wine) ASSERT_TRUE(tfx::set_recycle_bin(false));

    // The platform itself: a bare request deletes for good and says success.
    ASSERT_TRUE(s.file(u"bare.tmp", 4));
    const u16 bare = s.path(u"bare.tmp") + u16(1, u'\0');
    os::sh_file_op op{os::fo_delete, bare.c_str(), nullptr, 0x0454, -1};
    EXPECT_EQ(os::sh_file_operation(&op), 0);
    EXPECT_FALSE(tfx::exists(s.path(u"bare.tmp")))
        << "the request no longer deletes for good here; the case below is then moot";
    EXPECT_FALSE(bin::holds(s.path(u"bare.tmp")));

    // The engine, in batches and alone: every file stays, whole.
    ct::scan_ctx ctx;
    wv_category* c = ctx.category(u"junk");
    std::vector<std::pair<u16, std::vector<uint8_t>>> files;
    for (int i = 0; i < 70; ++i) {
        const u16 rel = u"keep\\f" + tfx::u(std::to_string(i).c_str()) + u".tmp";
        std::vector<uint8_t> bytes(size_t(i + 1), uint8_t(i));
        ASSERT_TRUE(s.file_bytes(rel, bytes, i == 3 ? os::file_attribute_readonly : 0));
        files.push_back({s.path(rel), bytes});
        ctx.file(c, s.path(rel), bytes.size());
    }
    ct::slots r(2);
    EXPECT_EQ(wv_clean_execute(&ctx.scan, 0, r.r.data(), 2, nullptr), 0u);
    EXPECT_EQ(r.r[0].failed_count, 70u);
    int i = 0;
    for (const wv_file* f = c->head; f; f = f->next, ++i) {
        EXPECT_EQ(f->outcome, WV_FILE_FAILED);
        // Wine's fallback cannot delete a read-only file: the shell's own
        // refusal stands for that one.
        if (i == 3 && wine)
            EXPECT_EQ(f->error, os::error_access_denied);
        else
            EXPECT_EQ(f->error, WV_ERR_BIN_REFUSED) << i;
    }
    for (const auto& [path, bytes] : files) EXPECT_EQ(tfx::read_all(path), bytes);
    EXPECT_EQ(os::get_file_attributes(files[3].first.c_str()) & os::file_attribute_readonly,
              os::file_attribute_readonly);
    EXPECT_EQ(tfx::list(s.path(u"keep")).size(), 70u) << "a second name was left behind";

    uint32_t error = 0;
    EXPECT_EQ(wv_clean_one(files[0].first.c_str(), 0, &error), 0);
    EXPECT_EQ(error, WV_ERR_BIN_REFUSED);
    EXPECT_EQ(tfx::read_all(files[0].first), files[0].second);
}

} // namespace
