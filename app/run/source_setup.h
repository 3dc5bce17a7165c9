#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/run/run.h"
#include "diag/observe/source_gpu_profile.h"
#include "diag/observe/source_profile.h"
#include "platform/gl_context.h"

// The window branch's set-up for the handheld-structured paths: the source
// profile's buffers, clock and GPU timer queries, and the pause titles
// preloaded before the elapsed clock starts.

enum : uint32_t {
    SOURCE_PROFILE_STAGE_SETUP = 0,
    SOURCE_PROFILE_STAGE_PRESENTATION_RESOURCES = 1,
    SOURCE_PROFILE_STAGE_OBJ_SUBMIT = 15,  // the published frame's OBJ draws
    SOURCE_PROFILE_STAGE_BLIT_SUBMIT = 18, // the render target's blit to the window
    SOURCE_PROFILE_STAGE_SWAP = 19,
    SOURCE_PROFILE_STAGE_FINAL_GPU_DRAIN = 20,
};
static_assert(sizeof(taxi_profile_detail) == 56);

// The run's profile (`--source-frame-profile`) and its GPU side.
extern taxi_source_profile source_profile;
extern taxi_source_gpu_profile source_gpu_profile;

// The profile's set-up (recorded as its stage 0), then, for a
// handheld-structured run, the pause titles' preload between a save and a
// restore of the GL state (stage 1, with its PASS line for the lifecycle
// smoke or the profile). Null, or the sentence.
const char *app_source_setup(app_run *run);

// The profile's closing step: the profile set up and every published
// frame's draw timed (gpu_draws: the frame loop's), a last sample of the
// final GPU drain, the three files, the GPU queries deleted, the
// "SOURCE PROFILE CONDITIONS" and "SOURCE PROFILE" lines, and the buffers
// freed. Nothing without --source-frame-profile. Null, or the sentence.
const char *app_source_profile_close(const app_run *run, uint64_t gpu_draws, const taxi_profile_counters &counters);

// The close's two lines into out: the conditions the profile ran under
// (the host and input time traces open, the lifecycle smoke, passengers,
// traffic, the target's size and every stage's count summed), then the
// detailed and GPU record counts (timed) and the counter frequency.
void app_source_profile_report(std::FILE *out, const app_options &o, int32_t width, int32_t height,
                               const taxi_source_profile &p, uint32_t timed);

// Sets the run's link to app_source_setup.
void app_source_setup_install();
