/*
 * Takes the game out of a fare by Retry, confirmed Quit or clock expiry, as a phase machine kept
 * in exit_phase. A fade call mirrors the exit bytes and starts the fade; the matching transfer
 * call is repeated until fade and loading are idle, then fills the exit record and runs the listed
 * sites in order. After a Quit, prepare and resume lead to done, by way of the credits if they are
 * due, and copy the record back over the bytes it came from. A refused call leaves the phase
 * alone, while a failed step parks it in the failed phase for good.
 */
#include "host/exits/normal_exit_owned.h"

#include <cstring>

namespace {

enum : uint8_t {
    TYPE_RETRY = TAXI_NORMAL_EXIT_RETRY,
    TYPE_QUIT = TAXI_NORMAL_EXIT_QUIT,
};

// The words of the fade start: out, speed 32, then the BG and OBJ words.
constexpr uint32_t kPauseFadeWords[7] = {0, 32, 0x201, 0x201, 0, 0, 0};
constexpr uint32_t kExpiryFadeWords[7] = {0, 32, 1, 1, 0, 0, 0};

// Follows passenger_scene without a null check, so taxi_normal_exit_owned_valid has to pass before
// this or the accessors below are used.
taxi_fare_session &fare(taxi_normal_exit_owned *c)
{
    return c->passenger_scene->session;
}

// The fare session's first and second exit bytes: the session-over byte
// (1 Retry, 2 Quit, or 2 once the expiry display has ended) and the
// main-clock-expired byte (cleared by then).
uint8_t &fare_exit(taxi_normal_exit_owned *c)
{
    return fare(c).session_over;
}

uint8_t &fare_second(taxi_normal_exit_owned *c)
{
    return fare(c).main_expired;
}

int host_fade_runs(const taxi_normal_exit_owned *c)
{
    return c->display->fade && c->display->fade->fade.active;
}

// The pause's choice, paused flag and confirmation into the fare, the
// session and the presentation.
void mirror_pause(taxi_normal_exit_owned *c)
{
    // The pause bytes are the source here. The second exit byte is not touched, so run_transfer
    // later reads whatever the session copy already holds.
    const uint8_t choice = c->pause[TAXI_EXIT_PAUSE_CHOICE];
    const uint8_t paused = c->pause[TAXI_EXIT_PAUSE_PAUSED];
    fare_exit(c) = choice;
    *c->copies.choice = choice;
    c->loading->presentation->paused = paused;
    *c->copies.paused = paused;
    *c->confirmation = c->pause[TAXI_EXIT_PAUSE_CONFIRMED];
}

// The expiry runs unpaused; the session takes the fare's second exit byte.
void mirror_expiry(taxi_normal_exit_owned *c)
{
    *c->copies.choice = fare_exit(c);
    c->loading->presentation->paused = 0;
    *c->copies.paused = 0;
    *c->copies.second_exit = fare_second(c);
    *c->confirmation = 0;
}

// The exit record's bytes back into everything that mirrors them.
void alias_exit(taxi_normal_exit_owned *c)
{
    // Copies the opposite way to the mirrors above: once prepare or resume has worked on the
    // record, its values win. The confirmation is not written back.
    const taxi_normal_exit_state &e = c->exit;
    c->pause[TAXI_EXIT_PAUSE_CHOICE] = e.kind;
    fare_exit(c) = e.kind;
    *c->copies.choice = e.kind;
    fare_second(c) = e.fare_mark;
    *c->copies.second_exit = e.fare_mark;
    c->pause[TAXI_EXIT_PAUSE_PAUSED] = e.paused;
    c->loading->presentation->paused = e.paused;
    *c->copies.paused = e.paused;
}

int start_fade(taxi_normal_exit_owned *c, const uint32_t *words)
{
    // Raised around the palette call so that an entry point reached from inside it is refused.
    c->busy = 1;
    const int r = taxi_city_palette_call(c->display, TAXI_EXIT_SITE_FADE, words);
    c->exit_phase = r == 1 ? TAXI_EXIT_PHASE_FADE : TAXI_EXIT_PHASE_FAILED;
    c->busy = 0;
    return r == 1 ? 0 : -1;
}

int pause_fade(taxi_normal_exit_owned *c, const void *pause_frame, uint8_t type)
{
    if (!c || c->busy || !pause_frame || c->exit_phase != TAXI_EXIT_PHASE_IDLE)
        return -1;
    // Passing the type makes the validity check also demand that the pause choice match it.
    if (!static_cast<const uint8_t *>(pause_frame)[TAXI_EXIT_FRAME_FADE] || !taxi_normal_exit_owned_valid(c, type))
        return -1;
    if (type == TYPE_QUIT && !c->pause[TAXI_EXIT_PAUSE_CONFIRMED])
        return -1;
    // The last test before anything is written, so a refusal leaves the mirrors as they were.
    if (c->loading->state != TAXI_LOADING_IDLE || host_fade_runs(c))
        return -1;
    mirror_pause(c);
    return start_fade(c, kPauseFadeWords);
}

// What one listed site does.
enum : uint8_t {
    STEP_RESTART = 0,
    STEP_CLEANUP = 1,
    STEP_RESTORE_EFFECTS = 2,
    STEP_MUSIC_STOP = 3,
    STEP_MUSIC_RESUME = 4,
};

struct exit_step_row {
    uint32_t site;
    uint8_t step;
};

// A site missing from this table makes run_site answer -1, which fails the whole transfer.
constexpr exit_step_row kStepRows[] = {
    {TAXI_EXIT_SITE_RESTART, STEP_RESTART},
    {TAXI_EXIT_SITE_AUDIO_CLEANUP, STEP_CLEANUP},
    {TAXI_EXIT_SITE_RESTORE_EFFECTS, STEP_RESTORE_EFFECTS},
    {TAXI_EXIT_SITE_MUSIC_STOP, STEP_MUSIC_STOP},
    {TAXI_EXIT_SITE_MUSIC_RESUME, STEP_MUSIC_RESUME},
};

int run_site(taxi_normal_exit_owned *c, uint32_t site)
{
    for (const exit_step_row &row : kStepRows) {
        if (row.site != site)
            continue;
        switch (row.step) {
        case STEP_RESTART:
            // Restart does no work here beyond moving the phase; run_transfer relies on that move
            // to tell that a Retry's list held this site.
            c->exit_phase = TAXI_EXIT_PHASE_TRANSFERRED;
            return 0;
        case STEP_CLEANUP:
            // A stop that failed leaves a sound playing: the exit fails.
            c->cleanup_result = taxi_game_audio_cleanup_dispatch(c->sound, taxi_normal_exit_stop_sound, c);
            return c->cleanup_result < 0 ? -1 : 0;
        case STEP_RESTORE_EFFECTS:
            return c->restore_effects(c->settings) == 0 ? 0 : -1;
        case STEP_MUSIC_STOP:
            return taxi_music_playback(c->tracker, 0) == 0 ? 0 : -1;
        default:
            return taxi_music_playback(c->tracker, 2) == 0 ? 0 : -1;
        }
    }
    return -1;
}

// The exit begins from the session's copies and its listed steps run.
int run_transfer(taxi_normal_exit_owned *c, uint8_t type, int expiry)
{
    // The answer expected from taxi_normal_exit_begin is also the one returned to the caller. A
    // different answer fails the transfer before a site has run.
    const int result = type == TYPE_RETRY ? 2 : 1;
    // Mirrored again because the transfer comes in a later call than the fade, and the record
    // below is filled from these copies.
    if (expiry)
        mirror_expiry(c);
    else
        mirror_pause(c);
    c->exit = taxi_normal_exit_state{};
    c->exit.kind = *c->copies.choice;
    c->exit.paused = *c->copies.paused;
    c->exit.fare_mark = *c->copies.second_exit;
    c->exit.credits_due = c->session->bytes[TAXI_EXIT_SESSION_QUALIFIED];
    // A confirmed Quit enters as nonzero and an expiry as 0; quit_usable later needs this field
    // nonzero.
    c->exit.results_suppressed = *c->confirmation;
    if (taxi_normal_exit_begin(&c->exit, &c->list) != result)
        return -1;
    for (uint32_t i = 0; i < c->list.count; i++)
        if (run_site(c, c->list.sites[i]) != 0)
            return -1;
    // Sites that all succeed are not enough for a Retry: without a restart site the phase is still
    // fade, and the answer is -1.
    if (type == TYPE_RETRY)
        return c->exit_phase == TAXI_EXIT_PHASE_TRANSFERRED ? result : -1;
    c->exit_phase = TAXI_EXIT_PHASE_TRANSFERRED;
    return result;
}

int transfer(taxi_normal_exit_owned *c, uint8_t type, int expiry)
{
    if (!c || c->busy)
        return -1;
    const int result = type == TYPE_RETRY ? 2 : 1;
    // A repeated call is answered without running the sites a second time.
    if (c->exit_phase == TAXI_EXIT_PHASE_TRANSFERRED)
        return result;
    if (c->exit_phase != TAXI_EXIT_PHASE_FADE || !taxi_normal_exit_owned_valid(c, type))
        return -1;
    const uint8_t confirmed = c->pause[TAXI_EXIT_PAUSE_CONFIRMED];
    // An expiry must be neither confirmed nor paused, a Quit must be confirmed, and a Retry passes
    // either way.
    if (expiry ? (confirmed || c->pause[TAXI_EXIT_PAUSE_PAUSED]) : (type == TYPE_QUIT && !confirmed))
        return -1;
    if (c->loading->state == TAXI_LOADING_FAILED)
        return -1;
    // Not an error: the phase stays at fade and the caller asks again later.
    if (c->loading->state != TAXI_LOADING_IDLE || host_fade_runs(c))
        return 0;
    c->busy = 1;
    const int r = run_transfer(c, type, expiry);
    // Overrides the transferred phase too, should a site after the restart fail.
    if (r < 0)
        c->exit_phase = TAXI_EXIT_PHASE_FAILED;
    c->busy = 0;
    return r;
}

// Phases are ordered numbers, so the range from low to done shuts out the failed phase, 255. Type
// 0 skips the pause choice test.
int quit_usable(const taxi_normal_exit_owned *c, uint8_t low)
{
    return c && !c->busy && c->exit_phase >= low && c->exit_phase <= TAXI_EXIT_PHASE_DONE &&
           taxi_normal_exit_owned_valid(c, 0) && c->exit.results_suppressed;
}

} // namespace

