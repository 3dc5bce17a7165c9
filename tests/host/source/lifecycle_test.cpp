// The frame lifecycle smoke over the frame loop rig: a frame presented per
// turn, one handheld frame of counter time per turn, the drive's reset a
// bump of its revision and the reset's slow work counter time.
#include "host/source/lifecycle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tests/host/source/frame_loop_rig.h"

namespace {

// Reads the file from its start and stops at its end, so what is written next is added after the
// text already there. `ch` is an int so that EOF stays apart from a byte of 0xFF.
std::string text_of(std::FILE *f)
{
    std::rewind(f);
    std::string s;
    for (int ch; (ch = std::fgetc(f)) != EOF;)
        s += static_cast<char>(ch);
    return s;
}

// Drives `source_lifecycle_turn` over a loop rig. The links give the lifecycle the frames
// presented so far, a reset that bumps the drive's revision, a sleep that moves the counter, and
// four extra bytes to watch for change. They hold this object's address, which stays put: the
// unique_ptr member rules out copying and the declared destructor leaves no implicit move.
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
            // Nothing really waits: at 10,000 counts a millisecond, a 120 ms load adds 1,200,000
            // counts, a little over seven frames.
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
        // Running out of turns also gives null, so a caller that must know the state was reached
        // checks a count as well. A state that does not come up, like the 99 below, makes this run
        // `limit` turns unless a sentence ends it sooner.
        for (int i = 0; i < limit && c.state != state && !s; ++i) {
            r->now += FRAME;
            if (each)
                each(this);
            s = source_lifecycle_turn(&c, &r->loop, FREQUENCY, 1);
            // Counted after the turn, so turn n sees n - 1 frames presented. The turn that sees 60
            // is the 61st, and `presented` reads 61 when `until` returns.
            presented += 1;
        }
        testing::internal::GetCapturedStdout();
        return s;
    }
    std::string text() { return text_of(out); }
};

} // namespace

// Goes through the sequence in order: 60 frames with focus, 60 without, then enough commits for
// the reset. The ticks, handheld frames and commits noted as the focus goes must read the same
// when it comes back.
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
    // The injected 120 ms would show up as several frames here; a delta of 1 means that the load
    // was kept out of the clock.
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

// Each row alters a different watched record, in a rig of its own, twenty turns into the
// sixty-frame window. Those twenty must pass first, which shows that unfocused turns leave the
// records alone; the single turn after the change must then fail.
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
    // An iteration without the advance flag rewrites both of these when it rebases the clock, so
    // comparing them would fail a window in which nothing else moved.
    q.r->host.viewer.previous += 5;
    q.r->host.viewer.clock_started ^= 1;
    EXPECT_EQ(q.until(99, 1), nullptr);
}

// Looks at the host's fresh starts from both sides: three where two are due (the binding, the
// extra bump and the test's own reset), and one where the second did not come. In both cases
// `reset_tests` must stay at 0.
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
    // Which sentence comes is left open, as the stale delta and the slow work can each spoil the
    // result; what counts is that the run ends with one within 400 turns.
    EXPECT_NE(q.until(SOURCE_LIFECYCLE_RESET, 400), nullptr);
    EXPECT_EQ(q.c.reset_tests, 0u);
    EXPECT_EQ(q.text().find("PASS SOURCE RESET"), std::string::npos);
}

