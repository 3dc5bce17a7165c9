/*
 * Decides once per tick which engine, road, cornering, brake and voice sounds start, stop or
 * change, and sends each decision as a request through a callback whose answer steers what
 * follows. The full dispatch works out the engine levels, then runs the rules in a fixed order on
 * a copy of the controller, which replaces the caller's only if no request failed. The rules share
 * voice handles, where 0 means no voice, and line numbers, where -1 means no line. The step forms
 * run the same rules but write the requests to a list. Import fills controller and input before a
 * dispatch; commit hands the results back afterwards.
 */
#include "audio/game_audio.h"

#include <cstring>

#include "common/wrap.h"
#include "sim/math/random.h"

namespace {

// Speed units per km/h. The near-miss limits are multiples of it: 120 x 1138 = 136560 and 90 x
// 1138 = 102420.
constexpr int32_t SPEED_PER_KMH = 1138;
constexpr int32_t ENGINE_PITCH_BASE = 10512;
constexpr int32_t LEVEL_MAX = 48;
// Fade factors count in 1/256: 256 leaves a level as it is, and the floor of 64 leaves a quarter,
// so a full level of 48 fades to 12.
constexpr int16_t FADE_FULL = 256;
constexpr int32_t FADE_FLOOR = 64;

// The requests of one tick: each goes out through the callback and is
// counted; the first failure is kept and stops every later request.
struct dispatcher {
    taxi_game_audio_request_fn fn;
    void *user;
    // Requests sent so far, a failed one included.
    uint32_t count;
    bool failed;
};

// A failed or skipped request answers 0, which reads as no handle, not busy or not pressed. The
// rules can thus run to their end without checking for failure; whoever built the dispatcher must
// test `failed` before keeping any state.
int32_t ask(dispatcher *d, int32_t kind, uint32_t a, int32_t b)
{
    if (d->failed)
        return 0;
    taxi_game_audio_request request{kind, a, b};
    int32_t answer = d->fn(d->user, &request);
    d->count += 1;
    if (answer < 0) {
        d->failed = true;
        return 0;
    }
    return answer;
}

uint32_t start(dispatcher *d, uint32_t sound, int32_t loop_protect)
{
    return static_cast<uint32_t>(ask(d, TAXI_GAME_AUDIO_START, sound, loop_protect));
}

// The handle is cleared whatever the answer. After a failure that touches only the working copy,
// which is then dropped.
void stop(dispatcher *d, uint32_t *handle)
{
    ask(d, TAXI_GAME_AUDIO_STOP, *handle, 0);
    *handle = 0;
}

bool busy(dispatcher *d, uint32_t handle, uint32_t sound)
{
    return ask(d, TAXI_GAME_AUDIO_BUSY, handle, static_cast<int32_t>(sound)) != 0;
}

// A looping, protected voice of sound 58 held while `on`: started when
// missing and kept at `volume`. Off, a playing loop is stopped (only after a
// busy query confirms the channel still plays it); `clear_always` also drops
// a handle whose channel moved on, `false` keeps it.
void hold_loop(dispatcher *d, uint32_t *handle, bool on, int32_t volume, bool query_before_stop, bool clear_always)
{
    if (on) {
        if (*handle == 0)
            *handle = start(d, TAXI_GAME_AUDIO_LOOP, TAXI_GAME_AUDIO_LOOP_PROTECTED);
        // A loop started just above gets its volume in the same tick; if the start gave no voice,
        // there is nothing to set.
        if (*handle != 0)
            ask(d, TAXI_GAME_AUDIO_VOLUME, *handle, volume);
        return;
    }
    if (*handle == 0)
        return;
    // With `query_before_stop` false the busy request is skipped and the loop stops at once, so
    // `clear_always` has no effect then.
    if (!query_before_stop || busy(d, *handle, TAXI_GAME_AUDIO_LOOP))
        stop(d, handle);
    else if (clear_always)
        *handle = 0;
}

// Outside the start sequence, the end and the pause.
bool in_play(const taxi_game_audio_input *in) { return !in->start_active && !in->end_flag && !in->paused; }

// Neither paused, ended nor fading: the road and cornering loops, which also
// sound during the start sequence.
bool in_play_unfaded(const taxi_game_audio_input *in) { return !in->end_flag && !in->paused && in->fade_level == 0; }

// Keeps one engine loop matched to its level. A level of 0 or below stops it, which also covers
// the negative low levels that arise well above top speed. A new loop gets no volume or pitch on
// its starting tick; both follow on the next one.
void engine_voice(dispatcher *d, uint32_t *handle, uint32_t sound, int32_t level, int32_t amplitude, int32_t pitch)
{
    if (level <= 0) {
        if (*handle != 0)
            stop(d, handle);
        return;
    }
    if (*handle == 0) {
        *handle = start(d, sound, TAXI_GAME_AUDIO_LOOP_PROTECTED);
        return;
    }
    // The product is taken in 64 bits so that it cannot overflow. Level 24 with amplitude 8192
    // gives 24 x 8192 / 48 = 4096, and the shift makes that volume 16.
    const int64_t volume = (int64_t(level) * amplitude / LEVEL_MAX) >> 8;
    ask(d, TAXI_GAME_AUDIO_VOLUME, *handle, static_cast<int32_t>(volume));
    ask(d, TAXI_GAME_AUDIO_PITCH, *handle, pitch);
}

// Plays the two flagged one-shots and keeps `event_timer`. When action 2 is on at 64 km/h or less,
// a timer at 0 is set to 60 and a running one holds its value; otherwise it runs down by the tick
// delta. Reversing counts as slow, since `kmh` keeps its sign.
void events_rule(dispatcher *d, taxi_game_audio_controller *c, const taxi_game_audio_input *in)
{
    const int32_t kmh = in->speed / SPEED_PER_KMH;
    if (c->event_flag_a) {
        // Cleared even when the effects gate is closed, so an event raised while muted is dropped
        // and does not sound later.
        c->event_flag_a = 0;
        if (in->effects_gate)
            ask(d, TAXI_GAME_AUDIO_ONE_SHOT, TAXI_GAME_AUDIO_EVENT_A, 0);
    }
    if (c->event_flag_b) {
        c->event_flag_b = 0;
        if (in->effects_gate)
            ask(d, TAXI_GAME_AUDIO_ONE_SHOT, TAXI_GAME_AUDIO_EVENT_B, 0);
    }
    // The action query comes before in_play, so it is sent and counted during a pause too;
    // swapping the tests would change the request sequence.
    if (kmh <= 64 && ask(d, TAXI_GAME_AUDIO_ACTION, 0, 2) && in_play(in)) {
        if (c->event_timer == 0)
            c->event_timer = 60;
    } else {
        c->event_timer = c->event_timer > in->tick_delta ? c->event_timer - in->tick_delta : 0;
    }
}

// Runs the brake loop and the brake one-shot. The loop needs 1 to 64 km/h in either direction and
// grows louder as the car slows: 20 km/h gives (64 - 20) / 2 = 22, and 1 km/h gives 31.
void aux_rule(dispatcher *d, taxi_game_audio_controller *c, const taxi_game_audio_input *in)
{
    const int32_t kmh = in->speed / SPEED_PER_KMH;
    const int32_t magnitude = kmh < 0 ? -kmh : kmh;
    // At a standstill or from 65 km/h up the condition ends early and action 3 is not queried.
    const bool braking = kmh != 0 && magnitude < 65 && ask(d, TAXI_GAME_AUDIO_ACTION, 0, 3) && in_play(in);
    // Above 64 km/h the volume works out negative or 0, but hold_loop reads it only while the loop
    // is on.
    hold_loop(d, &c->brake_loop, braking, (64 - magnitude) / 2, false, false);
    if (c->one_shot_request) {
        c->brake_one_shot = start(d, TAXI_GAME_AUDIO_BRAKE_ONE_SHOT, 0);
        c->one_shot_request = 0;
    }
    // Also runs in the tick that started the one-shot, so a successful start is followed directly
    // by a busy query.
    if (c->brake_one_shot != 0 && !busy(d, c->brake_one_shot, TAXI_GAME_AUDIO_BRAKE_ONE_SHOT))
        c->brake_one_shot = 0;
}

void road_loop_rule(dispatcher *d, taxi_game_audio_controller *c, const taxi_game_audio_input *in)
{
    // turn_loop_rule needs the same bit of `vehicle_state` clear, so setting it silences both
    // loops.
    const bool on = in->motion_word == 0 && !(in->vehicle_state & 8) && in_play_unfaded(in);
    hold_loop(d, &c->road_loop, on, 16, true, false);
}

// Turns a flagged near miss into a sound and a tip. The sound starts only when no near-miss handle
// is held, and turn_loop_rule is what frees that handle. A nonzero `traffic_word` or cooldown
// blocks the tip but not the sound.
void near_miss_rule(dispatcher *d, taxi_game_audio_controller *c, const taxi_game_audio_input *in)
{
    if (!c->near_miss_flag)
        return;
    if (c->near_miss == 0)
        c->near_miss = start(d, TAXI_GAME_AUDIO_NEAR_MISS, 0);
    // Consumed before the tip tests, so a near miss during the cooldown earns no tip later.
    c->near_miss_flag = 0;
    if (in->traffic_word != 0 || c->near_miss_cooldown != 0)
        return;
    uint32_t high_speed = 0;
    int32_t amount;
    // The limits are 60, 90 and 120 km/h in speed units. 100 km/h is 113800 and gives 75; exactly
    // 60 km/h is 68280 and gives 25. Above 120 km/h the amount is 0 and `high_speed` is set
    // instead. Reverse speeds are negative and give 25.
    if (in->speed > 136560) {
        high_speed = 1;
        amount = 0;
    } else if (in->speed > 102420) {
        amount = 75;
    } else if (in->speed < 68281) {
        amount = 25;
    } else {
        amount = 50;
    }
    ask(d, TAXI_GAME_AUDIO_TIP, high_speed, amount);
    c->near_miss_cooldown = 20;
}

void turn_loop_rule(dispatcher *d, taxi_game_audio_controller *c, const taxi_game_audio_input *in)
{
    // near_miss_rule returns early without a flag, so the end of its voice is noticed here; a
    // handle left set would block the next near-miss sound.
    if (c->near_miss != 0 && !busy(d, c->near_miss, TAXI_GAME_AUDIO_NEAR_MISS))
        c->near_miss = 0;
    // The turn range leaves out 768 steps on each side of zero modulo 65536 (65536 - 769 = 64767),
    // so a small turn either way keeps the loop off.
    const bool on = c->vehicle_status != 0 && !(in->vehicle_state & 8) && in->turn_value >= 769 &&
                    in->turn_value <= 64767 && in_play_unfaded(in);
    // A loop whose channel went to another sound is forgotten here, so the next turn starts a new
    // one.
    hold_loop(d, &c->cornering, on, 64, true, true);
}

// Starts the pending driver line and clears it when its voice ends. It waits for the context voice
// as context_voice_rule waits for this one, so neither starts over the other. Outside play it
// returns without a query and keeps both line and handle.
void driver_voice_rule(dispatcher *d, taxi_game_audio_controller *c, const taxi_game_audio_input *in)
{
    if (!in_play(in))
        return;
    const uint32_t sound = uint32_t(int32_t(c->driver_line) + in->driver * 18 + TAXI_GAME_AUDIO_DRIVER_BASE);
    if (c->driver_voice == 0) {
        if (c->driver_line != -1 && c->context_voice == 0)
            c->driver_voice = start(d, sound, 0);
        return;
    }
    if (!busy(d, c->driver_voice, sound)) {
        // Line and handle are cleared together; with the line left set, the same words would start
        // again.
        c->driver_line = -1;
        c->driver_voice = 0;
    }
}

// The driver's answer to a finished passenger line, or -1 for none.
int32_t driver_answer(dispatcher *d, int32_t line)
{
    // Draws one of `choices` neighbouring lines: a draw of 7 with 3 choices gives `first` + 1.
    // After a failed request the draw counts as 0, so the result stays in range.
    auto pick = [d](int32_t first, int32_t choices) {
        return first + ask(d, TAXI_GAME_AUDIO_RANDOM, 0, 0xFFFF) % choices;
    };
    if (line == 0 || line == 1)
        return pick(7, 2);
    if (line == 2 || line == 3)
        return pick(0, 3);
    if (line == 4 || line == 5)
        return pick(4, 3);
    if (line == 12 || line == 13)
        return pick(11, 2);
    if (line >= 6 && line <= 8)
        return pick(13, 2);
    // One fixed answer without a draw. It is the highest of the answers and still fits the
    // driver's block of 18 sounds.
    if (line >= 9 && line <= 11)
        return 17;
    // Lines from 14 up have no answer, among them the 14 to 17 that
    // taxi_game_audio_context_voice_select picks.
    return -1;
}

// Starts the pending passenger line and, once it has ended, queues the driver's reply through
// `driver_line`. A start that answers 0 leaves the line pending, so it is tried again on the next
// tick in play.
void context_voice_rule(dispatcher *d, taxi_game_audio_controller *c, const taxi_game_audio_input *in)
{
    if (!in_play(in))
        return;
    if (c->context_voice == 0) {
        if (c->context_line == -1 || c->driver_voice != 0)
            return;
        const uint8_t cls = (c->context_line >= 18 && c->context_line <= 21) ? in->other_class : in->aboard_class;
        if (cls == TAXI_GAME_AUDIO_NO_CUSTOMER) {
            // With nobody to speak it the line is dropped; kept, it would be spoken by the next
            // passenger.
            c->context_line = -1;
            return;
        }
        // The class is stored because the input may name another customer while the voice plays,
        // and the busy query must still ask for the sound that was started.
        c->context_class = static_cast<int8_t>(cls);
        c->context_voice = start(d, uint32_t(c->context_line + cls * 24 + TAXI_GAME_AUDIO_CONTEXT_BASE), 0);
        return;
    }
    const uint32_t sound =
        uint32_t(int32_t(c->context_line) + uint8_t(c->context_class) * 24 + TAXI_GAME_AUDIO_CONTEXT_BASE);
    if (busy(d, c->context_voice, sound))
        return;
    // Must come before the line is cleared, since the answer depends on it. In the full dispatch
    // the driver rule has already run, so the reply starts on the next tick at the earliest.
    const int32_t answer = driver_answer(d, c->context_line);
    if (answer >= 0)
        c->driver_line = static_cast<int8_t>(answer);
    c->context_line = -1;
    c->context_voice = 0;
}

// The answer source of the step forms: each request is appended to a list
// (refused once it is full) and answered from what the caller gave: actions 2
// and 3 from the input's accelerate and brake bytes, busy queries from one
// flag, draws from one value; starts take no channel and answer 0.
struct step_list {
    uint8_t accelerate;
    uint8_t brake;
    uint32_t busy;
    uint32_t random;
    taxi_game_audio_request *requests;
    uint32_t capacity;
    uint32_t count;
};

step_list listing(const taxi_game_audio_input *input, uint32_t busy, uint32_t random,
                  taxi_game_audio_request *requests, uint32_t capacity)
{
    // A null input, as the engine step passes, reads as both actions off; the engine voices query
    // neither.
    return step_list{input ? input->accelerate : uint8_t(0), input ? input->brake : uint8_t(0), busy, random,
                     requests, capacity, 0};
}

int32_t append_request(void *user, const taxi_game_audio_request *request)
{
    step_list *list = static_cast<step_list *>(user);
    // The refusal marks the dispatcher as failed, so a list that is too short makes the whole step
    // return -1 with the controller unchanged.
    if (list->count >= list->capacity)
        return -1;
    list->requests[list->count++] = *request;
    switch (request->kind) {
    case TAXI_GAME_AUDIO_ACTION:
        return request->b == 2 ? list->accelerate != 0 : request->b == 3 ? list->brake != 0 : 0;
    case TAXI_GAME_AUDIO_BUSY:
        return list->busy != 0;
    case TAXI_GAME_AUDIO_RANDOM:
        return static_cast<int32_t>(list->random & 0xFFFF);
    default:
        // A start answered with 0 leaves its handle empty, so a loop that stays on is listed as a
        // start again on the next step unless the caller stores a handle.
        return 0;
    }
}

using controller_rule = void (*)(dispatcher *, taxi_game_audio_controller *, const taxi_game_audio_input *);

// One step of the tick on its own: on a copy of the controller, committed
// only when every request succeeded. The request count, or -1.
int dispatch_rule(controller_rule rule, taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                  taxi_game_audio_request_fn request, void *user)
{
    if (!controller || !input || !request)
        return -1;
    // Requests sent before a failure are not taken back; only the state changes are dropped with
    // this copy.
    taxi_game_audio_controller c = *controller;
    dispatcher d{request, user, 0, false};
    rule(&d, &c, input);
    if (d.failed)
        return -1;
    *controller = c;
    return static_cast<int>(d.count);
}

int step_rule(controller_rule rule, taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
              uint32_t busy, uint32_t random, taxi_game_audio_request *requests, uint32_t capacity)
{
    // A null list is accepted with capacity 0; the step then succeeds only if the rule makes no
    // request.
    if (!input || (!requests && capacity > 0))
        return -1;
    step_list list = listing(input, busy, random, requests, capacity);
    return dispatch_rule(rule, controller, input, append_request, &list);
}

} // namespace

