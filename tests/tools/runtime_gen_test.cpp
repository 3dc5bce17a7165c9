#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/le.h"
#include "sim/vehicle/vehicle_config.h"
#include "tools/assetgen/runtime_gen.h"

// The generated vehicle blocks must give a car that the drivetrain can run:
// every torque-curve sample inside the curve, automatic shifts that do not
// hunt, nothing it divides by zero, and a top speed that air drag reaches
// well before the top gear's rev limit does.

TEST(RuntimeGen, TablesFollowTheirFormulas)
{
    const runtime_gen_tables t = runtime_gen_default();
    EXPECT_EQ(t.sine[0], 0);
    EXPECT_EQ(t.sine[1024], 4096);
    EXPECT_EQ(t.sine[3072], -4096);
    EXPECT_EQ(t.sine[512], 2896);
    EXPECT_EQ(t.cosine[0], 4096);
    EXPECT_EQ(t.cosine[1024], 0);
    EXPECT_EQ(t.cosine[2048], -4096);
    for (int a = 0; a < 4096; ++a)
        EXPECT_EQ(t.cosine[a], t.sine[(a + 1024) % 4096]) << a;
    EXPECT_EQ(t.arctan[0], 0);
    EXPECT_EQ(t.arctan[256], 512);
    for (int k = 1; k <= 256; ++k)
        EXPECT_GE(t.arctan[k], t.arctan[k - 1]);
    for (int c = 1; c <= 4096; ++c)
        EXPECT_EQ(t.normal_angles[4096 + c], -t.normal_angles[4096 - c]) << c;
    EXPECT_EQ(t.normal_angles[4096], 0);
    EXPECT_EQ(t.normal_angles[8192], 1024);

    const std::vector<uint8_t> bytes = runtime_gen_bytes(t);
    ASSERT_EQ(bytes.size(), 34504u);
    EXPECT_EQ(std::memcmp(bytes.data(), "QVR1", 4), 0);
    EXPECT_EQ(taxi_le_i16(bytes.data() + 4 + 2 * 1024), 4096);
    EXPECT_EQ(taxi_le_i16(bytes.data() + 8196), 4096);
    EXPECT_EQ(taxi_le_i16(bytes.data() + 16388 + 2 * 8192), 1024);
    EXPECT_EQ(taxi_le_i16(bytes.data() + 32774 + 2 * 256), 512);
    EXPECT_EQ(std::memcmp(bytes.data() + 33288 + 584, t.vehicles[1].data(), 584), 0);
    const std::array<uint8_t, 16> marker = runtime_gen_spawn_marker(-7, 9, 0xF00D);
    EXPECT_EQ(taxi_le_i32(marker.data() + 4), -7);
    EXPECT_EQ(taxi_le_i32(marker.data() + 8), 9);
    EXPECT_EQ(taxi_le_u16(marker.data() + 12), 0xF00D);
}

TEST(RuntimeGen, VehicleBlocksDrive)
{
    for (int bank = 0; bank < 2; ++bank) {
        const std::array<uint8_t, 584> b = runtime_gen_vehicle_block(bank);
        taxi_vehicle_template t;
        ASSERT_EQ(taxi_vehicle_config_decode(&t, b.data(), b.size()), 0) << bank;
        const uint8_t *p = b.data();
        const int32_t idle = taxi_le_i16(p + 132), max_rpm = taxi_le_i16(p + 134);
        const int32_t up = taxi_le_i16(p + 136), down = taxi_le_i16(p + 138);
        const int32_t mass = taxi_le_i32(p + 248), efficiency = taxi_le_i32(p + 56);
        const uint32_t top = taxi_le_u32(p + 8);

        EXPECT_LT((p[0] >> 2) & 3, 2) << "driven wheels present";
        EXPECT_LT(max_rpm, 15000);
        EXPECT_GE(up, 1000);
        EXPECT_LE(up, 15999);
        EXPECT_LT(up, max_rpm);
        EXPECT_LT(idle, down);
        EXPECT_NE(mass, 0);
        EXPECT_LT(mass, 50000) << "the weight (mass x 40,181) stays in 32 bits";
        EXPECT_NE(taxi_le_i32(p + 40), 0) << "reverse ratio";
        EXPECT_NE(t.final_drive, 0);
        EXPECT_NE(t.tyre1_radius, 0);
        EXPECT_NE(t.tyre2_radius, 0);
        EXPECT_NE(t.tyre1_circumference, 0);
        EXPECT_NE(t.tyre2_circumference, 0);
        ASSERT_GE(top, 1u);
        ASSERT_LE(top, 7u);
        // After an upshift the engine stays above the downshift speed.
        for (uint32_t g = 1; g < top; ++g) {
            ASSERT_NE(t.gear_ratios[g - 1], 0);
            EXPECT_GT(int64_t{up} * t.gear_ratios[g] / t.gear_ratios[g - 1], down) << "gear " << g;
        }
        // First gear samples the segment of the upshift speed across its
        // whole rev range: positive from idle to the rev limit.
        const int k = (up - 1000) / 1000;
        for (int32_t rpm = idle; rpm <= max_rpm; rpm += 100) {
            int32_t frac = ((rpm - 1000 * k) << 12) / 1000;
            int32_t v = t.torque_curve[k] + (((t.torque_curve[k + 1] - t.torque_curve[k]) * frac) >> 12);
            EXPECT_GT(v, 0) << "first gear at " << rpm;
        }

        // Top gear: the rev limit's speed against the speed where the drive
        // force at peak torque (at the lowest torque scale, 3,584) meets
        // rolling resistance and drag, both in 1/4096 m/s.
        const int64_t overall = (int64_t{t.gear_ratios[top - 1]} * t.final_drive) >> 12;
        const int64_t limit = ((int64_t{max_rpm} * 4096) / overall) * t.tyre2_circumference / 60;
        int32_t peak = 0;
        for (int32_t v : t.torque_curve)
            peak = std::max(peak, v);
        const int64_t force = ((((int64_t{peak} * 3584) >> 12) * overall) / t.tyre2_radius * efficiency) >> 12;
        const int64_t weight = (int64_t{mass} * 40181) >> 12;
        const int64_t rolling = (weight * ((int64_t{taxi_le_i32(p + 128)} * 4915) >> 12)) >> 12;
        const int64_t drag_k = (int64_t{t.drag_a} * t.drag_b) >> 12;
        int64_t kmh = 0;
        while (force > rolling + (kmh * kmh * drag_k / 21 >> 12))
            ++kmh;
        const int64_t top_speed = kmh * 1138;
        EXPECT_GT(kmh, 120) << bank;
        EXPECT_LT(top_speed * 5, limit * 4) << bank << ": drag, not the rev limit, sets the top speed";
        EXPECT_LT(top_speed, 426749 / 2) << bank << ": far below the steering response's limit";
        // Braking: the force survives the 20-bit sign extension, and the
        // energy at top speed leaves room for the << 8 of the brake step.
        const int32_t base = taxi_le_i32(p + 348) + taxi_le_i32(p + 352);
        EXPECT_GT(base, 0);
        EXPECT_LT(base, 1 << 19);
        const int64_t s = top_speed >> 4;
        const int64_t energy = ((mass / 2) * s / 256) * s / 256;
        EXPECT_LT(energy, int64_t{1} << 23);
        // Stops from 100 km/h within two to six seconds of full braking.
        const int64_t e100 = ((mass / 2) * (113800 >> 4) / 256) * (113800 >> 4) / 256;
        EXPECT_GT(e100, 2 * base * 2);
        EXPECT_LT(e100, 2 * base * 6);
    }
}
