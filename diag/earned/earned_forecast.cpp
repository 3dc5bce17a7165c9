/*
 * Runs the taxi a few steps ahead on a private copy of the game state and reports whether a
 * blocked move, a touched car or an uncovered situation ends the run. Two users stand on this
 * forecast. The selection tries seven pads before the tick and may replace the pad, and the
 * evaluation checks a one-step forecast against the step the game then takes. They share the diag
 * record: a selection leaves its state pending for the next evaluation to match, and that
 * evaluation leaves a baseline for the check after the step. Separate functions move a navigator
 * target sideways around traffic, guided by a road test.
 */
#include "diag/earned/earned_forecast.h"

#include <cmath>
#include <cstring>

#include "diag/capture/capture_hook.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick_trace.h"
#include "host/source/source_frame.h"
#include "host/input/action.h"
#include "sim/traffic/traffic_contact.h"
#include "sim/traffic/traffic_follow.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

// Ten bits, one for each `held` entry that step_records fills. The mask also drops the upper six
// bits that inverting the 16-bit key word would set.
constexpr uint16_t kKeyMask = 0x3FF;
constexpr uint8_t kTriggerPress = TAXI_XBOX_TRIGGER_PRESS; // a trigger beyond this presses its pedal

// Compares raw bytes, padding included, so both sides must be built alike. That is why
// earned_eval_state and take_copies zero their records before filling them.
bool same(const void *a, const void *b, size_t size) { return std::memcmp(a, b, size) == 0; }

taxi_point body_position(const taxi_vehicle &v) { return taxi_vehicle_body_of(&v).position; }

// The command and driving input records of one forecast step, built as the
// live tick builds them for a connected pad with the keyboard standing aside.
void step_records(const taxi_forecast_state &s, const taxi_xbox_pad &pad, int32_t ticks, uint16_t keys,
                  taxi_drive_command *command, taxi_driver_input *input)
{
    // The drivetrain flags sit in the query from bit 8 up with the low byte zero: flags 0x05 give
    // 0x0500.
    const uint32_t query = uint32_t(s.vehicle.drivetrain.flags) << 8;
    auto action = [&](uint32_t a) { return taxi_action_query(&s.key_model, query, a) ? 1 : 0; };
    // A key or a trigger can press the pedal. The comparison is strict, so a trigger resting
    // exactly at the threshold does not count.
    const int accelerate = action(TAXI_ACTION_ACCELERATE) || pad.right_trigger > kTriggerPress;
    const int brake = action(TAXI_ACTION_BRAKE) || pad.left_trigger > kTriggerPress;
    const int left = action(TAXI_ACTION_STEER_LEFT);
    const int right = action(TAXI_ACTION_STEER_RIGHT);
    std::memset(command, 0, sizeof *command);
    // Bit 0 is left, bit 1 right, bit 2 accelerate and bit 3 brake, so steering right under power
    // gives 2 + 4 = 6. The stick's analogue steering travels separately in `steering`.
    command->bits = uint8_t(left | (right << 1) | (accelerate << 2) | (brake << 3));
    command->steering = int16_t(taxi_xbox_vehicle_steering_command(pad.stick_x, s.vehicle.drivetrain.flick_state,
                                                                   uint32_t(s.drive_context.flick_window)));
    std::memset(input, 0, sizeof *input);
    input->accelerate = uint8_t(accelerate);
    input->brake = uint8_t(brake);
    input->drive = uint8_t(action(TAXI_ACTION_DRIVE_GEAR));
    input->reverse = uint8_t(action(TAXI_ACTION_REVERSE_GEAR));
    // The key word is active low: a clear bit means the key is down. With keys 0x3FE the inverted,
    // masked word is 0x001 and only held[0] becomes 1; 0x3FF means no key is held.
    const uint16_t held = uint16_t(~keys & kKeyMask);
    for (int k = 0; k < 10; ++k)
        input->held[k] = uint8_t((held >> k) & 1);
    input->delta = ticks;
    input->ticks = ticks;
}

// Fills the whole result in one place, for a full run as well as an early stop. `steps` includes a
// step that ended in a hit (callers pass k + 1) but not a step refused before it began (callers
// pass k).
void finish(const taxi_forecast_state &s, uint32_t steps, uint32_t world, uint32_t traffic, uint32_t unsupported,
            uint64_t index, taxi_forecast_result *out)
{
    std::memcpy(&out->state, &s, sizeof s);
    out->steps = steps;
    out->world_hit = world;
    out->traffic_hit = traffic;
    out->unsupported = unsupported;
    out->traffic_index = index;
}

// Rejects bad input before a step runs, so the step loop can use the pointers, counts and ticks
// without testing them again.
bool forecast_arguments(const taxi_forecast_state *state, const taxi_forecast_context *c, const taxi_xbox_pad *pads,
                        const int32_t *ticks, uint32_t count)
{
    if (!state || !c || !c->runtime || !c->roads || !c->obstacle || !c->ground || !pads || !ticks)
        return false;
    if (count < 1 || count > TAXI_FORECAST_MAX_STEPS || state->traffic_count > TAXI_TRAFFIC_ACTORS)
        return false;
    // With presentation on, the steps run the follow camera and hand `height` to the traffic
    // presentation, so both must fit before the run starts.
    if (state->presentation &&
        (!c->height || (state->camera.mode & TAXI_CAMERA_MODE_MASK) != TAXI_CAMERA_MODE_FOLLOW))
        return false;
    // A zero or negative tick count would make no progress, and step_records builds its input for
    // a connected pad, so one unfit step refuses the whole run.
    for (uint32_t k = 0; k < count; ++k)
        if (ticks[k] < 1 || ticks[k] > int32_t(TAXI_FORECAST_MAX_TICKS) || pads[k].connected == 0)
            return false;
    return true;
}

