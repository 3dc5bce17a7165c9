/*
 * Replays a recorded driving schedule into the live drive, checking that both stay identical, and
 * keeps a history of poses for presentation. Setup loads the recording and copies its start; each
 * commit steps the updates that are due; the frame pose call samples the drive before drawing; the
 * report requires the schedule's end and frees it. They are reached through run_links and share
 * the two globals below. Without a loaded recording the commit does nothing. Each step returns
 * null, or the sentence for its failure.
 */
#include "app/run/reference_drive.h"

#include <cstdio>
#include <cstring>

#include "app/run/frontend_loop.h"
#include "gpu/frame_compose.h"
#include "diag/observe/presented_pose.h"
#include "host/clock/host_time.h"
#include "host/source/source_frame.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/world/world_query.h"

taxi_reference_driving reference_driving;
diag_timestamped_presentation timestamped_presentation;

namespace {

const char reference_title[] = "Native source-reference driving test - not a playable port";

// The live drive's previous-tick copies take its current values, then the
// drive takes the recording's vehicle, context and camera.
void take_recording(taxi_drive_session *d, const taxi_reference_driving &r)
{
    // The previous values must be read before d->car and d->camera are overwritten below. In the
    // other order both copies would hold the new state and the movement between two updates would
    // be lost.
    const taxi_vehicle_body body = taxi_vehicle_body_of(&d->car);
    d->previous_position = body.position;
    d->previous_vehicle_heading = body.heading;
    d->previous_motion_heading = body.travel_heading;
    d->previous_body_roll = body.roll;
    d->previous_camera = d->camera;
    d->car = r.vehicle;
    d->drive_context = r.context;
    taxi_follow_camera &c = d->camera;
    // The camera is copied field by field, so its remaining fields keep the live drive's values.
    // The mode is taken from the vehicle's start values.
    c.pitch = r.camera_pitch;
    c.heading = r.camera_heading;
    c.yaw_offset = r.camera_yaw_offset;
    c.offsets = r.camera_offsets;
    c.base = r.camera_base;
    c.mode = taxi_vehicle_start_values_of(&r.vehicle).camera_mode;
}

// The pose of the live drive as the history keeps it: the taxi, the eye of
// the drive camera's view and its angles, with 12 fraction bits.
int live_pose(const taxi_drive_session *d, taxi_render_pose *pose, int32_t *heading)
{
    taxi_vehicle_body body = taxi_vehicle_body_of(&d->car);
    const taxi_follow_camera &c = d->camera;
    taxi_camera_view v;
    // A local copy, because the view call takes the flag by pointer; a write through it must not
    // reach the live car.
    uint8_t view_flags = body.view_flag;
    if (taxi_camera_mode2_view(&v, &body.position, c.pitch, c.heading, c.yaw_offset, &c.offsets, c.base,
                               taxi_vehicle_start_values_of(&d->car).look_back_distance, c.mode, &view_flags,
                               d->runtime.trig) != 0)
        return -1;
    *pose = taxi_render_pose{};
    pose->a = body.position;
    pose->b = {v.x, v.y, v.z};
    pose->angles[TAXI_POSE_HEADING] = body.heading;
    // Masked to 12 bits, then shifted as unsigned so that a negative roll is well defined: -1
    // becomes 0xFFF and is stored as 0xFFF000. The camera angles below keep 16 bits instead, so -1
    // becomes 0x0FFFF000. The heading above goes in unshifted.
    pose->angles[TAXI_POSE_ROLL] = int32_t(uint32_t(body.roll & 0xFFF) << 12);
    pose->angles[TAXI_POSE_CAMERA_PITCH] = int32_t(uint32_t(uint16_t(v.pitch)) << 12);
    pose->angles[TAXI_POSE_CAMERA_YAW] = int32_t(uint32_t(uint16_t(v.yaw)) << 12);
    pose->angles[TAXI_POSE_CAMERA_ROLL] = int32_t(uint32_t(uint16_t(v.roll)) << 12);
    *heading = body.travel_heading;
    return 0;
}

// Gathers the drive, camera and clock into one sample and hands it to the pose history. run->drive
// is used without a check, so both callers test it first.
const char *prepare_pose(app_run *run, int32_t focus)
{
    const taxi_drive_session *d = run->drive;
    const app_options &o = *run->options;
    diag_pose_frame f{};
    f.enabled = o.timestamped_presentation ? 1 : 0;
    // The frame's camera as the mouse left it: orbited, or moved off the
    // handheld camera's own distance.
    const taxi_frame_camera &a = frame_compose.camera;
    // The distance is compared exactly: at a raw_scale of 1 a distance of 3072 is the handheld's
    // own, and the smallest change counts as moved.
    f.orbited = a.camera_orbit != 0 || a.camera_pitch_orbit != 0 || a.distance != 3072.0f * frame_compose.raw_scale;
    f.reset_revision = d->host_reset_revision;
    f.focus = focus;
    f.camera_mode = d->camera.mode;
    f.frame_counter = live_host_time.frame_counter;
    f.phase = live_host_time.phase;
    // A negative delay is taken as 0, since the cast alone would turn -1 into an enormous unsigned
    // wait.
    f.delay_ns = o.presentation_delay_ns > 0 ? uint64_t(o.presentation_delay_ns) : 0;
    f.host_updates = run->live_host_updates;
    f.drive = d;
    if (live_pose(d, &f.pose, &f.heading) != 0)
        return "Presentation pose history sample failed.";
    timestamped_presentation.frame = &presented_frame;
    return prepare_timestamped_pose(&timestamped_presentation, &f, o.traces[TRACE_presentation_time_trace].file);
}

// The history's newest pose is the recording's: the taxi where it stands
// and the eye and angles of the recording's own view.
bool newest_pose_matches(const taxi_reference_driving &r, const int32_t *trig)
{
    const taxi_render_pose_history &h = timestamped_presentation.history;
    if (h.history.count == 0)
        return false;
    // The history is a ring of 16, so the index wraps: start 14 with 5 entries gives 18 & 15,
    // which is slot 2. The entry's value in turn picks the pose slot, wrapped the same way.
    const taxi_render_history_entry &e = h.history.entries[(h.history.start + h.history.count - 1) & 15];
    const taxi_render_pose &p = h.poses[e.value & 15];
    const taxi_reference_pose t = taxi_reference_driving_pose(&r.vehicle);
    taxi_camera_view v;
    if (taxi_reference_driving_view(&v, &r, trig) != 0)
        return false;
    // The angles are encoded as live_pose stores them; a change to the shifts there must be made
    // here too. The taxi's own heading and roll are not compared.
    return p.a.x == t.x && p.a.y == t.y && p.a.z == t.z && p.b.x == v.x && p.b.y == v.y && p.b.z == v.z &&
           p.angles[TAXI_POSE_CAMERA_PITCH] == int32_t(uint32_t(uint16_t(v.pitch)) << 12) &&
           p.angles[TAXI_POSE_CAMERA_YAW] == int32_t(uint32_t(uint16_t(v.yaw)) << 12) &&
           p.angles[TAXI_POSE_CAMERA_ROLL] == int32_t(uint32_t(uint16_t(v.roll)) << 12);
}

} // namespace

