#include "host/drive/drive_challenge_branch.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "audio/music_tracker.h"
#include "host/drive/drive_challenge.h"
#include "host/drive/drive_effect_trace.h"
#include "host/drive/drive_services.h"
#include "host/input/native_input.h"
#include "host/drive/tick_input.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

constexpr int32_t kSoundBounce = 39, kSoundPop = 45;
constexpr int32_t kVoiceFailureFirst = 77, kVoiceRetry = 71, kVoiceQuit = 72;
constexpr uint32_t kSoundFailure = 70; // the failure voice, started on a channel of its own
constexpr int32_t kVoiceSuccessStart = 76, kVoiceSuccessFirst = 68, kVoiceSuccessPlaced = 69;
constexpr uint32_t kLineBoundVehicle = 1929;
// The pause exit's music start: the module's order position of the menu song.
constexpr uint32_t kExitMusicOrder = 5;
// The Ball's balloons are projected with these frustum slopes (the 160 x 106
// view of the handheld's balloon layer).
constexpr int32_t kBallSlopeX = 160, kBallSlopeY = 106;
// The Bound's sound step is skipped while this byte of the session record
// is set.
constexpr size_t kRecordSoundHold = 5;

taxi_vehicle_body *body_of(taxi_vehicle *car) { return reinterpret_cast<taxi_vehicle_body *>(car->body); }

void voice(taxi_drive_session *s, int32_t request)
{
    if (request != TAXI_VOICE_NONE && s->hooks.audio.voice_request)
        s->hooks.audio.voice_request(s->hooks.audio.user, request);
}

void effect(taxi_drive_session *s, int32_t sound)
{
    if (sound >= 0 && s->hooks.audio.effect_start)
        s->hooks.audio.effect_start(s->hooks.audio.user, uint32_t(sound));
}

void warn(taxi_challenge_branch *b, uint8_t warning)
{
    if (!warning)
        return;
    b->warning_palette = 1;
    ++b->warnings;
}

// With a rider aboard bound for a valid destination: the guidance angle
// toward it, and the arrow frame turned one step toward the angle's 32nd of a
// turn. 0, or -1 when the route cannot be followed.
int guidance(taxi_challenge_branch *b, taxi_drive_session *s)
{
    const int32_t d = s->passenger_scene.pickup.destination_aboard;
    if (d < 0 || uint32_t(d) >= s->passenger_asset.destinations.size() || !s->guidance_loaded)
        return 0;
    const taxi_point view{s->view.x, s->view.y, s->view.z};
    int32_t angle = -1;
    const taxi_passenger_asset_destination *entry = &s->passenger_asset.destinations[size_t(d)];
    if (taxi_guidance_route_angle(s->guidance.segments, s->guidance.count, d, entry, &body_of(&s->car)->position,
                                  &view, s->view.yaw & 4095, s->runtime.trig, s->runtime.arctan, &angle) != 0)
        return -1;
    s->guidance_angle = angle;
    if (angle >= 0)
        b->turn_guidance_frame = taxi_guidance_frame_step(b->turn_guidance_frame, (angle & 4095) >> 7, 1);
    return 0;
}

bool audio_runs() { return audio_live == 1; }

// The failure voice still sounds on its channel.
bool failure_voice_busy(const taxi_challenge_branch *b)
{
    return b->failed_channel >= 0 && b->failed_channel < TAXI_AUDIO_CHANNEL_COUNT && audio_runs() &&
           taxi_audio_channel_busy(&audio_channels[b->failed_channel], &audio_bank.sounds[kSoundFailure]) == 1;
}

