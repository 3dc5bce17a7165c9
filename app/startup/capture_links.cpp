#include "app/startup/capture_links.h"

#include <cstdio>
#include <cstdlib>

#include "diag/capture/capture_write.h"

namespace {

int write_failed = 0;

void note(int result)
{
    if (result != 0)
        write_failed = 1;
}

void earned_common_write() { note(taxi_capture_common_write(&earned_capture, stderr, nullptr)); }
void earned_traffic_write() { note(taxi_capture_traffic_write(&earned_capture, stderr, nullptr)); }
void earned_decision_write() { note(taxi_capture_decision_write(&earned_capture, stderr, nullptr)); }
void delivery_audit_write() { note(taxi_capture_audit_write(&earned_capture, stderr, nullptr)); }
void earned_evaluation_write() { note(taxi_capture_evaluation_write(&earned_capture, stderr, nullptr)); }
void earned_capture_write() { note(taxi_capture_forecast_write(&earned_capture, stderr, nullptr)); }

// Registered before the writers, so it runs after all of them: a failed
// write turns the run's status into a failure.
void capture_status()
{
    if (!write_failed)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

bool exists(const char *path)
{
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (f)
        std::fclose(f);
    return f != nullptr;
}

struct output {
    const char *path;
    void (*writer)();
    const char *refused, *registration;
};

} // namespace

void source_earned_write() { note(taxi_capture_earned_trace_write(&earned_capture, stderr, nullptr)); }

int app_capture_write_failed() { return write_failed; }

const char *app_capture_links_arm(const app_options *o)
{
    if (!o)
        return nullptr;
    taxi_capture_paths &p = earned_capture.paths;
    p.common = o->earned_common_path;
    p.traffic = o->earned_traffic_capture_path;
    p.decision = o->earned_decision_path;
    p.audit = o->delivery_audit_path;
    p.evaluation = o->earned_evaluation_path;
    p.forecast = o->earned_capture_path;
    p.earned_trace = o->source_earned_requested ? o->source_earned_trace_path : nullptr;
    earned_capture.traffic_only = uint8_t(o->earned_selection_traffic_only != 0);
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
    for (const output &out : outputs) {
        if (!out.path)
            continue;
        if (exists(out.path))
            return out.refused;
        any = true;
    }
    if (!any)
        return nullptr;
    static bool status_registered = false;
    if (!status_registered) {
        if (std::atexit(capture_status) != 0)
            return "Common capture registration failed.";
        status_registered = true;
    }
    for (const output &out : outputs)
        if (out.path && std::atexit(out.writer) != 0)
            return out.registration;
    return nullptr;
}
