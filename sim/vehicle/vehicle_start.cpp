/*
 * Fills a vehicle and drive context by byte offset from a decoded template, the raw vehicle block
 * and a start marker. The full start works on zeroed locals: it decodes the block, places a body
 * over the ground, writes the drivetrain and motion fields, stores the body and start values, and
 * runs the reset last. The caller's structures are assigned only once nothing can fail any more.
 * The challenge start wraps this and adds its number to the context.
 */
#include "sim/vehicle/vehicle_start.h"

#include <cstring>

#include "common/le.h"
#include "common/wrap.h"
#include "sim/vehicle/vehicle_config.h"

namespace {

// The offsets used with this view must match the layout of taxi_vehicle; the compiler does not
// check them.
uint8_t *bytes_of(taxi_vehicle *v) { return reinterpret_cast<uint8_t *>(v); }

void put_i32(uint8_t *p, size_t at, int32_t v) { taxi_le_put_i32(p + at, v); }
void put_u16(uint8_t *p, size_t at, uint16_t v) { taxi_le_put_u16(p + at, v); }
// Copies `size` bytes of the block at `from` to the vehicle at `to`.
void from_block(uint8_t *v, size_t to, const uint8_t *block, size_t from, size_t size)
{
    // The bytes move unconverted and without a bounds check. The block offsets used are in range
    // because the decode rejects blocks shorter than 584 bytes.
    std::memcpy(v + to, block + from, size);
}

} // namespace

int taxi_spawn_place(taxi_vehicle_body *body, const taxi_spawn_marker *marker, uint8_t rule_byte,
                     taxi_world_query_fn ground, const void *world)
{
    (void)rule_byte; // the placement is the same for every kind of drive
    // The heading limit also keeps the shift below in range: 4,095 << 12 is 16,773,120.
    if (!body || !marker || !ground || marker->heading > 4095)
        return -1;
    // The query may write contact bytes before it fails, so it gets those of a copy and the
    // caller's body stays as it was on -1.
    taxi_vehicle_body b = *body;
    int32_t height = 0;
    int placed = taxi_ground_under(ground, world, marker->x, marker->z, &height, b.contact_bytes);
    if (placed < 0)
        return -1;
    // Without ground only the position and contact height are kept; the headings and angles below
    // are still set.
    if (placed == 1) {
        // With ground at 1,000 the body stands at y 1,064, while the contact height stays 1,000.
        b.position = {marker->x, taxi_wrap_add(height, 64), marker->z};
        b.contact_height = height;
    }
    // Adds 12 fraction bits: marker heading 1,024 becomes 4,194,304.
    b.heading = static_cast<int32_t>(marker->heading) << 12;
    b.travel_heading = b.heading;
    b.pitch = 0;
    b.roll = 0;
    *body = b;
    return placed;
}

int taxi_vehicle_reset(taxi_vehicle *vehicle, uint8_t rule_byte)
{
    if (!vehicle)
        return -1;
    uint8_t *v = bytes_of(vehicle);
    std::memset(v + 264, 0, 4); // pitch, roll
    put_i32(v, 276, 0);         // yaw accumulator
    put_i32(v, 284, 1);         // gripping
    put_u16(v, 292, 0);         // slide counter
    v[294] = 5;                 // on the ground, heading dynamics active
    v[295] = 0x10;
    put_i32(v, 324, 4096);      // speed factor
    put_i32(v, 328, TAXI_BOOST_NONE); // boost factor copy
    // Read, changed and stored back, so that the speed divisor and look-back distance set by the
    // full start survive.
    taxi_vehicle_start_values start = taxi_vehicle_start_values_of(vehicle);
    start.camera_pitch = 0;
    // Reads the travel heading out of the vehicle, so the body must be stored before the reset
    // runs.
    start.camera_heading = taxi_camera_start_heading(taxi_vehicle_body_of(vehicle).travel_heading, rule_byte);
    start.camera_mode = 2; // the follow mode
    taxi_vehicle_start_values_store(vehicle, &start);
    return 0;
}