// The traffic after the vehicle and camera of a step: 0 go on, 1 a car
// touched the taxi (its index in *hit), -1 a failure.
int traffic_step(taxi_forecast_state &s, const taxi_forecast_context &c, int32_t t, const int32_t view[5],
                 uint64_t *hit)
{
    // Read after the vehicle has moved, so the cars are tested against the taxi's new place in
    // this step.
    const taxi_point taxi = body_position(s.vehicle);
    for (uint64_t i = 0; i < s.traffic_count; ++i) {
        taxi_traffic_actor &a = s.traffic[i];
        // A car with a positive timer is not out yet and merely counts down. earned_forecast has
        // already stopped for timers of 1 to t, so the result stays above zero here: timer 5 with
        // t = 2 becomes 3.
        if (a.timer > 0) {
            a.timer -= t;
            continue;
        }
        if (a.road >= TAXI_TRAFFIC_ROAD_SLOTS)
            return -1;
        const int contact = traffic_predict_prepare(&a, c.roads, t, t, taxi.x, taxi.z, s.vehicle.drivetrain.speed);
        if (contact < 0)
            return -1;
        // The first touched car ends the step. Cars with a higher index keep their state from
        // before it.
        if (contact > 0) {
            *hit = i;
            return 1;
        }
        // Same split by state flag as in traffic_predict_prepare: a following car has no separate
        // motion call here, while the others move against obstacles now.
        if (!(a.state & TAXI_TRAFFIC_FOLLOWING) &&
            taxi_traffic_postimpact_motion(&a, &c.roads[a.road], t, t, 0, 0, c.obstacle, c.world,
                                           c.runtime->arctan) != 0)
            return -1;
        // Needs the view that earned_forecast_camera_step produced for this same step, which is
        // why the camera runs before the traffic. Words 0 and 2 of the view are the ones used.
        if (s.presentation && taxi_traffic_presentation_prepare(&a, view[0], view[2], t, 0, c.height, c.world) < 0)
            return -1;
    }
    return 0;
}

} // namespace

// The context holds pointers into the session and must not outlive it. A null session gives an
// empty context, which forecast_arguments refuses because `runtime` is null.
taxi_forecast_context earned_forecast_context(const taxi_drive_session *s)
{
    if (!s)
        return taxi_forecast_context{};
    return taxi_forecast_context{&s->runtime,           s->traffic_assets.roads,  taxi_world_asset_obstacle,
                                 taxi_world_asset_ground, &s->world,               taxi_world_asset_height};
}

// Advances the state's own camera by one step and hands back the first five 32-bit words of the
// resulting view. Without presentation the camera stays as it is, the view is all zeros and the
// answer is still 0.
int earned_forecast_camera_step(taxi_forecast_state *s, const taxi_forecast_context *c, const taxi_xbox_pad *pad,
                                int32_t ticks, int32_t view[5])
{
    if (!s || !c || !c->runtime || !pad || !view)
        return -1;
    std::memset(view, 0, 5 * sizeof(int32_t));
    if (!s->presentation)
        return 0;
    taxi_follow_camera_input in{};
    in.delta = ticks;
    in.ticks = ticks;
    in.height_scale = s->zoom_scales[0];
    in.distance_scale = s->zoom_scales[1];
    in.command = taxi_xbox_camera_command(0, pad->right_click);
    taxi_camera_view out{};
    if (taxi_follow_camera_step(&s->camera, &s->vehicle, &in, c->runtime->trig, &out) != 0)
        return -1;
    int32_t words[5];
    // Guards the 20-byte copy below: a smaller view type would stop the build instead of being
    // read past its end.
    static_assert(sizeof out >= sizeof words);
    std::memcpy(words, &out, sizeof words);
    std::memcpy(view, words, sizeof words);
    return 0;
}

// Picks the prepare step by the car's state flag. A waiting car answers 0, bad arguments or a road
// index out of range answer -1, and otherwise the chosen function's answer passes through;
// traffic_step reads a positive one as contact.
int traffic_predict_prepare(taxi_traffic_actor *actor, const taxi_ai_path *roads, int32_t ticks, int32_t delta,
                            int32_t taxi_x, int32_t taxi_z, int32_t taxi_speed)
{
    if (!actor || !roads || actor->road >= TAXI_TRAFFIC_ROAD_SLOTS)
        return -1;
    if (actor->timer > 0)
        return 0;
    if (actor->state & TAXI_TRAFFIC_FOLLOWING)
        return taxi_traffic_follow_prepare(actor, &roads[actor->road], ticks, delta, taxi_x, taxi_z, taxi_speed);
    return taxi_traffic_postimpact_prepare(actor, delta, taxi_x, taxi_z, taxi_speed);
}

