/*
 * Drives the pause controller through a scripted series of key frames and turns a failed step into
 * a sentence. The preview zeroes the runtime's input and menu part, opens with Start, walks down
 * and presses A for a dialog other than 0. The same frame record goes to every step, and the
 * report judges the drawing done afterwards.
 */
#include "diag/gpucheck/pause_preview.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

void taxi_pause_check_clear(taxi_pause_runtime *runtime)
{
    std::memset(static_cast<void *>(runtime), 0, offsetof(taxi_pause_runtime, palette_state));
}

int taxi_pause_check_frame(taxi_pause_runtime *runtime, uint32_t keys, uint8_t block, taxi_pause_frame *frame)
{
    return taxi_pause_runtime_frame(runtime, keys, block, 0, 0, TAXI_PAUSE_WIDTH, frame);
}

const char *taxi_pause_preview(taxi_pause_runtime *runtime, uint32_t dialog, taxi_pause_frame *frame)
{
    taxi_pause_check_clear(runtime);
    if (taxi_pause_check_frame(runtime, TAXI_PAUSE_KEY_START, 0, frame) != 0)
        return "Pause preview begin failed.";
    // An idle frame separates each press from the one before. Dialog 2 sends Start, idle, Down,
    // idle, Down, idle, A: seven controller frames.
    for (uint32_t i = 0; i < dialog; ++i)
        if (taxi_pause_check_frame(runtime, TAXI_PAUSE_KEY_NONE, 0, frame) != 0 ||
            taxi_pause_check_frame(runtime, TAXI_PAUSE_KEY_DOWN, 0, frame) != 0)
            return "Pause preview navigation failed.";
    if (dialog != 0 && (taxi_pause_check_frame(runtime, TAXI_PAUSE_KEY_NONE, 0, frame) != 0 ||
                        taxi_pause_check_frame(runtime, TAXI_PAUSE_KEY_A, 0, frame) != 0))
        return "Pause confirmation preview failed.";
    return nullptr;
}

const char *taxi_pause_preview_report(uint32_t dialog, uint32_t drawn, uint32_t requests, int32_t width,
                                      int32_t height)
{
    if (drawn == 0 || glGetError() != GL_NO_ERROR)
        return "Pause overlay failed.";
    std::printf("PASS diagnostic original pause overlay: dialog%u, %u requests drawn at%dx%d; full freeze/palette/audio "
                "host lifecycle not yet connected.\n",
                dialog, requests, width, height);
    return nullptr;
}
