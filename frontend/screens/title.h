#pragma once

#include <cstddef>
#include <cstdint>

#include "display/obj/obj.h"
#include "display/obj/sprite_art.h"
#include "display/palette/palette.h"
#include "display/palette/palette_registration.h"
#include "display/palette/registered_fade.h"
#include "frontend/menus/menu_input.h"

// The title screen: a 512x256 tiled background that scrolls in from the
// left, four prompt sprites blinking at the bottom, and a brightness fade.
// A or Start leaves it for the main menu; 900 ticks without input leave it
// for the attract demo.
//
// Two halves: the runtime, stepped once per tick from the keys, and the
// loaded screen, a mirror of the handheld display memory built from the
// title graphics image (ROM address A is image offset A - 0x08000000), whose
// OBJ queue takes the runtime's prompt objects each frame and which is
// composed on the CPU into a 240x160 RGB555 frame.
//
// Every operation returns 0 on success and -1 for a null pointer or a
// refused step unless it says otherwise.

enum : uint32_t {
    TAXI_TITLE_TIMEOUT = 900,
    TAXI_TITLE_SCROLL_LAST_TICK = 33, // the scroll is over once its ticks exceed this
    TAXI_TITLE_SCROLL_STEP = 2048,    // 8 pixels in 8.8 per tick
    TAXI_TITLE_BACKGROUND_WIDTH = 512,
    TAXI_TITLE_PROMPTS = 4,
    TAXI_TITLE_PROMPT_SET = 10,
    TAXI_TITLE_SOUND_LEAVE = 5,
    TAXI_TITLE_BLEND_CONTROL = 0x2001,
    TAXI_TITLE_WIDTH = 240,
    TAXI_TITLE_HEIGHT = 160,
    TAXI_TITLE_PIXELS = TAXI_TITLE_WIDTH * TAXI_TITLE_HEIGHT,
};

enum : uint8_t {
    TAXI_TITLE_RUNNING = 0,
    TAXI_TITLE_LEFT_BY_INPUT = 1,
    TAXI_TITLE_TIMED_OUT = 2,
};

// The image the title is read from and where its parts lie.
enum : uint32_t {
    TAXI_TITLE_BACKGROUND_IMAGE_MIN = 213472,
    TAXI_TITLE_OBJECTS_IMAGE_MIN = 8306520,
    TAXI_TITLE_DESCRIPTOR = 0x0803415C,
    TAXI_TITLE_PROMPT_HEADER_WORD = 0x08034660, // offset of the prompt set's header from the OBJ table
    TAXI_TITLE_PROMPT_ART = 0x087EBF48,         // four art addresses, one per prompt variant
    TAXI_TITLE_PROMPT_PALETTE = 0x08290AD4,     // 16 colours, OBJ colours 160..175
    TAXI_TITLE_PROMPT_PALETTE_TARGET = 0x05000340,
    TAXI_TITLE_FONT0_GLYPHS = 0x083FD3B4,
    TAXI_TITLE_FONT1_GLYPHS = 0x084097B8,
    TAXI_TITLE_TILES = 251,
    TAXI_TITLE_TILE_BYTES = TAXI_TITLE_TILES * 32, // 8,032
    TAXI_TITLE_MAP_BYTES = 4096,
    TAXI_TITLE_MAP_VRAM = 0x2000,
    TAXI_TITLE_BG_VRAM = 0x10000,
    TAXI_TITLE_BG_CONTROL = 0x4440,
};

struct taxi_title_flow {
    int32_t timer; // 900 at entry
    int32_t elapsed;
    uint8_t left_by_input;
};

struct taxi_title_flow_output {
    uint8_t ended;
    int32_t sound; // -1 none, else 5
};

struct taxi_title_runtime {
    uint8_t first_frame;     // set after the first frame's random pick
    int32_t scroll_ticks;    // over once above 33
    int32_t scroll_position; // 8.8 pixels, 0 .. 272 x 256
    taxi_title_flow flow;
    taxi_palette_fade fade;
    taxi_menu_input input; // A is button 0, Start button 3
    int32_t frame_count;   // frames stepped since entry; drives the blink
    int16_t brightness;    // brightness coefficient 0..16 over the composed frame (16 black)
    uint16_t blend_control[2];
    uint8_t result; // TAXI_TITLE_RUNNING, _LEFT_BY_INPUT or _TIMED_OUT
};

