// What the program's owner-drawn windows tell assistive technology (screen
// readers use Microsoft Active Accessibility, the IAccessible interface):
// one COM object class over a small provider interface, so that the result
// list, the toolbox's tables and the windows' buttons answer the same way.
// A provider describes itself (child 0) and its children: simple children
// (rows, cells, buttons) are described by their index, and a child that has
// children of its own is an object of its own.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <cstdint>

#include "tools/tools.h"
#include "ui/scale.h"
#include "ui/table.h"

// One element as a reader gets it.
struct wv_acc_item {
    LONG role = 0;
    wchar_t name[1400] = {};
    wchar_t value[64] = {};
    wchar_t description[512] = {};
    wchar_t action[32] = {}; // the default action's name; empty: none
    LONG state = 0;          // STATE_SYSTEM_* bits
    RECT screen{};           // where it is on the screen; empty: nowhere
};

class wv_acc_provider {
  public:
    virtual ~wv_acc_provider() = default;
    virtual LONG child_count() = 0;
    // Describes `child` (0: the provider itself); false when there is no such child.
    virtual bool describe(LONG child, wv_acc_item* out) = 0;
    // A child that is an object of its own, with a reference for the caller;
    // null for a simple child.
    virtual IDispatch* child_object(LONG) { return nullptr; }
    // The object above, with a reference for the caller.
    virtual IDispatch* parent_object() = 0;
    // The child with the keyboard's focus: 0 the provider itself, -1 none.
    virtual LONG focus() { return -1; }
    // The child at a screen point: 0 the provider itself, -1 outside it.
    virtual LONG hit(POINT) { return -1; }
    // Does the default action of `child`; false when it has none.
    virtual bool act(LONG) { return false; }
    // accSelect's flags on `child`; false when nothing could be done.
    virtual bool select(LONG, LONG) { return false; }
};

// The object a window hands out. It holds no reference to its provider: the
// window disconnects it when it goes, after which every call fails as a
// reader expects of an object whose window is gone.
class wv_accessible;
wv_accessible* wv_acc_create(wv_acc_provider* provider);
void wv_acc_disconnect(wv_accessible* acc); // and gives up the creator's reference
IAccessible* wv_acc_interface(wv_accessible* acc);

// The answer to WM_GETOBJECT for this object (LresultFromObject); 0 when
// the system's accessibility library cannot be had.
LRESULT wv_acc_result(wv_accessible* acc, WPARAM wp);
// WM_GETOBJECT for a window whose client object `provider` describes: the
// object, made at the first ask, for OBJID_CLIENT; 0 for any other object
// (the caller then lets the system answer).
LRESULT wv_acc_answer_client(wv_acc_provider* provider, wv_accessible** object, WPARAM wp,
                             LPARAM lp);
// The system's states for a row's wv_access_state bits (ui/access.h).
LONG wv_acc_state(uint32_t bits);
// A program text into an item's field, cut to fit.
void wv_acc_copy(wchar_t* out, size_t cap, const char16_t* text);
// The system's own object for a window (OBJID_WINDOW, OBJID_CLIENT, ...),
// with a reference for the caller, or null.
IDispatch* wv_acc_standard(HWND hwnd, LONG object_id);

// A push button window as a simple child: its text without the access-key
// mark as its name, unavailable when disabled, invisible when hidden.
void wv_acc_describe_button(HWND button, wv_acc_item* out);
// Presses it, as a click would.
void wv_acc_press(HWND button);

// ------------------------------------------ windows of child windows --

// The client object of a window made of child windows and of texts it
// paints (a toolbox page, the toolbox's frame, a dialog): its children are
// its child windows in order (a button described by its text, a check box
// or radio button with its mark, any other window as the system's object for
// it, which asks that window in turn), then the painted texts.
class wv_window_access : public wv_acc_provider {
  public:
    explicit wv_window_access(HWND hwnd) : hwnd_(hwnd) {}
    ~wv_window_access() override;
    // WM_GETOBJECT: the client object for OBJID_CLIENT, else 0 (the caller
    // then lets the system answer).
    LRESULT answer(WPARAM wp, LPARAM lp);
    // Painted text `i` changed: readers hear its new name.
    void text_changed(uint32_t i);

    LONG child_count() override;
    bool describe(LONG child, wv_acc_item* out) override;
    IDispatch* child_object(LONG child) override;
    IDispatch* parent_object() override;
    LONG focus() override;
    LONG hit(POINT screen) override;
    bool act(LONG child) override;

  protected:
    // What the window paints that a reader should hear, as static texts.
    virtual uint32_t text_count() { return 0; }
    virtual void text(uint32_t, wv_acc_item*) {}
    // The window itself: a client named by its window text.
    virtual void describe_self(wv_acc_item* out);
    // A button that plays another part (a page tab) says so here.
    virtual void adjust_button(HWND, wv_acc_item*) {}
    HWND hwnd_;

  private:
    HWND child_window(LONG child) const; // null past the windows
    LONG window_count() const;
    wv_accessible* object_ = nullptr;
};

// ------------------------------------------------- the toolbox's tables --

// A table control as a reader gets it: a table whose rows are objects of
// their own, each of cells named with their column's title.
struct wv_table_access;
wv_table_access* wv_table_access_new(HWND table, const wv_table* model, const wv_scale* scale);
// The table's window, once made.
void wv_table_access_bind(wv_table_access* a, HWND table);
void wv_table_access_free(wv_table_access* a);
LRESULT wv_table_access_answer(wv_table_access* a, WPARAM wp, LPARAM lp);
// The rows were rebuilt or reordered: row objects readers hold are gone.
void wv_table_access_changed(wv_table_access* a);
// The keyboard's row moved, or the table got the keys.
void wv_table_access_focus_moved(wv_table_access* a);

// The treemap: a diagram whose blocks are graphics named by entry and size.
// `block` tells an entry's block (false past the last one).
struct wv_treemap_access;
using wv_treemap_block_fn = bool (*)(void* user, uint32_t i, const wv_disk_entry** e, RECT* client);
wv_treemap_access* wv_treemap_access_new(HWND treemap, wv_treemap_block_fn block, void* user);
void wv_treemap_access_free(wv_treemap_access* a);
LRESULT wv_treemap_access_answer(wv_treemap_access* a, WPARAM wp, LPARAM lp);
void wv_treemap_access_changed(wv_treemap_access* a);
