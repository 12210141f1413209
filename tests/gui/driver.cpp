// Drives welvo.exe end to end as a person would, from outside its process:
// plants junk in the catalogue's locations, starts the program, clicks its
// buttons and rows (window messages), types on its keyboard, answers its
// dialogs, reads its window texts, samples the screen at the layout's
// coordinates, saves screenshots, and checks the files afterwards.
//
//   gui_driver full|dpi144|dpi192 <welvo.exe> <shots folder> <Recycle Bin folder>
//              <hold_file.exe>
//
// "full" drives everything at 96 DPI, where the pixel checks use the
// designed numbers themselves; the dpi modes check the scaled window and
// dialogs at the prefix's DPI, reading the geometry the program reads.
// Runs under Wine on a virtual display (run_gui.sh prepares the prefix).
// Prints one line per check; exits 1 if any failed.
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include <oleacc.h>

#include "catalogue/catalogue.h"
#include "e2e_common.h"
#include "acc_client.h"
#include "reader_hook.h"
#include "ui/automation.h"
#include "ui/geometry.h"
#include "ui/layout.h"
#include "ui/table.h"

namespace {

using namespace e2e;
using std::wstring;

// ------------------------------------------------------------ reporting --

bool check_text(const wstring& got, const wstring& want, const char* what) {
    bool ok = got == want;
    if (!ok) say("      got \"%s\", want \"%s\"", utf8(got).c_str(), utf8(want).c_str());
    return check(ok, what);
}

// ------------------------------------------------------------ the files --

wstring expand(const wchar_t* s) {
    wchar_t out[1024];
    DWORD n = ExpandEnvironmentStringsW(s, out, 1024);
    return n && n <= 1024 ? wstring(out) : wstring();
}

struct planted {
    wstring path;
    DWORD size;
};

planted plant(const wstring& path, DWORD size) {
    make_dirs(path.substr(0, path.rfind(L'\\')));
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fatal("planting a file");
    std::vector<char> data(size, 'w');
    DWORD written = 0;
    if (size) WriteFile(h, data.data(), size, &written, nullptr);
    // Junk as the program meets it: written and created days ago (the
    // temporary-file rows keep what is younger than a day).
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 8ull * 24 * 3600 * 10000000;
    const FILETIME old{t.LowPart, t.HighPart};
    const bool dated = SetFileTime(h, &old, nullptr, &old) != 0;
    CloseHandle(h);
    if (written != size) fatal("writing a planted file");
    if (!dated) fatal("dating a planted file");
    return {path, size};
}

// ----------------------------------------------------------- the screen --

wstring g_shots;

// Saves the window's rectangle of the screen as <name>.bmp (the script makes
// PNGs of them).
void save_shot(HWND hwnd, const char* name, const RECT* extra = nullptr) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (extra) UnionRect(&r, &r, extra);
    const wstring path = g_shots + L"\\" + wstring(name, name + std::strlen(name)) + L".bmp";
    if (save_screen_rect(r, path)) say("shot: %s", name);
}

// --------------------------------------------------------- the program --

// The program's palette, as the screen must show it.
constexpr COLORREF bg = 0x0030221E, bg_card = 0x003B2B26, bg_panel = 0x00251A16,
                   bg_row = 0x00382823, bg_row_alt = 0x0043302A, border = 0x0055403A,
                   border_dim = 0x0046342F, accent = 0x00F6823B, risk_safe = 0x00ACEF86,
                   risk_caution = 0x0024BFFB, danger_fill = 0x007171F8, disabled_fill = 0x0055403A;

HWND g_main;
PROCESS_INFORMATION g_proc;
// The main window's lengths at its DPI.
wv_geometry g_geo = wv_geometry_at(96);
int S(int v) {
    return g_geo.s(v);
}

struct client_px {
    const screen& s;
    HWND hwnd;
    COLORREF operator()(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return s.at(p.x, p.y);
    }
};

void client_size(HWND hwnd, int* r, int* b) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    *r = rc.right;
    *b = rc.bottom;
}

wstring text_of(HWND hwnd) {
    wchar_t buf[1024] = {};
    GetWindowTextW(hwnd, buf, 1024);
    return buf;
}

HWND button(int id) {
    return GetDlgItem(g_main, id);
}

// Lets the program handle what was posted and repaint, then samples.
void settle(int ms = 250) {
    DWORD_PTR r;
    SendMessageTimeoutW(g_main, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &r);
    Sleep(ms);
    UpdateWindow(g_main);
    Sleep(100);
}

