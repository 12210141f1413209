// The entry point: the DLL search path, DPI awareness, palette, whitelist,
// COM, the main window.
#include <windows.h>

#include "clean/journal.h"
#include "os/win32/late.h"
#include "ui/theme.h"
#include "ui/win/mainwin.h"
#include "whitelist/whitelist.h"

// Looked up rather than imported, so that the program still starts where
// user32 lacks it (before Windows 10 1703); the result is ignored either way.
// user32 is bound only at its first call, so it may not be loaded yet: it is
// loaded here, from System32.
static void set_dpi_awareness() {
    using set_fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user32) return;
    auto set = reinterpret_cast<set_fn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    if (set) set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

// Asks Windows not to follow junctions that a non-administrator created
// (the redirection-trust policy of Windows 10 22H2 and later), so that a
// cache folder swapped for such a junction cannot redirect what this process,
// often run as an administrator, opens or removes. The engine checks every
// removal's real location anyway; this closes the same door one level down.
// Absent on older systems, where the call is simply not there or refused.
static void enforce_redirection_trust() {
    using set_fn = BOOL(WINAPI*)(int policy, void* buffer, SIZE_T size);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return;
    auto set = reinterpret_cast<set_fn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "SetProcessMitigationPolicy")));
    if (!set) return;
    const int process_redirection_trust_policy = 16; // PROCESS_MITIGATION_POLICY value
    DWORD flags = 1;                                 // EnforceRedirectionTrust
    set(process_redirection_trust_policy, &flags, sizeof flags);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    // Before anything that could load a DLL: from now on DLLs come from
    // System32 only, never from the program's folder or the current one
    // (a Downloads folder holding a planted version.dll, say). The program
    // imports nothing else at start; user32 and gdi32 are bound at their
    // first call, the shell and COM loaded on first use (os/win32/late.h).
    // https://learn.microsoft.com/en-us/windows/win32/api/libloaderapi/nf-libloaderapi-setdefaultdlldirectories
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    set_dpi_awareness();
    enforce_redirection_trust();
    // Guards a clean that never ended left behind; what the user should
    // hear of it (files put back, a journal kept aside) is told once, here.
    wv_recovery recovered{};
    wv_clean_recover(&recovered);
    char16_t told[4096];
    if (wv_recovery_text(&recovered, told, 4096))
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(told), L"Welvo",
                    MB_OK | MB_ICONWARNING);
    wv_theme_init();
    wv_whitelist_init();
    if (const uint32_t e = wv_whitelist_load_error()) {
        char16_t file[1024], text[2048];
        wv_whitelist_file(file, 1024);
        wv_whitelist_problem_text(e, file, text, 2048);
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text), L"Welvo",
                    MB_OK | MB_ICONERROR);
    }
    // The window thread is a single-threaded apartment: the taskbar's
    // progress and the folder browser are COM objects.
    const bool com = SUCCEEDED(late::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const int result = wv_mainwin_run(instance, show);
    if (com) late::CoUninitialize();
    wv_whitelist_close();
    return result;
}
