#include <gtest/gtest.h>

#include <vector>

#include "sim/vehicle/vehicle_body.h"

TEST(VehicleBody, DampLosesAnEighthAndSnapsToRest)
{
    struct damp_case {
        int32_t in, out;
    };
    const std::vector<damp_case> cases = {
        {9362, 0},        // 9,362 - 1,170 = 8,192: inside the rest band
        {9363, 8193},
        {-9363, -8193},
        {640796, 560697}, // the impact yaw kick after one tick
        {INT32_MIN, INT32_MIN - INT32_MIN / 8},
    };
    for (const damp_case &c : cases)
        EXPECT_EQ(taxi_vehicle_damp(c.in), c.out) << c.in;
}

TEST(VehicleBody, GravityStep)
{
    taxi_vehicle_vertical r{};
    r.y = 1000;
    // 46,209 / 60 = 770 per tick; 770 x 256 / 245,760 = 0.8 truncates to 0.
    taxi_vehicle_vertical_step(&r, 1);
    EXPECT_EQ(r.vertical_speed, 770);
    EXPECT_EQ(r.y, 1000);
    taxi_vehicle_vertical_step(&r, 1);
    EXPECT_EQ(r.vertical_speed, 1540);
    EXPECT_EQ(r.y, 999);

    taxi_vehicle_vertical big{};
    big.y = 1000;
    taxi_vehicle_vertical_step(&big, 4); // 184,836 / 60 = 3,080; 4 x 3,080 x 256 / 245,760 = 12
    EXPECT_EQ(big.vertical_speed, 3080);
    EXPECT_EQ(big.y, 988);
}

TEST(VehicleBody, ContactDecay)
{
    taxi_vehicle_vertical air{};
    air.speed = 4096;
    air.reserved[0] = 1000;
    air.reserved[1] = -1000;
    air.reserved_word = 77;
    taxi_vehicle_contact_decay(&air);
    EXPECT_EQ(air.speed, 3993);         // no ground found: the speed decays too
    EXPECT_EQ(air.reserved[0], 974);    // 3,993,000 >> 12
    EXPECT_EQ(air.reserved[1], -975);   // an arithmetic shift rounds down
    EXPECT_EQ(air.reserved_word, 0);

    taxi_vehicle_vertical ground{};
    ground.state = TAXI_BODY_GROUNDED;
    ground.speed = 4096;
    ground.reserved[0] = 1000;
    taxi_vehicle_contact_decay(&ground);
    EXPECT_EQ(ground.speed, 4096);
    EXPECT_EQ(ground.reserved[0], 979); // 4,014,000 >> 12
}

TEST(VehicleBody, CameraStartHeading)
{
    // A heading of 1,024 in an ordinary drive looks back: 3,072 << 12; a
    // challenge keeps it, fraction bits included.
    EXPECT_EQ(taxi_camera_start_heading((1024 << 12) | 0x123, 0), 3072 << 12);
    EXPECT_EQ(taxi_camera_start_heading((1024 << 12) | 0x123, 0x80), (1024 << 12) | 0x123);
    EXPECT_EQ(taxi_camera_start_heading(1024 << 12, 0xA0), 3072 << 12); // -96 is no challenge
    EXPECT_EQ(taxi_camera_start_heading(1024 << 12, 0x9F), 1024 << 12);
}
