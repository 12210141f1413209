#include <new>

#include "base/mem.h"
#include "base/text.h"
#include "fs/fs.h"
#include "places/places.h"
#include "scan/scan.h"
#include "scan/community.h"
#include "scan/scan_internal.h"

// The worker's stack. The walker keeps its own explicit stack, so what the
// worker needs is its 32 candidate buffers (64 KiB), template expansion (at
// most nine levels of about 8 KiB) and a few path buffers per call below it;
// half a megabyte leaves room for the sanitizers' larger frames.
static constexpr size_t k_worker_stack = 512 * 1024;
static constexpr uint32_t k_grace_ms = 2000;
static constexpr uint32_t k_after_detach_ms = 500;

std::atomic<uint32_t> g_scan_workers_alive{0};

uint32_t wv_scan_workers_alive() {
    return g_scan_workers_alive.load(std::memory_order_acquire);
}

// A context is "zero" after this: no array, no thread, the lock not live.
static void zero(wv_scan* s) {
    s->running.store(0, std::memory_order_relaxed);
    s->stop.store(0, std::memory_order_relaxed);
    s->paused.store(0, std::memory_order_relaxed);
    s->thread = nullptr;
    s->thread_id = 0;
    s->categories = nullptr;
    s->category_count.store(0, std::memory_order_relaxed);
    s->current_index.store(0, std::memory_order_relaxed);
    s->status_text[0] = 0;
    s->on_event = nullptr;
    s->lock_live = 0;
    s->link = nullptr;
    s->opt_in_rows = 0;
    s->category_cap = 0;
    s->community = nullptr;
}

void wv_scan_init(wv_scan* scan) {
    if (!scan) return;
    zero(scan);
    os::initialize_critical_section(&scan->lock);
    scan->categories =
        static_cast<wv_category*>(wv::mem_alloc_zero(sizeof(wv_category) * WV_MAX_CATEGORIES));
    scan->category_cap = scan->categories ? WV_MAX_CATEGORIES : 0;
    scan->lock_live = 1;
}

// ------------------------------------------------------------- the store --

// One block of a category's store; records and paths follow the header.
struct wv_file_store {
    wv_file_store* older;
    size_t used;
    size_t cap;
};

static constexpr size_t k_header = (sizeof(wv_file_store) + 15) & ~size_t(15);
// A category with a handful of files takes a small block; big ones take
// blocks that grow to this size.
static constexpr size_t k_first_block = 4096;
static constexpr size_t k_largest_block = 256 * 1024;

static void* store_alloc(wv_file_store** store, size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    wv_file_store* b = *store;
    if (!b || b->cap - b->used < bytes) {
        size_t cap = b ? b->cap * 2 : k_first_block;
        if (cap > k_largest_block) cap = k_largest_block;
        if (cap < bytes) cap = bytes;
        auto* fresh = static_cast<wv_file_store*>(wv::mem_alloc_zero(k_header + cap));
        if (!fresh) return nullptr;
        fresh->older = b;
        fresh->cap = cap;
        *store = b = fresh;
    }
    void* p = reinterpret_cast<unsigned char*>(b) + k_header + b->used;
    b->used += bytes;
    return p;
}

void* wv_category_alloc(wv_category* category, size_t bytes) {
    return category && bytes ? store_alloc(&category->store, bytes) : nullptr;
}

size_t scan_first_store_block_bytes() {
    return k_header + k_first_block;
}

static void store_free(wv_file_store* b) {
    while (b) {
        wv_file_store* older = b->older;
        wv::mem_free(b);
        b = older;
    }
}

void scan_free_list(wv_category* c) {
    store_free(c->store);
    c->store = nullptr;
    c->head = c->tail = nullptr;
    c->file_count = 0;
    c->total_bytes = 0;
    wv_walk_root* r = c->roots;
    while (r) {
        wv_walk_root* next = r->next;
        wv::mem_free(r);
        r = next;
    }
    c->roots = nullptr;
}

wv_walk_root* wv_scan_add_walk_root(wv_category* category, const char16_t* walked_path,
                                    int follow_link) {
    if (!category || !walked_path) return nullptr;
    size_t len = wv::str_len(walked_path);
    if (len >= 1024) return nullptr;
    auto* r = static_cast<wv_walk_root*>(wv::mem_alloc_zero(sizeof(wv_walk_root)));
    if (!r) return nullptr;
    r->walked_len = uint32_t(len);
    os::handle h = wv_open_for_location(walked_path, follow_link != 0);
    if (h != os::invalid_handle) {
        if (!wv_final_path(h, r->final_path, 1024)) r->final_path[0] = 0;
        // A file named directly must be that file, not a link that passes
        // for one (Wine): otherwise nothing of it is removed.
        if (!follow_link && !wv_handle_is_at(h, walked_path)) r->final_path[0] = 0;
        os::close_handle(h);
    }
    r->next = category->roots;
    category->roots = r;
    return r;
}

