#pragma once

#include <cstdint>

#include "app/run/run.h"

// The closing sequence after the main loop or the snapshot run: the checks
// that every diagnostic asked for reached its end, the closing report
// lines, the audio host's close, the release of what the runs loaded, and
// the close of every trace file with its check. Null, or the sentence to
// end the run with (exit 1).
const char *app_shutdown(app_run *run);

// The trace files that the closing sequence closes by name, in its order,
// each with the sentence of a file that was not written whole.
struct app_trace_close {
    int32_t slot;
    const char *sentence;
};
extern const app_trace_close app_trace_closes[];
extern const uint32_t app_trace_close_count;

// Closes every trace of the table in order, then the camera-state,
// effect-state and effect traces, the performance trace and the timing
// traces, and last any other open trace; each after its module's hook is
// removed, each checked for a stream error and a failed close. Null, or the
// first failure's sentence (the rest are still closed).
const char *app_close_traces(app_options *options);
