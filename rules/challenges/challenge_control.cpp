/*
 * Steps the timed courses: each step clears its events, stops on a pause or a finished result,
 * runs the common 16-bit clock and then applies its own rule for success or failure. Results leave
 * through the caller's flag bytes and the event record, while the clock and latches stay in the
 * caller's state between steps. Drift, Turn and Bound enter through one template that checks,
 * prepares, steps and copies the flags into the drive context. The Flag has its own entry, which
 * builds a private input and updates the actor instead of a drive context.
 */
#include "rules/challenges/challenge_control.h"

#include "common/wrap.h"

namespace {

// Each axis is tested alone, so the zone is a square with its edge included: an offset of 767 on
// both axes counts, 768 on one does not.
bool within_reach(int32_t ax, int32_t az, int32_t bx, int32_t bz)
{
    // Differences formed in 64 bits: positions far apart must not wrap into reach.
    const int64_t dx = int64_t{ax} - bx;
    const int64_t dz = int64_t{az} - bz;
    return (dx < 0 ? -dx : dx) <= TAXI_CHALLENGE_REACH && (dz < 0 ? -dz : dz) <= TAXI_CHALLENGE_REACH;
}

// Subtracts in 16 bits, so passing zero gives a negative value the callers can test: 5 less 8
// ticks is -3.
int16_t sub16(int16_t value, int32_t ticks)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value) - static_cast<uint16_t>(ticks));
}

void bound_voice(taxi_challenge_bound_events *events, int32_t voice)
{
    // The bound matches the size of the voices array; a step adds at most the warning and the two
    // landing voices.
    if (events->voice_count < 3)
        events->voices[events->voice_count++] = voice;
}

// Reads context without testing it, so the caller must have ruled out null first.
bool course_context_ok(const taxi_challenge_assets &assets, uint32_t number, const taxi_drive_context *context)
{
    return assets.world.image && assets.number == number && context->motion.challenge == number &&
           taxi_challenge_settings(context->motion.rule_byte);
}

// Reads the flags through their pointers, so it has to run after the step to pass on this tick's
// result.
void commit_context(taxi_drive_context *context, taxi_challenge_result_flags flags)
{
    context->motion.finished = *flags.ended;
    context->finished = *flags.ended;
    context->succeeded = *flags.success;
}

// The Drift, Turn and Bound controls: check, prepare the input, step, and
// copy the result flags into the drive context.
template <typename State, typename Events, typename Prepare, typename Step>
int course_control(const taxi_challenge_assets &assets, uint32_t number, taxi_drive_context *context, State *state,
                   const taxi_challenge_step_input *input, taxi_challenge_result_flags flags, Events *events,
                   Prepare prepare, Step step)
{
    if (!context || !state || !input || !flags.success || !flags.ended || !events ||
        !course_context_ok(assets, number, context))
        return -1;
    // Runs only after the checks, so a refused call leaves the input unchanged and the callback
    // may use context freely.
    prepare();
    step(state, input, flags, events);
    commit_context(context, flags);
    return 0;
}

} // namespace

// Never stores a negative clock. A clock already at 0 reports running out again on each call, so
// callers stop calling once the run has ended.
int taxi_challenge_clock_run(int16_t *clock, int32_t ticks, int *warning)
{
    const int16_t old = *clock;
    const int16_t now = sub16(old, ticks);
    *warning = 0;
    if (now <= 0) {
        *clock = 0;
        if (old >= TAXI_CHALLENGE_WARNING_TICKS)
            *warning = 1;
        return 1;
    }
    *clock = now;
    // Comparing both sides of the limit makes the warning fire once: 605 less 10 gives 595 and
    // warns, while the next call starts below 600 and stays silent.
    if (old >= TAXI_CHALLENGE_WARNING_TICKS && now < TAXI_CHALLENGE_WARNING_TICKS)
        *warning = 1;
    return 0;
}