// One prompt object of a frame.
struct taxi_title_object {
    int32_t x, y;
    uint32_t zero;
    uint8_t frame;         // prompt frame 0..3
    uint8_t asset_set;     // 10
    uint8_t attributes[4]; // priority, OBJ bank, flip and mode bits, palette offset: 0 for the prompt
    int16_t zero2;
};
static_assert(sizeof(taxi_title_object) == 20);

// What a title frame reports. Sounds index the 203-sound bank.
struct taxi_title_output {
    int32_t first_sound; // -1 none, else 0 or 1
    int32_t prompt_count; // 0 or 4
    taxi_title_object prompt[TAXI_TITLE_PROMPTS];
    int32_t leave_sound; // -1 none, else 5
    uint8_t result;
};

// The loaded title: the handheld's display memory as the title leaves it.
struct taxi_title_screen {
    uint16_t bg_control;         // 0x4440 once loaded; the composer refuses anything else
    uint16_t blend_control;      // 0x1F40 once loaded
    uint16_t blend_coefficients; // 0x0808 once loaded
    uint8_t bg_vram[TAXI_TITLE_BG_VRAM]; // tiles from 0, the 64x32 map at 0x2000 as two 32x32 blocks
    int16_t blend_words[2];              // of the title display descriptor
    taxi_obj_assets assets;              // the title OBJ sets (set 10 the prompt)
    uint8_t obj_vram[TAXI_OBJ_TILE_BYTES];
    taxi_palette_registration registration;
    taxi_palette_ram palette; // 256 BG colours, then 256 OBJ colours
    taxi_fonts fonts;
    taxi_registered_fade fade;
    taxi_obj_queue queue;
    taxi_oam_transport published; // its image is what the composer draws
    taxi_oam_image base;          // the entries a publish leaves in the queue
    taxi_obj_affine_slots affine;
    uint32_t publishes;
};

// Runtime.
int taxi_title_runtime_begin(taxi_title_runtime *runtime);
int taxi_title_entry(taxi_title_runtime *runtime, const taxi_title_screen *screen);
int taxi_title_runtime_frame(taxi_title_runtime *runtime, uint32_t *random_state, uint32_t key_mask,
                             uint32_t voice, taxi_title_output *out);
int taxi_title_callback(taxi_title_runtime *runtime, uint32_t *random_state, uint32_t voice, int32_t step,
                        int32_t frame_count, uint32_t fade_active, int32_t width, int32_t height,
                        taxi_title_output *out);
// 1 while scrolling, 0 once over, -1 for a width outside 1..512.
int taxi_title_scroll_step(int32_t *ticks, int32_t *position, int32_t step, int32_t width);
// The prompt objects written: 0 or 4.
int taxi_title_prompt(int32_t scroll_ticks, int32_t frame_count, uint32_t fade_active, int32_t width, int32_t height,
                      taxi_title_object objects[TAXI_TITLE_PROMPTS]);
int taxi_title_flow_init(taxi_title_flow *flow);
int taxi_title_flow_step(taxi_title_flow *flow, int32_t ticks, uint32_t fade_active, uint32_t enabled, uint32_t a,
                         uint32_t start, uint32_t voice, taxi_title_flow_output *out);

// Loaded screen. The loaders refuse a short image, any descriptor value,
// address or block they do not expect, and a registration in the wrong
// state; the screen is then not valid.
int taxi_title_load(taxi_title_screen *screen, const uint8_t *image, size_t image_size, uint32_t variant);
int taxi_title_background_load(taxi_title_screen *screen, taxi_palette_registration *registration,
                               taxi_palette_ram *palette, const uint8_t *image, size_t image_size);
typedef int (*taxi_title_setup_fn)(void *user);
int taxi_title_prepare_objects(taxi_title_screen *screen, const uint8_t *image, size_t image_size, uint32_t variant,
                               taxi_title_setup_fn setup, void *user);
int taxi_title_objects(void *screen); // the set-up callback: the screen's OBJ state set up and published
int taxi_title_font_setup(taxi_fonts *fonts);
int taxi_title_requests_queue(taxi_title_screen *screen, const taxi_title_output *out, const uint8_t *image,
                              size_t image_size, uint16_t blend_control);
int taxi_title_objects_publish(taxi_title_screen *screen);
// 0, -1 bad arguments, -2 an OBJ the composer does not support, -3 a tile
// outside OBJ memory.
int taxi_title_pixels(const taxi_title_screen *screen, int32_t scroll, uint16_t brightness, uint16_t *out);

// The RGBA of an RGB555 frame: each 5-bit channel c becomes
// (c x 2,156,535) >> 18, alpha 255.
void taxi_title_rgba(const uint16_t *frame, size_t pixels, uint8_t *rgba);
