// What the main window does with the scan results: the meaning of a left
// click and the wheel, and the filter of the scan worker's events. The
// operations on the results themselves (totals, check marks, compaction,
// pruning after a clean) belong to the engine (scan/results.h, clean.h).
// Window-free, so the host build tests it on real scan contexts.
#pragma once

#include <cstdint>

#include "scan/results.h"
#include "scan/scan.h"
#include "ui/layout.h"

// A left click in the main window, as the window must answer it.
enum wv_click_result {
    WV_CLICK_DEFAULT, // not ours: default handling
    WV_CLICK_IGNORED, // ours, nothing changed
    WV_CLICK_FOOTER,  // select-all or invert applied: update buttons, repaint
    WV_CLICK_LIST,    // a row changed: clamp the scroll, update buttons, repaint
};
// Applies the click at client (x, y) of an R x B client area to the scan.
// While a clean runs (`cleaning` 1) the clean worker reads the check marks
// without a lock, so nothing is changed then.
wv_click_result wv_left_click(wv_scan* scan, int32_t scroll, int32_t r, int32_t b, int32_t x,
                              int32_t y, int cleaning);

// The scroll offset after a wheel delta: one notch (120) is 60 pixels, a
// partial notch nothing; the result is not yet clamped.
int32_t wv_wheel_scroll(int32_t scroll, int16_t delta);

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
