/*
 * Checks how a running drive is turned into the two views the challenge screens draw from. Each
 * test fills one session and one challenge branch with distinct values, then switches only the
 * session's selected challenge from row to row, so a value taken from the wrong challenge shows at
 * once. The HUD view receives a clock and a count, the result view the state of the run's end and
 * a single value. Fields the caller has set beforehand must come through both calls unchanged.
 */
#include "host/drive/challenge_present.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "sim/vehicle/jump.h"

// Each challenge shows its own clock, and the Ball and the Drift their
// counts; the Jump and an ordinary drive have no HUD layer.
TEST(ChallengePresent, TakesTheActiveChallengesClockAndCount)
{
    auto session = std::make_unique<taxi_drive_session>();
    // All five clocks are set together, whichever challenge is active, and no two are alike.
    taxi_challenge_branch branch{};
    branch.flag.clock = 101;
    branch.ball.clock = 202;
    branch.ball.popped = 7;
    branch.drift_clock = 303;
    branch.turn_clock = 404;
    branch.bound.clock = 505;
    branch.warning_palette = 1;
    // The Drift's count comes from the motion state in the session, while the Ball's comes from
    // the branch.
    session->drive_context.motion.spins = 12;
    session->car.drivetrain.flags = 0x20;
    // The 17 must arrive as the city fade cap and the final 1 as the scenery flag.
    const taxi_scene_texture_state textures{1, 2, 17, 0, 0, 1};
    // A shown value of -1 means no HUD layer; in those rows clock and count must stay 0 although
    // the branch holds values for other challenges.
    const struct {
        int32_t challenge, shown, clock, count;
    } rows[] = {
        {TAXI_DRIVE_NO_CHALLENGE, -1, 0, 0}, {TAXI_DRIVE_JUMP, -1, 0, 0},   {TAXI_DRIVE_FLAG, 1, 101, 0},
        {TAXI_DRIVE_BALL, 2, 202, 7},        {TAXI_DRIVE_DRIFT, 3, 303, 12}, {TAXI_DRIVE_TURN, 4, 404, 0},
        {TAXI_DRIVE_BOUND, 5, 505, 0},
    };
    for (const auto &r : rows) {
        session->options.challenge = r.challenge;
        taxi_challenge_hud_view v{};
        // Set by the caller before the call and not derived from the session, so it has to
        // survive.
        v.text_setting = 1;
        ASSERT_EQ(taxi_drive_present_challenge_hud(&v, session.get(), &branch, &textures, "/k/bin/k", nullptr), 0);
        EXPECT_EQ(v.text_setting, 1);
        EXPECT_EQ(v.challenge, r.shown) << r.challenge;
        EXPECT_EQ(v.clock, r.clock) << r.challenge;
        EXPECT_EQ(v.count, r.count) << r.challenge;
        EXPECT_EQ(v.vehicle_flags, 0x20);
        EXPECT_EQ(v.warning_palette, 1);
        EXPECT_EQ(v.city_fade_cap, 17);
        EXPECT_EQ(v.scenery, 1);
        EXPECT_EQ(v.scene_palette, session->scene_palette);
    }
    taxi_challenge_hud_view v{};
    // A missing branch or view is refused with -1.
    EXPECT_EQ(taxi_drive_present_challenge_hud(&v, session.get(), nullptr, &textures, nullptr, nullptr), -1);
    EXPECT_EQ(taxi_drive_present_challenge_hud(nullptr, session.get(), &branch, &textures, nullptr, nullptr), -1);
}

// The result layer takes the run's end, the failure sequence and each
// challenge's own value; the program's audio query and compositions stay.
TEST(ChallengePresent, TakesTheRunsEndAndEachChallengesResultValue)
{
    auto session = std::make_unique<taxi_drive_session>();
    // Stands for the save data; the view must point at this very block.
    uint8_t block[512] = {};
    taxi_challenge_branch branch{};
    branch.block = block;
    branch.slot = 1;
    branch.ended = 1;
    branch.success = 0;
    branch.failure_record.started = 1;
    // The failure values differ from each other, so a swapped pair of fields would be noticed.
    branch.failure_record.delay = 37;
    branch.failure_record.choice = 1;
    branch.failed_channel = 3;
    branch.flag.clock = 101;
    branch.ball.clock = 202;
    branch.drift_clock = 303;
    branch.turn_clock = 404;
    branch.bound.clock = 505;
    session->drive_context.motion.spins = 12;
    // The jump distance lives inside the drive context, not in the branch. Copying the record's
    // bytes to the member's offset fills it without a typed access to that storage.
    taxi_jump_record jump{};
    jump.distance = 0x1234;
    std::memcpy(reinterpret_cast<uint8_t *>(&session->drive_context) + offsetof(taxi_drive_context, jump), &jump,
                sizeof jump);
    const taxi_scene_texture_state textures{1, 2, 17, 0, 0, 1};
    // Unlike the HUD view, the result view passes the challenge number on unchanged, also for the
    // Jump and for no challenge. The mode is 0 only without a challenge. The value is a clock for
    // Flag, Ball, Turn and Bound, the spins for the Drift and the distance for the Jump.
    const struct {
        int32_t challenge;
        uint8_t mode;
        int32_t value;
    } rows[] = {
        {TAXI_DRIVE_NO_CHALLENGE, 0, 0}, {TAXI_DRIVE_JUMP, 1, 0x1234}, {TAXI_DRIVE_FLAG, 1, 101},
        {TAXI_DRIVE_BALL, 1, 202},       {TAXI_DRIVE_DRIFT, 1, 12},    {TAXI_DRIVE_TURN, 1, 404},
        {TAXI_DRIVE_BOUND, 1, 505},
    };
    // Only its address matters: it is a recognisable pointer for the two user fields.
    int user = 0;
    auto busy = [](void *, int32_t, int32_t) { return 1; };
    for (const auto &r : rows) {
        session->options.challenge = r.challenge;
        // A new view for each row, so nothing left from the previous challenge can satisfy the
        // checks; the caller's audio and composition fields are set again each time.
        taxi_challenge_result_view v{};
        v.audio_running = 1;
        v.channel_busy = busy;
        v.audio_user = &user;
        v.compose.user = &user;
        ASSERT_EQ(taxi_drive_present_challenge_result(&v, session.get(), &branch, &textures), 0);
        EXPECT_EQ(v.challenge_mode, r.mode) << r.challenge;
        EXPECT_EQ(v.challenge, r.challenge);
        EXPECT_EQ(v.value, r.value) << r.challenge;
        EXPECT_EQ(v.ended, 1);
        EXPECT_EQ(v.success, 0);
        EXPECT_EQ(v.failure_started, 1);
        EXPECT_EQ(v.failure_delay, 37);
        EXPECT_EQ(v.failure_choice, 1);
        EXPECT_EQ(v.failed_channel, 3);
        EXPECT_EQ(v.save_block, block);
        // The branch's slot selects the profile, here the second if slots count from 0.
        EXPECT_EQ(v.profile_slot, 1u);
        EXPECT_EQ(v.city_fade_cap, 17);
        EXPECT_EQ(v.scenery, 1);
        EXPECT_EQ(v.audio_running, 1);
        EXPECT_NE(v.channel_busy, nullptr);
        EXPECT_EQ(v.compose.user, &user);
    }
    taxi_challenge_result_view v{};
    EXPECT_EQ(taxi_drive_present_challenge_result(&v, session.get(), nullptr, &textures), -1);
    EXPECT_EQ(taxi_drive_present_challenge_result(nullptr, session.get(), &branch, &textures), -1);
}
