// The settings dialog: the whitelist in a list that can be read, selected
// and edited, the user's options (the default clean mode, the two optional
// scan items), which are stored in welvo.ini as soon as they change, and the
// community rules file: which one is read, what it holds, and its import.
// Drawn in the window's theme: the list is the table control, the buttons
// and the toggles are drawn here.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "base/text.h"
#include "os/win32/late.h"
#include "rules/rules.h"
#include "scan/community.h"
#include "ui/automation.h"
#include "ui/layout.h"
#include "ui/texts.h"
#include "ui/theme.h"
#include "ui/win/clipboard.h"
#include "ui/win/dpi.h"
#include "ui/win/draw.h"
#include "ui/win/mainwin.h"
#include "ui/win/toolbox.h" // the table control
#include "whitelist/options.h"
#include "whitelist/whitelist.h"

namespace {

constexpr int ID_ADD = ID_SETTINGS_ADD;
constexpr int ID_REMOVE = ID_SETTINGS_REMOVE;
constexpr int ID_EXPORT = ID_SETTINGS_EXPORT;
constexpr int ID_IMPORT = ID_SETTINGS_IMPORT;
constexpr int ID_MODE_RECYCLE = ID_SETTINGS_MODE_RECYCLE;
constexpr int ID_MODE_DELETE = ID_SETTINGS_MODE_DELETE;
constexpr int ID_SCAN_DOCKER = ID_SETTINGS_SCAN_DOCKER;
constexpr int ID_SCAN_PACKAGES = ID_SETTINGS_SCAN_PACKAGES;
constexpr int ID_LIST = WV_SETTINGS_LIST;
constexpr int ID_RULES_IMPORT = ID_SETTINGS_RULES_IMPORT;
constexpr int ID_RULES_STATUS = ID_SETTINGS_RULES_STATUS;
static_assert(ID_RULES_STATUS == WV_SETTINGS_RULES_STATUS);
constexpr wchar_t k_rules_caption[] = L"社区规则（winapp2.ini）：";

enum control_kind { PUSH, RADIO, CHECK };

// The controls, in the order Tab visits them. The letters after '&' are
// their access keys (Alt and the letter).
struct control_row {
    int id;
    const wchar_t* label;
    control_kind kind;
};
constexpr control_row k_controls[] = {
    {ID_ADD, L"新增路径(&A)", PUSH},
    {ID_REMOVE, L"删除所选项(&D)", PUSH},
    {ID_EXPORT, L"导出(&E)", PUSH},
    {ID_IMPORT, L"导入(&I)", PUSH},
    {ID_MODE_RECYCLE, L"移入回收站（推荐）(&R)", RADIO},
    {ID_MODE_DELETE, L"直接删除（不推荐）(&P)", RADIO},
    {ID_SCAN_DOCKER, L"扫描 Docker 缓存（高危）(&K)", CHECK},
    {ID_SCAN_PACKAGES, L"扫描 npm/pip 包缓存（谨慎）(&N)", CHECK},
    {ID_RULES_IMPORT, L"导入规则文件(&W)", PUSH},
    {IDCANCEL, L"关闭(&C)", PUSH},
};
const control_row* row_of(int id) {
    for (const control_row& r : k_controls)
        if (r.id == id) return &r;
    return nullptr;
}

// The whitelist, one column, cut in the middle where too long.
const wv_table_column k_column[] = {{u"", 0, 0, 0, 0, 1}};

void entry_cell(void*, uint32_t row, uint32_t, char16_t* out, uint32_t cap) {
    const char16_t* entry = wv_whitelist_get(row);
    wv::str_copy(out, cap, entry ? entry : u"");
}

class settings_dialog final : public wv_window {
  public:
    HWND parent = nullptr;
    wv_scale scale;
    wv_font_owner normal_font, bold_font, button_font;
    wv_gdi_fonts fonts{}; // the list's (all three the normal font)
    wv_table list{};
    HWND list_ctl = nullptr;
    wv_options options;
    char16_t file[1024] = {};
    // Why the settings file cannot be read whole, 0 when it can: then
    // nothing here may change it (it may hold a list that only looks empty).
    uint32_t unreadable = 0;
    // The community rules file as last read, in the two lines shown.
    char16_t rules_path[1024] = {};
    char16_t rules_file_line[1200] = {};
    char16_t rules_counts_line[200] = {};
    HWND rules_status = nullptr;
    wv_brush_owner card_brush; // behind the import report

