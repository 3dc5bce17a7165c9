#pragma once

#include <cstdint>
#include <memory>

#include "display/graphics_owner.h"
#include "display/graphics_package.h"
#include "display/hud_compose.h"
#include "display/hud_start.h"
#include "display/sprite_art.h"

// The owned graphics of a screen over the generated "taxis/graphics.qvg":
// every record the owner points at, the package loaded, and the ordinary
// set-up run (asset sets, OBJ queue published, fonts). Large records live
// on the heap.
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

// Loads and sets up; fails the current test on error.
std::unique_ptr<owned_graphics> owned_fixture();

// Flushes the copy queue of the fixture into its tile memory copy (the
// blank area 0x03005400 as the extra source).
void owned_fixture_flush(owned_graphics *g);

// Compares an RGBA image whose alpha is 0 or 255 and whose colours are
// 5-bit levels (as the OBJ decoders write them) with
// tests/display/golden/<name>.bmp, an indexed BMP whose entry 0 stands for
// transparent. KESTRIVE_UPDATE_GOLDEN=1 rewrites it (see display_fixture.h).
void display_golden_check_rgba(const char *name, const uint8_t *rgba, uint32_t width, uint32_t height);
