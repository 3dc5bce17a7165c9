/*
 * Turns a raw vehicle configuration block into a ready vehicle template. Plain fields are read
 * first, then the values derived from them: tyre sizes, the speed divisor, a drag term and the
 * engine speed of peak torque. Both public functions return 0 on success and -1 on failure, and
 * the arithmetic wraps at 32 bits.
 */
#include "sim/vehicle/vehicle_config.h"

#include <climits>
#include <cstring>

#include "common/le.h"
#include "common/wrap.h"

namespace {

int32_t field_i32(const uint8_t *block, int offset) { return taxi_le_i32(block + offset); }
int16_t field_i16(const uint8_t *block, int offset) { return taxi_le_i16(block + offset); }

struct tyre {
    int32_t circumference; // 1/4096 m
    int32_t radius;        // 1/4096 m
};

// Diameter in millimetres from the rim (104,030 / 4,096 = 25.4 mm per inch)
// and twice the sidewall; all products 32-bit.
tyre tyre_size(int32_t width, int32_t aspect, int32_t rim)
{
    // Width 205, aspect 55, rim 16: 406 + 2 * 112 = 630 mm, giving a circumference of 8106 (1.98
    // m) and a radius of 1290 (0.31 m).
    int32_t d = taxi_wrap_add(taxi_asr(taxi_wrap_mul(rim, 104030), 12),
                              taxi_wrap_mul(2, taxi_div_trunc(taxi_wrap_mul(width, aspect), 100)));
    return {taxi_div_trunc(taxi_wrap_mul(d, 12867), 1000), taxi_div_trunc(taxi_wrap_mul(d, 4096), 2000)};
}

} // namespace

int taxi_vehicle_speed_divisor(int32_t override_divisor, uint8_t flags, uint32_t gear, const int32_t *ratios,
                               int32_t final_drive, int32_t max_rpm, int32_t tyre1_circumference,
                               int32_t tyre2_circumference, int32_t *out)
{
    if (!out)
        return -1;
    // A non-zero override wins before the gear and ratios are checked, so it succeeds even with
    // gear 0 or null ratios.
    if (override_divisor != 0) {
        *out = override_divisor;
        return 0;
    }
    if (gear < 1 || gear > TAXI_VEHICLE_GEARS || !ratios)
        return -1;
    unsigned tyre_choice = (flags >> 2) & 3u;
    if (tyre_choice & 2u) {
        // Bit 3: this vehicle has no computed divisor.
        *out = 0;
        return 0;
    }
    // Two 4.12 factors shifted by 16 leave 8 fraction bits, which the 256 in the dividend cancels.
    // Final drive 16384 and ratio 4096 give 1024; with 6000 rpm and circumference 8106 the result
    // is 202650, about 178 km/h.
    int32_t r = taxi_asr(taxi_wrap_mul(final_drive, ratios[gear - 1]), 16);
    if (r == 0)
        return -1;
    int32_t circumference = tyre_choice == 1 ? tyre1_circumference : tyre2_circumference;
    int32_t v = taxi_wrap_mul(taxi_div_trunc(taxi_wrap_mul(max_rpm, circumference), 60), 256);
    // INT32_MIN / -1 overflows, which is undefined in C++, so that pair is refused.
    if (v == INT32_MIN && r == -1)
        return -1;
    *out = v / r;
    return 0;
}

