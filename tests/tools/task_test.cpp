// The worker task of the toolbox and the console program: cancel mid-way, an
// owner that walks away from a stuck job, and throttled progress. Run under
// ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/fixture.h"
#include "tools/task.h"

namespace {

struct inbox {
    std::atomic<int> progress{0};
    std::atomic<int> done{0};
    std::atomic<uint32_t> last_ticket{0};
    static void notify(void* target, uint32_t event, uint32_t ticket) {
        auto* b = static_cast<inbox*>(target);
        b->last_ticket.store(ticket);
        (event == WV_TASK_DONE ? b->done : b->progress).fetch_add(1);
    }
};

bool wait_until(const std::function<bool()>& cond, uint32_t ms) {
    for (uint32_t waited = 0; !cond(); waited += 5) {
        if (waited >= ms) return false;
        os::sleep(5);
    }
    return true;
}

struct search {
    std::u16string root;
    std::vector<wv_large_file> found = std::vector<wv_large_file>(1000);
    uint32_t count = 0;
    bool saw_stop = false;
};

} // namespace

TEST(ToolTask, CancelEndsAToolRunMidWay) {
    tfx::scratch s;
    for (int d = 0; d < 100; ++d)
        for (int f = 0; f < 5; ++f)
            ASSERT_TRUE(s.file(u"d" + tfx::u(std::to_string(d).c_str()) + u"\\f" +
                                   tfx::u(std::to_string(f).c_str()),
                               10));
    static inbox box; // outlives every thread that may still post to it
    box.progress = 0;
    box.done = 0;
    auto* job = new search{s.root()};
    wv_task* t = wv_task_start(
        [](wv_task* task) {
            auto* j = static_cast<search*>(task->data);
            wv_task_watch w;
            wv_task_watch_init(&w, task, 1);
            // Slow enough that the cancel lands in the middle.
            w.watch.on_progress = [](const wv_tool_progress* p, void* user) {
                auto* tw = static_cast<wv_task_watch*>(user);
                wv_task_report(tw->task, tw->phase, p);
                os::sleep(1);
            };
            j->count = wv_tool_large_files_ex(j->root.c_str(), 1, j->found.data(), 1000, &w.watch);
            j->saw_stop = wv_task_stopping(task);
        },
        job, [](void* d) { delete static_cast<search*>(d); }, &inbox::notify, &box, 7);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(wait_until([] { return box.progress.load() > 0; }, 5000));
    uint32_t phase = 0;
    wv_tool_progress p{};
    char16_t current[1024];
    wv_task_read(t, &phase, &p, current, 1024);
    EXPECT_EQ(phase, 1u);
    EXPECT_GT(p.folders, 0u);
    wv_task_cancel(t);
    const uint32_t start = os::get_tick_count();
    ASSERT_TRUE(wait_until([&] { return wv_task_finished(t); }, 2000));
    EXPECT_LT(os::get_tick_count() - start, 1000u);
    EXPECT_TRUE(job->saw_stop);
    EXPECT_LT(job->count, 500u); // it did not run to its end
    EXPECT_TRUE(wait_until([] { return box.done.load() == 1; }, 2000));
    EXPECT_EQ(box.last_ticket.load(), 7u);
    EXPECT_TRUE(wv_task_release(t, 0));
}

TEST(ToolTask, AnOwnerCanWalkAwayFromAStuckJobAndTheThreadFreesIt) {
    static std::atomic<int> gate{0}, freed{0};
    gate = 0;
    freed = 0;
    static inbox box;
    wv_task* t = wv_task_start(
        [](wv_task*) {
            // Stuck in one long call that no stop flag reaches.
            while (!gate.load()) os::sleep(1);
        },
        new int(5),
        [](void* d) {
            delete static_cast<int*>(d);
            freed.fetch_add(1);
        },
        &inbox::notify, &box, 1);
    ASSERT_NE(t, nullptr);
    const uint32_t start = os::get_tick_count();
    EXPECT_FALSE(wv_task_release(t, 50)); // waits its 50 ms, then lets go
    EXPECT_LT(os::get_tick_count() - start, 1000u);
    EXPECT_EQ(freed.load(), 0); // the thread still holds it
    gate = 1;
    EXPECT_TRUE(wait_until([] { return freed.load() == 1; }, 5000));
}

TEST(ToolTask, ProgressIsPostedOneAtATimeAndNotTooOften) {
    static std::atomic<int> go{0}, looped{0};
    go = 0;
    looped = 0;
    static inbox box;
    box.progress = 0;
    wv_task* t = wv_task_start(
        [](wv_task* task) {
            wv_tool_progress p{};
            p.current = u"C:\\x";
            for (uint32_t i = 0; i < 20000; ++i) {
                p.files = i;
                wv_task_report(task, 0, &p);
            }
            looped = 1;
            while (!go.load() && !wv_task_stopping(task)) os::sleep(1);
            os::sleep(WV_TASK_PROGRESS_MS + 20);
            p.files = 99999;
            wv_task_report(task, 2, &p);
        },
        nullptr, nullptr, &inbox::notify, &box, 3);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(wait_until([] { return looped.load() == 1; }, 5000));
    EXPECT_EQ(box.progress.load(), 1); // nobody read it: no second message
    wv_tool_progress p{};
    char16_t current[16];
    wv_task_read(t, nullptr, &p, current, 16);
    EXPECT_EQ(p.files, 19999u);
    EXPECT_EQ(std::u16string(current), u"C:\\x");
    go = 1;
    ASSERT_TRUE(wait_until([&] { return wv_task_finished(t); }, 5000));
    EXPECT_EQ(box.progress.load(), 2);
    uint32_t phase = 0;
    wv_task_read(t, &phase, &p, nullptr, 0);
    EXPECT_EQ(phase, 2u);
    EXPECT_EQ(p.files, 99999u);
    EXPECT_TRUE(wv_task_release(t, 1000));
}
