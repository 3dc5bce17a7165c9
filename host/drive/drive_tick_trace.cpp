/*
 * Wraps a drive tick in optional diagnostics: replays that replace its input, checks that can end
 * the run, and trace lines. The entry points look up the session's trace record and give a neutral
 * answer when there is none. Within a tick, the begin call clears the pending marks, the replays
 * settle pad and tick count, and the step, traffic and delivery stages extend one shared capture
 * point. The end call then runs the closing checks if nothing has failed so far. A failed check
 * stores its sentence in the session and returns -1, which callers must pass on.
 */
#include "host/drive/drive_tick_trace.h"

#include <cstring>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "audio/live_sound.h"
#include "host/drive/drive_services.h"
#include "sim/vehicle/drive_world.h"
#include "sim/vehicle/jump.h"

namespace {

// Views the car's body storage as a typed body without copying, so a reader gets the values of
// that moment: before or after the vehicle step, depending on when it asks.
const taxi_vehicle_body *body_of(const taxi_drive_session *s)
{
    return reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
}

// Same kind of view for the step's world events. It dereferences the step, so callers test it for
// null first.
const taxi_world_events *world_of(const taxi_drive_world_events *step)
{
    return reinterpret_cast<const taxi_world_events *>(step->world);
}

int fail_with(taxi_drive_session *s, const char *sentence)
{
    s->failure = sentence;
    return -1;
}

// The tick's paused flag: the pause runtime frozen, no attract drive, and no
// challenge but the Bound.
int tick_paused(const taxi_drive_session *s)
{
    const int32_t c = s->options.challenge;
    // The session's paused flag alone is not enough: a jump challenge with it set still counts as
    // running here.
    return s->paused && !s->options.attract && (c == TAXI_DRIVE_NO_CHALLENGE || c == TAXI_DRIVE_BOUND);
}

taxi_drive_trace *trace_of(const taxi_drive_session *s)
{
    // Accepts a null session, which then looks the same as a session without a record.
    return s ? s->hooks.trace : nullptr;
}

int16_t bound_clock(const taxi_drive_trace *t)
{
    // With no clock attached the value is a constant 0, so the clock comparison of the pause check
    // then holds trivially.
    return t->bound_clock ? *t->bound_clock : 0;
}

// Live surface effects: the member-list entries whose slot still lives.
uint32_t live_grouped_effects(const taxi_actor_effects *e)
{
    // Counts list entries, not slots, so a slot listed twice counts twice. The range test comes
    // before the slot is read because a list entry may lie outside the pool.
    uint32_t live = 0;
    for (const auto &kind : e->pool.members)
        for (const int32_t index : kind)
            if (index >= 0 && index < TAXI_EFFECT_SLOTS && e->pool.slots[index].life > 0)
                ++live;
    return live;
}

// The Bound pause invariants: across two paused ticks the vehicle, the
// effects and the Bound clock stay as they were.
int bound_pause_check(taxi_drive_session *s, taxi_drive_trace *t, int paused, uint16_t keys)
{
    const int16_t clock = bound_clock(t);
    // Two paused samples in a row are needed, since the first paused tick only supplies the state
    // to compare with. Running, paused, paused, paused therefore adds 2 holds.
    if (paused && t->was_paused && t->held_valid) {
        if (std::memcmp(&t->held_car, &s->car, sizeof s->car) != 0 ||
            std::memcmp(&t->held_effects, &s->actor_effects, sizeof s->actor_effects) != 0 || t->held_clock != clock)
            return fail_with(s, "Bound paused car/effects/timer changed.");
        t->bound_pause_holds += 1;
    }
    // The baseline is taken on running ticks too, so it is always that of the previous sampled
    // tick; was_paused decides whether the next tick may be compared with it.
    t->held_car = s->car;
    t->held_effects = s->actor_effects;
    t->held_clock = clock;
    t->held_valid = 1;
    t->was_paused = uint8_t(paused);
    const taxi_point &p = body_of(s)->position;
    if (t->out)
        std::fprintf(t->out, "BOUND PAUSE SAMPLE: %u %u %u %u %d %d %d %d %u\n", t->calls, unsigned(keys),
                     unsigned(paused), t->pause_exit ? unsigned(*t->pause_exit) : 0u, int(clock), p.x, p.y, p.z,
                     t->bound_pause_holds);
    return 0;
}

// The game-start art drawn once more while it is live: the graphics owners
// must come out of the draw as they went in.
int start_art_check(taxi_drive_session *s, taxi_drive_trace *t, int32_t phase, uint32_t revision)
{
    const taxi_drive_trace_gpu &g = t->gpu;
    // An absent owner adds nothing to the size and is skipped in both loops below, which keeps the
    // packed offsets in step. Sizes 8, absent and 4 give a total of 12, with copies at offsets 0
    // and 8.
    size_t total = 0;
    for (size_t i = 0; i < 3; ++i)
        total += g.owners[i] ? g.owner_sizes[i] : 0;
    // Resized before data() is used, because growing the buffer may move it.
    t->owner_copy.resize(total);
    size_t at = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (!g.owners[i])
            continue;
        std::memcpy(t->owner_copy.data() + at, g.owners[i], g.owner_sizes[i]);
        at += g.owner_sizes[i];
    }
    // The draw's answer is held back until the owners are compared, so a changed owner is reported
    // ahead of a failed draw. Without a draw callback the answer is 0 and the frame still counts.
    const int drawn = g.draw_start_art ? g.draw_start_art(g.user) : 0;
    at = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (!g.owners[i])
            continue;
        if (std::memcmp(t->owner_copy.data() + at, g.owners[i], g.owner_sizes[i]) != 0)
            return fail_with(s, "Startup rendering mutated live graphics owners.");
        at += g.owner_sizes[i];
    }
    if (drawn != 0)
        return fail_with(s, "Continuous startup art GPU failure.");
    t->start_art_frames += 1;
    if (t->out)
        std::fprintf(t->out, "BOUND START ART CONTINUOUS: %u phase%d active%u revision%u retainedgraphics\n",
                     t->start_art_frames, phase, 1u, revision);
    return 0;
}

