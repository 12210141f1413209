#include "tools/task.h"

#include "base/mem.h"
#include "base/text.h"

static void drop(wv_task* t) {
    if (t->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (t->free_data) t->free_data(t->data);
    os::delete_critical_section(&t->lock);
    t->~wv_task(); // closes the thread's handle
    wv::mem_free(t);
}

static uint32_t task_main(void* arg) {
    auto* t = static_cast<wv_task*>(arg);
    t->run(t);
    t->finished.store(1, std::memory_order_release);
    if (t->notify) t->notify(t->target, WV_TASK_DONE, t->ticket);
    drop(t);
    return 0;
}

wv_task* wv_task_start(wv_task_fn run, void* data, wv_task_free_fn free_data,
                       wv_task_notify_fn notify, void* target, uint32_t ticket) {
    if (!run) return nullptr;
    void* mem = wv::mem_alloc_zero(sizeof(wv_task));
    if (!mem) return nullptr;
    auto* t = new (mem) wv_task();
    t->run = run;
    t->data = data;
    t->free_data = free_data;
    t->notify = notify;
    t->target = target;
    t->ticket = ticket;
    t->refs.store(2, std::memory_order_relaxed);
    os::initialize_critical_section(&t->lock);
    // The thread reads `thread` only when it frees the task, which needs
    // the owner's reference gone first: storing it after the start is safe.
    t->thread.reset(os::create_thread(0, &task_main, t, nullptr));
    if (!t->thread) {
        t->free_data = nullptr; // the data stays the caller's
        os::delete_critical_section(&t->lock);
        t->~wv_task();
        wv::mem_free(t);
        return nullptr;
    }
    return t;
}

void wv_task_cancel(wv_task* t) {
    if (t) t->stop.store(1, std::memory_order_release);
}

bool wv_task_stopping(const wv_task* t) {
    return t && t->stop.load(std::memory_order_acquire) != 0;
}

bool wv_task_finished(const wv_task* t) {
    return t && t->finished.load(std::memory_order_acquire) != 0;
}

bool wv_task_release(wv_task* t, uint32_t wait_ms) {
    if (!t) return true;
    wv_task_cancel(t);
    bool ended = wv_task_finished(t);
    if (!ended && wait_ms) {
        // The handle is stored before the start returned; the thread frees
        // it only after this reference is dropped.
        ended = os::wait_for_single_object(t->thread.get(), wait_ms) == os::wait_object_0 ||
                wv_task_finished(t);
    }
    drop(t);
    return ended;
}

void* wv_task_take_data(wv_task* t) {
    if (!wv_task_finished(t)) return nullptr;
    // The thread no longer reads these: it frees the task only as the last
    // holder, after this owner's reference is gone.
    void* d = t->data;
    t->data = nullptr;
    t->free_data = nullptr;
    return d;
}

void wv_task_report(wv_task* t, uint32_t phase, const wv_tool_progress* p) {
    if (!t || !p) return;
    os::enter_critical_section(&t->lock);
    t->phase = phase;
    t->progress = *p;
    if (p->current) wv::str_copy(t->current, sizeof t->current / sizeof t->current[0], p->current);
    t->progress.current = nullptr;
    const uint32_t now = os::get_tick_count();
    const bool due = now - t->last_post >= WV_TASK_PROGRESS_MS;
    bool post = false;
    if (due && !t->progress_posted.load(std::memory_order_acquire)) {
        t->progress_posted.store(1, std::memory_order_release);
        t->last_post = now;
        post = true;
    }
    os::leave_critical_section(&t->lock);
    if (post && t->notify) t->notify(t->target, WV_TASK_PROGRESS, t->ticket);
}

void wv_task_read(wv_task* t, uint32_t* phase, wv_tool_progress* p, char16_t* current,
                  uint32_t cap) {
    if (!t) return;
    os::enter_critical_section(&t->lock);
    if (phase) *phase = t->phase;
    if (p) *p = t->progress;
    if (current && cap) wv::str_copy(current, cap, t->current);
    t->progress_posted.store(0, std::memory_order_release);
    os::leave_critical_section(&t->lock);
}

static void watch_progress(const wv_tool_progress* p, void* user) {
    auto* w = static_cast<wv_task_watch*>(user);
    wv_task_report(w->task, w->phase, p);
}

void wv_task_watch_init(wv_task_watch* w, wv_task* task, uint32_t phase) {
    w->task = task;
    w->phase = phase;
    w->watch.stop = &task->stop;
    w->watch.on_progress = &watch_progress;
    w->watch.user = w;
}
