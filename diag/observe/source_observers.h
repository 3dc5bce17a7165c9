#pragma once

#include <cstdint>

#include "diag/observe/observers.h"
#include "diag/observe/source_gpu_profile.h"
#include "diag/observe/source_profile.h"
#include "diag/tape/source_timing.h"
#include "host/source/source_viewer.h"

// The diagnostics of the handheld-structured frame host: its CPU profile
// and its clock tape, filled into the host's observer slots.
struct diag_source_observers {
    source_timing_state *tape;     // null, or not armed: the boundaries are measured
    taxi_source_profile *profile;  // null: no profile
    taxi_source_gpu_profile *gpu;  // the profile's timed draws (null: none)
    const uint64_t *commits;       // the frame loop's commits and prepares (null: 0)
    const uint64_t *prepares;
    diag_fail_fn fail;             // ends the run with a profile sentence
    taxi_profile_sample open[SOURCE_PROFILE_STAGES]; // the sample of each stage in progress
};

// Fills the host's slots from the record (which must outlive the host's use
// of it): the profile observer when there is a profile (with the GPU timer
// when it has a GPU side), the tape's boundary when it is armed.
void diag_source_observers_attach(source_frame_host *host, diag_source_observers *observers);

// The slot functions (user: the diag_source_observers).
void diag_source_profile_observer(void *user, const source_frame_host *host, uint32_t stage, int open);
const char *diag_source_gpu_observer(void *user, const source_frame_host *host, int open);
const char *diag_source_timing_boundary(void *user, uint32_t site, taxi_host_time *host_time, uint64_t *elapsed_ns,
                                        taxi_host_time_frame_fn per_frame, void *per_frame_user, int32_t *frames);
