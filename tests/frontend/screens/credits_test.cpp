#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/screens/credits.h"
#include "frontend/screens/credits_live.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/credits_gen.h"

namespace fs = std::filesystem;

namespace {

const char *const kFiles[] = {"layer0.tiles",           "layer1.tiles",           "lines.bin",
                              "layer0.map",             "layer1.map",             "layer0.rgb555",
                              "layer1.rgb555",          "caller-palette0.rgb555", "caller-palette1.rgb555",
                              "caller-palette2.rgb555", "caller-palette3.rgb555", "caller-palette4.rgb555"};

// A folder of the generated credits files, one of them replaced.
std::string credits_folder(const char *name = nullptr, const std::vector<uint8_t> *bytes = nullptr)
{
    const std::string dir = fixture_temp_dir() + "/credits";
    fs::create_directories(dir);
    for (const char *f : kFiles) {
        if (name && !std::strcmp(name, f) && !bytes)
            continue; // missing
        const std::vector<uint8_t> b = name && !std::strcmp(name, f) ? *bytes : credits_gen_file(f);
        std::FILE *out = std::fopen((dir + "/" + f).c_str(), "wb");
        EXPECT_TRUE(out);
        EXPECT_EQ(std::fwrite(b.data(), 1, b.size(), out), b.size());
        std::fclose(out);
    }
    return dir;
}

std::vector<uint8_t> poked(const char *name, size_t at, uint8_t value)
{
    std::vector<uint8_t> b = credits_gen_file(name);
    b.at(at) = value;
    return b;
}

std::vector<uint8_t> poked16(const char *name, size_t entry, uint16_t value)
{
    std::vector<uint8_t> b = credits_gen_file(name);
    b.at(2 * entry) = static_cast<uint8_t>(value);
    b.at(2 * entry + 1) = static_cast<uint8_t>(value >> 8);
    return b;
}

taxi_credits_asset generated_asset()
{
    taxi_credits_asset a{};
    EXPECT_EQ(taxi_credits_asset_load(&a, (std::string(KESTRIVE_ASSET_DIR) + "/credits").c_str()), 0);
    return a;
}

// The composed frame darkened by the brightness, as the frame draws it.
std::vector<uint8_t> rgba_of(std::vector<uint16_t> words, uint16_t brightness)
{
    for (uint16_t &c : words)
        c = taxi_palette_fade_darken_rgb555(c, brightness);
    std::vector<uint8_t> out(240 * 160 * 4);
    taxi_palette_rgb555_rgba(words.data(), out.data(), words.size());
    return out;
}

// The driver at stage 3 with live audio, counting the sounds it starts.
struct credits_driver {
    taxi_save_block block{};
    taxi_pc_display_settings display{};
    taxi_audio_settings audio{64, 64, 1, 1, 1};
    taxi_music_context music{};
    taxi_frontend fe{};
    std::vector<uint32_t> sounds;
    std::vector<uint32_t> music_orders;
    uint32_t music_stops = 0;
    std::string printed;
    int32_t sine[4096];
    taxi_credits_entry entry{3, 1, 0, 0, 0, 0};

    credits_driver()
    {
        for (int32_t i = 0; i < 4096; ++i)
            sine[i] = (i * 7) % 513 - 256; // any 8.8 values; the sway shows them >> 3
        taxi_frontend_hooks h{};
        h.user = this;
        h.audio_live = [](void *) { return 1; };
        h.sound_start = [](void *u, uint32_t s) {
            static_cast<credits_driver *>(u)->sounds.push_back(s);
            return 0;
        };
        h.music_start = [](void *u, uint32_t order) -> const char * {
            static_cast<credits_driver *>(u)->music_orders.push_back(order);
            return nullptr;
        };
        h.music_stop = [](void *u) { ++static_cast<credits_driver *>(u)->music_stops; };
        h.print = [](void *u, const char *line) { static_cast<credits_driver *>(u)->printed += line; };
        h.credits_frame = [](void *u, uint32_t keys) {
            credits_driver *d = static_cast<credits_driver *>(u);
            return credits_live_tick(&d->fe, &credits_live, keys);
        };
        taxi_frontend_init(&fe, &block, &display, &audio, &music, &h);
        fe.stage = TAXI_STAGE_GAMEPLAY;
        fe.city_fade.divider = 1;
        fe.city_fade.reload = 1;
    }
    const char *begin(uint32_t kind = 0)
    {
        return credits_live_begin(&fe, &credits_live, kind, &entry,
                                  (std::string(KESTRIVE_ASSET_DIR) + "/credits").c_str(), sine);
    }
};

} // namespace

