// The toolbox window: its frame (navigation column, DPI, fonts), the page
// windows, and what every page shares (controls, status line, worker task).
#include "ui/win/toolbox.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "base/mem.h"
#include "base/text.h"
#include "ui/texts.h"
#include "ui/theme.h"
#include "ui/win/clipboard.h"
#include "ui/win/dpi.h"
#include "ui/win/draw.h"

namespace {

const wchar_t k_frame_class[] = L"WelvoToolsWindow";
const wchar_t k_page_class[] = L"WelvoToolsPage";
const wchar_t k_title[] = L"Welvo 工具箱";

const wchar_t* const k_nav_labels[WV_PAGE_COUNT] = {L"磁盘占用", L"大文件",   L"重复文件",
                                                    L"启动项",   L"文件粉碎", L"系统命令"};

wv_toolbox* g_box;
uint32_t g_next_ticket;

void make_fonts(wv_toolbox* b) {
    for (HFONT* f : {&b->fonts.normal, &b->fonts.bold, &b->fonts.title}) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
    b->fonts.normal = wv_font(b->scale(15), 400);
    b->fonts.bold = wv_font(b->scale(15), 700);
    b->fonts.title = wv_font(b->scale(22), 700);
}

// The keys go to the page's first field, else its list.
void focus_page(wv_toolbox* b) {
    tool_page* p = b->pages[b->current];
    if (!p || !p->hwnd || GetActiveWindow() != b->hwnd) return;
    for (wv_slot s : {WV_SLOT_PATH, WV_SLOT_TABLE, WV_SLOT_ADD, WV_SLOT_CARD_RUN0})
        if (p->ctl[s] && IsWindowEnabled(p->ctl[s])) {
            SetFocus(p->ctl[s]);
            return;
        }
}

void show_page(wv_toolbox* b, uint32_t index) {
    if (index >= WV_PAGE_COUNT) return;
    b->current = index;
    for (uint32_t i = 0; i < WV_PAGE_COUNT; ++i) {
        if (b->pages[i] && b->pages[i]->hwnd)
            ShowWindow(b->pages[i]->hwnd, i == index ? SW_SHOW : SW_HIDE);
        if (b->nav[i]) InvalidateRect(b->nav[i], nullptr, FALSE);
    }
    if (b->pages[index]) {
        b->pages[index]->shown();
        focus_page(b);
    }
}

void layout_frame(wv_toolbox* b) {
    RECT rc{};
    GetClientRect(b->hwnd, &rc);
    const wv_toolbox_places p = wv_toolbox_layout(rc.right, rc.bottom, b->scale);
    for (uint32_t i = 0; i < WV_PAGE_COUNT; ++i) {
        const wv_rect& r = p.items[i];
        if (b->nav[i])
            MoveWindow(b->nav[i], r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        if (b->pages[i] && b->pages[i]->hwnd)
            MoveWindow(b->pages[i]->hwnd, p.page.left, p.page.top, p.page.right - p.page.left,
                       p.page.bottom - p.page.top, TRUE);
    }
    InvalidateRect(b->hwnd, nullptr, FALSE);
}

void paint_frame(wv_toolbox* b) {
    wv_buffered_paint bp;
    HDC dc = wv_begin_buffered(b->hwnd, &bp);
    wv_gdi_canvas c(dc, b->fonts, b->scale);
    const wv_toolbox_places p = wv_toolbox_layout(bp.client.right, bp.client.bottom, b->scale);
    c.rect(wv_from_rect(bp.client), g_theme.bg, 0);
    c.rect(p.nav, g_theme.bg_panel, 0);
    const wv_point edge[2] = {{p.nav.right - 1, 0}, {p.nav.right - 1, p.nav.bottom}};
    c.line(edge, 2, 1, g_theme.border);
    c.font(WV_FONT_BOLD);
    c.text(u"工具箱", p.nav_title, g_theme.text_muted, WV_DT_VCENTER);
    wv_end_buffered(b->hwnd, &bp);
}

void draw_nav(wv_toolbox* b, const DRAWITEMSTRUCT* di) {
    const uint32_t index = di->CtlID - WV_TOOL_NAV_BASE;
    const bool current = index == b->current;
    RECT r = di->rcItem;
    wv_draw_rect(di->hDC, &r, g_theme.bg_panel, 0);
    RECT face = r;
    if (current) {
        wv_draw_rounded_rect(di->hDC, &face, g_theme.bg_card, 0);
        RECT bar{r.left, r.top + b->scale(8), r.left + b->scale(3), r.bottom - b->scale(8)};
        wv_draw_rect(di->hDC, &bar, g_theme.accent, 0);
    }
    SelectObject(di->hDC, current ? b->fonts.bold : b->fonts.normal);
    RECT text{r.left + b->scale(16), r.top, r.right - b->scale(8), r.bottom};
    wchar_t label[32] = {};
    GetWindowTextW(di->hwndItem, label, 32);
    wv_draw_text(di->hDC, label, &text, current ? g_theme.text : g_theme.text_muted, DT_VCENTER);
    if (di->itemState & ODS_FOCUS) {
        RECT f = r;
        InflateRect(&f, -b->scale(2), -b->scale(2));
        DrawFocusRect(di->hDC, &f);
    }
}

LRESULT CALLBACK page_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

void create_pages(wv_toolbox* b) {
    tool_page* (*makers[WV_PAGE_COUNT])(wv_toolbox*) = {wv_make_disk_page,  wv_make_large_page,
                                                        wv_make_dups_page,  wv_make_startup_page,
                                                        wv_make_shred_page, wv_make_syscmd_page};
    HINSTANCE inst = GetModuleHandleW(nullptr);
    for (uint32_t i = 0; i < WV_PAGE_COUNT; ++i) {
        b->nav[i] = CreateWindowExW(
            0, L"BUTTON", k_nav_labels[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0,
            10, 10, b->hwnd, reinterpret_cast<HMENU>(INT_PTR(WV_TOOL_NAV_BASE + int(i))), inst,
            nullptr);
        tool_page* page = makers[i](b);
        b->pages[i] = page;
        if (!page) continue;
        CreateWindowExW(WS_EX_CONTROLPARENT, k_page_class, nullptr,
                        WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 10, 10, b->hwnd,
                        reinterpret_cast<HMENU>(INT_PTR(WV_TOOL_PAGE_BASE + int(i))), inst, page);
        if (page->hwnd) page->create();
    }
}

void on_dpi_changed(wv_toolbox* b, uint32_t dpi, const RECT* suggested) {
    b->scale = wv_scale{dpi};
    make_fonts(b);
    SetWindowPos(b->hwnd, nullptr, suggested->left, suggested->top,
                 suggested->right - suggested->left, suggested->bottom - suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    layout_frame(b);
    for (tool_page* p : b->pages)
        if (p && p->hwnd) p->layout();
}

LRESULT CALLBACK frame_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    wv_toolbox* b = wv_bind_record<wv_toolbox>(hwnd, msg, lp);
    if (!b) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_CREATE:
            b->scale = wv_scale{wv_window_dpi(hwnd)};
            make_fonts(b);
            b->field_brush = CreateSolidBrush(g_theme.bg_card);
            create_pages(b);
            layout_frame(b);
            show_page(b, 0);
            return 0;
        case WM_SIZE:
            layout_frame(b);
            return 0;
        case WM_ACTIVATE:
            // Back to the control that had the keys when the window was left.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND f = GetFocus();
                b->last_focus = f && IsChild(hwnd, f) ? f : nullptr;
            } else if (b->last_focus && IsWindow(b->last_focus)) {
                SetFocus(b->last_focus);
            } else {
                focus_page(b);
            }
            return 0;
        case WM_GETMINMAXINFO: {
            const wv_size min = wv_toolbox_min_size(b->scale);
            auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
            mm->ptMinTrackSize.x = min.w;
            mm->ptMinTrackSize.y = min.h;
            return 0;
        }
        case WM_DPICHANGED:
            on_dpi_changed(b, HIWORD(wp), reinterpret_cast<const RECT*>(lp));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paint_frame(b);
            return 0;
        case WM_DRAWITEM:
            draw_nav(b, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (id >= WV_TOOL_NAV_BASE && id < WV_TOOL_NAV_BASE + int(WV_PAGE_COUNT)) {
                show_page(b, uint32_t(id - WV_TOOL_NAV_BASE));
                return 0;
            }
            tool_page* p = b->pages[b->current];
            if (p && id == IDOK) p->enter();
            if (p && id == IDCANCEL) p->escape();
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            // The pages let go of their workers first: each is asked to stop
            // and given a moment; one still busy frees itself when done.
            for (tool_page* p : b->pages)
                if (p) p->release_task(500);
            if (g_box == b) g_box = nullptr;
            if (b->owner && IsWindow(b->owner) && GetForegroundWindow() == hwnd)
                SetForegroundWindow(b->owner);
            break;
        case WM_NCDESTROY:
            for (tool_page*& p : b->pages) {
                delete p;
                p = nullptr;
            }
            for (HFONT f : {b->fonts.normal, b->fonts.bold, b->fonts.title})
                if (f) DeleteObject(f);
            if (b->field_brush) DeleteObject(b->field_brush);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            delete b;
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void draw_page_button(tool_page* p, const DRAWITEMSTRUCT* di) {
    RECT cell = di->rcItem;
    const int slot = int(di->CtlID) - WV_TOOL_ID_BASE;
    // The corners outside the rounded face show what lies behind the button.
    const bool on_card = slot >= int(WV_SLOT_CARD_RUN0) && slot <= int(WV_SLOT_CARD_RUN2);
    wv_draw_rect(di->hDC, &cell, on_card ? g_theme.bg_card : g_theme.bg, 0);
    wchar_t label[64] = {};
    GetWindowTextW(di->hwndItem, label, 64);
    RECT face = cell;
    InflateRect(&face, -1, -1);
    const bool enabled = !(di->itemState & ODS_DISABLED);
    wv_draw_button(di->hDC, &face, label, p->button_style(slot), 0,
                   (di->itemState & ODS_SELECTED) ? 1 : 0, enabled ? 1 : 0,
                   p->button_style(slot) == WV_BUTTON_SECONDARY ? p->box->fonts.normal
                                                                : p->box->fonts.bold);
    if (di->itemState & ODS_FOCUS) {
        InflateRect(&face, -p->box->scale(3), -p->box->scale(3));
        DrawFocusRect(di->hDC, &face);
    }
}

LRESULT CALLBACK page_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    tool_page* p = wv_bind_record<tool_page>(hwnd, msg, lp);
    if (!p) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_SIZE:
            p->layout();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            wv_buffered_paint bp;
            HDC dc = wv_begin_buffered(hwnd, &bp);
            p->paint(dc);
            wv_end_buffered(hwnd, &bp);
            return 0;
        }
        case WM_DRAWITEM:
            draw_page_button(p, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_COMMAND: {
            const int slot = int(LOWORD(wp)) - WV_TOOL_ID_BASE;
            if (slot >= 0 && slot < int(WV_SLOT_COUNT)) p->command(slot, HIWORD(wp));
            return 0;
        }
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<const wv_table_nm*>(lp);
            if (nm->hdr.idFrom == UINT_PTR(WV_TOOL_TABLE_ID))
                p->table_event(nm);
            else if (nm->hdr.idFrom == UINT_PTR(WV_TOOL_TREEMAP_ID))
                p->treemap_click(nm->row);
            return 0;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetTextColor(dc, g_theme.text);
            SetBkColor(dc, g_theme.bg_card);
            return reinterpret_cast<LRESULT>(p->box->field_brush);
        }
        case WM_TOOL_TASK:
            p->on_task(wp, lp);
            return 0;
        case WM_DROPFILES:
            p->files_dropped(reinterpret_cast<HDROP>(wp));
            DragFinish(reinterpret_cast<HDROP>(wp));
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            p->hwnd = nullptr;
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool register_classes(HINSTANCE inst, HWND owner) {
    static bool done = false;
    if (done) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = frame_proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(owner, GCLP_HICON));
    wc.hIconSm = reinterpret_cast<HICON>(GetClassLongPtrW(owner, GCLP_HICONSM));
    wc.lpszClassName = k_frame_class;
    if (!RegisterClassExW(&wc)) return false;
    WNDCLASSEXW pc{};
    pc.cbSize = sizeof pc;
    pc.lpfnWndProc = page_proc;
    pc.hInstance = inst;
    pc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    pc.lpszClassName = k_page_class;
    if (!RegisterClassExW(&pc)) return false;
    done = true;
    return true;
}

void post_task_event(void* target, uint32_t event, uint32_t ticket) {
    // A window that is gone simply does not get it.
    PostMessageW(static_cast<HWND>(target), WM_TOOL_TASK, WPARAM(event), LPARAM(ticket));
}

} // namespace

// ------------------------------------------------------------ public --

HWND wv_toolbox_open(HWND owner) {
    if (g_box && IsWindow(g_box->hwnd)) {
        if (IsIconic(g_box->hwnd)) ShowWindow(g_box->hwnd, SW_RESTORE);
        SetForegroundWindow(g_box->hwnd);
        return g_box->hwnd;
    }
    HINSTANCE inst = GetModuleHandleW(nullptr);
    if (!register_classes(inst, owner)) return nullptr;
    // Sized for the owner's monitor; WM_DPICHANGED corrects it if the window
    // lands on another one.
    const wv_scale s{wv_window_dpi(owner)};
    RECT area{};
    const BOOL have = SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const wv_size size =
        wv_toolbox_size(have ? 1 : 0, area.right - area.left, area.bottom - area.top, s);
    RECT o{};
    GetWindowRect(owner, &o);
    int x = o.left + ((o.right - o.left) - size.w) / 2;
    int y = o.top + ((o.bottom - o.top) - size.h) / 2;
    if (have) {
        x = x + size.w > area.right ? area.right - size.w : x;
        y = y + size.h > area.bottom ? area.bottom - size.h : y;
        x = x < area.left ? area.left : x;
        y = y < area.top ? area.top : y;
    }
    auto* b = new (std::nothrow) wv_toolbox{};
    if (!b) return nullptr;
    b->owner = owner;
    b->scale = s;
    g_box = b;
    HWND hwnd = CreateWindowExW(0, k_frame_class, k_title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x,
                                y, size.w, size.h, owner, nullptr, inst, b);
    if (!hwnd) {
        // A window that got as far as WM_DESTROY has freed the record and
        // cleared g_box already.
        if (g_box == b) delete b;
        g_box = nullptr;
        return nullptr;
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}

void wv_toolbox_close() {
    if (g_box && IsWindow(g_box->hwnd)) DestroyWindow(g_box->hwnd);
}

HWND wv_toolbox_window() {
    return g_box ? g_box->hwnd : nullptr;
}

bool wv_toolbox_message(MSG* m) {
    if (!g_box || !g_box->hwnd || !IsWindow(g_box->hwnd)) return false;
    if (m->hwnd != g_box->hwnd && !IsChild(g_box->hwnd, m->hwnd)) return false;
    return IsDialogMessageW(g_box->hwnd, m) != 0;
}

HDC wv_begin_buffered(HWND hwnd, wv_buffered_paint* p) {
    p->window_dc = BeginPaint(hwnd, &p->ps);
    GetClientRect(hwnd, &p->client);
    p->dc = CreateCompatibleDC(p->window_dc);
    p->bitmap = CreateCompatibleBitmap(p->window_dc, p->client.right > 0 ? p->client.right : 1,
                                       p->client.bottom > 0 ? p->client.bottom : 1);
    if (!p->dc || !p->bitmap) {
        // Out of GDI resources: paint straight onto the window.
        if (p->bitmap) DeleteObject(p->bitmap);
        if (p->dc) DeleteDC(p->dc);
        p->bitmap = nullptr;
        p->dc = nullptr;
        p->old = nullptr;
        return p->window_dc;
    }
    p->old = SelectObject(p->dc, p->bitmap);
    return p->dc;
}

void wv_end_buffered(HWND hwnd, wv_buffered_paint* p) {
    if (p->dc) {
        BitBlt(p->window_dc, 0, 0, p->client.right, p->client.bottom, p->dc, 0, 0, SRCCOPY);
        SelectObject(p->dc, p->old);
        DeleteObject(p->bitmap);
        DeleteDC(p->dc);
    }
    EndPaint(hwnd, &p->ps);
}

// ----------------------------------------------------------- the page --

tool_page::tool_page(wv_toolbox* b, wv_page_kind k, const char16_t* t, const char16_t* h)
    : box(b), kind(k), title(t), hint(h) {}

tool_page::~tool_page() {
    release_task(0);
}

int tool_page::button_style(int slot) const {
    switch (slot) {
        case WV_SLOT_RUN:
        case WV_SLOT_CARD_RUN0:
        case WV_SLOT_CARD_RUN1:
        case WV_SLOT_CARD_RUN2:
            return WV_BUTTON_PRIMARY;
        case WV_SLOT_DANGER:
            return WV_BUTTON_DANGER;
        default:
            return WV_BUTTON_SECONDARY;
    }
}

void tool_page::escape() {
    if (busy()) cancel();
}

// A text field sits inside its frame, centred on the frame's middle line.
static RECT field_rect(const wv_rect& frame, wv_scale s) {
    const int32_t h = s(20);
    const int32_t top = (frame.top + frame.bottom - h) / 2;
    return RECT{frame.left + s(8), top, frame.right - s(8), top + h};
}

static bool is_field(int slot) {
    return slot == WV_SLOT_PATH || slot == WV_SLOT_MIN;
}

void tool_page::layout() {
    if (!hwnd) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    places = wv_page_layout(kind, rc.right, rc.bottom, box->scale);
    for (int i = 0; i < int(WV_SLOT_COUNT); ++i) {
        if (!ctl[i]) continue;
        const wv_rect& r = places.slot[i];
        SendMessageW(ctl[i], WM_SETFONT, WPARAM(box->fonts.normal), FALSE);
        if (is_field(i)) {
            const RECT f = field_rect(r, box->scale);
            MoveWindow(ctl[i], f.left, f.top, f.right - f.left, f.bottom - f.top, TRUE);
        } else {
            MoveWindow(ctl[i], r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
        if (i == WV_SLOT_TABLE) wv_table_changed(ctl[i]);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

void tool_page::paint(HDC dc) {
    wv_gdi_canvas c(dc, box->fonts, box->scale);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    c.rect(wv_from_rect(rc), g_theme.bg, 0);
    c.font(WV_FONT_TITLE);
    c.text(title, places.slot[WV_SLOT_TITLE], g_theme.text, WV_DT_VCENTER);
    c.font(WV_FONT_NORMAL);
    c.text(hint, places.slot[WV_SLOT_HINT], g_theme.text_muted, WV_DT_VCENTER);
    for (int i : {int(WV_SLOT_PATH), int(WV_SLOT_MIN)})
        if (ctl[i]) c.rect(places.slot[i], g_theme.bg_card, g_theme.border);
    const uint32_t color = tone_ == WV_STATUS_ERROR  ? g_theme.risk_danger
                           : tone_ == WV_STATUS_GOOD ? g_theme.risk_safe
                                                     : g_theme.text;
    c.text(status_, places.slot[WV_SLOT_STATUS], color, WV_DT_VCENTER);
    c.text(detail_, places.slot[WV_SLOT_DETAIL], g_theme.text_dim, WV_DT_VCENTER);
    if (progress_ >= 0) {
        const wv_rect& bar = places.slot[WV_SLOT_PROGRESS];
        c.rect(bar, g_theme.bg_card, 0);
        const int32_t fill = (bar.right - bar.left) * (progress_ > 1000 ? 1000 : progress_) / 1000;
        if (fill > 0) c.rect({bar.left, bar.top, bar.left + fill, bar.bottom}, g_theme.accent, 0);
    }
    paint_more(c);
}

wv_rect tool_page::status_area() const {
    const wv_rect& a = places.slot[WV_SLOT_STATUS];
    const wv_rect& b = places.slot[WV_SLOT_PROGRESS];
    return {a.left, a.top, a.right, b.bottom};
}

void tool_page::invalidate_status() {
    if (!hwnd) return;
    const RECT r = wv_to_rect(status_area());
    InvalidateRect(hwnd, &r, FALSE);
}

void tool_page::set_status(const char16_t* text, wv_status_tone tone) {
    wv::str_copy(status_, 1024, text ? text : u"");
    tone_ = tone;
    // The page window's own text carries the status line too, where screen
    // readers and automation read it.
    if (hwnd) SetWindowTextW(hwnd, wv_w(status_));
    invalidate_status();
}

void tool_page::set_detail(const char16_t* text) {
    wv::str_copy(detail_, 1024, text ? text : u"");
    invalidate_status();
}

void tool_page::set_progress(int32_t permille) {
    progress_ = permille;
    invalidate_status();
}

HWND tool_page::button(wv_slot slot, const wchar_t* label) {
    ctl[slot] = CreateWindowExW(0, L"BUTTON", label,
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 10, 10,
                                hwnd, reinterpret_cast<HMENU>(INT_PTR(WV_TOOL_ID_BASE + int(slot))),
                                GetModuleHandleW(nullptr), nullptr);
    return ctl[slot];
}

HWND tool_page::field(wv_slot slot, const wchar_t* text) {
    ctl[slot] =
        CreateWindowExW(0, L"EDIT", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0,
                        10, 10, hwnd, reinterpret_cast<HMENU>(INT_PTR(WV_TOOL_ID_BASE + int(slot))),
                        GetModuleHandleW(nullptr), nullptr);
    if (ctl[slot]) SendMessageW(ctl[slot], EM_LIMITTEXT, 1023, 0);
    return ctl[slot];
}

HWND tool_page::table(wv_table* model, const wchar_t* empty_text) {
    ctl[WV_SLOT_TABLE] = wv_table_control(hwnd, WV_TOOL_TABLE_ID, model, box, empty_text);
    return ctl[WV_SLOT_TABLE];
}

void tool_page::text_of(wv_slot slot, char16_t* out, uint32_t cap) const {
    if (!out || cap == 0) return;
    out[0] = 0;
    if (ctl[slot]) GetWindowTextW(ctl[slot], wv_w(out), int(cap));
}

void tool_page::enable(wv_slot slot, bool on) {
    if (ctl[slot] && (IsWindowEnabled(ctl[slot]) != 0) != on) EnableWindow(ctl[slot], on);
}

bool tool_page::start(wv_task_fn run, void* data, wv_task_free_fn free_data) {
    release_task(0);
    ticket = ++g_next_ticket;
    task = wv_task_start(run, data, free_data, &post_task_event, hwnd, ticket);
    if (!task) {
        if (free_data) free_data(data);
        set_status(u"无法启动后台任务（内存或系统资源不足）。", WV_STATUS_ERROR);
        running_changed();
        return false;
    }
    set_progress(-1);
    set_detail(u"");
    running_changed();
    return true;
}

void tool_page::on_task(WPARAM event, LPARAM t) {
    if (!task || uint32_t(t) != ticket) return; // a run that was let go
    if (event == WV_TASK_PROGRESS) {
        uint32_t phase = 0;
        wv_tool_progress p{};
        char16_t current[1024];
        wv_task_read(task, &phase, &p, current, 1024);
        char16_t text[512];
        wv_progress_text(phase, &p, text, 512);
        if (wv_task_stopping(task)) wv::str_append(text, 512, u"（正在取消…）");
        set_status(text);
        set_detail(current);
        int32_t permille = -1;
        if (phase == WV_PHASE_COMPARE && p.bytes_total)
            permille = int32_t(double(p.bytes) * 1000.0 / double(p.bytes_total));
        else if ((phase == WV_PHASE_REMOVE || phase == WV_PHASE_SHRED) && p.folders)
            permille = int32_t(uint64_t(p.files) * 1000 / p.folders);
        set_progress(permille);
        return;
    }
    if (!wv_task_finished(task)) return;
    set_progress(-1);
    set_detail(u"");
    task_ended();
    release_task(0);
    running_changed();
}

void tool_page::cancel() {
    if (!task) return;
    wv_task_cancel(task);
    set_status(u"正在取消…");
}

void tool_page::release_task(uint32_t wait_ms) {
    if (!task) return;
    wv_task_release(task, wait_ms);
    task = nullptr;
}

void* tool_page::take_result() {
    return task ? wv_task_take_data(task) : nullptr;
}

void tool_page::message(const char16_t* text, UINT icon) const {
    MessageBoxW(box->hwnd, wv_w(text), k_title, MB_OK | icon);
}

bool tool_page::confirm(const char16_t* text, bool danger) const {
    const UINT type = MB_YESNO | (danger ? MB_ICONWARNING | MB_DEFBUTTON2 : MB_ICONQUESTION);
    return MessageBoxW(box->hwnd, wv_w(text), k_title, type) == IDYES;
}

void tool_page::copy_text(const char16_t* text) const {
    wv_clipboard_set_text(box->hwnd, text);
}

void tool_page::copy_table(const wv_table* model) const {
    char16_t* text = wv_table_text(model);
    if (!text) return;
    copy_text(text);
    wv::mem_free(text);
}

void tool_page::reveal(const char16_t* path, bool select) const {
    if (!path || !path[0]) return;
    if (select) {
        char16_t params[1060];
        // A cut path would select another file: then Explorer is not started.
        if (!wv_explorer_params(path, params, 1057)) return;
        ShellExecuteW(box->hwnd, L"open", L"explorer.exe", wv_w(params), nullptr, SW_SHOWNORMAL);
    } else {
        char16_t params[1060];
        if (!wv::format(params, 1060, u"\"%s\"", path)) return;
        ShellExecuteW(box->hwnd, L"open", L"explorer.exe", wv_w(params), nullptr, SW_SHOWNORMAL);
    }
}

bool tool_page::search_command(int slot) {
    switch (slot) {
        case WV_SLOT_BROWSE: {
            char16_t dir[1024];
            if (browse_folder(dir, 1024)) SetWindowTextW(ctl[WV_SLOT_PATH], wv_w(dir));
            return true;
        }
        case WV_SLOT_RUN:
            enter();
            return true;
        case WV_SLOT_CANCEL:
            cancel();
            return true;
        default:
            return false;
    }
}

bool tool_page::said_folder_problem(uint32_t error, const char16_t* folder) {
    if (error == 0) return false;
    char16_t text[1024];
    wv_folder_problem_text(error, folder, text, 1024);
    set_status(text, WV_STATUS_ERROR);
    return true;
}

bool tool_page::browse_folder(char16_t* out, uint32_t cap) const {
    BROWSEINFOW bi{};
    bi.hwndOwner = box->hwnd;
    bi.lpszTitle = L"选择要查看的文件夹";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    if (!pidl) return false;
    wchar_t path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDListW(pidl, path);
    CoTaskMemFree(pidl);
    return ok && path[0] && wv::str_copy(out, cap, wv_u(path));
}
