#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/text/font_asset.h"

// The loading screen between the choice screens and the drive: a backdrop
// of one palette index with a 64x64 picture down the left side, faded in,
// shown while the drive loads (the load reports each customer it places,
// and every fifth one advances and redraws the screen) and faded out.

enum : uint32_t {
    TAXI_LOADING_PICTURE = 64,
    TAXI_LOADING_PICTURE_BYTES = 64 * 64,
    TAXI_LOADING_PALETTE_BYTES = 512,
    TAXI_LOADING_SPRITES_BYTES = 5 * 32 * 32 * 4,
    TAXI_LOADING_STARTUP_SPRITES_BYTES = 3 * 32 * 32 * 4,
    TAXI_LOADING_ANIMATION_BYTES = 5 * 64 * 32 * 4,
    TAXI_LOADING_FONT_GLYPHS = 224,
    TAXI_LOADING_FRAMES = 5,
};

enum : uint8_t {
    TAXI_LOADING_FADING_IN = 0,
    TAXI_LOADING_SHOWN = 1,
    TAXI_LOADING_FADING_OUT = 2,
    TAXI_LOADING_DONE = 3,
};

#pragma pack(push, 1)
struct taxi_loading_flow {
    taxi_palette_fade fade;
    uint8_t reserved;
    int16_t cap;
    uint8_t state;
    uint8_t frame; // animation frame 0..4
};
#pragma pack(pop)
static_assert(sizeof(taxi_loading_flow) == 12);
static_assert(offsetof(taxi_loading_flow, cap) == 8);
static_assert(offsetof(taxi_loading_flow, state) == 10);

void taxi_loading_flow_begin(taxi_loading_flow *flow, uint8_t frame);
// Copies the fade level into the cap and steps the fade; a fade that ends
// moves fading-in to shown (frame 0) and fading-out to done.
void taxi_loading_flow_present(taxi_loading_flow *flow, uint32_t ticks);
// While shown, every customer index divisible by 5 advances the frame; 1
// when it advanced.
int taxi_loading_flow_record(taxi_loading_flow *flow, uint32_t customer);
// 1 when a shown screen starts fading out, else 0.
int taxi_loading_flow_finish(taxi_loading_flow *flow);

// Draws the picture at x 0 and row 0, 60 or 120 of a 240x160 index frame
// (clipped at the bottom), skipping index 0. -1 for null or another row.
int taxi_loading_image_placement(uint8_t *frame, const uint8_t *picture, uint32_t row);
// The picture at x 15 on rows 0, 60 and 120.
int taxi_loading_image(uint8_t *frame, const uint8_t *picture);
// The backdrop: the fill index, the picture (when given) and the palette
// capped at the level, as 240x160 RGBA. -1 for null or a cap above 31.
int taxi_loading_background(uint8_t *out, const uint8_t *picture, const uint16_t *palette, uint8_t fill,
                            int16_t cap);

// The drive load's view of the loading screen: records seen, presentation
// events, the final bank (0..4) and the caller's pacer.
struct taxi_loading_work {
    uint32_t records;
    uint32_t events;
    uint32_t bank;
    uint32_t pacer_started;
    alignas(8) uint8_t pacer[32];
};
static_assert(sizeof(taxi_loading_work) == 48);

// What the observer does to the outside world: pump messages, answer
// whether a quit was asked for, wait for the next presentation deadline,
// draw and present the screen at the flow's level (every record), and
// produce an audio frame (once per presentation deadline, with the
// deadline's record). Each returns null, or the sentence that ends the run. Any may be
// null (nothing to do).
struct taxi_loading_hooks {
    void *user;
    void (*pump)(void *user);
    int (*quit_requested)(void *user);
    const char *(*wait_due)(void *user, taxi_loading_work *work);
    const char *(*present)(void *user, const taxi_loading_flow *flow);
    const char *(*audio_frame)(void *user);
};

// The observer's context: pass it with taxi_loading_observe as the drive
// load's placement observer. The first failure is kept and ends the work.
struct taxi_loading_observer {
    taxi_loading_work *work;
    taxi_loading_flow *flow;
    uint32_t customers;
    taxi_loading_hooks hooks;
    const char *failure;
};

void taxi_loading_observe(void *observer, int pass, uint32_t customer);

// What the drive start requires of the work after the load: 2 x customers
// records, (customers + 4) / 5 x 2 events and a final bank equal to that
// count mod 5. A quit during the loading screen skips the check (the run
// ends as a quit). 0, or -1 with "Startup loading work observations
// failed." to report.
int taxi_loading_work_check(const taxi_loading_work *work, uint32_t customers, int quit_requested);

// The loading screen's sources from an asset folder's "loading/":
// "backdrop-index.u8" (only without an explicit backdrop), "image.indices",
// "city-0-palette.rgb555", "sprites.rgba" with "startup-sprites.rgba" read
// over its first three, "animation.rgba", each of exactly its size, and the
// font "font0" (4 variants, 32-pixel cells, kerning, exactly 224 glyphs).
struct taxi_loading_sources {
    uint8_t backdrop_index;
    uint8_t picture[TAXI_LOADING_PICTURE_BYTES];
    uint16_t palette[256];
    uint8_t sprites[TAXI_LOADING_SPRITES_BYTES];
    uint8_t animation[TAXI_LOADING_ANIMATION_BYTES];
    taxi_font_asset font;
};

// Null on success; else "Loading source asset invalid.", "Loading font path
// failed." or "Loading original font invalid." with the sources freed. The
// sources must be zeroed on entry; an explicit backdrop keeps the caller's
// backdrop_index.
const char *taxi_loading_sources_load(taxi_loading_sources *sources, const char *root, int explicit_backdrop);
void taxi_loading_sources_free(taxi_loading_sources *sources);
