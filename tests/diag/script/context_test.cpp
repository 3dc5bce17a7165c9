/*
 * Tests the steering arithmetic of the pickup navigator and the recording of a run's context as
 * rows of integers. A capture is armed with 625 initial values, takes menu rows of 8 values or
 * input rows of 120, and is then finished and written as JSON. Given a contract, a text form of
 * the expected values, the same calls also compare what arrives and stop at the first difference.
 * The scripted fare test joins the parts: it records a driven fare, turns the capture into a
 * contract and drives the fare again under it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diag/script/context.h"
#include "diag/script/navigator.h"
#include "host/clock/host_time.h"
#include "host/input/input.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/fixture.h"

namespace {

// Captures and contracts are some 20 MB each: on the heap, zeroed.
template <typename T> std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    // This overwrites the object after its construction, so T has to be plain data.
    std::memset(static_cast<void *>(p.get()), 0, sizeof *p);
    return p;
}

std::string contract_text(const std::vector<int64_t> &initial, const std::vector<std::vector<int64_t>> &rows)
{
    std::string t = "QVX1\n";
    for (int64_t v : initial)
        t.append(std::to_string(v)).push_back(' ');
    t += '\n';
    t += std::to_string(rows.size());
    t += '\n';
    for (const auto &r : rows) {
        t += std::to_string(r.size());
        for (int64_t v : r)
            t.append(1, ' ').append(std::to_string(v));
        t.push_back('\n');
    }
    return t;
}

// The contract a capture's rows make.
std::string contract_of(const taxi_context_capture &c)
{
    std::vector<std::vector<int64_t>> rows;
    // Takes rows_done rows and no more, so a row that was opened but not completed stays out of
    // the contract.
    for (uint32_t r = 0; r < c.rows_done; ++r)
        rows.emplace_back(c.rows[r].values, c.rows[r].values + c.rows[r].count);
    return contract_text(std::vector<int64_t>(c.initial, c.initial + TAXI_CONTEXT_INITIAL), rows);
}

std::vector<int64_t> menu_row(int64_t counter)
{
    // Eight values led by site 1, the mark of a menu row. The tests below lean on two others: 77
    // is searched for in the JSON, and index 5, which holds 8, is the field made to differ.
    return {1, counter, 0, 0, 77, 0x0008, 0, 0};
}

std::string read_text(const std::string &path)
{
    const std::vector<uint8_t> b = fixture_read(path);
    return std::string(b.begin(), b.end());
}

// A whole fare on city1 driven by the pickup navigator, with one input row
// per tick: the prefix, the key model before the tick and after it. The
// initial values come from the session as it starts. Answers the capture's
// result (0, or -1 with the sentence).
int recorded_fare(taxi_context_capture *capture, const taxi_context_contract *expected, std::FILE *err,
                  const char **failure)
{
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    EXPECT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0) << s->failure;
    // live_host_time is shared by the runs in this process, and its counter goes into the rows.
    // Without the reset a second run would start from the counter left by the first and could not
    // match it.
    taxi_host_time_reset(&live_host_time);
    const taxi_context_run run{capture, expected, err};
    // Slots not set below stay 0. With 13 prefix values and 512 settings, the ranking starts at
    // index 525.
    std::vector<int64_t> initial(TAXI_CONTEXT_INITIAL, 0);
    initial[0] = live_host_time.frame_counter;
    initial[7] = s->passenger_scene.random;
    for (uint32_t i = 0; i < TAXI_CONTEXT_SCORES; ++i)
        initial[TAXI_CONTEXT_INITIAL_PREFIX + TAXI_CONTEXT_SETTINGS + i] = s->passenger_scene.session.ranking[i];
    // Arming comes before the first tick. With a contract it already compares the initial values,
    // so a run that starts differently ends here.
    if (taxi_context_arm(&run, initial.data(), failure) != 0)
        return -1;
    taxi_navigator_options o{};
    o.delivery_smoke = 1;
    taxi_navigator n;
    taxi_navigator_init(&n, &o);
    const taxi_xbox_pad pad{0, 0x3FF, 0, 0, 0, 0, 0};
    // The bound ends the loop if no delivery happens; otherwise the delivery breaks out of it.
    for (uint32_t tick = 0; tick < 4000; ++tick) {
        // The navigator looks at the session as the last tick left it, and the script taken from
        // it steers the tick below, so this step has to come first.
        if (taxi_pickup_navigator_step(&n, s.get(), failure) != 0)
            return -1;
        const taxi_drive_tick_script script = taxi_navigator_script(&n, 0);
        // Fourteen values led by site 2. Index 10 is the steering, which a later test alters;
        // index 11 drops from 255 to 0 while the route probe brakes. Two key states of 53 values
        // then bring the row to 120.
        const int64_t prefix[TAXI_CONTEXT_INPUT_PREFIX] = {
            2, live_host_time.frame_counter, 1, 0, 0, s->passenger_scene.random, 0, 0x3FF,
            pad.connected, pad.keys, script.steer, script.route_probe_brake ? 0 : 255, script.route_probe_brake, 0};
        // Records driving_buttons before the tick can change it; the close after the tick adds the
        // state the tick left. Moving either call across the tick would lose the before and after
        // pair.
        if (taxi_context_input_open(&run, prefix, &driving_buttons, failure) != 0)
            return -1;
        taxi_drive_tick_state state{};
        EXPECT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << s->failure;
        // The test advances the clock itself, one per tick, so index 1 rises by one from row to
        // row.
        live_host_time.frame_counter += 1;
        if (taxi_context_input_close(&run, &driving_buttons, failure) != 0)
            return -1;
        // Leaves after the row is closed, so the delivering tick is part of the capture and no row
        // is open at the finish.
        if (state.passenger.delivered)
            break;
    }
    // With a contract, finishing also requires its rows to be used up, so a run that ends early
    // fails here.
    return taxi_context_finish(&run, failure);
}

} // namespace

TEST(Navigator, HeadingErrorDeadBandAndAnalogCommand)
{
    // The dead band includes its edge: 32 gives 0 and 33 gives -1. The command has the opposite
    // sign to the error.
    const struct {
        int32_t error, steer;
    } steers[] = {{32, 0}, {-32, 0}, {33, -1}, {-33, 1}, {0, 0}, {2047, -1}, {-2048, 1}};
    for (const auto &c : steers)
        EXPECT_EQ(taxi_navigator_steer(c.error), c.steer) << c.error;
    // The error is reduced to 12 signed bits.
    EXPECT_EQ(taxi_navigator_error(10, 4090), 16);
    // 4090 minus 10 is 4080, and taking off a full turn of 4096 leaves -16, the shorter way round.
    EXPECT_EQ(taxi_navigator_error(4090, 10), -16);
    // Twelve signed bits reach from -2048 to 2047, so half a turn has no positive form.
    EXPECT_EQ(taxi_navigator_error(2048, 0), -2048);
    EXPECT_EQ(taxi_navigator_error(2047, 0), 2047);
    // The rows fit a magnitude of three eighths of the error, capped at 192, scaled by speed over
    // 60,000 and raised to at least 8 outside the dead band. For 256 at 30,000 that is 96 halved
    // to 48. The sign follows the error, unlike the steer command above.
    const struct {
        int32_t error, speed, analog;
    } analogs[] = {
        {40, 30000, 8},     // 15 x 30,000 / 60,000 = 7, raised to 8
        {-40, 30000, -8},
        {512, 60000, 192},  // the full magnitude at full speed
        {2047, 90000, 192}, // magnitude and speed both capped
        {256, 60000, 96},
        {256, 30000, 48},
        {32, 60000, 0},
        {100, -5, 8},       // a negative speed counts as 0
    };
    for (const auto &c : analogs)
        EXPECT_EQ(taxi_navigator_analog(c.error, c.speed), c.analog) << c.error << " " << c.speed;
}

TEST(Navigator, HeadingSearchFindsTheFirstMaximumOfTheTables)
{
    // Fine tables of a 4,096-step turn (sine then cosine), fine enough that
    // only the exact direction wins.
    std::vector<int32_t> trig(8192);
    // The scale of 2^24 keeps neighbouring headings apart. One step away from its peak the cosine
    // drops by about 0.0000012, some 20 units here; at a scale of 2^14 that drop would round away.
    for (int i = 0; i < 4096; ++i) {
        trig[size_t(i)] = int32_t(std::lround(std::sin(i * 2 * std::numbers::pi / 4096) * (1 << 24)));
        trig[size_t(4096 + i)] = int32_t(std::lround(std::cos(i * 2 * std::numbers::pi / 4096) * (1 << 24)));
    }
    // Heading h points along (-sin h, cos h) in x and z: 0 is +z, 1024 is -x and 2048 is -z. The
    // last row checks a direction between two axes.
    const struct {
        double dx, dz;
        int32_t heading;
    } cases[] = {{0, 1000, 0}, {-1000, 0, 1024}, {0, -1000, 2048}, {1000, 0, 3072}, {-1000, 1000, 512}};
    for (const auto &c : cases)
        EXPECT_EQ(taxi_navigator_heading(trig.data(), c.dx, c.dz), c.heading) << c.dx << "," << c.dz;
    // With a flat table every heading ties: the first wins.
    std::vector<int32_t> flat(8192, 0);
    // An upward search that let an equal score replace the best so far would end on a later
    // heading.
    EXPECT_EQ(taxi_navigator_heading(flat.data(), 5, 5), 0);
}

TEST(ContextContract, ReaderRefusesEveryBrokenPart)
{
    const std::vector<int64_t> initial(TAXI_CONTEXT_INITIAL, 3);
    std::vector<int64_t> input(TAXI_CONTEXT_INPUT_VALUES, 0);
    input[0] = 2;
    auto contract = zeroed<taxi_context_contract>();
    const char *failure = nullptr;
    // Most of the broken texts below are cut from this one. Its initial values are single digits,
    // so substr(4) starts after the version, substr(6) after the first value and substr(8) after
    // the second.
    const std::string good = contract_text(initial, {menu_row(1), input});
    ASSERT_EQ(taxi_context_contract_read(good.data(), good.size(), contract.get(), &failure), 0) << failure;
    EXPECT_EQ(contract->row_count, 2u);
    EXPECT_EQ(contract->rows[1].count, 120u);

    // 64 is neither of the two row lengths in use, 8 and 120.
    std::vector<int64_t> wide = input;
    wide.resize(64);
    std::vector<int64_t> input_as_menu = input;
    input_as_menu[0] = 1;
    // These rows are valid by themselves, so the count alone must cause the refusal.
    std::vector<std::vector<int64_t>> too_many(20001, menu_row(0));
    // 9223372036854775808 is one above the largest signed 64-bit value. Cutting four characters
    // off the end takes away the last two values, so the final row comes up short.
    const struct {
        const char *name;
        std::string text;
        const char *sentence;
    } cases[] = {
        {"version", "QVX2" + good.substr(4), "Context contract version mismatch."},
        {"long version", "QVX1QVX1" + good.substr(4), "Context contract version mismatch."},
        {"no rows", contract_text(initial, {}), "Context contract row count invalid."},
        {"20,001 rows", contract_text(initial, too_many), "Context contract row count invalid."},
        {"row of 64", contract_text(initial, {wide}), "Context contract row size invalid."},
        {"input row with site 1", contract_text(initial, {input_as_menu}), "Context contract row site invalid."},
        {"menu row with site 2", contract_text(initial, {{2, 0, 0, 0, 0, 0, 0, 0}}), "Context contract row site invalid."},
        {"trailing token", good + "0\n", "Context contract trailing data or read failure."},
        {"truncated", good.substr(0, good.size() - 4), "Context contract truncated."},
        {"letters", "QVX1 12a" + good.substr(6), "Context contract invalid integer."},
        {"overflow", "QVX1 9223372036854775808" + good.substr(6), "Context contract invalid integer."},
        {"32 characters", "QVX1 00000000000000000000000000000003" + good.substr(6),
         "Context contract invalid integer."},
    };
    for (const auto &c : cases) {
        // Reset so that a sentence from the case before cannot satisfy this one.
        failure = nullptr;
        EXPECT_EQ(taxi_context_contract_read(c.text.data(), c.text.size(), contract.get(), &failure), -1) << c.name;
        EXPECT_STREQ(failure, c.sentence) << c.name;
    }
    // The limits themselves are accepted: 31 characters and the smallest value.
    const std::string edge = "QVX1 0000000000000000000000000000003 -9223372036854775808" + good.substr(8);
    EXPECT_EQ(taxi_context_contract_read(edge.data(), edge.size(), contract.get(), &failure), 0) << failure;
    // The digits refused as an overflow above are accepted with a minus sign, since the range
    // reaches one further below zero.
    EXPECT_EQ(contract->initial[1], INT64_MIN);
}

TEST(ContextContract, ComparisonNamesTheFirstDifference)
{
    auto capture = zeroed<taxi_context_capture>();
    auto contract = zeroed<taxi_context_contract>();
    const std::string text = contract_text(std::vector<int64_t>(TAXI_CONTEXT_INITIAL, 0), {menu_row(5)});
    const char *failure = nullptr;
    ASSERT_EQ(taxi_context_contract_read(text.data(), text.size(), contract.get(), &failure), 0);
    std::FILE *err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const taxi_context_run run{capture.get(), contract.get(), err};
    std::vector<int64_t> initial(TAXI_CONTEXT_INITIAL, 0);
    initial[600] = 1;
    // A refused arm leaves the capture unarmed, which is why the corrected values are still
    // accepted below.
    EXPECT_EQ(taxi_context_arm(&run, initial.data(), &failure), -1);
    EXPECT_STREQ(failure, "Context contract initial state mismatch.");
    initial[600] = 0;
    ASSERT_EQ(taxi_context_arm(&run, initial.data(), &failure), 0);
    EXPECT_EQ(taxi_context_arm(&run, initial.data(), &failure), -1);
    EXPECT_STREQ(failure, "Duplicate native initial context.");

    std::vector<int64_t> row = menu_row(5);
    row[5] = 0x0009;
    EXPECT_EQ(taxi_context_menu_row(&run, row.data(), &failure), -1);
    EXPECT_STREQ(failure, "Context contract state or input mismatch.");
    // An input row where the contract holds a menu row differs in size.
    const int64_t prefix[TAXI_CONTEXT_INPUT_PREFIX] = {2};
    taxi_input_state keys{};
    // Refused for its shape, 120 values against the contract's 8, so no field is reported as
    // differing.
    EXPECT_EQ(taxi_context_input_open(&run, prefix, &keys, &failure), -1);
    EXPECT_STREQ(failure, "Context contract boundary differs.");
    // Clears the mark of the row that was opened, so that the calls below are judged on the
    // contract alone.
    capture->row_open = 0;
    // The one contract row has not been matched yet, so the run cannot be finished.
    EXPECT_EQ(taxi_context_finish(&run, &failure), -1);
    EXPECT_STREQ(failure, "Context contract incomplete consumption.");
    // The earlier mismatch did not use up the contract row, so the right values can still take it.
    ASSERT_EQ(taxi_context_menu_row(&run, menu_row(5).data(), &failure), 0);
    EXPECT_EQ(taxi_context_menu_row(&run, menu_row(5).data(), &failure), -1);
    EXPECT_STREQ(failure, "Context contract exhausted.");
    // The refused extra row does no harm: the contract is used up and the finish goes through.
    EXPECT_EQ(taxi_context_finish(&run, &failure), 0);
    EXPECT_EQ(capture->finalized, 1u);

    // Moving from writing to reading on one stream needs a repositioning in between.
    std::rewind(err);
    char report[512] = {};
    EXPECT_GT(std::fread(report, 1, sizeof report - 1, err), 0u);
    std::fclose(err);
    // Two lines for the two value mismatches; the duplicate, boundary and exhausted refusals print
    // nothing.
    EXPECT_STREQ(report, "Initial context divergence field 600.\n"
                         "Context divergence row 0 field 5 expected 8 actual 9.\n");
}

TEST(ContextContract, RowCapacityAndWriterBoundaries)
{
    taxi_context_row row{};
    row.count = 100;
    taxi_input_state keys{};
    const char *failure = nullptr;
    EXPECT_EQ(taxi_context_input_state(&row, &keys, &failure), -1); // 100 + 53 > 128
    EXPECT_STREQ(failure, "Context row capacity exceeded.");
    // The row is filled to its limit before the refusal: 28 of the 53 values go in, and count ends
    // at 128, not 100.
    EXPECT_EQ(row.count, 128u);

    const std::string dir = fixture_temp_dir();
    auto capture = zeroed<taxi_context_capture>();
    std::FILE *err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // Not armed: the writer refuses, once.
    EXPECT_EQ(taxi_context_write(capture.get(), (dir + "/a.json").c_str(), err, nullptr), -1);
    // The second attempt is refused in silence: the report read below holds the first sentence
    // just once.
    EXPECT_EQ(taxi_context_write(capture.get(), (dir + "/a.json").c_str(), err, nullptr), -1);
    const taxi_context_run run{capture.get(), nullptr, nullptr};
    ASSERT_EQ(taxi_context_arm(&run, std::vector<int64_t>(TAXI_CONTEXT_INITIAL, 4).data(), &failure), 0);
    ASSERT_EQ(taxi_context_menu_row(&run, menu_row(1).data(), &failure), 0);
    // The earlier attempt left this mark set, and the writer would stop at it before trying the
    // file.
    capture->write_attempted = 0;
    fixture_write(dir + "/b.json", {'x'});
    EXPECT_EQ(taxi_context_write(capture.get(), (dir + "/b.json").c_str(), err, nullptr), -1);
    // The file that was already there is neither replaced nor emptied.
    EXPECT_EQ(read_text(dir + "/b.json"), "x");
    // A run cut short by a fatal error (not finalized, no row open) still
    // writes its capture, marked unfinished.
    capture->write_attempted = 0;
    ASSERT_EQ(taxi_context_write(capture.get(), (dir + "/c.json").c_str(), err, nullptr), 0);
    EXPECT_EQ(capture->written, 1u);
    std::rewind(err);
    char report[256] = {};
    EXPECT_GT(std::fread(report, 1, sizeof report - 1, err), 0u);
    std::fclose(err);
    EXPECT_STREQ(report, "Context capture has incomplete boundary.Context capture exclusive open failed.");

    const std::string json = read_text(dir + "/c.json");
    EXPECT_EQ(json.substr(0, 46), "{\"version\":1,\"capture_finalized\":false,\"initia");
    EXPECT_EQ(json.substr(json.size() - 33), "4,4],\"rows\":[[1,1,0,0,77,8,0,0]]}");
    auto back = zeroed<taxi_context_capture>();
    ASSERT_EQ(taxi_context_capture_read(json.data(), json.size(), back.get()), 0);
    EXPECT_EQ(back->finalized, 0u);
    EXPECT_EQ(back->initial_count, 625u);
    EXPECT_EQ(back->rows_done, 1u);
    EXPECT_EQ(back->rows[0].values[5], 8);
    // Damaged copies are refused.
    std::string letter = json;
    // The initial values are all 4, so 77 is first found in the row, where it becomes 7x.
    letter[letter.find("77") + 1] = 'x';
    // A missing last brace, an extra byte at the end, a missing first brace and a letter inside a
    // number. Even a trailing space is refused.
    for (const std::string &bad : {json.substr(0, json.size() - 1), json + " ", json.substr(1), letter})
        EXPECT_EQ(taxi_context_capture_read(bad.data(), bad.size(), back.get()), -1) << bad.substr(bad.size() - 20);
}

// The same navigated fare twice gives the same context rows; the first
// run's capture, written and read back as a contract, checks the second;
// one changed value stops the second at that value.
TEST(ContextContract, ScriptedFareRecordedOnceCheckedTwice)
{
    const std::string dir = fixture_temp_dir();
    auto first = zeroed<taxi_context_capture>();
    const char *failure = nullptr;
    ASSERT_EQ(recorded_fare(first.get(), nullptr, nullptr, &failure), 0) << failure;
    ASSERT_GT(first->rows_done, 300u); // past the row changed below
    EXPECT_EQ(first->finalized, 1u);
    ASSERT_EQ(taxi_context_write(first.get(), (dir + "/first.json").c_str(), nullptr, nullptr), 0);

    auto second = zeroed<taxi_context_capture>();
    ASSERT_EQ(recorded_fare(second.get(), nullptr, nullptr, &failure), 0) << failure;
    ASSERT_EQ(second->rows_done, first->rows_done);
    for (uint32_t r = 0; r < first->rows_done; ++r) {
        ASSERT_EQ(second->rows[r].count, 120u);
        // Compares the whole value array, past the 120 values in use. This works because both
        // captures were zeroed, so their unused ends are equal.
        ASSERT_EQ(std::memcmp(second->rows[r].values, first->rows[r].values, sizeof first->rows[r].values), 0) << r;
    }

    const std::string json = read_text(dir + "/first.json");
    auto recorded = zeroed<taxi_context_capture>();
    ASSERT_EQ(taxi_context_capture_read(json.data(), json.size(), recorded.get()), 0);
    // The JSON file and the contract are different formats, so the recorded rows are turned into
    // contract text and read again before they can check a run.
    const std::string text = contract_of(*recorded);
    auto contract = zeroed<taxi_context_contract>();
    ASSERT_EQ(taxi_context_contract_read(text.data(), text.size(), contract.get(), &failure), 0) << failure;
    auto checked = zeroed<taxi_context_capture>();
    EXPECT_EQ(recorded_fare(checked.get(), contract.get(), nullptr, &failure), 0) << failure;

    // Tick 300's steering, as the contract remembers it, changed.
    contract->rows[300].values[10] += 1;
    auto diverged = zeroed<taxi_context_capture>();
    std::FILE *err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(recorded_fare(diverged.get(), contract.get(), err, &failure), -1);
    EXPECT_STREQ(failure, "Context contract state or input mismatch.");
    // Rows 0 to 299 matched and were counted. The row that differs is not, so the count equals its
    // index.
    EXPECT_EQ(diverged->rows_done, 300u);
    std::rewind(err);
    char report[256] = {};
    EXPECT_GT(std::fread(report, 1, sizeof report - 1, err), 0u);
    std::fclose(err);
    // The contract's value was raised by one, so the run's own value is one less than the expected
    // one.
    const std::string expected = "Context divergence row 300 field 10 expected " +
                                 std::to_string(contract->rows[300].values[10]) + " actual " +
                                 std::to_string(contract->rows[300].values[10] - 1) + ".\n";
    EXPECT_EQ(std::string(report), expected);
}

// The initial values in their order: each prefix value from its own
// source, then the save block, then the ranking words; a missing part
// refuses.
TEST(ContextContract, InitialValuesTakeTheirOrder)
{
    taxi_host_time clock{};
    clock.frame_counter = 11;
    clock.phase = 12;
    // The members stand in another order than the one they are recorded in: the 14 written fourth
    // here comes second among them. Distinct numbers make a swap visible.
    clock.presented = {13, 15, 16, 14, 1};
    uint8_t save[TAXI_CONTEXT_SETTINGS];
    // The product is cut to a byte, so the values wrap from index 37 on, where 259 becomes 3. The
    // last, 511 times 7, is 3577 and is stored as 249.
    for (uint32_t i = 0; i < TAXI_CONTEXT_SETTINGS; ++i)
        save[i] = static_cast<uint8_t>(i * 7);
    uint32_t scores[TAXI_CONTEXT_SCORES];
    for (uint32_t i = 0; i < TAXI_CONTEXT_SCORES; ++i)
        scores[i] = 1000 + i;
    taxi_context_origin o{&clock, 18, 19, 20, 21, 22, 1, save, scores};
    // -5 occurs in none of the sources, so a tested slot that was left unwritten would show.
    std::vector<int64_t> v(TAXI_CONTEXT_INITIAL, -5);
    ASSERT_EQ(taxi_context_initial(&o, v.data()), 0);
    const std::vector<int64_t> prefix = {11, 12, 13, 14, 15, 16, 1, 18, 19, 20, 21, 22, 1};
    EXPECT_EQ(std::vector<int64_t>(v.begin(), v.begin() + TAXI_CONTEXT_INITIAL_PREFIX), prefix);
    EXPECT_EQ(v[TAXI_CONTEXT_INITIAL_PREFIX + 3], 21);
    EXPECT_EQ(v[TAXI_CONTEXT_INITIAL_PREFIX + TAXI_CONTEXT_SETTINGS - 1], (511 * 7) & 0xFF);
    EXPECT_EQ(v[TAXI_CONTEXT_INITIAL_PREFIX + TAXI_CONTEXT_SETTINGS], 1000);
    // The 100 scores counting up from 1000 end at 1099, in slot 624.
    EXPECT_EQ(v.back(), 1099);

    // Armed once; a changed value against the expectation is named.
    auto capture = std::make_unique<taxi_context_capture>();
    auto expected = std::make_unique<taxi_context_contract>();
    // Just the initial values are filled in and no rows, which is enough for arming.
    std::copy(v.begin(), v.end(), expected->initial);
    const taxi_context_run run{capture.get(), expected.get(), nullptr};
    std::vector<int64_t> changed = v;
    // 13 minus 3 is index 10, where 21 becomes 22.
    changed[TAXI_CONTEXT_INITIAL_PREFIX - 3] += 1; // the parent's city
    const char *failure = nullptr;
    // The run has a null report stream, so the refusal is seen through the return value and the
    // sentence.
    EXPECT_EQ(taxi_context_arm(&run, changed.data(), &failure), -1);
    EXPECT_STREQ(failure, "Context contract initial state mismatch.");
    ASSERT_EQ(taxi_context_arm(&run, v.data(), &failure), 0);
    EXPECT_EQ(taxi_context_arm(&run, v.data(), &failure), -1);
    EXPECT_STREQ(failure, "Duplicate native initial context.");

    // Copies of the valid origin with one pointer cleared in each, so a refusal can be put down to
    // that pointer.
    taxi_context_origin no_clock = o, no_save = o, no_scores = o;
    no_clock.clock = nullptr;
    no_save.save = nullptr;
    no_scores.scores = nullptr;
    for (const taxi_context_origin *m : {&no_clock, &no_save, &no_scores})
        EXPECT_EQ(taxi_context_initial(m, v.data()), -1);
}