// Every file must be there with exactly its size, every line and map entry
// in range; a refusal leaves the destination as it was.
TEST(CreditsAsset, LoadRefusals)
{
    const std::vector<uint8_t> longer = [] {
        std::vector<uint8_t> b = credits_gen_file("layer1.map");
        b.push_back(0);
        return b;
    }();
    const std::vector<uint8_t> shorter(31, 0);
    struct row {
        const char *why;
        const char *file;
        std::vector<uint8_t> bytes;
        int missing;
        int expected;
    } rows[] = {
        {"as generated", nullptr, {}, 0, 0},
        {"line character 0x1F", "lines.bin", poked("lines.bin", 31 * 5 + 3, 0x1F), 0, -1},
        {"line character 0xA0", "lines.bin", poked("lines.bin", 31 * 7 + 30, 0xA0), 0, -1},
        {"line character 0x9F", "lines.bin", poked("lines.bin", 31 * 7 + 30, 0x9F), 0, 0},
        {"attribute 0x32", "lines.bin", poked("lines.bin", 31 * 103, 0x32), 0, -1},
        {"attribute 0x2F", "lines.bin", poked("lines.bin", 0, 0x2F), 0, -1},
        {"attribute 0x31", "lines.bin", poked("lines.bin", 0, 0x31), 0, 0},
        {"text tile 127", "layer0.map", poked16("layer0.map", 9, 0x0C7F), 0, 0},
        {"text tile 128", "layer0.map", poked16("layer0.map", 9, 0x0080), 0, -1},
        {"text tile bit 9", "layer0.map", poked16("layer0.map", 9, 0x0200), 0, -1},
        {"text bank 1", "layer0.map", poked16("layer0.map", 9, 0x1000), 0, -1},
        {"background 4,095 (tile 1,023 is refused)", "layer1.map", poked16("layer1.map", 3, 0x0FFF), 0, -1},
        {"background tile 249 with flips", "layer1.map", poked16("layer1.map", 3, 0x0CF9), 0, 0},
        {"background tile 250", "layer1.map", poked16("layer1.map", 3, 0x00FA), 0, -1},
        {"background bank 1 in the file", "layer1.map", poked16("layer1.map", 3, 0x1000), 0, -1},
        {"file one byte long", "layer1.map", longer, 0, -1},
        {"file short", "caller-palette4.rgb555", shorter, 0, -1},
        {"file missing", "layer0.rgb555", {}, 1, -1},
    };
    for (const row &r : rows) {
        const std::string dir = credits_folder(r.file, r.missing ? nullptr : &r.bytes);
        taxi_credits_asset a;
        std::memset(&a, 0xA5, sizeof a);
        EXPECT_EQ(taxi_credits_asset_load(&a, dir.c_str()), r.expected) << r.why;
        if (r.expected != 0) {
            const uint8_t *p = reinterpret_cast<const uint8_t *>(&a);
            EXPECT_EQ(std::count(p, p + sizeof a, 0xA5), static_cast<long>(sizeof a)) << r.why;
        }
    }
    // The background map comes in bank 1; the lines as written.
    const taxi_credits_asset a = generated_asset();
    for (uint16_t e : a.background_map)
        ASSERT_EQ(e >> 12, 1);
    char attribute = 0;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(a.lines[1] + 1), 30), credits_gen_line(1, &attribute));
    EXPECT_EQ(a.lines[1][0], static_cast<uint8_t>(attribute));
    // A folder whose joined path reaches 1,024 characters.
    const std::string deep(1024 - std::strlen("/layer0.tiles"), 'a');
    EXPECT_EQ(taxi_credits_read_file(deep.c_str(), "layer0.tiles", &attribute, 1), -1);
}

