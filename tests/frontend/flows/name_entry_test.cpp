/*
 * Exercises the entry of initials, from loading its two data files to the final confirm. A ring of
 * 43 positions, 42 characters plus an end mark, is turned, and a confirm sends the centred
 * character flying to the next slot. An entry has to be begun with the layout before it is
 * stepped; hold then feeds it the same keys for a number of ticks and gathers the events. After
 * the third letter the ring turns by itself to the end mark, where a confirm finishes.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/flows/name_entry.h"
#include "tests/support/fixture.h"

namespace {

struct name_assets {
    taxi_name_characters characters{};
    taxi_name_layout layout{};
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed load is reported but
    // the test runs on.
    name_assets()
    {
        EXPECT_EQ(taxi_name_characters_load(&characters, fixture_asset_path("results/name-characters.qvn").c_str()), 0);
        EXPECT_EQ(taxi_name_layout_load(&layout, fixture_asset_path("name-entry/layout.qnl").c_str()), 0);
    }
};

// The braces in the tests follow this order: {0, 0, 1, 0} confirms and {} presses nothing.
struct keys {
    uint32_t left = 0, right = 0, confirm = 0, erase = 0;
};

// Steps the entry with the same keys for `ticks` ticks; the ORed events.
uint32_t hold(taxi_name_entry *entry, const name_assets &a, keys k, int ticks)
{
    uint32_t events = 0;
    for (int i = 0; i < ticks; ++i)
        events |= taxi_name_entry_step(entry, &a.characters, k.left, k.right, k.confirm, k.erase, 0);
    return events;
}

} // namespace

TEST(NameFiles, LoadAndRefuseDamagedCopies)
{
    name_assets a;
    EXPECT_EQ(a.characters.characters[0], 'A');
    EXPECT_EQ(a.characters.characters[41], ' ');
    EXPECT_EQ(a.layout.slot_x[8], 120);
    EXPECT_EQ(a.layout.letters[2].x, 144);

    const std::vector<uint8_t> chars = fixture_asset_bytes("results/name-characters.qvn");
    const std::vector<uint8_t> layout = fixture_asset_bytes("name-entry/layout.qnl");
    taxi_name_characters c{};
    taxi_name_layout l{};
    EXPECT_EQ(taxi_name_characters_decode(chars.data(), chars.size(), &c), 0);
    EXPECT_EQ(taxi_name_layout_decode(layout.data(), layout.size(), &l), 0);
    const std::vector<std::vector<uint8_t>> bad_chars = {fixture_truncate(chars, 1), fixture_extend(chars, 1),
                                                         fixture_poke_u8(chars, 3, '2')};
    for (const auto &bytes : bad_chars) {
        taxi_name_characters out{};
        // A marker that has to survive, since a refused decode leaves its output untouched.
        out.characters[0] = 7;
        EXPECT_EQ(taxi_name_characters_decode(bytes.data(), bytes.size(), &out), -1);
        EXPECT_EQ(out.characters[0], 7);
    }
    const std::vector<std::vector<uint8_t>> bad_layouts = {fixture_truncate(layout, 4), fixture_extend(layout, 2),
                                                           fixture_poke_u8(layout, 0, 'X')};
    for (const auto &bytes : bad_layouts) {
        taxi_name_layout out{};
        EXPECT_EQ(taxi_name_layout_decode(bytes.data(), bytes.size(), &out), -1);
    }
    const std::string dir = fixture_temp_dir();
    fixture_write(dir + "/long.qvn", fixture_extend(chars, 1));
    EXPECT_EQ(taxi_name_characters_load(&c, (dir + "/long.qvn").c_str()), -1);
    EXPECT_EQ(taxi_name_layout_load(&l, (dir + "/missing.qnl").c_str()), -1);
}

TEST(NameEntry, EligibleOnlyForTheTopTenUnderNormalRules)
{
    struct eligible_case {
        uint8_t flags;
        uint32_t place;
        int eligible;
    };
    // Place 0 and place 11 fail. Flags 0x20, 0x60 and 0x80 bar entry even for a good place, while
    // 0x1E, bits 1 to 4 together, does not.
    const eligible_case cases[] = {{0, 1, 1},    {0, 10, 1},   {0, 11, 0}, {0x20, 1, 0},
                                   {0x60, 4, 0}, {0x80, 1, 0}, {0, 0, 0},  {0x1E, 3, 1}};
    for (const eligible_case &c : cases)
        EXPECT_EQ(taxi_name_entry_eligible(c.flags, c.place), c.eligible) << int(c.flags) << "/" << c.place;
}

TEST(NameEntry, ThreeLettersThenTheRingTurnsToTheEndMark)
{
    name_assets a;
    taxi_name_entry entry{};
    ASSERT_EQ(taxi_name_entry_begin(&entry, &a.layout, 160), 0);

    // Confirm starts the flight of "A" from (120, 144) to the first slot.
    EXPECT_EQ(hold(&entry, a, {0, 0, 1, 0}, 1), 0u);
    EXPECT_EQ(entry.flying, 1);
    // In 1/256 pixels over 16 ticks, -24 pixels gives -384 a tick and -96 gives -1536, both exact,
    // so the flight lands on the slot without rounding.
    EXPECT_EQ(entry.flight_step[0], (96 - 120) * 256 / 16);
    EXPECT_EQ(entry.flight_step[1], (48 - 144) * 256 / 16);
    // One action per tick: while the letter flies, turns and confirms are not taken.
    EXPECT_EQ(hold(&entry, a, {1, 0, 1, 1}, 15), 0u);
    EXPECT_EQ(entry.letters, 0);
    EXPECT_EQ(hold(&entry, a, {1, 0, 0, 0}, 1), uint32_t{TAXI_NAME_EVENT_PLACED});
    EXPECT_EQ(entry.letters, 1);
    EXPECT_EQ(entry.flight_position[0], 96 * 256);
    // Left was held on the landing tick too, but that tick belongs to the flight, so no turn has
    // begun.
    EXPECT_EQ(entry.turn, 0);

    // Left raises the ring index after 9 ticks of turning.
    EXPECT_EQ(hold(&entry, a, {1, 0, 0, 0}, 1), uint32_t{TAXI_NAME_EVENT_TURN});
    hold(&entry, a, {}, 8);
    EXPECT_EQ(entry.ring_index, 0);
    hold(&entry, a, {}, 1);
    EXPECT_EQ(entry.ring_index, 1);
    hold(&entry, a, {0, 0, 1, 0}, 1);
    hold(&entry, a, {}, 16);
    ASSERT_EQ(entry.letters, 2);
    // Erasing takes one tick, without a flight, and leaves the ring on B, so the next two confirms
    // both add B.
    EXPECT_EQ(hold(&entry, a, {0, 0, 0, 1}, 1), uint32_t{TAXI_NAME_EVENT_ERASED});
    EXPECT_EQ(entry.letters, 1);
    hold(&entry, a, {0, 0, 1, 0}, 1);
    hold(&entry, a, {}, 16);
    hold(&entry, a, {0, 0, 1, 0}, 1);
    EXPECT_EQ(hold(&entry, a, {}, 16), uint32_t{TAXI_NAME_EVENT_PLACED});
    EXPECT_EQ(std::string(reinterpret_cast<char *>(entry.initials)), "ABB");
    EXPECT_EQ(entry.auto_turn, 1); // index 1: the shorter way down through 0
    // Each position takes 9 ticks, so two take 18: index 1 to 0, then 0 to the end mark at 42 on
    // the last tick.
    hold(&entry, a, {}, 17);
    EXPECT_EQ(entry.ring_index, 0);
    hold(&entry, a, {}, 1);
    EXPECT_EQ(entry.ring_index, uint32_t{TAXI_NAME_END_MARK});
    EXPECT_EQ(entry.auto_turn, 0);
    EXPECT_EQ(hold(&entry, a, {0, 0, 1, 0}, 1), uint32_t{TAXI_NAME_EVENT_DONE});
    EXPECT_EQ(entry.done, 1);

    // From index 30 the ring turns up to the end mark.
    taxi_name_entry high{};
    taxi_name_entry_begin(&high, &a.layout, 160);
    // Set directly to skip the turning; one more letter completes the three. Up to 42 is 12
    // positions, down through 0 would be 31.
    high.ring_index = 30;
    high.letters = 2;
    hold(&high, a, {0, 0, 1, 0}, 17);
    EXPECT_EQ(high.auto_turn, -1);
    hold(&high, a, {}, 12 * 9);
    EXPECT_EQ(high.ring_index, uint32_t{TAXI_NAME_END_MARK});
}

TEST(NameEntry, RingGlyphsMagnifyTheCentre)
{
    name_assets a;
    struct glyph_case {
        uint32_t index, slot;
        int32_t offset;
        uint8_t character, scaled, centre;
        int32_t x, y, scale;
    };
    // The character is (index + slot - 8) modulo 43: 0 + 0 - 8 gives 35, and 42 + 9 - 8 wraps to
    // 0. Scale falls by 8 per pixel, from 512 at x 120 to 256 at a distance of 32: slot 7 with
    // offset 4 stands at 108, 12 away, so 512 - 96 = 416. Normal-sized glyphs are reported 8
    // pixels up and left of their slot's point: slot 10 at 152 gives 144, 136.
    const glyph_case cases[] = {
        {0, 8, 0, 0, 1, 1, 120, 144, 512},  {0, 0, 0, 35, 0, 0, -16, 136, 256}, {42, 9, 0, 0, 1, 1, 136, 144, 384},
        {5, 10, 0, 7, 0, 0, 144, 136, 256}, {5, 7, 4, 4, 1, 1, 108, 144, 416},  {5, 6, 0, 3, 0, 0, 80, 136, 256}, // exactly 32 from the centre: normal size
    };
    for (const glyph_case &c : cases) {
        taxi_name_glyph g{};
        ASSERT_EQ(taxi_name_ring_glyph(a.layout.slot_x, c.index, c.offset, c.slot, 160, &g), 0);
        EXPECT_EQ(g.character, c.character) << c.slot;
        EXPECT_EQ(g.scaled, c.scaled) << c.slot;
        EXPECT_EQ(g.centre, c.centre) << c.slot;
        EXPECT_EQ(g.x, c.x) << c.slot;
        EXPECT_EQ(g.y, c.y) << c.slot;
        EXPECT_EQ(g.scale, c.scale) << c.slot;
    }
    taxi_name_glyph g{};
    EXPECT_EQ(taxi_name_ring_glyph(a.layout.slot_x, 0, 0, 16, 160, &g), -1);
}
