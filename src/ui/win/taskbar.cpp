#include "ui/win/taskbar.h"

#include <shobjidl.h>

static ITaskbarList3* g_taskbar;
static bool g_taskbar_tried;
static wv_taskbar_state g_shown = WV_TASKBAR_NONE;
static uint32_t g_shown_done, g_shown_total;

static ITaskbarList3* taskbar() {
    if (g_taskbar || g_taskbar_tried) return g_taskbar;
    g_taskbar_tried = true;
    void* p = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, &p))) {
        g_taskbar = static_cast<ITaskbarList3*>(p);
        if (FAILED(g_taskbar->HrInit())) wv_taskbar_release();
    }
    return g_taskbar;
}

static void apply(HWND hwnd, wv_taskbar_state state, uint32_t done, uint32_t total) {
    ITaskbarList3* t = taskbar();
    if (!t) return;
    switch (state) {
        case WV_TASKBAR_NONE:
            t->SetProgressState(hwnd, TBPF_NOPROGRESS);
            break;
        case WV_TASKBAR_BUSY:
            t->SetProgressState(hwnd, TBPF_INDETERMINATE);
            break;
        case WV_TASKBAR_PAUSED:
            // A paused bar needs a value: how far through the catalogue.
            t->SetProgressState(hwnd, TBPF_PAUSED);
            t->SetProgressValue(hwnd, done, total ? total : 1);
            break;
    }
}

void wv_taskbar_show(HWND hwnd, wv_taskbar_state state, uint32_t done, uint32_t total) {
    if (state == g_shown && done == g_shown_done && total == g_shown_total) return;
    g_shown = state;
    g_shown_done = done;
    g_shown_total = total;
    apply(hwnd, state, done, total);
}

UINT wv_taskbar_created_message() {
    static const UINT msg = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return msg;
}

void wv_taskbar_button_created(HWND hwnd) {
    wv_taskbar_release();
    g_taskbar_tried = false;
    apply(hwnd, g_shown, g_shown_done, g_shown_total);
}

void wv_taskbar_release() {
    if (g_taskbar) g_taskbar->Release();
    g_taskbar = nullptr;
}
