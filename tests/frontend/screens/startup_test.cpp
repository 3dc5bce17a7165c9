#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics/graphics_package.h"
#include "display/palette/palette.h"
#include "frontend/screens/intro.h"
#include "frontend/screens/startup_screens.h"
#include "frontend/screens/startup_sequence.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/startup_gen.h"

namespace {

std::vector<uint8_t> rgba_of(const std::vector<uint16_t> &words)
{
    std::vector<uint8_t> out(240 * 160 * 4);
    taxi_palette_rgb555_rgba(words.data(), out.data(), words.size());
    return out;
}

// The title package and the intro's files as generated.
struct startup_fixture {
    taxi_graphics_package package{};
    std::unique_ptr<taxi_startup_animation_assets> assets = std::make_unique<taxi_startup_animation_assets>();
    std::unique_ptr<taxi_startup_sequence> seq = std::make_unique<taxi_startup_sequence>();
    std::vector<uint16_t> frame = std::vector<uint16_t>(240 * 160);
    startup_fixture()
    {
        EXPECT_EQ(taxi_graphics_package_load(&package, fixture_asset_path("title/native-startup-title.qvg").c_str()), 0);
        EXPECT_EQ(taxi_startup_animation_load(assets.get(), fixture_asset_path("startup-animation").c_str()), 0);
    }
    ~startup_fixture() { taxi_graphics_package_release(&package); }
    const char *begin(int intro_only)
    {
        return taxi_startup_sequence_begin(seq.get(), package.image, package.size, assets.get(), intro_only);
    }
    int frame_with(uint32_t a)
    {
        const char *why = nullptr;
        const int r = taxi_startup_sequence_frame(seq.get(), a, 0, frame.data(), &why);
        EXPECT_EQ(why, nullptr);
        return r;
    }
};

// A host that accepts every site and counts the skips and advances.
struct counting_host {
    uint32_t skips = 0, advances = 0, refuse = 0;
    static int call(void *u, taxi_startup_screens *s, uint32_t site, uint32_t argument)
    {
        counting_host *h = static_cast<counting_host *>(u);
        if (h->refuse == site)
            return 1;
        if (site == TAXI_PRESENT_SITE_VBLANK_WAIT && argument == 1)
            s->presentation.current_counter += 1;
        h->skips += site == TAXI_STARTUP_SITE_SKIP;
        h->advances += site == TAXI_STARTUP_SITE_ADVANCE;
        return 0;
    }
};

std::vector<uint8_t> screen_bitmap(uint32_t screen)
{
    return startup_gen_bitmap(startup_gen_screen_pixels(screen), startup_gen_screen_palette(screen));
}

taxi_startup_descriptor screen_record(uint32_t ticks, uint8_t flags)
{
    taxi_startup_descriptor d{};
    d.bitmap = 0x08600000;
    d.ticks = ticks;
    d.fade_in[0] = d.fade_in[1] = d.fade_out[0] = d.fade_out[1] = 0x2001;
    d.kind = 0xFF;
    d.flags = flags;
    return d;
}

} // namespace

