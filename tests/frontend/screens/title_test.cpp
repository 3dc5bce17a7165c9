#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/le.h"
#include "display/graphics/graphics_package.h"
#include "frontend/screens/title.h"
#include "sim/math/random.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/support/fixture.h"

namespace {

constexpr uint32_t kA = 1, kStart = 8;
// The end of the image in ROM addresses.
constexpr uint32_t kRomEnd = uint32_t{TAXI_ROM} + uint32_t{TAXI_GRAPHICS_IMAGE_SIZE};

// The generated title package's image, loaded once.
const std::vector<uint8_t> &title_image()
{
    static const std::vector<uint8_t> image = [] {
        taxi_graphics_package package{};
        std::vector<uint8_t> out;
        if (taxi_graphics_package_load(&package, fixture_asset_path("title/native-startup-title.qvg").c_str()) == 0)
            out.assign(package.image, package.image + package.size);
        taxi_graphics_package_release(&package);
        return out;
    }();
    return image;
}

std::unique_ptr<taxi_title_screen> loaded(const std::vector<uint8_t> &image, uint32_t variant = 0)
{
    auto screen = std::make_unique<taxi_title_screen>();
    EXPECT_EQ(taxi_title_load(screen.get(), image.data(), image.size(), variant), 0);
    return screen;
}

// A runtime as the front end enters it, stepped frame by frame.
struct title_run {
    taxi_title_runtime runtime{};
    uint32_t random = 0x1234;
    uint32_t voice = 1;
    int32_t frame = 0; // frames stepped
    taxi_title_output out{};

    title_run()
    {
        taxi_title_runtime_begin(&runtime);
        auto screen = loaded(title_image());
        EXPECT_EQ(taxi_title_entry(&runtime, screen.get()), 0);
    }
    void step(uint32_t keys)
    {
        ASSERT_EQ(taxi_title_runtime_frame(&runtime, &random, keys, voice, &out), 0);
        ++frame;
    }
    // Steps until `done` holds after a frame (at most `limit` frames): the frame number, or -1.
    int32_t until(const std::function<bool()> &done, const std::function<uint32_t(int32_t)> &keys, int32_t limit)
    {
        while (frame < limit) {
            step(keys(frame + 1));
            if (done())
                return frame;
        }
        return -1;
    }
};

uint32_t no_keys(int32_t) { return 0; }

size_t offset_of(uint32_t rom) { return rom - TAXI_ROM; }

} // namespace

// The scroll moves 8 pixels a tick for 34 ticks and stops with the right
// edge of the background at the screen's right edge; a width outside 1..512
// is refused.
TEST(TitleRuntime, ScrollStopsAtTheBackgroundsRightEdge)
{
    struct row {
        int32_t width, steps, position, last;
    } rows[] = {
        {240, 1, 2048, 1},       {240, 33, 33 * 2048, 1}, {240, 34, 272 * 256, 1},
        {240, 35, 272 * 256, 0}, {400, 34, 112 * 256, 1}, {512, 5, 0, 1},
    };
    for (const row &r : rows) {
        int32_t ticks = 0, position = 0, rc = -9;
        for (int32_t i = 0; i < r.steps; ++i)
            rc = taxi_title_scroll_step(&ticks, &position, 1, r.width);
        EXPECT_EQ(position, r.position) << r.width << " " << r.steps;
        EXPECT_EQ(rc, r.last) << r.width << " " << r.steps;
    }
    int32_t ticks = 0, position = 0;
    EXPECT_EQ(taxi_title_scroll_step(&ticks, &position, 1, 0), -1);
    EXPECT_EQ(taxi_title_scroll_step(&ticks, &position, 1, 513), -1);
    EXPECT_EQ(ticks, 0);
}

// The prompt: four objects across the bottom once the scroll is over and no
// fade runs, hidden in the 16 frames of every 128 whose count has bits 4-6 set.
TEST(TitleRuntime, PromptShowsAfterTheScrollAndBlinks)
{
    struct row {
        int32_t scroll_ticks, frame_count;
        uint32_t fade_active;
        int expected;
    } rows[] = {
        {33, 50, 0, 0},  {34, 50, 0, 4},  {34, 50, 1, 0},  {34, 111, 0, 4}, {34, 112, 0, 0},
        {34, 127, 0, 0}, {34, 128, 0, 4}, {34, 240, 0, 0}, {34, 256, 0, 4},
    };
    for (const row &r : rows) {
        taxi_title_object objects[4] = {};
        EXPECT_EQ(taxi_title_prompt(r.scroll_ticks, r.frame_count, r.fade_active, 240, 160, objects), r.expected)
            << r.scroll_ticks << " " << r.frame_count << " " << r.fade_active;
    }
    taxi_title_object objects[4] = {};
    ASSERT_EQ(taxi_title_prompt(34, 0, 0, 240, 160, objects), 4);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(objects[k].x, 56 + 32 * k);
        EXPECT_EQ(objects[k].y, 134);
        EXPECT_EQ(objects[k].frame, k);
        EXPECT_EQ(objects[k].asset_set, 10);
    }
}

