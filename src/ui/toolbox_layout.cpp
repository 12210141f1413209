#include "ui/toolbox_layout.h"

#include <algorithm>

namespace {

// Lengths at 96 DPI.
constexpr int32_t k_width = 1040, k_height = 700, k_min_w = 920, k_min_h = 600;
constexpr int32_t k_nav_w = 168, k_nav_title_h = 56, k_item_h = 40, k_item_gap = 4;
constexpr int32_t k_margin = 24, k_gap = 8, k_row_h = 32, k_bar_h = 28, k_action_h = 34;

// Lays a row of cells out from the left of `row`, up to the first unused
// cell; the one of width 0 takes the rest. Whether the row had any.
template <size_t N>
bool flow(wv_page_places& p, const wv_rect& row, const wv_form_cell (&cells)[N], wv_scale s) {
    size_t n = 0;
    while (n < N && cells[n].slot < WV_SLOT_COUNT) ++n;
    int32_t fixed = 0;
    for (size_t i = 0; i < n; ++i) fixed += s(cells[i].width) + s(cells[i].gap);
    const int32_t flex = std::max(s(80), (row.right - row.left) - fixed);
    int32_t x = row.left;
    for (size_t i = 0; i < n; ++i) {
        const int32_t w = cells[i].width ? s(cells[i].width) : flex;
        p.slot[cells[i].slot] = {x, row.top, x + w, row.bottom};
        x += w + s(cells[i].gap);
    }
    return n > 0;
}

} // namespace

wv_size wv_toolbox_size(int have_area, int32_t area_w, int32_t area_h, wv_scale s) {
    if (!have_area) return {s(k_width), s(k_height)};
    // As large as designed, but never beyond the work area, nor below the least size.
    const int32_t w = std::max(s(k_min_w), std::min(s(k_width), area_w - s(40)));
    const int32_t h = std::max(s(k_min_h), std::min(s(k_height), area_h - s(40)));
    return {w, h};
}

wv_size wv_toolbox_min_size(wv_scale s) {
    return {s(k_min_w), s(k_min_h)};
}

wv_toolbox_places wv_toolbox_layout(int32_t cw, int32_t ch, wv_scale s) {
    wv_toolbox_places p{};
    p.nav = {0, 0, std::min(cw, s(k_nav_w)), ch};
    p.nav_title = {s(20), 0, p.nav.right - s(12), s(k_nav_title_h)};
    int32_t y = s(k_nav_title_h);
    for (uint32_t i = 0; i < WV_PAGE_COUNT; ++i) {
        p.items[i] = {s(8), y, p.nav.right - s(8), y + s(k_item_h)};
        y += s(k_item_h) + s(k_item_gap);
    }
    p.page = {p.nav.right, 0, std::max(p.nav.right, cw), ch};
    return p;
}

wv_toolbox_fonts wv_toolbox_font_sizes(wv_scale s) {
    return {s(15), s(15), s(22)};
}

wv_nav_item_parts wv_nav_item_layout(const wv_rect& r, wv_scale s) {
    wv_nav_item_parts p{};
    p.bar = {r.left, r.top + s(8), r.left + s(3), r.bottom - s(8)};
    p.text = {r.left + s(16), r.top, r.right - s(8), r.bottom};
    p.focus = {r.left + s(2), r.top + s(2), r.right - s(2), r.bottom - s(2)};
    return p;
}

wv_rect wv_button_focus_rect(const wv_rect& face, wv_scale s) {
    return {face.left + s(3), face.top + s(3), face.right - s(3), face.bottom - s(3)};
}

wv_rect wv_field_rect(const wv_rect& frame, wv_scale s) {
    const int32_t h = s(20);
    const int32_t top = (frame.top + frame.bottom - h) / 2;
    return {frame.left + s(8), top, frame.right - s(8), top + h};
}

wv_card_parts wv_card_layout(const wv_rect& card, int32_t run_left, wv_scale s) {
    wv_card_parts p{};
    const int32_t x = card.left + s(20), right = card.right - s(16);
    p.stripe = {card.left, card.top, card.left + s(4), card.bottom};
    p.name = {x, card.top + s(10), run_left - s(16), card.top + s(34)};
    p.warning = {x, card.top + s(34), right, card.top + s(56)};
    p.command = {x, card.top + s(56), right, card.top + s(78)};
    p.state = {x, card.top + s(78), right, card.bottom - s(4)};
    return p;
}

