/*
 * Times draws on the GPU by placing a timestamp query before and after each one. Generation gives
 * every record its two queries, marking uses the records in order, and the results are read into
 * spans before release deletes the queries. `count` is the index of the record being bracketed and
 * moves on only when the bracket closes, so the results skip a draw still open.
 */
#include "diag/observe/source_gpu_profile.h"

namespace {

const char capacity_exceeded[] = "Source profile GPU capacity exceeded.";

// Clears any error left by earlier GL work; 0 once clear.
int clear_errors(const taxi_source_gpu_timer &t)
{
    if (!t.get_error)
        return 0;
    // GL can hold more than one error, and each read takes one off. The bound ends the loop when
    // the reads never reach 0.
    for (int i = 0; i < 64; ++i)
        if (t.get_error() == 0)
            return 0;
    return -1;
}

bool gl_failed(const taxi_source_gpu_timer &t) { return t.get_error && t.get_error() != 0; }

} // namespace

int source_gpu_profile_generate(taxi_source_gpu_profile *p)
{
    if (!p || !p->timer.gen_queries || clear_errors(p->timer) != 0)
        return -1;
    for (taxi_source_gpu_record &r : p->records)
        p->timer.gen_queries(2, r.queries);
    return gl_failed(p->timer) ? -1 : 0;
}

const char *source_gpu_profile_mark(taxi_source_gpu_profile *p, const taxi_profile_counters &counters, int open)
{
    if (!p || !p->timer.query_counter)
        return capacity_exceeded;
    if (open) {
        // A second open inside a bracket is refused like a full buffer, since it would overwrite
        // the first start.
        if (p->open || p->count >= p->records.size())
            return capacity_exceeded;
        taxi_source_gpu_record &r = p->records[p->count];
        r.publication = counters.commits;
        r.reset = counters.resets;
        r.counter = counters.frame_counter;
        p->timer.query_counter(r.queries[0], SOURCE_GPU_TIMESTAMP);
        p->open = 1;
        return nullptr;
    }
    // An end without a start is ignored and uses no record.
    if (!p->open)
        return nullptr;
    p->timer.query_counter(p->records[p->count].queries[1], SOURCE_GPU_TIMESTAMP);
    p->open = 0;
    p->count += 1;
    return nullptr;
}

const char *source_gpu_profile_results(const taxi_source_gpu_profile *p, taxi_source_gpu_span *spans)
{
    // An empty profile may pass null spans.
    if (!p || p->count > p->records.size() || (p->count && (!spans || !p->timer.query_i || !p->timer.query_u64)))
        return "Source profile GPU output failed.";
    if (clear_errors(p->timer) != 0)
        return "Source profile GPU output failed.";
    for (uint32_t i = 0; i < p->count; ++i) {
        uint64_t at[2] = {};
        for (int q = 0; q < 2; ++q) {
            int32_t available = 0;
            p->timer.query_i(p->records[i].queries[q], SOURCE_GPU_QUERY_AVAILABLE, &available);
            if (!available)
                return "Source profile GPU query not complete after final drain.";
            p->timer.query_u64(p->records[i].queries[q], SOURCE_GPU_QUERY_RESULT, &at[q]);
        }
        // Equal timestamps are accepted as a span of zero.
        if (at[1] < at[0])
            return "Source profile GPU timestamp order invalid.";
        spans[i] = {at[0], at[1]};
    }
    return gl_failed(p->timer) ? "Source profile GPU output failed." : nullptr;
}

void source_gpu_profile_release(taxi_source_gpu_profile *p)
{
    if (!p)
        return;
    if (p->timer.delete_queries)
        for (const taxi_source_gpu_record &r : p->records)
            p->timer.delete_queries(2, r.queries);
    // The swap frees the storage, which clear() would keep. With no records left, a later open
    // reports the capacity sentence.
    std::vector<taxi_source_gpu_record>().swap(p->records);
    p->count = 0;
    p->open = 0;
}