// The bitmap must be 240x160 with 256 colours; every row must hold exactly
// 240 pixels of runs of 1 or more whose bytes are in the data. A refused run
// changes nothing.
TEST(StartupBitmap, LoadRefusals)
{
    const std::vector<uint8_t> good = screen_bitmap(0);
    auto poke16 = [&](size_t at, uint16_t v) {
        std::vector<uint8_t> b = good;
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return b;
    };
    // A row of runs: 239 repeated, then a run given by `last`.
    auto one_row = [&](std::vector<uint8_t> last) {
        std::vector<uint8_t> b(good.begin(), good.begin() + 520);
        for (int y = 0; y < 160; ++y) {
            b.push_back(127);
            b.push_back(1);
            b.push_back(112);
            b.push_back(1);
            if (y == 159)
                b.insert(b.end(), last.begin(), last.end());
            else
                b.insert(b.end(), {1, 2});
        }
        return b;
    };
    const struct {
        const char *why;
        std::vector<uint8_t> data;
        int expected;
    } rows[] = {
        {"as generated", good, 1},
        {"a row ending in a one-pixel literal", one_row({0x81, 7}), 1},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 519), -1},
        {"width 241", poke16(0, 241), -2},
        {"height 159", poke16(2, 159), -2},
        {"255 colours", poke16(4, 255), -2},
        {"word 3 is 0", poke16(6, 0), -2},
        {"a zero-length run", one_row({0x00, 7}), -3},
        {"a zero-length literal", one_row({0x80}), -3},
        {"a run across the row's end", one_row({2, 7}), -3},
        {"a literal across the row's end", one_row({0x82, 7, 7}), -3},
        {"a literal past the data", one_row({0x81}), -3},
        {"a run value past the data", one_row({1}), -3},
        {"rows missing", std::vector<uint8_t>(good.begin(), good.end() - 3), -3},
    };
    for (const auto &r : rows) {
        taxi_display_record display{};
        taxi_palette_registration registration{};
        taxi_palette_ram palette{};
        std::vector<uint16_t> colours(256, 0x1234);
        std::vector<uint8_t> page0(TAXI_STARTUP_PAGE, 0xEE), page1(TAXI_STARTUP_PAGE, 0xEE);
        taxi_transfer_request transfer{};
        EXPECT_EQ(taxi_startup_bitmap_load_registered(&display, &registration, &palette, r.data.data(), r.data.size(),
                                                      0x08600000, colours.data(), page0.data(), page1.data(),
                                                      &transfer),
                  r.expected)
            << r.why;
        if (r.expected == 1) {
            EXPECT_EQ(display.mode, 4) << r.why;
            EXPECT_EQ(display.display_control, 0x0444) << r.why;
            EXPECT_EQ(display.palette, 0x08600008u) << r.why;
            EXPECT_EQ(registration.count, 1) << r.why;
            EXPECT_EQ(transfer.destination, TAXI_PALETTE_BG_ADDRESS) << r.why;
            EXPECT_EQ(colours[33], startup_gen_screen_palette(0)[33]) << r.why;
            EXPECT_EQ(page0, page1) << r.why;
        } else {
            EXPECT_EQ(display.mode, 0) << r.why;
            EXPECT_EQ(colours[5], 0x1234) << r.why;
            EXPECT_EQ(page0[0], 0xEE) << r.why;
        }
    }
    // Decoded pixel for pixel, and the registration count is checked.
    const std::vector<uint8_t> pixels = startup_gen_screen_pixels(2);
    const std::vector<uint8_t> b = screen_bitmap(2);
    taxi_display_record display{};
    taxi_palette_ram palette{};
    std::vector<uint16_t> colours(256);
    std::vector<uint8_t> page0(TAXI_STARTUP_PAGE), page1(TAXI_STARTUP_PAGE);
    taxi_transfer_request transfer{};
    ASSERT_EQ(taxi_startup_bitmap_load(&display, &palette, b.data(), b.size(), 0x08610000, colours.data(),
                                       page0.data(), page1.data(), &transfer),
              1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), page0.begin()));
    taxi_palette_registration full{};
    full.count = 129;
    EXPECT_EQ(taxi_startup_bitmap_load_registered(&display, &full, &palette, b.data(), b.size(), 0x08610000,
                                                  colours.data(), page0.data(), page1.data(), &transfer),
              -1);
}

