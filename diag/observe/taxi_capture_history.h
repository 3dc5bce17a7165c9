#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "diag/observe/source_captures.h"
#include "host/source/frame_loop.h"
#include "platform/files.h"

// The taxi source capture of the handheld-structured frame loop: each
// prepared frame leaves a pending record of its taxi, which its publication
// must match before the record, with the camera terms of the publication,
// joins the history. At the end of the run the last record and the history
// are written.

enum : uint32_t {
    DIAG_TAXI_CAPTURE_KEPT = 1024, // records the history keeps; later ones are counted only
};

// The record of the frame now waiting, with what of the taxi it must share
// with the publication besides the record's own fields: the sine and
// cosine of the negated heading and the projected point.
struct diag_taxi_capture_pending {
    taxi_source_capture record;
    int32_t sine, cosine;
    int32_t point[2];
    uint8_t pending;
    uint8_t unused[3];
};

struct diag_taxi_captures {
    diag_taxi_capture_pending pending;
    std::vector<taxi_source_capture> kept; // the first DIAG_TAXI_CAPTURE_KEPT completed frames
    uint64_t captured;                     // completed frames captured
    taxi_source_capture last;
    uint8_t written; // a completed frame has been captured
};
extern diag_taxi_captures source_taxi_captures;

// The pending record of the frame the loop has just prepared: the target's
// viewport, the restarts so far, the city and driver, the frame's
// generation (its count of prepares), the counter and delta it was prepared
// at, the taxi's position and heading, the camera view, distances and base
// (the camera distance pulled back by `pullback_units` x 4096), and the
// taxi's frame, scale, depth and halves.
void diag_taxi_capture_prepared(diag_taxi_captures *captures, const source_frame_loop *loop,
                                int32_t pullback_units);

// 1 when the pending record shows the taxi the publication drew: the
// frame's taxi and the published frame agree with it on the sprite frame,
// driver, position, heading, sine and cosine, projected point and depth.
int diag_taxi_capture_matches(const diag_taxi_capture_pending *pending, const source_frame_taxi *taxi,
                              const taxi_ordinary_frame_input *published);

// At a publication: a pending record must match it ("Source taxi capture
// does not match the completed publication."); it takes the publication's
// counter and camera terms and joins the history. Null, or the sentence.
const char *diag_taxi_capture_published(diag_taxi_captures *captures, const source_frame_loop *loop);

// The closing files: the last record and a line feed at `path`, then the
// history at "<path>.frames.json" (its name checked before anything is
// written), and the report line on `out`. Null, or the sentence.
const char *diag_taxi_capture_write(const diag_taxi_captures *captures, const char *path,
                                    const taxi_platform_file_ops *files, std::FILE *out);
