#pragma once

#include "app/run/run.h"
#include "host/drive/drive_tick.h"

// The scripted drive block of the driving prototype: after start-up it
// advances the loaded drive by `--ticks N` scripted ticks (full throttle,
// the steering of `--steer`) without presenting anything, so that the
// snapshot or the window that follows starts from the state after N ticks,
// and prints the driving-prototype report. The challenge fixtures hook in
// before and after each tick and after the run (run_links).

// The ticks and the report. Null, or the sentence to end the run with
// ("Driving simulation failed." when a tick latched the simulation error).
const char *app_drive_block(app_run *run);

// One scripted tick of the block's kind: a zero pad, full throttle and
// the steering of --steer. 0, or -1 when the tick failed (the session holds
// the sentence, if any).
int app_drive_scripted_tick(app_run *run, taxi_drive_tick_state *state);

// The report line of the driving prototype (and the traffic line with the
// traffic preview), printed to `out`.
void app_drive_report(const app_run *run, std::FILE *out);
