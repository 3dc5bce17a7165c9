/*
 * Turns a live drive session into the records that the GPU composers read: one for the world, one
 * for the gameplay HUD and one for the game-start layer. Each entry point fills a zeroed local
 * record and copies it to the caller only at the end, so a refused call leaves the output
 * untouched and whatever a branch skips stays null or zero. The session is only read, and much of
 * each record is pointers into it or into the frame's parts, so both must outlive the drawing. The
 * HUD record also picks one of three anchors for the trip timer.
 */
#include "host/drive/drive_present.h"

#include "host/drive/drive_services.h"
#include "host/source/source_frame.h"
#include "rules/fares/fare_display.h"
#include "sim/vehicle/vehicle_body.h"
#include "sim/traffic/traffic_projection.h"

int taxi_drive_present(taxi_compose_drive *out, const taxi_drive_session *session, double alpha,
                       const taxi_drive_present_parts *parts)
{
    if (!out || !session || !parts)
        return -1;
    // From here the record borrows the session's tables by address, and a tick that runs before
    // the frame is drawn would show through it.
    const taxi_drive_session &s = *session;
    taxi_compose_drive d{};
    d.world = &s.world;
    d.trig = s.runtime.trig;
    d.arctan = s.runtime.arctan;
    d.indexed = &s.indexed_scene;
    d.material_flags = s.materials.flags;
    // The cities' blinking materials run on the live tick's phase.
    d.material_clock = s.scene_index <= TAXI_DRIVE_SCENE_CITY2 ? int32_t(s.material_phase) : 0;
    d.scene_palette = s.scene_palette;
    d.shades = &s.scene_lookup;
    d.mesh = parts->mesh;
    d.textures = parts->textures;
    d.pause_scene_palette = parts->pause_scene_palette;
    d.scene_index = s.scene_index;
    // The call fills the viewport and the next line copies it, so this order matters: the frame
    // and the viewport are the same projection here, and both are marked ready.
    taxi_traffic_projection_normal(&d.viewport);
    d.frame = d.viewport;
    d.viewport_ready = 1;
    d.frame_ready = 1;
    // In native elapsed time the newest tick is drawn as it stands, so an incoming 0.25 becomes
    // 1.0 and the previous poses below carry no weight.
    d.alpha = s.options.native_elapsed_time ? 1.0 : alpha;
    d.source_frame_active = source_frame_active;
    d.source_published = parts->source_published;
    d.presented = parts->presented;
    // The taxi goes in as a pair, the car of the current tick and the pose values of the tick
    // before, between which alpha interpolates. Both sides must come from the same session state.
    d.car = &s.car;
    d.previous_position = s.previous_position;
    d.previous_heading = s.previous_vehicle_heading;
    d.previous_motion_heading = s.previous_motion_heading;
    d.previous_roll = s.previous_body_roll;
    d.camera = &s.camera;
    d.previous_camera = &s.previous_camera;
    d.prototype_framing = parts->prototype_framing;
    // Without prototype framing the pull-back is a fixed 2048, whatever the parts hold.
    d.pullback_units = parts->prototype_framing ? parts->pullback_units : 2048;
    // The customers are linked only once their scene has been set up; before that both pointers
    // stay null.
    if (s.passenger_scene_initialized) {
        d.passengers = &s.passenger_scene;
        d.previous_customers = s.previous_customers;
    }
    // Traffic needs the loaded actors and the preview option together. If either is missing, the
    // pointers stay null and the submission count stays 0.
    if (s.traffic_loaded && s.options.traffic_preview) {
        d.traffic = s.traffic_actors;
        d.previous_traffic = s.previous_traffic_actors;
        d.submissions = s.traffic_submissions;
        d.submission_count = TAXI_TRAFFIC_ACTORS;
    }
    // The request array is linked even when it is idle; only effect_count tells how many of its
    // entries belong to the last tick.
    d.effects = s.effect_requests;
    d.effect_count = parts->effect_count;
    d.effect_asset = &s.effect_asset;
    d.challenge = s.options.challenge;
    d.passenger_diagnostic = s.options.passenger_diagnostic;
    d.traffic_preview = s.options.traffic_preview;
    d.live_attract = s.options.attract;
    d.source_attract_ai = s.options.attract_ai;
    d.driver = s.options.driver;
    // Balloons and flag exist only in a challenge branch. The flag bitmap below is passed on
    // separately and may be null by itself.
    if (const taxi_challenge_branch *b = parts->branch) {
        d.ball_course = b->ball_course;
        d.balls = b->balls;
        d.previous_balls = b->previous_balls;
        d.flag_actor = &b->flag_actor;
        d.flag_timer = b->flag.flag_timer;
    }
    d.flag_indices = parts->flag_indices;
    d.sprite_frame = taxi_sprite_frame;
    d.art = parts->art;
    *out = d;
    return 0;
}