// Zero will not do for three fields: it would be a valid line number for both voices and would
// mute a fading engine. Handles are dropped without stop requests, so voices still playing must be
// stopped beforehand.
void taxi_game_audio_controller_reset(taxi_game_audio_controller *controller, int32_t *auxiliary_timer)
{
    if (controller) {
        *controller = {};
        controller->fade_factor = FADE_FULL;
        controller->context_line = -1;
        controller->driver_line = -1;
    }
    if (auxiliary_timer)
        *auxiliary_timer = 0;
}

// Gives the voice class that picks a passenger's block of sounds. Customer -1 is a valid "nobody"
// and succeeds with TAXI_GAME_AUDIO_NO_CUSTOMER; an index or type out of range fails and leaves
// `*out` alone.
int taxi_game_audio_customer_class(const taxi_game_audio_shared *shared, int32_t customer, uint8_t *out)
{
    static const uint8_t classes[8] = {1, 0, 0, 1, 0, 0, 1, 1};
    if (!shared || !out)
        return -1;
    if (customer == -1) {
        *out = TAXI_GAME_AUDIO_NO_CUSTOMER;
        return 0;
    }
    if (customer < 0 || uint32_t(customer) >= shared->customer_count ||
        shared->customer_count > TAXI_GAME_AUDIO_MAX_CUSTOMERS || !shared->customer_types)
        return -1;
    const uint8_t type = shared->customer_types[customer];
    if (type > 7)
        return -1;
    *out = classes[type];
    return 0;
}

