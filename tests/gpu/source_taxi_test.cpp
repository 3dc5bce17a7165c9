#include "gpu/source_taxi.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/wrap.h"
#include "display/obj/obj.h"
#include "gpu/drive_art.h"
#include "gpu/gl_overlay.h"
#include "gpu/held_texture.h"
#include "gpu/obj_shader.h"
#include "gpu/frame_compose.h"
#include "tests/support/fixture.h"
#include "tests/gpu/compose_fixture.h"

namespace {

// The taxi's two halves on the CPU by the handheld's affine rule (the OAM
// layer's mapping): every screen pixel of a half's field takes the texel its
// matrix maps it to, where that texel is opaque; entries drawn from the last
// sorted to the first, so the first ends on top.
void cpu_halves(const taxi_source_taxi_plan &p, const uint8_t *sheet, std::vector<uint8_t> *frame)
{
    for (int h = 1; h >= 0; --h) {
        int32_t field[5];
        ASSERT_EQ(taxi_source_taxi_half_field(&p, h, field), 0);
        for (int32_t fy = 0; fy < field[3]; ++fy)
            for (int32_t fx = 0; fx < field[2]; ++fx) {
                const int32_t x = field[0] + fx, y = field[1] + fy;
                int32_t u = 0, v = 0;
                if (x < 0 || x >= 240 || y < 0 || y >= 160 ||
                    taxi_obj_affine_point(p.matrix, 64, 64, field[4], fx, fy, &u, &v) != 1)
                    continue;
                const uint8_t *t = sheet + (size_t(v) * 128 + 64 * h + u) * 4;
                if (t[3] >= 128)
                    std::memcpy(&(*frame)[(size_t(y) * 240 + x) * 4], t, 4);
            }
    }
}

} // namespace

// The taxi of the scripted start on the OBJ path at 1280x720 and at
// 3840x2160 is, at every handheld pixel centre, the CPU picture of its two
// affine halves in RGB555 (over a black frame, no effects), with the OBJs
// sampled at whole handheld pixels (the check switch; the live frame maps
// each target pixel through the matrix).
TEST_F(GpuDrive, TaxiObjLayerEqualsTheCpuHalvesAtEveryPixelCentre)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    d.effect_count = 0;
    d.axis_snapped_check = 1;
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    const uint8_t *sheet = source_pixels(plan.texture);
    ASSERT_NE(sheet, nullptr);
    std::vector<uint8_t> cpu(TAXI_FRAME_PIXELS * 4, 0);
    ASSERT_NO_FATAL_FAILURE(cpu_halves(plan, sheet, &cpu));
    int opaque = 0;
    for (int i = 0; i < TAXI_FRAME_PIXELS; ++i)
        opaque += cpu[4 * i + 3] != 0;
    ASSERT_GT(opaque, 200) << "the taxi covers part of the screen";

    const struct {
        int32_t w, h;
    } sizes[] = {{1280, 720}, {3840, 2160}};
    for (const auto &sz : sizes) {
        ASSERT_NO_FATAL_FAILURE(size(sz.w, sz.h));
        const char *fatal = nullptr;
        ASSERT_EQ(draw_source_taxi(&d, sz.w, sz.h, 1, &fatal), 1) << (fatal ? fatal : "");
        EXPECT_EQ(rgb555_differences(cpu, sz.w, sz.h), 0) << sz.w << "x" << sz.h;
    }
}

// Off the handheld camera the path declines and the caller draws the
// billboard; a half left out of the diagnostic mask is not drawn.
TEST_F(GpuDrive, TaxiPathDeclinesOffTheHandheldCameraAndHonoursTheHalfMask)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    d.effect_count = 0;
    const char *fatal = nullptr;
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    const std::vector<uint8_t> empty = read(1280, 720);
    EXPECT_EQ(draw_source_taxi(&d, 1280, 720, 0, &fatal), 0);
    EXPECT_EQ(read(1280, 720), empty) << "nothing drawn";
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1);
    const std::vector<uint8_t> both = read(1280, 720);
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    source_objects.half_mask = 1;
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1);
    const std::vector<uint8_t> left = read(1280, 720);
    source_objects.half_mask = 3;
    EXPECT_NE(both, left);
    EXPECT_NE(left, empty);
}

