/*
 * Checks how a traffic level byte sets density and spacing, and what the two reset calls write.
 * Both reset tests first fill memory with a recognisable byte (0x33 or 0xCD), so a write outside
 * the expected fields shows up as a changed byte. The actor reset staggers timers and fills in
 * sizes, and the scene reset gives the same timers and sizes plus the sprite copy table. Refused
 * calls must return -1 and leave that fill in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_scene.h"

TEST(TrafficActor, DensityAndSpacingByLevel)
{
    const int density[9] = {5, 11, 17, 22, 27, 33, 39, 44, 50};
    const int spacing[9] = {28, 26, 24, 22, 20, 18, 16, 14, 12};
    for (int level = 0; level < 9; ++level) {
        // Low digits 0 and 15 are the two ends of a level's sixteen byte values: level 2 covers 32
        // to 47, and both ends must give 17 and 24.
        for (int low = 0; low < 16; low += 15) {
            EXPECT_EQ(taxi_traffic_density(static_cast<uint8_t>(level * 16 + low)), density[level]) << level;
            EXPECT_EQ(taxi_traffic_spacing(static_cast<uint8_t>(level * 16 + low)), spacing[level]) << level;
        }
    }
    // Level bytes from 144 up count as level 8.
    EXPECT_EQ(taxi_traffic_density(160), 50);
    EXPECT_EQ(taxi_traffic_spacing(255), 12);
}

TEST(TrafficActor, ResetSetsOnlyTheTimersAndMissingSizes)
{
    std::vector<taxi_traffic_actor> actors(TAXI_TRAFFIC_ACTORS);
    std::memset(actors.data(), 0x33, actors.size() * sizeof actors[0]);
    const std::vector<taxi_traffic_actor> before = actors;
    uint32_t sizes[3] = {0, 1234, 0};
    ASSERT_EQ(taxi_traffic_actors_reinitialize(actors.data(), actors.size(), 5, sizes), 0);
    for (size_t i = 0; i < actors.size(); ++i) {
        taxi_traffic_actor expected = before[i];
        // The first five timers become 180, 360, 540, 720 and 900; later actors, though within the
        // capacity, keep their 0x33 bytes.
        if (i < 5)
            expected.timer = static_cast<int32_t>(180 * (i + 1));
        EXPECT_EQ(std::memcmp(&actors[i], &expected, sizeof expected), 0) << i;
    }
    // A size of 0 counts as not set and gets its default.
    EXPECT_EQ(sizes[0], 583680u);
    EXPECT_EQ(sizes[1], 1234u) << "a size already set is kept";
    EXPECT_EQ(sizes[2], 440524u);

    // A count of 0 still resets actor 0.
    actors = before;
    ASSERT_EQ(taxi_traffic_actors_reinitialize(actors.data(), 1, 0, sizes), 0);
    EXPECT_EQ(actors[0].timer, 180);
    EXPECT_EQ(actors[1].timer, before[1].timer);

    actors = before;
    uint32_t kept[3] = {0, 0, 0};
    EXPECT_EQ(taxi_traffic_actors_reinitialize(actors.data(), 4, 5, kept), -1) << "capacity below the count";
    EXPECT_EQ(taxi_traffic_actors_reinitialize(actors.data(), 0, 0, kept), -1) << "no room for actor 0";
    // 180 x 11,930,465 = 2,147,483,700, just above the int32_t maximum of 2,147,483,647. The
    // capacity of SIZE_MAX rules out the capacity check as the reason for the refusal, which has
    // to come before any write because the vector is far smaller.
    EXPECT_EQ(taxi_traffic_actors_reinitialize(actors.data(), SIZE_MAX, 11930465, kept), -1) << "180 x n overflows";
    EXPECT_EQ(taxi_traffic_actors_reinitialize(nullptr, 50, 5, kept), -1);
    EXPECT_EQ(taxi_traffic_actors_reinitialize(actors.data(), 50, 5, nullptr), -1);
    EXPECT_EQ(kept[0], 0u);
    EXPECT_EQ(std::memcmp(actors.data(), before.data(), actors.size() * sizeof actors[0]), 0);
}

TEST(TrafficActor, SceneResetFillsTheSpriteCopyTable)
{
    std::vector<taxi_traffic_actor> actors(TAXI_TRAFFIC_ACTORS);
    uint32_t sizes[3] = {};
    std::vector<taxi_traffic_sprite_copy> table(TAXI_TRAFFIC_SPRITE_COPIES);
    std::memset(table.data(), 0xCD, table.size() * sizeof table[0]);
    ASSERT_EQ(taxi_traffic_scene_reinitialize(actors.data(), actors.size(), 50, sizes, table.data()), 0);
    EXPECT_EQ(actors[49].timer, 9000);
    EXPECT_EQ(sizes[1], 656896u);
    struct row {
        int entry;
        uint32_t package;
    };
    // Entries run in groups of eight, 0x4000 apart within a group, and each group starts 0x20208
    // after the previous one. The rows take both ends of the first group, the start of the second
    // and the end of the third.
    for (const row &r : std::vector<row>{{0, 0x08232110}, {7, 0x08232110 + 7 * 0x4000}, {8, 0x08252318},
                                         {23, 0x08272520 + 7 * 0x4000}}) {
        const taxi_traffic_sprite_copy &e = table[r.entry];
        EXPECT_EQ(e.video_a, 0x06074080u) << r.entry;
        EXPECT_EQ(e.package_a, r.package - 0x2000) << r.entry;
        EXPECT_EQ(e.video_b, 0x06074080u) << r.entry;
        EXPECT_EQ(e.package_b, r.package) << r.entry;
        EXPECT_EQ(e.kept_a[0], 0xCD) << r.entry;
        EXPECT_EQ(e.kept_b[3], 0xCD) << r.entry;
    }
    std::memset(table.data(), 0xCD, table.size() * sizeof table[0]);
    EXPECT_EQ(taxi_traffic_scene_reinitialize(actors.data(), 10, 50, sizes, table.data()), -1);
    EXPECT_EQ(taxi_traffic_scene_reinitialize(actors.data(), 50, 5, sizes, nullptr), -1);
    EXPECT_EQ(table[0].video_a, 0xCDCDCDCDu) << "nothing written on refusal";
}
