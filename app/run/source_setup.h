#pragma once

#include <cstdint>
#include <vector>

#include "app/run/run.h"
#include "diag/observe/source_profile.h"
#include "platform/gl_context.h"

// The window branch's set-up for the handheld-structured paths: the source
// profile's buffers, clock and GPU timer queries, and the pause titles
// preloaded before the elapsed clock starts.

enum : uint32_t {
    SOURCE_PROFILE_GPU_RECORDS = 8192,
    SOURCE_PROFILE_STAGE_SETUP = 0,
    SOURCE_PROFILE_STAGE_PRESENTATION_RESOURCES = 1,
};

// One GPU timing of the profile: its two timestamp queries and the frame
// and stage they time (24 bytes).
struct app_source_gpu_record {
    uint32_t queries[2];
    uint32_t frame;
    uint32_t stage;
    uint64_t elapsed_ns;
};
static_assert(sizeof(app_source_gpu_record) == 24);
static_assert(sizeof(taxi_profile_detail) == 56);

// The GL timer-query entry points the profile uses.
struct app_source_gpu_timer {
    void (*gen_queries)(int32_t n, uint32_t *ids);
    void (*delete_queries)(int32_t n, const uint32_t *ids);
    void (*query_counter)(uint32_t id, uint32_t target);
    void (*query_u64)(uint32_t id, uint32_t name, uint64_t *out);
    void (*query_i)(uint32_t id, uint32_t name, int32_t *out);
};

struct app_source_gpu_profile {
    std::vector<app_source_gpu_record> records;
    uint32_t count; // records used
    app_source_gpu_timer timer;
};

// The run's profile (`--source-frame-profile`) and its GPU side.
extern taxi_source_profile source_profile;
extern app_source_gpu_profile source_gpu_profile;

// The profile's set-up (recorded as its stage 0), then, for a
// handheld-structured run, the pause titles' preload between a save and a
// restore of the GL state (stage 1, with its PASS line for the lifecycle
// smoke or the profile). Null, or the sentence.
const char *app_source_setup(app_run *run);

// Sets the run's link to app_source_setup.
void app_source_setup_install();
