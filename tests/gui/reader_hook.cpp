// A screen reader's in-process event hook: Windows maps this library into
// the window's process and calls reader_event there for each focus event.
// It leaves what it saw in the driver's shared block, since the driver is
// another process. (Wine delivers window events only to hooks that run in
// the process that raises them.)
#include <windows.h>

#include "reader_hook.h"

extern "C" __declspec(dllexport) void CALLBACK
    reader_event(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    static reader_events* seen = [] {
        HANDLE m = OpenFileMappingW(FILE_MAP_WRITE, FALSE, k_reader_events_name);
        return m ? static_cast<reader_events*>(
                       MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, sizeof(reader_events)))
                 : nullptr;
    }();
    if (!seen || event != EVENT_OBJECT_FOCUS) return;
    const LONG n = InterlockedIncrement(&seen->count) - 1;
    if (n < LONG(k_reader_events_max)) seen->event[n] = {HandleToLong(hwnd), object, child};
}