void click(int x, int y) {
    SendMessageW(g_main, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(g_main, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    settle(50);
}

void wheel(int delta) {
    SendMessageW(g_main, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), MAKELPARAM(400, 400));
    settle(50);
}

// Counts the pixels of a colour in a client rectangle.
int count_color(const client_px& px, RECT r, COLORREF c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += px(x, y) == c;
    return n;
}

// A check box drawn at (x, y) of side `size`: its fill and whether the mark
// (accent) is in it. -1 when no box is there.
int box_state(const client_px& px, int x, int y, int size) {
    // The top edge of the outline; a pen wider than one pixel straddles it.
    bool edge = false;
    for (int d = g_geo.line > 1 ? -1 : 0; d < g_geo.line; ++d)
        edge |= px(x + size / 2, y + d) == border;
    if (!edge) return -1;
    RECT inner{x + S(2), y + S(2), x + size - S(2), y + size - S(2)};
    return count_color(px, inner, accent) > 3 ? 1 : 0;
}
int box_state(const client_px& px, const wv_rect& box) {
    return box_state(px, box.left, box.top, box.right - box.left);
}

// ---------------------------------------------------- the result list --

struct category {
    int index;
    std::vector<wstring> files; // in list order, from the clipboard
};

// Right-clicks at (x, y) and picks the menu's item `index` (0 first) with the
// keyboard. Returns whether a menu came up.
bool menu_pick(int x, int y, int index) {
    PostMessageW(g_main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    PostMessageW(g_main, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
    HWND menu = find_window(L"#32768", nullptr, 3000);
    if (!menu) return false;
    Sleep(100);
    for (int i = 0; i <= index; ++i) {
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        Sleep(50);
    }
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    wait_for([&] { return !IsWindowVisible(menu); }, 3000);
    settle(100);
    return true;
}

std::vector<wstring> split_lines(const wstring& text) {
    std::vector<wstring> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L"\r\n", at);
        if (end == wstring::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The driver's mirror of the list layout: rows from the top of the list,
// categories with their files in list order and their expanded flags.
struct list_model {
    std::vector<category> cats;
    std::vector<int> expanded;
    int scroll = 0;
    int row_top(size_t c) const {
        int y = g_geo.header + g_geo.margin - scroll;
        for (size_t j = 0; j < c; ++j)
            y +=
                g_geo.category_row + (expanded[j] ? g_geo.file_row * int(cats[j].files.size()) : 0);
        return y;
    }
    int file_top(size_t c, size_t k) const {
        return row_top(c) + g_geo.category_row + g_geo.file_row * int(k);
    }
    int find(const wstring& path) const {
        for (size_t c = 0; c < cats.size(); ++c)
            for (const wstring& f : cats[c].files)
                if (f == path) return int(c);
        return -1;
    }
    int file_index(size_t c, const wstring& path) const {
        for (size_t k = 0; k < cats[c].files.size(); ++k)
            if (cats[c].files[k] == path) return int(k);
        return -1;
    }
    void toggle(size_t c) {
        expanded[c] = !expanded[c];
        click(S(100), row_top(c) + S(20));
    }
    void click_file(size_t c, const wstring& path) {
        int k = file_index(c, path);
        if (k < 0) fatal("a planted file is not in its category");
        click(S(300), file_top(c, size_t(k)) + S(13));
    }
    void remove_files(const std::vector<wstring>& gone) {
        for (category& cat : cats)
            for (const wstring& g : gone)
                for (size_t k = 0; k < cat.files.size(); ++k)
                    if (cat.files[k] == g) cat.files.erase(cat.files.begin() + long(k));
    }
};

void resize(int w, int h) {
    SetWindowPos(g_main, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
}

// Reads every category row through its context menu ("copy all paths").
list_model discover() {
    list_model m;
    screen s = capture();
    client_px px{s, g_main};
    int r, b;
    client_size(g_main, &r, &b);
    for (int i = 0;; ++i) {
        int y = g_geo.header + g_geo.margin + g_geo.category_row * i;
        if (y + g_geo.category_row > b - g_geo.footer) break;
        COLORREF bar = px(S(2), y + S(20));
        if (bar != risk_safe && bar != risk_caution && bar != 0x007171F8) break;
        clear_clipboard();
        if (!menu_pick(S(100), y + S(20), 0)) fatal("no context menu on a category row");
        m.cats.push_back({i, split_lines(read_clipboard())});
        m.expanded.push_back(0);
    }
    return m;
}

void close_message_box(HWND box) {
    HWND ok = FindWindowExW(box, nullptr, L"Button", nullptr);
    if (ok)
        PostMessageW(ok, BM_CLICK, 0, 0);
    else
        PostMessageW(box, WM_CLOSE, 0, 0);
    wait_for([&] { return !IsWindow(box); }, 5000);
    settle();
}

int count_children(HWND parent, const wchar_t* cls) {
    int n = 0;
    for (HWND c = FindWindowExW(parent, nullptr, cls, nullptr); c;
         c = FindWindowExW(parent, c, cls, nullptr))
        ++n;
    return n;
}

HWND open_confirm() {
    press(button(1003));
    return find_window(L"WelvoDialogClass", L"确认清理");
}

bool gone(HWND w) {
    return wait_for([&] { return !IsWindow(w); }, 3000);
}

// ------------------------------------------------------------- the plan --

struct plants {
    planted a, b, c;                   // user temp: a and b go to the Recycle Bin
    std::vector<planted> many;         // user temp: enough rows to scroll
    planted inet;                      // INetCache
    planted chrome_default, chrome_p1; // Chrome caches: deleted for good
    planted chrome_gpu;                // Chrome cache, left unchecked
    planted chrome_kept;               // inside the whitelisted folder
    planted chrome_cookie, edge_cookie;
    planted edge_default, edge_p1; // Edge caches: deleted for good
    planted wechat, vscode_cache, vscode_data, prefetch;
    planted protected_wer; // under C:\ProgramData: never listed
    planted held;          // user temp: held open by another process during a clean
    wstring whitelisted;
};

plants plant_all() {
    plants p;
    const wstring temp = expand(L"%TEMP%\\welvo-e2e");
    const wstring local = expand(L"%LOCALAPPDATA%");
    const wstring chrome = local + L"\\Google\\Chrome\\User Data";
    const wstring edge = local + L"\\Microsoft\\Edge\\User Data";
    p.a = plant(temp + L"\\a.tmp", 1000);
    p.b = plant(temp + L"\\b.log", 2072); // with a: 3,072 bytes, "3.0 KB"
    p.c = plant(temp + L"\\sub\\c.tmp", 500);
    p.held = plant(temp + L"\\held.tmp", 700);
    for (int i = 0; i < 40; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\many\\m%02d.tmp", i);
        p.many.push_back(plant(temp + name, 100));
    }
    p.inet = plant(local + L"\\Microsoft\\Windows\\INetCache\\IE\\E2E0001\\page.htm", 3000);
    p.chrome_default = plant(chrome + L"\\Default\\Cache\\Cache_Data\\f_000001", 4096);
    p.chrome_p1 = plant(chrome + L"\\Profile 1\\Code Cache\\js\\index", 2048);
    p.chrome_gpu = plant(chrome + L"\\Default\\GPUCache\\data_1", 1024);
    p.whitelisted = chrome + L"\\Default\\Cache\\Keep";
    p.chrome_kept = plant(p.whitelisted + L"\\kept.bin", 777);
    p.chrome_cookie = plant(chrome + L"\\Default\\Cookies", 5000);
    p.edge_default = plant(edge + L"\\Default\\Cache\\Cache_Data\\e_1", 1500);
    p.edge_p1 = plant(edge + L"\\Profile 1\\GPUCache\\e_2", 2500);
    p.edge_cookie = plant(edge + L"\\Profile 1\\Cookies", 600);
    p.wechat = plant(expand(L"%USERPROFILE%\\Documents\\WeChat Files\\wxid_e2e\\FileStorage\\Cache"
                            L"\\2024-05\\w.dat"),
                     3333);
    p.vscode_cache = plant(expand(L"%APPDATA%\\Code\\Cache\\Cache_Data\\v_1"), 1111);
    p.vscode_data = plant(expand(L"%APPDATA%\\Code\\CachedData\\0123\\v.bin"), 2222);
    p.prefetch = plant(expand(L"%WINDIR%\\Prefetch\\WELVO-E2E.pf"), 800);
    p.protected_wer =
        plant(expand(L"%PROGRAMDATA%\\Microsoft\\Windows\\WER\\ReportQueue\\e2e\\Report.wer"), 900);
    return p;
}

std::vector<const planted*> all_planted(const plants& p) {
    std::vector<const planted*> v{&p.a,
                                  &p.b,
                                  &p.c,
                                  &p.inet,
                                  &p.chrome_default,
                                  &p.chrome_p1,
                                  &p.chrome_gpu,
                                  &p.chrome_kept,
                                  &p.chrome_cookie,
                                  &p.edge_default,
                                  &p.edge_p1,
                                  &p.edge_cookie,
                                  &p.wechat,
                                  &p.vscode_cache,
                                  &p.vscode_data,
                                  &p.prefetch,
                                  &p.protected_wer,
                                  &p.held};
    for (const planted& m : p.many) v.push_back(&m);
    return v;
}

void idle_checks() {
    check_text(text_of(g_main), L"Welvo v1.0.0", "title");
    // run_gui.sh puts icon.ico one directory above the program only.
    const HICON stock = LoadIconW(nullptr, IDI_APPLICATION);
    check(HICON(GetClassLongPtrW(g_main, GCLP_HICON)) != stock &&
              HICON(GetClassLongPtrW(g_main, GCLP_HICONSM)) != stock,
          "icon.ico one directory up used for both icons");
    RECT wr{};
    GetWindowRect(g_main, &wr);
    check(wr.right - wr.left == 900 && wr.bottom - wr.top == 700,
          "900 x 700 window from a large work area");
    check_text(text_of(button(1001)), L"开始扫描", "scan button reads 开始扫描");
    check(IsWindowVisible(button(1001)) && IsWindowEnabled(button(1001)), "scan button enabled");
    check(!IsWindowVisible(button(1002)), "stop button hidden");
    check_text(text_of(button(1003)), L"清理选中项", "clean button reads 清理选中项");
    check(!IsWindowEnabled(button(1003)), "clean button disabled before the first scan");

    screen s = capture();
    client_px px{s, g_main};
    int r, b;
    client_size(g_main, &r, &b);
    check(px(r - 40, 10) == bg_panel, "header band in bg_panel");
    check(px(300, 77) == border, "header line in border at y 77");
    check(px(5, 78) == bg && px(r - 5, b - 107) == bg, "list band in bg");
    check(px(5, b - 106) == border, "footer line in border at B - 106");
    check(px(5, b - 60) == bg_panel, "footer band in bg_panel");
    check(px(5, b - 1) == border_dim, "bottom line in border_dim");
    check(box_state(px, r - 143, b - 89, 15) == 0, "select-all box drawn, unchecked");
    check(count_color(px, RECT{r - 120, b - 100, r - 86, b - 64}, 0x0072605A) > 0,
          "全选 in text_dim with no file");
    check(count_color(px, RECT{20, b - 52, r - 430, b - 14}, 0x0072605A) == 0,
          "no administrator notice (Wine runs as administrator)");
    POINT scan_origin{0, 0};
    ClientToScreen(button(1003), &scan_origin);
    POINT main_origin{0, 0};
    ClientToScreen(g_main, &main_origin);
    check(scan_origin.x - main_origin.x == r - 180 && scan_origin.y - main_origin.y == b - 52,
          "clean button at (R - 180, B - 52)");
    check(px(r - 180 + 3, b - 52 + 19) == disabled_fill, "disabled clean button face");
    check(px(r - 320 + 6, b - 52 + 19) == accent, "scan button face in accent");
}

// Opens the title bar's menu from the keyboard (Alt+Space) and picks its
// last item, "关于 Welvo", the way a person would.
void about_checks() {
    SetForegroundWindow(g_main);
    PostMessageW(g_main, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    HWND menu = find_window(L"#32768", nullptr, 3000);
    if (!check(menu != nullptr, "Alt+Space opens the title bar's menu")) return;
    Sleep(300);
    RECT mr{};
    GetWindowRect(menu, &mr);
    save_shot(g_main, "0-system-menu", &mr);
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0); // from the first item round to the last
    Sleep(100);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    HWND box = find_window(L"#32770", L"关于 Welvo");
    if (!check(box != nullptr, "its last item, 关于 Welvo, opens the about box")) return;
    settle(300);
    const wstring text = message_text(box);
    const wstring head = L"Welvo (Welvo) v1.0.0\n\n一款纯本地运行、安全优先的\nWindows "
                         L"垃圾缓存清理工具。\n\n特性：\n· 不上传任何用户数据\n· "
                         L"无广告、无后台静默清理\n· 只扫描、预览，全部由您确认后再清理\n· "
                         L"高危项默认不勾选\n· 支持移入回收站\n\n";
    check_text(text.substr(0, head.size()), head, "about text: the eleven lines");
    check(text.size() > head.size() && text.find(L'\n', head.size()) == wstring::npos,
          "about text: one closing line");
    check(count_children(box, L"Button") == 1, "about box has one button");
    save_shot(box, "6-about", nullptr);
    close_message_box(box);
}

void wait_scan_done(const char* what) {
    check(wait_for([] { return text_of(button(1001)) == L"重新扫描"; }, 180000), what);
    settle();
}

struct found {
    int temp = -1, inet = -1, chrome = -1, chrome_cookie = -1, edge = -1, edge_cookie = -1,
        wechat = -1, vscode = -1, prefetch = -1;
};

found locate(const list_model& m, const plants& p) {
    found f;
    f.temp = m.find(p.a.path);
    f.inet = m.find(p.inet.path);
    f.chrome = m.find(p.chrome_default.path);
    f.chrome_cookie = m.find(p.chrome_cookie.path);
    f.edge = m.find(p.edge_default.path);
    f.edge_cookie = m.find(p.edge_cookie.path);
    f.wechat = m.find(p.wechat.path);
    f.vscode = m.find(p.vscode_cache.path);
    f.prefetch = m.find(p.prefetch.path);
    return f;
}

void discovery_checks(const list_model& m, const found& f, const plants& p) {
    say("      %d categories listed", int(m.cats.size()));
    check(f.temp >= 0 && m.find(p.b.path) == f.temp && m.find(p.c.path) == f.temp &&
              m.find(p.many[39].path) == f.temp,
          "user temp files listed in one category");
    check(f.inet >= 0, "INetCache file listed");
    check(f.chrome >= 0 && m.find(p.chrome_p1.path) == f.chrome &&
              m.find(p.chrome_gpu.path) == f.chrome,
          "Chrome caches of Default and Profile 1 listed in one category");
    check(f.edge >= 0 && m.find(p.edge_p1.path) == f.edge,
          "Edge caches of Default and Profile 1 listed in one category");
    check(f.chrome_cookie >= 0 && m.cats[size_t(f.chrome_cookie)].files.size() == 1,
          "Chrome cookie file listed in its own category");
    check(f.edge_cookie >= 0, "Edge cookie file listed");
    check(f.wechat >= 0, "WeChat cache under Documents listed");
    check(f.vscode >= 0 && m.find(p.vscode_data.path) == f.vscode, "VS Code caches listed");
    check(f.prefetch >= 0, "Prefetch file listed");
    check(m.find(p.chrome_kept.path) < 0, "whitelisted file not listed");
    check(m.find(p.protected_wer.path) < 0, "protected file not listed");
    check(f.temp < f.inet && f.inet < f.edge && f.edge < f.edge_cookie &&
              f.edge_cookie < f.chrome && f.chrome < f.chrome_cookie &&
              f.chrome_cookie < f.wechat && f.wechat < f.vscode,
          "categories in catalogue order");
    bool none_empty = true;
    for (const category& c : m.cats) none_empty &= !c.files.empty();
    check(none_empty, "no empty category after the scan");
}

void default_check_marks(const list_model& m, const found& f) {
    screen s = capture();
    client_px px{s, g_main};
    int r, b;
    client_size(g_main, &r, &b);
    auto cat_box = [&](int c) { return box_state(px, r - 35, m.row_top(size_t(c)) + 15, 15); };
    auto bar = [&](int c) { return px(2, m.row_top(size_t(c)) + 20); };
    check(cat_box(f.temp) == 1 && cat_box(f.chrome) == 1 && cat_box(f.wechat) == 1 &&
              cat_box(f.vscode) == 1,
          "safe caches start checked");
    check(cat_box(f.chrome_cookie) == 0 && cat_box(f.edge_cookie) == 0,
          "cookie categories start unchecked");
    check(cat_box(f.prefetch) == 0, "caution category starts unchecked");
    check(bar(f.prefetch) == risk_caution && bar(f.temp) == risk_safe,
          "risk bars: caution and safe colours");
    const int y = m.row_top(size_t(f.temp));
    check(px(300, y + 4) == bg_card, "category row in bg_card");
    check(px(2, y + 5) == bg_card && px(2, y + 6) == risk_safe && px(4, y + 20) == bg_card,
          "risk bar at (0, y + 6, 4, y + 40)");
    // ">" reaches down to y + 28 on the left and never right of x 32; "v"
    // reaches x 34 and never below y + 26.
    check(count_color(px, RECT{25, y + 26, 29, y + 30}, 0x00B2A39A) > 0 &&
              count_color(px, RECT{33, y + 17, 37, y + 24}, 0x00B2A39A) == 0,
          "collapsed chevron points right");
}

// Expands user temp at the standard size: the screenshot of a finished scan.
void expanded_checks(list_model& m, const found& f, const plants& p) {
    m.toggle(size_t(f.temp));
    screen s = capture();
    client_px px{s, g_main};
    int r, b;
    client_size(g_main, &r, &b);
    const int y = m.row_top(size_t(f.temp));
    check(count_color(px, RECT{33, y + 17, 37, y + 24}, 0x00B2A39A) > 0 &&
              count_color(px, RECT{24, y + 27, 30, y + 31}, 0x00B2A39A) == 0,
          "expanded chevron points down");
    const int fy = m.file_top(size_t(f.temp), 0);
    check(px(50, fy + 3) == bg_row && px(r - 60, fy + 20) == bg_row, "file row in bg_row");
    check(px(42, fy + 13) == border && px(43, fy + 13) == bg_row, "file row line at x 42");
    check(box_state(px, r - 33, fy + 6, 13) == 1, "file check box at (R - 33, fy + 6), checked");
    const int many = int(m.cats[size_t(f.temp)].files.size());
    const int visible = (b - 106 - (y + 46) + 25) / 26;
    int rows = 0;
    for (int k = 0; k < many && k < visible; ++k)
        rows += px(50, m.file_top(size_t(f.temp), size_t(k)) + 3) == bg_row;
    check(rows == (visible < many ? visible : many), "one file row per file down to the footer");
    check(px(r - 5, 90) == 0x00523A32 || px(r - 5, 82) == 0x00523A32, "scroll thumb at the top");
    save_shot(g_main, "2-scan-expanded");

    // Unchecking one file: its box, the category's and the footer's.
    m.click_file(size_t(f.temp), p.a.path);
    s = capture();
    const int ay = m.file_top(size_t(f.temp), size_t(m.file_index(size_t(f.temp), p.a.path)));
    check(box_state(px, r - 33, ay + 6, 13) == 0, "a click on the path unchecks the file");
    check(box_state(px, r - 35, y + 15, 15) == 0, "category box no longer checked");
    m.click_file(size_t(f.temp), p.a.path);
    s = capture();
    check(box_state(px, r - 33, ay + 6, 13) == 1, "a second click checks it again");

    // Wheel: one notch down moves everything up by 60 pixels.
    const int probe = m.file_top(size_t(f.temp), 5) + 3;
    wheel(-120);
    m.scroll = 60;
    s = capture();
    check(px(42, probe - 60 + 10) == border && px(2, y - 60 + 20) != risk_safe,
          "one wheel notch scrolls 60 pixels");
    check(px(300, 77) == border && px(760, 60) == bg_panel, "header intact while scrolled");
    wheel(-60);
    s = capture();
    check(px(42, probe - 60 + 10) == border, "a partial notch scrolls nothing");
    wheel(120 * 50);
    m.scroll = 0;
    s = capture();
    check(px(2, y + 20) == risk_safe, "scrolling up stops at the top");
    m.toggle(size_t(f.temp));
}

// Tall window: every row fits, so clicks need no scrolling.
void selection_checks(list_model& m, const found& f) {
    int r, b;
    client_size(g_main, &r, &b);
    const size_t chrome = size_t(f.chrome);
    m.toggle(chrome);
    screen s = capture();
    client_px px{s, g_main};
    const int cy = m.row_top(chrome);
    check(box_state(px, r - 35, cy + 15, 15) == 1, "Chrome cache checked");

    // The file row's menu: the full path, then the name alone.
    const wstring first = m.cats[chrome].files[0];
    clear_clipboard();
    check(menu_pick(300, m.file_top(chrome, 0) + 13, 0) && read_clipboard() == first,
          "复制完整路径 copies the file's path");
    clear_clipboard();
    check(menu_pick(300, m.file_top(chrome, 0) + 13, 1) &&
              read_clipboard() == first.substr(first.rfind(L'\\') + 1),
          "复制文件名 copies its name");
    PostMessageW(g_main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 40));
    PostMessageW(g_main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, b - 50));
    check(!find_window(L"#32768", nullptr, 1000), "no menu on the header or the footer");

    click(r - 30, cy + 20); // the category's box: all checked, so none
    s = capture();
    bool none = true;
    for (size_t k = 0; k < m.cats[chrome].files.size(); ++k)
        none &= box_state(px, r - 33, m.file_top(chrome, k) + 6, 13) == 0;
    check(none && box_state(px, r - 35, cy + 15, 15) == 0, "category box unchecks all its files");
    check(px(50, m.file_top(chrome, 0) + 3) == bg_row, "the category box does not collapse");
    click(r - 30, cy + 20);
    s = capture();
    check(box_state(px, r - 35, cy + 15, 15) == 1, "and checks them all again");

    // Footer: select all, then all again (none), invert (all), invert (none).
    click(r - 100, b - 80);
    s = capture();
    check(box_state(px, r - 143, b - 89, 15) == 1 &&
              box_state(px, r - 35, m.row_top(size_t(f.chrome_cookie)) + 15, 15) == 1,
          "全选 checks every file, cookies too");
    click(r - 100, b - 80);
    s = capture();
    check(box_state(px, r - 143, b - 89, 15) == 0 &&
              box_state(px, r - 35, m.row_top(size_t(f.temp)) + 15, 15) == 0,
          "全选 again unchecks every file");
    settle();
    check(!IsWindowEnabled(button(1003)), "clean button disabled with nothing checked");
    click(r - 50, b - 80);
    s = capture();
    check(box_state(px, r - 143, b - 89, 15) == 1, "反选 of nothing checks everything");
    check(IsWindowEnabled(button(1003)), "clean button enabled again");
    click(r - 50, b - 80);
    s = capture();
    check(box_state(px, r - 143, b - 89, 15) == 0 && box_state(px, r - 35, cy + 15, 15) == 0,
          "反选 again unchecks everything");
    m.toggle(chrome);
}

void expect_files(const plants& p, const std::vector<wstring>& removed, const char* what) {
    bool ok = true;
    for (const planted* x : all_planted(p)) {
        bool should = true;
        for (const wstring& g : removed) should &= g != x->path;
        if (exists(x->path) != should) {
            say("      %s: %s", should ? "missing" : "still there", utf8(x->path).c_str());
            ok = false;
        }
    }
    check(ok, what);
}

wstring base_name(const wstring& path) {
    return path.substr(path.rfind(L'\\') + 1);
}

bool in_bin(const wstring& bin, const wstring& path) {
    return exists(bin + L"\\files\\" + base_name(path));
}

void confirm_checks(HWND dlg, const plants& p) {
    settle(300);
    check(!IsWindowEnabled(g_main), "main window disabled under the confirmation");
    RECT rc{};
    GetClientRect(dlg, &rc);
    check(rc.right == 420 && rc.bottom == 178, "confirmation client area 420 x 178");
    RECT dr{}, mr{};
    GetWindowRect(dlg, &dr);
    GetWindowRect(g_main, &mr);
    check(dr.left == mr.left + ((mr.right - mr.left) - (dr.right - dr.left)) / 2 &&
              dr.top == mr.top + ((mr.bottom - mr.top) - (dr.bottom - dr.top)) / 2,
          "confirmation centred on the main window");
    check_text(text_of(GetDlgItem(dlg, 3001)), L"放入垃圾站", "button 3001");
    check_text(text_of(GetDlgItem(dlg, 3002)), L"永久删除", "button 3002");
    check_text(text_of(GetDlgItem(dlg, 2)), L"取消", "button 2");
    screen s = capture();
    client_px px{s, dlg};
    check(px(5, 5) == bg && px(72, 118) == bg, "dialog background in bg");
    check(px(80, 136) == accent, "放入垃圾站 in the primary colour");
    check(px(198, 136) == danger_fill, "永久删除 in the danger colour");
    check(px(315, 136) == bg_card && px(350, 119) == border, "取消 secondary, bordered");
    (void)p;
    // As a screen reader gets it: a dialog whose question is its description,
    // its buttons named.
    acc_ptr a;
    a.p = acc_of_window(dlg);
    if (!check(a.p != nullptr, "the confirmation hands out its accessible object")) return;
    BSTR d = nullptr;
    a.p->get_accDescription(child_var(CHILDID_SELF), &d);
    const wstring description = d ? d : L"";
    SysFreeString(d);
    say("      described as: \"%s\"", utf8(description).c_str());
    check(acc_long(a.p, CHILDID_SELF, true) == ROLE_SYSTEM_DIALOG &&
              description.find(L"个文件") != wstring::npos,
          "a dialog described by its question");
    LONG n = 0;
    a.p->get_accChildCount(&n);
    std::vector<wstring> buttons, texts;
    for (LONG i = 1; i <= n; ++i) {
        const LONG role = acc_long(a.p, i, true);
        if (role == ROLE_SYSTEM_PUSHBUTTON) buttons.push_back(acc_name(a.p, i));
        if (role == ROLE_SYSTEM_STATICTEXT) texts.push_back(acc_name(a.p, i));
    }
    check(buttons == std::vector<wstring>{L"放入垃圾站", L"永久删除", L"取消"},
          "its buttons named 放入垃圾站, 永久删除, 取消");
    check(texts.size() >= 2 && texts[0] == L"确认清理" && texts[1] == description,
          "its title and question as texts");
}

void recycle_clean(list_model& m, const found& f, const plants& p, const wstring& bin) {
    const size_t temp = size_t(f.temp);
    m.toggle(temp);
    m.click_file(temp, p.a.path);
    m.click_file(temp, p.b.path);
    m.toggle(temp);
    settle();
    check(IsWindowEnabled(button(1003)), "clean button enabled with two files checked");

    resize(900, 700);
    HWND dlg = open_confirm();
    if (!check(dlg != nullptr, "清理选中项 opens the confirmation")) return;
    confirm_checks(dlg, p);
    save_shot(g_main, "3-confirm");

    PostMessageW(dlg, WM_KEYDOWN, VK_RETURN, 0);
    settle(400);
    check(IsWindow(dlg) != 0, "Enter does nothing");
    PostMessageW(dlg, WM_KEYDOWN, VK_ESCAPE, 0);
    check(gone(dlg), "Escape closes the confirmation");
    settle();
    check(IsWindowEnabled(g_main) && GetForegroundWindow() == g_main,
          "main window enabled and in front after Escape");
    expect_files(p, {}, "Escape removed nothing");

    dlg = open_confirm();
    PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    check(gone(dlg), "the close box closes the confirmation");
    dlg = open_confirm();
    press(GetDlgItem(dlg, 2));
    check(gone(dlg), "取消 closes the confirmation");
    settle();
    expect_files(p, {}, "cancelling removed nothing");

    dlg = open_confirm();
    press(GetDlgItem(dlg, 3001));
    HWND done = find_window(L"#32770", L"Welvo", 60000);
    if (!check(done != nullptr, "completion message after 放入垃圾站")) return;
    settle(300);
    check_text(message_text(done), L"清理完成：2 个文件，释放 3.0 KB。", "completion text");
    RECT box_rect{};
    GetWindowRect(done, &box_rect);
    save_shot(g_main, "5-done", &box_rect);
    close_message_box(done);
    expect_files(p, {p.a.path, p.b.path}, "exactly the two checked files removed");
    check(in_bin(bin, p.a.path) && in_bin(bin, p.b.path), "both are in the Recycle Bin");
    check_text(text_of(button(1001)), L"重新扫描", "scan button back to 重新扫描");
    check(IsWindowEnabled(button(1001)) && !IsWindowEnabled(button(1003)),
          "scan enabled, clean disabled: the checked files left the list");
    m.remove_files({p.a.path, p.b.path});
}

void permanent_clean(list_model& m, const found& f, const plants& p, const wstring& bin) {
    resize(900, 1000);
    int r, b;
    client_size(g_main, &r, &b);
    const size_t chrome = size_t(f.chrome), edge = size_t(f.edge);
    screen s = capture();
    client_px px{s, g_main};
    check(box_state(px, r - 143, b - 89, 15) == 0, "nothing checked after the clean");
    m.toggle(chrome);
    m.click_file(chrome, p.chrome_default.path);
    m.click_file(chrome, p.chrome_p1.path);
    m.toggle(chrome);
    click(r - 30, m.row_top(edge) + 20); // both Edge cache files
    HWND dlg = open_confirm();
    if (!check(dlg != nullptr, "confirmation for the permanent clean")) return;
    press(GetDlgItem(dlg, 3002));
    HWND done = find_window(L"#32770", L"Welvo", 60000);
    if (!check(done != nullptr, "completion message after 永久删除")) return;
    check_text(message_text(done), L"清理完成：4 个文件，释放 9.9 KB。", "completion text");
    close_message_box(done);
    const std::vector<wstring> removed{
        p.a.path,      p.b.path, p.chrome_default.path, p.chrome_p1.path, p.edge_default.path,
        p.edge_p1.path};
    expect_files(p, removed, "exactly the checked files removed");
    check(!in_bin(bin, p.chrome_default.path) && !in_bin(bin, p.edge_p1.path),
          "deleted for good: not in the Recycle Bin");
    m.remove_files(removed);

    // The emptied Edge category stays, collapsed, and ignores its box.
    s = capture();
    const int ey = m.row_top(edge);
    check(px(2, ey + 20) == risk_safe, "emptied category still listed");
    click(r - 30, ey + 20);
    s = capture();
    check(box_state(px, r - 35, ey + 15, 15) == 0 && px(50, ey + 46 + 3) != bg_row,
          "its box does nothing and it stays collapsed");
}

// A new scan, paused at once so that it is certainly still running.
// Starts a scan and pauses it: both clicks are queued together, so the
// pause lands before the scan can end. Once in a while under Wine the pair
// does not leave the scan paused; the label it left is said and the pair is
// tried again, so that a pause that never works still fails.
void start_paused_scan(const char* what) {
    auto paused = [] { return text_of(button(1001)) == L"继续扫描"; };
    bool ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        if (attempt) {
            say("      attempt %d left the scan button reading \"%s\"", attempt,
                utf8(text_of(button(1001))).c_str());
            if (text_of(button(1001)) != L"重新扫描") press(button(1002)); // stop
            wait_for([] { return text_of(button(1001)) == L"重新扫描"; }, 10000);
        }
        press(button(1001));
        press(button(1001));
        ok = wait_for(paused, 10000);
    }
    check(ok, what);
    settle();
}

void stale_event_and_stop() {
    start_paused_scan("scan button reads 继续扫描 when paused");
    check(IsWindowVisible(button(1002)) && text_of(button(1002)) == L"停止扫描",
          "stop button shown while scanning");
    check(!IsWindowEnabled(button(1003)), "clean button disabled while scanning");
    // Events of the first run, arriving late: they must not end this one.
    PostMessageW(g_main, WM_USER + 100, 3, 1);
    PostMessageW(g_main, WM_USER + 100, 4, 1);
    settle(300);
    check(text_of(button(1001)) == L"继续扫描" && IsWindowVisible(button(1002)),
          "a stale end-of-scan event leaves the running scan alone");
    save_shot(g_main, "7-paused");

    // While a scan runs the whitelist is not to be edited.
    PostMessageW(g_main, WM_SYSCOMMAND, 0x0100, 0);
    check(!find_window(L"WelvoDialogClass", L"Welvo - 设置", 1000),
          "no settings dialog while a scan runs");

    press(button(1002));
    settle();
    check(text_of(button(1001)) == L"重新扫描" && !IsWindowVisible(button(1002)),
          "stop during a pause: 重新扫描 at once, stop button hidden");
}

void unreadable_settings(const wstring& ini, const std::string& spoilt, const std::string& shot);

// A whitelist file that cannot be read whole may lack what the user wants
// kept: the scan still runs, the clean is refused and says why, and the
// settings dialog changes nothing in it.
void unreadable_whitelist(const wstring& ini, const char* shot) {
    HANDLE h =
        CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string saved(65536, '\0');
    DWORD got = 0;
    const bool read =
        h != INVALID_HANDLE_VALUE && ReadFile(h, saved.data(), DWORD(saved.size()), &got, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!check(read, "welvo.ini read before it is spoilt")) return;
    saved.resize(got);
    const auto write = [&](const std::string& bytes) {
        HANDLE w = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        const bool ok = w != INVALID_HANDLE_VALUE &&
                        WriteFile(w, bytes.data(), DWORD(bytes.size()), &put, nullptr) &&
                        put == bytes.size();
        if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
        return ok;
    };
    // A UTF-16 mark followed by half a character.
    const std::string spoilt("\xFF\xFE\x41", 3);
    if (!check(write(spoilt), "welvo.ini spoilt")) return;
    press(button(ID_BTN_SCAN));
    wait_scan_done("a scan with an unreadable whitelist file ends");
    press(button(ID_BTN_CLEAN));
    HWND box = find_window(L"#32770", L"Welvo", 5000);
    if (check(box != nullptr, "the clean is refused with a message")) {
        const wstring said = message_text(box);
        check(said.find(L"不是 Welvo 能读取的文本") != wstring::npos &&
                  said.find(L"另存为文本") != wstring::npos,
              "the message says the file could not be read and how to put it right");
        check(!find_window(WV_DIALOG_CLASS, WV_CONFIRM_TITLE, 300), "and no confirmation opens");
        wait_for([&] { return IsWindowVisible(box) != 0; }, 3000);
        settle(300);
        RECT box_rect{};
        GetWindowRect(box, &box_rect);
        save_shot(g_main, shot, &box_rect);
        PostMessageW(box, WM_CLOSE, 0, 0);
        check(gone(box), "the message closes");
    }
    unreadable_settings(ini, spoilt, std::string(shot) + "-settings");
    check(write(saved), "welvo.ini put back");
    // The window reads the whitelist again when a scan starts.
    press(button(ID_BTN_SCAN));
    wait_scan_done("a scan with the whitelist put back ends");
}

void close_during_scan() {
    start_paused_scan("a third scan, paused");
    const DWORD start = GetTickCount();
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    const DWORD wait = WaitForSingleObject(g_proc.hProcess, 10000);
    const DWORD spent = GetTickCount() - start;
    say("      closed during a paused scan in %lu ms", spent);
    check(wait == WAIT_OBJECT_0 && spent < 4000, "closing during a scan returns promptly");
    DWORD code = 1;
    GetExitCodeProcess(g_proc.hProcess, &code);
    check(code == 0, "exit code 0");
}

// ------------------------------------------------------------- the keys --

// A key pressed and released as the keyboard would, to the window in front.
void key_event(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    switch (vk) {
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_APPS:
            in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
            break;
    }
    SendInput(1, &in, sizeof in);
}

void tap(WORD vk, WORD modifier = 0) {
    if (modifier) key_event(modifier, false);
    key_event(vk, false);
    key_event(vk, true);
    if (modifier) key_event(modifier, true);
    Sleep(60);
    settle(40);
}

// The window of w's thread that has the keyboard focus.
HWND focus_in(HWND w) {
    GUITHREADINFO gti{};
    gti.cbSize = sizeof gti;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &gti)) return nullptr;
    return gti.hwndFocus;
}