// Copies one frame's shared state in. The tick delta, the pause, start and fade states, the
// effects gate, the driver and the action bytes are not touched, so the caller has to set them.
int taxi_game_audio_frame_import(taxi_game_audio_controller *controller, taxi_game_audio_input *input,
                                 const taxi_game_audio_shared *shared)
{
    if (!controller || !input || !shared)
        return -1;
    uint8_t aboard, other;
    // Both classes are resolved before the first write, so a bad customer leaves controller and
    // input unchanged.
    if (taxi_game_audio_customer_class(shared, shared->aboard_customer, &aboard) != 0 ||
        taxi_game_audio_customer_class(shared, shared->tracked_customer, &other) != 0)
        return -1;
    input->speed = shared->speed;
    input->top_speed = shared->top_speed;
    input->drive_value = shared->drive_value;
    input->motion_word = shared->motion_word;
    input->engine_value = shared->engine_value;
    input->turn_value = shared->turn_value;
    input->vehicle_state = shared->vehicle_state;
    input->traffic_word = shared->traffic_word;
    input->result_display = shared->result_display;
    input->end_flag = shared->end_flag;
    input->exit_state = shared->exit_state;
    input->aboard_class = aboard;
    input->other_class = other;
    controller->amplitude = shared->amplitude;
    controller->one_shot_request = shared->one_shot_request;
    controller->near_miss_flag = shared->near_miss;
    controller->vehicle_status = shared->vehicle_status;
    controller->near_miss_cooldown = shared->traffic_timer;
    // A stored 255 becomes -1, no line; the commit casts it back the other way.
    controller->context_line = static_cast<int8_t>(shared->fare_voice);
    controller->driver_line = static_cast<int8_t>(shared->work_driver_line);
    return 0;
}

