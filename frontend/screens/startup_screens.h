#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/display_mode.h"
#include "display/palette/palette_registration.h"
#include "display/palette/registered_fade.h"
#include "host/present/presentation.h"

// The full-screen bitmap screens shown before the title: each a 240x160
// run-length bitmap of 256 colours in bitmap mode 4, faded in, held for its
// countdown (or until A or B skip it), faded out, then the next one. A
// screen table in the title package describes them, ending in the intro's
// hand-off record. The handheld steps the host must serve (VBlank wait,
// input read, OBJ publish, sprite flush, the skip step and the sequence
// advance) reach it through a callback by their site identifiers; the
// palette fade's two sites are served here.

enum : uint32_t {
    TAXI_STARTUP_TABLE = 0x0849D560, // six 28-byte records in the title package
    TAXI_STARTUP_RECORD = 28,
    TAXI_STARTUP_BITMAP_HEADER = 520, // four words and 256 colours
    TAXI_STARTUP_PAGE = 40960,
    TAXI_STARTUP_SITE_FADE_START = 0x0800E5A8,
    TAXI_STARTUP_SITE_FADE = 0x0800EE10,
    TAXI_STARTUP_SITE_SKIP = 0x0802776C,
    TAXI_STARTUP_SITE_ADVANCE = 0x0802763C,
    TAXI_STARTUP_SITE_SOUND = 0x080267C8,
    TAXI_STARTUP_INTRO_SITE = 0x080167D1, // the next site of the intro hand-off
    TAXI_STARTUP_INTRO_HANDOFF = 0x08082104,
    TAXI_STARTUP_TITLE_SITE = 0x080166B9,
    TAXI_STARTUP_TITLE_HANDOFF = 0x08034634,
    TAXI_STARTUP_KIND_BITMAP = 0xFF,
    TAXI_STARTUP_KIND_INTRO = 7,
    TAXI_STARTUP_KIND_TITLE = 1,
};

// Screen flags.
enum : uint8_t {
    TAXI_STARTUP_COUNTDOWN = 1,      // the countdown runs
    TAXI_STARTUP_SKIP = 2,           // A or B fade the screen out at once
    TAXI_STARTUP_COUNTDOWN_ONLY = 4, // only the countdown ends the screen
    TAXI_STARTUP_RESERVED = 8,       // must be clear
};

// A screen record in memory order (the image holds the fade words at
// offsets 8 and 12, the hand-off at 16, the next site at 20, kind and
// flags at 24 and 25).
struct taxi_startup_descriptor {
    uint32_t bitmap;  // handheld address of the screen's bitmap (0: none)
    uint32_t ticks;   // the countdown
    uint32_t handoff; // the hand-off record's address
    uint32_t next_site;
    int16_t fade_in[2];  // the fade's BG and OBJ words
    int16_t fade_out[2];
    uint8_t kind;
    uint8_t flags;
    uint8_t reserved[2];
};
static_assert(sizeof(taxi_startup_descriptor) == 28);

// Record `index` of the table at `table` in the image (starting at
// 0x08000000): 0 or -1.
int taxi_startup_descriptor_read(const uint8_t *image, size_t size, uint32_t table, uint32_t index,
                                 taxi_startup_descriptor *out);

// Fills a 240x160 page: mode 3 the 16-bit buffer with the colour, mode 4
// the 8-bit buffer with the palette index nearest it (sum of the channel
// differences, the first of equals). Other modes do nothing. 0, or -1 for a
// missing or short buffer.
int taxi_bitmap_fill(uint32_t mode, uint32_t width, uint32_t height, uint32_t red, uint32_t green, uint32_t blue,
                     const uint16_t *palette, uint16_t *buffer16, uint8_t *buffer8, size_t length);

