#include "ui/win/clipboard.h"

#include <cstring>

#include "base/text.h"
#include "ui/win/own.h"

void copy_to_clipboard(HWND owner, const char16_t* text) {
    if (!text || !OpenClipboard(owner)) return;
    EmptyClipboard();
    const size_t bytes = (wv::str_len(text) + 1) * sizeof(char16_t);
    wv_global_owner mem(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (void* p = mem ? GlobalLock(mem.get()) : nullptr) {
        std::memcpy(p, text, bytes);
        GlobalUnlock(mem.get());
        // From here the clipboard owns the memory.
        if (SetClipboardData(CF_UNICODETEXT, mem.get())) mem.release();
    }
    CloseClipboard();
}
