#pragma once

#include <cstdint>

#include "frontend/screens/city_driver.h"
#include "frontend/text/font_asset.h"

// The city and driver screens on the GPU (GL context current) and their
// draws into the current framebuffer.

// What these screens draw of the profile screen: its two fonts with their
// glyph textures (frontend/text/profile_fonts.h's id table) and its two
// prompts; null members draw no text.
struct taxi_choice_text {
    const taxi_font_asset *fonts;
    const uint32_t *font_ids;
    const char *prompts[2];
};

// The profile screen as these screens use it: its assets loaded once, its
// textures derived at a cap, and its text once loaded (null before). Empty
// hooks do nothing.
struct taxi_choice_profile_hooks {
    void *user;
    const char *(*load)(void *user);
    const char *(*cap)(void *user, int16_t cap);
    const taxi_choice_text *(*text)(void *user);
};

// One screen: its sources, what it shows, its textures (the count of its
// kind) and the profile screen it draws from.
struct taxi_choice_screen {
    const taxi_choice_sources *sources;
    taxi_choice_view view;
    uint32_t ids[TAXI_CHOICE_TEXTURES_MAX];
    uint8_t scenery; // PC Display Scenery at the uploads
    taxi_choice_profile_hooks profile;
};

// Creates the screen's textures and uploads them at the view. Null, or the
// upload's sentence (textures then released).
const char *taxi_choice_textures_create(taxi_choice_screen *screen, const taxi_choice_view *view);
void taxi_choice_textures_release(taxi_choice_screen *screen);

// Recomposes the screen at the view, derives the profile screen's textures
// at its cap and re-uploads every texture from its kept source. Null, or
// "City palette cap invalid." / "Driver palette cap invalid." for a cap
// outside 0..31, "City native background composition failed." / "Driver
// native background composition failed.", or the profile cap's sentence;
// nothing changes on a refusal.
const char *choice_cap_upload(taxi_choice_screen *screen, const taxi_choice_view *view);

// The fade cycle check: uploads at caps 0, 15 and 31, reads every texture
// back and compares it with its full-cap pixels, then uploads at the
// screen's cap again. Null with *pass set to "PASS native city
// cache:0/15/31 fade cycle restores all8 GPU textures byte-exact; source
// pixels retained." (the driver's: "... driver cache ... all11 ..."), or
// "City full-cap texture restoration failed.", "City cache check
// allocation failed." (the driver's the same with "Driver").
const char *taxi_choice_cache_check(taxi_choice_screen *screen, const char **pass);

// The screens in a width x height target, in the common frame (grey of the
// cap / 31 beside the picture): the name in profile font 0 at (4, 6), the
// portraits along the top and the footer's icons and prompts in profile font
// 1. Null, or the text's sentence ("Invalid results font palette.").
const char *draw_city_preview(const taxi_choice_screen *screen, int32_t width, int32_t height);
const char *draw_driver_preview(const taxi_choice_screen *screen, int32_t width, int32_t height);