// Loads a bitmap (data up to the end of the image) into mode 4: its colours
// into `colours` and, registered as a BG upload from bitmap + 8 at speed
// 32, into palette memory; both pages decoded. 1, or -1 bad arguments (a
// registration holding more than 128), -2 a bad header, -3 bad run-length
// data (nothing changed), -4 a failed display, registration or fill step.
int taxi_startup_bitmap_load_registered(taxi_display_record *display, taxi_palette_registration *registration,
                                        taxi_palette_ram *palette, const uint8_t *data, size_t size,
                                        uint32_t bitmap, uint16_t *colours, uint8_t *page0, uint8_t *page1,
                                        taxi_transfer_request *transfer);
int taxi_startup_bitmap_load(taxi_display_record *display, taxi_palette_ram *palette, const uint8_t *data,
                             size_t size, uint32_t bitmap, uint16_t *colours, uint8_t *page0, uint8_t *page1,
                             taxi_transfer_request *transfer);

struct taxi_startup_screens {
    int32_t countdown;
    int32_t elapsed;
    uint8_t divider, reload; // the fade's, carried from screen to screen
    int16_t skip_marker;
    int32_t advanced;
    int16_t second_count;
    uint32_t presentation_frames;
    uint8_t prepared[3]; // 0, 0, 0xFF
    uint32_t fixed;      // 0x100000
    taxi_startup_descriptor descriptor;
    taxi_display_record display;
    taxi_presentation presentation;
    uint16_t presented_control;
    uint8_t presented_parity;
    uint32_t presented_counter;
    uint16_t presented_blend[2];
    uint8_t presented_blend_bytes[4];
    taxi_palette_registration registration;
    taxi_palette_ram palette; // 256 BG, then 256 OBJ colours
    taxi_registered_fade fade;
    uint16_t fade_sources[256];
    uint8_t pages[2][TAXI_STARTUP_PAGE];
};

// The host's answer to a handheld step: 0 accepts, nonzero refuses.
typedef int (*taxi_startup_screens_callback)(void *user, taxi_startup_screens *state, uint32_t site,
                                              uint32_t argument);

// Loads a bitmap screen: a nonzero bitmap address, kind 0xFF, next site 0
// and flag bit 3 clear; the bitmap loaded, the display in mode 4 with its
// pages, and the sequence prepared (countdown, fade-in). 0 or -1.
int taxi_startup_screens_load(taxi_startup_screens *state, const taxi_startup_descriptor *descriptor,
                              const uint8_t *data, size_t size, taxi_startup_screens_callback fn, void *user);

// Countdown = the record's ticks, elapsed 0, the fade-in started.
int taxi_screen_sequence_prepare(taxi_startup_screens *state, const taxi_startup_descriptor *descriptor,
                                 taxi_startup_screens_callback fn, void *user);
// Counts an advance and tells the host (site 0x0802763C): 1 when the next
// record names a screen or a hand-off, 0 when it is empty, -1 refused.
int taxi_screen_sequence_advance(taxi_startup_screens *state, const taxi_startup_descriptor *next,
                                 taxi_startup_screens_callback fn, void *user);

// The countdown and skip rules of one frame (see the .cpp). 0 or -1.
int taxi_screen_flow_step(taxi_startup_screens *state, uint32_t ticks, uint8_t flags, uint32_t next_site,
                          uint32_t height, uint32_t fade_active, uint32_t a, uint32_t b, uint32_t sound,
                          const int16_t fade_out[2], taxi_startup_screens_callback fn, void *user);

// One frame: the presentation (host sites and the fade), then the flow.
// -1 on failure, 1 once the screen is complete (countdown 0, no fade), else 0.
int taxi_startup_screens_frame(taxi_startup_screens *state, uint32_t a, uint32_t b,
                               taxi_startup_screens_callback fn, void *user);
// Allowed only once the screen is complete: taxi_screen_sequence_advance.
int taxi_startup_screens_advance(taxi_startup_screens *state, const taxi_startup_descriptor *next,
                                 taxi_startup_screens_callback fn, void *user);

// The displayed page (page 1 while bit 4 of the presentation's display
// control is set) in RGB555, darkened by the fade's brightness: 0 or -1.
int taxi_startup_screens_pixels(const taxi_startup_screens *state, uint16_t *out);
