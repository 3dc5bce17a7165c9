/*
 * Exercises palette registration, the fades that recompute registered palettes, and the city
 * routines built on both. Registering a palette records its source address, offset and speed in a
 * table and fills a transfer request; applying that request writes the palette RAM copy. A fade is
 * started with a word that picks its kind, and a service call then recolours at the level it finds
 * before stepping it, unless the fade works on brightness alone. Colours 0 to 255 of the RAM copy
 * are the BG half and 256 to 511 the OBJ half, while half arguments use 1 for BG and 0 for OBJ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/palette/city_palette.h"
#include "display/palette/palette_registration.h"
#include "display/palette/registered_fade.h"

namespace {

// Steps by 0x0421, which adds one to each of the three 5-bit channels until one passes 31 and
// carries into the next; the mask keeps bit 15 clear. Entry 1 of seed 2 is 0x0423.
std::vector<uint16_t> ramp(uint16_t seed, size_t n)
{
    std::vector<uint16_t> c(n);
    for (size_t i = 0; i < n; ++i)
        c[i] = static_cast<uint16_t>((seed + i * 0x0421u) & 0x7FFF);
    return c;
}

} // namespace

// Registration limits: one 256-colour palette per half until a reset,
// sixteen 16-colour ones at 0..480, and the table's 128 entries.
TEST(PaletteRegistration, Limits)
{
    const std::vector<uint16_t> big = ramp(1, 256), small = ramp(2, 16);
    taxi_transfer_request r{};
    // expected is the table index the call returns, counted over both halves, or -1 when the half
    // has no room.
    struct step {
        const char *name;
        int small;
        uint8_t half;
        int expected;
    };
    const step steps[] = {
        {"first BG palette", 0, 1, 0},        {"second BG palette", 0, 1, -1},
        {"small OBJ 0", 1, 0, 1},             {"full OBJ after a small one", 0, 0, -1},
    };
    taxi_palette_registration t{};
    // Flag 4 selects the caller's address as transfer source; with bit 0 or 1 set as well, a fixed
    // source would win.
    t.source_flags = 4;
    for (const step &s : steps) {
        const int got = s.small ? taxi_palette_register_small(&t, small.data(), 0x08001000, 16, s.half, &r)
                                : taxi_palette_register(&t, big.data(), 0x08000000, 40, s.half, &r);
        EXPECT_EQ(got, s.expected) << s.name;
    }
    // The palette was registered with speed 40. The unary plus hands the check a promoted copy of
    // the field, so a byte is also printed as a number.
    EXPECT_EQ(+t.entries[0].speed, 32) << "speed capped";
    // Offsets count bytes, two per colour: 256 colours fill the 512 of the BG half, 16 take 32.
    EXPECT_EQ(+t.bg_offset, 512);
    EXPECT_EQ(+t.obj_offset, 32);
    for (int i = 1; i < 16; ++i)
        ASSERT_EQ(taxi_palette_register_small(&t, small.data(), 0x08001000, 16, 0, &r), 1 + i);
    // The OBJ half starts at 0x05000200 and its last slot lies 480 bytes in; 8 words are the 32
    // bytes of a small palette.
    EXPECT_EQ(r.destination, 0x050003E0u);
    EXPECT_EQ(r.control, 0x84000008u);
    EXPECT_EQ(+t.entries[16].offset, 480);
    EXPECT_EQ(taxi_palette_register_small(&t, small.data(), 0x08001000, 16, 0, &r), -1) << "seventeenth";

    // A reset keeps only the extrema bytes; then offset 0 is free again.
    t.entries[0].opaque[0] = 9;
    const uint8_t dark = t.entries[0].darkest, bright = t.entries[0].brightest;
    ASSERT_EQ(taxi_palette_registration_reset(&t), 0);
    EXPECT_EQ(+t.count, 0);
    EXPECT_EQ(+t.entries[0].opaque[0], 0);
    EXPECT_EQ(+t.entries[0].darkest, dark);
    EXPECT_EQ(+t.entries[0].brightest, bright);
    EXPECT_EQ(+t.source_flags, 4);
    EXPECT_EQ(taxi_palette_register(&t, big.data(), 0x08000000, 32, 1, &r), 0);

    t = {};
    t.count = 128;
    // A table without a free entry and a null table give -2, where a half without room gives -1.
    EXPECT_EQ(taxi_palette_register_small(&t, small.data(), 0x08001000, 16, 0, &r), -2) << "full table";
    EXPECT_EQ(taxi_palette_register(nullptr, big.data(), 0, 0, 0, &r), -2);
}

// With source flags 1 the request names the black source, which blacks the
// half, while the entry keeps the caller's address for later recomputes.
TEST(PaletteRegistration, FixedSourcesAndHandheldWrites)
{
    const std::vector<uint16_t> big = ramp(5, 256);
    taxi_palette_registration t{};
    t.source_flags = 1;
    taxi_transfer_request r{};
    ASSERT_EQ(taxi_palette_register(&t, big.data(), 0x08123456, 32, 0, &r), 0);
    EXPECT_EQ(r.source, 0x084A50B0u);
    EXPECT_EQ(r.destination, 0x05000200u);
    EXPECT_EQ(+t.entries[0].source, 0x08123456u);
    taxi_palette_ram ram{};
    for (uint16_t &c : ram.colours)
        c = 0x1234;
    // The black source yields zeros although the colours passed in start with 5, and the OBJ
    // destination 0x05000200 is colour index 256.
    ASSERT_EQ(taxi_palette_transfer_apply(&ram, &r, 0x08123456, big.data()), 0);
    EXPECT_EQ(ram.colours[256], 0);
    EXPECT_EQ(ram.colours[511], 0);
    EXPECT_EQ(ram.colours[0], 0x1234) << "BG half untouched";
    r.source = 0x084A52B0;
    r.destination = 0x05000000;
    // This fixed source needs no caller colours, so address 0 and null are accepted.
    ASSERT_EQ(taxi_palette_transfer_apply(&ram, &r, 0, nullptr), 0);
    EXPECT_EQ(ram.colours[0], 0x07FF);
    r.source = 0x08000000;
    EXPECT_EQ(taxi_palette_transfer_apply(&ram, &r, 0x08000004, big.data()), -1) << "source mismatch";

    // Handheld writes land at address - 0x02001790 + 7.
    EXPECT_EQ(taxi_palette_registration_write(&t, 0x02001790, 2, 0x0010), 1);
    EXPECT_EQ(+t.entries[0].count, 16);
    // 0x9FE past the base, plus 7, is byte 2565, so the low byte goes there and the high byte 0xBE
    // to 2566, the last byte of the table. One address further would cross the end, which gives 0;
    // a width of 5 gives -1.
    EXPECT_EQ(taxi_palette_registration_write(&t, 0x0200218E, 2, 0xBEEF), 1);
    EXPECT_EQ(taxi_palette_registration_bytes(&t)[2566], 0xBE);
    EXPECT_EQ(taxi_palette_registration_write(&t, 0x0200218F, 2, 0), 0) << "crosses the end";
    EXPECT_EQ(taxi_palette_registration_write(&t, 0x0200178F, 1, 0), 0);
    EXPECT_EQ(taxi_palette_registration_write(&t, 0x02001790, 5, 0), -1);
}

namespace {

// A table of `n` 16-colour OBJ palettes of the given speeds, their sources
// and a fade of the given words.
struct fade_scene {
    taxi_palette_registration table{};
    // sources points into these vectors: a test may change colours in place, but must not resize
    // an inner vector.
    std::vector<std::vector<uint16_t>> colours;
    std::vector<taxi_palette_source> sources;
    taxi_palette_ram ram{};
    taxi_registered_fade fade{};

    fade_scene(const std::vector<uint16_t> &speeds, uint16_t word)
    {
        table.source_flags = 4;
        colours.reserve(speeds.size());
        for (size_t i = 0; i < speeds.size(); ++i) {
            colours.push_back(std::vector<uint16_t>(16, 0x7FFF)); // white
            if (i >= 32) { // past both halves: a copy of the first record
                // Each half holds sixteen small palettes, so registering a 33rd would be refused.
                // The copied record repeats the first address and needs no source of its own.
                table.entries[table.count] = table.entries[0];
                table.count = static_cast<uint16_t>(table.count + 1);
                continue;
            }
            const uint32_t address = 0x08010000u + 32u * static_cast<uint32_t>(i);
            taxi_transfer_request r{};
            const uint8_t half = i < 16 ? 0 : 1;
            EXPECT_GE(taxi_palette_register_small(&table, colours.back().data(), address, speeds[i], half, &r), 0);
            sources.push_back({address, 0, colours.back().data(), 16});
        }
        // Direction 1 is a fade-in. The speed 16 decides which entries take part, and BG and OBJ
        // get the same word.
        EXPECT_EQ(taxi_palette_fade_start_normal(&fade, 1, 16, word, word, 240, 160), 0);
    }
};

} // namespace

// A fade-in over a few frames: the palette is computed at the level the
// previous frame reached, every active frame clears the mosaic word, and
// entries faster than the fade stay untouched.
TEST(RegisteredFade, ServiceFrameSequence)
{
    fade_scene s({16, 32}, 1);
    EXPECT_EQ(s.fade.display[0], 0x0100);
    EXPECT_EQ(s.fade.display[1], 0x0100);
    EXPECT_EQ(s.fade.fade.level, 0);
    for (uint16_t &c : s.ram.colours)
        c = 0x5555;
    // The values the handheld routine leaves behind, from the first frame.
    taxi_fade_retained kept{5, 0, 0, 0xBEEF, 0x42};
    uint16_t mosaic = 7;
    {
        // A separate scene, so the loop below still begins at the first frame of s.
        fade_scene copy({16, 32}, 1);
        ASSERT_EQ(taxi_palette_fade_service_normal_retained(&copy.ram, &copy.table, &copy.fade, copy.sources.data(),
                                                            copy.sources.size(), 1, 240, 160, &mosaic, &kept),
                  0);
    }
    EXPECT_EQ(+kept.count, 2u);
    EXPECT_EQ(+kept.flags, 3);
    EXPECT_EQ(+kept.end_address, 0x030050B0u + 32);
    EXPECT_EQ(+kept.carried16, 0xBEEF);
    EXPECT_EQ(+kept.carried8, 0x42);
    mosaic = 7;
    std::vector<uint16_t> levels;
    for (int frame = 0; frame < 40 && s.fade.fade.active; ++frame) {
        // Read before the call, since the service recolours first and moves the level afterwards.
        const uint16_t before = s.fade.fade.level;
        ASSERT_EQ(taxi_palette_fade_service_normal(&s.ram, &s.table, &s.fade, s.sources.data(), s.sources.size(), 1,
                                                   240, 160, &mosaic),
                  0);
        EXPECT_EQ(s.ram.colours[256], taxi_palette_fade_cap_rgb555(0x7FFF, static_cast<int16_t>(before)));
        EXPECT_EQ(s.ram.colours[256 + 16], 0x5555) << "speed 32 entry is not part of a speed 16 fade";
        EXPECT_EQ(mosaic, 0);
        // Set again after each frame, so that the check sees that frame's clearing and not an
        // earlier one.
        mosaic = 7;
        levels.push_back(s.fade.fade.level);
    }
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), 31);
    EXPECT_FALSE(s.fade.fade.active);
    // Once the fade has ended the mosaic word keeps what the caller wrote.
    ASSERT_EQ(taxi_palette_fade_service_normal(&s.ram, &s.table, &s.fade, s.sources.data(), s.sources.size(), 1, 240,
                                               160, &mosaic),
              0);
    EXPECT_EQ(mosaic, 7);
}

TEST(RegisteredFade, RefusalsLeaveEverythingUnchanged)
{
    struct case_ {
        const char *name;
        size_t entries;
        uint16_t word;
        int change; // 0 none, 1 unequal display words, 2 unknown word, 3 entry byte 13
        int expected;
    };
    const case_ cases[] = {
        {"grey fade over 32 entries", 32, 0x201, 0, 0},
        {"grey fade over 33 entries", 33, 0x201, 0, -1},
        {"cap fade over 33 entries", 33, 1, 0, 0},
        {"display words differ", 2, 1, 1, -1},
        {"unknown word", 2, 1, 2, -1},
        {"entry not for this service", 2, 1, 3, -1},
    };
    for (const case_ &c : cases) {
        fade_scene s(std::vector<uint16_t>(c.entries, 0), c.word);
        if (c.change == 1)
            s.fade.display[1] = 0;
        // SetupNormalisesWords shows that setup itself accepts 0x0005; this service does not.
        if (c.change == 2)
            s.fade.bg_word = 0x0005;
        if (c.change == 3)
            s.table.entries[1].kind = 1;
        const taxi_registered_fade before = s.fade;
        const taxi_palette_ram ram = s.ram;
        uint16_t mosaic = 3;
        const int got = taxi_palette_fade_service_normal(&s.ram, &s.table, &s.fade, s.sources.data(),
                                                         s.sources.size(), 1, 240, 160, &mosaic);
        EXPECT_EQ(got, c.expected) << c.name;
        if (got != 0) {
            EXPECT_EQ(std::memcmp(&before, &s.fade, sizeof before), 0) << c.name;
            EXPECT_EQ(std::memcmp(&ram, &s.ram, sizeof ram), 0) << c.name;
            EXPECT_EQ(mosaic, 3) << c.name;
        }
    }
}

// Setup reduces a fade word to the form it stores and derives which of three channels it works on.
// 0x00FC keeps only its lowest set bit, 4, and 0x0140 becomes 0x0040, but 0x0005 stays whole, as
// does 0x2001.
TEST(RegisteredFade, SetupNormalisesWords)
{
    struct case_ {
        uint16_t word, normal;
        uint8_t channels[3];
    };
    const case_ cases[] = {
        {0x0003, 0x0001, {1, 1, 1}}, {0x0005, 0x0005, {1, 0, 0}}, {0x00FC, 0x0004, {1, 0, 0}},
        {0x0108, 0x0008, {0, 1, 0}}, {0x0140, 0x0040, {1, 0, 1}}, {0x2001, 0x2001, {1, 1, 1}},
    };
    for (const case_ &c : cases) {
        taxi_registered_fade f{};
        ASSERT_EQ(taxi_palette_fade_setup(&f, 0, 40, c.word, 1), 0);
        EXPECT_EQ(f.bg_word, c.normal) << std::hex << c.word;
        EXPECT_EQ(f.speed, 32);
        EXPECT_EQ(std::memcmp(f.bg_channels, c.channels, 3), 0) << std::hex << c.word;
    }
    taxi_registered_fade f{};
    ASSERT_EQ(taxi_palette_fade_start_normal(&f, 0, 32, 0x2001, 0x2001, 240, 160), 0);
    EXPECT_EQ(f.display[2], 0x00FF);
    EXPECT_EQ(f.display[3], 0) << "brightness coefficient of a fade-out";
    EXPECT_EQ(taxi_palette_fade_start_normal(&f, 2, 32, 1, 1, 240, 160), -1);
}

// The city palette routines read their colours from an image.
TEST(CityPalette, LoadFadeAndGameplayTransfer)
{
    std::vector<uint8_t> image(0x2000, 0);
    // Colour i is stored low byte first, with i >> 3 as the high byte: 5 gives 0x0005 and 255
    // gives 0x1FFF, so bit 15 stays clear.
    for (size_t i = 0; i < 256; ++i) {
        image[0x1000 + 2 * i] = static_cast<uint8_t>(i);
        image[0x1000 + 2 * i + 1] = static_cast<uint8_t>(i >> 3);
    }
    taxi_palette_registration table{};
    table.source_flags = 4;
    taxi_palette_ram ram{};
    taxi_registered_fade fade{};
    taxi_display_part part{&table, &ram, &fade, image.data(), image.size(), 240, 160};
    // Address, speed and half; 0x08001000 is image offset 0x1000, where the colours were written.
    const uint32_t load[3] = {0x08001000, 32, 1};
    // The call gives 0 for a site it does not handle, 1 for one it carried out and -1 for a
    // refusal.
    EXPECT_EQ(taxi_city_palette_call(&part, 0x0800E000, load), 0) << "not a palette site";
    ASSERT_EQ(taxi_city_palette_call(&part, TAXI_SITE_PALETTE_LOAD, load), 1);
    EXPECT_EQ(ram.colours[5], 0x0005);
    EXPECT_EQ(ram.colours[255], 0x1FFF & 0x7FFF);
    // 512 bytes from offset 0x1F00 run to 0x2100, past the 0x2000 of the image. The OBJ half is
    // still free, so lack of room is not the reason for the refusal.
    const uint32_t outside[3] = {0x08001F00, 32, 0};
    EXPECT_EQ(taxi_city_palette_call(&part, TAXI_SITE_PALETTE_LOAD, outside), -1);
    // A fade-out starts at level 31: the recompute leaves full colour.
    const uint32_t start[4] = {0, 32, 1, 1};
    ASSERT_EQ(taxi_city_palette_call(&part, TAXI_SITE_PALETTE_FADE, start), 1);
    EXPECT_EQ(fade.fade.level, 31);
    EXPECT_EQ(ram.colours[255], 0x1FFF);
    uint16_t mosaic = 1;
    for (int frame = 0; frame < 200 && fade.fade.active; ++frame)
        ASSERT_EQ(taxi_city_palette_frame(&part, 1, &mosaic), 0);
    EXPECT_FALSE(fade.fade.active);
    ASSERT_EQ(taxi_city_palette_apply(&part), 0);
    EXPECT_EQ(ram.colours[255], 0) << "faded out";
    // The greyed reload of entry 0 is skipped; the normal one copies.
    ASSERT_EQ(taxi_city_palette_gameplay_transfer(&part, 1), 0);
    EXPECT_EQ(ram.colours[255], 0);
    ASSERT_EQ(taxi_city_palette_gameplay_transfer(&part, 0), 0);
    EXPECT_EQ(ram.colours[255], 0x1FFF);
    EXPECT_EQ(taxi_city_palette_gameplay_transfer(&part, 2), -1);
}

// A 16-colour registration takes its extrema over entries 1..15, starting
// at entry 1 with strict comparisons, so ties keep the lower index.
TEST(PaletteRegistration, SmallExtremaStartAtEntryOne)
{
    // In the first row, among entries 1 to 15, the value 3 stands at 4 and 6 and the value 25 at 5
    // and 7, so the answer is 4 and 5; the 0 in entry 0 is ignored.
    const struct {
        const char *name;
        uint8_t red[16]; // brightness of each entry
        uint8_t darkest, brightest;
    } cases[] = {
        {"black entry 0 is not the darkest", {0, 10, 20, 5, 3, 25, 3, 25, 9, 9, 9, 9, 9, 9, 9, 9}, 4, 5},
        {"white entry 0 is not the brightest", {31, 3, 20, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 20}, 1, 2},
        {"all equal: entry 1 twice", {7, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 1, 1},
        {"extremes last", {9, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 30}, 1, 15},
    };
    for (const auto &c : cases) {
        uint16_t colours[16];
        // Only the low five bits, red, are set, so the table value alone decides the brightness.
        for (int i = 0; i < 16; ++i)
            colours[i] = c.red[i];
        taxi_palette_registration t{};
        t.source_flags = 4;
        taxi_transfer_request r{};
        ASSERT_EQ(taxi_palette_register_small(&t, colours, 0x08001000, 16, 0, &r), 0) << c.name;
        EXPECT_EQ(+t.entries[0].darkest, c.darkest) << c.name;
        EXPECT_EQ(+t.entries[0].brightest, c.brightest) << c.name;
    }
}

// The source flags are tested bit 0, bit 1, bit 2 in that order; none
// selects the black source. The entry always records the caller's address.
TEST(PaletteRegistration, SourceFlagsAreTestedInOrder)
{
    const std::vector<uint16_t> big = ramp(3, 256), small = ramp(4, 16);
    const uint32_t caller = 0x08123456;
    // 3 shows bit 0 winning over bit 1, and 6 shows bit 1 winning over bit 2; 8 sets none of the
    // three and falls back to black. Of these values only 4 lets the caller's address through.
    const struct {
        uint8_t flags;
        uint32_t source;
    } cases[] = {{0, TAXI_PALETTE_SOURCE_BLACK}, {1, TAXI_PALETTE_SOURCE_BLACK}, {2, TAXI_PALETTE_SOURCE_FILL},
                 {3, TAXI_PALETTE_SOURCE_BLACK}, {4, caller},                    {5, TAXI_PALETTE_SOURCE_BLACK},
                 {6, TAXI_PALETTE_SOURCE_FILL},  {7, TAXI_PALETTE_SOURCE_BLACK}, {8, TAXI_PALETTE_SOURCE_BLACK}};
    for (const auto &c : cases)
        for (const int is_small : {0, 1}) {
            taxi_palette_registration t{};
            t.source_flags = c.flags;
            taxi_transfer_request r{};
            const int got = is_small ? taxi_palette_register_small(&t, small.data(), caller, 16, 1, &r)
                                     : taxi_palette_register(&t, big.data(), caller, 16, 1, &r);
            ASSERT_EQ(got, 0) << int(c.flags);
            EXPECT_EQ(r.source, c.source) << "flags " << int(c.flags) << (is_small ? ", 16 colours" : ", 256 colours");
            EXPECT_EQ(+t.entries[0].source, caller) << int(c.flags);
        }
}

namespace {

// Takes the brightest of the three channels and repeats it in each: multiplying by 0x421 copies a
// 5-bit value to bits 0, 5 and 10, so (6, 28, 3) becomes (28, 28, 28).
uint16_t greyed(uint16_t c)
{
    const uint16_t m = std::max({uint16_t(c & 31), uint16_t(c >> 5 & 31), uint16_t(c >> 10 & 31)});
    return static_cast<uint16_t>(m * 0x421);
}

} // namespace

// A fade of word 0x201 scales each colour to the level the previous frame
// reached and then greys it to its brightest channel.
TEST(RegisteredFade, GreyedFadeScalesThenGreys)
{
    fade_scene s({16}, 0x201);
    // Writes into the buffer that sources already points to, so the service sees these colours. k
    // stops at 15, so 2 * k is at most 30 and fits five bits.
    for (int k = 0; k < 16; ++k)
        s.colours[0][size_t(k)] = static_cast<uint16_t>((2 * k) | (31 - k) << 5 | (k & 7) << 10);
    uint16_t mosaic = 0;
    int frames = 0;
    for (; frames < 40 && s.fade.fade.active; ++frames) {
        const uint8_t before = static_cast<uint8_t>(s.fade.fade.level);
        ASSERT_EQ(taxi_palette_fade_service_normal(&s.ram, &s.table, &s.fade, s.sources.data(), s.sources.size(), 1,
                                                   240, 160, &mosaic),
                  0);
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(s.ram.colours[256 + k], greyed(taxi_palette_fade_scale_rgb555(s.colours[0][size_t(k)], before)))
                << "colour " << k << " at level " << int(before);
    }
    EXPECT_GT(frames, 20);
    EXPECT_EQ(s.ram.colours[256 + 3], 28 * 0x421) << "(6, 28, 3) near full colour greys to 28";
}

// A brightness fade (0x2001) leaves the palette alone and stores the
// brightness coefficient of the level this frame's step reaches, on the
// frames where the divider runs out.
TEST(RegisteredFade, BrightnessFadeStoresTheCoefficientOfTheNextLevel)
{
    // A reload of 2 moves the level every second step: the divider then
    // reads exactly 1 on the frames that store.
    for (const uint8_t direction : {uint8_t{1}, uint8_t{0}})
        for (const uint32_t ticks : {1u, 3u})
            for (const uint8_t reload : {uint8_t{0}, uint8_t{2}}) {
                fade_scene s({16}, 0x2001);
                // The scene's constructor starts a fade-in, so the fade is started again with the
                // direction under test.
                ASSERT_EQ(taxi_palette_fade_start_normal(&s.fade, direction, 16, 0x2001, 0x2001, 240, 160), 0);
                // 16 is the largest BLDY coefficient, so a fade-in starts at full effect and a
                // fade-out at none.
                EXPECT_EQ(s.fade.display[3], direction ? 16 : 0);
                s.fade.fade.reload = reload;
                s.fade.fade.divider = static_cast<int8_t>(reload);
                for (uint16_t &c : s.ram.colours)
                    c = 0x1234;
                uint16_t mosaic = 0;
                int stored = 0;
                for (int frame = 0; frame < 80 && s.fade.fade.active; ++frame) {
                    const int32_t level = s.fade.fade.level;
                    // Read before the call because the step changes the divider. With reload 0 it
                    // is 0 at the start, so the first frame already stores.
                    const bool due = s.fade.fade.divider <= 1;
                    const uint16_t coefficient = s.fade.display[3];
                    ASSERT_EQ(taxi_palette_fade_service_normal(&s.ram, &s.table, &s.fade, s.sources.data(),
                                                               s.sources.size(), ticks, 240, 160, &mosaic),
                              0);
                    uint16_t expected = coefficient;
                    if (due) {
                        // Not clamped here: at level 1 with 3 ticks a fade-out asks for -2, which
                        // is why the level is held in a signed type.
                        const int32_t next = direction ? level + int32_t(ticks) : level - int32_t(ticks);
                        ASSERT_EQ(taxi_palette_fade_bldy(direction, static_cast<int16_t>(next), &expected), 1);
                        ++stored;
                    }
                    ASSERT_EQ(s.fade.display[3], expected)
                        << "direction " << int(direction) << ", ticks " << ticks << ", reload " << int(reload)
                        << ", level " << level;
                    ASSERT_EQ(s.ram.colours[256], 0x1234) << "the palette stays";
                }
                EXPECT_GT(stored, 3) << int(direction) << " " << ticks << " " << int(reload);
            }
}
