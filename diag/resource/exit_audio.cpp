/*
 * Runs the audio side of leaving a drive on the live game records and checks the state after each
 * step. The mode selects the path: a plain exit, one paused here first, or one where the player's
 * Quit has already run. Effects are cleaned up first, a paused exit then resumes the music and
 * restores the effects gate, and the music stops last; one further mixed frame must be silent. The
 * tracker, settings and channels are really changed, so this is not a read-only check. The answer
 * is null on success, or the message of the first failure.
 */
#include "diag/resource/exit_audio.h"

#include <cstring>

#include "audio/audio_frame.h"
#include "frontend/menus/audio_settings.h"

namespace {

constexpr uint32_t kStartKey = 8;

// The null test on the record has to come first, as the rest reads through it. The dispatch user
// pointer is not tested, since it is only passed on. Modes are compared by order here and below,
// so their numbering matters.
int records_complete(const live_exit_audio_records *r)
{
    return r && r->mode >= LIVE_EXIT_AUDIO_PLAIN && r->mode <= LIVE_EXIT_AUDIO_QUIT_MENU && r->settings &&
           r->tracker && r->pause && r->pause_frame && r->city_fade && r->game_start && r->fare && r->sound &&
           r->dispatch && r->channels && r->bank && r->quit_parent && r->out;
}

// The tracker as it was, but for its playing flag (compared byte for byte,
// so the copies are taken byte for byte too).
bool tracker_kept(const taxi_music_tracker &now, const taxi_music_tracker &before, uint8_t playing)
{
    taxi_music_tracker expect;
    std::memcpy(&expect, &before, sizeof expect);
    // The one field allowed to differ. Callers pass 0 after the pause and 1 after the resume.
    expect.playing = playing;
    return std::memcmp(&now, &expect, sizeof expect) == 0;
}

// The pause goes through the game's own controller with the Start key, and must both open the menu
// and report the opening event before the audio is touched.
const char *pause_first(const live_exit_audio_records *r, const taxi_music_tracker &copy)
{
    if (taxi_pause_runtime_control(r->pause, kStartKey, r->city_fade->active, r->game_start->active,
                                   r->fare->main_expired, r->pause_frame) != 0 ||
        !r->pause->menu.open || !r->pause_frame->events.opened)
        return "Exit diagnostic Start did not pause through native controller.";
    // Playback command 1 pauses. Both the playing flag and the effects gate must read 0
    // afterwards, whatever they were before.
    if (taxi_music_playback(r->tracker, 1) != 0 || taxi_audio_settings_disable_effects(r->settings) != 0 ||
        r->tracker->playing != 0 || r->settings->effects_gate != 0)
        return "Exit diagnostic native pause audio failed.";
    if (!tracker_kept(*r->tracker, copy, 0))
        return "Pause changed retained tracker position or voices.";
    return nullptr;
}

// The exit begun in `*exit`, its opening calls in the handheld's order.
const char *exit_order(uint8_t mode, taxi_normal_exit_state *begun)
{
    taxi_normal_exit_state &exit = *begun;
    exit = taxi_normal_exit_state{};
    exit.kind = TAXI_NORMAL_EXIT_QUIT;
    // Every mode but the plain one counts as paused, which selects the longer list of four calls.
    exit.paused = mode > LIVE_EXIT_AUDIO_PLAIN;
    taxi_normal_exit_list list{};
    static const uint32_t plain[] = {TAXI_EXIT_SITE_AUDIO_CLEANUP, TAXI_EXIT_SITE_MUSIC_STOP};
    static const uint32_t frozen[] = {TAXI_EXIT_SITE_AUDIO_CLEANUP, TAXI_EXIT_SITE_MUSIC_RESUME,
                                      TAXI_EXIT_SITE_RESTORE_EFFECTS, TAXI_EXIT_SITE_MUSIC_STOP};
    const uint32_t *expect = exit.paused ? frozen : plain;
    const uint32_t count = exit.paused ? 4 : 2;
    // The count is compared before the contents, so the memory comparison covers only a list of
    // the expected length.
    if (taxi_normal_exit_begin(&exit, &list) != 1 || list.count != count ||
        std::memcmp(list.sites, expect, count * sizeof(uint32_t)) != 0)
        return "Original normal exit audio order invalid.";
    return nullptr;
}

} // namespace

