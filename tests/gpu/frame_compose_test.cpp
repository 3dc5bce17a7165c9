#include "gpu/frame_compose.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gpu/source_taxi.h"
#include "tests/gpu/compose_fixture.h"

namespace {

// The order of the screens: the first that applies draws the frame. The
// start-up sequence's stages pick their own screens; stages 3 and 14 show the
// scene.
TEST(FrameCompose, ScreenChoiceFollowsTheStateInOrder)
{
    using edit = void (*)(taxi_frame_screens *);
    const struct {
        const char *what;
        edit change;
        int32_t screen;
    } cases[] = {
        {"nothing set", [](taxi_frame_screens *) {}, TAXI_FRAME_SCENE},
        {"title check", [](taxi_frame_screens *s) { s->title_entry_check = 1; }, TAXI_FRAME_TITLE_CHECK},
        {"title check 2", [](taxi_frame_screens *s) { s->title_entry_check = 2; }, TAXI_FRAME_SCENE},
        {"stage 17", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 17; }, TAXI_FRAME_TITLE_CHECK},
        {"stage 8", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 8; }, TAXI_FRAME_MENU},
        {"stage 14", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 14; }, TAXI_FRAME_SCENE},
        {"stage 3", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 3; }, TAXI_FRAME_SCENE},
        {"stage 1", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 1; }, TAXI_FRAME_CITY},
        {"stage 4", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 4; }, TAXI_FRAME_CITY},
        {"stage 5", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 5; }, TAXI_FRAME_DRIVER},
        {"stage 2", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 2; }, TAXI_FRAME_DRIVER},
        {"stage 7", [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 7; }, TAXI_FRAME_DRIVER},
        {"stage 2 loading",
         [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 2, s->startup_loading_visible = 1; },
         TAXI_FRAME_LOADING},
        {"loading preview in start-up",
         [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 3, s->loading_preview = 0; },
         TAXI_FRAME_SCENE},
        {"loading preview", [](taxi_frame_screens *s) { s->loading_preview = 0; }, TAXI_FRAME_LOADING},
        {"options menu", [](taxi_frame_screens *s) { s->options_menu_preview = 0; }, TAXI_FRAME_MENU},
        {"menu before loading",
         [](taxi_frame_screens *s) { s->normal_menu_preview = 2, s->loading_preview = 0; }, TAXI_FRAME_MENU},
        {"city preview", [](taxi_frame_screens *s) { s->city_preview = 0; }, TAXI_FRAME_CITY},
        {"city before driver", [](taxi_frame_screens *s) { s->city_preview = 1, s->driver_preview = 1; },
         TAXI_FRAME_CITY},
        {"driver preview", [](taxi_frame_screens *s) { s->driver_preview = 0; }, TAXI_FRAME_DRIVER},
        {"profile", [](taxi_frame_screens *s) { s->profile_preview = 0; }, TAXI_FRAME_PROFILE},
        {"name ring", [](taxi_frame_screens *s) { s->name_ring_preview = 0; }, TAXI_FRAME_NAME_RING},
        {"name live", [](taxi_frame_screens *s) { s->name_live_active = 1; }, TAXI_FRAME_NAME_RING},
        {"name under game over", [](taxi_frame_screens *s) { s->name_interactive = 1, s->game_over_active = 1; },
         TAXI_FRAME_GAME_OVER},
        {"results", [](taxi_frame_screens *s) { s->results_preview = 1; }, TAXI_FRAME_RESULTS},
        {"results 2", [](taxi_frame_screens *s) { s->results_preview = 2; }, TAXI_FRAME_SCENE},
        {"start-up before the title",
         [](taxi_frame_screens *s) { s->startup_mode = 1, s->startup_stage = 17, s->startup_sequence_active = 1; },
         TAXI_FRAME_STARTUP},
    };
    for (const auto &c : cases) {
        taxi_frame_screens s = taxi_frame_screens_off();
        c.change(&s);
        EXPECT_EQ(taxi_frame_screen_choice(&s), c.screen) << c.what;
    }
}

// A record of the layer and screen draws a frame made.
std::vector<std::string> *calls = nullptr;
template <int N>
const char *record_layer(void *, int32_t, int32_t)
{
    static const char *const names[] = {"panel",  "timer", "guidance", "clock", "expiry", "cash",
                                        "tips",   "rank",  "prompt",   "result", "challenge hud", "pause"};
    calls->push_back(names[N]);
    return nullptr;
}
template <int... N>
taxi_frame_layers recording_layers(std::integer_sequence<int, N...>)
{
    taxi_frame_layers l{};
    ((l.draw[N] = record_layer<N>), ...);
    return l;
}

