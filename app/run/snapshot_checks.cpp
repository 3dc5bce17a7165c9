/*
 * Runs GPU and packet checks as chains in which the first sentence ends the chain and null means
 * that nothing failed. The opening checks are chosen by options and need a loaded drive on scene 0
 * or 1; they draw one frame and then hand its files, world and scene index to the checks as one
 * scene record. The later fixtures need no option here and simply pass the run on to the challenge
 * modules.
 */
#include "app/run/snapshot_checks.h"

#include "app/fixtures/challenge_gpu_checks.h"
#include "app/fixtures/challenge_summaries.h"

#include "app/run/live_frame.h"
#include "diag/gpucheck/coverage_fixtures.h"
#include "diag/gpucheck/opening_checks.h"
#include "diag/gpucheck/packet_check.h"
#include "diag/gpucheck/shade_boundary.h"
#include "gpu/frame_compose.h"
#include "gpu/world_compose.h"

const char *app_snapshot_opening_checks(app_run *run, int32_t w, int32_t h)
{
    const app_options &o = *run->options;
    // With just the axis option set, first is false: the attribute pattern and flat cache checks
    // are skipped and the rest run.
    const bool first = o.native_pickup_only_check != 0 || o.native_material_reset_check != 0;
    if (!first && !o.native_axis_source_check)
        return nullptr;
    // The range test also protects the unsigned cast below, where an index of -1 would become
    // 4294967295.
    if (!run->drive || run->drive->scene_index < 0 || run->drive->scene_index > 1)
        return "Axis source check requires a loaded city driving scene.";
    // One frame of the scene: the renderer's state for the checks, and the
    // frame's first flat packet.
    if (const char *s = app_frame_draw(run, w, h, 1.0))
        return s;
    const taxi_world_asset *world = run->compose.world;
    const taxi_packet_check_scene scene{{frame_compose.executable_path, taxi_drive_art_disk_files()},
                                        world,
                                        static_cast<uint32_t>(run->drive->scene_index)};
    if (first) {
        if (const char *s = check_attribute_patterns(w, h))
            return s;
        if (const char *s = check_flat_cache_packet(&scene, w, h))
            return s;
    }
    // Clearing the flag stops a packet marked valid earlier from standing in for one taken from
    // this world.
    world_compose.flat_source_valid = 0;
    if (!world || taxi_world_compose_flat_source(&world_compose, world) != 1)
        return "Actual scene flat fixture unavailable.";
    if (const char *s = check_actual_flat_coverage(&world_compose.flat_source_packet, world, w, h))
        return s;
    if (const char *s = check_passenger_marker_art(&scene.files, w, h))
        return s;
    for (uint32_t k = 0; k < TAXI_PACKET_AXIS_KINDS; ++k)
        if (const char *s = check_axis_source_packet(&scene, w, h, k))
            return s;
    // These three need neither a size nor the scene, so they share one signature and run from a
    // table in this order.
    const char *(*const fixtures[])() = {check_unshaded_coverage, check_flat_coverage, check_material_coverage};
    for (auto fixture : fixtures)
        if (const char *s = fixture())
            return s;
    if (const char *s = check_continuous_adaptation(w, h))
        return s;
    if (const char *s = check_continuous_coverage(w, h))
        return s;
    for (int flat = 0; flat < 2; ++flat)
        if (const char *s = check_shade_lookup_boundaries(w, h, flat))
            return s;
    if (const char *s = check_special_lookup(w, h))
        return s;
    for (uint32_t k = 0; k < TAXI_PACKET_SPECIAL_KINDS; ++k)
        if (const char *s = check_special_packet(&scene, w, h, k))
            return s;
    return nullptr;
}

// Called before the snapshot and window paths divide, so both get these fixtures.
const char *app_later_fixtures(app_run *run)
{
    // The challenge summaries with the marker fixture, and the challenge and
    // HUD GPU checks.
    if (const char *s = app_challenge_summaries(run))
        return s;
    if (const char *s = app_challenge_gpu_checks(run))
        return s;
    return nullptr;
}
