// Drives the toolbox of welvo.exe end to end, from outside its process:
// plants a tree, registry entries and a stand-in system command, opens the
// toolbox by the header button and by WM_COMMAND 1004, runs every page on
// the planted tree through its buttons and table, answers the
// confirmations, reads each page's status (the page window's text) and
// results (its 复制结果 button and the clipboard), checks the files and the
// registry afterwards, and saves screenshots. Coordinates come from the same
// layout code the window uses (welvo_ui_logic).
//
//   tools_driver <welvo.exe> <shots folder> <Recycle Bin folder> <full|shots> <dpi>
//
// "full" runs every check (at 96 DPI); "shots" runs each page once at the
// prefix's DPI, checks the scaled geometry and takes the pictures.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "acc_client.h"
#include "e2e_common.h"
#include "ui/automation.h"
#include "ui/table.h"
#include "ui/toolbox_layout.h"

namespace {

using namespace e2e;
using std::wstring;

// ------------------------------------------------------------ reporting --

bool check_has(const wstring& text, const wstring& part, const char* what) {
    const bool ok = text.find(part) != wstring::npos;
    if (!ok) say("      \"%s\" lacks \"%s\"", utf8(text).c_str(), utf8(part).c_str());
    return check(ok, what);
}

// ------------------------------------------------------------ the files --

// A file of `size` bytes; equal seeds give equal contents.
void plant(const wstring& path, DWORD size, uint32_t seed = 0, DWORD attributes = 0) {
    make_dirs(path.substr(0, path.rfind(L'\\')));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fatal("planting a file");
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = seed ? uint8_t(x) : uint8_t('w');
    }
    DWORD written = 0;
    if (size) WriteFile(h, data.data(), size, &written, nullptr);
    CloseHandle(h);
    if (written != size) fatal("writing a planted file");
    if (attributes) SetFileAttributesW(path.c_str(), attributes);
}

const wstring k_root = L"C:\\welvo-tools";
constexpr DWORD k_mib = 1048576;

struct tree {
    wstring big1, big2, big3, small;  // large files
    wstring dup_a, dup_b, dup_c;      // one group of three
    wstring pair_x, pair_y, dup_only; // a pair, a unique file
    wstring shred1, shred2, shred_ro; // for the shredder
    wstring heavy;                    // many files, for cancelling
    wstring startup_file;
};

tree plant_tree(bool full) {
    tree t;
    t.big1 = k_root + L"\\media\\movie.mkv";
    t.big2 = k_root + L"\\media\\old\\backup.iso";
    t.big3 = k_root + L"\\docs\\scan.pdf";
    t.small = k_root + L"\\docs\\note.txt";
    t.dup_a = k_root + L"\\dups\\a\\photo.jpg";
    t.dup_b = k_root + L"\\dups\\b\\photo (1).jpg";
    t.dup_c = k_root + L"\\dups\\c\\photo.jpg";
    t.pair_x = k_root + L"\\dups\\x.bin";
    t.pair_y = k_root + L"\\dups\\sub\\x.bin";
    t.dup_only = k_root + L"\\dups\\alone.bin";
    t.shred1 = k_root + L"\\shred\\secret1.txt";
    t.shred2 = k_root + L"\\shred\\secret2.txt";
    t.shred_ro = k_root + L"\\shred\\locked.txt";
    t.heavy = k_root + L"\\heavy";
    plant(t.big1, 5 * k_mib, 11);
    plant(t.big2, 4 * k_mib, 12);
    plant(t.big3, 3 * k_mib / 2, 13);
    plant(t.small, 2000, 14);
    for (const wstring* p : {&t.dup_a, &t.dup_b, &t.dup_c}) plant(*p, 3 * k_mib / 2, 21);
    for (const wstring* p : {&t.pair_x, &t.pair_y}) plant(*p, 2 * k_mib, 22);
    plant(t.dup_only, 2 * k_mib + 7, 23);
    plant(t.shred1, 70000, 31);
    plant(t.shred2, 10, 32);
    plant(t.shred_ro, 10, 33, FILE_ATTRIBUTE_READONLY);
    if (!full && exists(t.heavy)) return t; // planted by the first run
    for (int d = 0; d < 150; ++d)
        for (int f = 0; f < 20; ++f) {
            wchar_t name[64];
            swprintf(name, 64, L"\\d%03d\\f%02d.tmp", d, f);
            plant(t.heavy + name, 10);
        }
    return t;
}

// -------------------------------------------------------------- registry --

