#include <gtest/gtest.h>

#include <string>

#include "clean/clean.h"
#include "scan_builder.h"
#include "ui/access.h"
#include "ui/layout.h"

using uitest::scan_builder;

namespace {

std::u16string name_of(const wv_access_row& r) {
    return r.name;
}

} // namespace

// Each kind of row, as a screen reader gets it: the facts in the name, the
// rest in the state, never both.
TEST(Access, EachKindOfRowIsNamedAndStated) {
    scan_builder b;
    wv_category* temp = b.add(u"用户临时文件 %TEMP%", {{3072, 1}, {2048, 1}});
    wv_category* some = b.add(u"Chrome 缓存", {{1024, 1}, {1024, 0}}, 0, 1);
    wv_category* cut = b.add(u"日志", {{10, 1}});
    cut->truncated = 1;
    wv_category* absent = b.add(u"微信", {});
    absent->installed = 0;
    wv_file* failed = some->head;
    failed->outcome = WV_FILE_FAILED;
    failed->error = 32; // in use

    const uint32_t both = WV_ACC_FOCUSABLE | WV_ACC_SELECTABLE;
    struct row_case {
        const char* what;
        const wv_category* c;
        const wv_file* f;
        int32_t state;
        bool focused, keys;
        std::u16string name;
        std::u16string value;
        uint32_t states;
        std::u16string action;
    } cases[] = {
        {"collapsed, all checked", temp, nullptr, STATE_DONE, false, false,
         u"用户临时文件 %TEMP%, 2 个文件, 5.0 KB", u"5.0 KB",
         both | WV_ACC_COLLAPSED | WV_ACC_CHECKED, u"取消勾选"},
        {"expanded, partly checked, focused", some, nullptr, STATE_DONE, true, true,
         u"Chrome 缓存, 2 个文件, 2.0 KB", u"2.0 KB",
         both | WV_ACC_EXPANDED | WV_ACC_SELECTED | WV_ACC_FOCUSED, u"勾选"},
        {"focused while the list lacks the keys", some, nullptr, STATE_DONE, true, false,
         u"Chrome 缓存, 2 个文件, 2.0 KB", u"2.0 KB", both | WV_ACC_EXPANDED | WV_ACC_SELECTED,
         u"勾选"},
        {"cut at the file limit", cut, nullptr, STATE_DONE, false, false,
         u"日志（仅列出前 65,536 个）, 1 个文件, 10 B", u"10 B",
         both | WV_ACC_COLLAPSED | WV_ACC_CHECKED, u"取消勾选"},
        {"not installed", absent, nullptr, STATE_DONE, false, false,
         u"微信, 0 个文件, 0 B, [未安装]", u"0 B", both | WV_ACC_COLLAPSED, u"勾选"},
        {"file, unchecked", some, some->head->next, STATE_DONE, false, false,
         u"C:\\t\\Chrome 缓存\\f1.bin, 1.0 KB", u"1.0 KB", both, u"勾选"},
        {"file a clean left, with its reason", some, failed, STATE_DONE, false, false,
         u"C:\\t\\Chrome 缓存\\f0.bin, 1.0 KB, " + std::u16string(wv_clean_error_words(32)),
         u"1.0 KB", both | WV_ACC_CHECKED, u"取消勾选"},
    };
    for (const row_case& k : cases) {
        SCOPED_TRACE(k.what);
        wv_access_row r;
        wv_access_describe(k.c, k.f, k.state, k.focused, k.keys, &r);
        EXPECT_EQ(name_of(r), k.name);
        EXPECT_EQ(std::u16string(r.value), k.value);
        EXPECT_EQ(r.state, k.states);
        EXPECT_EQ(std::u16string(r.action), k.action);
    }
}

// A reader walks every row, not only those on screen: the order is the
// painted one, and index and row map onto each other.
TEST(Access, RowsInDisplayOrder) {
    scan_builder b;
    b.add(u"a", {{1, 1}, {1, 1}});
    b.add(u"b", {{1, 1}, {1, 1}, {1, 1}}, 0, 1);
    b.add(u"c", {}, 0, 1);
    b.add(u"d", {{1, 1}}, 0, 1);
    const wv_hit order[] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {2, -1}, {3, -1}, {3, 0}};
    ASSERT_EQ(wv_list_row_count(&b.scan), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        const wv_hit h = wv_list_row_at(&b.scan, i);
        EXPECT_EQ(h.category, order[i].category) << i;
        EXPECT_EQ(h.file, order[i].file) << i;
        EXPECT_EQ(wv_list_row_index(&b.scan, order[i]), int32_t(i));
    }
    EXPECT_EQ(wv_list_row_at(&b.scan, 8).category, -1);
    EXPECT_EQ(wv_list_row_index(&b.scan, {0, 0}), -1); // a folded file is not a row
    EXPECT_EQ(wv_list_row_index(&b.scan, {4, -1}), -1);
    EXPECT_EQ(wv_list_row_count(nullptr), 0u);
}