// Stops every sound the game audio controller holds and forgets its
// handles (the channels are free for others now). With the trace the
// controller is written before and after. The number of stops, or -1.
int stop_held_sounds(std::FILE *trace)
{
    if (trace) {
        std::fputs("BOUND CLEANUP OWNER BEFORE:", trace);
        bound_audio_capture_state(trace, &live_sound_state);
        std::fputc('\n', trace);
    }
    const int stops = taxi_game_audio_cleanup_dispatch(&live_sound_state, live_game_sound_dispatch, nullptr);
    if (stops < 0)
        return -1;
    taxi_game_audio_handles_reset(&live_sound_state);
    if (trace) {
        std::fputs("BOUND CLEANUP OWNER AFTER:", trace);
        bound_audio_capture_state(trace, &live_sound_state);
        std::fprintf(trace, " %u\n", unsigned(stops));
    }
    return stops;
}

// The effects gate back as the pause saved it: 0, or -1.
int restore_effects(const taxi_challenge_branch *b)
{
    if (b->pause.restore_effects && b->pause.restore_effects(b->pause.user) != 0)
        return -1;
    return audio_settings_state.effects_gate == audio_settings_state.saved_effects_gate ? 0 : -1;
}

// The controllers look at the session's world through a course record that
// only borrows it; nothing here frees it.
template <typename Course> Course course_view(const taxi_drive_session *s, uint32_t number)
{
    Course course{};
    course.assets.world = s->world;
    course.assets.number = number;
    return course;
}

// The result exit flag of a tick: the success sequence's end after a
// success, else the failure's answer.
bool result_exit(const taxi_challenge_branch *b)
{
    return b->success ? b->success_record.done == 2 : b->failure_record.outcome != 0;
}

taxi_challenge_step_input step_input(const taxi_challenge_branch *b, const taxi_drive_session *s, int32_t ticks,
                                     int paused)
{
    taxi_challenge_step_input in{};
    in.paused = uint8_t(paused ? 1 : 0);
    in.result_finished = uint8_t(result_exit(b));
    in.start_sequence = s->game_start.active;
    in.sound = b->sound;
    in.ticks = ticks;
    return in;
}

// A Bound landing (after its fall, at the end of the run): the landed byte
// goes into the fare session's sound state byte (from then on the taxi
// casts no shadow) and, with the landed marker after it, into the session
// record's first two bytes.
void record_landing(const taxi_challenge_branch *b, taxi_drive_session *s, const taxi_challenge_bound_events &ev)
{
    s->passenger_scene.session.sound_state = ev.landed;
    if (b->record) {
        b->record->bytes[0] = ev.landed;
        b->record->bytes[1] = ev.landed_marker;
    }
    if (b->failure_check)
        std::printf("BOUND FAILURE OWNER: shared1534=%u shared1535=%d latch=%d\n", unsigned(ev.landed),
                    int(int8_t(ev.landed_marker)), int(s->simulation_error));
}

int record_failed(int rank, const char *sentence, const char **failure)
{
    if (rank >= 0)
        return 0;
    *failure = sentence;
    return -1;
}