// Without input: the fade-in runs 33 frames, then the flow counts 900
// frames, then the fade-out runs 33 more; the result is the time-out only
// then. The prompt never shows in the first 34 frames nor during a fade.
TEST(TitleRuntime, IdleTimeOutEndsAfterTheFadeOut)
{
    title_run t;
    int32_t first_prompt = -1, prompts_in_fades = 0;
    const int32_t faded_in = t.until(
        [&] {
            if (t.out.prompt_count && first_prompt < 0)
                first_prompt = t.frame;
            return !t.runtime.fade.active;
        },
        no_keys, 100);
    EXPECT_EQ(faded_in, 33);
    EXPECT_EQ(t.runtime.flow.timer, 899) << "the flow counts from the frame the fade ends";
    EXPECT_EQ(t.until([&] { return t.out.prompt_count > 0; }, no_keys, 100), 35);
    EXPECT_EQ(first_prompt, -1);
    const int32_t ended = t.until([&] { return t.runtime.fade.active; }, no_keys, 2000);
    EXPECT_EQ(ended, 932);
    EXPECT_EQ(t.runtime.brightness, 0);
    EXPECT_EQ(t.runtime.result, TAXI_TITLE_RUNNING);
    const int32_t result = t.until(
        [&] {
            prompts_in_fades += t.out.prompt_count;
            return t.out.result != 0;
        },
        no_keys, 2000);
    EXPECT_EQ(result, 965);
    EXPECT_EQ(t.out.result, TAXI_TITLE_TIMED_OUT);
    EXPECT_EQ(prompts_in_fades, 0);
    // The result stays, and nothing else moves.
    const int32_t count = t.runtime.frame_count;
    t.step(kA);
    EXPECT_EQ(t.out.result, TAXI_TITLE_TIMED_OUT);
    EXPECT_EQ(t.out.leave_sound, -1);
    EXPECT_EQ(t.runtime.frame_count, count);
}

// A or Start ends the flow only once the fade-in is over: a press during it
// does nothing; a key held through it ends the flow at its next auto-repeat
// (60 frames after the press, then every 30). Sound 5 needs the voice flag.
TEST(TitleRuntime, AOrStartLeavesOnceTheFadeInIsOver)
{
    struct row {
        uint32_t key;
        int32_t press, release; // the key is down on frames press..release-1
        uint32_t voice;
        int32_t ended;   // the frame whose flow ends, -1 by the time-out
        int32_t sound;
    } rows[] = {
        {kA, 10, 11, 1, -1, -1},       // tapped in the fade-in
        {kA, 1, 5000, 1, 61, 5},       // held from the first frame
        {kStart, 20, 5000, 1, 80, 5},  // held from frame 20
        {kStart, 40, 41, 1, 40, 5},    // a press after the fade-in
        {kA, 40, 41, 0, 40, -1},       // the same, sounds off
        {kA | kStart, 34, 35, 1, 34, 5},
    };
    for (const row &r : rows) {
        title_run t;
        t.voice = r.voice;
        int32_t sound = -1;
        auto keys = [&](int32_t f) { return f >= r.press && f < r.release ? r.key : 0u; };
        const int32_t ended = t.until(
            [&] {
                if (t.out.leave_sound >= 0)
                    sound = t.out.leave_sound;
                return t.runtime.flow.timer == 0;
            },
            keys, 2000);
        const int32_t expected = r.ended < 0 ? 932 : r.ended;
        EXPECT_EQ(ended, expected) << r.key << " " << r.press << ".." << r.release;
        EXPECT_EQ(sound, r.sound) << r.key << " " << r.press;
        EXPECT_EQ(t.runtime.flow.left_by_input, r.ended < 0 ? 0 : 1);
        const int32_t result = t.until([&] { return t.out.result != 0; }, keys, 3000);
        EXPECT_EQ(result, expected + 33) << "after the fade-out";
        EXPECT_EQ(t.out.result, r.ended < 0 ? TAXI_TITLE_TIMED_OUT : TAXI_TITLE_LEFT_BY_INPUT);
    }
}

