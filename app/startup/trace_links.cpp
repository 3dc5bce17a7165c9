#include "app/startup/trace_links.h"

#include <cstdio>
#include <cstdlib>

#include "app/options/options.h"
#include "app/options/validation.h"
#include "app/startup/challenge_links.h"
#include "app/fail.h"
#include "audio/live_sound.h"
#include "app/frame_pacer.h"
#include "diag/capture/capture_hook.h"
#include "diag/earned/earned_forecast.h"
#include "diag/observe/observers.h"
#include "host/drive/drive_tick_trace.h"

namespace {

taxi_drive_trace live_trace;
// The earned evaluation and decision trace of the run, over the captures.
taxi_earned_diag live_earned;

// A replay the options opened, read whole from where the parser left it (the
// step replay past its head). A file that cannot be read leaves the replay
// empty, so that its first tick ends the run with the replay's sentence.
void open_replay(const app_replay_file &file, taxi_tick_replay *replay, uint8_t *open)
{
    *open = file.file ? 1 : 0;
    if (file.file && taxi_tick_replay_read(replay, file.file) != 0)
        taxi_tick_replay_open(replay, nullptr, 0);
}

} // namespace

taxi_drive_trace *app_drive_trace(const app_options *o, const app_validation_env *env)
{
    taxi_drive_trace &t = live_trace;
    taxi_drive_trace_reset(&t);
    t.timestamped_presentation = uint8_t(o->timestamped_presentation != 0);
    t.bound_pause_trace = uint8_t(env && env->bound_pause_trace);
    t.bound_start_art_continuous = std::getenv("TAXI_BOUND_START_ART_CONTINUOUS") != nullptr;
    t.cash_continuous = std::getenv("TAXI_CASH_CONTINUOUS") != nullptr;
    bound_audio_state_trace = std::getenv("TAXI_BOUND_AUDIO_STATE_TRACE") ? stdout : nullptr;
    t.camera_lookback_check = uint8_t(o->camera_lookback_check != 0);
    t.camera_xbox_lookback_check = uint8_t(o->camera_xbox_lookback_check != 0);
    t.camera_owner_trace = uint8_t(o->camera_owner_trace != 0);
    t.camera_distinct_headings = uint8_t(o->camera_distinct_headings != 0);
    t.camera_time_owner_trace = uint8_t(o->camera_time_owner_trace != 0);
    t.out = stdout;
    // The Bound pause checks read the live challenge branch's clock and
    // pause exit byte.
    t.bound_clock = &app_challenge_live.branch.bound.clock;
    t.pause_exit = &app_challenge_live.branch.pause_exit;
    t.impact_voice = o->traces[TRACE_native_impact_voice_trace].file;
    t.camera_state = o->traces[TRACE_native_camera_state_trace].file;
    t.effect = o->traces[TRACE_native_effect_trace].file;
    t.material_phase = o->traces[TRACE_native_material_phase_trace].file;
    t.delivery_query = o->traces[TRACE_live_delivery_query_trace].file;
    t.effect_state = o->traces[TRACE_native_effect_state_trace].file;
    // The timestamped presentation counts each effect slot's generations.
    native_effect_generations.fail = fail;
    t.effect_spawn = observe_effect_spawn;
    t.effect_spawn_user = &native_effect_generations;
    t.effect_generations = native_effect_generations.counts;
    open_replay(o->gameplay_step_replay, &t.step_replay, &t.step_replay_open);
    open_replay(o->gameplay_key_replay, &t.key_replay, &t.key_replay_open);
    open_replay(o->gameplay_xbox_replay, &t.pad_replay, &t.pad_replay_open);
    // The earned captures sample the live tick while any of them is armed.
    const taxi_capture_paths &capture = earned_capture.paths;
    if (capture.common || capture.traffic || capture.forecast || capture.audit) {
        t.earned = taxi_capture_earned_hook;
        t.earned_user = &earned_capture;
    }
    // The evaluation runs its forecasts around the same hook and chains the captures.
    if (o->earned_evaluation_path || o->earned_decision_path) {
        earned_diag_bind(&live_earned, &earned_capture);
        live_earned.evaluation_on = uint8_t(o->earned_evaluation_path != nullptr);
        live_earned.decisions_on = uint8_t(o->earned_decision_path != nullptr);
        live_earned.clock = &presentation_clock;
        t.earned = earned_drive_hook;
        t.earned_user = &live_earned;
    }
    return &t;
}
