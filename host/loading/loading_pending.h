#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/registered_fade.h"
#include "host/loading/loading_present.h"

// The loading screen presented across host loop turns: prepare composes the
// page (the script's present is only recorded), begin starts a pending
// presentation that waits for the VBlank, poll runs it to completion and
// publishes a snapshot of what is displayed. The state byte enforces the
// order and makes a cancel safe.

enum : uint8_t {
    TAXI_LOADING_IDLE = 0,
    TAXI_LOADING_PREPARED = 1,
    TAXI_LOADING_WAITING = 2,
    TAXI_LOADING_IN_CALL = 3,
    TAXI_LOADING_FAILED = 4,
};

enum : uint8_t {
    TAXI_LOADING_MODE_SCRIPT = 1, // composed by the script
    TAXI_LOADING_MODE_CALLER = 2, // composed by the caller
};

// What a completed loading presentation shows.
struct taxi_ordinary_loading_publication {
    uint8_t frame[TAXI_LOADING_PAGE_BYTES];
    taxi_obj_assets assets;
    taxi_palette_ram palette;
    taxi_fonts fonts;
    taxi_oam_image oam;
    uint32_t last_counter, total, tick, delta, parity;
    uint64_t publications; // grows by one per publication
    uint32_t frame_counter;
    uint32_t prepared_delta;
    uint8_t published; // 1 once a frame has been published
};
static_assert(offsetof(taxi_ordinary_loading_publication, assets) == 38400);
static_assert(offsetof(taxi_ordinary_loading_publication, palette) == 38400 + 32856);
static_assert(offsetof(taxi_ordinary_loading_publication, fonts) == 38400 + 32856 + 1024);
static_assert(offsetof(taxi_ordinary_loading_publication, oam) == 38400 + 32856 + 1024 + 148);
static_assert(offsetof(taxi_ordinary_loading_publication, last_counter) == 38400 + 32856 + 1024 + 148 + 1024);
static_assert(offsetof(taxi_ordinary_loading_publication, publications) == 73452 + 20);
static_assert(offsetof(taxi_ordinary_loading_publication, published) == 73472 + 16);

// The gameplay palette state the fade site leaves: the palette record, the
// fade it ran from, the presentation delta it ran with, the publication it
// was published with and how the page was composed.
struct taxi_loading_retained_palette {
    taxi_fade_retained record;
    taxi_registered_fade fade;
    uint32_t delta;
    uint64_t publication;
    uint8_t mode;
};

struct taxi_ordinary_loading_pending {
    taxi_loading_context *context;
    taxi_ordinary_loading_inputs *inputs;
    taxi_ordinary_presentation_owner *owner;
    taxi_host_time *host_time;
    taxi_presentation *presentation;
    taxi_frame_wait_state *frame_wait;
    taxi_host_presentation_call input_call; // serves the input-read site
    void *input_user;
    const taxi_copy_source *copy_sources;
    size_t copy_source_count; // at most 64
    taxi_ordinary_loading_publication *publication;
    taxi_host_presentation_pending pending_presentation;
    uint8_t *frame_page;
    uint32_t prepared_delta;
    uint8_t state;
    uint8_t deferred;
    taxi_loading_retained_palette *palette_mirror; // optional
    taxi_loading_retained_palette retained_palette;
    uint8_t palette_done;
    uint8_t mode;
    int (*pre_wait)(void *user, taxi_host_time *host_time); // optional, before the presentation begins
    void *pre_wait_user;
};

// Idle only: the pages must differ in id and pointer; the page of the
// presentation's first page word and the other one of its second must each
// hold a loading page and the inputs' capacity. The inputs' frame page
// becomes the second one. 0 or -1.
int taxi_ordinary_loading_pending_buffers(taxi_ordinary_loading_pending *pending, const taxi_loading_page_pair *pages);
// Idle only: runs the script, recording its present. 0 (state 1) when the
// present was deferred, 1 (state 0) when the script ended without one, -1
// (state 4) when it failed.
int taxi_ordinary_loading_pending_prepare(taxi_ordinary_loading_pending *pending);
// Idle only: the caller has composed the inputs' page; state 1. 0 or -1.
int taxi_ordinary_loading_pending_prepare_present(taxi_ordinary_loading_pending *pending);
// Prepared only: the pre-wait callback, then the pending presentation
// (state 2). -1 (state 4) on a refusal.
int taxi_ordinary_loading_pending_begin(taxi_ordinary_loading_pending *pending);
// Waiting only: 0 while the VBlank has not come; 1 once presented and
// published (state 0); -1 (state 4) on a failure.
int taxi_ordinary_loading_pending_poll(taxi_ordinary_loading_pending *pending);
// Prepared, waiting or failed: the pending presentation cancelled, state 4.
// Idle records and records inside a call are left alone.
void taxi_ordinary_loading_pending_cancel(taxi_ordinary_loading_pending *pending);
