/*
 * Turns the capture paths of the options into writers on the process exit list. Arming refuses
 * paths already taken, stores the rest in shared state, and registers the status check, then the
 * context writer, then the earned writers. atexit handlers take no arguments and run
 * last-registered first, so they find their data in that state and the status check comes last.
 * The caller must arm first and declare the set-up complete afterwards; until then the writers
 * registered here do nothing.
 */
#include "app/startup/capture_links.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/file.h"
#include "diag/capture/capture_file.h"
#include "diag/capture/capture_write.h"

namespace {

// Sticky: nothing sets it back to 0, so a later success cannot hide an earlier failure.
int write_failed = 0;
// Set once every rule of the set-up has held: a run refused by a later rule
// leaves no output behind, though its writers are on the exit list already.
bool setup_complete = false;

void note(int result)
{
    if (result != 0)
        write_failed = 1;
}

// One capture's exit write, once the set-up has held.
template <int (*write)(const taxi_earned_capture *, std::FILE *, const taxi_capture_io *)> void exit_write()
{
    if (setup_complete)
        note(write(&earned_capture, stderr, nullptr));
}

// atexit accepts only a plain function without arguments, so each writer is bound as a template
// argument.
constexpr void (*earned_common_write)() = exit_write<taxi_capture_common_write>;
constexpr void (*earned_traffic_write)() = exit_write<taxi_capture_traffic_write>;
constexpr void (*earned_decision_write)() = exit_write<taxi_capture_decision_write>;
constexpr void (*delivery_audit_write)() = exit_write<taxi_capture_audit_write>;
constexpr void (*earned_evaluation_write)() = exit_write<taxi_capture_evaluation_write>;
constexpr void (*earned_capture_write)() = exit_write<taxi_capture_forecast_write>;

// Registered before every writer of the exit list (the context capture's
// included), so it runs after all of them: a failed write turns the run's
// status into a failure. _Exit skips what is left of the list and the
// library's own flush, so the open streams are flushed here.
void capture_status()
{
    if (!write_failed)
        return;
    std::fflush(nullptr);
    std::_Exit(1);
}

const char *register_status()
{
    // Both arming steps ask for this registration, and the first fixes its place. A second entry,
    // added after some writers, would run before them, and its _Exit could cut them off.
    static bool registered = false;
    if (!registered) {
        if (std::atexit(capture_status) != 0)
            return "Common capture registration failed.";
        registered = true;
    }
    return nullptr;
}

// Anything at the path, readable or not.
bool exists(const char *path) { return path && taxi_capture_path_taken(path); }

// A null path means the output was not asked for.
struct output {
    const char *path;
    void (*writer)();
    const char *refused, *registration;
};

// Borrowed from the options, not copied: the string must stay valid until the exit list has run.
const char *context_path = nullptr;
taxi_context_run context_run{&source_context, nullptr, stderr};

// Loads the contract at `path` into the program's expectation.
const char *load_contract(const char *path)
{
    // Worked out: 20,000 x 128 x 31 is 79,360,000 characters, and one separator per number adds
    // 2,560,000, against a limit of 134,217,728.
    std::vector<uint8_t> text;
    // A full contract is some 20,000 rows of 128 numbers of up to 31
    // characters: well within 128 MiB.
    if (taxi_file_read_all(path, 0, size_t(128) << 20, &text) != 0)
        return "Context contract open failed.";
    const char *failure = "Context contract trailing data or read failure.";
    if (taxi_context_contract_read(reinterpret_cast<const char *>(text.data()), text.size(), &source_context_expected,
                                   &failure) != 0)
        return failure;
    // Set only after a successful read, since a non-null expectation also marks the contract as
    // loaded.
    context_run.expected = &source_context_expected;
    return nullptr;
}

const char *arm_context(const app_options *o)
{
    // Comes before the path test, so an expectation given without a capture is refused instead of
    // being passed over.
    if (const char *s = app_context_expect_load(o))
        return s;
    if (!o->source_context_path)
        return nullptr;
    if (exists(o->source_context_path))
        return "Context capture refuses existing output.";
    if (register_status() != nullptr)
        return "Context capture shutdown registration failed.";
    context_path = o->source_context_path;
    // Registered after the status check and before the earned writers, so at exit it runs between
    // them.
    if (std::atexit(source_context_write) != 0)
        return "Context capture shutdown registration failed.";
    return nullptr;
}

} // namespace

