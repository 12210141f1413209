#include "ui/win/draw.h"

#include "ui/win/own.h"

static void fill(HDC dc, LONG l, LONG t, LONG r, LONG b, HBRUSH brush) {
    RECT box{l, t, r, b};
    FillRect(dc, &box, brush);
}

void wv_draw_rect(HDC dc, const RECT* r, COLORREF fill_color, COLORREF border, const wv_scale& s) {
    const wv_brush_owner brush(CreateSolidBrush(fill_color));
    FillRect(dc, r, brush.get());
    // Border 0 means none, so pure black cannot be a border colour.
    if (border == 0) return;
    // The outline inside the rectangle, as a one-pixel pen draws it at 96 DPI.
    const LONG w = wv_border_width(s);
    const wv_brush_owner pen(CreateSolidBrush(border));
    fill(dc, r->left, r->top, r->right, r->top + w, pen.get());
    fill(dc, r->left, r->bottom - w, r->right, r->bottom, pen.get());
    fill(dc, r->left, r->top + w, r->left + w, r->bottom - w, pen.get());
    fill(dc, r->right - w, r->top + w, r->right, r->bottom - w, pen.get());
}

static void rounded(HDC dc, const RECT* r, HBRUSH brush, COLORREF border, int width,
                    const wv_scale& s) {
    const wv_rect wr = wv_from_rect(*r);
    const int corner = wv_corner_size_at(&wr, s);
    const wv_pen_owner pen(border != 0 ? CreatePen(PS_SOLID, width, border) : nullptr);
    const wv_selection with_pen(dc, pen.get());
    const wv_selection with_brush(dc, brush);
    RoundRect(dc, r->left, r->top, r->right, r->bottom, corner, corner);
}

void wv_draw_rounded_rect(HDC dc, const RECT* r, COLORREF fill_color, COLORREF border,
                          const wv_scale& s) {
    const wv_brush_owner brush(CreateSolidBrush(fill_color));
    rounded(dc, r, brush.get(), border, wv_border_width(s), s);
}

void wv_draw_text(HDC dc, const wchar_t* text, const RECT* r, COLORREF color, UINT format) {
    if (!text || !text[0]) return;
    RECT box = *r;
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, -1, &box, format | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void wv_draw_note(HDC dc, const wchar_t* text, const RECT* r, COLORREF color) {
    if (!text || !text[0]) return;
    RECT box = *r;
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, -1, &box, DT_WORDBREAK | DT_END_ELLIPSIS | DT_EDITCONTROL);
}

void wv_draw_checkbox(HDC dc, int x, int y, int size, int checked, int hot, const wv_scale& s) {
    RECT box{x, y, x + size, y + size};
    wv_draw_rounded_rect(dc, &box, hot ? g_theme.bg_hot : g_theme.bg_card, g_theme.border, s);
    if (!checked) return;
    wv_point p[3];
    wv_check_mark_points(x, y, size, p);
    const wv_pen_owner pen(CreatePen(PS_SOLID, wv_mark_width(s), g_theme.accent));
    const wv_selection with_pen(dc, pen.get());
    MoveToEx(dc, p[0].x, p[0].y, nullptr);
    LineTo(dc, p[1].x, p[1].y);
    LineTo(dc, p[2].x, p[2].y);
}

void wv_draw_button(HDC dc, const RECT* r, const wchar_t* label, int style, int hot, int pressed,
                    int enabled, HFONT font, const wv_scale& s) {
    (void)pressed; // buttons look the same while pressed
    const wv_button_colors c = wv_button_face(style, hot, enabled);
    wv_draw_rounded_rect(dc, r, c.fill, c.border, s);
    // The font stays selected: the owner-draw handlers select it for the label.
    if (font) SelectObject(dc, font);
    if (!label || !label[0]) return;
    RECT box = *r;
    SetTextColor(dc, c.label);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, label, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void wv_draw_focus_ring(HDC dc, const RECT* face, const wv_scale& s) {
    const RECT ring = wv_to_rect(wv_focus_ring_rect(wv_from_rect(*face), s));
    rounded(dc, &ring, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), g_theme.text,
            wv_mark_width(s), s);
}

void wv_measure_text(HDC dc, const wchar_t* text, HFONT font, RECT* out) {
    if (!text || !out) return;
    const wv_selection with_font(dc, font);
    RECT box{0, 0, 0, 0};
    DrawTextW(dc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE);
    *out = box;
}

HFONT wv_font(int height, int weight) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                       L"Microsoft YaHei");
}
