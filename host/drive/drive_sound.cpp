#include "host/drive/drive_sound.h"

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "rules/fares/tip_reward.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

taxi_drive_session *session_of(void *user) { return static_cast<taxi_drive_session *>(user); }

// The top speed the controller's levels divide by: the vehicle template's
// speed divisor (the speed in top gear at the rev limit), which the start
// puts beside the camera's start values. A template without one refuses the
// levels, as it should; the drivetrain's highest speed reached is no divisor.
int32_t top_speed(const taxi_drive_session *s) { return taxi_vehicle_start_values_of(&s->car).speed_divisor; }

// The gameplay fade level: the Bound's end fade runs in the challenge
// branch, every other drive's gameplay fade in the front end.
uint8_t fade_level(const taxi_drive_session *s)
{
    if (s->options.challenge == TAXI_DRIVE_BOUND)
        return s->challenge_fade;
    const taxi_drive_frontend_hooks &fe = s->hooks.frontend;
    return fe.fade_level ? fe.fade_level(fe.user) : 0;
}

int sound_tick(void *user, native_sound_tick *out)
{
    const taxi_drive_session *s = session_of(user);
    const taxi_fare_session &fare = s->passenger_scene.session;
    *out = native_sound_tick{};
    out->speed = s->car.drivetrain.speed;
    out->top_speed = top_speed(s);
    out->drive_value = s->car.motion.boost_factor;
    out->amplitude = s->sound.amplitude;
    out->engine_value = uint16_t(s->car.drivetrain.rpm);
    out->result_display = s->challenge_display;
    out->end_flag = fare.session_over;
    out->exit_state = fare.main_expired;
    out->start_active = s->game_start.active;
    out->fade_level = fade_level(s);
    out->accelerate = s->driver_input.accelerate;
    out->brake = s->driver_input.brake;
    out->settings_byte = fare.settings[0];
    out->driver = s->options.driver;
    out->attract = s->options.attract;
    out->passengers_ready = s->passenger_scene_initialized;
    out->passengers_supported = s->options.challenge == TAXI_DRIVE_BOUND || !taxi_rule_challenge(fare.settings[0]);
    out->bound = s->options.challenge == TAXI_DRIVE_BOUND;
    out->bound_ended = s->challenge_ended;
    out->bound_exit = s->challenge_exit;
    return 0;
}

int sound_shared_read(void *user, taxi_game_audio_shared *out)
{
    taxi_drive_session *s = session_of(user);
    const taxi_fare_session &fare = s->passenger_scene.session;
    static_assert(sizeof s->passenger_scene.customers[0].type == 1);
    // The customers' types as the controller reads them: one byte each.
    for (uint32_t i = 0; i < TAXI_PASSENGER_MAX_CUSTOMERS; ++i)
        s->sound_customer_types[i] = s->passenger_scene.customers[i].type;
    *out = taxi_game_audio_shared{};
    out->speed = s->car.drivetrain.speed;
    out->top_speed = top_speed(s);
    out->drive_value = s->car.motion.boost_factor;
    out->motion_word = s->drive_context.stop;
    out->engine_value = uint16_t(s->car.drivetrain.rpm);
    out->turn_value = uint16_t(s->car.drivetrain.steering);
    out->vehicle_state = s->car.drivetrain.state;
    out->result_display = s->challenge_display;
    out->end_flag = fare.session_over;
    out->exit_state = fare.main_expired;
    out->fare_voice = fare.trip.voice;
    // The drive context's status byte is its flick flag: the cornering loop
    // sounds while a flick runs.
    out->one_shot_request = s->sound.one_shot_request;
    out->vehicle_status = s->drive_context.flick_active;
    out->amplitude = s->sound.amplitude;
    out->aboard_customer = -1;
    for (uint32_t i = 0; i < s->passenger_scene.count && i < TAXI_PASSENGER_MAX_CUSTOMERS; ++i)
        if ((s->passenger_scene.customers[i].flags & 3) == 2)
            out->aboard_customer = int32_t(i);
    out->tracked_customer = s->passenger_scene.nearest;
    out->customer_count = s->passenger_scene.count;
    out->customer_types = s->sound_customer_types;
    out->work_context_line = s->sound.context_line;
    out->work_driver_line = s->sound.driver_line;
    out->traffic_word = s->traffic_globals.cooldown;
    out->near_miss = s->traffic_globals.near_miss;
    out->traffic_voice = s->traffic_globals.voice;
    out->traffic_timer = s->traffic_timer;
    return 0;
}