// The intro's files: each must hold at least its size (a longer one is
// read up to it); a short or missing file refuses the set and leaves the
// assets as they were.
TEST(StartupAnimation, LoadRefusals)
{
    const char *const names[] = {"sprites.qrs",          "sprites.palette.rgb555",      "background-0.indices",
                                 "background-1.indices", "background-0.palette.rgb555", "sprites.tiles"};
    struct row {
        const char *file;
        int change; // -1 one byte short, +1 one byte more, 0 missing
        int expected;
    };
    std::vector<row> rows;
    for (const char *n : names) {
        rows.push_back({n, -1, -1});
        rows.push_back({n, +1, 0});
    }
    rows.push_back({"sprites.tiles", 0, -1});
    for (const row &r : rows) {
        const std::string dir = fixture_temp_dir() + "/startup-animation";
        std::filesystem::create_directories(dir);
        for (const char *n : names) {
            std::vector<uint8_t> b = startup_gen_animation_file(n);
            if (!std::strcmp(n, r.file)) {
                if (r.change == 0)
                    continue;
                b.resize(b.size() + static_cast<size_t>(r.change), 7);
            }
            std::FILE *out = std::fopen((dir + "/" + n).c_str(), "wb");
            ASSERT_TRUE(out);
            ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), out), b.size());
            std::fclose(out);
        }
        auto assets = std::make_unique<taxi_startup_animation_assets>();
        std::memset(assets.get(), 0x5A, sizeof *assets);
        EXPECT_EQ(taxi_startup_animation_load(assets.get(), dir.c_str()), r.expected) << r.file << " " << r.change;
        EXPECT_EQ(assets->tiles[0], r.expected == 0 ? startup_gen_animation_file("sprites.tiles")[0] : 0x5A)
            << r.file << " " << r.change;
    }
    const std::string deep(1024 - std::strlen("/sprites.qrs"), 'a');
    auto assets = std::make_unique<taxi_startup_animation_assets>();
    EXPECT_EQ(taxi_startup_animation_load(assets.get(), deep.c_str()), -1);
}

// A screen record needs a bitmap, kind 0xFF, no next site and flag bit 3 clear.
TEST(StartupScreens, RecordRefusals)
{
    const std::vector<uint8_t> bitmap = screen_bitmap(0);
    auto state = std::make_unique<taxi_startup_screens>();
    counting_host host;
    const struct {
        const char *why;
        void (*edit)(taxi_startup_descriptor *);
        int expected;
    } rows[] = {
        {"a bitmap screen", [](taxi_startup_descriptor *) {}, 0},
        {"no bitmap", [](taxi_startup_descriptor *d) { d->bitmap = 0; }, -1},
        {"the intro's kind", [](taxi_startup_descriptor *d) { d->kind = 7; }, -1},
        {"a next site", [](taxi_startup_descriptor *d) { d->next_site = 0x080167D1; }, -1},
        {"flag bit 3", [](taxi_startup_descriptor *d) { d->flags = 8 | 1; }, -1},
        {"flags 7", [](taxi_startup_descriptor *d) { d->flags = 7; }, 0},
    };
    for (const auto &r : rows) {
        taxi_startup_descriptor d = screen_record(100, 1);
        r.edit(&d);
        *state = taxi_startup_screens{};
        EXPECT_EQ(taxi_startup_screens_load(state.get(), &d, bitmap.data(), bitmap.size(), counting_host::call, &host),
                  r.expected)
            << r.why;
    }
    // The table as generated: three screens, the intro's hand-off, an empty
    // record and the title's hand-off.
    const std::vector<startup_gen_part> parts = startup_gen_package_parts();
    std::vector<uint8_t> image(0x800000, 0);
    for (const auto &p : parts)
        std::memcpy(&image[p.rom - 0x08000000], p.bytes.data(), p.bytes.size());
    taxi_startup_descriptor d{};
    for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(taxi_startup_descriptor_read(image.data(), image.size(), TAXI_STARTUP_TABLE, k, &d), 0);
        EXPECT_EQ(d.bitmap, 0x08600000u + 0x10000 * k);
        EXPECT_EQ(d.ticks, STARTUP_GEN_SCREEN_TICKS[k]);
        EXPECT_EQ(d.flags, STARTUP_GEN_SCREEN_FLAGS[k]);
        EXPECT_EQ(d.fade_out[1], 0x2001);
    }
    ASSERT_EQ(taxi_startup_descriptor_read(image.data(), image.size(), TAXI_STARTUP_TABLE, 3, &d), 0);
    EXPECT_EQ(d.kind, 7);
    EXPECT_EQ(d.handoff, 0x08082104u);
    EXPECT_EQ(d.next_site, 0x080167D1u);
    ASSERT_EQ(taxi_startup_descriptor_read(image.data(), image.size(), TAXI_STARTUP_TABLE, 5, &d), 0);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(taxi_startup_descriptor_read(image.data(), image.size(), 0x087FFFF0, 0, &d), -1);
}

