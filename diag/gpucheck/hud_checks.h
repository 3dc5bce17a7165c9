#pragma once

#include <cstdint>
#include <vector>

#include "gpu/drive_art.h"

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

// The tip check with the reference file at `path` (as the files read it)
// and the active palette `palette` (256 RGB555), into a surface whose
// 240x160 lower-left block it draws and reads back. It prints its PASS line.
// Null, or the sentence.
const char *check_tip_bitmaps(const taxi_drive_art_files *files, const char *path, const uint16_t *palette);
