/*
 * Builds the vehicle, context and one tick of controls that driving tests start from. The start
 * decodes the bank's block into a template, then reads the values it does not take from the
 * template straight out of the same bytes. It fills the drivetrain first and the motion second,
 * because the motion copies lateral, speed, deceleration and flags from it. The start clears the
 * whole vehicle, so a divisor has to be zeroed after it, not before.
 */
#include "tests/sim/vehicle_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/le.h"
#include "sim/vehicle/vehicle_config.h"
#include "tests/sim/drive_fixture.h"

const taxi_runtime_asset *vehicle_fixture_tables() { return drive_fixture_runtime(); }

void vehicle_fixture_start(taxi_vehicle *vehicle, taxi_drive_context *context, int bank, taxi_point position,
                           uint16_t heading)
{
    // The bank indexes the vehicle table as it stands, so the caller must pass one that the table
    // holds.
    const uint8_t *block = vehicle_fixture_tables()->vehicles[bank].bytes;
    taxi_vehicle_template t;
    // A failed assertion returns from this function only, and the calling test runs on. Both
    // output records are still untouched then, because they are cleared after this check.
    ASSERT_EQ(taxi_vehicle_config_decode(&t, block, TAXI_VEHICLE_CONFIG_SIZE), 0);
    // Clearing first means that a field not assigned below starts at zero rather than at what an
    // earlier use left there.
    std::memset(vehicle, 0, sizeof *vehicle);
    std::memset(context, 0, sizeof *context);

    taxi_drivetrain &d = vehicle->drivetrain;
    d.flags = t.flags;
    d.state = TAXI_STATE_GROUND;
    d.top_gear = static_cast<int32_t>(t.top_gear);
    for (int g = 0; g < 7; ++g)
        d.gear_ratio[g] = t.gear_ratios[g];
    d.reverse_ratio = taxi_le_i32(block + TAXI_VCFG_REVERSE_RATIO);
    d.final_drive = t.final_drive;
    // This value and the reverse and brake timers are single bytes in the block; a 16-bit read
    // would take in the neighbouring byte.
    d.target_gear = block[TAXI_VCFG_TARGET_GEAR];
    d.shift_timer = taxi_le_i16(block + TAXI_VCFG_SHIFT_TIMER);
    d.idle_rpm = taxi_le_i16(block + TAXI_VCFG_IDLE_RPM);
    d.max_rpm = taxi_le_i16(block + TAXI_VCFG_MAX_RPM);
    d.upshift_rpm = taxi_le_i16(block + TAXI_VCFG_UPSHIFT_RPM);
    d.downshift_rpm = taxi_le_i16(block + TAXI_VCFG_DOWNSHIFT_RPM);
    d.rpm = taxi_le_i16(block + TAXI_VCFG_START_RPM);
    d.speed = taxi_le_i32(block + TAXI_VCFG_START_SPEED);
    d.free_speed = taxi_le_i32(block + TAXI_VCFG_START_DRIVE_SPEED);
    d.tyre1_circumference = t.tyre1_circumference;
    d.tyre2_circumference = t.tyre2_circumference;
    d.rpm_floor = -1;
    d.steering = taxi_le_i16(block + TAXI_VCFG_START_STEERING);
    d.efficiency = taxi_le_i32(block + TAXI_VCFG_EFFICIENCY);
    d.drag_a = t.drag_a;
    d.rolling = taxi_le_i32(block + TAXI_VCFG_ROLLING);
    d.lateral = taxi_le_i32(block + TAXI_VCFG_START_LATERAL);
    d.extra_acceleration = taxi_le_i32(block + TAXI_VCFG_EXTRA_ACCEL);
    d.drag_b = t.drag_b;
    d.mass = taxi_le_i32(block + TAXI_VCFG_MASS);
    d.tyre1_radius = t.tyre1_radius;
    d.tyre2_radius = t.tyre2_radius;
    d.last_acceleration = taxi_le_i32(block + TAXI_VCFG_START_LAST_ACCEL);
    d.deceleration = taxi_le_i32(block + TAXI_VCFG_START_DECEL);
    d.reverse_timer = block[TAXI_VCFG_REVERSE_TIMER];
    for (int k = 0; k < 16; ++k)
        d.torque[k] = t.torque_curve[k];
    d.torque_scale = taxi_le_i32(block + TAXI_VCFG_TORQUE_SCALE);
    d.friction = taxi_le_i32(block + TAXI_VCFG_ENGINE_FRICTION);
    d.boost_factor = TAXI_BOOST_NONE;
    d.brake_a = taxi_le_i32(block + TAXI_VCFG_BRAKE_A);
    d.brake_b = taxi_le_i32(block + TAXI_VCFG_BRAKE_B);
    d.brake_timer = block[TAXI_VCFG_BRAKE_TIMER];

    taxi_vehicle_motion &m = vehicle->motion;
    m.position = position;
    // The shift adds 12 fraction bits: a quarter turn, 1,024, becomes 4,194,304. Even the largest
    // argument, 65,535, gives 268,431,360 and fits in 32 bits.
    m.heading = int32_t{heading} << 12;
    // Equal headings start the vehicle with no angle between where it faces and where it travels.
    m.travel_heading = m.heading;
    m.lateral = d.lateral;
    m.grip = 1;
    m.speed = d.speed;
    m.contact = TAXI_MOTION_GROUND | TAXI_MOTION_DYNAMICS;
    m.state = TAXI_STATE_GROUND;
    m.speed_factor = 4096;
    m.boost_factor = TAXI_BOOST_NONE;
    m.wheelbase = t.wheelbase;
    m.deceleration = d.deceleration;
    m.grip_longitudinal = t.grip_longitudinal;
    m.grip_lateral = t.grip_lateral;
    m.flags = d.flags;
    m.steering_rate = taxi_le_u16(block + TAXI_VCFG_STEERING_RATE);
}

void vehicle_fixture_input(taxi_driver_input *input, taxi_drive_command *command,
                           const vehicle_fixture_controls &controls)
{
    std::memset(input, 0, sizeof *input);
    std::memset(command, 0, sizeof *command);
    input->accelerate = controls.accelerate;
    input->brake = controls.brake;
    input->drive = controls.drive;
    input->reverse = controls.reverse;
    input->gear_sounds = controls.gear_sounds;
    input->delta = 1;
    input->ticks = 1;
    // Left and right reach the vehicle only as bits here, while drive, reverse and gear sounds
    // exist only in the input record. Accelerate and brake are set in both, and the two must
    // agree.
    command->bits = static_cast<uint8_t>((controls.left ? TAXI_COMMAND_LEFT : 0) |
                                         (controls.right ? TAXI_COMMAND_RIGHT : 0) |
                                         (controls.accelerate ? TAXI_COMMAND_ACCELERATE : 0) |
                                         (controls.brake ? TAXI_COMMAND_BRAKE : 0));
}

void vehicle_fixture_zero_divisor(taxi_drivetrain *drivetrain, int field)
{
    if (field == 1)
        drivetrain->mass = 0;
    if (field == 2)
        drivetrain->tyre2_radius = 0;
    if (field == 3)
        drivetrain->tyre2_circumference = 0;
}