void app_reference_links_install()
{
    run_links.reference_driving = app_reference_setup;
    run_links.reference_commit = app_reference_commit;
    run_links.frame_pose = app_timestamped_frame_pose;
    run_links.reference_report = app_reference_report;
}

// Having no schedule path is no error, so the link may be called on runs without a recording.
const char *app_reference_setup(app_run *run)
{
    const app_options &o = *run->options;
    if (!o.reference_driving_path)
        return nullptr;
    taxi_drive_session *d = run->drive;
    // Without a drive the recording is not even opened.
    if (!d || taxi_reference_driving_load(&reference_driving, o.reference_driving_path) != 0)
        return "Reference schedule/baseline unavailable or invalid.";
    // This first copy also gives the live car the state that the first commit compares with the
    // recording's vehicle.
    take_recording(d, reference_driving);
    // Poses sampled before the recording's start must not stay in the history beside its own.
    taxi_render_pose_clear(&timestamped_presentation.history);
    if (run->startup->window) {
        const taxi_platform_window_ops &w = run->platform->window;
        w.set_title(w.self, run->startup->window, reference_title);
    }
    std::printf("REFERENCE DRIVE FIXTURE: %u native physics updates, recorded variable schedule; offline baseline "
                "import, expected outputs validate only.\n",
                reference_driving.count);
    std::fflush(stdout);
    return nullptr;
}

