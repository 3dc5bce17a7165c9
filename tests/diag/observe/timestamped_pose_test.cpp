#include <gtest/gtest.h>

#include <string>

#include "diag/observe/timestamped_pose.h"
#include "tests/support/trace_sink.h"

namespace {

diag_pose_frame frame_at(uint32_t counter, uint32_t updates, int32_t x)
{
    diag_pose_frame f{};
    f.enabled = 1;
    f.reset_revision = 1;
    f.camera_mode = 2;
    f.frame_counter = counter;
    f.host_updates = updates;
    f.pose.a = {x, 0, -x};
    f.pose.angles[0] = x / 10;
    f.heading = x;
    return f;
}

} // namespace

TEST(TimestampedPose, FrameStartIsTheCounterInNanosecondsRoundedDown)
{
    struct row {
        uint32_t counter;
        uint64_t ns;
    } rows[] = {{0, 0}, {1, 16742706}, {3, 50228118}, {1u << 18, 4389000000000ull},
                {0xFFFFFFFFu, 71909375983257293ull}};
    for (const row &r : rows)
        EXPECT_EQ(diag_frame_start_ns(r.counter), r.ns) << r.counter;
}

// Two updates a frame apart, presented half a frame late: the pose halfway
// between them; a frame without an update adds no pose; a reset, a focus or
// camera change and a clock that went back each start a new history.
TEST(TimestampedPose, PresentsThePoseInterpolatedAtTheDisplayTime)
{
    diag_timestamped_presentation s{};
    trace_sink trace;
    diag_pose_frame off = frame_at(0, 1, 100);
    off.enabled = 0;
    s.presented_pose_valid = 1;
    ASSERT_EQ(prepare_timestamped_pose(&s, &off, trace.f), nullptr);
    EXPECT_EQ(s.presented_pose_valid, 0u);
    EXPECT_EQ(s.history.history.count, 0u) << "off: nothing kept";

    diag_pose_frame f0 = frame_at(0, 1, 100);
    ASSERT_EQ(prepare_timestamped_pose(&s, &f0, trace.f), nullptr);
    EXPECT_EQ(s.presented_pose_valid, 1u);
    EXPECT_EQ(s.presented_pose.a.x, 100);
    diag_pose_frame f1 = frame_at(1, 2, 200);
    f1.delay_ns = 16742706 / 2; // 8,371,353
    f1.phase = 0;
    ASSERT_EQ(prepare_timestamped_pose(&s, &f1, trace.f), nullptr);
    EXPECT_EQ(s.history.history.count, 2u);
    EXPECT_DOUBLE_EQ(s.presented_bracket.fraction, 0.5);
    EXPECT_EQ(s.presented_pose.a.x, 150);
    EXPECT_EQ(s.presented_pose.a.z, -150);
    EXPECT_EQ(s.presented_motion_heading, 150);
    const std::string lines = trace.text();
    EXPECT_EQ(lines.substr(lines.find('\n') + 1),
              "16742706 8371353 0 16742706 0.5 0 150 0 -150 15 0 0 2 2\n");

    // The clock phase moves the display time on; no update: no new pose.
    diag_pose_frame f1b = f1;
    f1b.phase = uint64_t(8371353) << 18;
    ASSERT_EQ(prepare_timestamped_pose(&s, &f1b, nullptr), nullptr);
    EXPECT_EQ(s.history.history.count, 2u);
    EXPECT_EQ(s.presented_pose.a.x, 200);
    EXPECT_EQ(s.presented_bracket.exact, 0u);

    // A delay longer than the time since the start samples at 0.
    diag_pose_frame early = f1;
    early.delay_ns = 1ull << 40;
    ASSERT_EQ(prepare_timestamped_pose(&s, &early, nullptr), nullptr);
    EXPECT_EQ(s.presented_pose.a.x, 100);
    EXPECT_EQ(s.presented_bracket.exact, 1u);

    struct row {
        const char *name;
        void (*change)(diag_pose_frame *);
    } rows[] = {
        {"reset", [](diag_pose_frame *f) { f->reset_revision += 1; }},
        {"focus", [](diag_pose_frame *f) { f->focus = 1; }},
        {"camera mode", [](diag_pose_frame *f) { f->camera_mode = 3; }},
        {"clock went back", [](diag_pose_frame *f) { f->frame_counter = 0; }},
    };
    for (const row &r : rows) {
        diag_timestamped_presentation t{};
        diag_pose_frame a = frame_at(4, 1, 100), b = frame_at(5, 2, 200);
        ASSERT_EQ(prepare_timestamped_pose(&t, &a, nullptr), nullptr);
        r.change(&b);
        ASSERT_EQ(prepare_timestamped_pose(&t, &b, nullptr), nullptr) << r.name;
        EXPECT_EQ(t.history.history.count, 1u) << r.name << ": a new history";
        EXPECT_EQ(t.presented_pose.a.x, 200) << r.name;
    }

    // The mouse orbit clears the history and presents no pose.
    diag_pose_frame orbit = frame_at(6, 3, 300);
    orbit.orbited = 1;
    ASSERT_EQ(prepare_timestamped_pose(&s, &orbit, nullptr), nullptr);
    EXPECT_EQ(s.presented_pose_valid, 0u);
    EXPECT_EQ(s.history.history.count, 0u);
    diag_pose_frame back = frame_at(7, 3, 300);
    ASSERT_EQ(prepare_timestamped_pose(&s, &back, nullptr), nullptr);
    EXPECT_EQ(s.history.history.count, 1u) << "the first frame after it starts the history, update or not";
}