// Checks the menu expected at a script step: paused, cursor and confirmation row. From step 61 to
// 84 a state lasts two steps, so the rows list both of them: 61-62 move the cursor to 1, 63-64
// open that row's confirmation, 65-66 leave it. The game runs at 73-74, 81-82 and from 85. At
// 81-82 the confirmation row still reads 1, as the menu was closed from inside it.
TEST(SourceLifecycle, PauseStatesOfTheScriptAtTheirEdges)
{
    // The table at its edges.
    struct row {
        uint32_t step;
        source_lifecycle_pause want;
    };
    const row rows[] = {{0, {1, 0, 0}},  {60, {1, 0, 0}}, {61, {1, 1, 0}}, {62, {1, 1, 0}}, {63, {1, 1, 1}},
                        {64, {1, 1, 1}}, {65, {1, 1, 0}}, {66, {1, 1, 0}}, {67, {1, 2, 0}}, {68, {1, 2, 0}},
                        {69, {1, 2, 2}}, {70, {1, 2, 2}}, {71, {1, 2, 0}}, {72, {1, 2, 0}}, {73, {0, 2, 0}},
                        {74, {0, 2, 0}}, {75, {1, 0, 0}}, {76, {1, 0, 0}}, {77, {1, 1, 0}}, {78, {1, 1, 0}},
                        {79, {1, 1, 1}}, {80, {1, 1, 1}}, {81, {0, 1, 1}}, {82, {0, 1, 1}}, {83, {1, 0, 0}},
                        {84, {1, 0, 0}}, {85, {0, 0, 0}}, {86, {0, 0, 0}}};
    for (const row &r : rows) {
        const source_lifecycle_pause p = source_lifecycle_pause_expected(r.step);
        EXPECT_EQ(p.paused, r.want.paused) << r.step;
        EXPECT_EQ(p.cursor, r.want.cursor) << r.step;
        EXPECT_EQ(p.row, r.want.row) << r.step;
    }
}

namespace {

// A lifecycle record whose script step is set by the test, over the rig's
// pause records.
struct script_rig {
    std::unique_ptr<loop_rig> r = rig();
    source_lifecycle c{};
    int32_t step = -1;
    uint8_t music = 0, effects = 0;
    std::FILE *out = std::tmpfile();
    script_rig()
    {
        source_lifecycle_init(&c);
        c.out = out;
        c.links.user = this;
        c.links.step = [](void *u) { return static_cast<script_rig *>(u)->step; };
        // The lifecycle holds pointers to these bytes, so a test turns music or effects on by
        // setting the field.
        c.links.music_playing = &music;
        c.links.effects_gate = &effects;
        // The sample check wants a menu that has been shown: with 0 here it reports a mismatch, as
        // the `never shown` row below tests.
        r->pause.menu.first_open_timer = 150;
    }
    ~script_rig() { std::fclose(out); }
    // The menu as the table wants it at `k`, with the closing's palette.
    void show(int32_t k)
    {
        step = k;
        const source_lifecycle_pause p = source_lifecycle_pause_expected(uint32_t(k));
        taxi_pause_menu &m = r->pause.menu;
        m.open = p.paused, m.item = p.cursor, m.confirming = p.row;
        // The steps at which the menu goes from open to closed. At 73 and 85 the Resume asks for
        // the normal palette, 1; at 81 the menu closes from the confirmation and the request is
        // the greyed palette, 2.
        const bool closing = k == 73 || k == 81 || k == 85;
        // Cleared at each step, so `closed` lasts for one step and no event set for an earlier one
        // is carried over.
        r->pause_frame.events = taxi_pause_events{};
        r->pause_frame.events.closed = closing ? 1 : 0;
        m.palette_request = closing ? (k == 81 ? 2 : 1) : 0;
    }
};

} // namespace

