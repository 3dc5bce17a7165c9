/*
 * Runs the live exit audio check over a hand-built set of game records, then tests its failure
 * sentence, its printed text and the state it leaves behind. The rig puts two sounds on mixer
 * channels, names them by handle in the sound controller and hands the check a dispatch callback
 * that stops a channel when asked. Both tests build a new rig for a row, call run once and look at
 * the same records afterwards. The first covers the passing modes; the second spoils the records
 * before the run and expects the matching sentence.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_frame.h"
#include "diag/resource/exit_audio.h"
#include "frontend/menus/audio_settings.h"

namespace {

// The live records of an exit: two owned sounds (handles 2 and 4) playing
// on channels 1 and 3, the music playing, the effects open.
struct exit_audio_rig {
    taxi_audio_settings settings{64, 64, 1, 1, 0};
    taxi_music_tracker tracker{};
    taxi_pause_runtime pause{};
    taxi_pause_frame frame{};
    taxi_palette_fade city_fade{};
    taxi_game_start game_start{};
    taxi_fare_session fare{};
    taxi_game_audio_controller sound{};
    taxi_audio_channel channels[TAXI_AUDIO_CHANNEL_COUNT]{};
    taxi_audio_asset bank{};
    // The samples are a steady 40 rather than zero, so a channel that is still playing differs
    // from silence.
    std::vector<uint8_t> samples = std::vector<uint8_t>(4096 + TAXI_AUDIO_TAIL_SIZE, 40);
    taxi_audio_sound loud{};
    taxi_normal_exit_state parent{};
    // Cleared by a test to make dispatch report success while the channel goes on playing.
    int stops_work = 1;
    char text[2048] = {};
    std::FILE *out = nullptr;
    live_exit_audio_records r{};

    // Takes stop requests for handles 1 to 4 and refuses anything else with -1. A handle is one
    // more than its channel index, so handle 2 stops channels[1] and handle 4 stops channels[3].
    static int32_t dispatch(void *user, const taxi_game_audio_request *request)
    {
        auto *rig = static_cast<exit_audio_rig *>(user);
        if (request->kind != TAXI_GAME_AUDIO_STOP || request->a < 1 || request->a > 4)
            return -1;
        if (rig->stops_work)
            taxi_audio_channel_stop(&rig->channels[request->a - 1], TAXI_AUDIO_OUTPUT_RATE);
        // The answer is 0 even with stops_work cleared, so the failure can be found just by
        // looking at the channel afterwards.
        return 0;
    }

    // Builds the plain state first, then changes it for the Quit modes. The records in r point at
    // this rig's own members, so a rig has to stay where it was built.
    explicit exit_audio_rig(uint8_t mode)
    {
        tracker.playing = 1;
        tracker.tick = 3;
        loud = {21024, 0, 4096, samples.data(), samples.size()};
        sound.engine_low = 2;
        sound.context_voice = 4;
        play(1);
        play(3);
        // One byte is held back from the stream, so text ends in a zero however much is printed.
        out = fmemopen(text, sizeof text - 1, "w");
        r = {mode,      &settings, &tracker, &pause, &frame,   &city_fade, &game_start, &fare, &sound,
             dispatch,  this,      channels, &bank,  17,       &parent,    out};
        // Depends on both Quit modes having values at or above LIVE_EXIT_AUDIO_QUIT, with the
        // plain and frozen modes below it.
        if (mode >= LIVE_EXIT_AUDIO_QUIT) {
            // Where a confirmed Quit leaves the game: paused, its fade done.
            pause.menu.open = 1;
            pause.menu.result = 2;
            pause.menu.quit_flag = 1;
            fare.main_expired = 2;
            fare.session_over = 2;
            tracker.playing = 0;
            // The effects are off before the check starts, yet the passing Quit rows expect the
            // gate at 1 afterwards, so the check has to restore it.
            taxi_audio_settings_disable_effects(&settings);
        }
    }
    ~exit_audio_rig()
    {
        // fmemopen can fail, and fclose must not be given a null stream.
        if (out)
            std::fclose(out);
    }

    // A looping sound started on a channel of its own, then put on `channel`.
    void play(uint32_t channel)
    {
        taxi_audio_channel scratch[TAXI_AUDIO_CHANNEL_COUNT]{};
        // A failed assertion returns from play alone; the constructor then goes on with that
        // channel still empty.
        ASSERT_EQ(taxi_audio_channel_start(scratch, &loud, TAXI_AUDIO_OUTPUT_RATE, 1, 0), 0);
        // The start picks a slot itself, slot 0 in an empty array, so the playing channel is
        // copied to the slot that matches its handle.
        channels[channel] = scratch[0];
    }

    std::string run(live_exit_audio_result *result, const char **failure)
    {
        *failure = live_normal_exit_audio_check(&r, result);
        // The stream is buffered, so text may lack the output until this flush.
        std::fflush(out);
        return text;
    }
};

// Closes the output in all four passing modes. result.printed counts this line alone, even when
// another comes before it.
const char kNormalLine[] = "PASS LIVE NORMAL EXIT AUDIO: 2 ordered stops, 2 active owned slots; retained ten "
                           "handles, next352 effects samples zero, music stopped after effects. User Quit/retry "
                           "and queued-device drain not verified.\n";
const char kFrozenLine[] = "PASS LIVE FROZEN EXIT AUDIO: native Start pause, retained tracker voices/position, "
                           "cleanup then resume music then restore effects then stop music; diagnostic Quit "
                           "trigger, actual Yes choice unverified.\n";
const char kQuitLine[] = "PASS LIVE QUIT YES AUDIO: actual native Start/Down/Down/Confirm/Yes/Confirm, 17 exit fade "
                         "ticks, taxi and countdown frozen, cleanup after fade; parent finish/menu reentry and "
                         "queued-device drain unverified.\n";

TEST(ExitAudio, EachModePasses)
{
    struct row {
        uint8_t mode;
        std::string lines;
        uint8_t gate_after; // the effects gate afterwards
    };
    // The frozen and Quit modes print their own line ahead of the normal one, so the same two-stop
    // cleanup is expected of them.
    const std::vector<row> rows = {
        {LIVE_EXIT_AUDIO_PLAIN, kNormalLine, 1},
        {LIVE_EXIT_AUDIO_FROZEN, std::string(kFrozenLine) + kNormalLine, 1},
        {LIVE_EXIT_AUDIO_QUIT, std::string(kQuitLine) + kNormalLine, 1},
        {LIVE_EXIT_AUDIO_QUIT_MENU, std::string(kQuitLine) + kNormalLine, 1},
    };
    for (const row &x : rows) {
        exit_audio_rig rig(x.mode);
        live_exit_audio_result result{};
        const char *failure = nullptr;
        const std::string text = rig.run(&result, &failure);
        EXPECT_EQ(failure, nullptr) << int(x.mode) << ": " << failure;
        EXPECT_EQ(text, x.lines) << int(x.mode);
        // Handles 2 and 4 give two stops, both of them for a channel that was playing.
        EXPECT_EQ(result.stops, 2u);
        EXPECT_EQ(result.active, 2u);
        EXPECT_EQ(result.printed, static_cast<int>(std::strlen(kNormalLine)));
        EXPECT_EQ(rig.tracker.playing, 0) << int(x.mode);
        // The tick keeps the 3 set by the rig: stopping the music must not rewind its position.
        EXPECT_EQ(rig.tracker.tick, 3) << int(x.mode);
        EXPECT_EQ(rig.settings.effects_gate, x.gate_after) << int(x.mode);
        EXPECT_EQ(rig.channels[1].sound, nullptr);
        EXPECT_EQ(rig.channels[3].sound, nullptr);
        EXPECT_EQ(rig.sound.engine_low, 2u); // the handles are kept
        if (x.mode == LIVE_EXIT_AUDIO_FROZEN) {
            EXPECT_EQ(rig.pause.menu.open, 1); // the check paused the game itself
        }
        if (x.mode >= LIVE_EXIT_AUDIO_QUIT) {
            EXPECT_EQ(rig.parent.kind, 2);
            EXPECT_EQ(rig.parent.fare_mark, 2);
            EXPECT_EQ(rig.parent.results_suppressed, 1);
            // The begun exit, which its parent prepares: the confirmed Quit
            // ends at once, with nothing listed.
            EXPECT_EQ(rig.parent.state, TAXI_NORMAL_EXIT_BEGUN);
            EXPECT_EQ(rig.parent.paused, 1);
            taxi_normal_exit_list list{};
            EXPECT_EQ(taxi_normal_exit_prepare(&rig.parent, 0, &list), 1);
            EXPECT_EQ(list.count, 0u);
            EXPECT_EQ(rig.parent.completion, TAXI_EXIT_SITE_COMPLETION);
        } else {
            EXPECT_EQ(rig.parent.kind, 0);
        }
    }
    // Mode 1 neither resumes the music nor restores the effects gate.
    exit_audio_rig plain(LIVE_EXIT_AUDIO_PLAIN);
    // With the saved gate at 0, a restore would pull effects_gate down to 0. Its staying at 1
    // shows that the plain mode leaves it alone.
    plain.settings.saved_effects_gate = 0;
    plain.tracker.playing = 0;
    live_exit_audio_result result{};
    const char *failure = nullptr;
    plain.run(&result, &failure);
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(plain.settings.effects_gate, 1);
}

TEST(ExitAudio, FailuresNameWhatWentWrong)
{
    struct row {
        const char *name;
        uint8_t mode;
        // Called after the rig is built and before the check, so a row changes just what it names.
        // The lambdas capture nothing, which lets them convert to this plain pointer.
        void (*spoil)(exit_audio_rig &rig);
        const char *failure;
    };
    // In the Quit rows a running fade, a missing confirmation and a cleared second exit byte all
    // lead to the same sentence, so the name is needed to tell which row failed.
    const std::vector<row> rows = {
        {"no sound playing", LIVE_EXIT_AUDIO_PLAIN,
         [](exit_audio_rig &g) {
             // Both handles stay set while their channels are emptied, so the check finds owners
             // but nothing active.
             g.channels[1] = taxi_audio_channel{};
             g.channels[3] = taxi_audio_channel{};
         },
         "Exit check did not reach live sound channels."},
        {"handle 5", LIVE_EXIT_AUDIO_PLAIN, [](exit_audio_rig &g) { g.sound.near_miss = 5; },
         "Normal exit sound owner invalid."},
        {"stops ignored", LIVE_EXIT_AUDIO_PLAIN, [](exit_audio_rig &g) { g.stops_work = 0; },
         "Normal exit sound channel still active."},
        {"an unowned sound plays on", LIVE_EXIT_AUDIO_PLAIN,
         [](exit_audio_rig &g) { g.channels[0] = g.channels[1]; },
         "Native effects continued after source cleanup."},
        {"pause blocked by the exit byte", LIVE_EXIT_AUDIO_FROZEN, [](exit_audio_rig &g) { g.fare.main_expired = 2; },
         "Exit diagnostic Start did not pause through native controller."},
        {"Quit fade still running", LIVE_EXIT_AUDIO_QUIT, [](exit_audio_rig &g) { g.city_fade.active = 1; },
         "Actual Quit exit did not complete its original fade."},
        {"Quit not confirmed", LIVE_EXIT_AUDIO_QUIT_MENU, [](exit_audio_rig &g) { g.pause.menu.quit_flag = 0; },
         "Actual Quit exit did not complete its original fade."},
        {"Quit's second exit byte", LIVE_EXIT_AUDIO_QUIT, [](exit_audio_rig &g) { g.fare.session_over = 0; },
         "Actual Quit exit did not complete its original fade."},
        {"records incomplete", LIVE_EXIT_AUDIO_QUIT, [](exit_audio_rig &g) { g.r.settings = nullptr; },
         "Original normal exit audio order invalid."},
    };
    for (const row &x : rows) {
        exit_audio_rig rig(x.mode);
        x.spoil(rig);
        live_exit_audio_result result{};
        const char *failure = nullptr;
        const std::string text = rig.run(&result, &failure);
        EXPECT_STREQ(failure, x.failure) << x.name;
        // The normal line reports success, so it must not appear in a run that failed. A line
        // printed earlier by the mode itself is not looked at.
        EXPECT_EQ(text.find("PASS LIVE NORMAL"), std::string::npos) << x.name;
        if (std::string(x.failure) == "Exit check did not reach live sound channels.") {
            EXPECT_EQ(rig.tracker.playing, 0) << x.name; // the music was stopped first
        }
    }
}

} // namespace