// The cash textures follow the HUD transfers and the cash glyphs.
int cash_check(taxi_drive_session *s, taxi_drive_trace *t)
{
    const taxi_drive_trace_gpu &g = t->gpu;
    // These stay 0 without a HUD callback; after the first upload, only changed glyphs then cause
    // another.
    uint32_t transfers = 0, revision = 0;
    if (g.hud_state)
        g.hud_state(g.user, &transfers, &revision);
    // Skips the upload only when both the transfer count and the glyphs match the last successful
    // one. cash_seen forces the first upload after a reset, which leaves the older copies in
    // place.
    if (t->cash_seen && transfers == t->cash_transfers &&
        std::memcmp(&t->cash_glyphs, &s->cash_glyphs, sizeof s->cash_glyphs) == 0)
        return 0;
    if (g.upload_cash && g.upload_cash(g.user, &s->cash_glyphs) != 0)
        return fail_with(s, "Continuous cash graphics GPU failure.");
    // Remembered only after the upload succeeded, so a failed one is never taken for current.
    t->cash_seen = 1;
    t->cash_transfers = transfers;
    t->cash_glyphs = s->cash_glyphs;
    t->cash_updates += 1;
    const taxi_fare &money = s->passenger_scene.session.money;
    const taxi_cash_glyphs &c = s->cash_glyphs;
    // Completed means that both the earned digits and the meter digits have reached their targets;
    // one of them still changing keeps it 0.
    const bool completed = std::memcmp(c.earned, c.earned_target, sizeof c.earned) == 0 &&
                           std::memcmp(c.meter, c.meter_target, sizeof c.meter) == 0;
    // Amounts are printed in cents: 12 dollars and 50 cents come out as 1250.
    if (t->out)
        std::fprintf(t->out, "CASH CONTINUOUS: update%u hudrevision%u total%ld pending%ld completed%u\n",
                     t->cash_updates, revision, long(money.dollars) * 100 + money.cents,
                     long(money.pending_dollars) * 100 + money.pending_cents, completed ? 1u : 0u);
    return 0;
}

