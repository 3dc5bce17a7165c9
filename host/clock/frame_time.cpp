/*
 * Turns a free-running frame counter into timing values for each presentation, and picks between
 * an old and a new delta for two game states. An update measures from the counter stored by the
 * previous update, whereas the two selectors depend on their arguments alone.
 */
#include "host/clock/frame_time.h"

#include "common/wrap.h"

int32_t taxi_frame_delta(uint32_t current, uint32_t previous)
{
    // The counters wrap at 2^32; their difference is read as signed, so a
    // counter that went backwards gives a negative value and then 1.
    int32_t delta = taxi_i32(current - previous);
    // A difference of 0 also gives 1, so presenting twice at one counter still counts a frame.
    if (delta < 2)
        return 1;
    if (delta > 60)
        return 60;
    return delta;
}

int taxi_frame_time_update(taxi_frame_time *frame_time, uint32_t counter, uint8_t paused)
{
    if (!frame_time)
        return -1;
    frame_time->delta = taxi_frame_delta(counter, frame_time->last_counter);
    // The full counter is stored even when the delta was capped, so excess frames are dropped: a
    // gap of 100 adds 60 to total and the other 40 are not carried over.
    frame_time->last_counter = counter;
    if (paused == 0)
        frame_time->total = taxi_wrap_add(frame_time->total, frame_time->delta);
    frame_time->tick = taxi_wrap_add(frame_time->tick, 4);
    frame_time->parity = static_cast<uint8_t>(~frame_time->parity & 1u);
    return 0;
}

int32_t taxi_frame_time_intro_delta(int32_t previous, int32_t current, int16_t start_phase, uint8_t start_active,
                                    uint8_t flag_a, uint8_t flag_b)
{
    if (start_phase == -1 && start_active != 0 && flag_a == 0 && flag_b == 0)
        return current;
    return previous;
}

int32_t taxi_frame_time_normal_delta(int32_t previous, int32_t current, uint8_t f1, uint8_t f2, uint8_t f3,
                                     uint8_t f4)
{
    if (f1 != 0 || f2 != 0 || f3 != 0 || f4 != 0)
        return previous;
    return current;
}
