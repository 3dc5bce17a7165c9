#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "display/graphics/graphics_owner.h"
#include "display/hud/hud_start.h"
#include "host/drive/drive_challenge_branch.h"
#include "host/drive/drive_services.h"
#include "host/input/native_input.h"
#include "host/drive/drive_sound.h"
#include "host/drive/drive_tick.h"
#include "host/drive/drive_tick_trace.h"
#include "rules/fares/game_start.h"
#include "tests/host/drive_fixture.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_start.h"
#include "tests/sim/allocation_counter.h"
#include "tests/rules/challenge_inserts.h"
#include "tests/support/fixture.h"
#include "tests/support/live_audio_setup.h"
#include "tests/support/owned_graphics.h"
#include "tests/support/scripted_steer.h"

// The live tick through whole drives on the generated cities.

namespace {

const taxi_vehicle_body *body_of(const taxi_drive_session *s)
{
    return reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
}

taxi_xbox_pad no_pad()
{
    taxi_xbox_pad pad;
    taxi_xbox_disconnected(&pad);
    return pad;
}

drive_session_ptr loaded(const char *scene, drive_sounds *sounds = nullptr,
                         const taxi_drive_options &o = drive_fixture_options(), const taxi_drive_hooks *hooks = nullptr)
{
    drive_session_ptr s = drive_fixture_session(o, sounds, hooks);
    EXPECT_EQ(taxi_drive_session_load(s.get(), scene, nullptr, nullptr, 0, nullptr), 0)
        << (s->failure ? s->failure : "");
    return s;
}

// Runs `ticks` ticks of a fixed script without a pad; the last tick's state.
taxi_drive_tick_state run_ticks(taxi_drive_session *s, int32_t steer, int ticks)
{
    const taxi_xbox_pad pad = no_pad();
    const taxi_drive_tick_script script{1, 0, 0, 0, steer, 1};
    taxi_drive_tick_state state{};
    for (int t = 0; t < ticks; ++t)
        EXPECT_EQ(taxi_drive_tick(s, &pad, &script, &state), 0) << "tick " << t;
    return state;
}

// What a scripted drive leaves: the final vehicle, fare session and traffic
// bytes and one trace line every 60 ticks.
struct drive_run {
    std::vector<uint8_t> vehicle, fare, traffic;
    std::vector<std::string> trace;
    std::vector<uint32_t> sounds;
    uint64_t spawned = 0;
    int32_t travelled = 0; // largest distance from the start on either axis
};

drive_run scripted_drive(const char *scene, int ticks)
{
    drive_sounds sounds;
    drive_session_ptr s = loaded(scene, &sounds);
    drive_run run;
    const taxi_xbox_pad pad = no_pad();
    const taxi_point start = body_of(s.get())->position;
    uint32_t corner = scripted_steer_first_corner(s.get());
    for (int t = 0; t < ticks; ++t) {
        const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
        taxi_drive_tick_state state;
        EXPECT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
        const taxi_point &p = body_of(s.get())->position;
        const int32_t dx = p.x - start.x, dz = p.z - start.z;
        run.travelled = std::max(run.travelled, std::max(std::abs(dx), std::abs(dz)));
        if (t % 60 == 59) {
            std::ostringstream line;
            line << t + 1 << " " << p.x << "," << p.y << "," << p.z << " speed" << s->car.motion.speed << " corner"
                 << corner << " spawned" << s->traffic_spawned << " effects" << s->effects_emitted << " clock"
                 << s->passenger_scene.session.main_clock;
            run.trace.push_back(line.str());
        }
    }
    EXPECT_EQ(s->simulation_error, 0) << "error latched at line " << s->simulation_error_line;
    run.vehicle.assign(reinterpret_cast<const uint8_t *>(&s->car), reinterpret_cast<const uint8_t *>(&s->car + 1));
    run.fare.assign(reinterpret_cast<const uint8_t *>(&s->passenger_scene.session),
                    reinterpret_cast<const uint8_t *>(&s->passenger_scene.session + 1));
    run.traffic.assign(reinterpret_cast<const uint8_t *>(s->traffic_actors),
                       reinterpret_cast<const uint8_t *>(s->traffic_actors + TAXI_TRAFFIC_ACTORS));
    run.sounds = sounds.started;
    run.spawned = s->traffic_spawned;
    return run;
}

} // namespace

TEST(DriveTick, ScriptedDriveOnCity1IsRepeatable)
{
    const drive_run a = scripted_drive("city1", 600);
    const drive_run b = scripted_drive("city1", 600);
    EXPECT_EQ(a.vehicle, b.vehicle);
    EXPECT_EQ(a.fare, b.fare);
    EXPECT_EQ(a.traffic, b.traffic);
    EXPECT_EQ(a.trace, b.trace);
    EXPECT_EQ(a.sounds, b.sounds);
    ASSERT_EQ(a.trace.size(), 10u);
    // Pinned, so that the optimised and the sanitizer builds are seen to
    // drive alike (a change to the generated city moves it).
    EXPECT_EQ(a.trace[4], "300 2660,0,72636 speed19933 corner10 spawned1 effects0 clock2700");
    EXPECT_EQ(a.trace[9], "600 2756,0,53056 speed92442 corner10 spawned3 effects0 clock2400");
    // The taxi drove off round the ring road and the traffic came out.
    EXPECT_GT(a.travelled, 4000) << a.trace.back();
    EXPECT_GT(a.spawned, 0u);
}

TEST(DriveTick, APausedTickKeepsTheTaxiStill)
{
    drive_session_ptr s = loaded("city1");
    run_ticks(s.get(), 0, 30);
    const taxi_xbox_pad pad = no_pad();
    taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    s->paused = 1;
    const taxi_vehicle car = s->car;
    const int32_t clock = s->passenger_scene.session.main_clock;
    const uint32_t phase = s->material_phase;
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(state.vehicle_stepped, 0);
    EXPECT_EQ(s->material_phase, phase) << "the blinking materials hold their phase";
    EXPECT_EQ(std::memcmp(&car, &s->car, sizeof car), 0);
    EXPECT_EQ(s->passenger_scene.session.main_clock, clock) << "the fare clock stands still too";
    EXPECT_EQ(state.camera_made, 1);
    s->paused = 0;
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(state.vehicle_stepped, 1);
    EXPECT_NE(std::memcmp(&car, &s->car, sizeof car), 0);
}

