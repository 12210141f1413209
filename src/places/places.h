// Welvo's own places: the program's folder (the programs, welvo.ini, a rules
// file put beside them), the data folder %LOCALAPPDATA%\Welvo (the clean's
// journals, the imported rules file and every later store) and the settings
// file in use, wherever --ini put it.
//
// No rule, scan, clean or tool ever takes anything from them: a rules file
// that names welvo.ini would otherwise take the whitelist with it, and with
// it the protection of everything the user put on the list.
#pragma once

#include <cstdint>

// The folder of the running program. 0 with the path, or why it cannot be
// told.
uint32_t wv_places_program_folder(char16_t* out, uint32_t cap);

// The data folder: %LOCALAPPDATA%\Welvo (the user's local application data
// as the system names it), or the folder a test or benchmark chose. 0 with
// the path, or why it cannot be told.
uint32_t wv_places_data_folder(char16_t* out, uint32_t cap);
// Moves the data folder (tests, benchmarks); null or empty goes back to the
// default.
void wv_places_set_data_folder(const char16_t* folder);

// The settings file in use, when it is not welvo.ini beside the program;
// null or empty for that one.
void wv_places_set_settings_file(const char16_t* file);

// One of Welvo's own places in its normal form: a folder with everything
// below it, or a file together with the companions Welvo writes beside it
// ("<file>.tmp", "<file>.lock", ...).
struct wv_own_place {
    char16_t path[1024];
    bool tree;
};
inline constexpr uint32_t WV_MAX_OWN_PLACES = 8;

// Welvo's own places, each as named and, where that differs, where it
// really leads. The program's folder counts as a tree unless it is a
// volume's root (Welvo unpacked into C:\): then only Welvo's files in it
// count. The count written (at most `cap`).
uint32_t wv_places_own(wv_own_place* out, uint32_t cap);

// Whether a path (any spelling) lies in one of Welvo's own places.
bool wv_places_covers(const char16_t* path);

// Reads the places afresh at the next question: after a test moved the
// program or the data folder. Every scan and clean starts with it.
void wv_places_refresh();
