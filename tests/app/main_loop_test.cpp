// The main loop's turn arithmetic: the elapsed time a due turn hands to the
// ticks, the handheld frames of one native-elapsed update, and the elapsed
// clock step after the swap on a machine slower than its audio queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/run/main_loop.h"
#include "audio/audio_host.h"
#include "common/fail_hook.h"
#include "host/clock/host_time.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

TEST(MainLoop, ATurnsElapsedTimeIsClampedToATenthOfASecond)
{
    const struct {
        int64_t elapsed, frequency;
        double seconds;
    } rows[] = {
        {99, 1000, 0.099},  {100, 1000, 0.1},   {101, 1000, 0.1}, {105, 1000, 0.1},
        {500, 1000, 0.1},   {0, 1000, 0},       {-5, 1000, 0},    {16667, 1000000, 0.016667},
        {100, 0, 0},
    };
    for (const auto &r : rows)
        EXPECT_DOUBLE_EQ(app_turn_seconds(r.elapsed, r.frequency), r.seconds) << r.elapsed << "/" << r.frequency;
}

TEST(MainLoop, AnUpdateCoversItsPresentedDeltaOfOneToSixty)
{
    const struct {
        int32_t delta, ticks;
    } rows[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {59, 59}, {60, 60}, {61, 1}};
    for (const auto &r : rows)
        EXPECT_EQ(app_update_ticks(r.delta), r.ticks) << r.delta;
}

// ---- The elapsed clock step on a slow machine ----------------------------------

// A device that plays in the fake clock's time: each queued buffer, one
// audio frame of 352 samples at 21,024 Hz, is done once its playing time has
// passed on the clock. The audio host's waits sleep on this clock, so the
// time a write waits for room is time the next turn measures.
struct playing_clock {
    taxi_platform_clock_fake fake{};
    taxi_platform_clock_ops fake_ops{};
    taxi_platform_audio_fake device{};
    taxi_audio_host *host = nullptr;
    int64_t playhead = 0; // counter value the device has played up to

    void play()
    {
        const int64_t buffer = 352 * TAXI_PLATFORM_COUNTER_FREQUENCY / 21024;
        while (taxi_platform_audio_fake_queued(&device) > 0 && playhead + buffer <= fake.now) {
            taxi_platform_audio_fake_complete(&device, 1);
            playhead += buffer;
            // Refill the freed buffer from the ring at once, as the worker would.
            taxi_audio_host_pump(host);
        }
        if (taxi_platform_audio_fake_queued(&device) == 0)
            playhead = fake.now; // played out: the next write starts now
    }
    void move(int64_t counts)
    {
        fake.now += counts;
        play();
    }
    // The host's clock services: the fake's, with the device playing on.
    static playing_clock *of(void *self) { return static_cast<playing_clock *>(self); }
    static int64_t counter(void *self) { return of(self)->fake_ops.counter(of(self)->fake_ops.self); }
    static int64_t frequency(void *self) { return of(self)->fake_ops.frequency(of(self)->fake_ops.self); }
    static uint64_t tick_ms(void *self) { return of(self)->fake_ops.tick_ms(of(self)->fake_ops.self); }
    static void sleep_ms(void *self, uint32_t ms)
    {
        of(self)->fake_ops.sleep_ms(of(self)->fake_ops.self, ms);
        of(self)->play();
    }
    taxi_platform_clock_ops ops()
    {
        taxi_platform_clock_ops o{};
        o.self = this;
        o.counter = counter;
        o.frequency = frequency;
        o.sleep_ms = sleep_ms;
        o.tick_ms = tick_ms;
        return o;
    }
};

struct elapsed_run {
    playing_clock *clock;
    std::vector<int32_t> frames; // handheld frames of each turn's step
    int write_failures = 0;
};

int write_audio_frame(void *user, uint32_t)
{
    elapsed_run *run = static_cast<elapsed_run *>(user);
    const int8_t frame[352] = {};
    if (taxi_audio_host_write_wait(run->clock->host, frame, 352, 1000) != 0)
        run->write_failures += 1;
    return 0;
}

// Turns of `render` counts each: the frame is drawn and swapped, then the
// elapsed clock step delivers the time since the previous step's swap, one
// audio frame per passed handheld frame, as the main loop does.
void run_turns(elapsed_run *run, taxi_host_time *clock, int64_t render, int turns)
{
    playing_clock *c = run->clock;
    int64_t origin = c->fake.now;
    for (int i = 0; i < turns; ++i) {
        c->move(render);
        const int64_t t = c->fake.now;
        int32_t frames = 0;
        ASSERT_EQ(taxi_host_time_advance_serviced(clock, app_elapsed_catch_up_ns(t - origin, TAXI_PLATFORM_COUNTER_FREQUENCY),
                                                  write_audio_frame, run, &frames),
                  0);
        run->frames.push_back(frames);
        origin = t;
    }
}

