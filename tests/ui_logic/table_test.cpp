#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mem.h"
#include "base/text.h"
#include "support/fixture.h"
#include "ui/table.h"

using tfx::narrow;

namespace {

// Records what the table draws: check boxes and texts with their places.
struct recorder final : wv_canvas {
    struct item {
        char kind; // c check box, t text, r rect
        wv_rect r;
        std::u16string text;
        uint32_t color;
        int checked;
    };
    std::vector<item> items;
    void rect(const wv_rect& r, uint32_t fill, uint32_t) override {
        items.push_back({'r', r, {}, fill, 0});
    }
    void line(const wv_point*, int, int, uint32_t) override {}
    void checkbox(int32_t x, int32_t y, int32_t size, int checked) override {
        items.push_back({'c', {x, y, x + size, y + size}, {}, 0, checked});
    }
    void font(wv_font_id) override {}
    void text(const char16_t* s, const wv_rect& r, uint32_t color, uint32_t) override {
        items.push_back({'t', r, s, color, 0});
    }
    void clip(const wv_rect*) override {}
    int32_t text_width(const char16_t*) override { return 0; }
};

// A page's rows: a name and a size, some of them headings.
struct rows {
    std::vector<std::u16string> names;
    std::vector<uint64_t> sizes;
    static void cell(void* user, uint32_t row, uint32_t col, char16_t* out, uint32_t cap) {
        auto* r = static_cast<rows*>(user);
        if (col == 0)
            wv::str_copy(out, cap, r->names[row].c_str());
        else
            wv::format(out, cap, u"%llu", r->sizes[row]);
    }
    static int compare(void* user, uint32_t a, uint32_t b, uint32_t col) {
        auto* r = static_cast<rows*>(user);
        if (col == 1) return r->sizes[a] < r->sizes[b] ? -1 : r->sizes[a] > r->sizes[b];
        return r->names[a].compare(r->names[b]);
    }
};

const wv_table_column k_columns[] = {
    {u"名称", 0, 0, 1, 0},
    {u"大小", 90, WV_DT_RIGHT, 1, 0},
    {u"占比", 120, WV_DT_RIGHT, 0, 1},
};

struct Table : ::testing::Test {
    rows data;
    wv_table t{};
    void SetUp() override { wv_theme_init(); }
    void TearDown() override { wv_table_free(&t); }
    void make(uint32_t n, int checkable) {
        for (uint32_t i = 0; i < n; ++i) {
            data.names.push_back(u"row" + tfx::u(std::to_string(i).c_str()));
            data.sizes.push_back(i % 7);
        }
        t.columns = k_columns;
        t.column_count = 3;
        t.checkable = checkable;
        t.user = &data;
        t.cell = &rows::cell;
        t.compare = &rows::compare;
        t.share = [](void*, uint32_t row) { return row * 10; };
        ASSERT_TRUE(wv_table_reset(&t, n));
    }
    std::vector<uint32_t> order() const { return {t.order, t.order + t.row_count}; }
};

} // namespace

// What a click finds is what was drawn there, at every scale and scroll.
TEST_F(Table, HitTestFindsWhatThePaintDrewThere) {
    make(60, 1);
    t.flags[3] |= WV_ROW_GROUP;
    t.flags[4] |= WV_ROW_NO_CHECK;
    for (uint32_t dpi : {96u, 144u, 192u}) {
        for (int32_t scroll : {0, 10 * 28 * int32_t(dpi) / 96 + 5}) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, scroll " << scroll);
            t.scroll = scroll;
            const wv_scale s{dpi};
            const wv_table_geometry g =
                wv_table_layout(&t, {30, 100, 30 + s(700), 100 + s(400)}, s);
            recorder rec;
            wv_table_paint(rec, &t, g);
            int boxes = 0, cells = 0;
            for (const auto& it : rec.items) {
                const int32_t cx = (it.r.left + it.r.right) / 2, cy = (it.r.top + it.r.bottom) / 2;
                if (cy < g.body.top || cy >= g.body.bottom) continue; // clipped away
                const wv_table_hit h = wv_table_hit_test(&t, g, cx, cy);
                if (it.kind == 'c') {
                    ++boxes;
                    EXPECT_EQ(h.kind, WV_HIT_CHECK);
                    EXPECT_NE(h.row, 3);
                    EXPECT_NE(h.row, 4);
                } else if (it.kind == 't' && it.text.rfind(u"row", 0) == 0) {
                    ++cells;
                    ASSERT_GE(h.row, 0);
                    EXPECT_EQ(narrow(data.names[uint32_t(h.row)]), narrow(it.text));
                    if (h.row != 3) EXPECT_EQ(h.kind, WV_HIT_ROW);
                }
            }
            EXPECT_GT(boxes, 5);
            EXPECT_GT(cells, 5);
            // The first row whose middle shows is the one scrolled to.
            const int32_t first = scroll / g.row_h;
            const wv_table_hit h = wv_table_hit_test(&t, g, g.col_left[1] + 2,
                                                     wv_table_row_top(g, uint32_t(first + 1)) + 1);
            EXPECT_EQ(h.view, first + 1);
            EXPECT_EQ(h.column, 1);
            EXPECT_EQ(wv_table_hit_test(&t, g, g.col_left[1] + 2, g.header.top + 2).kind,
                      WV_HIT_HEADER);
            EXPECT_EQ(wv_table_hit_test(&t, g, 5, 5).kind, WV_HIT_NONE);
            // The scroll bar's track pages; the thumb sits inside it.
            ASSERT_TRUE(g.show_bar);
            EXPECT_TRUE(g.thumb.top >= g.track.top && g.thumb.bottom <= g.track.bottom);
            EXPECT_EQ(wv_table_hit_test(&t, g, g.track.left + 1, g.track.bottom - 1).page,
                      g.thumb.bottom < g.track.bottom ? 1 : 0);
        }
    }
    // Past the last row nothing is hit.
    make(0, 1);
    wv_table_reset(&t, 2);
    const wv_table_geometry g = wv_table_layout(&t, {0, 0, 600, 400}, {});
    EXPECT_FALSE(g.show_bar);
    EXPECT_EQ(wv_table_hit_test(&t, g, 100, 390).kind, WV_HIT_NONE);
}

