/*
 * Advances one drive by one tick, from a pad sample and a script entry to a moved car, camera,
 * passengers, effects and traffic. The order matters: input is assembled first, the vehicle step
 * reads that input and the tick's delta, and the camera follows the moved car. Effects and traffic
 * are then placed from the new view, and deliveries are settled last. The session carries the
 * state between the steps, including one random word that rewards, impact voices and effect
 * sprites draw from, so moving a step also changes the draws. Trouble has two routes: -1 ends the
 * run, while a latched error lets the tick return 0 and makes later steps stand aside.
 */
#include "host/drive/drive_tick.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/music_tracker.h"
#include "display/graphics/owned_taxi.h"
#include "display/palette/palette.h"
#include "host/drive/drive_obstacle.h"
#include "host/drive/drive_effect_trace.h"
#include "host/drive/drive_services.h"
#include "host/drive/drive_tick_trace.h"
#include "host/clock/frame_time.h"
#include "rules/fares/tip_reward.h"
#include "rules/fares/traffic_link.h"
#include "sim/math/random.h"
#include "sim/traffic/traffic_scene.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

// The inputs of the tick's effect projection, kept for the captures that
// replay it.
void take_effect_capture(taxi_drive_session *s, int paused)
{
    taxi_drive_effect_capture &c = s->effect_capture;
    c.valid = 1;
    c.paused = paused ? 1 : 0;
    c.camera = s->view;
    c.effects = s->actor_effects;
    const taxi_drive_trace *t = s->hooks.trace;
    // Generations come from the trace when it keeps them; without a trace the slots are filled
    // with 0, so no value from an earlier capture stays behind.
    for (uint32_t i = 0; i < TAXI_EFFECT_SLOTS; ++i)
        c.generations[i] = t && t->effect_generations ? t->effect_generations[i] : 0;
    c.speed = s->car.motion.speed;
    // Must be read before the projection runs, because the projection draws from this same word
    // and a replay has to start from the same state.
    c.random_before = s->passenger_scene.random;
    // -1 marks a capture whose projection has not answered yet; the tick overwrites it with the
    // sprite count, or leaves -1 in place when the projection fails.
    c.request_count = -1;
}

// Tags passed to taxi_drive_error_at, one for each step that can latch an error. Their values are
// distinct, so a tag tells which step failed; keep them so when adding one.
enum : uint32_t {
    LINE_BLINK = 1956,
    LINE_ATTRACT_AI = 2008,
    LINE_CLOCK = 2044,
    LINE_REWARD_UPDATE = 2049,
    LINE_VEHICLE = 2103,
    LINE_MOVE_REWARD = 2132,
    LINE_LANDING_REWARD = 2154,
    LINE_PICKUP = 2163,
    LINE_CAMERA = 2193,
    LINE_BOUND_FRAME = 2226,
    LINE_TURN_FRAME = 2231,
    LINE_CUSTOMERS = 2235,
    LINE_PASSENGER_FRAME = 2237,
    LINE_GUIDANCE = 2244,
    LINE_EFFECT_SPRITES = 2278,
    LINE_EFFECT_FRAME = 2283,
    LINE_TRAFFIC = 2326,
    LINE_DELIVERY = 2339,
};

// Game-start events and the sounds they start.
constexpr uint32_t kStartSounds[3] = {51, 52, 53};
// The voice request of a paid-out tip.
constexpr int32_t kTipPaidVoice = 50;
constexpr int16_t kBannerX = 240;

// Gives a typed view of the car's body, not a copy: what a step writes to the car shows through a
// pointer taken before that step.
taxi_vehicle_body *body_of(taxi_vehicle *car) { return reinterpret_cast<taxi_vehicle_body *>(car->body); }

// Ends the run: leaves the sentence for the host and answers -1, so a caller can return the call
// itself. Use taxi_drive_error_at instead where the tick should latch the error and still return
// 0.
int fail_with(taxi_drive_session *s, const char *sentence)
{
    s->failure = sentence;
    return -1;
}

void voice_request(taxi_drive_session *s, int32_t request)
{
    if (s->hooks.audio.voice_request)
        s->hooks.audio.voice_request(s->hooks.audio.user, request);
}

// Tests for -1 alone, while destination_entry also checks the table's bounds. A value can
// therefore count as aboard and still have no entry, which is why guidance_step asks both.
bool aboard(const taxi_drive_session *s) { return s->passenger_scene.pickup.destination_aboard != -1; }

const taxi_passenger_asset_destination *destination_entry(const taxi_drive_session *s)
{
    const int32_t d = s->passenger_scene.pickup.destination_aboard;
    // The sign is tested before the cast, since a negative number would turn into a huge unsigned
    // one. With 5 destinations, 4 gives the last entry and 5 gives null.
    if (d < 0 || uint32_t(d) >= s->passenger_asset.destinations.size())
        return nullptr;
    return &s->passenger_asset.destinations[size_t(d)];
}