// One line every 16 ticks, into text-map rows 22, 23, ... wrapping after 31;
// entries in bank 4 or 5 by the attribute; blank lines past 104; the end
// request at the 2,016th tick without input.
TEST(CreditsFlow, LinesRowsAndEnd)
{
    uint8_t line[31];
    line[0] = '1';
    for (int k = 1; k < 31; ++k)
        line[k] = static_cast<uint8_t>(0x20 + k);
    taxi_credits_flow f;
    taxi_credits_flow_begin(&f);
    taxi_credits_flow_output o{};
    std::vector<int32_t> rows;
    uint32_t tick = 0, ended_at = 0;
    for (tick = 1; tick <= 2100 && !ended_at; ++tick) {
        const int32_t row = f.row_position;
        ASSERT_EQ(taxi_credits_flow_step(&f, 1, -256, f.line_index < 104 ? line : nullptr, 1, 0, 0, &o), 0);
        EXPECT_EQ(o.new_line, tick % 16 == 0 ? 1 : 0) << tick;
        if (o.new_line) {
            rows.push_back(row / 32);
            const uint32_t index = tick / 16 - 1;
            EXPECT_EQ(o.line_event, index < 104 ? static_cast<int32_t>(750 + index) : -1);
            EXPECT_EQ(o.entries[0], index < 104 ? 0x5001 : 0);
            EXPECT_EQ(o.entries[29], index < 104 ? 0x501E : 0);
        }
        EXPECT_EQ(o.text_scroll, (tick * 128 >> 8) & 255);
        EXPECT_EQ(o.sway, static_cast<uint16_t>(-32));
        EXPECT_EQ(o.drift, static_cast<uint8_t>(-static_cast<int32_t>(tick)));
        if (o.end_request)
            ended_at = tick;
    }
    EXPECT_EQ(ended_at, 2016u);
    EXPECT_EQ(o.end_request, 1);
    ASSERT_GE(rows.size(), 12u);
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 12),
              (std::vector<int32_t>{22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0, 1}));
    // Attribute '0' is bank 4; A or Start add 1, the end of the text another.
    taxi_credits_flow g;
    taxi_credits_flow_begin(&g);
    line[0] = '0';
    g.line = 2048 - 128;
    ASSERT_EQ(taxi_credits_flow_step(&g, 1, 0, line, 0, 0, 1, &o), 0);
    EXPECT_EQ(o.entries[0], 0x4001);
    EXPECT_EQ(o.end_request, 1);
    f.line = 0;
    ASSERT_EQ(taxi_credits_flow_step(&f, 1, 0, nullptr, 0, 1, 0, &o), 0);
    EXPECT_EQ(o.end_request, 2);
    // A line that is due needs its record.
    taxi_credits_flow_begin(&g);
    g.line = 2048 - 128;
    EXPECT_EQ(taxi_credits_flow_step(&g, 1, 0, nullptr, 0, 0, 0, &o), -1);
    EXPECT_EQ(g.line, 2048 - 128);
}

