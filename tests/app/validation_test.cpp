/*
 * Runs whole command lines through the option parser and the ordered validation stages and
 * compares the first refusal with the exact sentence expected. One helper fixes the stage order,
 * and the stages share a single options object and environment, so a stage works on whatever
 * earlier ones left in the options. The first sentence ends the sequence, which lets a case tell
 * an earlier rule from a later one that might refuse the same words. Further tests pin the
 * numbering of the rule table and what the stages do besides giving a verdict: fields they change
 * and a line they print.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options/command_line.h"
#include "app/options/validation.h"
#include "tests/app/parse_words.h"

namespace {

// Parses the words and runs every stage in start-up order: pass 1 with its
// side effects, the replay rules, pass 2, the attract rules, pass 3 and the
// late rules. The first sentence, "" when every rule holds, or "parse: ..."
// when the command line itself is refused.
std::string validate(app_options *o, std::vector<std::string> args, app_validation_env env = {})
{
    // The words are this function's own copy, so they can be moved into the parser without
    // touching the caller's list.
    const std::string refused = parse_words(o, std::move(args));
    // A refused command line stops here, before any rule sees half-parsed options. The prefix
    // keeps a parser refusal from matching a rule's sentence in the tables below.
    if (!refused.empty())
        return "parse: " + refused;
    // From here on a null pointer means that every rule run so far holds, and a sentence means the
    // run is refused.
    const char *s = app_validate_pass1(o, &env);
    // The order of this list matters: the first refusal wins, so swapping two stages can change
    // which sentence a line with several faults gets. Once a sentence is set the loop runs out
    // without calling further stages, so their side effects on the options do not happen either.
    for (app_validation_stage stage : {VALIDATE_REPLAY_DRIFT, VALIDATE_REPLAY_COURSE, VALIDATE_REPLAY_BALL,
                                       VALIDATE_REPLAY_EARNED, VALIDATE_REPLAY_FLAG, VALIDATE_PASS2, VALIDATE_ATTRACT})
        if (!s)
            s = app_validate_stage(o, stage, &env);
    // Pass 3 has an entry point of its own, as pass 1 has, and is skipped after a refusal like the
    // stages in the loop.
    if (!s)
        s = app_validate_pass3(o, &env);
    // The late rules come last and so see the options as all the other stages left them.
    if (!s)
        s = app_validate_stage(o, VALIDATE_LATE, &env);
    // A null pointer must be turned into an empty string here, since a std::string cannot be built
    // from null.
    return s ? s : "";
}

// One command line with its expected outcome. The name goes into the failure message, as the loop
// over the table gives no other hint of which row failed.
struct rule_case {
    const char *name;
    std::vector<std::string> args;
    std::string sentence; // "" when the run passes
};

// Guards the table's layout: a rule's number is its index plus one, and the stages never go
// backwards from one rule to the next, so the rules of one stage lie together.
TEST(Validation, RulesAreNumberedInOrder)
{
    // Adding or removing a rule means changing this count as well. A mismatch ends the test before
    // the loop.
    ASSERT_EQ(app_validation_rule_count, 66u);
    for (unsigned i = 0; i < app_validation_rule_count; ++i) {
        // Numbers start at 1 and indexes at 0: the entry at index 15 is rule 16.
        EXPECT_EQ(app_validation_rules[i].number, i + 1);
        // The first rule has no predecessor, and with an unsigned index i - 1 would wrap around at
        // 0.
        if (i > 0) {
            // Equal stages are allowed, since several rules share one; only a step back to an
            // earlier stage fails.
            EXPECT_LE(app_validation_rules[i - 1].stage, app_validation_rules[i].stage) << "rule " << i + 1;
        }
    }
}

// Sentences are compared character by character, including those printed without a space before a
// number, such as "requires2003..2200", so a change of wording in a rule must be repeated here.
TEST(Validation, EachFamilyRefusesAndPasses)
{
    // Shared by the cases where a live drive or front end forces the 4K target without elapsed
    // time. Adding --native-elapsed-time, or for the drive a snapshot, makes the same words pass.
    const std::string native4k = "Native4K target requires live elapsed presentation, not snapshot-only mode.";
    // Many rows come in pairs on both sides of a limit: expiry results are refused at 200 and pass
    // at 201, restoration at 167 and 168, turn replays pass at 2400 ticks and fail at 2401, bound
    // replays at 2700 and 2701, and the earned drift check needs 3000, so 2999 fails. Other rows
    // pin precedence: in "unknown scene first" the first --drive is taken as the scene's name, and
    // that refusal comes before the missing elapsed time is noticed.
    const std::vector<rule_case> cases = {
        {"asset viewer", {}, ""},
        {"drive alone forces the target", {"--drive"}, native4k},
        {"drive with elapsed time", {"--drive", "--native-elapsed-time"}, ""},
        {"drive snapshot", {"--drive", "--snapshot", "x.bmp"}, ""},
        {"front end alone", {"--startup-interactive"}, native4k},
        {"front end elapsed", {"--startup-interactive", "--native-elapsed-time"}, ""},
        {"bounded drive is not forced", {"--drive", "--audio-preview", "--audio-smoke-frames", "10"}, ""},
        {"unknown scene first", {"--scene", "--drive", "--drive"}, "Unknown scene."},
        {"unknown scene before rule 2", {"--scene", "city3", "--source-frame-cpu"}, "Unknown scene."},
        {"cpu source frame", {"--source-frame-cpu", "--snapshot", "x.bmp"},
         "CPU source frame requires snapshot, source workload and owned taxi captures."},
        {"normal menu needs snapshot", {"--normal-menu-preview", "2"},
         "Normal menu preview requires standalone snapshot."},
        {"normal menu standalone", {"--normal-menu-preview", "2", "--snapshot", "m.bmp"}, ""},
        {"menu and loading preview", {"--normal-menu-preview", "2", "--loading-preview", "1", "--snapshot", "m.bmp"},
         "Normal menu preview requires standalone snapshot."},
        {"slide needs full cap", {"--normal-menu-preview", "0", "--normal-menu-slide-q12", "4096", "--normal-menu-cap",
                                  "30", "--snapshot", "m.bmp"},
         "Normal menu slide fixture requires preview and original full palette."},
        {"pacing probe", {"--pacing-frames", "120"}, "Pacing probe requires --drive and --snapshot."},
        {"pacing probe drive snapshot", {"--pacing-frames", "120", "--drive", "--snapshot", "p.bmp"}, ""},
        {"scripted steering", {"--steer", "left", "--drive", "--native-elapsed-time"},
         "Scripted steering requires --drive or --startup-gameplay-check and either --snapshot or bounded "
         "--audio-smoke-frames."},
        {"audio preview in snapshot", {"--audio-preview", "--drive", "--snapshot", "a.bmp"},
         "Audio preview requires an interactive native driving or startup window."},
        {"smoke frames without preview", {"--audio-smoke-frames", "5", "--drive", "--snapshot", "a.bmp"},
         "Audio smoke frames require native audio preview."},
        {"capture orbit", {"--capture-orbit", "10", "--drive"}, "Capture orbit requires --drive and --snapshot."},
        {"jump course on a city", {"--challenge-jump-drive-preview", "--scene", "city1", "--snapshot", "j.bmp"},
         "Jump driving preview requires its original course without another session owner."},
        {"jump course", {"--challenge-jump-drive-preview", "--snapshot", "j.bmp"}, ""},
        {"customer diagnostic", {"--passenger-diagnostic"}, "Customer diagnostic requires --drive."},
        {"expiry 200 with results",
         {"--drive", "--passenger-diagnostic", "--snapshot", "e.bmp", "--expiry-preview", "200", "--expiry-results",
          "10"},
         "Expiry results require completed timeout/fade fixture without restoration or standalone results preview."},
        {"expiry 201 with results",
         {"--drive", "--passenger-diagnostic", "--snapshot", "e.bmp", "--expiry-preview", "201", "--expiry-results",
          "10"},
         ""},
        {"restore after 167", {"--drive", "--passenger-diagnostic", "--snapshot", "e.bmp", "--expiry-preview", "167",
                               "--expiry-restore"},
         "Expiry restoration requires a completed expiry fixture."},
        {"restore after 168", {"--drive", "--passenger-diagnostic", "--snapshot", "e.bmp", "--expiry-preview", "168",
                               "--expiry-restore"},
         ""},
        {"turn 203 ticks", {"--turn-input-replay", "t.txt", "--snapshot", "t.bmp", "--ticks", "203"},
         "Course input replay requires bounded snapshot without placement/outcome fixtures."},
        {"turn 2400 ticks", {"--turn-input-replay", "t.txt", "--snapshot", "t.bmp", "--ticks", "2400"}, ""},
        {"turn 2401 ticks", {"--turn-input-replay", "t.txt", "--snapshot", "t.bmp", "--ticks", "2401"},
         "Course input replay requires bounded snapshot without placement/outcome fixtures."},
        {"bound 2700 ticks", {"--bound-input-replay", "b.txt", "--snapshot", "b.bmp", "--ticks", "2700"}, ""},
        {"bound 2701 ticks", {"--bound-input-replay", "b.txt", "--snapshot", "b.bmp", "--ticks", "2701"},
         "Course input replay requires bounded snapshot without placement/outcome fixtures."},
        {"drift 2002 ticks", {"--drift-raw-input-replay", "d.txt", "--snapshot", "d.bmp", "--ticks", "2002"},
         "Drift raw replay requires2003..2200 tick snapshot without fixtures."},
        {"drift 2200 ticks", {"--drift-raw-input-replay", "d.txt", "--snapshot", "d.bmp", "--ticks", "2200"}, ""},
        {"jump replay with outcome", {"--jump-raw-input-replay", "j.txt", "--snapshot", "j.bmp", "--ticks", "100",
                                      "--challenge-jump-retry-check"},
         "Jump raw replay requires bounded snapshot without scripted outcome fixtures."},
        {"earned drift 2999", {"--drift-raw-input-replay", "d.txt", "--drift-earned-capture-check", "--snapshot",
                               "d.bmp", "--ticks", "2999"},
         "Earned Drift registration check requires raw replay and3000+ticks."},
        {"earned drift 3000", {"--drift-raw-input-replay", "d.txt", "--drift-earned-capture-check", "--snapshot",
                               "d.bmp", "--ticks", "3000"},
         ""},
        {"earned flag alone", {"--flag-earned-capture-check"}, "Earned Flag check requires input replay."},
        {"flag replay with outcome", {"--flag-input-replay", "f.txt", "--snapshot", "f.bmp", "--challenge-flag-retry-check"},
         "Flag replay requires bounded snapshot without outcome fixtures."},
        {"window smoke 360", {"--native-4k-window-smoke"}, ""},
        {"window smoke other count", {"--native-4k-window-smoke", "--audio-smoke-frames", "361"},
         "Window smoke requires standalone360-frame drive without initial fullscreen or4Kquery checks."},
        {"blit check", {"--native-4k-blit-check"}, "Blit check requires native4K target."},
        {"blit check with target", {"--native-4k-blit-check", "--drive", "--native-elapsed-time"}, ""},
        {"presentation delay", {"--presentation-delay-ms", "5"}, "Presentation delay requires timestamped presentation."},
        {"attract on startup scene", {"--attract-ai", "--drive", "--native-elapsed-time", "--scene", "startup"},
         "Attract AI requires driving in city1 or city2."},
        {"attract session with traffic", {"--attract-session-check", "--native-elapsed-time", "--traffic-preview"},
         "Attract session check requires a standalone AI diagnostic."},
        {"attract session", {"--attract-session-check", "--native-elapsed-time"}, ""},
        {"profile 0 option 2", {"--profile-preview", "0", "--profile-option", "2", "--snapshot", "p.bmp"},
         "Profile preview requires standalone snapshot and valid option."},
        {"profile 1 option 2", {"--profile-preview", "1", "--profile-option", "2", "--snapshot", "p.bmp"}, ""},
        {"interactive profile in snapshot", {"--profile-interactive", "--snapshot", "p.bmp"},
         "Interactive profile requires standalone window."},
        {"interactive profile", {"--profile-interactive", "--profile-edit-column", "1"}, ""},
        {"name input check", {"--name-input-check", "--snapshot", "n.bmp", "--name-ring-preview", "1"},
         "Name input check requires standalone ring0 snapshot."},
        {"results ticks alone", {"--results-ticks", "4"}, "Results ticks require results preview."},
        {"results flow and ticks", {"--results-flow-preview", "3", "--results-ticks", "4", "--snapshot", "r.bmp"},
         "Results flow and ungated animation fixture cannot be combined."},
        {"results flow", {"--results-flow-preview", "3", "--snapshot", "r.bmp"}, ""},
        {"earned audio in a window", {"--startup-earned-audio-quit-check", "--native-elapsed-time"},
         "Earned audio capture requires an offscreen snapshot diagnostic."},
        {"performance trace", {"--performance-trace", "p.csv"}, "GPU performance trace requires live4K rendering check."},
        {"name flight without ring", {"--name-flight-preview", "3"}, "Name flight preview requires name ring selection."},
        {"name flow with flight", {"--name-ring-preview", "0", "--name-flow-preview", "3", "--name-flight-preview", "3",
                                   "--snapshot", "n.bmp"},
         "Name flow preview requires standalone ring selection without flight fixture."},
    };
    // Expectations rather than assertions are used in the loop, so one failing row does not hide
    // the rows after it.
    for (const rule_case &c : cases) {
        // Each row gets fresh options, because the stages write to them and a forced field could
        // otherwise leak into the next row.
        app_options o;
        // No environment is passed, so these rows run with a value-initialised one.
        EXPECT_EQ(validate(&o, c.args), c.sentence) << c.name;
    }
}

// The same command line is refused or accepted depending on the environment alone, which shows
// that the rule reads more than the parsed options.
TEST(Validation, AudioPreviewInSnapshotNeedsTheBoundPauseTrace)
{
    // A snapshot with audio preview is normally refused, as the table's "audio preview in
    // snapshot" row shows; the bound course words here make the exception possible.
    const std::vector<std::string> args = {"--audio-preview",         "--challenge-bound-drive-preview",
                                           "--recovered-game-audio",  "--audio-output-disabled",
                                           "--snapshot",              "b.bmp"};
    app_options o;
    // The braces set the environment's first field: 0 leaves the general refusal in force, 1 in
    // the next run lifts it.
    EXPECT_EQ(validate(&o, args, {0}), "Audio preview requires an interactive native driving or startup window.");
    EXPECT_EQ(validate(&o, args, {1}), "");
}

// Looks at the options and the standard output after a run, not just at the sentence, since some
// stages also fill in or clear fields.
TEST(Validation, SideEffectsBetweenTheStages)
{
    // One object serves all the runs below, so each check reads the state left by the run just
    // before it.
    app_options o;
    // The forced target.
    ASSERT_EQ(validate(&o, {"--drive", "--native-elapsed-time"}), "");
    // No word asks for the target; the live drive has it switched on during validation.
    EXPECT_EQ(o.native_4k_target, 1);
    ASSERT_EQ(validate(&o, {"--startup-input-check", "--snapshot", "s.bmp"}), "");
    // The field was 1 after the run above, so 0 also shows that the forced value does not carry
    // over.
    EXPECT_EQ(o.native_4k_target, 0);

    // An expiry results run drops the restore.
    ASSERT_EQ(validate(&o, {"--drive", "--passenger-diagnostic", "--snapshot", "e.bmp", "--expiry-preview", "201",
                            "--expiry-results", "10"}),
              "");
    EXPECT_EQ(o.expiry_restore, 0);

    // An interactive profile opens on profile 0.
    ASSERT_EQ(validate(&o, {"--profile-interactive"}), "");
    EXPECT_EQ(o.profile_preview, 0);

    // The update group line comes after rule 16 holds and before rule 17.
    testing::internal::CaptureStdout();
    // These words satisfy the update tick rule but name smoke frames without --audio-preview, so
    // the run is refused by a later rule. The line must therefore be printed between the two, not
    // at the end of a successful validation.
    const std::string sentence =
        validate(&o, {"--experimental-update-ticks", "3", "--native-elapsed-time", "--audio-output-disabled",
                      "--audio-smoke-frames", "4"});
    // The output is collected before the expectations, because a failure message printed during
    // the capture would end up in the captured text.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sentence, "Audio smoke frames require native audio preview.");
    EXPECT_EQ(out, "EXPERIMENTAL UPDATE GROUP: minimum3 source ticks; diagnostic policy, original workload cadence not "
                   "reproduced.\n");
    // Collecting the output ended the first capture, so a second one is needed for the refused
    // run.
    testing::internal::CaptureStdout();
    // Here the tick rule itself refuses, as elapsed time, disabled audio output and a frame bound
    // are absent, so the sequence ends before the line is printed.
    EXPECT_EQ(validate(&o, {"--experimental-update-ticks", "3"}),
              "Experimental update ticks require bounded native elapsed gameplay with disabled audio output, without "
              "a reference schedule.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