// Frames per screen: the fade-in (33 frames with the divider bytes at 0),
// the countdown from the fade-in's last frame, the fade-out (33 frames after
// the frame that starts it). A and B: nothing during the fade-in; with flag
// bit 1 the fade-out starts on the frame of the press; without it a press
// ends the screen once 60 ticks have passed, unless bit 2 leaves the end
// to the countdown.
TEST(StartupScreens, FramesPerScreenAndInput)
{
    const std::vector<uint8_t> bitmap = screen_bitmap(1);
    const struct {
        const char *why;
        uint32_t ticks;
        uint8_t flags;
        uint32_t press_from, press_to; // frames with A held
        uint32_t complete;             // the frame that reports 1
        uint32_t skips;
    } rows[] = {
        {"countdown 120", 120, 1, 0, 0, 33 + 119 + 33, 0},
        {"countdown 1", 1, 1, 0, 0, 33 + 0 + 33, 0},
        {"flags 3: A in the fade-in does nothing", 120, 3, 1, 33 - 1, 33 + 119 + 33, 0},
        {"flags 3: A on the fade-in's last frame skips", 120, 3, 33, 33, 33 + 33, 1},
        {"flags 3: A later skips at once", 120, 3, 70, 70, 70 + 33, 1},
        {"flags 1: A at 59 ticks does nothing", 120, 1, 33 + 58, 33 + 58, 33 + 119 + 33, 0},
        {"flags 1: A at 60 ticks ends", 120, 1, 33 + 59, 33 + 59, 33 + 59 + 33, 0},
        {"flags 5: only the countdown ends", 120, 5, 40, 140, 33 + 119 + 33, 0},
    };
    for (const auto &r : rows) {
        auto state = std::make_unique<taxi_startup_screens>();
        state->presentation.delta = 1;
        counting_host host;
        const taxi_startup_descriptor d = screen_record(r.ticks, r.flags);
        ASSERT_EQ(taxi_startup_screens_load(state.get(), &d, bitmap.data(), bitmap.size(), counting_host::call, &host),
                  0);
        EXPECT_EQ(state->fade.display[3], 16) << r.why;
        uint32_t complete = 0;
        for (uint32_t f = 1; f <= 400 && !complete; ++f) {
            const uint32_t a = f >= r.press_from && f <= r.press_to;
            const int got = taxi_startup_screens_frame(state.get(), a, 0, counting_host::call, &host);
            ASSERT_GE(got, 0) << r.why;
            if (got == 1)
                complete = f;
            else
                EXPECT_EQ(taxi_startup_screens_advance(state.get(), &d, counting_host::call, &host), -1) << r.why;
        }
        EXPECT_EQ(complete, r.complete) << r.why;
        EXPECT_EQ(host.skips, r.skips) << r.why;
        EXPECT_EQ(state->fade.display[3], 16) << r.why << ": dark at the end";
        // Complete: the advance tells the host and answers whether a record follows.
        taxi_startup_descriptor empty{};
        empty.kind = 0xFF;
        EXPECT_EQ(taxi_startup_screens_advance(state.get(), &empty, counting_host::call, &host), 0) << r.why;
        empty.kind = 7;
        EXPECT_EQ(taxi_startup_screens_advance(state.get(), &empty, counting_host::call, &host), 1) << r.why;
        EXPECT_EQ(host.advances, 2u) << r.why;
        host.refuse = TAXI_STARTUP_SITE_ADVANCE;
        EXPECT_EQ(taxi_startup_screens_advance(state.get(), &empty, counting_host::call, &host), -1) << r.why;
    }
    // A refused host site fails the frame.
    auto state = std::make_unique<taxi_startup_screens>();
    counting_host host;
    const taxi_startup_descriptor d = screen_record(10, 3);
    ASSERT_EQ(taxi_startup_screens_load(state.get(), &d, bitmap.data(), bitmap.size(), counting_host::call, &host), 0);
    host.refuse = TAXI_PRESENT_SITE_INPUT;
    EXPECT_EQ(taxi_startup_screens_frame(state.get(), 0, 0, counting_host::call, &host), -1);
}