// Tab until the list (the main window itself) has the focus.
bool tab_to_list() {
    for (int i = 0; i < 6 && focus_in(g_main) != g_main; ++i) tap(VK_TAB);
    return focus_in(g_main) == g_main;
}

wv_rect wv_from(const RECT& r) {
    return wv_rect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

// The rows from the top and bottom of pixels of one colour in r: the height
// of the glyphs drawn in it.
int glyph_height(const client_px& px, const wv_rect& r, COLORREF c) {
    int top = -1, bottom = -1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (px(x, y) == c) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// Pixels of a colour along the top edge of a row: the keyboard's focus mark.
bool focus_mark_at(const client_px& px, int y) {
    int r, b;
    client_size(g_main, &r, &b);
    return count_color(px, RECT{S(50), y, S(300), y + g_geo.focus_line}, accent) ==
           (S(300) - S(50)) * g_geo.focus_line;
}

// -------------------------------------------------- a file that is in use --

struct held_process {
    PROCESS_INFORMATION pi{};
    HANDLE release = nullptr;
};

// Starts hold_file.exe on the path and waits until it has the file open.
bool hold(const wstring& exe, const wstring& path, held_process* h) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"WelvoE2EHeldReady");
    h->release = CreateEventW(nullptr, TRUE, FALSE, L"WelvoE2EHeldRelease");
    ResetEvent(h->release);
    wstring cmd = L"\"" + exe + L"\" \"" + path + L"\" WelvoE2EHeldReady WelvoE2EHeldRelease";
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &h->pi)) {
        CloseHandle(ready);
        return false;
    }
    HANDLE both[2] = {ready, h->pi.hProcess};
    const DWORD w = WaitForMultipleObjects(2, both, FALSE, 15000);
    CloseHandle(ready);
    return w == WAIT_OBJECT_0;
}

void let_go(held_process* h) {
    if (h->release) SetEvent(h->release);
    if (h->pi.hProcess) {
        WaitForSingleObject(h->pi.hProcess, 10000);
        CloseHandle(h->pi.hProcess);
        CloseHandle(h->pi.hThread);
    }
    if (h->release) CloseHandle(h->release);
    *h = held_process{};
}

wstring shot_name(const char* prefix, const char* name) {
    return wstring(prefix, prefix + std::strlen(prefix)) + wstring(name, name + std::strlen(name));
}

void save_shot(HWND hwnd, const wstring& name, const RECT* extra = nullptr) {
    save_shot(hwnd, utf8(name).c_str(), extra);
}

// With nothing checked, checks held.tmp and m00.tmp and cleans them to the
// Recycle Bin while another process holds held.tmp open: m00.tmp goes,
// held.tmp stays in the list, unchecked, red, with its reason, and the
// message says so.
void held_file_clean(list_model& m, const found& f, const plants& p, const wstring& hold_exe,
                     const char* prefix) {
    int r, b;
    client_size(g_main, &r, &b);
    const wv_frame_parts fr = wv_frame_layout(g_geo, r, b);
    const int zx = (fr.select_zone.left + fr.select_zone.right) / 2, zy = b - S(80);
    click(zx, zy); // all if some were unchecked, none if all were
    {
        screen s = capture();
        if (box_state(client_px{s, g_main}, fr.select_box) == 1) click(zx, zy);
    }
    settle();
    check(!IsWindowEnabled(button(1003)), "nothing checked before the clean of a file in use");
    const size_t temp = size_t(f.temp);
    if (!m.expanded[temp]) m.toggle(temp);
    m.click_file(temp, p.held.path);
    m.click_file(temp, p.many[0].path);
    settle();

    held_process h;
    if (!check(hold(hold_exe, p.held.path, &h), "another process holds held.tmp open")) {
        let_go(&h);
        return;
    }
    HWND dlg = open_confirm();
    if (!check(dlg != nullptr, "confirmation for the clean of a file in use")) {
        let_go(&h);
        return;
    }
    settle(300);
    const wv_confirm_geometry cg = wv_confirm_layout(g_geo.s, g_geo.s(420));
    RECT rc{};
    GetClientRect(dlg, &rc);
    check(rc.right == cg.client_w && rc.bottom == cg.client_h, "confirmation client area scaled");
    RECT br{};
    GetWindowRect(GetDlgItem(dlg, 3002), &br);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&br), 2);
    check(br.left == cg.remove.left && br.top == cg.remove.top && br.right == cg.remove.right &&
              br.bottom == cg.remove.bottom,
          "永久删除 at its scaled place");
    {
        screen s = capture();
        client_px px{s, dlg};
        check(px((cg.recycle.left + cg.recycle.right) / 2, cg.recycle.top + S(4)) == accent &&
                  px(cg.remove.left + S(8), (cg.remove.top + cg.remove.bottom) / 2) == danger_fill,
              "confirmation buttons drawn at their scaled places");
        check(glyph_height(px, cg.title, 0x00EFE6E4) >= cg.title_font / 2,
              "confirmation title in its scaled font");
    }
    save_shot(g_main, shot_name(prefix, "confirm"));
    press(GetDlgItem(dlg, 3001));
    HWND done = find_window(L"#32770", L"Welvo", 60000);
    if (!check(done != nullptr, "completion message after cleaning a file in use")) {
        let_go(&h);
        return;
    }
    settle(300);
    check_text(message_text(done),
               L"清理完成：1 个文件，释放 100 B。\n1 个文件未能删除，已保留在列表中并标为红色。",
               "completion text says one file could not be removed");
    RECT box_rect{};
    GetWindowRect(done, &box_rect);
    save_shot(g_main, shot_name(prefix, "held-done"), &box_rect);
    close_message_box(done);
    check(exists(p.held.path) && !exists(p.many[0].path),
          "the held file is still there, m00.tmp gone");
    m.remove_files({p.many[0].path});

    const int k = m.file_index(temp, p.held.path);
    const int y = m.file_top(temp, size_t(k));
    const wv_file_parts fp = wv_file_layout(g_geo, r, y);
    screen s = capture();
    client_px px{s, g_main};
    check(count_color(px, RECT{fp.path.left, fp.path.top, fp.path.right, fp.path.bottom},
                      danger_fill) > 10 &&
              count_color(px, RECT{fp.size.left, fp.size.top, fp.size.right, fp.size.bottom},
                          danger_fill) > 10,
          "held.tmp drawn red, with its reason where the size was");
    check(box_state(px, fp.box) == 0, "held.tmp stays unchecked");
    check(!IsWindowEnabled(button(1003)), "nothing left checked: clean disabled");
    save_shot(g_main, shot_name(prefix, "held-red"));

    // Its menu says why: the fifth item, after the separator.
    check(menu_pick(S(300), y + S(13), 3), "the red row's menu opens");
    HWND why = find_window(L"#32770", L"Welvo", 5000);
    if (check(why != nullptr, "为什么未删除 explains it")) {
        settle(200);
        const wstring text = message_text(why);
        const wstring head = p.held.path + L"\n\n文件正被其他程序使用。";
        check(text.compare(0, head.size(), head) == 0 &&
                  text.find(L"（系统错误 32：") != wstring::npos,
              "the reason: in use by another program, with the system's own text");
        if (text.compare(0, head.size(), head) != 0) say("      got \"%s\"", utf8(text).c_str());
        RECT why_rect{};
        GetWindowRect(why, &why_rect);
        save_shot(g_main, shot_name(prefix, "held-why"), &why_rect);
        close_message_box(why);
    }
    let_go(&h);
}

