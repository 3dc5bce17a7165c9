#include <gtest/gtest.h>

#include <cstring>

#include "diag/observe/observers.h"
#include "diag/observe/source_captures.h"
#include "host/drive/drive_services.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "host/input/xbox.h"
#include "sim/camera/camera.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/scripted_steer.h"

// The copies the live tick takes before its effect projection, as the
// effect source capture reads them.

namespace {

struct capture_drive {
    drive_session_ptr s;
    taxi_drive_trace trace{};
    diag_effect_generations generations{};
    taxi_xbox_pad pad{};
    uint32_t corner = 0;
    capture_drive()
    {
        taxi_drive_trace_reset(&trace);
        trace.timestamped_presentation = 1;
        trace.effect_spawn = observe_effect_spawn;
        trace.effect_spawn_user = &generations;
        trace.effect_generations = generations.counts;
        taxi_drive_hooks hooks{};
        hooks.trace = &trace;
        s = drive_fixture_session(drive_fixture_options(), nullptr, &hooks);
        EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        taxi_xbox_disconnected(&pad);
        s->game_start.active = 0;
        corner = scripted_steer_first_corner(s.get());
    }
    // Drives, throwing sparks, until a tick projects at least `requests` effects (at most
    // `limit` ticks); the last tick's request count.
    int32_t drive_until(int32_t requests, int limit)
    {
        taxi_drive_tick_state state{};
        for (int t = 0; t < limit; ++t) {
            const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
            // Sparks at a body point, counted as the tick would count them.
            taxi_effect_emit_observer(observe_effect_spawn, &generations);
            EXPECT_GE(taxi_actor_effects_impact(&s->actor_effects, uint32_t(t % 6), 0, 1, 60), 0);
            taxi_effect_emit_observer(nullptr, nullptr);
            EXPECT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << t;
            if (state.effect_requests >= requests)
                break;
        }
        return state.effect_requests;
    }
};

} // namespace

// The capture holds what the projection started from: projecting the copied
// effects again from the copied camera, speed, paused flag and random word
// gives the tick's requests and leaves the random word the tick left.
TEST(EffectCapture, TheCopiesReplayTheTicksProjection)
{
    capture_drive d;
    diag_effect_source_inputs in{};
    EXPECT_EQ(diag_effect_source_inputs_of(&in, d.s.get(), 0), -1) << "no tick since the load";
    const int32_t count = d.drive_until(2, 900);
    ASSERT_GE(count, 2) << "the drive raises effects";
    ASSERT_EQ(d.s->simulation_error, 0);

    ASSERT_EQ(diag_effect_source_inputs_of(&in, d.s.get(), 77), 0);
    const taxi_drive_effect_capture &c = d.s->effect_capture;
    EXPECT_EQ(in.ticks, 77);
    EXPECT_EQ(in.camera[0], d.s->view.x);
    EXPECT_EQ(in.camera[2], d.s->view.z);
    EXPECT_EQ(in.angles[1], d.s->view.yaw);
    EXPECT_EQ(in.phase, d.s->car.motion.speed);
    EXPECT_EQ(in.disabled, 0);
    EXPECT_EQ(in.post_random_state, d.s->passenger_scene.random);
    EXPECT_EQ(std::memcmp(in.records, c.effects.pool.slots, sizeof in.records), 0);
    EXPECT_EQ(in.request_count, size_t(count));
    EXPECT_EQ(std::memcmp(c.generations, d.generations.counts, sizeof c.generations), 0);
    uint64_t spawned = 0;
    for (uint64_t g : c.generations)
        spawned += g;
    EXPECT_GT(spawned, 0u) << "the generations come from the spawn counters";

    taxi_actor_effects effects = c.effects;
    uint32_t random = in.random_state;
    taxi_effect_request requests[TAXI_DRIVE_EFFECT_REQUESTS] = {};
    ASSERT_EQ(taxi_actor_effects_sprites(&effects, reinterpret_cast<const taxi_point *>(&c.camera), c.camera.pitch,
                                         c.camera.yaw, c.camera.roll, d.s->runtime.trig, TAXI_CAMERA_FOCAL,
                                         TAXI_CAMERA_CENTRE_X, TAXI_CAMERA_CENTRE_Y, in.phase, uint8_t(in.disabled),
                                         taxi_drive_effect_random, &random, requests),
              count);
    EXPECT_EQ(std::memcmp(requests, d.s->effect_requests, sizeof(taxi_effect_request) * size_t(count)), 0);
    EXPECT_EQ(random, in.post_random_state);

    // A reset clears the copies until the next tick.
    ASSERT_EQ(taxi_drive_session_load(d.s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(d.s->effect_capture.valid, 0);
    EXPECT_EQ(diag_effect_source_inputs_of(&in, d.s.get(), 0), -1);
}
