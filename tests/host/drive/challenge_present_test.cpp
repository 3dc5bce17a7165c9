#include "host/drive/challenge_present.h"

#include <gtest/gtest.h>

#include <memory>

// Each challenge shows its own clock, and the Ball and the Drift their
// counts; the Jump and an ordinary drive have no HUD layer.
TEST(ChallengePresent, TakesTheActiveChallengesClockAndCount)
{
    auto session = std::make_unique<taxi_drive_session>();
    taxi_challenge_branch branch{};
    branch.flag.clock = 101;
    branch.ball.clock = 202;
    branch.ball.popped = 7;
    branch.drift_clock = 303;
    branch.turn_clock = 404;
    branch.bound.clock = 505;
    branch.warning_palette = 1;
    session->drive_context.motion.spins = 12;
    session->car.drivetrain.flags = 0x20;
    const taxi_scene_texture_state textures{1, 2, 17, 0, 0, 1};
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
    EXPECT_EQ(taxi_drive_present_challenge_hud(&v, session.get(), nullptr, &textures, nullptr, nullptr), -1);
    EXPECT_EQ(taxi_drive_present_challenge_hud(nullptr, session.get(), &branch, &textures, nullptr, nullptr), -1);
}