// Scan, check, clean and confirm with the keyboard alone: F5, Ctrl+A, Space
// on every category (all off), Space on the INetCache category, Tab to
// the clean button, Enter, Tab, Enter, and Enter on the message.
void keyboard_only(const plants& p, const wstring& bin) {
    SetForegroundWindow(g_main);
    settle();
    tap(VK_F5);
    wait_scan_done("F5 scans: the scan button reads 重新扫描 afterwards");
    list_model m = discover(); // read through the menus: the driver's own view
    const found f = locate(m, p);
    if (f.inet < 0) {
        check(false, "INetCache listed after the keyboard's scan");
        return;
    }
    SetForegroundWindow(g_main);
    settle();
    check(tab_to_list(), "Tab reaches the list");
    int r, b;
    client_size(g_main, &r, &b);
    const wv_frame_parts fr = wv_frame_layout(g_geo, r, b);
    tap('A', VK_CONTROL);
    screen s = capture();
    client_px px{s, g_main};
    check(box_state(px, fr.select_box) == 1, "Ctrl+A checks every file");
    tap(VK_HOME);
    for (size_t i = 0; i < m.cats.size(); ++i) {
        tap(VK_SPACE);
        tap(VK_DOWN);
    }
    tap(VK_HOME);
    settle();
    s = capture();
    check(box_state(px, fr.select_box) == 0 && !IsWindowEnabled(button(1003)),
          "Space on each category row unchecks its files");
    check(focus_mark_at(px, m.row_top(0)), "Home: the focus mark on the first row");
    for (int i = 0; i < f.inet; ++i) tap(VK_DOWN);
    tap(VK_SPACE);
    s = capture();
    const int iy = m.row_top(size_t(f.inet));
    check(box_state(px, wv_category_layout(g_geo, r, iy).box) == 1 && IsWindowEnabled(button(1003)),
          "Space on the INetCache row checks its file");
    check(focus_mark_at(px, iy), "the focus mark follows the keys");
    save_shot(g_main, "9-keyboard-list");

    // The row's menu from the keyboard: the menu key, then Shift+F10.
    clear_clipboard();
    tap(VK_APPS);
    HWND menu = find_window(L"#32768", nullptr, 3000);
    if (check(menu != nullptr, "the context-menu key opens the focused row's menu")) {
        tap(VK_DOWN);
        tap(VK_RETURN);
        wait_for([&] { return !IsWindowVisible(menu); }, 3000);
        settle();
        check_text(read_clipboard(), p.inet.path + L"\r\n", "its item copies the category's path");
    }
    tap(VK_F10, VK_SHIFT);
    menu = find_window(L"#32768", nullptr, 3000);
    if (check(menu != nullptr, "Shift+F10 opens it too")) {
        tap(VK_ESCAPE);
        check(wait_for([&] { return !IsWindowVisible(menu); }, 3000), "Escape closes the menu");
        settle();
    }

    tap(VK_TAB);
    tap(VK_TAB);
    check(focus_in(g_main) == button(1003), "Tab, Tab: the clean button has the focus");
    s = capture();
    {
        RECT cr{};
        GetWindowRect(button(1003), &cr);
        MapWindowPoints(nullptr, g_main, reinterpret_cast<POINT*>(&cr), 2);
        check(count_color(px, RECT{cr.left + 2, cr.top + 8, cr.left + 8, cr.bottom - 8},
                          0x00EFE6E4) > 0,
              "the clean button shows the focus ring");
    }
    save_shot(g_main, "10-keyboard-button");
    tap(VK_RETURN);
    HWND dlg = find_window(L"WelvoDialogClass", L"确认清理");
    if (!check(dlg != nullptr, "Enter on the clean button opens the confirmation")) return;
    settle(300);
    const HWND first = focus_in(dlg);
    check(first != GetDlgItem(dlg, 3001) && first != GetDlgItem(dlg, 3002) &&
              first != GetDlgItem(dlg, 2),
          "no button of the confirmation has the focus at first");
    tap(VK_RETURN);
    settle(300);
    check(IsWindow(dlg) != 0, "Enter with no button focused does nothing");
    tap(VK_TAB);
    check(focus_in(dlg) == GetDlgItem(dlg, 3001), "Tab: 放入垃圾站 has the focus");
    settle(200);
    save_shot(dlg, "11-keyboard-confirm");
    tap(VK_RETURN);
    HWND done = find_window(L"#32770", L"Welvo", 60000);
    if (!check(done != nullptr, "Enter on 放入垃圾站 cleans")) return;
    settle(300);
    check_text(message_text(done), L"清理完成：1 个文件，释放 2.9 KB。", "completion text");
    SetForegroundWindow(done);
    tap(VK_RETURN);
    check(gone(done), "Enter closes the completion message");
    settle();
    check(!exists(p.inet.path) && in_bin(bin, p.inet.path),
          "the one checked file went to the Recycle Bin");
}

// ------------------------------------------------------- the settings --

constexpr COLORREF text_color = 0x00EFE6E4, text_muted = 0x00B2A39A, text_dim = 0x0072605A;

HWND open_settings(int ms = 5000) {
    PostMessageW(g_main, WM_SYSCOMMAND, 0x0100, 0);
    HWND dlg = find_window(L"WelvoDialogClass", L"Welvo - 设置", ms);
    if (dlg) settle(300);
    return dlg;
}

// A control's rectangle in its dialog's client area.
RECT control_rect(HWND dlg, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, id), &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool same_rect(const RECT& r, const wv_rect& w) {
    return r.left == w.left && r.top == w.top && r.right == w.right && r.bottom == w.bottom;
}

bool is_checked(HWND dlg, int id) {
    return SendMessageW(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The settings dialog over a settings file it cannot read: the list says
// so, and a change (a path to add, a scan option) is refused with a message
// that says how to put the file right; the file stays byte for byte.
void unreadable_settings(const wstring& ini, const std::string& spoilt, const std::string& shot) {
    HWND dlg = open_settings();
    if (!check(dlg != nullptr, "the settings dialog opens over an unreadable file")) return;
    const auto refusal = [&](int id, const char* what) {
        press(GetDlgItem(dlg, id));
        HWND box = find_window(L"#32770", L"Welvo", 5000);
        if (!check(box != nullptr && GetWindow(box, GW_OWNER) == dlg, what)) return HWND{};
        const wstring said = message_text(box);
        check(said.find(L"另存为文本") != wstring::npos &&
                  said.find(L"有意删除这个文件") != wstring::npos &&
                  said.find(L"这次的改动没有保存") != wstring::npos,
              "the refusal says how to put the file right and that nothing was saved");
        return box;
    };
    if (HWND box = refusal(ID_SETTINGS_ADD, "新增路径 is refused with a message")) {
        wait_for([&] { return IsWindowVisible(box) != 0; }, 3000);
        settle(300);
        RECT box_rect{};
        GetWindowRect(box, &box_rect);
        save_shot(dlg, shot.c_str(), &box_rect);
        PostMessageW(box, WM_CLOSE, 0, 0);
        check(gone(box), "the refusal closes");
    }
    check(!FindWindowW(L"#32770", L"浏览文件夹"), "no folder browser opened");
    const bool docker = is_checked(dlg, ID_SETTINGS_SCAN_DOCKER);
    if (HWND box = refusal(ID_SETTINGS_SCAN_DOCKER, "a scan option is refused with a message")) {
        PostMessageW(box, WM_CLOSE, 0, 0);
        check(gone(box), "the refusal closes");
        settle();
        check(is_checked(dlg, ID_SETTINGS_SCAN_DOCKER) == docker, "the option shows as it was");
    }
    HANDLE h =
        CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string now(64, '\0');
    DWORD got = 0;
    if (h != INVALID_HANDLE_VALUE) {
        ReadFile(h, now.data(), DWORD(now.size()), &got, nullptr);
        CloseHandle(h);
    }
    now.resize(got);
    check(now == spoilt, "welvo.ini is left byte for byte as it was");
    PostMessageW(dlg, WM_CLOSE, 0, 0);
    check(gone(dlg), "settings dialog closed");
    settle();
}

// The whitelist as welvo.ini holds it, in the file's order.
std::vector<wstring> ini_entries(const wstring& ini) {
    std::vector<wchar_t> buf(65536);
    const DWORD n =
        GetPrivateProfileSectionW(L"WHITELIST", buf.data(), DWORD(buf.size()), ini.c_str());
    std::vector<wstring> entries;
    for (const wchar_t* line = buf.data(); line < buf.data() + n && *line;
         line += wcslen(line) + 1) {
        const wchar_t* eq = wcschr(line, L'=');
        if (eq) entries.emplace_back(eq + 1);
    }
    return entries;
}

wstring ini_option(const wstring& ini, const wchar_t* key) {
    wchar_t v[64] = {};
    GetPrivateProfileStringW(L"OPTIONS", key, L"(none)", v, 64, ini.c_str());
    return v;
}

// The settings' whitelist as its control lays it out: one column of n rows
// without a title row, in the control's client area.
wv_table_geometry list_rows(HWND list, uint32_t n) {
    static const wv_table_column column[] = {{u"", 0, 0, 0, 0, 1}};
    wv_table t{};
    t.columns = column;
    t.column_count = 1;
    t.no_header = 1;
    t.row_count = n;
    RECT rc{};
    GetClientRect(list, &rc);
    return wv_table_layout(&t, wv_rect{0, 0, rc.right, rc.bottom}, g_geo.s);
}

// The rightmost column of r holding a pixel of colour c, or -1.
int rightmost(const client_px& px, RECT r, COLORREF c) {
    for (int x = r.right - 1; x >= r.left; --x)
        for (int y = r.top; y < r.bottom; ++y)
            if (px(x, y) == c) return x;
    return -1;
}

// The pointer moved to a point of the screen the way a mouse moves it, in
// two steps, so that the window under it sees the move.
void mouse_to(int x, int y) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    for (int d : {3, 0}) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dx = (x - d) * 65535 / (w - 1);
        in.mi.dy = (y - d) * 65535 / (h - 1);
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        SendInput(1, &in, sizeof in);
        Sleep(60);
    }
}

// Everything of the dialog inside its client area, and each toggle's label
// whole with room to spare after it.
void settings_inside(HWND dlg, const char* at) {
    const wv_settings_geometry g = wv_settings_layout(g_geo.s);
    RECT client{};
    GetClientRect(dlg, &client);
    screen s = capture();
    client_px px{s, dlg};
    bool inside = true, whole = true;
    for (int id : {WV_SETTINGS_LIST, 1001, 1002, 1003, 1004, 101, 102, 201, 202, 2}) {
        const RECT r = control_rect(dlg, id);
        inside &= r.left > 0 && r.top > 0 && r.right < client.right && r.bottom < client.bottom;
        if (id >= 101 && id <= 202) {
            const int right = rightmost(px, r, text_color);
            whole &= right > r.left + g.toggle_box && right < r.right - S(40);
        }
    }
    check(inside, (std::string("every control inside the dialog ") + at).c_str());
    check(whole, (std::string("each option's label whole, with room after it ") + at).c_str());
}

SIZE g_settings_outer96{}; // the dialog's outer size at 96 DPI, as first opened

// The settings dialog as a user meets it: the whitelist read afresh when it
// opens, selected and edited with the mouse and the keys, a long entry
// readable, the options kept in welvo.ini, everything inside the window,
// Tab, the arrows, Space, the access keys and Escape.
// The settings dialog as a screen reader gets it: the toggles as the radio
// buttons and check boxes they are, with their marks.
void settings_read_by_a_reader(HWND dlg) {
    acc_ptr a;
    a.p = acc_of_window(dlg);
    if (!check(a.p != nullptr, "the settings dialog is readable")) return;
    LONG n = 0;
    a.p->get_accChildCount(&n);
    int radios = 0, radios_checked = 0, boxes = 0, buttons = 0;
    for (LONG i = 1; i <= n; ++i) {
        const LONG role = acc_long(a.p, i, true);
        const bool checked = (acc_long(a.p, i, false) & STATE_SYSTEM_CHECKED) != 0;
        radios += role == ROLE_SYSTEM_RADIOBUTTON;
        radios_checked += role == ROLE_SYSTEM_RADIOBUTTON && checked;
        boxes += role == ROLE_SYSTEM_CHECKBUTTON && acc_name(a.p, i).find(L"扫描") == 0;
        buttons += role == ROLE_SYSTEM_PUSHBUTTON;
    }
    say("      read: %d radio buttons (%d checked), %d check boxes, %d push buttons", radios,
        radios_checked, boxes, buttons);
    check(radios == 2 && radios_checked == 1 && boxes == 2 && buttons >= 5,
          "its toggles read as two radio buttons (one chosen) and two check boxes");
}

void settings_checks(const plants& p, const wstring& ini) {
    // Entries another program adds while the window is open.
    const wstring long_entry = L"D:\\Projects\\2024\\Customer Reports\\Quarterly Summaries\\"
                               L"Final Versions\\Approved by the board\\report-final-v3.docx";
    std::vector<wstring> entries{p.whitelisted, long_entry};
    for (int i = 2; i < 13; ++i) entries.push_back(L"D:\\Keep\\" + std::to_wstring(i));
    for (size_t i = 1; i < entries.size(); ++i)
        WritePrivateProfileStringW(L"WHITELIST", (L"path" + std::to_wstring(i)).c_str(),
                                   entries[i].c_str(), ini.c_str());

    HWND dlg = open_settings();
    if (!check(dlg != nullptr, "设置… in the system menu opens the settings dialog")) return;
    check(!IsWindowEnabled(g_main), "main window disabled under the settings dialog");
    const wv_settings_geometry g = wv_settings_layout(g_geo.s);
    RECT wr{}, mr{}, cr{};
    GetWindowRect(dlg, &wr);
    GetWindowRect(g_main, &mr);
    GetClientRect(dlg, &cr);
    g_settings_outer96 = SIZE{wr.right - wr.left, wr.bottom - wr.top};
    check(cr.right == g.client_w && cr.bottom == g.client_h,
          "settings dialog's client area 480 x 718");
    const wv_rect parent = wv_from(mr);
    const wv_point at =
        wv_settings_position(&parent, wr.right - wr.left, wr.bottom - wr.top, g_geo.s);
    check(wr.left == at.x && wr.top == at.y, "settings dialog placed over the parent");
    settings_read_by_a_reader(dlg);
    const struct {
        int id;
        const wchar_t* text;
    } controls[] = {{1001, L"新增路径(&A)"},
                    {1002, L"删除所选项(&D)"},
                    {1003, L"导出(&E)"},
                    {1004, L"导入(&I)"},
                    {101, L"移入回收站（推荐）(&R)"},
                    {102, L"直接删除（不推荐）(&P)"},
                    {201, L"扫描 Docker 缓存（高危）(&K)"},
                    {202, L"扫描 npm/pip 包缓存（谨慎）(&N)"},
                    {2, L"关闭(&C)"}};
    bool all = true, placed = true;
    for (const auto& c : controls) {
        all &= text_of(GetDlgItem(dlg, c.id)) == c.text;
        placed &= same_rect(control_rect(dlg, c.id), wv_settings_control(g_geo.s, c.id));
    }
    check(all, "settings controls with their labels and access keys");
    check(placed, "settings controls at their designed places");
    check(is_checked(dlg, 101) && !is_checked(dlg, 102) && !is_checked(dlg, 201) &&
              !is_checked(dlg, 202),
          "no options stored: 移入回收站（推荐） chosen, both scan options clear");
    HWND list = GetDlgItem(dlg, WV_SETTINGS_LIST);
    check(list && focus_in(dlg) == list, "the whitelist has the keys at first");

    const wv_table_geometry tg = list_rows(list, uint32_t(entries.size()));
    {
        screen s = capture();
        client_px px{s, dlg}, lx{s, list};
        check(px(5, 5) == bg, "dialog background in bg");
        check(px(g.list.left, (g.list.top + g.list.bottom) / 2) == border,
              "the list framed in border");
        check(lx(S(3), tg.row_h / 2) == bg_row && lx(S(3), tg.row_h + tg.row_h / 2) == bg_row_alt,
              "its rows in bg_row and bg_row_alt");
        check(tg.show_bar, "thirteen entries: the list scrolls");
        check(px((g.mode_card.left + g.mode_card.right) / 2, g.mode_card.bottom - S(4)) ==
                      bg_card &&
                  px((g.scan_card.left + g.scan_card.right) / 2, g.scan_card.bottom - S(4)) ==
                      bg_card,
              "the options on cards in bg_card");
        auto dot = [&](int id) {
            const RECT r = control_rect(dlg, id);
            return px(r.left + g.toggle_box / 2, (r.top + r.bottom) / 2);
        };
        check(dot(101) == accent && dot(102) == bg_card,
              "the chosen radio button dotted in accent");
        auto box = [&](int id) {
            const RECT r = control_rect(dlg, id);
            return box_state(px, r.left, (r.top + r.bottom - g.toggle_box) / 2, g.toggle_box);
        };
        check(box(201) == 0 && box(202) == 0, "both check boxes drawn, clear");
    }
    settings_inside(dlg, "at 96 DPI");
    save_shot(dlg, "4-settings");

    // A long entry is cut in the middle; resting the mouse on it shows it
    // whole. A short one shows nothing.
    auto row_point = [&](int view) {
        POINT pt{S(60), wv_table_row_top(tg, uint32_t(view)) + tg.row_h / 2};
        ClientToScreen(list, &pt);
        return pt;
    };
    POINT pt = row_point(2);
    mouse_to(pt.x, pt.y);
    Sleep(1500);
    HWND tip = FindWindowW(L"WelvoTip", nullptr);
    check(!tip || !IsWindowVisible(tip), "resting on a short entry shows no tip");
    pt = row_point(1);
    mouse_to(pt.x, pt.y);
    check(wait_for(
              [&] {
                  tip = FindWindowW(L"WelvoTip", nullptr);
                  return tip && IsWindowVisible(tip);
              },
              4000),
          "resting on the long entry shows a tip");
    if (tip) {
        check_text(text_of(tip), long_entry, "the tip holds the whole entry");
        RECT tr{};
        GetWindowRect(tip, &tr);
        settle(200);
        screen s = capture();
        check(s.at(tr.left + S(2), tr.bottom - S(2)) == bg_panel, "the tip on bg_panel");
        save_shot(dlg, "4-settings-tip", &tr);
        POINT away{S(20), S(20)};
        ClientToScreen(dlg, &away);
        mouse_to(away.x, away.y);
        check(wait_for([&] { return !IsWindowVisible(tip); }, 3000),
              "the tip goes when the mouse leaves the list");
    }

    // The mouse selects; 删除所选项 removes what is selected.
    const int y3 = wv_table_row_top(tg, 3) + tg.row_h / 2;
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(S(60), y3));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(S(60), y3));
    settle();
    press(GetDlgItem(dlg, 1002));
    settle(300);
    entries.erase(entries.begin() + 3);
    check(ini_entries(ini) == entries, "删除所选项 removes the entry the mouse selected");

    // The keys: Alt+L to the list, Down, Ctrl+C, Delete.
    SetForegroundWindow(dlg);
    settle();
    tap('L', VK_MENU);
    check(focus_in(dlg) == list, "Alt+L gives the list the keys");
    tap(VK_DOWN);
    clear_clipboard();
    tap('C', VK_CONTROL);
    check_text(read_clipboard(), entries[4] + L"\r\n",
               "Down moves the selection; Ctrl+C copies it");
    tap(VK_DELETE);
    settle(300);
    entries.erase(entries.begin() + 4);
    check(ini_entries(ini) == entries, "Delete removes the selected entry");

    // Tab order: the list, the four buttons, the chosen radio button, the two
    // boxes, the rules' import button and report, 关闭, and round again.
    tap('L', VK_MENU);
    bool order = true;
    for (int id : {1001, 1002, 1003, 1004, 101, 201, 202, ID_SETTINGS_RULES_IMPORT,
                   ID_SETTINGS_RULES_STATUS, 2}) {
        tap(VK_TAB);
        order &= focus_in(dlg) == GetDlgItem(dlg, id);
    }
    tap(VK_TAB);
    order &= focus_in(dlg) == list;
    check(order, "Tab visits the list, the buttons, the chosen mode, the boxes, the rules' import "
                 "and report, and 关闭 in order");

    // The options from the keyboard: the arrows between the radio buttons,
    // Space and an access key on the boxes. Each is stored at once.
    tap('R', VK_MENU);
    check(focus_in(dlg) == GetDlgItem(dlg, 101), "Alt+R: 移入回收站 has the keys");
    tap(VK_DOWN);
    check(is_checked(dlg, 102) && !is_checked(dlg, 101) && focus_in(dlg) == GetDlgItem(dlg, 102) &&
              ini_option(ini, L"default_clean") == L"permanent",
          "Down chooses 直接删除, stored as default_clean=permanent");
    tap(VK_TAB);
    tap(VK_SPACE);
    check(is_checked(dlg, 201) && ini_option(ini, L"scan_docker_cache") == L"1",
          "Tab, Space: the Docker option on, stored");
    tap('N', VK_MENU);
    check(is_checked(dlg, 202) && ini_option(ini, L"scan_package_caches") == L"1",
          "Alt+N: the npm/pip option on, stored");
    tap(VK_RETURN);
    check(IsWindow(dlg) && is_checked(dlg, 202), "Enter on an option changes nothing");
    settle();
    save_shot(dlg, "4-settings-options");
    tap(VK_ESCAPE);
    check(gone(dlg), "Escape closes the settings dialog");
    settle();
    check(IsWindowEnabled(g_main), "main window enabled again");

    // Opened again: the list and the options as the file holds them, nothing
    // selected, so 删除所选项 takes the last entry.
    dlg = open_settings();
    if (!check(dlg != nullptr, "settings dialog opens again")) return;
    check(is_checked(dlg, 102) && !is_checked(dlg, 101) && is_checked(dlg, 201) &&
              is_checked(dlg, 202),
          "reopened: the options as they were left");
    press(GetDlgItem(dlg, 1002));
    settle(300);
    entries.pop_back();
    check(ini_entries(ini) == entries, "with nothing selected 删除所选项 removes the last entry");

    // Back to the defaults with the mouse.
    press(GetDlgItem(dlg, 101));
    press(GetDlgItem(dlg, 201));
    press(GetDlgItem(dlg, 202));
    settle(300);
    check(is_checked(dlg, 101) && !is_checked(dlg, 201) && !is_checked(dlg, 202) &&
              ini_option(ini, L"default_clean") == L"recycle" &&
              ini_option(ini, L"scan_docker_cache") == L"0" &&
              ini_option(ini, L"scan_package_caches") == L"0",
          "clicks set the options back, stored");
    press(GetDlgItem(dlg, 2));
    check(gone(dlg), "关闭 closes the settings dialog");
    settle();
    check(IsWindowEnabled(g_main), "main window enabled after 关闭");

    // The whitelist as the rest of the run expects it: the one entry.
    DeleteFileW(ini.c_str());
    if (!WritePrivateProfileStringW(L"WHITELIST", L"path0", p.whitelisted.c_str(), ini.c_str()))
        fatal("writing welvo.ini");
}