class ElapsedStep : public testing::Test {
protected:
    void SetUp() override
    {
        c.fake.frequency = TAXI_PLATFORM_COUNTER_FREQUENCY;
        c.fake.now = 1;
        taxi_platform_clock_ops_fake(&c.fake_ops, &c.fake);
        clock = c.ops();
        taxi_platform_audio_ops_fake(&audio, &c.device);
        ASSERT_EQ(taxi_audio_host_open(&c.host, 21024, &audio, &clock), 0);
        taxi_host_time_reset(&host_time);
    }
    void TearDown() override
    {
        taxi_audio_host_close(&c.host);
        fail_audio_stop = {nullptr, nullptr};
    }
    uint32_t waits()
    {
        taxi_audio_host_statistics s{};
        taxi_audio_host_stats(c.host, &s);
        return s.waits;
    }

    playing_clock c;
    taxi_platform_clock_ops clock{};
    taxi_platform_audio_ops audio{};
    taxi_host_time host_time{};
};

// The queue holds 20 frames (four buffers and 16 ring slots), a third of a
// second. Uncapped, a 0.4 s turn passes 23 frames, three of which wait for
// room; that wait lengthens the next span, which passes more frames that wait
// longer, turn after turn, until the game freezes.
TEST_F(ElapsedStep, TurnsLongerThanTheAudioQueueCatchUpAtMostSixFramesAndNeverWait)
{
    for (const int64_t render : {4000000, 20000000}) { // 0.4 s and 2 s turns
        SCOPED_TRACE(render);
        elapsed_run run{&c};
        const uint32_t waits_before = waits();
        run_turns(&run, &host_time, render, 30);
        ASSERT_EQ(run.frames.size(), 30u);
        for (size_t i = 0; i < run.frames.size(); ++i) {
            EXPECT_GE(run.frames[i], 5) << "turn " << i;
            EXPECT_LE(run.frames[i], 6) << "turn " << i;
        }
        EXPECT_EQ(waits(), waits_before) << "a turn's writes waited for room";
        EXPECT_EQ(run.write_failures, 0);
    }
}

// Inside a tenth of a second a turn's time is delivered whole, so a 60 Hz
// machine runs as before; above it, each turn delivers exactly the tenth.
TEST_F(ElapsedStep, EachTurnDeliversItsTimeUpToATenthOfASecond)
{
    const struct {
        int64_t render; // counts a turn
        int turns;
        int32_t frames; // whole handheld frames delivered in all
    } rows[] = {
        {166667, 120, 119},   // 60 Hz: 2.00000 s, 119.455 frames
        {167428, 120, 120},   // just over one handheld frame a turn
        {500000, 40, 119},    // 50 ms turns, 2 s
        {1000000, 30, 179},   // 0.1 s turns, 3 s: 179.18 frames
        {1010000, 30, 179},   // 0.101 s turns: 3.03 s would be 180.97
        {20000000, 30, 179},  // 2 s turns: still 0.1 s each
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.render);
        taxi_host_time_reset(&host_time);
        elapsed_run run{&c};
        run_turns(&run, &host_time, r.render, r.turns);
        int32_t total = 0;
        for (int32_t f : run.frames)
            total += f;
        EXPECT_EQ(total, r.frames);
        EXPECT_EQ(run.write_failures, 0);
    }
}

TEST(MainLoop, TheElapsedStepsSpanIsTruncatedToNanosecondsAndCappedAtATenth)
{
    const struct {
        int64_t span, frequency;
        uint64_t ns;
    } rows[] = {
        {166667, 10000000, 16666700}, {999999, 10000000, 99999900}, {1000000, 10000000, 100000000},
        {1000001, 10000000, 100000000}, {1, 30, 33333333},           {INT64_MAX, 10000000, 100000000},
        {0, 10000000, 0},             {-5, 10000000, 0},             {100, 0, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(app_elapsed_catch_up_ns(r.span, r.frequency), r.ns) << r.span << "/" << r.frequency;
}

} // namespace

// The window's monitor and mode as one line; a query that fails prints
// nothing.
TEST(MainLoopDisplay, DiagnosticReportsTheMonitorAndItsModeOrNothing)
{
    taxi_platform_window_fake fake;
    taxi_platform_window_fake_init(&fake);
    fake.mode.refresh_hz = 75;
    taxi_platform_window_ops ops{};
    taxi_platform_window_ops_fake(&ops, &fake);
    ASSERT_EQ(ops.register_class(ops.self, "TaxiNativeScene", 0,
                                 [](void *, taxi_platform_window *, uint32_t, uintptr_t, intptr_t) -> intptr_t {
                                     return 0;
                                 },
                                 nullptr),
              0);
    taxi_platform_window *w = nullptr;
    ASSERT_EQ(ops.create(ops.self, "TaxiNativeScene", "t", TAXI_WS_OVERLAPPEDWINDOW, 320, 200, &w), 0);
    char text[256] = {};
    std::FILE *out = fmemopen(text, sizeof text - 1, "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(app_display_diagnostic(&ops, w, out), 1);
    // A window the system does not know: no monitor, no line.
    EXPECT_EQ(app_display_diagnostic(&ops, nullptr, out), 0);
    std::fclose(out);
    EXPECT_STREQ(text, "DISPLAY DIAGNOSTIC: monitorFAKE1 desktop1920x1080 refresh75Hz; reported mode, not measured "
                       "scanout.\n");
}