// A press of A on the first screen (flags 3) skips it through the program's
// own host, which accepts the skip step: the screen fades out at once and
// the next one follows.
TEST(StartupSequence, ASkipsTheFirstScreen)
{
    startup_fixture f;
    ASSERT_EQ(f.begin(0), nullptr);
    ASSERT_EQ(STARTUP_GEN_SCREEN_FLAGS[0], 3);
    uint32_t frame = 0, ended = 0;
    while (!ended && frame < 400) {
        ++frame;
        ASSERT_EQ(f.frame_with(frame == 40 ? 1 : 0), 0) << frame;
        if (f.seq->screens_done == 1)
            ended = frame;
    }
    EXPECT_EQ(ended, 40u + 33u);
}

// The whole sequence without input: each screen for its frames, then the
// intro through its phases to the end of its fade-out; the frames at which
// each phase begins follow from the phases' rules.
TEST(StartupSequence, ScreensThenIntroPhases)
{
    startup_fixture f;
    ASSERT_EQ(f.begin(0), nullptr);
    std::vector<uint32_t> screen_ends;
    uint32_t frame = 0;
    while (!f.seq->intro_running && frame < 2000) {
        const uint32_t before = f.seq->screens_done;
        ASSERT_EQ(f.frame_with(0), 0);
        ++frame;
        if (f.seq->screens_done != before)
            screen_ends.push_back(frame);
    }
    const uint32_t s0 = 33 + STARTUP_GEN_SCREEN_TICKS[0] - 1 + 33, s1 = 33 + STARTUP_GEN_SCREEN_TICKS[1] - 1 + 33,
                   s2 = 33 + STARTUP_GEN_SCREEN_TICKS[2] - 1 + 33;
    EXPECT_EQ(screen_ends, (std::vector<uint32_t>{s0, s0 + s1, s0 + s1 + s2}));
    EXPECT_EQ(f.seq->stops, 3u);
    EXPECT_EQ(f.seq->waits, s0 + s1 + s2);

    // The intro: frames counted from its first.
    std::vector<uint32_t> phase_start(10, 0);
    uint32_t t = 0;
    int r = 0;
    while (r == 0 && t < 2000) {
        const uint8_t before = f.seq->intro.phase;
        r = f.frame_with(0);
        ++t;
        const uint8_t now = f.seq->intro.phase;
        if (now != before && now < 10)
            phase_start[now] = t;
    }
    const uint32_t fade_in = 33;               // no input moves the intro while it fades in
    const uint32_t p0 = fade_in + 1;           // the first step sets up, phase 0 follows
    const uint32_t p1 = p0 + 1;
    const uint32_t p2 = p1 + 54;               // 65,536 - 54 x 768 is the first scroll at or below 0x6000
    const uint32_t p3 = p2 + 32;               // the logo from 512 to 256 in steps of 8
    const uint32_t p4 = p3 + 21;               // the hold from 20 to below 0
    const uint32_t p5 = p4 + 13;               // the badge from 0 to 3,072 in steps of 256
    const uint32_t p6 = p5 + 21;
    const uint32_t p7 = p6 + 8;                // the first row from -192 to -136 in steps of 8
    const uint32_t p8 = p7 + 1;
    const uint32_t p9 = p8 + 12 * 4 + 31;      // a letter each 4 ticks, the last 32 ticks to its size
    EXPECT_EQ(phase_start, (std::vector<uint32_t>{p0, p1, p2, p3, p4, p5, p6, p7, p8, p9}));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(t, p9 + 299 + 33);               // the fade-out asked on phase 9's 300th tick
    EXPECT_EQ(f.seq->intro.fade_requests, 1);
    EXPECT_EQ(f.seq->intro.letters_shown, 13);
    EXPECT_EQ(f.seq->intro.spare, 0);
    EXPECT_EQ(f.seq->intro.brightness, 16);
    EXPECT_EQ(f.frame_with(1), 1);
}