    ~settings_dialog() override { wv_table_free(&list); }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override;
    // No default button: Enter alone changes nothing.
    bool key_enter(HWND) override { return true; }
    bool key_escape() override {
        DestroyWindow(hwnd);
        return true;
    }

    void create_controls();
    void apply_scale();
    void paint();
    void draw_item(const DRAWITEMSTRUCT* di);
    void command(int id);
    void reload_list(int32_t select_view);
    void add_path();
    void remove_selected();
    void copy_selected();
    void set_toggles();
    void save_options();
    bool refused();
    void read_rules();
    void import_rules();

    std::unique_ptr<wv_window_access> access; // what a screen reader gets
};

// The dialog as a screen reader gets it: the owner-drawn toggles as the
// radio buttons and check boxes they are, the painted title, list label and
// card captions as texts.
class settings_access final : public wv_window_access {
  public:
    explicit settings_access(settings_dialog& d) : wv_window_access(d.hwnd), d_(d) {}

  protected:
    void adjust_button(HWND b, wv_acc_item* out) override {
        const int id = GetDlgCtrlID(b);
        const bool radio = id == ID_MODE_RECYCLE || id == ID_MODE_DELETE;
        if (!radio && id != ID_SCAN_DOCKER && id != ID_SCAN_PACKAGES) return;
        out->role = radio ? ROLE_SYSTEM_RADIOBUTTON : ROLE_SYSTEM_CHECKBUTTON;
        if (SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED) out->state |= STATE_SYSTEM_CHECKED;
        std::wcscpy(out->action, radio ? L"选择" : L"切换");
    }
    uint32_t text_count() override { return 7; }
    void text(uint32_t i, wv_acc_item* out) override {
        const wv_settings_geometry g = wv_settings_layout(d_.scale);
        const struct {
            const wchar_t* text;
            wv_rect at;
        } texts[] = {{L"Welvo 设置", g.title},
                     {L"白名单目录 / 文件（这些永远不会被扫描）", g.label},
                     {L"默认清理方式：", g.mode_caption},
                     {L"可选扫描项：", g.scan_caption},
                     {k_rules_caption, g.rules_caption},
                     {wv_w(d_.rules_file_line), g.rules_file},
                     {wv_w(d_.rules_counts_line), g.rules_counts}};
        wcsncpy(out->name, texts[i].text, 1399);
        out->screen = wv_to_rect(texts[i].at);
        MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&out->screen), 2);
    }

  private:
    settings_dialog& d_;
};

// ----------------------------------------------------------- the toggles --

// The radio buttons and check boxes are owner-drawn buttons; this keeps
// their state where BM_GETCHECK and BM_SETCHECK find it (GWLP_USERDATA), so
// they answer like the system's own, and lets the arrow keys move between
// the two radio buttons.
WNDPROC g_button_proc = nullptr;