// The effect sprites join the taxi's halves in the OBJ order: a request
// sorted before the taxi (a smaller key) is drawn after it, on top; one
// sorted after it is drawn first and the taxi covers it. A smoke request
// without this frame's background capture waits (counted), with it it is
// blended; a request outside the OBJ bucket ends the run.
TEST_F(GpuDrive, EffectsTakeTheirOrderAndWaitForTheBackground)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    taxi_effect_request requests[1];
    d.effects = requests;
    d.effect_count = 1;
    const char *fatal = nullptr;
    int32_t x = -1, y = -1;
    auto centre = [&](int32_t w, int32_t h) {
        const std::vector<uint8_t> f = sample(read(w, h), w, h);
        const uint8_t *p = &f[(size_t(y) * 240 + x) * 4];
        return compose_rgb555(p);
    };

    // The taxi alone, and an opaque pixel of it near its middle.
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    d.effect_count = 0;
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1);
    const std::vector<uint8_t> alone = sample(read(1280, 720), 1280, 720);
    for (int32_t r = 0; r < 30 && x < 0; ++r)
        for (int32_t dy = -r; dy <= r && x < 0; ++dy)
            for (int32_t dx = -r; dx <= r && x < 0; ++dx) {
                const int32_t px = plan.screen.x + dx, py = plan.screen.y - 20 + dy;
                if (px >= 0 && px < 240 && py >= 0 && py < 160 && compose_rgb555(&alone[(size_t(py) * 240 + px) * 4]))
                    x = px, y = py;
            }
    ASSERT_GE(x, 0) << "the taxi shows";
    const uint16_t taxi = centre(1280, 720);
    d.effect_count = 1;

    requests[0] = spark_at(&session->effect_asset, x, y, plan.screen.depth - 100, 0);
    ASSERT_NE(requests[0].bucket, 0) << "the sheet has a spark frame";
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
    EXPECT_NE(centre(1280, 720), taxi) << "the nearer spark on top";
    EXPECT_EQ(source_objects.effect_drawn, 1u);

    requests[0].depth = plan.screen.depth + 100;
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1);
    EXPECT_EQ(centre(1280, 720), taxi) << "the farther spark under the taxi";
    EXPECT_EQ(source_objects.effect_drawn, 2u);

    requests[0].flags = TAXI_EFFECT_REQUEST_BLEND;
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1);
    EXPECT_EQ(source_objects.effect_blend_pending, 1u);
    EXPECT_EQ(source_objects.effect_blended, 0u);
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    source_objects.background_coverage = 1;
    ASSERT_EQ(capture_effect_background(1280, 720, 1), nullptr);
    EXPECT_EQ(frame_compose.background_checks, 1u);
    EXPECT_EQ(frame_compose.background_coverage_checks, 1u);
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
    EXPECT_EQ(source_objects.effect_blended, 1u);

    requests[0].bucket = 256;
    EXPECT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), -1);
    EXPECT_STREQ(fatal, "Effect source bucket unsupported.");
}

namespace {

// Half `h` of the plan drawn over its whole field by the OBJ program, with
// no bound on where its fragments may fall: the picture the halves must
// keep however their drawing is cut down.
void full_field_half(const taxi_source_taxi_plan &p, uint32_t h, int32_t w, int32_t ht)
{
    const double s = ht / 160.0;
    int32_t field[5];
    ASSERT_EQ(taxi_source_taxi_half_field(&p, h, field), 0);
    taxi_gl_pixel_projection_push(w, ht);
    glTranslated(w / 2.0 + (p.screen.x - 120) * s, p.screen.y * s, 0);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_DEPTH_TEST);
    glColor4ub(255, 255, 255, 255);
    texture_mode_bind(p.texture, 0);
    ASSERT_EQ(taxi_obj_shader_begin(p.matrix, taxi_u32(field[4]), h, 0), 1);
    taxi_obj_field_quad((field[0] - p.screen.x) * s, (field[1] - p.screen.y) * s, field[2], field[3], s);
    taxi_obj_shader_end();
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    taxi_gl_projection_pop();
}

} // namespace

