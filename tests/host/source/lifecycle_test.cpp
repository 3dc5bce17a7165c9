// The frame lifecycle smoke over the frame loop rig: a frame presented per
// turn, one handheld frame of counter time per turn, the drive's reset a
// bump of its revision and the reset's slow work counter time.
#include "host/source/lifecycle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/host/source/frame_loop_rig.h"

namespace {

struct lifecycle_rig {
    std::unique_ptr<loop_rig> r = rig();
    source_lifecycle c{};
    uint32_t presented = 0;
    bool reset_bumps = true;
    uint8_t extra[4] = {1, 2, 3, 4};
    std::FILE *out = std::tmpfile();

    lifecycle_rig()
    {
        c.out = out;
        c.links.user = this;
        c.links.presented = [](void *u) { return static_cast<lifecycle_rig *>(u)->presented; };
        c.links.reset = [](void *u) -> const char * {
            lifecycle_rig *q = static_cast<lifecycle_rig *>(u);
            if (q->reset_bumps)
                q->r->drive->host_reset_revision += 1;
            return nullptr;
        };
        c.links.sleep_ms = [](void *u, uint32_t ms) {
            static_cast<lifecycle_rig *>(u)->r->now += int64_t(ms) * FREQUENCY / 1000;
        };
        c.links.extra[0] = {extra, sizeof extra};
        c.links.extra_count = 1;
    }
    ~lifecycle_rig() { std::fclose(out); }

    // Turns until the state is `state` (at most `limit`), each with a frame
    // presented after it; the first sentence, or null.
    const char *until(uint32_t state, int limit, void (*each)(lifecycle_rig *) = nullptr)
    {
        testing::internal::CaptureStdout();
        const char *s = nullptr;
        for (int i = 0; i < limit && c.state != state && !s; ++i) {
            r->now += FRAME;
            if (each)
                each(this);
            s = source_lifecycle_turn(&c, &r->loop, FREQUENCY, 1);
            presented += 1;
        }
        testing::internal::GetCapturedStdout();
        return s;
    }
    std::string text()
    {
        std::rewind(out);
        std::string s;
        for (int ch; (ch = std::fgetc(out)) != EOF;)
            s += static_cast<char>(ch);
        return s;
    }
};

} // namespace

TEST(SourceLifecycle, FocusWindowHoldsTheGameThenTheResetStartsAfresh)
{
    lifecycle_rig q;
    ASSERT_EQ(q.until(SOURCE_LIFECYCLE_UNFOCUSED, 200), nullptr);
    EXPECT_EQ(q.presented, 61u) << "the focus goes on the turn after the 60th frame";
    const int ticks = q.r->ticks;
    const uint32_t counter = q.r->clock.frame_counter;
    const int64_t commits = q.r->loop.commits;
    EXPECT_EQ(q.r->host.viewer.owner.state, TAXI_ORDINARY_WAITING) << "a frame is pending through the window";

    ASSERT_EQ(q.until(SOURCE_LIFECYCLE_RESUMED, 200), nullptr);
    EXPECT_EQ(q.presented, 121u) << "sixty presented frames without focus";
    EXPECT_EQ(q.r->ticks, ticks) << "no tick while unfocused";
    EXPECT_EQ(q.r->clock.frame_counter, counter) << "no handheld frame while unfocused";
    EXPECT_EQ(q.r->loop.commits, commits);
    EXPECT_EQ(q.c.focus_windows, 1u);

    ASSERT_EQ(q.until(SOURCE_LIFECYCLE_RESET, 200), nullptr);
    EXPECT_GE(q.r->loop.commits - q.c.resume_commits, int64_t(SOURCE_LIFECYCLE_RESET_AFTER));
    EXPECT_EQ(q.c.reset_tests, 1u);
    EXPECT_EQ(q.r->host.counters.resets, 2u);
    EXPECT_EQ(q.r->clock.presented.delta, 1);
    EXPECT_EQ(q.c.reset_commits, q.r->loop.commits);
    EXPECT_EQ(q.text(),
              "PASS SOURCE FOCUS: 60 physical frames preserved pending frame, source/event/input/audio and game "
              "owners; immediate resume rebased wall time without changing prior delta. Controlled focus, not OS "
              "test.\n"
              "PASS SOURCE RESET: pending generation canceled, stale delta11 ->1, fresh graphics/HUD owners,120ms "
              "injected loading excluded, source clock phase/counter retained.\n");

    // Afterwards the plain iterations drive on.
    const int after = q.r->ticks;
    ASSERT_EQ(q.until(99, 10), nullptr);
    EXPECT_GT(q.r->ticks, after);
}

TEST(SourceLifecycle, AnOwnerThatMovesWithoutFocusEndsTheRun)
{
    struct row {
        const char *name;
        void (*change)(lifecycle_rig *q);
    };
    const row rows[] = {
        {"car", [](lifecycle_rig *q) { q->r->drive->car.body[3] ^= 1; }},
        {"host clock", [](lifecycle_rig *q) { q->r->clock.phase += 1; }},
        {"frame pad", [](lifecycle_rig *q) { q->r->input.frame_pad.keys ^= 1; }},
        {"pending frame", [](lifecycle_rig *q) { q->r->host.viewer.begin_counter += 1; }},
        {"extra record", [](lifecycle_rig *q) { q->extra[2] += 1; }},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        lifecycle_rig q;
        ASSERT_EQ(q.until(SOURCE_LIFECYCLE_UNFOCUSED, 200), nullptr);
        ASSERT_EQ(q.until(99, 20), nullptr) << "twenty frames into the window";
        c.change(&q);
        EXPECT_STREQ(q.until(99, 1),
                     "Source lifecycle focus suspension changed native frame/game/audio owners.");
    }
    // The viewer's own clock fields move without focus and are left out.
    lifecycle_rig q;
    ASSERT_EQ(q.until(SOURCE_LIFECYCLE_UNFOCUSED, 200), nullptr);
    q.r->host.viewer.previous += 5;
    q.r->host.viewer.clock_started ^= 1;
    EXPECT_EQ(q.until(99, 1), nullptr);
}

TEST(SourceLifecycle, ResetTestFailsUnlessItsResetIsTheHostsSecondAndOnlyFreshStart)
{
    // A respawn of its own between the resume and the test: the host has
    // started afresh once more than the test's reset accounts for.
    {
        lifecycle_rig q;
        ASSERT_EQ(q.until(SOURCE_LIFECYCLE_RESUMED, 400), nullptr);
        q.r->drive->host_reset_revision += 1;
        EXPECT_STREQ(q.until(SOURCE_LIFECYCLE_RESET, 400),
                     "Source lifecycle reset retained stale frame/delta, lost phase, or included blocking load time.");
        EXPECT_EQ(q.c.reset_tests, 0u);
    }
    // A reset the host never sees: the stale delta and the slow work reach
    // the frame; the test never passes.
    lifecycle_rig q;
    q.reset_bumps = false;
    EXPECT_NE(q.until(SOURCE_LIFECYCLE_RESET, 400), nullptr);
    EXPECT_EQ(q.c.reset_tests, 0u);
    EXPECT_EQ(q.text().find("PASS SOURCE RESET"), std::string::npos);
}