// Phase 9 ignores input on its first 59 ticks and asks for the fade-out on
// the 60th; the letters' colours stop changing while a fade runs, and a
// fourteenth letter is never shown.
TEST(StartupIntro, InputHoldAndLetters)
{
    for (uint32_t press : {59u, 60u}) {
        startup_fixture f;
        ASSERT_EQ(f.begin(1), nullptr);
        uint32_t guard = 0;
        while (f.seq->intro.phase != 9 && guard++ < 1000)
            ASSERT_EQ(f.frame_with(0), 0);
        for (uint32_t k = 1; k < press; ++k)
            ASSERT_EQ(f.frame_with(0), 0);
        ASSERT_EQ(f.frame_with(1), 0);
        EXPECT_EQ(f.seq->intro.fade_requests, press == 60 ? 1 : 0) << press;
        EXPECT_EQ(f.seq->intro.last_fade.speed, press == 60 ? 32 : 0);
        EXPECT_EQ(f.seq->intro.hold, press == 60 ? 0 : 59);
    }
    taxi_startup_intro in{};
    in.width = 240;
    in.height = 160;
    in.phase = 8;
    in.letters_shown = 13;
    for (uint32_t i = 0; i < 13; ++i) {
        in.letter_countdown[i] = 1;
        in.letter_scale[i] = 400;
        in.red[i] = in.green[i] = in.blue[i] = 0x1000;
    }
    in.red_step = 0x800;
    uint16_t palette[256] = {};
    struct counter {
        int colours = 0;
        static int sink(void *u, const taxi_intro_command *c)
        {
            static_cast<counter *>(u)->colours += c->kind == TAXI_INTRO_SET_LETTER_COLOUR;
            return 0;
        }
    } seen;
    ASSERT_EQ(taxi_startup_animation_step(&in, 1, 0, 240, palette, 0, 0, 0x2001, 0x2001, counter::sink, &seen), 0);
    EXPECT_EQ(in.letters_shown, 13);
    EXPECT_EQ(seen.colours, 0);
    EXPECT_EQ(in.red[0], 0x1000);
    EXPECT_EQ(in.letter_scale[0], 392);
    ASSERT_EQ(taxi_startup_animation_step(&in, 0, 0, 240, palette, 0, 0, 0x2001, 0x2001, counter::sink, &seen), 0);
    EXPECT_EQ(seen.colours, 13);
    EXPECT_EQ(in.red[0], 0x1800);
    EXPECT_EQ(in.letter_colours[0], (0x1000 >> 11) << 10 | (0x1000 >> 11) << 5 | 0x1800 >> 11);
    in.letters_shown = 14;
    EXPECT_EQ(taxi_startup_animation_step(&in, 0, 0, 240, palette, 0, 0, 0x2001, 0x2001, counter::sink, &seen), -2);
    // A fade-in holds everything.
    in.phase = 0xFF;
    ASSERT_EQ(taxi_startup_animation_step(&in, 1, 1, 240, palette, 1, 1, 0x2001, 0x2001, counter::sink, &seen), 0);
    EXPECT_EQ(in.phase, 0xFF);
}

// The intro's sink: the display values, letter colours and fade requests,
// and the OBJs (queued or clipped); anything else is refused.
TEST(StartupIntro, SinkCommands)
{
    startup_fixture f;
    ASSERT_EQ(f.begin(1), nullptr);
    taxi_startup_intro &in = f.seq->intro;
    auto command = [](int32_t kind, uint32_t index) {
        taxi_intro_command c{};
        c.kind = kind;
        c.index = index;
        return c;
    };
    struct row {
        const char *why;
        taxi_intro_command c;
        int expected;
    };
    std::vector<row> rows = {
        {"offset", command(1, 0x1FFFF), 0},           {"blend", command(2, 0x0241), 0},
        {"coefficients", command(3, 0x0808), 0},      {"letter 12's colour", command(6, 12), 0},
        {"letter 13's colour", command(6, 13), -1},   {"fade request", command(7, 0), 0},
        {"sprite 32", command(4, 32), 0},             {"sprite 33", command(4, 33), -1},
        {"kind 0", command(0, 0), -1},                {"kind 8", command(8, 0), -1},
    };
    taxi_intro_command c = command(4, 1);
    c.reserved0 = 1;
    rows.push_back({"a reserved word", c, -1});
    c = command(5, 0);
    c.value = 3;
    rows.push_back({"an OBJ's value word", c, -1});
    c = command(4, 1);
    c.x = 400;
    rows.push_back({"off screen", c, 0});
    c = command(5, 0);
    c.x = 120;
    c.y = 52;
    c.scale = 384;
    rows.push_back({"scaled logo", c, 0});
    for (const row &r : rows)
        EXPECT_EQ(taxi_startup_intro_sink(&in, &r.c), r.expected) << r.why;
    EXPECT_EQ(in.offset, -1);
    EXPECT_EQ(in.blend_control, 0x0241);
    EXPECT_EQ(in.coefficients, 0x0808);
    EXPECT_EQ(in.fade_requests, 1);
    EXPECT_EQ(in.queued, 2);
    EXPECT_EQ(in.clipped, 1);
}

