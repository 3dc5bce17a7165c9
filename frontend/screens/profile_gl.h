#pragma once

#include <cstdint>

#include "frontend/screens/profile_screen.h"

// The profile screen on the GPU (GL context current) and its draw into the
// current framebuffer. One texture a retained source, in the sources' order:
// the glyphs of both profile fonts (their id table), the background and the
// two prompt icons.
struct taxi_profile_textures {
    uint32_t ids[TAXI_PROFILE_SOURCES];
    uint8_t created;
};

// Creates every texture, registers the glyphs as text textures and uploads
// all at the level. Null, or "Profile font filter registration failed." /
// "Profile fade allocation failed." (textures then released).
const char *taxi_profile_textures_create(taxi_profile_textures *textures, const taxi_profile_sources *sources,
                                         int32_t cap);
// Every texture re-uploaded from its source at the level (the background as
// its fade phase); null or "Profile fade allocation failed.".
const char *taxi_profile_textures_upload(const taxi_profile_textures *textures, const taxi_profile_sources *sources,
                                         int32_t cap);
void taxi_profile_textures_release(taxi_profile_textures *textures);

// The width in whole pixels of a text in a font: its advances in 1/256
// pixel summed, then truncated; where a footer's second prompt goes.
int32_t taxi_profile_text_width(const taxi_font_asset *font, const char *text);

// The profile screen in a width x height target, in the common frame (a grey
// of the uploaded cap / 31 beside the picture while the screen runs, else
// white): the title, the option rows (the selected one highlighted), the
// initials while editing and the footer's icons and prompts. Null, or the
// text's sentence.
const char *draw_profile_preview(const taxi_profile_screen *screen, const taxi_profile_textures *textures,
                                 int32_t width, int32_t height);