// Removes the only whitelist entry (nothing selected: the last one): the
// list shows its placeholder.
void whitelist_removal() {
    HWND dlg = nullptr;
    // The stopped worker may take a moment to end; until then the dialog is refused.
    for (int i = 0; i < 20 && !dlg; ++i) dlg = open_settings(500);
    if (!check(dlg != nullptr, "settings dialog after the scan was stopped")) return;
    press(GetDlgItem(dlg, 1002));
    Sleep(300);
    UpdateWindow(dlg);
    Sleep(200);
    HWND list = GetDlgItem(dlg, WV_SETTINGS_LIST);
    const wv_table_geometry tg = list_rows(list, 0);
    screen s = capture();
    client_px lx{s, list};
    check(lx(S(3), tg.row_h / 2) == bg, "删除所选项 removed the entry");
    RECT lr{};
    GetClientRect(list, &lr);
    check(count_color(lx, lr, text_dim) > 0, "placeholder text shown");
    check(!IsWindowEnabled(GetDlgItem(dlg, 1002)), "删除所选项 disabled with nothing to remove");
    save_shot(dlg, "8-settings-empty");
    PostMessageW(dlg, WM_CLOSE, 0, 0);
    check(gone(dlg), "settings dialog closed");
    settle();
}

// Sends WM_DPICHANGED as Windows does when the window moves to a monitor of
// another DPI; its rectangle has to be in the program's own memory.
bool send_dpi_changed(HWND w, UINT dpi, RECT suggested) {
    void* remote = VirtualAllocEx(g_proc.hProcess, nullptr, sizeof suggested,
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return false;
    bool ok = WriteProcessMemory(g_proc.hProcess, remote, &suggested, sizeof suggested, nullptr);
    DWORD_PTR result = 0;
    ok = ok && SendMessageTimeoutW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                   reinterpret_cast<LPARAM>(remote), SMTO_BLOCK, 5000, &result);
    VirtualFreeEx(g_proc.hProcess, remote, 0, MEM_RELEASE);
    settle(300);
    return ok;
}

// The frame of the main window at the scale in g_geo: bands, lines, the
// buttons' places and the title's size.
void frame_checks(const char* at) {
    int r, b;
    client_size(g_main, &r, &b);
    const wv_frame_parts fr = wv_frame_layout(g_geo, r, b);
    screen s = capture();
    client_px px{s, g_main};
    bool lines = true;
    for (int y = fr.header_line.top; y < fr.header_line.bottom; ++y)
        lines &= px(S(300), y) == border;
    lines &= px(S(300), fr.header_line.top - 1) == bg_panel && px(S(300), fr.header.bottom) == bg;
    for (int y = fr.footer_line.top; y < fr.footer_line.bottom; ++y) lines &= px(5, y) == border;
    lines &= px(5, fr.footer_line.bottom) == bg_panel && px(5, fr.bottom_line.top) == border_dim;
    check(lines, (std::string("header and footer lines scaled ") + at).c_str());
    check(box_state(px, fr.select_box) >= 0, (std::string("select-all box scaled ") + at).c_str());
    check(glyph_height(px, fr.title, 0x00EFE6E4) >= g_geo.font_title / 2,
          (std::string("title in the scaled font ") + at).c_str());
    const wv_button_places bp = wv_button_layout(g_geo, r, b, STATE_DONE);
    bool placed = true;
    for (auto [id, want] : {std::pair{1001, bp.scan}, std::pair{1003, bp.clean}}) {
        RECT br{};
        GetWindowRect(button(id), &br);
        MapWindowPoints(nullptr, g_main, reinterpret_cast<POINT*>(&br), 2);
        placed &= br.left == want.left && br.top == want.top && br.right == want.right &&
                  br.bottom == want.bottom;
    }
    check(placed, (std::string("buttons at their scaled places ") + at).c_str());
}

// WM_DPICHANGED in the window and the settings dialog: to 144 and back.
void dpi_change_checks() {
    RECT before{};
    GetWindowRect(g_main, &before);
    if (!check(send_dpi_changed(g_main, 144, RECT{0, 0, 1200, 950}),
               "WM_DPICHANGED (144) reaches the window"))
        return;
    g_geo = wv_geometry_at(144);
    RECT now{};
    GetWindowRect(g_main, &now);
    check(now.left == 0 && now.top == 0 && now.right == 1200 && now.bottom == 950,
          "the window takes the size suggested with the new DPI");
    frame_checks("after WM_DPICHANGED");
    save_shot(g_main, "12-dpi-changed-144");

    HWND dlg = open_settings();
    if (check(dlg != nullptr, "settings dialog at 144")) {
        const wv_settings_geometry g144 = wv_settings_layout(wv_scale{144}),
                                   g96 = wv_settings_layout(wv_scale{96});
        RECT wr{}, cr{};
        GetWindowRect(dlg, &wr);
        GetClientRect(dlg, &cr);
        // Wine keeps the system's frame for a window moved to another DPI by
        // hand, so the client area may come out larger than designed.
        say("      client area %ld x %ld at 144 DPI", cr.right, cr.bottom);
        check(cr.right >= g144.client_w && cr.bottom >= g144.client_h &&
                  cr.right <= g144.client_w + S(16) && cr.bottom <= g144.client_h + S(16),
              "settings dialog opens at the window's DPI");
        check(same_rect(control_rect(dlg, 1001), wv_settings_control(wv_scale{144}, 1001)),
              "its controls at their scaled places");
        // Every label is the dialog's own font at the dialog's DPI: the
        // glyphs of a button's label show it.
        auto label_height = [&] {
            screen s = capture();
            return glyph_height(client_px{s, dlg}, wv_from(control_rect(dlg, 1001)), text_color);
        };
        const int at144 = label_height();
        send_dpi_changed(
            dlg, 96,
            RECT{wr.left, wr.top, wr.left + g_settings_outer96.cx, wr.top + g_settings_outer96.cy});
        settle(300);
        const int at96 = label_height();
        say("      settings label glyphs: %d pixels at 144 DPI, %d at 96", at144, at96);
        check(at96 > 0 && at144 * 4 >= at96 * 5, "its labels' font scaled for 144 DPI");
        GetClientRect(dlg, &cr);
        check(same_rect(control_rect(dlg, 1001), wv_rect{24, 254, 128, 286}) &&
                  cr.right == g96.client_w && cr.bottom == g96.client_h,
              "WM_DPICHANGED to 96: the designed places and size again");
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        check(gone(dlg), "settings dialog closed");
        settle();
    }

    send_dpi_changed(g_main, 96, before);
    g_geo = wv_geometry_at(96);
    GetWindowRect(g_main, &now);
    check(EqualRect(&now, &before) != 0, "back at 96 DPI: the size it had");
    frame_checks("back at 96 DPI");
    int r, b;
    client_size(g_main, &r, &b);
    screen s = capture();
    client_px px{s, g_main};
    check(px(300, 77) == border && px(300, 76) == bg_panel && px(300, 78) == bg &&
              px(5, b - 106) == border && px(5, b - 105) == bg_panel,
          "back at 96 DPI: the designed one-pixel lines");
}

// ------------------------------------------------------- the dpi modes --

void about_shot(const char* prefix) {
    PostMessageW(g_main, WM_SYSCOMMAND, 0x0110, 0);
    HWND box = find_window(L"#32770", L"关于 Welvo");
    if (!check(box != nullptr, "the about box opens")) return;
    settle(300);
    save_shot(box, shot_name(prefix, "about"));
    close_message_box(box);
}

void settings_scaled(const char* prefix) {
    HWND dlg = open_settings();
    if (!check(dlg != nullptr, "the settings dialog opens")) return;
    const wv_settings_geometry g = wv_settings_layout(g_geo.s);
    RECT cr{};
    GetClientRect(dlg, &cr);
    check(cr.right == g.client_w && cr.bottom == g.client_h, "settings dialog scaled");
    bool placed = true;
    for (int id : {1001, 1004, 101, 202, 2})
        placed &= same_rect(control_rect(dlg, id), wv_settings_control(g_geo.s, id));
    check(placed, "settings controls at their scaled places");
    HWND list = GetDlgItem(dlg, WV_SETTINGS_LIST);
    const wv_table_geometry tg = list_rows(list, 1);
    screen s = capture();
    client_px px{s, dlg}, lx{s, list};
    check(px(g.list.left, (g.list.top + g.list.bottom) / 2) == border &&
              lx(S(3), tg.row_h / 2) == bg_row,
          "whitelist frame and its first row scaled");
    // The entry is too long for the list: cut, with the path's end kept.
    RECT row{0, 0, 0, tg.row_h};
    GetClientRect(list, &row);
    row.bottom = tg.row_h;
    check(rightmost(lx, row, text_color) > (tg.col_left[1] - tg.col_left[0]) * 3 / 4,
          "the long entry fills its row to near the end");
    settings_inside(dlg, (std::string("at ") + prefix).c_str());
    save_shot(dlg, shot_name(prefix, "settings"));
    PostMessageW(dlg, WM_CLOSE, 0, 0);
    check(gone(dlg), "settings dialog closed");
    settle();
}

// ------------------------------------------------------ screen readers --

// The focus events a reader gets, through a hook that runs in the window's
// process (reader_hook.cpp), as readers' own hooks do.
struct focus_listener {
    HANDLE block = nullptr;
    reader_events* seen = nullptr;
    HMODULE hook_dll = nullptr;
    HWINEVENTHOOK hook = nullptr;
    focus_listener() {
        block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   sizeof(reader_events), k_reader_events_name);
        if (block)
            seen = static_cast<reader_events*>(
                MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, sizeof(reader_events)));
        wchar_t me[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, me, MAX_PATH);
        wstring dll(me, n);
        dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"gui_reader_hook.dll";
        hook_dll = LoadLibraryW(dll.c_str());
        const auto proc = hook_dll ? reinterpret_cast<WINEVENTPROC>(reinterpret_cast<void*>(
                                         GetProcAddress(hook_dll, "reader_event")))
                                   : nullptr;
        if (seen && proc)
            hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, hook_dll, proc,
                                   g_proc.dwProcessId, 0, WINEVENT_INCONTEXT);
    }
    ~focus_listener() {
        if (hook) UnhookWinEvent(hook);
        if (hook_dll) FreeLibrary(hook_dll);
        if (seen) UnmapViewOfFile(seen);
        if (block) CloseHandle(block);
    }
    // The last focus event the list raised names `child`.
    bool last_is(LONG child) const {
        if (!seen) return false;
        const LONG n = std::min<LONG>(LONG(seen->count), LONG(k_reader_events_max));
        for (LONG i = n - 1; i >= 0; --i) {
            const reader_event_seen& e = seen->event[i];
            if (e.hwnd == HandleToLong(g_main) && e.object == WV_OBJID_RESULT_LIST)
                return e.child == child;
        }
        return false;
    }
};

// A state as a reader announces it, for the log.
std::string state_words(LONG s) {
    std::string out;
    const struct {
        LONG bit;
        const char* word;
    } words[] = {{STATE_SYSTEM_CHECKED, "checked"},        {STATE_SYSTEM_COLLAPSED, "collapsed"},
                 {STATE_SYSTEM_EXPANDED, "expanded"},      {STATE_SYSTEM_FOCUSED, "focused"},
                 {STATE_SYSTEM_SELECTED, "selected"},      {STATE_SYSTEM_OFFSCREEN, "offscreen"},
                 {STATE_SYSTEM_UNAVAILABLE, "unavailable"}};
    for (const auto& w : words)
        if (s >= 0 && (s & w.bit)) out += std::string(out.empty() ? " [" : ", ") + w.word;
    return out.empty() ? out : out + "]";
}

