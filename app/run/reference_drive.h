#pragma once

#include <cstdint>

#include "app/run/run.h"
#include "diag/observe/timestamped_pose.h"
#include "diag/reference/reference_driving.h"

// The window branch's reference driving and the timestamped presentation
// of the live drive: the recording is loaded before the loop and its start
// copied into the live game; each due turn commits the updates whose stamps
// have come, in step with the elapsed clock, pushing each update's pose at
// its own stamp; the closing report requires every update stepped.

// The run's recording (`--reference-driving-schedule`).
extern taxi_reference_driving reference_driving;
// The live pose history of the timestamped presentation; its presented
// frame is `presented_frame`.
extern diag_timestamped_presentation timestamped_presentation;

// Sets the run's links to the functions below.
void app_reference_links_install();

// The pre-loop set-up: loads the recording and gives the live drive its
// start; then the title and "REFERENCE DRIVE FIXTURE:". Null, or the
// sentence.
const char *app_reference_setup(app_run *run);

// One due turn: every update whose stamp is at or below the live frame
// counter is stepped, committed into the live drive and its pose pushed at
// its stamp, with one "REFERENCE DRIVE UPDATE:" line each; the frame
// counter is the turn's again afterwards. Null, or the sentence.
const char *app_reference_commit(app_run *run, int32_t focus);

// The pose presented with the frame about to be drawn (with
// `--timestamped-presentation` and a drive; otherwise none is valid).
// Null, or the sentence.
const char *app_timestamped_frame_pose(app_run *run, int32_t focus);

// The closing check and report; frees the recording. Null, or the sentence.
const char *app_reference_report(app_run *run);
