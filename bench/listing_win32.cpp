// bench_listing_win32: the folder listing every walk of the engine uses (the
// scan, the disk tool's walk, the large-file and duplicate finders all go
// through wv_dir_walk, which lists with FindFirstFileExW, basic information,
// large fetch) against NtQueryDirectoryFile into a buffer of 64 KiB and of
// 1 MiB, with the FileFullDirectoryInformation and the
// FileIdBothDirectoryInformation classes, in one run on one tree. Each
// variant lists the same tree depth first and counts files, folders and
// bytes, which must agree. The walker itself is timed too, for what it adds
// to a bare listing.
//
//   bench_listing_win32 [files [reps]]   (default 100,000 files, 5 runs)
//   under Wine: scripts/wine-run.sh build/mingw/bench/bench_listing_win32.exe
//
// Printed: the median of `reps` rounds (each variant once per round, after
// one unmeasured round: a warm cache), and each variant's ratio against
// FindFirstFileExW.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fs/fs.h"
#include "support/fixture.h"

#include "scan_tree.h"

using tfx::u16;
using clock_type = std::chrono::steady_clock;

// NtQueryDirectoryFile (ntifs.h, ZwQueryDirectoryFile), exported by ntdll:
// https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/ntifs/nf-ntifs-ntquerydirectoryfile
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apc_routine,
                                               PVOID apc_context, PIO_STATUS_BLOCK io, PVOID info,
                                               ULONG length, ULONG info_class, BOOLEAN single,
                                               PUNICODE_STRING name, BOOLEAN restart);

namespace {

// FILE_INFORMATION_CLASS values:
// https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/wdm/ne-wdm-_file_information_class
constexpr ULONG k_full_directory = 2;
constexpr ULONG k_id_both_directory = 37;
constexpr NTSTATUS k_no_more_files = NTSTATUS(0x80000006L);

// The entries' layouts, MS-FSCC 2.4.14 and 2.4.17:
// https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/ntifs/ns-ntifs-_file_full_dir_information
// https://learn.microsoft.com/en-us/windows-hardware/drivers/ddi/ntifs/ns-ntifs-_file_id_both_dir_information
struct full_dir_info {
    ULONG next;
    ULONG index;
    LARGE_INTEGER creation, access, write, change, end_of_file, allocation;
    ULONG attributes;
    ULONG name_bytes;
    ULONG ea_size;
    WCHAR name[1];
};
struct id_both_dir_info {
    ULONG next;
    ULONG index;
    LARGE_INTEGER creation, access, write, change, end_of_file, allocation;
    ULONG attributes;
    ULONG name_bytes;
    ULONG ea_size;
    CCHAR short_length;
    WCHAR short_name[12];
    LARGE_INTEGER file_id;
    WCHAR name[1];
};

struct tally {
    uint64_t files = 0, folders = 0, bytes = 0;
    bool operator==(const tally& o) const {
        return files == o.files && folders == o.folders && bytes == o.bytes;
    }
};

bool dots(const WCHAR* n, size_t len) {
    return (len == 1 && n[0] == L'.') || (len == 2 && n[0] == L'.' && n[1] == L'.');
}

// One entry met: counted, and a folder (not a link) queued.
void meet(tally* t, std::vector<std::wstring>* stack, const std::wstring& dir, const WCHAR* name,
          size_t len, DWORD attributes, uint64_t size) {
    if (dots(name, len)) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        ++t->folders;
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            stack->push_back(dir + L"\\" + std::wstring(name, len));
    } else {
        ++t->files;
        t->bytes += size;
    }
}