// While the start sequence zooms, the camera stands at the height of its
// second scale (4,096: 468 units) and at the distance of its third, which
// falls from 12,288 (the first scale only times the zoom).
TEST(DriveTick, TheStartZoomMovesTheCameraBackNotUp)
{
    drive_session_ptr s = loaded("city1");
    run_ticks(s.get(), 0, 2);
    ASSERT_EQ(taxi_game_start_begin_ordinary(&s->game_start, 240), 0);
    const taxi_xbox_pad pad = no_pad();
    taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    for (int t = 0; t < 3; ++t) {
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
        ASSERT_EQ(state.camera_made, 1);
        const int32_t distance_scale = taxi_game_start_distance_scale(&s->game_start);
        ASSERT_GT(distance_scale, 4096) << "still zooming at tick " << t;
        EXPECT_EQ(s->camera.offsets.height, 4096 * 468) << t;
        EXPECT_EQ(s->camera.offsets.distance - s->camera.offsets.zoom, distance_scale * 1024) << t;
    }
}

TEST(DriveTick, ALatchedErrorSkipsTheServicesButMakesTheView)
{
    drive_session_ptr s = loaded("city1");
    run_ticks(s.get(), 0, 240);
    const taxi_xbox_pad pad = no_pad();
    taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    ASSERT_GT(s->traffic_spawned, 0u);
    // A service fails: the message is written once per latch.
    testing::internal::CaptureStderr();
    taxi_drive_error_at(s.get(), 1518);
    taxi_drive_error_at(s.get(), 2103);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Native gameplay error at kestrive:1518.\n");
    EXPECT_EQ(s->simulation_error_line, 1518u);
    const std::vector<uint8_t> traffic(reinterpret_cast<const uint8_t *>(s->traffic_actors),
                                       reinterpret_cast<const uint8_t *>(s->traffic_actors + TAXI_TRAFFIC_ACTORS));
    const taxi_fare money = s->passenger_scene.session.money;
    const taxi_pickup_record pickup = s->passenger_scene.pickup;
    std::vector<uint8_t> tips(std::begin(s->passenger_scene.session.tips), std::end(s->passenger_scene.session.tips));
    const taxi_actor_effects effects = s->actor_effects;
    const uint32_t phase = s->material_phase;
    s->view = taxi_camera_view{};
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(std::memcmp(traffic.data(), s->traffic_actors, traffic.size()), 0) << "no traffic tick";
    // The passenger clock runs before the vehicle step; the rewards, the
    // pickup and the delivery after it do not.
    EXPECT_EQ(std::memcmp(&money, &s->passenger_scene.session.money, sizeof money), 0);
    EXPECT_EQ(std::memcmp(&pickup, &s->passenger_scene.pickup, sizeof pickup), 0);
    EXPECT_EQ(std::memcmp(tips.data(), s->passenger_scene.session.tips, tips.size()), 0);
    EXPECT_EQ(std::memcmp(&effects, &s->actor_effects, sizeof effects), 0) << "no effects";
    EXPECT_EQ(s->material_phase, phase);
    EXPECT_EQ(state.effect_requests, 0);
    EXPECT_EQ(state.camera_made, 1);
    EXPECT_NE(s->view.x | s->view.y | s->view.z, 0) << "the view is made from the camera as it stands";
    // Looking back, the eye stands the vehicle's look-back distance (512
    // after a start) behind, not the camera's base distance.
    s->camera.mode |= TAXI_CAMERA_LOOK_BACK;
    const taxi_follow_camera camera = s->camera;
    const int32_t look_back = taxi_vehicle_start_values_of(&s->car).look_back_distance;
    ASSERT_EQ(look_back, 512);
    ASSERT_NE(camera.base, look_back);
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(state.camera_made, 1);
    EXPECT_EQ(std::memcmp(&camera, &s->camera, sizeof camera), 0) << "the camera does not follow";
    taxi_camera_view behind{};
    uint8_t view_flag = body_of(s.get())->view_flag;
    ASSERT_EQ(taxi_camera_mode2_view(&behind, &body_of(s.get())->position, camera.pitch, camera.heading,
                                     camera.yaw_offset, &camera.offsets, camera.base, look_back, camera.mode,
                                     &view_flag, s->runtime.trig),
              0);
    EXPECT_EQ(std::memcmp(&behind, &s->view, sizeof behind), 0)
        << s->view.x << "," << s->view.y << "," << s->view.z << " want " << behind.x << "," << behind.y << ","
        << behind.z;
    // The reset clears the latch.
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0);
    EXPECT_EQ(s->simulation_error, 0);
}

// Once the fare session has ended the music fades by 4 a tick down to 64,
// paused ticks too; a reset brings it back to full volume.
TEST(DriveTick, TheMusicFadesOnceTheSessionEnds)
{
    drive_session_ptr s = loaded("city1");
    EXPECT_EQ(music_fade_factor, 256);
    run_ticks(s.get(), 0, 2);
    EXPECT_EQ(music_fade_factor, 256) << "no fade while the session runs";
    s->passenger_scene.session.session_over = 1;
    s->paused = 1;
    const taxi_xbox_pad pad = no_pad();
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 3};
    taxi_drive_tick_state state;
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(music_fade_factor, 244);
    for (int t = 0; t < 20; ++t)
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(music_fade_factor, 64);
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0);
    EXPECT_EQ(music_fade_factor, 256);
}

// With a customer aboard the arrow points at the destination and its scale
// steps by N a tick toward the size for the distance (256 when far off).
TEST(DriveTick, TheGuidanceArrowScaleStepsTowardTheDistanceSize)
{
    drive_session_ptr s = loaded("city1");
    run_ticks(s.get(), 0, 2);
    ASSERT_GT(s->passenger_asset.destinations.size(), 0u);
    s->passenger_scene.pickup.destination_aboard = 0;
    s->passenger_scene.session.trip.arrow_scale = 300;
    const taxi_xbox_pad pad = no_pad();
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 3};
    taxi_drive_tick_state state;
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    ASSERT_EQ(s->simulation_error, 0) << s->simulation_error_line;
    const taxi_vehicle_body *body = body_of(s.get());
    ASSERT_GT(taxi_destination_distance(0, &s->passenger_asset.destinations[0], body->position.x, body->position.z),
              100);
    EXPECT_NE(s->guidance_angle, -1);
    EXPECT_EQ(s->passenger_scene.session.trip.arrow_scale, 297);
}

