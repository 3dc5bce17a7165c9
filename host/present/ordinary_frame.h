#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/owned_taxi.h"
#include "host/present/presentation.h"
#include "sim/effects/effect_sprite.h"

// One ordinary gameplay frame of the owned display on the handheld-structured
// path, carried across host loop turns: prepare (render the owned taxi),
// draw the effect sprites, begin a pause-aware pending presentation that
// waits for VBlank, poll it until it completes, and publish a snapshot of
// what is displayed for the GPU drawing. The state byte enforces the order
// and lets a frame be cancelled safely.

enum : uint8_t {
    TAXI_ORDINARY_IDLE = 0,
    TAXI_ORDINARY_PREPARED = 1,
    TAXI_ORDINARY_WAITING = 2,
    TAXI_ORDINARY_WORKING = 3,
    TAXI_ORDINARY_FAILED = 4,
};

enum : uint32_t {
    TAXI_ORDINARY_FRAMES = 64,     // taxi frames: count below this
    TAXI_ORDINARY_MODE_MAX = 3,    // taxi variants
    TAXI_ORDINARY_EFFECTS = 9,     // effect sprites a frame draws
    TAXI_ORDINARY_EFFECT_PRIORITY = 1, // the effects' OBJ priority: behind the HUD, over the scene
    TAXI_ORDINARY_REGISTRY_FONTS = 1671, // where the registrations mirror the font state
};

// The game's frame parameters for the owned taxi render.
struct taxi_ordinary_frame_input {
    uint32_t count; // the taxi frame (view angle), below 64
    uint32_t mode;  // the taxi variant, at most 3
    uint8_t load_now;
    uint8_t upper_bank;
    uint16_t unused;
    int32_t half0[3], half1[3]; // projected half centres and depth
    int32_t scale, double_value;
    int32_t direction_a, direction_b;
    uint32_t mosaic;
};
static_assert(sizeof(taxi_ordinary_frame_input) == 56);

// What a completed frame publishes: the displayed sprite memory, palettes,
// font state and OAM, the timing it was presented with and its inputs.
struct taxi_ordinary_frame_publication {
    taxi_obj_assets assets;
    taxi_palette_ram palette;
    taxi_fonts fonts;
    taxi_oam_image oam;
    uint32_t last_counter;
    uint32_t total;
    uint32_t tick;
    uint32_t delta;
    uint8_t parity;
    uint8_t unused[3];
    taxi_ordinary_frame_input fields;
    uint32_t frame_counter;
    uint32_t delta_at_prepare;
    uint32_t publications; // grows by one per publication
    uint32_t ready;        // 1 once a frame has been published
};
static_assert(sizeof(taxi_ordinary_frame_publication) == 35144);
static_assert(offsetof(taxi_ordinary_frame_publication, palette) == 32856);
static_assert(offsetof(taxi_ordinary_frame_publication, fonts) == 33880);
static_assert(offsetof(taxi_ordinary_frame_publication, oam) == 34028);
static_assert(offsetof(taxi_ordinary_frame_publication, fields) == 35072);

struct taxi_ordinary_frame {
    taxi_ordinary_presentation_owner *presentation_owner;
    taxi_host_time *host_time;
    taxi_presentation *presentation;
    taxi_frame_wait_state *frame_wait;
    taxi_pause_binding pause; // the pause runtime and frame with their preparation
    uint32_t *cache;                     // the owned taxi's frame cache word
    taxi_transfer_request *render_extra; // the render tail's final request
    taxi_tail_state *session;            // the session's tail animation state
    const taxi_copy_source *effect_sources;
    size_t effect_count; // at most 64
    // Serves the input-read site.
    taxi_host_presentation_call input_call;
    void *input_user;
    taxi_ordinary_frame_publication *snapshot;
    taxi_pause_presentation_pending pause_pending;
    taxi_ordinary_frame_input fields; // the input of the last prepare
    taxi_obj_placement effect_scratch;
    uint32_t delta_at_prepare;
    taxi_transfer_request render_output; // the render's palette request
    taxi_transfer_request outputs[2];    // render output and tail request of the last tail that produced one
    uint8_t state;
};

// The font state's first word is the game's frame tick: the presentation and
// the host clock take it, and the registrations mirror the whole record.
// The records must be present.
void taxi_ordinary_tick_mirror(taxi_owner *owner, taxi_presentation *presentation, taxi_host_time *host_time);
// 0 when host and presentation agree once both take the tick from the font
// record (taxi_host_presentation_owner_validate), else -1.
int taxi_ordinary_tick_agrees(const taxi_owner *owner, const taxi_host_time *host_time,
                              const taxi_presentation *presentation);

// State 0, mode and count in range: renders the taxi and its tail; state 1,
// or 4 when the render failed. -1 for a refusal or a failure.
int taxi_ordinary_frame_prepare(taxi_ordinary_frame *frame, const taxi_ordinary_frame_input *input);
// State 1, at most nine effects: queues each effect sprite in order; a
// failing draw leaves state 4 and -1.
int taxi_ordinary_frame_effects(taxi_ordinary_frame *frame, const taxi_effect_request *effects, size_t count);
// State 1: begins the pending presentation: state 2 with 0 (waiting) or 1
// (the VBlank is already due), or state 4 and -1.
int taxi_ordinary_frame_begin(taxi_ordinary_frame *frame);
// State 2: 0 while no VBlank has come (state 2); 1 once the presentation
// completed and the frame is published (state 0); -1 (state 4) on failure.
int taxi_ordinary_frame_poll(taxi_ordinary_frame *frame);
// The snapshot once a frame has been published, else null.
const taxi_ordinary_frame_publication *taxi_ordinary_frame_published(const taxi_ordinary_frame *frame);
// States 1, 2 and 4: the pending presentation cancelled, state 4. Idle and
// working frames are left alone.
void taxi_ordinary_frame_cancel(taxi_ordinary_frame *frame);
