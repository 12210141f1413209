// The tools' side of wv_tool_watch: reads the stop flag and keeps the counts
// that the watcher is shown. Internal to src/tools/.
#pragma once

#include "tools/tools.h"

struct wv_tool_meter {
    const wv_tool_watch* watch;
    wv_tool_progress p{};
    uint32_t since = 0; // files or blocks since the last report

    explicit wv_tool_meter(const wv_tool_watch* w) : watch(w) {}

    const std::atomic<int32_t>* stop_flag() const { return watch ? watch->stop : nullptr; }
    bool stopped() const {
        return watch && watch->stop && watch->stop->load(std::memory_order_acquire) != 0;
    }
    void report(const char16_t* current) {
        since = 0;
        if (!watch || !watch->on_progress) return;
        p.current = current;
        watch->on_progress(&p, watch->user);
        p.current = nullptr;
    }
    void folder(const char16_t* dir) {
        ++p.folders;
        report(dir);
    }
    // Every 64th file is reported: often enough to look live, rarely enough
    // to cost nothing next to the listing.
    void file(const char16_t* path, uint64_t size) {
        ++p.files;
        p.bytes += size;
        if (++since >= 64) report(path);
    }
};