// The reset clears the key model whole: a key held before it is held no more
// until the next sample.
TEST(DriveTick, TheResetClearsTheKeyModel)
{
    drive_session_ptr s = loaded("city1");
    taxi_xbox_pad pad;
    taxi_xbox_decode(&pad, 0, 0, 0, 255, 0);
    const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    // Layout 0: the right trigger holds A, the accelerate action.
    ASSERT_EQ(native_host_action(0, 2, 0), 1);
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0);
    EXPECT_EQ(native_host_action(0, 2, 0), 0);
}

// In an attract drive the tick itself refreshes the cash targets from the
// fare's money and steps the wheels toward them.
TEST(DriveTick, AnAttractDriveStepsTheCashDisplay)
{
    taxi_drive_options o = drive_fixture_options();
    o.attract = 1;
    drive_session_ptr s = loaded("city1", nullptr, o);
    s->passenger_scene.session.money.dollars = 47;
    taxi_cash_glyphs expected = s->cash_glyphs;
    taxi_cash_glyphs_targets(&expected, &s->passenger_scene.session.money);
    taxi_cash_glyphs_step(&expected);
    ASSERT_NE(std::memcmp(expected.earned, s->cash_glyphs.earned, sizeof expected.earned), 0);
    run_ticks(s.get(), 0, 1);
    ASSERT_EQ(s->simulation_error, 0) << s->simulation_error_line;
    EXPECT_EQ(std::memcmp(expected.earned_target, s->cash_glyphs.earned_target, sizeof expected.earned_target), 0);
    EXPECT_EQ(std::memcmp(expected.earned, s->cash_glyphs.earned, sizeof expected.earned), 0);
}

TEST(DriveTick, NoTrafficInTheStartUpScene)
{
    drive_session_ptr s = loaded("startup");
    run_ticks(s.get(), 1, 240);
    EXPECT_EQ(s->traffic_spawned, 0u);
    EXPECT_EQ(s->traffic_visible_frames, 0u);
    for (const taxi_traffic_actor &a : s->traffic_actors)
        EXPECT_EQ(a.state, 0u);
    EXPECT_EQ(s->simulation_error, 0);
}

TEST(DriveTick, TheGameStartSequenceGatesTheFareServices)
{
    drive_sounds sounds;
    drive_session_ptr s = loaded("city1", &sounds);
    ASSERT_EQ(taxi_game_start_begin_ordinary(&s->game_start, 240), 0);
    const taxi_xbox_pad pad = no_pad();
    taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    const int32_t clock = s->passenger_scene.session.main_clock;
    int ticks = 0;
    while (s->game_start.active && ticks < 2000) {
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
        EXPECT_EQ(state.start_running, 1);
        EXPECT_EQ(s->passenger_scene.session.main_clock, clock) << "tick " << ticks << ": no passenger clock";
        ++ticks;
    }
    ASSERT_LT(ticks, 2000) << "the sequence ends";
    // Its three banners started sounds 51, 52 and 53 once each, in order.
    std::vector<uint32_t> banners;
    for (uint32_t id : sounds.started)
        if (id >= 51 && id <= 53)
            banners.push_back(id);
    EXPECT_EQ(banners, (std::vector<uint32_t>{51, 52, 53}));
    EXPECT_EQ(s->game_start_sound_counts[0] + s->game_start_sound_counts[1] + s->game_start_sound_counts[2], 3u);
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(state.start_running, 0);
    EXPECT_EQ(s->passenger_scene.session.main_clock, clock - 1) << "the clock runs once the sequence ended";
}

// The sequence stands still once the fare session's session-over byte is
// set (the main clock's expired flag alone does not hold it).
TEST(DriveTick, AnEndedSessionHoldsTheGameStartSequence)
{
    drive_sounds sounds;
    drive_session_ptr s = loaded("city1", &sounds);
    ASSERT_EQ(taxi_game_start_begin_ordinary(&s->game_start, 240), 0);
    const taxi_xbox_pad pad = no_pad();
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    s->passenger_scene.session.session_over = 2;
    const taxi_game_start held = s->game_start;
    for (int t = 0; t < 40; ++t)
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(std::memcmp(&held, &s->game_start, sizeof held), 0);
    EXPECT_EQ(s->game_start_sound_counts[0], 0u);
    s->passenger_scene.session.session_over = 0;
    s->passenger_scene.session.main_expired = 1;
    for (int t = 0; t < 200; ++t)
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(s->game_start_sound_counts[0], 1u) << "the first banner arrived";
}