// What a screen reader finds in the main window after a scan: an outline of
// the categories with their names and check marks, the buttons by their
// texts, and a focus event when the keyboard moves down the list.
void screen_reader_checks() {
    acc_ptr client;
    void* out = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(g_main, OBJID_CLIENT, k_iid_accessible, &out);
    if (FAILED(hr))
        say("      AccessibleObjectFromWindow: 0x%08lx", static_cast<unsigned long>(hr));
    if (!check(SUCCEEDED(hr) && out, "the main window hands out its accessible client object"))
        return;
    client.p = static_cast<IAccessible*>(out);
    LONG count = 0;
    client.p->get_accChildCount(&count);
    std::vector<VARIANT> kids(size_t(count > 0 ? count : 0));
    LONG got = 0;
    AccessibleChildren(client.p, 0, count, kids.data(), &got);
    check(count == 7 && got == 7, "its children: the list and six buttons");
    acc_ptr list;
    std::vector<wstring> buttons;
    for (LONG i = 0; i < got; ++i) {
        if (kids[size_t(i)].vt == VT_DISPATCH && kids[size_t(i)].pdispVal) {
            void* a = nullptr;
            kids[size_t(i)].pdispVal->QueryInterface(k_iid_accessible, &a);
            kids[size_t(i)].pdispVal->Release();
            if (a && !list.p)
                list.p = static_cast<IAccessible*>(a);
            else if (a)
                static_cast<IAccessible*>(a)->Release();
        } else if (kids[size_t(i)].vt == VT_I4 &&
                   acc_long(client.p, kids[size_t(i)].lVal, true) == ROLE_SYSTEM_PUSHBUTTON) {
            const LONG id = kids[size_t(i)].lVal;
            const bool hidden = (acc_long(client.p, id, false) & STATE_SYSTEM_INVISIBLE) != 0;
            if (!hidden) buttons.push_back(acc_name(client.p, id));
        }
    }
    const std::vector<wstring> want{L"重新扫描", L"清理选中项", L"工具箱", L"设置", L"关于"};
    check(buttons == want,
          "push buttons named as their texts: 重新扫描, 清理选中项, 工具箱, 设置, 关于");
    if (!check(list.p != nullptr, "the result list is an object of its own")) return;
    check(acc_long(list.p, CHILDID_SELF, true) == ROLE_SYSTEM_OUTLINE &&
              acc_name(list.p, CHILDID_SELF) == L"扫描结果",
          "the list is an outline named 扫描结果");
    // After a fresh scan every category is folded: the items are the
    // categories, each named first by its catalogue name.
    LONG rows = 0;
    list.p->get_accChildCount(&rows);
    const auto name_of = [](const char16_t* id) {
        return wstring(reinterpret_cast<const wchar_t*>(wv_apps_find(id)->name));
    };
    LONG temp_row = 0, cookie_row = 0;
    bool items = rows > 2;
    for (LONG i = 1; i <= rows; ++i) {
        const wstring n = acc_name(list.p, i);
        items &= acc_long(list.p, i, true) == ROLE_SYSTEM_OUTLINEITEM &&
                 (acc_long(list.p, i, false) & STATE_SYSTEM_COLLAPSED) != 0;
        if (n.rfind(name_of(u"sys_temp_user") + L", ", 0) == 0) temp_row = i;
        if (n.rfind(name_of(u"chrome_cookie") + L", ", 0) == 0) cookie_row = i;
        if (i <= 3)
            say("      read: \"%s\"%s", utf8(n).c_str(),
                state_words(acc_long(list.p, i, false)).c_str());
    }
    check(items, "its items: the folded categories, as outline items");
    if (!check(temp_row && cookie_row, "user temp and the Chrome cookies among them, by name"))
        return;
    const wstring temp = acc_name(list.p, temp_row);
    check(temp.find(L" 个文件, ") != wstring::npos, "a category's name, then its count and size");
    const LONG temp_state = acc_long(list.p, temp_row, false);
    const LONG cookie_state = acc_long(list.p, cookie_row, false);
    check((temp_state & STATE_SYSTEM_CHECKED) && (temp_state & STATE_SYSTEM_COLLAPSED) &&
              !(cookie_state & STATE_SYSTEM_CHECKED),
          "the check marks and the folding are states: user temp checked, the cookies not");
    // The name says what the row is, never its state: after the count and
    // the size nothing follows (the catalogue name itself may say "默认不勾选").
    const wstring cookie = acc_name(list.p, cookie_row);
    const size_t size_at = cookie.find(L" 个文件, ");
    check(size_at != wstring::npos &&
              cookie.find_first_of(L",（(", size_at + wcslen(L" 个文件, ")) == wstring::npos &&
              cookie.find(L"已勾选") == wstring::npos && cookie.find(L"展开") == wstring::npos,
          "states never in the name");

    // Down on the list: the focus event names the row the keys moved to.
    focus_listener events;
    check(events.hook != nullptr, "a reader's focus hook is set on the window's process");
    SetForegroundWindow(g_main);
    settle();
    // From the scan button, where the last step left the focus, through the
    // footer and the header to the list.
    check(tab_to_list(), "Tab from the buttons reaches the list");
    tap(VK_HOME);
    tap(VK_DOWN);
    wait_for([&] { return events.last_is(2); }, 3000);
    check(events.last_is(2), "Down: a focus event for the second row");
    LONG focus_state = acc_long(list.p, 2, false);
    check((focus_state & STATE_SYSTEM_FOCUSED) && (focus_state & STATE_SYSTEM_SELECTED),
          "that row is focused and selected");
    VARIANT v = child_var(2);
    BSTR action = nullptr;
    list.p->get_accDefaultAction(v, &action);
    const wstring act = action ? action : L"";
    SysFreeString(action);
    const bool was_checked = (focus_state & STATE_SYSTEM_CHECKED) != 0;
    check(act == (was_checked ? L"取消勾选" : L"勾选"), "its default action says what it does");
    list.p->accDoDefaultAction(v);
    wait_for(
        [&] { return ((acc_long(list.p, 2, false) & STATE_SYSTEM_CHECKED) != 0) != was_checked; },
        2000);
    check(((acc_long(list.p, 2, false) & STATE_SYSTEM_CHECKED) != 0) != was_checked,
          "and doing it flips the check mark");
    list.p->accDoDefaultAction(v); // back as it was
    wait_for(
        [&] { return ((acc_long(list.p, 2, false) & STATE_SYSTEM_CHECKED) != 0) == was_checked; },
        2000);
    tap(VK_HOME);
}

wstring own_sid();
void bin_note_checks(HWND dlg, const char* shot);

// The result list as a screen reader has it.
IAccessible* result_list() {
    void* out = nullptr;
    if (FAILED(AccessibleObjectFromWindow(g_main, OBJID_CLIENT, k_iid_accessible, &out)) || !out)
        return nullptr;
    acc_ptr client;
    client.p = static_cast<IAccessible*>(out);
    LONG count = 0;
    client.p->get_accChildCount(&count);
    std::vector<VARIANT> kids(size_t(count > 0 ? count : 0));
    LONG got = 0;
    AccessibleChildren(client.p, 0, count, kids.data(), &got);
    IAccessible* list = nullptr;
    for (LONG i = 0; i < got; ++i)
        if (kids[size_t(i)].vt == VT_DISPATCH && kids[size_t(i)].pdispVal) {
            void* a = nullptr;
            kids[size_t(i)].pdispVal->QueryInterface(k_iid_accessible, &a);
            kids[size_t(i)].pdispVal->Release();
            if (a && !list)
                list = static_cast<IAccessible*>(a);
            else if (a)
                static_cast<IAccessible*>(a)->Release();
        }
    return list;
}

// The outline item whose name starts with `start`, 0 for none.
LONG row_named(IAccessible* list, const wstring& start) {
    LONG rows = 0;
    list->get_accChildCount(&rows);
    for (LONG i = 1; i <= rows; ++i)
        if (acc_name(list, i).rfind(start, 0) == 0) return i;
    return 0;
}