LRESULT CALLBACK toggle_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    const int id = GetDlgCtrlID(h);
    const bool radio = id == ID_MODE_RECYCLE || id == ID_MODE_DELETE;
    switch (msg) {
        case BM_GETCHECK:
            return GetWindowLongPtrW(h, GWLP_USERDATA) ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            SetWindowLongPtrW(h, GWLP_USERDATA, wp == BST_CHECKED ? 1 : 0);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE: {
            // Enter is not a click here: it goes to the toggle, which ignores it.
            const auto* m = reinterpret_cast<const MSG*>(lp);
            LRESULT code = DLGC_BUTTON | (radio ? DLGC_RADIOBUTTON : 0);
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
            return code;
        }
        case WM_KEYDOWN:
            if (radio && (wp == VK_UP || wp == VK_DOWN || wp == VK_LEFT || wp == VK_RIGHT)) {
                const int other = id == ID_MODE_RECYCLE ? ID_MODE_DELETE : ID_MODE_RECYCLE;
                HWND o = GetDlgItem(GetParent(h), other);
                SetFocus(o);
                SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(other, BN_CLICKED),
                             reinterpret_cast<LPARAM>(o));
                return 0;
            }
            break;
    }
    return CallWindowProcW(g_button_proc, h, msg, wp, lp);
}

// The import's report is a read-only multi-line edit control, which would
// keep Tab, Enter and Escape for itself: those go to the dialog, the arrows
// and the page keys still scroll it.
WNDPROC g_edit_proc = nullptr;

LRESULT CALLBACK report_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    const LRESULT r = CallWindowProcW(g_edit_proc, h, msg, wp, lp);
    if (msg == WM_GETDLGCODE)
        return r & ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return r;
}

// A radio button's circle, with its dot when chosen.
void draw_radio(HDC dc, int x, int y, int size, bool on, const wv_scale& s) {
    const wv_pen_owner pen(CreatePen(PS_SOLID, wv_border_width(s), g_theme.border));
    const wv_brush_owner fill(CreateSolidBrush(g_theme.bg_card));
    {
        const wv_selection p(dc, pen.get()), b(dc, fill.get());
        Ellipse(dc, x, y, x + size, y + size);
    }
    if (!on) return;
    const int inset = size / 4;
    const wv_brush_owner dot(CreateSolidBrush(g_theme.accent));
    const wv_pen_owner dot_pen(CreatePen(PS_SOLID, 1, g_theme.accent));
    const wv_selection p(dc, dot_pen.get()), b(dc, dot.get());
    Ellipse(dc, x + inset, y + inset, x + size - inset, y + size - inset);
}

// ------------------------------------------------------------ the dialog --

void settings_dialog::create_controls() {
    list.columns = k_column;
    list.column_count = 1;
    list.cell = &entry_cell;
    list.no_header = 1;
    list.tips = 1;
    // Its text names it for a screen reader and gives it the access key L.
    // A list that could not be read says so where its entries would be.
    list_ctl = wv_table_control(hwnd, ID_LIST, &list, &scale, &fonts,
                                unreadable ? L"（设置文件无法读取，白名单暂不能修改）"
                                           : L"（白名单为空）点击 [新增路径] 添加");
    if (list_ctl) SetWindowTextW(list_ctl, L"白名单目录 / 文件(&L)");
    for (const control_row& row : k_controls) {
        // A radio button is a tab stop only while chosen (set_toggles).
        const DWORD tab = row.kind == RADIO ? 0 : WS_TABSTOP;
        HWND c = CreateWindowExW(
            0, L"BUTTON", row.label, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | tab, 0, 0, 0, 0, hwnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), nullptr, nullptr);
        if (!c) continue;
        if (row.kind != PUSH) {
            WNDPROC old = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&toggle_proc)));
            if (!g_button_proc) g_button_proc = old;
        }
    }
    // The import's report: read-only, scrolled when long, reachable by Tab.
    rules_status = CreateWindowExW(0, L"EDIT", L"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                       ES_READONLY | ES_AUTOVSCROLL,
                                   0, 0, 0, 0, hwnd,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_RULES_STATUS)),
                                   nullptr, nullptr);
    if (rules_status) {
        // Tab reaches it right after the import button (Tab follows the
        // children's order).
        SetWindowPos(rules_status, GetDlgItem(hwnd, ID_RULES_IMPORT), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            rules_status, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&report_proc)));
        if (!g_edit_proc) g_edit_proc = old;
    }
    if (rules_status)
        SetWindowTextW(rules_status,
                       L"导入的规则文件复制到程序旁边（程序文件夹不能写入时放在本地应用数据中），"
                       L"下次扫描时生效。");
    card_brush.reset(CreateSolidBrush(g_theme.bg_card));
    set_toggles();
    reload_list(-1);
    read_rules();
}