// In a city the destination preview stamps into the graphics bootstrap's
// two pools with a stamp of its own; with the pickup check it reports the
// parent's generation kept and how many polygons and specials it stamped,
// and leaves the preview pending unless the rule byte is a challenge's.
TEST(DriveTick, ACheckedCityPreviewStampsTheBootstrapPools)
{
    taxi_drive_options o = drive_fixture_options();
    o.pickup_only_check = 1;
    drive_session_ptr s = drive_fixture_session(o);
    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(s->bootstrap.storage.size(), 1u);
    const taxi_bootstrap_storage &pools = s->bootstrap.storage[0];
    s->passenger_scene.session.settings[0] = 0; // the Normal Rules draw the preview
    for (uint32_t k = 1; k <= 2; ++k) {
        testing::internal::CaptureStdout();
        ASSERT_EQ(taxi_drive_destination_selected(s.get(), &s->passenger_scene, 0), 0) << k;
        const std::string out = testing::internal::GetCapturedStdout();
        const int32_t stamp = -int32_t(k);
        const auto normal = std::count(std::begin(pools.polygon_stamps), std::end(pools.polygon_stamps), stamp);
        const auto special = std::count(std::begin(pools.special_stamps), std::end(pools.special_stamps), stamp);
        EXPECT_GT(normal, 0) << k << ": the preview saw the world";
        EXPECT_EQ(out, "CACHE PREVIEW: parent0 retained; local" + std::to_string(k) + " normal" +
                           std::to_string(normal) + " special" + std::to_string(special) + "\n");
        EXPECT_EQ(pools.generation, 0u);
        EXPECT_EQ(s->cache_preview_pending, 1);
        EXPECT_EQ(s->cache_preview_generation, k);
    }
    // The rule byte at -96 still leaves it pending, one below does not.
    for (const auto &[rule, pending] : {std::pair<uint8_t, uint8_t>{0xA0, 1}, {0x9F, 0}}) {
        s->cache_preview_pending = 0;
        s->passenger_scene.session.settings[0] = rule;
        testing::internal::CaptureStdout();
        ASSERT_EQ(taxi_drive_destination_selected(s.get(), &s->passenger_scene, 0), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s->cache_preview_pending, pending) << int(rule);
    }
    // Without the check the preview reports nothing.
    s->options.pickup_only_check = 0;
    s->passenger_scene.session.settings[0] = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_drive_destination_selected(s.get(), &s->passenger_scene, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DriveTick, TheDestinationCallbackRefusesEveryIndexBelowMinusOne)
{
    drive_session_ptr s = loaded("city1");
    const uint32_t count = s->passenger_asset.destination_count;
    ASSERT_GT(count, 0u);
    // Under a challenge rule the selection starts the blink without drawing
    // the preview, so that only the index checks are seen here.
    s->passenger_scene.session.settings[0] = 0x80;
    struct index_case {
        int32_t index;
        int expected;
    };
    for (const index_case &c : {index_case{-2, -1}, index_case{INT32_MIN, -1}, index_case{int32_t(count), -1},
                                index_case{0, 0}, index_case{-1, 0}}) {
        EXPECT_EQ(taxi_drive_destination_selected(s.get(), &s->passenger_scene, c.index), c.expected) << c.index;
    }
    EXPECT_EQ(s->panel_generation, 1u) << "one selection made";
    EXPECT_EQ(s->materials.selected, -1) << "-1 stopped the blink";
}

TEST(DriveTick, SpriteFrame)
{
    struct frame_case {
        int16_t camera;
        int32_t heading;
        uint32_t frame;
    };
    for (const frame_case &c : {frame_case{0, 0, 0}, frame_case{100, 100 * 4096, 0}, frame_case{0, 1024 * 4096, 48},
                                frame_case{0, -1024 * 4096, 16}, frame_case{0, 2048 * 4096, 32}})
        EXPECT_EQ(taxi_sprite_frame(c.camera, c.heading), c.frame) << c.camera << " " << c.heading;
}

// The vehicle step's sounds start in their order: the wall impact sound of a
// blocked move, then the gear list, then the brake step's list and its stop
// sound; ids above 202 are skipped without losing the rest of their list,
// and a latched error starts none.
TEST(DriveTick, TheStepSoundsStartInOrderSkippingIdsAbove202)
{
    drive_sounds sounds;
    drive_session_ptr s = drive_fixture_session(drive_fixture_options(), &sounds);
    taxi_drive_world_events step{};
    taxi_world_events *world = reinterpret_cast<taxi_world_events *>(step.world);
    world->move.blocked = 1;
    world->impact.sound = 42;
    step.brake.stop_count = 1;
    step.brake.stop_id = 12;
    step.gear = taxi_drive_event_list{2, {5, 203, 0}};
    step.brake.engine = taxi_drive_event_list{3, {250, 7, 202}};
    taxi_drive_sound_requests(s.get(), &step);
    EXPECT_EQ(sounds.started, (std::vector<uint32_t>{42, 5, 7, 202, 12}));
    sounds.started.clear();
    world->move.blocked = 0;
    step.brake.stop_count = 0;
    taxi_drive_sound_requests(s.get(), &step);
    EXPECT_EQ(sounds.started, (std::vector<uint32_t>{5, 7, 202})) << "no impact nor stop sound without their flags";
    sounds.started.clear();
    testing::internal::CaptureStderr();
    taxi_drive_error_at(s.get(), 2103);
    testing::internal::GetCapturedStderr();
    world->move.blocked = 1;
    taxi_drive_sound_requests(s.get(), &step);
    EXPECT_TRUE(sounds.started.empty());
}

// A challenge whose controller ends the challenge in this very tick: the
// ordinary steps do not run in it.
TEST(DriveTick, AChallengeThatEndsRunsNoOrdinarySteps)
{
    struct branch {
        int calls = 0;
        int ended_at = 3;
    } b;
    taxi_drive_hooks hooks{};
    hooks.challenge.user = &b;
    hooks.challenge.load = [](void *, taxi_drive_session *s, const char **failure) {
        *failure = "Cannot load original challenge course.";
        const std::string world = fixture_asset_path("startup.qvw");
        return taxi_world_asset_load(&s->world, world.c_str());
    };
    hooks.challenge.reset = [](void *, taxi_drive_session *s, const char **) {
        return taxi_simulation_start_challenge(&s->car, &s->drive_context, s->runtime.vehicles[0].bytes, 584,
                                               &s->runtime.spawns[2], 0x80, 0, taxi_world_asset_ground,
                                               &s->world) == 1
                   ? 0
                   : -1;
    };
    hooks.challenge.tick = [](void *user, taxi_drive_session *, int32_t, int, const char **) {
        auto *br = static_cast<branch *>(user);
        br->calls += 1;
        return br->calls >= br->ended_at ? 1 : 0;
    };
    taxi_drive_options o = drive_fixture_options();
    o.challenge = TAXI_DRIVE_JUMP;
    o.passenger_diagnostic = 0;
    drive_session_ptr s = loaded("challenge0", nullptr, o, &hooks);
    const taxi_xbox_pad pad = no_pad();
    taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(state.vehicle_stepped, 1);
    const taxi_vehicle car = s->car;
    const taxi_follow_camera camera = s->camera;
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(b.calls, 3);
    EXPECT_EQ(state.vehicle_stepped, 0);
    EXPECT_EQ(state.camera_made, 0);
    EXPECT_EQ(std::memcmp(&car, &s->car, sizeof car), 0);
    EXPECT_EQ(std::memcmp(&camera, &s->camera, sizeof camera), 0);
    // A failing controller ends the run with its sentence.
    hooks.challenge.tick = [](void *, taxi_drive_session *, int32_t, int, const char **failure) {
        *failure = "Turn native controller failed.";
        return -1;
    };
    s->hooks.challenge = hooks.challenge;
    EXPECT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), -1);
    EXPECT_STREQ(s->failure, "Turn native controller failed.");
}