wv_treemap_label wv_treemap_label_layout(const wv_rect& face, wv_scale s) {
    wv_treemap_label l{};
    const int32_t w = face.right - face.left, h = face.bottom - face.top;
    l.name_shown = w >= s(40) && h >= s(20);
    if (!l.name_shown) return l;
    l.size_shown = h >= s(42);
    l.clip = face;
    const wv_rect inner{face.left + s(6), face.top + s(3), face.right - s(4), face.bottom - s(3)};
    l.name = {inner.left, inner.top, inner.right, inner.top + s(20)};
    l.size = {inner.left, inner.top + s(20), inner.right, inner.top + s(40)};
    return l;
}

wv_rect wv_table_empty_text(const wv_rect& body, wv_scale s) {
    const int32_t top = body.top + s(24);
    return {body.left, top, body.right, top + s(24)};
}

wv_page_places wv_page_layout(wv_page_kind kind, int32_t w, int32_t h, wv_scale s) {
    wv_page_places p{};
    if (kind >= WV_PAGE_COUNT) return p;
    const wv_page_form& form = wv_page_rows[kind].form;
    const int32_t m = s(k_margin);
    const int32_t left = m, right = std::max(m, w - m);
    p.slot[WV_SLOT_TITLE] = {left, s(16), right, s(46)};
    p.slot[WV_SLOT_HINT] = {left, s(46), right, s(68)};
    int32_t y = s(80);
    const wv_rect row{left, y, right, y + s(k_row_h)};
    if (flow(p, row, form.top, s)) {
        y = row.bottom;
    } else {
        y = s(72);
    }
    // A second row under the first: the disk page's path bar, the large
    // page's minimum size.
    const wv_rect bar{left, y + s(k_gap), right, y + s(k_gap) + s(k_bar_h)};
    if (flow(p, bar, form.bar, s)) y = bar.bottom;

    if (form.cards) {
        // One card per command, each with its run button at the right.
        const int32_t card_h = s(104), gap = s(12);
        const uint32_t cards = std::min<uint32_t>(form.cards, 3);
        for (uint32_t i = 0; i < cards; ++i) {
            const int32_t top = y + s(8) + int32_t(i) * (card_h + gap);
            const wv_rect card{left, top, right, top + card_h};
            p.slot[WV_SLOT_CARD0 + i] = card;
            const int32_t bw = s(96), bh = s(k_row_h);
            p.slot[WV_SLOT_CARD_RUN0 + i] = {card.right - s(16) - bw, card.top + s(16),
                                             card.right - s(16), card.top + s(16) + bh};
        }
        y += s(8) + int32_t(cards) * card_h + int32_t(cards - 1) * gap;
    }

    // Status, the path in hand, and a thin progress bar.
    p.slot[WV_SLOT_STATUS] = {left, y + s(10), right, y + s(32)};
    p.slot[WV_SLOT_DETAIL] = {left, y + s(32), right, y + s(52)};
    p.slot[WV_SLOT_PROGRESS] = {left, y + s(55), right, y + s(59)};
    y += s(67);

    const int32_t action_top = h - s(16) - s(k_action_h);
    const wv_rect result{left, y, right, std::max(y, action_top - s(12))};
    if (form.result == wv_page_result::table_and_treemap) {
        // The list and, beside it, the treemap of the same entries.
        const int32_t split = left + (result.right - result.left - s(12)) * 11 / 20;
        p.slot[WV_SLOT_TABLE] = {left, result.top, split, result.bottom};
        p.slot[WV_SLOT_TREEMAP] = {split + s(12), result.top, right, result.bottom};
    } else if (form.result == wv_page_result::table) {
        p.slot[WV_SLOT_TABLE] = result;
    }

    const wv_rect actions{left, action_top, right, action_top + s(k_action_h)};
    wv_form_cell act[6];
    for (size_t i = 0; i < 5 && form.actions[i]; ++i)
        act[i] = {wv_slot(WV_SLOT_ACT0 + i), form.actions[i], k_gap};
    flow(p, actions, act, s);
    if (form.danger) p.slot[WV_SLOT_DANGER] = {right - s(120), actions.top, right, actions.bottom};
    return p;
}