// Each half of the taxi, upright and rolled both ways (the matrix turns its
// sprite inside the double-size field), is at every 3840x2160 target pixel
// the picture of its whole field, and the caller's scissor state is kept.
TEST_F(GpuDrive, TaxiHalvesKeepEveryTargetPixelOfTheirWholeField)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    d.effect_count = 0;
    d.alpha = 0; // the roll is the previous one
    const int32_t w = 3840, h = 2160;
    for (const uint16_t roll : {uint16_t{0}, uint16_t{300}, uint16_t{4096 - 700}}) {
        d.previous_roll = roll;
        taxi_source_taxi_plan plan{};
        ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
        for (uint32_t half = 0; half < 2; ++half) {
            ASSERT_NO_FATAL_FAILURE(size(w, h));
            ASSERT_NO_FATAL_FAILURE(full_field_half(plan, half, w, h));
            const std::vector<uint8_t> want = read(w, h);
            ASSERT_NO_FATAL_FAILURE(size(w, h));
            source_objects.half_mask = 1u << half;
            const char *fatal = nullptr;
            ASSERT_EQ(draw_source_taxi(&d, w, h, 1, &fatal), 1) << (fatal ? fatal : "");
            source_objects.half_mask = 3;
            const std::vector<uint8_t> got = read(w, h);
            size_t differ = 0, drawn = 0;
            for (size_t i = 0; i < want.size(); i += 4) {
                differ += std::memcmp(&want[i], &got[i], 4) != 0;
                drawn += want[i + 3] != 0 || want[i] != 0 || want[i + 1] != 0 || want[i + 2] != 0;
            }
            EXPECT_GT(drawn, 1000u) << "roll " << roll << " half " << half << " shows";
            EXPECT_EQ(differ, 0u) << "roll " << roll << " half " << half;
            EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        }
    }
}

// The taxi capture line holds the plan it was drawn from, in its order, and
// is written once a run as one line; a write that fails leaves nothing at
// the path and ends the run with its sentence.
TEST_F(GpuDrive, TaxiCaptureLineIsWrittenOnceWholeOrNotAtAll)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    d.effect_count = 0;
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    char line[1024];
    ASSERT_GT(taxi_source_capture_line(line, sizeof line, &d, &plan, 1280, 720), 0);
    char want[1024];
    std::snprintf(want, sizeof want,
                  "{\"viewport\":[1280,720],\"recovered_camera\":true,\"owned_graphics\":false,\"alpha\":%.17g,"
                  "\"vehicle\":[%d,%d,%d,%d,%d],\"camera\":[%d,%d,%d,%d,%d,%d],\"distance\":%d,\"base\":%d,"
                  "\"frame\":%u,\"scale\":%d,\"depth\":%d,\"centers\":[[%d,%d],[%d,%d]]}",
                  d.alpha, plan.taxi.x, plan.taxi.y, plan.taxi.z, plan.heading, plan.roll, plan.view.x, plan.view.y,
                  plan.view.z, plan.view.pitch, plan.view.yaw, plan.view.roll, plan.distance, d.camera->base,
                  plan.frame, plan.scale, plan.screen.depth, plan.centres[0], plan.centres[1], plan.centres[2],
                  plan.centres[3]);
    EXPECT_STREQ(line, want);
    EXPECT_EQ(plan.distance, d.previous_camera->offsets.distance / 4096) << "no pull-back without the framing";
    EXPECT_EQ(taxi_source_capture_line(line, 40, &d, &plan, 1280, 720), -1) << "too small a buffer";

    const std::string path = fixture_temp_dir() + "/taxi-capture.json";
    std::remove(path.c_str());
    taxi_platform_file_fake fake{};
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_fake(&files, &fake);
    d.source_capture_path = path.c_str();
    d.capture_files = &files;
    const struct {
        int step;
        const char *sentence;
    } failures[] = {
        {TAXI_PLATFORM_FILE_STEP_CREATE, "Taxi source capture unavailable."},
        {TAXI_PLATFORM_FILE_STEP_WRITE, "Taxi source capture write failed."},
        {TAXI_PLATFORM_FILE_STEP_CLOSE, "Taxi source capture write failed."},
        {TAXI_PLATFORM_FILE_STEP_REPLACE, "Taxi source capture write failed."},
    };
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    for (const auto &f : failures) {
        fake = taxi_platform_file_fake{};
        fake.fail_step = f.step;
        fake.short_write = 10;
        source_objects.capture_written = 0;
        const char *fatal = nullptr;
        EXPECT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), -1);
        EXPECT_STREQ(fatal, f.sentence);
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr) << "nothing at the path after step " << f.step;
        EXPECT_EQ(source_objects.capture_written, 0);
    }
    fake = taxi_platform_file_fake{};
    const char *fatal = nullptr;
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
    EXPECT_EQ(source_objects.capture_written, 1);
    ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1);
    EXPECT_EQ(fake.calls[TAXI_PLATFORM_FILE_STEP_CREATE], 1u) << "written once";
    std::vector<uint8_t> text;
    ASSERT_EQ(taxi_file_read_all(path.c_str(), 1, 4096, &text), 0);
    ASSERT_GT(taxi_source_capture_line(line, sizeof line, &d, &plan, 1280, 720), 0);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string(line) + "\n");
    source_objects.capture_written = 0;
    std::remove(path.c_str());
}