// The game audio controller runs in every tick through the live sound
// bridge: the engine and road voices start, and the drive is unchanged by
// the sound (the same vehicle bytes as without it).
TEST(DriveTick, TheSoundControllerRunsInTheTick)
{
    drive_session_ptr quiet = loaded("city1");
    run_ticks(quiet.get(), 0, 300);
    drive_session_ptr s = loaded("city1");
    live_audio_setup sound(&s->passenger_scene.random);
    ASSERT_EQ(sound.failure, nullptr);
    s->hooks.audio = taxi_drive_live_audio(s.get());
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0);
    // The levels divide by the template's speed divisor (the speed in top
    // gear at the rev limit), not by the highest speed reached so far.
    native_sound_tick seen{};
    ASSERT_EQ(native_sound.tick(native_sound.user, &seen), 0);
    EXPECT_EQ(s->car.drivetrain.top_speed, 0) << "standing: no speed reached yet";
    EXPECT_EQ(seen.top_speed, 304516); // 267 km/h
    run_ticks(s.get(), 0, 300);
    taxi_game_audio_shared shared{};
    ASSERT_EQ(native_sound.shared_read(native_sound.user, &shared), 0);
    EXPECT_EQ(shared.top_speed, 304516);
    EXPECT_EQ(native_sound_counts.recovered_game_frames, 300u);
    EXPECT_GT(native_sound_counts.audio_requests, 0u);
    EXPECT_EQ(std::memcmp(&quiet->car, &s->car, sizeof s->car), 0);
}

// One hour of driving (216,000 ticks) on city1 allocates nothing after the
// first ticks and latches no error. The default run is a minute of game time
// so that the check stays quick; KESTRIVE_SOAK_TICKS=216000 runs the hour:
//     KESTRIVE_SOAK_TICKS=216000 build/bin/kestrive_host_tests --gtest_filter='DriveTick.Soak'
TEST(DriveTick, Soak)
{
    const char *env = std::getenv("KESTRIVE_SOAK_TICKS");
    const long ticks = env ? std::strtol(env, nullptr, 10) : 3600;
    ASSERT_GT(ticks, 120);
    drive_session_ptr s = loaded("city1");
    const taxi_xbox_pad pad = no_pad();
    uint32_t corner = scripted_steer_first_corner(s.get()), corners_passed = 0;
    taxi_drive_tick_state state;
    auto tick = [&] {
        const uint32_t before = corner;
        const taxi_drive_tick_script script = scripted_steer(s.get(), &corner);
        corners_passed += corner != before;
        return taxi_drive_tick(s.get(), &pad, &script, &state);
    };
    for (int t = 0; t < 60; ++t)
        ASSERT_EQ(tick(), 0);
    allocation_scope scope;
    for (long t = 60; t < ticks; ++t) {
        // The fare clock is topped up so that the game never ends (an ended
        // game stops the taxi).
        if (s->passenger_scene.session.main_clock < 600)
            s->passenger_scene.session.main_clock = 36000;
        ASSERT_EQ(tick(), 0) << "tick " << t;
        ASSERT_EQ(s->simulation_error, 0) << "tick " << t << ": line " << s->simulation_error_line;
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(s->passenger_scene.session.main_expired, 0);
    EXPECT_EQ(s->passenger_scene.session.session_over, 0);
    EXPECT_GT(corners_passed, uint32_t(ticks / 3600)) << "the taxi keeps going round the city";
}

namespace {

// The gameplay fade's calls (begin flag, ticks), as the front end sees them.
struct fade_calls {
    std::vector<std::pair<int, int32_t>> calls;
};

void record_fade(void *user, int begin, int32_t ticks)
{
    static_cast<fade_calls *>(user)->calls.emplace_back(begin, ticks);
}

} // namespace

// During the game-start sequence the fade steps with request 0 and no fare
// service runs; once the expiry display of an ended game has finished, the
// clock service asks for the fade-out exactly once.
TEST(DriveTick, TheFadeStepsWithTheStartAndFadesOutAfterTheExpiry)
{
    fade_calls fade;
    taxi_drive_hooks hooks{};
    hooks.frontend.user = &fade;
    hooks.frontend.city_fade_tick = record_fade;
    drive_session_ptr s = loaded("city1", nullptr, drive_fixture_options(), &hooks);
    ASSERT_EQ(taxi_game_start_begin_ordinary(&s->game_start, 240), 0);
    const taxi_xbox_pad pad = no_pad();
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 2};
    taxi_drive_tick_state state;
    const taxi_pickup_record pickup = s->passenger_scene.pickup;
    const int32_t clock = s->passenger_scene.session.main_clock;
    for (int t = 0; t < 10; ++t) {
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
        ASSERT_EQ(state.start_running, 1);
        EXPECT_EQ(state.passenger.count, 0u);
    }
    EXPECT_EQ(fade.calls, (std::vector<std::pair<int, int32_t>>(10, {0, 2})));
    EXPECT_EQ(s->passenger_scene.session.main_clock, clock);
    EXPECT_EQ(std::memcmp(&pickup, &s->passenger_scene.pickup, sizeof pickup), 0);

    // The game ends: the expiry display runs, then the fade-out begins.
    s->game_start.active = 0;
    s->passenger_scene.session.main_clock = 1;
    fade.calls.clear();
    int ticks = 0;
    while (s->passenger_scene.session.session_over == 0 && ticks < 2000) {
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
        ++ticks;
    }
    ASSERT_EQ(s->passenger_scene.session.session_over, 2) << "the expiry display ends";
    ASSERT_FALSE(fade.calls.empty());
    EXPECT_EQ(fade.calls.back(), (std::pair<int, int32_t>{1, 2})) << "asked for on the tick the display ended";
    EXPECT_EQ(std::count(fade.calls.begin(), fade.calls.end(), std::pair<int, int32_t>{1, 2}), 1);
}

