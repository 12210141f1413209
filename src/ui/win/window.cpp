// The binding of windows to their records, and the one keyboard scheme.
#include "ui/win/window.h"

#include "ui/model.h"

// ------------------------------------------------------------- binding --

LRESULT wv_window::handle(UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool wv_window::key_enter(HWND) {
    return false;
}

bool wv_window::key_escape() {
    return false;
}

LRESULT CALLBACK wv_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* w = reinterpret_cast<wv_window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!w && msg == WM_NCCREATE) {
        w = static_cast<wv_window*>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams);
        if (w) {
            w->hwnd = hwnd;
            w->was_bound = true;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
        }
    }
    // The few messages before WM_NCCREATE (a top-level window's first
    // WM_GETMINMAXINFO) get default handling.
    if (!w) return DefWindowProcW(hwnd, msg, wp, lp);
    const LRESULT r = w->handle(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        w->hwnd = nullptr;
        w->window_gone();
    }
    return r;
}

wv_window* wv_window_of(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC)) != &wv_window_proc)
        return nullptr;
    return reinterpret_cast<wv_window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

wv_window* wv_root_window_of(HWND hwnd) {
    return hwnd ? wv_window_of(GetAncestor(hwnd, GA_ROOT)) : nullptr;
}

bool wv_register_window_class(const wchar_t* name, UINT style, HCURSOR cursor, HICON icon,
                              HICON small_icon) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW have{};
    have.cbSize = sizeof have;
    if (GetClassInfoExW(inst, name, &have)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = &wv_window_proc;
    wc.hInstance = inst;
    wc.hIcon = icon;
    wc.hIconSm = small_icon;
    wc.hCursor = cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

HWND wv_create_window(wv_window* record, DWORD ex_style, const wchar_t* cls, const wchar_t* title,
                      DWORD style, int x, int y, int w, int h, HWND parent, int id) {
    HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr;
    return CreateWindowExW(ex_style, cls, title, style, x, y, w, h, parent, menu,
                           GetModuleHandleW(nullptr), record);
}

// ------------------------------------------------------------ keyboard --

namespace {

constexpr int k_max_stops = 64;

void add_stops(HWND parent, HWND* out, int cap, int* n) {
    for (HWND c = GetWindow(parent, GW_CHILD); c && *n < cap; c = GetWindow(c, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        if (style & WS_TABSTOP) out[(*n)++] = c;
        if (GetWindowLongPtrW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) add_stops(c, out, cap, n);
    }
}

bool usable(HWND root, HWND stop) {
    if (stop == root) return true; // the window's own area (a painted list)
    if (!IsWindowVisible(stop) || !IsWindowEnabled(stop)) return false;
    // A stop inside a hidden page is passed over with its page.
    for (HWND p = GetParent(stop); p && p != root; p = GetParent(p))
        if (!IsWindowVisible(p) || !IsWindowEnabled(p)) return false;
    return true;
}

bool is_class(HWND h, const wchar_t* name) {
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    return lstrcmpiW(cls, name) == 0;
}

// A push button (owner-drawn ones included): what Enter presses.
bool is_push_button(HWND h) {
    if (!h || !is_class(h, L"Button")) return false;
    const LONG_PTR type = GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

void click(HWND button) {
    SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// Whether the control with the keys asks for this key itself.
bool control_wants(const MSG* m, HWND root, LRESULT want) {
    if (m->hwnd == root) return false;
    const LRESULT code =
        SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m));
    return (code & (want | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
}

bool tab(wv_window* w, bool backward) {
    HWND stops[k_max_stops];
    const int n = w->tab_stops(stops, k_max_stops);
    if (n <= 0) return false;
    int open[k_max_stops];
    int current = -1;
    const HWND focus = GetFocus();
    for (int i = 0; i < n; ++i) {
        open[i] = usable(w->hwnd, stops[i]) ? 1 : 0;
        // A stop holds the focus when it has it or, for a stop with controls
        // of its own (a page), when one of them has it; the window itself is
        // such a stop only when it has the focus, or every control would be.
        if (focus && (stops[i] == focus || (stops[i] != w->hwnd && IsChild(stops[i], focus))))
            current = i;
    }
    const int next = wv_next_focus_stop(open, n, current, backward ? 1 : 0);
    if (next < 0) return true;
    SetFocus(stops[next]);
    if (is_class(stops[next], L"Edit")) SendMessageW(stops[next], EM_SETSEL, 0, -1);
    w->keyboard_used();
    w->tabbed_to(stops[next]);
    return true;
}

// The first control below `parent` whose text marks `letter` with '&'.
HWND find_access_key(HWND parent, wchar_t letter) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        wchar_t text[128] = {};
        GetWindowTextW(c, text, 128);
        for (const wchar_t* p = text; *p; ++p) {
            if (p[0] != L'&') continue;
            if (p[1] == L'&') {
                ++p;
                continue;
            }
            if (CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(p[1]))) ==
                CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(letter))))
                return c;
            break;
        }
        if (HWND inner = find_access_key(c, letter)) return inner;
    }
    return nullptr;
}

bool access_key(wv_window* w, wchar_t letter) {
    HWND c = find_access_key(w->hwnd, letter);
    if (!c) return false;
    w->keyboard_used();
    if (!IsWindowEnabled(c)) return true;
    if (is_class(c, L"Static")) {
        // A label gives the keys to the control after it.
        HWND next = GetWindow(c, GW_HWNDNEXT);
        if (next) SetFocus(next);
        return true;
    }
    SetFocus(c);
    if (is_push_button(c))
        click(c);
    else if (is_class(c, L"Button"))
        SendMessageW(c, BM_CLICK, 0, 0); // a check box or a radio button
    return true;
}

} // namespace

int wv_window::tab_stops(HWND* out, int cap) {
    int n = 0;
    add_stops(hwnd, out, cap, &n);
    return n;
}

bool wv_window_key(const MSG* m) {
    const bool key = m->message == WM_KEYDOWN;
    const bool sys = m->message == WM_SYSCHAR;
    if (!key && !sys) return false;
    wv_window* w = wv_root_window_of(m->hwnd);
    if (!w || !w->hwnd) return false;
    if (sys) return access_key(w, wchar_t(m->wParam));
    if (w->window_key(m->hwnd, UINT(m->wParam))) return true;
    switch (m->wParam) {
        case VK_TAB:
            if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
            if (control_wants(m, w->hwnd, DLGC_WANTTAB)) return false;
            return tab(w, GetKeyState(VK_SHIFT) < 0);
        case VK_RETURN: {
            if (control_wants(m, w->hwnd, 0)) return false;
            HWND focus = GetFocus();
            if (focus && focus != w->hwnd && IsChild(w->hwnd, focus) && is_push_button(focus)) {
                w->keyboard_used();
                if (IsWindowEnabled(focus)) click(focus);
                return true;
            }
            return w->key_enter(focus);
        }
        case VK_ESCAPE:
            if (control_wants(m, w->hwnd, 0)) return false;
            return w->key_escape();
        default:
            return false;
    }
}

void wv_run_modal_loop(HWND dialog) {
    MSG m;
    while (IsWindow(dialog)) {
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // Handed on, so that the program's own loop ends too.
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (wv_window_key(&m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}
