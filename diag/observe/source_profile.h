#pragma once

#include <cstdint>
#include <vector>

// The CPU profile of the handheld-structured frame loop: each stage's work
// is bracketed by a sample; every sample adds to its stage's aggregate, and
// the eventful or slow ones are also kept as detailed records for the CSV
// files written at the end of the run.

enum : uint32_t {
    SOURCE_PROFILE_STAGES = 21,
    SOURCE_PROFILE_DETAILED_MAX = 131072,
    SOURCE_PROFILE_ITERATION_TOTAL = 3,
    SOURCE_PROFILE_EVENT_DELIVERY = 8,
    SOURCE_PROFILE_EMPTY_POLL = 11,
};

extern const char *const source_profile_names[SOURCE_PROFILE_STAGES];

// What a sample saw of the frame loop at its start (and, at its end, the
// same counters again).
struct taxi_profile_counters {
    uint64_t commits;
    uint64_t prepares;
    uint32_t frame_counter; // of the live host clock
    uint32_t resets;
};

struct taxi_profile_sample {
    int64_t start; // performance counter
    taxi_profile_counters at_start;
    uint32_t stage;
};

struct taxi_profile_aggregate {
    uint64_t count, total, minimum, maximum, detailed;
};

struct taxi_profile_detail {
    int64_t start;
    taxi_profile_counters at_start;
    uint64_t stage;
    int64_t end;
    uint32_t end_frame_counter;
};

struct taxi_source_profile {
    std::vector<taxi_profile_detail> detailed;
    int64_t frequency; // performance-counter ticks per second
    taxi_profile_aggregate stages[SOURCE_PROFILE_STAGES];
    uint8_t initialized;
};

// Opens a sample of `stage` at counter value `now`.
taxi_profile_sample source_profile_begin(uint32_t stage, int64_t now, const taxi_profile_counters &counters);

// Closes a sample at `now`: the aggregate always grows; a detailed record is
// kept unless the sample took less than 0.5 ms (frequency / 2,000) and was
// uneventful (an iteration in which no frame passed, nothing was committed,
// prepared or reset; an empty poll; an event delivery in which no frame
// passed). Null, or the sentence with which the run ends.
const char *source_profile_end(taxi_source_profile *profile, const taxi_profile_sample &sample, int64_t now,
                               const taxi_profile_counters &counters);
