#pragma once

#include "app/run/run.h"

// The snapshot run: with `--snapshot PATH` the window is never shown; the
// scene is drawn off screen at the snapshot size into the render target,
// the snapshot-time checks that the options ask for run, the frame is
// written as a 32-bit BMP, the reports are printed and the throughput of
// 120 further off-screen frames is measured. Null, or the sentence to end
// the run with.
const char *app_snapshot_run(app_run *run);

// The size the run draws at: the render target's when it draws there, else
// the window's client area.
void app_run_frame_size(const app_run *run, int32_t *width, int32_t *height);