void taxi_challenge_flag_step(taxi_challenge_flag_state *state, const taxi_challenge_step_input *input,
                              taxi_challenge_result_flags flags, taxi_challenge_flag_events *events)
{
    *events = taxi_challenge_flag_events{};
    events->voice = TAXI_VOICE_NONE;
    if (input->paused || input->result_finished)
        return;
    // Taken before the capture test, so the clock stands on every step after a hit, while the step
    // that makes the hit still runs it.
    const uint16_t was_hit = state->hit;
    if (was_hit == 0 && !input->start_sequence && !*flags.ended && !input->hold) {
        int warning = 0;
        if (taxi_challenge_clock_run(&state->clock, input->ticks, &warning)) {
            *flags.success = 0;
            *flags.ended = 1;
        }
        if (warning) {
            events->warning = 1;
            if (input->sound)
                events->voice = TAXI_VOICE_WARNING;
        }
    }
    bool captured = false;
    // A clock that ran out just above is 0 here, so time-out beats a capture on the same step. The
    // start sequence does not block a capture.
    if (state->clock != 0 && !*flags.success && !input->hold &&
        within_reach(input->course[0], input->course[1], input->course[2], input->course[3])) {
        // There is one voice slot, so the capture replaces a warning voice requested in this step;
        // the warning event itself stays set.
        if (input->sound)
            events->voice = TAXI_VOICE_FLAG_CAPTURE;
        state->hit = 1;
        *flags.success = 1;
        *flags.ended = 1;
        events->captured = 1;
        captured = true;
    }
    if (!captured && was_hit == 0)
        return;
    // The timer starts down on the capture step itself and continues under hold. With 20 left and
    // 4 ticks it reaches 16 and the flag is reported lowered, as it is again on later steps while
    // the timer stays at or below 16.
    state->flag_timer = sub16(state->flag_timer, input->ticks);
    if (state->flag_timer <= 16)
        events->lowered = 1;
}

namespace {

// The Drift and Turn steps: clear the events, acknowledge a pause, and run
// the clock unless the run is stopped; `timed_out` is the course's time-out.
template <typename Events, typename TimedOut>
void clock_step(int16_t *clock, const taxi_challenge_step_input *input, taxi_challenge_result_flags flags,
                Events *events, TimedOut timed_out)
{
    *events = Events{};
    // Needed after the clearing, because a zeroed voice would be 0 and not the "none" value of -1.
    events->voice = TAXI_VOICE_NONE;
    if (input->paused == 1)
        events->paused = 1;
    if (input->paused || input->result_finished || *flags.success || input->start_sequence || *flags.ended ||
        input->hold)
        return;
    int warning = 0;
    // The callback sets the flags before the warning is reported, so one step can both end the run
    // and warn.
    if (taxi_challenge_clock_run(clock, input->ticks, &warning))
        timed_out();
    if (warning) {
        events->warning = 1;
        if (input->sound)
            events->voice = TAXI_VOICE_WARNING;
    }
}

} // namespace

void taxi_challenge_drift_step(int16_t *clock, const taxi_challenge_step_input *input,
                               taxi_challenge_result_flags flags, taxi_challenge_drift_events *events)
{
    // The count is judged only when time runs out: 15 succeeds and 14 fails, and reaching 15
    // earlier does not end the run.
    clock_step(clock, input, flags, events, [&] {
        *flags.success = static_cast<int16_t>(input->course[0]) >= TAXI_CHALLENGE_DRIFT_TARGET ? 1 : 0;
        *flags.ended = 1;
        events->success = *flags.success;
    });
}

void taxi_challenge_turn_step(int16_t *clock, const taxi_challenge_step_input *input,
                              taxi_challenge_result_flags flags, taxi_challenge_turn_events *events)
{
    // Running out ends the Turn and leaves success as it was. A success flag already set on entry
    // stops the clock.
    clock_step(clock, input, flags, events, [&] { *flags.ended = 1; });
}

void taxi_challenge_bound_step(taxi_challenge_bound_state *state, const taxi_challenge_step_input *input,
                               taxi_challenge_result_flags flags, taxi_challenge_bound_events *events)
{
    *events = taxi_challenge_bound_events{};
    for (int32_t &v : events->voices)
        v = TAXI_VOICE_NONE;
    if (input->paused == 1)
        events->paused = 1;
    if (input->paused || input->result_finished || input->hold)
        return;
    // Success stops the clock, but the height test below still runs.
    if (!*flags.success && !input->start_sequence && !*flags.ended) {
        int warning = 0;
        if (taxi_challenge_clock_run(&state->clock, input->ticks, &warning)) {
            *flags.ended = 1;
            *flags.success = 0;
        }
        if (warning) {
            events->warning = 1;
            if (input->sound)
                bound_voice(events, TAXI_VOICE_WARNING);
        }
    }
    const int32_t height = input->course[0];
    if (height > TAXI_CHALLENGE_BOUND_FLOOR)
        return;
    // Falling before the run has ended makes it a failure. That step reports no landing even at a
    // height of 20; the landing comes on a later step. If the clock ended the run just above, the
    // landing branch can be taken at once.
    if (!*flags.ended) {
        *flags.ended = 1;
        *flags.success = 0;
    } else if (height <= TAXI_CHALLENGE_BOUND_LANDED && !state->landed) {
        // Latched so that the landing event and its voices come once, however long the vehicle
        // stays down.
        state->landed = 1;
        events->landed = 1;
        events->landed_marker = 0xFF;
        if (input->sound) {
            bound_voice(events, TAXI_VOICE_BOUND_LANDING);
            bound_voice(events, TAXI_VOICE_BOUND_LANDING2);
        }
    }
}