// The first frame draws twice from the game's random word when the voice
// flag is set and plays sound 0 or 1 by the second draw's low bit; later
// frames draw nothing.
TEST(TitleRuntime, FirstFrameSound)
{
    for (uint32_t voice : {0u, 1u}) {
        title_run t;
        t.voice = voice;
        uint32_t expected_state = t.random;
        int32_t expected = -1;
        if (voice) {
            taxi_random_range(&expected_state, 0, 65535);
            expected = taxi_random_range(&expected_state, 0, 65535) & 1;
        }
        t.step(0);
        EXPECT_EQ(t.out.first_sound, expected);
        EXPECT_EQ(t.random, expected_state);
        t.step(0);
        EXPECT_EQ(t.out.first_sound, -1);
        EXPECT_EQ(t.random, expected_state);
    }
}

// The entry takes the loaded screen's fade only as the title load leaves
// it: twenty registrations, the offsets at 128 and 512, a fade-in through
// the brightness on both halves.
TEST(TitleRuntime, EntryChecksTheLoadedScreen)
{
    auto screen = loaded(title_image());
    taxi_title_runtime r{};
    ASSERT_EQ(taxi_title_entry(&r, screen.get()), 0);
    EXPECT_EQ(r.flow.timer, 900);
    EXPECT_EQ(r.brightness, 16);
    EXPECT_EQ(r.fade.active, 1);
    EXPECT_EQ(r.fade.direction, 1);
    const std::function<void(taxi_title_screen *)> breaks[] = {
        [](taxi_title_screen *s) { s->registration.count = 19; },
        [](taxi_title_screen *s) { s->registration.bg_offset = 96; },
        [](taxi_title_screen *s) { s->registration.obj_offset = 480; },
        [](taxi_title_screen *s) { s->fade.direction = 0; },
        [](taxi_title_screen *s) { s->fade.bg_word = 1; },
        [](taxi_title_screen *s) { s->fade.obj_word = 0x201; },
    };
    for (const auto &b : breaks) {
        auto copy = std::make_unique<taxi_title_screen>(*screen);
        b(copy.get());
        EXPECT_EQ(taxi_title_entry(&r, copy.get()), -1);
    }
    EXPECT_EQ(taxi_title_entry(nullptr, screen.get()), -1);
    EXPECT_EQ(taxi_title_entry(&r, nullptr), -1);
    EXPECT_EQ(taxi_title_runtime_frame(&r, nullptr, 0, 0, nullptr), -1);
}

// The loader reads the descriptor, the tile stream, the prompt set and its
// art from the image; any value it does not expect refuses the whole load
// and leaves the screen as it was.
TEST(TitleScreen, LoadRefusesWhatItDoesNotExpect)
{
    const std::vector<uint8_t> &image = title_image();
    ASSERT_EQ(image.size(), size_t{TAXI_GRAPHICS_IMAGE_SIZE});
    const size_t d = offset_of(TAXI_TITLE_DESCRIPTOR);
    const size_t stream = offset_of(taxi_le_u32(&image[d + 32]));
    const size_t header = offset_of(TAXI_OBJ_TITLE_TABLE) + taxi_le_u32(&image[offset_of(TAXI_TITLE_PROMPT_HEADER_WORD)]);
    const size_t record0 = offset_of(TAXI_OBJ_TITLE_TABLE) + taxi_le_u32(&image[header + 20]);
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        uint32_t variant = 0;
    } rows[] = {
        {"short for the background", fixture_truncate(image, image.size() - 213471)},
        {"short for the objects", fixture_truncate(image, image.size() - 8306519)},
        {"descriptor tile rows", fixture_poke_u16(image, d + 56, 31)},
        {"descriptor tile bytes", fixture_poke_u16(image, d + 64, 8000)},
        {"descriptor map width", fixture_poke_u16(image, d + 72, 32)},
        {"descriptor map height", fixture_poke_u16(image, d + 80, 64)},
        {"descriptor flag", fixture_poke_u8(image, d + 124, 0)},
        {"map below the cartridge", fixture_poke_u32(image, d, 0x07FFF000)},
        {"map past the image", fixture_poke_u32(image, d, kRomEnd - 4095)},
        {"palette past the image", fixture_poke_u32(image, d + 16, kRomEnd - 31)},
        {"zero run", fixture_poke_u8(image, stream, 0)},
        {"run past its tile", fixture_poke_u8(image, stream, 33)},
        {"stream ends early", fixture_poke_u16(fixture_poke_u32(image, d + 32, kRomEnd - 2),
                                               image.size() - 2, 0x0002)},
        {"prompt frames", fixture_poke_u32(image, header, 5)},
        {"prompt depth", fixture_poke_u32(image, header + 4, 256)},
        {"prompt frame width", fixture_poke_u16(image, record0, 2)},
        {"prompt frame height", fixture_poke_u16(image, record0 + 2, 4)},
        {"prompt tile offset", fixture_poke_u16(image, record0 + 16, 1017)},
        {"art below the cartridge", fixture_poke_u32(image, offset_of(TAXI_TITLE_PROMPT_ART) + 12, 0x07000000)},
        {"art past the image",
         fixture_poke_u32(image, offset_of(TAXI_TITLE_PROMPT_ART + 4), kRomEnd - 1023)},
        {"variant", image, 4},
    };
    for (const row &r : rows) {
        auto screen = std::make_unique<taxi_title_screen>();
        EXPECT_EQ(taxi_title_load(screen.get(), r.bytes.data(), r.bytes.size(), r.variant), -1) << r.what;
        EXPECT_EQ(screen->bg_control, 0) << r.what;
        EXPECT_EQ(screen->registration.count, 0) << r.what;
    }
    EXPECT_EQ(taxi_title_load(std::make_unique<taxi_title_screen>().get(), image.data(), image.size(), 3), 0);
    // A registration that is not empty.
    auto used = std::make_unique<taxi_title_screen>();
    used->registration.count = 1;
    EXPECT_EQ(taxi_title_load(used.get(), image.data(), image.size(), 0), -1);
    EXPECT_EQ(used->bg_control, 0);
}

