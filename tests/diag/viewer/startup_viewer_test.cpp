#include "diag/viewer/startup_viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "frontend/screens/startup_screens.h"
#include "tests/support/fixture.h"
#include "tests/support/gpu_golden.h"

namespace fs = std::filesystem;

namespace {

// The fake canvas lets its client go at close; the last one is kept here.
std::vector<uint32_t> last_client;
int (*fake_close)(void *, taxi_platform_canvas *) = nullptr;

int keeping_close(void *self, taxi_platform_canvas *canvas)
{
    const taxi_platform_canvas_fake *fake = static_cast<const taxi_platform_canvas_fake *>(self);
    if (fake->client)
        last_client.assign(fake->client,
                           fake->client + static_cast<size_t>(fake->client_width) * fake->client_height);
    return fake_close(self, canvas);
}

// Image read-backs that go wrong: a copy that takes one row short, a pixel
// that reads back changed.
int short_rows(void *, taxi_platform_image *, const uint8_t *, int32_t, int32_t rows) { return rows - 1; }
int changed_pixel(void *, taxi_platform_image *, int32_t, int32_t, uint32_t *colour)
{
    *colour = 0x00010203;
    return 0;
}

// The viewer over fakes: a window system whose overlapped frame leaves a
// client of `client_width` x `client_height` inside the 1280x760 window, a
// canvas of that client, a clock that moves only by the viewer's sleeps, no
// pads. The working folder holds the intro's files (linked from the
// generated set, or copies to damage) and the program folder sits where the
// title package is "../assets/title/" from it.
struct viewer_fixture {
    taxi_platform_window_fake window{};
    taxi_platform_canvas_fake canvas{};
    taxi_platform_clock_fake clock{};
    taxi_platform_pad_fake pads{};
    taxi_platform platform{};
    std::string program;
    std::string report;
    fs::path before = fs::current_path();
    std::string dir = fixture_temp_dir();

    explicit viewer_fixture(int32_t client_width = 360, int32_t client_height = 240, bool link_assets = true)
    {
        taxi_platform_window_fake_init(&window);
        window.frame_left = window.frame_right = (1280 - client_width) / 2;
        window.frame_left += (1280 - client_width) % 2;
        window.frame_top = 760 - client_height - 8;
        window.frame_bottom = 8;
        canvas.client_width = client_width;
        canvas.client_height = client_height;
        clock.frequency = 1000000;
        taxi_platform_window_ops_fake(&platform.window, &window);
        taxi_platform_canvas_ops_fake(&platform.canvas, &canvas);
        fake_close = platform.canvas.close;
        platform.canvas.close = keeping_close;
        last_client.clear();
        taxi_platform_clock_ops_fake(&platform.clock, &clock);
        taxi_platform_pad_ops_fake(&platform.pads, &pads);
        const fs::path assets = fs::absolute(fs::path(fixture_asset_path("title")).parent_path());
        program = (assets.parent_path() / "bin").string() + "/";
        fs::current_path(dir);
        fs::create_directories("outputs/quorvane-native/assets");
        if (link_assets)
            fs::create_directory_symlink(assets / "startup-animation",
                                         "outputs/quorvane-native/assets/startup-animation");
    }
    ~viewer_fixture() { fs::current_path(before); }

    int run(uint32_t frames, taxi_viewer_form form)
    {
        char *text = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&text, &size);
        const taxi_viewer_env env{&platform, program.c_str(), out};
        const int result = taxi_viewer_run(&env, frames, form);
        std::fclose(out);
        report.assign(text, size);
        std::free(text);
        return result;
    }

    // The window's picture (as the run left it) at the centre of each
    // handheld pixel's cell.
    gpu_rgb_image picture() const
    {
        const taxi_platform_rect d = taxi_viewer_fit(canvas.client_width, canvas.client_height);
        const int32_t w = d.right - d.left, h = d.bottom - d.top;
        gpu_rgb_image image{240, 160, std::vector<uint8_t>(240 * 160 * 3)};
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = 0; x < 240; ++x) {
                const int32_t cx = d.left + (2 * x + 1) * w / 480, cy = d.top + (2 * y + 1) * h / 320;
                const uint32_t c = client_at(cx, cy);
                uint8_t *o = &image.rgb[(static_cast<size_t>(y) * 240 + x) * 3];
                o[0] = static_cast<uint8_t>(c >> 16);
                o[1] = static_cast<uint8_t>(c >> 8);
                o[2] = static_cast<uint8_t>(c);
            }
        return image;
    }

    uint32_t client_at(int32_t x, int32_t y) const
    {
        const size_t at = static_cast<size_t>(y) * canvas.client_width + x;
        return at < last_client.size() ? last_client[at] : 0xFFFFFFFFu;
    }
};

