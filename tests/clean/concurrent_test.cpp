// The window sets the stop flag from its own thread while the clean worker
// runs. This test stops a clean from another thread at a known point and
// runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/text.h"
#include "clean/clean.h"
#include "clean_support.h"
#include "support/fixture.h"

using tfx::u16;

namespace {

TEST(CleanConcurrent, StopFromAnotherThreadEndsTheRunBetweenFiles) {
    // The worker is held right after a file went (the hook into a removal),
    // until the test has set the stop flag.
    std::atomic<int> phase{0}; // 1: worker waiting, 2: stop set
    u16 hold_at;
    const bool hooked = tfx::set_unlink_hook([&](const u16& path) {
        if (!wv::str_equal_fold(path.c_str(), hold_at.c_str())) return;
        phase.store(1, std::memory_order_release);
        while (phase.load(std::memory_order_acquire) != 2) std::this_thread::yield();
    });
    if (!hooked)
        GTEST_SKIP() << "not applicable on the real backend (Wine): no hook into a removal";
    struct tc {
        size_t held; // index in category A of the file after whose removal the stop comes
        uint32_t removed;
    };
    // Stop in the middle of A, and after A's last file: B is never started.
    for (const tc& c : {tc{1, 2}, tc{3, 4}}) {
        SCOPED_TRACE(c.held);
        tfx::scratch s;
        ct::scan_ctx sc;
        wv_category* a = sc.category(u"A");
        for (size_t i = 0; i < 4; ++i) {
            const u16 path = s.path(u"a" + tfx::u(std::to_string(i).c_str()));
            ASSERT_TRUE(tfx::make_file(path, 1));
            sc.file(a, path, 1);
        }
        ASSERT_TRUE(s.file(u"b0", 1));
        sc.file(sc.category(u"B"), s.path(u"b0"), 1);
        ct::slots out(2);
        std::atomic<int32_t> stop{0};
        std::atomic<uint32_t> total{0};

        phase = 0;
        hold_at = s.path(u"a" + tfx::u(std::to_string(c.held).c_str()));
        std::thread worker([&] { total = wv_clean_execute(&sc.scan, 1, out.r.data(), 2, &stop); });
        while (phase.load(std::memory_order_acquire) != 1) std::this_thread::yield();
        stop.store(1, std::memory_order_release);
        phase.store(2, std::memory_order_release);
        worker.join();

        EXPECT_EQ(total.load(), c.removed);
        EXPECT_EQ(out.r[0].cleaned_count, c.removed);
        EXPECT_EQ(out.r[0].failed_count, 0u);
        for (size_t i = 0; i < 4; ++i) {
            const u16 path = s.path(u"a" + tfx::u(std::to_string(i).c_str()));
            EXPECT_EQ(tfx::exists(path), i > c.held) << i;
        }
        EXPECT_TRUE(tfx::exists(s.path(u"b0")));
        EXPECT_TRUE(out.untouched(1));
    }
    tfx::set_unlink_hook(nullptr);
}

} // namespace