void scan_link_release(wv_scan_link* l) {
    if (l && l->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        wv_community_release(l->community);
        l->~wv_scan_link();
        wv::mem_free(l);
    }
}

// The worker has not ended within the grace period. It is never ended by
// force: a thread killed while it holds the heap's lock or the context's lock
// leaves the process to hang at its next allocation. It is told to let go
// instead; from its next step on it touches only the link and what it built
// itself, frees that and ends.
static void detach_worker(wv_scan* scan) {
    wv_scan_link* l = scan->link;
    l->halt.store(1, std::memory_order_release);
    l->detached.store(1, std::memory_order_seq_cst);
    // A step of the worker's own on the context is short and never waits, so
    // it is waited for; the owner's callback gets at most the extra 500 ms.
    uint32_t start = os::get_tick_count();
    for (;;) {
        int32_t busy = l->busy.load(std::memory_order_seq_cst);
        if (busy == LINK_IDLE) break;
        if (busy == LINK_IN_EVENT && os::get_tick_count() - start >= k_after_detach_ms) break;
        os::sleep(1);
    }
    // Most workers notice within one pause poll and end here.
    uint32_t spent = os::get_tick_count() - start;
    if (spent < k_after_detach_ms)
        os::wait_for_single_object(scan->thread, k_after_detach_ms - spent);
}

void wv_scan_destroy(wv_scan* scan) {
    if (!scan) return;
    if (scan->thread) {
        if (os::wait_for_single_object(scan->thread, k_grace_ms) != os::wait_object_0 && scan->link)
            detach_worker(scan);
        os::close_handle(scan->thread);
        scan->thread = nullptr;
    }
    scan_link_release(scan->link);
    scan->link = nullptr;
    if (scan->categories) {
        uint32_t n = scan->category_count.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < n && i < scan->category_cap; ++i)
            scan_free_list(&scan->categories[i]);
        wv::mem_free(scan->categories);
    }
    wv_community_release(scan->community);
    if (scan->lock_live) os::delete_critical_section(&scan->lock);
    zero(scan);
}

wv_category* wv_scan_add_category(wv_scan* scan, const wv_app* app, int32_t tag) {
    if (!scan || !app || !scan->categories) return nullptr;
    uint32_t n = scan->category_count.load(std::memory_order_acquire);
    if (n >= scan->category_cap) return nullptr;
    wv_category* c = &scan->categories[n];
    *c = wv_category{};
    c->risk = app->risk;
    c->default_unchecked = app->default_unchecked;
    c->flags = app->flags;
    c->programs = app->programs;
    c->tag = tag;
    wv::str_copy(c->id, 256, app->id);
    wv::str_copy(c->name, 256, app->name);
    scan->category_count.store(n + 1, std::memory_order_release);
    return c;
}

int wv_scan_start(wv_scan* scan) {
    if (!scan || scan->running.load(std::memory_order_acquire)) return 0;
    if (scan->thread) {
        // An earlier worker of this context: it must have ended before
        // another may use the context.
        if (os::wait_for_single_object(scan->thread, 0) != os::wait_object_0) return 0;
        os::close_handle(scan->thread);
        scan->thread = nullptr;
        scan_link_release(scan->link);
        scan->link = nullptr;
    }
    // Welvo's own places as they are now (places/places.h).
    wv_places_refresh();
    // Room for the community entries the run offers, on top of the
    // catalogue's fixed bound. Made before the worker exists, so the table
    // never moves while anyone reads it. Without the memory the table stays
    // as it is, and the entries that do not fit are not offered.
    const uint32_t want = WV_MAX_CATEGORIES + wv_community_offered_count(scan->community);
    if (scan->categories && want > scan->category_cap &&
        scan->category_count.load(std::memory_order_acquire) == 0) {
        if (void* bigger = wv::mem_alloc_zero(sizeof(wv_category) * size_t(want))) {
            wv::mem_free(scan->categories);
            scan->categories = static_cast<wv_category*>(bigger);
            scan->category_cap = want;
        }
    }
    void* mem = wv::mem_alloc_zero(sizeof(wv_scan_link));
    if (!mem) return 0;
    auto* l = new (mem) wv_scan_link{};
    l->scan = scan;
    l->opt_in_rows = scan->opt_in_rows;
    l->community = scan->community;
    wv_community_retain(l->community);
    l->refs.store(2, std::memory_order_relaxed);
    scan->stop.store(0, std::memory_order_release);
    scan->running.store(1, std::memory_order_release);
    scan->link = l;
    g_scan_workers_alive.fetch_add(1, std::memory_order_acq_rel);
    uint32_t id = 0;
    os::handle t = os::create_thread(k_worker_stack, &scan_thread_proc, l, &id);
    if (!t) {
        g_scan_workers_alive.fetch_sub(1, std::memory_order_acq_rel);
        scan->link = nullptr;
        wv_community_release(l->community);
        l->~wv_scan_link();
        wv::mem_free(l);
        // No worker will ever clear it.
        scan->running.store(0, std::memory_order_release);
        return 0;
    }
    scan->thread = t;
    scan->thread_id = id;
    return 1;
}