// The material phase line of a tick that reached its phase advance: what
// stops the advance (an error latched by the traffic or the delivery, a
// scene without blinking materials) stops the line.
void material_phase_line(taxi_drive_session *s, taxi_drive_trace *t, int paused)
{
    // The mark is set by the effects hook. A tick that ended before that point has none, because
    // the begin call cleared it.
    if (!t->phase_pending)
        return;
    // Cleared before the other conditions are tested, so a line held back now cannot appear in a
    // later tick.
    t->phase_pending = 0;
    if (t->material_phase && !s->simulation_error && s->scene_index <= TAXI_DRIVE_SCENE_CITY2)
        std::fprintf(t->material_phase, "%u %ld %u %u\n", t->phase_before, long(s->gameplay_global_delta),
                     unsigned(paused ? 1 : 0), s->material_phase);
}

// The checks after the tick proper; `keys` is the active-low key word the
// tick sampled.
int after_tick(taxi_drive_session *s, taxi_drive_trace *t, uint16_t keys)
{
    const bool bound = s->options.challenge == TAXI_DRIVE_BOUND;
    const int paused = tick_paused(s);
    // Counted before the checks because the pause sample prints this number; the first tick after
    // a reset is 1.
    t->calls += 1;
    material_phase_line(s, t, paused);
    if (bound && t->bound_pause_trace && bound_pause_check(s, t, paused, keys) != 0)
        return -1;
    // Both checks run only while the start art is active and present: a Bound drive redraws the
    // art, any other drive refreshes the cash textures.
    if (s->start_art_owned_active && s->start_art) {
        if (bound && t->bound_start_art_continuous &&
            start_art_check(s, t, s->game_start.phase, s->start_art->revision) != 0)
            return -1;
        if (!bound && t->cash_continuous && cash_check(s, t) != 0)
            return -1;
    }
    // The audio frame is run from here only with output disabled and live game audio, and only
    // once a Bound tick with pause tracing has set the fixture flag.
    if (t->shared_bound_pause_fixture && audio_output_disabled && recovered_game_audio && audio_live == 1) {
        // Tested before audio_frame() runs, so it judges the state the tick itself left behind.
        if (paused && (audio_settings_state.effects_gate != 0 || music_tracker.playing != 0))
            return fail_with(s, "Bound pause audio not frozen.");
        if (const char *failure = audio_frame())
            return fail_with(s, failure);
    }
    return 0;
}

} // namespace

// Restarts counters and marks but keeps the attached files, callbacks and open replays. The held
// car, effects and cash copies also stay; clearing held_valid and cash_seen is what keeps them
// from being compared.
void taxi_drive_trace_reset(taxi_drive_trace *t)
{
    if (!t)
        return;
    t->shared_bound_pause_fixture = 0;
    t->was_paused = 0;
    t->held_valid = 0;
    t->calls = 0;
    t->bound_pause_holds = 0;
    t->replay_counter = 0;
    // Must restart together with replay_counter, since the replay derives each delta from the
    // pair.
    t->frame_time = taxi_frame_time{0, 0, 0, 1, 0};
    t->lookback_tick = 0;
    t->camera_lines = 0;
    t->camera_line_open = 0;
    t->attract_probe_ticks = t->attract_collisions = t->attract_ground_misses = 0;
    t->effect_trace_tick = 0;
    t->phase_pending = 0;
    t->largest_grouped_effects = 0;
    t->start_art_frames = 0;
    t->cash_seen = 0;
    t->cash_updates = 0;
    t->delivery_query_records = 0;
    t->attract_obstacle_lines = 0;
    t->effect_state_tick = 0;
}

// Returns 1 when it installed the effect observer. The caller must hand that answer to the end
// call, which uses it to decide whether to remove the observer.
int taxi_drive_trace_tick_begin(taxi_drive_session *s)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return 0;
    // Set but not cleared here: once on, the flag stays until the record is reset.
    if (s->options.challenge == TAXI_DRIVE_BOUND && t->bound_pause_trace)
        t->shared_bound_pause_fixture = 1;
    // The presentation timestamps each effect as it is spawned.
    const bool observe = t->timestamped_presentation && t->effect_spawn;
    if (observe)
        taxi_effect_emit_observer(t->effect_spawn, t->effect_spawn_user);
    t->phase_pending = 0;
    return observe ? 1 : 0;
}