// The jump effect check prints the OBJ order for the first three frames and
// the effect transform for the first four effect draws.
TEST_F(GpuDrive, JumpEffectCheckPrintsTheOrderThreeTimesAndTheTransformFour)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    taxi_effect_request requests[1];
    requests[0] = spark_at(&session->effect_asset, plan.screen.x, plan.screen.y - 10, plan.screen.depth - 100, 0);
    d.effects = requests;
    d.effect_count = 1;
    d.jump_effect_render_check = 1;
    source_objects.order_prints = source_objects.transform_prints = 0;
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    ::testing::internal::CaptureStdout();
    const char *fatal = nullptr;
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
    const std::string out = ::testing::internal::GetCapturedStdout();
    size_t orders = 0, transforms = 0;
    for (size_t at = 0; (at = out.find("LIVE OBJ ORDER: count3 reverse-draw IDs 1 0 2\n", at)) != std::string::npos; ++at)
        ++orders;
    for (size_t at = 0; (at = out.find("EFFECT GPU TRANSFORM: index0 origin", at)) != std::string::npos; ++at)
        ++transforms;
    EXPECT_EQ(orders, 3u) << out;
    EXPECT_EQ(transforms, 4u) << out;
    EXPECT_NE(out.find(" activeunit84c0.\n"), std::string::npos) << out;
}

// The drive keeps nine effect requests, and the OBJ list takes every one of
// them beside the two halves: a tenth is not the drive's.
TEST_F(GpuDrive, EveryEffectRequestOfTheDriveIsDrawn)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    taxi_effect_request requests[TAXI_DRIVE_EFFECT_REQUESTS + 1];
    for (uint32_t i = 0; i < TAXI_DRIVE_EFFECT_REQUESTS + 1; ++i)
        requests[i] = spark_at(&session->effect_asset, plan.screen.x, plan.screen.y, plan.screen.depth - 10, 0);
    d.effects = requests;
    for (const int32_t n : {8, 9, 10}) {
        ASSERT_NO_FATAL_FAILURE(size(1280, 720));
        source_objects.effect_drawn = 0;
        d.effect_count = n;
        const char *fatal = nullptr;
        ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
        EXPECT_EQ(source_objects.effect_drawn, uint32_t(n < 9 ? n : 9)) << n << " requests";
    }
}

