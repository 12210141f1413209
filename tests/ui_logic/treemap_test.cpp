#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/treemap.h"

namespace {

int64_t area_of(const wv_rect& r) {
    return int64_t(r.right - r.left) * (r.bottom - r.top);
}

bool overlap(const wv_rect& a, const wv_rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::vector<wv_rect> layout(const std::vector<uint64_t>& sizes, wv_rect area) {
    std::vector<wv_rect> out(sizes.size());
    wv_treemap_layout(sizes.data(), uint32_t(sizes.size()), area, out.data());
    return out;
}

} // namespace

TEST(Treemap, AreasProportionalNoOverlapAllInside) {
    std::vector<uint64_t> many;
    uint64_t x = 12345;
    for (int i = 0; i < 120; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        many.push_back((x >> 33) % 100000 + 1);
    }
    const struct {
        const char* what;
        std::vector<uint64_t> sizes;
        wv_rect area;
    } cases[] = {
        {"the classic example", {6, 6, 4, 3, 2, 2, 1}, {0, 0, 600, 400}},
        {"one entry", {77}, {10, 20, 110, 70}},
        {"zeros among them", {5, 0, 5, 0}, {0, 0, 300, 300}},
        {"unsorted, tall area", {1, 9, 3, 27, 81}, {40, 30, 140, 630}},
        {"many, at an offset", many, {200, 150, 900, 450}},
        {"huge next to tiny", {uint64_t(1) << 50, 1, 1}, {0, 0, 500, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<wv_rect> r = layout(c.sizes, c.area);
        uint64_t total = 0;
        for (uint64_t s : c.sizes) total += s;
        int64_t covered = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            const wv_rect& a = r[i];
            EXPECT_LE(a.left, a.right);
            EXPECT_LE(a.top, a.bottom);
            if (area_of(a) > 0) {
                EXPECT_TRUE(a.left >= c.area.left && a.right <= c.area.right &&
                            a.top >= c.area.top && a.bottom <= c.area.bottom)
                    << i;
            }
            // Rounding each edge costs at most half a pixel along each side.
            const double want = double(area_of(c.area)) * double(c.sizes[i]) / double(total);
            const double slack = (a.right - a.left) + (a.bottom - a.top) + 2;
            EXPECT_NEAR(double(area_of(a)), want, slack) << i;
            if (c.sizes[i] == 0) EXPECT_EQ(area_of(a), 0);
            covered += area_of(a);
            for (size_t j = i + 1; j < r.size(); ++j)
                EXPECT_FALSE(area_of(a) > 0 && area_of(r[j]) > 0 && overlap(a, r[j])) << i << j;
        }
        EXPECT_EQ(covered, area_of(c.area)); // nothing overlaps, so this is full coverage
    }
}

TEST(Treemap, EqualSizesInASquareAreSquares) {
    const std::vector<wv_rect> r = layout({1, 1, 1, 1}, {0, 0, 200, 200});
    for (const wv_rect& a : r) {
        EXPECT_EQ(a.right - a.left, 100);
        EXPECT_EQ(a.bottom - a.top, 100);
    }
    // And the rows keep every cell of the classic example near a square.
    const std::vector<wv_rect> c = layout({6, 6, 4, 3, 2, 2, 1}, {0, 0, 600, 400});
    for (const wv_rect& a : c) {
        const double w = a.right - a.left, h = a.bottom - a.top;
        EXPECT_LE(std::max(w / h, h / w), 3.0);
    }
}

TEST(Treemap, NothingToLayOutGivesEmptyRectangles) {
    for (const auto& sizes : {std::vector<uint64_t>{0, 0}, std::vector<uint64_t>{3, 4}}) {
        const std::vector<wv_rect> r = layout(sizes, {10, 10, 10, 300}); // no width
        for (const wv_rect& a : r) EXPECT_EQ(area_of(a), 0);
    }
    const std::vector<wv_rect> r = layout({0, 0}, {0, 0, 100, 100});
    for (const wv_rect& a : r) EXPECT_EQ(area_of(a), 0);
}