// Answers 0 whenever the run reached a verdict, including a hit or an unsupported stop, so callers
// must read the result's fields. -1 means bad arguments or a failed step. The order within a step
// matters: keys, vehicle, camera, then traffic, each using what the one before left in `s`.
int earned_forecast(const taxi_forecast_state *state, const taxi_forecast_context *context, const taxi_xbox_pad *pads,
                    const int32_t *ticks, uint32_t count, taxi_forecast_result *result)
{
    if (!result || !forecast_arguments(state, context, pads, ticks, count))
        return -1;
    const taxi_forecast_context &c = *context;
    // A private copy, so that a failure leaves the result untouched.
    taxi_forecast_state s;
    std::memcpy(&s, state, sizeof s);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t t = ticks[k];
        const taxi_xbox_pad &p = pads[k];
        // Cars about to appear, or active ones the look-ahead no longer places.
        for (uint64_t i = 0; i < s.traffic_count; ++i) {
            const int32_t timer = s.traffic[i].timer;
            // The forecast does not place a car that would appear during this step, so it stops
            // before running it. With 2 ticks a step and a timer of 5, the timer goes 5, 3, 1; the
            // third step is refused and `steps` is 2.
            if (timer > 0 && timer <= t) {
                finish(s, k, 0, 0, TAXI_FORECAST_SPAWN_AHEAD, i, result);
                return 0;
            }
            // Without presentation the cars are not placed again after a step, so an active car
            // allows one step and stops the run at k = 1.
            if (timer <= 0 && k > 0 && !s.presentation) {
                finish(s, k, 0, 0, TAXI_FORECAST_UNPRESENTED, i, result);
                return 0;
            }
        }
        const uint16_t keys = taxi_xbox_driving_keys(&p, 0);
        const taxi_input_sample sample{keys, 0, 0, 0, uint16_t(t)};
        // The key model must take this step's keys before step_records runs, because the actions
        // there are looked up in the model.
        taxi_input_update(&s.key_model, &sample);
        taxi_drive_command command;
        taxi_driver_input input;
        step_records(s, p, t, keys, &command, &input);
        taxi_drive_world_events step;
        std::memset(&step, 0, sizeof step);
        if (taxi_drive_world_step(&s.vehicle, &s.drive_context, &command, &input, 0, c.runtime->trig,
                                  c.runtime->arctan, c.runtime->normal_angles, c.obstacle, c.ground, c.world,
                                  &step) != 0)
            return -1;
        const taxi_world_events *world = reinterpret_cast<const taxi_world_events *>(step.world);
        // A blocked move ends the run before the camera and the traffic are stepped. If the same
        // step would also touch a car, the result reports the world hit alone.
        if (world->move.blocked) {
            finish(s, k + 1, 1, 0, TAXI_FORECAST_SUPPORTED, TAXI_FORECAST_NO_TRAFFIC, result);
            return 0;
        }
        int32_t view[5];
        if (earned_forecast_camera_step(&s, &c, &p, t, view) != 0)
            return -1;
        uint64_t hit = TAXI_FORECAST_NO_TRAFFIC;
        const int traffic = traffic_step(s, c, t, view, &hit);
        if (traffic < 0)
            return -1;
        if (traffic > 0) {
            finish(s, k + 1, 0, 1, TAXI_FORECAST_SUPPORTED, hit, result);
            return 0;
        }
    }
    finish(s, count, 0, 0, TAXI_FORECAST_SUPPORTED, TAXI_FORECAST_NO_TRAFFIC, result);
    return 0;
}

// Forecasts each candidate from the same start state, holding its pad for the whole run. The
// outcomes are gathered locally and copied out at the end, so a failure on a later candidate
// leaves `result` untouched.
int earned_candidates(const taxi_forecast_state *state, const taxi_forecast_context *context,
                      const taxi_xbox_pad *candidates, uint32_t candidate_count, const int32_t *ticks, uint32_t count,
                      taxi_candidate_forecasts *result)
{
    if (!state || !context || !candidates || !result || !ticks || candidate_count < 1 ||
        candidate_count > TAXI_FORECAST_CANDIDATES || count < 1 || count > TAXI_FORECAST_MAX_STEPS)
        return -1;
    taxi_candidate_forecasts out;
    std::memset(&out, 0, sizeof out);
    out.count = candidate_count;
    taxi_xbox_pad pads[TAXI_FORECAST_MAX_STEPS];
    taxi_forecast_result r;
    for (uint32_t i = 0; i < candidate_count; ++i) {
        for (uint32_t k = 0; k < count; ++k)
            pads[k] = candidates[i];
        if (earned_forecast(state, context, pads, ticks, count, &r) != 0)
            return -1;
        taxi_candidate_outcome &o = out.outcomes[i];
        o.steps = r.steps;
        o.world_hit = r.world_hit;
        o.traffic_hit = r.traffic_hit;
        o.unsupported = r.unsupported;
        o.traffic_index = r.traffic_index;
        // The position and speed are those where the run stopped, which for a hazard or an
        // unsupported stop may be short of the full number of steps.
        const taxi_point at = body_position(r.state.vehicle);
        o.predicted_x = at.x;
        o.predicted_y = at.y;
        o.predicted_z = at.z;
        o.predicted_speed = r.state.vehicle.drivetrain.speed;
        // The order decides the status: an unsupported stop comes first, then a hit, and clear
        // demands the full step count. A short run with none of these reasons is treated as a
        // failure.
        if (r.unsupported)
            o.status = TAXI_CANDIDATE_UNSUPPORTED;
        else if (r.world_hit || r.traffic_hit)
            o.status = TAXI_CANDIDATE_HAZARD;
        else if (r.steps == count)
            o.status = TAXI_CANDIDATE_CLEAR;
        else
            return -1;
    }
    std::memcpy(result, &out, sizeof out);
    return 0;
}

// Builds the forecast's start state from the live session. The caller chooses the key model
// through `buttons`, since the sampled buttons and the live ones may differ within a tick.
taxi_forecast_state *earned_eval_state(const taxi_drive_session *s, const taxi_input_state *buttons,
                                       taxi_forecast_state *out)
{
    if (!s || !buttons || !out)
        return nullptr;
    // Zeroed first so that padding between fields is equal in two states that are later compared
    // byte by byte.
    std::memset(out, 0, sizeof *out);
    std::memcpy(&out->vehicle, &s->car, sizeof out->vehicle);
    std::memcpy(&out->drive_context, &s->drive_context, sizeof out->drive_context);
    std::memcpy(&out->key_model, buttons, sizeof out->key_model);
    std::memcpy(out->traffic, s->traffic_actors, sizeof out->traffic);
    // The whole actor array is copied, but the steps visit only as many cars as the density
    // setting gives.
    out->traffic_count = uint64_t(taxi_traffic_density(s->passenger_scene.session.settings[3]));
    out->presentation = 1;
    std::memcpy(&out->camera, &s->camera, sizeof out->camera);
    // Cleared so that whatever the live camera holds in this field cannot make two equal states
    // compare as different.
    out->camera.unused = 0;
    out->zoom_scales[0] = s->game_start.scales[0];
    out->zoom_scales[1] = s->game_start.scales[1];
    return out;
}