// The loaded title: the background tiles and both map halves in video
// memory, the prompt art over the prompt set's frames, its colours in OBJ
// bank 10, and the fade-in started on every registered palette.
TEST(TitleScreen, LoadFillsTheDisplayMemory)
{
    auto screen = loaded(title_image());
    EXPECT_EQ(screen->bg_control, 0x4440);
    EXPECT_EQ(screen->blend_control, 0x1F40);
    EXPECT_EQ(screen->blend_coefficients, 0x0808);
    EXPECT_EQ(screen->registration.count, 20);
    EXPECT_EQ(screen->registration.bg_offset, 128);
    EXPECT_EQ(screen->registration.obj_offset, 512);
    EXPECT_EQ(screen->assets.palette_bank[10], 10u);
    EXPECT_EQ(screen->fade.display[3], 16) << "the fade-in starts black";
    uint16_t prompt_colours[16];
    ASSERT_EQ(taxi_palette_image_colours(title_image().data(), title_image().size(), TAXI_TITLE_PROMPT_PALETTE, 16,
                                         prompt_colours),
              0);
    EXPECT_EQ(std::memcmp(&screen->palette.colours[256 + 160], prompt_colours, 32), 0);
    // The prompt art (variant 0) lies over the four frames at the set's tiles.
    const uint32_t art = taxi_le_u32(&title_image()[offset_of(TAXI_TITLE_PROMPT_ART)]);
    const size_t at = screen->assets.tile_address[10] - TAXI_OBJ_VRAM;
    EXPECT_EQ(std::memcmp(&screen->obj_vram[at], &title_image()[offset_of(art)], 1024), 0);
}

// The composed title at the end of its scroll, the prompt showing, at full
// brightness: a golden image. Full darkness is black; half way between.
TEST(GoldenTitle, TitleScreen)
{
    title_run t;
    auto screen = loaded(title_image());
    while (t.frame < 40)
        t.step(0);
    ASSERT_EQ(t.out.prompt_count, 4);
    ASSERT_EQ(taxi_title_requests_queue(screen.get(), &t.out, title_image().data(), title_image().size(),
                                        t.runtime.blend_control[1]),
              0);
    ASSERT_EQ(taxi_title_objects_publish(screen.get()), 0);
    EXPECT_EQ(screen->published.total, 4);
    std::vector<uint16_t> frame(TAXI_TITLE_PIXELS), dark(TAXI_TITLE_PIXELS), half(TAXI_TITLE_PIXELS);
    ASSERT_EQ(t.runtime.scroll_position >> 8, 272);
    ASSERT_EQ(t.runtime.brightness, 0);
    ASSERT_EQ(taxi_title_pixels(screen.get(), 272, 0, frame.data()), 0);
    std::vector<uint8_t> rgba = menu_fixture_frame();
    taxi_title_rgba(frame.data(), frame.size(), rgba.data());
    menu_golden_check("title", rgba);
    ASSERT_EQ(taxi_title_pixels(screen.get(), 272, 16, dark.data()), 0);
    ASSERT_EQ(taxi_title_pixels(screen.get(), 272, 8, half.data()), 0);
    for (size_t i = 0; i < frame.size(); ++i) {
        ASSERT_EQ(dark[i], 0) << i;
        ASSERT_EQ(half[i], taxi_palette_fade_darken_rgb555(frame[i], 8)) << i;
    }
    // The scroll's start shows the left of the background.
    std::vector<uint8_t> start = menu_fixture_frame();
    ASSERT_EQ(taxi_title_pixels(screen.get(), 0, 0, frame.data()), 0);
    taxi_title_rgba(frame.data(), frame.size(), start.data());
    menu_golden_check("title-scroll-start", start);
    EXPECT_EQ(taxi_title_pixels(screen.get(), 273, 0, frame.data()), -1);
    EXPECT_EQ(taxi_title_pixels(screen.get(), -1, 0, frame.data()), -1);
}

