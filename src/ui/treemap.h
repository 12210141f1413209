// The squarified treemap: rectangles whose areas are proportional to the
// sizes they stand for, laid out in rows along the shorter side of what is
// left so that each rectangle stays close to a square.
#pragma once

#include <cstdint>

#include "ui/theme.h"

// Lays `count` sizes out over `area`. out[i] is the rectangle of sizes[i]; a
// size of 0, or one too small for a pixel, gets an empty rectangle. The
// rectangles never overlap and stay inside `area`; with every size above 0
// they cover it. `count` at most WV_TREEMAP_MAX; the rest get empty ones.
inline constexpr uint32_t WV_TREEMAP_MAX = 4096;
void wv_treemap_layout(const uint64_t* sizes, uint32_t count, wv_rect area, wv_rect* out);
