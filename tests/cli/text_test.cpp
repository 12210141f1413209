#include <gtest/gtest.h>

#include "cli/text.h"
#include "cli_support.h"

using namespace clitest;

TEST(CliText, WidthCountsWideCharactersTwice) {
    struct c {
        const char16_t* text;
        int width;
    };
    const c cases[] = {
        {u"", 0},
        {u"sys_temp_user", 13},
        {u"回收站", 6},
        {u"Edge Cookie（默认不勾选）", 11 + 2 * 7},
        {u"e\u0301", 1},      // a combining accent takes no column
        {u"\U00020000x", 3},  // a CJK character beyond the BMP
        {u"\uFF21\uFF22", 4}, // fullwidth Latin letters
        {u"a\tb", 2},         // controls take none
    };
    for (const c& k : cases) EXPECT_EQ(wv_cli_width(k.text), k.width) << u8(k.text);
}

// Columns line up on a console when Chinese and Latin texts share them.
TEST(CliText, TableColumnsLineUpWithChineseCells) {
    cli_table t({false, true, false});
    t.row({u"ID", u"大小", u"名称"});
    t.row({u"sys_recycle", u"1.5 KB", u"回收站"});
    t.row({u"中文标识", u"12 B", u"x"});
    t.line(u"    a line of its own");
    const u16 text = t.render();
    std::vector<u16> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find(u'\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    // The third column starts at the same display column on every row, and
    // the right-aligned second column ends at the same one.
    auto col_of = [](const u16& line, const u16& cell) {
        return wv_cli_width(line.substr(0, line.find(cell)));
    };
    EXPECT_EQ(col_of(lines[0], u"名称"), col_of(lines[1], u"回收站"));
    EXPECT_EQ(col_of(lines[1], u"回收站"), col_of(lines[2], u"x"));
    EXPECT_EQ(col_of(lines[0], u"大小") + 4, col_of(lines[1], u"1.5 KB") + 6);
    EXPECT_EQ(col_of(lines[2], u"12 B") + 4, col_of(lines[1], u"1.5 KB") + 6);
    EXPECT_EQ(u8(lines[3]), "    a line of its own");
    for (const u16& l : lines) EXPECT_NE(l.back(), u' ');
}

TEST(CliText, FileTimesAsIso8601Utc) {
    struct c {
        uint64_t filetime;
        const char* text;
    };
    const c cases[] = {
        {0, "1601-01-01T00:00:00Z"},
        {116444736000000000ull, "1970-01-01T00:00:00Z"},
        {134116992000000000ull, "2026-01-01T00:00:00Z"},
        // 2024-02-29T12:34:56.9999999Z: a leap day, fractions dropped.
        {133536836969999999ull, "2024-02-29T12:34:56Z"},
        {125911584000000000ull, "2000-01-01T00:00:00Z"},
        {UINT64_MAX, "60056-05-28T05:36:10Z"},
    };
    for (const c& k : cases) EXPECT_EQ(wv_cli_iso8601(k.filetime), k.text) << k.filetime;
}
