// The clean confirmation dialog, and the window class it shares with the
// settings dialog.
#include "ui/layout.h"
#include "ui/texts.h"
#include "ui/theme.h"
#include "ui/win/dpi.h"
#include "ui/win/draw.h"
#include "ui/win/mainwin.h"

ATOM g_dlg_class_atom;

// Enter on a focused push button of the dialog presses it, as a user who
// moved there with Tab expects; IsDialogMessageW alone would send IDOK.
static bool press_focused_button(HWND dlg, const MSG& m) {
    if (m.message != WM_KEYDOWN || m.wParam != VK_RETURN) return false;
    HWND focus = GetFocus();
    if (!focus || GetParent(focus) != dlg || !IsWindowEnabled(focus)) return false;
    wchar_t cls[16] = {};
    GetClassNameW(focus, cls, 16);
    if (lstrcmpiW(cls, L"Button") != 0) return false;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                 reinterpret_cast<LPARAM>(focus));
    return true;
}

void run_modal_loop(HWND dlg, bool dialog_keys) {
    MSG m;
    while (IsWindow(dlg)) {
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // Handed on, so that the program's own loop ends too.
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (dialog_keys && (press_focused_button(dlg, m) || IsDialogMessageW(dlg, &m))) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The class's procedure: the dialog's record arrives as the creation
// parameter and is bound at WM_NCCREATE; from then on every message goes to
// the procedure the record names. Messages before it get default handling.
static LRESULT CALLBACK dialog_class_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* rec = reinterpret_cast<wv_dialog_record*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!rec && msg == WM_NCCREATE) {
        rec = static_cast<wv_dialog_record*>(
            reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(rec));
    }
    if (rec && rec->proc) return rec->proc(hwnd, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

ATOM register_dialog_class() {
    if (g_dlg_class_atom) return g_dlg_class_atom;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = dialog_class_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"WelvoDialogClass";
    g_dlg_class_atom = RegisterClassExW(&wc); // stays 0 on failure: the next call retries
    return g_dlg_class_atom;
}

namespace {

struct wv_confirm_state {
    wv_dialog_record record; // first: the class finds the procedure here
    HWND dialog;
    HWND parent;
    HFONT body_font;
    HFONT title_font;
    HFONT button_font;
    char16_t message[160];
    int result;
    wv_scale scale;
};

constexpr int ID_RECYCLE = 3001;
constexpr int ID_DELETE = 3002;
constexpr DWORD k_style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD k_ex_style = WS_EX_DLGMODALFRAME;

void delete_fonts(wv_confirm_state* st) {
    for (HFONT* f : {&st->body_font, &st->title_font, &st->button_font}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
}

// Fonts and button places for the dialog's scale.
void apply_scale(wv_confirm_state* st) {
    delete_fonts(st);
    const wv_confirm_geometry g = wv_confirm_layout(st->scale, st->scale(420));
    st->body_font = wv_font(g.body_font, 400);
    st->title_font = wv_font(g.title_font, 700);
    st->button_font = wv_font(g.button_font, 700);
    const struct {
        int id;
        wv_rect r;
    } places[] = {{ID_RECYCLE, g.recycle}, {ID_DELETE, g.remove}, {IDCANCEL, g.cancel}};
    for (const auto& p : places)
        if (HWND b = GetDlgItem(st->dialog, p.id))
            MoveWindow(b, p.r.left, p.r.top, p.r.right - p.r.left, p.r.bottom - p.r.top, TRUE);
}

void paint(HWND hwnd, wv_confirm_state* st) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const wv_confirm_geometry g = wv_confirm_layout(st->scale, rc.right);
    wv_draw_rect(dc, &rc, g_theme.bg, 0);
    if (st->title_font) SelectObject(dc, st->title_font);
    RECT title = wv_to_rect(g.title);
    wv_draw_text(dc, L"确认清理", &title, g_theme.text, DT_VCENTER);
    if (st->body_font) SelectObject(dc, st->body_font);
    RECT body = wv_to_rect(g.body);
    wv_draw_text(dc, wv_w(st->message), &body, g_theme.text_muted, DT_VCENTER);
    EndPaint(hwnd, &ps);
}

void draw_item(const DRAWITEMSTRUCT* di, wv_confirm_state* st) {
    RECT cell = di->rcItem;
    wv_draw_rect(di->hDC, &cell, g_theme.bg, 0);
    wchar_t label[64] = {};
    GetWindowTextW(di->hwndItem, label, 64);
    InflateRect(&cell, -1, -1);
    const int style = di->CtlID == ID_RECYCLE  ? WV_BUTTON_PRIMARY
                      : di->CtlID == ID_DELETE ? WV_BUTTON_DANGER
                                               : WV_BUTTON_SECONDARY;
    wv_draw_button(di->hDC, &cell, label, style, 0, (di->itemState & ODS_SELECTED) ? 1 : 0,
                   (di->itemState & ODS_DISABLED) ? 0 : 1, st->button_font, st->scale);
    // Only Tab gives a button the focus here (the dialog opens with none).
    if (di->itemState & ODS_FOCUS) wv_draw_focus_ring(di->hDC, &cell, st->scale);
}

LRESULT CALLBACK clean_confirm_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* st = reinterpret_cast<wv_confirm_state*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!st) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_PAINT:
            paint(hwnd, st);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_DRAWITEM:
            draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp), st);
            return 1;
        case WM_COMMAND:
            // Only the three buttons answer; IDOK (Enter with no button
            // focused) does nothing.
            switch (LOWORD(wp)) {
                case ID_RECYCLE:
                    st->result = 1;
                    DestroyWindow(hwnd);
                    break;
                case ID_DELETE:
                    st->result = 2;
                    DestroyWindow(hwnd);
                    break;
                case IDCANCEL:
                    st->result = 0;
                    DestroyWindow(hwnd);
                    break;
            }
            break;
        case WM_DPICHANGED: {
            st->scale = wv_scale{LOWORD(wp)};
            apply_scale(st);
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case WM_CLOSE:
            st->result = 0;
            DestroyWindow(hwnd);
            break;
        case WM_DESTROY:
            EnableWindow(st->parent, TRUE);
            SetForegroundWindow(st->parent);
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Tab moves between the buttons; none has the focus at first, so that a
// stray Enter confirms nothing.
HWND make_button(HWND dlg, const wchar_t* label, int id) {
    return CreateWindowExW(0, L"BUTTON", label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                           0, 0, 0, 0, dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           nullptr, nullptr);
}

} // namespace

