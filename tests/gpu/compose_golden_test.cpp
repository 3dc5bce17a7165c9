// Golden pictures of composed drive frames, each the frame sampled at every
// handheld pixel centre into a 240x160 image under tests/gpu/golden/.
// Regenerate them with
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_gpu_tests --gtest_filter='GpuGolden*'
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gpu/attract_prompt.h"
#include "gpu/challenge_layers.h"
#include "gpu/frame_compose.h"
#include "host/drive/challenge_present.h"
#include "host/drive/drive_challenge_branch.h"
#include "rules/challenges/challenge_course.h"
#include "rules/fares/fare_display.h"
#include "sim/ai/ai_path.h"
#include "tests/gpu/compose_fixture.h"
#include "gpu/source_owned.h"
#include "gpu/source_taxi.h"
#include "tests/support/gpu_golden.h"
#include "tests/support/owned_graphics.h"

namespace {

enum {
    // The city frames' scripted start: nobody at the controls while the
    // traffic's third car drives off past the waiting customer.
    kCityTicks = 816,
};

class GpuGolden : public GpuDrive {
protected:
    taxi_challenge_branch branch{};
    std::unique_ptr<taxi_challenge_flag_course> flag = std::make_unique<taxi_challenge_flag_course>();
    std::unique_ptr<taxi_challenge_ball_course> ball = std::make_unique<taxi_challenge_ball_course>();
    taxi_scene_mesh challenge_mesh{};
    taxi_drive_present_parts parts{};

    void TearDown() override
    {
        if (challenge_hud_layer.texture)
            glDeleteTextures(1, &challenge_hud_layer.texture);
        challenge_hud_layer = taxi_challenge_hud_layer{};
        GpuDrive::TearDown();
        taxi_scene_mesh_free(&challenge_mesh);
        taxi_challenge_flag_course_free(flag.get());
        taxi_challenge_ball_course_free(ball.get());
    }