// The result is cleared once the arguments pass, so a later failure leaves the counts gathered up
// to that point.
const char *live_normal_exit_audio_check(const live_exit_audio_records *r, live_exit_audio_result *result)
{
    if (!records_complete(r) || !result)
        return "Original normal exit audio order invalid.";
    *result = {};
    const uint8_t m = r->mode;
    // Taken before the pause below sets the gate to 0. In the Quit modes the pause has already
    // happened, so the value to return to is the saved one, not the current one.
    const uint8_t saved_gate = m <= LIVE_EXIT_AUDIO_FROZEN ? r->settings->effects_gate : r->settings->saved_effects_gate;
    taxi_music_tracker copy;
    // In the frozen mode this copy shows the tracker before the pause, in the Quit modes as the
    // earlier pause left it. Either way the resume may change only the playing flag.
    std::memcpy(&copy, r->tracker, sizeof copy);

    if (m == LIVE_EXIT_AUDIO_FROZEN)
        if (const char *failure = pause_first(r, copy))
            return failure;
    // The Quit modes press no keys here. The menu must still be open with its quit choice made,
    // and the exit fade must have ended, before any sound is cleaned up.
    if (m >= LIVE_EXIT_AUDIO_QUIT &&
        (!r->pause->menu.open || r->pause->menu.result != 2 || !r->pause->menu.quit_flag || r->city_fade->active ||
         r->fare->session_over != 2))
        return "Actual Quit exit did not complete its original fade.";
    taxi_normal_exit_state begun{};
    // This only checks the planned list; the calls themselves are made one by one below, in the
    // same order.
    if (const char *failure = exit_order(m, &begun))
        return failure;

    // The ten owned handles: 0 none, else effect channel + 1.
    uint32_t handles[TAXI_GAME_AUDIO_HANDLES];
    // Relies on the handles being the first bytes of the sound record.
    std::memcpy(handles, r->sound, sizeof handles);
    for (uint32_t h : handles) {
        // A larger handle would index past the channels. Handle 3 means channel 2, and 0 is
        // skipped.
        if (h > TAXI_AUDIO_CHANNEL_COUNT)
            return "Normal exit sound owner invalid.";
        // Counted before the cleanup, which clears the channels' sounds. Two handles on one
        // channel count twice.
        if (h && r->channels[h - 1].sound)
            result->active += 1;
    }
    const int stops = taxi_game_audio_cleanup_dispatch(r->sound, r->dispatch, r->dispatch_user);
    // A negative answer becomes 0 stops, which the test near the end turns into a failure.
    result->stops = stops > 0 ? static_cast<uint32_t>(stops) : 0;
    // The cleanup has to stop the channels yet leave the handle values alone, so the loop below
    // can still use the copy to find the same channels.
    if (std::memcmp(handles, r->sound, sizeof handles) != 0)
        return "Normal exit changed retained sound owners.";
    for (uint32_t h : handles)
        if (h && r->channels[h - 1].sound)
            return "Normal exit sound channel still active.";

    if (m >= LIVE_EXIT_AUDIO_FROZEN) {
        // Command 2 resumes. The tracker is compared while it plays, before the stop below can
        // alter it.
        if (taxi_music_playback(r->tracker, 2) != 0 || r->tracker->playing != 1)
            return "Frozen exit did not resume native music owner.";
        if (!tracker_kept(*r->tracker, copy, 1))
            return "Exit resume changed retained tracker position or voices.";
        // With a gate of 1 before a frozen exit, the pause made it 0 and this must bring back 1.
        if (taxi_audio_settings_restore_effects(r->settings) != 0 || r->settings->effects_gate != saved_gate)
            return "Frozen exit did not restore saved effects gate.";
    }
    // Command 0 stops the music in all modes, after the effects are done.
    if (taxi_music_playback(r->tracker, 0) != 0 || r->tracker->playing != 0)
        return "Normal exit music stop failed.";

    // One more frame of the effects must be silent.
    int16_t mix[TAXI_AUDIO_FRAME_SAMPLES] = {};
    // Only the effect channels are mixed, into a buffer that starts at zero, so a non-zero sample
    // cannot come from the music.
    for (uint32_t i = 0; i < TAXI_AUDIO_CHANNEL_COUNT; i++) {
        taxi_audio_channel *channel = &r->channels[i];
        const uint32_t volume = taxi_audio_effective_volume(r->settings->effects_volume, channel->volume);
        if (taxi_audio_channel_mix(channel, mix, TAXI_AUDIO_FRAME_SAMPLES, r->bank->codebook,
                                   TAXI_AUDIO_CODEBOOK_SIZE, volume) < 0)
            return "Exit diagnostic effects mix failed.";
    }
    for (int16_t sample : mix)
        if (sample != 0)
            return "Native effects continued after source cleanup.";
    // Without a live channel and a dispatched stop, the silence above would prove nothing, so an
    // idle drive fails instead of passing.
    if (result->stops == 0 || result->active == 0)
        return "Exit check did not reach live sound channels.";

    if (m > LIVE_EXIT_AUDIO_FROZEN) {
        // The begun exit record as the Quit left it: its choice, its
        // companion byte and the confirmation. Its parent prepares it next.
        taxi_normal_exit_state parent = begun;
        // Replaces the Quit kind set when the exit was begun. The parent record is written only in
        // the Quit modes, and only after the checks above have passed.
        parent.kind = r->fare->main_expired;
        parent.fare_mark = r->fare->session_over;
        parent.results_suppressed = r->pause->menu.quit_flag;
        *r->quit_parent = parent;
        result->printed = std::fprintf(
            r->out,
            "PASS LIVE QUIT YES AUDIO: actual native Start/Down/Down/Confirm/Yes/Confirm, %u exit fade ticks, taxi "
            "and countdown frozen, cleanup after fade; parent finish/menu reentry and queued-device drain "
            "unverified.\n",
            unsigned(r->quit_fade_ticks));
    }
    if (m == LIVE_EXIT_AUDIO_FROZEN)
        result->printed = std::fprintf(r->out, "PASS LIVE FROZEN EXIT AUDIO: native Start pause, retained tracker "
                                               "voices/position, cleanup then resume music then restore effects "
                                               "then stop music; diagnostic Quit trigger, actual Yes choice "
                                               "unverified.\n"); // its own line, like the others
    // Printed for all modes, after the line of the frozen or Quit mode if there is one. It
    // overwrites the printed count, which therefore describes this last line alone.
    result->printed = std::fprintf(
        r->out,
        "PASS LIVE NORMAL EXIT AUDIO: %u ordered stops, %u active owned slots; retained ten handles, next352 "
        "effects samples zero, music stopped after effects. User Quit/retry and queued-device drain not "
        "verified.\n",
        unsigned(result->stops), unsigned(result->active));
    return nullptr;
}
