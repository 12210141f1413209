// The main window's frame (class, size, fonts, buttons, closing) and its scan
// and clean state machine.
#include "ui/win/mainwin.h"
#include "whitelist/whitelist.h"

#include "base/text.h"
#include "base/version.h"
#include "ui/model.h"
#include "ui/texts.h"
#include "ui/theme.h"
#include "ui/win/dpi.h"
#include "ui/win/draw.h"
#include "ui/win/taskbar.h"
#include "ui/win/toolbox.h"

wv_mainwin g_mainwin;
HFONT g_font, g_font_bold, g_font_title;
HWND g_btn_scan, g_btn_stop, g_btn_clean;
int32_t g_state = STATE_IDLE;
int32_t g_scroll_y;
uint8_t g_cleaning;
HANDLE g_clean_thread;
uint64_t g_clean_freed;
uint32_t g_clean_files;
wv_clean_result g_clean_results[WV_CLEAN_RESULTS];
int32_t g_last_cw = -1, g_last_ch = -1, g_last_state = -1;
std::atomic<uint32_t> g_scan_run;
std::atomic<int32_t> g_clean_stop;
int g_is_admin;
wv_geometry g_geometry = wv_geometry_at(96);
wv_hit g_focus = {-1, -1};
int g_focus_cues;

// The current run's end has been handled (see end_of_scan).
static bool g_run_ended = true;

// The header's text buttons: the toolbox, the settings, the about box.
static HWND g_btn_tools, g_btn_settings, g_btn_about;

static const wchar_t k_class[] = L"WelvoMainWindow";

static void message(HWND owner, const char16_t* text, UINT icon) {
    MessageBoxW(owner, wv_w(text), L"Welvo", MB_OK | icon);
}

static void invalidate() {
    InvalidateRect(g_mainwin.hwnd, nullptr, FALSE);
}

static int32_t client_height() {
    RECT rc{};
    GetClientRect(g_mainwin.hwnd, &rc);
    return rc.bottom - rc.top;
}

// ------------------------------------------------------------- frame --

int wv_is_admin() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins))
        return 0;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
    FreeSid(admins);
    return member ? 1 : 0;
}

uint32_t wv_dialog_dpi(HWND parent) {
    return parent && parent == g_mainwin.hwnd ? g_geometry.s.dpi : wv_window_dpi(parent);
}

int list_content_height() {
    return wv_list_content_height(&g_mainwin.scan, g_geometry);
}

void clamp_scroll() {
    g_scroll_y = wv_clamp_scroll(g_scroll_y, &g_mainwin.scan, g_geometry, client_height());
}