class GpuFrameCompose : public GpuDrive {
protected:
    std::vector<std::string> seen;
    void SetUp() override
    {
        GpuDrive::SetUp();
        calls = &seen;
    }
    void TearDown() override
    {
        calls = nullptr;
        GpuDrive::TearDown();
    }
    void frame_of_drive()
    {
        GpuDrive::frame_of_drive();
        frame_compose.layers = recording_layers(std::make_integer_sequence<int, TAXI_FRAME_LAYERS>{});
    }
};

} // namespace

// A drive frame takes the world scene composer, draws the taxi on the OBJ
// path and calls every gameplay layer in order; the Turn and Bound drop the
// fare HUD, the attract demo the panel, timer and fare HUD as well.
TEST_F(GpuFrameCompose, DriveFrameLayersInOrder)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    frame_of_drive();
    ASSERT_EQ(draw(1280, 720), nullptr);
    EXPECT_EQ(frame_compose.used_world_composer, 1);
    EXPECT_GT(world_compose.passenger_count, 0u);
    const std::vector<std::string> all = {"panel", "timer", "guidance", "clock", "expiry",       "cash",
                                          "tips",  "rank",  "prompt",   "result", "challenge hud", "pause"};
    EXPECT_EQ(seen, all);

    for (int32_t challenge : {4, 5}) {
        seen.clear();
        frame_drive.challenge = challenge;
        ASSERT_EQ(draw(1280, 720), nullptr);
        EXPECT_EQ(seen, (std::vector<std::string>{"panel", "guidance", "prompt", "result", "challenge hud", "pause"}))
            << "challenge " << challenge;
    }
    seen.clear();
    frame_drive.challenge = 3;
    ASSERT_EQ(draw(1280, 720), nullptr);
    EXPECT_EQ(seen, all) << "the Drift keeps the fare HUD";
    seen.clear();
    frame_drive.challenge = -1;
    frame_drive.live_attract = 1;
    ASSERT_EQ(draw(1280, 720), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"guidance", "prompt", "result", "challenge hud", "pause"}));
}

// With the orbit moved off zero the world comes from the scene mesh, the
// taxi is the billboard, and the frame still draws its layers.
TEST_F(GpuFrameCompose, OrbitTakesTheMeshPath)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(640, 360));
    frame_of_drive();
    frame_compose.camera.camera_orbit = 30;
    ASSERT_EQ(draw(640, 360), nullptr);
    EXPECT_EQ(frame_compose.used_world_composer, 0);
    EXPECT_EQ(seen.size(), 12u);
    const std::vector<uint8_t> pixels = read(640, 360);
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] != 0;
    EXPECT_GT(lit, 640 * 360 / 2) << "the mesh covers the frame";
}

// A front-end screen draws the whole frame: its entry gets the size and the
// scene is not drawn; the live credits go before every screen.
TEST_F(GpuFrameCompose, ScreensAndCreditsDrawTheWholeFrame)
{
    ASSERT_NO_FATAL_FAILURE(size(320, 200));
    taxi_frame_compose &f = frame_compose;
    taxi_frame_compose_reset(&f);
    f.layers = recording_layers(std::make_integer_sequence<int, TAXI_FRAME_LAYERS>{});
    static int32_t got[2];
    f.screens.draw[TAXI_FRAME_PROFILE] = [](void *, int32_t w, int32_t h) {
        got[0] = w;
        got[1] = h;
    };
    f.screens.profile_preview = 0;
    ASSERT_EQ(draw(320, 200), nullptr);
    EXPECT_EQ(got[0], 320);
    EXPECT_EQ(got[1], 200);
    EXPECT_TRUE(seen.empty());

    glGenTextures(1, &f.screens.credits_texture);
    f.screens.credits_live_active = 1;
    f.screens.credits_compose = [](void *, uint16_t *out, uint16_t *brightness) {
        for (int i = 0; i < TAXI_FRAME_PIXELS; ++i)
            out[i] = 31; // red
        *brightness = 0;
        return 0;
    };
    got[0] = 0;
    ASSERT_EQ(draw(320, 200), nullptr);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(f.credits_draws, 1u);
    const std::vector<uint8_t> pixels = read(320, 200);
    const uint8_t *centre = &pixels[(size_t(100) * 320 + 160) * 4];
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(pixels[(size_t(100) * 320 + 2) * 4], 0) << "the bars stay black";
    f.screens.credits_compose = [](void *, uint16_t *, uint16_t *) { return -1; };
    EXPECT_STREQ(draw(320, 200), "Native credits composition failed.");
    glDeleteTextures(1, &f.screens.credits_texture);
}

