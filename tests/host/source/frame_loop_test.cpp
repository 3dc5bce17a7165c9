/*
 * Checks `source_frame_iteration` call by call against the rig, with time moved by hand in
 * between. A null return lets the run go on and a sentence ends it. The first call binds the host,
 * starts the clock, ticks and begins a frame; a later call draws that frame once enough counts
 * have passed, then ticks again. The cases stop the clock, change game records, bump the reset
 * revision or set options to see where that path halts, and the last ones cover the Retry capture
 * and the GPU timer around the draw.
 */
#include "host/source/frame_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/host/source/frame_loop_rig.h"

namespace {

// Captures and drops what the loop prints, so the test log stays readable, and hands back the
// loop's own result. An `advance` of 0 plays a turn without focus.
const char *iterate(loop_rig *r, int advance = 1)
{
    testing::internal::CaptureStdout();
    const char *s = source_frame_iteration(&r->loop, FREQUENCY, advance);
    testing::internal::GetCapturedStdout();
    return s;
}

// Reads in binary so that header newlines and pixel bytes compare unchanged; a file that cannot be
// opened gives an empty string.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The counter starts at 1,000. The second call sees 83,714 counts since the clock started, half a
// frame; the third sees 251,142, one and a half, so one frame is due. Drawing comes before the
// next tick, which is why the third call ends with one draw but two ticks.
TEST(SourceFrameLoop, TicksPreparesWaitsAndDrawsOnlyWhatWasPublished)
{
    auto r = rig();
    ASSERT_STREQ(iterate(r.get()), nullptr); // bound, clock started, one tick and a begun frame
    EXPECT_EQ(r->host.counters.resets, 1u);
    EXPECT_EQ(r->ticks, 1);
    EXPECT_EQ(r->loop.prepares, 1);
    EXPECT_EQ(r->host.viewer.owner.state, TAXI_ORDINARY_WAITING);

    // Less than a frame has passed: still waiting, no draw, no tick.
    r->now += FRAME / 2;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->draws, 0);
    EXPECT_EQ(r->ticks, 1);

    // A VBlank: the frame publishes and is drawn, then the next tick begins.
    r->now += FRAME;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->draws, 1);
    EXPECT_EQ(r->loop.commits, 1);
    EXPECT_EQ(r->loop.purity_checks, 1u);
    EXPECT_EQ(r->ticks, 2);
    EXPECT_EQ(r->loop.prepares, 2);
    EXPECT_EQ(r->cap, 31);
    EXPECT_EQ(r->host.counters.resets, 1u);
}

// Ten frames pass with `advance` 0, then half a frame with 1. If the ten were kept, the last call
// would see 10.5 frames and move the frame counter; instead the clock starts again from the
// rebased point and no frame is due.
TEST(SourceFrameLoop, WithoutTheAdvanceFlagOnlyTheClockIsRebased)
{
    auto r = rig();
    ASSERT_STREQ(iterate(r.get()), nullptr);
    const uint32_t counter = r->clock.frame_counter;
    r->now += 10 * FRAME;
    ASSERT_STREQ(iterate(r.get(), 0), nullptr);
    EXPECT_EQ(r->host.viewer.previous, r->now);
    EXPECT_EQ(r->host.viewer.clock_started, 0u);
    EXPECT_EQ(r->clock.frame_counter, counter);
    EXPECT_EQ(r->ticks, 1);
    // The time spent unfocused is never delivered afterwards.
    r->now += FRAME / 2;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->clock.frame_counter, counter);
    EXPECT_EQ(r->draws, 0);
}

TEST(SourceFrameLoop, DrawThatChangesAGameOwnerEndsTheRun)
{
    auto r = rig();
    r->draw_moves_car = true;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    r->now += 2 * FRAME;
    EXPECT_STREQ(iterate(r.get()), "Source-frame GPU drawing changed canonical game owners.");
}

TEST(SourceFrameLoop, AResetReinitializesOutsideTheParentAndEndsTheParent)
{
    auto r = rig();
    ASSERT_STREQ(iterate(r.get()), nullptr);
    r->now += 2 * FRAME;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    // The frame must be idle to be bound again: publish it first.
    r->host.viewer.owner.state = TAXI_ORDINARY_IDLE;
    // The revision goes from 3 to 4, which the host takes as a fresh start, so its reset count
    // rises to 2 although no time has passed.
    r->drive->host_reset_revision += 1;
    ASSERT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->host.counters.resets, 2u);

    // With a parent that relies on the existing binding, the same kind of bump ends the run
    // instead of binding again.
    r->loop.options.startup_mode = 1;
    r->loop.options.parent_requested = 1;
    r->drive->host_reset_revision += 1;
    EXPECT_STREQ(iterate(r.get()), "Native parent lost its retained ordinary frame binding.");
}

