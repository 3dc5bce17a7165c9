#pragma once

#include <cstdint>

#include "frontend/compose/menu_gl.h"
#include "frontend/screens/control_diagram.h"
#include "frontend/screens/menu_screens.h"

// The menu screens as the program shows them (GL context current): the
// shared sources, loaded on first use and kept; the volume strip, loaded
// with the first submenu; the Control screen's drawings, loaded with the
// first Control screen; the composed picture and text layer of the last
// update and the one screen texture and two text textures they go up to.
// The normal menu draw shows `textures`.
struct taxi_menu_live {
    const char *root; // the asset folder
    uint8_t scenery;  // PC display Scenery at load
    uint8_t text_setting; // PC display Text: 0 the original text texture, else the SDF one
    uint8_t loaded;
    uint8_t submenu_loaded;
    uint8_t control_loaded;
    taxi_menu_sources sources;
    taxi_menu_volume volume;
    taxi_control_diagrams diagrams;
    taxi_menu_textures textures;
    uint8_t pixels[TAXI_MENU_SCREEN_BYTES];
    uint8_t text_pixels[TAXI_MENU_SCREEN_BYTES];
    uint8_t sdf_pixels[960 * 640 * 4];
    uint32_t uploads;
};
extern taxi_menu_live normal_menu_live;

// Loads the sources and creates the textures once: null, or the loader's
// or the texture registration's sentence.
const char *load_normal_menu_sources(taxi_menu_live *live);

// Each composes its screen into the live picture and uploads it; with the
// verify flag the textures are read back and compared. Null or the
// sentence.
const char *normal_menu_update_motion(taxi_menu_live *live, uint32_t index, int32_t cap, int32_t slide, int verify);
const char *submenu_update(taxi_menu_live *live, const taxi_submenu_view *view, int verify);
// The Control screen shows the drawing of `presented` frames into the page
// (control_diagram.h); its read-back mismatch is "Control GPU pixels
// mismatch.".
const char *control_update(taxi_menu_live *live, uint32_t page, uint32_t layout, int32_t presented, int32_t cap,
                           int verify);
const char *challenge_grid_update(taxi_menu_live *live, const taxi_save_block *block, uint32_t profile,
                                  uint32_t selection);
const char *challenge_briefing_update(taxi_menu_live *live, uint32_t page);

// Releases the textures and the sources (the next update loads again) and
// zeroes the upload count.
void taxi_menu_live_release(taxi_menu_live *live);