TEST_F(Table, SortIsStableTurnsOnSecondClickAndKeepsTheFocusedRow) {
    make(0, 0);
    data.names = {u"d", u"b", u"c", u"a", u"e"};
    data.sizes = {5, 3, 5, 9, 3};
    ASSERT_TRUE(wv_table_reset(&t, 5));
    wv_table_click(&t, 2, 0, 0); // "c"
    wv_table_sort(&t, 1);        // sizes: largest first, ties in source order
    EXPECT_EQ(order(), (std::vector<uint32_t>{3, 0, 2, 1, 4}));
    EXPECT_EQ(t.order[t.focus], 2u);
    wv_table_sort(&t, 1);
    EXPECT_EQ(order(), (std::vector<uint32_t>{1, 4, 0, 2, 3}));
    wv_table_sort(&t, 0); // texts from A
    EXPECT_EQ(order(), (std::vector<uint32_t>{3, 1, 2, 0, 4}));
    wv_table_sort(&t, 2); // not sortable
    EXPECT_EQ(t.sort_column, 0);
    uint32_t sel[4];
    ASSERT_EQ(wv_table_selected(&t, sel, 4), 1u);
    EXPECT_EQ(sel[0], 2u);
    // A table with headings keeps its order.
    t.flags[0] |= WV_ROW_GROUP;
    wv_table_sort(&t, 1);
    EXPECT_EQ(t.sort_column, 0);
}

TEST_F(Table, SelectionByClickCtrlShiftAndKeysPassesHeadingsOver) {
    make(8, 0);
    t.flags[4] |= WV_ROW_GROUP;
    auto selected = [&] {
        std::vector<uint32_t> v(8);
        v.resize(wv_table_selected(&t, v.data(), 8));
        return v;
    };
    wv_table_click(&t, 1, 0, 0);
    wv_table_click(&t, 3, 1, 0);
    EXPECT_EQ(selected(), (std::vector<uint32_t>{1, 3}));
    wv_table_click(&t, 6, 0, 1); // from the anchor (3) to 6, heading left out
    EXPECT_EQ(selected(), (std::vector<uint32_t>{3, 5, 6}));
    wv_table_click(&t, 4, 0, 0); // a heading cannot be selected
    EXPECT_EQ(selected(), (std::vector<uint32_t>{3, 5, 6}));
    wv_table_select_all(&t, 1);
    EXPECT_EQ(selected().size(), 7u);
    const wv_table_geometry g = wv_table_layout(&t, {0, 0, 600, 100}, {});
    wv_table_click(&t, 3, 0, 0);
    wv_table_move_focus(&t, g, 1); // over the heading
    EXPECT_EQ(selected(), (std::vector<uint32_t>{5}));
    t.scroll = wv_table_clamp_scroll(g, t.scroll);
    const wv_table_geometry g2 = wv_table_layout(&t, {0, 0, 600, 100}, {});
    const int32_t top = wv_table_row_top(g2, 5);
    EXPECT_TRUE(top >= g2.body.top && top + g2.row_h <= g2.body.bottom); // scrolled into view
    wv_table_move_focus(&t, g2, 100);
    EXPECT_EQ(selected(), (std::vector<uint32_t>{7}));
}

TEST_F(Table, TextForTheClipboardHasTitlesAndEveryRowInViewOrder) {
    make(0, 0);
    data.names = {u"组 1", u"b", u"a"};
    data.sizes = {0, 20, 10};
    ASSERT_TRUE(wv_table_reset(&t, 3));
    t.flags[0] |= WV_ROW_GROUP;
    char16_t* text = wv_table_text(&t);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(narrow(text), "名称\t大小\t占比\r\n组 1\r\nb\t20\t20\r\na\t10\t10\r\n");
    wv::mem_free(text);
}
