/*
 * Prepares the integer values a view is drawn with: a position with the sines and cosines of its
 * angles, a viewport rectangle with its centre and slopes, and the eight corners of the visible
 * volume. The corners need a viewport whose rectangle and depths have both been set, since they
 * are computed from the two together. The division they depend on comes in as a callback, and the
 * last function supplies one bound to an engine call slot.
 */
#include "display/scene/view.h"

#include "common/le.h"
#include "common/wrap.h"
#include "display/scene/engine_slots.h"

void taxi_view_transform_position(taxi_view_transform *transform, int32_t x, int32_t y, int32_t z)
{
    if (!transform)
        return;
    transform->x = x;
    transform->y = y;
    transform->z = z;
}

void taxi_view_transform_angles(taxi_view_transform *transform, int32_t pitch, int32_t yaw, int32_t roll,
                                const int32_t *sine, const int32_t *cosine)
{
    if (!transform || !sine || !cosine)
        return;
    const int32_t angles[3] = {pitch, yaw, roll};
    // The pointer runs over fifteen consecutive values from pitch on, in groups of three: angles,
    // sines, cosines, then the sines and cosines of the negated angles. The struct must keep them
    // adjacent and in that order.
    int32_t *fields = &transform->pitch;
    for (int i = 0; i < 3; ++i) {
        uint32_t a = taxi_u32(angles[i]) & 0xFFF;
        // Both indices are reduced to 0..4095, so any angle fits tables of 4096 entries. Angle
        // 0x1001 gives 1 here and 0xFFF for its negative.
        uint32_t n = (0u - taxi_u32(angles[i])) & 0xFFF;
        fields[i] = taxi_i32(a);
        fields[3 + i] = sine[a];
        fields[6 + i] = cosine[a];
        fields[9 + i] = sine[n];
        fields[12 + i] = cosine[n];
    }
}

int taxi_view_transform_destination(taxi_view_transform *transform, const uint8_t *destination,
                                    size_t destination_size, const int32_t *trig)
{
    if (!transform || !destination || !trig || destination_size < TAXI_VIEW_DESTINATION_BYTES)
        return -1;
    int32_t w[6];
    for (int i = 0; i < 6; ++i)
        w[i] = taxi_le_i32(destination + 4 * i);
    // Built in a zeroed local and copied at the end, so any field the two helpers do not set
    // becomes zero.
    taxi_view_transform t{};
    taxi_view_transform_position(&t, w[0], w[1], w[2]);
    // One array serves both tables: 4096 sines followed by 4096 cosines.
    taxi_view_transform_angles(&t, w[3], w[4], w[5], trig, trig + 4096);
    *transform = t;
    return 0;
}

void taxi_render_viewport_set(taxi_render_viewport *viewport, int32_t left, int32_t top, int32_t right,
                              int32_t bottom)
{
    if (!viewport)
        return;
    // Clearing the two low bits rounds down to a multiple of 4, for negative values too: 239
    // becomes 236 and -1 becomes -4. The centre and size below use the unrounded edges, so 0..239
    // gives centre 119 and width 239.
    const int32_t rounded[4] = {left & ~3, top & ~3, right & ~3, bottom & ~3};
    viewport->left = rounded[0];
    viewport->top = rounded[1];
    viewport->right = rounded[2];
    viewport->bottom = rounded[3];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            viewport->rect_copy[c][i] = rounded[i];
    viewport->centre_x = taxi_wrap_add(left, right) / 2;
    viewport->centre_y = taxi_wrap_add(top, bottom) / 2;
    viewport->width = taxi_wrap_sub(right, left);
    viewport->height = taxi_wrap_sub(bottom, top);
    viewport->focal = TAXI_RENDER_FOCAL;
    // Multiplying by 128 before the divide keeps seven fraction bits in the slopes.
    viewport->slope_x = taxi_wrap_shl(viewport->width, 7) / TAXI_RENDER_FOCAL;
    viewport->slope_y = taxi_wrap_shl(viewport->height, 7) / TAXI_RENDER_FOCAL;
}

void taxi_render_viewport_depth(taxi_render_viewport *viewport, int32_t near_depth, int32_t far_depth)
{
    if (!viewport)
        return;
    viewport->near_depth = near_depth;
    viewport->far_depth = far_depth;
}

int taxi_render_frame_init(taxi_render_frame *frame, const taxi_render_viewport *viewport, int32_t a, int32_t b,
                           uint32_t routine, taxi_projection_callback callback, void *user)
{
    if (!frame || !viewport || !callback)
        return -1;
    // Working on a copy leaves the frame unchanged when a callback fails partway, and keeps the
    // fields that are not set here.
    taxi_render_frame f = *frame;
    // Corners go round from top left to top right, bottom right and bottom left, first at the near
    // depth and then at the far one.
    const int32_t xs[4] = {viewport->left, viewport->right, viewport->right, viewport->left};
    const int32_t ys[4] = {viewport->top, viewport->top, viewport->bottom, viewport->bottom};
    for (int i = 0; i < 8; ++i) {
        int32_t z = i < 4 ? viewport->near_depth : viewport->far_depth;
        taxi_render_corner &c = f.corners[i];
        c.z = z;
        // Undoes the perspective: the offset from the centre times depth over focal length. An
        // offset of 120 at twice the focal length gives 240.
        if (callback(user, taxi_wrap_mul(taxi_wrap_sub(xs[i & 3], viewport->centre_x), z), viewport->focal, routine,
                     &c.x) != 0)
            return -1;
        if (callback(user, taxi_wrap_mul(taxi_wrap_sub(ys[i & 3], viewport->centre_y), z), viewport->focal, routine,
                     &c.y) != 0)
            return -1;
    }
    const int32_t tail[8] = {0, 0, a, a, 0, b, 0, b};
    for (int i = 0; i < 8; ++i)
        f.tail[i] = tail[i];
    *frame = f;
    return 0;
}

namespace {

// The render frame's projection callback: the divide of the slot in *user.
int divide(void *user, int32_t numerator, int32_t denominator, uint32_t routine, int32_t *out)
{
    const uint32_t slot = *static_cast<const uint32_t *>(user);
    if (taxi_engine_callback_identity(slot) != routine)
        return -1;
    return taxi_engine_projection_call(slot, numerator, denominator, out) == 0 ? 0 : -1;
}

} // namespace

int taxi_render_frame_owned(taxi_render_frame *frame, const taxi_render_viewport *viewport, int32_t a, int32_t b,
                            uint32_t slot)
{
    if (taxi_engine_callback_identity(slot) != TAXI_ENGINE_PROJECTION_ROUTINE)
        return -1;
    // Passing the address of the parameter is enough, because the frame setup uses it only while
    // it runs.
    return taxi_render_frame_init(frame, viewport, a, b, TAXI_ENGINE_PROJECTION_ROUTINE, divide, &slot);
}
