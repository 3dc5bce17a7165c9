#pragma once

#include <cstdint>

#include "app/run/run.h"

// The run's frame: the live drive (or the asset viewer's scene) handed to
// the frame composer, drawn at a size, and presented into the window.

// Once, before the first frame: the drive's art (the drive-mode load of
// the drive block, with its diagnostic lines), the scene mesh's textures
// and the composer's start state. Null, or the sentence to end with.
const char *app_frame_setup(app_run *run);

// The drive's art files, read and decoded on a worker while start-up goes
// on (the window and its context); app_frame_setup takes the read over.
// Nothing without a loaded drive.
void app_frame_read_ahead(const app_startup *startup, const app_options *options);
// A read ahead that no frame set-up took is waited for and dropped.
void app_frame_read_ahead_drop();

// The drive that the front end started takes the frame: the run's drive
// becomes the session, the freshly loaded city scene's textures go up and
// the drive art of the driver is loaded. Null, or the sentence.
const char *app_frame_drive_begin(app_run *run, uint32_t driver);
// The front end has the frame again: the drive's art goes and the run has
// no drive.
void app_frame_drive_end(app_run *run);

// One frame at width x height into the current framebuffer, or into the
// render target when the run draws there (its size then). `alpha` is the
// fraction of the current handheld frame elapsed (1 in native elapsed
// time). Null, or the sentence to end with.
const char *app_frame_draw(app_run *run, int32_t width, int32_t height, double alpha);

// The frame's present: the render target's letterboxed blit into the
// client area when the run draws there, then the swap. Null, or the
// sentence ("Native window presentation failed." for the swap).
const char *app_frame_present(app_run *run, int32_t client_width, int32_t client_height, int64_t *after_blit);

// 1 when the run draws into the render target.
int app_frame_uses_target(const app_run *run);

// The live snapshot, after the draw of a frame of width x height, when it
// is due (frame_stats.h): the BMP and its side file, whose name is checked
// before anything is written, then "LIVE SNAPSHOT:". Null, or the sentence.
const char *app_live_snapshot_take(app_run *run, int32_t width, int32_t height);

// Releases what app_frame_setup made.
void app_frame_release(app_run *run);