// The controller of the drive's challenge. It runs every tick of the run, also
// once the challenge has ended: the steps then stop their clocks, but the
// Flag's timer lowers the flag, the Bound's landing is still found and the
// last popped balloons finish their pop, until the result sequence has
// finished. 0, or -1 failed.
int controller(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, int paused, const char **failure)
{
    taxi_challenge_result_flags flags{&b->success, &b->ended};
    taxi_challenge_step_input in = step_input(b, s, ticks, paused);
    switch (s->options.challenge) {
    case TAXI_DRIVE_BOUND: {
        const auto course = course_view<taxi_challenge_bound_course>(s, TAXI_CHALLENGE_BOUND);
        in.course[0] = s->car.motion.position.y;
        taxi_challenge_bound_events ev{};
        *failure = "Bound course controller failed.";
        if (taxi_challenge_bound_course_control(&course, &s->drive_context, &b->bound, &in, flags, &ev) != 0)
            return -1;
        warn(b, ev.warning);
        for (uint32_t i = 0; i < ev.voice_count; ++i)
            effect(s, ev.voices[i]);
        // The result shows from the tick the Bound ends in, won or lost.
        if (b->ended)
            b->display = 1;
        if (ev.landed)
            record_landing(b, s, ev);
        s->passenger_scene.session.main_clock = b->bound.clock;
        return 0;
    }
    case TAXI_DRIVE_TURN: {
        *failure = "Turn phase0 guidance target failed.";
        if (guidance(b, s) != 0)
            return -1;
        const auto course = course_view<taxi_challenge_turn_course>(s, TAXI_CHALLENGE_TURN);
        taxi_challenge_turn_events ev{};
        *failure = "Turn native controller failed.";
        if (taxi_challenge_turn_course_control(&course, &s->drive_context, &b->turn_clock, &in, flags, &ev) != 0)
            return -1;
        warn(b, ev.warning);
        effect(s, ev.voice);
        s->passenger_scene.session.main_clock = b->turn_clock;
        return 0;
    }
    case TAXI_DRIVE_DRIFT: {
        const auto course = course_view<taxi_challenge_drift_course>(s, TAXI_CHALLENGE_DRIFT);
        taxi_challenge_drift_events ev{};
        *failure = "Drift native controller failed.";
        if (taxi_challenge_drift_course_control(&course, &s->drive_context, &b->drift_clock, &in, flags, &ev) != 0)
            return -1;
        warn(b, ev.warning);
        effect(s, ev.voice);
        if (ev.success && b->block &&
            record_failed(taxi_challenge_drift_complete(b->block, b->slot, b->driver, s->drive_context.motion.spins,
                                                        &ev, &b->place, b->inserts),
                          "Drift combo rank failed.", failure) != 0)
            return -1;
        return 0;
    }
    case TAXI_DRIVE_FLAG: {
        taxi_challenge_flag_events ev{};
        taxi_challenge_flag_actor_step(&b->flag, &in, &s->car, &b->flag_actor, flags, &ev);
        warn(b, ev.warning);
        effect(s, ev.voice);
        if (ev.captured && b->block &&
            record_failed(taxi_challenge_flag_complete(b->block, b->slot, b->driver, b->flag.clock, &ev, &b->place,
                                                       b->inserts),
                          "Flag capture score failed.", failure) != 0)
            return -1;
        return 0;
    }
    case TAXI_DRIVE_BALL: {
        std::memcpy(b->previous_balls, b->balls, sizeof b->balls);
        taxi_challenge_result_flags ball_flags{&b->success, &b->ended};
        taxi_challenge_ball_events ev{};
        *failure = "Ball livecontroller failed.";
        if (taxi_challenge_ball_course_control(b->ball_course, &b->ball, b->balls, &s->car, &in, ball_flags, &ev,
                                               s->runtime.trig) != 0)
            return -1;
        ++b->ball_ticks;
        warn(b, ev.warning);
        if (ev.warning_voice)
            effect(s, kSoundBounce);
        for (uint32_t i = 0; i < ev.pop_sounds; ++i)
            effect(s, kSoundPop);
        if (ev.all_popped && b->block &&
            record_failed(taxi_challenge_ball_complete(b->block, b->slot, b->driver, b->ball.clock, &ev, &b->place,
                                                       b->inserts),
                          "Ball elapsed-time rank failed.", failure) != 0)
            return -1;
        // The balloons as the tick's camera sees them.
        const taxi_follow_camera &c = s->camera;
        taxi_camera_view view{};
        *failure = "Ball source tick animation failed.";
        if (taxi_camera_normal_view(&view, &body_of(&s->car)->position, c.pitch, c.heading, c.yaw_offset, &c.offsets,
                                    c.base, s->runtime.trig) != 0)
            return -1;
        const taxi_challenge_view seen{{view.x, view.y, view.z}, view.yaw, view.pitch, kBallSlopeX, kBallSlopeY};
        if (taxi_challenge_ball_course_render(b->ball_course, b->balls, view.x, view.z, &seen, paused, ticks, 0,
                                              s->runtime.trig, b->ball_projections, &b->ball_visible) != 0)
            return -1;
        return 0;
    }
    default:
        // The Jump has no controller: its landing, recorded right after the
        // vehicle step, ends it (taxi_challenge_branch_landed).
        return 0;
    }
}

