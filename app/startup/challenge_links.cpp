#include "app/startup/challenge_links.h"

#include <cstring>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "frontend/driver/frontend_driver.h"
#include "frontend/menus/bound_pause.h"
#include "frontend/save/challenge_insert.h"
#include "frontend/menus/native_settings.h"
#include "host/drive/drive_services.h"

app_challenge_drive app_challenge_live;

namespace {

app_challenge_drive *drive_of(void *user) { return static_cast<app_challenge_drive *>(user); }

void free_courses(app_challenge_drive *d)
{
    if (d->ball_loaded)
        taxi_challenge_ball_course_free(&d->ball);
    if (d->turn_loaded)
        taxi_challenge_turn_course_free(&d->turn);
    if (d->bound_loaded)
        taxi_challenge_bound_course_free(&d->bound);
    d->ball_loaded = d->turn_loaded = d->bound_loaded = 0;
    d->branch.ball_course = nullptr;
}

// The course of the drive's challenge beside its world: the Flag's flag and
// the Ball's balloons placed on their ground, the Turn's and Bound's
// customer kept for the resets. The Drift's course is only checked.
int load_course(app_challenge_drive *d, const taxi_drive_session *s, const char **failure)
{
    switch (s->options.challenge) {
    case TAXI_DRIVE_FLAG: {
        taxi_challenge_flag_course flag{};
        *failure = "Cannot load original Flag course.";
        if (taxi_challenge_flag_course_load(&flag, s->options.assets) != 0)
            return -1;
        taxi_customer actor{};
        const int placed = taxi_challenge_flag_course_actor(&flag, &actor);
        static_assert(sizeof d->flag_indices == sizeof flag.flag);
        std::memcpy(d->flag_indices, flag.flag, sizeof d->flag_indices);
        taxi_challenge_flag_course_free(&flag);
        *failure = "Cannot initialize original Flag actor.";
        if (placed != 1)
            return -1;
        d->flag_initial = actor;
        return 0;
    }
    case TAXI_DRIVE_BALL: {
        *failure = "Ball course/actors load failed.";
        if (taxi_challenge_ball_course_load(&d->ball, s->options.assets) != 0)
            return -1;
        d->ball_loaded = 1;
        taxi_customer balls[TAXI_CHALLENGE_BALLS] = {};
        if (taxi_challenge_ball_course_actors(&d->ball, balls) != 1)
            return -1;
        d->branch.ball_course = &d->ball;
        return 0;
    }
    case TAXI_DRIVE_DRIFT: {
        taxi_challenge_drift_course drift{};
        *failure = "Drift owned course load failed.";
        if (taxi_challenge_drift_course_load(&drift, s->options.assets) != 0)
            return -1;
        taxi_challenge_drift_course_free(&drift);
        return 0;
    }
    case TAXI_DRIVE_TURN:
        *failure = "Turn owned course load failed.";
        if (taxi_challenge_turn_course_load(&d->turn, s->options.assets) != 0)
            return -1;
        d->turn_loaded = 1;
        return 0;
    case TAXI_DRIVE_BOUND:
        *failure = "Bound owned course load failed.";
        if (taxi_challenge_bound_course_load(&d->bound, s->options.assets) != 0)
            return -1;
        d->bound_loaded = 1;
        return 0;
    default:
        return 0;
    }
}

int hook_load(void *user, taxi_drive_session *s, const char **failure)
{
    app_challenge_drive *d = drive_of(user);
    free_courses(d);
    if (load_course(d, s, failure) != 0) {
        free_courses(d);
        return -1;
    }
    return d->base.load(d->base.user, s, failure);
}

// The Turn's or Bound's one customer at its course's stand; the session's
// reset sets up the rest of the one-customer scene.
int place_course_customer(void *user, taxi_customer *customer)
{
    const app_challenge_drive *d = drive_of(user);
    return d->turn_loaded ? taxi_challenge_turn_course_actor(&d->turn, customer)
                          : taxi_challenge_bound_course_actor(&d->bound, customer);
}

int hook_reset(void *user, taxi_drive_session *s, const char **failure)
{
    app_challenge_drive *d = drive_of(user);
    d->handback.handed_back = 0;
    // Records are kept in the save block the drive loaded, else in the live
    // one (a drive without passengers loads none).
    d->branch.block = s->options.settings ? s->options.settings : reinterpret_cast<uint8_t *>(&native_settings);
    if (d->base.reset(d->base.user, s, failure) != 0)
        return -1;
    switch (s->options.challenge) {
    case TAXI_DRIVE_FLAG:
        d->branch.flag_actor = d->flag_initial;
        return 0;
    case TAXI_DRIVE_TURN:
    case TAXI_DRIVE_BOUND:
        *failure = s->options.challenge == TAXI_DRIVE_TURN ? "Turn original passenger init failed."
                                                            : "Bound original passenger init failed.";
        return taxi_drive_session_one_customer(s, place_course_customer, d);
    default:
        return 0;
    }
}

// A Turn or Bound passenger the tick's passenger frame delivered with clock
// left: the branch ends the run with success and records the time.
int hook_delivered(void *user, taxi_drive_session *s, const char **failure)
{
    return taxi_challenge_branch_delivered(&drive_of(user)->branch, s, failure);
}

// A landing the Jump's vehicle step reported: the branch judges and records it.
int hook_landed(void *user, taxi_drive_session *s, const taxi_jump_events *landing, const char **failure)
{
    return taxi_challenge_branch_landed(&drive_of(user)->branch, s, landing, failure);
}

int hook_tick(void *user, taxi_drive_session *s, int32_t ticks, int paused, const char **failure)
{
    app_challenge_drive *d = drive_of(user);
    // Voices and sounds are asked for while audio runs with its effects gate open.
    d->branch.sound = uint8_t(audio_live == 1 && audio_settings_state.effects_gate);
    // The profile screen of a finished challenge takes the tick; after the
    // branch's tick its exit is handed to the front end.
    int h = app_challenge_handback_step(&d->handback, &d->branch, s, failure);
    if (h != 0)
        return h;
    const int rc = d->base.tick(d->base.user, s, ticks, paused, failure);
    if (rc <= 0)
        return rc;
    h = app_challenge_handback_step(&d->handback, &d->branch, s, failure);
    return h < 0 ? -1 : rc;
}

void hook_free(void *user, taxi_drive_session *s)
{
    app_challenge_drive *d = drive_of(user);
    if (d->base.free)
        d->base.free(d->base.user, s);
    free_courses(d);
}

} // namespace