// Appends one decision to the capture. Null means recorded or recording switched off; a full trace
// and a missing argument share the one failure sentence.
const char *earned_decision_record(taxi_earned_diag *diag, const taxi_drive_session *s,
                                   const taxi_forecast_state *state, const taxi_xbox_pad pads[7],
                                   const taxi_candidate_forecasts *forecasts, uint32_t chosen, int32_t delta,
                                   const taxi_earned_route_point *route)
{
    if (!diag || !diag->decisions_on)
        return nullptr;
    taxi_earned_capture *c = diag->capture;
    if (!c || !s || !state || !pads || !forecasts || !route || c->decision_count >= TAXI_EARNED_DECISIONS)
        return "Earned decision trace capacity exceeded.";
    taxi_earned_decision d;
    std::memset(&d, 0, sizeof d);
    d.counter = route->counter;
    d.waypoint = route->waypoint;
    d.chosen = chosen;
    d.delta = delta;
    d.clock = s->passenger_scene.session.main_clock;
    d.trip = s->passenger_scene.session.trip.clock;
    d.speed = state->vehicle.drivetrain.speed;
    const taxi_point at = body_position(state->vehicle);
    d.x = at.x;
    d.y = at.y;
    d.z = at.z;
    d.target_x = route->target_x;
    d.target_z = route->target_z;
    // `pads` is a plain pointer here despite its [7], so the size has to come from the destination
    // array.
    std::memcpy(d.pads, pads, sizeof d.pads);
    std::memcpy(&d.forecasts, forecasts, sizeof d.forecasts);
    // The capacity test at the top keeps this index below TAXI_EARNED_DECISIONS.
    c->decisions[c->decision_count++] = d;
    return nullptr;
}

// Entry 0 is the player's pad as it stands. The other six keep its triggers and right click but
// replace the stick.
void earned_live_candidates(const taxi_xbox_pad *pad, taxi_xbox_pad out[7])
{
    // Full, two thirds and one third of the way to each side: 32768 / 3 is about 10922, and twice
    // that about 21845. No centred stick is in the set.
    static const int16_t kSticks[6] = {-32768, -21845, -10922, 10922, 21845, 32767};
    out[0] = *pad;
    const uint16_t buttons = pad->right_click ? 0x80 : 0; // the right thumb
    for (int i = 0; i < 6; ++i)
        taxi_xbox_decode(&out[i + 1], buttons, kSticks[i], 0, pad->right_trigger, pad->left_trigger);
}

namespace {

// The live records the evaluation must leave alone, as the tick began.
struct live_copies {
    taxi_passenger_scene scene;
    taxi_host_time host_time;
    taxi_input_state buttons;
    uint8_t save[TAXI_DRIVE_SETTINGS_SIZE];
};

// An owner that is not bound stays zero in the copy, so it compares equal before and after.
void take_copies(const taxi_earned_diag &d, const taxi_drive_session &s, live_copies *c)
{
    std::memset(c, 0, sizeof *c);
    std::memcpy(&c->scene, &s.passenger_scene, sizeof c->scene);
    if (d.host_time)
        std::memcpy(&c->host_time, d.host_time, sizeof c->host_time);
    if (d.buttons)
        std::memcpy(&c->buttons, d.buttons, sizeof c->buttons);
    if (d.save_block)
        std::memcpy(c->save, d.save_block, sizeof c->save);
}

// Both clocks must outlast eight steps of n ticks, so neither runs out inside the forecast. For n
// = 2 a clock must be above 16; exactly 16 does not qualify.
bool qualifies(const taxi_earned_diag &d, const taxi_drive_session &s, int32_t n)
{
    const taxi_fare_session &fare = s.passenger_scene.session;
    return n >= 1 && n <= int32_t(TAXI_EARNED_HORIZON) && d.navigator_mode == 3 && fare.main_clock > 8 * n &&
           fare.trip.clock > 8 * n && s.passenger_scene.pickup.walking == 0 && fare.main_expired == 0 &&
           fare.session_over == 0 && (s.camera.mode & TAXI_CAMERA_MODE_MASK) == TAXI_CAMERA_MODE_FOLLOW;
}

} // namespace