size_t count_of(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST(StartupViewer, FrameLimitIsTheCountWithinOneToTheCap)
{
    const struct {
        uint32_t frames, cap, limit;
    } rows[] = {{0, 584, 584},    {1, 584, 1},       {10, 584, 10},     {584, 584, 584},
                {585, 584, 584},  {5000, 584, 584},  {UINT32_MAX, 584, 584}, {1559, 1559, 1559},
                {1560, 1559, 1559}};
    for (const auto &r : rows)
        EXPECT_EQ(taxi_viewer_frame_limit(r.frames, r.cap), r.limit) << r.frames << " of " << r.cap;
}

TEST(StartupViewer, PictureFillsTheClientAtThreeToTwoCentred)
{
    const struct {
        int32_t cw, ch;
        taxi_platform_rect at;
    } rows[] = {
        {1264, 721, {91, 0, 1172, 721}}, // taller than the client: as high as it
        {1000, 400, {200, 0, 800, 400}},
        {360, 240, {0, 0, 360, 240}},    // exactly 3:2
        {360, 239, {1, 0, 359, 239}},    // one row short
        {360, 241, {0, 0, 360, 240}},    // one row more: as wide, centred down by 0
        {300, 400, {0, 100, 300, 300}},  // narrow: as wide as the client
        {1, 1, {0, 0, 1, 0}},            // nothing to draw
        {0, 0, {0, 0, 0, 0}},
    };
    for (const auto &r : rows) {
        const taxi_platform_rect d = taxi_viewer_fit(r.cw, r.ch);
        EXPECT_EQ(d.left, r.at.left) << r.cw << "x" << r.ch;
        EXPECT_EQ(d.top, r.at.top) << r.cw << "x" << r.ch;
        EXPECT_EQ(d.right, r.at.right) << r.cw << "x" << r.ch;
        EXPECT_EQ(d.bottom, r.at.bottom) << r.cw << "x" << r.ch;
    }
}

// The window as it shows the first bitmap screen held, the third, the intro
// with its letters, the intro-only form at its last frame and the title
// form's title; each frame's
// centre read back from the window matched.
TEST(StartupViewer, GoldenScreens)
{
    const struct {
        const char *name;
        taxi_viewer_form form;
        uint32_t frames;
    } shots[] = {{"viewer_screen0", TAXI_VIEWER_SCREENS, 100},
                 {"viewer_screen2", TAXI_VIEWER_SCREENS, 500},
                 {"viewer_intro", TAXI_VIEWER_SCREENS, 585 + 250},
                 {"viewer_intro_only_last", TAXI_VIEWER_INTRO, 0},
                 {"viewer_title", TAXI_VIEWER_TITLE, 1181 + 200}};
    for (const auto &s : shots) {
        viewer_fixture f;
        ASSERT_EQ(f.run(s.frames, s.form), 0) << s.name;
        const uint32_t frames = s.frames ? s.frames : uint32_t{TAXI_VIEWER_INTRO_FRAMES};
        const std::string tail = "center_readbacks=" + std::to_string(frames) +
                                 " surface_readbacks=" + std::to_string(frames);
        EXPECT_NE(f.report.find(tail), std::string::npos) << s.name << "\n" << f.report;
        golden_bmp_check("diag", s.name, f.picture());
    }
}

// Without keys: three screens of 185, 215 and 185 frames, then the intro's
// 596, and the run ends with the sequence, below its 1,559 cap. Enter held
// skips the first screen after its fade-in (the skip step is accepted),
// ends the second once it has been shown 60 ticks, leaves the third to its
// countdown and ends the intro's hold early.
TEST(StartupViewer, RunsTheSequenceToItsEndWithAndWithoutKeys)
{
    {
        viewer_fixture f;
        ASSERT_EQ(f.run(0, TAXI_VIEWER_SCREENS), 0);
        // The first frame is black (the fade-in starts dark); the 300th shows the second screen.
        EXPECT_NE(f.report.find("DISPLAY SAMPLE: frame1 client360x240 color00000000 expected00000000\n"),
                  std::string::npos)
            << f.report;
        EXPECT_NE(f.report.find("DISPLAY SAMPLE: frame300 client360x240 color00843121 expected00843121\n"),
                  std::string::npos);
        EXPECT_EQ(count_of(f.report, "DISPLAY SAMPLE"), 2u);
        EXPECT_NE(f.report.find("BITMAP SCREEN COMPLETE: screen0 frame185 brightness16\n"), std::string::npos);
        EXPECT_NE(f.report.find("BITMAP SCREEN COMPLETE: screen1 frame400 brightness16\n"), std::string::npos);
        EXPECT_NE(f.report.find("BITMAP SCREEN COMPLETE: screen2 frame585 brightness16\n"), std::string::npos);
        EXPECT_NE(f.report.find("NATIVE STARTUP PREFIX: bitmap_frames=585 bitmap_completed=3 waits=585 inputs=585 "
                                "objects=585 flushes=585 stops=3 title_handoff=unbound\n"),
                  std::string::npos)
            << f.report;
        EXPECT_NE(f.report.find("NATIVE INTRO PREVIEW: frames=1181 fade_requests=1 accepted=12968 clipped=126 "
                                "center_readbacks=1181 surface_readbacks=1181 final_nonblack=1380 result=0\n"),
                  std::string::npos)
            << f.report;
        // Paced at 60 frames a second: 1,181 frames take 19,683 ms.
        EXPECT_EQ(f.clock.now / 1000, 1181 * 1000 / 60);
    }
    {
        viewer_fixture f;
        f.window.keys_down[TAXI_VK_RETURN] = 1;
        ASSERT_EQ(f.run(0, TAXI_VIEWER_SCREENS), 0) << f.report;
        EXPECT_NE(f.report.find("BITMAP SCREEN COMPLETE: screen0 frame66 "), std::string::npos) << f.report;
        EXPECT_NE(f.report.find("BITMAP SCREEN COMPLETE: screen1 frame191 "), std::string::npos) << f.report;
        EXPECT_NE(f.report.find("BITMAP SCREEN COMPLETE: screen2 frame376 "), std::string::npos) << f.report;
        EXPECT_NE(f.report.find("NATIVE INTRO PREVIEW: frames=732 "), std::string::npos) << f.report;
    }
}

// The title form hands over to the title in the frame the intro's fade-out
// ends, and runs it until it has a result: Enter held leaves it as soon
// as the title allows, without keys its timer runs out.
TEST(StartupViewer, TitleFormRunsTheTitleToItsResult)
{
    const struct {
        uint8_t enter;
        const char *entry, *title, *frames;
    } rows[] = {
        {0, "NATIVE TITLE ENTRY: prefix_frame=1181 ", "NATIVE TITLE PREVIEW: title_frames=965 clock=965 parent=2 ",
         "NATIVE INTRO PREVIEW: frames=2146 "},
        {1, "NATIVE TITLE ENTRY: prefix_frame=732 ", "NATIVE TITLE PREVIEW: title_frames=94 clock=94 parent=1 ",
         "NATIVE INTRO PREVIEW: frames=826 "},
    };
    for (const auto &r : rows) {
        viewer_fixture f;
        f.window.keys_down[TAXI_VK_RETURN] = r.enter;
        ASSERT_EQ(f.run(0, TAXI_VIEWER_TITLE), 0) << f.report;
        for (const char *line : {r.entry, r.title, r.frames})
            EXPECT_NE(f.report.find(line), std::string::npos) << line << "\n" << f.report;
        // The entry comes after the last screen, the closing lines in order.
        EXPECT_LT(f.report.find("BITMAP SCREEN COMPLETE: screen2"), f.report.find("NATIVE TITLE ENTRY"));
        EXPECT_LT(f.report.find("NATIVE TITLE PREVIEW"), f.report.find("NATIVE STARTUP PREFIX"));
        EXPECT_LT(f.report.find("NATIVE STARTUP PREFIX"), f.report.find("NATIVE INTRO PREVIEW"));
    }
    // A count past the 2,600 cap still ends with the title's result; one
    // that ends inside the title leaves it without a result.
    viewer_fixture f;
    ASSERT_EQ(f.run(5000, TAXI_VIEWER_TITLE), 0);
    EXPECT_NE(f.report.find("NATIVE TITLE PREVIEW: title_frames=965 "), std::string::npos) << f.report;
    viewer_fixture g;
    ASSERT_EQ(g.run(1181 + 10, TAXI_VIEWER_TITLE), 0);
    EXPECT_NE(g.report.find("NATIVE TITLE PREVIEW: title_frames=10 clock=10 parent=0 "), std::string::npos)
        << g.report;
}

// Results and what is reported: failures before the window exists end at
// once without the closing lines; later ones print them with their code.
TEST(StartupViewer, FailuresEndTheRunWithTheirCodes)
{
    enum damage { NONE, NO_ASSETS, SHORT_TILES, LONG_TILES, NO_PACKAGE, CLASS_TAKEN, NO_WINDOW, NO_CANVAS,
                  NO_STRETCH, SHORT_COPY, CHANGED_PIXEL, QUIT_FIRST };
    const struct {
        damage what;
        taxi_viewer_form form;
        int result;
        const char *report; // null: nothing printed
    } rows[] = {
        {NO_ASSETS, TAXI_VIEWER_INTRO, 2, nullptr},
        {SHORT_TILES, TAXI_VIEWER_INTRO, 2, nullptr},
        {LONG_TILES, TAXI_VIEWER_INTRO, 0, "NATIVE INTRO PREVIEW: frames=2 "},
        {NO_PACKAGE, TAXI_VIEWER_SCREENS, 12, nullptr},
        {NO_PACKAGE, TAXI_VIEWER_INTRO, 0, "NATIVE INTRO PREVIEW: frames=2 "},
        {CLASS_TAKEN, TAXI_VIEWER_INTRO, 0, "NATIVE INTRO PREVIEW: frames=2 "},
        {NO_WINDOW, TAXI_VIEWER_INTRO, 5, nullptr},
        {NO_CANVAS, TAXI_VIEWER_SCREENS, 6, "NATIVE STARTUP PREFIX: bitmap_frames=0 "},
        {NO_STRETCH, TAXI_VIEWER_INTRO, 8, "NATIVE INTRO PREVIEW: frames=0 "},
        {SHORT_COPY, TAXI_VIEWER_INTRO, 10, "NATIVE INTRO PREVIEW: frames=0 "},
        {CHANGED_PIXEL, TAXI_VIEWER_SCREENS, 11, "NATIVE INTRO PREVIEW: frames=0 "},
        // A quit waiting in the queue ends the run after the first pump.
        {QUIT_FIRST, TAXI_VIEWER_SCREENS, 0, "NATIVE STARTUP PREFIX: bitmap_frames=0 "},
    };
    for (const auto &r : rows) {
        const bool copy = r.what == NO_ASSETS || r.what == SHORT_TILES || r.what == LONG_TILES;
        viewer_fixture f(360, 240, !copy);
        if (r.what == SHORT_TILES || r.what == LONG_TILES) {
            const fs::path from = fs::path(fixture_asset_path("startup-animation"));
            fs::copy(from, "outputs/quorvane-native/assets/startup-animation");
            const std::string tiles = "outputs/quorvane-native/assets/startup-animation/sprites.tiles";
            const std::vector<uint8_t> bytes = fixture_read(tiles);
            fixture_write(tiles, r.what == SHORT_TILES ? fixture_truncate(bytes, 1) : fixture_extend(bytes, 7));
        }
        if (r.what == NO_PACKAGE)
            f.program = f.dir + "/nowhere/";
        if (r.what == CLASS_TAKEN) {
            const taxi_platform_window_proc quiet = [](void *, taxi_platform_window *, uint32_t, uintptr_t,
                                                       intptr_t) -> intptr_t { return 0; };
            ASSERT_EQ(f.platform.window.register_class(f.platform.window.self, "TaxiNativeIntroPreview", 0, quiet,
                                                       nullptr),
                      0);
        }
        f.window.fail_create = r.what == NO_WINDOW;
        if (r.what == NO_CANVAS)
            f.canvas.client_width = 0;
        f.canvas.fail_stretch = r.what == NO_STRETCH;
        if (r.what == SHORT_COPY)
            f.platform.canvas.image_set_rows = short_rows;
        if (r.what == CHANGED_PIXEL)
            f.platform.canvas.image_pixel = changed_pixel;
        if (r.what == QUIT_FIRST)
            f.platform.window.post_quit(f.platform.window.self, 0);
        EXPECT_EQ(f.run(2, r.form), r.result) << r.what;
        if (!r.report) {
            EXPECT_EQ(f.report, "") << r.what;
            continue;
        }
        EXPECT_NE(f.report.find(r.report), std::string::npos) << r.what << "\n" << f.report;
        EXPECT_EQ(count_of(f.report, "result=" + std::to_string(r.result) + "\n"), 1u) << r.what << "\n" << f.report;
        EXPECT_EQ(count_of(f.report, "NATIVE STARTUP PREFIX"), r.form == TAXI_VIEWER_SCREENS ? 1u : 0u) << r.what;
    }
}

// A copy of the generated title package with bytes of its screen table
// changed (record `record`, from byte `offset` of its 28), placed where the
// viewer looks for it from `program`.
void damaged_package(const std::string &program, uint32_t record, uint32_t offset, const std::vector<uint8_t> &values)
{
    std::vector<uint8_t> bytes = fixture_asset_bytes("title/native-startup-title.qvg");
    const uint32_t at = TAXI_STARTUP_TABLE - 0x08000000u + record * TAXI_STARTUP_RECORD + offset;
    size_t pos = 12;
    bool poked = false;
    while (pos + 8 <= bytes.size() && !poked) {
        const uint32_t start = bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16 | uint32_t(bytes[pos + 3]) << 24;
        const uint32_t length =
            bytes[pos + 4] | bytes[pos + 5] << 8 | bytes[pos + 6] << 16 | uint32_t(bytes[pos + 7]) << 24;
        if (at >= start && at - start + values.size() <= length) {
            std::copy(values.begin(), values.end(), bytes.begin() + static_cast<ptrdiff_t>(pos + 8 + (at - start)));
            poked = true;
        }
        pos += 8 + length;
    }
    ASSERT_TRUE(poked) << "the screen table lies in a segment";
    fs::create_directories(fs::path(program) / "../assets/title");
    fixture_write(program + "../assets/title/native-startup-title.qvg", bytes);
}

// The screen table read as the sequence goes: the first screen before the
// window, each next screen, the intro's hand-off, and in the title form the
// empty record and the title's hand-off after the intro.
TEST(StartupViewer, ScreenTableFaultsEndTheRunWithTheirCodes)
{
    const struct {
        uint32_t record, offset;
        std::vector<uint8_t> values;
        taxi_viewer_form form;
        int result;
        const char *report; // null: nothing printed
    } rows[] = {
        // The frame that completes a screen fails with what comes next.
        {0, 25, {TAXI_STARTUP_RESERVED}, TAXI_VIEWER_SCREENS, 13, nullptr},
        {1, 25, {TAXI_STARTUP_RESERVED}, TAXI_VIEWER_SCREENS, 16, "NATIVE INTRO PREVIEW: frames=184 "},
        {1, 0, {0, 0, 0, 0}, TAXI_VIEWER_SCREENS, 15, "NATIVE INTRO PREVIEW: frames=184 "}, // the table ends early
        {3, 24, {TAXI_STARTUP_KIND_TITLE}, TAXI_VIEWER_SCREENS, 17, "NATIVE INTRO PREVIEW: frames=584 "},
        // The title's records are read once the intro is over.
        {4, 0, {1}, TAXI_VIEWER_TITLE, 21, "NATIVE INTRO PREVIEW: frames=1180 "},
        {5, 24, {TAXI_STARTUP_KIND_INTRO}, TAXI_VIEWER_TITLE, 21, "NATIVE INTRO PREVIEW: frames=1180 "},
        {5, 24, {TAXI_STARTUP_KIND_INTRO}, TAXI_VIEWER_SCREENS, 0, "NATIVE INTRO PREVIEW: frames=1181 "},
    };
    for (const auto &r : rows) {
        viewer_fixture f;
        f.program = f.dir + "/bin/";
        ASSERT_NO_FATAL_FAILURE(damaged_package(f.program, r.record, r.offset, r.values));
        EXPECT_EQ(f.run(0, r.form), r.result) << r.record << "/" << r.offset;
        if (!r.report) {
            EXPECT_EQ(f.report, "");
            continue;
        }
        EXPECT_NE(f.report.find(r.report), std::string::npos) << r.record << "/" << r.offset << "\n" << f.report;
        EXPECT_NE(f.report.find("result=" + std::to_string(r.result) + "\n"), std::string::npos) << f.report;
    }
}

// A 1264x721 client, as a 1280x760 window leaves it: the picture is
// 1081x721 and centred, black beside it, and the window's centre holds the
// frame's centre.
TEST(StartupViewer, DrawsIntoTheClientOfItsWindowCentred)
{
    viewer_fixture f(1264, 721);
    ASSERT_EQ(f.run(300, TAXI_VIEWER_SCREENS), 0);
    EXPECT_NE(f.report.find("DISPLAY SAMPLE: frame1 client1264x721 "), std::string::npos) << f.report;
    const gpu_rgb_image p = f.picture();
    const uint8_t *mid = &p.rgb[(80 * 240 + 120) * 3];
    EXPECT_NE(mid[0] | mid[1] | mid[2], 0) << "the screen is showing";
    EXPECT_EQ(f.client_at(90, 360), 0u);
    EXPECT_EQ(f.client_at(1172, 360), 0u);
    EXPECT_EQ(f.client_at(632, 360), (uint32_t(mid[0]) << 16) | (uint32_t(mid[1]) << 8) | mid[2]);
    EXPECT_NE(f.report.find("center_readbacks=300 "), std::string::npos) << f.report;
}

} // namespace
