#include "base/size.h"

#include "base/text.h"

static const char16_t* const units[] = {u"B", u"KB", u"MB", u"GB", u"TB"};

void wv_format_size(uint64_t bytes, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    if (bytes < 1024) {
        wv::format(out, cap, u"%llu %s", bytes, units[0]);
        return;
    }
    // The threshold is tested on the unrounded value, so a value just under a
    // boundary prints as "1024.0" of the smaller unit; TB is the last unit.
    double value = double(bytes) * (1.0 / 1024.0);
    uint32_t unit = 1;
    while (value >= 1024.0 && unit < 4) {
        value *= 1.0 / 1024.0;
        ++unit;
    }
    wv::format(out, cap, u"%.1f %s", value, units[unit]);
}
