/*
 * Turns a 104-byte scene descriptor into a registration and carries out render routines, chosen by
 * site address, on one shared render context. taxi_scene_registration_render joins the two: it
 * registers the scene, hands its palette to the context, then uses the bridge to clear both frames
 * and rebuild the shade table. The order matters, because the clear and shade sites do their work
 * only once the context is ready and has a palette.
 */
#include "display/graphics/scene_registration.h"

#include <cstring>

#include "common/file.h"
#include "common/le.h"
#include "display/palette/palette.h"
#include "display/scene/world_scene.h"

int taxi_scene_registration_set(taxi_scene_registration *registration, const uint8_t *d, size_t size)
{
    if (!registration || !d || size != TAXI_SCENE_DESCRIPTOR_SIZE)
        return -1;
    // Kind and limits are checked before anything is stored. The limit of 0x3000 faces is 12,288,
    // the length of polygon_stamps in the bootstrap storage.
    if (taxi_le_u16(d) != 4 || taxi_le_u16(d + 10) > 0x3000 || taxi_le_u16(d + 12) > 4096 ||
        taxi_le_u16(d + 14) > 128 || taxi_le_u16(d + 4) > 512)
        return -1;
    // Built aside and assigned whole, so a rejected descriptor leaves the old registration intact.
    taxi_scene_registration r{};
    std::memcpy(r.descriptor, d, TAXI_SCENE_DESCRIPTOR_SIZE);
    r.materials = taxi_le_u16(d + 4);
    r.textures = taxi_le_u16(d + 6);
    r.vertices = taxi_le_u16(d + 8);
    r.faces = taxi_le_u16(d + 10);
    r.bounded_a = taxi_le_u16(d + 12);
    r.bounded_b = taxi_le_u16(d + 14);
    r.background = taxi_le_i16(d + 20);
    r.loaded = 1;
    *registration = r;
    return 0;
}

int taxi_scene_registration_load(taxi_scene_registration *registration, const char *path)
{
    if (!registration || !path)
        return -1;
    uint8_t d[TAXI_SCENE_DESCRIPTOR_SIZE];
    if (taxi_file_read_exact(path, d, sizeof d) != 0)
        return -1;
    return taxi_scene_registration_set(registration, d, sizeof d);
}

// These three readers check nothing: d must point to a full descriptor, as the last one reads
// bytes 68 to 71.
uint32_t taxi_scene_descriptor_palette(const uint8_t *d) { return taxi_le_u32(d + 24); }
int32_t taxi_scene_descriptor_frame_a(const uint8_t *d) { return taxi_le_i32(d + 64); }
int32_t taxi_scene_descriptor_frame_b(const uint8_t *d) { return taxi_le_i32(d + 68); }

int taxi_scene_registration_render(taxi_scene_registration *registration, const uint8_t *descriptor, size_t size,
                                   const taxi_indexed_asset *indexed, const uint16_t *palette,
                                   taxi_render_context *context)
{
    if (!registration || !context || !palette)
        return -1;
    // A bad descriptor is caught here, before the registration or the context changes. Later
    // failures return -1 with the new registration and palette already in place.
    taxi_scene_registration r{};
    if (taxi_scene_registration_set(&r, descriptor, size) != 0)
        return -1;
    *registration = r;
    // The context keeps the pointer, not a copy, so the palette must outlive its use there.
    context->palette = palette;
    // Must come before the bridge calls: without it the clear would report success and do nothing.
    context->ready = 1;
    const uint32_t none[4] = {0, 0, 0, 0};
    if (taxi_restart_render_call(context, TAXI_BRIDGE_CLEAR_NEAREST, none) != 1)
        return -1;
    uint32_t pattern = 0;
    if (taxi_world_background_pattern(indexed, r.background, &pattern) != 0)
        return -1;
    context->background_pattern = pattern;
    // Repeats the last shade request, so that the table is rebuilt from the new palette.
    const uint32_t shade[4] = {context->shade_enable, context->shade_target, 0, 0};
    return taxi_restart_render_call(context, TAXI_BRIDGE_SHADE_TABLE, shade) == 1 ? 0 : -1;
}