int taxi_challenge_drift_course_control(const taxi_challenge_drift_course *course, taxi_drive_context *context,
                                        int16_t *clock, taxi_challenge_step_input *input,
                                        taxi_challenge_result_flags flags, taxi_challenge_drift_events *events)
{
    // The course is tested here because its assets are read to make the call, before the shared
    // checks run.
    if (!course || !input)
        return -1;
    return course_control(course->assets, TAXI_CHALLENGE_DRIFT, context, clock, input, flags, events,
                          [&] { input->course[0] = context->motion.spins; }, taxi_challenge_drift_step);
}

int taxi_challenge_turn_course_control(const taxi_challenge_turn_course *course, taxi_drive_context *context,
                                       int16_t *clock, const taxi_challenge_step_input *input,
                                       taxi_challenge_result_flags flags, taxi_challenge_turn_events *events)
{
    if (!course)
        return -1;
    return course_control(course->assets, TAXI_CHALLENGE_TURN, context, clock, input, flags, events, [] {},
                          taxi_challenge_turn_step);
}

int taxi_challenge_bound_course_control(const taxi_challenge_bound_course *course, taxi_drive_context *context,
                                        taxi_challenge_bound_state *state, const taxi_challenge_step_input *input,
                                        taxi_challenge_result_flags flags, taxi_challenge_bound_events *events)
{
    if (!course)
        return -1;
    return course_control(course->assets, TAXI_CHALLENGE_BOUND, context, state, input, flags, events, [] {},
                          taxi_challenge_bound_step);
}

int taxi_challenge_flag_course_control(const taxi_challenge_flag_course *course, taxi_customer *actor,
                                       const taxi_vehicle *vehicle, taxi_challenge_flag_state *state,
                                       const taxi_challenge_step_input *prefix, taxi_challenge_result_flags flags,
                                       taxi_challenge_flag_events *events)
{
    if (!course || !actor || !vehicle || !state || !prefix || !flags.success || !flags.ended || !events ||
        !course->assets.world.image || course->assets.number != TAXI_CHALLENGE_FLAG ||
        course->actors.customer_count != 1)
        return -1;
    // A local input keeps the caller's prefix unchanged; its course words are not read, since the
    // actor step fills them from the vehicle and the actor.
    taxi_challenge_step_input input{};
    input.paused = prefix->paused;
    input.result_finished = prefix->result_finished;
    input.start_sequence = prefix->start_sequence;
    input.hold = prefix->hold;
    input.sound = prefix->sound;
    input.ticks = prefix->ticks;
    taxi_challenge_flag_actor_step(state, &input, vehicle, actor, flags, events);
    return 0;
}

void taxi_challenge_flag_actor_step(taxi_challenge_flag_state *state, taxi_challenge_step_input *input,
                                    const taxi_vehicle *vehicle, taxi_customer *actor,
                                    taxi_challenge_result_flags flags, taxi_challenge_flag_events *events)
{
    // The positions must be in place before the step, whose capture test reads them as two x and z
    // pairs.
    input->course[0] = vehicle->motion.position.x;
    input->course[1] = vehicle->motion.position.z;
    input->course[2] = actor->x;
    input->course[3] = actor->z;
    taxi_challenge_flag_step(state, input, flags, events);
    // Replaces only the state bits and keeps the other flag bits. Repeating it on later lowered
    // steps changes nothing.
    if (events->lowered)
        actor->flags = static_cast<uint8_t>((actor->flags & ~TAXI_CUSTOMER_STATE) | TAXI_CUSTOMER_GONE);
}
