#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics/graphics_owner.h"
#include "display/obj/sprite_bank.h"
#include "gpu/gl_overlay.h"
#include "gpu/queue_draw.h"
#include "gpu/scene_mesh.h"

// The drive art: the taxi, shadow, traffic, customer, marker, guidance,
// clock, expiry, HUD font, tip, rank and cash label art that every drive
// draws from, read from "../assets/" beside the executable's folder when a
// drive begins and uploaded once into GL textures. Each uploaded image keeps
// its RGBA source pixels and palette bank in the sprite-source table, so that
// the frame composer re-derives it for a fade cap or the pause grey from
// memory. The game-start art layer is drawn here too.
//
// The load is split in two: the files are read and checked into a record of
// pixels in memory (no GL; the fuzz harness and the refusal tests run it over
// files in memory), then that record is uploaded.

// ---- Sizes ------------------------------------------------------------------

enum : uint32_t {
    TAXI_SPRITE_SOURCE_CAPACITY = 2700,
    TAXI_DRIVE_TAXI_IMAGES = 64,
    TAXI_DRIVE_TAXI_IMAGE_BYTES = 128 * 64 * 4,     // 32,768
    TAXI_DRIVE_SHADOW_IMAGES = 64,                  // 64x32
    TAXI_DRIVE_TRAFFIC_KINDS = 3,
    TAXI_DRIVE_TRAFFIC_TEXTURES = 48,               // kind x 16 + frame, 128x64
    TAXI_DRIVE_PASSENGER_TEXTURES = 144,            // type x 18 + frame, 32x64
    TAXI_DRIVE_PASSENGER_IMAGE_BYTES = 32 * 64 * 4, // 8,192
    TAXI_DRIVE_MARKER_TEXTURES = 10,                // rings 0..4, classes 5..9, 64x64
    TAXI_DRIVE_MARKER_BYTES = 64 * 64 * 4,          // 16,384
    TAXI_DRIVE_GUIDANCE_TEXTURES = 160,             // distance class x 32 + frame, 64x32
    TAXI_DRIVE_GUIDANCE_IMAGE_BYTES = 64 * 32 * 4,  // 8,192
    TAXI_DRIVE_CLOCK_TEXTURES = 52,                 // 16x16
    TAXI_DRIVE_CLOCK_IMAGE_BYTES = 16 * 16 * 4,     // 1,024
    TAXI_DRIVE_EXPIRY_TEXTURES = 15,                // 32x32
    TAXI_DRIVE_EXPIRY_IMAGE_BYTES = 32 * 32 * 4,    // 4,096
    TAXI_DRIVE_FONT_GLYPHS = 224,
    TAXI_DRIVE_FONT_VARIANTS = 4,
    TAXI_DRIVE_FONT_TEXTURES = TAXI_DRIVE_FONT_GLYPHS * TAXI_DRIVE_FONT_VARIANTS, // 896, 16x16
    TAXI_DRIVE_FONT_IMAGE_BYTES = 16 * 16 * 4,
    TAXI_DRIVE_FONT_RECORD_BYTES = 18,              // nine u16
    TAXI_DRIVE_FONT_METRICS_BYTES = TAXI_DRIVE_FONT_GLYPHS * TAXI_DRIVE_FONT_RECORD_BYTES, // 4,032
    TAXI_DRIVE_FONT_KERNING_BYTES = TAXI_DRIVE_FONT_GLYPHS * TAXI_DRIVE_FONT_GLYPHS,      // 50,176
    TAXI_DRIVE_FONT_METRICS_FILE_BYTES = 8 + TAXI_DRIVE_FONT_METRICS_BYTES + TAXI_DRIVE_FONT_KERNING_BYTES,
    TAXI_DRIVE_TIP_INDEX_BYTES = 12288,             // 3 kinds x 16 frames x 16x16
    TAXI_DRIVE_RANK_LABEL_BYTES = 5760,             // 5 languages x 36x32
    TAXI_DRIVE_CASH_LABELS = 4,                     // total 0, 1 (88x24); pending 2, 3 (80x32)
    TAXI_DRIVE_TOTAL_LABEL_BYTES = 88 * 24 * 4,     // 8,448
    TAXI_DRIVE_PENDING_LABEL_BYTES = 80 * 32 * 4,   // 10,240
    TAXI_DRIVE_START_INITIAL_BYTES = 12288,         // three 32x32 RGBA
    TAXI_DRIVE_START_BANK_BYTES = 61440,            // a phase's block
    TAXI_DRIVE_START_FRAMES_BYTES = 3 * TAXI_DRIVE_START_BANK_BYTES, // 184,320
};
static_assert(TAXI_DRIVE_FONT_METRICS_FILE_BYTES == 54216);
static_assert(TAXI_DRIVE_TAXI_IMAGES * TAXI_DRIVE_TAXI_IMAGE_BYTES == 2097152);
static_assert(TAXI_DRIVE_GUIDANCE_TEXTURES * TAXI_DRIVE_GUIDANCE_IMAGE_BYTES == 1310720);
static_assert(TAXI_DRIVE_CLOCK_TEXTURES * TAXI_DRIVE_CLOCK_IMAGE_BYTES == 53248);
static_assert(TAXI_DRIVE_EXPIRY_TEXTURES * TAXI_DRIVE_EXPIRY_IMAGE_BYTES == 61440);
static_assert(TAXI_DRIVE_FONT_TEXTURES * TAXI_DRIVE_FONT_IMAGE_BYTES == 917504);
static_assert(2 * TAXI_DRIVE_TOTAL_LABEL_BYTES == 16896 && 2 * TAXI_DRIVE_PENDING_LABEL_BYTES == 20480);