// Writes back what the rules may have changed, the context line to three fields. The result is the
// driver line, so -1 can mean no line as well as a null argument.
int32_t taxi_game_audio_frame_commit(const taxi_game_audio_controller *controller, taxi_game_audio_shared *shared)
{
    if (!controller || !shared)
        return -1;
    shared->amplitude = controller->amplitude;
    shared->one_shot_request = controller->one_shot_request;
    shared->vehicle_status = controller->vehicle_status;
    shared->near_miss = controller->near_miss_flag;
    shared->traffic_voice = static_cast<uint8_t>(controller->context_line);
    shared->traffic_timer = controller->near_miss_cooldown;
    shared->fare_voice = static_cast<uint8_t>(controller->context_line);
    shared->work_context_line = static_cast<uint8_t>(controller->context_line);
    shared->work_driver_line = static_cast<uint8_t>(controller->driver_line);
    return controller->driver_line;
}

// Turns speed into the levels of two crossfading engine loops and advances the fade and the
// cooldown. It has no state of its own: the caller must carry `fade_factor` and `cooldown` into
// the next tick.
int taxi_game_audio_levels(const taxi_game_audio_level_input *in, taxi_game_audio_levels_out *out)
{
    if (!in || !out || in->top_speed == 0)
        return -1;
    // Widened before negating, because the lowest 32-bit speed has no positive counterpart in 32
    // bits.
    const int64_t magnitude = in->speed < 0 ? -int64_t(in->speed) : int64_t(in->speed);
    const int64_t percent = magnitude * 100 / in->top_speed;
    if (percent > INT32_MAX || percent < INT32_MIN)
        return -1;
    const int32_t e = static_cast<int32_t>(percent);
    // The high loop rises from 0 at 10 percent to 48 at 50, while the low one falls from 48 at 25
    // percent to 0 at 100. At 30 percent high is (1440 - 480) / 40 = 24 and low is 3360 / 75 = 44.
    int32_t high = e <= 9 ? 0 : e <= 50 ? (48 * e - 480) / 40 : LEVEL_MAX;
    // 48e passes 32 bits from e = 44,739,243 (a top speed far below the
    // speed); the quotient fits again.
    int32_t low = e <= 24 ? LEVEL_MAX : static_cast<int32_t>((4800 - 48 * int64_t(e)) / 75);
    // Zero levels make engine_voice stop both loops while the result is displayed.
    if (in->result_display)
        high = low = 0;
    int32_t fade = in->fade_factor;
    if (in->end_flag || in->exit_state == 1 || in->exit_state == 2) {
        // The current factor is applied before it is lowered, so the first fading tick still
        // sounds at full level. At 4 per tick, 256 reaches the floor of 64 after 48 ticks.
        high = taxi_asr(taxi_wrap_mul(high, fade), 8);
        low = taxi_asr(taxi_wrap_mul(low, fade), 8);
        const int64_t lowered = int64_t(fade) - 4 * int64_t(in->tick_delta);
        fade = lowered < FADE_FLOOR ? FADE_FLOOR : static_cast<int32_t>(lowered);
    }
    const int32_t cooldown = taxi_wrap_sub(in->cooldown, in->tick_delta);
    out->cooldown = cooldown < 0 ? 0 : cooldown;
    out->speed_kmh = in->speed / SPEED_PER_KMH;
    out->percent = e;
    out->low = low;
    out->high = high;
    // Engine value 2000 with drive value 8192 gives 16384000 >> 12 = 4000, so the pitch is 14512.
    out->pitch = taxi_wrap_add(static_cast<int32_t>((int64_t(in->engine_value) * in->drive_value) >> 12),
                               ENGINE_PITCH_BASE);
    out->fade_factor = static_cast<int16_t>(fade);
    return 0;
}

