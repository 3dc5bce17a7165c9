#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "rules/fares/game_start.h"

// The start sequence's timeline, tick by tick.

namespace {

// (tick, bits) of every step that gave event bits, until the sequence ends.
std::vector<std::pair<int, uint32_t>> timeline(bool challenge, int sound)
{
    taxi_game_start s;
    if (challenge)
        taxi_game_start_begin_challenge(&s, 240);
    else
        taxi_game_start_begin_ordinary(&s, 240);
    std::vector<std::pair<int, uint32_t>> out;
    for (int tick = 1; s.active && tick < 2000; ++tick) {
        const uint32_t bits = challenge ? taxi_game_start_challenge_step(&s, 1, 240, 0, 0, sound)
                                        : taxi_game_start_step(&s, 1, 240, 0, 0, sound);
        if (bits)
            out.push_back({tick, bits});
    }
    return out;
}

} // namespace

TEST(GameStart, OrdinaryAndChallengeTimelines)
{
    // Zoom 128 ticks, banner 20 ticks to arrive, 45 to hold, twice, then the
    // growth from 64 at 9 a tick until it passes 575 (57 ticks).
    using events = std::vector<std::pair<int, uint32_t>>;
    EXPECT_EQ(timeline(false, 1), (events{{148, 0x01}, {193, 0x08}, {213, 0x02}, {258, 0x08}, {259, 0x04}, {315, 0x10}}));
    EXPECT_EQ(timeline(false, 0), (events{{193, 0x08}, {258, 0x08}, {315, 0x10}}));
    // Challenge: zoom out from 0x400 in 48 ticks, one banner, then the graphic.
    EXPECT_EQ(timeline(true, 1), (events{{68, 0x01}, {113, 0x08}, {114, 0x04}, {170, 0x10}}));
}

TEST(GameStart, BlockedStepsChangeNothing)
{
    taxi_game_start s;
    taxi_game_start_begin_ordinary(&s, 240);
    const taxi_game_start before = s;
    EXPECT_EQ(taxi_game_start_step(&s, 5, 240, 1, 0, 1), 0u);
    EXPECT_EQ(taxi_game_start_step(&s, 5, 240, 0, 2, 1), 0u);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
    taxi_game_start_step(&s, 1, 240, 0, 0, 1);
    EXPECT_EQ(s.spin, 32u);
    EXPECT_EQ(s.scales[0], 0x3000 - 64);
    EXPECT_EQ(s.scales[1], 4096) << "held at 1.0";
    taxi_game_start c;
    taxi_game_start_begin_challenge(&c, 240);
    int ticks = 0;
    while (!taxi_game_start_challenge_intro(&c, 1, 0, 0))
        ++ticks;
    EXPECT_EQ(ticks, 47);
    EXPECT_EQ(c.phase, 0);
    EXPECT_EQ(taxi_game_start_challenge_intro(&c, 1, 0, 0), 0);
}
