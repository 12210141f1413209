#include "ui/win/clipboard.h"

#include <cstring>

#include "base/text.h"

void copy_to_clipboard(HWND owner, const char16_t* text) {
    if (!text || !OpenClipboard(owner)) return;
    EmptyClipboard();
    const size_t bytes = (wv::str_len(text) + 1) * sizeof(char16_t);
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        bool handed_over = false;
        if (void* p = GlobalLock(mem)) {
            std::memcpy(p, text, bytes);
            GlobalUnlock(mem);
            // From here the clipboard owns the memory.
            handed_over = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
        }
        if (!handed_over) GlobalFree(mem);
    }
    CloseClipboard();
}