// ---- Sprite-source table ----------------------------------------------------

// A drive-art record's palette bank lives in the first four reserved bytes
// of its taxi_source_texture: -1 none; banks 0, 2, 11 and negative banks
// never turn grey under the pause.
int32_t taxi_sprite_source_bank(const taxi_source_texture *source);
void taxi_sprite_source_set_bank(taxi_source_texture *source, int32_t bank);

struct taxi_sprite_source_table {
    taxi_source_texture records[TAXI_SPRITE_SOURCE_CAPACITY];
    uint32_t count;
};
extern taxi_sprite_source_table sprite_sources;

// Uploads the pixels into the bound 2D texture and records them under its id
// (the record of that id when there is one, else a new one): a copy of the
// pixels, bank -1. The record, or null with the fatal sentence in *fatal
// ("Sprite source capacity exceeded.", "Sprite source allocation failed.").
taxi_source_texture *upload_source_sprite(int32_t width, int32_t height, const uint8_t *pixels,
                                          const char **fatal);

// ---- Textures of the drive art ------------------------------------------------

struct taxi_drive_art {
    uint32_t taxi_textures[TAXI_DRIVE_TAXI_IMAGES];
    uint32_t shadow_textures[TAXI_DRIVE_SHADOW_IMAGES];
    uint32_t traffic_textures[TAXI_DRIVE_TRAFFIC_TEXTURES];
    uint32_t passenger_textures[TAXI_DRIVE_PASSENGER_TEXTURES];
    uint32_t passenger_marker_textures[TAXI_DRIVE_MARKER_TEXTURES];
    uint32_t guidance_textures[TAXI_DRIVE_GUIDANCE_TEXTURES];
    uint32_t clock_textures[TAXI_DRIVE_CLOCK_TEXTURES];
    uint32_t expiry_textures[TAXI_DRIVE_EXPIRY_TEXTURES];
    uint32_t native_tip_texture;             // 16x16, redefined by each tip popup
    uint32_t font_textures[TAXI_DRIVE_FONT_TEXTURES]; // colour variant x 224 + glyph
    taxi_gl_shown font_shown[TAXI_DRIVE_FONT_TEXTURES]; // what of each can show, with the textures
    int font_shown_valid;
    uint32_t cash_label_textures[TAXI_DRIVE_CASH_LABELS];
    uint32_t taxi_owned_texture;             // filled by the handheld OBJ path
    uint8_t font_metrics[TAXI_DRIVE_FONT_METRICS_BYTES];  // 224 records of nine u16
    uint8_t font_kerning[TAXI_DRIVE_FONT_KERNING_BYTES];  // [glyph x 224 + next]
    uint8_t native_tip_indices[TAXI_DRIVE_TIP_INDEX_BYTES];
    uint8_t rank_label_indices[TAXI_DRIVE_RANK_LABEL_BYTES];
    int loaded;                              // a load completed
    uint32_t generation;                     // grows at every release: textures made from the art again
};
extern taxi_drive_art drive_art;