// Runs before the real step: settles a pending selection, forecasts one step as the baseline and
// then classes the seven live candidates. Null covers both a finished evaluation and a skipped
// tick; `completion` tells them apart for earned_evaluation_check.
const char *earned_evaluation_begin(taxi_earned_diag *d, const taxi_drive_session *s, const taxi_xbox_pad *pad,
                                    int32_t n)
{
    if (!d || !d->capture || !d->capture_buttons || !s || !pad)
        return "Live forecast baseline failed.";
    taxi_earned_eval_counters &counts = d->capture->eval;
    // Cleared before anything can return, so a skipped or failed tick leaves no old baseline for
    // the check after the step.
    d->eval.completion = 0;
    taxi_forecast_state now, again;
    if (d->select.pending) {
        earned_eval_state(s, d->capture_buttons, &now);
        // Dropped before the comparison, so a mismatch is reported once and does not block the
        // next selection.
        d->select.pending = 0;
        d->capture->select.selection_boundary_checks += 1;
        if (!same(&now, &d->select.state, sizeof now))
            return "Pre-sample forecast boundary differs after native clock/context service.";
    }
    if (!qualifies(*d, *s, n)) {
        counts.skipped += 1;
        return nullptr;
    }
    earned_eval_state(s, d->capture_buttons, &now);
    live_copies before, after;
    take_copies(*d, *s, &before);

    const int32_t ticks[TAXI_EARNED_HORIZON] = {n, n, n, n, n, n, n, n};
    // A count of 1 reads a single pad and a single tick entry, which is why the bare `pad` pointer
    // is enough.
    if (earned_forecast(&now, &d->context, pad, ticks, 1, &d->eval.baseline) != 0)
        return "Live forecast baseline failed.";

    taxi_xbox_pad candidates[TAXI_FORECAST_CANDIDATES];
    earned_live_candidates(pad, candidates);
    // Timing needs both clock functions; without them the batch counts as 0 ms. The span covers
    // the seven candidates but not the baseline forecast before it.
    const bool timed = d->clock && d->clock->counter && d->clock->frequency;
    const int64_t frequency = timed ? d->clock->frequency(d->clock->self) : 0;
    const int64_t start = timed ? d->clock->counter(d->clock->self) : 0;
    uint8_t classes[TAXI_FORECAST_CANDIDATES];
    taxi_forecast_result r;
    for (uint32_t i = 0; i < TAXI_FORECAST_CANDIDATES; ++i) {
        taxi_xbox_pad pads[TAXI_EARNED_HORIZON];
        for (taxi_xbox_pad &p : pads)
            p = candidates[i];
        if (earned_forecast(&now, &d->context, pads, ticks, TAXI_EARNED_HORIZON, &r) != 0)
            return "Live candidate evaluation failed.";
        if (r.unsupported)
            classes[i] = TAXI_CANDIDATE_UNSUPPORTED;
        else if (r.world_hit || r.traffic_hit)
            classes[i] = TAXI_CANDIDATE_HAZARD;
        else if (r.steps == TAXI_EARNED_HORIZON)
            classes[i] = TAXI_CANDIDATE_CLEAR;
        else
            return "Live candidate evaluation failed.";
    }
    const int64_t end = timed ? d->clock->counter(d->clock->self) : 0;
    // Counter units to milliseconds: a difference of 25000 at a frequency of 10000000 gives 2.5
    // ms. A frequency of zero or less gives 0.0 and avoids the division.
    const double ms = frequency > 0 ? double(end - start) * 1000.0 / double(frequency) : 0.0;
    counts.batch_total_ms += ms;
    if (ms > counts.batch_max_ms)
        counts.batch_max_ms = ms;
    // Counted after the whole batch has run, so a candidate that fails midway adds nothing to the
    // three class counters.
    for (uint8_t c : classes) {
        if (c == TAXI_CANDIDATE_CLEAR)
            counts.clear_candidates += 1;
        else if (c == TAXI_CANDIDATE_HAZARD)
            counts.hazard_candidates += 1;
        else if (c == TAXI_CANDIDATE_UNSUPPORTED)
            counts.unsupported_candidates += 1;
        else
            return "Invalid live forecast outcome.";
    }
    // Builds the state and the copies a second time from the live owners. A difference in any byte
    // means that forecasting wrote to something it should have left alone.
    earned_eval_state(s, d->capture_buttons, &again);
    take_copies(*d, *s, &after);
    if (!same(&again, &now, sizeof now) || !same(&before, &after, sizeof before))
        return "Live forecast changed canonical state.";
    counts.frames += 1;
    // Set last: the check after the step trusts the baseline only when the whole evaluation went
    // through.
    d->eval.completion = 1;
    return nullptr;
}

// Uses up the baseline, so it is compared at most once. The baseline must have run exactly one
// step, agree on the world hit and match the live car, drive context and buttons byte for byte.
// Traffic and camera take no part in the comparison.
const char *earned_evaluation_check(taxi_earned_diag *d, const taxi_drive_session *s, int step_answer, int collision)
{
    if (!d || !d->capture || !d->eval.completion)
        return nullptr;
    d->eval.completion = 0;
    const taxi_forecast_result &b = d->eval.baseline;
    if (!s || !d->buttons || step_answer != 0 || b.steps != 1 || b.world_hit != uint32_t(collision ? 1 : 0) ||
        !same(&b.state.vehicle, &s->car, sizeof s->car) ||
        !same(&b.state.drive_context, &s->drive_context, sizeof s->drive_context) ||
        !same(&b.state.key_model, d->buttons, sizeof *d->buttons))
        return "Live forecast baseline differs from actual native driver/world update.";
    d->capture->eval.baseline_checks += 1;
    return nullptr;
}

namespace {

// Sideways shifts tried in turn, to both sides and growing outward. Scores are compared with a
// strict less-than, so on a tie the earlier entry stays.
constexpr int32_t kShifts[8] = {-768, 768, -1024, 1024, -1536, 1536, -2048, 2048};

struct way {
    double nx, nz; // unit direction
    double px, pz; // perpendicular (n.z, -n.x)
};

// Answers false for a zero length, and for NaN too, because the test is written as a negated
// greater-than. For (3, 4) the direction is (0.6, 0.8) and the perpendicular (0.8, -0.6).
bool make_way(double dx, double dz, way *w)
{
    const double l = std::hypot(dx, dz);
    if (!(l > 0.0))
        return false;
    w->nx = dx / l;
    w->nz = dz / l;
    w->px = w->nz;
    w->pz = -w->nx;
    return true;
}

// A car counts once its timer has run out and its height is within the band around the taxi's, so
// traffic on another level is ignored.
bool relevant(const taxi_traffic_actor &a, const int32_t taxi[3])
{
    return a.timer <= 0 && std::fabs(double(a.height) - double(taxi[1])) <= double(TAXI_EARNED_HEIGHT_BAND);
}

// The squared distance from the car to the segment taxi -> taxi + (ux, uz).
bool blocks(const taxi_traffic_actor &a, const int32_t taxi[3], double ux, double uz)
{
    const double ax = double(a.x) - double(taxi[0]);
    const double az = double(a.z) - double(taxi[2]);
    const double len2 = ux * ux + uz * uz;
    // `t` is the car's place along the segment, clamped so that beyond the ends the distance is
    // taken to the end point. For a segment (0, 1000) and a car at (300, 1500), t goes from 1.5 to
    // 1 and the squared distance is 300² + 500² = 340000. A zero-length segment measures from the
    // taxi itself.
    double t = len2 > 0.0 ? (ax * ux + az * uz) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ex = ax - t * ux;
    const double ez = az - t * uz;
    // Both sides stay squared, which spares a root. A car exactly at the clearance does not block.
    const double limit = double(TAXI_EARNED_CLEARANCE) * double(TAXI_EARNED_CLEARANCE);
    return ex * ex + ez * ez < limit;
}

bool any_blocks(const taxi_traffic_actor *actors, uint64_t count, const int32_t taxi[3], double ux, double uz)
{
    for (uint64_t i = 0; i < count; ++i)
        if (relevant(actors[i], taxi) && blocks(actors[i], taxi, ux, uz))
            return true;
    return false;
}

// The road under the way to taxi + (ux, uz), in `parts` steps, at its
// centre and half a road to either side.
bool road_probe(const int32_t taxi[3], double ux, double uz, const way &w, int parts, taxi_earned_road_test road,
                const void *user)
{
    // Starts at 1, so the taxi's own place is not probed, and the last round lands on the target
    // itself. With 16 parts a full probe makes 48 road calls.
    for (int j = 1; j <= parts; ++j) {
        const double cx = double(taxi[0]) + ux * j / parts;
        const double cz = double(taxi[2]) + uz * j / parts;
        for (int side = -1; side <= 1; ++side) {
            const double h = double(side) * double(TAXI_EARNED_ROAD_HALF_WIDTH);
            const int32_t point[3] = {int32_t(std::lround(cx + h * w.px)), taxi[1],
                                      int32_t(std::lround(cz + h * w.pz))};
            // An answer other than 1 counts as no road, and the first such point ends the probe.
            if (road(user, point) != 1)
                return false;
        }
    }
    return true;
}

} // namespace

