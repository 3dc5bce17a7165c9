/*
 * Prepares a render context in two stages. The prefix resolves a fixed list of slots to routines
 * and reserves a stretch of IWRAM for the record; the tail clears the storage, then resets the
 * renderer, decodes the trigonometry tables, registers the scene and builds the first frame. The
 * owned entry runs both and marks the context ready in between. A failure in the tail does not
 * undo the steps before it.
 */
#include "display/graphics/graphics_bootstrap.h"

#include <cstring>

#include "display/scene/engine_slots.h"
#include "sim/math/rotation.h"

// The order here is the order of the record's bindings; each address must have a callback identity
// or the prefix fails.
const uint32_t taxi_graphics_bootstrap_slots[TAXI_BOOTSTRAP_BINDINGS] = {
    0x03006908, 0x0300690C, 0x03006914, 0x03006918, 0x0300691C, 0x0300692C, 0x03006930, 0x03006934, 0x03006938,
    0x0300693C, 0x03006940, 0x03006944, 0x03006948, 0x0300694C, 0x03006950, 0x030069A0, 0x030069A4, 0x030069A8,
    0x030069AC, 0x030069B0, 0x030069B4, 0x030069B8, 0x03006A28, 0x03006A2C, 0x03006A30, 0x03006A34, 0x03006A38,
    0x03006A3C, 0x03006A40, 0x03006A90, 0x03006A94, 0x03006A98, 0x03006A9C, 0x03006AB0, 0x03006AB4, 0x03006AB8,
    0x03006ABC, 0x03006AC0, 0x03006AC4, 0x03006AC8, 0x03006ACC, 0x03006AD0,
};

int taxi_graphics_storage_reset(taxi_bootstrap_storage *storage)
{
    if (!storage)
        return -1;
    // Clears the leading TAXI_BOOTSTRAP_ZEROED bytes, a length set by that constant and not by the
    // size of the type.
    std::memset(static_cast<void *>(storage), 0, TAXI_BOOTSTRAP_ZEROED);
    return 0;
}

int taxi_graphics_bootstrap_prefix(taxi_graphics_bootstrap *record, taxi_render_context *context)
{
    // The offset must be a multiple of 4, so 676 is the highest accepted and gives the address
    // 0x030002AC.
    if (!record || !context || context->iwram_offset >= 677 || (context->iwram_offset & 3))
        return -1;
    // Built in a local copy, so a slot without a routine leaves both the record and the context
    // unchanged.
    taxi_graphics_bootstrap r{};
    r.head = TAXI_BOOTSTRAP_HEAD;
    r.iwram = 0x03000008u + context->iwram_offset;
    r.reserved = TAXI_BOOTSTRAP_RESERVED;
    for (uint32_t i = 0; i < TAXI_BOOTSTRAP_BINDINGS; ++i) {
        const uint32_t routine = taxi_engine_callback_identity(taxi_graphics_bootstrap_slots[i]);
        if (routine == 0)
            return -1;
        r.bindings[i] = {taxi_graphics_bootstrap_slots[i], routine};
    }
    r.links[0] = {0x080049E8, 0x08001DB0};
    r.links[1] = {0x080049EC, 0x08001DC4};
    r.links[2] = {0x08002D0C, 0x08001DC4};
    r.valid = 1;
    *record = r;
    // Each successful call takes a further stretch, so repeating the prefix on one context moves
    // its offset on.
    context->iwram_offset += TAXI_BOOTSTRAP_RESERVED;
    return 0;
}

uint32_t taxi_graphics_bootstrap_binding(const taxi_graphics_bootstrap *record, uint32_t slot)
{
    if (!record || record->valid != 1)
        return 0;
    for (const taxi_graphics_binding &b : record->bindings)
        if (b.slot == slot)
            return b.routine;
    // Zero is unambiguous for an unknown slot, since the prefix refuses to bind a zero routine.
    return 0;
}

int taxi_graphics_bootstrap_tail(taxi_bootstrap_storage *storage, taxi_render_context *context,
                                 taxi_scene_registration *registration, const taxi_bootstrap_inputs *in,
                                 const int32_t rect[4], int32_t depth_near, int32_t depth_far)
{
    if (!storage || !context || !registration || !in || !rect)
        return -1;
    // Checked before the storage is cleared, so bad inputs change nothing.
    if (!in->descriptor || in->descriptor_size != TAXI_SCENE_DESCRIPTOR_SIZE || !in->sine || in->sine_size != 8192 ||
        !in->cosine || in->cosine_size != 8192 || !in->indexed || !in->palette)
        return -1;
    taxi_graphics_storage_reset(storage);
    // The context now points into the storage, which must outlive its use.
    context->background_pattern = storage->background;
    const uint32_t none[4] = {0, 0, 0, 0};
    // Render calls answer 1 for success, unlike the neighbouring calls that answer 0.
    if (taxi_restart_render_call(context, TAXI_BRIDGE_RESET, none) != 1)
        return -1;
    if (taxi_trig_decode(storage->trig, in->sine, in->cosine) < 0)
        return -1;
    if (taxi_scene_registration_render(registration, in->descriptor, in->descriptor_size, in->indexed, in->palette,
                                       context) != 0)
        return -1;
    if (taxi_restart_render_call(context, TAXI_BRIDGE_SELECT_ASSET, none) != 1)
        return -1;
    // The viewport has to be complete before the frame below is built from it.
    taxi_render_viewport_set(&context->viewport, rect[0], rect[1], rect[2], rect[3]);
    taxi_render_viewport_depth(&context->viewport, depth_near, depth_far);
    if (taxi_render_frame_owned(&storage->frame, &context->viewport,
                                taxi_scene_descriptor_frame_a(registration->descriptor),
                                taxi_scene_descriptor_frame_b(registration->descriptor),
                                TAXI_ENGINE_PROJECTION_SLOT) != 0)
        return -1;
    return taxi_restart_render_call(context, TAXI_BRIDGE_CLEAR_NEAREST, none) == 1 ? 0 : -1;
}

int taxi_graphics_bootstrap_owned(taxi_graphics_bootstrap *record, taxi_bootstrap_storage *storage,
                                  taxi_render_context *context, taxi_scene_registration *registration,
                                  const taxi_bootstrap_inputs *inputs, const int32_t rect[4], int32_t depth_near,
                                  int32_t depth_far)
{
    if (!record || !storage || !context || !registration || !inputs || !rect)
        return -1;
    if (taxi_graphics_bootstrap_prefix(record, context) != 0)
        return -1;
    // Set before the tail makes its render calls; it stays 1, and the IWRAM stays reserved, even
    // when the tail fails.
    context->ready = 1;
    return taxi_graphics_bootstrap_tail(storage, context, registration, inputs, rect, depth_near, depth_far);
}