// The runtime's timing with the city fade's divider bytes: the fade moves a
// level each `reload` frames (the first after `divider`) and ends on the
// move past its last level, so a fade-in lasts divider + 32 x reload frames
// and the fade-out, counted from the frame with A, 33 x reload. A held
// through the fade-in does nothing; after it A starts the fade-out on that
// frame; at the end the music stops and the dark frame stays still.
TEST(CreditsRuntime, FadeTimingsAndEnd)
{
    const taxi_credits_asset asset = generated_asset();
    const struct {
        uint8_t divider, reload;
        uint32_t fade_in, fade_out;
    } rows[] = {{1, 1, 33, 33}, {1, 2, 65, 66}, {2, 2, 66, 66}, {3, 1, 35, 33}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "divider " << int(row.divider) << " reload " << int(row.reload));
        taxi_credits_runtime r;
        taxi_credits_runtime_begin(&r, row.divider, row.reload);
        EXPECT_EQ(r.background_y, 256);
        EXPECT_EQ(r.brightness, 16);
        taxi_credits_frame_output o{};
        std::vector<int16_t> brightness;
        while (r.fade.active && brightness.size() < 200) {
            ASSERT_EQ(taxi_credits_runtime_frame(&r, 1, 0, asset.lines[0], 0, 1, 1, &o), 0);
            EXPECT_EQ(o.stepped, 0);
            brightness.push_back(r.brightness);
        }
        EXPECT_EQ(r.ending, 0);
        EXPECT_EQ(brightness.size(), row.fade_in);
        EXPECT_EQ(brightness[row.divider - 1], 16); // level 0 -> 1
        EXPECT_EQ(brightness[row.divider - 1 + 2 * row.reload], 15); // level 2 -> 3
        EXPECT_EQ(brightness.back(), 0);
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(taxi_credits_runtime_frame(&r, 1, 0, asset.lines[0], 0, 0, 0, &o), 0);
            EXPECT_EQ(o.stepped, 1);
            EXPECT_EQ(r.ending, 0);
        }
        ASSERT_EQ(taxi_credits_runtime_frame(&r, 1, 0, asset.lines[0], 0, 1, 0, &o), 0);
        EXPECT_EQ(o.stepped, 1);
        EXPECT_EQ(r.ending, 1);
        uint32_t out_frames = 1;
        while (!r.ended && out_frames < 200) {
            ASSERT_EQ(taxi_credits_runtime_frame(&r, 1, 0, asset.lines[0], 0, 0, 0, &o), 0);
            EXPECT_EQ(o.stepped, 0);
            EXPECT_EQ(o.stop_music, r.ended);
            ++out_frames;
        }
        EXPECT_EQ(out_frames, row.fade_out);
        EXPECT_EQ(r.brightness, 16);
        EXPECT_EQ(r.text_y + r.background_x + r.background_y, 0);
        const taxi_credits_runtime kept = r;
        ASSERT_EQ(taxi_credits_runtime_frame(&r, 1, 0, nullptr, 0, 1, 1, &o), 0);
        EXPECT_EQ(o.stop_music, 0);
        EXPECT_EQ(std::memcmp(&kept, &r, sizeof r), 0);
    }
}

TEST(CreditsRow, WriteRefusals)
{
    taxi_credits_asset a = generated_asset();
    taxi_credits_flow_output o{};
    for (int k = 0; k < 30; ++k)
        o.entries[k] = static_cast<uint16_t>(0x4000 + k);
    const struct {
        int32_t position;
        uint16_t entry;
        int expected;
    } rows[] = {{0, 0x4000, 0},  {992, 0x6FFF & ~0x0380, 0}, {31, 0x4000, -1},    {1024, 0x4000, -1},
                {-32, 0x4000, -1}, {64, 0x7000, -1},          {64, 0x4080, -1}, {64, 0x6C7F, 0}};
    for (const auto &r : rows) {
        o.entries[7] = r.entry;
        taxi_credits_asset before = a;
        EXPECT_EQ(taxi_credits_row_write(&a, r.position, &o), r.expected) << r.position << " " << r.entry;
        if (r.expected == 0) {
            EXPECT_EQ(a.text_map[r.position + 7], r.entry);
            EXPECT_EQ(a.text_map[r.position + 30], before.text_map[r.position + 30]);
        } else {
            EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);
        }
    }
}

