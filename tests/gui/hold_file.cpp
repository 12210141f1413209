// Holds a file open without sharing, as a program using it would, until told
// to let go: the end-to-end test's file "in use".
//
//   hold_file <path> <ready event> <release event>
//
// Signals the ready event once the file is open, then waits for the release
// event (at most three minutes) and closes it. Exits 1 when it cannot open it.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (ready) SetEvent(ready);
    if (release) WaitForSingleObject(release, 180000);
    CloseHandle(file);
    return 0;
}
