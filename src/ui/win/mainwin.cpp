// The main window's frame (class, size, fonts, buttons, closing) and its scan
// and clean state machine, all on the one record g_mainwin.
#include "ui/win/mainwin.h"

#include <vector>

#include "base/text.h"
#include "base/version.h"
#include "scan/community.h"
#include "ui/model.h"
#include "ui/texts.h"
#include "ui/theme.h"
#include "ui/win/dpi.h"
#include "ui/win/draw.h"
#include "ui/win/toolbox.h"
#include "whitelist/options.h"
#include "whitelist/whitelist.h"

wv_mainwin g_mainwin;

namespace {

void message(HWND owner, const char16_t* text, UINT icon) {
    MessageBoxW(owner, wv_w(text), L"Welvo", MB_OK | icon);
}

// The clean on its worker: the engine over the window's scan, stopped
// between two files when the window asks.
struct clean_job {
    wv_mainwin* window;
    wv_clean_mode mode;
};

void run_clean(wv_task* task) {
    auto* job = static_cast<clean_job*>(task->data);
    wv_mainwin* w = job->window;
    for (wv_clean_result& r : w->clean_results) wv_clean_result_clear(&r);
    wv_clean_execute(&w->scan, job->mode, w->clean_results, WV_CLEAN_RESULTS, &task->stop);
}

void free_clean_job(void* data) {
    delete static_cast<clean_job*>(data);
}

void post_clean_event(void* target, uint32_t event, uint32_t) {
    if (event == WV_TASK_DONE) PostMessageW(static_cast<HWND>(target), WM_CLEAN_DONE, 0, 0);
}

void scan_event_dispatcher(int code, wv_scan*) {
    // The run travels with the event so that the window can drop the events
    // of a run it has replaced.
    PostMessageW(g_mainwin.hwnd, WM_SCAN_EVENT, WPARAM(code),
                 LPARAM(g_mainwin.scan_run.load(std::memory_order_acquire)));
}

// A closed window waits this long for a clean to stop between two files; a
// clean still in one file operation then (a stalled network drive) is left
// to end with the process: its journal settles its guards at the next start.
constexpr UINT k_close_wait_ms = 30000;
constexpr UINT_PTR k_close_timer = 1;

} // namespace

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
    return parent && parent == g_mainwin.hwnd ? g_mainwin.geometry.s.dpi : wv_window_dpi(parent);
}

void wv_mainwin::invalidate() {
    InvalidateRect(hwnd, nullptr, FALSE);
}

int32_t wv_mainwin::client_height() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.bottom - rc.top;
}

int wv_mainwin::list_content_height() {
    return wv_list_content_height(&scan, geometry);
}

void wv_mainwin::clamp_scroll() {
    scroll_y = wv_clamp_scroll(scroll_y, &scan, geometry, client_height());
}

