// The jobs the toolbox and the console program share, run on a worker task
// as both run them: the searches, their limits, and the removal of what a
// search listed. Runs on both backends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "clean/journal.h"
#include "support/fixture.h"
#include "tools/jobs.h"

using tfx::narrow;
using tfx::u16;

namespace {

// Runs a job on a worker task to its end (a release would ask it to stop).
void run_task(wv_task_fn fn, void* data) {
    wv_task* t = wv_task_start(fn, data, nullptr, nullptr, nullptr, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(os::wait_for_single_object(t->thread.get(), 60000), os::wait_object_0);
    EXPECT_TRUE(wv_task_release(t, 0));
}

u16 num(uint32_t i) {
    return tfx::u(std::to_string(i).c_str());
}

} // namespace

TEST(ToolJobs, AJobOnAFolderItMayNotStartInTouchesNothing) {
    tfx::scratch s;
    ASSERT_TRUE(s.file(u"file.txt", 10));
    const struct {
        u16 dir;
        uint32_t error;
    } cases[] = {
        {s.path(u"file.txt"), WV_ERR_NOT_FOLDER},
        {u"", WV_ERR_NO_FOLDER},
        {u"C:\\Windows\\System32", WV_ERR_PROTECTED},
    };
    for (const auto& c : cases) {
        wv_large_job* j = wv_large_job_new(c.dir.c_str(), 0);
        ASSERT_NE(j, nullptr);
        run_task(&wv_large_job_run, j);
        EXPECT_EQ(j->error, c.error) << narrow(c.dir);
        EXPECT_EQ(j->count, 0u);
        wv_large_job_free(j);
    }
    EXPECT_TRUE(wv_folder_missing(wv_folder_check(s.path(u"none").c_str())));
    EXPECT_TRUE(tfx::exists(s.path(u"file.txt")));
}

TEST(ToolJobs, LargeFilesFoundLargestFirstAndOnlyUnchangedOnesGoToTheBin) {
    tfx::scratch s;
    const u16 journals = s.path(u"journals");
    wv_journal_set_folder(journals.c_str());
    ASSERT_TRUE(s.file(u"t\\small", 1000));
    ASSERT_TRUE(s.file(u"t\\a\\mid", 2000));
    ASSERT_TRUE(s.file(u"t\\b\\big", 3000));
    ASSERT_TRUE(s.file(u"t\\b\\grows", 2500));
    ASSERT_TRUE(s.file(u"t\\gone", 2600));
    wv_large_job* j = wv_large_job_new(s.path(u"t").c_str(), 1500);
    ASSERT_NE(j, nullptr);
    run_task(&wv_large_job_run, j);
    ASSERT_EQ(j->error, 0u);
    ASSERT_EQ(j->count, 4u);
    EXPECT_EQ(j->truncated, 0);
    std::vector<uint64_t> sizes;
    for (uint32_t i = 0; i < j->count; ++i) sizes.push_back(j->files[i].size);
    EXPECT_EQ(sizes, (std::vector<uint64_t>{3000, 2600, 2500, 2000}));

    // Between the search and the removal one file grows and one goes.
    ASSERT_TRUE(tfx::patch_file(s.path(u"t\\b\\grows"), 2500, {1, 2, 3}));
    tfx::remove_tree(s.path(u"t\\gone"));
    wv_recycle_job* r = wv_recycle_job_new(j->count);
    ASSERT_NE(r, nullptr);
    for (uint32_t i = 0; i < j->count; ++i) {
        wv::str_copy(r->items[i].path, 1024, j->files[i].path);
        r->items[i].size = j->files[i].size;
        r->items[i].last_write = j->files[i].last_write;
        r->items[i].group = UINT32_MAX;
    }
    run_task(&wv_recycle_job_run, r);
    EXPECT_EQ(r->removed, 2u);
    EXPECT_EQ(r->freed, 5000u);
    EXPECT_EQ(r->failed, 2u);
    EXPECT_EQ(r->items[0].outcome, WV_COPY_REMOVED);
    EXPECT_EQ(r->items[1].outcome, os::error_file_not_found);
    EXPECT_EQ(r->items[2].outcome, WV_ERR_CHANGED);
    EXPECT_EQ(r->items[3].outcome, WV_COPY_REMOVED);
    EXPECT_FALSE(tfx::exists(s.path(u"t\\b\\big")));
    EXPECT_FALSE(tfx::exists(s.path(u"t\\a\\mid")));
    EXPECT_TRUE(tfx::exists(s.path(u"t\\b\\grows")));
    EXPECT_TRUE(tfx::exists(s.path(u"t\\small")));
    // The run's guards are settled and its journal is gone.
    for (const u16& name : tfx::list(s.path(u"t\\b")))
        EXPECT_EQ(name.find(u".welvo-keep"), u16::npos) << narrow(name);
    EXPECT_TRUE(tfx::list(journals).empty());
    wv_journal_set_folder(nullptr);
    wv_recycle_job_free(r);
    wv_large_job_free(j);
}

// A search that finds more than a job holds keeps the first it met and says
// it was cut; one that just fits is not cut.
TEST(ToolJobs, ASearchCutByItsCapacitySaysSo) {
    tfx::scratch s;
    for (uint32_t i = 0; i <= WV_LARGE_CAPACITY; ++i)
        ASSERT_TRUE(s.file(u"many\\f" + num(i), 1 + i % 7));
    for (const bool one_more : {true, false}) {
        if (!one_more) tfx::remove_tree(s.path(u"many\\f0"));
        wv_large_job* j = wv_large_job_new(s.path(u"many").c_str(), 0);
        ASSERT_NE(j, nullptr);
        run_task(&wv_large_job_run, j);
        EXPECT_EQ(j->count, WV_LARGE_CAPACITY);
        EXPECT_EQ(j->truncated, one_more ? 1 : 0);
        wv_large_job_free(j);
    }
}

TEST(ToolJobs, ADuplicateSearchCutByItsCapacitySaysSo) {
    TFX_SIM_ONLY("needs thousands of files of a mebibyte each, free only in the simulation");
    tfx::scratch s;
    // Sizes of their own: no contents need comparing.
    for (uint32_t i = 0; i <= WV_DUP_CANDIDATES; ++i)
        ASSERT_TRUE(tfx::make_seeded_file(s.path(u"many\\f" + num(i)), WV_DUP_MIN_SIZE + i, 1));
    for (const bool one_more : {true, false}) {
        if (!one_more) tfx::remove_tree(s.path(u"many\\f0"));
        wv_dup_job* j = wv_dup_job_new(s.path(u"many").c_str());
        ASSERT_NE(j, nullptr);
        run_task(&wv_dup_job_run, j);
        EXPECT_EQ(j->cand_count, WV_DUP_CANDIDATES);
        EXPECT_EQ(j->truncated, one_more ? 1 : 0);
        EXPECT_EQ(j->group_count, 0u);
        wv_dup_job_free(j);
    }
}