namespace {

// The session keeps no rank display owner (the owned HUD path's): its rank
// panel stays off.
const taxi_rank_hud_view rank_off{};

// Joins a taxi position with the camera angles and offsets of one tick. The caller must pair
// previous with previous and current with current, or the timer would be placed from a pose that
// never existed.
taxi_hud_camera_pose pose_of(const taxi_point &position, const taxi_follow_camera &c)
{
    return {position, c.pitch, c.heading, c.yaw_offset, c.offsets};
}

// The handheld camera on, with both orbit angles 0 and exactly its own
// distance (as the frame composer holds its camera).
bool handheld_unmoved(const taxi_frame_camera *c, float raw_scale)
{
    // A null camera counts as unmoved. The distance test is an exact float comparison, so the
    // camera's distance has to come from the same float product: a raw scale of 0.5 needs exactly
    // 1536, and the smallest rounding difference selects the GL anchor instead.
    return !c || (c->recovered_camera && c->camera_orbit == 0 && c->camera_pitch_orbit == 0 &&
                  c->distance == 3072.0f * raw_scale);
}

// The timer's anchor: the presented pose, the handheld camera's two poses,
// or the taxi (interpolated, lowered as the taxi is drawn) in GL units.
void timer_source(taxi_hud_timer_source *t, const taxi_drive_session &s, const taxi_vehicle_body &body,
                  double alpha, const taxi_drive_present_parts &parts)
{
    // Narrowed once, so that the record and the exact distance test below work with the same
    // float.
    const float raw_scale = static_cast<float>(s.raw_scale);
    t->camera_base = s.camera.base;
    t->raw_scale = raw_scale;
    t->roll = body.roll;
    t->sine_table = s.runtime.trig;
    // A valid presented frame wins over both other modes, even when the handheld camera is
    // unmoved.
    if (const taxi_presented_frame *pf = taxi_presented_valid(parts.presented)) {
        t->mode = TAXI_HUD_TIMER_PRESENTED;
        // A temporary record that carries nothing but the presented frame, enough to ask for that
        // frame's camera view at alpha.
        taxi_compose_drive d{};
        d.presented = pf;
        presented_camera_view(&t->presented_view, &d, alpha);
        t->presented_position = pf->pose.a;
        // Replaces the body's roll set above. The presented angles are scaled by 4096, so 8192
        // becomes a roll of 2.
        t->roll = pf->pose.angles[TAXI_POSE_ROLL] / 4096;
        return;
    }
    if (handheld_unmoved(parts.camera, raw_scale)) {
        t->mode = TAXI_HUD_TIMER_HANDHELD;
        // Both ticks are handed over without interpolation here, unlike the GL branch below.
        t->previous = pose_of(s.previous_position, s.previous_camera);
        t->current = pose_of(body.position, s.camera);
        t->handheld_camera = 1;
        return;
    }
    t->mode = TAXI_HUD_TIMER_GL;
    // The camera cannot be null at this point, because a null one has already taken the handheld
    // branch.
    t->handheld_camera = parts.camera->recovered_camera != 0;
    const taxi_point &a = s.previous_position, &b = body.position;
    // The differences are taken in double, so distant integer coordinates cannot overflow. From
    // 100 to 200 at alpha 0.25 the result is 125.
    const double x = a.x + alpha * (double(b.x) - a.x), y = a.y + alpha * (double(b.y) - a.y),
                 z = a.z + alpha * (double(b.z) - a.z);
    // X changes sign on the way to GL units, while Y and Z keep theirs. With a scale of 0.5 and a
    // centre of 0, an x of 100 gives -50, and a y of 1000 gives 500 - 96 = 404 once the 192 raw
    // units are taken off.
    t->gl_position[0] = static_cast<float>(-(x - s.raw_center[0]) * raw_scale);
    t->gl_position[1] = static_cast<float>((y - s.raw_center[1]) * raw_scale - 192.0 * raw_scale);
    t->gl_position[2] = static_cast<float>((z - s.raw_center[2]) * raw_scale);
}

} // namespace

