#pragma once

#include <cstddef>
#include <cstdint>

// The 584-byte vehicle block of the runtime file (little-endian) and the
// vehicle template decoded from it. Tyre circumferences and radii are in
// 1/4096 m, tyre widths in millimetres, rims in inches, engine speeds in rpm.

enum {
    TAXI_VEHICLE_CONFIG_SIZE = 584,
    TAXI_VEHICLE_TEMPLATE_SIZE = 184,
    TAXI_VEHICLE_GEARS = 7,
    TAXI_VEHICLE_TORQUE_POINTS = 16, // 0, 1,000, ..., 15,000 rpm
};

// Byte offsets of the block's fields.
enum {
    TAXI_VCFG_FLAGS = 0,             // byte; bits 2-3 choose the divisor tyre (0 second, 1 first; bit 3 set: no divisor)
    TAXI_VCFG_TORQUE_SCALE = 4,      // i32, 4.12
    TAXI_VCFG_TOP_GEAR = 8,          // u32, 1..7; also the divisor's gear
    TAXI_VCFG_GEAR_RATIOS = 12,      // 7 x i32, gears 1 to 7
    TAXI_VCFG_REVERSE_RATIO = 40,    // i32
    TAXI_VCFG_FINAL_DRIVE = 44,      // i32
    TAXI_VCFG_TARGET_GEAR = 49,      // byte, initial target gear
    TAXI_VCFG_SHIFT_TIMER = 50,      // i16, initial shift timer
    TAXI_VCFG_ENGINE_FRICTION = 52,  // i32
    TAXI_VCFG_EFFICIENCY = 56,       // i32
    TAXI_VCFG_TORQUE_CURVE = 60,     // 16 x i32
    TAXI_VCFG_DRAG_A = 124,          // i32, drag coefficient A
    TAXI_VCFG_ROLLING = 128,         // i32, rolling resistance
    TAXI_VCFG_IDLE_RPM = 132,        // i16
    TAXI_VCFG_MAX_RPM = 134,         // i16
    TAXI_VCFG_UPSHIFT_RPM = 136,     // i16
    TAXI_VCFG_DOWNSHIFT_RPM = 138,   // i16
    TAXI_VCFG_START_RPM = 140,       // i16, initial engine speed
    TAXI_VCFG_PACKED_142 = 142,      // read by the packed start
    TAXI_VCFG_START_DECEL = 144,     // i32, initial smoothed deceleration
    TAXI_VCFG_START_LATERAL = 148,   // i32, initial lateral acceleration
    TAXI_VCFG_START_SPEED = 152,     // i32
    TAXI_VCFG_SPEED_DIVISOR = 156,   // i32; 0 = computed
    TAXI_VCFG_EXTRA_ACCEL = 172,     // i32
    TAXI_VCFG_START_DRIVE_SPEED = 188, // i32, initial drivetrain speed
    TAXI_VCFG_GRIP_LONGITUDINAL = 196, // i32
    TAXI_VCFG_GRIP_LATERAL = 200,    // i32
    TAXI_VCFG_START_STEERING = 204,  // i16
    TAXI_VCFG_STEERING_RATE = 206,   // u16
    TAXI_VCFG_PACKED_208 = 208,      // read by the packed start
    TAXI_VCFG_DRAG_FACTOR_1 = 216,   // i32
    TAXI_VCFG_DRAG_FACTOR_2 = 220,   // i32
    TAXI_VCFG_WHEELBASE = 232,       // i32
    TAXI_VCFG_MASS = 248,            // i32
    TAXI_VCFG_TYRE1_WIDTH = 256,     // i32, mm
    TAXI_VCFG_TYRE1_ASPECT = 260,    // i32, percent
    TAXI_VCFG_TYRE1_RIM = 264,       // i32, inches
    TAXI_VCFG_TYRE2_WIDTH = 276,
    TAXI_VCFG_TYRE2_ASPECT = 280,
    TAXI_VCFG_TYRE2_RIM = 284,
    TAXI_VCFG_BRAKE_A = 348,         // i32
    TAXI_VCFG_BRAKE_B = 352,         // i32
    TAXI_VCFG_TEMPLATE_4 = 420,      // 8 bytes, copied to template 4..11
    TAXI_VCFG_TEMPLATE_20 = 428,     // i32
    TAXI_VCFG_TEMPLATE_24 = 436,     // i32
    TAXI_VCFG_TEMPLATE_28 = 452,     // i32
    TAXI_VCFG_CAMERA_BASE = 468,     // i32, copied to template 12
    TAXI_VCFG_TEMPLATE_16 = 484,     // i32
    TAXI_VCFG_START_LAST_ACCEL = 500, // i32
    TAXI_VCFG_PEAK_RPM_FALLBACK = 504, // i32, engine speed of peak torque when torque point 0 is negative
    TAXI_VCFG_BRAKE_TIMER = 509,     // byte
    TAXI_VCFG_REVERSE_TIMER = 510,   // byte
};