void layout_buttons() {
    if (!g_btn_scan || !g_btn_stop || !g_btn_clean) return;
    RECT rc{};
    GetClientRect(g_mainwin.hwnd, &rc);
    const int32_t cw = rc.right, ch = rc.bottom;
    if (cw == g_last_cw && ch == g_last_ch && g_state == g_last_state) return;
    g_last_cw = cw;
    g_last_ch = ch;
    g_last_state = g_state;
    const wv_button_places p = wv_button_layout(g_geometry, cw, ch, g_state);
    auto move = [](HWND b, const wv_rect& r) {
        MoveWindow(b, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    };
    move(g_btn_clean, p.clean);
    move(g_btn_scan, p.scan);
    if (p.move_stop) move(g_btn_stop, p.stop);
    if (g_btn_tools && g_btn_settings && g_btn_about) {
        const wv_header_places h = wv_header_button_layout(cw, g_geometry.s);
        move(g_btn_tools, h.tools);
        move(g_btn_settings, h.settings);
        move(g_btn_about, h.about);
    }
}

// The taskbar button moves while a scan or a clean runs. The clean reports
// no progress on the way, so it moves without a value too.
static void show_taskbar_progress() {
    const wv_scan* scan = &g_mainwin.scan;
    if (g_cleaning || g_state == STATE_SCANNING) {
        wv_taskbar_show(g_mainwin.hwnd, WV_TASKBAR_BUSY, 0, 0);
    } else if (g_state == STATE_PAUSED) {
        const int32_t at = scan->current_index.load(std::memory_order_acquire);
        wv_taskbar_show(g_mainwin.hwnd, WV_TASKBAR_PAUSED, at > 0 ? uint32_t(at) : 0,
                        wv_apps_count());
    } else {
        wv_taskbar_show(g_mainwin.hwnd, WV_TASKBAR_NONE, 0, 0);
    }
}

void update_buttons() {
    const bool scanning = wv_state_scanning(g_state);
    if (g_cleaning) {
        SetWindowTextW(g_btn_scan, L"清理中…");
        ShowWindow(g_btn_stop, SW_HIDE);
        EnableWindow(g_btn_scan, FALSE);
        EnableWindow(g_btn_clean, FALSE);
    } else {
        EnableWindow(g_btn_scan, TRUE);
        const wchar_t* label = g_state == STATE_SCANNING ? L"暂停扫描"
                               : g_state == STATE_PAUSED ? L"继续扫描"
                               : g_state == STATE_DONE   ? L"重新扫描"
                                                         : L"开始扫描";
        SetWindowTextW(g_btn_scan, label);
        ShowWindow(g_btn_stop, scanning ? SW_SHOW : SW_HIDE);
        const bool any = wv_scan_totals(&g_mainwin.scan).checked > 0;
        EnableWindow(g_btn_clean, !scanning && any ? TRUE : FALSE);
    }
    // The whitelist is read by the scan worker without a lock: no edits
    // while a scan runs.
    if (HMENU sys = GetSystemMenu(g_mainwin.hwnd, FALSE))
        EnableMenuItem(sys, ID_SYS_SETTINGS, MF_BYCOMMAND | (scanning ? MF_GRAYED : MF_ENABLED));
    if (g_btn_settings) EnableWindow(g_btn_settings, scanning ? FALSE : TRUE);
    layout_buttons();
    InvalidateRect(g_btn_scan, nullptr, FALSE);
    InvalidateRect(g_btn_clean, nullptr, FALSE);
    show_taskbar_progress();
    // A button that had the keyboard and was hidden or disabled hands it to
    // the list, so that the keys keep working.
    HWND focus = GetFocus();
    if (focus && GetParent(focus) == g_mainwin.hwnd &&
        (!IsWindowVisible(focus) || !IsWindowEnabled(focus)))
        SetFocus(g_mainwin.hwnd);
}

static HWND make_button(HWND parent, const wchar_t* text, int width, bool visible, int id) {
    DWORD style = WS_CHILD | BS_OWNERDRAW | (visible ? WS_VISIBLE : 0);
    const wv_scale& s = g_geometry.s;
    return CreateWindowExW(0, L"BUTTON", text, style, 0, 0, s(width), s(38), parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                           nullptr);
}

static void delete_fonts() {
    for (HFONT* f : {&g_font, &g_font_bold, &g_font_title}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

static void create_fonts() {
    delete_fonts();
    g_font = wv_font(g_geometry.font_normal, 400);
    g_font_bold = wv_font(g_geometry.font_bold, 700);
    g_font_title = wv_font(g_geometry.font_title, 700);
}

static void on_create(HWND hwnd) {
    g_mainwin.hwnd = hwnd;
    g_geometry = wv_geometry_at(wv_window_dpi(hwnd));
    create_fonts();
    g_btn_scan = make_button(hwnd, L"开始扫描", 120, true, ID_BTN_SCAN);
    g_btn_stop = make_button(hwnd, L"停止扫描", 100, false, ID_BTN_STOP);
    g_btn_clean = make_button(hwnd, L"清理选中项", 150, true, ID_BTN_CLEAN);
    g_btn_tools = make_button(hwnd, L"工具箱", 80, true, ID_BTN_TOOLS);
    g_btn_settings = make_button(hwnd, L"设置", 64, true, ID_BTN_SETTINGS);
    g_btn_about = make_button(hwnd, L"关于", 64, true, ID_BTN_ABOUT);
    // The settings and the about box live in the title bar's menu: the
    // painted window stays as it is.
    if (HMENU sys = GetSystemMenu(hwnd, FALSE)) {
        AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(sys, MF_STRING, ID_SYS_TOOLS, L"工具箱…");
        AppendMenuW(sys, MF_STRING, ID_SYS_SETTINGS, L"设置…");
        AppendMenuW(sys, MF_STRING, ID_SYS_ABOUT, L"关于 Welvo");
    }
    SetWindowTextW(hwnd, wv_w(u"Welvo v" WV_VERSION_TEXT));
}

static void on_draw_item(const DRAWITEMSTRUCT* di) {
    RECT cell = di->rcItem;
    wv_draw_rect(di->hDC, &cell, g_theme.bg_panel, 0);
    wchar_t label[64] = {};
    GetWindowTextW(di->hwndItem, label, 64);
    RECT face = cell;
    InflateRect(&face, -1, -1);
    const bool header = di->CtlID >= UINT(ID_BTN_TOOLS) && di->CtlID <= UINT(ID_BTN_ABOUT);
    const int style = di->CtlID == ID_BTN_STOP || header ? WV_BUTTON_SECONDARY : WV_BUTTON_PRIMARY;
    wv_draw_button(di->hDC, &face, label, style, 0, (di->itemState & ODS_SELECTED) ? 1 : 0,
                   (di->itemState & ODS_DISABLED) ? 0 : 1, header ? g_font : g_font_bold,
                   g_geometry.s);
    if ((di->itemState & ODS_FOCUS) && g_focus_cues)
        wv_draw_focus_ring(di->hDC, &face, g_geometry.s);
}

// Moved to a monitor of another DPI (or the DPI was changed): every length,
// the fonts and the buttons follow, and the window takes the size Windows
// suggests for the new DPI.
static void on_dpi_changed(HWND hwnd, WPARAM wp, const RECT* suggested) {
    const uint32_t dpi = LOWORD(wp);
    if (dpi == 0 || dpi == g_geometry.s.dpi) return;
    g_scroll_y = MulDiv(g_scroll_y, int(dpi), int(g_geometry.s.dpi));
    g_geometry = wv_geometry_at(dpi);
    create_fonts();
    g_last_cw = g_last_ch = g_last_state = -1; // the buttons are placed anew
    if (suggested)
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    clamp_scroll();
    update_buttons();
    invalidate();
}

static void on_close(HWND hwnd) {
    wv_scan* scan = &g_mainwin.scan;
    if (scan->running.load(std::memory_order_acquire)) {
        scan->paused.store(0, std::memory_order_release);
        wv_scan_stop(scan);
        if (scan->thread) WaitForSingleObject(static_cast<HANDLE>(scan->thread), 1500);
    }
    if (g_clean_thread && g_cleaning) {
        // Ask the worker to end between two files first; only a worker stuck
        // in one file operation for the whole wait is ended by force.
        g_clean_stop.store(1, std::memory_order_release);
        if (WaitForSingleObject(g_clean_thread, 2000) == WAIT_TIMEOUT)
            TerminateThread(g_clean_thread, 1);
    }
    DestroyWindow(hwnd);
}

static void on_destroy() {
    wv_scan_destroy(&g_mainwin.scan);
    if (!g_cleaning)
        for (wv_clean_result& r : g_clean_results) wv_clean_result_clear(&r);
    delete_fonts();
    wv_taskbar_release();
    PostQuitMessage(0);
}

// ---------------------------------------------------- state machine --

static void scan_event_dispatcher(int code, wv_scan*) {
    // The run travels with the event so that the window can drop the events
    // of a run it has replaced.
    PostMessageW(g_mainwin.hwnd, WM_SCAN_EVENT, WPARAM(code),
                 LPARAM(g_scan_run.load(std::memory_order_acquire)));
}

static void start_scan() {
    wv_scan* scan = &g_mainwin.scan;
    wv_scan_destroy(scan); // waits for the previous worker, frees its results
    // What the console program or another window added meanwhile counts too.
    wv_whitelist_init();
    wv_scan_init(scan);
    scan->on_event = scan_event_dispatcher;
    // The previous worker has ended (destroy waited for it), so every event
    // still queued carries an older run than this one.
    g_scan_run.fetch_add(1, std::memory_order_acq_rel);
    g_run_ended = false;
    g_scroll_y = 0;
    g_focus = {-1, -1}; // a new list
    g_state = STATE_SCANNING;
    wv_scan_start(scan);
    update_buttons();
    invalidate();
}

static void stop_scan() {
    if (!wv_state_scanning(g_state)) return;
    g_mainwin.scan.paused.store(0, std::memory_order_release);
    wv_scan_stop(&g_mainwin.scan);
    g_state = STATE_DONE;
    update_buttons();
    invalidate();
}

static void toggle_pause() {
    if (g_state == STATE_SCANNING) {
        g_mainwin.scan.paused.store(1, std::memory_order_release);
        g_state = STATE_PAUSED;
    } else if (g_state == STATE_PAUSED) {
        g_mainwin.scan.paused.store(0, std::memory_order_release);
        g_state = STATE_SCANNING;
    }
    update_buttons();
    invalidate();
}

// The run has ended: drop the empty categories and go back to the top. Done
// once per run, from its final event or, if a clean is about to start before
// that event was handled, from do_clean, so that the compaction never moves
// records under the clean worker.
static void end_of_scan() {
    if (g_run_ended) return;
    g_run_ended = true;
    g_state = STATE_DONE;
    g_mainwin.scan.running.store(0, std::memory_order_release);
    const uint32_t before = wv_scan_categories_in_use(&g_mainwin.scan);
    wv_scan_compact(&g_mainwin.scan);
    // Rows moved up: the keyboard's row would be another one.
    if (wv_scan_categories_in_use(&g_mainwin.scan) != before) g_focus = {-1, -1};
    g_scroll_y = 0;
    clamp_scroll();
    update_buttons();
    invalidate();
}

static void on_scan_event(WPARAM code, LPARAM run) {
    static uint32_t last_paint;
    switch (wv_scan_event_action(int(code), uint32_t(run),
                                 g_scan_run.load(std::memory_order_acquire), GetTickCount(),
                                 &last_paint)) {
        case WV_EVENT_REPAINT:
            invalidate();
            break;
        case WV_EVENT_CATEGORY:
            clamp_scroll();
            invalidate();
            break;
        case WV_EVENT_END:
            end_of_scan();
            break;
        case WV_EVENT_NOTHING:
            break;
    }
}

static DWORD WINAPI clean_thread_proc(LPVOID param) {
    const int mode = int(reinterpret_cast<INT_PTR>(param));
    for (wv_clean_result& r : g_clean_results) wv_clean_result_clear(&r);
    g_clean_freed = 0;
    g_clean_files =
        wv_clean_execute(&g_mainwin.scan, mode, g_clean_results, WV_CLEAN_RESULTS, &g_clean_stop);
    uint64_t freed = 0;
    for (const wv_clean_result& r : g_clean_results) freed += r.freed_bytes;
    g_clean_freed = freed;
    PostMessageW(g_mainwin.hwnd, WM_CLEAN_DONE, 0, 0);
    return 0;
}

static void do_clean() {
    HWND hwnd = g_mainwin.hwnd;
    wv_scan* scan = &g_mainwin.scan;
    if (wv_state_scanning(g_state)) {
        message(hwnd, u"请先停止扫描，再执行清理。", MB_ICONINFORMATION);
        return;
    }
    if (scan->thread && scan->running.load(std::memory_order_acquire))
        WaitForSingleObject(static_cast<HANDLE>(scan->thread), 2000);
    if (scan->running.load(std::memory_order_acquire)) {
        message(hwnd, u"扫描线程正在退出，请稍等一秒再点清理。", MB_ICONINFORMATION);
        return;
    }
    const wv_totals t = wv_scan_totals(scan);
    if (t.checked == 0) {
        message(hwnd, u"还没有勾选任何项目。", MB_ICONINFORMATION);
        return;
    }
    // A whitelist that could not be read whole may lack what the user wants
    // kept: nothing is cleaned with it.
    if (wv_whitelist_load_error()) {
        message(hwnd,
                u"白名单设置文件 welvo.ini 无法完整读取，为安全起见这次不清理。\n"
                u"请在设置中重新保存白名单，或修正、删除这个文件后重新扫描。",
                MB_ICONERROR);
        return;
    }
    const int answer = dialog_clean_confirm(hwnd, t.checked, t.checked_bytes);
    if (answer != 1 && answer != 2) return;
    // The worker has ended, so its final event is queued if not yet handled.
    end_of_scan();
    g_clean_stop.store(0, std::memory_order_release);
    g_cleaning = 1;
    update_buttons();
    invalidate();
    const INT_PTR mode = answer == 1 ? 0 : 1;
    g_clean_thread =
        CreateThread(nullptr, 0, clean_thread_proc, reinterpret_cast<LPVOID>(mode), 0, nullptr);
    if (!g_clean_thread) {
        g_cleaning = 0;
        update_buttons();
        message(hwnd, u"清理线程创建失败。", MB_ICONERROR);
    }
}

static void on_clean_done() {
    if (g_clean_thread) {
        CloseHandle(g_clean_thread);
        g_clean_thread = nullptr;
    }
    g_cleaning = 0;
    // Removed files leave the list, and so do files that had already gone;
    // those the engine could not remove stay, unchecked, drawn red with
    // their reason.
    const wv_clean_summary sum = wv_clean_prune(&g_mainwin.scan);
    uint64_t more_remain = 0;
    for (uint32_t i = 0; i < wv_scan_categories_in_use(&g_mainwin.scan); ++i)
        more_remain += g_mainwin.scan.categories[i].over_cap;
    g_focus = wv_focus_normalize(&g_mainwin.scan, g_focus);
    clamp_scroll();
    update_buttons();
    invalidate();
    char16_t text[512];
    wv_clean_done_text_ex(sum.removed, sum.freed, sum.failed, more_remain, text, 512);
    message(g_mainwin.hwnd, text, MB_ICONINFORMATION);
}

// ------------------------------------------------------------- keys --

void show_focus_cues() {
    if (g_focus_cues) return;
    g_focus_cues = 1;
    invalidate();
    HWND focus = GetFocus();
    if (focus && GetParent(focus) == g_mainwin.hwnd) InvalidateRect(focus, nullptr, FALSE);
}

// Tab moves in reading order: the header's buttons (IDs 1004 to 1006, where
// the window has them), the list, the footer's buttons from left to right;
// hidden and disabled buttons are passed over.
static void move_focus(bool backward) {
    HWND main = g_mainwin.hwnd;
    const HWND stops[] = {GetDlgItem(main, 1004),
                          GetDlgItem(main, 1005),
                          GetDlgItem(main, 1006),
                          main,
                          g_btn_stop,
                          g_btn_scan,
                          g_btn_clean};
    constexpr int n = int(sizeof stops / sizeof stops[0]);
    constexpr int list = 3;
    int usable[n];
    int current = -1;
    const HWND focus = GetFocus();
    for (int i = 0; i < n; ++i) {
        usable[i] =
            i == list || (stops[i] && IsWindowVisible(stops[i]) && IsWindowEnabled(stops[i]));
        if (stops[i] == focus) current = i;
    }
    const int next = wv_next_focus_stop(usable, n, current, backward);
    if (next < 0) return;
    if (next == list && g_focus.category < 0)
        g_focus = wv_focus_normalize(&g_mainwin.scan, wv_hit{0, -1});
    SetFocus(stops[next]);
    show_focus_cues();
}

// F5: a new scan; one that runs is stopped and started afresh.
static void rescan() {
    if (g_cleaning) return;
    if (wv_state_scanning(g_state)) stop_scan();
    start_scan();
}

// Keys of the whole window, wherever its focus is: Tab, F5, Enter on a
// button, and the list's keys (Ctrl+A also from a button).
static bool on_window_key(HWND from, UINT vk) {
    HWND main = g_mainwin.hwnd;
    switch (vk) {
        case VK_TAB:
            move_focus(GetKeyState(VK_SHIFT) < 0);
            return true;
        case VK_F5:
            show_focus_cues();
            rescan();
            return true;
        case VK_RETURN:
            if (from == main) return false;
            show_focus_cues();
            if (IsWindowEnabled(from))
                SendMessageW(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(from), BN_CLICKED),
                             reinterpret_cast<LPARAM>(from));
            return true;
    }
    if (from == main || (vk == 'A' && GetKeyState(VK_CONTROL) < 0)) return on_list_key(main, vk);
    return false;
}

bool wv_mainwin_translate(const MSG* m) {
    HWND main = g_mainwin.hwnd;
    if (!main || m->message != WM_KEYDOWN || m->hwnd == main || GetParent(m->hwnd) != main)
        return false;
    return on_window_key(m->hwnd, UINT(m->wParam));
}

// The focus a button had when the window lost the activation (a dialog, a
// message box, another program) is given back when it returns.
static HWND g_saved_focus;

static bool on_activate(HWND hwnd, WPARAM wp) {
    if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        g_saved_focus = focus && GetParent(focus) == hwnd ? focus : nullptr;
        return false;
    }
    HWND back = g_saved_focus;
    g_saved_focus = nullptr;
    if (!back || !IsWindow(back) || !IsWindowVisible(back) || !IsWindowEnabled(back)) return false;
    SetFocus(back);
    return true;
}

static void on_sys_settings(HWND hwnd) {
    // Greyed in the menu while scanning; a stopped worker may still be
    // finishing, and it reads the whitelist without a lock.
    if (wv_state_scanning(g_state) || g_mainwin.scan.running.load(std::memory_order_acquire))
        return;
    dialog_settings(hwnd);
}

LRESULT CALLBACK wv_mainwin_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            on_create(hwnd);
            break;
        case WM_SIZE:
            update_buttons();
            clamp_scroll();
            invalidate();
            break;
        case WM_WINDOWPOSCHANGED:
            layout_buttons();
            invalidate();
            break;
        case WM_GETMINMAXINFO: {
            auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
            const wv_size min = wv_min_window_size(g_geometry.s);
            mm->ptMinTrackSize.x = min.w;
            mm->ptMinTrackSize.y = min.h;
            break;
        }
        case WM_DPICHANGED:
            on_dpi_changed(hwnd, wp, reinterpret_cast<const RECT*>(lp));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DRAWITEM:
            on_draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_CLOSE:
            on_close(hwnd);
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        case WM_PAINT:
            paint_main(hwnd);
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case ID_BTN_SCAN:
                    if (wv_state_scanning(g_state))
                        toggle_pause();
                    else
                        start_scan();
                    return 0;
                case ID_BTN_STOP:
                    stop_scan();
                    return 0;
                case ID_BTN_CLEAN:
                    do_clean();
                    return 0;
                case ID_BTN_TOOLS:
                    wv_toolbox_open(hwnd);
                    return 0;
                case ID_BTN_SETTINGS:
                    on_sys_settings(hwnd);
                    return 0;
                case ID_BTN_ABOUT:
                    dialog_about(hwnd);
                    return 0;
            }
            break;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == ID_SYS_SETTINGS) {
                on_sys_settings(hwnd);
                return 0;
            }
            if ((wp & 0xFFF0) == ID_SYS_TOOLS) {
                wv_toolbox_open(hwnd);
                return 0;
            }
            if ((wp & 0xFFF0) == ID_SYS_ABOUT) {
                dialog_about(hwnd);
                return 0;
            }
            break;
        case WM_SCAN_EVENT:
            on_scan_event(wp, lp);
            break;
        case WM_CLEAN_DONE:
            on_clean_done();
            return 0;
        case WM_LBUTTONDOWN:
            return on_left_button(hwnd, wp, lp);
        case WM_RBUTTONDOWN:
            return on_right_button(hwnd, wp, lp);
        case WM_MOUSEWHEEL:
            return on_mouse_wheel(hwnd, wp, lp);
        case WM_KEYDOWN:
            if (on_window_key(hwnd, UINT(wp))) return 0;
            break;
        case WM_SYSKEYDOWN:
            if (wp == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
                open_focus_menu(hwnd);
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            // The menus open on the right button and on the keys themselves.
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            invalidate(); // the list's focus mark
            break;
        case WM_ACTIVATE:
            if (on_activate(hwnd, wp)) return 0;
            break;
        default:
            if (msg == wv_taskbar_created_message() && msg != 0) {
                wv_taskbar_button_created(hwnd);
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The file "%s\icon.ico" beside the executable, else one directory up; else
// the executable's own icon (all an installed copy has); the stock
// application icon when none loads.
static void load_icons(HINSTANCE instance, HICON* large, HICON* small) {
    *large = *small = LoadIconW(nullptr, IDI_APPLICATION);
    if (auto own = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR))) {
        *large = own;
        if (auto little = static_cast<HICON>(
                LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)))
            *small = little;
    }
    wchar_t dir[1024];
    DWORD n = GetModuleFileNameW(instance, dir, 1024);
    if (n == 0 || n >= 1024) return;
    wchar_t* slash = wcsrchr(dir, L'\\');
    if (!slash) return;
    *slash = 0;
    for (const char16_t* form : {u"%s\\icon.ico", u"%s\\..\\icon.ico"}) {
        char16_t path[1024];
        if (!wv::format(path, 1024, form, wv_u(dir))) continue;
        auto big = static_cast<HICON>(
            LoadImageW(nullptr, wv_w(path), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
        if (!big) continue;
        *large = big;
        auto little = static_cast<HICON>(
            LoadImageW(nullptr, wv_w(path), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
        if (little) *small = little;
        return;
    }
}

// An elevated process receives the shell's message only when it says so.
static void allow_taskbar_message(HWND hwnd) {
    using fn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto allow = user32 ? reinterpret_cast<fn>(reinterpret_cast<void*>(
                              GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
                        : nullptr;
    if (allow && wv_taskbar_created_message())
        allow(hwnd, wv_taskbar_created_message(), 1, nullptr);
}

HWND wv_mainwin_create(HINSTANCE instance, int show) {
    g_is_admin = wv_is_admin();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = wv_mainwin_proc;
    wc.hInstance = instance;
    load_icons(instance, &wc.hIcon, &wc.hIconSm);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = k_class;
    if (!RegisterClassExW(&wc)) return nullptr;

    RECT area{};
    const BOOL have = SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int32_t area_w = area.right - area.left, area_h = area.bottom - area.top;
    const wv_size size = wv_window_size(wv_scale{wv_system_dpi()}, have ? 1 : 0, area_w, area_h);
    HWND hwnd =
        CreateWindowExW(0, k_class, L"Welvo", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, size.w, size.h, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;
    // Created on a monitor of another DPI than the primary one: its size too.
    const wv_size at_dpi = wv_window_size(g_geometry.s, have ? 1 : 0, area_w, area_h);
    if (at_dpi.w != size.w || at_dpi.h != size.h)
        SetWindowPos(hwnd, nullptr, 0, 0, at_dpi.w, at_dpi.h,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    allow_taskbar_message(hwnd);
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    return hwnd;
}

int wv_mainwin_run(HINSTANCE instance, int show) {
    if (!wv_mainwin_create(instance, show)) return 0;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (wv_toolbox_message(&m)) continue;
        if (wv_mainwin_translate(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return int(m.wParam);
}