int taxi_normal_exit_owned_valid(const taxi_normal_exit_owned *c, uint8_t type)
{
    if (!c || !c->pause || !c->loading || !c->display || !c->session || !c->copies.choice || !c->copies.paused ||
        !c->copies.second_exit || !c->passenger_scene || !c->sound || !c->channels || !c->settings ||
        !c->tracker || !c->sound_stop || !c->content_off || !c->confirmation || !c->restore_effects)
        return 0;
    // The save byte is compared as signed: 0xA0 is -96 and passes, 0x9F is -97 and fails, 0x7F is
    // 127 and passes.
    if (*c->content_off != 0 ||
        static_cast<int8_t>(c->session->bytes[TAXI_SESSION_SAVE_COPY]) < static_cast<int8_t>(TAXI_EXIT_SAVE_FLAGS_MIN))
        return 0;
    if (!c->loading->owner || !c->loading->owner->display || !c->loading->presentation)
        return 0;
    if (type && c->pause[TAXI_EXIT_PAUSE_CHOICE] != type)
        return 0;
    uint32_t held[TAXI_GAME_AUDIO_HANDLES];
    // Reads the handles from the first bytes of the sound controller, so they must stay at its
    // start. A handle of 0 passes the test below.
    std::memcpy(held, c->sound, sizeof held);
    for (uint32_t i = 0; i < TAXI_GAME_AUDIO_HANDLES; i++)
        if (held[i] > TAXI_EXIT_HELD_HANDLE_MAX)
            return 0;
    return 1;
}

