#pragma once

#include <cstdint>

#include "display/raster/span_raster.h"
#include "gpu/queue_draw.h"

// The CPU side of the Ball checks: the render queue's balloon nodes drawn
// into an indexed frame, as the GPU consumer draws them into the target.
struct ball_course_cpu_context {
    taxi_indexed_frame *frame;
    const uint8_t *bitmap;          // the 8,192-byte balloon bitmap
    const taxi_queue_ball *balls;   // the 20 queued balloons
    uint32_t drawn;                 // balloons drawn; the caller sets 0
};

// The consume callback (user = ball_course_cpu_context): -1 (the walk
// stops) for a kind other than 6, a balloon index of 20 or more or a draw
// that fails; 0 otherwise, with `drawn` one higher when the balloon was
// drawn. A clipped entry's x range is first clamped to 0..240; an entry
// narrower than one pixel pair from its even start draws nothing.
int ball_course_cpu(void *user, int32_t kind, uint64_t value);
