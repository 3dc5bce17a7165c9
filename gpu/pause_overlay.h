#pragma once

#include <cstdint>
#include <vector>

#include "gpu/drive_art.h"

// The pause menu's overlay: each frame the pause runtime asks for title
// frames (32x32 tiles of the title art) and labels (in the HUD font of the
// drive art), placed in handheld pixels; this draws them over the frame.

enum : uint32_t {
    TAXI_PAUSE_OVERLAY_REQUESTS = 6,
    TAXI_PAUSE_TITLE_SETS = 3,   // "main", "restart", "quit"
    TAXI_PAUSE_TITLE_FRAMES = 3,
    TAXI_PAUSE_TITLE_TEXTURES = TAXI_PAUSE_TITLE_SETS * TAXI_PAUSE_TITLE_FRAMES,
    TAXI_PAUSE_TITLE_BYTES = TAXI_PAUSE_TITLE_FRAMES * 32 * 32 * 4, // 12,288 a file
};

// One request as the pause runtime writes it: five i32.
struct taxi_pause_overlay_request {
    int32_t kind;    // 0 a title frame, otherwise a label
    int32_t value;   // the title frame 0..2, or the label code
    int32_t x, y;    // handheld pixels
    int32_t variant; // the label's glyph colour variant, 0 or 2
};
static_assert(sizeof(taxi_pause_overlay_request) == 20);

// The label text of a code: "Resume" 451, "Restart" 452, "Quit" 453, "Yes"
// 457, "No" 458; null for any other.
const char *taxi_pause_label_text(int32_t code);

// What one overlay frame reads.
struct taxi_pause_view {
    const taxi_pause_overlay_request *requests;
    uint32_t request_count;      // at most 6 are read
    uint8_t title_variant;       // the runtime's title set 0..2
    uint8_t text_setting;        // the Text display setting: blended labels
    uint8_t scenery;
    const char *executable_path;
    const taxi_drive_art_files *files;
    uint8_t verify_upload; // the title tiles are read back after their upload
};

struct taxi_pause_overlay {
    taxi_pause_view view;
    int titles_loaded;
    uint32_t title_textures[TAXI_PAUSE_TITLE_TEXTURES]; // set x 3 + frame
    taxi_gl_shown title_shown[TAXI_PAUSE_TITLE_TEXTURES]; // what of each can show
    uint32_t draws;              // requests drawn
};
extern taxi_pause_overlay pause_overlay;

// Creates the nine title textures once (text textures, clamped, 32x32) from
// "pause/main.rgba", "pause/restart.rgba" and "pause/quit.rgba" (the first
// 12,288 bytes of each; a shorter file is refused), reading them back with
// `verify_upload`: null, or "Pause text filter registration failed.",
// "Pause asset path failed.", "Original pause art unavailable.",
// "Preloaded original pause pixels changed on GPU upload.". Later calls
// return at once.
const char *pause_title_load(taxi_pause_overlay *overlay);
// The reads of pause_title_load: the three sets' first 12,288 bytes each,
// with its path and art sentences.
const char *taxi_pause_title_art_read(const char *executable_path, const taxi_drive_art_files *files,
                                      std::vector<uint8_t> art[TAXI_PAUSE_TITLE_SETS]);

// The overlay over a w x h frame, drawing the labels from the drive art's
// font. Null, or the fatal sentence.
const char *taxi_pause_overlay_draw(taxi_pause_overlay *overlay, const taxi_drive_art *art, int32_t width,
                                    int32_t height);

// draw_pause_overlay: the live overlay with the live drive art.
const char *draw_pause_overlay(int32_t width, int32_t height);