    // The frame composed at w x h with the built layers over the HUD state
    // of the drive (and a challenge's HUD layer), kept under `name`.
    void check(const char *name, int32_t w, int32_t h)
    {
        ASSERT_NO_FATAL_FAILURE(size(w, h));
        static const std::string executable = std::string(KESTRIVE_ASSET_DIR) + "/../bin/kestrive";
        parts.camera = &frame_compose.camera;
        parts.pause_scene_palette = pause_palette.data();
        ASSERT_EQ(taxi_drive_present_hud(&hud_draw, session.get(), 1.0, &parts, executable.c_str()), 0);
        static const taxi_drive_art_files files = taxi_drive_art_disk_files();
        ASSERT_EQ(taxi_drive_present_challenge_hud(&challenge_hud_layer.view, session.get(), &branch, &parts.textures,
                                                   executable.c_str(), &files),
                  0);
        frame_compose.layers = taxi_frame_built_layers();
        const char *fatal = draw(w, h);
        ASSERT_EQ(fatal, nullptr) << fatal;
        gpu_frame_pixels f{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
        glFinish();
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
        gpu_golden_check(name, gpu_golden_handheld_sample(f));
    }

    // A Flag (1) or Ball (2) drive over the generated challenge world, its
    // course placed, through its start sequence and `ticks` ticks on at full
    // throttle straight ahead, with its drive art and mesh and its HUD
    // layer over the live clock.
    void challenge(int32_t number, int ticks)
    {
        const std::string root = KESTRIVE_ASSET_DIR;
        taxi_drive_options o = drive_fixture_options();
        o.passenger_diagnostic = 0;
        o.traffic_preview = 0;
        o.challenge = number;
        const uint8_t *flag_indices = nullptr;
        if (number == 1) {
            ASSERT_EQ(taxi_challenge_flag_course_load(flag.get(), root.c_str()), 0);
            ASSERT_EQ(taxi_challenge_flag_course_actor(flag.get(), &branch.flag_actor), 1);
            flag_indices = flag->flag;
        } else {
            ASSERT_EQ(taxi_challenge_ball_course_load(ball.get(), root.c_str()), 0);
            branch.ball_course = ball.get();
        }
        taxi_drive_hooks hooks{};
        hooks.challenge = taxi_drive_challenge_branch_hooks(&branch);
        session = drive_fixture_session(o, nullptr, &hooks);
        const std::string name = "challenge" + std::to_string(number);
        ASSERT_EQ(taxi_drive_session_load(session.get(), name.c_str(), nullptr, nullptr, 0, nullptr), 0)
            << (session->failure ? session->failure : "");
        for (int t = 0; t < 600 && session->game_start.active; ++t)
            ASSERT_NO_FATAL_FAILURE(tick(1, 0));
        ASSERT_EQ(session->game_start.active, 0);
        ASSERT_NO_FATAL_FAILURE(tick(ticks, 1));

        ASSERT_EQ(taxi_scene_mesh_load(&challenge_mesh, (root + "/challenge-worlds/" + name + ".qvm").c_str()),
                  nullptr);
        const taxi_scene_texture_state textures{0, 2, 31, 0, 0, 1};
        taxi_scene_mesh_upload(&challenge_mesh, &textures, "/nonexistent/");
        static const std::string executable = root + "/../bin/kestrive";
        static FILE *sink = std::tmpfile();
        taxi_drive_art_request r{};
        r.executable_path = executable.c_str();
        r.scene_index = 2;
        r.city_fade_cap = 31;
        r.scene_palette = session->scene_palette;
        r.flag_indices = flag_indices;
        if (number == 2) {
            r.ball_indices = ball->balloon;
            r.ball_convert = [](const uint8_t *indices, const uint16_t *palette, int16_t cap, uint8_t *rgba) {
                return taxi_challenge_ball_palette_rgba(rgba, indices, palette, cap);
            };
        }
        r.out = sink;
        const taxi_drive_art_files files = taxi_drive_art_disk_files();
        ASSERT_EQ(load_drive_graphics(&r, &files), nullptr);
        art_loaded = true;

        parts = taxi_drive_present_parts{};
        parts.branch = &branch;
        parts.flag_indices = flag_indices;
        parts.mesh = &challenge_mesh;
        parts.textures = textures;
        parts.effect_count = effect_count;
        parts.art = taxi_compose_art_of(&drive_art);
        frame_of_drive(&challenge_mesh);
        ASSERT_EQ(taxi_drive_present(&frame_drive, session.get(), 1.0, &parts), 0);
        frame_drive.mesh = &challenge_mesh;
    }
};

} // namespace

// The city1 drive after its scripted start: the taxi at its start marker
// with its shadow, a customer waiting in view under its marker ring, a car
// of the traffic driving off beside it and the sky band, under the HUD (at
// 4K); then with a fare running (set into the fare session: trip clock
// 20 s, $12.34 on the meter, the arrow a quarter turn right), which holds
// the waiting customers' rings (at 720p).
TEST_F(GpuGolden, City1DriveFrame)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), kCityTicks));
    ASSERT_NO_FATAL_FAILURE(load_art());
    parts.textures = {0, 0, 31, 0, 0, 0};
    frame_of_drive();
    ASSERT_NO_FATAL_FAILURE(check("drive-city1-3840x2160", 3840, 2160));
    EXPECT_EQ(frame_compose.used_world_composer, 1);
    EXPECT_GT(world_compose.passenger_count, 0u);
    EXPECT_GT(world_compose.marker_count, 0u);
    EXPECT_GT(world_compose.traffic_pushed, 0u);

    taxi_passenger_scene &scene = session->passenger_scene;
    taxi_fare_session &fare = scene.session;
    fare.trip.active = 1;
    fare.trip.clock = 20 * 60 + 34;
    fare.trip.arrow_scale = 256;
    fare.trip.distance_state = 1;
    fare.money.pending_dollars = 12;
    fare.money.pending_cents = 34;
    scene.pickup.destination_aboard = 0;
    session->guidance_angle = 1024;
    taxi_cash_glyphs &cash = session->cash_glyphs;
    taxi_cash_glyphs_targets(&cash, &fare.money);
    std::memcpy(cash.earned, cash.earned_target, sizeof cash.earned);
    std::memcpy(cash.meter, cash.meter_target, sizeof cash.meter);
    frame_of_drive();
    ASSERT_NO_FATAL_FAILURE(check("drive-city1-1280x720", 1280, 720));
    EXPECT_GT(world_compose.traffic_pushed, 0u);
    EXPECT_EQ(world_compose.marker_count, 0u) << "a running fare holds the rings";
}

