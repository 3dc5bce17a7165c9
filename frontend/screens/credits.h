#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"

// The credits: two tiled layers of 8x8 4-bit tiles on 32x32 maps. The
// background layer drifts down a pixel a tick and sways sideways; the text
// layer scrolls up half a pixel a tick while one line of 30 characters is
// written every 16 ticks into the map row just below the visible area. A
// fade-in opens the screen; A or Start, or the end of the text, start the
// fade-out, after which the music stops and the dark last frame stays.

enum : uint32_t {
    TAXI_CREDITS_LINES = 104,
    TAXI_CREDITS_LINE_BYTES = 31, // an attribute '0' or '1', then 30 characters
    TAXI_CREDITS_LINE_CHARS = 30,
    TAXI_CREDITS_TEXT_TILES = 128,
    TAXI_CREDITS_BACKGROUND_TILES = 250,
    TAXI_CREDITS_MAP = 32, // entries a side
    TAXI_CREDITS_BANKS = 7, // text, background, five line palettes
    TAXI_CREDITS_WIDTH = 240,
    TAXI_CREDITS_HEIGHT = 160,
    TAXI_CREDITS_PIXELS = 240 * 160,
    TAXI_CREDITS_SOUND = 29,         // the voice at line 102
    TAXI_CREDITS_VOICE_LINE = 102,
    TAXI_CREDITS_MUSIC_ORDER = 5,
    TAXI_CREDITS_LINE_EVENT = 750,   // line event = 750 + line index
};

enum : int32_t {
    TAXI_CREDITS_END_COUNTER = 45056,
    TAXI_CREDITS_END_LIMIT = -212991, // the text is over below this
    TAXI_CREDITS_FIRST_ROW = 704,     // map row 22, just below the 160 visible rows
    TAXI_CREDITS_LINE_DUE = 2048,     // line accumulator at which a line is written
};

// Map entries: tile bits 0-9, horizontal flip bit 10, vertical flip bit 11,
// palette bank bits 12-15.
struct taxi_credits_asset {
    uint8_t text_tiles[TAXI_CREDITS_TEXT_TILES * 32];             // low nibble first
    uint8_t background_tiles[TAXI_CREDITS_BACKGROUND_TILES * 32];
    uint8_t lines[TAXI_CREDITS_LINES][TAXI_CREDITS_LINE_BYTES];
    uint16_t text_map[TAXI_CREDITS_MAP * TAXI_CREDITS_MAP];
    uint16_t background_map[TAXI_CREDITS_MAP * TAXI_CREDITS_MAP]; // bank 1 once loaded
    uint16_t palettes[TAXI_CREDITS_BANKS][16];                     // RGB555
};
static_assert(sizeof(taxi_credits_asset) == 19640);
static_assert(offsetof(taxi_credits_asset, background_tiles) == 4096);
static_assert(offsetof(taxi_credits_asset, lines) == 12096);
static_assert(offsetof(taxi_credits_asset, text_map) == 15320);
static_assert(offsetof(taxi_credits_asset, background_map) == 17368);
static_assert(offsetof(taxi_credits_asset, palettes) == 19416);

// Checks a candidate read whole from its files and puts the background map
// into bank 1: 0, or -1 leaving it as it was. A line needs the attribute 0x30
// or 0x31 and characters 0x20..0x9F; a text entry bits 7-9 and 12-15 clear;
// a background entry at most 4,095 with (entry & 0x3FE) below 249.
int taxi_credits_asset_accept(taxi_credits_asset *candidate);

// Reads exactly `length` bytes of "folder/name" and requires the end of the
// file after them: 0 or -1 (also for a path of 1,024 characters or more).
int taxi_credits_read_file(const char *folder, const char *name, void *buffer, size_t length);

// The credits files of a folder: "layer0.tiles", "layer1.tiles", "lines.bin",
// "layer0.map", "layer1.map", "layer0.rgb555", "layer1.rgb555" and
// "caller-palette0.rgb555".."caller-palette4.rgb555", each of exactly its
// size. 0, or -1 with the destination untouched.
int taxi_credits_asset_load(taxi_credits_asset *destination, const char *folder);