TEST(SourceFrameLoop, RefusesWhatIsNotADirectOrdinaryDrive)
{
    const char *candidate = "Source-frame candidate requires direct ordinary driving; startup/other modes remain pending.";
    struct row {
        const char *name;
        void (*set)(loop_rig *);
        const char *sentence;
    };
    const row rows[] = {
        {"attract", [](loop_rig *r) { r->loop.options.attract = 1; }, candidate},
        {"challenge", [](loop_rig *r) { r->loop.options.challenge = 1; }, candidate},
        {"front end without the parent", [](loop_rig *r) { r->loop.options.startup_mode = 1; }, candidate},
        {"parent not driving",
         [](loop_rig *r) {
             // Both options are set, so the phase alone is what gets this row refused.
             r->loop.options.startup_mode = r->loop.options.parent_requested = 1;
             r->phase = SOURCE_PARENT_ENTERED;
         },
         candidate},
        {"resources pending", [](loop_rig *r) { r->drive->ordinary_resources_pending = 1; },
         "Ordinary resources require native initialization before driving."},
        {"no projection", [](loop_rig *r) { r->project = false; }, "Source-frame current taxi projection unsupported."},
        {"latched error", [](loop_rig *r) { r->drive->simulation_error = 1; },
         "Source-frame native driving stopped on invalid state."},
    };
    for (const row &c : rows) {
        auto r = rig();
        c.set(r.get());
        EXPECT_STREQ(iterate(r.get()), c.sentence) << c.name;
    }
    // Not requested: nothing at all.
    auto r = rig();
    r->loop.options.requested = 0;
    // This would refuse the run if it were looked at, so the null return shows that `requested` is
    // tested first.
    r->drive->ordinary_resources_pending = 1;
    EXPECT_STREQ(iterate(r.get()), nullptr);
    EXPECT_EQ(r->ticks, 0);
}

TEST(SourceFrameLoop, RetryCaptureStoresTheTopRowFirst)
{
    // Three rows as OpenGL reads them: the bottom row (1) first.
    const uint8_t rows[3][2 * 3] = {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3}};
    const std::string path = fixture_temp_dir() + "/retry.ppm";
    ASSERT_EQ(source_retry_capture_write(path.c_str(), &rows[0][0], 2, 3), nullptr);
    const std::string want = std::string("P6\n2 3\n255\n") + std::string(6, '\3') + std::string(6, '\2') +
                             std::string(6, '\1');
    EXPECT_EQ(read_file(path), want);
    EXPECT_STREQ(source_retry_capture_write((fixture_temp_dir() + "/missing/retry.ppm").c_str(), &rows[0][0], 2, 3),
                 "Native Retry capture output failed.");
}

TEST(SourceFrameLoop, RetryCaptureIsTakenOnceAfterTheRetryMoved)
{
    struct row {
        const char *name;
        uint8_t moved;
        int reads;
    };
    const row rows[] = {{"not moved yet", 0, 0}, {"moved", 1, 1}};
    for (const row &c : rows) {
        auto r = rig();
        // A lambda without captures, as the hook's function pointer needs, can still reach a
        // static. It outlives the row, so it is set back to 0.
        static int reads;
        reads = 0;
        const std::string path = fixture_temp_dir() + "/retry-once.ppm";
        r->loop.options.retry_smoke = 1;
        r->loop.options.retry_capture_path = path.c_str();
        r->input.retry.moved = c.moved;
        r->loop.hooks.read_rgb = [](void *, uint8_t *rgb, int32_t w, int32_t h) {
            reads += 1;
            std::memset(rgb, reads, size_t(w) * size_t(h) * 3);
            return 0;
        };
        ASSERT_STREQ(iterate(r.get()), nullptr) << c.name;
        for (int frame = 0; frame < 3; ++frame) {
            r->now += FRAME;
            ASSERT_STREQ(iterate(r.get()), nullptr) << c.name << " frame " << frame;
        }
        // The first call begins a frame without drawing, and each of the three later ones draws
        // once. With the Retry moved that gives three chances to capture, of which one is taken.
        EXPECT_EQ(r->draws, 3) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
        EXPECT_EQ(r->loop.retry_capture_written, c.reads) << c.name;
    }
}

// The profile's GPU timer brackets the draw; a timer that refuses ends the
// run before anything is drawn or counted.
TEST(SourceFrameLoop, TheGpuTimerBracketsTheDrawAndItsRefusalEndsTheRun)
{
    struct timer_log {
        std::string events;
        int refuse_open = 0;
    };
    static timer_log log;
    const auto timer = [](void *, const source_frame_host *, int open) -> const char * {
        // A refused opening returns before the log is touched, so the empty log checked later also
        // shows that no closing call followed.
        if (open && log.refuse_open)
            return "Source profile GPU capacity exceeded.";
        log.events += open ? "(" : ")";
        return nullptr;
    };
    for (int refuse : {0, 1}) {
        log = timer_log{"", refuse};
        auto r = rig();
        r->host.observers.gpu_timer = timer;
        r->loop.hooks.draw = [](void *u, int32_t, int32_t) -> const char * {
            static_cast<loop_rig *>(u)->draws += 1;
            log.events += "d";
            return nullptr;
        };
        ASSERT_STREQ(iterate(r.get()), nullptr);
        r->now += 2 * FRAME;
        const char *s = iterate(r.get());
        if (refuse) {
            EXPECT_STREQ(s, "Source profile GPU capacity exceeded.");
            EXPECT_EQ(log.events, "");
            EXPECT_EQ(r->draws, 0);
            EXPECT_EQ(r->loop.gpu_draws, 0u);
        } else {
            EXPECT_STREQ(s, nullptr);
            EXPECT_EQ(log.events, "(d)");
            EXPECT_EQ(r->loop.gpu_draws, 1u);
        }
    }
}