// A font glyph record's fields that the HUD uses: its width in 8-pixel units
// (the first u16) and its x and y offsets (i16 at bytes 4 and 6).
uint16_t taxi_drive_font_width(const uint8_t *metrics, uint32_t glyph);
int16_t taxi_drive_font_x_offset(const uint8_t *metrics, uint32_t glyph);
int16_t taxi_drive_font_y_offset(const uint8_t *metrics, uint32_t glyph);

// ---- Reading ----------------------------------------------------------------

// How the files are read: at most `limit` bytes of the file at `path` into
// *out (resized to the count read); 0, or -1 when it cannot be opened or read.
struct taxi_drive_art_files {
    void *user;
    int (*read)(void *user, const char *path, size_t limit, std::vector<uint8_t> *out);
};
// The files on disk.
taxi_drive_art_files taxi_drive_art_disk_files();

// Files held in memory, named by their path below "../assets/" (the fuzz
// harness's and the tests' reader): a path is served by the entry whose name
// it ends with after "../assets/".
struct taxi_drive_art_memory_file {
    std::string name;
    std::vector<uint8_t> bytes;
};
struct taxi_drive_art_memory {
    std::vector<taxi_drive_art_memory_file> files;
};
taxi_drive_art_files taxi_drive_art_memory_files(const taxi_drive_art_memory *memory);

// What a load depends on besides the files.
struct taxi_drive_art_request {
    const char *executable_path;  // the program's own path: its folder holds "../assets/"
    uint32_t driver;              // native_game_driver 0..3
    int32_t scene_index;          // 0, 1 the cities (shadow, traffic and city palette)
    int passenger_diagnostic;     // customers and the HUD art
    uint8_t scenery;              // the filter rule's Scenery setting
    int taxi_cache_check;         // read the taxi, shadow and traffic images back
    // Challenge drives: the Ball's balloon bitmap (8,192 indices) with its
    // conversion, the Flag's bitmap (2,048 indices); null when not that drive.
    const uint8_t *ball_indices;
    taxi_ball_palette_fn ball_convert;
    const uint8_t *flag_indices;
    const uint16_t *scene_palette;
    int16_t city_fade_cap;
    // The closing diagnostic line: the Turn challenge's customer count, else
    // the count of eligible customers.
    int turn_challenge;
    uint32_t customer_count;
    uint32_t eligible_count;
    FILE *out;                    // the diagnostic lines; null: standard output
    // Called by the release step for the frame composer's own capture
    // texture (the effect background); may be null.
    void (*release_extra)(void *user);
    void *release_user;
};

// The checked files of one load, as RGBA images or indices.
struct taxi_drive_art_pixels {
    std::vector<uint8_t> taxi;              // 64 x 32,768
    int city;                               // the city files were read
    uint16_t city_palette[256];
    std::vector<uint8_t> shadow;            // 64 x 64x32 RGBA
    std::vector<uint8_t> traffic;           // 48 x 32,768
    int passengers;                         // passenger_diagnostic: the rest was read
    std::vector<uint8_t> passenger;         // 144 x 8,192
    std::vector<uint8_t> markers;           // 10 x 16,384
    std::vector<uint8_t> guidance;          // 160 x 8,192
    std::vector<uint8_t> clock;             // 52 x 1,024
    std::vector<uint8_t> expiry;            // 15 x 4,096
    std::vector<uint8_t> font_metrics;      // 4,032
    std::vector<uint8_t> font_kerning;      // 50,176
    std::vector<uint8_t> tips;              // 12,288 indices
    std::vector<uint8_t> font;              // 896 x 1,024
    std::vector<uint8_t> rank_labels;       // 5,760 indices
    std::vector<uint8_t> total_labels;      // 2 x 8,448
    std::vector<uint8_t> pending_labels;    // 2 x 10,240
};

