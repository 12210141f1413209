// The toolbox window: the maintenance tools and system commands in one
// window owned by the main window. Each window of it keeps its state in its
// own record, reached through GWLP_USERDATA and bound at WM_NCCREATE.
//
// Automation contract: the window's class is "WelvoToolsWindow" and its
// title "Welvo 工具箱"; the navigation entries are buttons 1101 to 1106; the
// pages are child windows 1201 to 1206 (in wv_page_kind order), and each
// page's controls have the id WV_TOOL_ID_BASE + their wv_slot.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

#include "ui/scale.h"
#include "ui/table.h"
#include "ui/toolbox_layout.h"
#include "ui/toolbox_model.h"
#include "ui/win/canvas_gdi.h"

// Opens the toolbox over `owner`, or brings the open one to the front.
HWND wv_toolbox_open(HWND owner);
// Closes it, stopping its workers; nothing when it is not open.
void wv_toolbox_close();
HWND wv_toolbox_window();
// For the program's message loop: keyboard navigation inside the toolbox.
bool wv_toolbox_message(MSG* m);

inline constexpr int WV_TOOL_NAV_BASE = 1101;
inline constexpr int WV_TOOL_PAGE_BASE = 1201;
inline constexpr int WV_TOOL_ID_BASE = 2000;
inline constexpr int WV_TOOL_TABLE_ID = WV_TOOL_ID_BASE + WV_SLOT_TABLE;
inline constexpr int WV_TOOL_TREEMAP_ID = WV_TOOL_ID_BASE + WV_SLOT_TREEMAP;

// A worker task's event, posted to its page: wParam the event, lParam the ticket.
inline constexpr UINT WM_TOOL_TASK = WM_APP + 1;

// ------------------------------------------------ shared by the pages --

struct wv_toolbox {
    HWND hwnd;
    HWND owner;
    wv_scale scale;
    wv_gdi_fonts fonts; // normal, bold, title at the window's scale
    HBRUSH field_brush; // behind the text fields
    uint32_t current;   // the page shown
    class tool_page* pages[WV_PAGE_COUNT];
    HWND nav[WV_PAGE_COUNT];
    HWND last_focus; // the control that had the keys when the window was left
};

// The record a window of the toolbox works on: handed over as the creation
// parameter, bound to the window at WM_NCCREATE (its `hwnd` set there) and
// read back from it after. Null for the few messages before WM_NCCREATE.
template <class T> T* wv_bind_record(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* r = static_cast<T*>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams);
        r->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
        return r;
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// What a page's status line says, and in which colour.
enum wv_status_tone { WV_STATUS_PLAIN, WV_STATUS_GOOD, WV_STATUS_ERROR };

class tool_page {
  public:
    tool_page(wv_toolbox* box, wv_page_kind kind, const char16_t* title, const char16_t* hint);
    virtual ~tool_page();
    tool_page(const tool_page&) = delete;
    tool_page& operator=(const tool_page&) = delete;

    wv_toolbox* box;
    wv_page_kind kind;
    const char16_t* title;
    const char16_t* hint;
    HWND hwnd = nullptr;
    HWND ctl[WV_SLOT_COUNT] = {};
    wv_page_places places{};

    // Called by the page window.
    virtual void create() = 0;
    virtual void command(int slot, int code) = 0;
    virtual void table_event(const struct wv_table_nm*) {}
    virtual void treemap_click(int32_t) {}
    virtual void task_ended() {}
    virtual void shown() {}
    virtual void files_dropped(HDROP) {}
    // Extra painting over the page's background (cards, labels).
    virtual void paint_more(wv_canvas&) {}
    // A button's look: -1 its usual style, else a wv_draw_button style.
    virtual int button_style(int slot) const;
    // Enter in a field, Escape.
    virtual void enter() {}
    virtual void escape();

    void layout();
    void paint(HDC dc);
    void set_status(const char16_t* text, wv_status_tone tone = WV_STATUS_PLAIN);
    void set_detail(const char16_t* text);
    void set_progress(int32_t permille); // -1 hides the bar
    void invalidate_status();