// A program of a catalogue row running in the session (a copy of
// hold_file.exe named Discord.exe, holding one file of Discord's cache): the
// row is named with it and its files start unchecked; checked by hand, the
// confirmation names the program; the clean removes the free file and leaves
// the held one red with its reason (Wine's Restart Manager names nobody, so
// the reason is as it always was). A temporary file written a moment ago
// starts unchecked and says "24 小时内".
void running_program_clean(const wstring& hold_exe, const char* prefix) {
    const wstring discord = expand(L"%APPDATA%\\discord");
    const wstring held = discord + L"\\Cache\\Cache_Data\\f_e2e_held";
    const wstring free = discord + L"\\Code Cache\\js\\f_e2e_free";
    plant(held, 1300);
    plant(free, 1700);
    const wstring fresh = expand(L"%TEMP%\\welvo-e2e\\fresh-setup.tmp");
    plant(fresh, 64);
    {
        // Written a moment ago, as an installer's working file is.
        HANDLE h = CreateFileW(fresh.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        check(h != INVALID_HANDLE_VALUE && SetFileTime(h, &now, nullptr, &now),
              "a temporary file dated now");
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    const wstring stand_in = hold_exe.substr(0, hold_exe.rfind(L'\\')) + L"\\Discord.exe";
    check(CopyFileW(hold_exe.c_str(), stand_in.c_str(), FALSE) != 0,
          "a stand-in Discord.exe beside hold_file.exe");
    held_process h;
    // Whatever happens below, the stand-in ends and the planted files go, so
    // that a later run meets none of them.
    struct cleanup {
        held_process* h;
        std::vector<wstring> files;
        ~cleanup() {
            let_go(h);
            for (const wstring& f : files) DeleteFileW(f.c_str());
        }
    } after{&h, {held, free, fresh, stand_in}};
    if (!check(hold(stand_in, held, &h), "the stand-in Discord.exe runs, holding a cache file"))
        return;
    press(button(ID_BTN_SCAN));
    wait_scan_done("a scan while Discord.exe runs ends");
    acc_ptr list;
    list.p = result_list();
    if (!check(list.p != nullptr, "the result list as a reader has it")) return;
    const wstring discord_row = L"Discord 缓存（Discord.exe 正在运行）, ";
    const LONG row = row_named(list.p, discord_row);
    check(row != 0, "the row names the running program");
    check(row && !(acc_long(list.p, row, false) & STATE_SYSTEM_CHECKED),
          "its files start unchecked");
    // The fresh file, its category folded out from the keyboard: unchecked,
    // "24 小时内".
    const LONG temp_row = row_named(
        list.p,
        wstring(reinterpret_cast<const wchar_t*>(wv_apps_find(u"sys_temp_user")->name)) + L", ");
    if (!check(temp_row != 0, "the user's temporary files are listed")) return;
    SetForegroundWindow(g_main);
    settle();
    tab_to_list();
    tap(VK_HOME);
    for (LONG i = 1; i < temp_row; ++i) tap(VK_DOWN);
    tap(VK_RIGHT);
    settle();
    const LONG fresh_row = row_named(list.p, fresh + L", ");
    const wstring fresh_name = fresh_row ? acc_name(list.p, fresh_row) : wstring();
    check(fresh_name.find(L", 24 小时内") != wstring::npos &&
              !(acc_long(list.p, fresh_row, false) & STATE_SYSTEM_CHECKED),
          "a temporary file written a moment ago starts unchecked, saying 24 小时内");
    for (LONG i = temp_row; i < fresh_row; ++i) tap(VK_DOWN);
    settle(200);
    save_shot(g_main, shot_name(prefix, "running-list"));
    tap(VK_LEFT); // to its category
    tap(VK_LEFT); // folded
    tap(VK_HOME);
    // The running program's row, named with it.
    for (LONG i = 1; i < row; ++i) tap(VK_DOWN);
    settle(200);
    save_shot(g_main, shot_name(prefix, "running-row"));
    tap(VK_HOME);
    settle();

    // Nothing checked, then the Discord row, as a reader checks it.
    int r, b;
    client_size(g_main, &r, &b);
    const wv_frame_parts fr = wv_frame_layout(g_geo, r, b);
    const int zx = (fr.select_zone.left + fr.select_zone.right) / 2, zy = b - S(80);
    click(zx, zy);
    {
        screen sc = capture();
        if (box_state(client_px{sc, g_main}, fr.select_box) == 1) click(zx, zy);
    }
    settle();
    if (row) list.p->accDoDefaultAction(child_var(row));
    settle();
    check(row && (acc_long(list.p, row, false) & STATE_SYSTEM_CHECKED),
          "checked by hand, the running program's files");
    HWND dlg = open_confirm();
    if (!check(dlg != nullptr, "the confirmation of a running program's files")) return;
    settle(300);
    {
        acc_ptr a;
        a.p = acc_of_window(dlg);
        LONG n = 0;
        if (a.p) a.p->get_accChildCount(&n);
        bool named = false;
        for (LONG i = 1; i <= n; ++i)
            named = named || acc_name(a.p, i).rfind(L"Discord.exe 正在运行", 0) == 0;
        check(named, "the confirmation names the running program");
    }
    RECT dr{};
    GetWindowRect(dlg, &dr);
    save_shot(g_main, shot_name(prefix, "running-confirm"), &dr);
    press(GetDlgItem(dlg, 3002));
    HWND done = find_window(L"#32770", L"Welvo", 60000);
    if (check(done != nullptr, "completion message")) {
        settle(300);
        check(message_text(done).find(L"1 个文件未能删除") != wstring::npos,
              "the held file could not be removed");
        close_message_box(done);
    }
    check(exists(held) && !exists(free), "the free file went, the held one stayed");
    // Its file's menu, from the keyboard: the row, folded out, its first
    // (and now only) file, the menu key, the fifth item.
    const LONG again = row_named(list.p, L"Discord 缓存（Discord.exe 正在运行）, ");
    SetForegroundWindow(g_main);
    settle();
    tab_to_list();
    tap(VK_HOME);
    for (LONG i = 1; i < again; ++i) tap(VK_DOWN);
    tap(VK_RIGHT);
    tap(VK_DOWN);
    settle(200);
    tap(VK_APPS);
    HWND menu = find_window(L"#32768", nullptr, 3000);
    if (check(again != 0 && menu != nullptr, "the held file's menu opens")) {
        Sleep(100);
        for (int i = 0; i <= 3; ++i) {
            PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            Sleep(50);
        }
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        HWND why = find_window(L"#32770", L"Welvo", 5000);
        if (check(why != nullptr, "为什么未删除 explains it")) {
            settle(200);
            const wstring text = message_text(why);
            check(text.rfind(held + L"\n\n文件正被其他程序使用。", 0) == 0,
                  "the reason: in use by another program");
            if (text.rfind(held, 0) != 0) say("      got \"%s\"", utf8(text).c_str());
            RECT wr{};
            GetWindowRect(why, &wr);
            save_shot(g_main, shot_name(prefix, "running-why"), &wr);
            close_message_box(why);
        }
    }
    tap(VK_HOME);
}

// ------------------------------------------------------ community rules --

// A rules file of the test's own: two tools detected by their folders, one
// cache each, the first with a warning; line 10 carries a flag that does not
// exist and line 11 is no key at all.
const char k_rules_file[] = "; Welvo end-to-end rules\r\n"
                            "[E2E Tool Cache *]\r\n"
                            "DetectFile=%LocalAppData%\\E2ETool\r\n"
                            "Warning=清理后 E2E Tool 要重新下载它的离线包。\r\n"
                            "FileKey1=%LocalAppData%\\E2ETool\\Cache|*.*|RECURSE\r\n"
                            "\r\n"
                            "[E2E Viewer Logs]\r\n"
                            "DetectFile=%AppData%\\E2EViewer\r\n"
                            "FileKey1=%AppData%\\E2EViewer\\Logs|*.log\r\n"
                            "FileKey2=%AppData%\\E2EViewer\\Logs|*.txt|SIDEWAYS\r\n"
                            "this line has no equals sign\r\n";

// The file-open dialog the settings dialog shows over itself: the path typed
// into its name field, then OK.
bool answer_open_dialog(HWND owner, const wstring& path) {
    std::pair<HWND, HWND> found{owner, nullptr};
    wait_for(
        [&] {
            EnumWindows(
                [](HWND w, LPARAM lp) -> BOOL {
                    auto* out = reinterpret_cast<std::pair<HWND, HWND>*>(lp);
                    wchar_t cls[32] = {};
                    GetClassNameW(w, cls, 32);
                    if (IsWindowVisible(w) && std::wcscmp(cls, L"#32770") == 0 &&
                        GetWindow(w, GW_OWNER) == out->first) {
                        out->second = w;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&found));
            return found.second != nullptr;
        },
        10000);
    HWND fd = found.second;
    if (!fd) return false;
    settle(500);
    // The name field: the dialog's first visible edit control.
    HWND edit = nullptr;
    EnumChildWindows(
        fd,
        [](HWND w, LPARAM lp) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            if (IsWindowVisible(w) && _wcsicmp(cls, L"Edit") == 0) {
                *reinterpret_cast<HWND*>(lp) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&edit));
    if (!edit) return false;
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(fd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return wait_for([&] { return !IsWindow(fd) || !IsWindowVisible(fd); }, 10000);
}

// The texts a reader gets of a window's painted parts and notes.
std::vector<wstring> static_texts(HWND w) {
    std::vector<wstring> out;
    acc_ptr a;
    a.p = acc_of_window(w);
    if (!a.p) return out;
    LONG n = 0;
    a.p->get_accChildCount(&n);
    for (LONG i = 1; i <= n; ++i)
        if (acc_long(a.p, i, true) == ROLE_SYSTEM_STATICTEXT) out.push_back(acc_name(a.p, i));
    return out;
}

bool has_text(const std::vector<wstring>& texts, const wstring& start) {
    for (const wstring& t : texts)
        if (t.rfind(start, 0) == 0) return true;
    return false;
}

// A rules file imported through the settings dialog (the card then names
// the copy, its counts and the two bad lines), a scan that offers its two
// tools under their heading, unchecked and in the caution colour, and the
// confirmation that carries the checked tool's warning.
void community_rules(const wstring& dir, const char* prefix) {
    const wstring beside = dir + L"\\winapp2.ini";
    const wstring local = expand(L"%LOCALAPPDATA%\\Welvo\\winapp2.ini");
    DeleteFileW(beside.c_str());
    DeleteFileW(local.c_str());
    const wstring source = L"C:\\Tools\\e2e-rules.ini";
    {
        HANDLE h = CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, k_rules_file, DWORD(sizeof k_rules_file - 1), &written, nullptr);
            CloseHandle(h);
        }
        if (written != sizeof k_rules_file - 1) fatal("writing the rules file");
    }
    const planted tool = plant(expand(L"%LOCALAPPDATA%\\E2ETool\\Cache\\pack\\blob.bin"), 2100);
    const planted viewer = plant(expand(L"%APPDATA%\\E2EViewer\\Logs\\viewer.log"), 900);
    struct cleanup {
        std::vector<wstring> files;
        ~cleanup() {
            for (const wstring& f : files) DeleteFileW(f.c_str());
        }
    } after{{tool.path, viewer.path, beside, local, source}};

    HWND dlg = open_settings();
    if (!check(dlg != nullptr, "the settings dialog opens for the rules")) return;
    check(has_text(static_texts(dlg), L"还没有规则文件："), "the card says there is no rules file");
    press(GetDlgItem(dlg, ID_SETTINGS_RULES_IMPORT));
    if (!check(answer_open_dialog(dlg, source), "导入规则文件 opens a file dialog, answered"))
        return;
    // An edit control's text, which only the control itself knows.
    HWND status = GetDlgItem(dlg, ID_SETTINGS_RULES_STATUS);
    const auto status_text = [&] {
        std::vector<wchar_t> buf(4096);
        SendMessageW(status, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
        return wstring(buf.data());
    };
    wait_for([&] { return status_text().rfind(L"已导入", 0) == 0; }, 10000);
    const wstring report = status_text();
    say("      report: \"%s\"", utf8(report).c_str());
    check(report.rfind(L"已导入 2 条规则到 " + beside +
                           L"，下次扫描时生效。\r\n2 行有误，已跳过：第 10 行：",
                       0) == 0 &&
              report.find(L"（SIDEWAYS）；第 11 行：") != wstring::npos,
          "the import says where the copy went, that it counts from the next scan, and names "
          "both bad lines");
    check(exists(beside), "the copy lies beside the program");
    settle(300);
    const std::vector<wstring> texts = static_texts(dlg);
    check(has_text(texts, L"规则文件：" + beside), "the card names the file in use");
    check(has_text(texts, L"共 2 条规则，本机检测到 2 条，扫描时提供；2 行有误。"),
          "the card counts its entries, the detected ones and the bad lines");
    settings_inside(dlg, "with the rules card");
    save_shot(dlg, shot_name(prefix, "rules-settings"));
    PostMessageW(dlg, WM_CLOSE, 0, 0);
    check(gone(dlg), "settings dialog closed");
    settle();

    press(button(ID_BTN_SCAN));
    wait_scan_done("a scan with the community rules ends");
    acc_ptr list;
    list.p = result_list();
    if (!check(list.p != nullptr, "the result list as a reader has it")) return;
    const LONG heading = row_named(list.p, L"社区规则（winapp2.ini）");
    const LONG row = row_named(list.p, L"E2E Tool Cache, 1 个文件, ");
    const LONG second = row_named(list.p, L"E2E Viewer Logs, 1 个文件, ");
    check(heading > 0 && acc_long(list.p, heading, true) == ROLE_SYSTEM_STATICTEXT,
          "the heading is read as a text");
    check(heading > 0 && row == heading + 1 && second == row + 1,
          "the two tools follow it, named without the trailing \" *\"");
    check(row && !(acc_long(list.p, row, false) & STATE_SYSTEM_CHECKED) && second &&
              !(acc_long(list.p, second, false) & STATE_SYSTEM_CHECKED),
          "their files start unchecked");
    if (!heading || !row) return;
    // The first tool as the keyboard's row: the list scrolls it into view
    // with the heading above it.
    SetForegroundWindow(g_main);
    settle();
    tab_to_list();
    list.p->accSelect(SELFLAG_TAKEFOCUS, child_var(row));
    settle(300);
    check(acc_long(list.p, row, false) & STATE_SYSTEM_FOCUSED, "the tool's row has the focus");
    LONG hx = 0, hy = 0, hw = 0, hh = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    list.p->accLocation(&hx, &hy, &hw, &hh, child_var(heading));
    list.p->accLocation(&rx, &ry, &rw, &rh, child_var(row));
    check(hh == g_geo.heading_row && ry == hy + hh, "the heading band lies right above the tool");
    {
        screen sc = capture();
        POINT h0{hx, hy}, r0{rx, ry};
        ScreenToClient(g_main, &h0);
        ScreenToClient(g_main, &r0);
        client_px px{sc, g_main};
        int r, b;
        client_size(g_main, &r, &b);
        const wv_heading_parts hp = wv_heading_layout(g_geo, r, h0.y);
        const wv_category_parts cp = wv_category_layout(g_geo, r, r0.y);
        const RECT title{hp.title.left, hp.title.top, hp.title.right, hp.title.bottom};
        const RECT name{cp.name.left, cp.name.top, cp.name.right, cp.name.bottom};
        check(h0.y >= g_geo.header && px(S(4), h0.y + S(4)) == bg &&
                  px(S(30), hp.line.top) == border,
              "the band on the list's ground, with its rule");
        check(count_color(px, title, text_muted) > 20, "the heading's title drawn in its colour");
        // Right of the focus mark, which runs down the row's left edge.
        check(px(cp.bar.right - 1, (cp.bar.top + cp.bar.bottom) / 2) == risk_caution,
              "the tool's bar in the caution colour");
        check(count_color(px, name, risk_caution) > 20, "the tool's name in the caution colour");
    }
    save_shot(g_main, shot_name(prefix, "rules-list"));

    // Checked as a reader checks it: the confirmation carries its warning.
    list.p->accDoDefaultAction(child_var(row));
    settle();
    check(acc_long(list.p, row, false) & STATE_SYSTEM_CHECKED, "the tool's files checked by hand");
    HWND confirm = open_confirm();
    if (check(confirm != nullptr, "the confirmation of a community rule's files")) {
        settle(300);
        check(has_text(static_texts(confirm),
                       L"E2E Tool Cache：清理后 E2E Tool 要重新下载它的离线包。"),
              "the confirmation notes the rule's warning, with its name");
        save_shot(confirm, shot_name(prefix, "rules-confirm"));
        PostMessageW(confirm, WM_CLOSE, 0, 0);
        check(gone(confirm), "the confirmation closes");
    }
    check(exists(tool.path) && exists(viewer.path), "nothing was cleaned");
    list.p->accDoDefaultAction(child_var(row)); // unchecked again
    settle();

    // The whole warning, from the category's menu: its second item.
    list.p->accLocation(&rx, &ry, &rw, &rh, child_var(row));
    POINT at{rx + rw / 2, ry + rh / 2};
    ScreenToClient(g_main, &at);
    if (check(menu_pick(at.x, at.y, 1), "the tool's menu opens")) {
        HWND box = find_window(L"#32770", L"Welvo - 社区规则的警告", 5000);
        if (check(box != nullptr, "查看警告 shows the warning in a box of its own")) {
            settle(200);
            const wstring text = message_text(box);
            check(text == L"E2E Tool Cache\n\n清理后 E2E Tool 要重新下载它的离线包。",
                  "the box holds the rule's name and its whole warning");
            if (text.empty() || text[0] != L'E') say("      got \"%s\"", utf8(text).c_str());
            RECT wr{};
            GetWindowRect(box, &wr);
            save_shot(g_main, shot_name(prefix, "rules-warning"), &wr);
            close_message_box(box);
        }
    }
    // The other tool carries no warning: its menu has the one item, so the
    // second pick lands on it again and copies the category's path.
    // The keyboard's row scrolls it into view on a short list.
    list.p->accSelect(SELFLAG_TAKEFOCUS, child_var(second));
    settle(300);
    LONG sx = 0, sy = 0, sw = 0, sh = 0;
    list.p->accLocation(&sx, &sy, &sw, &sh, child_var(second));
    POINT at2{sx + sw / 2, sy + sh / 2};
    ScreenToClient(g_main, &at2);
    if (check(menu_pick(at2.x, at2.y, 1), "the other tool's menu opens")) {
        check(!find_window(L"#32770", L"Welvo - 社区规则的警告", 1500) &&
                  read_clipboard() == viewer.path + L"\r\n",
              "a rule without a warning has no 查看警告");
    }
}

int dpi_mode(uint32_t dpi, const plants& p, const wstring& hold_exe, const wstring& ini) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "dpi%u-", dpi);
    check(g_geo.s.dpi == dpi, "the window runs at the prefix's DPI");
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const wv_size want = wv_window_size(g_geo.s, 1, area.right - area.left, area.bottom - area.top);
    RECT wr{};
    GetWindowRect(g_main, &wr);
    say("      work area %ld x %ld, window %ld x %ld", area.right - area.left,
        area.bottom - area.top, wr.right - wr.left, wr.bottom - wr.top);
    check(wr.right - wr.left == want.w && wr.bottom - wr.top == want.h,
          "window size from the work area, scaled");
    frame_checks("at the prefix's DPI");
    save_shot(g_main, shot_name(prefix, "1-idle"));
    settings_scaled(prefix);
    about_shot(prefix);

    press(button(1001));
    wait_scan_done("the scan ends");
    list_model m = discover();
    const found f = locate(m, p);
    if (f.temp < 0) fatal("user temp not listed");
    check(f.inet >= 0 && f.chrome >= 0, "the planted categories listed (rows at scaled places)");
    int r, b;
    client_size(g_main, &r, &b);
    {
        screen s = capture();
        client_px px{s, g_main};
        const wv_category_parts c = wv_category_layout(g_geo, r, m.row_top(size_t(f.temp)));
        check(px(c.bar.left + 1, c.bar.top) == risk_safe &&
                  px(c.bar.left + 1, c.bar.top - 1) == bg_card &&
                  px(c.bar.right, c.bar.top + S(5)) == bg_card,
              "risk bar scaled");
        check(box_state(px, c.box) == 1, "category check box scaled, checked");
    }
    m.toggle(size_t(f.temp));
    {
        screen s = capture();
        client_px px{s, g_main};
        const wv_file_parts fp = wv_file_layout(g_geo, r, m.file_top(size_t(f.temp), 0));
        check(px(fp.line.left - 1, fp.row.top + S(3)) == bg_row &&
                  px(fp.line.left, fp.row.top + S(3)) == border &&
                  px(fp.line.right - 1, fp.row.top + S(3)) == border &&
                  px(fp.line.right, fp.row.top + S(3)) == bg_row,
              "file row and its line scaled");
        check(box_state(px, fp.box) == 1, "file check box scaled, checked");
    }
    SetForegroundWindow(g_main);
    settle();
    tab_to_list();
    tap(VK_HOME);
    for (int i = 0; i <= f.temp; ++i) tap(VK_DOWN);
    {
        screen s = capture();
        client_px px{s, g_main};
        check(focus_mark_at(px, m.file_top(size_t(f.temp), 0)), "focus mark scaled");
    }
    save_shot(g_main, shot_name(prefix, "2-list"));
    held_file_clean(m, f, p, hold_exe, prefix);
    unreadable_whitelist(ini, utf8(shot_name(prefix, "whitelist-unreadable")).c_str());
    // A recycled item of the user's: the confirmation's note, scaled.
    plant(L"C:\\$Recycle.Bin\\" + own_sid() + L"\\$RDPI.txt", 1200);
    plant(L"C:\\$Recycle.Bin\\" + own_sid() + L"\\$IDPI.txt", 100);
    press(button(ID_BTN_SCAN));
    wait_scan_done("a scan with a recycled item ends");
    if (HWND dlg = open_confirm(); check(dlg != nullptr, "confirmation with a recycled item")) {
        bin_note_checks(dlg, utf8(shot_name(prefix, "confirm-bin")).c_str());
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        check(gone(dlg), "the confirmation closes");
    }
    running_program_clean(hold_exe, prefix);
    community_rules(ini.substr(0, ini.rfind(L'\\')), prefix);
    return 0;
}

void recovery_notice(const wstring& exe, const wstring& dir, const std::string& shot);

// The driver reads the screen in device pixels, as the program draws.
void be_dpi_aware() {
    using set_fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto set = user32 ? reinterpret_cast<set_fn>(reinterpret_cast<void*>(
                            GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                      : nullptr;
    if (set) set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

uint32_t window_dpi(HWND w) {
    using fn = UINT(WINAPI*)(HWND);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto get = user32 ? reinterpret_cast<fn>(
                            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))
                      : nullptr;
    const UINT dpi = get ? get(w) : 0;
    return dpi ? dpi : 96;
}

// Starts welvo.exe in its folder, finds its window and reads its DPI.
void start_welvo(const wstring& exe, const wstring& dir) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::vector<wchar_t> cmd(exe.begin(), exe.end());
    cmd.push_back(0);
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                        &si, &g_proc))
        fatal("starting welvo.exe");
    WaitForInputIdle(g_proc.hProcess, 10000);
    g_main = find_window(L"WelvoMainWindow", nullptr, 15000);
    if (!g_main) fatal("the main window did not appear");
    SetWindowPos(g_main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    g_geo = wv_geometry_at(window_dpi(g_main));
    settle(500);
}

void close_welvo() {
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    check(WaitForSingleObject(g_proc.hProcess, 10000) == WAIT_OBJECT_0, "welvo.exe closed");
    CloseHandle(g_proc.hProcess);
    CloseHandle(g_proc.hThread);
}

wstring own_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) fatal("the process token");
    union {
        TOKEN_USER user;
        unsigned char bytes[512];
    } info;
    DWORD len = 0;
    const BOOL ok = GetTokenInformation(token, TokenUser, &info, sizeof info, &len);
    CloseHandle(token);
    wchar_t* text = nullptr;
    if (!ok || !ConvertSidToStringSidW(info.user.User.Sid, &text)) fatal("the user's SID");
    wstring sid = text;
    LocalFree(text);
    return sid;
}

// The top-left corner of a freshly started window, where Wine draws the
// title bar's icon, as pixels.
std::vector<COLORREF> title_icon_pixels(const wstring& exe, const wstring& dir) {
    start_welvo(exe, dir);
    SetForegroundWindow(g_main);
    settle();
    RECT w{};
    GetWindowRect(g_main, &w);
    const int side = GetSystemMetrics(SM_CYCAPTION) + 4;
    screen s = capture();
    std::vector<COLORREF> px;
    for (int y = w.top; y < w.top + side; ++y)
        for (int x = w.left; x < w.left + side; ++x) px.push_back(s.at(x, y));
    close_welvo();
    return px;
}

// A copy with no icon file near it (as installed) shows the same icon as one
// with the file: its own.
void own_icon_checks(const wstring& exe, const wstring& dir) {
    const std::vector<COLORREF> with_file = title_icon_pixels(exe, dir);
    const wstring bare = L"C:\\BareCopy\\Welvo";
    make_dirs(bare);
    CopyFileW(exe.c_str(), (bare + L"\\welvo.exe").c_str(), FALSE);
    check(!exists(L"C:\\BareCopy\\icon.ico") && !exists(bare + L"\\icon.ico"),
          "the copy has no icon file near it");
    const std::vector<COLORREF> alone = title_icon_pixels(bare + L"\\welvo.exe", bare);
    std::vector<COLORREF> colours(with_file);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    check(colours.size() > 4, "an icon is drawn in the title bar");
    check(alone == with_file, "without icon.ico the window shows the program's own icon");
}