const wchar_t k_run[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t k_run_once[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const wchar_t k_approved_run[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const wchar_t k_user_entry[] = L"WelvoE2E Updater";
const wchar_t k_user_command[] = L"\"C:\\welvo-tools\\updater.exe\" /background";

void set_string(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY k;
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        fatal("writing the registry");
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

std::vector<uint8_t> get_value(HKEY root, const wchar_t* key, const wchar_t* name, DWORD* type) {
    HKEY k;
    std::vector<uint8_t> data;
    *type = REG_NONE;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS) return data;
    DWORD len = 0;
    if (RegQueryValueExW(k, name, nullptr, type, nullptr, &len) == ERROR_SUCCESS) {
        data.resize(len);
        RegQueryValueExW(k, name, nullptr, type, data.data(), &len);
    }
    RegCloseKey(k);
    return data;
}

void plant_startup(tree* t) {
    // Every run starts from an enabled entry.
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, k_approved_run, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &k) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(k, k_user_entry);
        RegCloseKey(k);
    }
    set_string(HKEY_CURRENT_USER, k_run, k_user_entry, k_user_command);
    set_string(HKEY_CURRENT_USER, k_run_once, L"WelvoE2E Once", L"C:\\welvo-tools\\once.exe");
    set_string(HKEY_LOCAL_MACHINE, k_run, L"WelvoE2E Machine", L"C:\\welvo-tools\\machine.exe");
    wchar_t folder[MAX_PATH] = {};
    wchar_t appdata[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    swprintf(folder, MAX_PATH, L"%ls\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", appdata);
    t->startup_file = wstring(folder) + L"\\WelvoE2E Notes.lnk";
    plant(t->startup_file, 100);
}

// ----------------------------------------------------------- the screen --

wstring g_shots;
wstring g_dpi_suffix;

void save_shot(HWND hwnd, const char* name, HWND also = nullptr) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (also) {
        // A message box is found by its class before it is shown and painted.
        wait_for([&] { return IsWindowVisible(also) != 0; }, 3000);
        Sleep(250);
        RECT a{};
        GetWindowRect(also, &a);
        UnionRect(&r, &r, &a);
    }
    const wstring file = wstring(name, name + std::strlen(name)) + g_dpi_suffix;
    if (save_screen_rect(r, g_shots + L"\\" + file + L".bmp")) say("shot: %s", utf8(file).c_str());
}

// --------------------------------------------------------- the program --

constexpr COLORREF bg = 0x0030221E, bg_card = 0x003B2B26, bg_panel = 0x00251A16,
                   border = 0x0055403A, accent = 0x00F6823B, risk_danger = 0x007171F8;

HWND g_main, g_box;
PROCESS_INFORMATION g_proc;
wv_scale g_s;

// A window's text, asked of the window itself (a text field answers with
// what it holds now, also across processes).
wstring text_of(HWND hwnd) {
    wchar_t buf[2048] = {};
    DWORD_PTR r = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf), SMTO_BLOCK, 5000,
                        &r);
    return buf;
}

void settle(HWND w = nullptr, int ms = 150) {
    DWORD_PTR r;
    SendMessageTimeoutW(w ? w : g_main, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &r);
    Sleep(ms);
}

int count_windows(const wchar_t* cls) {
    struct ctx {
        const wchar_t* cls;
        int n;
    } c{cls, 0};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto* state = reinterpret_cast<ctx*>(lp);
            wchar_t name[64] = {};
            GetClassNameW(h, name, 64);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid == g_proc.dwProcessId && wcscmp(name, state->cls) == 0) ++state->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&c));
    return c.n;
}

int count_color(const screen& s, HWND hwnd, RECT r, COLORREF c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            POINT p{x, y};
            ClientToScreen(hwnd, &p);
            n += s.at(p.x, p.y) == c;
        }
    return n;
}

COLORREF pixel(const screen& s, HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return s.at(p.x, p.y);
}

std::vector<wstring> split(const wstring& text, const wchar_t* sep) {
    std::vector<wstring> out;
    size_t at = 0;
    const size_t n = wcslen(sep);
    while (at <= text.size()) {
        size_t end = text.find(sep, at);
        if (end == wstring::npos) {
            if (at < text.size()) out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + n;
    }
    return out;
}

HWND wait_message_box(int ms = 5000) {
    return find_window(L"#32770", WV_TOOLS_TITLE, ms);
}

void answer(HWND box, int id) {
    press(GetDlgItem(box, id));
    wait_for([&] { return !IsWindow(box); }, 5000);
}

// ------------------------------------------------------------ the pages --

HWND page(wv_page_kind k) {
    return GetDlgItem(g_box, WV_TOOL_PAGE_BASE + int(k));
}

HWND ctl(wv_page_kind k, wv_slot slot) {
    return GetDlgItem(page(k), WV_TOOL_ID_BASE + int(slot));
}

wstring status(wv_page_kind k) {
    return text_of(page(k));
}

void show_page(wv_page_kind k) {
    press(GetDlgItem(g_box, WV_TOOL_NAV_BASE + int(k)));
    wait_for([&] { return IsWindowVisible(page(k)) != 0; }, 3000);
    settle(g_box);
}

// Waits until the page's run has ended: 取消 disabled (or absent), 运行 back.
bool wait_done(wv_page_kind k, int ms = 60000) {
    HWND cancel = ctl(k, WV_SLOT_CANCEL);
    const bool ok = wait_for([&] { return !cancel || !IsWindowEnabled(cancel); }, ms);
    settle(g_box, 200);
    return ok;
}

// Copies the page's results (复制结果) and returns the lines.
std::vector<wstring> results(wv_page_kind k, wv_slot copy_slot) {
    clear_clipboard();
    press(ctl(k, copy_slot));
    settle(g_box, 200);
    return split(read_clipboard(), L"\r\n");
}

// The line of the results whose text contains `part` (0 is the titles), or -1.
int line_of(const std::vector<wstring>& lines, const wstring& part) {
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].find(part) != wstring::npos) return int(i);
    return -1;
}

// The middle of a table row (0 first) in the table control's client area.
POINT row_point(wv_page_kind k, int row, bool check_box = false) {
    HWND table = ctl(k, WV_SLOT_TABLE);
    RECT rc{};
    GetClientRect(table, &rc);
    wv_table model{};
    model.checkable = check_box ? 1 : 0;
    model.row_count = 1000;
    const wv_table_geometry g =
        wv_table_layout(&model, {rc.left, rc.top, rc.right, rc.bottom}, g_s);
    const int y = wv_table_row_top(g, uint32_t(row)) + g.row_h / 2;
    if (check_box) {
        const wv_rect box = wv_table_check_rect(g, wv_table_row_top(g, uint32_t(row)));
        return {(box.left + box.right) / 2, y};
    }
    return {rc.right / 2, y};
}

