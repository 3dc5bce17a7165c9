/*
 * Turns the counters of a run into one closing report line, or into the sentence saying which kind
 * of coverage is missing. The entry point picks one of four report functions, and each works out
 * its conditions before it prints. Small predicates hold the rules they share: equal event
 * counters, no resets, a finished exit. A partial run skips the judgement but still prints its
 * line. The facts are only read, and no state is kept between calls.
 */
#include "app/run/parent_report.h"

namespace {

using ull = unsigned long long;

// One owner ran the clock and the audio: every frame event made one audio
// frame, ran the callback and was acknowledged.
bool one_owner(const app_parent_facts &f)
{
    // With 600 audio ticks, events and callbacks but 599 acknowledged, the chain fails. Four zeros
    // pass, so proof that the run did anything must come from a report's other conditions.
    return f.audio_ticks == f.events && f.events == f.callbacks && f.callbacks == f.acknowledged;
}

// A single drive reset or a single frame host initialisation is enough to fail.
bool no_reset(const app_parent_facts &f) { return f.legacy_resets == 0 && f.source_inits == 0; }

// The game left as the exit flows end it: no reset, no pause, the exit done.
bool retained(const app_parent_facts &f)
{
    // The completion must be the exact site, so a zero fails too. The results and re-entry reports
    // use this whole check; the other two take only its smaller parts.
    return no_reset(f) && !f.paused && f.completion == APP_PARENT_COMPLETION_SITE && one_owner(f);
}

// The earned run must still be in its first drive: one entry, one restart, no return, both exit
// bytes zero and at least 1 left on the main clock.
const char *earned(const app_parent_facts &f, std::FILE *out)
{
    const bool incomplete = !f.fare_completed || f.phase != 2 || f.entries != 1 || f.returns != 0 ||
                            f.restarts != 1 || !no_reset(f) || f.route_probe || f.retry_smoke ||
                            f.exit_bytes[0] != 0 || f.exit_bytes[1] != 0 || f.main_clock < 1 || !one_owner(f);
    if (!f.partial && incomplete)
        return "Current native earned pickup/delivery input coverage incomplete.";
    // The casts match the format on platforms where the fixed-width types differ from long and
    // long long. Cents are padded to two digits, so 5 dollars and 7 cents print as 5.07.
    std::fprintf(out,
                 "NATIVE EARNED REPORT: entries%u roots%u samples%u readonly%u pickup%u trip%u completed%u "
                 "cash%ld.%02ld initialclock%ld remaining%ld selected%d destination%d route%u points%u counter%u "
                 "audio%llu commits%llu sourceinits%llu legacyresets%u; normal sampled XInput, actual native "
                 "settlement, original clock unchanged.\n",
                 f.entries, f.roots, f.samples, f.readonly, f.pickup, f.trip, f.completed, long(f.dollars),
                 long(f.cents), long(f.initial_clock), long(f.main_clock), f.selected, f.destination, f.route,
                 f.points, f.counter, ull(f.audio_ticks), ull(f.commits), ull(f.source_inits), f.legacy_resets);
    // Flushed here at once; the other reports leave their line to the stream's buffer.
    std::fflush(out);
    return nullptr;
}

const char *results(const app_parent_facts &f, std::FILE *out)
{
    // Both flags are reduced to true or false before comparing: a persistence request must be
    // there exactly when the register smoke ran. This is tested first so that it gets its own
    // sentence.
    const bool rejected = !f.commit_accepted || (f.persist_requested != 0) != (f.register_smoke != 0);
    if (!f.partial && rejected)
        return "Native profile result was rejected or persistence request incorrect.";
    // Four child screens are expected, and a fifth when the credits were asked for.
    const uint32_t expected = f.credits_smoke ? 5 : 4;
    // Without the name fixture the name entry must have been skipped exactly once, with it not at
    // all.
    const uint32_t skips = f.name_fixture ? 0 : 1;
    // One return between two entries, with a restart for each entry.
    const bool incomplete = f.children != expected || f.name_skips != skips || f.phase != 2 || f.entries != 2 ||
                            f.returns != 1 || f.restarts != 2 || !retained(f);
    if (!f.partial && incomplete)
        return "Native live results/reentry coverage incomplete.";
    std::fprintf(out,
                 "NATIVE RESULTS REPORT: entries%u returns%u children%u/%u nameskips%u credits%u resources%u roots%u "
                 "counter%u events%llu audio%llu commits%llu originalclock%u natural%d legacyresets%u "
                 "sourceinits%llu; real child completions, existing native UI/backend adaptation.\n",
                 f.entries, f.returns, f.children, expected, f.name_skips, f.credits_runs, f.resources, f.roots,
                 f.counter, ull(f.events), ull(f.audio_ticks), ull(f.commits), f.original_clock, f.natural,
                 f.legacy_resets, ull(f.source_inits));
    return nullptr;
}

const char *reentry(const app_parent_facts &f, std::FILE *out)
{
    // One more round than the results report: three entries, two returns, three restarts. Credits
    // are compared as yes or no, so several credits runs pass when they were asked for.
    const bool incomplete = f.entries != 3 || f.returns != 2 || (f.credits_runs != 0) != (f.credits_smoke != 0) ||
                            f.restarts != 3 || !retained(f);
    if (!f.partial && incomplete)
        return "Native Quit/reentry coverage or retained-owner invariant failed.";
    std::fprintf(out,
                 "NATIVE REENTRY REPORT: entries%u returns%u credits%u resources%u roots%u city%u driver%u counter%u "
                 "events%llu audio%llu commits%llu stops%u resumed%u legacyresets%u sourceinits%llu; original child "
                 "contracts, native UI/renderer adaptation retained.\n",
                 f.entries, f.returns, f.credits_runs, f.resources, f.roots, f.city, f.driver, f.counter,
                 ull(f.events), ull(f.audio_ticks), ull(f.commits), f.stops, f.resumed, f.legacy_resets,
                 ull(f.source_inits));
    return nullptr;
}

const char *plain(const app_parent_facts &f, std::FILE *out)
{
    // Driving past the frames the entry's loading took.
    const bool past_entry = f.counter > f.ready_counter && f.ready_counter >= f.entry_counter;
    // For past_entry, counters of 100 at entry, 160 at ready and 161 now pass, while 160 now
    // fails. Unlike the other reports, one entry goes with two restarts here, and the Retry check
    // must be done as well.
    const bool incomplete = f.phase != 2 || f.entries != 1 || f.menu_frames < 1 || !no_reset(f) || !f.retry_done ||
                            f.restarts != 2 || f.commits < 100 || !f.chosen || !past_entry || !one_owner(f);
    // Judged only when the parent smoke was asked for; otherwise the line is printed whatever the
    // counters say.
    if (f.parent_smoke && !f.partial && incomplete)
        return "Native menu parent smoke incomplete or clock/audio ownership duplicated.";
    std::fprintf(out,
                 "NATIVE PARENT REPORT: entries%u menu%llu city%u driver%u counter%u/%u/%u events%llu audio%llu "
                 "commits%llu roots%u resumed%u legacyresets%u sourceinits%llu; native UI pacing/backend "
                 "adaptation, full original menus/camera unqualified.\n",
                 f.entries, ull(f.menu_frames), f.city, f.driver, f.entry_counter, f.ready_counter, f.counter,
                 ull(f.events), ull(f.audio_ticks), ull(f.commits), f.roots, f.resumed, f.legacy_resets,
                 ull(f.source_inits));
    return nullptr;
}

} // namespace

// A null `out` becomes standard output before a report uses it, and an unknown report number falls
// to the plain report.
const char *app_parent_report(const app_parent_facts &f, std::FILE *out)
{
    if (!out)
        out = stdout;
    switch (f.report) {
    case APP_PARENT_REPORT_EARNED:
        return earned(f, out);
    case APP_PARENT_REPORT_RESULTS:
        return results(f, out);
    case APP_PARENT_REPORT_REENTRY:
        return reentry(f, out);
    default:
        return plain(f, out);
    }
}
