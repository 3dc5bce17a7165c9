#include "diag/gpucheck/obj_checks.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/drive/drive_services.h"
#include "tests/gpu/compose_fixture.h"

namespace {

TEST(TaxiFacing, ExpectedViewRule)
{
    const struct {
        int32_t camera, vehicle, yaw;
        uint32_t view;
    } rows[] = {
        {0, 0, 0, 0},
        {0, 0, 64, 1},          // one yaw step turns one view
        {0, 0, 31, 0},          // the +32 rounds to the nearest view
        {0, 0, 32, 1},
        {63 * 0x40000, 0, 0, 63},
        {0, -131071, 0, 0},     // -31.99 truncates to -31: (31 + 32) / 64
        {0, -126976, 0, 0},     // -31 exactly
        {0, -131072, 0, 1},     // -32: (32 + 32) / 64
        {0, 16775168, 0, 0},    // 4095 angle units: floor(-4063 / 64) = -64, mod 64 = 0
        {0, 135168, -64, 62},   // floor((0 - 33 - 64 + 32) / 64) = -2
    };
    for (const auto &r : rows)
        EXPECT_EQ(taxi_facing_expected_view(r.camera, r.vehicle, r.yaw), r.view)
            << r.camera << " " << r.vehicle << " " << r.yaw;
}

TEST(TaxiFacing, DoubledFieldOfHalfScaleSamplesEachTexelOverFourPixels)
{
    const int16_t half[4] = {128, 0, 0, 128};
    std::vector<int> uses(64, 0);
    for (int32_t x = 0; x < 256; ++x) {
        int32_t tx = -1, ty = -1;
        if (taxi_affine_doubled_point(half, 64, 64, 128, 128, x, 128, &tx, &ty))
            uses[size_t(tx)] += 1;
    }
    for (int t = 1; t < 63; ++t)
        EXPECT_EQ(uses[size_t(t)], 4) << t;
    // The identity field is the sprite's own size: its outer half is outside.
    const int16_t identity[4] = {256, 0, 0, 256};
    int32_t tx = 0, ty = 0;
    EXPECT_EQ(taxi_affine_doubled_point(identity, 64, 64, 128, 128, 0, 128, &tx, &ty), 0);
    EXPECT_EQ(taxi_affine_doubled_point(identity, 64, 64, 128, 128, 128, 128, &tx, &ty), 1);
    EXPECT_EQ(tx, 31);
}

// The doubled field's texel bounds, 0 <= t < size, on both axes (identity
// over a 64x64 sprite in its 128x128 field: t = floor((2p - 257) / 4) + 32).
TEST(TaxiFacing, DoubledFieldTexelBoundsOnBothAxes)
{
    const int16_t identity[4] = {256, 0, 0, 256};
    const struct {
        int32_t x, y;
        int inside;
        int32_t tx, ty;
    } rows[] = {
        {64, 128, 0, 0, 0},    // tx -1
        {65, 128, 1, 0, 31},   // tx 0
        {192, 128, 1, 63, 31}, // tx 63
        {193, 128, 0, 0, 0},   // tx 64
        {128, 64, 0, 0, 0},    // ty -1
        {128, 65, 1, 31, 0},   // ty 0
        {128, 192, 1, 31, 63}, // ty 63
        {128, 193, 0, 0, 0},   // ty 64
    };
    for (const auto &r : rows) {
        int32_t tx = 0, ty = 0;
        EXPECT_EQ(taxi_affine_doubled_point(identity, 64, 64, 128, 128, r.x, r.y, &tx, &ty), r.inside)
            << r.x << "," << r.y;
        if (r.inside) {
            EXPECT_EQ(tx, r.tx) << r.x << "," << r.y;
            EXPECT_EQ(ty, r.ty) << r.x << "," << r.y;
        }
    }
}

TEST(TaxiOverlap, FrontHalfShowsWhereOpaque)
{
    // Pixel 0 only the first half, 1 both (different colours), 2 both
    // alike, 3 neither.
    const uint8_t key[4] = {255, 0, 255, 0};
    const uint8_t a[16] = {10, 20, 30, 255, 40, 50, 60, 255, 7, 7, 7, 255, 255, 0, 255, 0};
    const uint8_t b[16] = {255, 0, 255, 0, 90, 80, 70, 255, 7, 7, 7, 255, 255, 0, 255, 0};
    uint8_t second[16], first[16];
    std::memcpy(second, a, 4);
    std::memcpy(second + 4, b + 4, 4);
    std::memcpy(second + 8, a + 8, 4);
    std::memcpy(second + 12, key, 4);
    std::memcpy(first, a, 16);
    taxi_overlap_counts n{};
    EXPECT_EQ(taxi_overlap_compare(a, b, second, 4, 1, &n), 0);
    EXPECT_EQ(n.overlap, 2u);
    EXPECT_EQ(n.witnesses, 1u);
    EXPECT_EQ(taxi_overlap_compare(a, b, first, 4, 0, &n), 0);
    // The back half drawn over the front one.
    EXPECT_EQ(taxi_overlap_compare(a, b, first, 4, 1, &n), -1);
    EXPECT_EQ(taxi_overlap_compare(a, b, second, 4, 0, &n), -1);
}

// The OBJ program over a synthetic two-half sheet, read back and compared
// with the sheet: a texel of alpha 0 inside the field shows the key, and
// one texel changed in the reference is caught.
class ObjAffineField : public GpuFrame {};

TEST_F(ObjAffineField, ReadBackMatchesTheMappingAndCatchesOneTexel)
{
    std::vector<uint8_t> sheet(128 * 64 * 4);
    for (uint32_t i = 0; i < 128 * 64; ++i) {
        sheet[4 * i] = static_cast<uint8_t>(i * 7);
        sheet[4 * i + 1] = static_cast<uint8_t>(i >> 3);
        sheet[4 * i + 2] = static_cast<uint8_t>(i * 13 + 1);
        sheet[4 * i + 3] = i % 11 == 0 ? 0 : 255;
    }
    uint32_t texture = 0;
    glGenTextures(1, &texture);
    texture_mode_bind(texture, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, sheet.data());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 128, 128, 0, -1, 1);
    const int16_t matrices[2][4] = {{128, 0, 0, 128}, {181, 181, -181, 181}};
    for (const auto &m : matrices)
        for (uint32_t snapped : {1u, 0u})
            for (uint32_t half = 0; half < 2; ++half) {
                const int32_t n = snapped ? 128 : 256;
                ASSERT_NO_FATAL_FAILURE(bind_size(n, n));
                glBindTexture(GL_TEXTURE_2D, texture); // a resize unbinds it
                glClearColor(1, 0, 1, 0);
                glClear(GL_COLOR_BUFFER_BIT);
                ASSERT_EQ(taxi_obj_shader_begin(m, 1, half, snapped), 1);
                taxi_obj_field_quad(0, 0, 128, 128, 1);
                taxi_obj_shader_end();
                std::vector<uint8_t> read(size_t(n) * n * 4);
                glFinish();
                glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
                const taxi_affine_field f{sheet.data(), 128, 64 * half, 64, 64, 1, snapped, m};
                EXPECT_EQ(taxi_affine_field_compare(&f, read.data()), 0) << m[0] << " " << snapped << " " << half;
                // One opaque texel near the sprite's centre, changed in the
                // reference only.
                std::vector<uint8_t> changed = sheet;
                changed[(size_t(32) * 128 + 64 * half + 33) * 4 + 1] ^= 0x40;
                const taxi_affine_field g{changed.data(), 128, 64 * half, 64, 64, 1, snapped, m};
                EXPECT_EQ(taxi_affine_field_compare(&g, read.data()), -1) << m[0] << " " << snapped << " " << half;
            }
    glDeleteTextures(1, &texture);
}

// The facing check over a live drive's taxi art passes; a view rule one
// view off (the drive's sprite frame) is caught, and the live car and
// cameras are left as they were.
TEST_F(GpuDrive, FacingCheckCatchesAViewRuleOneOff)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), 2));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    taxi_compose_drive d = compose();
    const taxi_vehicle car = session->car;
    const taxi_follow_camera camera = session->camera;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_taxi_facing(&d, 1280, 720), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PASS integrated native taxi facing: 960 "), std::string::npos);
    EXPECT_EQ(std::memcmp(&car, &session->car, sizeof car), 0);
    EXPECT_EQ(std::memcmp(&camera, &session->camera, sizeof camera), 0);
    d.sprite_frame = [](int16_t view_angle, int32_t heading) { return (taxi_sprite_frame(view_angle, heading) + 1) & 63; };
    EXPECT_STREQ(check_taxi_facing(&d, 1280, 720), "Native taxi source view texture selection mismatch.");
}

} // namespace
