// Stands in for a system maintenance command in the test prefix's system
// folder, so that the end-to-end test never runs the real one: appends its
// name and parameters (UTF-8) to %WELVO_E2E_SYSCMD_LOG% and ends after a
// moment with exit code 0 (as "dism.exe") or 3010 (under any other name).
#include <windows.h>

#include <cwchar>
#include <string>

int wmain() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const wchar_t* name = wcsrchr(self, L'\\') ? wcsrchr(self, L'\\') + 1 : self;
    // The parameters: the command line after the program's own name.
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        line = wcschr(line + 1, L'"');
        line = line ? line + 1 : L"";
    } else {
        while (*line && *line != L' ') ++line;
    }
    while (*line == L' ') ++line;
    const std::wstring entry = std::wstring(name) + L" " + line + L"\n";
    wchar_t log[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"WELVO_E2E_SYSCMD_LOG", log, MAX_PATH)) {
        HANDLE h = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char buf[2048];
            const int n = WideCharToMultiByte(CP_UTF8, 0, entry.c_str(), int(entry.size()), buf,
                                              sizeof buf, nullptr, nullptr);
            DWORD written = 0;
            if (n > 0) WriteFile(h, buf, DWORD(n), &written, nullptr);
            CloseHandle(h);
        }
    }
    Sleep(1500);
    return _wcsicmp(name, L"dism.exe") == 0 ? 0 : 3010;
}