    // Controls.
    HWND button(wv_slot slot, const wchar_t* label);
    HWND field(wv_slot slot, const wchar_t* text);
    HWND table(wv_table* model, const wchar_t* empty_text);
    void text_of(wv_slot slot, char16_t* out, uint32_t cap) const;
    void enable(wv_slot slot, bool on);

    // The worker.
    bool busy() const { return task != nullptr; }
    bool start(wv_task_fn run, void* data, wv_task_free_fn free_data);
    void on_task(WPARAM event, LPARAM ticket);
    void cancel();
    void release_task(uint32_t wait_ms);
    // The finished job's data, now the page's to free.
    void* take_result();
    virtual void running_changed() {}

    // Helpers for the pages.
    void message(const char16_t* text, UINT icon) const;
    bool confirm(const char16_t* text, bool danger) const;
    void copy_text(const char16_t* text) const;
    void copy_table(const wv_table* model) const;
    void reveal(const char16_t* path, bool select) const;
    bool browse_folder(char16_t* out, uint32_t cap) const;

    // The page's table over these columns, unsorted, its callbacks told this
    // page as their `user`.
    template <uint32_t N> void bind_table(wv_table* model, const wv_table_column (&columns)[N]) {
        model->columns = columns;
        model->column_count = N;
        model->user = this;
        model->sort_column = -1;
    }
    // The buttons every search page has: 浏览… fills the path field, the run
    // button acts as Enter in it, 取消 stops the worker. Whether `slot` was
    // one of them.
    bool search_command(int slot);
    // A search that could not begin on its folder says why in the status
    // line. Whether it could not.
    bool said_folder_problem(uint32_t error, const char16_t* folder);

  protected:
    wv_task* task = nullptr;
    uint32_t ticket = 0;
    char16_t status_[1024] = {};
    wv_status_tone tone_ = WV_STATUS_PLAIN;
    char16_t detail_[1024] = {};
    int32_t progress_ = -1;
    wv_rect status_area() const;
};

tool_page* wv_make_disk_page(wv_toolbox* box);
tool_page* wv_make_large_page(wv_toolbox* box);
tool_page* wv_make_dups_page(wv_toolbox* box);
tool_page* wv_make_startup_page(wv_toolbox* box);
tool_page* wv_make_shred_page(wv_toolbox* box);
tool_page* wv_make_syscmd_page(wv_toolbox* box);

// --------------------------------------------------- the table control --

// Notifications of the table control to its parent (WM_NOTIFY).
inline constexpr UINT WV_TN_SELECT = 1;   // the selection changed
inline constexpr UINT WV_TN_CHECK = 2;    // a check box was clicked (row)
inline constexpr UINT WV_TN_ACTIVATE = 3; // double click or Enter (row)
inline constexpr UINT WV_TN_COPY = 4;     // Ctrl+C
struct wv_table_nm {
    NMHDR hdr;
    int32_t row;
    int32_t view;
};
HWND wv_table_control(HWND parent, int id, wv_table* model, wv_toolbox* box,
                      const wchar_t* empty_text);
// After the model changed: new geometry and a repaint.
void wv_table_changed(HWND table);
void wv_table_set_empty_text(HWND table, const wchar_t* text);

// ------------------------------------------------- the treemap control --

// Clicks are told to the parent as WM_NOTIFY with code WV_TN_ACTIVATE and
// the entry's index in `row`.
HWND wv_treemap_control(HWND parent, int id, wv_toolbox* box);
// The entries to draw (kept by the caller while shown), or none.
void wv_treemap_set(HWND treemap, const wv_disk_entry* entries, uint32_t count);

// Double-buffered painting of a window's client area through a canvas.
struct wv_buffered_paint {
    PAINTSTRUCT ps;
    HDC window_dc, dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    RECT client;
};
HDC wv_begin_buffered(HWND hwnd, wv_buffered_paint* p);
void wv_end_buffered(HWND hwnd, wv_buffered_paint* p);