void click_row(wv_page_kind k, int row, WPARAM keys = 0, bool check_box = false) {
    HWND table = ctl(k, WV_SLOT_TABLE);
    const POINT p = row_point(k, row, check_box);
    SendMessageW(table, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
    SendMessageW(table, WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
    settle(g_box, 50);
}

void double_click_row(wv_page_kind k, int row) {
    HWND table = ctl(k, WV_SLOT_TABLE);
    const POINT p = row_point(k, row);
    SendMessageW(table, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    settle(g_box, 50);
}

void click_header(wv_page_kind k, int x) {
    HWND table = ctl(k, WV_SLOT_TABLE);
    SendMessageW(table, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, g_s(15)));
    SendMessageW(table, WM_LBUTTONUP, 0, MAKELPARAM(x, g_s(15)));
    settle(g_box, 50);
}

void type(wv_page_kind k, wv_slot slot, const wstring& text) {
    SetWindowTextW(ctl(k, slot), text.c_str());
}

// Runs the page's search on `folder` and waits for its end.
bool run_search(wv_page_kind k, const wstring& folder) {
    type(k, WV_SLOT_PATH, folder);
    press(ctl(k, WV_SLOT_RUN));
    wait_for([&] { return IsWindowEnabled(ctl(k, WV_SLOT_CANCEL)) != 0; }, 2000);
    return wait_done(k);
}

// ------------------------------------------------------------- the checks --

void open_checks() {
    check(text_of(GetDlgItem(g_main, 1004)) == L"工具箱" &&
              text_of(GetDlgItem(g_main, 1005)) == L"设置" &&
              text_of(GetDlgItem(g_main, 1006)) == L"关于",
          "header buttons 工具箱 设置 关于");
    RECT mc{};
    GetClientRect(g_main, &mc);
    const wv_header_places h = wv_header_button_layout(mc.right, g_s);
    for (auto [id, r] :
         {std::pair<int, wv_rect>{1004, h.tools}, {1005, h.settings}, {1006, h.about}}) {
        RECT br{};
        GetWindowRect(GetDlgItem(g_main, id), &br);
        MapWindowPoints(nullptr, g_main, reinterpret_cast<POINT*>(&br), 2);
        check(br.left == r.left && br.top == r.top && br.right == r.right && br.bottom == r.bottom,
              "header button where the layout puts it");
    }
    screen s = capture();
    check(pixel(s, g_main, h.tools.left + 6, (h.tools.top + h.tools.bottom) / 2) == bg_card,
          "header button face drawn (secondary style)");
    check(pixel(s, g_main, mc.right - 40, 8) == bg_panel, "header band above the buttons intact");

    press(GetDlgItem(g_main, 1004));
    g_box = find_window(WV_TOOLS_CLASS, WV_TOOLS_TITLE);
    if (!g_box) fatal("工具箱 did not open the toolbox");
    check(true, "工具箱 opens the toolbox (class WelvoToolsWindow, title Welvo 工具箱)");
    check(GetWindow(g_box, GW_OWNER) == g_main, "owned by the main window");
    PostMessageW(g_main, WM_COMMAND, 1004, 0);
    settle(g_main, 400);
    check(count_windows(L"WelvoToolsWindow") == 1 && GetForegroundWindow() == g_box,
          "a second request brings the one toolbox to the front");
    PostMessageW(g_box, WM_CLOSE, 0, 0);
    check(wait_for([] { return !IsWindow(g_box); }, 3000), "the toolbox closes");
    PostMessageW(g_main, WM_COMMAND, 1004, 0);
    g_box = find_window(L"WelvoToolsWindow", L"Welvo 工具箱");
    if (!g_box) fatal("WM_COMMAND 1004 did not open the toolbox");
    check(true, "WM_COMMAND 1004 opens it again");
    settle(g_box, 300);
}

void geometry_checks() {
    RECT rc{};
    GetClientRect(g_box, &rc);
    const wv_toolbox_places t = wv_toolbox_layout(rc.right, rc.bottom, g_s);
    RECT nav{};
    GetWindowRect(GetDlgItem(g_box, WV_TOOL_NAV_BASE), &nav);
    MapWindowPoints(nullptr, g_box, reinterpret_cast<POINT*>(&nav), 2);
    check(nav.left == t.items[0].left && nav.right == t.items[0].right &&
              nav.bottom - nav.top == t.items[0].bottom - t.items[0].top,
          "navigation entries at the scaled layout's places");
    RECT pr{};
    GetWindowRect(page(WV_PAGE_DISK), &pr);
    MapWindowPoints(nullptr, g_box, reinterpret_cast<POINT*>(&pr), 2);
    check(pr.left == t.page.left && pr.right == t.page.right, "the page beside the navigation");
    RECT run{};
    GetClientRect(page(WV_PAGE_DISK), &pr);
    const wv_page_places p = wv_page_layout(WV_PAGE_DISK, pr.right, pr.bottom, g_s);
    GetWindowRect(ctl(WV_PAGE_DISK, WV_SLOT_RUN), &run);
    MapWindowPoints(nullptr, page(WV_PAGE_DISK), reinterpret_cast<POINT*>(&run), 2);
    const wv_rect& want = p.slot[WV_SLOT_RUN];
    check(run.left == want.left && run.top == want.top && run.right - run.left == g_s(88),
          "page controls at the scaled layout's places");
}

void header_checks() {
    // 设置 and 关于 open what the title-bar menu opens.
    press(GetDlgItem(g_main, 1005));
    HWND dlg = find_window(L"WelvoDialogClass", L"Welvo - 设置");
    check(dlg != nullptr, "设置 opens the settings dialog");
    if (dlg) {
        PostMessageW(dlg, WM_CLOSE, 0, 0);
        wait_for([&] { return !IsWindow(dlg); }, 3000);
    }
    press(GetDlgItem(g_main, 1006));
    HWND about = find_window(L"#32770", L"关于 Welvo");
    check(about != nullptr, "关于 opens the about box");
    if (about) answer(about, IDOK);
    settle();
}

void settings_disabled_while_scanning() {
    // A scan paused at once, so that it certainly still runs; a scan quick
    // enough to end before the pause is simply started again.
    bool scanning = false;
    for (int i = 0; i < 5 && !scanning; ++i) {
        press(GetDlgItem(g_main, 1001));
        press(GetDlgItem(g_main, 1001));
        scanning = wait_for([] { return text_of(GetDlgItem(g_main, 1001)) == L"继续扫描"; }, 5000);
    }
    settle();
    check(scanning && !IsWindowEnabled(GetDlgItem(g_main, 1005)),
          "设置 disabled while a scan runs");
    check(IsWindowEnabled(GetDlgItem(g_main, 1004)) != 0, "工具箱 stays available");
    press(GetDlgItem(g_main, 1002));
    check(wait_for([] { return IsWindowEnabled(GetDlgItem(g_main, 1005)) != 0; }, 5000),
          "设置 enabled again after the scan");
}

void disk_page(const tree& t, bool full) {
    const wv_page_kind k = WV_PAGE_DISK;
    show_page(k);
    if (full) {
        type(k, WV_SLOT_PATH, L"C:\\Program Files");
        press(ctl(k, WV_SLOT_RUN));
        wait_done(k);
        check_has(status(k), L"受保护的系统位置", "a protected folder is refused with a message");
        type(k, WV_SLOT_PATH, L"C:\\no-such-folder");
        press(ctl(k, WV_SLOT_RUN));
        wait_done(k);
        check_has(status(k), L"找不到文件夹", "a missing folder is named");
        screen s = capture();
        RECT pr{};
        GetClientRect(page(k), &pr);
        const wv_page_places p = wv_page_layout(k, pr.right, pr.bottom, g_s);
        const wv_rect& st = p.slot[WV_SLOT_STATUS];
        check(count_color(s, page(k), RECT{st.left, st.top, st.right, st.bottom}, risk_danger) > 0,
              "the message is drawn in the danger colour");
        check(IsWindowEnabled(ctl(k, WV_SLOT_RUN)) != 0, "the page is usable again");
    }
    check(run_search(k, k_root), "disk usage of the planted folder ends");
    check_has(status(k), L"合计", "status tells the total");
    check_has(status(k), L"逐个文件夹统计", "status tells the folders were walked");
    std::vector<wstring> lines = results(k, WV_SLOT_ACT1);
    check(lines.size() >= 6 && lines[0] == L"名称\t类型\t大小\t占比", "results copied with titles");
    // dups (10.5 MiB) is the largest, then media (9 MiB).
    check(lines.size() > 2 && lines[1].rfind(L"dups\t文件夹\t10.5 MB\t", 0) == 0 &&
              lines[2].rfind(L"media\t文件夹\t9.0 MB\t", 0) == 0,
          "largest entry first, with type and size");
    save_shot(g_box, "tools-1-disk");
    if (!full) return;
    // Into a folder by double click, back by 上一级.
    const int media = line_of(lines, L"media\t");
    double_click_row(k, media - 1);
    wait_done(k);
    std::vector<wstring> inner = results(k, WV_SLOT_ACT1);
    check(line_of(inner, L"movie.mkv\t文件\t5.0 MB") > 0 && line_of(inner, L"old\t文件夹") > 0,
          "double click goes into the folder");
    save_shot(g_box, "tools-1-disk-media");
    check_has(text_of(ctl(k, WV_SLOT_PATH)), L"\\media", "the path bar follows");
    press(ctl(k, WV_SLOT_UP));
    settle(g_box, 300);
    check(results(k, WV_SLOT_ACT1) == lines, "上一级 comes back to the same list");
    // Into a folder through the treemap: the largest cell, top left, is dups'.
    HWND map = ctl(k, WV_SLOT_TREEMAP);
    RECT mr{};
    GetClientRect(map, &mr);
    SendMessageW(map, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(mr.left + 4, mr.top + 4));
    wait_for([&] { return IsWindowEnabled(ctl(k, WV_SLOT_CANCEL)) != 0; }, 500);
    wait_done(k);
    check_has(text_of(ctl(k, WV_SLOT_PATH)), L"\\dups", "a click on a folder's cell goes in");
    press(ctl(k, WV_SLOT_UP));
    settle(g_box, 300);
    // Cancel a long run: the page says so at once and works again.
    type(k, WV_SLOT_PATH, t.heavy);
    press(ctl(k, WV_SLOT_RUN));
    wait_for([&] { return IsWindowEnabled(ctl(k, WV_SLOT_CANCEL)) != 0; }, 2000);
    if (wait_for([&] { return status(k).find(L"正在查找：已查看") == 0; }, 3000)) {
        say("      progress: %s", utf8(status(k)).c_str());
        save_shot(g_box, "tools-1-disk-progress");
    }
    const DWORD start = GetTickCount();
    press(ctl(k, WV_SLOT_CANCEL));
    wait_done(k, 5000);
    const DWORD spent = GetTickCount() - start;
    say("      cancelled in %lu ms", spent);
    check(spent < 1500 && (status(k) == L"已取消。" || status(k).find(L"合计") != wstring::npos),
          "取消 ends the run within a fraction of a second");
    check(IsWindowEnabled(ctl(k, WV_SLOT_RUN)) != 0, "and the page is usable again");
}

// The page's table as a screen reader reads it, row by row: a table whose
// rows say what the copied lines say, cell by cell under their column titles.
void table_read_by_a_reader(wv_page_kind k, const std::vector<wstring>& lines) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    acc_ptr table;
    table.p = acc_of_window(ctl(k, WV_SLOT_TABLE));
    if (!check(table.p != nullptr, "the table hands out its accessible object")) return;
    check(acc_long(table.p, CHILDID_SELF, true) == ROLE_SYSTEM_TABLE &&
              acc_name(table.p, CHILDID_SELF) == L"大文件",
          "a table named by its page");
    LONG rows = 0;
    table.p->get_accChildCount(&rows);
    check(rows > 0 && size_t(rows) + 1 == lines.size(), "one row for each line the copy gives");
    const auto split = [](const wstring& line) {
        std::vector<wstring> cells;
        size_t at = 0;
        for (size_t tab; (tab = line.find(L'\t', at)) != wstring::npos; at = tab + 1)
            cells.push_back(line.substr(at, tab - at));
        cells.push_back(line.substr(at));
        return cells;
    };
    const std::vector<wstring> titles = split(lines[0]);
    bool rows_read = rows > 0, cells_read = rows > 0;
    for (LONG r = 1; r <= rows && size_t(r) < lines.size(); ++r) {
        acc_ptr row;
        row.p = acc_child(table.p, r);
        if (!row.p || acc_long(row.p, CHILDID_SELF, true) != ROLE_SYSTEM_ROW) {
            rows_read = false;
            continue;
        }
        const std::vector<wstring> cells = split(lines[size_t(r)]);
        wstring want;
        for (const wstring& c : cells)
            if (!c.empty()) want += (want.empty() ? L"" : L", ") + c;
        const wstring name = acc_name(row.p, CHILDID_SELF);
        if (r <= 2) say("      row %ld read: \"%s\"", r, utf8(name).c_str());
        rows_read &= name == want;
        LONG n = 0;
        row.p->get_accChildCount(&n);
        cells_read &= size_t(n) == titles.size();
        for (LONG c = 1; c <= n && size_t(c) <= cells.size(); ++c) {
            const wstring& title = titles[size_t(c - 1)];
            const wstring& text = cells[size_t(c - 1)];
            cells_read &= acc_long(row.p, c, true) == ROLE_SYSTEM_CELL &&
                          acc_name(row.p, c) == (title.empty() ? text : title + L": " + text);
        }
    }
    check(rows_read, "each row is named by its cells, in the order shown");
    check(cells_read, "each cell by its column's title and its text");
}

void large_page(const tree& t, bool full) {
    const wv_page_kind k = WV_PAGE_LARGE;
    show_page(k);
    type(k, WV_SLOT_MIN, L"1");
    press(ctl(k, WV_SLOT_MB));
    if (full) {
        type(k, WV_SLOT_MIN, L"abc");
        press(ctl(k, WV_SLOT_RUN));
        settle(g_box, 300);
        check_has(status(k), L"请输入有效的最小大小", "a bad minimum size is refused");
        type(k, WV_SLOT_MIN, L"1");
        // Escape cancels a running search, as 取消 does.
        type(k, WV_SLOT_PATH, t.heavy);
        press(ctl(k, WV_SLOT_RUN));
        wait_for([&] { return IsWindowEnabled(ctl(k, WV_SLOT_CANCEL)) != 0; }, 2000);
        PostMessageW(ctl(k, WV_SLOT_PATH), WM_KEYDOWN, VK_ESCAPE, 0);
        check(wait_done(k, 3000), "Escape ends a running search");
        // Enter in the folder field starts the search.
        type(k, WV_SLOT_PATH, k_root);
        PostMessageW(ctl(k, WV_SLOT_PATH), WM_KEYDOWN, VK_RETURN, 0);
        wait_for([&] { return IsWindowEnabled(ctl(k, WV_SLOT_CANCEL)) != 0; }, 2000);
        check(wait_done(k) && status(k).find(L"找到 9 个") != wstring::npos,
              "Enter in the folder field starts the search");
    }
    check(run_search(k, k_root), "large-file search ends");
    check_has(status(k), L"找到", "status tells what was found");
    std::vector<wstring> lines = results(k, WV_SLOT_ACT2);
    // Five files of 1 MiB or more: largest first.
    check(lines.size() >= 4 && lines[1].find(L"5.0 MB") == 0 &&
              lines[1].find(t.big1) != wstring::npos,
          "largest file first");
    check(line_of(lines, t.small) < 0, "files under the minimum are left out");
    save_shot(g_box, "tools-2-large");
    if (!full) return;
    table_read_by_a_reader(k, lines);
    // Sorting by the path column.
    HWND table = ctl(k, WV_SLOT_TABLE);
    RECT tr{};
    GetClientRect(table, &tr);
    click_header(k, tr.right - g_s(100));
    std::vector<wstring> by_path = results(k, WV_SLOT_ACT2);
    bool sorted = by_path.size() == lines.size();
    for (size_t i = 2; sorted && i < by_path.size(); ++i)
        sorted = _wcsicmp(by_path[i - 1].substr(by_path[i - 1].rfind(L'\t')).c_str(),
                          by_path[i].substr(by_path[i].rfind(L'\t')).c_str()) <= 0;
    check(sorted, "a click on 路径 sorts by path");
    click_header(k, g_s(20)); // back to size, largest first
    lines = results(k, WV_SLOT_ACT2);
    // Select scan.pdf and backup.iso; backup.iso changes before the removal.
    const int iso = line_of(lines, t.big2), pdf = line_of(lines, t.big3);
    click_row(k, iso - 1);
    click_row(k, pdf - 1, MK_CONTROL);
    clear_clipboard();
    press(ctl(k, WV_SLOT_ACT1));
    settle(g_box, 200);
    check(read_clipboard() == t.big2 + L"\r\n" + t.big3 + L"\r\n",
          "复制路径 copies the selected paths");
    plant(t.big2, 4 * k_mib + 1, 12);
    press(ctl(k, WV_SLOT_DANGER));
    HWND box = wait_message_box();
    if (!check(box != nullptr, "移入回收站 asks first")) return;
    check_has(message_text(box), L"2 个文件", "the confirmation names the count");
    check_has(message_text(box), L"5.5 MB", "and the size");
    save_shot(g_box, "tools-2-large-confirm", box);
    answer(box, IDYES);
    wait_done(k);
    check(!exists(t.big3) && exists(t.big2), "the unchanged file went, the changed one stayed");
    check_has(status(k), L"1 个没有移除", "status tells the file that was not removed");
    lines = results(k, WV_SLOT_ACT2);
    check(line_of(lines, t.big3) < 0 && line_of(lines, L"文件已改变，未移除") > 0,
          "the removed file left the list; the other says why it stayed");
}

void dups_page(const tree& t, const wstring& bin) {
    const wv_page_kind k = WV_PAGE_DUPS;
    show_page(k);
    check(run_search(k, k_root + L"\\dups"), "duplicate search ends");
    check_has(status(k), L"找到 2 组重复文件", "two groups found");
    std::vector<wstring> lines = results(k, WV_SLOT_ACT4);
    // Larger first: the 2 MiB pair, then the three photos.
    check(lines.size() == 8 && lines[1].find(L"2 份相同的文件") == 0 &&
              lines[4].find(L"3 份相同的文件") == 0,
          "groups with their count, larger first");
    check(line_of(lines, t.dup_only) < 0, "a file without a twin is not listed");
    // Keep the first in path order: a\photo.jpg, and sub\x.bin ("s" < "x").
    press(ctl(k, WV_SLOT_ACT2));
    settle(g_box, 200);
    lines = results(k, WV_SLOT_ACT4);
    auto state = [&](const wstring& path) {
        const int i = line_of(lines, path + L"\t");
        return i < 0 ? wstring() : lines[size_t(i)].substr(lines[size_t(i)].rfind(L'\t') + 1);
    };
    check(state(t.dup_a) == L"保留" && state(t.dup_b) == L"将移入回收站" &&
              state(t.dup_c) == L"将移入回收站" && state(t.pair_y) == L"保留" &&
              state(t.pair_x) == L"将移入回收站",
          "保留路径最前 keeps one copy per group, the first in path order");
    // The kept photo cannot be marked too.
    click_row(k, line_of(lines, t.dup_a) - 1, 0, true);
    check_has(status(k), L"每组至少要保留一份",
              "the last unmarked copy of a group cannot be marked");
    save_shot(g_box, "tools-3-dups");
    // The kept sub\x.bin changes: its group stays whole.
    plant(t.pair_y, 2 * k_mib, 99);
    press(ctl(k, WV_SLOT_DANGER));
    HWND box = wait_message_box();
    if (!check(box != nullptr, "removal asks first")) return;
    check_has(message_text(box), L"3 个重复副本", "the confirmation names the copies");
    answer(box, IDYES);
    wait_done(k);
    check(exists(t.dup_a) && !exists(t.dup_b) && !exists(t.dup_c),
          "marked photos went, one stayed");
    check(exists(t.pair_x) && exists(t.pair_y), "a group whose kept copy changed stays whole");
    check(exists(bin + L"\\files\\photo (1).jpg"), "the copies are in the Recycle Bin");
    check_has(status(k), L"已移入回收站 2 个副本", "status tells what went");
}

void startup_page(bool full) {
    const wv_page_kind k = WV_PAGE_STARTUP;
    show_page(k);
    std::vector<wstring> lines = results(k, WV_SLOT_ACT1);
    const int user = line_of(lines, k_user_entry);
    check(user > 0 && lines[user] == wstring(L"已启用\t") + k_user_entry + L"\t当前用户 Run\t" +
                                         k_user_command,
          "an HKCU Run entry with state, source and command");
    check(line_of(lines, L"WelvoE2E Machine\t所有用户 Run") > 0, "an HKLM Run entry");
    check(line_of(lines, L"WelvoE2E Once\tRunOnce") > 0, "a RunOnce entry");
    check(line_of(lines, L"WelvoE2E Notes.lnk\t启动文件夹") > 0, "a Startup folder entry");
    click_row(k, user - 1);
    check(text_of(ctl(k, WV_SLOT_ACT0)) == L"禁用", "禁用 offered for an enabled entry");
    {
        press(ctl(k, WV_SLOT_ACT0));
        settle(g_box, 300);
        check_has(status(k), L"已禁用“WelvoE2E Updater”", "禁用 says what it did");
        DWORD type = 0;
        std::vector<uint8_t> approval =
            get_value(HKEY_CURRENT_USER, k_approved_run, k_user_entry, &type);
        check(type == REG_BINARY && approval.size() == 12 && approval[0] == 0x03,
              "the approval value written: 12 bytes, first 0x03");
        std::vector<uint8_t> run = get_value(HKEY_CURRENT_USER, k_run, k_user_entry, &type);
        check(type == REG_SZ && run.size() == (wcslen(k_user_command) + 1) * 2 &&
                  std::memcmp(run.data(), k_user_command, run.size()) == 0,
              "the Run value itself untouched");
        press(ctl(k, WV_SLOT_RUN)); // 刷新: the state is Windows', not the page's
        settle(g_box, 300);
        lines = results(k, WV_SLOT_ACT1);
        check(line_of(lines, wstring(L"已禁用\t") + k_user_entry) > 0,
              "a new listing shows it disabled");
        click_row(k, line_of(lines, k_user_entry) - 1);
        check(text_of(ctl(k, WV_SLOT_ACT0)) == L"启用", "启用 offered for a disabled entry");
        save_shot(g_box, "tools-4-startup");
        press(ctl(k, WV_SLOT_ACT0));
        settle(g_box, 300);
        approval = get_value(HKEY_CURRENT_USER, k_approved_run, k_user_entry, &type);
        check(approval.size() == 12 && approval[0] == 0x02, "启用 writes 0x02");
        lines = results(k, WV_SLOT_ACT1);
        click_row(k, line_of(lines, L"WelvoE2E Once") - 1);
        check(!IsWindowEnabled(ctl(k, WV_SLOT_ACT0)), "a RunOnce entry cannot be disabled");
        check_has(status(k), L"不为它保存启用状态", "and the page says why");
    }
    (void)full;
}

// Adds one file through the page's open dialog.
bool add_through_dialog(const wstring& path) {
    const wv_page_kind k = WV_PAGE_SHRED;
    press(ctl(k, WV_SLOT_ADD));
    HWND dlg = find_window(L"#32770", L"选择要粉碎的文件", 10000);
    if (!dlg) return false;
    Sleep(300);
    // The file name box of the dialog (a combo box, or an edit in older ones).
    if (!SetDlgItemTextW(dlg, 0x47C, path.c_str())) SetDlgItemTextW(dlg, 0x480, path.c_str());
    press(GetDlgItem(dlg, IDOK));
    const bool closed = wait_for([&] { return !IsWindow(dlg); }, 5000);
    settle(g_box, 200);
    return closed;
}

void shred_page(const tree& t, bool full) {
    const wv_page_kind k = WV_PAGE_SHRED;
    show_page(k);
    (void)full;
    check(add_through_dialog(t.shred1) && add_through_dialog(t.shred2) &&
              add_through_dialog(t.shred_ro),
          "three files added through the open dialog");
    check(add_through_dialog(t.shred1) && status(k).find(L"已在列表中") != wstring::npos,
          "a file already listed is not added twice");
    std::vector<wstring> lines = results(k, WV_SLOT_ACT1);
    check(lines.size() == 4 && line_of(lines, L"等待粉碎") > 0, "the list shows the files");
    press(ctl(k, WV_SLOT_PASS1));
    settle(g_box, 100);
    press(ctl(k, WV_SLOT_RUN));
    HWND box = wait_message_box();
    if (!check(box != nullptr, "开始粉碎 asks first")) return;
    const wstring text = message_text(box);
    check_has(text, L"3 个文件", "the confirmation names the count");
    check_has(text, L"覆盖 1 次", "and the passes chosen");
    check_has(text, L"无法恢复", "it says the files cannot be recovered");
    check_has(text, L"固态硬盘", "and what overwriting cannot promise on solid-state drives");
    save_shot(g_box, "tools-5-shred-confirm", box);
    answer(box, IDYES);
    wait_done(k);
    check(!exists(t.shred1) && !exists(t.shred2) && exists(t.shred_ro),
          "the files are gone, the read-only one stays");
    lines = results(k, WV_SLOT_ACT1);
    check(line_of(lines, t.shred1 + L"\t68.4 KB\t粉碎完成") > 0, "a result per file: 粉碎完成");
    check(line_of(lines, L"只读文件，未粉碎") > 0, "and the reason one was refused");
    check_has(status(k), L"粉碎完成 2 个文件，1 个没有粉碎", "status sums up");
    save_shot(g_box, "tools-5-shred");
}

void syscmd_page(const wstring& log, bool full) {
    const wv_page_kind k = WV_PAGE_SYSCMD;
    show_page(k);
    (void)full;
    DeleteFileW(log.c_str());
    press(ctl(k, WV_SLOT_CARD_RUN0));
    HWND box = wait_message_box();
    if (!check(box != nullptr, "运行 shows the warning first")) return;
    check_has(message_text(box), L"将调用 DISM 命令", "the command's own warning");
    answer(box, IDYES);
    check(wait_for([&] { return !IsWindowEnabled(ctl(k, WV_SLOT_CARD_RUN1)); }, 3000),
          "the other commands wait while one runs");
    settle(g_box, 300);
    check_has(status(k), L"命令正在运行", "the page shows that it runs");
    save_shot(g_box, "tools-6-syscmd-running");
    check(wait_for([&] { return IsWindowEnabled(ctl(k, WV_SLOT_CARD_RUN1)) != 0; }, 20000),
          "the command ends");
    settle(g_box, 200);
    check_has(status(k), L"已完成（退出代码 0）", "its end in plain words");
    std::string logged;
    if (FILE* f = _wfopen(log.c_str(), L"rb")) {
        char buf[512] = {};
        logged.assign(buf, std::fread(buf, 1, sizeof buf - 1, f));
        std::fclose(f);
    }
    check(logged.find("dism.exe /Online /Cleanup-Image /StartComponentCleanup") !=
              std::string::npos,
          "the system folder's dism.exe ran with the table's parameters");
    // cleanmgr.exe is not in the test prefix: the command cannot start.
    press(ctl(k, WV_SLOT_CARD_RUN1));
    box = wait_message_box();
    if (box) answer(box, IDYES);
    settle(g_box, 500);
    check_has(status(k), L"找不到程序“cleanmgr.exe”", "a command that cannot start says so");
    check(IsWindowEnabled(ctl(k, WV_SLOT_CARD_RUN0)) != 0, "and the page stays usable");
    save_shot(g_box, "tools-6-syscmd");
}

void close_while_running(const tree& t) {
    const wv_page_kind k = WV_PAGE_DUPS;
    show_page(k);
    type(k, WV_SLOT_PATH, t.heavy);
    press(ctl(k, WV_SLOT_RUN));
    wait_for([&] { return IsWindowEnabled(ctl(k, WV_SLOT_CANCEL)) != 0; }, 2000);
    const DWORD start = GetTickCount();
    PostMessageW(g_box, WM_CLOSE, 0, 0);
    const bool gone = wait_for([] { return !IsWindow(g_box); }, 5000);
    say("      closed with a worker running in %lu ms", GetTickCount() - start);
    check(gone && GetTickCount() - start < 2000, "closing the toolbox during a search is prompt");
    DWORD_PTR r = 0;
    check(SendMessageTimeoutW(g_main, WM_NULL, 0, 0, SMTO_BLOCK, 2000, &r) != 0,
          "the main window stays responsive");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: tools_driver <welvo.exe> <shots> <Recycle Bin> <full|shots> <dpi>\n");
        return 2;
    }
    // Real pixels: the program is per-monitor aware, so this process must be too.
    using set_fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto set = reinterpret_cast<set_fn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const wstring exe = argv[1];
    g_shots = argv[2];
    const wstring bin = argv[3];
    const bool full = wcscmp(argv[4], L"full") == 0;
    g_s = wv_scale{uint32_t(_wtoi(argv[5]))};
    g_dpi_suffix = wstring(L"-") + argv[5];

    tree t = plant_tree(full);
    plant_startup(&t);
    const wstring log = k_root + L"\\syscmd.log";
    SetEnvironmentVariableW(L"WELVO_E2E_SYSCMD_LOG", log.c_str());

    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::vector<wchar_t> cmd(exe.begin(), exe.end());
    cmd.push_back(0);
    const wstring dir = exe.substr(0, exe.rfind(L'\\'));
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                        &si, &g_proc))
        fatal("starting welvo.exe");
    WaitForInputIdle(g_proc.hProcess, 10000);
    g_main = find_window(L"WelvoMainWindow", nullptr, 15000);
    if (!g_main) fatal("the main window did not appear");
    SetWindowPos(g_main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    settle(g_main, 500);

    if (full) {
        save_shot(g_main, "tools-0-main");
        open_checks();
    } else {
        PostMessageW(g_main, WM_COMMAND, 1004, 0);
        g_box = find_window(L"WelvoToolsWindow", L"Welvo 工具箱");
        if (!g_box) fatal("WM_COMMAND 1004 did not open the toolbox");
        SetWindowPos(g_box, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
        settle(g_box, 300);
    }
    geometry_checks();
    disk_page(t, full);
    large_page(t, full);
    dups_page(t, bin);
    startup_page(full);
    shred_page(t, full);
    syscmd_page(log, full);
    if (full) {
        close_while_running(t);
        header_checks();
        settings_disabled_while_scanning();
        // The program closed while a toolbox search runs: it ends at once,
        // its worker asked to stop.
        PostMessageW(g_main, WM_COMMAND, 1004, 0);
        g_box = find_window(L"WelvoToolsWindow", L"Welvo 工具箱");
        if (g_box) {
            show_page(WV_PAGE_LARGE);
            type(WV_PAGE_LARGE, WV_SLOT_MIN, L"1");
            type(WV_PAGE_LARGE, WV_SLOT_PATH, L"C:\\");
            press(ctl(WV_PAGE_LARGE, WV_SLOT_RUN));
            wait_for([] { return IsWindowEnabled(ctl(WV_PAGE_LARGE, WV_SLOT_CANCEL)) != 0; }, 2000);
        }
    } else {
        PostMessageW(g_box, WM_CLOSE, 0, 0);
        wait_for([] { return !IsWindow(g_box); }, 3000);
    }
    const DWORD closing = GetTickCount();
    PostMessageW(g_main, WM_CLOSE, 0, 0);
    const DWORD wait = WaitForSingleObject(g_proc.hProcess, 10000);
    DWORD code = 1;
    GetExitCodeProcess(g_proc.hProcess, &code);
    say("      the program ended %lu ms after WM_CLOSE", GetTickCount() - closing);
    check(wait == WAIT_OBJECT_0 && code == 0, "the program ends with exit code 0");
    say("%d check(s) failed", g_failures);
    return g_failures ? 1 : 0;
}