// The vehicle step counts spins as moves for tips only while a fare is
// aboard: the tick hands it the fare's trip-active byte in the passenger
// game, and leaves it alone in other drives.
TEST(DriveTick, TheFareAboardReachesTheVehicleStep)
{
    struct copy_case {
        uint8_t attract, trip_active, spin_events_before, expected;
    };
    for (const copy_case &c : {copy_case{0, 1, 0, 1}, copy_case{0, 0, 1, 0}, copy_case{1, 1, 0, 0}}) {
        taxi_drive_options o = drive_fixture_options();
        o.attract = c.attract;
        drive_session_ptr s = loaded("city1", nullptr, o);
        if (c.trip_active) {
            // Customer 0 rides toward its destination.
            s->passenger_scene.customers[0].flags = TAXI_CUSTOMER_ABOARD;
            s->passenger_scene.pickup.destination_aboard = s->passenger_scene.destinations[0];
            s->passenger_scene.session.trip = {0, -1, 900, 900, 0, 256, 256, 0, 1, 0, 12, {}};
        }
        s->drive_context.motion.spin_events = c.spin_events_before;
        run_ticks(s.get(), 0, 1);
        ASSERT_EQ(s->simulation_error, 0) << s->simulation_error_line;
        EXPECT_EQ(s->drive_context.motion.spin_events, c.expected) << int(c.attract) << " " << int(c.trip_active);
    }
}

// A popup that closes pays into the meter; its voice (50) sounds only with
// the effects gate open.
TEST(DriveTick, APaidTipSpeaksOnlyWithTheEffectsGateOpen)
{
    for (const uint8_t gate : {uint8_t{1}, uint8_t{0}}) {
        drive_sounds sounds;
        drive_session_ptr s = loaded("city1", &sounds);
        audio_settings_state.effects_gate = gate;
        taxi_tip_slot slots[TAXI_TIP_SLOTS];
        taxi_fare_session_tips_get(&s->passenger_scene.session, slots);
        slots[0].remaining = 1;
        slots[0].dollars = 5;
        taxi_fare_session_tips_put(&s->passenger_scene.session, slots);
        const int32_t pending = s->passenger_scene.session.money.pending_dollars;
        run_ticks(s.get(), 0, 1);
        audio_settings_state.effects_gate = 1;
        ASSERT_EQ(s->simulation_error, 0) << s->simulation_error_line;
        EXPECT_EQ(s->passenger_scene.session.money.pending_dollars, pending + 5) << int(gate);
        EXPECT_EQ(std::count(sounds.voices.begin(), sounds.voices.end(), 50), gate ? 1 : 0) << int(gate);
    }
}

// The game-start art on the owned screens: each banner hold that ends
// publishes the next phase's three sprites into the owned sprite memory.
TEST(DriveTick, TheStartArtPhasesArePublishedIntoTheOwnedSprites)
{
    const std::string package = fixture_asset_path("taxis/graphics.qvg");
    auto g = std::make_unique<owned_graphics>();
    ASSERT_EQ(owned_graphics_load(g.get(), package.c_str()), 0);
    taxi_drive_start_art art{&g->owner, &g->copies, &g->request, g->assets.tiles, 1, {}, 0};
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    s->start_art = &art;
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0) << s->failure;
    ASSERT_EQ(s->start_art_owned_active, 1);
    ASSERT_EQ(taxi_game_start_begin_ordinary(&s->game_start, 240), 0);
    const taxi_xbox_pad pad = no_pad();
    const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    testing::internal::CaptureStdout();
    for (int t = 0; t < 2000 && s->game_start.active; ++t)
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << s->failure;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "NATIVE BOUND START PHASE: phase1 three deferred copies published; source palette bank11.\n"
              "NATIVE BOUND START PHASE: phase2 three deferred copies published; source palette bank11.\n");
    EXPECT_EQ(art.revision, 2u);
    EXPECT_EQ(g->copies.count, 0);
    // The sprite memory holds the final phase's art, as the display model's
    // own replacement and flush give it.
    auto expected = std::make_unique<owned_graphics>();
    ASSERT_EQ(owned_graphics_load(expected.get(), package.c_str()), 0);
    for (uint32_t phase : {1u, 2u}) {
        ASSERT_EQ(taxi_start_art_replace_owned(&expected->owner, &expected->copies, &expected->request, phase, 0), 0);
        taxi_transfer_request scratch{};
        taxi_copy_flush_context flush{expected->package.image, expected->package.size, expected->assets.tiles,
                                      TAXI_OBJ_TILE_BYTES,     TAXI_OWNER_VRAM,         0,
                                      &expected->copies,       &scratch};
        ASSERT_EQ(taxi_sprite_copy_flush_owned(&flush), 0);
    }
    EXPECT_EQ(std::memcmp(expected->assets.tiles, g->assets.tiles, TAXI_OBJ_TILE_BYTES), 0);
    EXPECT_EQ(std::memcmp(&expected->ram, &g->ram, sizeof g->ram), 0) << "bank 11 holds the phase's palette";

    // A HUD that has not started cannot take a phase: the run ends.
    art.hud_started = 0;
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0);
    ASSERT_EQ(taxi_game_start_begin_ordinary(&s->game_start, 240), 0);
    int answer = 0;
    for (int t = 0; t < 2000 && answer == 0 && s->game_start.active; ++t)
        answer = taxi_drive_tick(s.get(), &pad, &script, &state);
    EXPECT_EQ(answer, -1);
    EXPECT_STREQ(s->failure, "Bound startup copy owner not ready.");
}

namespace {

// A Turn or Bound drive with its customer and the challenge branch as its
// tick, the save data's inserts and a zeroed save block.
struct fare_challenge {
    std::vector<uint8_t> save = std::vector<uint8_t>(512, 0);
    taxi_challenge_branch branch{};
    drive_session_ptr s;

