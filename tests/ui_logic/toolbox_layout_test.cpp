#include <gtest/gtest.h>

#include "ui/layout.h"
#include "ui/toolbox_layout.h"

namespace {

bool inside(const wv_rect& in, const wv_rect& out) {
    return in.left >= out.left && in.right <= out.right && in.top >= out.top &&
           in.bottom <= out.bottom;
}

bool overlap(const wv_rect& a, const wv_rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool card_and_its_button(uint32_t a, uint32_t b) {
    for (uint32_t i = 0; i < 3; ++i)
        if ((a == WV_SLOT_CARD0 + i && b == WV_SLOT_CARD_RUN0 + i) ||
            (b == WV_SLOT_CARD0 + i && a == WV_SLOT_CARD_RUN0 + i))
            return true;
    return false;
}

} // namespace

// Every control of every page inside the page and clear of the others, at
// the least window size and the usual one, at 96, 144 and 192 DPI.
TEST(ToolboxLayout, EveryPageFitsWithoutOverlapsAtEveryScale) {
    for (uint32_t dpi : {96u, 144u, 192u}) {
        const wv_scale s{dpi};
        // The client area of the window: its outer size less a frame and caption.
        for (wv_size outer : {wv_toolbox_min_size(s), wv_toolbox_size(0, 0, 0, s)}) {
            const int32_t cw = outer.w - s(16), ch = outer.h - s(39);
            const wv_toolbox_places t = wv_toolbox_layout(cw, ch, s);
            for (uint32_t i = 0; i < WV_PAGE_COUNT; ++i) {
                EXPECT_TRUE(inside(t.items[i], t.nav));
                if (i) EXPECT_FALSE(overlap(t.items[i], t.items[i - 1]));
            }
            EXPECT_EQ(t.page.left, t.nav.right);
            const int32_t pw = t.page.right - t.page.left, ph = t.page.bottom - t.page.top;
            const wv_rect page{0, 0, pw, ph};
            for (uint32_t k = 0; k < WV_PAGE_COUNT; ++k) {
                SCOPED_TRACE(testing::Message()
                             << dpi << " dpi, " << cw << "x" << ch << ", page " << k);
                const wv_page_places p = wv_page_layout(wv_page_kind(k), pw, ph, s);
                for (uint32_t a = 0; a < WV_SLOT_COUNT; ++a) {
                    if (!wv_slot_used(p.slot[a])) continue;
                    EXPECT_TRUE(inside(p.slot[a], page)) << "slot " << a;
                    for (uint32_t b = a + 1; b < WV_SLOT_COUNT; ++b)
                        if (wv_slot_used(p.slot[b]) && !card_and_its_button(a, b))
                            EXPECT_FALSE(overlap(p.slot[a], p.slot[b])) << a << " and " << b;
                }
                if (wv_slot_used(p.slot[WV_SLOT_PATH]))
                    EXPECT_GE(p.slot[WV_SLOT_PATH].right - p.slot[WV_SLOT_PATH].left, s(200));
                if (k != WV_PAGE_SYSCMD)
                    EXPECT_GE(p.slot[WV_SLOT_TABLE].bottom - p.slot[WV_SLOT_TABLE].top, s(200));
            }
        }
    }
}

// What a new row must get right: a name of its own, a table with exactly one
// column that takes the rest, and no page without something to show.
TEST(ToolboxLayout, EveryPageRowIsWellFormed) {
    for (uint32_t k = 0; k < WV_PAGE_COUNT; ++k) {
        const wv_page_row& row = wv_page_rows[k];
        SCOPED_TRACE(row.name);
        for (uint32_t j = 0; j < k; ++j) EXPECT_STRNE(row.name, wv_page_rows[j].name);
        const uint32_t columns = wv_form_column_count(row.form);
        if (row.form.result == wv_page_result::none) {
            EXPECT_EQ(columns, 0u);
            EXPECT_GT(row.form.cards, 0u);
            continue;
        }
        uint32_t flexible = 0;
        for (uint32_t c = 0; c < columns; ++c) flexible += row.form.columns[c].width == 0;
        EXPECT_EQ(flexible, 1u);
    }
}

TEST(ToolboxLayout, HeaderButtonsSitAtTheRightAboveTheStatusLine) {
    for (uint32_t dpi : {96u, 144u, 192u}) {
        const wv_scale s{dpi};
        for (int32_t cw : {624, 884, 1400}) {
            const wv_header_places h = wv_header_button_layout(cw, s);
            EXPECT_EQ(h.about.right, cw - s(16));
            EXPECT_EQ(h.about.right - h.about.left, s(64));
            EXPECT_EQ(h.tools.right - h.tools.left, s(80));
            EXPECT_FALSE(overlap(h.tools, h.settings) || overlap(h.settings, h.about));
            EXPECT_LE(h.about.bottom, s(44)); // the status line's top
        }
    }
    // At 96 DPI the header's own texts keep their places, even at the least width.
    const wv_header_places h = wv_header_button_layout(624, {});
    for (const wv_rect& text :
         {wv_rect{20, 12, 180, 46}, wv_rect{20, 44, 540, 68}, wv_rect{540, 44, 720, 68}})
        for (const wv_rect& b : {h.tools, h.settings, h.about}) EXPECT_FALSE(overlap(text, b));
}