// A small fixture: the text layer over the background, flips, the bank of
// each entry and the backdrop where both layers are clear.
TEST(CreditsCompose, LayersFlipsAndBanks)
{
    taxi_credits_asset a{};
    a.text_tiles[1 * 32 + 0] = 0x03; // tile 1: pixel (0, 0) colour 3, (1, 0) clear
    a.background_tiles[2 * 32 + 0] = 0x50; // tile 2: pixel (1, 0) colour 5
    for (int b = 0; b < 7; ++b)
        for (int c = 0; c < 16; ++c)
            a.palettes[b][c] = static_cast<uint16_t>(b * 16 + c);
    a.text_map[0] = 0x5001;                // bank 5
    a.text_map[1] = 0x4401;                // flipped across: its colour at x 15
    a.text_map[32 * 2] = 0x4801;           // row 2 flipped up: colour at (0, 23)
    for (uint16_t &e : a.background_map)
        e = 0x1002;                        // bank 1, colour 5 at x = 1 mod 8
    std::vector<uint16_t> out(240 * 160);
    ASSERT_EQ(taxi_credits_compose(&a, 0, 0, 0, out.data()), 0);
    EXPECT_EQ(out[0], 5 * 16 + 3);
    EXPECT_EQ(out[1], 1 * 16 + 5); // the text is clear there: the background shows
    EXPECT_EQ(out[2], 0);          // both clear: bank 0 colour 0
    EXPECT_EQ(out[15], 4 * 16 + 3);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[23 * 240], 4 * 16 + 3);
    // The text scroll moves the text up; the sway moves the background left;
    // both wrap at 256.
    ASSERT_EQ(taxi_credits_compose(&a, 256 - 1, 0xFFFF, 0, out.data()), 0);
    EXPECT_EQ(out[1 * 240 + 0], 5 * 16 + 3);
    EXPECT_EQ(out[2], 1 * 16 + 5);
    a.text_map[5] = 0x7005; // a bank past the seven
    EXPECT_EQ(taxi_credits_compose(&a, 0, 0, 0, out.data()), -1);
}

