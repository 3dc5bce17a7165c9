#pragma once

#include <cstdio>

#include "app/run/run.h"
#include "app/run/source_turn.h"

// The handheld-structured path of the window branch: the frame host, the
// restart host, the source input, the frame loop and the parent bound over
// the program's live records (the drive session, the owned graphics, the
// live clock, frame wait and frame event, the pause runtime, the save block,
// sound and music), and the main loop's turn over them.

// Binds everything once the window branch has set up its clocks (the
// handheld-structured parent's boot; nothing without a frame request).
// Null, or the sentence.
const char *app_source_path_boot(app_run *run);

// 1 while the handheld-structured path owns the run.
int app_source_path_active();

// 1 unless the restart host's flow is under way (so also without the path).
int app_source_path_restart_idle();

// The main loop's turn (before it asks whether a frame is due).
const char *app_source_path_turn(app_run *run, int64_t frequency, int32_t focus);

// The published frame's objects for the drawing (null until one is
// published or without the path).
const taxi_published_objects *app_source_path_published();

// 1 once a handheld-structured smoke has reached what it runs for, so that
// its window smoke may end before its frame count: the Retry smoke's taxi
// drove on after the Retry (and its capture, when one is asked for, was
// taken), the earned smoke settled its fare, the results or re-entry
// smoke's result screens finished or the drive was reset the legacy way.
// 0 otherwise and without the path.
int app_source_path_goal_met();

// 1 once the run reached the diagnostic endpoint a replayed clock tape must
// lead to: the earned run settled its fare, or the Retry script's taxi drove
// on after the Retry (with its capture taken, when one is asked for).
int app_source_path_endpoint_reached();

// 1 once the earned run settled a fare.
int app_source_path_fare_completed();

// Audio frames the path's frame events produced (0 without the path).
uint64_t app_source_path_audio_ticks();

// A sample of a source profile stage opened (open 1) or closed (open 0)
// through the frame host's profile observer (nothing without the path or
// the profile).
void app_source_path_sample(uint32_t stage, int open);

// Adds what the path's frame events and frame waits counted to *counts
// (nothing without the path).
void app_source_path_frame_events(app_frame_event_counts *counts);

// The main loop has ended: the live tick's fade is the path's no longer.
void app_source_path_loop_end();

// The closing steps of the path, each nothing without it: the source
// profile's close (app_source_profile_close with the frame loop's draws and
// counters), the lifecycle smoke's coverage check, the restart host's report
// and the "SOURCE FRAME LIVE" line of a handheld-structured run. Null, or
// the sentence.
const char *app_source_path_profile_close(const app_run *run);
const char *app_source_path_lifecycle_end();
const char *app_source_path_restart_end();
void app_source_path_live_report(std::FILE *out);

// The handheld-structured parent's closing report (app_parent_report), by
// the smoke that ran, with the frame events the loop counted; the earned
// run's input trace is written first. Nothing without the parent. Null, or
// the sentence.
const char *app_source_path_parent_report(const app_run *run);

// The path's records released (after its closing steps).
void app_source_path_release();