// First plays the script without faults and counts what it gives, then spoils a copy of the
// finished record in one way at a time, then spoils fresh runs at a chosen step. A check that let
// one of these misses through would fail here.
TEST(SourceLifecycle, SampleAndPublicationChecksCatchTheirPlantedMisses)
{
    {
        script_rig q;
        for (int32_t k = 0; k <= 86; ++k) {
            q.show(k);
            ASSERT_EQ(source_lifecycle_published(&q.c, &q.r->loop), nullptr) << k;
            ASSERT_EQ(source_lifecycle_sampled(&q.c, &q.r->loop), nullptr) << k;
        }
        EXPECT_EQ(q.c.steps_sampled, 87u);
        EXPECT_EQ(q.c.steps_published, 87u);
        EXPECT_EQ(q.c.resume_branches, 3u);
        EXPECT_EQ(q.c.paused_publications, 81u) << "steps 0-72, 75-80 and 83-84 publish paused";

        // The closing coverage wants all of it, with the focus window and
        // the reset before, and the menu closed.
        q.c.window_frames = 60, q.c.focus_windows = 1, q.c.reset_tests = 1, q.c.state = SOURCE_LIFECYCLE_RESET;
        // No frame loop runs in this rig, so the window, reset and palette counts are filled in by
        // hand; 87 stands for one palette check a step, 0 to 86.
        q.c.palette_steps = 87;
        ASSERT_EQ(source_lifecycle_coverage(&q.c, &q.r->loop), nullptr);
        EXPECT_NE(text_of(q.out).find("PASS SOURCE LIFECYCLE: focus60 reset1 control87 paused_publications81 palettes87 "
                                "resume_branches3; actual source frame owner and4K GPU, controlled input/host "
                                "fixtures only.\n"),
                  std::string::npos);
        struct miss {
            const char *name;
            void (*plant)(source_lifecycle *c, loop_rig *r);
        };
        const miss misses[] = {
            {"a step short", [](source_lifecycle *c, loop_rig *) { c->steps_sampled -= 1; }},
            {"a publication short", [](source_lifecycle *c, loop_rig *) { c->steps_published -= 1; }},
            {"a palette short", [](source_lifecycle *c, loop_rig *) { c->palette_steps -= 1; }},
            {"no reset", [](source_lifecycle *c, loop_rig *) { c->reset_tests = 0; }},
            {"a closing short", [](source_lifecycle *c, loop_rig *) { c->resume_branches = 2; }},
            {"79 paused publications", [](source_lifecycle *c, loop_rig *) { c->paused_publications = 79; }},
            {"left paused", [](source_lifecycle *, loop_rig *r) { r->pause.menu.open = 1; }},
        };
        for (const miss &m : misses) {
            // The plant spoils a copy, so `q.c` stays complete for the next row. The pause menu
            // belongs to the shared rig and is not copied, which is why it is closed again after
            // the check.
            source_lifecycle c = q.c;
            m.plant(&c, q.r.get());
            EXPECT_STREQ(source_lifecycle_coverage(&c, &q.r->loop), "Source lifecycle coverage incomplete.") << m.name;
            q.r->pause.menu.open = 0;
        }
        source_lifecycle c = q.c;
        // The limit lies between 79, refused above, and 80; the script itself reaches 81 (73 + 6 +
        // 2).
        c.paused_publications = 80;
        EXPECT_EQ(source_lifecycle_coverage(&c, &q.r->loop), nullptr) << "80 paused publications are enough";
    }
    struct row {
        const char *name;
        int32_t at;
        void (*plant)(script_rig *q);
        bool publish; // the publication's check (else the sample's)
        const char *sentence;
    };
    const row rows[] = {
        {"cursor off", 62, [](script_rig *q) { q->r->pause.menu.item = 2; }, false,
         "Source lifecycle native pause/confirmation state mismatch."},
        {"a choice made", 64, [](script_rig *q) { q->r->pause.menu.result = 1; }, false,
         "Source lifecycle native pause/confirmation state mismatch."},
        {"a confirmation made", 64, [](script_rig *q) { q->r->pause_frame.events.confirmed = 1; }, false,
         "Source lifecycle native pause/confirmation state mismatch."},
        {"never shown", 5, [](script_rig *q) { q->r->pause.menu.first_open_timer = 0; }, false,
         "Source lifecycle native pause/confirmation state mismatch."},
        {"music on while paused", 30, [](script_rig *q) { q->music = 1; }, false,
         "Source lifecycle pause did not suspend native music/effects flags."},
        {"effects on while paused", 30, [](script_rig *q) { q->effects = 1; }, false,
         "Source lifecycle pause did not suspend native music/effects flags."},
        {"resume without its palette", 85, [](script_rig *q) { q->r->pause.menu.palette_request = 2; }, false,
         "Source lifecycle Resume restore request missing."},
        {"confirmation Start greyed wrong", 81, [](script_rig *q) { q->r->pause.menu.palette_request = 1; }, false,
         "Source lifecycle confirmation-Start source request2 missing."},
        {"step sampled twice", 40, [](script_rig *q) { q->c.last_sampled = 40; }, false,
         "Source lifecycle sampled controller consumed twice."},
        {"step skipped", 40, [](script_rig *q) { q->step = 41; }, true,
         "Source lifecycle lost prepared/published input step."},
        {"car moves while paused", 40, [](script_rig *q) { q->r->drive->car.body[7] ^= 1; }, true,
         "Source lifecycle paused car/effects/game clock advanced."},
        {"clock runs while paused", 40, [](script_rig *q) { q->r->drive->passenger_scene.session.main_clock -= 1; },
         true, "Source lifecycle paused car/effects/game clock advanced."},
        {"effects move while paused", 40,
         [](script_rig *q) { reinterpret_cast<uint8_t *>(&q->r->drive->actor_effects)[0] ^= 1; }, true,
         "Source lifecycle paused car/effects/game clock advanced."},
        {"running total moves while paused", 40, [](script_rig *q) { q->r->clock.presented.total += 1; }, true,
         "Source lifecycle paused car/effects/game clock advanced."},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        script_rig q;
        const char *s = nullptr;
        // Plays the script without faults up to step `at` and plants there. A publication row is
        // spoiled before `source_lifecycle_published`; a sample row after it, so that the
        // publication passes and `source_lifecycle_sampled` is the one to object. A car change
        // planted at step 40 thus follows forty paused publications, 0 to 39, in which the car
        // stood still.
        for (int32_t k = 0; k <= c.at && !s; ++k) {
            q.show(k);
            if (k == c.at && c.publish)
                c.plant(&q);
            s = source_lifecycle_published(&q.c, &q.r->loop);
            if (s)
                break;
            if (k == c.at && !c.publish)
                c.plant(&q);
            s = source_lifecycle_sampled(&q.c, &q.r->loop);
        }
        EXPECT_STREQ(s, c.sentence);
    }
    // Unpaused, the game moves freely.
    script_rig q;
    q.show(73);
    // Setting both to 72 lets the run start at step 73, the first unpaused one, without playing
    // the steps before it.
    q.c.last_published = 72;
    q.c.last_sampled = 72;
    ASSERT_EQ(source_lifecycle_published(&q.c, &q.r->loop), nullptr);
    q.r->drive->car.body[7] ^= 1;
    q.show(74);
    EXPECT_EQ(source_lifecycle_published(&q.c, &q.r->loop), nullptr);
}

