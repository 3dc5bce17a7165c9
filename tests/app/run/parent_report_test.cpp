// The handheld-structured parent's closing report: each smoke's conditions
// with a planted wrong count that must end the run with its sentence, and
// the line printed when they hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/run/parent_report.h"

namespace {

// Facts every report accepts before its own are set: one owner of the
// clock and the audio, no reset, the exit done, the chosen city and driver.
app_parent_facts base(uint32_t report)
{
    // Value-initialisation zeroes every fact not named below, and the table leans on that: resets,
    // pauses, returns and the optional smoke flags start at 0, so a plant of 1 is a real change.
    app_parent_facts f{};
    f.report = report;
    // The plants lower this: the earned and results rows use 0 and the plain row uses 1, and each
    // must then be rejected.
    f.phase = 2;
    f.completion = APP_PARENT_COMPLETION_SITE;
    // The four audio counts start equal because the reports check them against each other. A plant
    // moves just one by a single step, such as callbacks to 699, which is enough to fail the run.
    f.audio_ticks = f.events = f.callbacks = f.acknowledged = 700;
    // The three counter values climb, 10 at entry, 200 at ready and 900 at the end. The plain
    // report needs the last to be past the ready value, since its row with counter set equal to
    // ready_counter is rejected.
    f.counter = 900;
    f.entry_counter = 10;
    f.ready_counter = 200;
    // Comfortably above the plain report's limit, whose edge the table pins from both sides: 99
    // commits fail and 100 pass.
    f.commits = 120;
    // city and chosen must agree for the plain report; its plant leaves city at 1 and sets chosen
    // to 0.
    f.city = 1;
    f.chosen = 1;
    f.roots = 13;
    // The reports want different counts for the same facts, so one shared set would fail some of
    // them before a plant was made. For example, restarts is 1 for earned, 2 for results and 3 for
    // reentry.
    switch (report) {
    case APP_PARENT_REPORT_EARNED:
        f.entries = 1;
        f.restarts = 1;
        f.fare_completed = 1;
        // The smallest value that still counts as time left; the row that sets it to 0 must be
        // rejected.
        f.main_clock = 1;
        break;
    case APP_PARENT_REPORT_RESULTS:
        f.entries = 2;
        f.returns = 1;
        f.restarts = 2;
        f.commit_accepted = 1;
        // Four children are right only without the credits smoke. With credits_smoke set the
        // report wants five, so 4 then fails and 5 passes.
        f.children = 4;
        // One skip matches name_fixture being 0. With the fixture set the expected count turns to
        // 0, and leaving this at 1 is rejected.
        f.name_skips = 1;
        break;
    case APP_PARENT_REPORT_REENTRY:
        f.entries = 3;
        f.returns = 2;
        f.restarts = 3;
        break;
    default:
        // Without this flag the plain report judges nothing: a row clears it together with phase
        // and commits and is still accepted. The other plain plants would therefore go unnoticed
        // if it were 0.
        f.parent_smoke = 1;
        f.entries = 1;
        f.restarts = 2;
        f.menu_frames = 40;
        f.retry_done = 1;
        break;
    }
    return f;
}

// Both results of one run, so a test can check the verdict and the printed text together. The
// sentence is a borrowed pointer, null when the facts were accepted, and is read after the stream
// has been closed.
struct printed {
    const char *sentence;
    std::string out;
};

// Runs the real report against a temporary stream and reads back what it wrote, so the tests see
// the exact bytes without touching standard output.
printed report(const app_parent_facts &f)
{
    std::FILE *out = std::tmpfile();
    // The report runs inside this initialiser. The text starts empty and is filled from the file
    // afterwards.
    printed p{app_parent_report(f, out), {}};
    // Writing leaves the position at the end, so reading from there would find nothing. C also
    // requires a repositioning or flush between writing and reading the same stream.
    std::rewind(out);
    char buffer[1024];
    size_t n = 0;
    // fread adds no terminator, so each block is appended by its length. A text of 1500 bytes
    // would come in as 1024, then 476, and the next read of 0 ends the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        p.out.append(buffer, n);
    std::fclose(out);
    return p;
}

// These sentences are compared by their full text, so a change of wording in the report has to be
// made here too.
constexpr const char *kEarned = "Current native earned pickup/delivery input coverage incomplete.";
// The results report has two sentences: this one for a rejected commit or a persistence request
// that does not match register_smoke, and kResults for its other conditions.
constexpr const char *kProfile = "Native profile result was rejected or persistence request incorrect.";
constexpr const char *kResults = "Native live results/reentry coverage incomplete.";
constexpr const char *kReentry = "Native Quit/reentry coverage or retained-owner invariant failed.";
constexpr const char *kParent = "Native menu parent smoke incomplete or clock/audio ownership duplicated.";

} // namespace

