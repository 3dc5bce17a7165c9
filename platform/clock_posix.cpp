// System clock: the monotonic clock as a 10 MHz performance counter, sleeps,
// yields and a timerfd for the precise presentation wait.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <sys/timerfd.h>
#include <unistd.h>

// Fills a clock record with functions over POSIX calls and converts counter readings to
// nanoseconds. Every callback ignores its self argument, so the only state is this timer object,
// which owns one timerfd descriptor and travels to callers as an opaque handle. A precise timer is
// created, armed with a relative delay, waited on and finally destroyed. A successful wait
// consumes the expiry and the timer does not repeat, so the next wait needs a new arm.
struct posix_precise_timer {
    int fd;
};

namespace {

int64_t posix_counter(void *)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds x 10^7 overflows only after 29,000 years of uptime.
    return static_cast<int64_t>(ts.tv_sec) * TAXI_PLATFORM_COUNTER_FREQUENCY + ts.tv_nsec / 100;
}

int64_t posix_frequency(void *) { return TAXI_PLATFORM_COUNTER_FREQUENCY; }

void posix_sleep_ms(void *, uint32_t ms)
{
    // Split because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
    timespec want{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec left{};
    // A signal ends nanosleep early and leaves the unslept time in left; sleeping on for that rest
    // keeps the total from being cut short.
    while (nanosleep(&want, &left) != 0 && errno == EINTR)
        want = left;
}

void posix_yield(void *) { sched_yield(); }

void posix_spin_pause(void *)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Serves as both the begin and the end operation: there is no period to change, so it just reports
// success.
int posix_timer_period(void *, uint32_t) { return 0; }

uint64_t posix_tick_ms(void *)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int posix_precise_create(void *, taxi_platform_precise_timer **out)
{
    if (!out)
        return -1;
    // Non-blocking so that arm can drain an idle timer without hanging.
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0)
        return -1;
    *out = reinterpret_cast<taxi_platform_precise_timer *>(new posix_precise_timer{fd});
    return 0;
}

int posix_precise_arm(void *, taxi_platform_precise_timer *timer, uint64_t due_100ns)
{
    if (!timer)
        return -1;
    posix_precise_timer *t = reinterpret_cast<posix_precise_timer *>(timer);
    // An all-zero it_value would disarm the timer and no expiry would ever come, so zero becomes
    // the shortest delay, 100 ns.
    if (due_100ns == 0)
        due_100ns = 1;
    itimerspec due{};
    // For example, 166,667 units give 0 s and 16,666,700 ns.
    due.it_value.tv_sec = static_cast<time_t>(due_100ns / 10000000u);
    due.it_value.tv_nsec = static_cast<long>(due_100ns % 10000000u) * 100L;
    // Re-arming replaces the earlier expiry; a count left over from it is
    // drained (the descriptor does not block) so that the next wait sees
    // only this one.
    uint64_t stale = 0;
    while (::read(t->fd, &stale, sizeof stale) < 0 && errno == EINTR) {
    }
    return timerfd_settime(t->fd, 0, &due, nullptr) == 0 ? 0 : -1;
}

int posix_precise_wait(void *, taxi_platform_precise_timer *timer, uint32_t timeout_ms)
{
    if (!timer)
        return -1;
    posix_precise_timer *t = reinterpret_cast<posix_precise_timer *>(timer);
    pollfd p{t->fd, POLLIN, 0};
    // poll takes a signed int; larger values become -1, a wait without a limit.
    int timeout = timeout_ms > 0x7FFFFFFFu ? -1 : static_cast<int>(timeout_ms);
    for (;;) {
        int r = poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR)
            continue;
        // A timeout (0) and a poll error both answer -1.
        if (r <= 0)
            return -1;
        uint64_t expirations = 0;
        ssize_t n = ::read(t->fd, &expirations, sizeof expirations);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n == static_cast<ssize_t>(sizeof expirations) && expirations > 0 ? 0 : -1;
    }
}

void posix_precise_destroy(void *, taxi_platform_precise_timer *timer)
{
    if (!timer)
        return;
    posix_precise_timer *t = reinterpret_cast<posix_precise_timer *>(timer);
    ::close(t->fd);
    delete t;
}

} // namespace

void taxi_platform_clock_ops_posix(taxi_platform_clock_ops *out)
{
    if (!out)
        return;
    out->self = nullptr;
    out->counter = posix_counter;
    out->frequency = posix_frequency;
    out->sleep_ms = posix_sleep_ms;
    out->yield = posix_yield;
    out->spin_pause = posix_spin_pause;
    out->timer_period_begin = posix_timer_period;
    out->timer_period_end = posix_timer_period;
    out->tick_ms = posix_tick_ms;
    out->precise_timer_create = posix_precise_create;
    out->precise_timer_arm = posix_precise_arm;
    out->precise_timer_wait = posix_precise_wait;
    out->precise_timer_destroy = posix_precise_destroy;
}

uint64_t taxi_platform_counter_to_ns(int64_t counts, int64_t frequency)
{
    if (counts <= 0 || frequency < 1)
        return 0;
    uint64_t c = static_cast<uint64_t>(counts);
    uint64_t f = static_cast<uint64_t>(frequency);
    // Whole seconds and the remainder are scaled apart, since counts x 10^9 would overflow after
    // about half an hour at 10 MHz. 25,000,001 counts at 10 MHz give 2 s and 5,000,001 left over,
    // so 2,000,000,000 + 500,000,100 ns.
    uint64_t whole = c / f;
    uint64_t rest = c % f;
    // rest < f; rest x 10^9 fits in 64 bits while f < 1.8e10 counts a second.
    // Faster counters fall back to 128-bit arithmetic.
    const uint64_t billion = 1000000000u;
    if (whole > UINT64_MAX / billion)
        return UINT64_MAX;
    uint64_t ns = whole * billion;
    uint64_t part;
    if (rest <= UINT64_MAX / billion) {
        part = rest * billion / f;
    } else {
        part = static_cast<uint64_t>(static_cast<unsigned __int128>(rest) * billion / f);
    }
    // The sum saturates like the product above instead of wrapping to a small time.
    return ns > UINT64_MAX - part ? UINT64_MAX : ns + part;
}
