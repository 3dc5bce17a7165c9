/*
 * Checks how one pooled effect becomes a sprite request: position on screen, depth, scale, frame,
 * sheet, flags and sub-index. The first two tests pass points already in view space to
 * taxi_effect_sprite; the last starts from a slot and an eye position, so subtraction and rotation
 * come before the same projection. The view is fixed at focal length 192 with the centre at (120,
 * 80). Results are 1 for a sprite, 0 for nothing to show and -1 for refused arguments, and
 * prefilled requests show whether a call wrote anything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/effects/effect_sprite.h"
#include "sim/math/random.h"
#include "tests/sim/drive_fixture.h"

namespace {

// The request is filled with 0xEE first, so a field the call leaves alone keeps a recognisable
// value. No random state is passed, so surface kinds 2 and 3 work through this helper only with
// hold set, or when the point is hidden.
taxi_effect_request sprite_of(taxi_point view, uint8_t kind, uint8_t phase, int32_t speed, uint8_t hold,
                              int *result)
{
    taxi_effect_request r;
    std::memset(&r, 0xEE, sizeof r);
    *result = taxi_effect_sprite(&view, 192, 120, 80, kind, phase, speed, hold, taxi_random_range, nullptr, &r);
    return r;
}

} // namespace

// At (100, 50, 1,000): screen (120 + 19, 80 - 9), size 192 x 1,536 / 1,000 =
// 294; at depth 3,000: (126, 77), size 98.
TEST(EffectSprite, KindsPickScaleFrameAndSheet)
{
    struct sprite_case {
        const char *name;
        taxi_point view;
        uint8_t kind, phase;
        int32_t speed;
        int32_t x, y, depth;
        int16_t scale;
        uint8_t frame, sheet, flags, sub;
    };
    // Screen x adds the projected offset to 120 and y subtracts it from 80, since height grows
    // upward: 100 x 192 / 1,000 = 19 gives 139, and 50 x 192 / 1,000 = 9 gives 71. The smoke size
    // is the base for the other kinds: impact takes 294 x 3 / 2 = 441. The cap applies after the
    // kind's own scaling, so the near surface sprite's 2 x (294 + 112) = 812 becomes 512.
    const std::vector<sprite_case> cases = {
        {"smoke: the size, blended", {100, 50, 1000}, 1, 2, 0, 139, 71, 1000, 294, 2, 8, 4, 0},
        {"impact: one and a half times", {100, 50, 1000}, 4, 1, 0, 139, 71, 1000, 441, 1, 10, 0, 0},
        // lifted by (294 x 3) >> 6 = 13; frames 5..8.
        {"boost: lifted, frames from 5", {100, 50, 1000}, 5, 3, 0, 139, 58, 1000, 441, 8, 10, 0, 0},
        // 100 km/h: (100 x 288) >> 8 = 112; 2 x (98 + 112).
        {"surface: twice the size and a speed term", {100, 50, 3000}, 2, 3, 113800, 126, 77, 3000, 420, 0, 9, 0, 0},
        {"surface kind 3: sub-index 1", {100, 50, 3000}, 3, 0, 113800, 126, 77, 3000, 420, 0, 9, 0, 1},
        // -100 x 288 = -28,800, >> 8 = -113: the sprite shrinks below 0.
        {"surface reversing", {100, 50, 3000}, 2, 0, -113800, 126, 77, 3000, -30, 0, 9, 0, 0},
        {"capped at 512", {100, 50, 1000}, 2, 0, 113800, 139, 71, 1000, 512, 0, 9, 0, 0},
        // 192 x 1,536 / 1,152 = 256, written as 257.
        {"natural size written as 257", {0, 0, 1152}, 1, 0, 0, 120, 80, 1152, 257, 0, 8, 4, 0},
        {"just past the focal length", {0, 0, 193}, 1, 0, 0, 120, 80, 193, 512, 0, 8, 4, 0},
    };
    for (const sprite_case &c : cases) {
        int result = 0;
        const taxi_effect_request r = sprite_of(c.view, c.kind, c.phase, c.speed, 1, &result);
        // ASSERT rather than EXPECT, because after a refusal the fields below would hold only the
        // fill pattern.
        ASSERT_EQ(result, 1) << c.name;
        EXPECT_EQ(r.x, c.x) << c.name;
        EXPECT_EQ(r.y, c.y) << c.name;
        EXPECT_EQ(r.depth, c.depth) << c.name;
        EXPECT_EQ(r.scale, c.scale) << c.name;
        EXPECT_EQ(r.frame, c.frame) << c.name;
        EXPECT_EQ(r.sheet_kind, c.sheet) << c.name;
        EXPECT_EQ(r.bucket, 512) << c.name;
        EXPECT_EQ(r.flags, c.flags) << c.name;
        EXPECT_EQ(r.sub_index, c.sub) << c.name;
    }

    // Not visible at the focal length or nearer, or free: 0, nothing written.
    int result = 0;
    // Depth 192 equals the focal length and is already hidden, while the table's 193 is still
    // drawn, so the comparison is strict.
    taxi_effect_request r = sprite_of({0, 0, 192}, 1, 0, 0, 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(r.x, static_cast<int32_t>(0xEEEEEEEE));
    sprite_of({0, 0, -500}, 4, 0, 0, 1, &result);
    EXPECT_EQ(result, 0) << "behind the eye";
    sprite_of({0, 0, 1000}, 0, 0, 0, 1, &result);
    EXPECT_EQ(result, 0) << "a free slot";
    // Kinds run from 0, a free slot, to 5. Kind 6 is an error (-1), kept apart from the ordinary
    // "nothing to show" result 0.
    sprite_of({0, 0, 1000}, 6, 0, 0, 1, &result);
    EXPECT_EQ(result, -1) << "no such kind";
}

TEST(EffectSprite, SurfaceFramesAndJitterAreThreeDraws)
{
    const taxi_point view = {100, 50, 3000};
    // Two generators start from the same state. The expected one makes the draws by hand in the
    // order frame, x, y; a changed order or an extra draw alters the sprite or the final state,
    // and with it every later user of that state.
    uint32_t state = 12345, expected = 12345;
    const int32_t r1 = taxi_random_range(&expected, 0, 65535);
    const int32_t r2 = taxi_random_range(&expected, -5, 5);
    const int32_t r3 = taxi_random_range(&expected, 4, 8);
    taxi_effect_request r;
    ASSERT_EQ(taxi_effect_sprite(&view, 192, 120, 80, 2, 0, 0, 0, taxi_random_range, &state, &r), 1);
    // The first draw covers 0 to 65,535 and is reduced modulo 3 to frames 0..2. The x jitter goes
    // either way by up to 5, while the y draw of 4 to 8 is subtracted and so lifts the sprite.
    EXPECT_EQ(r.frame, r1 % 3);
    EXPECT_EQ(r.x, 126 + r2);
    EXPECT_EQ(r.y, 77 - r3);
    EXPECT_EQ(state, expected);

    // Holding: frame 0, no jitter and no draw.
    ASSERT_EQ(taxi_effect_sprite(&view, 192, 120, 80, 3, 0, 0, 1, taxi_random_range, &state, &r), 1);
    EXPECT_EQ(r.frame, 0);
    EXPECT_EQ(r.x, 126);
    EXPECT_EQ(state, expected);

    // Without a callback or a state word to draw from, only a hidden or held
    // surface sprite can be made; the refusal writes nothing.
    std::memset(&r, 0x77, sizeof r);
    EXPECT_EQ(taxi_effect_sprite(&view, 192, 120, 80, 2, 0, 0, 0, nullptr, &state, &r), -1);
    EXPECT_EQ(taxi_effect_sprite(&view, 192, 120, 80, 3, 0, 0, 0, taxi_random_range, nullptr, &r), -1)
        << "no state word";
    EXPECT_EQ(r.x, 0x77777777);
    EXPECT_EQ(state, expected);
    EXPECT_EQ(taxi_effect_sprite(&view, 192, 120, 80, 2, 0, 0, 1, taxi_random_range, nullptr, &r), 1)
        << "held: no draw, no state needed";
    // Depth 100 is nearer than the focal length, so the answer is 0 even without a callback:
    // visibility is decided before the need for random numbers.
    const taxi_point near = {0, 0, 100};
    EXPECT_EQ(taxi_effect_sprite(&near, 192, 120, 80, 2, 0, 0, 0, nullptr, &state, &r), 0);
    EXPECT_EQ(taxi_effect_sprite(&view, 192, 120, 80, 1, 0, 0, 0, nullptr, &state, &r), 1) << "smoke draws nothing";
    EXPECT_EQ(taxi_effect_sprite(nullptr, 192, 120, 80, 1, 0, 0, 0, nullptr, &state, &r), -1);
    EXPECT_EQ(taxi_effect_sprite(&view, 192, 120, 80, 1, 0, 0, 0, nullptr, &state, nullptr), -1);
}

TEST(EffectSprite, WorldSpriteTurnsTheSlotIntoTheView)
{
    taxi_effect_slot slot;
    std::memset(&slot, 0, sizeof slot);
    slot.kind = TAXI_EFFECT_IMPACT;
    slot.phase = 2;
    // Relative to the eye the slot lies at (100, 50, 1,000), the point used in the first test, so
    // with all angles 0 the screen position must again be (139, 71).
    slot.position = {1100, 50, 2000};
    const taxi_point eye = {1000, 0, 1000};
    const int32_t *trig = drive_fixture_runtime()->trig;
    taxi_effect_request r;
    ASSERT_EQ(taxi_effect_world_sprite(&slot, &eye, 0, 0, 0, trig, 192, 120, 80, 0, 1, nullptr, nullptr, &r), 1);
    EXPECT_EQ(r.x, 139);
    EXPECT_EQ(r.y, 71);
    EXPECT_EQ(r.frame, 2);

    // Looking along -x (yaw 1,024), a slot 1,000 west of the eye is straight
    // ahead.
    slot.position = {0, 0, 1000};
    ASSERT_EQ(taxi_effect_world_sprite(&slot, &eye, 0, 1024, 0, trig, 192, 120, 80, 0, 1, nullptr, nullptr, &r), 1);
    EXPECT_EQ(r.x, 120);
    EXPECT_EQ(r.y, 80);
    EXPECT_EQ(r.depth, 1000);
    // Yaw 3,072 is half a turn from 1,024, as a full turn is 4,096 units. The same slot now has a
    // negative depth and gives 0.
    ASSERT_EQ(taxi_effect_world_sprite(&slot, &eye, 0, 3072, 0, trig, 192, 120, 80, 0, 1, nullptr, nullptr, &r), 0)
        << "behind";
    slot.kind = 0;
    EXPECT_EQ(taxi_effect_world_sprite(&slot, &eye, 0, 1024, 0, trig, 192, 120, 80, 0, 1, nullptr, nullptr, &r), 0);
    EXPECT_EQ(taxi_effect_world_sprite(&slot, &eye, 0, 0, 0, nullptr, 192, 120, 80, 0, 1, nullptr, nullptr, &r), -1);
}