    explicit fare_challenge(int32_t challenge)
    {
        save[0] = 0x22;
        branch.inserts = &kChallengeInserts;
        branch.block = save.data();
        branch.sound = 1;
        taxi_drive_hooks hooks{};
        hooks.challenge = taxi_drive_challenge_branch_hooks(&branch);
        hooks.challenge.delivered = [](void *user, taxi_drive_session *session, const char **failure) {
            return taxi_challenge_branch_delivered(static_cast<taxi_challenge_branch *>(user), session, failure);
        };
        taxi_drive_options o = drive_fixture_options();
        o.settings = save.data();
        o.challenge = challenge;
        s = drive_fixture_session(o, nullptr, &hooks);
        const std::string name = "challenge" + std::to_string(challenge);
        EXPECT_EQ(taxi_drive_session_load(s.get(), name.c_str(), nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        s->game_start.active = 0; // past the start countdown: the clocks run
    }

    // The rider aboard with the taxi standing at its destination.
    void at_destination()
    {
        taxi_passenger_scene &scene = s->passenger_scene;
        const uint32_t seed = 1;
        ASSERT_EQ(taxi_passenger_scene_init_live(&scene, &s->passenger_asset, &s->world, 0, 0, &seed, nullptr,
                                                 nullptr),
                  0);
        std::memcpy(scene.session.settings, save.data(), 8);
        const int32_t d = scene.destinations[0];
        scene.customers[0].flags = TAXI_CUSTOMER_ABOARD;
        scene.pickup.destination_aboard = d;
        scene.session.trip = {0, -1, 900, 900, 0, 256, 256, 0, 1, 0, 12, {}};
        auto *body = reinterpret_cast<taxi_vehicle_body *>(s->car.body);
        body->position.x = s->passenger_asset.destinations[size_t(d)].x;
        body->position.z = s->passenger_asset.destinations[size_t(d)].z;
    }
};

} // namespace

// A Turn or Bound passenger set down at the destination with clock left
// finishes the run in the passenger frame: the challenge is ended and
// successful and the time taken is recorded.
TEST(DriveTick, ATurnOrBoundDeliveryFinishesTheChallenge)
{
    struct delivery_case {
        int32_t challenge;
        const char *record;
    };
    // One tick was taken.
    for (const delivery_case &c : {delivery_case{TAXI_DRIVE_TURN, "00:00:01"},
                                   delivery_case{TAXI_DRIVE_BOUND, "00:00:01"}}) {
        fare_challenge d(c.challenge);
        d.at_destination();
        const taxi_xbox_pad pad = no_pad();
        // Braking, so that the taxi stands still where it was put.
        const taxi_drive_tick_script script{1, 1, 1, 0, 0, 1};
        taxi_drive_tick_state state;
        const taxi_passenger_asset_destination &target =
            d.s->passenger_asset.destinations[size_t(d.s->passenger_scene.pickup.destination_aboard)];
        ASSERT_EQ(taxi_drive_tick(d.s.get(), &pad, &script, &state), 0) << d.s->failure;
        ASSERT_EQ(d.s->simulation_error, 0) << d.s->simulation_error_line;
        const taxi_vehicle_body *body = reinterpret_cast<const taxi_vehicle_body *>(d.s->car.body);
        ASSERT_EQ(d.s->car.motion.speed, 0);
        ASSERT_EQ(body->position.x, target.x);
        ASSERT_EQ(body->position.z, target.z);
        ASSERT_EQ(int(body->material), int(target.materials[0])) << "the destination lies on its own ground";
        EXPECT_EQ(state.passenger.delivered, 1) << c.challenge;
        EXPECT_EQ(d.s->passenger_scene.pickup.destination_aboard, -1);
        EXPECT_EQ(d.branch.ended, 1);
        EXPECT_EQ(d.branch.success, 1);
        EXPECT_EQ(d.branch.display, 1);
        EXPECT_EQ(d.branch.place, 1);
        const int16_t clock = c.challenge == TAXI_DRIVE_TURN ? d.branch.turn_clock : d.branch.bound.clock;
        taxi_challenge_result_strings texts{};
        ASSERT_EQ(taxi_challenge_strings(&texts, d.save.data(), 0, uint32_t(c.challenge), clock, "-"), 0);
        EXPECT_STREQ(texts.records[0], c.record) << c.challenge;
    }
}

namespace {

// The title screen's attract session as the tick sees it: its flow ends the
// demo after `end_at` steps or at once on A or Start, and the session
// finishes once the exit fade is over.
struct attract_session {
    int running = 1, ended = 0, steps = 0, end_at = 5;
    std::vector<int> fade_flags;
};

taxi_drive_frontend_hooks attract_hooks(attract_session *a)
{
    taxi_drive_frontend_hooks fe{};
    fe.user = a;
    fe.attract_running = [](void *user) { return static_cast<attract_session *>(user)->running; };
    fe.attract_flow_step = [](void *user, int32_t, int fade_active, int a_held, int start_held) {
        auto *session = static_cast<attract_session *>(user);
        session->fade_flags.push_back(fade_active);
        if (fade_active || session->ended)
            return 0;
        if (a_held || start_held || ++session->steps >= session->end_at) {
            session->ended = 1;
            return 1;
        }
        return 0;
    };
    fe.attract_session_finish = [](void *user, int fade_active) {
        auto *session = static_cast<attract_session *>(user);
        if (fade_active || !session->running || !session->ended)
            return 0;
        session->running = 0;
        return 1;
    };
    return fe;
}

} // namespace

// The attract session's exit: the flow's request begins the session's own
// exit fade, which runs 33 ticks down to black; then the session finishes
// and the tick does nothing more.
TEST(DriveTick, TheAttractSessionExitsThroughItsFade)
{
    struct exit_case {
        uint16_t buttons; // pad buttons held (A: the demo ends at once)
        int fade_begins;  // the tick (from 1) whose flow step asked for the exit
    };
    for (const exit_case &c : {exit_case{0, 5}, exit_case{TAXI_PAD_A, 1}}) {
        attract_session a;
        taxi_drive_hooks hooks{};
        hooks.frontend = attract_hooks(&a);
        taxi_drive_options o = drive_fixture_options();
        o.attract = 1;
        o.attract_session_check = 1;
        drive_session_ptr s = loaded("city1", nullptr, o, &hooks);
        taxi_xbox_pad pad;
        taxi_xbox_decode(&pad, c.buttons, 0, 0, 0, 0);
        const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1};
        taxi_drive_tick_state state;
        testing::internal::CaptureStdout();
        int finished_at = 0;
        for (int t = 1; t <= 60 && !finished_at; ++t) {
            ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
            EXPECT_EQ(state.camera_made, 1) << t;
            if (!a.running)
                finished_at = t;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "PASS diagnostic attract exit: natural controller request, scalar fade completion, saved city "
                  "restored; title/audio/visual fade host transition pending.\n");
        EXPECT_EQ(finished_at, c.fade_begins + 32) << c.buttons;
        EXPECT_EQ(s->attract_exit_fade.level, 0);
        EXPECT_EQ(a.fade_flags[size_t(c.fade_begins)], 1) << "the flow sees the fade running";
        // No session runs: the tick does nothing.
        const taxi_vehicle car = s->car;
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
        EXPECT_EQ(state.vehicle_stepped, 0);
        EXPECT_EQ(state.camera_made, 0);
        EXPECT_EQ(std::memcmp(&car, &s->car, sizeof car), 0);
    }
}

// The end-of-run chain takes over the tick once it answers nonzero, unless
// the handheld-structured parent runs the end of the run; its failure ends
// the run with its sentence.
TEST(DriveTick, TheEndOfRunChainTakesOverTheTick)
{
    struct chain_case {
        uint8_t parent;
        int answer;
        int tick, called, stepped;
    };
    for (const chain_case &c : {chain_case{0, 0, 0, 1, 1}, chain_case{0, 1, 0, 1, 0}, chain_case{1, 1, 0, 0, 1},
                                chain_case{0, -1, -1, 1, 0}}) {
        struct chain {
            int answer, calls = 0;
        } ch{c.answer};
        taxi_drive_hooks hooks{};
        hooks.frontend.user = &ch;
        hooks.frontend.result_live_tick = [](void *user, const taxi_xbox_pad *, int32_t, const char **failure) {
            auto *r = static_cast<chain *>(user);
            r->calls += 1;
            if (r->answer < 0)
                *failure = "Live results source class/rank invalid.";
            return r->answer;
        };
        taxi_drive_options o = drive_fixture_options();
        o.endgame_diagnostic = 1;
        o.source_parent_requested = c.parent;
        drive_session_ptr s = loaded("city1", nullptr, o, &hooks);
        const taxi_xbox_pad pad = no_pad();
        const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
        taxi_drive_tick_state state;
        const std::string name = std::to_string(c.parent) + " " + std::to_string(c.answer);
        EXPECT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), c.tick) << name;
        EXPECT_EQ(ch.calls, c.called) << name;
        EXPECT_EQ(state.vehicle_stepped, c.stepped) << name;
        if (c.tick < 0) {
            EXPECT_STREQ(s->failure, "Live results source class/rank invalid.");
        }
    }
}

