// Progress on the program's taskbar button (ITaskbarList3): moving without
// a value while a scan or a clean runs, paused with the scan. Silent where
// the shell has no such interface. One belongs to the main window.
#pragma once

#include <windows.h>

#include <cstdint>

struct ITaskbarList3;

enum wv_taskbar_state { WV_TASKBAR_NONE, WV_TASKBAR_BUSY, WV_TASKBAR_PAUSED };

class wv_taskbar {
  public:
    wv_taskbar() = default;
    wv_taskbar(const wv_taskbar&) = delete;
    wv_taskbar& operator=(const wv_taskbar&) = delete;
    ~wv_taskbar() { release(); }

    // Shows the state on hwnd's button; `done` of `total` is the value shown
    // while paused. Repeating the state in force costs nothing.
    void show(HWND hwnd, wv_taskbar_state state, uint32_t done, uint32_t total);
    // The shell's "TaskbarButtonCreated" message: the button was (re)made,
    // after a start or a restart of Explorer, and the state is shown again.
    static UINT created_message();
    void button_created(HWND hwnd);
    void release();

  private:
    ITaskbarList3* list();
    void apply(HWND hwnd);

    ITaskbarList3* list_ = nullptr;
    bool tried_ = false;
    wv_taskbar_state shown_ = WV_TASKBAR_NONE;
    uint32_t done_ = 0, total_ = 0;
};
