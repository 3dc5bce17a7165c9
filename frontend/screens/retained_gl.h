#pragma once

#include <cstdint>
#include <vector>

// Screen textures whose source pixels stay in memory: a fade re-uploads
// each from its kept pixels with every channel capped at the fade's level,
// so the textures never drift from their sources. The GL context must be
// current.
struct taxi_retained_texture {
    int32_t width, height;
    std::vector<uint8_t> pixels; // width x height RGBA
    uint32_t id;
};

// Makes a texture of the pixels as given (full level) and keeps them; with
// `text` the id is registered as a text texture (kept nearest-filtered).
// The upload binds with the filter rule at the live PC Display Scenery.
// Null with *id, or `registration` when the text table is full.
const char *taxi_retained_add(std::vector<taxi_retained_texture> *list, const uint8_t *rgba, int32_t width,
                              int32_t height, int text, const char *registration, uint32_t *id);

// Re-uploads every texture at the cap (0..31), with the filter rule.
void taxi_retained_upload(const std::vector<taxi_retained_texture> &list, int16_t cap, uint8_t scenery);

// Deletes the textures and forgets them.
void taxi_retained_release(std::vector<taxi_retained_texture> *list);