// Raises the amplitude by 128 per tick up to the maximum. Only the top is clamped, and the sum is
// taken in 64 bits so that a large tick count cannot overflow.
int32_t taxi_game_audio_amplitude_step(int32_t amplitude, int32_t ticks)
{
    const int64_t raised = int64_t(amplitude) + 128 * int64_t(ticks);
    return raised > TAXI_GAME_AUDIO_AMPLITUDE_MAX ? TAXI_GAME_AUDIO_AMPLITUDE_MAX : static_cast<int32_t>(raised);
}

// Runs only the two engine voices, `handles[0]` being the low loop and `handles[1]` the high one.
// Neither handle is written back when a request fails.
int taxi_game_audio_engine_dispatch(uint32_t handles[2], int32_t low, int32_t high, int32_t amplitude,
                                    int32_t pitch, taxi_game_audio_request_fn request, void *user)
{
    if (!handles || !request)
        return -1;
    dispatcher d{request, user, 0, false};
    uint32_t work[2] = {handles[0], handles[1]};
    engine_voice(&d, &work[0], TAXI_GAME_AUDIO_ENGINE_LOW, low, amplitude, pitch);
    engine_voice(&d, &work[1], TAXI_GAME_AUDIO_ENGINE_HIGH, high, amplitude, pitch);
    if (d.failed)
        return -1;
    handles[0] = work[0];
    handles[1] = work[1];
    return static_cast<int>(d.count);
}

