// The Recycle Bin mode's guards, shared by the clean and by the settling of
// a journal at start (clean/journal.h). Not for other modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clean/journal.h"

// A file's guard is one of these names, the first that was free.
inline constexpr uint32_t WV_GUARD_NAMES = 3;
// Guard name `which` of a path: the path in the \\?\ form ('/' read as '\')
// followed by ".welvo-keep", ".welvo-keep2" or ".welvo-keep3". False when
// it does not fit.
bool wv_guard_name(const char16_t* path, uint32_t which, char16_t* out, size_t cap);

enum class wv_guard_fate : uint8_t {
    recycled, // the bin holds a name of the file
    in_place, // the file is still at its path
    put_back, // the shell had deleted it for good: it is back at its path
    kept,     // the guard is the file's only name and cannot go back to the path
    unknown,  // neither the path nor the guard is there: nothing tells where it went
};
struct wv_guard_end {
    wv_guard_fate fate;
    bool path_left;  // something is at the path
    bool guard_left; // the guard is still there: its journal line stays unsettled
    bool dropped;    // this call removed the guard
};
// Ends a guard once its request is over (or at a later start, for a run
// that ended first). `links_before` is the file's number of names before
// the guard was made, `file` which file it is (its index on the volume): a
// guard name that is not a name of that file is another run's and is left
// alone. The guard goes
// unless it is the file's only name; then the file is put back at its path
// when that is free.
wv_guard_end wv_guard_settle(const char16_t* path, const char16_t* guard, uint32_t links_before,
                             uint64_t file);