// A confirmation whose files include the user's recycled item warns, in a
// note under its question, that it goes for good in either mode.
void bin_note_checks(HWND dlg, const char* shot) {
    settle(300);
    acc_ptr a;
    a.p = acc_of_window(dlg);
    if (!check(a.p != nullptr, "the confirmation is readable")) return;
    LONG n = 0;
    a.p->get_accChildCount(&n);
    wstring note;
    for (LONG i = 1; i <= n; ++i) {
        const wstring t = acc_name(a.p, i);
        if (acc_long(a.p, i, true) == ROLE_SYSTEM_STATICTEXT && t.rfind(L"回收站中的", 0) == 0)
            note = t;
    }
    say("      note: \"%s\"", utf8(note).c_str());
    check(note.rfind(L"回收站中的 1 项（", 0) == 0 &&
              note.find(L"）无论选哪种方式都会永久删除。") != wstring::npos,
          "the confirmation notes that the recycled item goes for good");
    RECT rc{};
    GetClientRect(dlg, &rc);
    const wv_confirm_geometry g = wv_confirm_layout(g_geo.s, rc.right, 1);
    check(rc.bottom == g.client_h && rc.bottom > 178, "the dialog grew by the note's room");
    if (shot) save_shot(dlg, shot);
}

// A scan and a clean with the check marks as they come, in one mode: the
// received chat picture stays, the user's own recycled item (its data and
// its record) goes for good, another account's stays.
void default_clean(const wstring& exe, const wstring& dir, const wstring& bin, int button_id) {
    const wstring mine = L"C:\\$Recycle.Bin\\" + own_sid();
    const wstring other = L"C:\\$Recycle.Bin\\S-1-5-21-1111-2222-3333-1001";
    const wstring tag = button_id == 3001 ? L"R1" : L"P1";
    const planted data = plant(mine + L"\\$RE2E" + tag + L".txt", 1200);
    const planted record = plant(mine + L"\\$IE2E" + tag + L".txt", 100);
    const planted others = plant(other + L"\\$RBOB" + tag + L".txt", 1300);
    const planted others_record = plant(other + L"\\$IBOB" + tag + L".txt", 100);
    const planted picture = plant(expand(L"%USERPROFILE%\\Documents\\WeChat Files\\wxid_e2e"
                                         L"\\FileStorage\\Image\\2024-05\\photo.dat"),
                                  4321);
    const planted chat_cache =
        plant(expand(L"%USERPROFILE%\\Documents\\WeChat Files\\wxid_e2e\\FileStorage\\Cache") +
                  L"\\2024-05\\c" + tag + L".dat",
              321);
    start_welvo(exe, dir);
    press(button(1001));
    wait_scan_done("scan for the clean with the check marks as they come");
    resize(900, 1000);
    const list_model m = discover();
    check(m.find(picture.path) >= 0 && m.find(chat_cache.path) == m.find(picture.path),
          "the received picture is listed with the chat cache");
    check(m.find(data.path) >= 0 && m.find(record.path) < 0 && m.find(others.path) < 0,
          "the bin row lists the user's own item once, never another account's");
    HWND dlg = open_confirm();
    if (check(dlg != nullptr, "confirmation for the default clean")) {
        bin_note_checks(dlg, button_id == 3001 ? "16-confirm-bin" : nullptr);
        press(GetDlgItem(dlg, button_id));
        HWND done = find_window(L"#32770", L"Welvo", 60000);
        if (check(done != nullptr, "completion message after the default clean")) {
            check(message_text(done).rfind(L"清理完成：", 0) == 0, "the default clean completed");
            close_message_box(done);
        }
    }
    const char* mode = button_id == 3001 ? " (Recycle Bin mode)" : " (permanent mode)";
    check(exists(picture.path), (std::string("a received chat picture stays") + mode).c_str());
    check(!exists(chat_cache.path), (std::string("the chat cache goes") + mode).c_str());
    check(!exists(data.path) && !exists(record.path),
          (std::string("the user's recycled item and its record are gone") + mode).c_str());
    check(!in_bin(bin, data.path) && !in_bin(bin, record.path),
          (std::string("and are not in the Recycle Bin again") + mode).c_str());
    check(exists(others.path) && exists(others_record.path),
          (std::string("another account's recycled item untouched") + mode).c_str());
    close_welvo();
}

// The options outlive the program: chosen in one run, found in the next.
// The npm cache is scanned only once its option is on, and the stored clean
// mode is the confirmation's first button (it still asks).
void options_survive_restart(const wstring& exe, const wstring& dir, const wstring& ini) {
    const planted npm = plant(expand(L"%APPDATA%\\npm-cache\\_cacache\\e2e-restart.bin"), 2345);
    const planted temp = plant(expand(L"%TEMP%\\e2e-restart.tmp"), 123);
    start_welvo(exe, dir);
    press(button(1001));
    wait_scan_done("scan with the options as they come");
    check(discover().find(npm.path) < 0, "the npm cache is not scanned while its option is off");
    HWND dlg = open_settings();
    if (!check(dlg != nullptr, "settings dialog before the restart")) return;
    press(GetDlgItem(dlg, 102));
    press(GetDlgItem(dlg, 202));
    settle(300);
    press(GetDlgItem(dlg, 2));
    check(gone(dlg), "settings dialog closed before the restart");
    close_welvo();
    check(ini_option(ini, L"default_clean") == L"permanent" &&
              ini_option(ini, L"scan_package_caches") == L"1",
          "the options are in welvo.ini after the program ended");

    start_welvo(exe, dir);
    dlg = open_settings();
    if (check(dlg != nullptr, "settings dialog after the restart")) {
        check(is_checked(dlg, 102) && !is_checked(dlg, 101) && is_checked(dlg, 202) &&
                  !is_checked(dlg, 201),
              "after a restart the dialog shows the options chosen before it");
        press(GetDlgItem(dlg, 2));
        check(gone(dlg), "and closes");
        settle();
    }
    press(button(1001));
    wait_scan_done("scan after the restart");
    resize(900, 1000);
    const list_model m = discover();
    check(m.find(npm.path) >= 0, "the npm cache is scanned once its option is on");
    check(m.find(temp.path) >= 0, "a checked temporary file to clean");
    HWND confirm = open_confirm();
    if (check(confirm != nullptr, "the confirmation still asks")) {
        settle(300);
        SetForegroundWindow(confirm);
        tap(VK_TAB);
        check(focus_in(confirm) == GetDlgItem(confirm, 3002),
              "the stored mode, 永久删除, is the first button Tab reaches");
        screen s = capture();
        client_px px{s, confirm};
        const RECT r = control_rect(confirm, 3001);
        check(px(r.left + S(6), (r.top + r.bottom) / 2) == bg_card,
              "放入垃圾站 is no longer drawn as the default");
        save_shot(confirm, "16-confirm-permanent-default");
        tap(VK_ESCAPE);
        check(gone(confirm), "Escape cancels the confirmation");
        settle();
    }
    check(exists(temp.path) && exists(npm.path), "nothing was removed");
    // Back to the defaults for what follows.
    dlg = open_settings();
    if (dlg) {
        press(GetDlgItem(dlg, 101));
        press(GetDlgItem(dlg, 202));
        settle(300);
        press(GetDlgItem(dlg, 2));
        gone(dlg);
        settle();
    }
    check(ini_option(ini, L"default_clean") == L"recycle" &&
              ini_option(ini, L"scan_package_caches") == L"0",
          "the options set back");
    close_welvo();
    DeleteFileW(npm.path.c_str());
    DeleteFileW(temp.path.c_str());
}

// Closing the window in the middle of a Recycle Bin clean of thousands of
// files: the window says it is stopping, the clean stops between two files,
// and afterwards every file is either where it was or in the bin, with no
// guard name left beside any.
void close_during_clean(const wstring& exe, const wstring& dir, const wstring& bin) {
    const wstring folder = expand(L"%TEMP%\\welvo-e2e-close");
    std::vector<planted> files;
    for (int i = 0; i < 3000; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\d%02d\\close-%04d.tmp", i / 100, i);
        files.push_back(plant(folder + name, 64));
    }
    start_welvo(exe, dir);
    press(button(ID_BTN_SCAN));
    wait_scan_done("scan before a clean the window is closed in");
    HWND dlg = open_confirm();
    if (!check(dlg != nullptr, "confirmation before the clean that is interrupted")) {
        close_welvo();
        return;
    }
    press(GetDlgItem(dlg, ID_CONFIRM_RECYCLE));
    check(wait_for([] { return text_of(button(ID_BTN_SCAN)) == L"清理中…"; }, 5000),
          "the clean runs");
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    const bool said = wait_for([] { return text_of(button(ID_BTN_SCAN)) == L"正在停止…"; }, 5000);
    if (said) save_shot(g_main, "14-closing-during-clean");
    const DWORD wait = WaitForSingleObject(g_proc.hProcess, 60000);
    check(wait == WAIT_OBJECT_0, "the window closes once the clean has stopped");
    size_t stayed = 0, binned = 0, lost = 0;
    for (const planted& f : files) {
        if (exists(f.path))
            ++stayed;
        else if (in_bin(bin, f.path))
            ++binned;
        else
            ++lost;
    }
    say("      closed during the clean: %zu files in place, %zu in the bin, %zu elsewhere", stayed,
        binned, lost);
    check(lost == 0, "every file is where it was or in the Recycle Bin");
    check(said || stayed == 0, "the window said it was stopping the clean");
    WIN32_FIND_DATAW fd;
    size_t guards = 0;
    for (int d = 0; d < 30; ++d) {
        wchar_t pattern[64];
        swprintf(pattern, 64, L"\\d%02d\\*.welvo-keep*", d);
        HANDLE h = FindFirstFileW((folder + pattern).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            ++guards;
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    check(guards == 0, "no guard name is left beside the files");
    CloseHandle(g_proc.hProcess);
    CloseHandle(g_proc.hThread);
}

// A journal written by hand, found at start: its lines name a file of the
// user's (no names before its guard, so that the only copy would go as if the
// bin held one) and one is cut short. Before the window opens a message says
// once that the journal was kept aside and where; the file stays; the next
// start says nothing. Ends with the window open.
void recovery_notice(const wstring& exe, const wstring& dir, const std::string& shot) {
    // Where the program keeps its journals (the profile's local application
    // data, as the system names it to every process).
    const wstring folder = expand(L"%LOCALAPPDATA%\\Welvo");
    if (!check(folder.size() > 6, "the local application data folder")) return;
    const auto file_size = [](const wstring& f) {
        WIN32_FILE_ATTRIBUTE_DATA a{};
        return GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &a) ? a.nFileSizeLow
                                                                          : DWORD(-1);
    };
    CreateDirectoryW(folder.c_str(), nullptr);
    const wstring docs = expand(L"%TEMP%\\welvo-e2e-journal");
    const planted only = plant(docs + L"\\report.docx.welvo-keep", 3000);
    const planted beside = plant(docs + L"\\sentinel.docx", 2000);
    HANDLE h = CreateFileW(only.path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!check(known, "the user's file's index")) return;
    const uint64_t index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const wstring path = docs + L"\\report.docx";
    const wstring text = L"\uFEFFWelvo clean journal 1\n+1\t0\t" + std::to_wstring(index) + L"\t" +
                         path + L"\t\\\\?\\" + path + L".welvo-keep\n+2\t1\t4";
    const wstring journal = folder + L"\\clean-00000000000000e2-0.journal";
    HANDLE j = CreateFileW(journal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    const bool written = j != INVALID_HANDLE_VALUE &&
                         WriteFile(j, text.data(), DWORD(text.size() * 2), &put, nullptr);
    if (j != INVALID_HANDLE_VALUE) CloseHandle(j);
    if (!check(written, "a journal written by hand")) return;

    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::vector<wchar_t> cmd(exe.begin(), exe.end());
    cmd.push_back(0);
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                        &si, &g_proc))
        fatal("starting welvo.exe");
    HWND box = find_window(L"#32770", L"Welvo", 15000);
    if (check(box != nullptr, "a message at start tells of the journal")) {
        const wstring said = message_text(box);
        check(said.find(L"2 行无法读取或与磁盘上的文件不符") != wstring::npos &&
                  said.find(L"clean-00000000000000e2-0.journal.aside") != wstring::npos &&
                  said.find(L"没有按这些行改动任何文件") != wstring::npos,
              "it says how many lines, that nothing was changed, and where the journal went");
        check(!FindWindowW(L"WelvoMainWindow", nullptr), "before the window opens");
        wait_for([&] { return IsWindowVisible(box) != 0; }, 3000);
        settle(300);
        save_shot(box, shot.c_str());
        close_message_box(box);
    }
    g_main = find_window(L"WelvoMainWindow", nullptr, 15000);
    if (!g_main) fatal("the main window did not appear after the message");
    check(exists(only.path) && file_size(only.path) == only.size &&
              file_size(beside.path) == beside.size,
          "the user's file and the one beside it are as they were");
    check(!exists(journal) && exists(journal + L".aside"), "the journal is kept aside");
    close_welvo();
    start_welvo(exe, dir);
    check(!find_window(L"#32770", L"Welvo", 2000), "the next start says nothing");
    DeleteFileW((journal + L".aside").c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: gui_driver full|dpi144|dpi192 <welvo.exe> <shots folder> "
                             "<Recycle Bin folder> <hold_file.exe>\n");
        return 2;
    }
    be_dpi_aware();
    // The driver reads the window as a screen reader does, a COM client to
    // whom the window's objects come marshalled.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const wstring mode = argv[1];
    const wstring exe = argv[2];
    g_shots = argv[3];
    const wstring bin = argv[4];
    const wstring hold_exe = argv[5];

    const plants p = plant_all();
    const wstring dir = exe.substr(0, exe.rfind(L'\\'));
    const wstring ini = dir + L"\\welvo.ini";
    DeleteFileW(ini.c_str());
    if (!WritePrivateProfileStringW(L"WHITELIST", L"path0", p.whitelisted.c_str(), ini.c_str()))
        fatal("writing welvo.ini");

    start_welvo(exe, dir);
    if (mode != L"full") {
        dpi_mode(mode == L"dpi192" ? 192 : 144, p, hold_exe, ini);
        close_welvo();
        recovery_notice(exe, dir, utf8(mode) + "-journal-kept-aside");
        close_welvo();
        say("%d check(s) failed", g_failures);
        return g_failures ? 1 : 0;
    }
    check(g_geo.s.dpi == 96, "the window runs at 96 DPI");

    idle_checks();
    save_shot(g_main, "1-idle");
    settings_checks(p, ini);
    about_checks();

    press(button(1001));
    wait_scan_done("first scan ends: scan button reads 重新扫描");
    check(!IsWindowVisible(button(1002)), "stop button hidden after the scan");
    check(IsWindowEnabled(button(1003)), "clean button enabled: safe files start checked");

    resize(900, 1000);
    list_model m = discover();
    const found f = locate(m, p);
    discovery_checks(m, f, p);
    if (f.temp < 0 || f.chrome < 0 || f.edge < 0 || f.chrome_cookie < 0 || f.prefetch < 0 ||
        f.wechat < 0 || f.vscode < 0 || f.edge_cookie < 0)
        fatal("the planted categories are not all listed");
    default_check_marks(m, f);
    resize(900, 700);
    expanded_checks(m, f, p);
    resize(900, 1000);
    selection_checks(m, f);
    recycle_clean(m, f, p, bin);
    permanent_clean(m, f, p, bin);
    held_file_clean(m, f, p, hold_exe, "13-");
    keyboard_only(p, bin);
    resize(900, 700);
    dpi_change_checks();
    resize(300, 200);
    RECT wr{};
    GetWindowRect(g_main, &wr);
    check(wr.right - wr.left == 640 && wr.bottom - wr.top == 480, "no smaller than 640 x 480");
    resize(900, 700);
    stale_event_and_stop();
    unreadable_whitelist(ini, "15-whitelist-unreadable");
    screen_reader_checks();
    whitelist_removal();
    running_program_clean(hold_exe, "16-");
    community_rules(dir, "17-");
    close_during_scan();

    const std::vector<wstring> removed{p.a.path,
                                       p.b.path,
                                       p.chrome_default.path,
                                       p.chrome_p1.path,
                                       p.edge_default.path,
                                       p.edge_p1.path,
                                       p.many[0].path,
                                       p.inet.path};
    expect_files(p, removed,
                 "after closing: unchecked, cookie, whitelisted, protected files intact");
    wchar_t kept[1024] = {};
    GetPrivateProfileStringW(L"WHITELIST", L"path0", L"(none)", kept, 1024, ini.c_str());
    check_text(kept, L"(none)", "the emptied whitelist saved");
    CloseHandle(g_proc.hProcess);
    CloseHandle(g_proc.hThread);

    // The defaults on their own, in both modes.
    default_clean(exe, dir, bin, 3001);
    default_clean(exe, dir, bin, 3002);
    options_survive_restart(exe, dir, ini);
    own_icon_checks(exe, dir);
    close_during_clean(exe, dir, bin);
    recovery_notice(exe, dir, "18-journal-kept-aside");
    close_welvo();

    say("%d check(s) failed", g_failures);
    return g_failures ? 1 : 0;
}