int taxi_drive_trace_tick_end(taxi_drive_session *s, int result, int observed)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return result;
    // The closing checks run only on a tick that succeeded, so an earlier failure keeps its own
    // sentence.
    if (result == 0)
        result = after_tick(s, t, t->sampled_keys);
    // Done even when the tick or a check failed, otherwise the observer would stay installed after
    // the tick.
    if (observed)
        taxi_effect_emit_observer(nullptr, nullptr);
    return result;
}

int taxi_drive_trace_step_replay(const taxi_drive_session *s)
{
    const taxi_drive_trace *t = trace_of(s);
    return t && t->step_replay_open ? 1 : 0;
}

namespace {

bool replay_timed(const taxi_drive_session *s)
{
    // Native elapsed time takes precedence: with it on, an open step replay does not drive the
    // global delta.
    return !s->options.native_elapsed_time && taxi_drive_trace_step_replay(s);
}

} // namespace

void taxi_drive_trace_intro_delta(taxi_drive_session *s, int32_t ticks, bool start_running)
{
    // The current delta is both input and result, so calling this twice in a tick would apply the
    // rule twice. Outside a timed replay the value is left alone.
    if (replay_timed(s))
        s->gameplay_global_delta =
            taxi_frame_time_intro_delta(s->gameplay_global_delta, ticks, s->game_start.phase, start_running, 0,
                                        s->passenger_scene.session.main_expired);
}

void taxi_drive_trace_normal_delta(taxi_drive_session *s, int32_t ticks, bool start_running, int paused)
{
    // Works like the intro delta, but takes the pause, session-over and attract states instead of
    // the start phase.
    if (replay_timed(s))
        s->gameplay_global_delta =
            taxi_frame_time_normal_delta(s->gameplay_global_delta, ticks, start_running, uint8_t(paused),
                                         s->passenger_scene.session.session_over, s->options.attract);
}

// Runs before the pad is used, because it may overwrite the pad, the tick count and the scripted
// flag. With a key replay and a pad replay both open, both advance and the pad replay wins, as it
// is read last.
int taxi_drive_trace_replays(taxi_drive_session *s, taxi_xbox_pad *pad, int32_t *ticks, uint8_t *scripted)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t || !pad || !ticks || !scripted)
        return 0;
    if (t->step_replay_open) {
        uint32_t frames = 0;
        if (taxi_step_replay_next(&t->step_replay, &frames) != 0)
            return fail_with(s, "Original timing replay exhausted or invalid.");
        // The replay gives frames per step, while the frame timer takes a running total and works
        // out the delta itself.
        t->replay_counter += frames; // wraps with the handheld's frame counter
        if (taxi_frame_time_update(&t->frame_time, t->replay_counter, s->paused) != 0)
            return fail_with(s, "Original frame timing invalid.");
        *ticks = t->frame_time.delta;
    }
    if (t->key_replay_open) {
        uint16_t keys = 0;
        // Flipping the ten low bits turns pressed into active-low: no keys, 0, becomes 0x3FF, and
        // a pressed lowest bit, 0x001, becomes 0x3FE.
        if (taxi_key_replay_next(&t->key_replay, &keys) != 0)
            return fail_with(s, "Original key replay exhausted or invalid.");
        // The replay holds pressed keys; the pad carries them active-low.
        *pad = taxi_xbox_pad{1, uint16_t(keys ^ 0x3FFu), 0, 0, 0, 0, 0};
        *scripted = 0;
    }
    if (t->pad_replay_open) {
        if (taxi_pad_replay_next(&t->pad_replay, pad) != 0)
            return fail_with(s, "Native Xbox replay exhausted or invalid.");
        *scripted = 0;
    }
    // Sampled after the replays so that the closing checks see the keys of the pad really used.
    // Bits 1 and 2 of the settings byte select the layout: a byte of 5 gives 2.
    t->sampled_keys = taxi_xbox_driving_keys(pad, uint8_t((s->passenger_scene.session.settings[0] >> 1) & 3));
    return 0;
}

