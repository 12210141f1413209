// One long job on a thread of its own: a stop flag the job reads at every
// step, progress for a window, and an end that never needs the thread ended
// by force.
//
// A task is shared by its owner (a toolbox page on the window thread, or a
// command of the console program) and its thread, each holding one
// reference; whichever lets go last frees it with its data. So the owner can
// walk away at any moment (its window closes) without waiting for a thread
// caught in one slow call, and the thread never writes into memory that was
// freed under it. Window-free: the owner's notify function does the posting
// (a window's posts a message, the console program's none), so the host
// build tests all of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/own.h"
#include "tools/tools.h"

inline constexpr uint32_t WV_TASK_PROGRESS = 0; // new progress to read
inline constexpr uint32_t WV_TASK_DONE = 1;     // the job has returned

struct wv_task;
using wv_task_fn = void (*)(wv_task* task);
// Called on the task's thread; a window's notify only posts a message. The
// ticket tells the owner which run a late message belongs to.
using wv_task_notify_fn = void (*)(void* target, uint32_t event, uint32_t ticket);
using wv_task_free_fn = void (*)(void* data);

// Progress messages are at least this far apart, and one at a time.
inline constexpr uint32_t WV_TASK_PROGRESS_MS = 100;

struct wv_task {
    std::atomic<int32_t> stop;     // the owner's request; the job reads it at every step
    std::atomic<int32_t> finished; // the job has returned: `data` is the owner's to read
    std::atomic<int32_t> refs;
    os::own_handle thread;
    wv_task_fn run;
    void* data; // the job's input and results
    wv_task_free_fn free_data;
    wv_task_notify_fn notify;
    void* target;
    uint32_t ticket;

    // The latest progress, written by the job under the lock.
    os::critical_section lock;
    wv_tool_progress progress;
    char16_t current[1024];
    uint32_t phase; // the job's own step number (search, then compare ...)
    uint32_t last_post;
    std::atomic<int32_t> progress_posted; // a progress message is on its way
};

// Starts `run(task)` on a new thread. Null when the thread cannot be made;
// `data` then stays the caller's.
wv_task* wv_task_start(wv_task_fn run, void* data, wv_task_free_fn free_data,
                       wv_task_notify_fn notify, void* target, uint32_t ticket);
void wv_task_cancel(wv_task* task);
bool wv_task_stopping(const wv_task* task);
bool wv_task_finished(const wv_task* task);
// The owner lets go: asks the job to stop, waits up to `wait_ms` for it to
// return and drops its reference. True when the job had returned (the task
// is then gone); otherwise the thread frees it when the job returns.
bool wv_task_release(wv_task* task, uint32_t wait_ms);

// Once the job has returned: hands its data to the owner, who frees it from
// then on. Null before that.
void* wv_task_take_data(wv_task* task);

// From the job: records the progress and tells the owner, throttled.
void wv_task_report(wv_task* task, uint32_t phase, const wv_tool_progress* progress);
// From the owner: a copy of the latest progress (`current` into the
// caller's buffer); the next report may post again.
void wv_task_read(wv_task* task, uint32_t* phase, wv_tool_progress* progress, char16_t* current,
                  uint32_t cap);
// A watch that ties a tool run to the task: its stop flag, its progress
// reported under `phase`. `holder` keeps the phase for the callback.
struct wv_task_watch {
    wv_task* task;
    uint32_t phase;
    wv_tool_watch watch;
};
void wv_task_watch_init(wv_task_watch* w, wv_task* task, uint32_t phase);
