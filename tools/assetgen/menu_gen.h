#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The front-end menu art (every picture the menus and the loading screen
// compose from):
//  - "profile/background.indices", "profile-layer1/background.indices": the
//    menu background's front and back layers, 512x256 8-bit indices each;
//  - "normal-menu/": "background-palette.rgb555" (256 colours),
//    "strip-palette.rgb555" (16), "footer-icons.rgba" (two 16x16: confirm,
//    back), "strips.nms" (the five row strips, 1,588 bytes), "volume.indices"
//    (five 32x8 bar frames) and "volume.rgb555" (16);
//  - "challenge-menu/grid-sprites.rgba": three 32x32 RGBA images (ordinary
//    button, selected button, badge), the top 16 rows drawn;
//  - "loading/": "backdrop-index.u8", "image.indices" (64x64), "sprites.rgba"
//    (five 32x32), "startup-sprites.rgba" (three 32x32) and "animation.rgba"
//    (five 64x32 frames).

std::vector<uint8_t> menu_gen_layer(int back);
std::vector<uint8_t> menu_gen_background_palette();
std::vector<uint8_t> menu_gen_strip_palette();
std::vector<uint8_t> menu_gen_strips();
std::vector<uint8_t> menu_gen_footer_icons();
std::vector<uint8_t> menu_gen_grid_sprites();
std::vector<uint8_t> menu_gen_footer_strip();
std::vector<uint8_t> menu_gen_loading_image();
std::vector<uint8_t> menu_gen_loading_animation();

int menu_gen_write(assetgen_output *out);