int32_t taxi_normal_exit_stop_sound(void *context, const taxi_game_audio_request *request)
{
    auto *c = static_cast<taxi_normal_exit_owned *>(context);
    if (!c || !request || request->kind != TAXI_GAME_AUDIO_STOP || request->a < 1 ||
        request->a > TAXI_AUDIO_CHANNEL_COUNT || !c->channels || !c->sound_stop)
        return -1;
    // Handles count from 1, so handle 4 stops channels[3].
    return taxi_audio_channel_stop(&c->channels[request->a - 1], *c->sound_stop) < 0 ? -1 : 0;
}

int taxi_normal_retry_owned_fade(taxi_normal_exit_owned *context, const void *pause_frame)
{
    return pause_fade(context, pause_frame, TYPE_RETRY);
}

int taxi_normal_quit_owned_fade(taxi_normal_exit_owned *context, const void *pause_frame)
{
    return pause_fade(context, pause_frame, TYPE_QUIT);
}

int taxi_normal_expiry_owned_fade(taxi_normal_exit_owned *c)
{
    // With the Quit type the pause choice must be 2 as well, beside the fare byte tested next.
    if (!c || c->busy || c->exit_phase != TAXI_EXIT_PHASE_IDLE || !taxi_normal_exit_owned_valid(c, TYPE_QUIT))
        return -1;
    if (c->pause[TAXI_EXIT_PAUSE_PAUSED] || c->pause[TAXI_EXIT_PAUSE_CONFIRMED] || fare_exit(c) != TYPE_QUIT ||
        fare_second(c) != 0)
        return -1;
    if (c->loading->state != TAXI_LOADING_IDLE || host_fade_runs(c))
        return -1;
    mirror_expiry(c);
    return start_fade(c, kExpiryFadeWords);
}

