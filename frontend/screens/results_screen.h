#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/layer_font.h"

// The results screen's sources, and the sprite and label files that the
// name entry shares with it:
//  - "results/background.rgba": the 240x160 RGBA picture;
//  - "results/sprites.qrs": "QRS1", u32 14, fourteen 18-byte records (u16
//    width in 8-pixel tiles 1..8, u16 height in tiles 1..4, i16 x and y
//    bearing, ten bytes kept as they are); 260 bytes;
//  - "results/sprites.rgba": the fourteen sprites' RGBA pixels one after
//    another, (8 x width) x (8 x height) each, nothing after;
//  - "results/text.qrt": "QRT1", u32 111, then 111 records {u16 ordinal
//    0..439, u16 length 1..31, that many bytes each 0x20 or above}, each
//    ordinal once, nothing after;
//  - the three results fonts (frontend/text/results_fonts.h).
// Sprites 0..3 are the drivers' portraits, 4..12 the licence class badges
// (class 0..8) and 13 the ranking badge.

enum : uint32_t {
    TAXI_SCREEN_WIDTH = 240,
    TAXI_SCREEN_HEIGHT = 160,
    TAXI_SCREEN_BACKGROUND_BYTES = 240 * 160 * 4,
    TAXI_SCREEN_SPRITES = 14,
    TAXI_SCREEN_SPRITE_RECORD = 18,
    TAXI_SCREEN_SPRITE_FILE = 8 + TAXI_SCREEN_SPRITES * TAXI_SCREEN_SPRITE_RECORD,
    TAXI_SCREEN_LABELS = 440,
    TAXI_SCREEN_LABEL_BYTES = 32,
    TAXI_RESULTS_LABEL_COUNT = 111,
    TAXI_RESULTS_CLASS_BADGE = 4,
    TAXI_RESULTS_RANK_BADGE = 13,
    // Label ordinals.
    TAXI_LABEL_DRIVER = 176, // + 6 x driver
    TAXI_LABEL_RESULTS_TITLE = 331,
    TAXI_LABEL_CUSTOMERS = 332,
    TAXI_LABEL_CASH = 333,
    TAXI_LABEL_CLASS = 334,
    TAXI_LABEL_RANK = 335,
    TAXI_LABEL_LICENCE = 336,
    TAXI_LABEL_PLACE = 337, // + place 0..99
    TAXI_LABEL_NAME_TITLE = 437,
    TAXI_LABEL_CUSTOMER = 439,
};
static_assert(TAXI_SCREEN_BACKGROUND_BYTES == 153600);
static_assert(TAXI_SCREEN_SPRITE_FILE == 260);

struct taxi_screen_sprite {
    uint16_t width_tiles;  // 1..8
    uint16_t height_tiles; // 1..4
    int16_t x_bearing;
    int16_t y_bearing;
    uint8_t rest[10];
};
static_assert(sizeof(taxi_screen_sprite) == TAXI_SCREEN_SPRITE_RECORD);

struct taxi_screen_sprites {
    taxi_screen_sprite metrics[TAXI_SCREEN_SPRITES];
    std::vector<uint8_t> pixels[TAXI_SCREEN_SPRITES]; // RGBA, 8 x width by 8 x height
};

// The sentences a label file's faults end the run with; the results and
// the name entry each have their own.
struct taxi_screen_label_sentences {
    const char *header;           // short head, wrong tag or count
    const char *truncated;        // a record's head past the end
    const char *record;           // ordinal out of range or repeated, length outside 1..31
    const char *record_truncated; // a record's text past the end
    const char *byte;             // a text byte below 0x20
    const char *length;           // bytes after the last record
};
extern const taxi_screen_label_sentences taxi_results_label_sentences;

struct taxi_screen_labels {
    char text[TAXI_SCREEN_LABELS][TAXI_SCREEN_LABEL_BYTES]; // zero-terminated
    uint8_t present[TAXI_SCREEN_LABELS];
};

// In-memory readers: null with *out replaced, or the sentence (out left).
// Sprites: "Results sprite metrics invalid." (head, count or size),
// "Results sprite dimensions invalid." (read before any pixel), "Results
// sprite pixels invalid." (too few pixel bytes), "Results sprite length
// invalid." (bytes after the last sprite).
const char *taxi_screen_sprites_decode(const uint8_t *metrics, size_t metrics_size, const uint8_t *pixels,
                                       size_t pixels_size, taxi_screen_sprites *out);
// Labels: `count` records with ordinals below `ordinal_limit`.
const char *taxi_screen_labels_decode(const uint8_t *bytes, size_t size, uint32_t count, uint32_t ordinal_limit,
                                      const taxi_screen_label_sentences *sentences, taxi_screen_labels *out);

// A label file below "../assets/" of `count` records: null, or
// `path_sentence` when the path cannot be formed, the header sentence when
// the file cannot be read, or the decoder's.
const char *taxi_screen_labels_read(const char *executable_path, const taxi_drive_art_files *files,
                                    const char *relative, uint32_t count, uint32_t ordinal_limit,
                                    const taxi_screen_label_sentences *sentences, const char *path_sentence,
                                    taxi_screen_labels *out);

// A 240x160 RGBA picture below "../assets/": null, or `path_sentence`,
// `missing` (it cannot be read) or `length` (another size).
const char *taxi_screen_background_read(const char *executable_path, const taxi_drive_art_files *files,
                                        const char *relative, const char *path_sentence, const char *missing,
                                        const char *length, std::vector<uint8_t> *out);

// Every file the results and name-entry screens read, below "../assets/";
// a null entry ends the list.
extern const char *const taxi_end_run_files[];

// The label of an ordinal, "" when absent or out of range.
const char *taxi_screen_label(const taxi_screen_labels *labels, uint32_t ordinal);
// The four drivers' names (176, 182, 188, 194) are there.
bool taxi_screen_labels_have_drivers(const taxi_screen_labels *labels);

// The sprite files below "../assets/" at `folder` ("results/" or
// "name-entry/"); null, or the sentence ("Results sprites missing." when a
// file cannot be read, `path_sentence` when the path cannot be formed).
const char *taxi_screen_sprites_read(const char *executable_path, const taxi_drive_art_files *files,
                                     const char *folder, const char *path_sentence, taxi_screen_sprites *out);

struct taxi_results_sources {
    taxi_layer_font fonts[3];
    std::vector<uint8_t> background; // 240x160 RGBA
    taxi_screen_sprites sprites;
    taxi_screen_labels labels;
};

// Every results source: null, or the sentence ("Results font loading
// failed.", "Results background loading failed.", "Results background
// length invalid.", the sprite and label sentences, "Missing results ordinal
// or label." without 331..436, "Missing results driver or singular label."
// without a driver name or 439, "Results asset path failed."). The sources
// are replaced only on success.
const char *taxi_results_sources_read(const char *executable_path, const taxi_drive_art_files *files,
                                      taxi_results_sources *out);

// The counted cash as the screen shows it: the shown text from its first
// character (the ones not yet rolled are empty).
const char *taxi_results_shown_cash(const char *shown);
