// Text onto the clipboard, for the main window's list and the toolbox.
#pragma once

#include <windows.h>

// Replaces the clipboard's contents by `text` (CF_UNICODETEXT), owned by
// `owner`. Leaves the clipboard as it was when it cannot be opened.
void copy_to_clipboard(HWND owner, const char16_t* text);
