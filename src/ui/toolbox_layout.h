// Where everything of the toolbox window lies: the window's size, the
// navigation column and the page, and every control of each page. Lengths
// are designed at 96 DPI and pass through wv_scale, so that the window, its
// paint and the tests read one geometry at any DPI.
#pragma once

#include <cstdint>

#include "ui/layout.h"
#include "ui/scale.h"
#include "ui/theme.h"
#include "ui/toolbox_pages.h"

// The outer size of a new toolbox window from the work area, and the least
// it may be dragged to.
wv_size wv_toolbox_size(int have_area, int32_t area_w, int32_t area_h, wv_scale s);
wv_size wv_toolbox_min_size(wv_scale s);

struct wv_toolbox_places {
    wv_rect nav;                  // the navigation column
    wv_rect nav_title;            // "工具箱" at its top
    wv_rect items[WV_PAGE_COUNT]; // one entry per page
    wv_rect page;                 // the page to the right of it
};
wv_toolbox_places wv_toolbox_layout(int32_t cw, int32_t ch, wv_scale s);

// The toolbox's three fonts' cell heights.
struct wv_toolbox_fonts {
    int32_t normal, bold, title;
};
wv_toolbox_fonts wv_toolbox_font_sizes(wv_scale s);

// One navigation entry of rectangle r: the accent bar of the page shown,
// its label, and the keyboard's focus rectangle.
struct wv_nav_item_parts {
    wv_rect bar, text, focus;
};
wv_nav_item_parts wv_nav_item_layout(const wv_rect& r, wv_scale s);
// The keyboard's focus rectangle inside a button's face.
wv_rect wv_button_focus_rect(const wv_rect& face, wv_scale s);
// A text field inside its frame (WV_SLOT_PATH, WV_SLOT_MIN), centred on the
// frame's middle line.
wv_rect wv_field_rect(const wv_rect& frame, wv_scale s);

// The texts of a system-command card: the risk stripe at its left edge, the
// command's name (ending before its run button, whose left edge is
// run_left), its warning, the command line and the state of its last run.
struct wv_card_parts {
    wv_rect stripe, name, warning, command, state;
};
wv_card_parts wv_card_layout(const wv_rect& card, int32_t run_left, wv_scale s);

// The labels of one treemap cell of face `face`: none on a cell too small to
// read, the size below the name only where the cell is tall enough.
struct wv_treemap_label {
    bool name_shown, size_shown;
    wv_rect clip, name, size;
};
wv_treemap_label wv_treemap_label_layout(const wv_rect& face, wv_scale s);

// Where an empty table says why it is empty: a line near the body's top.
wv_rect wv_table_empty_text(const wv_rect& body, wv_scale s);

struct wv_page_places {
    wv_rect slot[WV_SLOT_COUNT];
};
// A page of w x h pixels (its own client area).
wv_page_places wv_page_layout(wv_page_kind kind, int32_t w, int32_t h, wv_scale s);
// True when a slot is used (not empty).
inline bool wv_slot_used(const wv_rect& r) {
    return r.right > r.left && r.bottom > r.top;
}