// Keeps or shifts the target offset so that the straight way to it stays clear of cars. Answers 0
// when the offset is already clear, 1 with a shifted offset written back, and -1 for bad arguments
// or when no shift works, leaving the offset as it was. The direction serves to define what
// sideways means.
int taxi_diagnostic_traffic_clearance(const taxi_traffic_actor *actors, uint64_t count, const int32_t taxi[3],
                                      double direction_x, double direction_z, int64_t *dx, int64_t *dz,
                                      taxi_earned_road_test road, const void *user)
{
    way w;
    if (!actors || !taxi || !dx || !dz || !road || !make_way(direction_x, direction_z, &w))
        return -1;
    const double ox = double(*dx), oz = double(*dz);
    // The target's present distance sideways from the line through the taxi, measured along the
    // perpendicular. Adding a shift `s` gives the shifted target's distance.
    const double lateral0 = ox * w.nz - oz * w.nx;
    // A zero offset has no way to test, so it goes straight on to the shifts.
    if ((*dx != 0 || *dz != 0) && !any_blocks(actors, count, taxi, ox, oz))
        return 0;
    double best = 1e100, bx = 0.0, bz = 0.0;
    bool found = false;
    for (int32_t s : kShifts) {
        const double ux = ox + s * w.px;
        const double uz = oz + s * w.pz;
        // A shift that lands on the taxi itself gives no direction to drive and is passed over.
        // The cars are tested before the road, so a blocked way costs no road calls.
        if (std::hypot(ux, uz) == 0.0 || any_blocks(actors, count, taxi, ux, uz) ||
            !road_probe(taxi, ux, uz, w, 16, road, user))
            continue;
        // Closeness to the line decides, and the small weight on the shift favours the shorter
        // one. With lateral0 = 1000, a shift of -1024 scores 10.24 + 24 = 34.24 and beats -768
        // with 7.68 + 232 = 239.68.
        const double score = std::fabs(double(s)) * 0.01 + std::fabs(lateral0 + s);
        if (score < best) {
            best = score;
            bx = ux;
            bz = uz;
            found = true;
        }
    }
    if (!found)
        return -1;
    *dx = std::llround(bx);
    *dz = std::llround(bz);
    return 1;
}

// Moves the target gradually to one side while cars are near its line. Answers 1 with the new
// offset, or 0 with the old one kept when no car matters, the road test fails or an argument is
// missing.
int taxi_diagnostic_traffic_target(const taxi_traffic_actor *actors, uint64_t count, const int32_t taxi[3],
                                   double direction_x, double direction_z, int64_t *dx, int64_t *dz,
                                   taxi_earned_road_test road, const void *user)
{
    way w;
    if (!actors || !taxi || !dx || !dz || !road || !make_way(direction_x, direction_z, &w))
        return 0;
    const double ox = double(*dx), oz = double(*dz);
    double weight = 0.0;
    for (uint64_t i = 0; i < count; ++i) {
        const taxi_traffic_actor &a = actors[i];
        if (!relevant(a, taxi))
            continue;
        const double ax = double(a.x) - double(taxi[0]);
        const double az = double(a.z) - double(taxi[2]);
        const double along = w.nx * ax + w.nz * az;
        // Keeps cars from 1536 behind the taxi to 6144 ahead that lie within 768 of the line
        // through the target. The second term is the car's sideways distance from that line.
        if (!(along > -1536.0 && along < 6144.0) || std::fabs(w.nz * (ax - ox) - w.nx * (az - oz)) > 768.0)
            continue;
        // Full weight from 0 to 4096 ahead, fading to zero at both ends so the target does not
        // jump: a car 5120 ahead gives 0.5, and so does one 768 behind.
        const double wt = along > 4096.0 ? (6144.0 - along) / 2048.0 : (along < 0.0 ? (along + 1536.0) / 1536.0 : 1.0);
        // The strongest car sets the weight. Weights are not added up, so the shift cannot exceed
        // 1024.
        if (wt > weight)
            weight = wt;
    }
    if (!(weight > 0.0))
        return 0;
    // The shift runs against the perpendicular, so it goes to the same side whatever side the car
    // is on. For direction (0, 1) and weight 0.5 the target's x drops by 512.
    const double fx = ox - 1024.0 * weight * w.nz;
    const double fz = oz + 1024.0 * weight * w.nx;
    if (!road_probe(taxi, fx, fz, w, 8, road, user))
        return 0;
    *dx = std::llround(fx);
    *dz = std::llround(fz);
    return 1;
}

