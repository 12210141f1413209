// Where everything of the toolbox window lies: the window's size, the
// navigation column and the page, and every control of each page. Lengths
// are designed at 96 DPI and pass through wv_scale, so that the window, its
// paint and the tests read one geometry at any DPI.
#pragma once

#include <cstdint>

#include "ui/layout.h"
#include "ui/scale.h"
#include "ui/theme.h"

enum wv_page_kind : uint32_t {
    WV_PAGE_DISK,
    WV_PAGE_LARGE,
    WV_PAGE_DUPS,
    WV_PAGE_STARTUP,
    WV_PAGE_SHRED,
    WV_PAGE_SYSCMD,
    WV_PAGE_COUNT
};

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

// The places a page can have; a page leaves the ones it does not use empty.
enum wv_slot : uint32_t {
    WV_SLOT_TITLE,
    WV_SLOT_HINT,
    WV_SLOT_PATH, // the frame of a text field
    WV_SLOT_BROWSE,
    WV_SLOT_RUN,
    WV_SLOT_CANCEL,
    WV_SLOT_ADD,
    WV_SLOT_CLEAR,
    WV_SLOT_PASS_LABEL,
    WV_SLOT_PASS1,
    WV_SLOT_PASS3,
    WV_SLOT_PASS7,
    WV_SLOT_UP,    // disk usage: the folder above
    WV_SLOT_CRUMB, // disk usage: the folder shown
    WV_SLOT_MIN_LABEL,
    WV_SLOT_MIN, // large files: the frame of the size field
    WV_SLOT_KB,
    WV_SLOT_MB,
    WV_SLOT_GB,
    WV_SLOT_STATUS,
    WV_SLOT_DETAIL,
    WV_SLOT_PROGRESS,
    WV_SLOT_TABLE,
    WV_SLOT_TREEMAP,
    WV_SLOT_CARD0, // system commands: one card per command ...
    WV_SLOT_CARD1,
    WV_SLOT_CARD2,
    WV_SLOT_CARD_RUN0, // ... with its run button inside
    WV_SLOT_CARD_RUN1,
    WV_SLOT_CARD_RUN2,
    WV_SLOT_ACT0, // the action row, from the left
    WV_SLOT_ACT1,
    WV_SLOT_ACT2,
    WV_SLOT_ACT3,
    WV_SLOT_ACT4,
    WV_SLOT_DANGER, // the action row's right end
    WV_SLOT_COUNT
};

struct wv_page_places {
    wv_rect slot[WV_SLOT_COUNT];
};
// A page of w x h pixels (its own client area).
wv_page_places wv_page_layout(wv_page_kind kind, int32_t w, int32_t h, wv_scale s);
// True when a slot is used (not empty).
inline bool wv_slot_used(const wv_rect& r) {
    return r.right > r.left && r.bottom > r.top;
}