// The scroll and line flow; s = ticks x 128 per step.
#pragma pack(push, 1)
struct taxi_credits_flow {
    int32_t end_counter;  // 45,056 at start, falls by s
    int32_t scroll;       // the text scroll, 8.8 pixels
    int32_t line;         // a line is due at 2,048
    int32_t sway_angle;   // 0..4,095, +32 a step
    int32_t row_position; // map row x 32 of the next line
    uint32_t line_index;
    uint8_t drift;        // the background's y, falls by 1 a step
    uint8_t voice_latch;  // set once line 102 was written
};
#pragma pack(pop)
static_assert(sizeof(taxi_credits_flow) == 26);

struct taxi_credits_flow_output {
    int32_t line_event; // 750 + line index, -1 when no line was written
    uint8_t sound_event;
    uint8_t end_request; // 1 for A or Start held, +1 once the text is over
    uint8_t new_line;
    uint16_t text_scroll; // bits 8-15 of the scroll
    uint16_t sway;        // the sway value >> 3
    uint16_t drift;
    uint16_t entries[TAXI_CREDITS_LINE_CHARS];
};

void taxi_credits_flow_begin(taxi_credits_flow *flow);
// `line` is the record of the flow's line index (31 bytes), required below
// index 104; later lines are blank. 0 or -1.
int taxi_credits_flow_step(taxi_credits_flow *flow, uint32_t ticks, int32_t sway_value, const uint8_t *line,
                           uint32_t voice, uint32_t a, uint32_t start, taxi_credits_flow_output *out);

struct taxi_credits_runtime {
    taxi_credits_flow flow;
    taxi_palette_fade fade;
    int16_t text_y;
    int16_t background_x; // the sway
    int16_t background_y; // the drift
    int16_t brightness;   // 0..16, darkening
    uint8_t ending;
    uint8_t ended;
};

struct taxi_credits_frame_output {
    taxi_credits_flow_output flow;
    int32_t row_position; // where this frame's line goes
    uint8_t stepped;      // the flow stepped (its line, if any, is to be written)
    uint8_t stop_music;
};

// Zeroes the runtime, background y 256, brightness 16, and begins the flow
// and a fade-in with the given divider bytes.
void taxi_credits_runtime_begin(taxi_credits_runtime *runtime, uint8_t divider, uint8_t reload);
// One frame on a copy, written back on success: the flow while nothing
// fades, then the fade, then the end once the fade-out is over. 0 or -1.
int taxi_credits_runtime_frame(taxi_credits_runtime *runtime, uint32_t ticks, int32_t sway_value,
                               const uint8_t *line, uint32_t voice, uint32_t a, uint32_t start,
                               taxi_credits_frame_output *out);

// Writes a new line's 30 entries into text-map row position / 32, columns
// 0..29. -1 for a position that is not a multiple of 32 up to 992, or an
// entry above 0x6FFF or with bits 7-9 set (nothing written).
int taxi_credits_row_write(taxi_credits_asset *asset, int32_t row_position, const taxi_credits_flow_output *out);

// The 240x160 frame in RGB555: the text layer at (x, y + text scroll), where
// its pixel is 0 the background at (x + sway, y + drift), bank 0 colour 0
// where both are 0. 0 or -1.
int taxi_credits_compose(const taxi_credits_asset *asset, uint16_t text_scroll, uint16_t sway, uint16_t drift,
                         uint16_t *out);

// Who may open the credits: 0 the diagnostic entry (the credits audio smoke),
// 1 a confirmed Quit, 2 and 3 the handheld-structured parent in its Quit or
// time-expiry phase. The entry must come from the drive (stage 3).
struct taxi_credits_entry {
    int32_t stage;
    uint8_t audio_smoke;         // kind 0
    uint8_t quit_complete;       // kind 1: the Quit has finished ...
    uint8_t quit_parent_credits; // ... and its parent waits in its credits state
    uint8_t parent_owns;         // kinds 2 and 3: the parent owns the run ...
    int32_t parent_phase;        // ... in phase 3 (Quit) or 4 (time expiry)
};
// 1 when the kind may enter, else 0 ("Credits entry owner invalid.").
int taxi_credits_entry_valid(uint32_t kind, const taxi_credits_entry *entry);
