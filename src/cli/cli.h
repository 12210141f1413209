// welvo-cli: the scan, the clean, the whitelist and the maintenance tools
// from a console, with JSON for scripts. Everything here is plain code over
// the engine; the console itself (encodings, Ctrl+C, full paths) is reached
// through cli_io, which win/main.cpp implements and the tests fake.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Exit codes: a contract scripts rely on.
inline constexpr int WV_EXIT_OK = 0;           // done
inline constexpr int WV_EXIT_FAILED = 1;       // done, but some items failed (each listed)
inline constexpr int WV_EXIT_USAGE = 2;        // the command line is wrong
inline constexpr int WV_EXIT_CANNOT_START = 3; // the work could not start

class cli_io {
  public:
    virtual ~cli_io() = default;
    // Text for people on stdout (the console shows it, a pipe gets UTF-8).
    virtual void out(const std::u16string& text) = 0;
    // The one JSON document, as UTF-8 bytes.
    virtual void out_json(const std::string& utf8) = 0;
    // Messages on stderr.
    virtual void err(const std::u16string& text) = 0;
    // A status line that replaces the previous one; empty clears it. Shown
    // only when stderr is a console.
    virtual void progress(const std::u16string& line) = 0;
    // The absolute path Windows makes of a path argument (relative to the
    // current folder, "." and ".." resolved); false when it cannot.
    virtual bool full_path(const std::u16string& path, std::u16string* out) = 0;
    // From the call on, Ctrl+C sets the flag instead of ending the process,
    // so a clean or a shred stops between two files.
    virtual const std::atomic<int32_t>* catch_interrupt() = 0;
};

// Runs one command line (without the program name); returns the exit code.
int wv_cli_main(const std::vector<std::u16string>& args, cli_io& io);
