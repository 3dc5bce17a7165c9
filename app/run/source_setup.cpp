/*
 * Opens and closes the timing records of a profiled run, and preloads the pause titles between the
 * two. app_source_setup is reached through the link that app_source_setup_install sets, and it
 * prepares the profile first so that the preload can be recorded in it. Each sample is a
 * source_profile_begin, the measured work and a source_profile_end into the global source_profile.
 * app_source_profile_close belongs after the last timed draw and needs the GL context still
 * current, since it waits for the GPU, writes the files and then resets both globals.
 */
#include "app/run/source_setup.h"

#include <GL/gl.h>
#include <cstdint>
#include <cstdio>
#include <new>

#include "diag/observe/source_profile_files.h"
#include "gpu/frame_compose.h"
#include "gpu/gl_entry.h"
#include "gpu/pause_overlay.h"

taxi_source_profile source_profile;
taxi_source_gpu_profile source_gpu_profile;

namespace {

int64_t now(const app_run *run) { return run->platform->clock.counter(run->platform->clock.self); }

// Set-up happens outside the frame loop, so its samples begin and end with zero counters.
taxi_profile_counters quiet_counters() { return taxi_profile_counters{}; }

template <typename T> bool look_up(const taxi_platform_gl_ops *gl, const char *name, T *out)
{
    void *entry = taxi_platform_gl_lookup(gl, name);
    // Nothing is written to *out for a missing entry, so the caller must not use the pointer after
    // a false.
    if (taxi_gpu_entry_missing(entry))
        return false;
    *out = reinterpret_cast<T>(entry);
    return true;
}

const char *profile_setup(app_run *run)
{
    taxi_source_profile &p = source_profile;
    if (p.initialized)
        return "Source profile initialized twice.";
    const int64_t start = now(run);
    // The sample opens before the allocations and the entry look-ups, so the set-up's own cost is
    // counted in its stage.
    const taxi_profile_sample sample = source_profile_begin(SOURCE_PROFILE_STAGE_SETUP, start, quiet_counters());
    const int64_t frequency = run->platform->clock.frequency(run->platform->clock.self);
    try {
        // Space for the detailed records is taken now, so that adding them during frames need not
        // allocate until the maximum is reached.
        p.detailed.reserve(SOURCE_PROFILE_DETAILED_MAX);
        source_gpu_profile.records.assign(SOURCE_PROFILE_GPU_RECORDS, taxi_source_gpu_record{});
    } catch (const std::bad_alloc &) {
        return "Source profile allocation/clock setup failed.";
    }
    if (frequency < 1)
        return "Source profile allocation/clock setup failed.";
    p.frequency = frequency;
    const taxi_platform_gl_ops *gl = &run->platform->gl;
    taxi_source_gpu_timer &t = source_gpu_profile.timer;
    if (!look_up(gl, "glGenQueries", &t.gen_queries) || !look_up(gl, "glDeleteQueries", &t.delete_queries) ||
        !look_up(gl, "glQueryCounter", &t.query_counter) || !look_up(gl, "glGetQueryObjectui64v", &t.query_u64) ||
        !look_up(gl, "glGetQueryObjectiv", &t.query_i))
        return "Source profile GPU timer API unavailable.";
    // The wrapper gives glGetError the plain signature of the field, since GL's own return type
    // and calling convention can differ from it by platform.
    t.get_error = []() -> uint32_t { return glGetError(); };
    if (source_gpu_profile_generate(&source_gpu_profile) != 0)
        return "Source profile GPU query allocation failed.";
    // Set only when everything above has succeeded. The pause preload and the close both read it,
    // so a failed set-up never counts as a usable profile.
    p.initialized = 1;
    return source_profile_end(&p, sample, now(run), quiet_counters());
}

// The pause titles, loaded before the elapsed clock starts and with the GL
// state the frames rely on kept as it was.
const char *pause_preload(app_run *run)
{
    const bool profiled = source_profile.initialized != 0;
    // Opened whether or not a profile runs. Without one the sample is simply dropped, as the end
    // call below is skipped.
    const taxi_profile_sample sample =
        source_profile_begin(SOURCE_PROFILE_STAGE_PRESENTATION_RESOURCES, now(run), quiet_counters());
    // The overlay's view as the frames fill it: the art's folder and files.
    taxi_pause_view &view = pause_overlay.view;
    view.executable_path = frame_compose.executable_path;
    view.files = frame_compose.files;
    view.scenery = frame_compose.textures.scenery;
    // The PASS line below claims that the titles came back from the GPU as
    // they went up: whenever it is printed, the upload is read back.
    const bool reported = run->options->source_frame_lifecycle_smoke || profiled;
    if (reported)
        view.verify_upload = 1;
    // The matching pop comes before the failure is examined, so the attribute stack is balanced on
    // both paths.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const char *failure = pause_title_load(&pause_overlay);
    glPopAttrib();
    if (failure)
        return failure;
    if (profiled)
        if (const char *s = source_profile_end(&source_profile, sample, now(run), quiet_counters()))
            return s;
    if (reported) {
        std::printf("PASS SOURCE PAUSE PRELOAD:9 original32x32 title frames match uploadedRGBA bytes; loaded before "
                    "elapsed source clock, raw text retained.\n");
        std::fflush(stdout);
    }
    return nullptr;
}

} // namespace