namespace {

int earned(taxi_drive_session *s, taxi_drive_trace *t, uint32_t stage)
{
    if (!t->earned)
        return 0;
    // The callback may replace the default sentence with a more exact one; any nonzero answer ends
    // the run.
    const char *failure = "Earned capture failed.";
    return t->earned(t->earned_user, s, stage, &t->point, &failure) == 0 ? 0 : fail_with(s, failure);
}

} // namespace

int taxi_drive_trace_before_step(taxi_drive_session *s, const taxi_xbox_pad *pad, int32_t ticks, uint8_t scripted,
                                 int paused, bool gate_held, bool start_running)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return 0;
    t->phase_before = s->material_phase; // nothing moves it before its own step
    // Built afresh each tick, so no step or delivery pointer survives from the previous one. The
    // later stages fill in those parts, and the pad must stay valid until the last of them.
    t->point = taxi_drive_earned_point{pad, ticks, uint8_t(!scripted), uint8_t(paused ? 1 : 0), uint8_t(gate_held),
                                       uint8_t(start_running), 0, nullptr, nullptr, 0};
    return earned(s, t, TAXI_EARNED_BEFORE_STEP);
}

int taxi_drive_trace_after_step(taxi_drive_session *s, const taxi_drive_world_events *step, int answer)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return 0;
    // The jump line and the attract check come before the capture, so a failed attract check
    // leaves this stage uncaptured.
    taxi_drive_trace_jump_landing(s, step);
    if (taxi_drive_trace_attract(s, step) != 0)
        return -1;
    t->point.step_answer = answer;
    t->point.step = step;
    return earned(s, t, TAXI_EARNED_AFTER_STEP);
}

int taxi_drive_trace_traffic(taxi_drive_session *s, int after)
{
    taxi_drive_trace *t = trace_of(s);
    // Passes on the point as the step stage left it; only the stage number tells the two traffic
    // captures apart.
    return t ? earned(s, t, after ? TAXI_EARNED_AFTER_TRAFFIC : TAXI_EARNED_BEFORE_TRAFFIC) : 0;
}

int taxi_drive_trace_delivery(taxi_drive_session *s, int after, const taxi_passenger_frame_input *input,
                              uint8_t delivered)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return 0;
    // Stored for both delivery stages, so the capture after delivery sees that call's input and
    // result, not those of the earlier one.
    t->point.delivery = input;
    t->point.delivered = delivered;
    return earned(s, t, after ? TAXI_EARNED_AFTER_DELIVERY : TAXI_EARNED_BEFORE_DELIVERY);
}

void taxi_drive_trace_jump_landing(taxi_drive_session *s, const taxi_drive_world_events *step)
{
    const taxi_drive_trace *t = trace_of(s);
    if (!t || !t->out || !step || s->options.challenge != TAXI_DRIVE_JUMP || !world_of(step)->jump.landed)
        return;
    taxi_jump_record jump;
    // The record lies at a byte offset inside the drive context; copying it out avoids relying on
    // its alignment there.
    std::memcpy(&jump, reinterpret_cast<const uint8_t *>(&s->drive_context) + TAXI_JUMP_RECORD_OFFSET, sizeof jump);
    const taxi_vehicle_body *body = body_of(s);
    std::fprintf(t->out,
                 "JUMP LIVE LANDING: distance%d ended%u success%u position%d,%d,%d camera%d heading%d sprite%u. "
                 "Native physics, no result-loop claim.\n",
                 jump.distance, unsigned(jump.finished), unsigned(jump.succeeded), body->position.x,
                 body->position.y, body->position.z, int(s->view.yaw), body->heading,
                 taxi_sprite_frame(s->view.yaw, body->heading));
}

