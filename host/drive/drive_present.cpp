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
    const taxi_drive_session &s = *session;
    taxi_compose_drive d{};
    d.world = &s.world;
    d.trig = s.runtime.trig;
    d.arctan = s.runtime.arctan;
    d.indexed = &s.indexed_scene;
    d.material_flags = s.materials.flags;
    d.material_clock = 0;
    d.scene_palette = s.scene_palette;
    d.shades = &s.scene_lookup;
    d.mesh = parts->mesh;
    d.textures = parts->textures;
    d.scene_index = s.scene_index;
    taxi_traffic_projection_normal(&d.viewport);
    d.frame = d.viewport;
    d.viewport_ready = 1;
    d.frame_ready = 1;
    d.alpha = s.options.native_elapsed_time ? 1.0 : alpha;
    d.source_frame_active = source_frame_active;
    d.source_published = parts->source_published;
    d.presented = parts->presented;
    d.car = &s.car;
    d.previous_position = s.previous_position;
    d.previous_heading = s.previous_vehicle_heading;
    d.previous_motion_heading = s.previous_motion_heading;
    d.previous_roll = s.previous_body_roll;
    d.camera = &s.camera;
    d.previous_camera = &s.previous_camera;
    d.pullback_units = 2048;
    if (s.passenger_scene_initialized) {
        d.passengers = &s.passenger_scene;
        d.previous_customers = s.previous_customers;
    }
    if (s.traffic_loaded && s.options.traffic_preview) {
        d.traffic = s.traffic_actors;
        d.previous_traffic = s.previous_traffic_actors;
        d.submissions = s.traffic_submissions;
        d.submission_count = TAXI_TRAFFIC_ACTORS;
    }
    d.effects = s.effect_requests;
    d.effect_count = parts->effect_count;
    d.effect_asset = &s.effect_asset;
    d.challenge = s.options.challenge;
    d.passenger_diagnostic = s.options.passenger_diagnostic;
    d.traffic_preview = s.options.traffic_preview;
    d.live_attract = s.options.attract;
    d.source_attract_ai = s.options.attract_ai;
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

taxi_hud_camera_pose pose_of(const taxi_point &position, const taxi_follow_camera &c)
{
    return {position, c.pitch, c.heading, c.yaw_offset, c.offsets};
}

} // namespace

int taxi_drive_present_hud(taxi_hud_draw_state *out, const taxi_drive_session *session, double alpha,
                           const taxi_drive_present_parts *parts, const char *executable_path)
{
    if (!out || !session || !parts)
        return -1;
    const taxi_drive_session &s = *session;
    const taxi_vehicle_body body = taxi_vehicle_body_of(&s.car);
    taxi_hud_draw_state h{};
    h.passenger_diagnostic = s.options.passenger_diagnostic;
    h.scenery = parts->textures.scenery;
    h.city_fade_cap = parts->textures.city_fade_cap;
    h.greyed = parts->textures.pause_alternate && !parts->textures.live_attract && !parts->textures.jump_preview;
    h.scene_palette = s.scene_palette;
    h.pause_scene_palette = s.scene_palette;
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
    if (const taxi_challenge_branch *b = parts->branch) {
        h.turn_guidance = s.options.challenge == TAXI_DRIVE_TURN || s.options.challenge == TAXI_DRIVE_BOUND;
        h.turn_guidance_frame = b->turn_guidance_frame;
    }
    h.timer.mode = TAXI_HUD_TIMER_HANDHELD;
    h.timer.previous = pose_of(s.previous_position, s.previous_camera);
    h.timer.current = pose_of(body.position, s.camera);
    h.timer.camera_base = s.camera.base;
    h.timer.raw_scale = static_cast<float>(s.raw_scale);
    h.timer.handheld_camera = 1;
    h.timer.roll = body.roll;
    h.timer.sine_table = s.runtime.trig;
    h.cash = &s.cash_glyphs;
    h.rank_view = &rank_off;
    h.tip_frame = static_cast<uint16_t>(s.tip_frame);
    h.executable_path = executable_path;
    h.start_art_owned_active = s.start_art_owned_active;
    *out = h;
    return 0;
}