// A fade cap change re-derives every kept texture once, the next frame
// none; under the pause grey the sprites of banks 0, 2 and 11 and those
// without a bank keep their colours while the taxi's bank turns grey.
TEST_F(GpuFrameCompose, FadeAndPauseReDeriveTheKeptTexturesOnce)
{
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_frame_compose &f = frame_compose;
    taxi_frame_compose_reset(&f);
    f.mesh = &city.mesh;
    ASSERT_EQ(taxi_frame_refresh_textures(&f), nullptr);
    EXPECT_EQ(f.refreshes, 0u);
    auto texels = [](uint32_t id, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        texture_mode_bind(id, 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    const uint32_t taxi = drive_art.taxi_textures[0], customer = drive_art.passenger_textures[0];
    const std::vector<uint8_t> taxi_full = texels(taxi, 128 * 64 * 4), customer_full = texels(customer, 32 * 64 * 4);

    f.textures.city_fade_cap = 20;
    ASSERT_EQ(taxi_frame_refresh_textures(&f), nullptr);
    ASSERT_EQ(taxi_frame_refresh_textures(&f), nullptr);
    EXPECT_EQ(f.refreshes, 1u);
    std::vector<uint8_t> want(taxi_full.size());
    taxi_palette_fade_cap_rgba(source_pixels(taxi), want.data(), 128 * 64, 20);
    EXPECT_EQ(texels(taxi, want.size()), want);

    f.textures.city_fade_cap = 31;
    f.textures.pause_alternate = 1;
    ASSERT_EQ(taxi_frame_refresh_textures(&f), nullptr);
    EXPECT_EQ(f.refreshes, 2u);
    taxi_palette_gameplay_alternate_rgba(source_pixels(taxi), want.data(), 128 * 64);
    EXPECT_EQ(texels(taxi, want.size()), want);
    EXPECT_NE(want, taxi_full);
    EXPECT_EQ(texels(customer, customer_full.size()), customer_full);
    // The challenges keep their colours under the pause.
    f.textures.jump_preview = 1;
    ASSERT_EQ(taxi_frame_refresh_textures(&f), nullptr);
    EXPECT_EQ(f.refreshes, 3u);
    EXPECT_EQ(texels(taxi, taxi_full.size()), taxi_full);
}

// The composer's frames test no depth and skip clearing it while nothing
// else has written it; after a frame of the mesh path, the next composer
// frame clears it again, so that a layer testing depth finds it cleared.
TEST_F(GpuFrameCompose, DepthIsClearedAfterTheMeshPath)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(320, 180));
    frame_of_drive();
    auto depth = [] {
        std::vector<float> z(320 * 180);
        glReadPixels(0, 0, 320, 180, GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
        return z;
    };
    const std::vector<float> cleared(320 * 180, 1.0f);
    frame_compose.camera.camera_orbit = 30;
    ASSERT_EQ(draw(320, 180), nullptr);
    ASSERT_NE(depth(), cleared) << "the mesh wrote depth";
    frame_compose.camera.camera_orbit = 0;
    ASSERT_EQ(draw(320, 180), nullptr);
    EXPECT_EQ(frame_compose.used_world_composer, 1);
    EXPECT_EQ(depth(), cleared);
    ASSERT_EQ(draw(320, 180), nullptr);
    EXPECT_EQ(depth(), cleared);
}

// The screen-space traffic: buckets from the farthest (127) to the nearest,
// within a bucket from the last submission to the first, so that the nearer
// and the earlier end on top; kinds 0..2 and frames 0..15 only, each its own
// texture (frame | kind << 4).
TEST_F(GpuFrameCompose, TrafficDrawsFarthestFirstWithinItsFrames)
{
    ASSERT_NO_FATAL_FAILURE(size(240, 160));
    std::vector<uint32_t> ids(48);
    glGenTextures(48, ids.data());
    auto colour = [](uint32_t index) { return std::array<uint8_t, 4>{uint8_t(10 + index * 5), 0, 0, 255}; };
    for (uint32_t i = 0; i < 48; ++i) {
        const std::array<uint8_t, 4> c = colour(i);
        std::vector<uint8_t> rgba;
        for (int k = 0; k < 4; ++k)
            rgba.insert(rgba.end(), c.begin(), c.end());
        texture_mode_bind(ids[i], 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    taxi_frame_compose &f = frame_compose;
    taxi_frame_compose_reset(&f);
    f.camera.recovered_camera = 1;
    taxi_compose_drive d{};
    d.art.traffic = ids.data();
    d.art.traffic_count = 48;
    taxi_traffic_presentation cars[6]{};
    auto car = [&](int i, int32_t kind, int32_t frame, int32_t bucket, int32_t x) {
        cars[i].drawn = 1;
        cars[i].variant = kind;
        cars[i].view.frame = frame;
        cars[i].bucket = bucket;
        cars[i].screen = {x, 10, x + 20, 30};
    };
    car(0, 2, 15, 0, 10);   // drawn: texture 47
    car(1, 0, 16, 0, 40);   // frame 16: nothing (not texture 16)
    car(2, 3, 0, 0, 70);    // kind 3: nothing
    car(3, 1, 1, 100, 100); // far, under the near one
    car(4, 1, 2, 5, 110);   // near, on top
    car(5, 1, 3, 5, 110);   // same bucket, later: under car 4
    d.submissions = cars;
    d.submission_count = 6;
    f.drive = &d;
    ASSERT_EQ(draw_traffic(&f, 240, 160), nullptr);
    const std::vector<uint8_t> pixels = read(240, 160);
    auto at = [&](int x, int y) { return pixels[(size_t(y) * 240 + x) * 4]; };
    EXPECT_EQ(at(20, 20), colour(47)[0]);
    EXPECT_EQ(at(50, 20), 0) << "frame 16 is no frame";
    EXPECT_EQ(at(80, 20), 0) << "kind 3 is no kind";
    EXPECT_EQ(at(105, 20), colour(16 + 1)[0]) << "the far car where nothing covers it";
    EXPECT_EQ(at(120, 20), colour(16 + 2)[0]) << "the nearer bucket, and the first of a bucket, on top";
    glDeleteTextures(48, ids.data());
}

// With the facing check on, the capture before the taxi is verified against
// the frame, and on the composer path its coverage is counted.
TEST_F(GpuFrameCompose, FacingCheckVerifiesTheCapture)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(320, 180));
    frame_of_drive();
    frame_compose.native_taxi_facing_check = 1;
    ASSERT_EQ(draw(320, 180), nullptr);
    EXPECT_EQ(frame_compose.used_world_composer, 1);
    EXPECT_EQ(frame_compose.background_captures, 1u);
    EXPECT_EQ(frame_compose.background_checks, 1u);
    EXPECT_EQ(frame_compose.background_coverage_checks, 1u);
}

// While a presented pose is valid, the handheld camera's angles are the
// presented view's, not the live camera's.
TEST_F(GpuFrameCompose, PresentedPoseGivesTheCameraAngles)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(320, 180));
    frame_of_drive();
    auto presented = std::make_unique<taxi_presented_frame>();
    presented->valid = 1;
    const taxi_point eye = taxi_vehicle_body_of(frame_drive.car).position;
    presented->pose.a = presented->pose.b = {eye.x, eye.y + 600, eye.z};
    presented->pose.angles[TAXI_POSE_CAMERA_YAW] = 1000 * 4096;
    presented->pose.angles[TAXI_POSE_CAMERA_PITCH] = 100 * 4096;
    frame_drive.presented = presented.get();
    ASSERT_EQ(draw(320, 180), nullptr);
    EXPECT_FLOAT_EQ(frame_compose.camera.yaw, static_cast<float>(std::fmod(180.0 - 1000 * 360.0 / 4096, 360.0)));
    EXPECT_FLOAT_EQ(frame_compose.camera.pitch, static_cast<float>(std::remainder(100 * 360.0 / 4096, 360.0)));
}

// The distance is held to [0.015, 20] in the viewer and to [512 world
// units, 20] in a drive; a distance inside stays as it is.
TEST_F(GpuFrameCompose, DistanceIsHeldToItsRange)
{
    ASSERT_NO_FATAL_FAILURE(size(64, 64));
    taxi_frame_compose &f = frame_compose;
    const struct {
        uint8_t drive_mode;
        float distance, want;
    } cases[] = {
        {0, 0.0149f, 0.015f}, {0, 0.0151f, 0.0151f}, {0, 19.9f, 19.9f}, {0, 20.1f, 20.0f},
        {1, 0.0099f, 0.01f},  {1, 0.0101f, 0.0101f}, {1, 20.1f, 20.0f},
    };
    for (const auto &c : cases) {
        taxi_frame_compose_reset(&f);
        f.drive_mode = c.drive_mode;
        f.raw_scale = 0.01f / 512; // 512 world units: 0.01
        f.camera.distance = c.distance;
        ASSERT_EQ(draw(64, 64), nullptr);
        EXPECT_FLOAT_EQ(f.camera.distance, c.want) << int(c.drive_mode) << " " << c.distance;
    }
}
