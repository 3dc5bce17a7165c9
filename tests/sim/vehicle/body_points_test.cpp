/*
 * Compares a body at rest at the origin with one moved and given a quarter turn, to show that the
 * points turn and shift with the body while the throw directions only turn.
 */
#include <gtest/gtest.h>

#include "sim/vehicle/body_points.h"
#include "tests/sim/drive_fixture.h"

namespace {

void expect_point(const taxi_point &p, int32_t x, int32_t y, int32_t z, const char *what)
{
    EXPECT_EQ(p.x, x) << what;
    EXPECT_EQ(p.y, y) << what;
    EXPECT_EQ(p.z, z) << what;
}

} // namespace

TEST(BodyPoints, TurnWithTheBody)
{
    taxi_body_point_set rest;
    const taxi_point origin = {0, 0, 0};
    ASSERT_EQ(taxi_body_points(&rest, &origin, 0, 0, 0, 0, drive_fixture_runtime()->trig), 1);
    expect_point(rest.position[0], -179, 256, -358, "rear left, high");
    expect_point(rest.position[5], 0, 64, 358, "front");
    expect_point(rest.direction[2], -256, 256, -3072, "left wheel's throw");

    // Heading 512 + 512 (a quarter turn, the car facing -x): the rear lies
    // along +x, the left side along -z.
    taxi_body_point_set s;
    const taxi_point at = {1000, 50, 2000};
    ASSERT_EQ(taxi_body_points(&s, &at, 0, 0, 512 << 12, 512 << 12, drive_fixture_runtime()->trig), 1);
    // The quarter turn takes (x, z) to (-z, x), so the rest offset (-179, -358) becomes (358,
    // -179) before the position is added.
    expect_point(s.position[0], 1000 + 358, 50 + 256, 2000 - 179, "turned rear left");
    // No position is added to a direction.
    expect_point(s.direction[0], 2048, 256, -768, "turned throw");
    EXPECT_EQ(taxi_body_points(nullptr, &at, 0, 0, 0, 0, drive_fixture_runtime()->trig), -1);
    EXPECT_EQ(taxi_body_points(&s, &at, 0, 0, 0, 0, nullptr), -1);
}
