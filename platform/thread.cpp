// Threads, lock and events on the C++ standard library (and POSIX for a
// thread's own locale). All events share one mutex and condition variable,
// which makes waiting on several at once simple and exact; the audio host
// has only two.
#include "platform/thread.h"

#include <locale.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct std_thread {
    std::thread thread;
    int exit_code;
};

struct std_lock {
    std::mutex mutex;
};

struct std_event {
    int manual_reset;
    int set;
};

namespace {

std::mutex &event_mutex()
{
    static std::mutex m;
    return m;
}

std::condition_variable &event_changed()
{
    static std::condition_variable cv;
    return cv;
}

std_event *event_of(taxi_platform_event *e) { return reinterpret_cast<std_event *>(e); }

// The "C" locale as a thread's own. The program never sets the process's
// locale, but a library may for a moment (SDL's video start-up does, around
// the X input method): a worker formatting or parsing a number meanwhile
// would read the user's decimal comma, or a locale half set.
locale_t c_locale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// The index of the first of the events that is set, which an auto-reset
// event's wait consumes; -1 when none is. The caller holds the event lock.
int take_first_set(taxi_platform_event *const *events, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        std_event *e = event_of(events[i]);
        if (e->set) {
            if (!e->manual_reset)
                e->set = 0;
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

int taxi_platform_thread_start(int (*body)(void *arg), void *arg, taxi_platform_thread **out)
{
    if (!body || !out)
        return -1;
    std_thread *t = new std_thread{};
    try {
        t->thread = std::thread([t, body, arg] {
            if (const locale_t c = c_locale())
                uselocale(c);
            t->exit_code = body(arg);
        });
    } catch (...) {
        delete t;
        return -1;
    }
    *out = reinterpret_cast<taxi_platform_thread *>(t);
    return 0;
}

int taxi_platform_thread_join(taxi_platform_thread *thread, int *exit_code)
{
    if (!thread)
        return -1;
    std_thread *t = reinterpret_cast<std_thread *>(thread);
    if (t->thread.get_id() == std::this_thread::get_id())
        return -1;
    if (t->thread.joinable())
        t->thread.join();
    if (exit_code)
        *exit_code = t->exit_code;
    delete t;
    return 0;
}

int taxi_platform_lock_create(taxi_platform_lock **out)
{
    if (!out)
        return -1;
    *out = reinterpret_cast<taxi_platform_lock *>(new std_lock{});
    return 0;
}

void taxi_platform_lock_destroy(taxi_platform_lock *lock) { delete reinterpret_cast<std_lock *>(lock); }

void taxi_platform_lock_enter(taxi_platform_lock *lock)
{
    if (lock)
        reinterpret_cast<std_lock *>(lock)->mutex.lock();
}

void taxi_platform_lock_leave(taxi_platform_lock *lock)
{
    if (lock)
        reinterpret_cast<std_lock *>(lock)->mutex.unlock();
}

int taxi_platform_event_create(int manual_reset, int initially_set, taxi_platform_event **out)
{
    if (!out)
        return -1;
    *out = reinterpret_cast<taxi_platform_event *>(new std_event{manual_reset ? 1 : 0, initially_set ? 1 : 0});
    return 0;
}

void taxi_platform_event_destroy(taxi_platform_event *event) { delete event_of(event); }

int taxi_platform_event_set(taxi_platform_event *event)
{
    if (!event)
        return -1;
    {
        std::lock_guard<std::mutex> guard(event_mutex());
        event_of(event)->set = 1;
    }
    event_changed().notify_all();
    return 0;
}

int taxi_platform_event_reset(taxi_platform_event *event)
{
    if (!event)
        return -1;
    std::lock_guard<std::mutex> guard(event_mutex());
    event_of(event)->set = 0;
    return 0;
}

int taxi_platform_event_wait_any(taxi_platform_event *const *events, uint32_t count, uint32_t timeout_ms)
{
    if (!events || count < 1 || count > 8)
        return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (!events[i])
            return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> guard(event_mutex());
    for (;;) {
        int taken = take_first_set(events, count);
        if (taken >= 0)
            return taken;
        if (timeout_ms == TAXI_PLATFORM_WAIT_INFINITE) {
            event_changed().wait(guard);
        } else if (event_changed().wait_until(guard, deadline) == std::cv_status::timeout) {
            // One last look: an event set just at the deadline still counts.
            taken = take_first_set(events, count);
            return taken >= 0 ? taken : TAXI_PLATFORM_WAIT_TIMEOUT;
        }
    }
}
