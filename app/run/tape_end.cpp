/*
 * Turns the end of a replayed clock tape into an end of the run with a verdict. The main loop's
 * step first asks the timing source whether the replay is consumed; only then does it gather the
 * run's facts into a small state record. The check judges that record alone, reading no globals,
 * so its result depends on nothing but the four flags.
 */
#include "app/run/tape_end.h"

#include "app/run/source_path.h"
#include "app/startup/capture_links.h"
#include "diag/tape/source_timing.h"

namespace {

// The expected context consumed to its row count, with no row open.
bool context_consumed()
{
    // Without a context run, a capture or an expected contract the answer is false, which makes an
    // incomplete replay fail.
    const taxi_context_run *c = app_context_run();
    return c && c->capture && c->expected && !c->capture->row_open &&
           c->capture->rows_done == c->expected->row_count;
}

} // namespace

const char *app_tape_end_check(const app_tape_end_state *s, std::FILE *out)
{
    if (!s)
        return "Clock tape ended before native diagnostic completion.";
    if (!s->incomplete)
        return s->endpoint ? nullptr : "Clock tape ended before native diagnostic completion.";
    if (s->fare_completed)
        return "Expected incomplete earned replay completed a fare.";
    if (!s->context_consumed)
        return "Incomplete replay did not consume expected context.";
    out = out ? out : stdout;
    std::fprintf(out, "CLOCK TAPE: incomplete earned endpoint reproduced; native earned checks still apply.\n");
    std::fflush(out);
    return nullptr;
}

const char *app_tape_end(const app_run *run, int *ended)
{
    *ended = source_timing_replay_consumed(&source_timing);
    // Null here means the run goes on; the caller tells it from a passed check by *ended.
    if (!*ended)
        return nullptr;
    app_tape_end_state s{};
    s.incomplete = run && run->options->source_timing_incomplete_replay ? 1 : 0;
    s.endpoint = static_cast<uint8_t>(app_source_path_endpoint_reached());
    s.fare_completed = static_cast<uint8_t>(app_source_path_fare_completed());
    s.context_consumed = context_consumed() ? 1 : 0;
    return app_tape_end_check(&s, nullptr);
}