int taxi_simulation_start(taxi_vehicle *vehicle, taxi_drive_context *context, const uint8_t *block,
                          size_t block_size, const taxi_spawn_marker *marker, uint8_t rule_byte,
                          taxi_world_query_fn ground, const void *world)
{
    if (!vehicle || !context)
        return -1;
    taxi_vehicle_template t;
    // Also settles the size of the block, which the copies below read directly.
    if (taxi_vehicle_config_decode(&t, block, block_size) != 0)
        return -1;

    taxi_vehicle work;
    taxi_drive_context ctx;
    // Offsets that nothing below writes stay 0 instead of holding stack contents.
    std::memset(&work, 0, sizeof work);
    std::memset(&ctx, 0, sizeof ctx);
    uint8_t *v = bytes_of(&work);

    taxi_vehicle_body body;
    // A zeroed body is what puts the vehicle at the origin when there is no ground.
    std::memset(&body, 0, sizeof body);
    int placed = taxi_spawn_place(&body, marker, rule_byte, ground, world);
    if (placed < 0)
        return -1;

    // Drivetrain.
    v[0] = t.flags;
    v[1] = 0x10;
    put_i32(v, 4, static_cast<int32_t>(t.top_gear));
    std::memcpy(v + 8, t.gear_ratios, sizeof t.gear_ratios);
    from_block(v, 36, block, TAXI_VCFG_REVERSE_RATIO, 4);
    put_i32(v, 40, t.final_drive);
    from_block(v, 45, block, TAXI_VCFG_TARGET_GEAR, 1);
    from_block(v, 46, block, TAXI_VCFG_SHIFT_TIMER, 2);
    // One copy serves two adjacent i16 fields: block 132 and 134 land at vehicle 48 and 50.
    from_block(v, 48, block, TAXI_VCFG_IDLE_RPM, 4);      // idle and maximum engine speed
    from_block(v, 52, block, TAXI_VCFG_UPSHIFT_RPM, 2);
    from_block(v, 54, block, TAXI_VCFG_DOWNSHIFT_RPM, 4); // downshift and current engine speed
    from_block(v, 60, block, TAXI_VCFG_START_SPEED, 4);
    from_block(v, 64, block, TAXI_VCFG_START_DRIVE_SPEED, 4);
    put_i32(v, 68, t.tyre1_circumference);
    put_i32(v, 72, t.tyre2_circumference);
    put_i32(v, 76, -1);
    from_block(v, 80, block, TAXI_VCFG_START_STEERING, 2);
    from_block(v, 108, block, TAXI_VCFG_EFFICIENCY, 4);
    put_i32(v, 112, t.drag_a);
    from_block(v, 116, block, TAXI_VCFG_ROLLING, 4);
    from_block(v, 120, block, TAXI_VCFG_START_LATERAL, 4);
    from_block(v, 124, block, TAXI_VCFG_EXTRA_ACCEL, 4);
    put_i32(v, 128, t.drag_b);
    from_block(v, 132, block, TAXI_VCFG_MASS, 4);
    put_i32(v, 136, t.tyre1_radius);
    put_i32(v, 140, t.tyre2_radius);
    from_block(v, 148, block, TAXI_VCFG_START_LAST_ACCEL, 4);
    from_block(v, 152, block, TAXI_VCFG_START_DECEL, 4);
    from_block(v, 160, block, TAXI_VCFG_REVERSE_TIMER, 1);
    std::memcpy(v + 164, t.torque_curve, sizeof t.torque_curve);
    from_block(v, 228, block, TAXI_VCFG_TORQUE_SCALE, 4);
    from_block(v, 232, block, TAXI_VCFG_ENGINE_FRICTION, 4);
    put_i32(v, 236, TAXI_BOOST_NONE);
    from_block(v, 240, block, TAXI_VCFG_BRAKE_A, 4);
    from_block(v, 244, block, TAXI_VCFG_BRAKE_B, 4);
    from_block(v, 248, block, TAXI_VCFG_BRAKE_TIMER, 1);

    // Motion record.
    std::memcpy(v + 252, &body.position, 12);
    put_i32(v, 268, body.heading);
    put_i32(v, 272, body.travel_heading);
    // The motion record holds its own copies of the lateral acceleration, speed and deceleration
    // already written at 120, 60 and 152; change both together.
    from_block(v, 280, block, TAXI_VCFG_START_LATERAL, 4);
    from_block(v, 288, block, TAXI_VCFG_START_SPEED, 4);
    put_i32(v, 332, t.wheelbase);
    from_block(v, 352, block, TAXI_VCFG_START_DECEL, 4);
    put_i32(v, 356, t.grip_longitudinal);
    put_i32(v, 360, t.grip_lateral);
    // Taken from the template's flags, so bit 5 is clear here too: block byte 0x24 gives 0x04.
    v[368] = v[0];
    from_block(v, 372, block, TAXI_VCFG_STEERING_RATE, 2);

    // Body.
    body.boost = TAXI_BOOST_NONE;
    body.state = TAXI_BODY_GROUNDED;
    body.spring.stiffness = TAXI_BODY_SPRING_STIFFNESS;
    body.spring.damping = TAXI_BODY_SPRING_DAMPING;
    std::memcpy(&body.speed, block + TAXI_VCFG_START_SPEED, 4);
    body.material = 0xFFFF;
    taxi_vehicle_body_store(&work, &body);
    taxi_vehicle_start_values start = taxi_vehicle_start_values_of(&work);
    start.speed_divisor = t.speed_divisor;
    start.look_back_distance = 512;
    taxi_vehicle_start_values_store(&work, &start);
    taxi_vehicle_reset(&work, rule_byte);

    // Context byte 45 stays 0 here; the challenge start fills it afterwards.
    reinterpret_cast<uint8_t *>(&ctx)[44] = rule_byte;

    *vehicle = work;
    *context = ctx;
    return placed;
}

int taxi_simulation_start_challenge(taxi_vehicle *vehicle, taxi_drive_context *context, const uint8_t *block,
                                    size_t block_size, const taxi_spawn_marker *marker, uint8_t rule_byte,
                                    uint8_t challenge, taxi_world_query_fn ground, const void *world)
{
    if (!vehicle || !context || !taxi_rule_challenge(rule_byte) || challenge >= 9)
        return -1;
    // The inner start also writes its outputs when it returns 0, so it runs on copies to leave the
    // caller's structures alone in that case.
    taxi_vehicle work = *vehicle;
    taxi_drive_context ctx = *context;
    int placed = taxi_simulation_start(&work, &ctx, block, block_size, marker, rule_byte, ground, world);
    if (placed != 1)
        return placed;
    // Must follow the inner start, which replaces the whole context and would clear this byte.
    reinterpret_cast<uint8_t *>(&ctx)[45] = challenge;
    *vehicle = work;
    *context = ctx;
    return 1;
}
