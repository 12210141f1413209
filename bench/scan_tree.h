// What the scan benchmarks share: the tree they scan, the bare enumeration
// they measure against, and the way they time and report.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "os/os.h"
#include "support/fixture.h"

namespace bench {

using tfx::u16;

// Folders of 50 files, 50 folders to a parent.
inline constexpr int k_leaves = 50, k_files = 50;

inline u16 num(int i) {
    return tfx::u(std::to_string(i).c_str());
}

// `files` files (a multiple of 50) below root, in root\d<i>\e<j>.
inline bool build_tree(const u16& root, int files) {
    for (int leaf = 0; leaf * k_files < files; ++leaf) {
        u16 dir = root + u"\\d" + num(leaf / k_leaves) + u"\\e" + num(leaf % k_leaves);
        if (!tfx::make_dirs(dir)) return false;
        for (int f = 0; f < k_files; ++f)
            if (!tfx::make_file(dir + u"\\cache_" + num(f) + u".tmp", 0)) return false;
    }
    return true;
}

// The bare enumeration: every folder listed with the same find calls the
// walker uses, one loop, nothing else. `every64` runs after each 64 entries.
inline uint64_t enumerate(const std::vector<u16>& roots,
                          const std::function<void()>& every64 = nullptr,
                          bool large_fetch = false) {
    uint64_t files = 0, seen = 0;
    std::vector<u16> stack(roots.rbegin(), roots.rend());
    os::find_data fd;
    while (!stack.empty()) {
        u16 dir = stack.back();
        stack.pop_back();
        const u16 pattern = dir + u"\\*";
        os::handle h = large_fetch ? os::find_first_file_ex_large_fetch(pattern.c_str(), &fd)
                                   : os::find_first_file_ex_basic(pattern.c_str(), &fd);
        if (h == os::invalid_handle) continue;
        do {
            if (every64 && ++seen % 64 == 0) every64();
            if (fd.name[0] == u'.' && (!fd.name[1] || (fd.name[1] == u'.' && !fd.name[2])))
                continue;
            if (fd.attributes & os::file_attribute_directory)
                stack.push_back(dir + u"\\" + fd.name);
            else
                ++files;
        } while (os::find_next_file(h, &fd));
        os::find_close(h);
    }
    return files;
}

inline double time_ms(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every run's time, for the spread.
inline std::string runs(const std::vector<double>& v) {
    std::string out;
    for (double x : v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, out.empty() ? "%.0f" : " %.0f", x);
        out += buf;
    }
    return out;
}

} // namespace bench