void wv_mainwin::layout_buttons() {
    if (!btn_scan || !btn_stop || !btn_clean) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int32_t cw = rc.right, ch = rc.bottom;
    if (cw == last_cw && ch == last_ch && state == last_state) return;
    last_cw = cw;
    last_ch = ch;
    last_state = state;
    const wv_button_places p = wv_button_layout(geometry, cw, ch, state);
    auto move = [](HWND b, const wv_rect& r) {
        MoveWindow(b, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    };
    move(btn_clean, p.clean);
    move(btn_scan, p.scan);
    if (p.move_stop) move(btn_stop, p.stop);
    if (btn_tools && btn_settings && btn_about) {
        const wv_header_places h = wv_header_button_layout(cw, geometry.s);
        move(btn_tools, h.tools);
        move(btn_settings, h.settings);
        move(btn_about, h.about);
    }
}

// The taskbar button moves while a scan or a clean runs. The clean reports
// no progress on the way, so it moves without a value too.
void wv_mainwin::show_taskbar_progress() {
    if (cleaning || state == STATE_SCANNING) {
        taskbar.show(hwnd, WV_TASKBAR_BUSY, 0, 0);
    } else if (state == STATE_PAUSED) {
        const int32_t at = scan.current_index.load(std::memory_order_acquire);
        taskbar.show(hwnd, WV_TASKBAR_PAUSED, at > 0 ? uint32_t(at) : 0,
                     wv_scan_progress_span(&scan));
    } else {
        taskbar.show(hwnd, WV_TASKBAR_NONE, 0, 0);
    }
}

void wv_mainwin::update_buttons() {
    list_facts.valid = false;
    const bool scanning = wv_state_scanning(state);
    if (cleaning) {
        SetWindowTextW(btn_scan, closing ? L"正在停止…" : L"清理中…");
        ShowWindow(btn_stop, SW_HIDE);
        EnableWindow(btn_scan, FALSE);
        EnableWindow(btn_clean, FALSE);
    } else {
        EnableWindow(btn_scan, TRUE);
        const wchar_t* label = state == STATE_SCANNING ? L"暂停扫描"
                               : state == STATE_PAUSED ? L"继续扫描"
                               : state == STATE_DONE   ? L"重新扫描"
                                                       : L"开始扫描";
        SetWindowTextW(btn_scan, label);
        ShowWindow(btn_stop, scanning ? SW_SHOW : SW_HIDE);
        const bool any = wv_scan_totals(&scan).checked > 0;
        EnableWindow(btn_clean, !scanning && any ? TRUE : FALSE);
    }
    // The whitelist is read by the scan worker: no edits while a scan runs.
    if (HMENU sys = GetSystemMenu(hwnd, FALSE))
        EnableMenuItem(sys, ID_SYS_SETTINGS, MF_BYCOMMAND | (scanning ? MF_GRAYED : MF_ENABLED));
    if (btn_settings) EnableWindow(btn_settings, scanning ? FALSE : TRUE);
    layout_buttons();
    InvalidateRect(btn_scan, nullptr, FALSE);
    InvalidateRect(btn_clean, nullptr, FALSE);
    show_taskbar_progress();
    // A button that had the keyboard and was hidden or disabled hands it to
    // the list, so that the keys keep working.
    HWND f = GetFocus();
    if (f && GetParent(f) == hwnd && (!IsWindowVisible(f) || !IsWindowEnabled(f))) SetFocus(hwnd);
}

HWND wv_mainwin::make_button(const wchar_t* text, int32_t width, bool visible, int id) {
    const DWORD style = WS_CHILD | BS_OWNERDRAW | (visible ? WS_VISIBLE : 0);
    return CreateWindowExW(0, L"BUTTON", text, style, 0, 0, width, geometry.button_h, hwnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)),
                           nullptr);
}

void wv_mainwin::create_fonts() {
    font.reset(wv_font(geometry.font_normal, 400));
    font_bold.reset(wv_font(geometry.font_bold, 700));
    font_title.reset(wv_font(geometry.font_title, 700));
}