int taxi_drive_present_hud(taxi_hud_draw_state *out, const taxi_drive_session *session, double alpha,
                           const taxi_drive_present_parts *parts, const char *executable_path)
{
    if (!out || !session || !parts)
        return -1;
    const taxi_drive_session &s = *session;
    // The body is read once, so the taxi coordinates and the timer below use the same tick.
    const taxi_vehicle_body body = taxi_vehicle_body_of(&s.car);
    taxi_hud_draw_state h{};
    h.passenger_diagnostic = s.options.passenger_diagnostic;
    h.scenery = parts->textures.scenery;
    h.city_fade_cap = parts->textures.city_fade_cap;
    // The pause look counts as grey only outside the live attract and the jump preview.
    h.greyed = parts->textures.pause_alternate && !parts->textures.live_attract && !parts->textures.jump_preview;
    h.scene_palette = s.scene_palette;
    h.pause_scene_palette = parts->pause_scene_palette;
    h.live_attract = s.options.attract;
    h.alpha = s.options.native_elapsed_time ? 1.0 : alpha;
    if (s.passenger_scene_initialized) {
        h.scene = &s.passenger_scene;
        h.passenger_asset = &s.passenger_asset;
    }
    h.taxi_x = body.position.x;
    h.taxi_z = body.position.z;
    h.panel_generation = s.panel_generation;
    h.panel_pixels = s.panel_pixels;
    h.guidance_angle = s.guidance_angle;
    // Only the Turn and Bound challenges switch the turn guidance on. Another challenge still
    // passes its frame number, but with the flag at 0.
    if (const taxi_challenge_branch *b = parts->branch) {
        h.turn_guidance = s.options.challenge == TAXI_DRIVE_TURN || s.options.challenge == TAXI_DRIVE_BOUND;
        h.turn_guidance_frame = b->turn_guidance_frame;
    }
    // This must follow the assignment of h.alpha, which already holds 1.0 in native elapsed time;
    // the raw argument would set the timer apart from the rest of the HUD.
    timer_source(&h.timer, s, body, h.alpha, *parts);
    // The same validity test as in timer_source, so this flag agrees with the timer's mode.
    h.presented = taxi_presented_valid(parts->presented) != nullptr;
    h.cash = &s.cash_glyphs;
    h.rank_view = &rank_off;
    h.tip_frame = static_cast<uint16_t>(s.tip_frame);
    h.executable_path = executable_path;
    h.start_art_owned_active = s.start_art_owned_active;
    // Without start art the owner stays null and the initialisation count 0.
    if (const taxi_drive_start_art *art = s.start_art) {
        h.live_owner = art->owner;
        h.bound_hud_initializations = art->hud_started;
    }
    *out = h;
    return 0;
}

int taxi_drive_present_game_start(taxi_game_start_view *out, const taxi_drive_session *session,
                                  const taxi_drive_present_parts *parts)
{
    if (!out || !session || !parts)
        return -1;
    const taxi_drive_session &s = *session;
    taxi_game_start_view v{};
    v.active = s.game_start.active != 0;
    v.live_attract = s.options.attract != 0;
    v.phase = s.game_start.phase;
    v.banner_x = s.game_start.banner_x;
    v.zoom = s.game_start.growth;
    v.city_fade_cap = parts->textures.city_fade_cap;
    v.scenery = parts->textures.scenery;
    v.owned_active = s.start_art_owned_active;
    // The revision grows by one each time taxi_drive_start_art_phase publishes a phase, so a
    // change in it tells that the tiles were replaced.
    if (const taxi_drive_start_art *art = s.start_art) {
        v.live_owner = art->owner;
        v.start_art_revision = art->revision;
        v.hud_initializations = art->hud_started;
    }
    *out = v;
    return 0;
}
