#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/graphics/graphics_owner.h"
#include "display/graphics/graphics_package.h"
#include "display/hud/hud_start.h"
#include "display/obj/sprite_art.h"

// The owned graphics of a screen over a graphics package: every record the
// owner points at, the package, and the ordinary set-up (asset sets, OBJ
// queue published, fonts). Shared by the display tests and benchmarks;
// allocate it on the heap (it holds the 8 MiB image and 32 KiB of tiles).
struct owned_graphics {
    taxi_graphics_package package{};
    taxi_obj_assets assets{};
    taxi_palette_registration table{};
    taxi_palette_ram ram{};
    taxi_fonts fonts{};
    taxi_obj_queue queue{};
    taxi_oam_transport transport{};
    taxi_oam_image base{};
    taxi_obj_affine_slots matrices{};
    taxi_owner owner{};
    taxi_sprite_copy_queue copies{};
    taxi_transfer_request request{};
    taxi_hud_owner hud{};

    ~owned_graphics() { taxi_graphics_package_release(&package); }
};

// Runs the ordinary set-up over the loaded package: 0 or -1.
inline int owned_graphics_set_up(owned_graphics *g)
{
    g->table.source_flags = 4;
    g->owner = {&g->assets, &g->table, &g->ram, &g->fonts, &g->queue, &g->transport, &g->base, &g->matrices,
                g->package.image, g->package.size, TAXI_OWNER_VRAM};
    g->hud.owner = &g->owner;
    g->hud.queue = &g->copies;
    g->hud.request = &g->request;
    return taxi_ordinary_graphics_owned(&g->owner, 1);
}

// Loads the package at `path` and runs the ordinary set-up: 0 or -1.
inline int owned_graphics_load(owned_graphics *g, const char *path)
{
    if (taxi_graphics_package_load(&g->package, path) != 0)
        return -1;
    return owned_graphics_set_up(g);
}

// The same over a package file's bytes.
inline int owned_graphics_load_bytes(owned_graphics *g, const uint8_t *bytes, size_t size)
{
    if (taxi_graphics_package_load_bytes(&g->package, bytes, size) != 0)
        return -1;
    return owned_graphics_set_up(g);
}

// Flushes the copy queue into the tile memory copy, with the blank area
// 0x03005400 as the extra source: 0 or -1.
inline int owned_graphics_flush(owned_graphics *g)
{
    static const uint8_t blank[64] = {};
    taxi_transfer_request scratch{};
    taxi_copy_flush_context flush{g->package.image, g->package.size, g->assets.tiles, TAXI_OBJ_TILE_BYTES,
                                  TAXI_OWNER_VRAM,  0,               &g->copies,      &scratch};
    const taxi_copy_source source{0x03005400, blank, sizeof blank};
    return taxi_sprite_copy_flush_sources_owned(&flush, &source, 1);
}
