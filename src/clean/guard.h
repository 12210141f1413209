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
    kept,     // the guard stays: it is the file's only name and cannot go back
              // to the path, or what is there cannot be told now
    unknown,  // neither the path nor the guard is there: nothing tells where it went
    not_ours, // the guard's name holds another file (another run's guard, or
              // anyone's file): left alone
    refused,  // the guard's name or the path is not what a guard and its file
              // would be (a folder, a link, a name that leads elsewhere, no
              // names recorded before the guard): left alone
};
struct wv_guard_end {
    wv_guard_fate fate;
    bool path_left;  // something is at the path
    bool guard_left; // the guard is still there: its journal line stays unsettled
    bool dropped;    // this call removed the guard
};
// Ends a guard once its request is over (or at a later start, for a run
// that ended first). `links_before` is the file's number of names before
// the guard was made, `file` which file it is (its index on the volume).
// Nothing is touched unless the guard's name is a name of that very file,
// opened where it stands (not through a link to something else); then the
// guard goes when the file keeps another name (in the bin, or the path
// itself, checked to be the same file), and when the guard is the file's
// only name the file is put back at its path if that is free.
//
// `claim`: the line comes from a journal read at start, a claim to check,
// not an order: where the guard and the path really are is always checked.
// During a clean, whose own guard it is, only where links to files can pass
// for the files themselves (Wine).
wv_guard_end wv_guard_settle(const char16_t* path, const char16_t* guard, uint32_t links_before,
                             uint64_t file, bool claim);