// The compositor's layer rules on a small fixture: an OBJ over background 0
// over background 1 over the backdrop; a semi-transparent OBJ blended with
// the layer below; alpha blending of first targets; darkening in mode 3;
// refusals of 16-colour OBJs and of tiles past the tile bytes.
TEST(StartupIntro, CompositorLayers)
{
    auto in = std::make_unique<taxi_startup_intro>();
    std::vector<uint8_t> bg0(TAXI_INTRO_BG0_BYTES, 0), bg1(TAXI_INTRO_BG1_BYTES, 0), tiles(64 * 4, 0);
    std::vector<uint16_t> palette(256, 0), out(240 * 160);
    palette[0] = 0x7C00; // blue backdrop
    palette[1] = 31;     // red
    palette[2] = 31 << 5; // green
    in->obj_palette[3] = 0x7FFF;
    for (int i = 0; i < 64; ++i)
        tiles[64 + i] = 3; // tile 1: white
    bg0[0 * 512 + 10] = 1;      // (0, 0) red after an offset of -10
    bg1[0 * 256 + 1] = 2;       // (1, 0) green
    bg0[0 * 512 + 12] = 1;      // (2, 0) red over the green
    bg1[0 * 256 + 2] = 2;
    in->offset = 10;
    for (auto &e : in->published.image.entries)
        e = taxi_obj_hidden_entry;
    // An 8x8 256-colour OBJ at (0, 8), tile 1.
    in->published.image.entries[0] = {static_cast<uint16_t>(0x2000 | 8), 0, 2, 0};
    auto pixel = [&](uint32_t x, uint32_t y) { return out[y * 240 + x]; };
    auto compose = [&] {
        return taxi_startup_intro_pixels(in.get(), bg0.data(), bg1.data(), palette.data(), tiles.data(), tiles.size(),
                                         out.data());
    };
    in->blend_control = 0;
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(pixel(0, 0), 31);
    EXPECT_EQ(pixel(1, 0), 31 << 5);
    EXPECT_EQ(pixel(2, 0), 31);
    EXPECT_EQ(pixel(3, 0), 0x7C00);
    EXPECT_EQ(pixel(0, 8), 0x7FFF);
    // Alpha blending: BG0 first target over the second target BG1 at 8/8.
    in->blend_control = 0x0241;
    in->coefficients = 0x0808;
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(pixel(2, 0), 15 | 15 << 5);
    EXPECT_EQ(pixel(0, 0), 31) << "the backdrop is not a second target";
    // A semi-transparent OBJ blends with the backdrop when it is a second
    // target, whatever the mode; bit 4 of the coefficients means 16.
    in->published.image.entries[0].attr0 = static_cast<uint16_t>(0x2000 | 0x0400 | 8);
    in->blend_control = 0x2000;
    in->coefficients = 0x0010;
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(pixel(0, 8), 0x7FFF);
    in->coefficients = 0x0808;
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(pixel(0, 8), 15 | 15 << 5 | 31 << 10);
    // Mode 3 darkens first targets, not the semi-transparent OBJ.
    in->blend_control = 0x00FF;
    in->brightness = 8;
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(pixel(0, 0), 16);
    EXPECT_EQ(pixel(3, 0), 16 << 10);
    EXPECT_EQ(pixel(0, 8), 0x7FFF);
    // A 16-colour OBJ, then a tile past the tile bytes.
    in->published.image.entries[0].attr0 = 8;
    EXPECT_EQ(compose(), -2);
    in->published.image.entries[0] = {static_cast<uint16_t>(0x2000 | 8), 0, 2 * 4, 0};
    EXPECT_EQ(compose(), -3);
}

