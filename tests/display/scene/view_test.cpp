/*
 * Checks the fixed-point steps between a screen rectangle and a view: viewport, corner frame, and
 * the angles of a view transform. The viewport's rectangle and depths feed the render frame, which
 * projects eight corners through a divide chosen by slot number. Expected values pin down
 * truncation, and refused calls are checked for leaving their output alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "display/scene/engine_slots.h"
#include "display/scene/view.h"
#include "tests/display/display_fixture.h"

TEST(RenderViewport, CentreSizeAndSlopesComeFromTheRectangleBeforeRounding)
{
    taxi_render_viewport v;
    // The fill pattern makes a field that the two setters leave unwritten stand out in the checks
    // below.
    std::memset(&v, 0x55, sizeof v);
    taxi_render_viewport_set(&v, 1, 2, 243, 163);
    taxi_render_viewport_depth(&v, 256, 38400);
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, 0);
    EXPECT_EQ(v.right, 240);
    EXPECT_EQ(v.bottom, 160);
    EXPECT_EQ(v.rect_copy[1][2], 240);
    EXPECT_EQ(v.centre_x, 122);
    EXPECT_EQ(v.centre_y, 82);
    EXPECT_EQ(v.width, 242);
    EXPECT_EQ(v.height, 161);
    EXPECT_EQ(v.focal, 192);
    EXPECT_EQ(v.slope_x, 161); // (242 << 7) / 192
    // 161 x 128 / 192 is 107.3, cut to 107. The height is the 163 - 2 passed in, not the 160
    // between the stored edges, which would give 106 as in the second rectangle.
    EXPECT_EQ(v.slope_y, 107);
    EXPECT_EQ(v.near_depth, 256);
    EXPECT_EQ(v.far_depth, 38400);

    taxi_render_viewport_set(&v, 0, 0, 240, 160);
    EXPECT_EQ(v.slope_x, 160);
    EXPECT_EQ(v.slope_y, 106);
    taxi_render_viewport_set(nullptr, 0, 0, 240, 160); // ignored
    taxi_render_viewport_depth(nullptr, 1, 2);
}

TEST(EngineSlots, IdentityDivideAndMatrix)
{
    struct {
        uint32_t slot, routine;
    } slots[] = {{0x03006940, 0x080029FC}, {0x03006908, 0x08004DA0}, {0x03006AD0, 0x08000A1C},
                 {0x03006A98, 0x08000738}, {0x03006910, 0},          {0x03006A44, 0},
                 {0x03006941, 0},          {0x03006AD4, 0},          {0x03006904, 0}};
    for (const auto &c : slots)
        EXPECT_EQ(taxi_engine_callback_identity(c.slot), c.routine) << std::hex << c.slot;

    // The quotient is cut towards zero, so -7 / 2 is -3 and not -4. A divisor of 0 gives back the
    // dividend instead of trapping.
    struct {
        int32_t a, b, q;
    } divides[] = {{-7, 2, -3}, {7, -2, -3}, {-7, -2, 3}, {-7, 0, -7}, {0, 0, 0}, {INT32_MIN, 2, -(1 << 30)}};
    for (const auto &c : divides)
        EXPECT_EQ(taxi_projection_divide(c.a, c.b), c.q) << c.a << " / " << c.b;
    int32_t q = 99;
    EXPECT_EQ(taxi_engine_projection_call(0x03006944, 9, 2, &q), -1);
    EXPECT_EQ(q, 99);
    EXPECT_EQ(taxi_engine_projection_call(0x03006940, 9, -2, &q), 0);
    EXPECT_EQ(q, -4);
    EXPECT_EQ(taxi_engine_projection_call(0x03006940, 9, 2, nullptr), -1);

    int32_t a[16] = {}, b[16], out[16] = {};
    for (int i = 0; i < 16; ++i)
        b[i] = (i + 1) * 100 - 700;
    for (int i = 0; i < 4; ++i)
        a[i * 5] = 512; // twice the 8.8 identity
    ASSERT_EQ(taxi_engine_matrix_call(0x03006A98, a, b, out), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 2 * b[i]) << i;
    for (int i = 0; i < 4; ++i)
        a[i * 5] = 256;
    // 128 is one half in 8.8, and the product is b times a: out[1] is -500 + -600 / 2 = -800.
    a[1] = 128; // out[r][1] gains half of column 0
    ASSERT_EQ(taxi_engine_matrix_call(0x03006A98, a, b, out), 0);
    EXPECT_EQ(out[1], b[1] + b[0] / 2);
    EXPECT_EQ(out[5], b[5] + b[4] / 2);
    // The output may not be either input, since its elements would be overwritten while still
    // needed as factors.
    EXPECT_EQ(taxi_engine_matrix_call(0x03006A98, a, b, a), -1);
    EXPECT_EQ(taxi_engine_matrix_call(0x03006A98, a, b, b), -1);
    EXPECT_EQ(taxi_engine_matrix_call(0x03006A94, a, b, out), -1);
    EXPECT_EQ(taxi_engine_matrix_call(0x03006A98, nullptr, b, out), -1);
}

TEST(RenderFrame, CornersOfTheLiveViewport)
{
    taxi_render_viewport v{};
    taxi_render_viewport_set(&v, 0, 0, 240, 160);
    taxi_render_viewport_depth(&v, 256, 38400);
    taxi_render_frame f;
    // The fourth component is not written by the frame setup, so this mark has to survive it.
    for (taxi_render_corner &c : f.corners)
        c.w = 77;
    EXPECT_EQ(taxi_render_frame_owned(&f, &v, 5, 6, 0x03006944), -1);
    ASSERT_EQ(taxi_render_frame_owned(&f, &v, 5, 6, 0x03006940), 0);
    // A corner is half the screen size times the depth over the focal length: 120 x 256 / 192 =
    // 160 near and 80 x 38,400 / 192 = 16,000 far. Going through the rounded slope 106 would give
    // only 15,900 there.
    const taxi_render_corner expected[8] = {
        {-160, -106, 256, 77},       {160, -106, 256, 77},       {160, 106, 256, 77},       {-160, 106, 256, 77},
        {-24000, -16000, 38400, 77}, {24000, -16000, 38400, 77}, {24000, 16000, 38400, 77}, {-24000, 16000, 38400, 77},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.corners[i].x, expected[i].x) << i;
        EXPECT_EQ(f.corners[i].y, expected[i].y) << i;
        EXPECT_EQ(f.corners[i].z, expected[i].z) << i;
        EXPECT_EQ(f.corners[i].w, 77) << i;
    }
    const int32_t tail[8] = {0, 0, 5, 5, 0, 6, 0, 6};
    EXPECT_EQ(std::memcmp(f.tail, tail, sizeof tail), 0);

    // A stopping callback leaves the frame as it was.
    const taxi_render_frame before = f;
    auto stop = [](void *, int32_t, int32_t, uint32_t, int32_t *) { return 1; };
    EXPECT_EQ(taxi_render_frame_init(&f, &v, 1, 2, 0, stop, nullptr), -1);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
    EXPECT_EQ(taxi_render_frame_init(&f, &v, 1, 2, 0, nullptr, nullptr), -1);
}

TEST(ViewTransform, AnglesAndTheDestinationPlacement)
{
    const int32_t *trig = display_fixture_trig();
    taxi_view_transform t{};
    // A turn has 4,096 steps and angles wrap into it, so 4,196 becomes 100 and -1 becomes 4,095.
    // The cosines start 4,096 entries after the sines. Negated angles are looked up at the wrapped
    // index, as in 4,096 - 100 for the pitch.
    taxi_view_transform_angles(&t, 4096 + 100, -1, 8192, trig, trig + 4096);
    EXPECT_EQ(t.pitch, 100);
    EXPECT_EQ(t.yaw, 4095);
    EXPECT_EQ(t.roll, 0);
    EXPECT_EQ(t.sin_pitch, trig[100]);
    EXPECT_EQ(t.cos_pitch, trig[4096 + 100]);
    EXPECT_EQ(t.sin_neg_pitch, trig[4096 - 100]);
    EXPECT_EQ(t.cos_neg_yaw, trig[4096 + 1]);
    EXPECT_EQ(t.sin_neg_roll, 0);

    uint8_t entry[24];
    const int32_t words[6] = {1000, -20, 3000, 10, 1024, 4096};
    std::memcpy(entry, words, sizeof entry);
    taxi_view_transform d;
    std::memset(&d, 0x11, sizeof d);
    const taxi_view_transform before = d;
    // An entry is six 32-bit words, so 23 bytes are one short and the transform must stay as it
    // was, byte for byte.
    EXPECT_EQ(taxi_view_transform_destination(&d, entry, 23, trig), -1);
    EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
    ASSERT_EQ(taxi_view_transform_destination(&d, entry, 24, trig), 0);
    EXPECT_EQ(d.x, 1000);
    EXPECT_EQ(d.y, -20);
    EXPECT_EQ(d.z, 3000);
    EXPECT_EQ(d.yaw, 1024);
    EXPECT_EQ(d.roll, 0);
    EXPECT_EQ(d.sin_yaw, 256); // sin of a quarter turn, 8.8
    EXPECT_EQ(taxi_view_transform_destination(&d, nullptr, 24, trig), -1);
}
