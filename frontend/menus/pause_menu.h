#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/menus/menu_input.h"
#include "host/input/input.h"

// The pause menu of a drive: continue, Retry and Quit, with a Yes/No
// confirmation (No preselected) for Retry and Quit. The runtime combines a
// menu input, the menu and the gameplay palette state; each operation works
// on a copy and writes it back only when the whole step succeeded.

struct taxi_pause_menu {
    uint8_t open;
    uint8_t item;       // 0 continue, 1 Retry, 2 Quit
    uint8_t confirming; // 0, or the item whose confirmation is shown
    uint8_t answer;     // 0 Yes, 1 No
    uint8_t result;     // 0 none, 1 Retry confirmed, 2 Quit confirmed (terminal)
    uint8_t quit_flag;
    uint8_t palette_request; // 1 normal, 2 greyed; consumed by the dispatch
    uint8_t reserved;
    uint16_t first_open_timer; // 150 from the first opening
};
static_assert(sizeof(taxi_pause_menu) == 10);
static_assert(offsetof(taxi_pause_menu, first_open_timer) == 8);

struct taxi_pause_runtime {
    taxi_menu_input input;
    taxi_pause_menu menu;
    uint8_t palette_state; // 0 normal, 1 greyed
    uint8_t reserved[3];
};
static_assert(sizeof(taxi_pause_runtime) == 76);
static_assert(offsetof(taxi_pause_runtime, menu) == 62);
static_assert(offsetof(taxi_pause_runtime, palette_state) == 72);

// What one step reads: three presses, two repeats and three blocking bytes.
struct taxi_pause_sample {
    uint8_t start;
    uint8_t a;
    uint8_t b;
    uint8_t up;
    uint8_t down;
    uint8_t block[3];
};
static_assert(sizeof(taxi_pause_sample) == 8);

struct taxi_pause_events {
    uint8_t opened;
    uint8_t closed;    // without a result
    uint8_t redraw;    // 1, or item + 1 when a confirmation opened
    uint8_t confirmed; // a Yes was accepted
    uint8_t first_open;
    uint8_t zero[3];
};
static_assert(sizeof(taxi_pause_events) == 8);

struct taxi_pause_request {
    int32_t kind; // 0 title part, 1 item
    int32_t id;
    int32_t x;
    int32_t y;
    int32_t attribute;
};
static_assert(sizeof(taxi_pause_request) == 20);

enum : uint32_t {
    TAXI_PAUSE_REQUESTS = 6,
    TAXI_PAUSE_FIRST_OPEN_TICKS = 150,
};

struct taxi_pause_frame {
    taxi_pause_events events;
    taxi_pause_request requests[TAXI_PAUSE_REQUESTS];
    uint32_t request_count;
    int32_t palette_result; // dispatch result, -1 when not dispatched, or the state in the control form
};
static_assert(sizeof(taxi_pause_frame) == 136);
static_assert(offsetof(taxi_pause_frame, requests) == 8);
static_assert(offsetof(taxi_pause_frame, request_count) == 128);
static_assert(offsetof(taxi_pause_frame, palette_result) == 132);

extern taxi_pause_runtime native_pause;
extern taxi_pause_frame native_pause_frame;

// Closed, item 0, not confirming, answer No, quit flag 0; the result stays.
void taxi_pause_menu_reset(taxi_pause_menu *menu);

// One step; nothing once the result is Quit or while a blocking byte is set.
// -1 (nothing written) for null or a confirming or item value above 2.
int taxi_pause_menu_step(taxi_pause_menu *menu, const taxi_pause_sample *sample, taxi_pause_events *events);

// The same step sampled from the driving key model.
int taxi_pause_menu_control_sampled(taxi_pause_menu *menu, const taxi_input_state *keys, uint8_t block1,
                                    uint8_t block2, uint8_t block3, taxi_pause_events *events);

// The sprites of the open menu at x = width / 2 (count 0 while blocked, with
// the Quit result or closed); the palette request is 2 while it is shown.
int taxi_pause_render_requests(const taxi_pause_menu *menu, uint32_t blocked, uint32_t width,
                               taxi_pause_request requests[TAXI_PAUSE_REQUESTS], uint32_t *count,
                               uint8_t *palette_request);

// Input step with the mask (one tick) and menu step; no sprites; the
// palette state as the palette result.
int taxi_pause_runtime_control(taxi_pause_runtime *runtime, uint32_t key_mask, uint8_t block1, uint8_t block2,
                               uint8_t block3, taxi_pause_frame *frame);
// Sprite requests only (palette result -1). A width of 0 is refused.
int taxi_pause_runtime_prepare(taxi_pause_runtime *runtime, uint32_t blocked, uint32_t width,
                               taxi_pause_frame *frame);
// Sprite requests and then the palette dispatch. A width of 0 is refused.
int taxi_pause_runtime_present(taxi_pause_runtime *runtime, uint32_t blocked, uint32_t width,
                               taxi_pause_frame *frame);
// Input step, menu step, sprite requests (blocked by block 1) and dispatch.
int taxi_pause_runtime_frame(taxi_pause_runtime *runtime, uint32_t key_mask, uint8_t block1, uint8_t block2,
                             uint8_t block3, uint32_t width, taxi_pause_frame *frame);
