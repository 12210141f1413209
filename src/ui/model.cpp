#include "ui/model.h"

#include "base/mem.h"

wv_click_result wv_left_click(wv_scan* scan, int32_t scroll, int32_t r, int32_t b, int32_t x,
                              int32_t y, int cleaning) {
    if (y >= b - FOOTER_HEIGHT && y < b) {
        if (cleaning || wv_scan_totals(scan).files == 0) return WV_CLICK_IGNORED;
        if (x >= r - 149 && x <= r - 80) {
            wv_scan_set_all_checked(scan, wv_scan_all_checked(scan) ? 0 : 1);
            return WV_CLICK_FOOTER;
        }
        if (x >= r - 74 && x <= r - 10) {
            wv_scan_invert_checks(scan);
            return WV_CLICK_FOOTER;
        }
        return WV_CLICK_IGNORED;
    }
    if (y < HEADER_HEIGHT || y >= b - FOOTER_HEIGHT) return WV_CLICK_DEFAULT;
    wv_hit hit = wv_hit_test(scan, scroll, y);
    if (hit.category < 0) return WV_CLICK_DEFAULT;
    if (cleaning) return WV_CLICK_IGNORED;
    wv_category* c = &scan->categories[hit.category];
    if (hit.file < 0) {
        if (x >= r - 41 && x <= r - 14)
            wv_category_toggle_checks(c);
        else
            c->expanded = c->expanded ? 0 : 1;
    } else if (wv_file* f = wv_category_file_at(c, hit.file)) {
        f->checked = f->checked ? 0 : 1;
    }
    return WV_CLICK_LIST;
}

int32_t wv_wheel_scroll(int32_t scroll, int16_t delta) {
    return scroll - (delta / 120) * 60;
}

wv_event_action wv_scan_event_action(int code, uint32_t event_run, uint32_t run, uint32_t now,
                                     uint32_t* last_paint) {
    if (event_run != run) return WV_EVENT_NOTHING;
    if (code < SCAN_EVENT_CATEGORY) {
        // Unsigned difference: a wrap of the tick count is harmless.
        if (now - *last_paint < WV_PROGRESS_THROTTLE_MS) return WV_EVENT_NOTHING;
        *last_paint = now;
        return WV_EVENT_REPAINT;
    }
    if (code == SCAN_EVENT_CATEGORY) {
        *last_paint = now;
        return WV_EVENT_CATEGORY;
    }
    if (code == SCAN_EVENT_FINISHED || code == SCAN_EVENT_STOPPED) return WV_EVENT_END;
    return WV_EVENT_NOTHING;
}