// A tip request for one of the step's driving moves.
int move_reward(taxi_drive_session *s, uint8_t combo, int32_t base_dollars, int32_t percentage)
{
    // The tip window's state, the rule byte and the effects gate are read afresh for each request,
    // so two moves in one tick each see what the one before left in the fare session.
    taxi_reward_request request{};
    request.combo = combo;
    request.trip_active = s->passenger_scene.session.trip.active;
    request.rule = s->passenger_scene.session.settings[0];
    request.voice_enabled = audio_settings_state.effects_gate;
    request.base_dollars = base_dollars;
    request.percentage = percentage;
    taxi_reward_result result{};
    if (taxi_reward_session_request(&s->passenger_scene.session, &s->passenger_scene.random, &request, &result) != 0)
        return -1;
    // The pickup keeps its own copy of the trip's voice. The request may have changed the trip's,
    // so the copy is renewed even when there is nothing to speak.
    s->passenger_scene.pickup.voice = s->passenger_scene.session.trip.voice;
    // A negative voice means that the reward has nothing to say.
    if (result.voice >= 0)
        voice_request(s, result.voice);
    return 0;
}

// Works out the arrow's angle and size for the destination aboard. An angle of -1 stands for no
// arrow, and is set when nobody is aboard, the destination has no entry or the guidance data is
// not loaded.
void guidance_step(taxi_drive_session *s, int32_t ticks)
{
    const taxi_passenger_asset_destination *entry = destination_entry(s);
    if (!aboard(s) || !entry || !s->guidance_loaded) {
        s->guidance_angle = -1;
        return;
    }
    const taxi_vehicle_body *body = body_of(&s->car);
    const taxi_point view{s->view.x, s->view.y, s->view.z};
    int32_t angle = -1;
    // The mask wraps the yaw into 0 to 4095: 4097 becomes 1 and -1 becomes 4095.
    if (taxi_guidance_route_angle(s->guidance.segments, s->guidance.count, s->passenger_scene.pickup.destination_aboard,
                                  entry, &body->position, &view, s->view.yaw & 4095, s->runtime.trig,
                                  s->runtime.arctan, &angle) != 0) {
        // On failure the angle and the arrow's scale keep their values from the tick before; the
        // latched error then holds back the later steps that test it.
        taxi_drive_error_at(s, LINE_GUIDANCE);
        return;
    }
    s->guidance_angle = angle;
    // The arrow grows as the destination nears, by N a tick.
    taxi_trip &trip = s->passenger_scene.session.trip;
    // Measured from the car's body, not from the camera's eye, so the arrow's size follows the
    // taxi.
    const int32_t distance = taxi_destination_distance(s->passenger_scene.pickup.destination_aboard, entry,
                                                       body->position.x, body->position.z);
    // The step starts from the stored scale and moves it towards the scale for this distance, so
    // the trip's value has to be written back for the next tick to go on from.
    trip.arrow_scale = uint16_t(taxi_guidance_scale_step(trip.arrow_scale, taxi_destination_vertical_scale(distance),
                                                         ticks));
}

// Runs the traffic for one tick and starts the sounds it reports. It reads the eye and angles from
// the session's view, so it belongs after camera_step.
void traffic_step(taxi_drive_session *s, int32_t ticks, int paused, taxi_drive_tick_state *out)
{
    // One settings byte picks both the spacing and the density, so the two change together.
    const uint8_t level = s->passenger_scene.session.settings[3];
    taxi_traffic_scene scene{};
    scene.eye_x = s->view.x;
    scene.eye_y = s->view.y;
    scene.eye_z = s->view.z;
    scene.yaw = s->view.yaw;
    scene.pitch = s->view.pitch;
    scene.ticks = ticks;
    scene.delta = s->gameplay_global_delta;
    // A paused tick still calls the update, with the freeze flag set; the time is not cut to zero
    // here.
    scene.freeze = paused;
    scene.sound_enable = 1;
    scene.grid = &s->traffic_assets.grid;
    scene.roads = s->traffic_assets.roads;
    scene.trig = s->runtime.trig;
    scene.arctan = s->runtime.arctan;
    // The globals, timer and counter go in by address, so the update changes the session itself.
    // The live sound bridge reads and writes some of the same globals and the same timer.
    scene.globals = &s->traffic_globals;
    scene.timer = &s->traffic_timer;
    scene.counter = &s->traffic_counter;
    scene.spacing = uint8_t(taxi_traffic_spacing(level));
    scene.sizes = s->traffic_sizes;
    scene.obstacle = taxi_world_asset_obstacle;
    scene.height = taxi_world_asset_height;
    scene.world = &s->world;
    scene.presentations = s->traffic_submissions;
    scene.capacity = TAXI_TRAFFIC_ACTORS;
    const int spawned = taxi_traffic_game_update(s->traffic_actors, uint64_t(taxi_traffic_density(level)), &scene,
                                                 &s->car, &s->passenger_scene);
    if (spawned < 0) {
        // A negative answer returns before the totals and the submissions are read, so a failed
        // update counts no spawns and starts no sounds.
        taxi_drive_error_at(s, LINE_TRAFFIC);
        return;
    }
    s->traffic_spawned += uint64_t(spawned);
    out->traffic_spawned = spawned;
    bool drawn = false;
    for (const taxi_traffic_presentation &p : s->traffic_submissions) {
        // An unprepared submission is skipped whole: neither its drawn flag nor its sound report
        // is looked at.
        if (!p.prepared)
            continue;
        drawn = drawn || p.drawn;
        if (p.report.sound >= 0)
            taxi_drive_start_sound(s, uint32_t(p.report.sound));
        // Caps the ids read at three, whatever count the report gives: a count of 5 starts ids 0
        // to 2, and a count of 2 starts ids 0 and 1.
        const uint32_t count = p.report.response.count < 3 ? p.report.response.count : 3;
        for (uint32_t i = 0; i < count; ++i)
            taxi_drive_start_sound(s, p.report.response.id[i]);
    }
    // Counts ticks with traffic in view, not vehicles: four drawn in one tick add 1.
    if (drawn)
        s->traffic_visible_frames += 1;
}

