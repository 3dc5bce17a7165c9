/*
 * Takes a finished session through its results, an optional name entry and the game over, one step
 * per call of the live tick. Flags in the run record choose which stage gets the tick, while the
 * results and name flows themselves live in two globals. Each stage starts the next one and hands
 * over its fade's divider bytes. Textures, game over, profile and music are reached through hooks
 * held in the record, most of which may be null.
 */
#include "frontend/screens/end_of_run.h"

#include <cstdio>
#include <cstring>

#include "frontend/screens/name_entry_screen.h"
#include "host/input/native_input.h"

taxi_end_run end_run_live;

namespace {

void print(const taxi_end_run *run, const char *line)
{
    if (run->drive.print)
        run->drive.print(run->drive.user, line);
}

int running(int (*fn)(void *), void *user) { return fn && fn(user) ? 1 : 0; }

// The flag is set before the hook is called, so later ticks go to the game over even when the hook
// is null or returns a message.
const char *begin_game_over(taxi_end_run *run, const taxi_palette_fade &fade)
{
    run->game_over_begun = 1;
    const taxi_end_run_handover &h = run->handover;
    return h.game_over_begin ? h.game_over_begin(h.user, static_cast<uint8_t>(fade.divider), fade.reload) : nullptr;
}

// The results have counted up and faded: the name entry for a top-ten
// place under the Normal Rules, else the game over.
const char *results_done(taxi_end_run *run)
{
    const taxi_fare_session *fare = run->drive.fare;
    const taxi_palette_fade &fade = result_live_flow.fade;
    // Cleared before the next stage starts, so finished results are not stepped again.
    run->result_live_active = 0;
    if (!taxi_name_entry_eligible(fare->settings[0], run->result_rank)) {
        print(run, "POST-RESULTS DIAGNOSTIC: source name-entry eligibility skipped; native Game Over started. "
                   "Profile/save screen pending.\n");
        return begin_game_over(run, fade);
    }
    // On success this sets the name-entry flag, which sends the following ticks there.
    if (const char *s = taxi_end_run_name_start(run, &fade))
        return s;
    char line[192];
    std::snprintf(line, sizeof line,
                  "POST-RESULTS DIAGNOSTIC: source eligible rank%u enters native name entry; selected driver "
                  "retained, profile/save pending.\n",
                  static_cast<unsigned>(run->result_rank));
    print(run, line);
    return nullptr;
}

// Completion is tested right after the step, so the next stage begins in the same tick in which
// the results finish.
const char *results_step(taxi_end_run *run, int32_t ticks)
{
    if (const char *s = taxi_end_run_results_frame(run, ticks))
        return s;
    return result_live_flow.done ? results_done(run) : nullptr;
}

// The session has reached its results: once the gameplay has faded, the
// music stops and the results begin from the session's money, customers,
// rank and class.
int results_begin(taxi_end_run *run, int32_t ticks, const char **failure)
{
    taxi_end_run_drive &d = run->drive;
    taxi_fare_session *fare = d.fare;
    // Returning 0 tells the caller that there was nothing to do, as opposed to 1 for a tick used
    // here.
    if (fare->session_over != 2)
        return 0;
    // While the gameplay fade is active the tick only steps it. The results begin on a later call
    // that finds the fade inactive, even if this step ends it.
    if (d.city_fade && d.city_fade->active) {
        if (d.city_fade_step)
            d.city_fade_step(d.user, ticks);
        return 1;
    }
    if (d.music_stop)
        d.music_stop(d.user);
    // Clearing the session state keeps this branch from starting the results twice. It happens
    // before the start, so a failed start is not retried on the next tick.
    fare->main_expired = 0;
    fare->session_over = 0;
    if (d.music_context)
        d.music_context[0] = 1;
    // The assignment inside the condition is deliberate: it stores the message for the caller, and
    // a non-null one means failure.
    if ((*failure = taxi_end_run_results_start(run, d.city_fade)))
        return -1;
    const uint32_t customers = run->result_customers, rank = run->result_rank, licence = run->result_class;
    char line[256];
    std::snprintf(line, sizeof line,
                  "LIVE RESULTS DIAGNOSTIC: captured native session cash%d.%02d customers%u class%u rank%u "
                  "driver%u; recovered endgame flow, complete gameplay pending.\n",
                  static_cast<int>(fare->money.dollars), static_cast<int>(fare->money.cents),
                  static_cast<unsigned>(customers), static_cast<unsigned>(licence), static_cast<unsigned>(rank),
                  static_cast<unsigned>(d.driver));
    print(run, line);
    return 1;
}

} // namespace