// The Flag and the Ball challenge frames, their start sequence over and a
// moment on at full throttle: the flag or the nearest balloons ahead of the
// taxi, under the challenge's clock (the challenge worlds have no shadow
// art).
TEST_F(GpuGolden, FlagChallengeFrame)
{
    ASSERT_NO_FATAL_FAILURE(challenge(1, 30));
    ASSERT_NO_FATAL_FAILURE(check("challenge-flag-1280x720", 1280, 720));
    EXPECT_EQ(world_compose.flag_submissions, 1u);
}

TEST_F(GpuGolden, BallChallengeFrame)
{
    ASSERT_NO_FATAL_FAILURE(challenge(2, 30));
    ASSERT_NO_FATAL_FAILURE(check("challenge-ball-1280x720", 1280, 720));
    EXPECT_GT(world_compose.ball_submissions, 0u);
}

// The attract demo: the attract AI at the wheel along city1's path for ten
// seconds, the blinking prompt over the drive (in its lit phase).
TEST_F(GpuGolden, AttractDriveFrame)
{
    const std::string root = KESTRIVE_ASSET_DIR;
    taxi_ai_path path{};
    ASSERT_EQ(taxi_ai_path_load(&path, (root + "/ai/city1-path.qva").c_str()), 0);
    taxi_drive_options o = drive_fixture_options();
    o.attract = 1;
    o.attract_ai = 1;
    session = drive_fixture_session(o);
    session->attract_ai_path = &path;
    ASSERT_EQ(taxi_drive_session_load(session.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
        << (session->failure ? session->failure : "");
    const taxi_point from = reinterpret_cast<const taxi_vehicle_body *>(session->car.body)->position;
    ASSERT_NO_FATAL_FAILURE(tick(600, 0));
    const taxi_point to = reinterpret_cast<const taxi_vehicle_body *>(session->car.body)->position;
    EXPECT_GT(std::abs(to.x - from.x) + std::abs(to.z - from.z), 1024) << "the AI drove";
    ASSERT_NO_FATAL_FAILURE(load_art());
    parts.textures = {0, 0, 31, 0, 1, 0};
    frame_of_drive();
    static const std::string executable = root + "/../bin/kestrive";
    static const taxi_drive_art_files files = taxi_drive_art_disk_files();
    taxi_attract_overlay_reset(&attract_overlay);
    taxi_attract_view &a = attract_overlay.view;
    a.live_attract = 1;
    a.presentation_counter = 5;
    a.city_fade_cap = 31;
    a.executable_path = executable.c_str();
    a.files = &files;
    ASSERT_NO_FATAL_FAILURE(check("attract-drive-1280x720", 1280, 720));
    taxi_attract_overlay_reset(&attract_overlay);
    session->attract_ai_path = nullptr;
    taxi_ai_path_free(&path);
}

// The owned graphics path of the same start (driver 2): the taxi and three
// effect sprites made by the owned routines (a spark before it, smoke behind,
// a surface effect beside it at two thirds of its size), under the HUD.
TEST_F(GpuGolden, OwnedEffectsDriveFrame)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), kCityTicks));
    ASSERT_NO_FATAL_FAILURE(load_art());
    auto owned = std::make_unique<owned_graphics>();
    ASSERT_EQ(owned_graphics_load(owned.get(), (std::string(KESTRIVE_ASSET_DIR) + "/taxis/graphics.qvg").c_str()), 0);
    owned_taxi.cache = 0xFFFFFFFF;
    parts.textures = {0, 0, 31, 0, 0, 0};
    frame_of_drive();
    frame_drive.owned_graphics = 1;
    frame_drive.owned_owner = &owned->owner;
    frame_drive.driver = 2;
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&frame_drive, &plan), 1);
    const int32_t x = plan.screen.x, y = plan.screen.y - 12, depth = plan.screen.depth;
    taxi_effect_request requests[3] = {
        {x - 6, y, depth - 200, 257, 0, TAXI_EFFECT_SHEET_SPARK, 512, 0, 0},
        {x + 20, y + 4, depth + 200, 257, 0, TAXI_EFFECT_SHEET_SMOKE, 512, 0, 0},
        {x - 30, y + 6, depth - 100, 384, 0, TAXI_EFFECT_SHEET_SURFACE, 512, 0, 0},
    };
    frame_drive.effects = requests;
    frame_drive.effect_count = 3;
    ASSERT_NO_FATAL_FAILURE(check("drive-city1-owned-effects-1280x720", 1280, 720));
    EXPECT_EQ(owned_taxi.count, 5u);
    owned_taxi.cache = 0xFFFFFFFF;
}
