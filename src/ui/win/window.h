// Every window of the program is a record of its own: an object derived from
// wv_window, handed to CreateWindowExW as the creation parameter, bound to
// its window at WM_NCCREATE and reached through GWLP_USERDATA from then on.
// wv_window_proc is the one window procedure of every class the program
// registers; it hands each message to the record's handle(), and tells the
// record when its window is gone.
//
// The keyboard works the same way in every window and dialog
// (wv_window_key, called by every message loop): Tab and Shift+Tab move
// through the record's tab stops, Enter presses the focused button or goes
// to the record's key_enter(), Escape to its key_escape(), and Alt with a letter
// (or the letter alone in a window without a text field) to the control
// whose text marks that letter with '&'. A control that asks for a key
// (WM_GETDLGCODE) keeps it.
#pragma once

#include <windows.h>

class wv_window {
  public:
    HWND hwnd = nullptr;
    // Set once the record has been bound: a record that frees itself when
    // its window goes must not be freed again when the creation fails later.
    bool was_bound = false;

    wv_window() = default;
    wv_window(const wv_window&) = delete;
    wv_window& operator=(const wv_window&) = delete;
    virtual ~wv_window() = default;

    // One message of the window; the procedure returns what this returns.
    virtual LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    // After WM_NCDESTROY: the window is gone and the record unbound. A record
    // that belongs to its window frees itself here.
    virtual void window_gone() {}

    // The keyboard. The places Tab visits, in order (the window itself may
    // be one, for a list it paints); by default its children that have
    // WS_TABSTOP, in creation order, those of child windows marked
    // WS_EX_CONTROLPARENT included.
    virtual int tab_stops(HWND* out, int cap);
    // Enter where no button has the focus, and Escape: true when handled.
    virtual bool key_enter(HWND focus);
    virtual bool key_escape();
    // The keyboard was used: focus marks are shown from now on.
    virtual void keyboard_used() {}
    // Tab gave the keys to `stop`.
    virtual void tabbed_to(HWND /*stop*/) {}
    // A key of the whole window, wherever in it the keys are (F5, say):
    // true when handled. Asked before the scheme's own keys.
    virtual bool window_key(HWND /*from*/, UINT /*vk*/) { return false; }
};

LRESULT CALLBACK wv_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The record bound to one of the program's windows, or null (a window of
// another class, or one not yet or no longer bound).
wv_window* wv_window_of(HWND hwnd);
// The record of the program's top-level window that `hwnd` lies in.
wv_window* wv_root_window_of(HWND hwnd);

// Registers a class whose procedure is wv_window_proc, unless it is there
// already. False when it cannot be registered.
bool wv_register_window_class(const wchar_t* name, UINT style, HCURSOR cursor, HICON icon = nullptr,
                              HICON small_icon = nullptr);
// Creates the window of a record (of a registered class).
HWND wv_create_window(wv_window* record, DWORD ex_style, const wchar_t* cls, const wchar_t* title,
                      DWORD style, int x, int y, int w, int h, HWND parent, int id = 0);

// The keyboard of every window and dialog: true when the message was one of
// its keys and has been handled.
bool wv_window_key(const MSG* m);

// Dispatches the thread's messages, keys included, until `dialog` is gone.
void wv_run_modal_loop(HWND dialog);