// By these rows a request is good when nothing is left of it after the wait and it is 2 exactly
// when the menu is paused or the step is 81 or 82. Step 40, paused with 2, passes with `after` at
// 0 and fails with 2 left over. At 80 and 83, one step either side of the confirmation's Start, an
// unpaused 2 fails.
TEST(SourceLifecycle, GreyedRequestIsServedExactlyWhilePausedOrAtTheConfirmationsStart)
{
    struct row {
        int32_t step;
        uint8_t request, paused, after;
        int consumed_ok;
    };
    const row rows[] = {
        {40, 2, 1, 0, 1},  // paused: the greyed palette every frame
        {40, 0, 1, 0, 0},  // paused without it
        {40, 2, 1, 2, 0},  // left pending after the wait
        {74, 1, 0, 0, 1},  // the Resume's normal palette
        {74, 1, 0, 1, 0},  // not consumed
        {80, 2, 0, 0, 0},  // consumed a step before the confirmation's Start
        {81, 2, 0, 0, 1},
        {82, 2, 0, 0, 1},
        {82, 0, 0, 0, 0},  // the confirmation's Start without its greyed palette
        {83, 2, 0, 0, 0},
        {-1, 0, 0, 0, 1},  // before the script, unpaused
    };
    for (const row &r : rows) {
        source_lifecycle_begin b{};
        b.request = r.request;
        b.paused = r.paused;
        EXPECT_EQ(source_lifecycle_request_consumed(&b, r.step, r.after), r.consumed_ok)
            << "step " << r.step << " request " << unsigned(r.request) << " paused " << unsigned(r.paused)
            << " after " << unsigned(r.after);
    }
}