// The fade toward the exit: 1 while it still runs.
int fade_runs(taxi_challenge_branch *b, int32_t ticks)
{
    b->fade = b->fade > ticks ? b->fade - ticks : 0;
    return b->fade > 0 ? 1 : 0;
}

int reset_for_retry(taxi_challenge_branch *b, taxi_drive_session *s, const char **failure)
{
    ++b->retries;
    if (taxi_drive_session_reset(s, nullptr, nullptr) != 0) {
        *failure = s->failure;
        return -1;
    }
    b->exit = TAXI_CHALLENGE_EXIT_RETRY;
    return 1;
}

// One requested routine of the Bound's pause exit. 0, or -1 with *failure.
int serve_exit_site(uint32_t site, const taxi_challenge_branch *b, const char **failure)
{
    std::FILE *trace = bound_audio_state_trace;
    switch (site) {
    case TAXI_SITE_AUDIO_CLEANUP:
        *failure = "Bound pause audio cleanup failed.";
        return recovered_game_audio == 1 && audio_runs() && stop_held_sounds(trace) < 0 ? -1 : 0;
    case TAXI_SITE_NOTHING:
        return 0;
    case TAXI_SITE_MUSIC_START:
        music_context.song_request = 0;
        if (!audio_runs())
            return 0;
        taxi_music_playback(&music_tracker, 0);
        *failure = "Native music start failed.";
        if (audio_settings_state.music_gate) {
            if (taxi_music_start(&music_tracker, &music_asset, kExitMusicOrder) != 1)
                return -1;
            music_starts[4] += 1;
        }
        return 0;
    case TAXI_SITE_EFFECTS_RESTORE: {
        const taxi_audio_settings before = audio_settings_state;
        const int restored = restore_effects(b);
        if (trace)
            std::fprintf(trace, "BOUND EXIT EFFECTS: %u %u %u %u\n", unsigned(before.effects_gate),
                         unsigned(before.saved_effects_gate), unsigned(audio_settings_state.effects_gate),
                         unsigned(audio_settings_state.saved_effects_gate));
        *failure = "Bound pause effects restore failed.";
        return restored;
    }
    case TAXI_SITE_MUSIC_STOP:
    case TAXI_SITE_MUSIC_RESUME: {
        const uint32_t mode = site == TAXI_SITE_MUSIC_STOP ? 0 : 2;
        const uint8_t before = music_tracker.playing;
        const int played = taxi_music_playback(&music_tracker, mode);
        if (trace)
            std::fprintf(trace, "BOUND EXIT MUSIC: %u %u %u\n", unsigned(mode), unsigned(before),
                         unsigned(music_tracker.playing));
        *failure = mode == 0 ? "Bound pause stop failed." : "Bound pause resume failed.";
        return played;
    }
    default:
        *failure = "Unsupported Bound pause exit request.";
        return -1;
    }
}

