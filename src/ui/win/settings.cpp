// The settings dialog: the whitelist, and a clean-mode choice and two scan
// options that nothing reads.
#include <windows.h>

#include <new>

#include "ui/automation.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/win/dpi.h"
#include "ui/win/draw.h"
#include "ui/win/mainwin.h"
#include "base/text.h"
#include "os/win32/late.h"
#include "whitelist/whitelist.h"

namespace {

class wv_settings_state final : public wv_window {
  public:
    HWND dialog = nullptr;
    HWND parent = nullptr;
    wv_font_owner normal_font;
    wv_font_owner bold_font;
    wv_scale scale;
    wv_font_owner control_font; // the controls' font at a DPI other than the system's, or none
    HWND controls[11] = {};     // in the order of k_controls

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override;
    bool key_enter(HWND) override { return true; }
    bool key_escape() override {
        DestroyWindow(hwnd);
        return true;
    }
};

constexpr int ID_ADD = ID_SETTINGS_ADD;
constexpr int ID_REMOVE_LAST = ID_SETTINGS_REMOVE;
constexpr int ID_EXPORT = ID_SETTINGS_EXPORT;
constexpr int ID_IMPORT = ID_SETTINGS_IMPORT;
constexpr int ID_MODE_RECYCLE = ID_SETTINGS_MODE_RECYCLE;
constexpr int ID_MODE_DELETE = ID_SETTINGS_MODE_DELETE;
constexpr int ID_SCAN_DOCKER = ID_SETTINGS_SCAN_DOCKER;
constexpr int ID_SCAN_PACKAGES = ID_SETTINGS_SCAN_PACKAGES;

// The system's own controls, in creation order, each with its command ID
// (the group boxes by their place in the geometry).
struct control_row {
    int id;    // command ID
    int place; // key of its rectangle in the geometry
    const wchar_t* label;
    DWORD type;
};
constexpr control_row k_controls[] = {
    {ID_ADD, ID_ADD, L"新增路径", BS_PUSHBUTTON | WS_TABSTOP},
    {ID_REMOVE_LAST, ID_REMOVE_LAST, L"删除末尾项", BS_PUSHBUTTON | WS_TABSTOP},
    {ID_EXPORT, ID_EXPORT, L"导出", BS_PUSHBUTTON | WS_TABSTOP},
    {ID_IMPORT, ID_IMPORT, L"导入", BS_PUSHBUTTON | WS_TABSTOP},
    {0, WV_SETTINGS_GROUP_MODE, L"默认清理方式：", BS_GROUPBOX},
    {ID_MODE_RECYCLE, ID_MODE_RECYCLE, L"移入回收站（推荐）",
     BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {ID_MODE_DELETE, ID_MODE_DELETE, L"直接删除（不推荐）", BS_AUTORADIOBUTTON | WS_TABSTOP},
    {0, WV_SETTINGS_GROUP_SCAN, L"可选扫描项：", BS_GROUPBOX},
    {ID_SCAN_DOCKER, ID_SCAN_DOCKER, L"扫描 Docker 缓存（高危）", BS_AUTOCHECKBOX | WS_TABSTOP},
    {ID_SCAN_PACKAGES, ID_SCAN_PACKAGES, L"扫描 npm/pip 包缓存（谨慎）",
     BS_AUTOCHECKBOX | WS_TABSTOP},
    {IDCANCEL, IDCANCEL, L"关闭", BS_PUSHBUTTON | WS_TABSTOP},
};

// The controls keep the system's font. It is made for the system's DPI; on
// a monitor of another DPI they get the same face at the dialog's scale.
void scale_control_font(wv_settings_state* st) {
    st->control_font.reset();
    const uint32_t system = wv_system_dpi();
    HFONT font = nullptr;
    if (st->scale.dpi != system) {
        LOGFONTW lf{};
        if (GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf)) {
            lf.lfHeight = MulDiv(lf.lfHeight, int(st->scale.dpi), int(system));
            st->control_font.reset(CreateFontIndirectW(&lf));
            font = st->control_font.get();
        }
    }
    // No font at the system's DPI: the controls return to their own.
    for (HWND c = GetWindow(st->dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

static_assert(sizeof k_controls / sizeof k_controls[0] ==
              sizeof wv_settings_state::controls / sizeof(HWND));

void place_controls(wv_settings_state* st) {
    int i = 0;
    for (const control_row& row : k_controls) {
        const wv_rect r = wv_settings_control(st->scale, row.place);
        if (HWND c = st->controls[i++])
            MoveWindow(c, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

void create_fonts(wv_settings_state* st) {
    const wv_settings_geometry g = wv_settings_layout(st->scale);
    st->normal_font.reset(wv_font(g.normal_font, 400));
    st->bold_font.reset(wv_font(g.bold_font, 700));
}

void on_create(HWND hwnd, wv_settings_state* st) {
    st->dialog = hwnd;
    create_fonts(st);
    int i = 0;
    for (const control_row& row : k_controls) {
        const wv_rect r = wv_settings_control(st->scale, row.place);
        st->controls[i++] = CreateWindowExW(
            0, L"BUTTON", row.label, WS_CHILD | WS_VISIBLE | row.type, r.left, r.top,
            r.right - r.left, r.bottom - r.top, hwnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), nullptr, nullptr);
        if (row.id == ID_MODE_DELETE) CheckDlgButton(hwnd, ID_MODE_RECYCLE, BST_CHECKED);
    }
    if (st->scale.dpi != wv_system_dpi()) scale_control_font(st);
    SetWindowTextW(hwnd, L"Welvo - 设置");
}

void on_dpi_changed(HWND hwnd, wv_settings_state* st, WPARAM wp, const RECT* r) {
    st->scale = wv_scale{LOWORD(wp)};
    create_fonts(st);
    place_controls(st);
    scale_control_font(st);
    SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void paint(HWND hwnd, wv_settings_state* st) {
    const wv_settings_geometry g = wv_settings_layout(st->scale);
    const wv_paint painting(hwnd);
    const HDC dc = painting.dc();
    wv_draw_rect(dc, &painting.ps().rcPaint, g_theme.bg, 0);
    if (st->bold_font) SelectObject(dc, st->bold_font.get());
    RECT title = wv_to_rect(g.title);
    wv_draw_text(dc, L"Welvo 设置", &title, g_theme.text, DT_VCENTER);
    if (st->normal_font) SelectObject(dc, st->normal_font.get());
    RECT label = wv_to_rect(g.label);
    wv_draw_text(dc, L"白名单目录 / 文件（这些永远不会被扫描）", &label, g_theme.text_muted,
                 DT_VCENTER);
    const RECT list = wv_to_rect(g.list);
    wv_draw_rect(dc, &list, g_theme.bg_card, g_theme.border, st->scale);
    if (st->normal_font) SelectObject(dc, st->normal_font.get());
    const uint32_t n = wv_whitelist_count();
    if (n > 0 && list.top + g.min_list <= list.bottom) {
        for (uint32_t i = 0; i < n; ++i) {
            const LONG top = list.top + g.row_inset + g.row_h * LONG(i);
            const LONG bottom = top + g.row_h;
            if (bottom > list.bottom) break;
            RECT row{list.left + g.row_inset, top, list.right - g.row_inset, bottom};
            wv_draw_rect(dc, &row, (i % 2) ? g_theme.bg_row_alt : g_theme.bg_row, 0);
            RECT text{list.left + g.text_inset, top, list.right - g.text_inset, bottom};
            wv_draw_text(dc, wv_w(wv_whitelist_get(i)), &text, g_theme.text, DT_VCENTER);
        }
    } else if (n == 0) {
        RECT box = list;
        wv_draw_text(dc, L"（白名单为空）点击 [新增路径] 添加", &box, g_theme.text_dim,
                     DT_CENTER | DT_VCENTER);
    }
}

void add_folder(HWND hwnd) {
    BROWSEINFOW bi{};
    bi.hwndOwner = hwnd;
    bi.lpszTitle = L"选择要加入白名单的目录";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (const wv_id_list_owner pidl{late::SHBrowseForFolderW(&bi)}) {
        wchar_t path[1024] = {};
        late::SHGetPathFromIDListW(pidl.get(), path);
        if (!path[0]) return;
        char16_t moved[1024];
        const uint32_t why = wv_whitelist_add_ex(wv_u(path), moved);
        if (why && why != WV_ERR_WL_COVERED)
            MessageBoxW(hwnd, wv_w(wv_whitelist_error_words(why)), L"Welvo", MB_OK | MB_ICONERROR);
    }
}

// The file dialogs' structure: text files first, then all files.
OPENFILENAMEW file_dialog(HWND hwnd, wchar_t* file, DWORD flags, const wchar_t* ext) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter = L"文本文件\0*.txt\0所有文件\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    ofn.Flags = flags;
    ofn.lpstrDefExt = ext;
    return ofn;
}

void on_command(HWND hwnd, int id) {
    switch (id) {
        case ID_ADD:
            add_folder(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case ID_REMOVE_LAST:
            if (uint32_t n = wv_whitelist_count(); n > 0) {
                // wv_whitelist_get points into the list; remove compares it
                // before moving anything.
                wv_whitelist_remove(wv_whitelist_get(n - 1));
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            break;
        case ID_EXPORT: {
            wchar_t file[260] = {};
            OPENFILENAMEW ofn =
                file_dialog(hwnd, file, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, L"txt");
            if (late::GetSaveFileNameW(&ofn) && wv_whitelist_export_ex(wv_u(file)) != 0)
                MessageBoxW(hwnd, L"导出失败，没有写入任何文件。", L"Welvo", MB_OK | MB_ICONERROR);
            break;
        }
        case ID_IMPORT: {
            wchar_t file[260] = {};
            OPENFILENAMEW ofn =
                file_dialog(hwnd, file, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, nullptr);
            if (late::GetOpenFileNameW(&ofn)) {
                auto* report = new (std::nothrow) wv_import_report;
                if (!report) break;
                const uint32_t why = wv_whitelist_import_ex(wv_u(file), report);
                char16_t text[512];
                if (why)
                    wv::format(text, 512, u"导入失败：%s", wv_whitelist_error_words(why));
                else
                    wv::format(text, 512, u"已导入 %u 项；%u 项已在白名单中；%u 行无法导入。",
                               report->added, report->covered, report->refused);
                MessageBoxW(hwnd, wv_w(text), L"Welvo",
                            MB_OK | (why ? MB_ICONERROR : MB_ICONINFORMATION));
                delete report;
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        }
        case IDCANCEL:
            DestroyWindow(hwnd);
            break;
    }
}

} // namespace

LRESULT wv_settings_state::handle(UINT msg, WPARAM wp, LPARAM lp) {
    wv_settings_state* st = this;
    switch (msg) {
        case WM_CREATE:
            on_create(hwnd, st);
            break;
        case WM_PAINT:
            paint(hwnd, st);
            return 0;
        case WM_COMMAND:
            on_command(hwnd, LOWORD(wp));
            break;
        case WM_DPICHANGED:
            on_dpi_changed(hwnd, st, wp, reinterpret_cast<const RECT*>(lp));
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            break;
        case WM_DESTROY:
            EnableWindow(st->parent, TRUE);
            SetFocus(st->parent);
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int dialog_settings(HWND parent) {
    if (!wv_register_dialog_class()) return 0;
    wv_settings_state st;
    st.parent = parent;
    st.scale = wv_scale{wv_dialog_dpi(parent)}; // opened over the parent, on its monitor
    RECT pr{};
    GetWindowRect(parent, &pr);
    const wv_rect parent_rect = wv_from_rect(pr);
    const wv_point at = wv_settings_position(&parent_rect, st.scale);
    const wv_settings_geometry g = wv_settings_layout(st.scale);

    HWND dlg = wv_create_window(&st, 0, WV_DIALOG_CLASS, L"设置",
                                WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, at.x, at.y,
                                g.outer_w, g.outer_h, parent);
    if (!dlg) return 0;
    EnableWindow(parent, FALSE);
    wv_run_modal_loop(dlg);
    return 0;
}
