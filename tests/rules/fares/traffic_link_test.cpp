/*
 * Fills a fare link from a passenger scene and checks by byte offset that its pointers land inside
 * that same object, then checks that a null scene and a scene without records are refused with -1.
 */
#include <gtest/gtest.h>

#include <memory>

#include "rules/fares/traffic_link.h"

// The traffic's fare link points into the live passenger scene.

TEST(TrafficLink, PointsAtTheSceneAndItsFareSession)
{
    auto scene = std::make_unique<taxi_passenger_scene>();
    taxi_traffic_fare_link link{};
    ASSERT_EQ(taxi_passenger_scene_traffic_link(scene.get(), &link), 0);
    const uint8_t *base = reinterpret_cast<const uint8_t *>(scene.get());
    auto at = [&](const void *p) { return static_cast<const uint8_t *>(p) - base; };
    EXPECT_EQ(at(link.random), 8044);
    // The sums are a base in the scene plus a field's offset from it: 6824 + 38 puts trip_active
    // at byte 6862.
    EXPECT_EQ(at(link.trip_active), 6824 + 38);
    EXPECT_EQ(at(link.combo), 6824 + 47);
    EXPECT_EQ(at(link.tip_dollars), 6824 + 1080);
    EXPECT_EQ(at(link.tip_cents), 6824 + 1084);
    EXPECT_EQ(at(link.trip_voice), 6824 + 40);
    EXPECT_EQ(at(link.pickup_voice), 6784 + 25);
    EXPECT_EQ(taxi_passenger_scene_traffic_link(nullptr, &link), -1);
    taxi_traffic_scene traffic{};
    taxi_traffic_actor actor{};
    taxi_vehicle vehicle{};
    EXPECT_EQ(taxi_traffic_game_update(&actor, 1, &traffic, &vehicle, nullptr), -1);
    EXPECT_EQ(taxi_traffic_game_update(&actor, 1, &traffic, &vehicle, scene.get()), -1) << "a scene without records";
}