const char *taxi_end_run_results_start(taxi_end_run *run, const taxi_palette_fade *fade)
{
    if (!run || !run->drive.fare)
        return "Live results initialization failed.";
    const taxi_fare_session *fare = run->drive.fare;
    const taxi_end_run_textures &t = run->textures;
    if (t.results_load)
        if (const char *s = t.results_load(t.user))
            return s;
    const uint32_t customers = fare->result.delivered, rank = fare->rank, licence = fare->money.licence;
    // These limits also let the class and rank fit the byte fields they are stored in below.
    if (licence > 8 || rank >= 100)
        return "Live results source class/rank invalid.";
    // Without a fade to copy from, both divider bytes default to 1.
    const uint8_t divider = fade ? static_cast<uint8_t>(fade->divider) : 1;
    const uint8_t reload = fade ? fade->reload : 1;
    // The sign is tested before the casts, because -1 dollars would otherwise become a huge
    // unsigned amount.
    if (fare->money.dollars < 0 || fare->money.cents < 0 ||
        taxi_results_flow_begin(&result_live_flow, static_cast<uint64_t>(fare->money.dollars),
                                static_cast<uint32_t>(fare->money.cents), customers, rank, licence, divider,
                                reload) != 0)
        return "Live results initialization failed.";
    run->result_rank = static_cast<uint8_t>(rank);
    run->result_class = static_cast<uint8_t>(licence);
    run->result_customers = static_cast<uint8_t>(customers);
    run->dollars = fare->money.dollars;
    run->cents = fare->money.cents;
    run->result_state = result_live_flow.state;
    // The textures are capped at 0 before the results go live, so they start from black.
    if (t.results_cap)
        if (const char *s = t.results_cap(t.user, 0))
            return s;
    // The flags are set last, so an early return above does not mark the results as running.
    run->results_preview = 1;
    run->result_live_active = 1;
    return nullptr;
}

const char *taxi_end_run_results_frame(taxi_end_run *run, int32_t ticks)
{
    if (!run || !run->drive.fare)
        return "Live results initialization failed.";
    taxi_fare_session *fare = run->drive.fare;
    taxi_results_flow_step(&result_live_flow, static_cast<uint32_t>(ticks), fare->settings[7]);
    run->result_state = result_live_flow.state;
    // The cap comes from the flow after its step, so the textures follow the level of this tick.
    if (run->textures.results_cap)
        if (const char *s = run->textures.results_cap(run->textures.user, result_live_flow.cap))
            return s;
    // The unlock goes into the session's settings, which the next step reads back, and into the
    // saved settings when there are any.
    if (result_live_flow.unlock_event) {
        fare->settings[7] = 1;
        if (run->drive.save_settings)
            run->drive.save_settings[7] = 1;
    }
    return nullptr;
}

const char *taxi_end_run_name_start(taxi_end_run *run, const taxi_palette_fade *fade)
{
    if (!run || !fade)
        return "Live name entry begin failed.";
    const taxi_end_run_textures &t = run->textures;
    const taxi_name_sources *sources = nullptr;
    if (!t.name_load)
        return "Live name entry begin failed.";
    if (const char *s = t.name_load(t.user, &sources))
        return s;
    // The name flow takes its layout from the sources just loaded, so the load has to come first.
    if (!sources || taxi_name_flow_begin(&name_live_flow, &sources->layout, TAXI_SCREEN_HEIGHT,
                                         static_cast<uint8_t>(fade->divider), fade->reload) != 0)
        return "Live name entry begin failed.";
    run->name_sources = sources;
    run->name_display_rank = run->result_rank;
    // The first name tick reads this cleared input, so it sees no key held or pressed.
    run->name_live_input = taxi_menu_input{};
    run->name_preview_state = name_live_flow;
    if (t.name_cap)
        if (const char *s = t.name_cap(t.user, 0))
            return s;
    // Set after everything that can fail, so a message above leaves the name entry inactive.
    run->name_live_active = 1;
    return nullptr;
}

