// The one size text of the program, shared by the window and the console
// program so both show a size alike.
#pragma once

#include <cstdint>

// "0 B" .. "1023 B", then "%.1f" of KB, MB, GB or TB. Every caller passes 64.
void wv_format_size(uint64_t bytes, char16_t* out, uint32_t cap);