// The attract AI drives along its path: it presses the accelerator through
// the key model's scripted answers, asks for no gear and runs with its own
// settings byte; a path it cannot follow latches the error.
TEST(DriveTick, TheAttractAiDrivesAlongItsPath)
{
    taxi_ai_path path{};
    ASSERT_EQ(taxi_ai_path_load(&path, fixture_asset_path("ai/city1-path.qva").c_str()), 0);
    taxi_drive_options o = drive_fixture_options();
    o.attract = 1;
    o.attract_ai = 1;
    drive_session_ptr s = loaded("city1", nullptr, o);
    s->attract_ai_path = &path;
    taxi_xbox_pad pad;
    // A live pad holding B (the brake), both shoulders (the gears) and the
    // right stick in (look back): the AI ignores them.
    taxi_xbox_decode(&pad, TAXI_PAD_B | TAXI_PAD_LEFT_SHOULDER | TAXI_PAD_RIGHT_SHOULDER | TAXI_PAD_RIGHT_THUMB, 0, 0,
                     0, 0);
    const taxi_drive_tick_script script{0, 0, 0, 0, 0, 1};
    taxi_drive_tick_state state;
    const taxi_point start = body_of(s.get())->position;
    for (int t = 0; t < 120; ++t) {
        ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
        ASSERT_EQ(s->simulation_error, 0) << t << ": line " << s->simulation_error_line;
        ASSERT_EQ(s->driver_input.accelerate, (s->command.bits >> 2) & 1) << t;
        ASSERT_EQ(s->driver_input.brake, 0) << t;
        ASSERT_EQ(s->driver_input.drive | s->driver_input.reverse, 0) << t;
        ASSERT_EQ(s->command.camera & 1, 0) << t << ": no look back";
        ASSERT_EQ(s->driver_input.rule_byte, 0x60) << "settings not loaded";
    }
    EXPECT_GT(s->car.motion.speed, 0);
    const taxi_point &p = body_of(s.get())->position;
    EXPECT_GT(std::abs(p.x - start.x) + std::abs(p.z - start.z), 1000) << "the taxi drove off";

    const taxi_ai_path empty{};
    s->attract_ai_path = &empty;
    const taxi_vehicle car = s->car;
    testing::internal::CaptureStderr();
    ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Native gameplay error at kestrive:2008.\n");
    EXPECT_EQ(state.vehicle_stepped, 0);
    EXPECT_EQ(std::memcmp(&car, &s->car, sizeof car), 0);
    taxi_ai_path_free(&path);
}

// The tick and the Bound's result-phase drive take one input source: the
// keyboard is refused to attract drives and while a script or step replay
// stands in for the player, and the attract AI brings its path, vehicle and
// settings byte.
TEST(DriveTick, TheInputSourceFollowsTheSession)
{
    struct source_case {
        uint8_t attract, attract_ai, audio_smoke, step_replay;
        uint8_t keyboard, settings_byte;
        bool ai;
    };
    const source_case cases[] = {
        {0, 0, 0, 0, 1, 0x00, false},
        {0, 0, 1, 0, 0, 0x00, false},
        {0, 0, 0, 1, 0, 0x00, false},
        {1, 0, 0, 0, 0, 0x00, false},
        {1, 1, 0, 0, 0, 0x60, true},
    };
    taxi_ai_path path{};
    for (const source_case &c : cases) {
        taxi_drive_options o = drive_fixture_options();
        o.attract = c.attract;
        o.attract_ai = c.attract_ai;
        drive_session_ptr s = drive_fixture_session(o);
        s->attract_ai_path = &path;
        s->scripts.game_audio_smoke = c.audio_smoke;
        s->tick_step_replay = c.step_replay;
        const taxi_xbox_pad pad{};
        const taxi_tick_input_source src = taxi_drive_tick_input_source(s.get(), &pad, 1, 2);
        const int at = int(&c - cases);
        EXPECT_EQ(src.keyboard_allowed, c.keyboard) << at;
        EXPECT_EQ(src.settings_byte, c.settings_byte) << at;
        EXPECT_EQ(src.ai_path, c.ai ? &path : nullptr) << at;
        EXPECT_EQ(src.vehicle, c.ai ? &s->car : nullptr) << at;
        EXPECT_EQ(src.pad, &pad);
        EXPECT_EQ(src.ticks, 2);
        EXPECT_EQ(src.replays, nullptr) << "the ordinary tick adds its replays and scripts";
    }
}
