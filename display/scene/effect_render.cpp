/*
 * Queues effects as sprites and prepares them for drawing between two simulation steps. One path
 * projects an effect slot into a request, finds the sprite's metrics in the image and queues the
 * placement. The other pairs requests made earlier with their slots by projecting each slot again,
 * and keeps both results in presentation records. Two such records, an older and a newer one, are
 * then blended into the request for a moment between them.
 */
#include "display/scene/effect_render.h"

#include "common/le.h"
#include "display/scene/render_history.h"

// Follows offsets through the image: the table gives the kind's list, the list gives the frame's
// entry, and the entry gives the metrics. Offsets count from the start of the table, so `b` is
// added to each, and each read is bounds-checked first.
int taxi_effect_render_owned(taxi_owner *owner, const taxi_effect_request *request, int32_t x_offset,
                             int32_t y_offset, uint32_t priority, taxi_obj_placement *out)
{
    if (!owner || !request || !out || !owner->image || !owner->assets || !owner->queue || !owner->transport)
        return -1;
    const uint32_t d = request->sheet_kind;
    if (d < TAXI_EFFECT_SHEET_SMOKE || d > TAXI_EFFECT_SHEET_SPARK)
        return -1;
    const uint8_t *image = owner->image;
    const uint64_t size = owner->image_size, b = TAXI_OBJ_TABLE - TAXI_ROM;
    // Comparing `at` with the size first keeps `size - at` from wrapping, and subtracting avoids
    // an overflow in `at + n`.
    auto has = [&](uint64_t at, uint64_t n) { return at <= size && size - at >= n; };
    if (!has(b + 4 + 4 * d, 4))
        return -1;
    const uint64_t list = b + taxi_le_u32(image + b + 4 + 4 * d);
    if (!has(list, 8) || request->frame >= taxi_le_u32(image + list))
        return -1;
    // The list opens with its frame count and its entries start 20 bytes in, so frame 3 is at list
    // + 32.
    const uint64_t entry = list + 20 + 4ull * request->frame;
    if (!has(entry, 4))
        return -1;
    taxi_sprite_metrics metrics{};
    if (taxi_sprite_metrics_read(image, size, b + taxi_le_u32(image + entry), &metrics) != 0)
        return -1;
    if (owner->assets->tile_address[d] < TAXI_OBJ_VRAM)
        return -1; // the kind's art was not placed
    // Tile numbers count 32-byte units: art placed 0x400 bytes into object memory starts at tile
    // 32.
    const uint32_t tile = (owner->assets->tile_address[d] - TAXI_OBJ_VRAM) >> 5;
    // The bucket word is split in two: 0x1234 passes 0x12 as one argument and 0x34 as another.
    return taxi_affine_queue(owner->queue, owner->transport, &metrics, request->x + x_offset, request->y + y_offset,
                             static_cast<int16_t>(request->depth), 240, 160, request->bucket >> 8, priority,
                             request->flags, request->bucket & 0xFF, tile,
                             static_cast<int32_t>(owner->assets->palette_bank[d]), request->sub_index,
                             request->scale, 0, 0, 256, out);
}

int taxi_effect_world_render_owned(taxi_owner *owner, const taxi_effect_slot *slot, const taxi_point *eye,
                                   int32_t pitch, int32_t yaw, int32_t roll, const int32_t *sine_table,
                                   int32_t focal_length, int32_t centre_x, int32_t centre_y, int32_t speed,
                                   uint8_t hold, taxi_effect_random_fn random, uint32_t *random_state,
                                   int32_t x_offset, int32_t y_offset, uint32_t priority,
                                   taxi_effect_request *request_out, taxi_obj_placement *out)
{
    if (!request_out)
        return -1;
    const int v = taxi_effect_world_sprite(slot, eye, pitch, yaw, roll, sine_table, focal_length, centre_x, centre_y,
                                           speed, hold, random, random_state, request_out);
    // A slot with nothing to draw, or an error, is passed back before anything is queued.
    if (v != 1)
        return v;
    return taxi_effect_render_owned(owner, request_out, x_offset, y_offset, priority, out);
}