void wv_mainwin::on_create() {
    geometry = wv_geometry_at(wv_window_dpi(hwnd));
    create_fonts();
    const wv_main_button_widths widths = wv_main_button_widths_at(geometry.s);
    btn_scan = make_button(L"开始扫描", widths.scan, true, ID_BTN_SCAN);
    btn_stop = make_button(L"停止扫描", widths.stop, false, ID_BTN_STOP);
    btn_clean = make_button(L"清理选中项", widths.clean, true, ID_BTN_CLEAN);
    btn_tools = make_button(L"工具箱", widths.tools, true, ID_BTN_TOOLS);
    btn_settings = make_button(L"设置", widths.header, true, ID_BTN_SETTINGS);
    btn_about = make_button(L"关于", widths.header, true, ID_BTN_ABOUT);
    // The settings and the about box live in the title bar's menu too.
    if (HMENU sys = GetSystemMenu(hwnd, FALSE)) {
        AppendMenuW(sys, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(sys, MF_STRING, ID_SYS_TOOLS, L"工具箱…");
        AppendMenuW(sys, MF_STRING, ID_SYS_SETTINGS, L"设置…");
        AppendMenuW(sys, MF_STRING, ID_SYS_ABOUT, L"关于 Welvo");
    }
    SetWindowTextW(hwnd, wv_w(u"Welvo v" WV_VERSION_TEXT));
    access_open();
}

void wv_mainwin::draw_button(const DRAWITEMSTRUCT* di) {
    RECT cell = di->rcItem;
    wv_draw_rect(di->hDC, &cell, g_theme.bg_panel, 0);
    wchar_t label[64] = {};
    GetWindowTextW(di->hwndItem, label, 64);
    RECT face = cell;
    InflateRect(&face, -1, -1);
    const bool header = di->CtlID >= UINT(ID_BTN_TOOLS) && di->CtlID <= UINT(ID_BTN_ABOUT);
    const int style = di->CtlID == ID_BTN_STOP || header ? WV_BUTTON_SECONDARY : WV_BUTTON_PRIMARY;
    wv_draw_button(di->hDC, &face, label, style, 0, (di->itemState & ODS_SELECTED) ? 1 : 0,
                   (di->itemState & ODS_DISABLED) ? 0 : 1, header ? font.get() : font_bold.get(),
                   geometry.s);
    if ((di->itemState & ODS_FOCUS) && focus_cues) wv_draw_focus_ring(di->hDC, &face, geometry.s);
}

// Moved to a monitor of another DPI (or the DPI was changed): every length,
// the fonts and the buttons follow, and the window takes the size Windows
// suggests for the new DPI.
void wv_mainwin::on_dpi_changed(WPARAM wp, const RECT* suggested) {
    const uint32_t dpi = LOWORD(wp);
    if (dpi == 0 || dpi == geometry.s.dpi) return;
    scroll_y = MulDiv(scroll_y, int(dpi), int(geometry.s.dpi));
    geometry = wv_geometry_at(dpi);
    create_fonts();
    last_cw = last_ch = last_state = -1; // the buttons are placed anew
    if (suggested)
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    clamp_scroll();
    update_buttons();
    invalidate();
}

// Closing stops a scan and waits a moment for it. A clean is asked to stop
// between two files and waited for, the window saying so, so that every
// file it has in hand (and every guard of a Recycle Bin batch) is settled;
// nothing ends a thread by force.
void wv_mainwin::on_close() {
    if (scan.running.load(std::memory_order_acquire)) {
        scan.paused.store(0, std::memory_order_release);
        wv_scan_stop(&scan);
        if (scan.thread) WaitForSingleObject(static_cast<HANDLE>(scan.thread), 1500);
    }
    if (clean) {
        if (!closing) {
            closing = true;
            wv_task_cancel(clean);
            SetTimer(hwnd, k_close_timer, k_close_wait_ms, nullptr);
            update_buttons();
            invalidate();
        }
        return;
    }
    DestroyWindow(hwnd);
}

void wv_mainwin::on_destroy() {
    KillTimer(hwnd, k_close_timer);
    access_close(); // readers holding its objects get "gone" from now on
    wv_scan_destroy(&scan);
    if (clean) {
        // Waited for as long as a close waits: the worker goes on alone and
        // frees its job; the process's end stops it.
        wv_task_release(clean, 0);
        clean = nullptr;
    } else {
        for (wv_clean_result& r : clean_results) wv_clean_result_clear(&r);
    }
    font.reset();
    font_bold.reset();
    font_title.reset();
    taskbar.release();
    PostQuitMessage(0);
}

// ---------------------------------------------------- state machine --

void wv_mainwin::start_scan() {
    wv_scan_destroy(&scan); // waits for the previous worker, frees its results
    // What the console program or another window added meanwhile counts too.
    wv_whitelist_init();
    wv_scan_init(&scan);
    // The optional rows the settings ask for, as the file says now.
    char16_t file[1024];
    wv_whitelist_file(file, 1024);
    wv_options options;
    wv_options_read(file, &options);
    scan.opt_in_rows = wv_options_scanned_rows(options);
    // The community rules file as it is now, detected afresh: what was
    // installed or imported since counts. Without one the scan offers none.
    wv_community* rules = nullptr;
    if (wv_community_load(nullptr, &rules) == 0) {
        wv_scan_use_community(&scan, rules);
        wv_community_release(rules);
    }
    scan.on_event = scan_event_dispatcher;
    // The previous worker has ended (destroy waited for it), so every event
    // still queued carries an older run than this one.
    scan_run.fetch_add(1, std::memory_order_acq_rel);
    run_ended = false;
    scroll_y = 0;
    focus = {-1, -1}; // a new list
    state = STATE_SCANNING;
    wv_scan_start(&scan);
    update_buttons();
    invalidate();
    access_list_rebuilt(false);
}

void wv_mainwin::stop_scan() {
    if (!wv_state_scanning(state)) return;
    scan.paused.store(0, std::memory_order_release);
    wv_scan_stop(&scan);
    state = STATE_DONE;
    update_buttons();
    invalidate();
}

void wv_mainwin::toggle_pause() {
    if (state == STATE_SCANNING) {
        scan.paused.store(1, std::memory_order_release);
        state = STATE_PAUSED;
    } else if (state == STATE_PAUSED) {
        scan.paused.store(0, std::memory_order_release);
        state = STATE_SCANNING;
    }
    update_buttons();
    invalidate();
}

// The run has ended: drop the empty categories and go back to the top. Done
// once per run, from its final event or, if a clean is about to start before
// that event was handled, from do_clean, so that the compaction never moves
// records under the clean worker.
void wv_mainwin::end_of_scan() {
    if (run_ended) return;
    run_ended = true;
    state = STATE_DONE;
    scan.running.store(0, std::memory_order_release);
    const uint32_t before = wv_scan_categories_in_use(&scan);
    wv_scan_compact(&scan);
    // The files of a program that runs now start unchecked; its name says so.
    wv_scan_mark_running(&scan);
    // Rows moved up: the keyboard's row would be another one.
    if (wv_scan_categories_in_use(&scan) != before) focus = {-1, -1};
    scroll_y = 0;
    clamp_scroll();
    update_buttons();
    invalidate();
    access_list_rebuilt(true);
}

void wv_mainwin::on_scan_event(WPARAM code, LPARAM run) {
    switch (wv_scan_event_action(int(code), uint32_t(run), scan_run.load(std::memory_order_acquire),
                                 GetTickCount(), &last_paint)) {
        case WV_EVENT_REPAINT:
            invalidate();
            break;
        case WV_EVENT_CATEGORY:
            list_facts.valid = false;
            clamp_scroll();
            invalidate();
            access_list_rebuilt(false);
            break;
        case WV_EVENT_END:
            end_of_scan();
            break;
        case WV_EVENT_NOTHING:
            break;
    }
}

void wv_mainwin::do_clean() {
    if (wv_state_scanning(state)) {
        message(hwnd, u"请先停止扫描，再执行清理。", MB_ICONINFORMATION);
        return;
    }
    if (scan.thread && scan.running.load(std::memory_order_acquire))
        WaitForSingleObject(static_cast<HANDLE>(scan.thread), 2000);
    if (scan.running.load(std::memory_order_acquire)) {
        message(hwnd, u"扫描线程正在退出，请稍等一秒再点清理。", MB_ICONINFORMATION);
        return;
    }
    // Its final event may still be queued: the files of running programs
    // are unchecked before anything is counted.
    end_of_scan();
    const wv_totals t = wv_scan_totals(&scan);
    if (t.checked == 0) {
        message(hwnd, u"还没有勾选任何项目。", MB_ICONINFORMATION);
        return;
    }
    // A whitelist that could not be read whole may lack what the user wants
    // kept: nothing is cleaned with it.
    if (const uint32_t e = wv_whitelist_load_error()) {
        char16_t file[1024], text[2048];
        wv_whitelist_file(file, 1024);
        wv_whitelist_problem_text(e, file, text, 2048);
        wv::str_append(text, 2048, u"\n\n为安全起见这次不清理；修复后请重新扫描。");
        message(hwnd, text, MB_ICONERROR);
        return;
    }
    wv_confirm_notes notes{};
    if (t.checked_bin) {
        char16_t note[256];
        wv_bin_note_text(t.checked_bin, t.checked_bin_bytes, note, 256);
        wv_confirm_add_note(&notes, note);
    }
    // Programs that run now, among those whose files are still checked (the
    // user checked them, or the program started after the scan), are named.
    std::vector<uint32_t> running_now(wv_scan_categories_in_use(&scan) + 1);
    wv_running_programs(&scan, running_now.data(), uint32_t(running_now.size()));
    wv_running_notes(&scan, running_now.data(), &notes);
    wv_warning_notes(&scan, &notes);
    const int answer = wv_confirm_clean(hwnd, t.checked, t.checked_bytes, &notes);
    for (uint32_t i = 0; i < wv_scan_categories_in_use(&scan); ++i)
        scan.categories[i].running = running_now[i]; // the names follow what runs now
    invalidate();
    if (answer != 1 && answer != 2) return;
    // The worker has ended, so its final event is queued if not yet handled.
    end_of_scan();
    cleaning = 1;
    update_buttons();
    invalidate();
    // The dialog's 1 and 2, read once as the mode they stand for.
    const wv_clean_mode mode = answer == 1 ? wv_clean_mode::recycle : wv_clean_mode::permanent;
    auto* job = new (std::nothrow) clean_job{this, mode};
    clean =
        job ? wv_task_start(&run_clean, job, &free_clean_job, &post_clean_event, hwnd, 0) : nullptr;
    if (!clean) {
        if (job) delete job;
        cleaning = 0;
        update_buttons();
        message(hwnd, u"清理线程创建失败。", MB_ICONERROR);
    }
}

void wv_mainwin::on_clean_done() {
    if (!clean || !wv_task_finished(clean)) return;
    wv_task_release(clean, 0);
    clean = nullptr;
    cleaning = 0;
    if (closing) {
        // Closed while it ran: it has stopped between two files.
        DestroyWindow(hwnd);
        return;
    }
    // Removed files leave the list, and so do files that had already gone;
    // those the engine could not remove stay, unchecked, drawn red with
    // their reason.
    const wv_clean_summary sum = wv_clean_prune(&scan);
    uint64_t more_remain = 0;
    for (uint32_t i = 0; i < wv_scan_categories_in_use(&scan); ++i)
        more_remain += scan.categories[i].over_cap;
    focus = wv_focus_normalize(&scan, focus);
    clamp_scroll();
    update_buttons();
    invalidate();
    access_list_rebuilt(true);
    char16_t text[512];
    wv_clean_done_text_ex(sum.removed, sum.freed, sum.failed, more_remain, text, 512);
    message(hwnd, text, MB_ICONINFORMATION);
}

// ------------------------------------------------------------- keys --

void wv_mainwin::show_focus_cues() {
    if (focus_cues) return;
    focus_cues = 1;
    invalidate();
    HWND f = GetFocus();
    if (f && GetParent(f) == hwnd) InvalidateRect(f, nullptr, FALSE);
}

// Tab moves in reading order: the header's buttons, the list (the window
// itself), the footer's buttons from left to right.
int wv_mainwin::tab_stops(HWND* out, int cap) {
    const HWND stops[] = {btn_tools, btn_settings, btn_about, hwnd, btn_stop, btn_scan, btn_clean};
    int n = 0;
    for (HWND s : stops)
        if (s && n < cap) out[n++] = s;
    return n;
}

void wv_mainwin::tabbed_to(HWND stop) {
    if (stop == hwnd && focus.category < 0) focus = wv_focus_normalize(&scan, wv_hit{0, -1});
}

// F5: a new scan; one that runs is stopped and started afresh.
void wv_mainwin::rescan() {
    if (cleaning) return;
    if (wv_state_scanning(state)) stop_scan();
    start_scan();
}

// Keys of the whole window, wherever its focus is: F5, and Ctrl+A (the
// list's, also from a button).
bool wv_mainwin::window_key(HWND from, UINT vk) {
    if (vk == VK_F5) {
        show_focus_cues();
        rescan();
        return true;
    }
    if (vk == 'A' && GetKeyState(VK_CONTROL) < 0 && from != hwnd) return on_list_key(vk);
    return false;
}

// The focus a button had when the window lost the activation (a dialog, a
// message box, another program) is given back when it returns.
bool wv_mainwin::on_activate(WPARAM wp) {
    if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        saved_focus = f && GetParent(f) == hwnd ? f : nullptr;
        return false;
    }
    HWND back = saved_focus;
    saved_focus = nullptr;
    if (!back || !IsWindow(back) || !IsWindowVisible(back) || !IsWindowEnabled(back)) return false;
    SetFocus(back);
    return true;
}

