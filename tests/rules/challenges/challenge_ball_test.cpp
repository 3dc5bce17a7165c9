#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "rules/challenges/challenge_ball.h"

// Balloon pops, pushes, motion and decay.

namespace {

// An 8.8 sine and cosine table of 4,096 steps.
struct trig {
    std::vector<int32_t> sine, cosine;
    trig()
    {
        for (int i = 0; i < 4096; ++i) {
            sine.push_back(static_cast<int32_t>(std::lround(256 * std::sin(i * 2 * M_PI / 4096))));
            cosine.push_back(static_cast<int32_t>(std::lround(256 * std::cos(i * 2 * M_PI / 4096))));
        }
    }
};

struct field {
    taxi_challenge_ball_state state{};
    taxi_customer balls[20] = {};
    uint8_t success = 0, ended = 0;
    taxi_challenge_ball_events events{};
    trig t;
    field()
    {
        taxi_challenge_ball_begin(&state);
        for (int i = 0; i < 20; ++i) {
            balls[i].flags = 1;
            balls[i].x = 100000 + 40000 * i; // far apart: no pushes unless moved
            balls[i].z = 0;
        }
    }
    int step(int32_t x, int32_t z, int32_t ticks = 1, uint8_t hold = 0)
    {
        taxi_challenge_step_input in{};
        in.ticks = ticks;
        in.sound = 1;
        in.hold = hold;
        in.course[0] = x;
        in.course[1] = z;
        return taxi_challenge_ball_step(&state, balls, &in, {&success, &ended}, &events, t.sine.data(),
                                        t.cosine.data(), taxi_integer_root);
    }
};

TEST(ChallengeBall, IntegerRoot)
{
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {4294967295u, 65535}, {655359999, 25599}};
    for (const auto &c : cases)
        EXPECT_EQ(taxi_integer_root(c[0]), c[1]) << c[0];
}

