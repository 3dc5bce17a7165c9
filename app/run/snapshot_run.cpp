/*
 * Draws a still frame off screen, lets the checks read it, writes it to disk and then times a
 * series of further draws. The size comes once from app_run_frame_size and is handed to the draws,
 * the pixel checks and the file write, so they agree on it. A step returns null or a sentence, and
 * the first sentence ends the run, so the order of steps decides which failure is reported. The
 * timing loop turns the camera and therefore comes after the file is written.
 */
#include "app/run/snapshot_run.h"

#include <GL/gl.h>
#include <cstdio>

#include "app/fixtures/pause_checks.h"
#include "app/fixtures/pixel_checks.h"
#include "app/run/live_frame.h"
#include "app/run/snapshot_checks.h"
#include "app/viewer_camera.h"
#include "gpu/gl_entry.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "rules/fares/tip_reward.h"

namespace {

typedef void (*gl_void_fn)(void);
typedef GLenum (*gl_error_fn)(void);

} // namespace

void app_run_frame_size(const app_run *run, int32_t *w, int32_t *h)
{
    *w = run->startup->client_width;
    *h = run->startup->client_height;
    if (app_frame_uses_target(run)) {
        *w = run->startup->target_width;
        *h = run->startup->target_height;
    }
}

const char *app_snapshot_run(app_run *run)
{
    const taxi_platform *p = run->platform;
    // Both entries are looked up by name at run time, so they are tested before the first call
    // through them.
    auto finish = reinterpret_cast<gl_void_fn>(taxi_platform_gl_lookup(&p->gl, "glFinish"));
    auto get_error = reinterpret_cast<gl_error_fn>(taxi_platform_gl_lookup(&p->gl, "glGetError"));
    if (!finish || !get_error)
        return "OpenGL render test failed.";
    int32_t w = 0, h = 0;
    app_run_frame_size(run, &w, &h);
    if (const char *s = app_snapshot_opening_checks(run, w, h))
        return s;
    if (run_links.snapshot_checks)
        if (const char *s = run_links.snapshot_checks(run))
            return s;
    if (const char *s = app_snapshot_pause_checks(run))
        return s;
    // The snapshot frame, then (after the checks that read it) the frame
    // that the BMP holds, drawn again into the bound target.
    if (const char *s = app_frame_draw(run, w, h, 1.0))
        return s;
    if (const char *s = app_snapshot_pixel_checks(run, w, h))
        return s;
    if (const char *s = app_frame_draw(run, w, h, 1.0))
        return s;
    // Waits until the GPU has completed the draw before the target is read into the file.
    finish();
    if (const char *s = taxi_render_target_snapshot(&render_target, &p->files, run->options->snapshot_path, w, h))
        return s;

    // Throughput: 120 complete draws, each finished.
    const int64_t before = p->clock.counter(p->clock.self);
    for (int i = 0; i < 120; ++i) {
        // Turns the view a little before each draw, 6.0 in total over the 120 draws; the yaw is
        // not put back afterwards.
        viewer_camera.yaw += 0.05f;
        if (const char *s = app_frame_draw(run, w, h, 1.0))
            return s;
        // Without this wait the clock would time the issuing of commands, not completed draws.
        finish();
    }
    const int64_t after = p->clock.counter(p->clock.self);
    // OpenGL holds an error until it is read, so one read here also catches an error raised
    // earlier in the loop.
    if (get_error() != GL_NO_ERROR)
        return "OpenGL render test failed.";

    if (run->drive) {
        const taxi_drive_session &d = *run->drive;
        std::printf("NORMAL MOVEMENT GATES: %u held updates, %u boarding/%u delivery-delay; taxi position unchanged "
                    "each held gear-only update, existing effect pool continues; full original frame equivalence "
                    "unverified.\n",
                    static_cast<uint32_t>(d.gate_holds), static_cast<uint32_t>(d.gate_boarding_holds),
                    static_cast<uint32_t>(d.gate_delivery_holds));
    } else {
        std::printf("NORMAL MOVEMENT GATES: 0 held updates, 0 boarding/0 delivery-delay; taxi position unchanged each "
                    "held gear-only update, existing effect pool continues; full original frame equivalence "
                    "unverified.\n");
    }
    taxi_reward_stats reward{};
    taxi_reward_session_stats(&reward);
    std::printf("REWARD COVERAGE: %u updates, %u requests, %u created tips, %u expirations, %u active updates; native "
                "observations, original full-frame equivalence unverified.\n",
                reward.updates, reward.requests, reward.opened, reward.paid, reward.active_updates);
    const int64_t frequency = p->clock.frequency(p->clock.self);
    // With a frequency of 10000000 and a difference of 20000000 the draws took 2 seconds, giving
    // 60.0. A counter that did not advance gives 0 instead of a division by zero.
    const double fps = after > before ? 120.0 * static_cast<double>(frequency) / static_cast<double>(after - before) : 0;
    std::printf("PASS: %u vertices, %u polygons; %dx%d native render; 120-frame offscreen throughput %.1f fps (not "
                "gameplay or display pacing).\n",
                scene_mesh.vertex_count, scene_mesh.face_count, w, h, fps);
    std::fflush(stdout);
    return nullptr;
}
