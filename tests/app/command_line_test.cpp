/*
 * Feeds word lists to the command-line parser and checks two results: the sentence it returns,
 * empty when the words are accepted, and the option record it fills. The first tests walk the
 * option table itself, so a row is tried with a value built from its own kind, bounds and choices.
 * Hand-written cases then cover refusals, stored values, the effect of word order, defaults, the
 * viewer words and the step replay's header. The last tests parse one option at a time and compare
 * the whole record, byte by byte, with the defaults plus a listed bundle of changes. Parsing can
 * open replay files, so loops over many cases close them before the next record is made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/options/command_line.h"
#include "app/options/option_table.h"
#include "app/options/options.h"
#include "tests/app/parse_words.h"
#include "tests/support/fixture.h"

namespace {

// The words go in without a program name in front, unlike the argv that the viewer test builds.
// Callers pass a record they have not filled and still expect defaults in the fields that no word
// touched.
std::string parse(app_options *o, std::vector<std::string> args)
{
    return parse_words(o, std::move(args));
}

// The name only labels a failure message; the words and the sentence decide the result.
struct parse_case {
    const char *name;
    std::vector<std::string> args;
    std::string sentence; // "" accepted
};

TEST(CommandLine, TableHoldsEveryWordOnce)
{
    // The count is pinned, so adding or removing a table row means changing this number too.
    EXPECT_EQ(app_option_count, 303u);
    std::set<std::string> words;
    for (size_t i = 0; i < app_option_count; ++i) {
        // insert() reports false in second when the word is already in the set, which is how a
        // repeated row shows up.
        EXPECT_TRUE(words.insert(app_option_table[i].word).second) << app_option_table[i].word;
        EXPECT_EQ(std::strncmp(app_option_table[i].word, "--", 2), 0) << app_option_table[i].word;
    }
    // This has to stop the test on failure, because the next line uses the result as an index and
    // a miss is -1.
    ASSERT_GE(app_option_find("--drive"), 0);
    EXPECT_STREQ(app_option_table[app_option_find("--drive")].word, "--drive");
    // The lookup is case-sensitive: one capital letter makes the word unknown.
    EXPECT_EQ(app_option_find("--Drive"), -1);
}

// The word and a valid value of its row's kind.
std::vector<std::string> word_with_value(const app_option_entry &row)
{
    std::vector<std::string> args = {row.word};
    // The switch has no default, so a row of a kind without a case here would yield the bare word,
    // and a kind that needs a value would then be tested without one.
    switch (row.kind) {
    case OPT_INT:
    case OPT_INT_LENIENT:
        // The upper bound is itself a valid value, and the caller can compare the stored field
        // with row.hi.
        args.push_back(std::to_string(row.hi));
        break;
    case OPT_INT_SET:
        // The last choice is taken, so a row of this kind needs a choice_count of at least 1; with
        // 0 the index would fall before the array.
        args.push_back(std::to_string(row.choices[row.choice_count - 1]));
        break;
    case OPT_NUMBER:
    case OPT_DELAY_MS:
    case OPT_DIGIT:
        // The lower bound is enough for these three kinds, since the callers check only that it is
        // accepted, not what it is stored as.
        args.push_back(std::to_string(row.lo));
        break;
    case OPT_ENUM:
        // The choice words and the numbers in choices run in parallel: the last word must store
        // the last number, which the next test compares.
        args.push_back(row.choice_words[row.choice_count - 1]);
        break;
    case OPT_WORD:
    case OPT_WORD_ONCE:
    case OPT_TRACE:
        // No such file has to exist, as a word of these kinds is only kept, not opened, during
        // parsing.
        args.push_back("value.txt");
        break;
    case OPT_REPLAY:
        // Replays are opened while parsing, so the path must lead to a real file. The same file
        // serves each replay row, and for the step replay it must also begin with a valid initial
        // delta.
        args.push_back(fixture_asset_path("replays/gameplay-steps.txt"));
        break;
    case OPT_FLAG:
    case OPT_VIEWER:
        break;
    }
    return args;
}

// Every row of the table takes a valid value of its kind and stores it,
// with its bundle, inside the record.
TEST(CommandLine, EveryWordTakesAValueOfItsKind)
{
    for (size_t i = 0; i < app_option_count; ++i) {
        const app_option_entry &row = app_option_table[i];
        const std::vector<std::string> args = word_with_value(row);
        app_options o;
        // A viewer word counts only as the first argument, where app_command_line_viewer picks it
        // up. The general parser answers it with the usage line, so for those rows a refusal is
        // the right result.
        EXPECT_EQ(parse(&o, args), row.kind == OPT_VIEWER ? std::string(app_usage_line) : "") << row.word;
        if (row.kind == OPT_INT || row.kind == OPT_INT_LENIENT) {
            EXPECT_EQ(*app_option_int_field(&o, row.target), row.hi) << row.word;
        }
        if (row.kind == OPT_ENUM) {
            EXPECT_EQ(*app_option_int_field(&o, row.target), row.choices[row.choice_count - 1]) << row.word;
        }
        for (const app_option_set &set : row.sets) {
            // Field number 0 marks the end of a row's bundle, so the entries after it are not
            // looked at.
            if (set.field == 0)
                break;
            // A field number that maps to nothing gives null, so the test must stop here before
            // the next line dereferences it.
            ASSERT_NE(app_option_int_field(&o, set.field), nullptr) << row.word;
            EXPECT_EQ(*app_option_int_field(&o, set.field), set.value) << row.word;
        }
        if (row.kind == OPT_TRACE) {
            EXPECT_STREQ(o.traces[row.trace_slot].path, "value.txt") << row.word;
        }
        // A replay row has opened a file by now; closing it in each round keeps the handles from
        // piling up over the whole table.
        app_options_close_replays(&o);
    }
}

// A word that may be given once says so in its row: a second use fails
// with the row's sentence whatever its kind, and a row whose "given" flag
// decides that raises the flag in its own bundle (else the second use
// would pass unseen).
TEST(CommandLine, EveryOnceWordRefusesItsSecondUse)
{
    size_t once = 0;
    for (size_t i = 0; i < app_option_count; ++i) {
        const app_option_entry &row = app_option_table[i];
        // This check covers rows with a given flag even if they have no duplicate sentence, which
        // is why it stands before the continue. The loop may run over the unused bundle entries:
        // their field is 0 and row.given is not, so they cannot match.
        if (row.given) {
            bool raised = false;
            for (const app_option_set &set : row.sets)
                raised = raised || (set.field == row.given && set.value != 0);
            EXPECT_TRUE(raised) << row.word;
        }
        // A row without a duplicate sentence may be repeated, and the last use wins.
        if (!row.duplicate)
            continue;
        ++once;
        // Both uses carry a valid value, so the repetition is the only thing left to refuse.
        std::vector<std::string> args = word_with_value(row);
        const std::vector<std::string> again = word_with_value(row);
        args.insert(args.end(), again.begin(), again.end());
        app_options o;
        EXPECT_EQ(parse(&o, args), row.duplicate) << row.word;
        app_options_close_replays(&o);
    }
    // The total catches a row that loses its duplicate sentence, which the loop would otherwise
    // skip without a word.
    EXPECT_EQ(once, 57u);
}

// Strict integers must be a whole number in range: 12abc and an empty word are refused. Lenient
// ones read the leading digits and then check the range, so their trailing text is no error; the
// next test stores 60 from 60x. In both kinds a number too long for the type must end as out of
// range and not wrap round to a small valid one.
TEST(CommandLine, AcceptsAndRefusesByValueKind)
{
    // The usage line answers mistakes in the shape of the command line: an unknown word, an option
    // with its value missing, or a viewer word that is not first. A bad value gets its own
    // option's sentence instead.
    const std::string usage = app_usage_line;
    // Two different words can share one trace slot, so the impact and actor cases are refused as
    // duplicates although neither word is repeated. The folder cases differ from the missing file:
    // on Linux fopen can open a directory for reading, so a successful open alone does not prove
    // that there is a replay to read.
    const std::vector<parse_case> cases = {
        {"no arguments", {}, ""},
        {"unknown word", {"--Drive"}, usage},
        {"value option last", {"--drive", "--ticks"}, usage},
        {"snapshot last", {"--snapshot"}, usage},
        {"viewer word later", {"--drive", "--startup-preview"}, usage},
        {"strict upper bound", {"--audio-smoke-frames", "4096"}, ""},
        {"strict past bound", {"--audio-smoke-frames", "4097"}, "Audio smoke frames must be1..4096."},
        {"strict trailing text", {"--audio-smoke-frames", "12abc"}, "Audio smoke frames must be1..4096."},
        {"strict empty word", {"--audio-smoke-frames", ""}, "Audio smoke frames must be1..4096."},
        {"strict negative", {"--driver", "-1"}, "Driver must be0..3."},
        {"strict overflow", {"--driver", "99999999999999999999"}, "Driver must be0..3."},
        {"lenient past bound", {"--ticks", "36001"}, "Invalid tick count."},
        {"lenient overflow", {"--ticks", "99999999999999999999"}, "Invalid tick count."},
        {"lenient negative overflow", {"--ticks", "-99999999999999999999"}, "Invalid tick count."},
        {"pacing below", {"--pacing-frames", "59"}, "Pacing frame count must be 60..3600."},
        {"pacing above", {"--pacing-frames", "3601"}, "Pacing frame count must be 60..3600."},
        {"pause dialog 3", {"--pause-dialog", "3"}, "Pause dialog fixture must be0..2."},
        {"orbit nan", {"--capture-orbit", "nan"}, "Capture orbit must be -360..360 degrees."},
        {"orbit inf", {"--capture-orbit", "inf"}, "Capture orbit must be -360..360 degrees."},
        {"orbit past", {"--capture-orbit", "360.5"}, "Capture orbit must be -360..360 degrees."},
        {"orbit word", {"--capture-orbit", "10deg"}, "Capture orbit must be -360..360 degrees."},
        {"delay past", {"--presentation-delay-ms", "250.01"},
         "Presentation delay must be a finite number from0 to250 milliseconds."},
        {"delay twice", {"--presentation-delay-ms", "1", "--presentation-delay-ms", "2"},
         "Duplicate presentation delay."},
        {"update ticks 9", {"--experimental-update-ticks", "9"},
         "Experimental update ticks require a single value1..8."},
        {"update ticks 10", {"--experimental-update-ticks", "10"},
         "Experimental update ticks require a single value1..8."},
        {"update ticks twice", {"--experimental-update-ticks", "2", "--experimental-update-ticks", "2"},
         "Experimental update ticks require a single value1..8."},
        {"steer other word", {"--steer", "up"}, "Scripted steering must be left or right."},
        {"filter other word", {"--texture-filter", "Smooth"}, "Texture filter must be original, smooth or ai-test."},
        {"mode member 96", {"--source-results-mode-smoke", "96"}, ""},
        {"mode 16", {"--source-results-mode-smoke", "16"}, "Profile mode test requires0/32/64/96."},
        {"mode 97", {"--source-results-mode-smoke", "97"}, "Profile mode test requires0/32/64/96."},
        {"mode 128", {"--source-results-mode-smoke", "128"}, "Profile mode test requires0/32/64/96."},
        {"path once", {"--delivery-audit", "a", "--delivery-audit", "b"}, "Duplicate delivery audit."},
        {"path repeats", {"--snapshot", "a.bmp", "--snapshot", "b.bmp"}, ""},
        {"trace twice", {"--random-trace", "a", "--random-trace", "b"}, "Duplicate random trace."},
        {"shared impact slot", {"--traffic-impact-all-trace", "a", "--traffic-impact-trace", "b"},
         "Duplicate traffic impact trace."},
        {"shared actor slot", {"--traffic-actor-trace", "a", "--traffic-follow-sampled-trace", "b"},
         "Duplicate traffic actor trace."},
        {"material phase twice", {"--material-phase-trace", "a", "--material-phase-trace", "b"},
         "Duplicate material phase trace."},
        {"passenger presentation twice", {"--passenger-presentation-trace", "a", "--passenger-presentation-trace", "b"},
         "Duplicate passenger presentation trace."},
        {"presentation time twice", {"--presentation-time-trace", "a", "--presentation-time-trace", "b"},
         "Duplicate presentation timing trace."},
        {"input time twice", {"--input-time-trace", "a", "--input-time-trace", "b"}, "Duplicate input timing trace."},
        {"host time twice", {"--host-time-trace", "a", "--host-time-trace", "b"}, "Duplicate host timing trace."},
        {"missing key replay", {"--gameplay-key-replay", "/nonexistent/keys.txt"},
         "Original key replay file unavailable."},
        {"key replay a folder", {"--gameplay-key-replay", "."}, "Original key replay file unavailable."},
        {"pad replay a folder", {"--gameplay-xbox-replay", "/"}, "Native Xbox replay file unavailable."},
        {"step replay a folder", {"--gameplay-step-replay", "."}, "Original timing replay file unavailable."},
    };
    for (const parse_case &c : cases) {
        app_options o;
        EXPECT_EQ(parse(&o, c.args), c.sentence) << c.name;
        // Refused cases are closed as well, so the record must be fit for closing even when
        // parsing stopped early.
        app_options_close_replays(&o);
    }
}

TEST(CommandLine, StoresValuesAndBundles)
{
    app_options o;
    // One accepted line mixes the kinds. Each later parse into the same record starts again from
    // the defaults, so nothing set here may show up in the checks further down.
    ASSERT_EQ(parse(&o, {"--ticks", "abc", "--pacing-frames", "60x", "--pause-dialog", "1x", "--capture-orbit", "-360",
                         "--presentation-delay-ms", "12.5", "--steer", "left", "--steer", "right",
                         "--texture-filter", "ai-test", "--source-results-mode-smoke", "", "--experimental-update-ticks",
                         "8"}),
              "");
    // A lenient number without any leading digits reads as 0, which is in range here, so abc is
    // accepted.
    EXPECT_EQ(o.scripted_ticks, 0);
    EXPECT_EQ(o.pacing_frames, 60);
    EXPECT_EQ(o.pause_overlay_dialog, 1);
    // The range of the orbit includes both ends: -360 passes, while 360.5 is refused in the test
    // above.
    EXPECT_EQ(o.capture_orbit, -360.0f);
    EXPECT_EQ(o.capture_orbit_set, 1);
    // Milliseconds are kept as whole nanoseconds: 12.5 * 1000000 = 12500000.
    EXPECT_EQ(o.presentation_delay_ns, 12500000);
    EXPECT_EQ(o.presentation_delay_configured, 1);
    EXPECT_EQ(o.script_steer, 1) << "the last word wins";
    // The stored number is that of the chosen word: ai-test gives 2.
    EXPECT_EQ(o.texture_filter, 2);
    EXPECT_EQ(o.source_parent_profile_mode, 0) << "an empty word reads as 0";
    EXPECT_EQ(o.source_parent_results_smoke, 1);
    // The frame count comes from the bundle of the results mode word. It lies above the 4096 that
    // --audio-smoke-frames itself accepts, so bundle values do not pass through that word's range
    // check.
    EXPECT_EQ(o.audio_smoke_frames, 12000);
    EXPECT_EQ(o.experimental_update_ticks, 8);
    EXPECT_EQ(o.experimental_update_set, 1);

    // A value option takes the next word whatever it is.
    ASSERT_EQ(parse(&o, {"--scene", "--drive"}), "");
    EXPECT_STREQ(o.scene_name, "--drive");
    EXPECT_EQ(o.drive_mode, 0);

    ASSERT_EQ(parse(&o, {"--normal-menu-preview", "5", "--challenge-grid-preview", "3"}), "");
    // The second preview word puts the first one back to 0, so only the last preview asked for
    // remains.
    EXPECT_EQ(o.normal_menu_preview, 0);
    EXPECT_EQ(o.challenge_grid_preview, 3);

    ASSERT_EQ(parse(&o, {"--startup-earned-audio-quit-check", "--startup-earned-quit-check"}), "");
    // Both words write this flag, one 0 and the other 1, and bundles apply in the order of the
    // words. The rest of their bundles is the same, so the reversed order below changes only this
    // field.
    EXPECT_EQ(o.native_earned_audio_check, 0);
    EXPECT_EQ(o.route_probe_speed_reference, 60000);
    EXPECT_EQ(o.startup_timed_check, 3);
    ASSERT_EQ(parse(&o, {"--startup-earned-quit-check", "--startup-earned-audio-quit-check"}), "");
    EXPECT_EQ(o.native_earned_audio_check, 1);

    ASSERT_EQ(parse(&o, {"--source-reentry-smoke", "--source-quit-credits-smoke"}), "");
    EXPECT_EQ(o.source_parent_credits_smoke, 1);
    ASSERT_EQ(parse(&o, {"--source-quit-credits-smoke", "--source-reentry-smoke"}), "");
    // The re-entry word writes its 0 explicitly; without that, the 1 from the credits word before
    // it would remain.
    EXPECT_EQ(o.source_parent_credits_smoke, 0);
    EXPECT_EQ(o.audio_smoke_frames, 4096);

    ASSERT_EQ(parse(&o, {"--source-results-name-smoke", "--source-results-register-smoke"}), "");
    // The register word clears the fixture that the name word has just set. Its own case in the
    // bundle tests cannot show this, because writing 0 over a default of 0 leaves no difference
    // there.
    EXPECT_EQ(o.source_parent_results_name_fixture, 0);
    EXPECT_EQ(o.source_parent_profile_register_smoke, 1);
    EXPECT_EQ(o.source_parent_results_credits_fixture + o.source_parent_results_natural, 0);
    // Three flags of 1 add up to 3, so one comparison covers them all; the sum of 5 further down
    // works the same way.
    EXPECT_EQ(o.source_parent_smoke + o.native_4k_target + o.startup_mode, 3);

    ASSERT_EQ(parse(&o, {"--scene", "city2", "--bound-input-replay", "b.txt"}), "");
    // The replay word selects its own scene and, coming later, replaces the city2 given before it.
    EXPECT_STREQ(o.scene_name, "startup");
    EXPECT_STREQ(o.turn_input_replay_path, "b.txt");
    EXPECT_EQ(o.challenge_live_submode, 5);
    EXPECT_EQ(o.challenge_bound_drive_preview + o.challenge_jump_drive_preview + o.drive_mode + o.recovered_camera +
                  o.passenger_diagnostic,
              5);

    ASSERT_EQ(parse(&o, {"--flag-earned-capture-check"}), "");
    // The parse before this one left startup in the record, so city1 also shows that the scene
    // goes back to its default each time.
    EXPECT_STREQ(o.scene_name, "city1") << "an earned capture check alone selects no course";
    EXPECT_EQ(o.drive_mode, 0);

    ASSERT_EQ(parse(&o, {"--random-trace", "r.txt", "--traffic-follow-sampled-trace", "t.txt"}), "");
    EXPECT_STREQ(o.traces[TRACE_native_random_trace].path, "r.txt");
    EXPECT_STREQ(o.traces[TRACE_native_traffic_actor_trace].path, "t.txt");
    // A slot remembers which table row filled it. As several words can share a slot, this is the
    // only way to tell afterwards which of them was used.
    EXPECT_STREQ(app_option_table[o.traces[TRACE_native_traffic_actor_trace].option].word,
                 "--traffic-follow-sampled-trace");
    EXPECT_EQ(o.traces[TRACE_native_random_trace].file, nullptr) << "nothing is created while parsing";
}

TEST(CommandLine, Defaults)
{
    app_options o;
    app_options_defaults(&o);
    EXPECT_STREQ(o.scene_name, "city1");
    EXPECT_EQ(o.live_capture_interval, 350);
    EXPECT_EQ(o.expiry_preview_ticks, -1);
    EXPECT_EQ(o.profile_preview, -1);
    // The word accepts 0 as a mode, so an unset mode needs a value outside 0/32/64/96.
    EXPECT_EQ(o.source_parent_profile_mode, -1);
    EXPECT_EQ(o.loading_cap, 31);
    EXPECT_EQ(o.route_probe_speed_reference, 180000);
    EXPECT_EQ(o.route_probe_bend_distance, 8192);
    // The framing word lists this same 2048 in its bundle, so given alone it leaves the pullback
    // at its default.
    EXPECT_EQ(o.prototype_camera_pullback_units, 2048);
    EXPECT_EQ(o.gameplay_global_delta, 1);
    EXPECT_EQ(o.experimental_update_ticks, 1);
    // This is 33.5 milliseconds in nanoseconds, the delay used when no --presentation-delay-ms is
    // given.
    EXPECT_EQ(o.presentation_delay_ns, 33500000);
    EXPECT_EQ(o.drive_mode, 0);
    EXPECT_EQ(o.snapshot_path, nullptr);
}

// Only the first argument can choose a viewer, and only the word right after it is read as a frame
// count.
TEST(CommandLine, FirstArgumentViewers)
{
    struct viewer_case {
        std::vector<std::string> args;
        app_viewer viewer;
        uint32_t frames;
    };
    // Without a count each viewer has its own default, 1559 or 584 frames. Text without digits
    // reads as 0, a count too large is held at UINT32_MAX, and words after the count are ignored,
    // as --drive is in the third case.
    const std::vector<viewer_case> cases = {
        {{"--startup-preview"}, APP_VIEWER_STARTUP_SCREENS, 1559},
        {{"--startup-preview", "abc"}, APP_VIEWER_STARTUP_SCREENS, 0},
        {{"--startup-preview", "90", "--drive"}, APP_VIEWER_STARTUP_SCREENS, 90},
        {{"--startup-preview", "99999999999999999999"}, APP_VIEWER_STARTUP_SCREENS, UINT32_MAX},
        {{"--intro-preview"}, APP_VIEWER_INTRO, 584},
        {{"--intro-preview", "12"}, APP_VIEWER_INTRO, 12},
        {{"--drive", "--startup-preview"}, APP_VIEWER_NONE, 7},
        {{}, APP_VIEWER_NONE, 7},
    };
    for (const viewer_case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "kestrive");
        // The pointers refer to the strings in args, so they are collected only after the program
        // name is inserted: a later insertion would move the strings and leave them dangling. No
        // null pointer ends the list, so the callee must go by the count.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        // 7 is no viewer's default, so finding it unchanged shows that the count is left alone
        // when no viewer is chosen.
        uint32_t frames = 7;
        EXPECT_EQ(app_command_line_viewer(static_cast<int>(argv.size()), argv.data(), &frames), c.viewer)
            << args.size();
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(CommandLine, StepReplayReadsItsInitialDelta)
{
    const std::string dir = fixture_temp_dir();
    // "initial_delta %u": the word starts the file, blanks may stand before
    // the number or none, the number reads as "%u" does and ends at its last
    // digit.
    const std::string invalid = "Original timing replay initial delta invalid.";
    // For a refused text, delta is the default that must remain, and next is not used.
    struct step_case {
        const char *text;
        std::string sentence;
        int32_t delta;
        int next; // the byte the stream then stands at
    };
    // The limits are 0 and 60, so 61 is the first refused. Read as unsigned, -1 would be
    // 4294967295, far past the limit. 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to
    // 32 bits. A sign may stand before the number but must touch its digits, so +5 is accepted and
    // + 5 is not.
    const std::vector<step_case> cases = {
        {"initial_delta 1\n", "", 1, '\n'},
        {"initial_delta\t60\n2\n", "", 60, '\n'},
        {"initial_delta0\n", "", 0, '\n'},
        {"initial_delta +5\n", "", 5, '\n'},
        {"initial_delta -0\n", "", 0, '\n'},
        {"initial_delta 7x\n", "", 7, 'x'},
        {"  initial_delta 5\n", invalid, 1, 0},
        {"\ninitial_delta 5\n", invalid, 1, 0},
        {"initial_delta 61\n", invalid, 1, 0},
        {"initial_delta -1\n", invalid, 1, 0},
        {"initial_delta 4294967297\n", invalid, 1, 0},
        {"initial_delta + 5\n", invalid, 1, 0},
        {"initial_delta\n", invalid, 1, 0},
        {"initial-delta 3\n", invalid, 1, 0},
        {"", invalid, 1, 0},
    };
    for (const step_case &c : cases) {
        const std::string path = dir + "/steps.txt";
        // The length comes from strlen, so no closing zero byte is written, and the empty text
        // makes an empty file. Each case overwrites the same path, which is why the stream is
        // closed at the end of every round.
        fixture_write(path, std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)));
        app_options o;
        EXPECT_EQ(parse(&o, {"--gameplay-step-replay", path}), c.sentence) << c.text;
        // A refused delta must not reach the record, not even as a partly read number: after 61
        // the field still holds the default 1.
        EXPECT_EQ(o.gameplay_global_delta, c.delta) << c.text;
        if (c.sentence.empty()) {
            // The stream stands just after the delta, where the steps begin.
            ASSERT_NE(o.gameplay_step_replay.file, nullptr);
            // The header reader must not swallow the byte after the number. With 7x the delta is 7
            // and the next byte read is the x.
            EXPECT_EQ(std::fgetc(o.gameplay_step_replay.file), c.next) << c.text;
        }
        app_options_close_replays(&o);
    }
    app_options o;
    // An empty replay is a file: it opens, and its first tick finds it exhausted.
    fixture_write(dir + "/empty.txt", std::vector<uint8_t>{});
    EXPECT_EQ(parse(&o, {"--gameplay-key-replay", dir + "/empty.txt"}), "");
    app_options_close_replays(&o);
    // The table tests hand this file to every replay row, so it must keep a valid initial delta at
    // its start.
    EXPECT_EQ(parse(&o, {"--gameplay-step-replay", fixture_asset_path("replays/gameplay-steps.txt")}), "");
    // No case writes none.txt, so the refusal comes from the open and not from the header.
    EXPECT_EQ(parse(&o, {"--gameplay-step-replay", dir + "/none.txt"}), "Original timing replay file unavailable.");
    app_options_close_replays(&o);
}

} // namespace

namespace {

// One assignment of a word's bundle, as the option's own documentation
// lists it: the variable by name and its value.
struct assignment {
    // A pointer to member of this type fits int32_t fields only. Paths and the scene are checked
    // separately, and a float such as the orbit cannot be listed here.
    int32_t app_options::*field;
    int32_t value;
    const char *name;
};
// #field turns the member's name into text, so a failure can say which variable is wrong.
#define SET(field, value) assignment{&app_options::field, value, #field}

using bundle = std::vector<assignment>;

// The left side is taken by value, so the base bundles stay as they are and can be extended again.
// Joining does not override: if a field is listed twice with different values, one of the two
// checks must fail. A value that differs between words therefore belongs in the single cases, not
// in the base.
bundle operator+(bundle a, const bundle &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// args holds the option and, if it takes one, its value. A case with a path needs that second
// word, because args[1] is read for the comparison.
struct bundle_case {
    std::vector<std::string> args;
    bundle sets;
    const char *scene = nullptr;                     // the scene the word selects, if any
    const char *app_options::*path = nullptr;        // where the word's value is kept, if it is a path
};

// Parses each word alone and checks that exactly the listed variables
// changed from their defaults, to the listed values.
void expect_bundles(const std::vector<bundle_case> &cases)
{
    for (const bundle_case &c : cases) {
        app_options o, expected;
        // A refused word ends the whole function, so the cases after it are not tried until it is
        // accepted.
        ASSERT_EQ(parse(&o, c.args), "") << c.args[0];
        app_options_defaults(&expected);
        for (const assignment &a : c.sets) {
            EXPECT_EQ(o.*a.field, a.value) << c.args[0] << ": " << a.name;
            // The change is copied into the expected record, so the byte comparison below finds
            // only what the list leaves out.
            expected.*a.field = a.value;
        }
        if (c.scene) {
            EXPECT_STREQ(o.scene_name, c.scene) << c.args[0];
            // The text has been compared already. The pointer is copied because the byte
            // comparison sees addresses, and equal text at another address would count as a
            // change. A case without a scene must therefore keep the very pointer the defaults
            // set.
            expected.scene_name = o.scene_name;
        }
        if (c.path) {
            EXPECT_STREQ(o.*c.path, c.args[1].c_str()) << c.args[0];
            expected.*c.path = o.*c.path;
        }
        // Comparing raw bytes covers every field, including ones added later, without naming them.
        // Padding counts too, so both records must start from the same fully written defaults.
        const auto *got = reinterpret_cast<const uint8_t *>(&o);
        const auto *want = reinterpret_cast<const uint8_t *>(&expected);
        for (size_t i = 0; i < sizeof o; ++i)
            if (got[i] != want[i]) {
                // One report per word is enough. The offset leads to the field when it is held
                // against the layout of app_options.
                ADD_FAILURE() << c.args[0] << " also changes the variable at byte " << i;
                break;
            }
        app_options_close_replays(&o);
    }
}

} // namespace

// The front-end runs and scripted checks: every run sets the front-end
// mode, the scripted checks the check flag, those that go on into gameplay
// the gameplay check.
TEST(CommandLine, FrontEndFamilyBundles)
{
    // The bundles grow step by step: mode sets one flag, check adds the second, and title and
    // gameplay each add one more to check. A change to mode thus alters the expectation of every
    // case built on it.
    const bundle mode = {SET(startup_mode, 1)};
    const bundle check = mode + bundle{SET(startup_check, 1)};
    const bundle title = check + bundle{SET(startup_title_check, 1)};
    const bundle gameplay = check + bundle{SET(startup_gameplay_check, 1)};
    const bundle probe = gameplay + bundle{SET(route_probe_active, 1)};
    // The earned runs replace the default speed reference of 180000 with 60000 and use 3 for the
    // timed check, where --startup-timed-check stores the number given to it.
    const bundle earned =
        gameplay + bundle{SET(startup_parent_check, 1),   SET(native_earned_quit_check, 1),
                          SET(native_multi_fare_probe, 1), SET(route_probe_active, 1),
                          SET(startup_timed_check, 3),    SET(route_probe_speed_reference, 60000),
                          SET(route_probe_speed_steering, 1)};
    // The last three words, for loading pacing, loading close and the taxi cache, set a single
    // flag and leave the front-end mode off. The reload check raises the same taxi cache flag as
    // part of its own bundle.
    expect_bundles({
        {{"--startup-interactive"}, mode},
        {{"--startup-title-interactive"}, mode + bundle{SET(startup_title_interactive, 1)}},
        {{"--startup-input-check"}, check},
        {{"--startup-title-check"}, title},
        {{"--startup-parent-check"}, check + bundle{SET(startup_parent_check, 1)}},
        {{"--startup-attract-check"},
         check + bundle{SET(startup_title_interactive, 1), SET(startup_attract_check, 1)}},
        {{"--challenge-bound-menu-entry-check"}, title + bundle{SET(challenge_bound_menu_entry_check, 1)}},
        {{"--challenge-turn-menu-entry-check"}, title + bundle{SET(challenge_turn_menu_entry_check, 1)}},
        {{"--challenge-drift-menu-entry-check"}, title + bundle{SET(challenge_drift_menu_entry_check, 1)}},
        {{"--challenge-ball-menu-entry-check"}, title + bundle{SET(challenge_ball_menu_entry_check, 1)}},
        {{"--challenge-flag-menu-entry-check"}, title + bundle{SET(challenge_flag_menu_entry_check, 1)}},
        {{"--challenge-jump-menu-entry-check"}, title + bundle{SET(challenge_jump_menu_entry_check, 1)}},
        {{"--startup-gameplay-check"}, gameplay},
        {{"--startup-second-city-check"}, gameplay + bundle{SET(startup_second_city, 1)}},
        {{"--startup-expiry-check"}, gameplay + bundle{SET(startup_expiry_check, 1)}},
        {{"--startup-profile-check"}, gameplay + bundle{SET(startup_expiry_check, 1), SET(startup_profile_check, 1)}},
        {{"--startup-warm-reload-check"}, gameplay + bundle{SET(startup_warm_reload_check, 1)}},
        {{"--startup-retry-input-check"}, gameplay + bundle{SET(startup_retry_input_check, 1)}},
        {{"--startup-reload-check"}, gameplay + bundle{SET(startup_reload_check, 1), SET(taxi_cache_check, 1)}},
        {{"--startup-idle-check"}, gameplay + bundle{SET(startup_idle_check, 1)}},
        {{"--startup-driver-check", "2"}, gameplay + bundle{SET(startup_driver_selection, 2)}},
        {{"--startup-timed-check", "2"},
         gameplay + bundle{SET(startup_parent_check, 1), SET(startup_timed_check, 2)}},
        {{"--startup-route-probe"}, probe},
        {{"--startup-multi-fare-probe"}, probe + bundle{SET(native_multi_fare_probe, 1)}},
        {{"--startup-pickup-only-check"}, probe + bundle{SET(native_pickup_only_check, 1)}},
        {{"--startup-material-reset-check"},
         probe + bundle{SET(native_pickup_only_check, 1), SET(native_material_reset_check, 1)}},
        {{"--reward-drive-probe"}, probe + bundle{SET(reward_drive_probe, 1)}},
        {{"--startup-earned-quit-check"}, earned + bundle{SET(native_earned_audio_check, 0)}},
        {{"--startup-earned-audio-quit-check"}, earned + bundle{SET(native_earned_audio_check, 1)}},
        {{"--startup-loading-pacing-check"}, {SET(startup_loading_pacing_check, 1)}},
        {{"--startup-loading-close-check"}, {SET(startup_loading_close_check, 1)}},
        {{"--taxi-cache-check"}, {SET(taxi_cache_check, 1)}},
    });
}

// The audio smokes of the front end: all set the front-end mode and the
// smoke flag and, but for the game-logic smoke, the audio preview; the
// pickup-driven ones also the pickup-smoke flags.
TEST(CommandLine, AudioSmokeBundles)
{
    const bundle smoke = {SET(startup_mode, 1), SET(startup_audio_smoke, 1), SET(audio_preview, 1)};
    const bundle game = smoke + bundle{SET(startup_game_audio_smoke, 1)};
    // The pickup smokes switch on both recovered audio flags; the credits smoke needs these two
    // without the pickup ones and so lists them itself.
    const bundle pickup = game + bundle{SET(startup_pickup_audio_smoke, 1), SET(route_probe_active, 1),
                                        SET(recovered_engine_audio, 1), SET(recovered_game_audio, 1)};
    const bundle expiry = game + bundle{SET(startup_expiry_audio_smoke, 1)};
    // The game-logic smoke is written out in full, because a bundle can only add and this word
    // leaves audio_preview unset. Four pickup smokes share one field and differ by its number:
    // startup_audio_cleanup_smoke is 1 for cleanup, 2 for frozen cleanup, 3 for quit and 4 for the
    // quit menu.
    expect_bundles({
        {{"--startup-audio-smoke"}, smoke},
        {{"--startup-attract-audio-smoke"},
         smoke + bundle{SET(startup_title_interactive, 1), SET(startup_attract_audio_smoke, 1)}},
        {{"--startup-game-audio-smoke"}, game},
        {{"--startup-game-logic-smoke"},
         {SET(startup_mode, 1), SET(startup_audio_smoke, 1), SET(startup_game_audio_smoke, 1),
          SET(audio_output_disabled, 1)}},
        {{"--startup-pickup-audio-smoke"}, pickup},
        {{"--startup-tip-audio-smoke"}, pickup + bundle{SET(startup_tip_audio_smoke, 1), SET(traffic_preview, 1)}},
        {{"--startup-delivery-audio-smoke"},
         pickup + bundle{SET(route_probe_speed_steering, 1), SET(native_elapsed_time, 1), SET(live_delivery_smoke, 1)}},
        {{"--startup-audio-cleanup-smoke"}, pickup + bundle{SET(startup_audio_cleanup_smoke, 1)}},
        {{"--startup-frozen-audio-cleanup-smoke"}, pickup + bundle{SET(startup_audio_cleanup_smoke, 2)}},
        {{"--startup-quit-audio-smoke"}, pickup + bundle{SET(startup_audio_cleanup_smoke, 3)}},
        {{"--startup-quit-menu-smoke"}, pickup + bundle{SET(startup_audio_cleanup_smoke, 4)}},
        {{"--startup-credits-audio-smoke"},
         game + bundle{SET(startup_credits_audio_smoke, 1), SET(recovered_engine_audio, 1),
                       SET(recovered_game_audio, 1)}},
        {{"--startup-expiry-audio-smoke"}, expiry},
        {{"--startup-natural-expiry-audio-smoke"},
         expiry + bundle{SET(native_elapsed_time, 1), SET(natural_expiry_smoke, 1)}},
        {{"--startup-return-audio-smoke"}, expiry + bundle{SET(startup_return_audio_smoke, 1)}},
    });
}

// The handheld-structured runs: owners, smokes and checks of the frame
// path, the Retry flow and the parent.
TEST(CommandLine, HandheldStructuredRunBundles)
{
    const bundle frame = {SET(native_4k_target, 1), SET(recovered_camera, 1), SET(native_elapsed_time, 1),
                          SET(source_frame_requested, 1)};
    // audio_smoke_frames is left out of this base because the words built on it use different
    // lengths, such as 360, 480 and 4000, and a second entry for the field would contradict the
    // first.
    const bundle frame_smoke = frame + bundle{SET(drive_mode, 1), SET(audio_output_disabled, 1),
                                              SET(audio_preview, 1), SET(source_frame_smoke, 1)};
    const bundle retry_smoke =
        frame_smoke + bundle{SET(traffic_preview, 1), SET(passenger_diagnostic, 1), SET(source_retry_requested, 1)};
    // This starts from frame and not from frame_smoke, since the parent runs leave drive_mode
    // unset. The audio and smoke flags they have in common are therefore listed again.
    const bundle parent_smoke = frame + bundle{SET(recovered_engine_audio, 1), SET(audio_output_disabled, 1),
                                               SET(audio_preview, 1),          SET(source_frame_smoke, 1),
                                               SET(source_retry_requested, 1), SET(startup_mode, 1),
                                               SET(source_parent_requested, 1), SET(source_parent_smoke, 1)};
    // All results smokes run for 12000 frames and both re-entry smokes for 4096, so here the
    // length can stand in the shared part.
    const bundle results = parent_smoke + bundle{SET(source_parent_results_smoke, 1), SET(audio_smoke_frames, 12000)};
    const bundle reentry = parent_smoke + bundle{SET(source_parent_reentry_smoke, 1), SET(audio_smoke_frames, 4096)};
    // The three owner words set neither the smoke flag nor the disabled audio output, which the
    // smokes and checks built on the bases above all do. The two earned traffic words set one flag
    // each and do not start a run by themselves.
    expect_bundles({
        {{"--source-frame-owner"}, frame + bundle{SET(drive_mode, 1)}},
        {{"--source-retry-owner"},
         frame + bundle{SET(drive_mode, 1), SET(traffic_preview, 1), SET(passenger_diagnostic, 1),
                        SET(audio_preview, 1), SET(source_retry_requested, 1)}},
        {{"--source-startup-owner"},
         frame + bundle{SET(recovered_engine_audio, 1), SET(audio_preview, 1), SET(source_retry_requested, 1),
                        SET(startup_mode, 1), SET(source_parent_requested, 1)}},
        {{"--source-frame-smoke"}, frame_smoke + bundle{SET(audio_smoke_frames, 360)}},
        {{"--source-frame-lifecycle-smoke"},
         frame_smoke + bundle{SET(traffic_preview, 1), SET(passenger_diagnostic, 1),
                              SET(source_frame_lifecycle_smoke, 1), SET(audio_smoke_frames, 480)}},
        {{"--source-retry-smoke"}, retry_smoke + bundle{SET(source_retry_smoke, 1), SET(audio_smoke_frames, 4000)}},
        {{"--source-resource-check"},
         retry_smoke + bundle{SET(source_resource_check, 1), SET(audio_smoke_frames, 1)}},
        {{"--source-cold-entry-check"},
         retry_smoke + bundle{SET(source_cold_entry_check_requested, 1), SET(audio_smoke_frames, 1)}},
        {{"--source-startup-smoke"}, parent_smoke + bundle{SET(audio_smoke_frames, 4000)}},
        {{"--source-earned-smoke"},
         parent_smoke + bundle{SET(source_earned_requested, 1), SET(audio_smoke_frames, 12000)}},
        {{"--source-earned-traffic-clearance"}, {SET(source_earned_clearance, 1)}},
        {{"--source-earned-avoid-traffic"}, {SET(source_earned_avoid_traffic, 1)}},
        {{"--source-reentry-smoke"}, reentry + bundle{SET(source_parent_credits_smoke, 0)}},
        {{"--source-quit-credits-smoke"}, reentry + bundle{SET(source_parent_credits_smoke, 1)}},
        {{"--source-results-smoke"}, results},
        {{"--source-results-name-smoke"}, results + bundle{SET(source_parent_results_name_fixture, 1)}},
        {{"--source-results-credits-smoke"}, results + bundle{SET(source_parent_results_credits_fixture, 1)}},
        {{"--source-results-natural-smoke"}, results + bundle{SET(source_parent_results_natural, 1)}},
        {{"--source-results-register-smoke"}, results + bundle{SET(source_parent_profile_register_smoke, 1)}},
        {{"--source-results-mode-smoke", "64"}, results + bundle{SET(source_parent_profile_mode, 64)}},
    });
}
// The challenge course runs: all but the four earned capture checks set the
// drive, the handheld camera, the course preview and the start-up scene.
TEST(CommandLine, ChallengeCourseBundles)
{
    // The jump preview flag belongs to every course: the drift, ball, flag, turn and bound words
    // set it along with their own flag. Code that reads it alone cannot tell which course was
    // asked for.
    const bundle course = {SET(drive_mode, 1), SET(recovered_camera, 1), SET(challenge_jump_drive_preview, 1)};
    const bundle drift = course + bundle{SET(challenge_drift_drive_preview, 1)};
    const bundle ball = course + bundle{SET(challenge_ball_drive_preview, 1)};
    const bundle flag = course + bundle{SET(challenge_flag_drive_preview, 1)};
    // Turn and bound also need a live submode, 4 and 5, and the passenger diagnostic, which the
    // other courses leave at their defaults.
    const bundle turn = course + bundle{SET(challenge_live_submode, 4), SET(passenger_diagnostic, 1),
                                        SET(challenge_turn_drive_preview, 1)};
    const bundle bound = course + bundle{SET(challenge_live_submode, 5), SET(passenger_diagnostic, 1),
                                         SET(challenge_bound_drive_preview, 1)};
    // One field carries the planned ending for all courses, despite its name: 1 goes with the
    // retry words, 2 with return and failure, 3 with success, contact flow and the earned
    // captures.
    const auto retry = [](int code) { return bundle{SET(challenge_jump_retry_check, code)}; };
    // The first number tells the eight audio checks apart and the second is the ending from retry.
    // So audio(2, 2) is the course with challenge_result_audio_check 2 and
    // challenge_jump_retry_check 2.
    const auto audio = [&](int check, int code) {
        return course + bundle{SET(challenge_result_audio_check, check)} + retry(code);
    };
    const char *s = "startup";
    // The four earned capture words have neither the course bundle nor a scene, so the comparison
    // also proves that they leave drive_mode and the default scene alone. The analog trace stores
    // its number as given, sign included: -300 stays -300.
    expect_bundles({
        {{"--challenge-jump-drive-preview"}, course, s},
        {{"--challenge-drift-drive-preview"}, drift, s},
        {{"--challenge-ball-drive-preview"}, ball, s},
        {{"--challenge-flag-drive-preview"}, flag, s},
        {{"--challenge-turn-drive-preview"}, turn, s},
        {{"--challenge-bound-drive-preview"}, bound, s},
        {{"--challenge-jump-retry-check"}, course + retry(1), s},
        {{"--challenge-jump-return-check"}, course + retry(2), s},
        {{"--challenge-jump-success-check"}, course + retry(3), s},
        {{"--challenge-drift-retry-check"}, drift + retry(1) + bundle{SET(drift_retry_check, 1)}, s},
        {{"--challenge-drift-failure-check"}, drift + retry(2) + bundle{SET(drift_failure_check, 1)}, s},
        {{"--challenge-ball-retry-check"}, ball + retry(1) + bundle{SET(ball_retry_check, 1)}, s},
        {{"--challenge-ball-failure-check"}, ball + retry(2) + bundle{SET(ball_failure_check, 1)}, s},
        {{"--challenge-flag-retry-check"}, flag + retry(1) + bundle{SET(flag_retry_check, 1)}, s},
        {{"--challenge-flag-failure-check"}, flag + retry(2) + bundle{SET(flag_failure_check, 1)}, s},
        {{"--challenge-turn-retry-check"}, turn + retry(1) + bundle{SET(turn_retry_check, 1)}, s},
        {{"--challenge-turn-failure-check"}, turn + retry(2) + bundle{SET(turn_failure_check, 1)}, s},
        {{"--challenge-bound-retry-check"}, bound + retry(1) + bundle{SET(bound_retry_check, 1)}, s},
        {{"--challenge-bound-failure-check"}, bound + retry(2) + bundle{SET(bound_failure_check, 1)}, s},
        {{"--challenge-ball-contact-flow-check"}, ball + retry(3) + bundle{SET(ball_contact_flow_check, 1)}, s},
        {{"--challenge-flag-contact-flow-check"}, flag + retry(3) + bundle{SET(flag_contact_flow_check, 1)}, s},
        {{"--turn-earned-capture-check"}, retry(3) + bundle{SET(turn_earned_capture_check, 1)}},
        {{"--drift-earned-capture-check"}, retry(3) + bundle{SET(drift_earned_capture_check, 1)}},
        {{"--ball-earned-capture-check"}, retry(3) + bundle{SET(ball_earned_capture_check, 1)}},
        {{"--flag-earned-capture-check"}, retry(3) + bundle{SET(flag_earned_capture_check, 1)}},
        {{"--challenge-result-audio-check"}, audio(1, 3), s},
        {{"--challenge-failure-audio-check"}, audio(2, 2), s},
        {{"--challenge-retry-audio-check"}, audio(3, 1), s},
        {{"--challenge-failure-audio-disabled-check"}, audio(4, 2), s},
        {{"--challenge-success-audio-disabled-check"}, audio(5, 3), s},
        {{"--challenge-music-audio-check"}, audio(6, 3), s},
        {{"--challenge-failure-music-check"}, audio(7, 2), s},
        {{"--challenge-retry-music-check"}, audio(8, 1), s},
        {{"--challenge-jump-cross-profile-check"},
         course + retry(3) + bundle{SET(challenge_jump_cross_profile_check, 1)}, s},
        {{"--challenge-jump-unranked-check"}, course + retry(3) + bundle{SET(challenge_jump_unranked_check, 1)}, s},
        {{"--challenge-jump-new-profile-check"},
         course + retry(3) + bundle{SET(challenge_jump_new_profile_check, 1)}, s},
        {{"--challenge-jump-discard-check"}, course + retry(3) + bundle{SET(challenge_jump_discard_check, 1)}, s},
        {{"--jump-effect-render-check"}, course + retry(3) + bundle{SET(jump_effect_render_check, 1)}, s},
        {{"--challenge-flag-scene-render-check"}, flag + bundle{SET(flag_scene_render_check, 1)}, s},
        {{"--challenge-entry-fade-check"}, course + bundle{SET(challenge_entry_fade_check, 1)}, s},
        {{"--challenge-camera-trace"}, course + bundle{SET(challenge_camera_trace, 1)}, s},
        {{"--challenge-analog-trace", "-300"},
         course + bundle{SET(challenge_trace_stick, -300), SET(challenge_camera_trace, 1),
                         SET(challenge_analog_trace, 1)},
         s},
    });
}

// The other words of the command line that set more than their own value.
TEST(CommandLine, MultiFlagWordBundles)
{
    const bundle course = {SET(drive_mode, 1), SET(recovered_camera, 1), SET(challenge_jump_drive_preview, 1)};
    const char *s = "startup";
    // The replay words here only keep their path: b.txt or d.txt need not exist, unlike the
    // gameplay replays that are opened while parsing. Some share a field: both drift words and the
    // jump word use drift_raw_replay_path, turn and bound use turn_input_replay_path, and only the
    // flags set beside the path tell them apart. The column report passes a null scene because the
    // path is the fourth member of its case.
    expect_bundles({
        {{"--prototype-camera-framing"},
         {SET(prototype_camera_framing, 1), SET(prototype_camera_pullback_units, 2048)}},
        {{"--prototype-camera-pullback", "100"},
         {SET(prototype_camera_framing, 1), SET(prototype_camera_pullback_units, 100)}},
        {{"--recovered-engine-audio"}, {SET(recovered_engine_audio, 1), SET(audio_preview, 1)}},
        {{"--recovered-game-audio"},
         {SET(recovered_engine_audio, 1), SET(recovered_game_audio, 1), SET(audio_preview, 1)}},
        {{"--earned-select-traffic-only"}, {SET(earned_selection_traffic_only, 1), SET(earned_selection_enabled, 1)}},
        {{"--route-speed-reference", "70000"},
         {SET(route_probe_speed_reference, 70000), SET(route_probe_speed_steering, 1)}},
        {{"--source-column-work-report", "w.txt"}, {SET(traffic_preview, 1)}, nullptr,
         &app_options::source_column_work_report_path},
        {{"--drift-raw-input-replay", "d.txt"}, course + bundle{SET(challenge_drift_drive_preview, 1)}, s,
         &app_options::drift_raw_replay_path},
        {{"--drift-xbox-input-replay", "d.txt"},
         course + bundle{SET(challenge_drift_drive_preview, 1), SET(drift_xbox_replay, 1)}, s,
         &app_options::drift_raw_replay_path},
        {{"--jump-raw-input-replay", "j.txt"}, course + bundle{SET(jump_raw_input_replay, 1)}, s,
         &app_options::drift_raw_replay_path},
        {{"--turn-input-replay", "t.txt"},
         course + bundle{SET(challenge_live_submode, 4), SET(passenger_diagnostic, 1),
                         SET(challenge_turn_drive_preview, 1)},
         s, &app_options::turn_input_replay_path},
        {{"--bound-input-replay", "b.txt"},
         course + bundle{SET(challenge_live_submode, 5), SET(passenger_diagnostic, 1),
                         SET(challenge_bound_drive_preview, 1)},
         s, &app_options::turn_input_replay_path},
        {{"--ball-input-replay", "b.txt"}, course + bundle{SET(challenge_ball_drive_preview, 1)}, s,
         &app_options::ball_input_replay_path},
        {{"--flag-input-replay", "f.txt"}, course + bundle{SET(challenge_flag_drive_preview, 1)}, s,
         &app_options::flag_input_replay_path},
    });
}
#undef SET