int dialog_clean_confirm(HWND parent, uint32_t files, uint64_t bytes) {
    register_dialog_class();
    wv_confirm_state st{};
    st.record.proc = clean_confirm_proc;
    st.parent = parent;
    st.scale = wv_scale{wv_dialog_dpi(parent)}; // opened over the parent, on its monitor
    wv_confirm_text(files, bytes, st.message, 160);

    const wv_confirm_geometry g = wv_confirm_layout(st.scale, st.scale(420));
    RECT frame{0, 0, g.client_w, g.client_h};
    wv_adjust_window_rect(&frame, k_style, k_ex_style, st.scale.dpi);
    const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT pr{};
    GetWindowRect(parent, &pr);
    const wv_rect parent_rect = wv_from_rect(pr);
    const wv_point at = wv_confirm_position(&parent_rect, w, h);

    HWND dlg = CreateWindowExW(k_ex_style, L"WelvoDialogClass", L"确认清理", k_style, at.x, at.y, w,
                               h, parent, nullptr, GetModuleHandleW(nullptr), &st);
    if (!dlg) return 0;
    st.dialog = dlg;
    make_button(dlg, L"放入垃圾站", ID_RECYCLE);
    make_button(dlg, L"永久删除", ID_DELETE);
    make_button(dlg, L"取消", IDCANCEL);
    apply_scale(&st);

    EnableWindow(parent, FALSE);
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);

    run_modal_loop(dlg, true);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    EnableWindow(parent, TRUE);
    delete_fonts(&st);
    return st.result;
}
