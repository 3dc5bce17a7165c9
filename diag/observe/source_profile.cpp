/*
 * Measures the stages of the frame loop on the CPU. Beginning a sample only packs the clock and
 * counters into a value the caller holds; ending it updates the stage's aggregate first and then
 * decides whether a detailed record is worth keeping. A full detail list therefore never costs an
 * aggregate its sample.
 */
#include "diag/observe/source_profile.h"

#include <new>

// The order is the stage numbering: entries 3, 8 and 11 must stay in step with the named stage
// constants.
const char *const source_profile_names[SOURCE_PROFILE_STAGES] = {
    "profile_setup", "presentation_resources", "initialize",   "iteration_total",
    "prepare_total", "simulation",             "projection",   "graphics_prepare",
    "source_event_delivery", "wait_begin",     "publication",  "empty_poll",
    "render_total",  "snapshot_before",        "draw_submit",  "obj_submit",
    "purity_check",  "host_trace_io",          "blit_submit",  "swap",
    "final_gpu_drain",
};

taxi_profile_sample source_profile_begin(uint32_t stage, int64_t now, const taxi_profile_counters &counters)
{
    return taxi_profile_sample{now, counters, stage};
}

const char *source_profile_end(taxi_source_profile *profile, const taxi_profile_sample &sample, int64_t now,
                               const taxi_profile_counters &counters)
{
    if (!profile || !profile->initialized || sample.stage >= SOURCE_PROFILE_STAGES)
        return "Source profile CPU recording before initialization.";
    if (now < sample.start)
        return "Source profile CPU clock moved backwards.";
    // Unsigned subtraction keeps the difference defined even where a signed one would overflow.
    const uint64_t elapsed = static_cast<uint64_t>(now) - static_cast<uint64_t>(sample.start);
    taxi_profile_aggregate &a = profile->stages[sample.stage];
    a.count += 1;
    a.total += elapsed;
    // The first sample sets the minimum; a zeroed field would otherwise stay at 0.
    if (a.count == 1 || elapsed < a.minimum)
        a.minimum = elapsed;
    if (elapsed > a.maximum)
        a.maximum = elapsed;
    const taxi_profile_counters &s = sample.at_start;
    const bool same_frame = counters.frame_counter == s.frame_counter;
    // Stages other than the three below stay eventful, so even their short samples are kept.
    bool uneventful = false;
    if (sample.stage == SOURCE_PROFILE_ITERATION_TOTAL)
        uneventful = same_frame && counters.commits == s.commits && counters.prepares == s.prepares &&
                     counters.resets == s.resets;
    else if (sample.stage == SOURCE_PROFILE_EMPTY_POLL)
        uneventful = true;
    else if (sample.stage == SOURCE_PROFILE_EVENT_DELIVERY)
        uneventful = same_frame;
    // At 10,000,000 ticks per second the limit is 5,000 ticks: 4,999 is short, 5,000 is not.
    // Without a positive frequency no sample counts as short.
    const bool short_sample = profile->frequency > 0 && elapsed < static_cast<uint64_t>(profile->frequency) / 2000;
    if (short_sample && uneventful)
        return nullptr;
    if (profile->detailed.size() >= SOURCE_PROFILE_DETAILED_MAX)
        return "Source profile detailed CPU capacity exceeded; aggregate counts preserved, run incomplete.";
    try {
        profile->detailed.push_back(
            taxi_profile_detail{sample.start, s, sample.stage, now, counters.frame_counter});
    } catch (const std::bad_alloc &) {
        return "Source profile detailed CPU capacity exceeded; aggregate counts preserved, run incomplete.";
    }
    // Counted only after the push, so it equals the records really kept.
    a.detailed += 1;
    return nullptr;
}
