// Progress on the program's taskbar button (ITaskbarList3): moving without
// a value while a scan or a clean runs, paused with the scan. Silent where
// the shell has no such interface.
#pragma once

#include <windows.h>

#include <cstdint>

enum wv_taskbar_state { WV_TASKBAR_NONE, WV_TASKBAR_BUSY, WV_TASKBAR_PAUSED };

// Shows the state on hwnd's button; `done` of `total` is the value shown
// while paused. Repeating the state in force costs nothing.
void wv_taskbar_show(HWND hwnd, wv_taskbar_state state, uint32_t done, uint32_t total);
// The shell's "TaskbarButtonCreated" message: the button was (re)made, after
// a start or a restart of Explorer, and the state has to be shown again.
UINT wv_taskbar_created_message();
void wv_taskbar_button_created(HWND hwnd);
void wv_taskbar_release();
