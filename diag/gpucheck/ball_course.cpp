/*
 * Draws one queued balloon into the indexed CPU frame each time the render queue's walk calls it,
 * rebuilding the projection from the queue entry and skipping entries that would cover nothing.
 */
#include "diag/gpucheck/ball_course.h"

#include "rules/challenges/challenge_sprite.h"

int ball_course_cpu(void *user, int32_t kind, uint64_t value)
{
    auto *c = static_cast<ball_course_cpu_context *>(user);
    if (!c || !c->frame || !c->bitmap || !c->balls || kind != 6 || value >= TAXI_QUEUE_BALLS)
        return -1;
    const taxi_queue_ball &b = c->balls[value];
    taxi_challenge_ball_projection p{};
    p.x0 = b.x0;
    p.y0 = b.y0;
    p.x1 = b.x1;
    p.y1 = b.y1;
    p.bucket = b.bucket;
    p.raster = b.kind;
    p.key = b.image;
    // Runs before the coverage test, which must see the clamped range: -6..1 becomes 0..1 and
    // draws nothing. Rows are tested below but not clamped here.
    if (p.raster & TAXI_RASTER_CLIPPED) {
        if (p.x0 < 0)
            p.x0 = 0;
        if (p.x1 > TAXI_FRAME_WIDTH)
            p.x1 = TAXI_FRAME_WIDTH;
    }
    // The sprite covers whole pixel pairs from its even start.
    if ((p.x0 | 1) >= p.x1 || p.x0 >= p.x1 || p.y0 >= TAXI_FRAME_HEIGHT || p.y1 <= 0)
        return 0;
    if (taxi_challenge_ball_indexed(c->frame, &p, c->bitmap) != 1)
        return -1;
    ++c->drawn;
    return 0;
}