tally find_first(const std::wstring& root) {
    tally t;
    std::vector<std::wstring> stack{root};
    WIN32_FIND_DATAW fd;
    while (!stack.empty()) {
        const std::wstring dir = stack.back();
        stack.pop_back();
        HANDLE h = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &fd,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            meet(&t, &stack, dir, fd.cFileName, wcslen(fd.cFileName), fd.dwFileAttributes,
                 (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return t;
}

template <class Info> tally nt_query(const std::wstring& root, ULONG info_class, size_t bytes) {
    tally t;
    std::vector<std::wstring> stack{root};
    std::vector<unsigned char> raw(bytes + 8);
    auto* buf = reinterpret_cast<unsigned char*>((uintptr_t(raw.data()) + 7) & ~uintptr_t(7));
    while (!stack.empty()) {
        const std::wstring dir = stack.back();
        stack.pop_back();
        HANDLE h = CreateFileW(dir.c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        for (bool restart = true;; restart = false) {
            IO_STATUS_BLOCK io{};
            const NTSTATUS st =
                NtQueryDirectoryFile(h, nullptr, nullptr, nullptr, &io, buf, ULONG(bytes),
                                     info_class, FALSE, nullptr, restart);
            if (st == k_no_more_files || st < 0) break;
            for (size_t at = 0;;) {
                const auto* e = reinterpret_cast<const Info*>(buf + at);
                meet(&t, &stack, dir, e->name, e->name_bytes / 2, e->attributes,
                     uint64_t(e->end_of_file.QuadPart));
                if (!e->next) break;
                at += e->next;
            }
        }
        CloseHandle(h);
    }
    return t;
}

int on_item(const char16_t*, const os::find_data* fd, int is_dir, void* user) {
    auto* t = static_cast<tally*>(user);
    if (is_dir) {
        ++t->folders;
    } else {
        ++t->files;
        t->bytes += (uint64_t(fd->size_high) << 32) | fd->size_low;
    }
    return 1;
}

tally walker(const u16& root) {
    tally t;
    wv_dir_walk(root.c_str(), &on_item, nullptr, nullptr, nullptr, &t);
    return t;
}

double ms_of(const std::function<tally()>& f, tally* out) {
    const auto t0 = clock_type::now();
    *out = f();
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    tfx::prepare_machine();
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
    tfx::scratch s;
    const u16 root16 = s.path(u"tree");
    if (!bench::build_tree(root16, files)) {
        std::printf("could not build the tree\n");
        return 1;
    }
    const std::wstring root(root16.begin(), root16.end());
    struct variant {
        const char* name;
        std::function<tally()> run;
    };
    const variant variants[] = {
        {"FindFirstFileExW, large fetch", [&] { return find_first(root); }},
        {"NtQueryDirectoryFile full, 64 KiB",
         [&] { return nt_query<full_dir_info>(root, k_full_directory, 64 << 10); }},
        {"NtQueryDirectoryFile full, 1 MiB",
         [&] { return nt_query<full_dir_info>(root, k_full_directory, 1 << 20); }},
        {"NtQueryDirectoryFile id-both, 64 KiB",
         [&] { return nt_query<id_both_dir_info>(root, k_id_both_directory, 64 << 10); }},
        {"NtQueryDirectoryFile id-both, 1 MiB",
         [&] { return nt_query<id_both_dir_info>(root, k_id_both_directory, 1 << 20); }},
        {"wv_dir_walk (the engine's walker)", [&] { return walker(root16); }},
    };
    std::printf("%d files in folders of %d, median of %d rounds\n", files, bench::k_files, reps);
    // Rounds of every variant in turn, so that a machine busy for a while
    // slows all of them alike; one round first, unmeasured.
    const size_t n = sizeof variants / sizeof variants[0];
    std::vector<std::vector<double>> ms(n);
    std::vector<tally> seen(n);
    for (int round = -1; round < reps; ++round)
        for (size_t i = 0; i < n; ++i) {
            tally t;
            const double m = ms_of(variants[i].run, &t);
            if (round < 0) {
                seen[i] = t;
                continue;
            }
            ms[i].push_back(m);
            if (!(t == seen[i])) seen[i].files = ~uint64_t(0); // shows as a mismatch
        }
    bool agree = true;
    double base = 0;
    for (size_t i = 0; i < n; ++i) {
        std::sort(ms[i].begin(), ms[i].end());
        const double median = ms[i][ms[i].size() / 2];
        if (i == 0) base = median;
        agree = agree && seen[i] == seen[0];
        std::printf("%-40s %9.1f ms  %6.2fx  (%llu files, %llu folders)\n", variants[i].name,
                    median, base / median, (unsigned long long)seen[i].files,
                    (unsigned long long)seen[i].folders);
    }
    std::printf(agree ? "all variants met the same entries\n" : "VARIANTS DISAGREE\n");
    return agree ? 0 : 1;
}