// Each row changes an accepted set of facts and names the sentence that must follow. Rows with a
// null sentence show the other side of a rule, where the changed facts are still right.
TEST(ParentReport, EachSmokesConditionsCatchAPlantedWrongCount)
{
    struct row {
        const char *name;
        uint32_t report;
        // Edits the facts in place. Most plants touch one field, so a rejection points to one
        // condition; those that set several build a matching combination or show that nothing is
        // judged.
        std::function<void(app_parent_facts &)> plant;
        const char *sentence; // null: still accepted
    };
    // A new condition in the report needs a row here, and its passing value in base() if that is
    // not zero.
    const row rows[] = {
        {"earned: no fare", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.fare_completed = 0; }, kEarned},
        {"earned: not driving", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.phase = 0; }, kEarned},
        {"earned: a second entry", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.entries = 2; }, kEarned},
        {"earned: a return", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.returns = 1; }, kEarned},
        {"earned: a Retry's restart", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.restarts = 2; }, kEarned},
        {"earned: a drive reset", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.legacy_resets = 1; }, kEarned},
        {"earned: a frame host reset", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.source_inits = 1; },
         kEarned},
        {"earned: with the route probe", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.route_probe = 1; },
         kEarned},
        {"earned: with the Retry smoke", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.retry_smoke = 1; },
         kEarned},
        {"earned: a fare exit byte", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.exit_bytes[1] = 2; },
         kEarned},
        {"earned: clock run out", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.main_clock = 0; }, kEarned},
        {"earned: an audio frame twice", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.audio_ticks += 1; },
         kEarned},
        {"earned: a callback short", APP_PARENT_REPORT_EARNED, [](app_parent_facts &f) { f.callbacks -= 1; }, kEarned},
        {"earned: an event unacknowledged", APP_PARENT_REPORT_EARNED,
         [](app_parent_facts &f) { f.acknowledged -= 1; }, kEarned},

        {"results: commit rejected", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.commit_accepted = 0; },
         kProfile},
        {"results: persisted unasked", APP_PARENT_REPORT_RESULTS,
         [](app_parent_facts &f) { f.persist_requested = 1; }, kProfile},
        {"results: not persisted when asked", APP_PARENT_REPORT_RESULTS,
         [](app_parent_facts &f) { f.register_smoke = 1; }, kProfile},
        {"results: persisted when asked", APP_PARENT_REPORT_RESULTS,
         [](app_parent_facts &f) { f.register_smoke = f.persist_requested = 1; }, nullptr},
        {"results: a child short", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.children = 3; }, kResults},
        {"results: credits' child missing", APP_PARENT_REPORT_RESULTS,
         [](app_parent_facts &f) { f.credits_smoke = 1; }, kResults},
        {"results: with the credits", APP_PARENT_REPORT_RESULTS,
         [](app_parent_facts &f) { f.credits_smoke = 1, f.children = 5; }, nullptr},
        {"results: name entry not skipped", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.name_skips = 0; },
         kResults},
        {"results: name skipped with its fixture", APP_PARENT_REPORT_RESULTS,
         [](app_parent_facts &f) { f.name_fixture = 1; }, kResults},
        {"results: name entered with its fixture", APP_PARENT_REPORT_RESULTS,
         [](app_parent_facts &f) { f.name_fixture = 1, f.name_skips = 0; }, nullptr},
        {"results: still at the menu", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.phase = 0; }, kResults},
        {"results: one entry", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.entries = 1; }, kResults},
        {"results: a third entry", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.entries = 3; }, kResults},
        {"results: restart state 3", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.restarts = 3; },
         kResults},
        {"results: a pause left", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.paused = 1; }, kResults},
        {"results: exit not done", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.completion = 0; },
         kResults},
        {"results: a drive reset", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.legacy_resets = 1; },
         kResults},
        {"results: an event twice", APP_PARENT_REPORT_RESULTS, [](app_parent_facts &f) { f.events += 1; }, kResults},

        {"reentry: two entries", APP_PARENT_REPORT_REENTRY, [](app_parent_facts &f) { f.entries = 2; }, kReentry},
        {"reentry: one return", APP_PARENT_REPORT_REENTRY, [](app_parent_facts &f) { f.returns = 1; }, kReentry},
        {"reentry: credits unasked", APP_PARENT_REPORT_REENTRY, [](app_parent_facts &f) { f.credits_runs = 1; },
         kReentry},
        {"reentry: credits asked, none run", APP_PARENT_REPORT_REENTRY,
         [](app_parent_facts &f) { f.credits_smoke = 1; }, kReentry},
        {"reentry: credits asked and run", APP_PARENT_REPORT_REENTRY,
         [](app_parent_facts &f) { f.credits_smoke = 1, f.credits_runs = 2; }, nullptr},
        {"reentry: restart state 2", APP_PARENT_REPORT_REENTRY, [](app_parent_facts &f) { f.restarts = 2; },
         kReentry},
        {"reentry: a pause left", APP_PARENT_REPORT_REENTRY, [](app_parent_facts &f) { f.paused = 1; }, kReentry},
        {"reentry: a frame host reset", APP_PARENT_REPORT_REENTRY, [](app_parent_facts &f) { f.source_inits = 1; },
         kReentry},
        {"reentry: an audio frame short", APP_PARENT_REPORT_REENTRY,
         [](app_parent_facts &f) { f.audio_ticks -= 1; }, kReentry},

        {"parent: not driving", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.phase = 1; }, kParent},
        {"parent: two entries", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.entries = 2; }, kParent},
        {"parent: no menu frame", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.menu_frames = 0; }, kParent},
        {"parent: a drive reset", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.legacy_resets = 1; }, kParent},
        {"parent: Retry not done", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.retry_done = 0; }, kParent},
        {"parent: restart state 1", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.restarts = 1; }, kParent},
        {"parent: 99 commits", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.commits = 99; }, kParent},
        {"parent: 100 commits", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.commits = 100; }, nullptr},
        {"parent: another city", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.chosen = 0; }, kParent},
        {"parent: counter at the ready", APP_PARENT_REPORT_PLAIN,
         [](app_parent_facts &f) { f.counter = f.ready_counter; }, kParent},
        {"parent: a callback twice", APP_PARENT_REPORT_PLAIN, [](app_parent_facts &f) { f.callbacks += 1; }, kParent},
        {"parent: without the smoke nothing is judged", APP_PARENT_REPORT_PLAIN,
         [](app_parent_facts &f) { f.parent_smoke = 0, f.phase = 0, f.commits = 0; }, nullptr},
        {"a smoke cut short is not judged", APP_PARENT_REPORT_REENTRY,
         [](app_parent_facts &f) { f.partial = 1, f.entries = 2; }, nullptr},
    };
    for (const row &r : rows) {
        // Fresh facts for each row keep one plant from leaking into the next.
        app_parent_facts f = base(r.report);
        // Proves the starting facts pass, so a later rejection can only come from the plant. Being
        // an ASSERT, a failure here ends the whole test and the remaining rows do not run.
        ASSERT_EQ(report(f).sentence, nullptr) << r.name << ": the facts before the plant";
        r.plant(f);
        const printed p = report(f);
        // An accepted row must also print its line, even when the report judged nothing, as with a
        // partial run.
        if (!r.sentence) {
            EXPECT_EQ(p.sentence, nullptr) << r.name;
            EXPECT_FALSE(p.out.empty()) << r.name;
            continue;
        }
        // Separates a plant that went unnoticed from one that was caught with the wrong sentence,
        // which the next check reports.
        ASSERT_NE(p.sentence, nullptr) << r.name;
        EXPECT_STREQ(p.sentence, r.sentence) << r.name;
        EXPECT_TRUE(p.out.empty()) << r.name << ": nothing printed for a failed report";
    }
}

