/*
 * Adapts the end-of-run chain's callbacks to the game-over and profile screens through one user
 * pointer, the linked taxi_end_screens. Linking works in both directions: the chain starts and
 * ticks the game over, and the game over can enter the profile once its fade ends. On that entry
 * the run's results are gathered afresh, so they include initials accepted after the results were
 * counted.
 */
#include "frontend/screens/end_screens.h"

#include <cstring>

namespace {

taxi_end_screens *of(void *user) { return static_cast<taxi_end_screens *>(user); }

int profile_running(void *user) { return of(user)->profile && of(user)->profile->live_active ? 1 : 0; }

int game_over_running(void *user) { return of(user)->game_over && of(user)->game_over->active ? 1 : 0; }

const char *game_over_begin(void *user, uint8_t divider, uint8_t reload)
{
    return game_over_begin_flow(of(user)->game_over, of(user)->root, divider, reload);
}

const char *game_over_tick(void *user) { return game_over_tick_flow(of(user)->game_over); }

const char *tick_profile(void *user, uint32_t key_mask) { return profile_tick(of(user)->profile, key_mask); }

const char *enter_profile(void *user, uint8_t divider, uint8_t reload)
{
    return taxi_end_screens_enter_profile(of(user), divider, reload);
}

} // namespace

const char *taxi_end_screens_enter_profile(taxi_end_screens *screens, uint8_t divider, uint8_t reload)
{
    if (!screens || !screens->run || !screens->profile)
        return nullptr;
    const taxi_profile_run run = taxi_end_screens_run(screens->run);
    return profile_live_begin(screens->profile, screens->root, &run, divider, reload);
}

void taxi_end_screens_link(taxi_end_screens *screens, taxi_end_run_handover *handover)
{
    if (!screens || !handover)
        return;
    *handover = {screens, profile_running, game_over_running, game_over_begin, game_over_tick, tick_profile};
    // Only these two hooks change, so the upload hook stays. taxi_game_over_screen_init replaces
    // or clears all the hooks, so a later init would undo this link.
    if (screens->game_over) {
        screens->game_over->hooks.user = screens;
        screens->game_over->hooks.enter_profile = enter_profile;
    }
}

taxi_profile_run taxi_end_screens_run(const taxi_end_run *run)
{
    taxi_profile_run out{};
    if (!run)
        return out;
    out.place = run->result_rank;
    out.licence_class = run->result_class;
    out.driver = run->drive.driver;
    std::memcpy(out.initials, run->initials, sizeof out.initials);
    out.dollars = run->dollars;
    out.cents = run->cents;
    // Without a fare session the settings stay zero from the initialiser above.
    if (run->drive.fare)
        std::memcpy(out.game_settings, run->drive.fare->settings, sizeof out.game_settings);
    return out;
}
