#include "ui/treemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct frect {
    double x, y, w, h;
};

// The worst aspect ratio of a row of areas with sum `sum`, smallest `lo` and
// largest `hi`, laid along a side of length `side`.
double worst(double sum, double lo, double hi, double side) {
    const double s2 = sum * sum, w2 = side * side;
    return std::max(w2 * hi / s2, s2 / (w2 * lo));
}

int32_t px(double v) {
    return int32_t(std::lround(v));
}

} // namespace

void wv_treemap_layout(const uint64_t* sizes, uint32_t count, wv_rect area, wv_rect* out) {
    if (!out) return;
    for (uint32_t i = 0; i < count; ++i) out[i] = {area.left, area.top, area.left, area.top};
    if (!sizes || count == 0) return;
    const uint32_t n = std::min(count, WV_TREEMAP_MAX);
    const double aw = area.right - area.left, ah = area.bottom - area.top;
    if (aw <= 0 || ah <= 0) return;

    // Largest first; zero sizes take no room.
    std::vector<uint32_t> order;
    order.reserve(n);
    double total = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (sizes[i] > 0) {
            order.push_back(i);
            total += double(sizes[i]);
        }
    if (order.empty()) return;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return sizes[a] > sizes[b]; });
    const double scale = aw * ah / total;

    frect rest{double(area.left), double(area.top), aw, ah};
    size_t i = 0;
    while (i < order.size()) {
        const double side = std::min(rest.w, rest.h);
        // Grow the row while that does not make its worst ratio worse.
        size_t j = i + 1;
        double sum = double(sizes[order[i]]) * scale;
        double hi = sum, lo = sum;
        while (j < order.size()) {
            const double a = double(sizes[order[j]]) * scale;
            if (worst(sum + a, std::min(lo, a), hi, side) > worst(sum, lo, hi, side)) break;
            sum += a;
            lo = std::min(lo, a);
            ++j;
        }
        // The last row takes exactly what is left, so rounding cannot leave
        // a gap along the far edge.
        const bool last = j == order.size();
        const bool column = rest.w >= rest.h; // the row stands along the left edge
        const double thick = last ? (column ? rest.w : rest.h) : sum / (column ? rest.h : rest.w);
        double at = column ? rest.y : rest.x;
        const double end = column ? rest.y + rest.h : rest.x + rest.w;
        for (size_t k = i; k < j; ++k) {
            const double a = double(sizes[order[k]]) * scale;
            double next = k + 1 == j ? end : at + a / thick;
            wv_rect& r = out[order[k]];
            // Edges are rounded, never lengths: neighbours share an edge.
            if (column)
                r = {px(rest.x), px(at), px(rest.x + thick), px(next)};
            else
                r = {px(at), px(rest.y), px(next), px(rest.y + thick)};
            at = next;
        }
        if (column) {
            rest.x += thick;
            rest.w -= thick;
        } else {
            rest.y += thick;
            rest.h -= thick;
        }
        i = j;
    }
    // Rounding may leave an edge a pixel past the area on the far side.
    for (uint32_t k = 0; k < n; ++k) {
        wv_rect& r = out[k];
        r.right = std::min(r.right, area.right);
        r.bottom = std::min(r.bottom, area.bottom);
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
    }
}