// Keeps the three groups of hooks and zeroes the rest of the record. The two global flows are
// cleared as well because they lie outside it, and a leftover `done` would otherwise survive into
// the next run.
void taxi_end_run_reset(taxi_end_run *run)
{
    if (!run)
        return;
    taxi_end_run next{};
    next.textures = run->textures;
    next.handover = run->handover;
    next.drive = run->drive;
    *run = next;
    result_live_flow = taxi_results_flow{};
    name_live_flow = taxi_name_flow{};
}

// Takes the name entry's mask whole, but from the second mask just the Up and Down bits, so its
// other keys have no effect here.
uint32_t taxi_end_run_profile_mask(const taxi_xbox_pad *pad)
{
    return name_device_mask(pad) | (challenge_end_key_mask(nullptr, 1) & (TAXI_KEY_MASK_UP | TAXI_KEY_MASK_DOWN));
}

const char *name_interactive_tick(taxi_end_run *run, uint32_t key_mask)
{
    if (!run)
        return "Live name entry begin failed.";
    const taxi_end_run_handover &h = run->handover;
    // Once the game over has begun, a caller that still ticks the name entry is passed on to it,
    // and the letters are not edited further.
    if (run->game_over_begun || running(h.game_over_running, h.user))
        return h.game_over_tick ? h.game_over_tick(h.user) : nullptr;
    if (!run->name_sources)
        return "Live name entry begin failed.";
    // The input as it stood after the last tick: a press acts a tick later.
    const taxi_menu_input &in = run->name_live_input;
    // Left and Right are passed as held states, while accept and back are passed as presses.
    taxi_name_flow_step(&name_live_flow, &run->name_sources->characters, 1, in.held[TAXI_MENU_LEFT],
                        in.held[TAXI_MENU_RIGHT], in.pressed[TAXI_MENU_A] || in.pressed[TAXI_MENU_START],
                        in.pressed[TAXI_MENU_B]);
    run->name_preview_state = name_live_flow;
    if (run->textures.name_cap)
        if (const char *s = run->textures.name_cap(run->textures.user, name_live_flow.cap))
            return s;
    // Must stay after the flow step: sampling the keys first would make a press act in the same
    // tick.
    taxi_menu_input_step(&run->name_live_input, key_mask, 1);
    if (!name_live_flow.done)
        return nullptr;
    const taxi_name_entry &entry = name_live_flow.entry;
    // The letters are copied without a terminator, so the zero is added behind them.
    std::memcpy(run->initials, entry.initials, TAXI_NAME_LETTERS);
    run->initials[TAXI_NAME_LETTERS] = 0;
    // A parent that takes over the exit finds the initials stored, and the game over is not begun
    // here.
    if (running(run->drive.parent_expiry_exit, run->drive.user))
        return nullptr;
    char line[160];
    std::snprintf(line, sizeof line,
                  "NAME INTERACTIVE: accepted %u initials, moving to original Game Over; profile/save pending.\n",
                  static_cast<unsigned>(entry.letters));
    print(run, line);
    return begin_game_over(run, name_live_flow.fade);
}

// The order of the tests matters. The name-entry flag stays set after the name is accepted, so the
// game over must be tested before it, and a running profile screen comes ahead of both. With no
// stage active, the session is checked for finished play. The result is 1 for a tick used, 0 for
// nothing to do and -1 with a message.
int result_live_tick(taxi_end_run *run, const taxi_xbox_pad *pad, int32_t ticks, const char **failure)
{
    const char *unused = nullptr;
    // A null `failure` is pointed at a local, so the code below can write through it without
    // checking.
    if (!failure)
        failure = &unused;
    if (!run || !run->drive.fare) {
        *failure = "Live results initialization failed.";
        return -1;
    }
    const taxi_end_run_handover &h = run->handover;
    const char *s = nullptr;
    if (running(h.profile_running, h.user))
        s = h.profile_tick ? h.profile_tick(h.user, taxi_end_run_profile_mask(pad) | run->profile_script_keys) : nullptr;
    else if (run->game_over_begun || running(h.game_over_running, h.user))
        s = h.game_over_tick ? h.game_over_tick(h.user) : nullptr;
    else if (run->name_live_active)
        s = name_interactive_tick(run, name_device_mask(pad));
    else if (run->result_live_active)
        s = results_step(run, ticks);
    else
        return results_begin(run, ticks, failure);
    // Each stage reports trouble as a message, and all of them become -1 here.
    if (s) {
        *failure = s;
        return -1;
    }
    return 1;
}
