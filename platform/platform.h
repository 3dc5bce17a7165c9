#pragma once

#include "platform/audio_device.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gl_context.h"
#include "platform/pad.h"
#include "platform/thread.h"
#include "platform/window.h"

// The platform services of the program, one record of operations per
// concern. The program fills one at start (the system back ends, or a test's
// fakes per concern) and hands it, or the concern it needs, to the code that
// uses it; nothing above this layer names a back end.
struct taxi_platform {
    taxi_platform_file_ops files;
    taxi_platform_clock_ops clock;
    taxi_platform_window_ops window;
    taxi_platform_gl_ops gl;
    taxi_platform_audio_ops audio;
    taxi_platform_pad_ops pads;
    taxi_platform_canvas_ops canvas;
};

// Fills every concern with its system back end: POSIX files and clock, SDL2
// windows, window GL contexts, audio, pads and canvas, EGL headless contexts.
void taxi_platform_system(taxi_platform *out);

// Ends what the system back ends started (the SDL subsystems) and forgets
// their window classes. Call at the end of the run, after every window,
// context and device is closed; the back ends can be started again after it.
void taxi_platform_system_shutdown();
