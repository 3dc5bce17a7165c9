/*
 * Runs a challenge inside a drive session: its start, its per-tick controller, the result screens
 * after it ends and the way out. The session reaches it through the hooks, where reset leads to
 * begin and tick to the branch tick. A tick goes to the Bound's pause exit, to the result phase
 * once ended is set, or else to the controller. The branch record carries the state between ticks,
 * and success and ended are the switch between playing and results. Begin must run before the
 * first tick.
 */
#include "host/drive_challenge_branch.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/drive_challenge.h"

namespace {

constexpr int32_t kSoundBounce = 39, kSoundPop = 45;
// Requests sent by result_phase: the first as the failure starts, the others when the failure step
// reports the delay over, a retry or a quit.
constexpr int32_t kVoiceFailureFirst = 77, kVoiceFailure = 70, kVoiceRetry = 71, kVoiceQuit = 72;
constexpr int32_t kVoiceSuccessStart = 76, kVoiceSuccessFirst = 68, kVoiceSuccessPlaced = 69;

void voice(taxi_drive_session *s, int32_t request)
{
    // Both an empty request and an unset hook are skipped, so callers can pass an event's field on
    // unchecked.
    if (request != TAXI_VOICE_NONE && s->hooks.audio.voice_request)
        s->hooks.audio.voice_request(s->hooks.audio.user, request);
}

void effect(taxi_drive_session *s, int32_t sound)
{
    // A negative sound stands for none. The test must come before the cast, which would turn -1
    // into a huge unsigned number.
    if (sound >= 0 && s->hooks.audio.effect_start)
        s->hooks.audio.effect_start(s->hooks.audio.user, uint32_t(sound));
}

// The palette flag stays at 1 until the next begin, while the counter grows with each warning and
// is not cleared there.
void warn(taxi_challenge_branch *b, uint8_t warning)
{
    if (!warning)
        return;
    b->warning_palette = 1;
    ++b->warnings;
}

// The controllers look at the session's world through a course record that
// only borrows it; nothing here frees it.
template <typename Course> Course course_view(const taxi_drive_session *s, uint32_t number)
{
    // The braces zero the whole record, so fields other than the world and the number reach the
    // controller as zero.
    Course course{};
    course.assets.world = s->world;
    course.assets.number = number;
    return course;
}

// The result exit flag of a tick: the success sequence's end after a
// success, else the failure's answer.
bool result_exit(const taxi_challenge_branch *b)
{
    // A success waits for done to reach exactly 2. For a failure any nonzero outcome will do, and
    // result_phase then tells retry (1) from the rest.
    return b->success ? b->success_record.done == 2 : b->failure_record.outcome != 0;
}

// Builds the input shared by the stepped controllers. The course slots stay zero here, and the
// cases that need positions fill them in afterwards.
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

// Turns a completion call's rank into 0 or -1. Rank 0 counts as recorded, and the sentence is
// written for a negative rank alone.
int record_failed(int rank, const char *sentence, const char **failure)
{
    if (rank >= 0)
        return 0;
    *failure = sentence;
    return -1;
}

// The controller of the drive's challenge: 1 it ended in this tick, 0 not,
// -1 failed.
int controller(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, int paused, const char **failure)
{
    // The flags point at the branch's own bytes, so what a controller writes through them is what
    // the returns below and the next tick read.
    taxi_challenge_result_flags flags{&b->success, &b->ended};
    taxi_challenge_step_input in = step_input(b, s, ticks, paused);
    switch (s->options.challenge) {
    case TAXI_DRIVE_BOUND: {
        const auto course = course_view<taxi_challenge_bound_course>(s, TAXI_CHALLENGE_BOUND);
        in.course[0] = s->car.motion.position.y;
        taxi_challenge_bound_events ev{};
        *failure = "Bound course controller failed.";
        // The failure sentence is stored before the call, so a plain -1 is enough on failure.
        // After a success the sentence is still there, so callers must go by the return value.
        if (taxi_challenge_bound_course_control(&course, &s->drive_context, &b->bound, &in, flags, &ev) != 0)
            return -1;
        warn(b, ev.warning);
        for (uint32_t i = 0; i < ev.voice_count; ++i)
            effect(s, ev.voices[i]);
        // The session's main clock is overwritten from the challenge's own clock each tick, so
        // b->bound.clock is the one that counts. The Turn does the same.
        s->passenger_scene.session.main_clock = b->bound.clock;
        return b->ended ? 1 : 0;
    }
    case TAXI_DRIVE_TURN: {
        const auto course = course_view<taxi_challenge_turn_course>(s, TAXI_CHALLENGE_TURN);
        taxi_challenge_turn_events ev{};
        *failure = "Turn native controller failed.";
        if (taxi_challenge_turn_course_control(&course, &s->drive_context, &b->turn_clock, &in, flags, &ev) != 0)
            return -1;
        warn(b, ev.warning);
        effect(s, ev.voice);
        s->passenger_scene.session.main_clock = b->turn_clock;
        return b->ended ? 1 : 0;
    }
    case TAXI_DRIVE_DRIFT: {
        const auto course = course_view<taxi_challenge_drift_course>(s, TAXI_CHALLENGE_DRIFT);
        taxi_challenge_drift_events ev{};
        *failure = "Drift native controller failed.";
        if (taxi_challenge_drift_course_control(&course, &s->drive_context, &b->drift_clock, &in, flags, &ev) != 0)
            return -1;
        warn(b, ev.warning);
        effect(s, ev.voice);
        // The combo is ranked when success is reported and a record block is present. Without a
        // block the drive still ends, and place keeps its value.
        if (ev.success && b->block &&
            record_failed(taxi_challenge_drift_complete(b->block, b->slot, b->driver, s->drive_context.motion.spins,
                                                        &ev, &b->place, b->inserts),
                          "Drift combo rank failed.", failure) != 0)
            return -1;
        return b->ended ? 1 : 0;
    }
    case TAXI_DRIVE_FLAG: {
        // Slots 0 and 1 hold the car's x and z, slots 2 and 3 the flag's. The step depends on this
        // order.
        in.course[0] = s->car.motion.position.x;
        in.course[1] = s->car.motion.position.z;
        in.course[2] = b->flag_actor.x;
        in.course[3] = b->flag_actor.z;
        taxi_challenge_flag_events ev{};
        taxi_challenge_flag_step(&b->flag, &in, flags, &ev);
        warn(b, ev.warning);
        // Only the state bits are replaced: the mask clears them, then the new state is put in,
        // and the actor's other flag bits survive.
        if (ev.lowered)
            b->flag_actor.flags = uint8_t((b->flag_actor.flags & ~TAXI_CUSTOMER_STATE) | TAXI_CUSTOMER_ABOARD);
        effect(s, ev.voice);
        if (ev.captured && b->block &&
            record_failed(taxi_challenge_flag_complete(b->block, b->slot, b->driver, b->flag.clock, &ev, &b->place,
                                                       b->inserts),
                          "Flag capture score failed.", failure) != 0)
            return -1;
        return b->ended ? 1 : 0;
    }
    case TAXI_DRIVE_BALL: {
        // The copy has to come before the controller, which is given b->balls to work on.
        // Afterwards the two arrays hold the balls before and after this tick.
        std::memcpy(b->previous_balls, b->balls, sizeof b->balls);
        taxi_challenge_result_flags ball_flags{&b->success, &b->ended};
        taxi_challenge_ball_events ev{};
        *failure = "Ball livecontroller failed.";
        if (taxi_challenge_ball_course_control(b->ball_course, &b->ball, b->balls, &s->car, &in, ball_flags, &ev,
                                               s->runtime.trig) != 0)
            return -1;
        // Counted after the controller has succeeded, so a failed tick is not included.
        ++b->ball_ticks;
        warn(b, ev.warning);
        // The warning voice is used as a yes or no here, and the sound played is fixed.
        if (ev.warning_voice)
            effect(s, kSoundBounce);
        // One start per reported pop, so a count of 3 starts the effect three times.
        for (uint32_t i = 0; i < ev.pop_sounds; ++i)
            effect(s, kSoundPop);
        if (ev.all_popped && b->block &&
            record_failed(taxi_challenge_ball_complete(b->block, b->slot, b->driver, b->ball.clock, &ev, &b->place,
                                                       b->inserts),
                          "Ball elapsed-time rank failed.", failure) != 0)
            return -1;
        return b->ended ? 1 : 0;
    }
    default: {
        // The Jump: the vehicle's height update judges the landing and
        // finishes the drive.
        taxi_jump_record jump;
        // Works on a copy of the jump record, so nothing below changes the one in the drive
        // context.
        std::memcpy(&jump, reinterpret_cast<const uint8_t *>(&s->drive_context) + offsetof(taxi_drive_context, jump),
                    sizeof jump);
        if (!jump.finished)
            return 0;
        // No controller step has the flags in this case, so both are set here from the jump
        // record.
        b->ended = 1;
        b->success = jump.succeeded;
        const uint8_t landing[3] = {0, 0, jump.succeeded};
        *failure = "Jump distance rank failed.";
        // The distance is recorded for a failed jump as well, with the third landing byte telling
        // the outcome. Without a block nothing is recorded and the drive ends all the same.
        if (b->block && taxi_challenge_distance_complete(b->block, b->slot, b->driver, &jump, &b->place, landing,
                                                         b->inserts) < 0)
            return -1;
        return 1;
    }
    }
}

// The fade toward the exit: 1 while it still runs.
int fade_runs(taxi_challenge_branch *b, int32_t ticks)
{
    // Counts down and stops at zero. With 10 left and 4 ticks a call, the fade goes 6, 2, 0 and
    // the answers are 1, 1, 0.
    b->fade = b->fade > ticks ? b->fade - ticks : 0;
    return b->fade > 0 ? 1 : 0;
}

int reset_for_retry(taxi_challenge_branch *b, taxi_drive_session *s, const char **failure)
{
    // Counted before the reset, so an attempt whose reset fails is included.
    ++b->retries;
    if (taxi_drive_session_reset(s, nullptr, nullptr) != 0) {
        *failure = s->failure;
        return -1;
    }
    // Set after the reset, because taxi_challenge_branch_begin puts exit back to NONE and would
    // wipe a value stored earlier.
    b->exit = TAXI_CHALLENGE_EXIT_RETRY;
    return 1;
}

// The Bound's pause exit, once the pause menu has asked for it.
int bound_pause_exit(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, const char **failure)
{
    // Loads the fade on the first call alone. Without the flag every tick would reload it and the
    // exit would never come. The first call already takes its ticks off below.
    if (!b->fade_armed) {
        b->fade_armed = 1;
        b->fade = TAXI_CHALLENGE_FADE_TICKS;
    }
    if (fade_runs(b, ticks))
        return 1;
    // Built once the fade is over, from the state at that moment: the route asked for, whether the
    // session is paused, and how the challenge stands.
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
    // The listed sites are printed and checked against the known ones, and no routine is called
    // from here. An unknown site stops the exit with -1 before pause_exit is cleared.
    for (uint32_t i = 0; i < b->sites.count; ++i) {
        const uint32_t site = b->sites.sites[i];
        std::printf("BOUND PAUSE EXIT REQUEST: %08x\n", site);
        switch (site) {
        case TAXI_SITE_AUDIO_CLEANUP:
        case TAXI_SITE_NOTHING:
        case TAXI_SITE_MUSIC_START:
        case TAXI_SITE_EFFECTS_RESTORE:
        case TAXI_SITE_MUSIC_STOP:
        case TAXI_SITE_MUSIC_RESUME:
            break;
        default:
            *failure = "Unsupported Bound pause exit request.";
            return -1;
        }
    }
    std::printf("BOUND PAUSE EXIT: route%u frozen%u exit%u\n", unsigned(b->pause_exit), unsigned(s->paused),
                unsigned(route));
    // Clearing the request keeps the next tick from entering this exit again, and disarming lets a
    // later one load its fade afresh. The line printed above still needs the old route, so this
    // comes after it.
    b->pause_exit = 0;
    b->fade_armed = 0;
    // Route 2 is the retry and leaves the rest to the session reset. Any other route that passed
    // the check above goes to the grid with the pause lifted.
    if (route == 2)
        return reset_for_retry(b, s, failure);
    s->paused = 0;
    b->exit = TAXI_CHALLENGE_EXIT_GRID;
    return 1;
}

// The result phase of an ended challenge; the tick ends after it.
int result_phase(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, const char **failure)
{
    // Left for the profile screen or the grid: the program takes over.
    if (b->exit == TAXI_CHALLENGE_EXIT_PROFILE || b->exit == TAXI_CHALLENGE_EXIT_GRID)
        return 1;
    // The answer is already known, so the remaining ticks go to the fade that was armed when it
    // came. The sequences below are not stepped again.
    if (result_exit(b)) {
        if (fade_runs(b, ticks))
            return 1;
        // Outcome 1 restarts the drive, and any other nonzero outcome leaves for the grid.
        if (!b->success && b->failure_record.outcome == 1)
            return reset_for_retry(b, s, failure);
        if (b->success) {
            // The added 1 keeps challenge 0 apart from the 0 that begin stores for no owner.
            b->profile_owner = s->options.challenge + 1;
            b->exit = TAXI_CHALLENGE_EXIT_PROFILE;
        } else {
            b->exit = TAXI_CHALLENGE_EXIT_GRID;
        }
        return 1;
    }
    if (!b->success) {
        taxi_challenge_failure &f = b->failure_record;
        f.active = 1;
        // The opening voice is sent once per failure. While sound is off the flag stays clear, so
        // the voice is not marked as sent.
        if (!b->failure_started && b->sound) {
            b->failure_started = 1;
            voice(s, kVoiceFailureFirst);
        }
        // The events are bits tested one by one, since one step may report several of them.
        const uint32_t events = taxi_challenge_failure_step(&f, 0, 0, 0, b->sound, 1, b->pressed);
        if (events & TAXI_FAILURE_DELAY_OVER)
            voice(s, kVoiceFailure);
        if (events & TAXI_FAILURE_RETRY)
            voice(s, kVoiceRetry);
        if (events & TAXI_FAILURE_QUIT)
            voice(s, kVoiceQuit);
    } else {
        taxi_challenge_success &r = b->success_record;
        r.active = 1;
        // The place comes from the completion call made when the challenge ended, or is begin's 0
        // if nothing was ranked.
        const uint32_t events = taxi_challenge_success_step(&r, b->place, 0, 0, b->sound, 1);
        if (events & TAXI_SUCCESS_START)
            voice(s, kVoiceSuccessStart);
        if (events & TAXI_SUCCESS_FIRST)
            voice(s, kVoiceSuccessFirst);
        if (events & TAXI_SUCCESS_PLACED)
            voice(s, kVoiceSuccessPlaced);
    }
    // Arms the fade in the tick that brings the answer. The countdown starts with the next tick,
    // at the top of this function.
    if (result_exit(b))
        b->fade = TAXI_CHALLENGE_FADE_TICKS;
    return 1;
}

int branch_reset(void *user, taxi_drive_session *s, const char **failure)
{
    // The world's reset goes first so that what begin writes into the session, such as the Bound's
    // challenge number, is not overwritten by it.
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

} // namespace

taxi_drive_challenge_hooks taxi_drive_challenge_branch_hooks(taxi_challenge_branch *branch)
{
    // Starts from the world's hooks, so entries not replaced below keep working as before. Just
    // the pointer to the branch is stored, so the branch must outlive the hooks.
    taxi_drive_challenge_hooks hooks = taxi_drive_challenge_world_hooks();
    hooks.user = branch;
    hooks.reset = branch_reset;
    hooks.tick = branch_tick;
    return hooks;
}

// Clears the state of one run. The retry and warning counts, the record block, the slot and the
// driver are left alone and carry over a retry.
int taxi_challenge_branch_begin(taxi_challenge_branch *b, taxi_drive_session *s)
{
    if (!b || !s)
        return -1;
    b->ended = b->success = b->place = b->display = 0;
    b->failure_record = taxi_challenge_failure{};
    b->success_record = taxi_challenge_success{};
    b->failure_started = 0;
    b->fade = 0;
    b->fade_armed = 0;
    b->pause_exit = 0;
    b->warning_palette = 0;
    b->exit = TAXI_CHALLENGE_EXIT_NONE;
    b->profile_owner = 0;
    // Begun whatever the challenge is, so the Flag needs no case below and shares the default with
    // the Jump.
    taxi_challenge_flag_begin(&b->flag);
    switch (s->options.challenge) {
    case TAXI_DRIVE_BALL:
        taxi_challenge_ball_begin(&b->ball);
        b->ball_ticks = 0;
        // The Ball cannot start without a course, and any answer but 1 from the actor setup
        // refuses the start.
        if (!b->ball_course || taxi_challenge_ball_course_actors(b->ball_course, b->balls) != 1)
            return -1;
        // Before the first tick both arrays are equal, so the balls show no movement yet.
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

// Answers 1 when the session's ordinary steps are to be left out of this tick, 0 when they run,
// and -1 on failure.
int taxi_challenge_branch_tick(taxi_challenge_branch *b, taxi_drive_session *s, int32_t ticks, int paused,
                               const char **failure)
{
    if (!b || !s || !failure)
        return -1;
    // Tested before ended, so a pause exit that was asked for also wins over a result phase in
    // progress.
    if (s->options.challenge == TAXI_DRIVE_BOUND && b->pause_exit)
        return bound_pause_exit(b, s, ticks, failure);
    // Set by the controller in an earlier tick or by taxi_challenge_branch_delivered. From then on
    // the controller is not run.
    if (b->ended)
        return result_phase(b, s, ticks, failure);
    const int ended = controller(b, s, ticks, paused, failure);
    if (ended < 0)
        return -1;
    // Ended in this very tick: none of the ordinary steps run in it.
    if (ended)
        return 1;
    // A paused Bound still runs its controller, which is told of the pause, and then skips the
    // ordinary steps. The other challenges answer 0 here even when paused.
    return s->options.challenge == TAXI_DRIVE_BOUND && paused ? 1 : 0;
}

// Ends a Turn or a Bound as a success from outside the controller and ranks its clock. Other
// challenges are refused with nothing in the branch changed.
int taxi_challenge_branch_delivered(taxi_challenge_branch *b, taxi_drive_session *s, const char **failure)
{
    if (!b || !s || !failure)
        return -1;
    const bool turn = s->options.challenge == TAXI_DRIVE_TURN;
    *failure = turn ? "Turn original time rank failed." : "Bound original time rank failed.";
    if (!turn && s->options.challenge != TAXI_DRIVE_BOUND)
        return -1;
    // Set before the ranking, so the challenge counts as ended even if the ranking fails, and the
    // next tick enters the result phase.
    b->display = b->success = b->ended = 1;
    if (!b->block)
        return 0;
    // Each challenge is ranked by its own clock, the one its controller has been advancing.
    const int rank = turn ? taxi_challenge_turn_complete(b->block, b->slot, b->driver, b->turn_clock, 1, &b->place,
                                                         b->inserts)
                          : taxi_challenge_bound_complete(b->block, b->slot, b->driver, b->bound.clock, 1,
                                                          &b->place, b->inserts);
    return rank < 0 ? -1 : 0;
}