// One full tick. `user` goes to both callbacks, so the two must expect the same object. On failure
// the controller and `*count` keep their old values.
int taxi_game_audio_controller_dispatch_shared(taxi_game_audio_controller *controller,
                                               const taxi_game_audio_input *input, taxi_game_audio_request_fn request,
                                               void *user, taxi_game_audio_selection_fn selection,
                                               uint32_t *count)
{
    if (!controller || !input || !request)
        return -1;
    taxi_game_audio_controller c = *controller;
    const taxi_game_audio_level_input level_in{input->speed,        input->top_speed,    input->drive_value,
                                               c.cooldown,          input->tick_delta,   input->engine_value,
                                               c.fade_factor,       input->result_display, input->end_flag,
                                               input->exit_state};
    taxi_game_audio_levels_out levels;
    if (taxi_game_audio_levels(&level_in, &levels) != 0)
        return -1;
    c.cooldown = levels.cooldown;
    c.fade_factor = levels.fade_factor;

    dispatcher d{request, user, 0, false};
    // The engine uses the amplitude from before this tick's raise further down, so the raise is
    // first heard on the next tick.
    engine_voice(&d, &c.engine_low, TAXI_GAME_AUDIO_ENGINE_LOW, levels.low, c.amplitude, levels.pitch);
    engine_voice(&d, &c.engine_high, TAXI_GAME_AUDIO_ENGINE_HIGH, levels.high, c.amplitude, levels.pitch);
    events_rule(&d, &c, input);
    aux_rule(&d, &c, input);
    road_loop_rule(&d, &c, input);

    // The selection below needs the near-miss state as it was before the
    // near-miss step cleared the flag and started the cooldown.
    const bool selects = c.near_miss_flag && input->traffic_word == 0 && c.near_miss_cooldown == 0;
    near_miss_rule(&d, &c, input);
    // Chosen before context_voice_rule runs, so the new line can start in this very tick. After a
    // failed request the callback is not called.
    if (selection && selects && !d.failed)
        c.context_line = static_cast<int8_t>(selection(user));

    turn_loop_rule(&d, &c, input);
    // The driver goes first: when his voice ends here, a waiting passenger line can start in the
    // same tick, and when both lines are pending the driver's wins.
    driver_voice_rule(&d, &c, input);
    context_voice_rule(&d, &c, input);
    c.amplitude = taxi_game_audio_amplitude_step(c.amplitude, input->tick_delta);
    if (d.failed)
        return -1;
    *controller = c;
    if (count)
        *count = d.count;
    return 0;
}