// Tells whether a point is road the taxi could drive on from where it stands: ground found, not
// refused by the obstacle lookup, the same material as under the car, and close enough in height.
int live_delivery_avoid_road(const void *user, const int32_t point[3])
{
    const taxi_drive_session *s = static_cast<const taxi_drive_session *>(user);
    if (!s || !point)
        return 0;
    // The lookups get a height of 0; the point's own height matters only in the rise test at the
    // end.
    const taxi_point at{point[0], 0, point[2]};
    taxi_ground_result ground;
    std::memset(&ground, 0, sizeof ground);
    if (taxi_world_asset_ground(&s->world, &at, &ground) != 1)
        return 0;
    taxi_obstacle_result obstacle;
    std::memset(&obstacle, 0, sizeof obstacle);
    const int blocked = taxi_world_asset_obstacle(&s->world, &at, &obstacle);
    if (blocked < 0 || blocked == 2)
        return 0;
    if (ground.material != taxi_vehicle_body_of(&s->car).material)
        return 0;
    // Widened to 64 bits because the difference of two 32-bit heights can overflow. The limit
    // itself is still accepted, upward and downward.
    const int64_t rise = int64_t(ground.height) - int64_t(point[1]);
    return rise >= -int64_t(TAXI_EARNED_ROAD_RISE) && rise <= int64_t(TAXI_EARNED_ROAD_RISE) ? 1 : 0;
}

// Called at stages of the drive tick; 0 lets it go on, -1 stops with a sentence in `failure`. The
// capture hook must go first, since the evaluation reads the sampled buttons and delta kept in the
// capture.
int earned_drive_hook(void *user, taxi_drive_session *s, uint32_t stage, const taxi_drive_earned_point *p,
                      const char **failure)
{
    taxi_earned_diag *d = static_cast<taxi_earned_diag *>(user);
    if (!d || !s || !p || !failure)
        return 0;
    // The captures sample the same tick first.
    if (d->capture && taxi_capture_earned_hook(d->capture, s, stage, p, failure) != 0)
        return -1;
    if (!d->evaluation_on)
        return 0;
    // Renewed on each call that gets this far. earned_source_select uses this stored context
    // without building its own, so it has to be filled before a selection can succeed.
    d->context = earned_forecast_context(s);
    const char *sentence = nullptr;
    if (stage == TAXI_EARNED_BEFORE_STEP) {
        const taxi_drive_frontend_hooks &fe = s->hooks.frontend;
        const bool fading = fe.fade_level && fe.fade_level(fe.user) != 0;
        // Bits 1 and 2 of the first setting: a value of 5 gives layout 2, a value of 1 gives
        // layout 0. The evaluation runs for layout 0 alone.
        const uint8_t layout = uint8_t((s->passenger_scene.session.settings[0] >> 1) & 3);
        // The step's ticks must agree with both the session's delta and the sampled one; otherwise
        // the baseline would forecast a different step from the one about to run.
        const bool due = p->live && source_frame_active && !p->paused && !p->gate_held && !p->start_running &&
                         !fading && p->pad && p->pad->connected == 1 && layout == 0 &&
                         p->ticks == s->gameplay_global_delta && d->sample_delta && p->ticks == *d->sample_delta;
        if (due)
            sentence = earned_evaluation_begin(d, s, p->pad, p->ticks);
    } else if (stage == TAXI_EARNED_AFTER_STEP && p->step) {
        const taxi_world_events *world = reinterpret_cast<const taxi_world_events *>(p->step->world);
        sentence = earned_evaluation_check(d, s, p->step_answer, world->move.blocked ? 1 : 0);
    }
    if (!sentence)
        return 0;
    *failure = sentence;
    return -1;
}

// Points the diag at a capture's sampled input, or detaches it when `capture` is null. The live
// buttons and host time are bound either way. The capture must outlive the binding.
void earned_diag_bind(taxi_earned_diag *d, taxi_earned_capture *capture)
{
    if (!d)
        return;
    d->capture = capture;
    d->capture_buttons = capture ? &capture->capture_buttons : nullptr;
    d->sample_delta = capture ? &capture->sample_delta : nullptr;
    d->buttons = &driving_buttons;
    d->host_time = &live_host_time;
}

