#pragma once

// The marker check's reference frames, written from the CPU path: each
// marker image's indexed picture, as the generator draws it, put on the
// check's rectangle by the CPU billboard routine into a frame of index 0
// (no marker). They stand in for captured frames, so that the check runs
// against files this project writes; the colour files beside the drive art
// come from the generator.

#include <cstring>
#include <string>
#include <vector>

#include "diag/gpucheck/opening_checks.h"
#include "display/raster/billboard_raster.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/drive_art_gen.h"

// The 38,400 bytes of image k's reference frame.
inline std::vector<uint8_t> marker_fixture_frame(uint32_t image)
{
    static taxi_indexed_frame frame;
    std::memset(frame.pixels, 0, sizeof frame.pixels);
    const std::vector<uint8_t> indices = drive_art_gen_marker_indices(image);
    const int32_t *r = taxi_marker_check_rect;
    if (taxi_indexed_billboard(&frame, r[0], r[1], r[2], r[3], indices.data(), indices.size(), 64, 64, 6, 1) != 1)
        return {};
    return std::vector<uint8_t>(frame.pixels, frame.pixels + sizeof frame.pixels);
}

// Image k's frame file below `bin` (the executable's folder: the files lie
// in bin/../reports/).
inline std::string marker_fixture_path(const std::string &bin, uint32_t image)
{
    char frame[TAXI_CHECK_PATH_CAPACITY], colours[TAXI_CHECK_PATH_CAPACITY];
    if (taxi_marker_check_names(image, frame, colours) != 0)
        return {};
    return bin + "/" + frame;
}

// Every image's frame; false when one could not be drawn.
inline bool marker_fixture_write_all(const std::string &bin)
{
    for (uint32_t k = 0; k < TAXI_MARKER_CHECK_IMAGES; ++k) {
        const std::vector<uint8_t> frame = marker_fixture_frame(k);
        if (frame.empty())
            return false;
        fixture_write(marker_fixture_path(bin, k), frame);
    }
    return true;
}