int taxi_game_audio_controller_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                        taxi_game_audio_request_fn request, void *user, uint32_t *count)
{
    return taxi_game_audio_controller_dispatch_shared(controller, input, request, user, nullptr, count);
}

// The full tick as a list. The one `busy` flag answers every busy query, and no selection callback
// is used, so a near miss leaves the context line alone.
int taxi_game_audio_controller_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                    uint32_t busy, uint32_t random, taxi_game_audio_request *requests,
                                    uint32_t capacity, uint32_t *count)
{
    if (!input || (!requests && capacity > 0))
        return -1;
    step_list list = listing(input, busy, random, requests, capacity);
    return taxi_game_audio_controller_dispatch_shared(controller, input, append_request, &list, nullptr, count);
}

// A missing voice lists one start, a running one a volume and a pitch or one stop, so a capacity
// of 4 is enough.
int taxi_game_audio_engine_step(uint32_t handles[2], int32_t low, int32_t high, int32_t amplitude, int32_t pitch,
                                taxi_game_audio_request *requests, uint32_t capacity)
{
    if (!requests && capacity > 0)
        return -1;
    step_list list = listing(nullptr, 0, 0, requests, capacity);
    return taxi_game_audio_engine_dispatch(handles, low, high, amplitude, pitch, append_request, &list);
}

int taxi_game_audio_events_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                    taxi_game_audio_request_fn request, void *user)
{
    return dispatch_rule(events_rule, controller, input, request, user);
}

int taxi_game_audio_events_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                taxi_game_audio_request *requests, uint32_t capacity)
{
    // This rule makes no busy query and no draw, so both answers are 0; it lists at most three
    // requests.
    return step_rule(events_rule, controller, input, 0, 0, requests, capacity);
}

int taxi_game_audio_aux_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                 taxi_game_audio_request_fn request, void *user)
{
    return dispatch_rule(aux_rule, controller, input, request, user);
}

int taxi_game_audio_aux_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input, uint32_t busy,
                             taxi_game_audio_request *requests, uint32_t capacity)
{
    // At most three requests: the action, one for the loop, and a start or busy query for the
    // one-shot.
    return step_rule(aux_rule, controller, input, busy, 0, requests, capacity);
}