// The camera: the follow step, or with the error latched the view alone from
// the camera as it stands.
void camera_step(taxi_drive_session *s, int32_t ticks, int start_running, int paused, taxi_drive_tick_state *out)
{
    // Copied before either path below can change the camera, so it holds the camera as the last
    // tick left it, also when the follow step fails.
    s->previous_camera = s->camera;
    if (!s->simulation_error) {
        taxi_follow_camera_input in{};
        in.delta = s->gameplay_global_delta;
        in.ticks = ticks;
        // Both scales come from the start sequence's record, which the tick has already stepped by
        // now, so the camera uses this tick's values.
        in.height_scale = taxi_game_start_height_scale(&s->game_start);
        in.distance_scale = taxi_game_start_distance_scale(&s->game_start);
        in.wide = start_running ? 1 : 0;
        in.command = s->command.camera;
        in.hold = paused ? 1 : 0;
        if (taxi_follow_camera_step(&s->camera, &s->car, &in, s->runtime.trig, &s->view) == 0) {
            out->camera_made = 1;
            return;
        }
        // There is no return here: a follow step that fails falls through to the view-only path in
        // the same tick, so a view can still be made.
        taxi_drive_error_at(s, LINE_CAMERA);
        std::fputs("Native camera view consumer does not yet support selected original mode.\n", stderr);
    }
    taxi_vehicle_body *body = body_of(&s->car);
    // The view call gets the address of this local copy, so whatever it does to the flag does not
    // reach the car's body.
    uint8_t view_flag = body->view_flag;
    // Looking back, the eye stands off by the vehicle's look-back distance,
    // as in the follow step.
    const int32_t look_back = taxi_vehicle_start_values_of(&s->car).look_back_distance;
    // If this fails as well, camera_made keeps the 0 that the tick's opening reset gave it.
    if (taxi_camera_mode2_view(&s->view, &body->position, s->camera.pitch, s->camera.heading, s->camera.yaw_offset,
                               &s->camera.offsets, s->camera.base, look_back, s->camera.mode, &view_flag,
                               s->runtime.trig) == 0)
        out->camera_made = 1;
}

// The gameplay fade (the front end's): begins the fade-out with `begin`,
// steps it by the ticks.
void city_fade(taxi_drive_session *s, int begin, int32_t ticks)
{
    if (s->hooks.frontend.city_fade_tick)
        s->hooks.frontend.city_fade_tick(s->hooks.frontend.user, begin ? 1 : 0, ticks);
}

// The gameplay fade's level, 0 while it does not run: a challenge's start
// sequence waits for it, the challenge's entry fading in first.
uint8_t city_fade_level(const taxi_drive_session *s)
{
    const taxi_drive_frontend_hooks &fe = s->hooks.frontend;
    return fe.fade_level ? fe.fade_level(fe.user) : 0;
}

// The attract session's check at the head of the ordinary steps: 0 the tick
// goes on, 1 it ends here (no attract session runs). The flow's end request
// begins the session's exit fade.
int attract_check(taxi_drive_session *s, const taxi_xbox_pad &pad, int32_t ticks)
{
    const taxi_drive_frontend_hooks &fe = s->hooks.frontend;
    // A missing hook counts as no session, so the tick ends here instead of driving on without
    // one.
    if (!fe.attract_running || !fe.attract_running(fe.user))
        return 1;
    // The pad's keys are low while pressed, so they are inverted and cut to ten bits. Keys of
    // 0x3F6 give 0x009, which is bits 0 and 3, and both flags below become 1. A pad that is not
    // connected gives 0, as if nothing were held.
    const uint32_t held = pad.connected == 1 ? uint32_t(~pad.keys & 0x3FF) : 0;
    // The flow is told whether the exit fade is already active; an answer of 1 begins that fade,
    // which attract_exit then steps later in the tick.
    if (fe.attract_flow_step &&
        fe.attract_flow_step(fe.user, ticks, s->attract_exit_fade.active, held & 1, (held >> 3) & 1) == 1)
        taxi_palette_fade_begin(&s->attract_exit_fade, TAXI_PALETTE_FADE_OUT);
    return 0;
}

// The attract session's exit: its fade steps, and once it is over the
// session finishes (the saved city restored).
void attract_exit(taxi_drive_session *s, int32_t ticks)
{
    const taxi_drive_frontend_hooks &fe = s->hooks.frontend;
    // The fade is stepped first so that the finish hook sees this tick's active flag. In the other
    // order it would learn of the fade's end a tick late.
    taxi_palette_fade_step(&s->attract_exit_fade, uint32_t(ticks));
    if (fe.attract_session_finish && fe.attract_session_finish(fe.user, s->attract_exit_fade.active) == 1)
        std::fputs("PASS diagnostic attract exit: natural controller request, scalar fade completion, saved city "
                   "restored; title/audio/visual fade host transition pending.\n",
                   stdout);
}