// The Bound's pause exit, once the pause menu has asked for it.
int bound_pause_exit(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, const char **failure)
{
    if (!b->fade_armed) {
        b->fade_armed = 1;
        b->fade = TAXI_CHALLENGE_FADE_TICKS;
    }
    if (fade_runs(b, ticks))
        return 1;
    taxi_challenge_exit_request request{};
    request.route = b->pause_exit;
    request.music_paused = s->paused;
    request.ended = b->ended;
    request.success = b->success;
    const int route = taxi_challenge_exit_step(&request, &b->sites);
    // A quit after a success leaves the challenge like any quit: the exit
    // step lists no profile-screen routine for it.
    *failure = "Bound pause exit failed.";
    if (route < 1)
        return -1;
    b->song_request_kept = music_context.song_request;
    for (uint32_t i = 0; i < b->sites.count; ++i) {
        const uint32_t site = b->sites.sites[i];
        std::printf("BOUND PAUSE EXIT REQUEST: %08x\n", site);
        if (serve_exit_site(site, b, failure) != 0)
            return -1;
    }
    std::printf("BOUND PAUSE EXIT: route%u frozen%u exit%u\n", unsigned(b->pause_exit), unsigned(s->paused),
                unsigned(route));
    b->fade_armed = 0;
    b->pause_exit = 0;
    // The menu closes either way: a retried drive starts unpaused.
    if (b->pause.clear)
        b->pause.clear(b->pause.user);
    // The exit state took the exit byte only to fade the game out.
    s->passenger_scene.session.main_expired = b->exit_state_kept;
    if (route == 2)
        return reset_for_retry(b, s, failure);
    music_context.song_request = b->song_request_kept;
    b->display = 0;
    s->paused = 0;
    b->exit = TAXI_CHALLENGE_EXIT_GRID;
    return 1;
}

// The Bound's head steps before its course controller: guidance, the sound
// step, then the pause exit or the pause menu. 1 the tick ends here, 0 go
// on, -1 failed.
int bound_head(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, int paused, const char **failure)
{
    *failure = "Bound guidance target failed.";
    if (guidance(b, s) != 0)
        return -1;
    s->challenge_ended = b->ended;
    s->challenge_exit = result_exit(b) ? 1 : 0;
    s->challenge_display = b->display;
    s->challenge_fade = uint8_t(b->fade > 0xFF ? 0xFF : b->fade < 0 ? 0 : b->fade);
    const bool sound_held = b->record && b->record->bytes[kRecordSoundHold] != 0;
    if (!sound_held && s->hooks.audio.controller_step) {
        const char *sentence = s->hooks.audio.controller_step(s->hooks.audio.user, ticks, paused);
        if (sentence) {
            *failure = sentence;
            return -1;
        }
    }
    if (b->pause_exit)
        return bound_pause_exit(b, s, ticks, failure);
    if (result_exit(b))
        return 0;
    const uint8_t layout = uint8_t((s->passenger_scene.session.settings[0] >> 1) & 3);
    sample_native_driving_buttons(taxi_xbox_driving_keys(&s->tick_pad, layout), ticks);
    if (!b->pause.step)
        return 0;
    taxi_challenge_pause_state state{};
    if (b->pause.step(b->pause.user, b->fade > 0 ? 1 : 0, s->game_start.active, b->ended, &state, failure) != 0)
        return -1;
    s->paused = state.frozen;
    if (state.exit_asked && state.exit) {
        // The exit fades out first; the fare's exit state shows which exit.
        taxi_fare_session &fare = s->passenger_scene.session;
        b->exit_state_kept = fare.main_expired;
        fare.main_expired = state.exit;
        b->pause_exit = state.exit;
        b->fade_armed = 1;
        b->fade = TAXI_CHALLENGE_FADE_TICKS;
    }
    return 0;
}