void settings_dialog::apply_scale() {
    const wv_settings_geometry g = wv_settings_layout(scale);
    normal_font.reset(wv_font(g.normal_font, 400));
    bold_font.reset(wv_font(g.bold_font, 700));
    button_font.reset(wv_font(g.button_font, 700));
    fonts = wv_gdi_fonts{normal_font.get(), normal_font.get(), normal_font.get()};
    // The list sits inside its one-pixel border.
    const wv_rect l = g.list;
    const int32_t b = wv_border_width(scale);
    if (list_ctl)
        MoveWindow(list_ctl, l.left + b, l.top + b, l.right - l.left - 2 * b,
                   l.bottom - l.top - 2 * b, TRUE);
    for (const control_row& row : k_controls) {
        const wv_rect r = wv_settings_control(scale, row.id);
        if (HWND c = GetDlgItem(hwnd, row.id))
            MoveWindow(c, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    if (rules_status) {
        const wv_rect r = g.rules_status;
        MoveWindow(rules_status, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        SendMessageW(rules_status, WM_SETFONT, reinterpret_cast<WPARAM>(normal_font.get()), TRUE);
    }
    if (list_ctl) wv_table_changed(list_ctl);
}

void settings_dialog::paint() {
    const wv_settings_geometry g = wv_settings_layout(scale);
    const wv_paint painting(hwnd);
    const HDC dc = painting.dc();
    RECT client{};
    GetClientRect(hwnd, &client);
    wv_draw_rect(dc, &client, g_theme.bg, 0);
    const wv_selection bold(dc, bold_font.get());
    RECT title = wv_to_rect(g.title);
    wv_draw_text(dc, L"Welvo 设置", &title, g_theme.text, DT_VCENTER);
    SelectObject(dc, normal_font.get());
    RECT label = wv_to_rect(g.label);
    wv_draw_text(dc, L"白名单目录 / 文件（这些永远不会被扫描）(&L)", &label, g_theme.text_muted,
                 DT_VCENTER);
    RECT list_frame = wv_to_rect(g.list);
    wv_draw_rect(dc, &list_frame, g_theme.bg, g_theme.border, scale);
    for (const auto& [card, caption, text] :
         {std::tuple{g.mode_card, g.mode_caption, L"默认清理方式："},
          std::tuple{g.scan_card, g.scan_caption, L"可选扫描项："}}) {
        RECT c = wv_to_rect(card);
        wv_draw_rounded_rect(dc, &c, g_theme.bg_card, g_theme.border, scale);
        RECT t = wv_to_rect(caption);
        wv_draw_text(dc, text, &t, g_theme.text_muted, DT_VCENTER);
    }
    RECT card = wv_to_rect(g.rules_card);
    wv_draw_rounded_rect(dc, &card, g_theme.bg_card, g_theme.border, scale);
    RECT caption = wv_to_rect(g.rules_caption);
    wv_draw_text(dc, k_rules_caption, &caption, g_theme.text_muted, DT_VCENTER);
    // A long path loses its middle, never the file's name.
    RECT file_line = wv_to_rect(g.rules_file);
    wv_draw_text(dc, wv_w(rules_file_line), &file_line, g_theme.text,
                 DT_VCENTER | DT_PATH_ELLIPSIS);
    RECT counts = wv_to_rect(g.rules_counts);
    wv_draw_text(dc, wv_w(rules_counts_line), &counts, g_theme.text_muted, DT_VCENTER);
}

void settings_dialog::draw_item(const DRAWITEMSTRUCT* di) {
    const control_row* row = row_of(int(di->CtlID));
    if (!row) return;
    RECT cell = di->rcItem;
    const bool enabled = !(di->itemState & ODS_DISABLED);
    const bool focus = (di->itemState & ODS_FOCUS) != 0;
    if (row->kind == PUSH) {
        wv_draw_rect(di->hDC, &cell, g_theme.bg, 0);
        InflateRect(&cell, -1, -1);
        const int style = row->id == IDCANCEL ? WV_BUTTON_PRIMARY : WV_BUTTON_SECONDARY;
        wv_draw_button(di->hDC, &cell, row->label, style, 0, (di->itemState & ODS_SELECTED) ? 1 : 0,
                       enabled ? 1 : 0, button_font.get(), scale);
        if (focus) wv_draw_focus_ring(di->hDC, &cell, scale);
        return;
    }
    const wv_settings_geometry g = wv_settings_layout(scale);
    wv_draw_rect(di->hDC, &cell, g_theme.bg_card, 0);
    const bool on = SendMessageW(di->hwndItem, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const int box = g.toggle_box;
    const int y = (cell.top + cell.bottom - box) / 2;
    if (row->kind == RADIO)
        draw_radio(di->hDC, cell.left, y, box, on, scale);
    else
        wv_draw_checkbox(di->hDC, cell.left, y, box, on ? 1 : 0, 0, scale);
    const wv_selection font(di->hDC, normal_font.get());
    RECT text{cell.left + box + g.toggle_gap, cell.top, cell.right, cell.bottom};
    RECT measured{};
    wv_measure_text(di->hDC, row->label, normal_font.get(), &measured);
    text.right = std::min(text.right, text.left + (measured.right - measured.left) + 2);
    wv_draw_text(di->hDC, row->label, &text, enabled ? g_theme.text : g_theme.text_dim, DT_VCENTER);
    if (focus) {
        InflateRect(&text, scale(2), -scale(1));
        SetTextColor(di->hDC, g_theme.text);
        SetBkColor(di->hDC, g_theme.bg_card);
        DrawFocusRect(di->hDC, &text);
    }
}

// The list's rows afresh from the whitelist, with `select_view` (clamped)
// selected and focused, or nothing for -1.
void settings_dialog::reload_list(int32_t select_view) {
    wv_table_reset(&list, wv_whitelist_count());
    if (select_view >= 0 && list.row_count > 0) {
        const int32_t v = std::min(select_view, int32_t(list.row_count) - 1);
        wv_table_click(&list, v, 0, 0);
    }
    if (HWND remove = GetDlgItem(hwnd, ID_REMOVE)) EnableWindow(remove, list.row_count > 0);
    if (list_ctl) wv_table_changed(list_ctl);
}

// The toggles from the options.
void settings_dialog::set_toggles() {
    const bool permanent = options.default_clean == WV_CLEAN_MODE_PERMANENT;
    const struct {
        int id;
        bool on;
    } states[] = {{ID_MODE_RECYCLE, !permanent},
                  {ID_MODE_DELETE, permanent},
                  {ID_SCAN_DOCKER, options.scan_docker_cache},
                  {ID_SCAN_PACKAGES, options.scan_package_caches}};
    for (const auto& s : states)
        if (HWND c = GetDlgItem(hwnd, s.id)) {
            SendMessageW(c, BM_SETCHECK, s.on ? BST_CHECKED : BST_UNCHECKED, 0);
            // Tab stops at the chosen radio button only; the arrows move on.
            if (s.id != ID_MODE_RECYCLE && s.id != ID_MODE_DELETE) continue;
            const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
            SetWindowLongPtrW(c, GWL_STYLE,
                              s.on ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP));
        }
}

// While the settings file cannot be read whole, says so with how to put it
// right, and answers true: the change asked for is not made.
bool settings_dialog::refused() {
    if (!unreadable) return false;
    char16_t text[2048];
    wv_whitelist_problem_text(unreadable, file, text, 2048);
    wv::str_append(text, 2048, u"\n\n这次的改动没有保存。");
    MessageBoxW(hwnd, wv_w(text), L"Welvo", MB_OK | MB_ICONERROR);
    return true;
}

// Stores the options; when that fails, says why and shows what the file holds.
void settings_dialog::save_options() {
    const uint32_t why = refused() ? 0 : wv_options_write(file, options);
    if (why == WV_ERR_SETTINGS_UNREADABLE) {
        unreadable = why; // it became so since the dialog opened
        refused();
    } else if (why) {
        char16_t text[600];
        wv::format(text, 600, u"设置无法保存：%s", wv_whitelist_error_words(why));
        MessageBoxW(hwnd, wv_w(text), L"Welvo", MB_OK | MB_ICONERROR);
    }
    wv_options_read(file, &options); // what the file holds, the defaults when it cannot be read
    set_toggles();
}

void settings_dialog::add_path() {
    if (refused()) return;
    BROWSEINFOW bi{};
    bi.hwndOwner = hwnd;
    bi.lpszTitle = L"选择要加入白名单的目录或文件";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_BROWSEINCLUDEFILES;
    const wv_id_list_owner pidl{late::SHBrowseForFolderW(&bi)};
    if (!pidl) return;
    wchar_t path[1024] = {};
    late::SHGetPathFromIDListW(pidl.get(), path);
    if (!path[0]) return;
    const uint32_t why = wv_whitelist_add_ex(wv_u(path));
    // Already covered: said, so that the click is not taken for a failure.
    if (why)
        MessageBoxW(hwnd, wv_w(wv_whitelist_error_words(why)), L"Welvo",
                    MB_OK | (why == WV_ERR_WL_COVERED ? MB_ICONINFORMATION : MB_ICONERROR));
    // The new entry (or the one that covers it) is the last or already shown.
    reload_list(why ? -1 : int32_t(wv_whitelist_count()) - 1);
    if (!why && list.focus >= 0 && list_ctl) {
        RECT rc{};
        GetClientRect(list_ctl, &rc);
        wv_table_scroll_to(&list, wv_table_layout(&list, wv_from_rect(rc), scale),
                           uint32_t(list.focus));
        wv_table_changed(list_ctl);
    }
}

// Removes the selected entries, or the last one when none is selected.
void settings_dialog::remove_selected() {
    if (refused()) return;
    const uint32_t n = wv_whitelist_count();
    if (n == 0) return;
    std::vector<uint32_t> rows(list.row_count);
    const uint32_t picked =
        rows.empty() ? 0 : wv_table_selected(&list, rows.data(), uint32_t(rows.size()));
    rows.resize(picked);
    if (rows.empty()) rows.push_back(n - 1);
    // The texts first: every removal changes the list they point into.
    std::vector<std::u16string> entries;
    int32_t first_view = int32_t(rows.front());
    for (uint32_t r : rows) {
        if (const char16_t* e = wv_whitelist_get(r)) entries.emplace_back(e);
        first_view = std::min(first_view, int32_t(r));
    }
    for (const std::u16string& e : entries) {
        const uint32_t why = wv_whitelist_remove_ex(e.c_str());
        if (why && why != WV_ERR_WL_NOT_FOUND) {
            MessageBoxW(hwnd, wv_w(wv_whitelist_error_words(why)), L"Welvo", MB_OK | MB_ICONERROR);
            break;
        }
    }
    // The row that took the first removed one's place is selected next.
    reload_list(picked ? first_view : -1);
}

void settings_dialog::copy_selected() {
    std::vector<uint32_t> rows(list.row_count);
    const uint32_t picked =
        rows.empty() ? 0 : wv_table_selected(&list, rows.data(), uint32_t(rows.size()));
    std::u16string text;
    for (uint32_t i = 0; i < picked && i < rows.size(); ++i)
        if (const char16_t* e = wv_whitelist_get(rows[i])) text += std::u16string(e) + u"\r\n";
    if (!text.empty()) copy_to_clipboard(hwnd, text.c_str());
}

// The community rules file in use, read afresh (with this machine's
// detection), into the two lines the card shows.
void settings_dialog::read_rules() {
    rules_path[0] = 0;
    wv_rules_facts facts{};
    facts.load = wv_rules_locate(rules_path, 1024);
    if (facts.load == 0) {
        facts.path = rules_path;
        wv_community* c = nullptr;
        facts.load = wv_community_load(rules_path, &c);
        if (facts.load == 0) {
            const wv_rules* r = wv_community_rules(c);
            facts.entries = r->entry_count;
            facts.bad_lines = r->diag_total;
            facts.offered = wv_community_offered_count(c);
        }
        wv_community_release(c);
    }
    wv_rules_file_line(facts, rules_file_line, 1200);
    wv_rules_counts_line(facts, rules_counts_line, 200);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The file dialogs' structure: text files first (or `filter`), then all files.
OPENFILENAMEW file_dialog(HWND hwnd, wchar_t* file, DWORD flags, const wchar_t* ext,
                          const wchar_t* filter = L"文本文件\0*.txt\0所有文件\0*.*\0") {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    ofn.Flags = flags;
    ofn.lpstrDefExt = ext;
    return ofn;
}

// Copies a rules file into place and says what came of it in the report
// below the card; the copy is read back for the lines it reports.
void settings_dialog::import_rules() {
    wchar_t name[260] = {};
    OPENFILENAMEW ofn = file_dialog(hwnd, name, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, nullptr,
                                    L"规则文件 (*.ini)\0*.ini\0所有文件\0*.*\0");
    if (!late::GetOpenFileNameW(&ofn)) return;
    auto info = std::make_unique<wv_rules_import_info>();
    wv_rules_env* env = wv_rules_env_create();
    const uint32_t code = wv_rules_import(wv_u(name), env, info.get());
    wv_rules_env_destroy(env);
    wv_community* copy = nullptr;
    if (code == 0 && wv_community_load(info->path, &copy) != 0) copy = nullptr;
    std::vector<char16_t> text(8192);
    wv_rules_import_status(code, info.get(), copy ? wv_community_rules(copy) : nullptr, text.data(),
                           uint32_t(text.size()));
    wv_community_release(copy);
    if (rules_status) SetWindowTextW(rules_status, wv_w(text.data()));
    read_rules();
}

void settings_dialog::command(int id) {
    switch (id) {
        case ID_ADD:
            add_path();
            break;
        case ID_REMOVE:
            remove_selected();
            break;
        case ID_EXPORT: {
            if (refused()) break;
            wchar_t name[260] = {};
            OPENFILENAMEW ofn =
                file_dialog(hwnd, name, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, L"txt");
            if (late::GetSaveFileNameW(&ofn) && wv_whitelist_export_ex(wv_u(name)) != 0)
                MessageBoxW(hwnd, L"导出失败，没有写入任何文件。", L"Welvo", MB_OK | MB_ICONERROR);
            break;
        }
        case ID_IMPORT: {
            if (refused()) break;
            wchar_t name[260] = {};
            OPENFILENAMEW ofn =
                file_dialog(hwnd, name, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, nullptr);
            if (late::GetOpenFileNameW(&ofn)) {
                auto* report = new (std::nothrow) wv_import_report;
                if (!report) break;
                const uint32_t why = wv_whitelist_import_ex(wv_u(name), report);
                char16_t text[512];
                if (why)
                    wv::format(text, 512, u"导入失败：%s", wv_whitelist_error_words(why));
                else
                    wv::format(text, 512, u"已导入 %u 项；%u 项已在白名单中；%u 行无法导入。",
                               report->added, report->covered, report->refused);
                MessageBoxW(hwnd, wv_w(text), L"Welvo",
                            MB_OK | (why ? MB_ICONERROR : MB_ICONINFORMATION));
                delete report;
                reload_list(-1);
            }
            break;
        }
        case ID_RULES_IMPORT:
            import_rules();
            break;
        case ID_MODE_RECYCLE:
        case ID_MODE_DELETE: {
            const int32_t mode =
                id == ID_MODE_DELETE ? WV_CLEAN_MODE_PERMANENT : WV_CLEAN_MODE_RECYCLE;
            if (options.default_clean == mode) break;
            options.default_clean = mode;
            save_options();
            break;
        }
        case ID_SCAN_DOCKER:
            options.scan_docker_cache = !options.scan_docker_cache;
            save_options();
            break;
        case ID_SCAN_PACKAGES:
            options.scan_package_caches = !options.scan_package_caches;
            save_options();
            break;
        case IDCANCEL:
            DestroyWindow(hwnd);
            break;
    }
}

} // namespace

LRESULT settings_dialog::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            apply_scale(); // the fonts, which the controls take
            create_controls();
            apply_scale(); // and now their places
            SetWindowTextW(hwnd, WV_SETTINGS_TITLE);
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paint();
            return 0;
        case WM_DRAWITEM:
            draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_COMMAND:
            command(LOWORD(wp));
            return 0;
        case WM_NOTIFY: {
            const auto* nm = reinterpret_cast<const wv_table_nm*>(lp);
            if (nm->hdr.idFrom != UINT_PTR(ID_LIST)) break;
            if (nm->hdr.code == WV_TN_DELETE) remove_selected();
            if (nm->hdr.code == WV_TN_COPY) copy_selected();
            return 0;
        }
        case WM_DPICHANGED: {
            scale = wv_scale{LOWORD(wp)};
            apply_scale();
            wv_take_suggested_rect(hwnd, lp);
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            // The import's report, on its card.
            if (reinterpret_cast<HWND>(lp) == rules_status && card_brush) {
                const HDC dc = reinterpret_cast<HDC>(wp);
                SetTextColor(dc, g_theme.text);
                SetBkColor(dc, g_theme.bg_card);
                return reinterpret_cast<LRESULT>(card_brush.get());
            }
            break;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            break;
        case WM_DESTROY:
            EnableWindow(parent, TRUE);
            SetFocus(parent);
            break;
        case WM_GETOBJECT:
            if (!access) access.reset(new (std::nothrow) settings_access(*this));
            if (LRESULT r = access ? access->answer(wp, lp) : 0) return r;
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int dialog_settings(HWND parent) {
    if (!wv_register_dialog_class()) return 0;
    settings_dialog st;
    st.parent = parent;
    st.scale = wv_scale{wv_dialog_dpi(parent)}; // opened over the parent, on its monitor
    // What the console program or another window changed meanwhile counts.
    wv_whitelist_init();
    wv_whitelist_file(st.file, 1024);
    wv_options_read(st.file, &st.options);
    st.unreadable = wv_whitelist_load_error();

    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const wv_settings_geometry g = wv_settings_layout(st.scale);
    RECT frame{0, 0, g.client_w, g.client_h};
    wv_adjust_window_rect(&frame, style, 0, st.scale.dpi);
    const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT pr{};
    GetWindowRect(parent, &pr);
    const wv_rect parent_rect = wv_from_rect(pr);
    const wv_point at = wv_settings_position(&parent_rect, w, h, st.scale);

    HWND dlg = wv_create_window(&st, 0, WV_DIALOG_CLASS, L"设置", style, at.x, at.y, w, h, parent);
    if (!dlg) return 0;
    EnableWindow(parent, FALSE);
    ShowWindow(dlg, SW_SHOW);
    if (st.list_ctl) SetFocus(st.list_ctl);
    wv_run_modal_loop(dlg);
    return 0;
}
