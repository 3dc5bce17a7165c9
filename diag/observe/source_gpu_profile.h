#pragma once

#include <cstdint>
#include <vector>

#include "diag/observe/source_profile.h"

// The GPU side of the source profile: each published frame's draw is
// bracketed by two GL timestamp queries, buffered without waiting for their
// results; the results are read once, after the final drain at the close.

enum : uint32_t {
    SOURCE_PROFILE_GPU_RECORDS = 8192,
    SOURCE_GPU_TIMESTAMP = 0x8E28,        // GL_TIMESTAMP
    SOURCE_GPU_QUERY_RESULT = 0x8866,     // GL_QUERY_RESULT
    SOURCE_GPU_QUERY_AVAILABLE = 0x8867,  // GL_QUERY_RESULT_AVAILABLE
};

// The GL timer-query entry points the profile uses, and the GL error read
// (null entries: not available).
struct taxi_source_gpu_timer {
    void (*gen_queries)(int32_t n, uint32_t *ids);
    void (*delete_queries)(int32_t n, const uint32_t *ids);
    void (*query_counter)(uint32_t id, uint32_t target);
    void (*query_u64)(uint32_t id, uint32_t name, uint64_t *out);
    void (*query_i)(uint32_t id, uint32_t name, int32_t *out);
    uint32_t (*get_error)();
};

// One timed draw: its two timestamp queries and the frame loop's counters
// when it began (24 bytes).
struct taxi_source_gpu_record {
    uint32_t queries[2];
    uint64_t publication; // source_commits
    uint32_t reset;       // source_resets
    uint32_t counter;     // the host clock's frame counter
};
static_assert(sizeof(taxi_source_gpu_record) == 24);

struct taxi_source_gpu_profile {
    std::vector<taxi_source_gpu_record> records; // the capacity, each with its queries generated
    uint32_t count;                              // records used
    uint8_t open;                                // a draw is bracketed
    taxi_source_gpu_timer timer;
};

// What the results of one record say, in ns of the GPU's clock.
struct taxi_source_gpu_span {
    uint64_t start_ns, end_ns;
};

// Generates the two queries of every record (records.size() of them).
// 0, or -1 on a GL error (or without the entry points).
int source_gpu_profile_generate(taxi_source_gpu_profile *profile);

// The bracket of one draw: open 1 before it takes the next record with the
// counters and its start timestamp, open 0 after it its end timestamp.
// "Source profile GPU capacity exceeded." when there are no queries to
// take (no query support, or every record used); null otherwise.
const char *source_gpu_profile_mark(taxi_source_gpu_profile *profile, const taxi_profile_counters &counters,
                                    int open);

// The results of the used records, after the final drain, into spans[0 ..
// count - 1]: null, or "Source profile GPU query not complete after final
// drain." (a result not yet available), "Source profile GPU timestamp order
// invalid." (an end before its start), "Source profile GPU output failed."
// (a GL error).
const char *source_gpu_profile_results(const taxi_source_gpu_profile *profile, taxi_source_gpu_span *spans);

// Deletes every record's queries and empties the profile.
void source_gpu_profile_release(taxi_source_gpu_profile *profile);
