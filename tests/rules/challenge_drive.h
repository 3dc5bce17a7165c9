#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "rules/challenges/challenge_course.h"
#include "sim/vehicle/command.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_start.h"
#include "sim/world/world_query.h"
#include "tests/support/fixture.h"

// The real vehicle step on a challenge world, driven by a script: a
// challenge drive (settings byte 0x80) started at the set's start marker.

struct challenge_drive {
    std::unique_ptr<taxi_runtime_asset> runtime = std::make_unique<taxi_runtime_asset>();
    const taxi_world_asset *world = nullptr;
    taxi_vehicle vehicle{};
    taxi_drive_context context{};
    taxi_drive_world_events events{};
    taxi_world_events world_events{};
    int ticks = 0;

    challenge_drive() { EXPECT_EQ(taxi_runtime_asset_load(runtime.get(), fixture_asset_path("driving.qvr").c_str()), 0); }

    void start(const taxi_challenge_assets &assets)
    {
        world = &assets.world;
        ASSERT_EQ(taxi_simulation_start_challenge(&vehicle, &context, runtime->vehicles[0].bytes, 584, &assets.start,
                                                  0x80, static_cast<uint8_t>(assets.number), taxi_world_asset_ground,
                                                  world),
                  1);
    }

    // One tick with the command bits (drive gear engaged on the first), the
    // gear actions and the R shoulder button.
    int step(uint8_t bits, uint8_t drive = 0, uint8_t reverse = 0, uint8_t r_button = 0)
    {
        taxi_drive_command command{};
        command.bits = bits;
        taxi_driver_input input{};
        input.accelerate = (bits & TAXI_COMMAND_ACCELERATE) ? 1 : 0;
        input.brake = (bits & TAXI_COMMAND_BRAKE) ? 1 : 0;
        input.drive = ticks == 0 || drive ? 1 : 0;
        input.reverse = reverse;
        input.held[8] = r_button;
        input.rule_byte = 0x80;
        input.delta = 1;
        input.ticks = 1;
        const int result = taxi_drive_world_step(&vehicle, &context, &command, &input, 0, runtime->trig,
                                                 runtime->arctan, runtime->normal_angles, taxi_world_asset_obstacle,
                                                 taxi_world_asset_ground, world, &events);
        std::memcpy(&world_events, events.world, sizeof world_events);
        ++ticks;
        return result;
    }

    int32_t x() const { return vehicle.motion.position.x; }
    int32_t y() const { return vehicle.motion.position.y; }
    int32_t z() const { return vehicle.motion.position.z; }

    // Full throttle, steering toward (tx, tz): the forward direction of
    // heading h is (-sin h, cos h).
    int steer_to(int32_t tx, int32_t tz, uint8_t extra = 0)
    {
        const double want = std::atan2(-static_cast<double>(tx - x()), static_cast<double>(tz - z())) * 2048 / M_PI;
        const int32_t heading = (vehicle.motion.heading >> 12) & 4095;
        int32_t diff = (static_cast<int32_t>(std::lround(want)) - heading) & 4095;
        if (diff >= 2048)
            diff -= 4096;
        uint8_t bits = TAXI_COMMAND_ACCELERATE | extra;
        if (diff > 24)
            bits |= kTowardPositive;
        else if (diff < -24)
            bits |= kTowardNegative;
        return step(bits);
    }

    static const uint8_t kTowardPositive = TAXI_COMMAND_LEFT;
    static const uint8_t kTowardNegative = TAXI_COMMAND_RIGHT;
};
