/*
 * Connects start-up to the display settings, the scene mesh and the render target by putting small
 * adapters and other modules' functions into the startup_links table. The adapters keep no state
 * of their own: they work on the shared pc_display_settings, scene_mesh and render_target.
 * Start-up takes the defaults first, may then override the scenery byte, and later reads the
 * target's size and creates the target from the same record.
 */
#include "app/startup/links.h"

#include "app/fixtures/drive_fixtures.h"
#include "app/run/reference_drive.h"
#include "app/run/source_checks.h"
#include "app/run/source_setup.h"
#include "app/run/live_frame.h"
#include "app/run/run.h"
#include "app/run/source_path.h"

#include "app/startup/drive_links.h"
#include "app/title_links.h"

#include "app/startup/startup.h"
#include "diag/viewer/startup_viewer.h"
#include "frontend/menus/pc_display_settings.h"
#include "gpu/gl_entry.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"

namespace {

int display_defaults(uint32_t *frame_rate)
{
    taxi_pc_display_settings_defaults(&pc_display_settings);
    return taxi_pc_display_settings_frame_rate(&pc_display_settings, frame_rate);
}

void display_scenery(uint8_t scenery) { pc_display_settings.scenery = scenery; }

int display_dimensions(int32_t *width, int32_t *height)
{
    // Locals receive the size, so a failure leaves the caller's width and height as they were.
    uint32_t w = 0, h = 0;
    if (taxi_pc_display_settings_dimensions(&pc_display_settings, &w, &h) != 0)
        return -1;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return 0;
}

void free_scene() { taxi_scene_mesh_free(&scene_mesh); }



// The scenery byte is read at creation, so display_scenery has to run earlier to affect this
// target. Null means success; start-up reports a returned sentence.
const char *target_create(const taxi_platform_gl_ops *gl, int32_t width, int32_t height)
{
    // The GPU modules fetch their later entry points through the run's GL.
    taxi_gpu_set_gl(gl);
    return taxi_render_target_create(&render_target, gl, width, height, pc_display_settings.scenery);
}

void target_bind() { taxi_render_target_rebind(&render_target); }

const char *target_present(int32_t window_width, int32_t window_height)
{
    return taxi_render_target_present(&render_target, window_width, window_height);
}

void target_release() { taxi_render_target_release(&render_target); }

} // namespace

// Has to run before app_main, which calls display_defaults through the table at its very start and
// skips it when null.
void app_startup_links_install()
{
    startup_links.startup_screens_viewer = taxi_startup_screens_viewer;
    startup_links.intro_viewer = taxi_startup_intro_viewer;
    startup_links.display_defaults = display_defaults;
    startup_links.display_scenery = display_scenery;
    startup_links.display_dimensions = display_dimensions;
    startup_links.load_scene = load_scene;
    app_drive_links_install();
    app_attract_links_install();
    app_drive_fixtures_install();
    app_reference_links_install();
    app_source_setup_install();
    app_source_checks_install();
    run_links.parent_boot = app_source_path_boot;
    startup_links.free_scene = free_scene;
    // Called at the end of the loads, which may be on the loader thread; release calls the drop
    // before it frees the drive.
    startup_links.drive_art_read_ahead = app_frame_read_ahead;
    startup_links.drive_art_read_ahead_drop = app_frame_read_ahead_drop;
    startup_links.target_create = target_create;
    startup_links.target_bind = target_bind;
    startup_links.target_present = target_present;
    startup_links.target_release = target_release;
}