int taxi_restart_render_call(taxi_render_context *c, uint32_t site, const uint32_t *a)
{
    // Sorts out unknown sites first, so they give 0 even with null pointers, while a known site
    // with a null gives -1.
    switch (site) {
    case TAXI_BRIDGE_SHADE_TABLE:
    case TAXI_BRIDGE_CLEAR_NEAREST:
    case TAXI_BRIDGE_NEAREST_PAIR:
    case TAXI_BRIDGE_VIEWPORT_DEPTH:
    case TAXI_BRIDGE_VIEWPORT:
    case TAXI_BRIDGE_SELECT_ASSET:
    case TAXI_BRIDGE_CLEAR_RECT:
    case TAXI_BRIDGE_FLOOD_SHADE:
    case TAXI_BRIDGE_RESET:
        break;
    default:
        return 0;
    }
    if (!c || !a)
        return -1;
    switch (site) {
    case TAXI_BRIDGE_SHADE_TABLE:
        // Before the context is ready, a request is only recorded below; the scene registration
        // replays it later.
        if (a[0] != 0 && c->ready && (!c->palette || !c->shades || c->shades_size < TAXI_SHADE_TABLE_SIZE))
            return -1;
        if (a[0] != 0 && c->ready) {
            // A failed build keeps the old table and the old enable and target values.
            taxi_shade_table t{};
            if (taxi_shade_table_build(&t, c->palette, a[0], a[1]) != 1)
                return -1;
            *c->shades = t;
        }
        c->shade_enable = a[0];
        c->shade_target = a[1];
        return 1;
    case TAXI_BRIDGE_CLEAR_NEAREST: {
        // Nothing to clear counts as performed, not as a failure.
        if (c->display_mode != TAXI_DISPLAY_MODE_BITMAP || !c->ready)
            return 1;
        // The byte count is rounded down to even: 240 x 160 gives 38,400, while 3 x 5 would give
        // 14. Both frames must hold that much.
        const uint64_t need = (uint64_t{c->width} * c->height) & ~1ull;
        if (!c->palette || !c->frame_a || !c->frame_b || c->frame_a_size < need || c->frame_b_size < need ||
            need > sizeof(taxi_indexed_frame))
            return -1;
        uint8_t index = 0;
        if (!taxi_palette_nearest_index(c->palette, a[0], a[1], a[2], &index))
            return -1;
        // Remembered because the rectangle clear fills with this index.
        c->fill_colour = index;
        std::memset(c->frame_a->pixels, index, need);
        std::memset(c->frame_b->pixels, index, need);
        return 1;
    }
    case TAXI_BRIDGE_NEAREST_PAIR: {
        uint32_t pair = 0;
        if (!c->palette || !taxi_palette_nearest_pair(c->palette, a[0], a[1], a[2], &pair))
            return -1;
        c->nearest_pair = pair;
        return 1;
    }
    case TAXI_BRIDGE_VIEWPORT_DEPTH:
        taxi_render_viewport_depth(&c->viewport, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]));
        return 1;
    case TAXI_BRIDGE_VIEWPORT:
        taxi_render_viewport_set(&c->viewport, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]),
                                 static_cast<int32_t>(a[2]), static_cast<int32_t>(a[3]));
        return 1;
    case TAXI_BRIDGE_SELECT_ASSET:
        // Zero deselects. Any other value must be the identifier of the one asset the context
        // holds.
        if (a[0] == 0) {
            c->selected = nullptr;
            return 1;
        }
        if (a[0] != c->asset_id || !c->asset)
            return -1;
        c->selected = c->asset;
        return 1;
    case TAXI_BRIDGE_CLEAR_RECT:
        // 38,400 is 240 x 160 at one byte per pixel. Only frame_a is cleared here.
        if (!c->frame_a || c->frame_a_size < 38400)
            return -1;
        return taxi_world_clear_rect(c->frame_a, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]), a[2], a[3],
                                     static_cast<uint8_t>(c->fill_colour)) == 0
                   ? 1
                   : -1;
    case TAXI_BRIDGE_FLOOD_SHADE:
        if (!c->shades || c->shades_size < TAXI_SHADE_TABLE_SIZE || !c->entries)
            return -1;
        // Only the low byte of the argument is used: 0x105 acts as 5.
        return taxi_shade_table_material(c->shades, c->entries, c->entry_count, static_cast<uint8_t>(a[0])) == 1
                   ? 1
                   : -1;
    default: // TAXI_BRIDGE_RESET
        // Rewinds the allocation offset only; the memory itself is not touched.
        c->iwram_offset = 0;
        return 1;
    }
}