int taxi_normal_retry_owned_transfer(taxi_normal_exit_owned *context)
{
    return transfer(context, TYPE_RETRY, 0);
}

int taxi_normal_quit_owned_transfer(taxi_normal_exit_owned *context)
{
    return transfer(context, TYPE_QUIT, 0);
}

int taxi_normal_expiry_owned_transfer(taxi_normal_exit_owned *context)
{
    return transfer(context, TYPE_QUIT, 1);
}

int taxi_normal_quit_owned_prepare(taxi_normal_exit_owned *c)
{
    if (!quit_usable(c, TAXI_EXIT_PHASE_TRANSFERRED))
        return -1;
    if (c->exit_phase == TAXI_EXIT_PHASE_DONE)
        return 1;
    // The call that finds the credits due answers 2; later calls get 0 until resume ends the exit.
    if (c->exit_phase == TAXI_EXIT_PHASE_CREDITS)
        return 0;
    const int r = taxi_normal_exit_prepare(&c->exit, 0, &c->list);
    if (r == 1 && c->list.count == 0) {
        alias_exit(c);
        c->exit_phase = TAXI_EXIT_PHASE_DONE;
        return 1;
    }
    // The credits site is not run here: the answer 2 leaves it to the caller.
    if (r == 2 && c->list.count == 1 && c->list.sites[0] == TAXI_EXIT_SITE_CREDITS) {
        alias_exit(c);
        c->exit_phase = TAXI_EXIT_PHASE_CREDITS;
        return 2;
    }
    c->exit_phase = TAXI_EXIT_PHASE_FAILED;
    return -1;
}

int taxi_normal_quit_owned_resume(taxi_normal_exit_owned *c, uint32_t credits_finished)
{
    if (!quit_usable(c, TAXI_EXIT_PHASE_CREDITS))
        return -1;
    if (c->exit_phase == TAXI_EXIT_PHASE_DONE)
        return 1;
    if (!credits_finished)
        return 0;
    // The record is copied back only when the exit ends with an empty list; otherwise the mirrors
    // keep their values and the phase becomes failed.
    if (taxi_normal_exit_resume(&c->exit, 1, &c->list) == 1 && c->list.count == 0) {
        alias_exit(c);
        c->exit_phase = TAXI_EXIT_PHASE_DONE;
        return 1;
    }
    c->exit_phase = TAXI_EXIT_PHASE_FAILED;
    return -1;
}
