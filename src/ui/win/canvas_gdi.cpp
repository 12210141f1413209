#include "ui/win/canvas_gdi.h"

#include "base/text.h"
#include "ui/win/draw.h"
#include "ui/win/own.h"

void wv_gdi_canvas::rect(const wv_rect& r, uint32_t fill, uint32_t border) {
    RECT box = wv_to_rect(r);
    wv_draw_rect(dc_, &box, fill, border);
}

void wv_gdi_canvas::line(const wv_point* points, int count, int width, uint32_t color) {
    if (count < 2) return;
    const wv_pen_owner pen(CreatePen(PS_SOLID, width, color));
    const wv_selection with_pen(dc_, pen.get());
    MoveToEx(dc_, points[0].x, points[0].y, nullptr);
    for (int i = 1; i < count; ++i) LineTo(dc_, points[i].x, points[i].y);
}

void wv_gdi_canvas::checkbox(int32_t x, int32_t y, int32_t size, int checked) {
    wv_draw_checkbox(dc_, x, y, size, checked, 0, scale_);
}

void wv_gdi_canvas::font(wv_font_id id) {
    HFONT f = id == WV_FONT_TITLE ? fonts_.title : id == WV_FONT_BOLD ? fonts_.bold : fonts_.normal;
    if (f) SelectObject(dc_, f);
}

void wv_gdi_canvas::text(const char16_t* s, const wv_rect& r, uint32_t color, uint32_t flags) {
    RECT box = wv_to_rect(r);
    wv_draw_text(dc_, wv_w(s), &box, color, flags);
}

void wv_gdi_canvas::clip(const wv_rect* r) {
    if (!r) {
        SelectClipRgn(dc_, nullptr);
        return;
    }
    // The device context keeps a copy of the region.
    const wv_region_owner rgn(CreateRectRgn(r->left, r->top, r->right, r->bottom));
    SelectClipRgn(dc_, rgn.get());
}

int32_t wv_gdi_canvas::text_width(const char16_t* s) {
    SIZE size{};
    const int n = int(wv::str_len(s));
    if (n == 0 || !GetTextExtentPoint32W(dc_, wv_w(s), n, &size)) return 0;
    return size.cx;
}