// Compares whole lines, so a changed label, field order or closing phrase fails here. Fields that
// base() leaves at zero appear as 0.
TEST(ParentReport, EachSmokePrintsItsOwnLine)
{
    app_parent_facts earned = base(APP_PARENT_REPORT_EARNED);
    earned.dollars = 12;
    // A single digit on purpose: 12 dollars and 5 cents must print as cash12.05, which catches a
    // missing leading zero.
    earned.cents = 5;
    earned.initial_clock = 5400;
    earned.main_clock = 4321;
    earned.selected = 7;
    // A negative value checks that the field is printed as signed. Labels and values are joined
    // without a separator, so it reads destination-1.
    earned.destination = -1;
    // completed0 stands here although base() sets fare_completed to 1, so that number is taken
    // from some other fact.
    EXPECT_EQ(report(earned).out,
              "NATIVE EARNED REPORT: entries1 roots13 samples0 readonly0 pickup0 trip0 completed0 cash12.05 "
              "initialclock5400 remaining4321 selected7 destination-1 route0 points0 counter900 audio700 commits120 "
              "sourceinits0 legacyresets0; normal sampled XInput, actual native settlement, original clock "
              "unchanged.\n");
    app_parent_facts results = base(APP_PARENT_REPORT_RESULTS);
    results.credits_smoke = 1;
    // Has to rise from 4 along with credits_smoke, or the report would be rejected and print
    // nothing. It appears as children5/5.
    results.children = 5;
    results.credits_runs = 1;
    EXPECT_EQ(report(results).out,
              "NATIVE RESULTS REPORT: entries2 returns1 children5/5 nameskips1 credits1 resources0 roots13 "
              "counter900 events700 audio700 commits120 originalclock0 natural0 legacyresets0 sourceinits0; real "
              "child completions, existing native UI/backend adaptation.\n");
    app_parent_facts reentry = base(APP_PARENT_REPORT_REENTRY);
    // Distinct values for stops and resumed show each one landing under its own label.
    reentry.stops = 6;
    reentry.resumed = 1;
    EXPECT_EQ(report(reentry).out,
              "NATIVE REENTRY REPORT: entries3 returns2 credits0 resources0 roots13 city1 driver0 counter900 "
              "events700 audio700 commits120 stops6 resumed1 legacyresets0 sourceinits0; original child contracts, "
              "native UI/renderer adaptation retained.\n");
    // The plain facts need no additions. The three counters share one label in the order entry,
    // ready, final: counter10/200/900.
    EXPECT_EQ(report(base(APP_PARENT_REPORT_PLAIN)).out,
              "NATIVE PARENT REPORT: entries1 menu40 city1 driver0 counter10/200/900 events700 audio700 commits120 "
              "roots13 resumed0 legacyresets0 sourceinits0; native UI pacing/backend adaptation, full original "
              "menus/camera unqualified.\n");
}
