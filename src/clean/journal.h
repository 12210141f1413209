// The journal of a running clean, and what a start of Welvo does with the
// journals of runs that ended without finishing.
//
// A file moved to the Recycle Bin first gets a second name, its guard
// ("<path>.welvo-keep"), which keeps its data should the shell delete it for
// good instead of recycling it; once the bin is seen to hold it, the guard
// goes again. A run that is killed between the two leaves guards behind.
// So every guard is written into the run's journal before it is made, and
// settled there once it is gone:
//
//   - one journal per run, a file in %LOCALAPPDATA%\Welvo (made when
//     needed) named "clean-<time>-<n>.journal", made at the run's first
//     guard, held open by the run without sharing, and deleted when the run
//     ends with every guard settled;
//   - UTF-16 text: a byte-order mark, the line "Welvo clean journal 1", then
//     one line per guard before it is made,
//     "+<id>\t<links>\t<file>\t<path>\t<guard>" (<links>: the file's names
//     before the guard; <file>: which file it is, its index on the volume,
//     in decimal), and one per guard settled, "-<id>" (ids count from 1 in
//     each journal). The lines of one
//     Recycle Bin request are written in one write; once all its guards are
//     settled and none of the run is kept, the file is cut back to its
//     first line instead. So a request costs one write and one cut,
//     whatever its number of files, and the file never holds more than a
//     request's lines (and those of guards kept).
//
// At its start each program settles the journals that no running program
// holds (one that is held fails to open and is left alone). A journal is a
// claim to check, not an order: a line is acted on only when the guard it
// names is the path's own name followed by Welvo's guard suffix (so in the
// path's folder), the path is a full, normal path outside the protected
// places, the file had at least one name before its guard, and the guard,
// opened where it stands, is a plain file there (not a folder, not a link,
// not a name that leads elsewhere, as a Unix link does under Wine) whose
// index is the one recorded. Then, for each guard not marked settled:
//   - the guard gone: nothing to do;
//   - the path still a name of the same file (checked the same way), or
//     the file having more names than before its guard (the bin holds
//     one): the guard goes;
//   - the path gone and the file no more names than before (the shell
//     deleted it for good): it is put back under its own name;
//   - another file at the path, and the guard the only name of the first:
//     both stay, and the guard is tried again at the next start.
// A guard name that holds another file (left by an older run, or anyone's)
// is left alone. A line that fails the checks is refused: nothing it names
// is touched. Lines that cannot be read (a file torn by a power cut, a line
// cut short: a run writes each line before it makes its guard, but a cached
// write can be lost while the guard it preceded is not) are never guessed
// at: the guards they may name stay where they are. A journal with refused
// or unreadable lines, or a file under a journal's name that is no journal,
// is kept aside, renamed so that no later start reads it again and nothing
// in it is lost; its guards still to settle go on in a new journal.
#pragma once

#include <cstdint>

#include "clean/clean.h"

// Where journals are kept: null or empty gives the default,
// %LOCALAPPDATA%\Welvo (the user's local application data, as the system
// names it); tests and benchmarks give a folder of their own.
void wv_journal_set_folder(const char16_t* folder);
// The folder in use. 0, or why it cannot be named.
uint32_t wv_journal_folder(char16_t* out, uint32_t cap);

// One run's journal. Its file is made at the first guard, so a run that
// guards nothing leaves no trace. Null only when out of memory.
wv_journal* wv_journal_new();
// Ends the run: the file is deleted when every guard it recorded is
// settled, else closed and left for the next start.
void wv_journal_free(wv_journal* journal);
// Guards of this run that could not be settled (their files are kept under
// the guard's name; see WV_ERR_KEPT_AS_GUARD).
uint32_t wv_journal_kept(const wv_journal* journal);

// What the clean writes: one line per guard about to be made, all in one
// write. The ids of the lines are first_id, first_id + 1, ... 0, or why
// the journal cannot take them (then no guard may be made).
struct wv_journal_guard {
    const char16_t* path;  // the file's own name
    const char16_t* guard; // the second name about to be made
    uint32_t links;        // the file's names before it
    uint64_t file;         // which file it is: its index on the volume (the guard's too)
};
uint32_t wv_journal_record(wv_journal* journal, const wv_journal_guard* guards, uint32_t count,
                           uint32_t* first_id);
// Marks guards settled, in one write (or one cut, when it leaves none of
// the run unsettled). The guards not named stay unsettled. 0, or why not.
uint32_t wv_journal_settle(wv_journal* journal, const uint32_t* ids, uint32_t count);

// What one start found.
struct wv_recovery {
    uint32_t journals;   // journals read and settled (deleted, or kept for guards left)
    uint32_t held;       // journals another running program holds: left alone
    uint32_t put_back;   // files put back under their own names
    uint32_t dropped;    // guards removed
    uint32_t kept;       // guards that could not be settled: tried again next time
    uint32_t refused;    // lines of the journals kept aside that failed the checks
    uint32_t unreadable; // lines (or whole files) of the journals kept aside that could not be read
    uint32_t set_aside;  // journals kept aside this start, each told only once
    char16_t aside[1024];       // where the first of them went
    char16_t put_back_to[1024]; // the first file put back
};
// Settles the journals of runs that ended without finishing. 0 (also when
// there is no folder yet), or why the folder could not be listed. `out`
// may be null.
uint32_t wv_clean_recover(wv_recovery* out);
// What a start found that the user should hear of, once, for people: files
// put back, journals kept aside and where. False, `out` empty, when there is
// nothing to tell.
bool wv_recovery_text(const wv_recovery* r, char16_t* out, uint32_t cap);
