#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/drive_challenge_branch.h"
#include "host/drive_session.h"
#include "host/drive_tick.h"
#include "tests/host/drive_fixture.h"
#include "tests/rules/challenge_inserts.h"

namespace {

// A challenge drive over the generated challenge world with the branch as
// its tick, the save data's inserts and a zeroed save block.
struct challenge_drive {
    std::vector<uint8_t> save = std::vector<uint8_t>(512, 0);
    taxi_challenge_branch branch{};
    drive_sounds sounds;
    drive_session_ptr s;
    taxi_xbox_pad pad{};

    explicit challenge_drive(int32_t challenge)
    {
        save[0] = 0x22;
        taxi_drive_options o = drive_fixture_options();
        o.passenger_diagnostic = 0;
        o.settings = save.data();
        o.challenge = challenge;
        branch.inserts = &kChallengeInserts;
        branch.block = save.data();
        branch.sound = 1;
        taxi_drive_hooks hooks{};
        hooks.challenge = taxi_drive_challenge_branch_hooks(&branch);
        s = drive_fixture_session(o, &sounds, &hooks);
        const std::string name = "challenge" + std::to_string(challenge);
        EXPECT_EQ(taxi_drive_session_load(s.get(), name.c_str(), nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        taxi_xbox_disconnected(&pad);
        s->game_start.active = 0; // past the start countdown: the clocks run
    }

    int tick()
    {
        const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
        taxi_drive_tick_state state;
        const int r = taxi_drive_tick(s.get(), &pad, &script, &state);
        if (r != 0)
            ADD_FAILURE() << "the tick failed: " << (s->failure ? s->failure : "") << " c"
                          << int(s->drive_context.motion.challenge) << " f" << int(s->drive_context.motion.start_flag)
                          << " img" << (s->world.image != nullptr);
        return r;
    }
};

// What the ordinary steps leave behind in a tick.
struct ordinary_marks {
    uint32_t material_phase;
    taxi_follow_camera camera;
    int32_t delta;
};

ordinary_marks marks_of(const taxi_drive_session *s)
{
    return {s->material_phase, s->camera, s->gameplay_global_delta};
}

bool same(const ordinary_marks &a, const ordinary_marks &b)
{
    return a.material_phase == b.material_phase && a.delta == b.delta &&
           std::memcmp(&a.camera, &b.camera, sizeof a.camera) == 0;
}

} // namespace

TEST(DriveChallengeBranch, EndingTickRunsNoOrdinaryStepsThenFailureRetries)
{
    challenge_drive d(TAXI_DRIVE_DRIFT);
    ASSERT_EQ(d.branch.drift_clock, TAXI_CHALLENGE_DRIFT_CLOCK);
    ordinary_marks before = marks_of(d.s.get());
    ASSERT_EQ(d.tick(), 0);
    EXPECT_FALSE(same(before, marks_of(d.s.get()))) << "an ordinary tick leaves its marks";
    EXPECT_EQ(d.branch.drift_clock, TAXI_CHALLENGE_DRIFT_CLOCK - 1);

    // The clock runs out in this tick: the challenge ends and nothing else runs.
    d.branch.drift_clock = 1;
    before = marks_of(d.s.get());
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.ended, 1);
    EXPECT_EQ(d.branch.success, 0);
    EXPECT_EQ(d.s->drive_context.finished, 1);
    EXPECT_TRUE(same(before, marks_of(d.s.get())));

    // The failure sequence: voice 77 once at its start, then 70 after the
    // delay, never twice; the ordinary steps stay stopped.
    d.sounds.voices.clear();
    for (int t = 0; t < 200; ++t)
        ASSERT_EQ(d.tick(), 0);
    EXPECT_TRUE(same(before, marks_of(d.s.get())));
    ASSERT_GE(d.sounds.voices.size(), 2u);
    EXPECT_EQ(d.sounds.voices[0], 77);
    EXPECT_EQ(std::count(d.sounds.voices.begin(), d.sounds.voices.end(), 70), 1);
    EXPECT_EQ(std::count(d.sounds.voices.begin(), d.sounds.voices.end(), 77), 1);

    // A on "Yes": retry, after the fade has run down.
    d.branch.pressed[0] = 1;
    ASSERT_EQ(d.tick(), 0);
    d.branch.pressed[0] = 0;
    EXPECT_EQ(d.branch.failure_record.outcome, 1);
    EXPECT_EQ(d.sounds.voices.back(), 71);
    EXPECT_EQ(d.branch.fade, TAXI_CHALLENGE_FADE_TICKS);
    for (int t = 1; t < TAXI_CHALLENGE_FADE_TICKS; ++t) {
        ASSERT_EQ(d.tick(), 0);
        EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_NONE) << t;
    }
    const uint32_t revision = d.s->host_reset_revision;
    ASSERT_EQ(d.tick(), 0);
    EXPECT_EQ(d.branch.exit, TAXI_CHALLENGE_EXIT_RETRY);
    EXPECT_EQ(d.branch.retries, 1u);
    EXPECT_EQ(d.s->host_reset_revision, revision + 1);
    EXPECT_EQ(d.branch.ended, 0);
    EXPECT_EQ(d.branch.drift_clock, TAXI_CHALLENGE_DRIFT_CLOCK);
}
