#pragma once

#include <cstdint>

// The composed menu images on the GPU (GL context current): the 240x160
// screen texture, the 240x160 original-resolution text texture (clamped,
// registered as text) and the 960x640 signed-distance text texture
// (registered as text), each bound with the filter rule.
struct taxi_menu_textures {
    uint32_t screen;
    uint32_t text_original;
    uint32_t text_sdf;
    uint8_t scenery; // PC display Scenery
};

enum : uint32_t {
    TAXI_MENU_SDF_SCALE = 4,
    TAXI_MENU_SDF_SPREAD = 128,
    TAXI_MENU_SDF_WIDTH = 960,
    TAXI_MENU_SDF_HEIGHT = 640,
};

// Null, or "Original menu text filter registration failed." / "Menu text
// filter registration failed." (textures then released).
const char *taxi_menu_textures_create(taxi_menu_textures *textures, uint8_t scenery);
void taxi_menu_textures_release(taxi_menu_textures *textures);

// Uploads the composed background to the screen texture and the text layer
// to the original text texture; with the check flag both are read back and
// compared ("Original-resolution menu text GPU upload mismatch."). A Text
// setting other than 0 ("Original") expands the text layer four times
// (spread 128) into sdf_pixels (960x640 RGBA; "ROM-derived menu text SDF
// expansion failed.") and uploads that instead to the SDF texture, checked
// the same way ("Menu text SDF readback allocation failed.", "Menu text SDF
// GPU upload mismatch."). Null on success, else the sentence.
const char *normal_menu_upload_composed(const taxi_menu_textures *textures, const uint8_t *pixels,
                                        const uint8_t *text_pixels, uint8_t *sdf_pixels, uint8_t text_setting,
                                        int check);