const char *app_context_expect_load(const app_options *o)
{
    if (!o || !o->source_context_expect_path || context_run.expected)
        return nullptr;
    if (!o->source_context_path || !o->source_timing_replay_path)
        return "Context expectation requires capture and clock replay.";
    return load_contract(o->source_context_expect_path);
}

const char *app_capture_status_register() { return register_status(); }

void app_capture_note(int result) { note(result); }

const taxi_context_run *app_context_run() { return &context_run; }

void source_context_write()
{
    if (context_path && setup_complete)
        taxi_context_write(&source_context, context_path, stderr, nullptr);
}

const char *app_context_shutdown()
{
    if (!context_path)
        return nullptr;
    const char *failure = nullptr;
    // A failure here skips only the direct write below; the writer on the exit list still runs
    // later.
    if (taxi_context_finish(&context_run, &failure) != 0)
        return failure;
    source_context_write();
    return source_context.written ? nullptr : "Context capture output failed.";
}

void source_earned_write()
{
    if (setup_complete)
        note(taxi_capture_earned_trace_write(&earned_capture, stderr, nullptr));
}

// One-way: no code here clears the flag, so call it only after the last rule that can refuse the
// run.
void app_capture_setup_complete() { setup_complete = true; }

int app_capture_setup_completed() { return setup_complete ? 1 : 0; }

// Before exit this covers only the results noted so far.
int app_capture_write_failed() { return write_failed; }

const char *app_capture_links_arm(const app_options *o)
{
    if (!o)
        return nullptr;
    if (const char *s = arm_context(o))
        return s;
    taxi_capture_paths &p = earned_capture.paths;
    p.common = o->earned_common_path;
    p.traffic = o->earned_traffic_capture_path;
    p.decision = o->earned_decision_path;
    p.audit = o->delivery_audit_path;
    p.evaluation = o->earned_evaluation_path;
    p.forecast = o->earned_capture_path;
    p.earned_trace = o->source_earned_requested ? o->source_earned_trace_path : nullptr;
    // Compared before narrowing: a value such as 256 would otherwise become 0.
    earned_capture.traffic_only = uint8_t(o->earned_selection_traffic_only != 0);
    // Table order is registration order, so at exit the earned trace is written first and the
    // common capture last of these seven.
    const output outputs[] = {
        {p.common, earned_common_write, "Common capture refuses existing output.",
         "Common capture registration failed."},
        {p.traffic, earned_traffic_write, "Traffic forecast capture refuses existing output.",
         "Traffic forecast capture registration failed."},
        {p.decision, earned_decision_write, "Decision trace refuses existing output.",
         "Decision trace registration failed."},
        {p.audit, delivery_audit_write, "Delivery audit refuses existing output.",
         "Delivery audit registration failed."},
        {p.evaluation, earned_evaluation_write, "Evaluation refuses existing output.",
         "Evaluation registration failed."},
        {p.forecast, earned_capture_write, "Forecast capture refuses existing output.",
         "Forecast capture registration failed."},
        {p.earned_trace, source_earned_write, "Earned diagnostic shutdown registration failed.",
         "Earned diagnostic shutdown registration failed."},
    };
    bool any = false;
    // A full pass of checks precedes any registration below: if the seventh path is taken, none of
    // the first six writers is on the list.
    for (const output &out : outputs) {
        if (!out.path)
            continue;
        if (exists(out.path))
            return out.refused;
        any = true;
    }
    if (!any)
        return nullptr;
    if (const char *s = register_status())
        return s;
    // A failure midway leaves earlier writers registered, but they stay silent while the set-up is
    // incomplete.
    for (const output &out : outputs)
        if (out.path && std::atexit(out.writer) != 0)
            return out.registration;
    return nullptr;
}
