#include "ui/toolbox_layout.h"

#include <algorithm>

namespace {

// Lengths at 96 DPI.
constexpr int32_t k_width = 1040, k_height = 700, k_min_w = 920, k_min_h = 600;
constexpr int32_t k_nav_w = 168, k_nav_title_h = 56, k_item_h = 40, k_item_gap = 4;
constexpr int32_t k_margin = 24, k_gap = 8, k_row_h = 32, k_bar_h = 28, k_action_h = 34;

struct cell {
    wv_slot slot;
    int32_t width; // at 96 DPI; 0 takes what is left
    int32_t gap;   // after it, at 96 DPI
};

// Lays cells out from the left of `row`; the one of width 0 takes the rest.
void flow(wv_page_places& p, const wv_rect& row, const cell* cells, size_t n, wv_scale s) {
    int32_t fixed = 0;
    for (size_t i = 0; i < n; ++i) fixed += s(cells[i].width) + s(cells[i].gap);
    const int32_t flex = std::max(s(80), (row.right - row.left) - fixed);
    int32_t x = row.left;
    for (size_t i = 0; i < n; ++i) {
        const int32_t w = cells[i].width ? s(cells[i].width) : flex;
        p.slot[cells[i].slot] = {x, row.top, x + w, row.bottom};
        x += w + s(cells[i].gap);
    }
}

template <size_t N>
void flow(wv_page_places& p, const wv_rect& row, const cell (&c)[N], wv_scale s) {
    flow(p, row, c, N, s);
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

wv_page_places wv_page_layout(wv_page_kind kind, int32_t w, int32_t h, wv_scale s) {
    wv_page_places p{};
    const int32_t m = s(k_margin);
    const int32_t left = m, right = std::max(m, w - m);
    p.slot[WV_SLOT_TITLE] = {left, s(16), right, s(46)};
    p.slot[WV_SLOT_HINT] = {left, s(46), right, s(68)};
    int32_t y = s(80);
    const wv_rect row{left, y, right, y + s(k_row_h)};

    switch (kind) {
        case WV_PAGE_DISK:
        case WV_PAGE_LARGE:
        case WV_PAGE_DUPS: {
            const cell c[] = {{WV_SLOT_PATH, 0, k_gap},
                              {WV_SLOT_BROWSE, 84, k_gap},
                              {WV_SLOT_RUN, 88, k_gap},
                              {WV_SLOT_CANCEL, 76, 0}};
            flow(p, row, c, s);
            y = row.bottom;
            break;
        }
        case WV_PAGE_STARTUP: {
            const cell c[] = {{WV_SLOT_RUN, 88, 0}};
            flow(p, row, c, s);
            y = row.bottom;
            break;
        }
        case WV_PAGE_SHRED: {
            const cell c[] = {{WV_SLOT_ADD, 100, k_gap},   {WV_SLOT_CLEAR, 76, 16},
                              {WV_SLOT_PASS_LABEL, 68, 0}, {WV_SLOT_PASS1, 56, 0},
                              {WV_SLOT_PASS3, 56, 0},      {WV_SLOT_PASS7, 56, 16},
                              {WV_SLOT_RUN, 96, k_gap},    {WV_SLOT_CANCEL, 68, 0}};
            flow(p, row, c, s);
            y = row.bottom;
            break;
        }
        case WV_PAGE_SYSCMD:
        case WV_PAGE_COUNT:
            y = s(72);
            break;
    }
    // A second row under the first: the disk page's path bar, the large
    // page's minimum size.
    const wv_rect bar{left, y + s(k_gap), right, y + s(k_gap) + s(k_bar_h)};
    if (kind == WV_PAGE_DISK) {
        const cell c[] = {{WV_SLOT_UP, 84, 12}, {WV_SLOT_CRUMB, 0, 0}};
        flow(p, bar, c, s);
        y = bar.bottom;
    } else if (kind == WV_PAGE_LARGE) {
        const cell c[] = {{WV_SLOT_MIN_LABEL, 112, 0},
                          {WV_SLOT_MIN, 72, k_gap},
                          {WV_SLOT_KB, 48, 0},
                          {WV_SLOT_MB, 48, 0},
                          {WV_SLOT_GB, 48, 0}};
        flow(p, bar, c, s);
        y = bar.bottom;
    }

    if (kind == WV_PAGE_SYSCMD) {
        // Three cards, one per command, each with its run button at the right.
        const int32_t card_h = s(104), gap = s(12);
        for (uint32_t i = 0; i < 3; ++i) {
            const int32_t top = y + s(8) + int32_t(i) * (card_h + gap);
            const wv_rect card{left, top, right, top + card_h};
            p.slot[WV_SLOT_CARD0 + i] = card;
            const int32_t bw = s(96), bh = s(k_row_h);
            p.slot[WV_SLOT_CARD_RUN0 + i] = {card.right - s(16) - bw, card.top + s(16),
                                             card.right - s(16), card.top + s(16) + bh};
        }
        y += s(8) + 3 * card_h + 2 * gap;
    }

    // Status, the path in hand, and a thin progress bar.
    p.slot[WV_SLOT_STATUS] = {left, y + s(10), right, y + s(32)};
    p.slot[WV_SLOT_DETAIL] = {left, y + s(32), right, y + s(52)};
    p.slot[WV_SLOT_PROGRESS] = {left, y + s(55), right, y + s(59)};
    y += s(67);

    const int32_t action_top = h - s(16) - s(k_action_h);
    if (kind != WV_PAGE_SYSCMD) {
        const wv_rect result{left, y, right, std::max(y, action_top - s(12))};
        if (kind == WV_PAGE_DISK) {
            // The list and, beside it, the treemap of the same entries.
            const int32_t split = left + (result.right - result.left - s(12)) * 11 / 20;
            p.slot[WV_SLOT_TABLE] = {left, result.top, split, result.bottom};
            p.slot[WV_SLOT_TREEMAP] = {split + s(12), result.top, right, result.bottom};
        } else {
            p.slot[WV_SLOT_TABLE] = result;
        }
    }

    const wv_rect actions{left, action_top, right, action_top + s(k_action_h)};
    auto act = [&](std::initializer_list<int32_t> widths) {
        cell c[5];
        size_t n = 0;
        for (int32_t wdt : widths) {
            c[n] = {wv_slot(WV_SLOT_ACT0 + n), wdt, k_gap};
            ++n;
        }
        flow(p, actions, c, n, s);
    };
    switch (kind) {
        case WV_PAGE_DISK:
            act({100, 92});
            break;
        case WV_PAGE_LARGE:
            act({126, 92, 92});
            break;
        case WV_PAGE_DUPS:
            act({92, 92, 118, 92, 92});
            break;
        case WV_PAGE_STARTUP:
            act({92, 92});
            break;
        case WV_PAGE_SHRED:
            act({92, 92});
            break;
        default:
            break;
    }
    if (kind == WV_PAGE_LARGE || kind == WV_PAGE_DUPS)
        p.slot[WV_SLOT_DANGER] = {right - s(120), actions.top, right, actions.bottom};
    return p;
}