// The Bound drives on while its result shows: input, the vehicle step (a
// failure latches the error), its sounds and effects, and the follow camera,
// whose mode must stay the follow mode. 0, or -1 with *failure.
int bound_drive_on(taxi_drive_session *s, int32_t ticks, const char **failure)
{
    const taxi_tick_input_source source = taxi_drive_tick_input_source(s, &s->tick_pad, s->tick_scripted, ticks);
    taxi_tick_input_result decided{};
    *failure = "Tick input assembly failed.";
    if (taxi_tick_input_assemble(&source, &s->command, &s->driver_input, &decided) != 0)
        return -1;
    taxi_vehicle_body *body = body_of(&s->car);
    s->previous_position = body->position;
    s->previous_vehicle_heading = body->heading;
    s->previous_motion_heading = body->travel_heading;
    s->previous_body_roll = body->roll;
    taxi_drive_world_events step{};
    if (!s->simulation_error &&
        taxi_drive_world_step(&s->car, &s->drive_context, &s->command, &s->driver_input, 0, s->runtime.trig,
                              s->runtime.arctan, s->runtime.normal_angles, taxi_world_asset_obstacle,
                              taxi_world_asset_ground, &s->world, &step) != 0)
        taxi_drive_error_at(s, kLineBoundVehicle);
    taxi_drive_sound_requests(s, &step);
    if (!s->simulation_error) {
        taxi_drive_tail_input tail = taxi_drive_tail_of_step(&step, decided.accelerate, decided.query);
        tail.observe = taxi_drive_effect_state_observer;
        tail.observe_user = s;
        taxi_drive_effect_tail(s, &tail);
    }
    s->previous_camera = s->camera;
    taxi_follow_camera_input in{};
    in.delta = s->gameplay_global_delta;
    in.ticks = ticks;
    in.height_scale = taxi_game_start_height_scale(&s->game_start);
    in.distance_scale = taxi_game_start_distance_scale(&s->game_start);
    in.command = s->command.camera;
    *failure = "Unsupported ended camera mode.";
    return taxi_follow_camera_step(&s->camera, &s->car, &in, s->runtime.trig, &s->view) == 0 ? 0 : -1;
}

// The result phase of an ended challenge; the tick ends after it.
int result_phase(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, int paused, const char **failure)
{
    const bool bound = s->options.challenge == TAXI_DRIVE_BOUND;
    if (result_exit(b)) {
        if (fade_runs(b, ticks))
            return 1;
        if (bound && recovered_game_audio == 1 && audio_runs()) {
            *failure = "Bound exit audio restoration failed.";
            if (stop_held_sounds(nullptr) < 0)
                return -1;
            if (paused && (taxi_music_playback(&music_tracker, 2) != 0 || restore_effects(b) != 0))
                return -1;
        }
        *failure = "Challenge exit music stop failed.";
        if (taxi_music_playback(&music_tracker, 0) != 0)
            return -1;
        if (!b->success && b->failure_record.outcome == 1)
            return reset_for_retry(b, s, failure);
        if (b->success) {
            b->profile_owner = s->options.challenge + 1;
            b->exit = TAXI_CHALLENGE_EXIT_PROFILE;
        } else {
            b->exit = TAXI_CHALLENGE_EXIT_GRID;
        }
        return 1;
    }
    taxi_challenge_failure &f = b->failure_record;
    const bool busy = failure_voice_busy(b);
    uint32_t mask = challenge_end_key_mask(&s->tick_pad, !s->tick_scripted);
    // The retry fixtures answer the failure for the player while its voice
    // is silent: Yes, or for the return check No first. Each key is
    // followed by a tick without keys, so that the menu input sees a press.
    if (b->retry_check && b->retries == 0 && f.started > 0 && !f.outcome && !busy) {
        mask = b->answer_key_down ? 0 : 1u << (b->retry_check == 2 && f.choice == 0 ? TAXI_KEY_INDEX_DOWN : TAXI_KEY_INDEX_A);
        b->answer_key_down = !b->answer_key_down;
    }
    if (!b->success) {
        f.active = 1;
        if (!b->failure_started && b->sound) {
            b->failure_started = 1;
            voice(s, kVoiceFailureFirst);
        }
        // The voice stage ends in this step: the failure voice starts on a
        // channel that the busy test can follow.
        bool voiced = false;
        if (f.started && f.delay > 0 && f.delay <= 1 && !f.outcome) {
            b->failed_channel = std::max(taxi_drive_start_sound(s, kSoundFailure), -1);
            voiced = true;
        }
        const uint32_t events = taxi_challenge_failure_step(&f, 0, 0, busy ? 1 : 0, b->sound, 1, b->pressed);
        if ((events & TAXI_FAILURE_DELAY_OVER) && !voiced)
            b->failed_channel = std::max(taxi_drive_start_sound(s, kSoundFailure), -1);
        if (events & TAXI_FAILURE_RETRY)
            voice(s, kVoiceRetry);
        if (events & TAXI_FAILURE_QUIT)
            voice(s, kVoiceQuit);
    } else {
        taxi_challenge_success &r = b->success_record;
        r.active = 1;
        const uint32_t events = taxi_challenge_success_step(&r, b->place, 0, 0, b->sound, 1);
        if (events & TAXI_SUCCESS_START)
            voice(s, kVoiceSuccessStart);
        if (events & TAXI_SUCCESS_FIRST)
            voice(s, kVoiceSuccessFirst);
        if (events & TAXI_SUCCESS_PLACED)
            voice(s, kVoiceSuccessPlaced);
    }
    if (result_exit(b))
        b->fade = TAXI_CHALLENGE_FADE_TICKS;
    else if (bound && !paused && bound_drive_on(s, ticks, failure) != 0)
        return -1;
    if (b->pause.end_input)
        b->pause.end_input(b->pause.user, mask, b->pressed);
    return 1;
}