// The passenger frame of a drive that is not the passenger game: the
// Turn's and the Bound's challenge frames (a delivery with clock left
// finishes the run), else the whole frame. 0, or -1 when the run must end.
int challenge_passenger_frame(taxi_drive_session *s, taxi_passenger_frame_input *in, taxi_passenger_frame_events *events)
{
    const int32_t challenge = s->options.challenge;
    if (challenge != TAXI_DRIVE_TURN && challenge != TAXI_DRIVE_BOUND) {
        // A failure here is latched and still answers 0: the drive goes on with the error set
        // instead of ending.
        if (taxi_passenger_scene_frame_observed(&s->passenger_scene, &s->passenger_asset, &s->world, &s->runtime, in,
                                                events, taxi_drive_destination_selected, s) != 0)
            taxi_drive_error_at(s, LINE_PASSENGER_FRAME);
        return 0;
    }
    uint8_t finished = 0;
    const bool bound = challenge == TAXI_DRIVE_BOUND;
    const int answer =
        bound ? taxi_passenger_scene_bound_frame_observed(&s->passenger_scene, &s->passenger_asset, &s->world,
                                                          &s->runtime, in, events, &finished,
                                                          taxi_drive_destination_selected, s)
              : taxi_passenger_scene_turn_frame_observed(&s->passenger_scene, &s->passenger_asset, &s->world,
                                                         &s->runtime, in, events, &finished,
                                                         taxi_drive_destination_selected, s);
    if (answer != 0) {
        taxi_drive_error_at(s, bound ? LINE_BOUND_FRAME : LINE_TURN_FRAME);
        return 0;
    }
    // Without a delivered hook a finished run passes silently and the drive goes on.
    if (finished != 1 || !s->hooks.challenge.delivered)
        return 0;
    // The sentence is a default: the hook gets its address and may put a more exact one in its
    // place.
    const char *failure = bound ? "Bound original time rank failed." : "Turn original time rank failed.";
    if (s->hooks.challenge.delivered(s->hooks.challenge.user, s, &failure) != 0)
        return fail_with(s, failure);
    return 0;
}

// Adds the time since *mark to a part and moves the mark on.
void lap(taxi_drive_session *s, uint64_t *mark, taxi_drive_part part)
{
    taxi_drive_profile *p = s->hooks.profile;
    if (!p || !p->now)
        return;
    // The clock is read once and serves as both the end of this part and the start of the next, so
    // no time falls between two laps.
    const uint64_t now = p->now(p->user);
    // Adds instead of storing, because the effects and passenger parts are lapped more than once
    // in a tick. With the mark at 1000 and the clock at 1600, the part gains 600.
    p->total_ns[part] += now - *mark;
    *mark = now;
}

} // namespace

