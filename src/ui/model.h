// What the main window does with the scan results: the meaning of a left
// click, the wheel and the list's keys, and the filter of the scan worker's
// events. The operations on the results themselves (totals, check marks,
// compaction, pruning after a clean) belong to the engine (scan/results.h,
// clean.h). Window-free, so the host build tests it on real scan contexts.
#pragma once

#include <cstdint>

#include "scan/results.h"
#include "scan/scan.h"
#include "ui/layout.h"

// A left click in the main window, as the window must answer it.
enum wv_click_result {
    WV_CLICK_DEFAULT,    // not ours: default handling
    WV_CLICK_IGNORED,    // ours, nothing changed
    WV_CLICK_SELECT_ALL, // the select-all control: check all, or none if all are checked
    WV_CLICK_INVERT,     // the invert control: flip every file
    WV_CLICK_LIST,       // a row changed: clamp the scroll, update buttons, repaint
};
// Applies the click at client (x, y) of an R x B client area to the scan;
// the footer's two controls are left to the window. `row` receives the row
// hit ({-1, -1} for none). While a clean runs (`cleaning` 1) the clean
// worker reads the check marks without a lock, so nothing is changed then.
wv_click_result wv_left_click(wv_scan* scan, const wv_geometry& g, int32_t scroll, int32_t r,
                              int32_t b, int32_t x, int32_t y, int cleaning, wv_hit* row);

// The scroll offset after a wheel delta: one notch (120) is one wheel step,
// a partial notch nothing; the result is not yet clamped.
int32_t wv_wheel_scroll(const wv_geometry& g, int32_t scroll, int16_t delta);

// Keys of the result list.
enum wv_list_key {
    WV_KEY_UP,        // focus the row above
    WV_KEY_DOWN,      // focus the row below
    WV_KEY_LEFT,      // collapse a category; from a file row, go to its category
    WV_KEY_RIGHT,     // expand a category; when expanded, go to its first file
    WV_KEY_HOME,      // first row
    WV_KEY_END,       // last row
    WV_KEY_PAGE_UP,   // a list band's height up
    WV_KEY_PAGE_DOWN, // a list band's height down
    WV_KEY_SPACE,     // toggle the focused row's check box, as a click on it does
    WV_KEY_CTRL_A,    // check every file
};
enum wv_key_result {
    WV_KEY_NOTHING,    // nothing changed
    WV_KEY_MOVED,      // the focus or the scroll moved: repaint
    WV_KEY_CHANGED,    // check marks or expansion changed: update buttons, repaint
    WV_KEY_SELECT_ALL, // the window is to check every file
};
// The list as the keys see it: the focused row ({-1, -1} for none), the
// scroll offset and the client height. A key moves the focus over the rows
// shown, keeps the focused row inside the list band and the scroll in range.
struct wv_list_view {
    wv_hit focus;
    int32_t scroll;
    int32_t client_h;
};
wv_key_result wv_list_key_press(wv_scan* scan, const wv_geometry& g, wv_list_view* view,
                                wv_list_key key, int cleaning);
// The focus kept on a row that is shown: a row that went away (a clean, a
// new scan) or was folded away (a collapse) gives its nearest remaining row.
wv_hit wv_focus_normalize(const wv_scan* scan, wv_hit focus);
// The scroll offset that shows the whole row, changed as little as possible.
int32_t wv_scroll_to_row(const wv_scan* scan, const wv_geometry& g, int32_t scroll,
                         int32_t client_h, wv_hit row);

// Tab and Shift+Tab: the next of `count` focus stops after `current` (-1:
// none has the focus), forward or `backward`, round the ends, skipping the
// stops that cannot take the focus (hidden or disabled); -1 when none can.
int32_t wv_next_focus_stop(const int* usable, int32_t count, int32_t current, int backward);

// Filter of WM_SCAN_EVENT. `event_run` is the run that sent the event, `run`
// the current one; events of an older run are stale and are dropped, so a
// queued end of a replaced run cannot end (and compact) the new one.
enum wv_event_action {
    WV_EVENT_NOTHING,
    WV_EVENT_REPAINT,  // progress: repaint
    WV_EVENT_CATEGORY, // a category arrived: clamp the scroll, repaint
    WV_EVENT_END,      // the run ended: state done, compact, scroll to top
};
inline constexpr uint32_t WV_PROGRESS_THROTTLE_MS = 150;
wv_event_action wv_scan_event_action(int code, uint32_t event_run, uint32_t run, uint32_t now,
                                     uint32_t* last_paint);