int branch_reset(void *user, taxi_drive_session *s, const char **failure)
{
    const taxi_drive_challenge_hooks world = taxi_drive_challenge_world_hooks();
    if (world.reset(nullptr, s, failure) != 0)
        return -1;
    *failure = "Cannot begin the challenge controller.";
    return taxi_challenge_branch_begin(static_cast<taxi_challenge_branch *>(user), s);
}

int branch_tick(void *user, taxi_drive_session *s, int32_t ticks, int paused, const char **failure)
{
    return taxi_challenge_branch_tick(static_cast<taxi_challenge_branch *>(user), s, ticks, paused, failure);
}

int branch_delivered(void *user, taxi_drive_session *s, const char **failure)
{
    return taxi_challenge_branch_delivered(static_cast<taxi_challenge_branch *>(user), s, failure);
}

int branch_landed(void *user, taxi_drive_session *s, const taxi_jump_events *landing, const char **failure)
{
    return taxi_challenge_branch_landed(static_cast<taxi_challenge_branch *>(user), s, landing, failure);
}

} // namespace

taxi_drive_challenge_hooks taxi_drive_challenge_branch_hooks(taxi_challenge_branch *branch)
{
    taxi_drive_challenge_hooks hooks = taxi_drive_challenge_world_hooks();
    hooks.user = branch;
    hooks.reset = branch_reset;
    hooks.tick = branch_tick;
    hooks.delivered = branch_delivered;
    hooks.landed = branch_landed;
    return hooks;
}

int taxi_challenge_branch_begin(taxi_challenge_branch *b, taxi_drive_session *s)
{
    if (!b || !s)
        return -1;
    b->ended = b->success = b->place = b->display = 0;
    b->failure_record = taxi_challenge_failure{};
    b->success_record = taxi_challenge_success{};
    b->failure_started = 0;
    b->failed_channel = -1;
    b->answer_key_down = 0;
    b->turn_guidance_frame = 0;
    b->ball_visible = 0;
    b->fade = 0;
    b->fade_armed = 0;
    b->pause_exit = 0;
    b->warnings = 0;
    b->warning_palette = 0;
    b->exit = TAXI_CHALLENGE_EXIT_NONE;
    b->profile_owner = 0;
    // A reset closes the pause menu and empties the end input.
    if (b->pause.clear)
        b->pause.clear(b->pause.user);
    taxi_challenge_flag_begin(&b->flag);
    switch (s->options.challenge) {
    case TAXI_DRIVE_BALL:
        taxi_challenge_ball_begin(&b->ball);
        b->ball_ticks = 0;
        if (!b->ball_course || taxi_challenge_ball_course_actors(b->ball_course, b->balls) != 1)
            return -1;
        std::memcpy(b->previous_balls, b->balls, sizeof b->balls);
        return 0;
    case TAXI_DRIVE_DRIFT:
        return taxi_challenge_drift_begin(&b->drift_clock, &s->drive_context, &b->option);
    case TAXI_DRIVE_TURN:
        return taxi_challenge_turn_begin(&b->turn_clock, &b->option);
    case TAXI_DRIVE_BOUND:
        // The Bound starts through the gameplay vehicle start, which leaves
        // no challenge number in the context; its controller checks one.
        s->drive_context.motion.challenge = TAXI_CHALLENGE_BOUND;
        return taxi_challenge_bound_begin(&b->bound, &b->option);
    default:
        return 0;
    }
}