void wv_scan_stop(wv_scan* scan) {
    if (!scan) return;
    scan->stop.store(1, std::memory_order_release);
    // The walker watches the link's flag, so a walk in progress ends at once.
    if (scan->link) scan->link->halt.store(1, std::memory_order_release);
}

void wv_scan_wait(wv_scan* scan) {
    if (scan && scan->thread) os::wait_for_single_object(scan->thread, os::infinite);
}

// Starts checked only for a safe category that is not flagged as user files
// and is neither a cookie nor a history category.
static bool id_keeps_unchecked(const char16_t* id) {
    return wv::str_contains(id, u"cookie") || wv::str_contains(id, u"history");
}

int wv_app_checked_by_default(const wv_app* app) {
    return app && app->risk == 0 && app->default_unchecked == 0 && !id_keeps_unchecked(app->id) ? 1
                                                                                                : 0;
}

// The id's part of the rule is the same for every file of the category: it
// is worked out once (id_rule) instead of searching the id for each file.
static int32_t initially_checked(wv_category* c, int32_t risk) {
    if (risk != 0 || c->default_unchecked != 0) return 0;
    if (c->id_rule == 0)
        c->id_rule = id_keeps_unchecked(c->id) ? WV_ID_RULE_UNCHECKED : WV_ID_RULE_CHECKED;
    return c->id_rule == WV_ID_RULE_CHECKED ? 1 : 0;
}

bool scan_append(wv_category* c, const char16_t* path, uint64_t size, const uint64_t* last_write,
                 int32_t risk, const wv_walk_root* root, uint32_t attributes, bool start_unchecked,
                 bool recent) {
    size_t len = wv::str_len(path);
    if (len > 1023) len = 1023; // a longer path is cut, as every path buffer cuts it
    void* mem = store_alloc(&c->store, sizeof(wv_file) + (len + 1) * sizeof(char16_t));
    if (!mem) return false;
    auto* f = new (mem) wv_file{};
    auto* text = reinterpret_cast<char16_t*>(f + 1);
    for (size_t i = 0; i < len; ++i) text[i] = path[i];
    text[len] = 0;
    f->path = text;
    f->size = size;
    if (last_write) f->last_write = *last_write;
    f->risk = int8_t(risk);
    f->checked = start_unchecked || recent ? 0 : initially_checked(c, risk);
    f->recent = recent ? 1 : 0;
    f->root = root;
    f->attributes = attributes;
    if (!c->head)
        c->head = f;
    else
        c->tail->next = f;
    c->tail = f;
    ++c->file_count;
    c->total_bytes += size;
    return true;
}

void wv_scan_add_file(wv_scan* scan, wv_category* category, const char16_t* path, uint64_t size,
                      const uint64_t* last_write, int32_t risk) {
    if (!scan || !category || !path || !scan->lock_live) return;
    os::enter_critical_section(&scan->lock);
    scan_append(category, path, size, last_write, risk);
    os::leave_critical_section(&scan->lock);
}

wv_category* wv_scan_find_category(wv_scan* scan, const char16_t* id) {
    if (!scan || !id || !scan->categories) return nullptr;
    uint32_t n = scan->category_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i)
        if (wv::str_equal(scan->categories[i].id, id)) return &scan->categories[i];
    return nullptr;
}

void wv_scan_status(wv_scan* scan, char16_t* out, uint32_t cap) {
    if (!out || cap == 0) return;
    out[0] = 0;
    if (!scan || !scan->lock_live) return;
    os::enter_critical_section(&scan->lock);
    wv::str_copy(out, cap, scan->status_text);
    os::leave_critical_section(&scan->lock);
}

void wv_scan_set_status(wv_scan* scan, const char16_t* text) {
    if (!scan || !scan->lock_live) return;
    os::enter_critical_section(&scan->lock);
    wv::str_copy(scan->status_text, 256, text ? text : u"");
    os::leave_critical_section(&scan->lock);
}
