/*
 * Pins how a raw vehicle block becomes a taxi_vehicle_template and how its speed divisor is worked
 * out. The tests take generated block 0, overwrite chosen byte offsets, decode the result and
 * compare fields with integers worked out by hand. Truncation, shifts that round down and 32-bit
 * wrapping are part of those values, so reordering the arithmetic can break them. A refused decode
 * returns -1 and leaves the output as it was.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>

#include "common/le.h"
#include "sim/vehicle/vehicle_config.h"
#include "tools/assetgen/runtime_gen.h"

namespace {

using block = std::array<uint8_t, TAXI_VEHICLE_CONFIG_SIZE>;

// Takes and returns the block by value, so calls nest and the caller's base stays unchanged. The
// byte offset is unchecked: all four bytes must lie inside the block.
block with_i32(block b, int offset, int32_t v)
{
    taxi_le_put_i32(b.data() + offset, v);
    return b;
}

block with_u8(block b, int offset, uint8_t v)
{
    b[static_cast<size_t>(offset)] = v;
    return b;
}

} // namespace

TEST(VehicleConfig, DecodesTheGeneratedBlock)
{
    block b = runtime_gen_vehicle_block(0);
    // Slots the native start does not read, given distinct values to show
    // where they land.
    for (int i = 0; i < 8; ++i)
        b[420 + i] = static_cast<uint8_t>(0xA0 + i);
    b = with_i32(b, 428, 428);
    b = with_i32(b, 436, 436);
    b = with_i32(b, 452, 452);
    b = with_i32(b, 468, -768);
    b = with_i32(b, 484, 484);
    b = with_u8(b, 0, 0x21); // bit 5 is dropped; bit 0 stays
    // The generated car has equal grips; distinct ones show which is which.
    b = with_i32(b, 196, 5000);
    b = with_i32(b, 200, 6000);

    taxi_vehicle_template t;
    // The fill makes a field the decoder forgets show up as 0xEE bytes; the padding check below
    // passes only if the decoder clears those bytes too.
    std::memset(&t, 0xEE, sizeof t);
    ASSERT_EQ(taxi_vehicle_config_decode(&t, b.data(), b.size()), 0);
    EXPECT_EQ(t.flags, 0x01);
    EXPECT_EQ(t.pad[0] | t.pad[1] | t.pad[2], 0);
    EXPECT_EQ(t.block_420[0], 0xA0);
    EXPECT_EQ(t.block_420[7], 0xA7);
    EXPECT_EQ(t.camera_base, -768);
    EXPECT_EQ(t.block_484, 484);
    EXPECT_EQ(t.block_428, 428);
    EXPECT_EQ(t.block_436, 436);
    EXPECT_EQ(t.block_452, 452);
    // Gears count from 1, so top gear 5 uses gear_ratios[4] in the speed divisor checked below.
    EXPECT_EQ(t.top_gear, 5u);
    EXPECT_EQ(t.gear_ratios[0], 14336);
    EXPECT_EQ(t.gear_ratios[4], 3277);
    EXPECT_EQ(t.final_drive, 15155);
    EXPECT_EQ(t.torque_curve[5], 200);
    EXPECT_EQ(t.idle_rpm, 800);
    EXPECT_EQ(t.max_rpm, 6500);
    EXPECT_EQ(t.drag_a, 3600);
    EXPECT_EQ(t.drag_b, 4096); // ((1,000 x 1,000 / 1,000) << 12) / 1,000
    EXPECT_EQ(t.wheelbase, 2600);
    EXPECT_EQ(t.grip_longitudinal, 5000);
    EXPECT_EQ(t.grip_lateral, 6000);
    // 195/65 R15: d = 380 + 2 x 126 = 632 mm.
    EXPECT_EQ(t.tyre1_circumference, 8131);
    // The radius is formed from d, not from the circumference: 632 x 4,096 / 2,000 = 1,294 after
    // truncation, while 632 x 12,867 / 1,000 = 8,131.
    EXPECT_EQ(t.tyre1_radius, 1294);
    // 205/65 R15: d = 380 + 2 x 133 = 646 mm.
    EXPECT_EQ(t.tyre2_circumference, 8312);
    EXPECT_EQ(t.tyre2_radius, 1323);
    // r = (15,155 x 3,277) >> 16 = 757; v = (6,500 x 8,312 / 60) x 256 = 230,519,296.
    EXPECT_EQ(t.speed_divisor, 304516);
    EXPECT_EQ(t.peak_torque_rpm, 5000);
    EXPECT_EQ(t.one, 1);
}

TEST(VehicleConfig, SpeedDivisorAndPeakTorqueRules)
{
    const block base = runtime_gen_vehicle_block(0);
    // Offset 8 is the top gear, 28 the ratio of gear 5, 44 the final drive and 156 a divisor
    // override. The override wins even with gear 9, but the no-divisor settings still need a valid
    // gear. A ratio of 1 gives (15,155 x 1) >> 16 = 0, which cannot divide. A negative final drive
    // gives (-15,155 x 3,277) >> 16 = -758, not -757, since the shift rounds down.
    struct {
        const char *name;
        block b;
        int result;
        int32_t divisor;
    } cases[] = {
        {"override", with_i32(with_i32(base, 8, 9), 156, 5), 0, 5},
        {"first tyre (bits 2-3 = 1)", with_u8(base, 0, 0x04), 0, 8131 * 6500 / 60 * 256 / 757},
        {"no divisor (bits 2-3 = 2), ratios unchecked", with_i32(with_u8(base, 0, 0x08), 28, 0), 0, 0},
        {"no divisor (bits 2-3 = 3)", with_i32(with_u8(base, 0, 0x0C), 28, 0), 0, 0},
        {"no divisor, gear still checked", with_i32(with_u8(base, 0, 0x08), 8, 0), -1, 0},
        {"top gear 0", with_i32(base, 8, 0), -1, 0},
        {"top gear 8", with_i32(base, 8, 8), -1, 0},
        {"zero ratio product", with_i32(base, 28, 1), -1, 0},
        {"negative product", with_i32(base, 44, -15155), 0, 230519296 / -758},
    };
    for (const auto &c : cases) {
        taxi_vehicle_template t;
        std::memset(&t, 0x5A, sizeof t);
        taxi_vehicle_template before = t;
        ASSERT_EQ(taxi_vehicle_config_decode(&t, c.b.data(), c.b.size()), c.result) << c.name;
        if (c.result == 0)
            EXPECT_EQ(t.speed_divisor, c.divisor) << c.name;
        else
            EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0) << c.name << ": refused, template untouched";
    }

    // Equal maxima: the last wins. A negative first point starts from the
    // fallback engine speed.
    block equal = base;
    // The 16 curve points start at byte 60, four bytes each, and lie 1,000 rpm apart; points 1 and
    // 2 tie at 300, and point 2 gives 2,000.
    for (int k = 0; k < 16; ++k)
        equal = with_i32(equal, 60 + 4 * k, k == 1 || k == 2 ? 300 : 100);
    taxi_vehicle_template t;
    ASSERT_EQ(taxi_vehicle_config_decode(&t, equal.data(), equal.size()), 0);
    EXPECT_EQ(t.peak_torque_rpm, 2000);
    block negative = base;
    // The -1 points exceed the first point's -5 and still do not win, so the search starts from 0.
    // With all 16 negative the value at offset 504 stands; a 0 at point 15 equals the start and
    // wins as a tie, giving 15,000.
    for (int k = 0; k < 16; ++k)
        negative = with_i32(negative, 60 + 4 * k, k == 0 ? -5 : -1);
    negative = with_i32(negative, 504, 1234);
    ASSERT_EQ(taxi_vehicle_config_decode(&t, negative.data(), negative.size()), 0);
    EXPECT_EQ(t.peak_torque_rpm, 1234);
    negative = with_i32(negative, 60 + 4 * 15, 0);
    ASSERT_EQ(taxi_vehicle_config_decode(&t, negative.data(), negative.size()), 0);
    EXPECT_EQ(t.peak_torque_rpm, 15000);

    EXPECT_EQ(taxi_vehicle_config_decode(&t, base.data(), 583), -1);
    EXPECT_EQ(taxi_vehicle_config_decode(nullptr, base.data(), 584), -1);
    EXPECT_EQ(taxi_vehicle_config_decode(&t, nullptr, 584), -1);
}

TEST(VehicleConfig, TyreAndDragProductsWrapInThirtyTwoBits)
{
    // A 30,000-inch rim: 30,000 x 104,030 wraps to -1,174,067,296, >> 12 =
    // -286,638, so d = -286,638 + 252 = -286,386; d x 12,867 wraps again to
    // 610,038,634. Formed wide, the same tyre would give d = 762,190.
    block b = with_i32(runtime_gen_vehicle_block(0), 264, 30000);
    // Drag factors 100,000 and 100,000: the product wraps to 1,410,065,408,
    // / 1,000 = 1,410,065, << 12 wraps to 1,480,658,944, / 1,000 = 1,480,658.
    b = with_i32(with_i32(b, 216, 100000), 220, 100000);
    taxi_vehicle_template t;
    ASSERT_EQ(taxi_vehicle_config_decode(&t, b.data(), b.size()), 0);
    EXPECT_EQ(t.tyre1_circumference, 610038);
    EXPECT_EQ(t.tyre1_radius, -586518); // -1,173,037,056 / 2,000, truncated toward zero
    EXPECT_EQ(t.tyre2_circumference, 8312); // the other tyre is unaffected
    EXPECT_EQ(t.drag_b, 1480658);
    // -70,000 x 50,000 wraps to 794,967,296; / 1,000 << 12 wraps to
    // -1,038,782,464; / 1,000 truncates toward zero.
    b = with_i32(with_i32(b, 216, -70000), 220, 50000);
    ASSERT_EQ(taxi_vehicle_config_decode(&t, b.data(), b.size()), 0);
    EXPECT_EQ(t.drag_b, -1038782);
}

TEST(VehicleConfig, StandaloneDivisorRefusesTheOverflowingDivision)
{
    const int32_t ratios[7] = {1, 2, 3, 4, 5, 6, 7};
    int32_t out = 77;
    // (30,720 x 16,384 / 60) x 256 wraps to INT32_MIN; (-1 x 1) >> 16 = -1.
    EXPECT_EQ(taxi_vehicle_speed_divisor(0, 0, 1, ratios, -1, 30720, 0, 16384, &out), -1);
    // INT32_MIN / -1 does not fit in 32 bits and is undefined, so the call refuses before it
    // writes: the 77 stays.
    EXPECT_EQ(out, 77);
    // The same with the dividend one step away divides.
    EXPECT_EQ(taxi_vehicle_speed_divisor(0, 0, 1, ratios, -1, 30719, 0, 16384, &out), 0);
    EXPECT_EQ(out, -2147413504);
    // Bits 2-3 = 1 choose the first circumference, 8,000, over the second, 1. A final drive of
    // 65,536 cancels the shift by 16, so the product is gear 7's own ratio, 7.
    EXPECT_EQ(taxi_vehicle_speed_divisor(0, 0x04, 7, ratios, 65536, 6000, 8000, 1, &out), 0);
    EXPECT_EQ(out, 6000 * 8000 / 60 * 256 / 7);
    // A nonzero override, even a negative one, is returned as it is; gear 99 and the null ratio
    // table do not matter then.
    EXPECT_EQ(taxi_vehicle_speed_divisor(-3, 0, 99, nullptr, 0, 0, 0, 0, &out), 0);
    EXPECT_EQ(out, -3);
    EXPECT_EQ(taxi_vehicle_speed_divisor(0, 0, 1, nullptr, 1, 1, 1, 1, &out), -1);
    EXPECT_EQ(taxi_vehicle_speed_divisor(5, 0, 1, ratios, 1, 1, 1, 1, nullptr), -1);
}