int taxi_challenge_branch_tick(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, int paused,
                               const char **failure)
{
    if (!b || !s || !failure)
        return -1;
    // Left for the profile screen or the grid (also by a Bound pause quit in
    // mid-drive): the program takes over and the drive stands from now on.
    if (b->exit == TAXI_CHALLENGE_EXIT_PROFILE || b->exit == TAXI_CHALLENGE_EXIT_GRID)
        return 1;
    // The Bound's head steps run while its result shows too: the sound step
    // then hears the end, and the ended byte blocks the pause menu.
    if (s->options.challenge == TAXI_DRIVE_BOUND) {
        const int head = bound_head(b, s, ticks, paused, failure);
        if (head != 0)
            return head;
    }
    const uint8_t was_ended = b->ended;
    if (controller(b, s, ticks, paused, failure) != 0)
        return -1;
    if (was_ended)
        return result_phase(b, s, ticks, paused, failure);
    // Ended in this very tick: none of the ordinary steps run in it.
    if (b->ended)
        return 1;
    return s->options.challenge == TAXI_DRIVE_BOUND && paused ? 1 : 0;
}

int taxi_challenge_branch_delivered(taxi_challenge_branch *b, taxi_drive_session *s, const char **failure)
{
    if (!b || !s || !failure)
        return -1;
    const bool turn = s->options.challenge == TAXI_DRIVE_TURN;
    *failure = turn ? "Turn original time rank failed." : "Bound original time rank failed.";
    if (!turn && s->options.challenge != TAXI_DRIVE_BOUND)
        return -1;
    b->display = b->success = b->ended = 1;
    // The drive context's end bytes as a controller leaves them at an end
    // (none runs after this one): the vehicle step reads them.
    s->drive_context.finished = s->drive_context.motion.finished = 1;
    s->drive_context.succeeded = 1;
    if (!b->block)
        return 0;
    const int rank = turn ? taxi_challenge_turn_complete(b->block, b->slot, b->driver, b->turn_clock, 1, &b->place,
                                                         b->inserts)
                          : taxi_challenge_bound_complete(b->block, b->slot, b->driver, b->bound.clock, 1,
                                                          &b->place, b->inserts);
    return rank < 0 ? -1 : 0;
}

int taxi_challenge_branch_landed(taxi_challenge_branch *b, taxi_drive_session *s, const taxi_jump_events *landing,
                                 const char **failure)
{
    if (!b || !s || !landing || !failure)
        return -1;
    *failure = "Jump earned score update failed.";
    if (s->options.challenge != TAXI_DRIVE_JUMP)
        return -1;
    taxi_jump_record jump;
    std::memcpy(&jump, reinterpret_cast<const uint8_t *>(&s->drive_context) + offsetof(taxi_drive_context, jump),
                sizeof jump);
    b->ended = jump.finished;
    b->success = jump.succeeded;
    // The landing's bytes are the record's gate: only the judged landing
    // that qualified (its third byte) inserts; a later one writes nothing.
    static_assert(offsetof(taxi_jump_events, qualified) == 2);
    if (b->block && taxi_challenge_distance_complete(b->block, b->slot, b->driver, &jump, &b->place,
                                                     reinterpret_cast<const uint8_t *>(landing), b->inserts) < 0)
        return -1;
    return 0;
}