// The tick's body. It answers 0 when the tick is done, ends early or has latched an error, and -1
// when the run must end. The output is cleared once the pointers are checked, so after an early
// return the fields not yet reached read zero.
int taxi_drive_tick_inner(taxi_drive_session *s, const taxi_xbox_pad *pad_sample,
                          const taxi_drive_tick_script *script, taxi_drive_tick_state *out)
{
    if (!s || !pad_sample || !script || !out)
        return -1;
    *out = taxi_drive_tick_state{};
    if (s->ordinary_resources_pending)
        return fail_with(s, "Ordinary resource admission requires completed native initialization.");
    // Accepts 1 to 60 ticks. Zero is refused too, so a pause has to come through the session's
    // flag and not as an empty step.
    if (script->ticks < 1 || script->ticks > 60)
        return fail_with(s, "Original frame timing invalid.");
    // The pad, the tick count and the scripted flag are local copies because a trace replay may
    // overwrite them; the steps below must use these and not the caller's values.
    taxi_xbox_pad pad = *pad_sample;
    int32_t n = script->ticks;
    uint8_t scripted = script->scripted;
    if (taxi_drive_trace_replays(s, &pad, &n, &scripted) != 0)
        return -1;
    s->tick_pad = pad, s->tick_scripted = scripted;
    s->tick_step_replay = uint8_t(taxi_drive_trace_step_replay(s));
    const bool challenge = s->options.challenge != TAXI_DRIVE_NO_CHALLENGE;
    const bool attract = s->options.attract != 0;
    // A pause holds in ordinary drives and in the Bound. The attract drive and the other
    // challenges ignore the session's flag.
    const int paused = s->paused && !attract && (!challenge || s->options.challenge == TAXI_DRIVE_BOUND);
    // The ordinary passenger game: the clock, tip, pickup and delivery services below hang on this
    // flag, while the challenges take their own passenger frame.
    const bool p_game = s->options.passenger_diagnostic && !attract && !challenge;
    // Fixed once for the whole tick. The sequence may end in its step further down, and the later
    // branches still treat this tick as a start tick.
    const bool start_running = s->game_start.active && !attract;
    out->start_running = start_running;
    taxi_fare_session &fare = s->passenger_scene.session;
    uint64_t mark = s->hooks.profile && s->hooks.profile->now ? s->hooks.profile->now(s->hooks.profile->user) : 0;

    if (challenge) {
        const char *failure = "Challenge controller failed.";
        // A missing hook is treated as a failure, because a challenge cannot run without its
        // controller. Below 0 ends the run, above 0 ends this tick, and 0 lets the ordinary steps
        // follow.
        const int branch = s->hooks.challenge.tick
                               ? s->hooks.challenge.tick(s->hooks.challenge.user, s, n, paused, &failure)
                               : -1;
        if (branch < 0)
            return fail_with(s, failure);
        if (branch > 0)
            return 0;
    }

    if (s->options.attract_session_check && attract_check(s, pad, n) != 0)
        return 0;
    if (s->options.endgame_diagnostic && !s->options.source_parent_requested && s->hooks.frontend.result_live_tick) {
        const char *failure = "Live results initialization failed.";
        const int chain = s->hooks.frontend.result_live_tick(s->hooks.frontend.user, &pad, n, &failure);
        if (chain < 0)
            return fail_with(s, failure);
        if (chain > 0)
            return 0;
    }

    if (taxi_material_blink_update(&s->materials, uint32_t(n), paused) < 0) {
        taxi_drive_error_at(s, LINE_BLINK);
        return 0;
    }
    // The music fades out once the fare session ends, paused or not.
    music_fade_factor = taxi_music_fade_step(music_fade_factor, uint32_t(n), fare.session_over, fare.main_expired);
    if (s->options.challenge != TAXI_DRIVE_BOUND && s->hooks.audio.controller_step) {
        // Runs before this tick's input and vehicle step, so what it reads of the pedals and the
        // car's speed is still from before them. A null answer is success; a sentence ends the
        // run.
        const char *failure = s->hooks.audio.controller_step(s->hooks.audio.user, n, paused);
        if (failure)
            return fail_with(s, failure);
    }
    // Both snapshots must come before the passenger services and the traffic step change the
    // records. A tick that ended further up leaves the older snapshots in place.
    std::memcpy(s->previous_traffic_actors, s->traffic_actors, sizeof s->traffic_actors);
    std::memcpy(s->previous_customers, s->passenger_scene.customers, sizeof s->previous_customers);

    // Input.
    taxi_tick_input_source source = taxi_drive_tick_input_source(s, &pad, scripted, n);
    source.route_probe_active = script->route_probe_active;
    source.route_probe_brake = script->route_probe_brake;
    source.route_probe_speed_steering = script->route_probe_speed_steering;
    source.route_probe_analog = script->route_probe_analog;
    source.script_steer = script->steer;
    // The gear tick, replays and scripts go in by address, so the assembly can carry its progress
    // from tick to tick in the session.
    source.gear_tick = &s->gear_input_tick;
    source.replays = &s->replays;
    source.scripts = &s->scripts;
    taxi_tick_input_result decided{};
    const int assembled = taxi_tick_input_assemble(&source, &s->command, &s->driver_input, &decided);
    // -2 is latched and ends just this tick; other nonzero answers end the run, with the
    // assembly's own sentence if it gave one.
    if (assembled == -2) {
        taxi_drive_error_at(s, LINE_ATTRACT_AI);
        return 0;
    }
    if (assembled != 0)
        return fail_with(s, decided.failure ? decided.failure : "Tick input assembly failed.");
    lap(s, &mark, TAXI_DRIVE_PART_INPUT);

    // Moves 32 steps for each tick and wraps at 4096, so a full round takes 128 ticks: from 4080,
    // one tick gives 4112, which wraps to 16.
    if (p_game && !paused)
        s->tip_frame = (s->tip_frame + n * 32) & 4095;

    taxi_passenger_frame_input in = taxi_drive_passenger_input(s, n, paused);
    in.distance_toggle = decided.select;
    // One record gathers what the clock, pickup, passenger frame and delivery services report over
    // the tick; it is copied to the output near the end.
    taxi_passenger_frame_events events{};
    if (p_game && !start_running) {
        if (taxi_passenger_scene_clock_service_observed(&s->passenger_scene, &s->passenger_asset, &s->world,
                                                        &s->runtime, &in, &events, taxi_drive_destination_selected,
                                                        s) != 0) {
            taxi_drive_error_at(s, LINE_CLOCK);
            return 0;
        }
        // The expiry display has finished: the gameplay fades out.
        if (events.session_over)
            city_fade(s, 1, n);
        // An ended fare session stops the tick before the car moves. The cash targets are
        // refreshed first, as the steps that would do it later are not reached.
        if (fare.session_over || fare.main_expired) {
            taxi_fare_session_cash_targets(&fare, &s->cash_glyphs);
            return 0;
        }
        if (taxi_reward_update_allowed(paused, 0, 0, 0)) {
            uint32_t paid = 0, paid_with_sound = 0;
            if (taxi_reward_session_update(&fare, &s->cash_glyphs, n, audio_settings_state.effects_gate, &paid,
                                           &paid_with_sound) != 0) {
                taxi_drive_error_at(s, LINE_REWARD_UPDATE);
                return 0;
            }
            // Asks for the voice once for each tip counted as paid with sound, so two such tips in
            // one tick make two requests, and silent ones make none.
            for (uint32_t i = 0; i < paid_with_sound; ++i)
                voice_request(s, kTipPaidVoice);
        }
    }
    // The ordinary sequence's own count of ticks already runs through the
    // city's fade-in, which the front end begins with it.
    const uint8_t fade_level = challenge ? city_fade_level(s) : 0;
    // The first of two passes over the delta: the normal pass before the vehicle step takes this
    // result as its input, so their order must stay.
    if (s->options.native_elapsed_time)
        s->gameplay_global_delta = taxi_frame_time_intro_delta(s->gameplay_global_delta, n, s->game_start.phase,
                                                               start_running, fade_level, fare.main_expired);
    taxi_drive_trace_intro_delta(s, n, start_running);

    // Cleared on each tick that gets this far, so a start event is not seen again once the
    // sequence has stopped.
    s->game_start_events = 0;
    if (start_running) {
        // A challenge's running fade and an ended fare session hold the
        // sequence; a challenge's session never ends it.
        const uint8_t gate = audio_settings_state.effects_gate;
        s->game_start_events =
            challenge ? taxi_game_start_challenge_step(&s->game_start, n, kBannerX, fade_level, 0, gate)
                      : taxi_game_start_step(&s->game_start, n, kBannerX, fade_level, fare.session_over, gate);
        // A banner's hold ended: the owned screens show the next phase's art.
        if ((s->game_start_events & TAXI_START_HOLD_ENDED) && s->start_art_owned_active &&
            taxi_drive_start_art_phase(s) != 0)
            return -1;
        for (int i = 0; i < 3; ++i) {
            // Bits 0 to 2 match the sound table by position: events with bits 0 and 2 set start
            // sounds 51 and 53.
            if (s->game_start_events & (1u << i)) {
                s->game_start_sound_counts[i] += 1;
                taxi_drive_start_sound(s, kStartSounds[i]);
            }
        }
    }
    lap(s, &mark, TAXI_DRIVE_PART_FARE);

    taxi_vehicle_body *body = body_of(&s->car);
    // The pose before the step, kept apart because the vehicle step changes the body in place. A
    // paused tick takes no step, so it leaves the saved and the current pose the same.
    s->previous_position = body->position;
    s->previous_vehicle_heading = body->heading;
    s->previous_motion_heading = body->travel_heading;
    s->previous_body_roll = body->roll;
    // The fare state the vehicle step reads: a fare aboard lets the spins
    // count as moves for tips.
    if (p_game)
        s->drive_context.motion.spin_events = fare.trip.active;
    if (s->options.native_elapsed_time)
        s->gameplay_global_delta = taxi_frame_time_normal_delta(s->gameplay_global_delta, n, start_running, paused,
                                                                fare.session_over, attract);
    taxi_drive_trace_normal_delta(s, n, start_running, paused);
    // Has to follow the delta passes and the trace call: the vehicle step takes its time from the
    // driver input, which would otherwise still hold an older delta.
    s->driver_input.delta = s->gameplay_global_delta;

    // The gate holds when the movement check answers 0. It applies to the passenger game alone,
    // and not during the start sequence.
    const bool gate_held = p_game && !start_running &&
                           taxi_normal_movement_allowed(fare.gate, s->passenger_scene.pickup.walking) == 0;
    out->gate_held = gate_held;

    if (taxi_drive_trace_before_step(s, &pad, n, scripted, paused, gate_held, start_running) != 0)
        return -1;
    // The vehicle step.
    taxi_drive_world_events &step = out->events;
    // On a paused tick nothing fills this record, so the zeros are what keep the later readers
    // from seeing a collision, a landing or a tip.
    std::memset(&step, 0, sizeof step);
    int answer = 0;
    // The step's queries: the world's, with the obstacle traces.
    const taxi_drive_obstacle_query query{&s->world, s};
    if (!paused) {
        const taxi_point before = body->position;
        // One of three steps runs: gears alone while the gate holds, the start step during the
        // sequence, or the full drive. The gate is tested first, though it cannot hold while the
        // sequence runs.
        if (gate_held)
            answer = taxi_drive_world_gear_step(&s->car, &s->drive_context, &s->driver_input, &step);
        else if (start_running)
            answer = taxi_drive_world_start_step(&s->car, &s->drive_context, &s->driver_input, 0, s->runtime.trig,
                                                 s->runtime.normal_angles, taxi_route_obstacle_query,
                                                 taxi_route_ground_query, &query, &step);
        else
            answer = taxi_drive_world_step(&s->car, &s->drive_context, &s->command, &s->driver_input, 0,
                                           s->runtime.trig, s->runtime.arctan, s->runtime.normal_angles,
                                           taxi_route_obstacle_query, taxi_route_ground_query, &query, &step);
        out->vehicle_stepped = answer == 0;
        if (answer != 0) {
            taxi_drive_error_at(s, LINE_VEHICLE);
        } else if (gate_held) {
            // The gear step must leave the taxi where it stands. A position that differs at all
            // from the copy taken before the step ends the run.
            if (std::memcmp(&before, &body->position, sizeof before) != 0)
                return fail_with(s, "Original movement gate changed taxi position.");
            s->gate_holds += 1;
            // Splits the holds by cause: a customer walking counts as boarding, and any other held
            // tick as a delivery.
            if (s->passenger_scene.pickup.walking)
                s->gate_boarding_holds += 1;
            else
                s->gate_delivery_holds += 1;
        }
    }
    const taxi_world_events *world_events = reinterpret_cast<const taxi_world_events *>(step.world);
    const bool collided = world_events->move.blocked != 0;
    // The Jump is judged and its distance recorded in the tick of the step
    // that landed it.
    if (s->options.challenge == TAXI_DRIVE_JUMP && answer == 0 && world_events->jump.landed &&
        s->hooks.challenge.landed) {
        const char *failure = "Jump earned score update failed.";
        if (s->hooks.challenge.landed(s->hooks.challenge.user, s, &world_events->jump, &failure) != 0)
            return fail_with(s, failure);
    }
    if (taxi_drive_trace_after_step(s, &step, answer) != 0)
        return -1;

    taxi_drive_sound_requests(s, &step);

    if (p_game && !s->simulation_error && !start_running) {
        // The heading move is rewarded before the skid move. The first failure latches the error
        // and drops the remaining move.
        const taxi_tip_event *moves[2] = {&step.motion.heading, &step.motion.skid};
        for (const taxi_tip_event *move : moves) {
            if (move->flag && move_reward(s, uint8_t(move->combo), int32_t(move->base_dollars),
                                          int32_t(move->percent)) != 0) {
                taxi_drive_error_at(s, LINE_MOVE_REWARD);
                break;
            }
        }
    }
    taxi_drive_trace_voice_mark(s);
    // Tests the passenger option and not the passenger game, so a challenge with a rider aboard
    // gets impact voices too. The random word is drawn from just when a collision happens with
    // someone aboard; an extra draw would shift the ones after it.
    if (s->options.passenger_diagnostic && !s->simulation_error && collided && aboard(s)) {
        fare.trip.voice =
            uint8_t(taxi_random_range_tagged(&s->passenger_scene.random, 0, 0xFFFF, "world-impact-voice") % 3 + 6);
        // No voice request is made here: the choice is left in the trip's voice, which the live
        // sound bridge reads. The remainder gives 6, 7 or 8, so a draw of 100 gives 7 and a draw
        // of 200 gives 8.
        s->passenger_scene.pickup.voice = fare.trip.voice;
    }
    taxi_drive_trace_impact_voice(s, collided);
    if (p_game && !s->simulation_error && world_events->jump.landed && world_events->jump.tip &&
        move_reward(s, 0, world_events->jump.base_dollars, world_events->jump.percentage) != 0)
        taxi_drive_error_at(s, LINE_LANDING_REWARD);
    lap(s, &mark, TAXI_DRIVE_PART_VEHICLE);

    taxi_drive_tail_input tail = taxi_drive_tail_of_step(&step, decided.accelerate, decided.query);
    // A challenge's start sequence is not reported to the effect tail as a start, although the
    // camera and vehicle steps do treat it as one.
    tail.start_running = start_running && !challenge;
    tail.paused = uint8_t(paused);
    tail.gate_held = gate_held;
    tail.observe = taxi_drive_effect_state_observer;
    tail.observe_user = s;
    // Just -2 ends the run; other answers let the tick go on.
    if (taxi_drive_effect_tail(s, &tail) == -2)
        return -1;
    lap(s, &mark, TAXI_DRIVE_PART_EFFECTS);

    in = taxi_drive_passenger_input(s, n, paused);
    // The random trace names the draws of the services that follow.
    taxi_random_trace_label("passenger-pickup-before-camera");
    // Runs after the vehicle step, so the pickup is judged on where the car now stands, and before
    // the camera.
    if (p_game && !start_running && !s->simulation_error &&
        taxi_passenger_scene_pickup_transition_observed(&s->passenger_scene, &s->passenger_asset, &s->world,
                                                        &s->runtime, &in, &events, taxi_drive_destination_selected,
                                                        s) != 0)
        taxi_drive_error_at(s, LINE_PICKUP);
    taxi_random_trace_label(nullptr);
    lap(s, &mark, TAXI_DRIVE_PART_PASSENGERS);

    taxi_drive_trace_camera_begin(s, &pad, scripted);
    camera_step(s, n, start_running, paused, out);
    if (taxi_drive_trace_camera_end(s) != 0)
        return -1;
    lap(s, &mark, TAXI_DRIVE_PART_CAMERA);

    // During the start sequence the fade is stepped but not begun, and the passenger frame,
    // customer service and guidance wait.
    if (start_running) {
        city_fade(s, 0, n);
    } else if (s->options.passenger_diagnostic && !s->simulation_error) {
        in = taxi_drive_passenger_input(s, n, paused);
        taxi_random_trace_label("passenger-frame");
        if (!p_game) {
            if (challenge_passenger_frame(s, &in, &events) != 0)
                return -1;
        } else if (taxi_passenger_scene_customer_service(&s->passenger_scene, &in) != 0) {
            taxi_drive_error_at(s, LINE_CUSTOMERS);
        }
        city_fade(s, events.session_over, n);
        // Tested again because the passenger frame or the customer service just above may have
        // latched an error.
        if (!s->simulation_error)
            guidance_step(s, n);
        // Outside the passenger game no fare service moves the cash display.
        if (!p_game) {
            taxi_fare_session_cash_targets(&fare, &s->cash_glyphs);
            taxi_cash_glyphs_step(&s->cash_glyphs);
        }
        taxi_random_trace_label(nullptr);
    }
    lap(s, &mark, TAXI_DRIVE_PART_PASSENGERS);

    if (s->options.attract_session_check == 1)
        attract_exit(s, n);

    if (!s->simulation_error) {
        // Must stay ahead of the projection: it records the random word and the effects as the
        // projection will find them.
        take_effect_capture(s, paused);
        taxi_random_trace_label("effect-sprite-projection");
        // The view is passed as a point, which relies on its coordinates lying at its start in the
        // same layout.
        const int count = taxi_actor_effects_sprites(&s->actor_effects, reinterpret_cast<const taxi_point *>(&s->view),
                                                     s->view.pitch, s->view.yaw, s->view.roll, s->runtime.trig,
                                                     TAXI_CAMERA_FOCAL, TAXI_CAMERA_CENTRE_X, TAXI_CAMERA_CENTRE_Y,
                                                     s->car.motion.speed, uint8_t(paused), taxi_drive_effect_random,
                                                     &s->passenger_scene.random, s->effect_requests);
        taxi_random_trace_label(nullptr);
        s->effect_capture.request_count = count < 0 ? -1 : count;
        if (count < 0) {
            taxi_drive_error_at(s, LINE_EFFECT_SPRITES);
        } else {
            out->effect_requests = count;
            // Checks that the requested sprites have a frame in the asset. The frame found is not
            // kept; the first missing one latches an error and ends the check.
            for (int i = 0; i < count; ++i) {
                const taxi_effect_request &r = s->effect_requests[i];
                taxi_effect_frame frame{};
                // Here 0 means that no frame was found, the reverse of the calls around it, where
                // 0 is success.
                if (taxi_effect_asset_frame(&s->effect_asset, attract ? 1 : 0, r.sheet_kind, r.frame, r.sub_index,
                                            &frame) == 0) {
                    taxi_drive_error_at(s, LINE_EFFECT_FRAME);
                    break;
                }
            }
        }
    }

    taxi_drive_trace_effects(s, out->effect_requests);
    lap(s, &mark, TAXI_DRIVE_PART_EFFECTS);
    if (s->options.traffic_preview == 1 && s->options.passenger_diagnostic && !s->simulation_error &&
        s->scene_index <= TAXI_DRIVE_SCENE_CITY2 && s->traffic_loaded) {
        // The trace is called on both sides of the traffic step, with 0 before and 1 after, and
        // either call can end the run.
        if (taxi_drive_trace_traffic(s, 0) != 0)
            return -1;
        taxi_random_trace_label("traffic-frame");
        traffic_step(s, n, paused, out);
        taxi_random_trace_label(nullptr);
        if (taxi_drive_trace_traffic(s, 1) != 0)
            return -1;
    }
    lap(s, &mark, TAXI_DRIVE_PART_TRAFFIC);

    if (p_game && !start_running && !s->simulation_error) {
        in = taxi_drive_passenger_input(s, n, paused);
        if (taxi_drive_trace_delivery(s, 0, &in, 0) != 0)
            return -1;
        taxi_random_trace_label("passenger-delivery-after-traffic");
        if (taxi_passenger_scene_delivery_service_observed(&s->passenger_scene, &s->passenger_asset, &s->world,
                                                           &s->runtime, &in, &events, taxi_drive_destination_selected,
                                                           s) != 0)
            taxi_drive_error_at(s, LINE_DELIVERY);
        taxi_random_trace_label(nullptr);
        if (taxi_drive_trace_delivery(s, 1, &in, events.delivered) != 0)
            return -1;
        // guidance_step ran before the delivery, so the angle may point to a destination just
        // reached. Clearing it here keeps the arrow from outliving the fare by a tick.
        if (!aboard(s))
            s->guidance_angle = -1;
        taxi_fare_session_cash_targets(&fare, &s->cash_glyphs);
    }
    out->passenger = events;
    lap(s, &mark, TAXI_DRIVE_PART_PASSENGERS);

    // Advances by the tick's delta and not by the raw tick count, so the phase follows gameplay
    // time. It stands still once an error is latched.
    if (!s->simulation_error && s->scene_index <= TAXI_DRIVE_SCENE_CITY2)
        s->material_phase = taxi_material_phase_advance(s->material_phase, uint32_t(s->gameplay_global_delta),
                                                        uint32_t(paused));
    return 0;
}

int taxi_drive_tick(taxi_drive_session *s, const taxi_xbox_pad *pad, const taxi_drive_tick_script *script,
                    taxi_drive_tick_state *out)
{
    if (!s || !pad || !script || !out)
        return -1;
    // Without a trace the tick runs directly on the caller's pad, with no copy and no begin or end
    // call.
    if (!s->hooks.trace)
        return taxi_drive_tick_inner(s, pad, script, out);
    const int observed = taxi_drive_trace_tick_begin(s);
    const taxi_xbox_pad sample = *pad;
    const int result = taxi_drive_tick_inner(s, &sample, script, out);
    // Called for a failed tick as well, so the trace can close what it began; its answer replaces
    // the tick's own.
    return taxi_drive_trace_tick_end(s, result, observed);
}