namespace {

// The frame loop with the lifecycle's begin and publication checks, the
// script's step one further at each publication; `plant` runs just before
// the publication's check.
struct palette_rig {
    std::unique_ptr<loop_rig> r = rig();
    source_lifecycle c{};
    int32_t step = -1;
    void (*plant)(palette_rig *q) = nullptr;
    bool greyed_seen = false;
    std::FILE *out = std::tmpfile();
    // The loop's hooks get the `loop_rig` as their argument, so the lambdas find the palette rig
    // here. That allows for one live rig at a time, and the test below gives each its own scope.
    static palette_rig *current;

    palette_rig()
    {
        current = this;
        source_lifecycle_init(&c);
        c.out = out;
        c.links.user = this;
        c.links.step = [](void *u) { return static_cast<palette_rig *>(u)->step; };
        r->loop.hooks.begun = [](void *) -> const char * {
            source_lifecycle_begun(&current->c, &current->r->loop);
            return nullptr;
        };
        r->loop.hooks.published = [](void *) -> const char * {
            palette_rig *q = current;
            // The step goes up before the plant and the check, so a plant's `step == 4` and the
            // printed `step4` name the same publication, the fifth.
            q->step += 1;
            if (q->plant)
                q->plant(q);
            const source_viewer_state &v = q->r->host.viewer;
            // Request 2 with published colours that differ from the banks recorded at the begin
            // means that the greyed transfer really changed something. Without this, the palette
            // check could pass on banks that did not move.
            if (q->c.begin.request == 2 &&
                std::memcmp(&q->c.begin.banks, &v.published.palette, sizeof v.published.palette) != 0)
                q->greyed_seen = true;
            return source_lifecycle_published(&q->c, &q->r->loop);
        };
        // The host's start clears the pause; paused from the next frame on,
        // the menu asks for the greyed palette each frame.
        EXPECT_EQ(frames(1), nullptr);
        r->pause.menu.open = 1;
        r->pause.menu.first_open_timer = 150;
    }
    ~palette_rig()
    {
        std::fclose(out);
        current = nullptr;
    }
    const char *frames(int n)
    {
        testing::internal::CaptureStdout();
        const char *s = nullptr;
        for (int i = 0; i < n && !s; ++i) {
            r->now += FRAME;
            s = source_frame_iteration(&r->loop, FREQUENCY, 1);
        }
        testing::internal::GetCapturedStdout();
        return s;
    }
};
palette_rig *palette_rig::current = nullptr;

} // namespace

