/*
 * Checks how customers, markers and the taxi's shadow become billboards, how a sprite bank loads,
 * and how poses recorded at ticks are blended between them. The billboard tests pass a record or
 * request with an eye point and the fixture's trig table, then read back the frame, view corners,
 * screen box and depth bucket. There 1 means drawn, 0 skipped and -1 bad input, while the load,
 * push and sample calls give 0 for success and -1 for refusal. A history is cleared before its
 * first push, and its ticks must rise for a sample to find a pair around the asked time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "display/scene/actor_billboard.h"
#include "display/scene/render_history.h"
#include "display/obj/sprite_bank.h"
#include "tests/display/display_fixture.h"
#include "tests/support/fixture.h"

namespace {

// A zeroed byte image of a customer, with just the fields these tests need written at their
// TAXI_CUSTOMER offsets.
struct customer_record {
    uint8_t bytes[TAXI_CUSTOMER_RECORD_SIZE] = {};
    customer_record(uint8_t look, uint8_t gesture, uint8_t frame, uint32_t source, int32_t x, int32_t y, int32_t z)
    {
        bytes[TAXI_CUSTOMER_FLAGS] = 1; // waiting
        bytes[TAXI_CUSTOMER_LOOK] = look;
        bytes[TAXI_CUSTOMER_GESTURE] = gesture;
        bytes[TAXI_CUSTOMER_FRAME] = frame;
        const int32_t p[3] = {x, y, z};
        // One copy fills x, y and z, which lie side by side from TAXI_CUSTOMER_X. memcpy avoids
        // writing an int32_t through a byte pointer that may not be aligned for it.
        std::memcpy(bytes + TAXI_CUSTOMER_X, p, sizeof p);
        std::memcpy(bytes + TAXI_CUSTOMER_FRAME_SOURCE, &source, 4);
    }
};

const taxi_point kOrigin = {0, 0, 0};

} // namespace

TEST(ActorBillboard, CustomerFrames)
{
    // A look has 18 frames; gestures 0 to 3 start at 0, 1, 5 and 9 and hold 1, 4, 4 and 9. Look 2,
    // gesture 3, frame 8 gives 36 + 9 + 8 = 53, and frame 9 runs past the gesture. A nonzero
    // source replaces the frame byte: looks lie 0x9820 apart and frames 0x800, so the first source
    // row is one frame into gesture 1 of look 1, 18 + 1 + 1 = 20.
    const struct {
        uint8_t look, gesture, frame;
        uint32_t source;
        int32_t index;
    } cases[] = {
        {2, 3, 8, 0, 2 * 18 + 17},
        {2, 3, 9, 0, -1},
        {0, 0, 0, 0, 0},
        {0, 0, 1, 0, -1},
        {7, 2, 3, 0, 7 * 18 + 8},
        {8, 0, 0, 0, -1},
        {0, 4, 0, 0, -1},
        {1, 1, 0, 0x084511D1 + 0x9820 + 0x800, 20},
        {1, 1, 0, 0x084511D2, -1},
        {1, 1, 0, 0x084511D1 + 0x9820 + 4 * 0x800, -1},
        {3, 0, 0, 0x084507C9 + 3 * 0x9820, 54},
        {0, 3, 0, 0x084533D9 + 8 * 0x800, 17},
        {0, 2, 0, 0x0844E5C1 + 0x800, 6},
        // A source of another gesture of the look (a rider set walking away
        // standing, still on its walking frame) names that frame; one of
        // another look does not.
        {7, 1, 0, 0x084533D9 + 7 * 0x9820 + 3 * 0x800, 7 * 18 + 12},
        {6, 1, 0, 0x084533D9 + 7 * 0x9820 + 3 * 0x800, -1},
    };
    for (const auto &c : cases) {
        const customer_record r(c.look, c.gesture, c.frame, c.source, 0, 0, 0);
        // The bytes are widened to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(taxi_passenger_render_frame(r.bytes), c.index)
            << int{c.look} << " " << int{c.gesture} << " " << int{c.frame} << " " << std::hex << c.source;
    }
}

TEST(ActorBillboard, CustomerBillboard)
{
    const int32_t *trig = display_fixture_trig();
    taxi_billboard_request q{};
    const customer_record standing(1, 0, 0, 0, 0, -300, 3000);
    ASSERT_EQ(taxi_passenger_render(standing.bytes, &kOrigin, 0, &kOrigin, 0, 0, 0, trig, &q), 1);
    EXPECT_EQ(q.frame, 18u);
    EXPECT_EQ(q.mirrored, 0u);
    EXPECT_EQ(q.size_word, 0xB1400u);
    // The size word gives the quad: 0xB1400 >> 12 is 177 to each side of x, and 0xB1400 >> 10 is
    // 709 up from the foot at -300, so the top is 409.
    const int32_t view[6] = {-177, 409, 3000, 177, -300, 3000};
    EXPECT_EQ(std::memcmp(q.view, view, sizeof view), 0);
    const int32_t screen[4] = {109, 54, 131, 99};
    EXPECT_EQ(std::memcmp(q.screen, screen, sizeof screen), 0);
    int32_t bucket = 0;
    // The expected bucket is computed for the same view depth, 3000, so customers must sort on the
    // scale that traffic uses.
    ASSERT_EQ(taxi_traffic_depth_bucket(3000, 1536, 38400, trig, &bucket), 0);
    EXPECT_EQ(q.bucket, bucket);
    const int32_t u[4] = {0, 0, 0x80000, 0x80000}, v[4] = {0x100000, 0, 0, 0x100000};
    EXPECT_EQ(std::memcmp(q.u, u, sizeof u), 0);
    EXPECT_EQ(std::memcmp(q.v, v, sizeof v), 0);

    // 12,800 units from the reference: skipped by the plain form only.
    const customer_record away(1, 0, 0, 0, 12800, -300, 0);
    // The eye is 3,000 units short of the customer on z and level with it on x, so the view itself
    // cannot be the reason for the 0.
    const taxi_point behind = {12800, 0, -3000};
    EXPECT_EQ(taxi_passenger_render(away.bytes, &kOrigin, 0, &behind, 0, 0, 0, trig, &q), 0);
    EXPECT_EQ(taxi_passenger_render_qualified_frustum(away.bytes, &kOrigin, 0, &behind, 0, 0, 0, trig, 160, 106, &q),
              1);
    customer_record aboard = standing;
    // A customer that is not waiting is a normal skip, so the result is 0 and not -1.
    aboard.bytes[TAXI_CUSTOMER_FLAGS] = 2;
    EXPECT_EQ(taxi_passenger_render(aboard.bytes, &kOrigin, 0, &kOrigin, 0, 0, 0, trig, &q), 0);
    // Wholly left of the view, and behind the eye.
    const customer_record left(1, 0, 0, 0, -5000, -300, 3000), back(1, 0, 0, 0, 0, -300, -3000);
    EXPECT_EQ(taxi_passenger_render(left.bytes, &kOrigin, 0, &kOrigin, 0, 0, 0, trig, &q), 0);
    EXPECT_EQ(taxi_passenger_render(back.bytes, &kOrigin, 0, &kOrigin, 0, 0, 0, trig, &q), 0);
    // Walking to the taxi: mirrored on the heading's side.
    const customer_record walking(1, 3, 2, 0, 100, -300, 3000);
    // Mirroring swaps the u ends and leaves the quad alone. Turning the heading by 2048, half of
    // the 4,096 units in a circle, puts the customer on the other side and undoes it.
    ASSERT_EQ(taxi_passenger_render(walking.bytes, &kOrigin, 0, &kOrigin, 0, 0, 0, trig, &q), 1);
    EXPECT_EQ(q.mirrored, 1u);
    EXPECT_EQ(q.u[0], 0x80000);
    EXPECT_EQ(q.u[2], 0);
    ASSERT_EQ(taxi_passenger_render(walking.bytes, &kOrigin, 2048, &kOrigin, 0, 0, 0, trig, &q), 1);
    EXPECT_EQ(q.mirrored, 0u);
    const customer_record bad(9, 0, 0, 0, 0, -300, 3000);
    EXPECT_EQ(taxi_passenger_render(bad.bytes, &kOrigin, 0, &kOrigin, 0, 0, 0, trig, &q), -1);
    EXPECT_EQ(taxi_passenger_render(nullptr, &kOrigin, 0, &kOrigin, 0, 0, 0, trig, &q), -1);
}

TEST(ActorBillboard, MarkersAndTheShadow)
{
    const int32_t *trig = display_fixture_trig();
    taxi_billboard_request q{};
    // The key names a frame by its distance from 0x087EC59C in steps of 12: 0x087EC608 is 108 past
    // it, frame 9, and 24 past it is frame 2. 0x087EC5A0 is only 4 past, between two frames, and
    // is refused.
    taxi_marker_request m{0x087EC608, 0x162800, 0, -300, 3000, {0, 0}};
    ASSERT_EQ(taxi_passenger_marker_render_frustum(&m, &kOrigin, 0, 0, trig, 160, 106, &q), 1);
    EXPECT_EQ(q.frame, 9u);
    // Markers are square, so the half width is the size >> 11, twice the share a customer gets
    // from its size word.
    EXPECT_EQ(q.view[0], -(0x162800 >> 11));
    EXPECT_EQ(q.view[1], -300 + (0x162800 >> 10));
    EXPECT_EQ(q.u[2], 0x100000);
    m.key = 0x087EC59C + 24;
    ASSERT_EQ(taxi_passenger_marker_render_frustum(&m, &kOrigin, 0, 0, trig, 160, 106, &q), 1);
    EXPECT_EQ(q.frame, 2u);
    m.key = 0x087EC5A0;
    EXPECT_EQ(taxi_passenger_marker_render_frustum(&m, &kOrigin, 0, 0, trig, 160, 106, &q), -1);
    // The good key goes back first, so the nonzero word in zero is the one cause of the next
    // refusal.
    m.key = 0x087EC608;
    m.zero[1] = 1;
    EXPECT_EQ(taxi_passenger_marker_render_frustum(&m, &kOrigin, 0, 0, trig, 160, 106, &q), -1);

    taxi_shadow_request s{};
    const taxi_point taxi = {0, 0, 3000}, eye = {0, 500, 0};
    ASSERT_EQ(taxi_shadow_render(&taxi, 0, &eye, 0, 0, trig, 160, 106, &s), 1);
    // The eye is 500 above the taxi, which puts the taxi's origin at view y -500. The shadow quad
    // reaches 320 above that and 192 below it, and 512 to each side.
    const int32_t view[6] = {-512, -180, 3000, 512, -692, 3000};
    EXPECT_EQ(std::memcmp(s.view, view, sizeof view), 0);
    const int32_t screen[4] = {88, 91, 152, 124};
    EXPECT_EQ(std::memcmp(s.screen, screen, sizeof screen), 0);
    EXPECT_EQ(s.bucket, 0); // nearer than the shadow's bucket offset
    const taxi_point aside = {3000, 0, 3000};
    EXPECT_EQ(taxi_shadow_render(&aside, 0, &eye, 0, 0, trig, 160, 106, &s), 0);
    EXPECT_EQ(taxi_shadow_render(&taxi, 0, &eye, 0, 0, nullptr, 160, 106, &s), -1);
}

TEST(SpriteBank, LoadAndRgba)
{
    auto bank = std::make_unique<taxi_sprite_bank>();
    ASSERT_EQ(taxi_shadow_load(bank.get(), fixture_asset_path("taxi-software/taxi-software.qvx").c_str()), 0);
    const std::vector<uint8_t> good = fixture_asset_bytes("taxi-software/taxi-software.qvx");
    // 524 bytes come before the pixels, then 64 images of 2,048 bytes: 524 + 131,072 = 131,596.
    ASSERT_EQ(good.size(), 131596u);
    EXPECT_EQ(std::memcmp(bank->images, good.data() + 524, sizeof bank->images), 0);
    // The fill pattern makes a write to the palette by a refused load visible as something other
    // than 0x5A5A.
    std::memset(bank.get(), 0x5A, sizeof *bank);
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } bad[] = {{"one byte longer", fixture_extend(good, 1)},
               {"one byte shorter", fixture_truncate(good, 1)},
               {"width 63", fixture_poke_u16(good, 4, 63)},
               {"height 64", fixture_poke_u16(good, 6, 64)},
               {"65 images", fixture_poke_u32(good, 8, 65)},
               {"magic", fixture_poke_u8(good, 0, 'X')}};
    for (const auto &c : bad) {
        EXPECT_EQ(taxi_shadow_load_bytes(bank.get(), c.bytes.data(), c.bytes.size()), -1) << c.name;
        EXPECT_EQ(bank->palette[0], 0x5A5A) << c.name;
    }
    ASSERT_EQ(taxi_shadow_load_bytes(bank.get(), good.data(), good.size()), 0);
    uint16_t palette[256] = {};
    // Five-bit channels widen to eight by repeating their top bits: red 31 becomes 255 and green
    // 16 becomes 128 + 4 = 132. Index 0 is the transparent one, so only its alpha is checked.
    palette[2] = 31 | (16 << 5);
    bank->images[3][0] = 0;
    bank->images[3][1] = 2;
    std::vector<uint8_t> rgba(2048 * 4);
    ASSERT_EQ(taxi_shadow_rgba(bank.get(), 3, palette, rgba.data()), 0);
    EXPECT_EQ(rgba[3], 0);
    const uint8_t px[4] = {255, 132, 0, 255};
    EXPECT_EQ(std::memcmp(&rgba[4], px, 4), 0);
    EXPECT_EQ(taxi_shadow_rgba(bank.get(), 64, palette, rgba.data()), -1);
}

TEST(RenderHistory, PushBracketAndSample)
{
    EXPECT_EQ(taxi_render_angle(10, 20, std::numeric_limits<double>::quiet_NaN()), 10);
    EXPECT_EQ(taxi_render_angle(10, 20, 1.0), 20);
    EXPECT_EQ(taxi_render_angle(10, 20, -0.5), 10);
    // The short way from 0xFFFF00 to 0x000100 is 0x200 forward, so halfway adds 0x100. The sum is
    // not wrapped to 24 bits, which is why 0x1000000 is expected and not 0.
    EXPECT_EQ(taxi_render_angle(0xFFFF00, 0x000100, 0.5), 0x1000000);
    EXPECT_EQ(taxi_render_angle(0x000100, 0xFFFF00, 0.5), 0);
    taxi_point p{};
    const taxi_point a = {0, -10, 100}, b = {5, 10, -100};
    taxi_render_point(&p, &a, &b, 0.25);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, -5);
    EXPECT_EQ(p.z, 50);
    // An infinite fraction falls back to the first point, as NaN does for angles; it is not
    // clamped to 1.
    taxi_render_point(&p, &a, &b, std::numeric_limits<double>::infinity());
    EXPECT_EQ(p.z, 100);

    taxi_render_pose_history h;
    // The history is declared without values, so it must be cleared before the first push reads
    // it.
    taxi_render_pose_clear(&h);
    taxi_render_pose pose{};
    pose.a = {0, 0, 0};
    pose.angles[0] = 0xFFFF00;
    ASSERT_EQ(taxi_render_pose_push(&h, 10, &pose), 0);
    pose.a = {100, 200, 300};
    pose.angles[0] = 0x000100;
    ASSERT_EQ(taxi_render_pose_push(&h, 20, &pose), 0);
    EXPECT_EQ(taxi_render_pose_push(&h, 20, &pose), -1); // not newer
    taxi_render_pose out{};
    taxi_render_bracket br{};
    ASSERT_EQ(taxi_render_pose_sample(&h, 15, &out, &br), 0);
    EXPECT_EQ(out.a.x, 50);
    EXPECT_EQ(out.a.z, 150);
    EXPECT_EQ(out.angles[0], 0x1000000);
    EXPECT_EQ(br.exact, 0);
    EXPECT_DOUBLE_EQ(br.fraction, 0.5);
    // Outside the recorded ticks the nearest pose is returned whole and marked exact, with no
    // extrapolation: tick 5 gives the first push and tick 25 the last.
    ASSERT_EQ(taxi_render_pose_sample(&h, 5, &out, &br), 0);
    EXPECT_EQ(out.a.x, 0);
    EXPECT_EQ(out.angles[0], 0xFFFF00);
    EXPECT_EQ(br.exact, 1);
    ASSERT_EQ(taxi_render_pose_sample(&h, 25, &out, &br), 0);
    EXPECT_EQ(out.a.x, 100);
    EXPECT_EQ(br.exact, 1);

    taxi_render_history r;
    taxi_render_history_clear(&r);
    EXPECT_EQ(taxi_render_history_bracket(&r, 1, &br), -1); // empty
    // The ring holds 16 entries, so the seventeenth push overwrites the first and start moves to
    // 1. The ticks left run from 20 to 170.
    for (uint64_t t = 1; t <= 17; ++t)
        ASSERT_EQ(taxi_render_history_push(&r, t * 10, t), 0);
    EXPECT_EQ(r.count, 16u);
    EXPECT_EQ(r.start, 1u);
    ASSERT_EQ(taxi_render_history_bracket(&r, 5, &br), 0);
    EXPECT_EQ(br.a, 2u); // the oldest left is the second push
    // Tick 101 lies between 100 and 110, which carry the values 10 and 11, a tenth of the way
    // along.
    ASSERT_EQ(taxi_render_history_bracket(&r, 101, &br), 0);
    EXPECT_EQ(br.a, 10u);
    EXPECT_EQ(br.b, 11u);
    EXPECT_DOUBLE_EQ(br.fraction, 0.1);
    // Slots run from 0 to 15, so a start of 16 is a damaged ring and is refused even though tick
    // 1000 is newer.
    r.start = 16;
    EXPECT_EQ(taxi_render_history_push(&r, 1000, 1), -1);
}

TEST(RenderHistory, TrafficCarsBetweenTicks)
{
    taxi_traffic_actor previous{}, current{};
    previous.x = 100;
    previous.z = 200;
    previous.height = 10;
    previous.heading = 4090;
    current = previous;
    current.x = 300;
    current.height = 30;
    current.heading = 6;
    current.hold = 77;
    taxi_traffic_actor out{};
    taxi_render_traffic_actor(&out, &previous, &current, 0.5);
    EXPECT_EQ(out.x, 200);
    EXPECT_EQ(out.height, 20);
    // From 4090 to 6 is 12 units forward, and half of that lands on 4,096. Unlike
    // taxi_render_angle, the car's heading is wrapped, giving 0.
    EXPECT_EQ(out.heading, 0); // the short way over 4,096
    // Fields that are not blended come from the current actor.
    EXPECT_EQ(out.hold, 77);
    taxi_render_traffic_actor(&out, &previous, &current, 1.0);
    EXPECT_EQ(out.heading, 6);
    EXPECT_EQ(out.x, 300);
    taxi_render_traffic_actor(&out, &previous, &current, std::nan(""));
    EXPECT_EQ(out.x, 100);
    current.road = 3; // a new road: no interpolation
    taxi_render_traffic_actor(&out, &previous, &current, 0.5);
    EXPECT_EQ(out.x, 300);
    EXPECT_EQ(out.heading, 6);
}