// `requests` must hold one entry for each visible slot, in slot order; the result is the number
// matched.
int taxi_effect_presentation_slots(const taxi_actor_effects *effects, const taxi_point *eye, int32_t pitch,
                                   int32_t yaw, int32_t roll, const int32_t *sine_table, int32_t speed,
                                   const taxi_effect_request *requests, size_t request_count,
                                   taxi_effect_presentation out[TAXI_EFFECT_SLOTS])
{
    if (!effects || !eye || !sine_table || !out || (!requests && request_count) || request_count > TAXI_EFFECT_SLOTS)
        return -1;
    // Filled locally, so `out` is untouched when any slot fails to match.
    taxi_effect_presentation records[TAXI_EFFECT_SLOTS] = {};
    size_t next = 0;
    for (uint32_t i = 0; i < TAXI_EFFECT_SLOTS; ++i) {
        taxi_effect_presentation &r = records[i];
        r.slot = effects->pool.slots[i];
        taxi_effect_request projected{};
        // Repeats the projection with the live view's focal length and centre. No random source is
        // passed, so the caller's random state does not advance.
        const int v = taxi_effect_world_sprite(&r.slot, eye, pitch, yaw, roll, sine_table, 192, 120, 80, speed, 1,
                                               nullptr, nullptr, &projected);
        if (v < 0)
            return -1;
        if (v == 0)
            continue;
        if (next >= request_count)
            return -1;
        const taxi_effect_request &given = requests[next++];
        // These fields decide whether a request belongs to this slot. Position and the low byte of
        // the bucket may differ, and the given request's values are the ones kept.
        if (given.sheet_kind != projected.sheet_kind || given.sub_index != projected.sub_index ||
            given.flags != projected.flags || (given.bucket >> 8) != (projected.bucket >> 8))
            return -1;
        r.request = given;
        r.projection = {projected.x, projected.y, projected.depth};
        r.visible = 1;
    }
    // Requests left over mean the list was made from other slots, which is as wrong as having too
    // few.
    if (next != request_count)
        return -1;
    for (uint32_t i = 0; i < TAXI_EFFECT_SLOTS; ++i)
        out[i] = records[i];
    return static_cast<int>(next);
}

void taxi_effect_presentation_interpolate(taxi_effect_request *out, const taxi_effect_presentation *older,
                                          const taxi_effect_presentation *newer, uint32_t older_generation,
                                          uint32_t newer_generation, double fraction, uint8_t *interpolated)
{
    // Cleared first, so each early return reports that no blending took place.
    if (interpolated)
        *interpolated = 0;
    if (!out || !newer)
        return;
    *out = newer->request;
    // Without a matching older record the newer request is used as it is. Generation 0 does not
    // match even itself, and the negated comparisons also turn away a NaN fraction.
    if (!older || !older->visible || !newer->visible || older_generation != newer_generation ||
        newer_generation == 0 || older->request.sheet_kind != newer->request.sheet_kind || !(fraction >= 0.0) ||
        !(fraction < 1.0))
        return;
    taxi_point p{};
    taxi_render_point(&p, &older->projection, &newer->projection, fraction);
    // Moves the request by the difference between the blended and the newer projection, which
    // keeps any offset it already had: request 112, newer projection 110 and blended 105 give 107.
    // Unsigned arithmetic makes overflow wrap instead of being undefined.
    out->x = static_cast<int32_t>(static_cast<uint32_t>(out->x) + static_cast<uint32_t>(p.x) -
                                  static_cast<uint32_t>(newer->projection.x));
    out->y = static_cast<int32_t>(static_cast<uint32_t>(out->y) + static_cast<uint32_t>(p.y) -
                                  static_cast<uint32_t>(newer->projection.y));
    // Depth is replaced outright, unlike x and y, so an offset in the request's depth is dropped.
    out->depth = p.z;
    // The change is truncated toward zero: from 256 to 261 at 0.5 the step of 2.5 becomes 2,
    // giving 258.
    out->scale = static_cast<int16_t>(older->request.scale +
                                      static_cast<int32_t>((newer->request.scale - older->request.scale) * fraction));
    if (interpolated)
        *interpolated = 1;
}
