// The city and driver input checks over their flows (no screen: the uploads
// only record their caps), their tables' failure sentences and the key
// scripts they are written in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/fixtures/choice_checks.h"
#include "app/fixtures/choice_script.h"
#include "frontend/save/score_file.h"
#include "tests/support/fixture.h"

namespace
{

std::string said(const char *s) { return s ? s : "(none)"; }

taxi_save_block defaults()
{
    taxi_score_ranking rows{};
    taxi_save_block block{};
    EXPECT_EQ(taxi_score_file_load(fixture_asset_path("results/default-scores.qvs").c_str(), &rows), 0);
    EXPECT_EQ(taxi_save_block_defaults(&block, &rows, &rows), 0);
    return block;
}

app_choice_check check_of(uint8_t kind, taxi_save_block *block)
{
    app_choice_check c{};
    c.kind = kind;
    c.block = block;
    return c;
}

} // namespace

TEST(ChoiceScript, WordsAndRefusals)
{
    struct script_case {
        const char *script;
        std::vector<app_script_word> words; // before the end or the refusal
        int last;                           // 0 the end, -1 refused
    };
    const std::vector<script_case> cases = {
        {"A - R101 LR -2", {{1, 1}, {0, 1}, {16, 101}, {48, 1}, {0, 2}}, 0},
        {"  UD3  B ", {{192, 3}, {2, 1}}, 0},
        {"S -40 E2 SA", {{8, 1}, {0, 40}, {4, 2}, {9, 1}}, 0},
        {"", {}, 0},
        {"A x", {{1, 1}}, -1}, // not a key
        {"12", {}, -1},        // a count without keys
        {"A2B", {}, -1},       // keys after the count
        {"R1234567", {}, -1},  // at most six digits
    };
    for (const script_case &c : cases) {
        const char *p = c.script;
        app_script_word w{};
        for (const app_script_word &want : c.words) {
            ASSERT_EQ(app_script_next(&p, &w), 1) << c.script;
            EXPECT_EQ(w.mask, want.mask) << c.script;
            EXPECT_EQ(w.ticks, want.ticks) << c.script;
        }
        EXPECT_EQ(app_script_next(&p, &w), c.last) << c.script;
    }
}

// Both checks pass over their flows; the city's leaves the save block as it
// found it, whatever the flow wrote into the city byte and the passes into
// the lock (locked before, unlocked by the second pass).
TEST(ChoiceChecks, PassAndRestoreTheSaveBytes)
{
    taxi_save_block block = defaults();
    ASSERT_EQ(block.settings.second_city, 0);
    const taxi_save_block before = block;
    app_choice_check city = check_of(TAXI_CHOICE_CITY, &block);
    EXPECT_EQ(said(app_city_input_check(&city)), "(none)");
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
    EXPECT_EQ(city.shown, 0);
    EXPECT_EQ(city.uploaded_cap, 31);

    app_choice_check driver = check_of(TAXI_CHOICE_DRIVER, nullptr);
    EXPECT_EQ(said(app_driver_input_check(&driver)), "(none)");
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(driver.uploaded_cap, 31);
}

// Each row catches a screen that does not do what it says: the row run with
// other keys ends the check with the row's sentence.
TEST(ChoiceChecks, EachRowFailsWithItsSentence)
{
    struct broken {
        const app_choice_row *rows;
        size_t count;
        size_t row;
        const char *keys;
        const char *sentence;
    };
    const std::vector<broken> cases = {
        {app_driver_rows, app_driver_row_count, 0, "-10", "Driver entry/scroll fixture failed."},
        {app_driver_rows, app_driver_row_count, 1, "R101 -2 R", "Driver held-right fresh-bank fixture failed."},
        {app_driver_rows, app_driver_row_count, 2, "-2 L", "Driver held-right fresh-bank fixture failed."},
        {app_driver_rows, app_driver_row_count, 4, "-2 L -2", "Driver upper-bound fixture failed."},
        {app_driver_rows, app_driver_row_count, 5, "R -2", "Driver simultaneous-left priority fixture failed."},
        {app_driver_rows, app_driver_row_count, 6, "A -10", "Driver confirm fade fixture failed."},
        {app_driver_rows, app_driver_row_count, 7, "-50 A -40", "Driver back fade fixture failed."},
        {app_driver_rows, app_driver_row_count, 8, "-50 R -2", "Driver reentry fixture failed."},
        {app_city_locked_rows, app_city_locked_row_count, 1, "R10", "City held navigation/scroll fixture failed."},
        {app_city_locked_rows, app_city_locked_row_count, 2, "L -20 A -", "Locked city confirm fixture failed."},
        {app_city_locked_rows, app_city_locked_row_count, 3, "B -10", "City back fade fixture failed."},
        {app_city_unlocked_rows, app_city_unlocked_row_count, 1, "R101 L -20",
         "City held navigation/scroll fixture failed."},
        {app_city_unlocked_rows, app_city_unlocked_row_count, 3, "-10", "City confirm fade fixture failed."},
        {app_city_reentry_rows, app_city_reentry_row_count, 0, "-50 R -20", "City reentry fixture failed."},
    };
    for (const broken &b : cases) {
        std::vector<app_choice_row> rows(b.rows, b.rows + b.count);
        rows[b.row].keys = b.keys;
        taxi_save_block block = defaults();
        const bool city = b.rows != app_driver_rows;
        app_choice_check c = check_of(city ? TAXI_CHOICE_CITY : TAXI_CHOICE_DRIVER, &block);
        if (!city) {
            // The driver's table starts after the entry.
            const app_choice_row entry = {APP_CHOICE_ENTRY, "", nullptr, nullptr};
            rows.insert(rows.begin(), entry);
        }
        EXPECT_EQ(said(app_choice_rows_run(&c, rows.data(), rows.size())), b.sentence) << b.keys;
    }
    // An upload that fails ends the check with its own sentence.
    app_choice_check c = check_of(TAXI_CHOICE_DRIVER, nullptr);
    c.upload = [](void *, const taxi_choice_view *view) -> const char * {
        return view->cap > 20 ? "Driver native background composition failed." : nullptr;
    };
    EXPECT_EQ(said(app_driver_input_check(&c)), "Driver native background composition failed.");
}