void sound_shared_write(void *user, const taxi_game_audio_shared *in)
{
    taxi_drive_session *s = session_of(user);
    s->sound.amplitude = in->amplitude;
    s->sound.one_shot_request = in->one_shot_request;
    s->drive_context.flick_active = in->vehicle_status;
    s->sound.context_line = in->work_context_line;
    s->sound.driver_line = in->work_driver_line;
    s->passenger_scene.session.trip.voice = in->fare_voice;
    s->traffic_globals.near_miss = in->near_miss;
    s->traffic_globals.voice = in->traffic_voice;
    s->traffic_timer = in->traffic_timer;
}

void sound_amplitude(void *user, int32_t amplitude) { session_of(user)->sound.amplitude = amplitude; }

int sound_action(void *user, uint32_t action)
{
    const taxi_drive_session *s = session_of(user);
    return action == 2 ? s->driver_input.accelerate : action == 3 ? s->driver_input.brake : 0;
}

// A near miss's tip: a combo reward (paid outside the tip window too) of
// one dollar at high speed, else of the amount class in cents, spoken only
// while the effects may sound.
int sound_tip(void *user, uint32_t high_speed, int32_t amount, int32_t *sound)
{
    taxi_drive_session *s = session_of(user);
    taxi_reward_request request{};
    request.combo = 1;
    request.trip_active = s->passenger_scene.session.trip.active;
    request.rule = s->passenger_scene.session.settings[0];
    request.voice_enabled = audio_settings_state.effects_gate;
    request.base_dollars = int32_t(high_speed);
    request.percentage = amount;
    taxi_reward_result result{};
    if (taxi_reward_session_request(&s->passenger_scene.session, &s->passenger_scene.random, &request, &result) != 0)
        return -1;
    *sound = result.voice;
    return 0;
}

int32_t sound_selection(void *user) { return session_of(user)->passenger_scene.session.trip.voice; }

int effect_start(void *, uint32_t sound) { return native_audio_effect_start(sound); }

const char *controller_step(void *, int32_t ticks, int paused) { return native_sound_controller_step(ticks, paused); }

const char *controller_reset(void *user)
{
    return native_sound_reset(session_of(user)->options.challenge == TAXI_DRIVE_BOUND);
}

// The fare session's end flag and exit state, which gate the music fade.
void fare_end_state(void *user, uint8_t *end_flag, uint8_t *exit_state)
{
    const taxi_fare_session &fare = session_of(user)->passenger_scene.session;
    *end_flag = fare.session_over;
    *exit_state = fare.main_expired;
}

} // namespace

taxi_drive_audio_hooks taxi_drive_live_audio(taxi_drive_session *session)
{
    native_sound = {session,         sound_tick,   sound_shared_read, sound_shared_write,
                    sound_amplitude, sound_action, sound_tip,         sound_selection,
                    &session->passenger_scene.random};
    // The music draws from the game's random word too, whether the audio
    // set-up ran before this session was bound or runs after it; and its
    // fade follows this session's end.
    music_context.random = music_shared_random;
    music_context.random_state = native_sound.random_state;
    native_audio_fare = {fare_end_state, session};
    taxi_drive_audio_hooks hooks{};
    hooks.user = session;
    hooks.effect_start = effect_start;
    hooks.controller_step = controller_step;
    hooks.reset = controller_reset;
    return hooks;
}

void taxi_drive_live_audio_unbind(const taxi_drive_session *session)
{
    if (!session)
        return;
    if (native_audio_fare.user == session)
        native_audio_fare = {nullptr, nullptr};
    if (native_sound.user == session)
        native_sound = native_sound_sources{};
}