int taxi_game_audio_vehicle_loop_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                          taxi_game_audio_request_fn request, void *user)
{
    return dispatch_rule(road_loop_rule, controller, input, request, user);
}

int taxi_game_audio_vehicle_loop(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                 uint32_t busy, taxi_game_audio_request *requests, uint32_t capacity)
{
    // At most two requests, a busy query and a stop.
    return step_rule(road_loop_rule, controller, input, busy, 0, requests, capacity);
}

int taxi_game_audio_reward_event_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                          taxi_game_audio_request_fn request, void *user)
{
    return dispatch_rule(near_miss_rule, controller, input, request, user);
}

int taxi_game_audio_reward_event(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                 taxi_game_audio_request *requests, uint32_t capacity)
{
    // At most two requests, the sound and the tip.
    return step_rule(near_miss_rule, controller, input, 0, 0, requests, capacity);
}

int taxi_game_audio_turn_loop_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                       taxi_game_audio_request_fn request, void *user)
{
    return dispatch_rule(turn_loop_rule, controller, input, request, user);
}

int taxi_game_audio_turn_loop(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                              uint32_t busy, taxi_game_audio_request *requests, uint32_t capacity)
{
    // At most three requests: one for the near-miss voice, then a query and a stop for the loop.
    return step_rule(turn_loop_rule, controller, input, busy, 0, requests, capacity);
}

int taxi_game_audio_voice_dispatch(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                   taxi_game_audio_request_fn request, void *user)
{
    return dispatch_rule(driver_voice_rule, controller, input, request, user);
}

int taxi_game_audio_voice_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                               uint32_t busy, taxi_game_audio_request *requests, uint32_t capacity)
{
    return step_rule(driver_voice_rule, controller, input, busy, 0, requests, capacity);
}

int taxi_game_audio_context_voice_dispatch(taxi_game_audio_controller *controller,
                                           const taxi_game_audio_input *input, taxi_game_audio_request_fn request,
                                           void *user)
{
    return dispatch_rule(context_voice_rule, controller, input, request, user);
}

int taxi_game_audio_context_voice_step(taxi_game_audio_controller *controller, const taxi_game_audio_input *input,
                                       uint32_t busy, uint32_t random, taxi_game_audio_request *requests,
                                       uint32_t capacity)
{
    // `random` matters only when a line has ended (`busy` 0) and its answer has several choices.
    return step_rule(context_voice_rule, controller, input, busy, random, requests, capacity);
}

int taxi_game_audio_cleanup_requests(const taxi_game_audio_controller *controller, uint32_t list[10])
{
    if (!controller || !list)
        return -1;
    uint32_t words[TAXI_GAME_AUDIO_HANDLES];
    // Reads the handles as plain words, so they must stay the first fields of the controller with
    // nothing between them. A handle field added elsewhere would not be stopped.
    std::memcpy(words, controller, sizeof words);
    int n = 0;
    for (uint32_t word : words)
        if (word != 0)
            list[n++] = word;
    return n;
}

// Stops every held voice without asking whether it still plays. The controller is not changed, so
// taxi_game_audio_handles_reset has to follow or the old handles stay in use.
int taxi_game_audio_cleanup_dispatch(const taxi_game_audio_controller *controller,
                                     taxi_game_audio_request_fn request, void *user)
{
    uint32_t list[TAXI_GAME_AUDIO_HANDLES];
    const int n = taxi_game_audio_cleanup_requests(controller, list);
    if (n < 0 || !request)
        return -1;
    dispatcher d{request, user, 0, false};
    for (int i = 0; i < n; ++i)
        ask(&d, TAXI_GAME_AUDIO_STOP, list[i], 0);
    return d.failed ? -1 : static_cast<int>(d.count);
}

void taxi_game_audio_handles_reset(taxi_game_audio_controller *controller)
{
    if (!controller)
        return;
    // Clears the same leading words that the cleanup reads; lines, timers and the fade are kept.
    std::memset(controller, 0, TAXI_GAME_AUDIO_HANDLES * sizeof(uint32_t));
}

int32_t taxi_game_audio_context_voice_select(uint32_t *random_state, uint32_t flag)
{
    // A zero flag gives 16 or 17, any other 14 or 15, with the lowest bit of the draw choosing.
    // All four lie outside 18 to 21, so context_voice_rule uses the class of the customer aboard.
    return 14 + (flag == 0 ? 2 : 0) + (taxi_random_range(random_state, 0, 0xFFFF) & 1);
}
