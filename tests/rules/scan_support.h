// A scan and a clean of community rules in a test: a stand-in catalogue row
// so the scan is quick, the scan context, and files planted as old junk.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "rules_support.h"
#include "scan/community.h"
#include "scan/results.h"
#include "scan/scan.h"

namespace {

using rt::u16;
using tfx::narrow;

// Files are dated eight days back: junk a clean takes is older than a day.
inline void plant(const u16& path, uint64_t size = 10) {
    ASSERT_TRUE(tfx::make_file(path, size)) << narrow(path);
    ASSERT_TRUE(tfx::age(path, 8 * 24)) << narrow(path);
}

// One stand-in catalogue row over a scratch folder, so that a scan is quick
// and its built-in category comes first.
struct builtin_row {
    u16 dir;
    const char16_t* paths[2];
    wv_app row{};
    explicit builtin_row(const u16& folder) : dir(folder), paths{dir.c_str(), nullptr} {
        row.id = u"builtin";
        row.name = u"内置";
        row.paths = paths;
        wv_scan_use_catalogue(&row, 1);
    }
    ~builtin_row() { wv_scan_use_catalogue(nullptr, 0); }
};

struct community_deleter {
    void operator()(wv_community* c) const { wv_community_release(c); }
};
using community_ptr = std::unique_ptr<wv_community, community_deleter>;

struct scan_box {
    wv_scan s{};
    scan_box() { wv_scan_init(&s); }
    ~scan_box() { wv_scan_destroy(&s); }
    void run(wv_community* c) {
        wv_scan_use_community(&s, c);
        ASSERT_EQ(wv_scan_start(&s), 1);
        wv_scan_wait(&s);
        wv_scan_compact(&s);
    }
    const wv_category* find(const u16& id) { return wv_scan_find_category(&s, id.c_str()); }
};

inline std::vector<u16> paths_of(const wv_category* c, const u16& base) {
    std::vector<u16> v;
    for (const wv_file* f = c ? c->head : nullptr; f; f = f->next)
        v.push_back(u16(f->path).substr(base.size() + 1));
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace
