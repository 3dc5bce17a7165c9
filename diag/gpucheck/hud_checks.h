#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/render_target.h"

struct taxi_cash_glyphs;

// The HUD art checks. The tip check draws each recorded tip image with the
// production tip draw and compares it with its recorded 240x160 indexed
// frame. The reference file is ours: `taxi_tip_oracle_bytes` composes the
// frames on the CPU from the drive art's tip bitmaps (background index 111,
// the image's non-zero texels at its place, cut at the screen's edges).

enum : uint32_t {
    TAXI_TIP_ORACLE_CASES = 104,
    TAXI_TIP_ORACLE_CASE_BYTES = 16 + 38400,
    TAXI_TIP_ORACLE_BYTES = 4 + TAXI_TIP_ORACLE_CASES * TAXI_TIP_ORACLE_CASE_BYTES, // 3,995,268
    TAXI_HUD_CHECK_BACKGROUND = 111,
};

// One recorded case: the image's top-left corner in source pixels, its tip
// class 0..2 and frame 0..15.
struct taxi_tip_oracle_case {
    int32_t x, y, kind, frame;
};
// The recorded cases: each of the 48 images inside the screen, then images
// cut by the left, right and bottom edges and left out past them.
const taxi_tip_oracle_case *taxi_tip_oracle_cases();

// The reference frame of a case over the 12,288 tip indices (3 classes x 16
// frames x 16 x 16).
void taxi_tip_reference(const uint8_t *tips, const taxi_tip_oracle_case &c, uint8_t *frame);
// The whole reference file: the case count, then each case's header and
// frame (little-endian words).
std::vector<uint8_t> taxi_tip_oracle_bytes(const uint8_t *tips);

// Case k of a tip reference file in memory: its header in *c and its
// 38,400-byte frame in *frame. 0, -1 when the file's count is not 104 (or
// it has no count), -2 when case k is cut short.
int taxi_tip_oracle_case_read(const uint8_t *data, size_t size, uint32_t k, taxi_tip_oracle_case *c,
                              const uint8_t **frame);

// The tip check with the reference file at `path` (as the files read it)
// and the active palette `palette` (256 RGB555), into a surface whose
// 240x160 lower-left block it draws and reads back. It prints its PASS line.
// Null, or the sentence.
const char *check_tip_bitmaps(const taxi_drive_art_files *files, const char *path, const uint16_t *palette);

// The rank check draws the rank panel with the production rank draw for the
// recorded label cases, the 80 digit-row cases and three full 3840x2160
// cases, against references in the folder TAXI_RANK_GPU_WORK names, and
// proves that the retained game and graphics records did not change. Our
// references: `taxi_rank_oracle_bitmaps` composes the label cases on the CPU
// from the drive art's rank labels; the digit images come from the HUD
// composition's own decode of the rank digits.

enum : uint32_t {
    TAXI_RANK_ORACLE_CASES = 65,
    TAXI_RANK_ORACLE_CASE_BYTES = 8 + 38400,
    TAXI_RANK_ORACLE_BYTES = 4 + TAXI_RANK_ORACLE_CASES * TAXI_RANK_ORACLE_CASE_BYTES,
    TAXI_RANK_DIGIT_ROWS = 80,
    TAXI_RANK_DIGIT_BYTES = TAXI_RANK_DIGIT_ROWS * 1024, // two 8x16 RGBA images a row
    TAXI_RANK_LABEL_BYTES = 36 * 32,
};

// The reference folder's two file names in 260-byte buffers: 0, or -1 when
// the folder is unset or a name does not fit.
int taxi_rank_work_paths(const char *work, char *bitmaps, char *pixels);

// The recorded label cases: language and panel x.
struct taxi_rank_oracle_case {
    uint32_t language;
    int32_t x;
};
const taxi_rank_oracle_case *taxi_rank_oracle_cases();
// The indexed frame of a label case: background 111, the language's 36x32
// label (5 x 1,152 indices) over the rectangle the panel x shows.
void taxi_rank_label_frame(const uint8_t *labels, const taxi_rank_oracle_case &c, uint8_t *frame);
// Case k of a "bitmap-oracles.bin" in memory, as the tip file's reader.
int taxi_rank_oracle_case_read(const uint8_t *data, size_t size, uint32_t k, taxi_rank_oracle_case *c,
                               const uint8_t **frame);
// The whole "bitmap-oracles.bin".
std::vector<uint8_t> taxi_rank_oracle_bitmaps(const uint8_t *labels);

// The reference of a full-surface case at 3840x2160 (top row first, RGBA):
// the clear colour, the label texels over the rectangle and the two digit
// images' opaque texels at the digits' places, each surface pixel taken
// from source pixel (floor((x + 0.5 - 600) / 13.5), floor((y + 0.5) / 13.5)).
struct taxi_rank_surface {
    const uint8_t *clear;       // RGB
    const uint8_t *label;       // 36x32 RGBA
    int32_t rect[4];            // the label's x, y, width, height
    const uint8_t *digits[2];   // 8x16 RGBA each
    int32_t digit_x[2];         // source x of each image (y 100)
};
void taxi_rank_surface_reference(const taxi_rank_surface *s, int32_t width, int32_t height, uint8_t *out);

// A region of a retained record, compared before and after.
struct taxi_rank_region {
    const void *at;
    size_t size;
};
struct taxi_rank_check_input {
    const char *work;                     // the reference folder (null: unset)
    const taxi_drive_art_files *files;
    taxi_render_target *target;           // at least 3840x2160
    const uint16_t *palette;              // the active palette
    const taxi_cash_glyphs *cash;         // the wheels the digit tiles are built with
    const taxi_rank_region *retained;
    uint32_t retained_count;
};
// Null, or the sentence; prints its PASS line.
const char *check_rank_hud(const taxi_rank_check_input *in);
