/*
 * Decodes short replay texts into a store, fills the tick views from that store and the options,
 * and checks which views open. The options decide what is opened, while the samples and counts
 * come from the store. The second test goes one step further and passes the filled views to the
 * tick input assembly, which moves the replay index on from tick to tick. The views point into the
 * store, so the store has to outlive them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/startup/replay_links.h"
#include "app/startup/trace_links.h"
#include "host/drive/drive_tick_trace.h"
#include "host/input/native_input.h"

// The drive session's replay views over the decoded replays.

namespace {

// Null when the text was accepted, otherwise the error sentence, which the callers' ASSERT_EQ
// would print.
const char *decode(app_replay_kind kind, const std::string &text, app_challenge_replays *store)
{
    return app_challenge_replay_decode(kind, reinterpret_cast<const uint8_t *>(text.data()), text.size(), store);
}

} // namespace

// Only the replays that the options opened are open; the drift store is
// pad samples for the Drift pad replay alone.
TEST(ReplayLinks, OpensTheReplaysTheOptionsName)
{
    // All the texts are decoded before the first case, so a view that stays null does so because
    // of the options and not because its store is empty.
    auto stores = std::make_unique<app_challenge_replays>();
    ASSERT_EQ(decode(APP_REPLAY_FLAG, "21\n42\n", stores.get()), nullptr);
    ASSERT_EQ(decode(APP_REPLAY_TURN, "6 -100 513\n", stores.get()), nullptr);
    ASSERT_EQ(decode(APP_REPLAY_JUMP_RAW, "289\n", stores.get()), nullptr);
    // The paths, `xbox` and `jump` are set as options; the counts and the two flags are what the
    // views must then show.
    struct links_case {
        const char *name;
        const char *flag, *turn, *drift;
        int32_t xbox, jump;
        uint32_t flag_count, turn_count, drift_count;
        bool raw, pads;
    };
    // The counts follow the decoded lines: two for Flag, one for Turn. No pad text is decoded, so
    // the 1 in the "Drift pad" row is the count left by the single Jump raw line.
    const links_case cases[] = {
        {"none opened", nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, false, false},
        {"Flag and Turn", "f", "t", nullptr, 0, 0, 2, 1, 0, false, false},
        {"Jump raw", nullptr, nullptr, "j", 0, 1, 0, 0, 1, true, false},
        {"Drift pad", nullptr, nullptr, "d", 1, 0, 0, 0, 1, false, true},
    };
    for (const links_case &c : cases) {
        app_options o;
        app_options_defaults(&o);
        // The paths only mark a replay as named; its data was decoded above.
        o.flag_input_replay_path = c.flag;
        o.turn_input_replay_path = c.turn;
        o.drift_raw_replay_path = c.drift;
        o.drift_xbox_replay = c.xbox;
        o.jump_raw_input_replay = c.jump;
        o.gear_input_sequence = 1;
        o.challenge_jump_retry_check = 3;
        taxi_tick_replays replays{};
        // A stale index, which the fill must set back to 0 even when no replay is opened.
        replays.flag_index = 7;
        taxi_tick_scripts scripts{};
        app_replay_links_fill(&replays, &scripts, stores.get(), &o);
        // Compares addresses: the view is the store's own array, not a copy.
        EXPECT_EQ(replays.flag_masks, c.flag ? stores->flag_input_replay : nullptr) << c.name;
        EXPECT_EQ(replays.flag_count, c.flag_count) << c.name;
        EXPECT_EQ(replays.flag_index, 0u) << c.name;
        EXPECT_EQ(replays.turn_held, c.turn ? stores->turn_input_held : nullptr) << c.name;
        EXPECT_EQ(replays.turn_count, c.turn_count) << c.name;
        EXPECT_EQ(replays.ball_masks, nullptr) << c.name;
        EXPECT_EQ(replays.drift_raw != nullptr, c.raw) << c.name;
        EXPECT_EQ(replays.drift_pads != nullptr, c.pads) << c.name;
        EXPECT_EQ(replays.drift_xbox, c.pads ? 1 : 0) << c.name;
        EXPECT_EQ(replays.drift_count, c.drift_count) << c.name;
        EXPECT_EQ(scripts.gear_input_sequence, 1) << c.name;
        EXPECT_EQ(scripts.jump_retry_check, 3) << c.name;
        // The step replay is the drive trace's own: none opened here either.
        EXPECT_EQ(app_drive_trace(&o, nullptr)->step_replay_open, 0) << c.name;
    }
}

// A decoded Flag replay drives the scripted ticks through the views: its
// masks, then nothing once it is exhausted.
TEST(ReplayLinks, ADecodedFlagReplayDrivesTheTicks)
{
    auto stores = std::make_unique<app_challenge_replays>();
    ASSERT_EQ(decode(APP_REPLAY_FLAG, "21\n42\n", stores.get()), nullptr);
    app_options o;
    app_options_defaults(&o);
    o.flag_input_replay_path = "flag.txt";
    taxi_tick_replays replays{};
    taxi_tick_scripts scripts{};
    app_replay_links_fill(&replays, &scripts, stores.get(), &o);
    // Held buttons are cleared and the pad is disconnected, so that the replay is the only source
    // of input.
    clear_native_driving_buttons();
    taxi_xbox_pad none;
    taxi_xbox_disconnected(&none);
    // The masks are decimal: 21 is 0x15, giving bits 0x05 and drive from 0x10; 42 is 0x2A, giving
    // bits 0x0A and reverse from 0x20. The third tick is past the end and gives zeros.
    const uint8_t bits[] = {0x05, 0x0A, 0x00};
    const uint8_t drive[] = {1, 0, 0}, reverse[] = {0, 1, 0};
    for (int t = 0; t < 3; ++t) {
        taxi_tick_input_source src{};
        src.pad = &none;
        src.scripted = 1;
        src.ticks = 1;
        src.replays = &replays;
        src.scripts = &scripts;
        // New and zeroed on each tick, so a value seen on the third tick could not be left over
        // from the second.
        taxi_drive_command command{};
        taxi_driver_input input{};
        taxi_tick_input_result result{};
        ASSERT_EQ(taxi_tick_input_assemble(&src, &command, &input, &result), 0);
        EXPECT_EQ(command.bits, bits[t]) << "tick " << t;
        EXPECT_EQ(input.drive, drive[t]) << "tick " << t;
        EXPECT_EQ(input.reverse, reverse[t]) << "tick " << t;
    }
    // Three ticks ran, but the index stops at the count of 2.
    EXPECT_EQ(replays.flag_index, 2u);
}