TEST(SourceLifecycle, PublishedPaletteFollowsTheBeginsTransferAndFadeStep)
{
    {
        palette_rig q;
        ASSERT_EQ(q.frames(12), nullptr) << q.step;
        EXPECT_GE(q.c.palette_steps, 8u);
        // Twelve publications would leave the step at 11 and the count at 12; one that went
        // unchecked would break the match.
        EXPECT_EQ(uint32_t(q.c.palette_steps), uint32_t(q.step + 1)) << "one palette step a publication";
        EXPECT_TRUE(q.greyed_seen) << "the greyed transfer changed the published banks";
    }
    {
        // A frame fade under way, unpaused: each publication is a step
        // further. (The frame begun before the fade started is left
        // unchecked.)
        palette_rig q;
        q.r->pause.menu.open = 0;
        taxi_palette_fade &fade = q.r->host.viewer.fade.fade;
        ASSERT_EQ(taxi_palette_fade_begin(&fade, 0), 0);
        q.c.begin.valid = 0;
        const uint8_t level = fade.level;
        const char *s = q.frames(6);
        ASSERT_EQ(s, nullptr) << s << " at " << q.step << ": " << text_of(q.out);
        EXPECT_NE(fade.level, level) << "the fade stepped";
        EXPECT_GE(q.c.palette_steps, 4u);
    }
    {
        // The Resume's normal palette over the greyed banks, left for the
        // service of a frame whose fade runs: the transfer is served before
        // the fade step (after it, the published banks would be unfaded).
        palette_rig q;
        // The banks must already be greyed here, or a transfer of the normal palette would change
        // nothing and its order against the fade step would not show.
        ASSERT_EQ(q.frames(3), nullptr) << q.step;
        ASSERT_TRUE(q.greyed_seen);
        q.r->pause.menu.open = 0;
        taxi_palette_fade &fade = q.r->host.viewer.fade.fade;
        ASSERT_EQ(taxi_palette_fade_begin(&fade, 0), 0);
        q.c.begin.valid = 0;
        static int requests;
        requests = 0;
        q.r->loop.hooks.begun = [](void *) -> const char * {
            palette_rig *p = palette_rig::current;
            // The count is tested before it goes up, so this picks the second begin after the hook
            // was put in. The mode is set ahead of `source_lifecycle_begun`, so that the record is
            // made with it in place.
            if (requests++ == 1)
                p->r->host.viewer.service.wait_mode = 1;
            source_lifecycle_begun(&p->c, &p->r->loop);
            return nullptr;
        };
        const uint8_t level = fade.level;
        const uint32_t steps = q.c.palette_steps;
        const char *s = q.frames(6);
        ASSERT_EQ(s, nullptr) << s << " at " << q.step << ": " << text_of(q.out);
        EXPECT_NE(fade.level, level) << "the fade stepped";
        EXPECT_GE(requests, 3);
        EXPECT_GE(q.c.palette_steps, steps + 4);
    }
    struct row {
        const char *name;
        void (*plant)(palette_rig *q);
        const char *line; // the start of the printed line, or null for none
    };
    // The first two rows change a colour after the loop has published it. Colour indices run
    // through both banks, so 256 + 17 is bank 1, colour 17, and 3 is bank 0, colour 3. The third
    // row alters what the check expects instead, and its line stops at the bank because the first
    // colour to differ is not fixed by the row. The last leaves the colours alone and moves the
    // fade level, so the run ends without a printed line.
    const row rows[] = {
        {"a colour of the published OBJ bank",
         [](palette_rig *q) {
             if (q->step == 4)
                 q->r->host.viewer.published.palette.colours[256 + 17] ^= 0x0421;
         },
         "Lifecycle palette step4 bank1 color17 expected"},
        {"a colour of the published BG bank",
         [](palette_rig *q) {
             if (q->step == 2)
                 q->r->host.viewer.published.palette.colours[3] ^= 0x7FFF;
         },
         "Lifecycle palette step2 bank0 color3 expected"},
        {"the begin's greyed request read as the normal one",
         [](palette_rig *q) {
             if (q->step == 3)
                 q->c.begin.request = 1;
         },
         "Lifecycle palette step3 bank"},
        {"the frame fade moved besides its step",
         [](palette_rig *q) {
             if (q->step == 5)
                 q->r->host.viewer.fade.fade.level += 1;
         },
         nullptr},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        palette_rig q;
        q.plant = w.plant;
        EXPECT_STREQ(q.frames(12), "Source lifecycle published palette/fade differs from22508 thenEE10 reference.");
        const std::string text = text_of(q.out);
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a test for a prefix.
        if (w.line)
            EXPECT_EQ(text.rfind(w.line, 0), 0u) << text;
        else
            EXPECT_EQ(text, "");
    }
}