const char *app_source_setup(app_run *run)
{
    const app_options &o = *run->options;
    if (o.source_frame_profile_path)
        if (const char *s = profile_setup(run))
            return s;
    if (o.source_frame_requested)
        if (const char *s = pause_preload(run))
            return s;
    return nullptr;
}

void app_source_profile_report(std::FILE *out, const app_options &o, int32_t width, int32_t height,
                               const taxi_source_profile &p, uint32_t timed)
{
    // Sums the calls of every stage, including those kept only as totals: counts of 2, 0 and 5
    // give 7.
    unsigned long long observed = 0;
    for (const taxi_profile_aggregate &a : p.stages)
        observed += a.count;
    std::fprintf(out,
                 "SOURCE PROFILE CONDITIONS: host_trace%d input_trace%d lifecycle%d passengers%d traffic%d "
                 "target%dx%d observed%llu; quiet calls aggregate exact counts/sum/min/max, details retain active "
                 "work and quiet outliers>=0.5ms.\n",
                 o.traces[TRACE_host_time_trace].file ? 1 : 0, o.traces[TRACE_input_time_trace].file ? 1 : 0,
                 o.source_frame_lifecycle_smoke ? 1 : 0, o.passenger_diagnostic ? 1 : 0, o.traffic_preview ? 1 : 0,
                 width, height, observed);
    std::fprintf(out,
                 "SOURCE PROFILE: CPU%u GPU%u frequency%lld; buffered RAM records, no per-frame GPU result waits; "
                 "inclusive CPU stages and GPU timeline spans, not busy utilization or scanout proof.\n",
                 static_cast<uint32_t>(p.detailed.size()), timed, static_cast<long long>(p.frequency));
    std::fflush(out);
}

const char *app_source_profile_close(const app_run *run, uint64_t gpu_draws, const taxi_profile_counters &counters)
{
    const app_options &o = *run->options;
    if (!o.source_frame_profile_path)
        return nullptr;
    taxi_source_profile &p = source_profile;
    taxi_source_gpu_profile &g = source_gpu_profile;
    // Each published draw must have exactly one GPU record, so 100 draws with 99 records end here,
    // before any file is written. A run without a single record fails too.
    if (!p.initialized || g.count == 0 || g.count != gpu_draws)
        return "Source profile incomplete frame coverage.";
    const taxi_profile_sample drain = source_profile_begin(SOURCE_PROFILE_STAGE_FINAL_GPU_DRAIN, now(run), counters);
    // glFinish returns when all earlier GL commands are complete, so the sample's length is the
    // remaining GPU wait, and the timer queries have their results by the time the files are
    // written.
    glFinish();
    if (const char *s = source_profile_end(&p, drain, now(run), counters))
        return s;
    if (const char *s = source_profile_files_write(o.source_frame_profile_path, &p, &g, nullptr))
        return s;
    // Copied out because the report comes after the GPU profile's release.
    const uint32_t timed = g.count;
    source_gpu_profile_release(&g);
    app_source_profile_report(stdout, o, run->startup->target_width, run->startup->target_height, p, timed);
    // Swapping with an empty vector gives the memory back, which clear() would not promise. It has
    // to follow the report, which prints the number of detailed records.
    std::vector<taxi_profile_detail>().swap(p.detailed);
    p = taxi_source_profile{};
    g = taxi_source_gpu_profile{};
    return nullptr;
}

void app_source_setup_install() { run_links.source_profile = app_source_setup; }