int taxi_drive_trace_attract(taxi_drive_session *s, const taxi_drive_world_events *step)
{
    taxi_drive_trace *t = trace_of(s);
    // A latched simulation error also stops the probe, so its tick count covers only ticks whose
    // step went through.
    if (!t || !step || s->options.attract_session_check != 1 || s->simulation_error)
        return 0;
    const taxi_world_events *w = world_of(step);
    const taxi_vehicle_body *body = body_of(s);
    t->attract_probe_ticks += 1;
    const uint32_t tick = t->attract_probe_ticks;
    const bool collided = w->impact.sound != 0;
    const bool grounded = w->contact != 0;
    // Decided before the miss counter is raised below; afterwards the first miss could no longer
    // be told apart. It forces a line even between the regular intervals.
    const bool first_miss = !grounded && t->attract_ground_misses == 0;
    t->attract_collisions += collided ? 1 : 0;
    t->attract_ground_misses += grounded ? 0 : 1;
    if (t->out && (tick % TAXI_TRACE_ATTRACT_EVERY == 0 || first_miss))
        std::fprintf(t->out,
                     "ATTRACT PATH TRACE: tick%u position%d,%d,%d ground%d hit%d phase%u heading%d speed%d flags%u "
                     "misses%u.\n",
                     tick, body->position.x, body->position.y, body->position.z, body->ground_height,
                     int32_t(w->contact), unsigned(body->state), body->heading, s->car.motion.speed,
                     unsigned(w->move.blocked & 0xFF), t->attract_ground_misses);
    if (tick < TAXI_TRACE_ATTRACT_COLLISION_FROM || tick % TAXI_TRACE_ATTRACT_EVERY != 0)
        return 0;
    // The path point 300 parameter units past the one nearest the taxi.
    const taxi_ai_path *path = s->attract_ai_path;
    taxi_point target{};
    if (!path || path->count < 2)
        return fail_with(s, "Attract target diagnostic failed.");
    const taxi_ai_path_point *points = taxi_ai_path_points(path);
    uint64_t nearest = 0;
    // A negative best means no point measured yet, so the first point is always taken. With equal
    // distances the earlier point stays.
    int64_t best = -1;
    for (uint64_t i = 0; i < path->count; ++i) {
        // Widened to 64 bits before subtracting, so large coordinate differences can be squared.
        // Height is left out: nearest means nearest on the ground plane.
        const int64_t dx = int64_t(points[i].x) - body->position.x, dz = int64_t(points[i].z) - body->position.z;
        const int64_t d = dx * dx + dz * dz;
        if (best < 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    const uint32_t last = points[path->count - 1].parameter;
    // Wraps past the end of the path. With a last parameter of 1000 and the nearest point at 900,
    // 1200 % 1001 gives 199.
    const uint32_t parameter = (points[nearest].parameter + TAXI_TRACE_ATTRACT_AHEAD) % (last + 1);
    if (taxi_ai_path_target(points, path->count, parameter, &target) != 0)
        return fail_with(s, "Attract target diagnostic failed.");
    // The displacement is subtracted as unsigned values, so a difference beyond the signed range
    // wraps instead of being undefined.
    if (t->out)
        std::fprintf(t->out,
                     "ATTRACT COLLISION TRACE: tick%u target%d,%d displacement%d,%d collided%d queries%u "
                     "normal%d,%d,%d corrected%d,%d collisions%u.\n",
                     tick, target.x, target.z, int32_t(uint32_t(body->position.x) - uint32_t(s->previous_position.x)),
                     int32_t(uint32_t(body->position.z) - uint32_t(s->previous_position.z)), collided ? 1 : 0,
                     w->move.steps, w->move.normal_x, w->move.normal_y, w->move.normal_z, w->move.position.x,
                     w->move.position.z, t->attract_collisions);
    return 0;
}

// Must be called before the impact can change the voice or the random state; the impact line later
// prints these values beside the new ones.
void taxi_drive_trace_voice_mark(taxi_drive_session *s)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return;
    t->voice_random_before = s->passenger_scene.random;
    t->voice_before = s->passenger_scene.session.trip.voice;
    t->voice_aboard = s->passenger_scene.pickup.destination_aboard != -1;
}

void taxi_drive_trace_impact_voice(taxi_drive_session *s, int collided)
{
    const taxi_drive_trace *t = trace_of(s);
    if (!t || !t->impact_voice || !collided || !s->options.passenger_diagnostic || s->simulation_error)
        return;
    // Derived from a passenger having been aboard at the mark, not from comparing the random
    // values.
    const bool drawn = t->voice_aboard != 0;
    std::fprintf(t->impact_voice, "%u %u %u %u %u %d\n", unsigned(t->voice_aboard), t->voice_random_before,
                 unsigned(t->voice_before), s->passenger_scene.random, unsigned(s->passenger_scene.session.trip.voice),
                 drawn ? 1 : 0);
}

void taxi_drive_trace_camera_begin(taxi_drive_session *s, const taxi_xbox_pad *pad, uint8_t scripted)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return;
    // Opened here and written by the camera end hook, so an error already latched at this point
    // means no line for the tick.
    t->camera_line_open = t->camera_state && !s->simulation_error;
    if (s->simulation_error || (!t->camera_lookback_check && !t->camera_xbox_lookback_check))
        return;
    // The look-back checks hold the click down for a minute of ticks.
    const uint32_t tick = t->lookback_tick++;
    // The window includes its first tick and excludes its end. The counter moves only while a
    // look-back check is on and no error is latched.
    const uint8_t click = tick >= TAXI_TRACE_LOOKBACK_FIRST && tick < TAXI_TRACE_LOOKBACK_END;
    const bool live_pad = pad && pad->connected && !scripted && !s->options.attract_ai;
    // The plain check applies the click whatever the input, while the Xbox check needs a connected
    // pad in live play without the attract driver.
    if (t->camera_lookback_check || live_pad)
        s->command.camera = taxi_xbox_camera_command(s->command.camera, click);
}