const char *app_reference_commit(app_run *run, int32_t focus)
{
    taxi_drive_session *d = run->drive;
    taxi_reference_driving &r = reference_driving;
    if (!d || !r.entries)
        return nullptr;
    // Every update due by the turn's frame counter runs in this turn, each
    // at its own stamp.
    const uint32_t c = live_host_time.frame_counter;
    // Stamps must ascend, as the loop stops at the first one above the counter. With stamps 10, 12
    // and 15 and a counter of 12, two updates run now and the third waits for a later turn.
    while (r.next < r.count && r.entries[r.next].stamp <= c) {
        // The live car must still be byte for byte what the last copy left; if other code moved it
        // in between, the run ends here.
        if (std::memcmp(&d->car, &r.vehicle, sizeof d->car) != 0)
            return "Reference fixture taxi was changed outside native driving.";
        if (taxi_reference_driving_step(&r, d->runtime.trig, d->runtime.arctan, d->runtime.normal_angles,
                                        taxi_world_asset_obstacle, taxi_world_asset_ground, &d->world) != 0)
            return "Native reference driving diverged or failed.";
        take_recording(d, r);
        run->live_host_updates += 1;
        // The step has advanced r.next, so the entry just run is the one before it.
        const taxi_reference_driving_entry &e = r.entries[r.next - 1];
        // prepare_pose reads its stamp from the live counter, so the counter is set to the
        // update's stamp for the sample. Otherwise all updates of a turn would share the turn's
        // stamp.
        live_host_time.frame_counter = uint32_t(e.stamp);
        if (const char *s = prepare_pose(run, focus))
            return s;
        if (!newest_pose_matches(r, d->runtime.trig))
            return "Reference camera/pose history association differs.";
        const taxi_reference_pose p = taxi_reference_driving_pose(&r.vehicle);
        taxi_camera_view v;
        // The result needs no check: newest_pose_matches has just computed this view from the same
        // state.
        taxi_reference_driving_view(&v, &r, d->runtime.trig);
        std::printf("REFERENCE DRIVE UPDATE: %u %u %d %d %d %d %d %d %d %d %d %d %d.\n", r.next, uint32_t(e.stamp),
                    p.x, p.y, p.z, p.heading, p.speed, v.x, v.y, v.z, v.pitch, v.yaw, v.roll);
    }
    // Puts back the turn's own counter, which the loop replaced with each update's stamp.
    live_host_time.frame_counter = c;
    std::fflush(stdout);
    return nullptr;
}

// Both valid flags are cleared before the early returns, so a pose from the last frame is never
// presented again when no new one is prepared.
const char *app_timestamped_frame_pose(app_run *run, int32_t focus)
{
    presented_frame.valid = 0;
    timestamped_presentation.presented_pose_valid = 0;
    // The handheld-structured path draws its own published frames.
    if (!run->options->timestamped_presentation || source_frame_active)
        return nullptr;
    // The front end outside gameplay presents no pose and keeps no history.
    if (!run->drive || (run->frontend && !app_frontend_elapsed_clock())) {
        taxi_render_pose_clear(&timestamped_presentation.history);
        return nullptr;
    }
    return prepare_pose(run, focus);
}

const char *app_reference_report(app_run *run)
{
    if (!run->options->reference_driving_path)
        return nullptr;
    taxi_reference_driving &r = reference_driving;
    // Each update must have been stepped: a schedule of 500 that stopped after 499 fails.
    if (!r.entries || r.next != r.count)
        return "Reference schedule did not finish within presentation budget.";
    std::printf("PASS REFERENCE DRIVE INTEGRATION: %u exact native driving updates with recorded variable physics "
                "and internal4K history presentation; not general playable timing or full gameplay proof.\n",
                r.count);
    std::fflush(stdout);
    // Freed last, because the line above still reads r.count.
    taxi_reference_driving_free(&r);
    return nullptr;
}