// Where the OBJ stands among the layers at one pixel, for each priority it
// can have over each set of backgrounds: an OBJ goes before every layer of
// its priority or a lower one. An uneven alpha blend of every layer over
// every layer names the top layer and the one below it.
TEST(StartupIntro, ObjTakesItsPlaceAmongTheBackgroundsByPriority)
{
    auto in = std::make_unique<taxi_startup_intro>();
    std::vector<uint8_t> bg0(TAXI_INTRO_BG0_BYTES, 0), bg1(TAXI_INTRO_BG1_BYTES, 0), tiles(64 * 2, 0);
    std::vector<uint16_t> palette(256, 0), out(240 * 160);
    enum : uint16_t { backdrop = 0x7C00, red = 31, green = 31 << 5, white = 0x7FFF };
    palette[0] = backdrop;
    palette[1] = red;
    palette[2] = green;
    in->obj_palette[3] = white;
    for (int i = 0; i < 64; ++i)
        tiles[64 + i] = 3;
    for (auto &e : in->published.image.entries)
        e = taxi_obj_hidden_entry;
    in->blend_control = 0x3F7F; // alpha blending, every layer a first and a second target
    in->coefficients = 0x040C;  // 12/16 of the top, 4/16 of the second
    auto mix = [](uint16_t top, uint16_t second) {
        uint16_t c = 0;
        for (int shift = 0; shift < 15; shift += 5) {
            const uint32_t t = (top >> shift) & 31, b = (second >> shift) & 31, m = (t * 12 + b * 4) >> 4;
            c = static_cast<uint16_t>(c | (m > 31 ? 31 : m) << shift);
        }
        return c;
    };
    struct row {
        uint16_t priority;
        bool bg0, bg1;
        uint16_t top, second;
    };
    const row rows[] = {
        {0, true, true, white, red},    {0, false, true, white, green}, {1, true, true, red, white},
        {1, false, true, white, green}, {2, true, true, red, green},    {2, true, false, red, white},
        {2, false, true, green, white}, {3, false, false, white, backdrop},
    };
    for (const row &r : rows) {
        bg0[0] = r.bg0 ? 1 : 0;
        bg1[0] = r.bg1 ? 2 : 0;
        in->published.image.entries[0] = {0x2000, 0, static_cast<uint16_t>(2 | r.priority << 10), 0};
        ASSERT_EQ(taxi_startup_intro_pixels(in.get(), bg0.data(), bg1.data(), palette.data(), tiles.data(),
                                            tiles.size(), out.data()),
                  0);
        EXPECT_EQ(out[0], mix(r.top, r.second)) << "priority " << r.priority << " bg0 " << r.bg0 << " bg1 " << r.bg1;
    }
}

// Each start-up screen while it is shown, and the intro at a few frames:
// the background scrolling, the logo zooming in, the rows sliding, the
// letters popping in and the finished picture.
TEST(GoldenStartup, ScreensAndIntroFrames)
{
    startup_fixture f;
    ASSERT_EQ(f.begin(0), nullptr);
    uint32_t frame = 0;
    const uint32_t screen_shots[3] = {60, 185 + 60, 185 + 215 + 60};
    for (uint32_t s = 0; s < 3; ++s) {
        while (frame < screen_shots[s]) {
            ASSERT_EQ(f.frame_with(0), 0);
            ++frame;
        }
        EXPECT_EQ(f.seq->screens_done, s);
        menu_golden_check(("startup-screen-" + std::to_string(s)).c_str(), rgba_of(f.frame));
    }
    for (uint32_t guard = 0; !f.seq->intro_running; ++guard) {
        ASSERT_LT(guard, 2000u) << "the screens never hand over to the intro";
        ASSERT_EQ(f.frame_with(0), 0);
    }
    const struct {
        uint32_t at;
        const char *name;
    } shots[] = {{60, "intro-0060-scroll"}, {100, "intro-0100-logo"}, {182, "intro-0182-rows"},
                 {230, "intro-0230-letters"}, {400, "intro-0400-hold"}};
    uint32_t t = 0;
    for (const auto &s : shots) {
        while (t < s.at) {
            ASSERT_EQ(f.frame_with(0), 0);
            ++t;
        }
        menu_golden_check(s.name, rgba_of(f.frame));
    }
}
