// welvo-cli's entry point and its console: UTF-16 to a console, whatever its
// code page, and UTF-8 to a pipe or a file; progress only on a console;
// Ctrl+C turned into a stop flag where a command asks for it.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "clean/journal.h"
#include "cli/cli.h"
#include "cli/text.h"

namespace {

std::atomic<int32_t> g_interrupt{0};

// The first Ctrl+C asks the work to stop between two files; a second one
// ends the program the usual way, for a user who will not wait.
BOOL WINAPI on_console_event(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    return g_interrupt.exchange(1, std::memory_order_acq_rel) == 0 ? TRUE : FALSE;
}

const wchar_t* wide(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

class stream {
  public:
    explicit stream(DWORD which) : h_(GetStdHandle(which)) {
        DWORD mode = 0;
        usable_ = h_ && h_ != INVALID_HANDLE_VALUE;
        console_ = usable_ && GetConsoleMode(h_, &mode);
    }
    bool console() const { return console_; }

    void text(const std::u16string& s) {
        if (!usable_ || s.empty()) return;
        if (!console_) {
            bytes(wv_cli_utf8(s));
            return;
        }
        // In pieces: a very long write to a console can fail as a whole. A
        // piece never ends between the two halves of a surrogate pair.
        size_t at = 0;
        while (at < s.size()) {
            size_t n = s.size() - at < 8192 ? s.size() - at : 8192;
            if (at + n < s.size() && s[at + n - 1] >= 0xD800 && s[at + n - 1] <= 0xDBFF) --n;
            DWORD written = 0;
            if (!WriteConsoleW(h_, wide(s) + at, DWORD(n), &written, nullptr)) return;
            at += n;
        }
    }

    void bytes(const std::string& s) {
        if (!usable_) return;
        if (console_) {
            text(wv_cli_from_utf8(s));
            return;
        }
        size_t at = 0;
        while (at < s.size()) {
            DWORD written = 0;
            const DWORD n = DWORD(s.size() - at < (1u << 20) ? s.size() - at : (1u << 20));
            // A closed pipe (the reader ended early) ends the output, nothing more.
            if (!WriteFile(h_, s.data() + at, n, &written, nullptr) || written == 0) return;
            at += written;
        }
    }

    // Columns of the console window, for the status line.
    int columns() const {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!console_ || !GetConsoleScreenBufferInfo(h_, &info)) return 80;
        return info.srWindow.Right - info.srWindow.Left + 1;
    }

  private:
    HANDLE h_;
    bool usable_ = false;
    bool console_ = false;
};

class console_io : public cli_io {
  public:
    void out(const std::u16string& text) override {
        clear_status();
        out_.text(text);
    }
    void out_json(const std::string& utf8) override {
        clear_status();
        out_.bytes(utf8);
    }
    void err(const std::u16string& text) override {
        clear_status();
        err_.text(text);
    }
    void progress(const std::u16string& line) override {
        if (!err_.console()) return;
        if (line.empty()) {
            clear_status();
            return;
        }
        // One line, cut to the window so it never wraps, padded over the last.
        const int room = err_.columns() - 1;
        std::u16string shown;
        int w = 0;
        for (char16_t c : line) {
            const int cw = wv_cli_width(std::u16string(1, c));
            if (w + cw > room - 1) {
                shown += u"…";
                w += 1;
                break;
            }
            shown += c;
            w += cw;
        }
        const int pad = shown_ > w ? shown_ - w : 0;
        err_.text(u"\r" + shown + std::u16string(size_t(pad), u' '));
        shown_ = w;
    }
    bool full_path(const std::u16string& path, std::u16string* out) override {
        const DWORD need = GetFullPathNameW(wide(path), 0, nullptr, nullptr);
        if (need == 0) return false;
        std::vector<wchar_t> buf(need + 1);
        const DWORD n = GetFullPathNameW(wide(path), DWORD(buf.size()), buf.data(), nullptr);
        if (n == 0 || n >= buf.size()) return false;
        out->assign(reinterpret_cast<const char16_t*>(buf.data()), n);
        return true;
    }
    const std::atomic<int32_t>* catch_interrupt() override {
        SetConsoleCtrlHandler(&on_console_event, TRUE);
        return &g_interrupt;
    }

  private:
    void clear_status() {
        if (shown_ == 0) return;
        err_.text(u"\r" + std::u16string(size_t(shown_), u' ') + u"\r");
        shown_ = 0;
    }
    stream out_{STD_OUTPUT_HANDLE};
    stream err_{STD_ERROR_HANDLE};
    int shown_ = 0; // columns of the status line on the console, 0 when none
};

// As welvo.exe does: junctions a non-administrator made are not followed by
// this process (Windows 10 22H2 and later; elsewhere the call is absent or
// refused), one more guard under the engine's own location checks.
void enforce_redirection_trust() {
    using set_fn = BOOL(WINAPI*)(int policy, void* buffer, SIZE_T size);
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return;
    auto set = reinterpret_cast<set_fn>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "SetProcessMitigationPolicy")));
    if (!set) return;
    const int process_redirection_trust_policy = 16;
    DWORD flags = 1; // EnforceRedirectionTrust
    set(process_redirection_trust_policy, &flags, sizeof flags);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Before anything that could load a DLL: from now on DLLs come from
    // System32 only, never from the program's folder or the current one. The
    // program imports only kernel32, ntdll, advapi32 and the C runtime; the
    // shell is loaded on first use (os/win32/late.h).
    // https://learn.microsoft.com/en-us/windows/win32/api/libloaderapi/nf-libloaderapi-setdefaultdlldirectories
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A scheduled run has nobody to answer "insert a disk" boxes.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    enforce_redirection_trust();
    console_io io;
    // Guards a clean that never ended left behind; what the user should hear
    // of it (files put back, a journal kept aside) is told once, here.
    wv_recovery recovered{};
    wv_clean_recover(&recovered);
    char16_t told[4096];
    if (wv_recovery_text(&recovered, told, 4096))
        io.err(u"welvo-cli: 注意：" + std::u16string(told) + u"\n");
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    return wv_cli_main(args, io);
}