void wv_mainwin::open_settings() {
    // Greyed in the menu while scanning; a stopped worker may still be
    // finishing, and it reads the whitelist.
    if (wv_state_scanning(state) || scan.running.load(std::memory_order_acquire)) return;
    dialog_settings(hwnd);
}

LRESULT wv_mainwin::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            on_create();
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
            const wv_size min = wv_min_window_size(geometry.s);
            mm->ptMinTrackSize.x = min.w;
            mm->ptMinTrackSize.y = min.h;
            break;
        }
        case WM_DPICHANGED:
            on_dpi_changed(wp, reinterpret_cast<const RECT*>(lp));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DRAWITEM:
            draw_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_CLOSE:
            on_close();
            return 0;
        case WM_TIMER:
            if (wp == k_close_timer) {
                // The clean did not stop in time: the window goes anyway.
                KillTimer(hwnd, k_close_timer);
                DestroyWindow(hwnd);
            }
            return 0;
        case WM_DESTROY:
            on_destroy();
            return 0;
        case WM_PAINT:
            paint();
            return 0;
        case WM_COMMAND:
            if (closing) return 0;
            switch (LOWORD(wp)) {
                case ID_BTN_SCAN:
                    if (wv_state_scanning(state))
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
                    open_settings();
                    return 0;
                case ID_BTN_ABOUT:
                    dialog_about(hwnd);
                    return 0;
            }
            break;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == ID_SYS_SETTINGS) {
                open_settings();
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
            return on_left_button(wp, lp);
        case WM_RBUTTONDOWN:
            return on_right_button(wp, lp);
        case WM_MOUSEWHEEL:
            return on_mouse_wheel(wp);
        case WM_KEYDOWN:
            if (on_list_key(UINT(wp))) return 0;
            break;
        case WM_SYSKEYDOWN:
            if (wp == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
                open_focus_menu();
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            // The menus open on the right button and on the keys themselves.
            return 0;
        case WM_SETFOCUS:
            invalidate(); // the list's focus mark
            access_focus_moved();
            break;
        case WM_KILLFOCUS:
            invalidate();
            break;
        case WM_GETOBJECT:
            return on_get_object(wp, lp);
        case WM_ACTIVATE:
            if (on_activate(wp)) return 0;
            break;
        default:
            if (msg == wv_taskbar::created_message() && msg != 0) {
                taskbar.button_created(hwnd);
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
    constexpr int big_side = 32, little_side = 16; // the class's large and small icon
    if (auto own = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 big_side, big_side, LR_DEFAULTCOLOR))) {
        *large = own;
        if (auto little = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                        little_side, little_side, LR_DEFAULTCOLOR)))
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
            LoadImageW(nullptr, wv_w(path), IMAGE_ICON, big_side, big_side, LR_LOADFROMFILE));
        if (!big) continue;
        *large = big;
        auto little = static_cast<HICON>(
            LoadImageW(nullptr, wv_w(path), IMAGE_ICON, little_side, little_side, LR_LOADFROMFILE));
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
    if (allow && wv_taskbar::created_message())
        allow(hwnd, wv_taskbar::created_message(), 1, nullptr);
}

HWND wv_mainwin_create(HINSTANCE instance, int show) {
    g_mainwin.is_admin = wv_is_admin();
    HICON large = nullptr, small = nullptr;
    load_icons(instance, &large, &small);
    if (!wv_register_window_class(WV_MAIN_CLASS, CS_HREDRAW | CS_VREDRAW,
                                  LoadCursorW(nullptr, IDC_ARROW), large, small))
        return nullptr;

    RECT area{};
    const BOOL have = SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int32_t area_w = area.right - area.left, area_h = area.bottom - area.top;
    const wv_size size = wv_window_size(wv_scale{wv_system_dpi()}, have ? 1 : 0, area_w, area_h);
    HWND hwnd = wv_create_window(&g_mainwin, 0, WV_MAIN_CLASS, L"Welvo",
                                 WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                 CW_USEDEFAULT, size.w, size.h, nullptr);
    if (!hwnd) return nullptr;
    // Created on a monitor of another DPI than the primary one: its size too.
    const wv_size at_dpi = wv_window_size(g_mainwin.geometry.s, have ? 1 : 0, area_w, area_h);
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
        if (wv_window_key(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return int(m.wParam);
}