// The objects as the composer draws them: in OAM order, a lower entry
// winning a pixel; hidden and wholly off-screen entries skipped before
// anything else is checked; the modes it does not draw refused.
TEST(TitlePixels, ObjectRules)
{
    auto screen = std::make_unique<taxi_title_screen>();
    screen->bg_control = TAXI_TITLE_BG_CONTROL;
    for (uint32_t i = 0; i < 16; ++i) {
        screen->palette.colours[256 + i] = static_cast<uint16_t>(0x100 + i);
        screen->palette.colours[256 + 16 + i] = static_cast<uint16_t>(0x200 + i);
    }
    // Every OBJ tile: pixel 1 on even columns, 2 on odd ones.
    std::memset(screen->obj_vram, 0x21, sizeof screen->obj_vram);
    struct entry {
        uint16_t attr0, attr1, attr2;
    };
    auto compose = [&](std::initializer_list<entry> entries, std::vector<uint16_t> *out) {
        for (taxi_oam_entry &e : screen->published.image.entries)
            e = taxi_obj_hidden_entry;
        size_t i = 0;
        for (const entry &e : entries)
            screen->published.image.entries[i++] = {e.attr0, e.attr1, e.attr2, 0};
        out->assign(TAXI_TITLE_PIXELS, 0xFFFF);
        return taxi_title_pixels(screen.get(), 0, 0, out->data());
    };
    std::vector<uint16_t> out;
    // A 64x64 square at y 200 is drawn from y -56: rows 0..7.
    ASSERT_EQ(compose({{0xC8 | 0x0000, 0xC000 | 20, 0}}, &out), 0);
    EXPECT_EQ(out[7 * 240 + 20], 0x101);
    EXPECT_EQ(out[7 * 240 + 21], 0x102);
    EXPECT_EQ(out[8 * 240 + 20], 0) << "the background's colour 0 below";
    // x -8 (504 in nine bits) of width 8 is skipped, whatever else it says.
    EXPECT_EQ(compose({{0x2000 | 10, 504, 0}}, &out), 0);
    // x -4 is drawn from its fifth column.
    ASSERT_EQ(compose({{10, 508, 0}}, &out), 0);
    EXPECT_EQ(out[10 * 240 + 0], 0x101);
    EXPECT_EQ(out[10 * 240 + 3], 0x102);
    // A lower entry wins; a flip mirrors; bank 1 of the OBJ colours.
    ASSERT_EQ(compose({{20, 30 | 0x1000, 0x1000}, {20, 30, 0}}, &out), 0);
    EXPECT_EQ(out[20 * 240 + 30], 0x202);
    EXPECT_EQ(out[20 * 240 + 31], 0x201);
    // Refused: shape 3, affine, double size, semi-transparent, window,
    // 256 colours, priority 1; a hidden entry is not looked at.
    const entry refused[] = {{0xC000 | 10, 10, 0}, {0x0100 | 10, 10, 0}, {0x0300 | 10, 10, 0}, {0x0400 | 10, 10, 0},
                             {0x0800 | 10, 10, 0}, {0x2000 | 10, 10, 0}, {10, 10, 0x0400}};
    for (const entry &e : refused)
        EXPECT_EQ(compose({e}, &out), -2) << std::hex << e.attr0 << " " << e.attr2;
    EXPECT_EQ(compose({{0xC200 | 10, 10, 0}}, &out), 0);
    // Tiles: the last tile of OBJ memory is drawn; a 16x16 from it runs past.
    EXPECT_EQ(compose({{10, 10, 1023}}, &out), 0);
    EXPECT_EQ(compose({{10, 0x4000 | 10, 1023}}, &out), -3);
    // The background control word must be the title's.
    screen->bg_control = 0x4441;
    EXPECT_EQ(compose({}, &out), -1);
}
