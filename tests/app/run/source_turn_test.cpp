/*
 * Runs single turns of the source loop over a clock that moves only when a test moves it. Each
 * test sets a parent phase, advances the rig's time and runs a turn, then reads what the hooks
 * recorded or the sentence the turn returned. In the menus the first focused turn only takes the
 * starting time, so a test needs a second turn before any frame is due. A null sentence means that
 * the run goes on.
 */
#include "app/run/source_turn.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/host/source/frame_loop_rig.h"

namespace {

// A turn over the frame loop rig and a parent in the menus, with hooks
// that count the menu frames and the masks polled for them.
struct turn_rig {
    std::unique_ptr<loop_rig> r = rig();
    taxi_input_state buttons{};
    uint8_t save[512] = {};
    source_parent parent{};
    int32_t drive_mode = 0;
    app_source_turn turn{};
    int masks = 0, menu_ticks = 0;
    std::vector<uint32_t> ticked;
    // The menu tick hook writes this into the parent's phase on each tick; the default keeps the
    // parent in the menus.
    int32_t phase_after_tick = SOURCE_PARENT_IDLE;
    uint32_t child_site = 0;

    // The parent, the turn and the hooks hold pointers into this object, so a turn_rig has to stay
    // where it was built.
    turn_rig()
    {
        parent.options.requested = 1;
        parent.driving_buttons = &buttons;
        parent.save_block = save;
        source_parent_attach(&parent, &r->loop);
        // Set after the attach, so that the tests start in the menus whatever phase the attach
        // leaves.
        parent.phase = SOURCE_PARENT_IDLE;
        turn.loop = &r->loop;
        turn.parent = &parent;
        turn.drive_mode = &drive_mode;
        app_source_turn_hooks &h = turn.hooks;
        h.user = this;
        h.now = [](void *u) { return static_cast<turn_rig *>(u)->r->now; };
        // The mask is the number of the poll: 1, 2, 3. A mask reused for two ticks would show as a
        // repeated number in ticked.
        h.menu_mask = [](void *u) {
            turn_rig *t = static_cast<turn_rig *>(u);
            return static_cast<uint32_t>(++t->masks);
        };
        h.menu_tick = [](void *u, uint32_t mask) -> const char * {
            turn_rig *t = static_cast<turn_rig *>(u);
            t->ticked.push_back(mask);
            t->parent.phase = t->phase_after_tick;
            return nullptr;
        };
    }
    // Runs one turn at the rig's current time and swallows its printed lines; only the returned
    // sentence matters here.
    const char *run(int32_t focus = 1)
    {
        testing::internal::CaptureStdout();
        const char *s = app_source_turn_run(&turn, FREQUENCY, focus);
        testing::internal::GetCapturedStdout();
        return s;
    }
};

} // namespace

TEST(SourceTurn, MenuFramesFollowTheDeliveredHandheldFrames)
{
    turn_rig t;
    ASSERT_STREQ(t.run(), nullptr); // the first focused turn only starts the clock
    EXPECT_TRUE(t.ticked.empty());
    t.r->now += 3 * FRAME;
    ASSERT_STREQ(t.run(), nullptr);
    // Three frames: three ticks, each with a freshly polled mask.
    EXPECT_EQ(t.ticked, (std::vector<uint32_t>{1, 2, 3}));
    // A third of a frame is less than one step, so the count stays at three.
    t.r->now += FRAME / 3;
    ASSERT_STREQ(t.run(), nullptr);
    EXPECT_EQ(t.ticked.size(), 3u) << "no whole frame";
}

TEST(SourceTurn, UnfocusedTimeIsNeverCounted)
{
    turn_rig t;
    ASSERT_STREQ(t.run(), nullptr);
    // Read after the starting turn, so that later differences come from the unfocused stretch and
    // the one frame after it.
    const uint32_t counter = t.r->clock.frame_counter;
    t.r->now += 50 * FRAME;
    ASSERT_STREQ(t.run(0), nullptr);
    EXPECT_EQ(t.r->clock.frame_counter, counter);
    // The first turn with focus back takes a new starting time. Without that, the 50 frames spent
    // unfocused would be delivered here as menu ticks.
    ASSERT_STREQ(t.run(), nullptr);
    t.r->now += FRAME;
    ASSERT_STREQ(t.run(), nullptr);
    EXPECT_EQ(t.ticked.size(), 1u);
    EXPECT_EQ(t.r->clock.frame_counter, counter + 1);
}

TEST(SourceTurn, APhaseChangeStopsTheSteppingForTheRestOfTheTurn)
{
    turn_rig t;
    t.phase_after_tick = SOURCE_PARENT_ENTERED; // the menu choice that starts a drive
    ASSERT_STREQ(t.run(), nullptr);
    // Four frames are due, but the first tick leaves the menus, and the other three must not reach
    // the menu tick.
    t.r->now += 4 * FRAME;
    ASSERT_STREQ(t.run(), nullptr);
    EXPECT_EQ(t.ticked.size(), 1u);
}

TEST(SourceTurn, PhaseBoundariesEndTheRun)
{
    struct row {
        const char *name;
        void (*set)(turn_rig *);
        const char *sentence;
    };
    const row rows[] = {
        {"menus while driving directly", [](turn_rig *t) { t->drive_mode = 1; }, "Native menu parent phase invalid."},
        {"menus with resources pending", [](turn_rig *t) { t->r->drive->ordinary_resources_pending = 1; },
         "Native menu parent phase invalid."},
        {"unknown phase", [](turn_rig *t) { t->parent.phase = 7; }, "Native menu parent phase invalid."},
        {"credits without their screen", [](turn_rig *t) { t->parent.phase = SOURCE_PARENT_CREDITS; },
         "Native parent credits owner invalid."},
        {"results inactive", [](turn_rig *t) { t->parent.phase = SOURCE_PARENT_RESULTS; },
         "Native result child scheduler invalid."},
        {"a child that is none of the five",
         [](turn_rig *t) {
             t->parent.phase = SOURCE_PARENT_RESULTS;
             t->parent.results.active = 1;
             // With active set the scheduler check passes, so the row reaches the check of the
             // child itself.
             t->parent.results.children.current = TAXI_EXIT_SITE_RESTART;
         },
         "Native result pending target invalid."},
    };
    for (const row &c : rows) {
        turn_rig t;
        c.set(&t);
        // Even a planted bad phase passes this turn, because no frame is due yet; the sentence
        // comes with the first frame after it.
        ASSERT_STREQ(t.run(), nullptr) << c.name;
        t.r->now += FRAME;
        EXPECT_STREQ(t.run(), c.sentence) << c.name;
    }
}

TEST(SourceTurn, DrivingRunsTheFrameIteration)
{
    turn_rig t;
    t.parent.phase = SOURCE_PARENT_DRIVING;
    t.r->loop.options.startup_mode = 1;
    // The parent keeps its binding: the frame host was bound at the hand-over.
    testing::internal::CaptureStdout();
    ASSERT_STREQ(source_initialize(&t.r->host), nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_STREQ(t.run(), nullptr);
    // One iteration on the very first turn, with no time advanced: driving does not wait for a due
    // menu frame.
    EXPECT_EQ(t.r->ticks, 1);
    EXPECT_TRUE(t.ticked.empty());
}
