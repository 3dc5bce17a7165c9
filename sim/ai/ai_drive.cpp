/*
 * Drives a car along a closed path and moves it when it gets too far from a reference car.
 * taxi_ai_world_prepare copies the vehicle body into a drive state; taxi_ai_controller_step aims
 * at a path point ahead, sets the command bits and asks taxi_ai_reposition_query whether the car
 * must jump; the results then go back into the vehicle and the command. Angles use 4,096 units to
 * a turn, and headings carry 12 fraction bits below that. The step works on copies, so a failure
 * leaves the caller's state and counter unchanged.
 */
#include "sim/ai/ai_drive.h"

#include <cstring>

#include "common/wrap.h"
#include "sim/math/rotation.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

// The path parameter of a progress value: its 16-bit phase.
uint32_t parameter_of(int32_t progress, int32_t ahead)
{
    // The mask wraps a point past the end of the lap to its start: phase 0xFFF0 plus 0x20 gives
    // 0x0010.
    return taxi_u32(taxi_wrap_add(taxi_asr(progress, 8), ahead)) & 0xFFFFu;
}

// The heading (with its 12 fraction bits) that looks from (x, z) to a point.
int32_t heading_toward(int32_t x, int32_t z, const taxi_point &to)
{
    int32_t angle = taxi_ai_vector_angle(taxi_wrap_sub(to.x, x), taxi_wrap_sub(to.z, z));
    // Vector angles have +x at 0 and +z at 1024, while headings have +z at 0, hence the 1024.
    return taxi_wrap_shl(taxi_wrap_sub(angle, 1024), 12);
}

} // namespace

int32_t taxi_ai_vector_angle(int32_t dx, int32_t dz)
{
    // Magnitudes and the ratio are formed in 64 bits: in 32 bits lo << 16
    // wraps once a component reaches 32,768 units and the angle comes out
    // wrong. Below that the results are the same.
    int64_t a = dx < 0 ? -int64_t{dx} : int64_t{dx};
    int64_t b = dz < 0 ? -int64_t{dz} : int64_t{dz};
    // A zero component counts as 1, which keeps hi from being 0; a zero vector therefore yields
    // 512.
    if (a == 0)
        a = 1;
    if (b == 0)
        b = 1;
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const int32_t t = static_cast<int32_t>(((lo << 16) / hi) >> 7); // 0..512 as lo / hi runs 0..1
    // r is the angle from the x axis, 0..1024, and the signs then pick the quadrant: (-100, 50)
    // gives t = 256, r = 256 and the result 2048 - 256 = 1792.
    const int32_t r = a > b ? t : 1024 - t;
    if (dx >= 0)
        return dz >= 0 ? r : -r;
    return dz >= 0 ? 2048 - r : r + 2048;
}

int32_t taxi_ai_angle_difference(int32_t a, int32_t b) { return taxi_angle_difference(a, b); }

uint8_t taxi_ai_command_prefix(uint8_t command, int32_t speed, int32_t angle_error)
{
    // Keeps the upper four bits of the previous command. An error exactly at the dead zone limit
    // adds no steering bit.
    uint8_t bits = command & 0xF0u;
    if (speed < TAXI_AI_SPEED_LIMIT)
        bits |= TAXI_COMMAND_ACCELERATE;
    if (angle_error < -TAXI_AI_STEER_DEAD_ZONE)
        bits |= TAXI_COMMAND_RIGHT;
    else if (angle_error > TAXI_AI_STEER_DEAD_ZONE)
        bits |= TAXI_COMMAND_LEFT;
    return bits;
}

int taxi_ai_reposition_query(int32_t reference_progress, int32_t own_progress, uint32_t *counter,
                             uint32_t *parameter)
{
    if (!counter || !parameter)
        return -1;
    // The top 12 bits of each 16-bit phase: 4,096 steps to a lap.
    int32_t d = taxi_ai_angle_difference(taxi_asr(reference_progress, 12), taxi_asr(own_progress, 12));
    if (d >= -TAXI_AI_REPOSITION_RANGE && d <= TAXI_AI_REPOSITION_RANGE)
        return 0;
    // The counter's parity alternates between a spot ahead of the reference and one behind it; the
    // counter advances only when a jump is due.
    const bool odd = (*counter & 1u) != 0;
    *parameter = parameter_of(reference_progress, odd ? TAXI_AI_REPOSITION_STEP : -TAXI_AI_REPOSITION_STEP);
    *counter += 1;
    return 1;
}

int taxi_ai_controller_step(taxi_ai_drive_state *state, int32_t reference_progress, uint32_t *counter,
                            const taxi_ai_path *path)
{
    if (!state || !counter || !path || !path->points)
        return -1;
    taxi_ai_drive_state s = *state;
    uint32_t n = *counter;

    taxi_point target;
    if (taxi_ai_path_target(taxi_ai_path_points(path), path->count, parameter_of(s.progress, TAXI_AI_LOOK_AHEAD), &target) != 0)
        return -1;
    const int32_t wanted = taxi_wrap_sub(taxi_ai_vector_angle(taxi_wrap_sub(target.x, s.x), taxi_wrap_sub(target.z, s.z)),
                                         1024);
    const int32_t error = taxi_ai_angle_difference(taxi_asr(s.heading, 12), wanted);
    // Decided from the pose before a possible jump; the jump below changes x, z and both headings
    // but not this command.
    s.command = taxi_ai_command_prefix(s.command, s.speed, error);
    s.steering = 0;

    uint32_t restart = 0;
    const int moved = taxi_ai_reposition_query(reference_progress, s.progress, &n, &restart);
    if (moved == 1) {
        taxi_point at, ahead;
        if (taxi_ai_path_target(taxi_ai_path_points(path), path->count, restart, &at) != 0 ||
            taxi_ai_path_target(taxi_ai_path_points(path), path->count, (restart + TAXI_AI_LOOK_AHEAD) & 0xFFFFu, &ahead) != 0)
            return -1;
        s.x = at.x;
        s.z = at.z;
        s.heading = heading_toward(s.x, s.z, ahead);
        s.travel_heading = s.heading;
    }
    *state = s;
    *counter = n;
    return moved;
}

int taxi_ai_world_prepare(taxi_vehicle *vehicle, const taxi_vehicle *reference, taxi_drive_command *command,
                          uint32_t *counter, const taxi_ai_path *path)
{
    if (!vehicle || !reference || !command || !counter || !path)
        return -1;
    taxi_vehicle_body body = taxi_vehicle_body_of(vehicle);
    const int32_t reference_progress = taxi_i32(taxi_vehicle_body_of(reference).phase);
    taxi_ai_drive_state s;
    std::memset(&s, 0, sizeof s);
    s.x = body.position.x;
    s.y = body.position.y;
    s.z = body.position.z;
    s.heading = body.heading;
    s.travel_heading = body.travel_heading;
    s.speed = body.speed;
    s.progress = taxi_i32(body.phase);
    s.command = command->bits;
    s.steering = command->steering;

    const int result = taxi_ai_controller_step(&s, reference_progress, counter, path);
    if (result < 0)
        return -1;
    // A jump moves x, z and both headings; height, speed and phase go back as they were read.
    body.position.x = s.x;
    body.position.z = s.z;
    body.heading = s.heading;
    body.travel_heading = s.travel_heading;
    taxi_vehicle_body_store(vehicle, &body);
    command->bits = s.command;
    command->steering = s.steering;
    return result;
}