// The vehicle block as stored in the runtime file and table.
struct taxi_vehicle_config {
    uint8_t bytes[TAXI_VEHICLE_CONFIG_SIZE];
};
static_assert(sizeof(taxi_vehicle_config) == TAXI_VEHICLE_CONFIG_SIZE);

// The decoded vehicle template (184 bytes).
struct taxi_vehicle_template {
    uint8_t flags;               // block flag byte with bit 5 cleared
    uint8_t pad[3];
    uint8_t block_420[8];        // block 420..427
    int32_t camera_base;         // block 468
    int32_t block_484;
    int32_t block_428;
    int32_t block_436;
    int32_t block_452;
    uint32_t top_gear;           // block 8
    int32_t gear_ratios[TAXI_VEHICLE_GEARS];
    int32_t final_drive;
    int32_t torque_curve[TAXI_VEHICLE_TORQUE_POINTS];
    int16_t idle_rpm;
    int16_t max_rpm;
    int32_t speed_divisor;
    int32_t drag_a;              // block 124
    int32_t drag_b;              // derived from the two drag factors
    int32_t wheelbase;
    int32_t grip_longitudinal;
    int32_t grip_lateral;
    int32_t tyre1_circumference; // 1/4096 m
    int32_t tyre1_radius;        // 1/4096 m
    int32_t tyre2_circumference;
    int32_t tyre2_radius;
    int32_t peak_torque_rpm;
    int32_t one;                 // always 1
};
static_assert(sizeof(taxi_vehicle_template) == TAXI_VEHICLE_TEMPLATE_SIZE);
static_assert(offsetof(taxi_vehicle_template, block_420) == 4);
static_assert(offsetof(taxi_vehicle_template, camera_base) == 12);
static_assert(offsetof(taxi_vehicle_template, block_484) == 16);
static_assert(offsetof(taxi_vehicle_template, block_428) == 20);
static_assert(offsetof(taxi_vehicle_template, block_436) == 24);
static_assert(offsetof(taxi_vehicle_template, block_452) == 28);
static_assert(offsetof(taxi_vehicle_template, top_gear) == 32);
static_assert(offsetof(taxi_vehicle_template, gear_ratios) == 36);
static_assert(offsetof(taxi_vehicle_template, final_drive) == 64);
static_assert(offsetof(taxi_vehicle_template, torque_curve) == 68);
static_assert(offsetof(taxi_vehicle_template, idle_rpm) == 132);
static_assert(offsetof(taxi_vehicle_template, max_rpm) == 134);
static_assert(offsetof(taxi_vehicle_template, speed_divisor) == 136);
static_assert(offsetof(taxi_vehicle_template, drag_a) == 140);
static_assert(offsetof(taxi_vehicle_template, drag_b) == 144);
static_assert(offsetof(taxi_vehicle_template, wheelbase) == 148);
static_assert(offsetof(taxi_vehicle_template, grip_longitudinal) == 152);
static_assert(offsetof(taxi_vehicle_template, grip_lateral) == 156);
static_assert(offsetof(taxi_vehicle_template, tyre1_circumference) == 160);
static_assert(offsetof(taxi_vehicle_template, tyre1_radius) == 164);
static_assert(offsetof(taxi_vehicle_template, tyre2_circumference) == 168);
static_assert(offsetof(taxi_vehicle_template, tyre2_radius) == 172);
static_assert(offsetof(taxi_vehicle_template, peak_torque_rpm) == 176);
static_assert(offsetof(taxi_vehicle_template, one) == 180);

// Decodes a block into a template. 0, or -1 (the template is then not to be
// used) for a null argument, a block size below 584, or a speed divisor that
// cannot be formed (top gear outside 1..7, a zero ratio product, or the one
// overflowing division).
int taxi_vehicle_config_decode(taxi_vehicle_template *out, const uint8_t *block, size_t block_size);

// The speed divisor rule alone: the override when not 0; otherwise the gear
// must lie in 1..7; flag bit 3 set gives 0; else r = (final drive x ratio of
// the gear) >> 16 must not be 0, and the divisor is
// ((max rpm x circumference) / 60 x 256) / r with the first tyre's
// circumference when flag bits 2-3 are 1, the second's when they are 0.
// Writes *out and returns 0, or returns -1 with out untouched.
int taxi_vehicle_speed_divisor(int32_t override_divisor, uint8_t flags, uint32_t gear, const int32_t *ratios,
                               int32_t final_drive, int32_t max_rpm, int32_t tyre1_circumference,
                               int32_t tyre2_circumference, int32_t *out);
