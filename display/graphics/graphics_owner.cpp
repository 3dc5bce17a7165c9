/*
 * Brings up a screen's sprite sets, object queue, fonts and palettes, working through the pointers
 * gathered in one owner. The ordinary and the Bound start share load_and_publish. The ordinary one
 * then sets up font slot 1, and its scene palette is a separate call that needs a loaded
 * registration. The Bound one resets the palette table first, registers the scene palette itself
 * and ends by running the registered fade over 17 entries.
 */
#include "display/graphics/graphics_owner.h"

#include <cstring>
#include <memory>

namespace {

// Tests the pointers only; image_size and vram are passed on as the caller set them.
bool owner_ok(const taxi_owner *o)
{
    return o && o->assets && o->table && o->ram && o->fonts && o->queue && o->transport && o->base &&
           o->matrices && o->image;
}

// Steps 1 to 3 of the set-up: asset sets, OBJ queue published, font slot 0.
int load_and_publish(taxi_owner *o, uint32_t font_parameter)
{
    if (taxi_obj_assets_load_eleven(o->assets, o->table, o->ram, o->image, o->image_size, TAXI_OBJ_TABLE, o->vram) !=
        0)
        return -1;
    if (taxi_startup_obj_setup(o->queue, o->transport, o->base, o->matrices, 1) != 0)
        return -1;
    return taxi_font_setup(o->fonts, 0, 32, 0, TAXI_FONT_GLYPHS, font_parameter, 0);
}

} // namespace

int taxi_ordinary_graphics_owned(taxi_owner *owner, uint32_t font_parameter)
{
    if (!owner_ok(owner) || load_and_publish(owner, font_parameter) != 0)
        return -1;
    return taxi_font_setup(owner->fonts, 1, 32, 3, 0, 3, 0);
}

int taxi_ordinary_objects_publish(taxi_owner *owner)
{
    if (!owner)
        return -1;
    return taxi_startup_obj_publish(owner->queue, owner->transport, owner->base, owner->matrices);
}

int taxi_ordinary_scene_palette_owned(taxi_owner *owner, const taxi_scene_registration *registration,
                                      const uint16_t *colours, taxi_transfer_request *out)
{
    if (!owner || !owner->table || !owner->ram || !owner->image || !registration || !colours || !out ||
        !registration->loaded)
        return -1;
    const uint32_t source = taxi_scene_descriptor_palette(registration->descriptor);
    uint16_t image_colours[256];
    // The caller's 256 colours must equal, in all 512 bytes, those the image holds at the
    // descriptor's palette address.
    if (taxi_palette_image_colours(owner->image, owner->image_size, source, 256, image_colours) != 0 ||
        std::memcmp(image_colours, colours, sizeof image_colours) != 0)
        return -1;
    // Registration and transfer work on copies, so a failure in either leaves the owner's table,
    // its palette RAM and out as they were.
    taxi_palette_registration table = *owner->table;
    taxi_palette_ram ram = *owner->ram;
    taxi_transfer_request request{};
    const int index = taxi_palette_register(&table, colours, source, 32, TAXI_PALETTE_HALF_BG, &request);
    if (index < 0 || taxi_palette_transfer_apply(&ram, &request, source, colours) != 0)
        return -1;
    *owner->table = table;
    *owner->ram = ram;
    *out = request;
    return index;
}

int taxi_bound_graphics_start_owned(taxi_owner *owner, uint32_t font_parameter, const uint16_t *colours,
                                    uint32_t source, taxi_registered_fade *fade)
{
    if (!owner_ok(owner) || !colours || !fade)
        return -1;
    // The handheld keeps its font state at EWRAM 0x02001E10, inside the
    // table's address range (table bytes 1,671..1,818), so a table reset
    // clears the font bytes that share entries 83..90.
    uint8_t *t = taxi_palette_registration_bytes(owner->table);
    uint8_t *f = reinterpret_cast<uint8_t *>(owner->fonts);
    std::memcpy(t + 1671, f, sizeof(taxi_fonts));
    if (taxi_palette_registration_reset(owner->table) != 0)
        return -1;
    // Takes the shared bytes back, so the fonts see what the reset did to them.
    std::memcpy(f, t + 1671, sizeof(taxi_fonts));
    if (load_and_publish(owner, font_parameter) != 0)
        return -1;
    // Mirrors parts of the fresh font state at table byte 1671 plus the font offset: f[36] goes to
    // t[1707]. The first four bytes are zeroed, not copied.
    std::memset(t + 1671, 0, 4);
    std::memcpy(t + 1675, f + 4, 16);
    std::memcpy(t + 1691, f + 20, 4);
    t[1707] = f[36];
    taxi_transfer_request request{};
    // The scene palette must land at index 16, the last of the 17 entries that the arrays below
    // are sized for.
    if (taxi_palette_register(owner->table, colours, source, 32, TAXI_PALETTE_HALF_BG, &request) != 16 ||
        taxi_palette_transfer_apply(owner->ram, &request, source, colours) != 0)
        return -1;
    if (owner->table->count != 17)
        return -1;
    // The fade advances in a copy, and *fade changes only on full success. The owner's objects are
    // changed directly.
    taxi_registered_fade started = *fade;
    if (taxi_palette_fade_start_normal(&started, 1, 32, 1, 1, 240, 160) != 0)
        return -1;
    // Each entry gets a slot of 256 colours, so entry 16 starts at colour 4,096. A larger count
    // would run into the next slot.
    auto palettes = std::make_unique<uint16_t[]>(17 * 256);
    taxi_palette_source sources[17];
    for (uint32_t i = 0; i < 17; ++i) {
        const taxi_palette_entry e = owner->table->entries[i];
        uint16_t *into = palettes.get() + 256 * i;
        if (e.count > 256)
            return -1;
        // The scene's own colours come from the caller and are not compared with the image here.
        if (e.source == source)
            std::memcpy(into, colours, 2 * e.count);
        else if (taxi_palette_image_colours(owner->image, owner->image_size, e.source, e.count, into) != 0)
            return -1;
        sources[i] = {e.source, 0, into, e.count};
    }
    if (taxi_palette_fade_registered_normal(owner->ram, owner->table, &started, sources, 17) != 0)
        return -1;
    *fade = started;
    return 0;
}

// Does the same start with a throwaway fade: the fade state is lost on return, while what was
// written through the owner stays.
int taxi_bound_graphics_owned(taxi_owner *owner, uint32_t font_parameter, const uint16_t *colours, uint32_t source)
{
    taxi_registered_fade scratch{};
    return taxi_bound_graphics_start_owned(owner, font_parameter, colours, source, &scratch);
}
