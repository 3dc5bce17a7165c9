#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/flows/choice_flow.h"
#include "frontend/save/save_block.h"

// The city and driver selection screens before a drive. Each shows a
// 240x160 window into a 512x512 indexed picture that holds one 256x256
// panel a choice (city: the first city at (0, 0), the second at (256, 0),
// the locked second at (0, 256); driver d at (256 (d & 1), 256 (d / 2))),
// under a footer strip, with small portraits along the top and two prompt
// icons in the footer. Every picture is kept unfaded and derived at the
// screen's fade cap 0..31 when it is uploaded.
//
// Textures: 0 the composed screen (240x160), then the portraits (32x32: five
// for the city, eight for the driver), then the two prompt icons (16x16).

enum : uint32_t {
    TAXI_CHOICE_PICTURE_BYTES = 512 * 512,
    TAXI_CHOICE_PORTRAIT_BYTES = 32 * 32 * 4,
    TAXI_CHOICE_ICON_BYTES = 16 * 16 * 4,
    TAXI_CITY_PORTRAITS = 5,
    TAXI_DRIVER_PORTRAITS = 8,
    TAXI_CITY_TEXTURES = 1 + TAXI_CITY_PORTRAITS + 2,     // 8
    TAXI_DRIVER_TEXTURES = 1 + TAXI_DRIVER_PORTRAITS + 2, // 11
    TAXI_CHOICE_TEXTURES_MAX = TAXI_DRIVER_TEXTURES,
    TAXI_CHOICE_DRIVERS = 4,
};
static_assert(TAXI_CITY_TEXTURES == 8 && TAXI_DRIVER_TEXTURES == 11);
static_assert(TAXI_CITY_PORTRAITS * TAXI_CHOICE_PORTRAIT_BYTES == 20480);
static_assert(TAXI_DRIVER_PORTRAITS * TAXI_CHOICE_PORTRAIT_BYTES == 32768);
static_assert(2 * TAXI_CHOICE_ICON_BYTES == 2048);

enum taxi_choice_kind : uint8_t {
    TAXI_CHOICE_CITY = 0,
    TAXI_CHOICE_DRIVER = 1,
};

// One screen's unfaded sources.
struct taxi_choice_sources {
    uint8_t kind; // taxi_choice_kind
    uint8_t picture[TAXI_CHOICE_PICTURE_BYTES];
    uint16_t palette[256]; // the driver's picture uses the first 16
    uint8_t footer[640];
    uint16_t footer_palette[16];
    uint8_t portraits[TAXI_DRIVER_PORTRAITS * TAXI_CHOICE_PORTRAIT_BYTES];
    uint8_t icons[2 * TAXI_CHOICE_ICON_BYTES];
};

// What the screen shows: the city (0, 1) or driver (0..3), whether the
// second city is locked, the picture's scroll in whole pixels and the cap.
struct taxi_choice_view {
    int32_t shown;
    uint8_t locked;
    int32_t scroll_x, scroll_y;
    int16_t cap;
};

// The driver names the driver screen shows.
extern const char *const taxi_driver_names[TAXI_CHOICE_DRIVERS];

uint32_t taxi_choice_portrait_count(uint8_t kind);
uint32_t taxi_choice_texture_count(uint8_t kind);

// Reads "city-selection/" or "driver-selection/" of an asset folder:
// "background.indices" (262,144 bytes), "background.rgb555" (512 or 32),
// "footer.indices" (640), "footer.rgb555" (32), "labels.rgba" (20,480 or
// 32,768), "prompts.rgba" (2,048), each exactly. Null, or "City source
// background asset invalid.", "City portraits invalid.", "City prompt icons
// invalid." (the driver's the same with "Driver"); `sources` is written only
// on success.
const char *taxi_choice_sources_load(taxi_choice_sources *sources, const char *root, uint8_t kind);

// The view of a screen as first loaded: the panel of the choice at rest
// (city: x 256 for the unlocked second city, y 256 for the locked one;
// driver d: x 256 (d & 1), y 256 (d / 2)) at the cap.
taxi_choice_view taxi_choice_preview_view(uint8_t kind, int32_t shown, uint8_t locked, int16_t cap);
// The view of a running screen: the city from save byte 4 and the lock from
// save byte 7 (city) or the flow's position (driver), the flow's scroll in
// whole pixels (toward zero) and the flow's cap.
taxi_choice_view taxi_city_view_of(const taxi_city_flow *flow, const taxi_save_block *block);
taxi_choice_view taxi_driver_view_of(const taxi_driver_flow *flow);

// The RGBA pixels of texture k at the view's cap, as uploaded (out holds
// 240x160x4 bytes). -1 for a k past the screen's textures, a cap outside
// 0..31 or a composition that refuses the picture (a driver index above 15).
int taxi_choice_texture_pixels(const taxi_choice_sources *sources, const taxi_choice_view *view, uint32_t k,
                               uint8_t *out, int32_t *width, int32_t *height);
