/*
 * Exercises the route a challenge actor takes to the screen: a customer record becomes a render
 * request, the request and a camera view become a projection, and the projection is drawn into a
 * 240 x 160 frame of 8-bit indices. Making a request also writes to the customer, so earlier calls
 * can affect later ones unless they are frozen. The tests sit on the exact limits of range, depth
 * and picture key. A return of 1 means there is something to show and 0 means nothing to show,
 * while the drawing calls answer -1 to a projection they refuse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "rules/challenges/challenge_ball.h"
#include "rules/challenges/challenge_sprite.h"
#include "sim/vehicle/runtime_asset.h"
#include "tests/support/fixture.h"

// Flag and balloon requests, the pop animation, projections into the
// handheld frame, the flag's spans and 8-bit drawing, and the balloon RGBA.

namespace {

// Loads the runtime asset that holds the trigonometry table the projections need. The constructor
// uses EXPECT because gtest's ASSERT macros cannot be used in a constructor, so a failed load is
// reported but the test carries on. The trig() pointer is valid only while this object lives.
struct tables {
    std::unique_ptr<taxi_runtime_asset> runtime = std::make_unique<taxi_runtime_asset>();
    tables() { EXPECT_EQ(taxi_runtime_asset_load(runtime.get(), fixture_asset_path("driving.qvr").c_str()), 0); }
    const int32_t *trig() const { return runtime->trig; }
};

// The live view: camera 1,000 up at the origin looking along +z; slopes of
// the 240 x 160 frame at focal length 192.
taxi_challenge_view straight_view() { return {{0, 1000, 0}, 0, 0, 160, 106}; }

// Flags of 1 is the state the request functions accept. Fields not set here stay zero, so a
// balloon built this way is not popping.
taxi_customer actor_at(int32_t x, int32_t z, uint8_t type = 0)
{
    taxi_customer c{};
    c.flags = 1;
    c.type = type;
    c.x = x;
    c.z = z;
    return c;
}

TEST(ChallengeSprite, RequestRangesAndSizes)
{
    taxi_challenge_sprite_request r{};
    // One unit inside the range limit: 25,599 is accepted and 25,600 is refused below. The balloon
    // checks use -x and +z so that the limit is tested in other directions too.
    taxi_customer near = actor_at(25599, 0);
    ASSERT_EQ(taxi_challenge_flag_render_request(&near, 0, 0, 7, 256, 0, &r), 1);
    EXPECT_EQ(r.y, 7);
    EXPECT_EQ(r.word5, 4096);
    EXPECT_EQ(static_cast<uint32_t>(r.word6), 0x0849A6C1u);
    // The size carries fraction bits: shifted by 12 it gives the half-width 354, shifted by 10 the
    // height 1,418. The projection test relies on the same two figures.
    EXPECT_EQ(2 * (r.size >> 12), 708);
    EXPECT_EQ(r.size >> 10, 1418);
    EXPECT_EQ(near.sprite_tile, 0x06054020u);
    taxi_customer far = actor_at(25600, 0);
    EXPECT_EQ(taxi_challenge_flag_render_request(&far, 0, 0, 0, 256, 0, &r), 0);
    taxi_customer gone = actor_at(0, 0);
    gone.flags = 2;
    EXPECT_EQ(taxi_challenge_flag_render_request(&gone, 0, 0, 0, 256, 0, &r), 0);
    // A type of 8 yields no request and returns 0, just as an actor out of range does.
    taxi_customer odd = actor_at(0, 0, 8);
    EXPECT_EQ(taxi_challenge_flag_render_request(&odd, 0, 0, 0, 256, 0, &r), 0);

    taxi_customer ball = actor_at(-25599, 0, 3);
    ASSERT_EQ(taxi_challenge_ball_render_request(&ball, 0, 0, 5, 0, 1, 0, &r), 1);
    // The type picks the picture, 1,024 bytes apart, so type 3 lies 3,072 past the base key.
    EXPECT_EQ(static_cast<uint32_t>(r.word5), 0x0849B0C9u + 3 * 1024);
    EXPECT_EQ(2 * (r.size >> 12), 1062);
    EXPECT_EQ(r.size >> 11, 1063);
    EXPECT_EQ(ball.sprite_tile, 0x05052020u);
    EXPECT_EQ(ball.frame_source, 0x0849B0C9u + 3 * 1024);
    // A last argument of 0 gives the full size checked above; here 100 gives 300, three times the
    // argument.
    ASSERT_EQ(taxi_challenge_ball_render_request(&ball, 0, 0, 5, 0, 1, 100, &r), 1);
    EXPECT_EQ(r.size, 300);
    taxi_customer ball_far = actor_at(0, 25600);
    EXPECT_EQ(taxi_challenge_ball_render_request(&ball_far, 0, 0, 0, 0, 1, 0, &r), 0);
}

TEST(ChallengeSprite, PopAnimation)
{
    taxi_customer b = actor_at(0, 0, 1);
    taxi_ball_popping(&b) = 1;
    taxi_ball_pop_timer(&b) = 15;
    taxi_ball_pop_reload(&b) = 15;
    taxi_challenge_sprite_request r{};
    // Frozen requests never change the balloon.
    ASSERT_EQ(taxi_challenge_ball_render_request(&b, 0, 0, 0, 1, 1, 0, &r), 1);
    // Copied after one request, so whatever that first call stored in the record is already in the
    // copy. The second call passes 5 ticks instead of 1 and still must not change a byte.
    const taxi_customer frozen = b;
    ASSERT_EQ(taxi_challenge_ball_render_request(&b, 0, 0, 0, 1, 5, 0, &r), 1);
    EXPECT_EQ(std::memcmp(&frozen, &b, sizeof b), 0);
    std::vector<uint32_t> keys;
    // The limit of 61 is one more than the expected 60, so a balloon that never finishes fails the
    // count below instead of looping for ever.
    for (int t = 0; t < 61 && (b.flags & 3) == 1; ++t) {
        ASSERT_EQ(taxi_challenge_ball_render_request(&b, 0, 0, 0, 0, 1, 0, &r), 1);
        // The pop pictures start 4,096 bytes after the base key used for type 0, which is directly
        // after the pictures of types 0 to 3.
        keys.push_back(static_cast<uint32_t>(r.word5) - 0x0849C0C9u);
    }
    // Four pictures of 15 ticks make 60 requests. The 60th still returns a picture while moving
    // the state to 2, and it is the next request that returns 0.
    ASSERT_EQ(keys.size(), 60u);
    for (int t = 0; t < 60; ++t)
        EXPECT_EQ(keys[t], 1024u * (t / 15)) << t;
    EXPECT_EQ(b.flags & 3, 2);
    EXPECT_EQ(taxi_challenge_ball_render_request(&b, 0, 0, 0, 0, 1, 0, &r), 0);
}

TEST(ChallengeSprite, FlagProjectionSpansAndDrawing)
{
    tables t;
    taxi_customer flag = actor_at(0, 5000);
    taxi_challenge_sprite_request r{};
    ASSERT_EQ(taxi_challenge_flag_render_request(&flag, 0, 0, 0, 256, 0, &r), 1);
    const taxi_challenge_view v = straight_view();
    taxi_challenge_flag_projection p{};
    ASSERT_EQ(taxi_challenge_flag_project(&r, &v, t.trig(), &p), 1);
    // Depth 5,000; half-width 354, height 1,418, base 1,000 below the eye.
    const int32_t view[4][2] = {{-354, -1000}, {-354, 418}, {354, 418}, {354, -1000}};
    // Screen centre is (120, 80) and offsets lose their fraction: 354 * 192 / 5000 = 13.6 gives x
    // 107 and 133, 418 * 192 / 5000 = 16.1 gives y 64, and 1000 * 192 / 5000 = 38.4 gives y 118.
    const int32_t screen[4][2] = {{107, 118}, {107, 64}, {133, 64}, {133, 118}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.view[k].x, view[k][0]) << k;
        EXPECT_EQ(p.view[k].y, view[k][1]) << k;
        EXPECT_EQ(p.view[k].depth, 5000) << k;
        EXPECT_EQ(p.screen[k].x, screen[k][0]) << k;
        EXPECT_EQ(p.screen[k].y, screen[k][1]) << k;
    }
    EXPECT_EQ(p.raster, 32);
    // The depth beyond 1,536 is scaled to a table index: 3464 * 1024 / 38400 = 92.
    EXPECT_EQ(p.bucket, (t.trig()[(5000 - 1536) * 1024 / 38400] * 127) >> 8);

    std::vector<taxi_indexed_span> rows(160);
    EXPECT_EQ(taxi_challenge_flag_rows(rows.data(), &p, 0, 240), 1);
    // The left edge is at 107, and the span start is rounded down to 106. Row 20 lies above the
    // flag's top at 64, so its span is empty.
    EXPECT_EQ(rows[90].start, 106); // first even pixel of the row
    EXPECT_EQ(rows[20].length, 0u);

    const std::vector<uint8_t> bitmap = fixture_asset_bytes("challenge-flag/flag.indices");
    auto frame = std::make_unique<taxi_indexed_frame>();
    // Starting from index 0 lets the count below treat a nonzero pixel as drawn.
    std::memset(frame->pixels, 0, sizeof frame->pixels);
    ASSERT_EQ(taxi_challenge_flag_indexed(frame.get(), &p, bitmap.data()), 1);
    int inside = 0, outside = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            if (frame->pixels[y * 240 + x])
                (x >= 106 && x <= 133 && y >= 64 && y <= 118 ? inside : outside)++;
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);

    // Behind the camera, or a timer run down to 0 (angle 0, raster 8).
    taxi_customer behind = actor_at(0, -5000);
    // The request tests distance but not direction, so an actor behind the camera still gets one;
    // the projection is what rejects it.
    ASSERT_EQ(taxi_challenge_flag_render_request(&behind, 0, 0, 0, 256, 0, &r), 1);
    EXPECT_EQ(taxi_challenge_flag_project(&r, &v, t.trig(), &p), 0);
    ASSERT_EQ(taxi_challenge_flag_render_request(&flag, 0, 0, 0, 0, 0, &r), 1);
    // The size is replaced after the request and before the projection reads it. The projection
    // still succeeds, yet vertices, rows and drawing all return -1, so a projected flag is not
    // necessarily a drawable one.
    r.size = static_cast<int32_t>(TAXI_FLAG_SIZE) * 2;
    ASSERT_EQ(taxi_challenge_flag_project(&r, &v, t.trig(), &p), 1);
    EXPECT_EQ(p.raster, 8);
    taxi_raster_vertex vertices[4];
    EXPECT_EQ(taxi_challenge_flag_vertices(&p, vertices), -1);
    EXPECT_EQ(taxi_challenge_flag_rows(rows.data(), &p, 0, 240), -1);
    EXPECT_EQ(taxi_challenge_flag_indexed(frame.get(), &p, bitmap.data()), -1);
}

TEST(ChallengeSprite, BalloonProjectionDrawingAndColours)
{
    tables t;
    taxi_customer b = actor_at(0, 5000, 2);
    taxi_challenge_sprite_request r{};
    ASSERT_EQ(taxi_challenge_ball_render_request(&b, 0, 0, 0, 1, 1, 0, &r), 1);
    const taxi_challenge_view v = straight_view();
    taxi_challenge_ball_projection p{};
    ASSERT_EQ(taxi_challenge_ball_project(&r, &v, t.trig(), &p), 1);
    // The half-width 531 becomes 20 pixels at depth 5,000, giving 100 to 140. The height 1,063
    // reaches 63 above the eye, 2 pixels over the centre line, so the top is 78.
    EXPECT_EQ(p.x0, 100);
    EXPECT_EQ(p.y0, 78);
    EXPECT_EQ(p.x1, 140);
    EXPECT_EQ(p.y1, 118);
    EXPECT_EQ(p.raster, 8);
    EXPECT_EQ(p.key, 0x0849B0C9u + 2048);
    const std::vector<uint8_t> bitmap = fixture_asset_bytes("challenge-ball/balloon.indices");
    auto frame = std::make_unique<taxi_indexed_frame>();
    std::memset(frame->pixels, 0, sizeof frame->pixels);
    ASSERT_EQ(taxi_challenge_ball_indexed(frame.get(), &p, bitmap.data()), 1);
    // The 32 x 32 picture is stretched over a 40 x 40 box, so 20 pixels in from the corner (100,
    // 78) falls on row 16, column 16. The 2,048 skips the pictures of types 0 and 1.
    EXPECT_EQ(frame->pixels[98 * 240 + 120], bitmap[2048 + 16 * 32 + 16]); // the disc's centre
    EXPECT_EQ(frame->pixels[79 * 240 + 101], 0);                          // a transparent corner
    // A key that does not fall on the start of a picture is refused rather than drawn from the
    // middle of one.
    p.key += 1;
    EXPECT_EQ(taxi_challenge_ball_indexed(frame.get(), &p, bitmap.data()), -1);

    // A balloon at depth 1,024 is not projected; at 1,025 it is.
    taxi_customer at1024 = actor_at(0, 1024);
    ASSERT_EQ(taxi_challenge_ball_render_request(&at1024, 0, 0, 1000, 1, 1, 0, &r), 1);
    EXPECT_EQ(taxi_challenge_ball_project(&r, &v, t.trig(), &p), 0);
    // Changing the request directly isolates the depth test: the camera is at z 0 with no
    // rotation, so r.z is the depth.
    r.z = 1025;
    EXPECT_EQ(taxi_challenge_ball_project(&r, &v, t.trig(), &p), 1);

    uint16_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<uint16_t>(i == 0 ? 0x7FFF : (i & 31) | ((31 - (i & 31)) << 10));
    std::vector<uint8_t> rgba(8192 * 4);
    ASSERT_EQ(taxi_challenge_ball_palette_rgba(rgba.data(), bitmap.data(), palette, 31), 0);
    for (int i = 0; i < 8192; ++i) {
        const uint8_t index = bitmap[i];
        if (index == 0) {
            EXPECT_EQ(rgba[4 * i + 3], 0) << i;
            continue;
        }
        // Five-bit channels widen with truncation: index 5 has red 5 * 255 / 31 = 41 and blue 26 *
        // 255 / 31 = 213.
        EXPECT_EQ(rgba[4 * i], (index & 31) * 255 / 31) << i;
        EXPECT_EQ(rgba[4 * i + 2], (31 - (index & 31)) * 255 / 31) << i;
        EXPECT_EQ(rgba[4 * i + 3], 255) << i;
    }
    EXPECT_EQ(taxi_challenge_ball_palette_rgba(rgba.data(), bitmap.data(), palette, 32), -1);
}

TEST(ChallengeSprite, CourseRenderOfTheGeneratedBalloons)
{
    tables t;
    auto course = std::make_unique<taxi_challenge_ball_course>();
    ASSERT_EQ(taxi_challenge_ball_course_load(course.get(), fixture_asset_path("").c_str()), 0);
    taxi_customer balls[20] = {};
    ASSERT_EQ(taxi_challenge_ball_course_actors(course.get(), balls), 1);
    // From the start, looking along +z: the balloons between 1,025 and the
    // far depth ahead are visible, the rest too far for the range test.
    const taxi_challenge_view v = {{14336, 1000, 2048}, 0, 0, 160, 106};
    taxi_challenge_ball_projection p[20] = {};
    uint32_t mask = 0;
    ASSERT_EQ(taxi_challenge_ball_course_render(course.get(), balls, 14336, 2048, &v, 1, 1, 0, t.trig(), p, &mask), 0);
    uint32_t expected = 0;
    // Only the far limit in z is tested here, so the expected mask assumes a course whose balloons
    // lie beyond the near depth and close enough to the start in x. Bit i stands for balloon i.
    for (int i = 0; i < 20; ++i)
        if (balls[i].z - 2048 < 25600)
            expected |= 1u << i;
    EXPECT_EQ(mask, expected);
    EXPECT_NE(mask, 0u);
    // Must run while the unique_ptr still owns the course structure.
    taxi_challenge_ball_course_free(course.get());
}

} // namespace