// Entry owners: only from the drive, and each kind with its owner.
TEST(CreditsLive, EntryOwners)
{
    const struct {
        uint32_t kind;
        taxi_credits_entry entry;
        int expected;
    } rows[] = {
        {0, {3, 1, 0, 0, 0, 0}, 1}, {0, {15, 1, 0, 0, 0, 0}, 0}, {0, {3, 0, 1, 1, 1, 3}, 0},
        {1, {3, 0, 1, 1, 0, 0}, 1}, {1, {3, 0, 1, 0, 0, 0}, 0},  {1, {3, 0, 0, 1, 0, 0}, 0},
        {2, {3, 0, 0, 0, 1, 3}, 1}, {2, {3, 0, 0, 0, 1, 4}, 0},  {2, {3, 0, 0, 0, 0, 3}, 0},
        {3, {3, 0, 0, 0, 1, 4}, 1}, {3, {3, 0, 0, 0, 1, 3}, 0},  {4, {3, 1, 1, 1, 1, 4}, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(taxi_credits_entry_valid(r.kind, &r.entry), r.expected) << r.kind;

    credits_driver d;
    d.entry.audio_smoke = 0;
    EXPECT_STREQ(d.begin(0), "Credits entry owner invalid.");
    EXPECT_EQ(d.fe.stage, TAXI_STAGE_GAMEPLAY);
    d.entry.audio_smoke = 1;
    const std::string missing = fixture_temp_dir() + "/none";
    EXPECT_STREQ(credits_live_begin(&d.fe, &credits_live, 0, &d.entry, missing.c_str(), d.sine),
                 "Native credits assets unavailable.");
    EXPECT_EQ(d.fe.credits_active, 0);
}

// Through the driver: stage 15 with the music at order 5, one line each 16
// ticks, sound 29 once at line 102 with the effects gate open (never with it
// closed), the music stopped after the fade-out, then nothing more.
// Only the audio smoke entry stops the game's held sounds, and only once its
// assets are in.
TEST(CreditsLive, SmokeEntryStopsHeldSounds)
{
    const std::string missing = fixture_temp_dir() + "/none";
    const struct {
        const char *why;
        uint32_t kind;
        taxi_credits_entry entry;
        int assets;
        uint32_t cleanups;
    } rows[] = {
        {"smoke entry", 0, {3, 1, 0, 0, 0, 0}, 1, 1},
        {"smoke entry without its assets", 0, {3, 1, 0, 0, 0, 0}, 0, 0},
        {"Quit entry", 1, {3, 0, 1, 1, 0, 0}, 1, 0},
        {"expiry entry", 3, {3, 0, 0, 0, 1, 4}, 1, 0},
    };
    for (const auto &r : rows) {
        credits_driver d;
        d.entry = r.entry;
        uint32_t cleanups = 0;
        credits_live.sounds_cleanup = [](void *u) { ++*static_cast<uint32_t *>(u); };
        credits_live.sounds_user = &cleanups;
        const char *got = r.assets ? d.begin(r.kind)
                                   : credits_live_begin(&d.fe, &credits_live, r.kind, &d.entry, missing.c_str(), d.sine);
        EXPECT_EQ(got == nullptr, r.assets == 1) << r.why;
        EXPECT_EQ(cleanups, r.cleanups) << r.why;
        credits_live_end(&d.fe, &credits_live);
        credits_live.sounds_cleanup = nullptr;
        credits_live.sounds_user = nullptr;
    }
}

TEST(CreditsLive, RunsInTheDriver)
{
    for (uint8_t gate : {1, 0}) {
        credits_driver d;
        d.audio.effects_gate = gate;
        uint32_t songs[TAXI_FRONTEND_SONGS] = {};
        d.fe.song_starts = songs;
        ASSERT_EQ(d.begin(0), nullptr);
        EXPECT_EQ(d.fe.stage, TAXI_STAGE_CHALLENGE_GRID);
        EXPECT_EQ(d.music_orders, std::vector<uint32_t>{5});
        EXPECT_EQ(songs[TAXI_FRONTEND_MENU_SONG], 1u); // the menu order's start
        EXPECT_EQ(songs[0] + songs[1] + songs[2] + songs[3], 0u);
        EXPECT_EQ(d.music_stops, 1u);
        EXPECT_EQ(d.music.authored_order + d.music.song_request, 2);
        EXPECT_EQ(d.printed, "LIVE CREDITS DIAGNOSTIC: original assets/music order5/fade runtime; explicit screen "
                             "entry, no earned qualification or original whole-frame claim.\n");
        uint32_t ticks = 0;
        while (!credits_live.runtime.ended && ticks < 3000) {
            ASSERT_EQ(taxi_frontend_tick(&d.fe, 0), nullptr);
            ++ticks;
        }
        // 33 fading in, 2,016 scrolling, 32 more fading out.
        EXPECT_EQ(ticks, 33u + 2016u + 32u);
        EXPECT_EQ(credits_live.runtime.flow.line_index, 126u);
        EXPECT_EQ(d.sounds, gate ? std::vector<uint32_t>{29} : std::vector<uint32_t>{}) << int(gate);
        EXPECT_EQ(d.music_stops, 2u);
        ASSERT_EQ(taxi_frontend_tick(&d.fe, 9), nullptr);
        EXPECT_EQ(credits_live.ticks, ticks);
        EXPECT_EQ(d.fe.stage, TAXI_STAGE_CHALLENGE_GRID);
        credits_live_end(&d.fe, &credits_live);
    }
}

// The credits at the start, while the first lines scroll in, further on
// (lines and sway), and during the fade-out after Start.
TEST(GoldenCredits, ScrollPositions)
{
    credits_driver d;
    ASSERT_EQ(d.begin(1 - 1), nullptr);
    // The real sine of the sway.
    for (int32_t i = 0; i < 4096; ++i)
        d.sine[i] = static_cast<int32_t>(256 * std::sin(i * 2 * 3.14159265358979 / 4096));
    const struct {
        const char *name;
        uint32_t until;
        uint32_t keys;
    } shots[] = {{"credits-0040", 40, 0}, {"credits-0400", 400, 0}, {"credits-1200", 1200, 0},
                 {"credits-fade-out", 1216, 8}};
    std::vector<uint16_t> words(240 * 160);
    for (const auto &s : shots) {
        while (credits_live.ticks < s.until)
            ASSERT_EQ(taxi_frontend_tick(&d.fe, credits_live.ticks + 1 == s.until ? s.keys : 0), nullptr);
        for (uint32_t k = 0; s.keys && k < 8; ++k)
            ASSERT_EQ(taxi_frontend_tick(&d.fe, 0), nullptr);
        uint16_t brightness = 99;
        ASSERT_EQ(credits_live_compose(&credits_live, words.data(), &brightness), 0);
        menu_golden_check(s.name, rgba_of(words, brightness));
    }
    credits_live_end(&d.fe, &credits_live);
}