// An effect request keeps its texture from frame to frame, and the texture
// takes the request's new image whenever the sprite frame or the fade cap
// changes it: each frame is the frame drawn with its textures made afresh.
TEST_F(GpuDrive, HeldEffectTextureTakesEachNewImage)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    taxi_compose_drive d = compose();
    taxi_source_taxi_plan plan{};
    ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
    taxi_effect_request requests[1];
    requests[0] = spark_at(&session->effect_asset, plan.screen.x, plan.screen.y - 8, plan.screen.depth - 100, 0);
    ASSERT_NE(requests[0].bucket, 0) << "the sheet has a spark frame";
    const uint8_t first = requests[0].frame;
    uint8_t second = first;
    for (uint32_t index = first + 1u; index < 256 && second == first; ++index) {
        taxi_effect_frame f{};
        if (taxi_effect_asset_frame(&session->effect_asset, 0, TAXI_EFFECT_SHEET_SPARK, int(index), 0, &f) == 1)
            second = static_cast<uint8_t>(index);
    }
    ASSERT_NE(second, first) << "the sheet has a second spark frame";
    d.effects = requests;
    d.effect_count = 1;
    auto frame = [&] {
        ASSERT_NO_FATAL_FAILURE(size(1280, 720));
        const char *fatal = nullptr;
        ASSERT_EQ(draw_source_taxi(&d, 1280, 720, 1, &fatal), 1) << (fatal ? fatal : "");
    };
    const struct {
        const char *name;
        uint8_t sprite;
        int16_t cap;
    } steps[] = {{"first sprite", first, 31}, {"second sprite", second, 31}, {"darker cap", second, 12},
                 {"first sprite again", first, 12}, {"full cap again", first, 31}};
    std::vector<uint8_t> previous;
    for (const auto &step : steps) {
        requests[0].frame = step.sprite;
        d.textures.city_fade_cap = step.cap;
        ASSERT_NO_FATAL_FAILURE(frame());
        const std::vector<uint8_t> held = read(1280, 720);
        taxi_held_textures_release();
        ASSERT_NO_FATAL_FAILURE(frame());
        EXPECT_TRUE(held == read(1280, 720)) << step.name << ": the frame of a texture made afresh";
        EXPECT_FALSE(held == previous) << step.name << ": the step shows another image";
        previous = held;
    }
    EXPECT_EQ(held_textures.effects[1].id, 0u) << "one request, one texture";
    EXPECT_NE(held_textures.effects[0].id, 0u);
    taxi_drive_art_release(nullptr);
    art_loaded = false;
    EXPECT_EQ(held_textures.effects[0].id, 0u) << "released with the drive art";
    EXPECT_TRUE(held_textures.effects[0].image.empty());
}

// A half's field is doubled when the scale is above 256 or the taxi is
// rolled: a far taxi (scale 256 or less) upright keeps its 64x64 field, and
// rolled either way takes the double-size one, so that its turned corners
// are not cut off.
TEST_F(GpuDrive, RolledTaxiHalvesTakeTheDoubleSizeField)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    taxi_compose_drive d = compose();
    d.alpha = 0; // the roll is the previous one
    taxi_follow_camera before = *d.previous_camera, after = *d.camera;
    before.offsets.distance += 4096 * 4000;
    after.offsets.distance += 4096 * 4000;
    d.previous_camera = &before;
    d.camera = &after;
    const struct {
        uint16_t roll;
        int32_t doubled;
    } cases[] = {{0, 0}, {1, 1}, {300, 1}, {4096 - 700, 1}};
    for (const auto &c : cases) {
        d.previous_roll = c.roll;
        taxi_source_taxi_plan plan{};
        ASSERT_EQ(taxi_source_taxi_plan_of(&d, &plan), 1);
        ASSERT_LE(plan.scale, 256) << "a far taxi";
        for (uint32_t half = 0; half < 2; ++half) {
            int32_t field[5];
            ASSERT_EQ(taxi_source_taxi_half_field(&plan, half, field), 0);
            EXPECT_EQ(field[4], c.doubled) << "roll " << c.roll;
            EXPECT_EQ(field[2], c.doubled ? 128 : 64) << "roll " << c.roll;
            EXPECT_EQ(field[0], plan.centres[2 * half] - field[2] / 2);
        }
    }
    EXPECT_EQ(taxi_source_taxi_half_field(nullptr, 0, nullptr), -1);
}
