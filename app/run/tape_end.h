#pragma once

#include <cstdint>
#include <cstdio>

#include "app/run/run.h"

// The end of a replayed clock tape: once its last boundary is taken, the
// main loop ends at the top of its next turn, after a check that the replay
// led where the recorded run went. An ordinary replay must have reached the
// run's diagnostic endpoint (the earned fare settled, or the Retry check
// done). An incomplete replay (`--source-timing-incomplete-replay`) stops
// short of it on purpose: it may not have settled a fare, and its input
// context must have met the expected contract row for row.

struct app_tape_end_state {
    uint8_t incomplete;       // --source-timing-incomplete-replay
    uint8_t endpoint;         // the diagnostic endpoint was reached
    uint8_t fare_completed;   // the earned run settled a fare
    uint8_t context_consumed; // every expected context row read, none open or beyond
};

// The check of a consumed tape: null (an incomplete replay prints its line
// on `out`, stdout when null), or "Clock tape ended before native diagnostic
// completion.", "Expected incomplete earned replay completed a fare." or
// "Incomplete replay did not consume expected context.".
const char *app_tape_end_check(const app_tape_end_state *state, std::FILE *out);

// The main loop's step: *ended 0 while no replayed tape is consumed;
// otherwise *ended 1 and the check's result on the run's state.
const char *app_tape_end(const app_run *run, int *ended);
