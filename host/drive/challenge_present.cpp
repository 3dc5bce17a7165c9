#include "host/drive/challenge_present.h"

int taxi_drive_present_challenge_hud(taxi_challenge_hud_view *out, const taxi_drive_session *session,
                                     const taxi_challenge_branch *branch, const taxi_scene_texture_state *textures,
                                     const char *executable_path, const taxi_drive_art_files *files)
{
    if (!out || !session || !branch || !textures)
        return -1;
    taxi_challenge_hud_view v{};
    v.challenge = session->options.challenge;
    switch (v.challenge) {
    case TAXI_DRIVE_FLAG:
        v.clock = branch->flag.clock;
        break;
    case TAXI_DRIVE_BALL:
        v.clock = branch->ball.clock;
        v.count = branch->ball.popped;
        break;
    case TAXI_DRIVE_DRIFT:
        v.clock = branch->drift_clock;
        v.count = static_cast<int32_t>(session->drive_context.motion.spins);
        break;
    case TAXI_DRIVE_TURN:
        v.clock = branch->turn_clock;
        break;
    case TAXI_DRIVE_BOUND:
        v.clock = branch->bound.clock;
        break;
    default:
        v.challenge = -1; // no HUD layer
        break;
    }
    v.vehicle_flags = session->car.drivetrain.flags;
    v.warning_palette = branch->warning_palette;
    v.city_fade_cap = textures->city_fade_cap;
    v.scenery = textures->scenery;
    v.scene_palette = session->scene_palette;
    v.executable_path = executable_path;
    v.files = files;
    // The Text setting and its expansion are the front end's: they stay.
    v.text_setting = out->text_setting;
    v.sdf_expand = out->sdf_expand;
    *out = v;
    return 0;
}
