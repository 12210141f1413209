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
// The system's own object for a window (OBJID_WINDOW, OBJID_CLIENT, ...),
// with a reference for the caller, or null.
IDispatch* wv_acc_standard(HWND hwnd, LONG object_id);

// A push button window as a simple child: its text without the access-key
// mark as its name, unavailable when disabled, invisible when hidden.
void wv_acc_describe_button(HWND button, wv_acc_item* out);
// Presses it, as a click would.
void wv_acc_press(HWND button);
