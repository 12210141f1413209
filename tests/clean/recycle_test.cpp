// The Recycle Bin mode: files go to the shell in batches, each checked right
// before its request, and afterwards each is either in the bin or where it
// was, never gone for good.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "bin_probe.h"
#include "clean_support.h"
#include "scan/results.h"
#include "scan/scan_helpers.h"

using tfx::u16;

namespace {

constexpr int k_recycle = 0;

u16 num(uint32_t i) {
    return tfx::u(std::to_string(i).c_str());
}

// No file of the folder carries the guard's name any more.
bool no_guards_left(const u16& dir) {
    for (const u16& name : tfx::list(dir))
        if (name.find(u".welvo-keep") != u16::npos) return false;
    return true;
}

struct Recycle : testing::Test {
    tfx::scratch s;
    ct::scan_ctx ctx;
    wv_category* c = ctx.category(u"junk");

    // `n` checked files of `size` bytes in folder `dir`.
    std::vector<u16> plant(const u16& dir, uint32_t n, uint64_t size = 8) {
        std::vector<u16> paths;
        for (uint32_t i = 0; i < n; ++i) {
            paths.push_back(s.path(dir + u"\\f" + num(i) + u".tmp"));
            EXPECT_TRUE(tfx::make_file(paths.back(), size));
            ctx.file(c, paths.back(), size);
        }
        return paths;
    }
    uint32_t clean(const std::atomic<int32_t>* stop = nullptr) {
        ct::slots r(4);
        return wv_clean_execute(&ctx.scan, k_recycle, r.r.data(), 4, stop);
    }
};

TEST_F(Recycle, ManyFilesGoInBatchesAndEachLandsInTheBin) {
    std::vector<size_t> requests;
    const bool seen =
        tfx::set_recycle_hook([&](const std::vector<u16>& p) { requests.push_back(p.size()); });
    const std::vector<u16> files = plant(u"many", 150);
    EXPECT_EQ(clean(), 150u);
    for (const u16& p : files) EXPECT_FALSE(tfx::exists(p));
    // In the bin: a file of each request (looking into Wine's bin reads all
    // it holds, so not every file is looked up).
    for (size_t i : {size_t(0), size_t(63), size_t(64), size_t(128), size_t(149)})
        EXPECT_TRUE(bin::holds(files[i])) << tfx::narrow(files[i]);
    EXPECT_TRUE(no_guards_left(s.path(u"many")));
    for (const wv_file* f = c->head; f; f = f->next) EXPECT_EQ(f->outcome, WV_FILE_REMOVED);
    if (seen) EXPECT_EQ(requests, (std::vector<size_t>{64, 64, 22}));
}

TEST_F(Recycle, WhatTheBinWillNotTakeStaysWhereItWas) {
    TFX_SIM_ONLY(
        "the bin's size and switch are set up here; the Wine case is in clean_bin_fallback");
    const std::vector<u16> small = plant(u"small", 3, 10);
    const std::vector<u16> big = plant(u"big", 2, 5000);
    tfx::set_recycle_bin(true, 1000); // a bin too small for the big ones
    EXPECT_EQ(clean(), 3u);
    for (const u16& p : small) EXPECT_TRUE(bin::holds(p));
    for (const u16& p : big) {
        EXPECT_TRUE(tfx::exists(p));
        EXPECT_FALSE(bin::holds(p));
        EXPECT_EQ(tfx::read_all(p).size(), 5000u);
    }
    EXPECT_TRUE(no_guards_left(s.path(u"big")));
    int refused = 0;
    for (const wv_file* f = c->head; f; f = f->next)
        if (f->outcome == WV_FILE_FAILED && f->error == WV_ERR_BIN_REFUSED) ++refused;
    EXPECT_EQ(refused, 2);

    // The bin turned off on this drive: nothing goes.
    tfx::set_recycle_bin(false);
    wv_clean_prune(&ctx.scan);
    const std::vector<u16> more = plant(u"more", 70);
    wv_scan_set_all_checked(&ctx.scan, 1);
    EXPECT_EQ(clean(), 0u);
    for (const u16& p : more) EXPECT_TRUE(tfx::exists(p));
    for (const u16& p : big) EXPECT_TRUE(tfx::exists(p));
    EXPECT_TRUE(no_guards_left(s.path(u"more")));
}

TEST_F(Recycle, FailuresInABatchAreEachFilesOwn) {
    TFX_SIM_ONLY("a shell that fails one file of a request is set up by fault injection");
    const std::vector<u16> files = plant(u"mixed", 6);
    // The shell stops the request at this one; the files after it are asked
    // again on their own.
    ASSERT_TRUE(tfx::inject(files[2], tfx::fault::recycle_fails, 0x78));
    // Held without sharing: found before any request.
    os::handle held = os::create_file(files[4].c_str(), os::generic_read, 0, os::open_existing, 0);
    ASSERT_NE(held, os::invalid_handle);
    EXPECT_EQ(clean(), 4u);
    os::close_handle(held);
    std::vector<uint32_t> errors;
    for (const wv_file* f = c->head; f; f = f->next) errors.push_back(f->error);
    EXPECT_EQ(errors, (std::vector<uint32_t>{0, 0, 0x78, 0, os::error_sharing_violation, 0}));
    EXPECT_TRUE(tfx::exists(files[2]));
    EXPECT_TRUE(tfx::exists(files[4]));
    EXPECT_TRUE(no_guards_left(s.path(u"mixed")));
}

TEST_F(Recycle, AStopIsHonouredBetweenBatches) {
    std::atomic<int32_t> stop{0};
    const bool hooked = tfx::set_recycle_hook([&](const std::vector<u16>&) { stop.store(1); });
    if (!hooked)
        GTEST_SKIP() << "not applicable on the real backend (Wine): no hook into the shell";
    const std::vector<u16> files = plant(u"stop", 100);
    EXPECT_EQ(clean(&stop), 64u);
    uint32_t untried = 0;
    for (const wv_file* f = c->head; f; f = f->next)
        if (f->outcome == WV_FILE_UNTRIED && f->checked && tfx::exists(f->path)) ++untried;
    EXPECT_EQ(untried, 36u);
}

// A folder on the way swapped for a junction between scan and clean: the
// batch goes, the swapped file is refused and nothing behind the junction is
// touched.
TEST(RecycleScanned, ASwappedFolderInABatchIsRefusedAndTheRestGo) {
    TFX_SIM_ONLY("junctions cannot be made under Wine");
    tfx::scratch s;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.file(u"cache\\f" + num(i) + u".tmp", 4));
    ASSERT_TRUE(s.file(u"cache\\sub\\victim.tmp", 4));
    ASSERT_TRUE(s.file(u"user\\victim.tmp", 4));
    scantest::catalogue::row r;
    r.id = u"junk";
    r.name = u"junk";
    r.paths = {s.path(u"cache")};
    scantest::catalogue cat({r});
    scantest::context ctx;
    ctx.run();
    ASSERT_EQ(ctx->category_count.load(), 1u);
    ASSERT_EQ(ctx->categories[0].file_count, 6u);
    tfx::remove_tree(s.path(u"cache\\sub"));
    ASSERT_TRUE(tfx::make_junction(s.path(u"cache\\sub"), s.path(u"user")));
    ct::slots res(2);
    EXPECT_EQ(wv_clean_execute(ctx.get(), k_recycle, res.r.data(), 2, nullptr), 5u);
    EXPECT_TRUE(tfx::exists(s.path(u"user\\victim.tmp")));
    EXPECT_FALSE(bin::holds(s.path(u"user\\victim.tmp")));
    for (const wv_file* f = ctx->categories[0].head; f; f = f->next)
        EXPECT_EQ(f->error, u16(f->path).find(u"victim") != u16::npos ? WV_ERR_REDIRECTED : 0u);
}

} // namespace