TEST(ChallengeBall, ImpulseAngles)
{
    const int32_t cases[][3] = {// dz, dx, angle
                                {100, 0, 5},     {0, 0, 512},     {0, 100, 1019}, {-100, 0, 2043},
                                {-100, -100, 2560}, {100, -100, 3584}, {1, 1, 512}};
    for (const auto &c : cases)
        EXPECT_EQ(taxi_challenge_ball_impulse_angle(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(ChallengeBall, PopsPushesAndTheMask)
{
    field f;
    // Balloon 1 100 units beyond balloon 0 on z, balloon 2 on its position,
    // balloon 3 25,599 away, balloon 4 60,000 away (beyond a 32-bit sum).
    f.balls[0].x = 0;
    f.balls[1].x = 0;
    f.balls[1].z = 100;
    f.balls[2].x = 0;
    f.balls[3].x = 25599;
    f.balls[4].x = 60000;
    f.balls[4].z = 5;
    f.balls[2].flags = 0; // inactive: not pushed, not popped
    ASSERT_EQ(f.step(-767, -667), 0); // 767 from balloon 0 on x, 767 from balloon 1 on z
    EXPECT_EQ(f.events.popped_mask, 1u | 2u); // balloons 0 and 1 are both within reach
    EXPECT_EQ(f.events.pop_sounds, 2u);
    EXPECT_EQ(f.state.popped, 2);
    EXPECT_EQ(taxi_ball_popping(&f.balls[0]), 1);
    EXPECT_EQ(taxi_ball_pop_timer(&f.balls[0]), 15);
    EXPECT_EQ(taxi_ball_pop_reload(&f.balls[0]), 15);
    // Balloon 3: w = 25,599 gives speed 0 (both pops). Balloon 4 is out of range.
    EXPECT_EQ(f.state.velocity[3].vx, 0);
    EXPECT_EQ(f.state.velocity[3].vz, 0);
    EXPECT_EQ(f.state.velocity[4].vx, 0);
    EXPECT_EQ(f.state.velocity[2].vx, 0);
    EXPECT_EQ(f.state.clock, 2699);
}

TEST(ChallengeBall, PushFromAPopAndDecay)
{
    field f;
    f.balls[0].x = 0;
    f.balls[1].x = 0;
    f.balls[1].z = 100;
    f.balls[1].flags = 1;
    // Pop balloon 0 alone (balloon 1 kept out of reach by being popping).
    taxi_ball_popping(&f.balls[1]) = 1;
    ASSERT_EQ(taxi_challenge_ball_impulse(&f.state, f.balls, 0, f.t.sine.data(), f.t.cosine.data(),
                                          taxi_integer_root), 0);
    EXPECT_EQ(f.state.velocity[1].vx, 0); // popping balloons are not pushed
    taxi_ball_popping(&f.balls[1]) = 0;
    ASSERT_EQ(taxi_challenge_ball_impulse(&f.state, f.balls, 0, f.t.sine.data(), f.t.cosine.data(),
                                          taxi_integer_root), 0);
    // Direction 5, speed 2,550.
    EXPECT_EQ(f.state.velocity[1].vx, (f.t.sine[5] * 2550) >> 8);
    EXPECT_EQ(f.state.velocity[1].vz, (f.t.cosine[5] * 2550) >> 8);

    // Motion and decay: x += v / 60 (toward zero), then |v| shrinks by 32 x ticks.
    taxi_customer b{};
    f.state.velocity[7] = {100, 0, -61};
    ASSERT_EQ(taxi_challenge_ball_motion_step(&f.state, &b, 7, 0, 4), 0);
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(b.z, -1);
    EXPECT_EQ(f.state.velocity[7].vx, 0); // not -28
    EXPECT_EQ(f.state.velocity[7].vz, 0);
    f.state.velocity[7] = {-100, 0, 1000};
    ASSERT_EQ(taxi_challenge_ball_motion_step(&f.state, &b, 7, 0, 1), 0);
    EXPECT_EQ(f.state.velocity[7].vx, -68);
    EXPECT_EQ(f.state.velocity[7].vz, 968);
    EXPECT_EQ(taxi_challenge_ball_motion_step(&f.state, &b, 20, 0, 1), -1);
}

TEST(ChallengeBall, TwentiethPopSucceedsAndHoldFreezes)
{
    field f;
    for (int i = 0; i < 19; ++i)
        f.balls[i].flags = 2;
    f.state.popped = 19;
    f.balls[19].x = 0;
    f.balls[0].flags = 1; // a live balloon near the last one would be pushed by an impulse
    f.balls[0].x = 1000;
    f.balls[0].z = 0;
    taxi_ball_popping(&f.balls[0]) = 0;
    // Hold: nothing moves, nothing pops, the clock stands.
    ASSERT_EQ(f.step(0, 0, 1, 1), 0);
    EXPECT_EQ(f.events.popped_mask, 0u);
    EXPECT_EQ(f.state.clock, 2700);
    f.state.popped = 19;
    f.balls[0].x = 100000;
    ASSERT_EQ(f.step(0, 0), 0);
    EXPECT_EQ(f.events.popped_mask, 1u << 19);
    EXPECT_EQ(f.events.all_popped, 1);
    EXPECT_EQ(f.success, 1);
    EXPECT_EQ(f.ended, 1);
    EXPECT_EQ(f.state.velocity[0].vx, 0);
    ASSERT_EQ(f.step(0, 0), 0); // success set: the clock no longer runs
    EXPECT_EQ(f.state.clock, 2699);
}

TEST(ChallengeBall, WarningAndTimeOut)
{
    field f;
    f.state.clock = 601;
    ASSERT_EQ(f.step(0, 0, 2), 0);
    EXPECT_EQ(f.events.warning, 1);
    EXPECT_EQ(f.events.warning_voice, 1);
    ASSERT_EQ(f.step(0, 0, 600), 0);
    EXPECT_EQ(f.ended, 1);
    EXPECT_EQ(f.success, 0);
    EXPECT_EQ(f.state.clock, 0);
    taxi_challenge_step_input in{};
    in.paused = 1;
    ASSERT_EQ(taxi_challenge_ball_step(&f.state, f.balls, &in, {&f.success, &f.ended}, &f.events, f.t.sine.data(),
                                       f.t.cosine.data(), taxi_integer_root),
              0);
    EXPECT_EQ(f.events.paused, 1);
    EXPECT_EQ(taxi_challenge_ball_step(&f.state, f.balls, nullptr, {&f.success, &f.ended}, &f.events,
                                       f.t.sine.data(), f.t.cosine.data(), taxi_integer_root),
              -1);
}

} // namespace