int taxi_drive_trace_camera_end(taxi_drive_session *s)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t || !t->camera_line_open)
        return 0;
    // Closed before writing, so a second call in the same tick adds nothing.
    t->camera_line_open = 0;
    std::FILE *f = t->camera_state;
    const taxi_camera_view &v = s->view;
    t->camera_lines += 1;
    // Once a write fails, ok skips the remaining columns. The optional ones keep a fixed order, so
    // a reader must know which were switched on.
    bool ok = std::fprintf(f, "%u %d %d %d %d %d %d", t->camera_lines, v.x, v.y, v.z, int(v.pitch), int(v.yaw),
                           int(v.roll)) >= 0;
    if (t->camera_owner_trace)
        ok = ok && std::fprintf(f, " command%u mode%u viewflag%u", unsigned(s->command.camera),
                                unsigned(s->camera.mode), unsigned(body_of(s)->view_flag)) >= 0;
    if (t->camera_distinct_headings)
        ok = ok && std::fprintf(f, " heading%d", body_of(s)->heading) >= 0;
    if (t->camera_time_owner_trace)
        ok = ok && std::fprintf(f, " delta%d", s->gameplay_global_delta) >= 0;
    // The stream's error flag is tested as well, since an earlier buffered write can fail without
    // this line's calls showing it.
    ok = ok && std::fputc('\n', f) != EOF && !std::ferror(f);
    return ok ? 0 : fail_with(s, "Camera state trace write failed.");
}

void taxi_drive_trace_effects(taxi_drive_session *s, int32_t requests)
{
    taxi_drive_trace *t = trace_of(s);
    if (!t)
        return;
    // Set before the error test: the material line checks for a latched error itself, at the end
    // of the tick.
    t->phase_pending = 1;
    if (s->simulation_error)
        return;
    const uint32_t live = live_grouped_effects(&s->actor_effects);
    if (live > t->largest_grouped_effects)
        t->largest_grouped_effects = live;
    if (!t->effect)
        return;
    uint32_t blended = 0;
    // Bounded by the array as well as by the request count, so a larger count cannot read past the
    // end; the line still prints the full count. Flags of 5 count as blended, flags of 3 do not.
    for (int32_t i = 0; i < requests && i < TAXI_DRIVE_EFFECT_REQUESTS; ++i)
        blended += (s->effect_requests[i].flags & 4) ? 1 : 0;
    t->effect_trace_tick += 1;
    // The vehicle's flag byte and drive value as the effects tail hands them
    // to the effects step.
    std::fprintf(t->effect, "%u,%u,%u,%u,%d,%d,%u,%d,%u\n", t->effect_trace_tick,
                 unsigned(s->car.drivetrain.flick_state), unsigned(s->drive_context.flick_active),
                 uint32_t(s->drive_context.flick_window), s->car.motion.speed, s->car.motion.boost_factor, blended,
                 requests, unsigned(s->effects_emitted));
}

