// Every length of the windows is designed at 96 DPI and multiplied by the
// window's DPI / 96 here, so that paint, hit testing and the tests read the
// same numbers at any scale; at 96 DPI every length is what it was designed.
#pragma once

#include <cstdint>

struct wv_scale {
    uint32_t dpi = 96;
    // v * dpi / 96, rounded to the nearest pixel (halves away from zero),
    // as MulDiv rounds.
    constexpr int32_t operator()(int32_t v) const {
        const int64_t p = int64_t(v) * int64_t(dpi);
        return int32_t(p >= 0 ? (p + 48) / 96 : -((-p + 48) / 96));
    }
};
