/*
 * Copies the state of a challenge drive into the views that the HUD layer and the result layer
 * read. Both functions fill a local view and assign it to the caller's record as the last step, so
 * a -1 leaves that record untouched. The HUD view starts empty and takes a few fields back from
 * the caller, while the result view starts as the caller's record and overwrites only what the
 * drive supplies.
 */
#include "host/drive/challenge_present.h"

#include <cstddef>
#include <cstring>

#include "sim/vehicle/jump.h"

namespace {

// The clock (ticks left) of the challenge that runs one; 0 for the Jump and
// outside a challenge.
int32_t run_clock(const taxi_challenge_branch &branch, int32_t challenge)
{
    switch (challenge) {
    case TAXI_DRIVE_FLAG:
        return branch.flag.clock;
    case TAXI_DRIVE_BALL:
        return branch.ball.clock;
    case TAXI_DRIVE_DRIFT:
        return branch.drift_clock;
    case TAXI_DRIVE_TURN:
        return branch.turn_clock;
    case TAXI_DRIVE_BOUND:
        return branch.bound.clock;
    default:
        return 0;
    }
}

} // namespace

int taxi_drive_present_challenge_hud(taxi_challenge_hud_view *out, const taxi_drive_session *session,
                                     const taxi_challenge_branch *branch, const taxi_scene_texture_state *textures,
                                     const char *executable_path, const taxi_drive_art_files *files)
{
    if (!out || !session || !branch || !textures)
        return -1;
    taxi_challenge_hud_view v{};
    v.challenge = session->options.challenge;
    v.clock = run_clock(*branch, v.challenge);
    // The Flag, the Turn and the Bound match no branch and keep the count 0 of the empty view. The
    // Turn's number must therefore stay between the Flag's and the Bound's.
    if (v.challenge == TAXI_DRIVE_BALL)
        v.count = branch->ball.popped;
    else if (v.challenge == TAXI_DRIVE_DRIFT)
        v.count = static_cast<int32_t>(session->drive_context.motion.spins);
    else if (v.challenge < TAXI_DRIVE_FLAG || v.challenge > TAXI_DRIVE_BOUND)
        v.challenge = -1; // no HUD layer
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
    // The view began empty, so any further field the program sets needs the same copy here, or the
    // final assignment clears it.
    v.render_check = out->render_check;
    v.out = out->out;
    *out = v;
    return 0;
}

int taxi_drive_present_challenge_result(taxi_challenge_result_view *out, const taxi_drive_session *session,
                                        const taxi_challenge_branch *branch, const taxi_scene_texture_state *textures)
{
    if (!out || !session || !branch || !textures)
        return -1;
    // This reads the whole record, so the caller must have initialised it before the call.
    taxi_challenge_result_view v = *out;
    const int32_t challenge = session->options.challenge;
    // Unlike in the HUD view, a number outside the range is still passed on below; only this flag
    // is 0 then.
    v.challenge_mode = challenge >= TAXI_DRIVE_JUMP && challenge <= TAXI_DRIVE_BOUND ? 1 : 0;
    v.challenge = challenge;
    v.ended = branch->ended;
    v.success = branch->success;
    v.failure_started = branch->failure_record.started;
    v.failure_delay = branch->failure_record.delay;
    v.failure_choice = branch->failure_record.choice;
    v.failed_channel = branch->failed_channel;
    v.save_block = branch->block;
    v.profile_slot = branch->slot;
    if (challenge == TAXI_DRIVE_JUMP) {
        // The bytes are copied into a local record, so the context is never accessed through a
        // cast record pointer.
        taxi_jump_record jump;
        std::memcpy(&jump,
                    reinterpret_cast<const uint8_t *>(&session->drive_context) + offsetof(taxi_drive_context, jump),
                    sizeof jump);
        v.value = jump.distance;
    } else if (challenge == TAXI_DRIVE_DRIFT) {
        v.value = session->drive_context.motion.spins; // the combos
    } else {
        v.value = run_clock(*branch, challenge);
    }
    v.city_fade_cap = textures->city_fade_cap;
    v.scenery = textures->scenery;
    *out = v;
    return 0;
}
