// What a clean leaves for its readers: each tried file's outcome and error,
// the pruning that keeps files still on disk, and the words for each error.
#include <gtest/gtest.h>

#include "base/text.h"
#include "clean_support.h"
#include "scan/results.h"

using ct::scan_ctx;
using tfx::u16;

namespace {

std::vector<u16> paths(const wv_category* c) {
    std::vector<u16> v;
    for (const wv_file* f = c->head; f; f = f->next) v.push_back(f->path);
    return v;
}

TEST(CleanPrune, FailedFilesStayUncheckedWithTheirReasonRemovedAndVanishedLeave) {
    tfx::scratch s;
    ASSERT_TRUE(s.file(u"a.tmp", 10));
    ASSERT_TRUE(s.file(u"busy.tmp", 20));
    ASSERT_TRUE(s.file(u"keep.tmp", 30));
    scan_ctx ctx;
    wv_category* c = ctx.category(u"junk");
    wv_file* a = ctx.file(c, s.path(u"a.tmp"), 10);
    wv_file* busy = ctx.file(c, s.path(u"busy.tmp"), 20);
    ctx.file(c, s.path(u"gone.tmp"), 40); // never there: vanished
    ctx.file(c, s.path(u"keep.tmp"), 30, false);
    c->expanded = 1;

    // Held open without sharing by "another program".
    os::handle h =
        os::create_file(s.path(u"busy.tmp").c_str(), os::generic_read, 0, os::open_existing, 0);
    ASSERT_NE(h, os::invalid_handle);
    ct::slots r(4);
    EXPECT_EQ(wv_clean_execute(&ctx.scan, 1, r.r.data(), 4, nullptr), 1u);
    EXPECT_EQ(a->outcome, WV_FILE_REMOVED);
    EXPECT_EQ(busy->outcome, WV_FILE_FAILED);
    EXPECT_EQ(busy->error, os::error_sharing_violation);

    wv_clean_summary sum = wv_clean_prune(&ctx.scan);
    EXPECT_EQ(sum.removed, 1u);
    EXPECT_EQ(sum.freed, 10u);
    EXPECT_EQ(sum.failed, 1u);
    EXPECT_EQ(sum.vanished, 1u);
    EXPECT_EQ(paths(c), (std::vector<u16>{s.path(u"busy.tmp"), s.path(u"keep.tmp")}));
    EXPECT_EQ(c->file_count, 2u);
    EXPECT_EQ(c->total_bytes, 50u);
    EXPECT_EQ(c->tail->next, nullptr);
    EXPECT_EQ(c->expanded, 1);
    EXPECT_EQ(c->head->checked, 0);
    EXPECT_EQ(u16(wv_clean_error_words(c->head->error)), u"正在使用");
    EXPECT_EQ(wv_scan_totals(&ctx.scan).checked, 0u);

    // A second clean of nothing checked leaves the reason standing, and does
    // not count the old failure again.
    sum = wv_clean_prune(&ctx.scan);
    EXPECT_EQ(sum.failed, 0u);
    EXPECT_EQ(c->head->outcome, WV_FILE_FAILED);

    // Checked again once the other program let go: it goes.
    os::close_handle(h);
    c->head->checked = 1;
    ct::slots r2(4);
    EXPECT_EQ(wv_clean_execute(&ctx.scan, 1, r2.r.data(), 4, nullptr), 1u);
    sum = wv_clean_prune(&ctx.scan);
    EXPECT_EQ(sum.removed, 1u);
    EXPECT_EQ(sum.failed, 0u);
    EXPECT_EQ(paths(c), (std::vector<u16>{s.path(u"keep.tmp")}));
    EXPECT_TRUE(tfx::exists(s.path(u"keep.tmp")));
}

TEST(CleanPrune, AnEmptiedCategoryIsCollapsedAndAStopLeavesTheRestChecked) {
    tfx::scratch s;
    ASSERT_TRUE(s.file(u"x.tmp", 1));
    ASSERT_TRUE(s.file(u"y.tmp", 1));
    scan_ctx ctx;
    wv_category* first = ctx.category(u"first");
    ctx.file(first, s.path(u"x.tmp"), 1);
    first->expanded = 1;
    wv_category* second = ctx.category(u"second");
    ctx.file(second, s.path(u"y.tmp"), 1);
    // Stopped after the first category: the second's file was never tried.
    std::atomic<int32_t> stop{0};
    ct::slots r(4);
    wv_clean_category(first, 1, &r.r[0], &stop);
    stop.store(1);
    EXPECT_EQ(wv_clean_execute(&ctx.scan, 1, r.r.data() + 1, 3, &stop), 0u);
    wv_clean_summary sum = wv_clean_prune(&ctx.scan);
    EXPECT_EQ(sum.removed, 1u);
    EXPECT_EQ(first->head, nullptr);
    EXPECT_EQ(first->tail, nullptr);
    EXPECT_EQ(first->expanded, 0);
    ASSERT_NE(second->head, nullptr);
    EXPECT_EQ(second->head->outcome, WV_FILE_UNTRIED);
    EXPECT_EQ(second->head->checked, 1);
    EXPECT_TRUE(tfx::exists(s.path(u"y.tmp")));
}

TEST(CleanReasons, EachCodeHasItsWordsAndASentence) {
    const struct {
        uint32_t code;
        const char16_t* words;
    } table[] = {
        {os::error_file_not_found, u"已不存在"},
        {os::error_path_not_found, u"已不存在"},
        {os::error_sharing_violation, u"正在使用"},
        {os::error_access_denied, u"无权限"},
        {WV_ERR_REDIRECTED, u"位置已改变"},
        {WV_ERR_PROTECTED, u"受保护"},
        {WV_ERR_BIN_REFUSED, u"回收站无法容纳"},
        {os::error_filename_exced_range, u"路径过长"},
        {WV_ERR_NOT_REMOVED, u"未能删除"},
        {WV_ERR_CHANGED, u"文件已改变，未移除"},
        {WV_ERR_KEPT_GONE, u"保留的副本已变化，本组未移除"},
        {12345, u"未能删除"},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.code);
        EXPECT_EQ(u16(wv_clean_error_words(t.code)), u16(t.words));
        char16_t full[600];
        wv_clean_error_reason(t.code, full, 600);
        EXPECT_GT(wv::str_len(full), 4u);
    }
    EXPECT_TRUE(wv_clean_error_is_gone(os::error_file_not_found));
    EXPECT_FALSE(wv_clean_error_is_gone(os::error_sharing_violation));

    // The system's own text follows a system error; an engine code has none.
    char16_t full[600];
    wv_clean_error_reason(os::error_access_denied, full, 600);
    EXPECT_NE(u16(full).find(u"（系统错误 5："), u16::npos) << tfx::narrow(full);
    wv_clean_error_reason(WV_ERR_PROTECTED, full, 600);
    EXPECT_EQ(u16(full).find(u"系统错误"), u16::npos);
    // A buffer too small still ends terminated.
    char16_t tiny[8];
    wv_clean_error_reason(os::error_access_denied, tiny, 8);
    EXPECT_LT(wv::str_len(tiny), 8u);
}

} // namespace