int32_t app_challenge_kind(const app_options *o)
{
    if (!o || !o->challenge_jump_drive_preview)
        return TAXI_DRIVE_NO_CHALLENGE;
    if (o->challenge_flag_drive_preview)
        return TAXI_DRIVE_FLAG;
    if (o->challenge_ball_drive_preview)
        return TAXI_DRIVE_BALL;
    if (o->challenge_bound_drive_preview)
        return TAXI_DRIVE_BOUND;
    if (o->challenge_turn_drive_preview)
        return TAXI_DRIVE_TURN;
    if (o->challenge_drift_drive_preview)
        return TAXI_DRIVE_DRIFT;
    return TAXI_DRIVE_JUMP;
}

const taxi_challenge_branch *app_challenge_drawn_branch(const app_challenge_drive *d, const taxi_drive_session *s)
{
    return d && s && s->options.challenge != TAXI_DRIVE_NO_CHALLENGE ? &d->branch : nullptr;
}

const uint8_t *app_challenge_flag_indices(const app_challenge_drive *d, const taxi_drive_session *s)
{
    return d && s && s->options.challenge == TAXI_DRIVE_FLAG ? d->flag_indices : nullptr;
}

taxi_drive_options app_drive_options(const app_options *o, const char *assets)
{
    taxi_drive_options options{};
    options.assets = assets;
    options.challenge = app_challenge_kind(o);
    options.passenger_diagnostic = uint8_t(o->passenger_diagnostic != 0);
    options.traffic_preview = uint8_t(o->traffic_preview != 0);
    options.attract_ai = uint8_t(o->source_attract_ai != 0);
    options.attract = options.attract_ai;
    options.attract_session_check = uint8_t(o->attract_session_check != 0);
    options.native_elapsed_time = uint8_t(o->native_elapsed_time != 0);
    options.driver = uint8_t(o->native_game_driver);
    options.pickup_only_check = uint8_t(o->native_pickup_only_check != 0);
    options.warm_reload_check = uint8_t(o->startup_warm_reload_check != 0);
    options.settings = native_settings_loaded ? reinterpret_cast<uint8_t *>(&native_settings) : nullptr;
    static_assert(sizeof default_ranking_scores.values == sizeof(taxi_fare_session::ranking));
    // The saved ranking is there once the save data is.
    options.ranking = native_settings_loaded ? default_ranking_scores.values : nullptr;
    options.endgame_diagnostic = uint8_t(o->endgame_diagnostic != 0);
    options.source_parent_requested = uint8_t(o->source_parent_requested != 0);
    return options;
}

void app_challenge_hooks(app_challenge_drive *d, const app_options *o, taxi_drive_hooks *hooks)
{
    free_courses(d);
    d->branch = taxi_challenge_branch{};
    d->handback = app_challenge_handback{};
    if (app_challenge_kind(o) == TAXI_DRIVE_NO_CHALLENGE) {
        hooks->challenge = taxi_drive_challenge_hooks{};
        return;
    }
    d->branch.inserts = &taxi_challenge_save_inserts;
    // Records are kept in the live save block, loaded or not: a drive
    // without passengers loads no save data but still places its result
    // among the block's records and shows them. It drives as the front
    // end's current profile.
    d->branch.block = reinterpret_cast<uint8_t *>(&native_settings);
    d->branch.slot = frontend_live.current_profile & 1u;
    d->branch.driver = uint32_t(o->native_game_driver);
    // The Bound's pause menu and result-phase input are the front end's; the
    // retry fixtures answer the result's question (1 Yes, 2 No, 3 Yes).
    d->branch.pause = taxi_bound_pause_hooks();
    d->branch.retry_check = uint8_t(o->challenge_jump_retry_check);
    d->branch.failure_check = uint8_t(o->bound_failure_check != 0);
    // The registration fixtures answer the profile screen on scripted ticks.
    d->handback.script = uint8_t(o->challenge_jump_retry_check == 3);
    d->handback.cross_profile_check = uint8_t(o->challenge_jump_cross_profile_check != 0);
    d->handback.new_profile_check = uint8_t(o->challenge_jump_new_profile_check != 0);
    d->handback.discard_check = uint8_t(o->challenge_jump_discard_check != 0);
    d->base = taxi_drive_challenge_branch_hooks(&d->branch);
    hooks->challenge = d->base;
    hooks->challenge.user = d;
    hooks->challenge.load = hook_load;
    hooks->challenge.reset = hook_reset;
    hooks->challenge.tick = hook_tick;
    hooks->challenge.delivered = hook_delivered;
    hooks->challenge.landed = hook_landed;
    hooks->challenge.free = hook_free;
}
