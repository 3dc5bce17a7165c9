/*
 * Checks how a selected destination makes up to four materials blink. A selection copies the
 * material indices from bytes 40 to 47 of the entry, and later updates advance the time and write
 * one flag per chosen material. Outside the challenge rules a selection also needs a callback, and
 * its failure undoes the selection. The last test reads back the line of numbers that tracing
 * writes for a selection.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display/scene/material_blink.h"

namespace {

// An idle record: nothing selected and no materials. The memset covers the whole record because
// the refusal test compares records byte by byte.
taxi_material_blink fresh()
{
    taxi_material_blink b;
    std::memset(&b, 0, sizeof b);
    b.selected = -1;
    for (uint16_t &m : b.materials)
        m = TAXI_BLINK_NONE;
    return b;
}

// Bytes 0 to 39 hold 1 to 40, so a trace field can be matched to its position in the entry. The
// four material indices follow in the machine's byte order.
std::vector<uint8_t> destination(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    std::vector<uint8_t> e(48);
    for (size_t i = 0; i < 40; ++i)
        e[i] = static_cast<uint8_t>(i + 1);
    const uint16_t m[4] = {a, b, c, d};
    std::memcpy(&e[40], m, sizeof m);
    return e;
}

// What the callback saw, and the answer it is to give. The selected value starts at -2, an index
// that selection refuses, so it can't be mistaken for a recorded one.
struct calls {
    int count = 0;
    int answer = 0;
    int32_t selected = -2;
    const uint8_t *entry = nullptr;
};

int remember(void *user, const uint8_t *entry, const taxi_material_blink *blink)
{
    calls &c = *static_cast<calls *>(user);
    ++c.count;
    c.selected = blink->selected;
    c.entry = entry;
    return c.answer;
}

} // namespace

// The flag is 1 while time / 16 is even: time 15 gives 1, 16 and 31 give 0, 32 gives 1 and 48
// gives 0.
TEST(MaterialBlink, SixteenTicksOnAndSixteenOff)
{
    taxi_material_blink b = fresh();
    const std::vector<uint8_t> e = destination(5, TAXI_BLINK_NONE, 511, 7);
    // Material 9 isn't part of the new selection, so its flag stands for one left over from
    // before.
    b.flags[9] = 1;
    // A challenge rule byte (0x80..0x9F) neither needs nor calls a callback.
    ASSERT_EQ(taxi_material_blink_select(&b, 3, e.data(), e.size(), 0x85, nullptr, nullptr), 0);
    EXPECT_EQ(b.selected, 3);
    EXPECT_EQ(b.active, 1);
    EXPECT_EQ(b.flags[9], 0); // cleared
    EXPECT_EQ(b.materials[2], 511);
    const struct {
        uint32_t ticks;
        int paused;
        uint32_t time;
        uint8_t on;
    } steps[] = {{15, 0, 15, 1}, {1, 0, 16, 0}, {15, 0, 31, 0}, {1, 0, 32, 1}, {20, 1, 32, 1}, {16, 0, 48, 0}};
    // The steps add up on one record. The paused step passes 20 ticks, yet the time stays at 32
    // and the flag stays on.
    for (const auto &s : steps) {
        // 0x55 is neither on nor off, so the checks below fail unless the update writes each flag
        // again.
        b.flags[5] = b.flags[7] = b.flags[511] = 0x55;
        ASSERT_EQ(taxi_material_blink_update(&b, s.ticks, s.paused), 1);
        EXPECT_EQ(b.time, s.time);
        EXPECT_EQ(b.flags[5], s.on) << s.time;
        EXPECT_EQ(b.flags[7], s.on) << s.time;
        EXPECT_EQ(b.flags[511], s.on) << s.time;
    }
    // A selection of -1 stops it and clears the flags; time still runs.
    ASSERT_EQ(taxi_material_blink_select(&b, -1, nullptr, 0, 0x60, nullptr, nullptr), 0);
    EXPECT_EQ(b.active, 0);
    EXPECT_EQ(b.flags[5], 0);
    EXPECT_EQ(b.materials[0], TAXI_BLINK_NONE);
    EXPECT_EQ(taxi_material_blink_update(&b, 2, 0), 0);
    // The two ticks after deselection still count: 48 + 2 = 50.
    EXPECT_EQ(b.time, 50u);
    // Bad material indices of an active record.
    b.active = 1;
    b.selected = 1;
    // There are 512 flags, so index 600 would write outside them. Selection refuses such an index;
    // the record is altered by hand here to reach the update's own check.
    b.materials[1] = 600;
    EXPECT_EQ(taxi_material_blink_update(&b, 1, 0), -1);
    EXPECT_EQ(taxi_material_blink_update(nullptr, 1, 0), -1);
    uint32_t time = 0;
    EXPECT_EQ(taxi_material_blink_step(nullptr, &time, 1, 0, 0, b.materials), -1);
}

// A refused selection has to leave the record byte for byte as it was, whether the refusal comes
// from the arguments or from the callback after they passed.
TEST(MaterialBlink, SelectionRefusalsAndTheCallback)
{
    const std::vector<uint8_t> good = destination(5, 6, TAXI_BLINK_NONE, 7);
    calls c;
    const struct {
        const char *name;
        int32_t index;
        std::vector<uint8_t> entry;
        size_t size;
        uint8_t rule;
        bool callback;
    } refusals[] = {
        {"index -2", -2, good, 48, 0x85, true},
        {"short entry", 2, good, 47, 0x85, true},
        {"material 512", 2, destination(512, 6, 7, 8), 48, 0x85, true},
        {"no callback outside a challenge", 2, good, 48, 0x60, false},
        {"the callback fails", 2, good, 48, 0x60, true},
    };
    for (const auto &r : refusals) {
        taxi_material_blink b = fresh();
        // Material 6 is in the entry, so clearing or rewriting its flag before a refusal would
        // show in the comparison.
        b.flags[6] = 1;
        const taxi_material_blink before = b;
        // The callback reports failure in each case, but those refused earlier must not reach it.
        c.answer = -1;
        EXPECT_EQ(taxi_material_blink_select(&b, r.index, r.entry.data(), r.size, r.rule,
                                             r.callback ? remember : nullptr, &c),
                  -1)
            << r.name;
        // Nothing changed: a failed selection never blinks later.
        EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0) << r.name;
        EXPECT_EQ(taxi_material_blink_update(&b, 1, 0), 0) << r.name;
    }
    EXPECT_EQ(c.count, 1); // only the failing callback was reached

    // Outside a challenge the callback sees the new selection.
    taxi_material_blink b = fresh();
    // Resets the count and sets the answer back to 0, so the callback now accepts.
    c = calls{};
    ASSERT_EQ(taxi_material_blink_select(&b, 4, good.data(), good.size(), 0x60, remember, &c), 0);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.selected, 4);
    EXPECT_EQ(c.entry, good.data());
    EXPECT_EQ(b.selected, 4);
}

// One selection writes one line: the index, the rule, the record before, the record after and the
// 48 entry bytes.
TEST(MaterialBlink, SelectionTraceLine)
{
    FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    taxi_material_selection_trace(file);
    taxi_material_blink b = fresh();
    const std::vector<uint8_t> e = destination(5, 6, TAXI_BLINK_NONE, 7);
    ASSERT_EQ(taxi_material_blink_select(&b, 3, e.data(), e.size(), 0x85, nullptr, nullptr), 0);
    // Passing null ends the tracing before the file is closed; the deselection that follows must
    // add no second line.
    taxi_material_selection_trace(nullptr);
    ASSERT_EQ(taxi_material_blink_select(&b, -1, nullptr, 0, 0x85, nullptr, nullptr), 0); // not traced
    // Besides going back to the start, this is required between writing and reading the same
    // stream.
    std::rewind(file);
    std::string text;
    for (int ch; (ch = std::fgetc(file)) != EOF;)
        text += static_cast<char>(ch);
    std::fclose(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1); // one line
    std::istringstream in(text);
    std::vector<long> fields;
    for (long v; in >> v;)
        fields.push_back(v);
    // A record takes 519 fields: selected, active, time, 4 materials and 512 flags. With index,
    // rule, two records and 48 bytes that makes 1088.
    ASSERT_EQ(fields.size(), 2u + 2 * (3 + 4 + 512) + 48);
    EXPECT_EQ(fields[0], 3);
    EXPECT_EQ(fields[1], 0x85);
    EXPECT_EQ(fields[2], -1); // before: selected, active, time, materials
    EXPECT_EQ(fields[5], 65535);
    // The second record starts after the index, the rule and the first record, at field 521. Its
    // materials begin three fields later.
    const size_t after = 2 + 519;
    EXPECT_EQ(fields[after], 3);
    EXPECT_EQ(fields[after + 1], 1);
    EXPECT_EQ(fields[after + 3], 5);
    EXPECT_EQ(fields[after + 5], 65535);
    EXPECT_EQ(fields[after + 519], 1);  // destination byte 0
    // Entry byte 40 is the low byte of the first material index on a little-endian machine.
    EXPECT_EQ(fields[after + 519 + 40], 5);
}