// Forecasts the player's pad and six alternatives and may overwrite `*pad` with a better one. When
// the moment does not suit, it returns null and changes nothing. Once a selection is made,
// earned_evaluation_begin must run before the next one.
const char *earned_source_select(taxi_earned_diag *d, const taxi_drive_session *s, const taxi_earned_select_view *v,
                                 taxi_xbox_pad *pad)
{
    if (!d || !d->capture || !s || !v || !pad)
        return "Pre-sample candidate evaluation failed.";
    // A selection still pending means no evaluation has compared its state yet; a new one would
    // overwrite that state unchecked.
    if (d->select.pending)
        return "Selected input did not reach the verified native movement boundary.";
    const taxi_fare_session &fare = s->passenger_scene.session;
    const uint8_t layout = uint8_t((fare.settings[0] >> 1) & 3);
    const uint16_t mode = s->camera.mode;
    const bool follow = mode == TAXI_CAMERA_MODE_FOLLOW || mode == (TAXI_CAMERA_MODE_FOLLOW | TAXI_CAMERA_LOOK_BACK);
    const int32_t n = v->frames;
    // The clocks must exceed 9 * n, one step more than the 8 * n of `qualifies`. So if n ticks
    // pass before the evaluation, it still qualifies: with n = 2, a clock of 19 falls to 17, above
    // 16.
    const bool due = d->navigator_mode == 3 && source_frame_active && n >= 1 && n <= int32_t(TAXI_EARNED_HORIZON) &&
                     pad->connected == 1 && layout == 0 && !v->paused && !s->game_start.active && !v->fading &&
                     s->passenger_scene.pickup.walking == 0 && fare.trip.active && 9 * n < fare.main_clock &&
                     9 * n < fare.trip.clock && follow && v->waypoint_left;
    if (!due)
        return nullptr;
    taxi_forecast_state state;
    earned_eval_state(s, d->capture_buttons ? d->capture_buttons : &driving_buttons, &state);
    taxi_xbox_pad c[TAXI_FORECAST_CANDIDATES];
    const uint16_t click = pad->right_click ? 0x80 : 0;
    c[0] = *pad;
    // Candidate 1 keeps the player's steering but releases the accelerator and presses the brake
    // trigger fully.
    taxi_xbox_decode(&c[1], click, pad->stick_x, 0, 0, 255);
    const int16_t sticks[5] = {-32768, -16384, 0, 16384, 32767};
    for (int i = 0; i < 5; ++i)
        taxi_xbox_decode(&c[i + 2], click, sticks[i], 0, pad->right_trigger, pad->left_trigger);
    const int32_t ticks[TAXI_EARNED_HORIZON] = {n, n, n, n, n, n, n, n};
    taxi_candidate_forecasts f;
    if (earned_candidates(&state, &d->context, c, TAXI_FORECAST_CANDIDATES, ticks, TAXI_EARNED_HORIZON, &f) != 0)
        return "Pre-sample candidate evaluation failed.";
    taxi_earned_select_counters &counts = d->capture->select;
    counts.selection_frames += 1;
    uint32_t chosen = 0;
    const taxi_candidate_outcome &own = f.outcomes[0];
    // Index 0 is the player's own pad, and `chosen` = 0 keeps it. Just a hazard on that pad opens
    // the search, and with `traffic_only` set a world hit leaves the pad alone.
    if (own.status == TAXI_CANDIDATE_UNSUPPORTED) {
        counts.selection_unsupported += 1;
    } else if (own.status == TAXI_CANDIDATE_HAZARD && !(v->traffic_only && !own.traffic_hit)) {
        double best = 0.0;
        for (uint32_t i = 1; i < TAXI_FORECAST_CANDIDATES; ++i) {
            const taxi_candidate_outcome &o = f.outcomes[i];
            if (o.status != TAXI_CANDIDATE_CLEAR)
                continue;
            const double dx = double(o.predicted_x) - double(v->route.target_x);
            const double dz = double(o.predicted_z) - double(v->route.target_z);
            const double dist = dx * dx + dz * dz;
            // The clear candidate that ends nearest the target wins, by squared distance on the
            // ground plane. Since the loop starts at 1, `chosen` == 0 also means that none has
            // been found yet.
            if (chosen == 0 || dist < best) {
                best = dist;
                chosen = i;
            }
        }
        if (chosen == 0)
            counts.selection_no_clear += 1;
    }
    taxi_forecast_state after;
    // Rebuilt from the live owners to show that the forecasts left them as they were.
    earned_eval_state(s, d->capture_buttons ? d->capture_buttons : &driving_buttons, &after);
    if (!same(&state, &after, sizeof state))
        return "Pre-sample selection changed canonical game owners.";
    // Recorded before the pad is replaced, so a full trace returns its failure with `*pad` and the
    // pending state untouched.
    if (const char *failure = earned_decision_record(d, s, &state, c, &f, chosen, n, &v->route))
        return failure;
    if (chosen != 0) {
        counts.selection_changes += 1;
        d->capture->controls_changed = 1;
    }
    // Kept even when the player's pad stays, so the next evaluation checks the boundary after each
    // completed selection.
    std::memcpy(&d->select.state, &state, sizeof state);
    d->select.pending = 1;
    *pad = c[chosen];
    return nullptr;
}

namespace {

// The navigator's road test (x, z) in the shape of the avoidance's ({x, y, z}).
struct navigator_road {
    int (*road)(void *user, int32_t x, int32_t z);
    void *user;
};

// Drops the height at point[1], which the navigator's test does not take.
int navigator_road_test(const void *user, const int32_t point[3])
{
    const navigator_road *r = static_cast<const navigator_road *>(user);
    return r->road(r->user, point[0], point[2]);
}

typedef int (*avoidance_fn)(const taxi_traffic_actor *, uint64_t, const int32_t *, double, double, int64_t *,
                            int64_t *, taxi_earned_road_test, const void *);

// Runs either avoidance with the car's height and the traffic count from the session. `refused` is
// the answer for a missing session or road test, chosen to match what the avoidance itself gives
// for bad arguments.
int navigator_avoid(avoidance_fn avoid, int refused, void *session, const taxi_traffic_actor *actors, int32_t x,
                    int32_t z, int64_t sx, int64_t sz, int64_t *dx, int64_t *dz,
                    int (*road)(void *, int32_t, int32_t), void *road_user)
{
    const taxi_drive_session *s = static_cast<const taxi_drive_session *>(session);
    if (!s || !road)
        return refused;
    const int32_t taxi[3] = {x, taxi_vehicle_body_of(&s->car).position.y, z};
    const uint64_t count = uint64_t(taxi_traffic_density(s->passenger_scene.session.settings[3]));
    // Lives on the stack for the length of the call below; the avoidances use it during the call
    // and do not keep it.
    const navigator_road r{road, road_user};
    return avoid(actors, count, taxi, double(sx), double(sz), dx, dz, navigator_road_test, &r);
}

} // namespace

// Answers -1 when refused, which the caller cannot tell from finding no clear way.
int earned_navigator_clearance(void *session, const taxi_traffic_actor *actors, int32_t taxi_x, int32_t taxi_z,
                               int64_t segment_x, int64_t segment_z, int64_t *target_dx, int64_t *target_dz,
                               int (*road)(void *user, int32_t x, int32_t z), void *road_user)
{
    return navigator_avoid(taxi_diagnostic_traffic_clearance, -1, session, actors, taxi_x, taxi_z, segment_x,
                           segment_z, target_dx, target_dz, road, road_user);
}

// Answers 0 when refused, the same as when the target needs no move.
int earned_navigator_target(void *session, const taxi_traffic_actor *actors, int32_t taxi_x, int32_t taxi_z,
                            int64_t segment_x, int64_t segment_z, int64_t *target_dx, int64_t *target_dz,
                            int (*road)(void *user, int32_t x, int32_t z), void *road_user)
{
    return navigator_avoid(taxi_diagnostic_traffic_target, 0, session, actors, taxi_x, taxi_z, segment_x, segment_z,
                           target_dx, target_dz, road, road_user);
}

// Gives the navigator the same road test as live_delivery_avoid_road. The car's present height
// fills the y it lacks, so the rise is measured from the taxi.
int earned_navigator_road(void *session, int32_t x, int32_t z)
{
    const taxi_drive_session *s = static_cast<const taxi_drive_session *>(session);
    if (!s)
        return 0;
    const int32_t point[3] = {x, taxi_vehicle_body_of(&s->car).position.y, z};
    return live_delivery_avoid_road(s, point);
}
