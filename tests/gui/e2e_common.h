// What both end-to-end drivers need to report checks, plant files, wait on
// the program, sample the screen and read the clipboard and message boxes.
// Each driver is one translation unit, so everything here is defined inline.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

using std::wstring;

// ------------------------------------------------------------ reporting --

inline int g_failures;

inline std::string utf8(const wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

inline void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::printf("\n");
    std::fflush(stdout);
}

inline bool check(bool ok, const char* what) {
    say("%s: %s", ok ? "ok  " : "FAIL", what);
    if (!ok) ++g_failures;
    return ok;
}

[[noreturn]] inline void fatal(const char* what) {
    say("FAIL: %s (cannot go on)", what);
    std::exit(2);
}

inline bool wait_for(const std::function<bool()>& cond, int ms) {
    for (int waited = 0;; waited += 20) {
        if (cond()) return true;
        if (waited >= ms) return false;
        Sleep(20);
    }
}

// ------------------------------------------------------------ the files --

inline bool make_dirs(const wstring& dir) {
    for (size_t i = 3; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == L'\\') CreateDirectoryW(dir.substr(0, i).c_str(), nullptr);
    DWORD a = GetFileAttributesW(dir.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool exists(const wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ----------------------------------------------------------- the screen --

// One capture of the whole screen; colours as COLORREF (0x00BBGGRR).
struct screen {
    int w = 0, h = 0;
    std::vector<uint32_t> bgra;
    COLORREF at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
        uint32_t p = bgra[size_t(y) * size_t(w) + size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

inline screen capture() {
    screen s;
    s.w = GetSystemMetrics(SM_CXSCREEN);
    s.h = GetSystemMetrics(SM_CYSCREEN);
    HDC sdc = GetDC(nullptr);
    HDC mdc = CreateCompatibleDC(sdc);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = s.w;
    bi.bmiHeader.biHeight = -s.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mdc, bmp);
    BitBlt(mdc, 0, 0, s.w, s.h, sdc, 0, 0, SRCCOPY);
    GdiFlush();
    s.bgra.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + s.w * s.h);
    SelectObject(mdc, old);
    DeleteObject(bmp);
    DeleteDC(mdc);
    ReleaseDC(nullptr, sdc);
    return s;
}

// Saves a rectangle of the screen (cut to the screen) as a 24-bit BMP; the
// scripts make PNGs of them. Whether a picture was written.
inline bool save_screen_rect(RECT r, const wstring& path) {
    screen s = capture();
    r.left = r.left < 0 ? 0 : r.left;
    r.top = r.top < 0 ? 0 : r.top;
    r.right = r.right > s.w ? s.w : r.right;
    r.bottom = r.bottom > s.h ? s.h : r.bottom;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    const int stride = w * 3 + ((4 - (w * 3) % 4) % 4);
    std::vector<uint8_t> rows(size_t(stride) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = s.at(r.left + x, r.bottom - 1 - y); // bottom-up
            uint8_t* p = &rows[size_t(y) * size_t(stride) + size_t(x) * 3];
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + DWORD(rows.size());
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::fwrite(rows.data(), 1, rows.size(), f);
    std::fclose(f);
    return true;
}

// ----------------------------------------------------- the program's UI --

inline void press(HWND b) {
    PostMessageW(b, BM_CLICK, 0, 0);
}

// A visible top-level window with this class and caption, waited for.
inline HWND find_window(const wchar_t* cls, const wchar_t* caption, int ms = 5000) {
    HWND found = nullptr;
    wait_for(
        [&] {
            found = FindWindowW(cls, caption);
            return found && IsWindowVisible(found);
        },
        ms);
    return found;
}

// The longest static text of a message box: its message.
inline wstring message_text(HWND box) {
    wstring best;
    for (HWND c = FindWindowExW(box, nullptr, L"Static", nullptr); c;
         c = FindWindowExW(box, c, L"Static", nullptr)) {
        wchar_t buf[2048] = {};
        GetWindowTextW(c, buf, 2048);
        if (wcslen(buf) > best.size()) best = buf;
    }
    return best;
}

inline wstring read_clipboard() {
    wstring text;
    for (int tries = 0; tries < 50 && !OpenClipboard(nullptr); ++tries) Sleep(20);
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

inline void clear_clipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

} // namespace e2e
