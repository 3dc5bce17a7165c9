/*
 * Projects an effect's position onto the screen by dividing by depth, and picks scale, sheet and
 * frame from its kind. The world-space entry makes a slot's position relative to the eye, rotates
 * it into view space and hands it to the view-space entry. The request is built in a local and
 * copied out last, so a refused or invisible effect leaves the output untouched.
 */
#include "sim/effects/effect_sprite.h"

#include "common/wrap.h"

namespace {

// 256 becomes 257, 600 becomes 512 and -40 stays -40. The cast keeps the low 16 bits, so a scale
// below -32768 would wrap.
int16_t clamp_scale(int32_t scale)
{
    if (scale == TAXI_EFFECT_SCALE_NATURAL)
        scale = TAXI_EFFECT_SCALE_NATURAL + 1;
    else if (scale > TAXI_EFFECT_SCALE_MAX)
        scale = TAXI_EFFECT_SCALE_MAX;
    // Only the upper bound is applied: a reversing surface sprite may shrink
    // below 256 or below 0.
    return static_cast<int16_t>(static_cast<uint16_t>(taxi_u32(scale)));
}

} // namespace

int taxi_effect_sprite(const taxi_point *view, int32_t focal_length, int32_t centre_x, int32_t centre_y, uint8_t kind,
                       uint8_t phase, int32_t speed, uint8_t hold, taxi_effect_random_fn random,
                       uint32_t *random_state, taxi_effect_request *out)
{
    if (!view || !out || kind > TAXI_EFFECT_BOOST)
        return -1;
    if (kind == TAXI_EFFECT_FREE)
        return 0;
    const int32_t z = view->z;
    // With a focal length of 0 or more this also keeps z positive, so the divisions below cannot
    // divide by zero.
    if (z <= focal_length)
        return 0;
    const bool surface = kind == TAXI_EFFECT_SURFACE_A || kind == TAXI_EFFECT_SURFACE_B;
    // The three draws need both the callback and the state word they
    // advance; without either the frame and jitter cannot be formed.
    if (surface && !hold && (!random || !random_state))
        return -1;

    taxi_effect_request r{};
    // With focal length 256, centre 120, view x 512 and z 1024, x is 120 + 128 = 248, and the size
    // below is 384.
    r.x = taxi_wrap_add(centre_x, taxi_div_trunc(taxi_wrap_mul(focal_length, view->x), z));
    r.y = taxi_wrap_sub(centre_y, taxi_div_trunc(taxi_wrap_mul(focal_length, view->y), z));
    r.depth = z;
    r.bucket = TAXI_EFFECT_REQUEST_BUCKET;
    const int32_t size = taxi_div_trunc(taxi_wrap_mul(focal_length, 1536), z);
    int32_t scale;
    switch (kind) {
    case TAXI_EFFECT_SURFACE_A:
    case TAXI_EFFECT_SURFACE_B: {
        // The division truncates toward zero but the shift rounds down: speed 113800 gives 100,
        // then 28800 >> 8 = 112; speed -11380 gives -10, then -2880 >> 8 = -12.
        const int32_t speed_term = taxi_asr(taxi_wrap_mul(taxi_div_trunc(speed, 1138), 288), 8);
        scale = taxi_wrap_mul(2, taxi_wrap_add(size, speed_term));
        r.frame = 0;
        if (!hold) {
            // Three draws in this order: the frame, the jitter across, the lift.
            r.frame = static_cast<uint8_t>(taxi_u32(taxi_rem_trunc(random(random_state, 0, 65535), 3)));
            // Each draw advances the same state word, so reordering them would change the frame
            // and both offsets.
            r.x = taxi_wrap_add(r.x, random(random_state, -5, 5));
            r.y = taxi_wrap_sub(r.y, random(random_state, 4, 8));
        }
        r.sheet_kind = TAXI_EFFECT_SHEET_SURFACE;
        r.sub_index = kind == TAXI_EFFECT_SURFACE_B ? 1 : 0;
        break;
    }
    case TAXI_EFFECT_IMPACT:
    case TAXI_EFFECT_BOOST:
        scale = taxi_asr(taxi_wrap_mul(size, 384), 8);
        r.frame = phase;
        if (kind == TAXI_EFFECT_BOOST) {
            // The lift comes from the unclamped size, not the scale: size 384 lifts by 1152 >> 6 =
            // 18, while its scale of 576 is cut to 512.
            r.y = taxi_wrap_sub(r.y, taxi_asr(taxi_wrap_mul(size, 3), 6));
            r.frame = static_cast<uint8_t>(phase + TAXI_EFFECT_BOOST_FRAME);
        }
        r.sheet_kind = TAXI_EFFECT_SHEET_SPARK;
        break;
    default: // smoke
        scale = size;
        r.frame = phase;
        r.sheet_kind = TAXI_EFFECT_SHEET_SMOKE;
        r.flags = TAXI_EFFECT_REQUEST_BLEND;
        break;
    }
    r.scale = clamp_scale(scale);
    *out = r;
    return 1;
}

int taxi_effect_world_sprite(const taxi_effect_slot *slot, const taxi_point *eye, int32_t pitch, int32_t yaw,
                             int32_t roll, const int32_t *sine_table, int32_t focal_length, int32_t centre_x,
                             int32_t centre_y, int32_t speed, uint8_t hold, taxi_effect_random_fn random,
                             uint32_t *random_state, taxi_effect_request *out)
{
    if (!slot || !eye || !sine_table || !out)
        return -1;
    if (slot->kind == TAXI_EFFECT_FREE)
        return 0;
    const taxi_point v = {taxi_wrap_sub(slot->position.x, eye->x), taxi_wrap_sub(slot->position.y, eye->y),
                          taxi_wrap_sub(slot->position.z, eye->z)};
    taxi_point view;
    // The camera order with negated angles undoes, apart from rounding, a taxi_rotate_point turn
    // by pitch, yaw and roll, which brings the offset into view space.
    taxi_rotate_camera(&view, &v, taxi_wrap_neg(pitch), taxi_wrap_neg(yaw), taxi_wrap_neg(roll), sine_table);
    return taxi_effect_sprite(&view, focal_length, centre_x, centre_y, slot->kind, slot->phase, speed, hold, random,
                              random_state, out);
}