int taxi_vehicle_config_decode(taxi_vehicle_template *out, const uint8_t *block, size_t block_size)
{
    if (!out || !block || block_size < TAXI_VEHICLE_CONFIG_SIZE)
        return -1;
    // Filled locally and copied out only at the end, so a failed decode leaves the caller's
    // template untouched.
    taxi_vehicle_template t;
    std::memset(&t, 0, sizeof t);

    t.flags = static_cast<uint8_t>(block[TAXI_VCFG_FLAGS] & ~0x20u);
    std::memcpy(t.block_420, block + TAXI_VCFG_TEMPLATE_4, sizeof t.block_420);
    t.camera_base = field_i32(block, TAXI_VCFG_CAMERA_BASE);
    t.block_484 = field_i32(block, TAXI_VCFG_TEMPLATE_16);
    t.block_428 = field_i32(block, TAXI_VCFG_TEMPLATE_20);
    t.block_436 = field_i32(block, TAXI_VCFG_TEMPLATE_24);
    t.block_452 = field_i32(block, TAXI_VCFG_TEMPLATE_28);
    t.top_gear = taxi_le_u32(block + TAXI_VCFG_TOP_GEAR);
    for (int g = 0; g < TAXI_VEHICLE_GEARS; ++g)
        t.gear_ratios[g] = field_i32(block, TAXI_VCFG_GEAR_RATIOS + 4 * g);
    t.final_drive = field_i32(block, TAXI_VCFG_FINAL_DRIVE);
    for (int k = 0; k < TAXI_VEHICLE_TORQUE_POINTS; ++k)
        t.torque_curve[k] = field_i32(block, TAXI_VCFG_TORQUE_CURVE + 4 * k);
    t.idle_rpm = field_i16(block, TAXI_VCFG_IDLE_RPM);
    t.max_rpm = field_i16(block, TAXI_VCFG_MAX_RPM);
    t.drag_a = field_i32(block, TAXI_VCFG_DRAG_A);
    t.wheelbase = field_i32(block, TAXI_VCFG_WHEELBASE);
    t.grip_longitudinal = field_i32(block, TAXI_VCFG_GRIP_LONGITUDINAL);
    t.grip_lateral = field_i32(block, TAXI_VCFG_GRIP_LATERAL);

    tyre first = tyre_size(field_i32(block, TAXI_VCFG_TYRE1_WIDTH), field_i32(block, TAXI_VCFG_TYRE1_ASPECT),
                           field_i32(block, TAXI_VCFG_TYRE1_RIM));
    tyre second = tyre_size(field_i32(block, TAXI_VCFG_TYRE2_WIDTH), field_i32(block, TAXI_VCFG_TYRE2_ASPECT),
                            field_i32(block, TAXI_VCFG_TYRE2_RIM));
    t.tyre1_circumference = first.circumference;
    t.tyre1_radius = first.radius;
    t.tyre2_circumference = second.circumference;
    t.tyre2_radius = second.radius;

    // Must follow the ratios, rpm and tyre sizes it reads. Top gear serves as the gear, so an
    // out-of-range one fails the whole decode unless the block overrides the divisor.
    if (taxi_vehicle_speed_divisor(field_i32(block, TAXI_VCFG_SPEED_DIVISOR), block[TAXI_VCFG_FLAGS], t.top_gear,
                                   t.gear_ratios, t.final_drive, t.max_rpm, t.tyre1_circumference,
                                   t.tyre2_circumference, &t.speed_divisor) != 0)
        return -1;

    int32_t factor_1 = field_i32(block, TAXI_VCFG_DRAG_FACTOR_1);
    int32_t factor_2 = field_i32(block, TAXI_VCFG_DRAG_FACTOR_2);
    // Both factors count in thousandths and the result is 4.12: 300 and 2000 give 600, then 2457,
    // or 0.6.
    t.drag_b = taxi_div_trunc(taxi_wrap_shl(taxi_div_trunc(taxi_wrap_mul(factor_1, factor_2), 1000), 12), 1000);

    // The last of equal maxima wins; a negative first point starts from the
    // block's fallback engine speed.
    int32_t best = t.torque_curve[0];
    int32_t rpm = 0;
    // Raising the start to 0 keeps negative points from winning; if all are negative, the fallback
    // speed stands.
    if (best < 0) {
        best = 0;
        rpm = field_i32(block, TAXI_VCFG_PEAK_RPM_FALLBACK);
    }
    for (int k = 1; k < TAXI_VEHICLE_TORQUE_POINTS; ++k) {
        // Points lie 1,000 rpm apart: a curve starting 100, 300, 300 and lower afterwards peaks at
        // 2000.
        if (t.torque_curve[k] >= best) {
            rpm = k * 1000;
            best = t.torque_curve[k];
        }
    }
    t.peak_torque_rpm = rpm;
    t.one = 1;

    *out = t;
    return 0;
}