// The asset path of `relative` (below "../assets/") beside the executable's
// folder: null, or "Graphics asset path too long." (an empty path, one of
// 260 characters or more, or a result that does not fit) or "Graphics asset
// path failed." (no folder separator).
const char *taxi_drive_art_path(const char *executable_path, const char *relative, char *out, size_t capacity);

// Reads and checks every file of the load in its order; null, or the
// sentence of the first refusal (out then partly filled).
const char *taxi_drive_art_read(const taxi_drive_art_request *request, const taxi_drive_art_files *files,
                                taxi_drive_art_pixels *out);

// ---- Loading ----------------------------------------------------------------

// Releases the drive art: the flag and ball textures, the extra release, every
// sprite source's texture and pixels, the tip texture, and zeroes every name
// it deleted.
void taxi_drive_art_release(const taxi_drive_art_request *request);

// load_drive_graphics: releases the previous drive's art, reads the files and
// uploads them. Null, or the sentence with which the run ends. A read
// started ahead for the same request and files is taken over instead of
// reading again; its refusal is the load's.
const char *load_drive_graphics(const taxi_drive_art_request *request, const taxi_drive_art_files *files);

// Starts the read of taxi_drive_art_read on a worker thread, so that the
// files are read and decoded while start-up creates the window; only the
// request's executable path, driver, scene index and passenger flag count
// (they are copied, as are the files). A read started before and not taken
// is dropped. 0, or -1 when nothing was started.
int taxi_drive_art_read_ahead(const taxi_drive_art_request *request, const taxi_drive_art_files *files);
// Waits for a read started ahead and drops it (nothing when there is none).
void taxi_drive_art_read_ahead_drop();

// ---- Game-start art -----------------------------------------------------------

// What the game-start layer reads each frame.
struct taxi_game_start_view {
    int active;                  // the game-start sequence runs
    int live_attract;
    int32_t phase;
    int32_t banner_x;
    int32_t zoom;
    int16_t city_fade_cap;
    uint8_t scenery;
    // The Bound challenge's owned start art (its HUD owners in use): the
    // live owner's three sprites, decoded again whenever the start art's
    // revision is not the one they were decoded for, replace the files.
    int owned_active;
    const taxi_owner *live_owner;
    uint32_t start_art_revision;    // grows whenever the owned art or its palette may change
    uint32_t hud_initializations;   // of the Bound HUD owners; 0: not yet
    FILE *out;                      // the decode line; null: standard output
};

// The game-start files, read once per run.
struct taxi_game_start_art {
    int loaded;
    uint8_t initial[TAXI_DRIVE_START_INITIAL_BYTES];
    uint8_t banks[TAXI_DRIVE_START_FRAMES_BYTES];
};
extern taxi_game_start_art game_start_art;

// The Bound challenge's owned start art as last decoded.
struct taxi_bound_start_art {
    int decoded;
    uint32_t revision;              // the start art revision decoded for
    uint8_t pixels[TAXI_DRIVE_START_INITIAL_BYTES]; // three 32x32 RGBA
};
extern taxi_bound_start_art bound_initial_start_art;

// Decodes the view's owned start art into *art unless it holds the decode of
// the view's revision: the live owner's sprites through a copy of its
// palette memory whose OBJ bank 11 holds the 16 colours at the ROM source of
// registration entry 11. Null, or "Bound initial art owner missing.",
// "Bound initial art palette missing.", "Bound initialized startup decoding
// failed." (art unchanged).
const char *taxi_bound_start_art_update(taxi_bound_start_art *art, const taxi_game_start_view *view);

// Reads "start-phase/initial.rgba" and "start-phase/frames.rgba" (once):
// null, or "Startup artwork path invalid." / "Startup artwork source invalid.".
const char *taxi_game_start_art_read(taxi_game_start_art *art, const char *executable_path,
                                     const taxi_drive_art_files *files);

// draw_game_start_art: the game-start sprites over a w x h frame. Null, or
// the fatal sentence.
const char *draw_game_start_art(int32_t width, int32_t height, const taxi_game_start_view *view,
                                const char *executable_path, const taxi_drive_art_files *files);
