/*
 * Checks how the city and driver choice screens load their source files, turn state into a view,
 * and produce textures. A loaded record holds the picture, palettes, footer, portraits and icons;
 * a view adds the scroll and brightness cap, and the texture calls need both. The refusal cases
 * run on temporary folders with one file altered, while the pixel checks load the generated assets
 * and compare against the raw files or against direct calls to the composers and the palette fade.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/palette/palette.h"
#include "frontend/compose/menu_compose.h"
#include "frontend/screens/city_driver.h"
#include "tests/support/fixture.h"

namespace {

// Both screen folders use these same six names, so a full selection folder holds twelve files.
const char *const kFiles[] = {"background.indices", "background.rgb555", "footer.indices",
                              "footer.rgb555",      "labels.rgba",       "prompts.rgba"};

// A folder with the generated files of both screens, one replaced (empty
// bytes: missing).
std::string selection_folder(const std::string &replaced, const std::vector<uint8_t> &bytes)
{
    const std::string root = fixture_temp_dir();
    for (const char *folder : {"city-selection/", "driver-selection/"}) {
        std::filesystem::create_directories(root + "/" + folder);
        for (const char *name : kFiles) {
            // The folder is part of the compared name, so replacing "city-selection/labels.rgba"
            // leaves the driver's labels.rgba as generated.
            const std::string relative = std::string(folder) + name;
            // Skipping the write leaves the file absent, which is a different case from a file of
            // zero length.
            if (relative == replaced && bytes.empty())
                continue;
            fixture_write(root + "/" + relative, relative == replaced ? bytes : fixture_asset_bytes(relative.c_str()));
        }
    }
    return root;
}

std::unique_ptr<taxi_choice_sources> load(uint8_t kind)
{
    // The record contains a whole picture, so it lives on the heap rather than in the test's stack
    // frame.
    auto s = std::make_unique<taxi_choice_sources>();
    EXPECT_EQ(taxi_choice_sources_load(s.get(), KESTRIVE_ASSET_DIR, kind), nullptr);
    return s;
}

} // namespace

// Every file must have exactly its size; the driver's palette has 16
// colours and its labels eight portraits, the city's 256 and five.
TEST(ChoiceSources, LoadAndRefusals)
{
    const char *city_bg = "City source background asset invalid.", *driver_bg = "Driver source background asset invalid.";
    struct source_case {
        const char *file;
        size_t size; // 0: missing
        uint8_t kind;
        const char *sentence;
    };
    // Some sizes are a byte off and others would be right for the other screen: 32 bytes are 16
    // colours of two bytes where the city needs 256, and 32768 bytes are eight portraits of 4096
    // where the city needs five (20480). A loader that accepted either screen's size would fail
    // here.
    const std::vector<source_case> cases = {
        {"city-selection/background.indices", 262143, TAXI_CHOICE_CITY, city_bg},
        {"city-selection/background.indices", 0, TAXI_CHOICE_CITY, city_bg},
        {"city-selection/background.rgb555", 32, TAXI_CHOICE_CITY, city_bg},
        {"city-selection/footer.indices", 641, TAXI_CHOICE_CITY, city_bg},
        {"city-selection/footer.rgb555", 30, TAXI_CHOICE_CITY, city_bg},
        {"city-selection/labels.rgba", 32768, TAXI_CHOICE_CITY, "City portraits invalid."},
        {"city-selection/labels.rgba", 20479, TAXI_CHOICE_CITY, "City portraits invalid."},
        {"city-selection/prompts.rgba", 2049, TAXI_CHOICE_CITY, "City prompt icons invalid."},
        {"city-selection/prompts.rgba", 0, TAXI_CHOICE_CITY, "City prompt icons invalid."},
        {"driver-selection/background.indices", 262145, TAXI_CHOICE_DRIVER, driver_bg},
        {"driver-selection/background.rgb555", 512, TAXI_CHOICE_DRIVER, driver_bg},
        {"driver-selection/footer.indices", 0, TAXI_CHOICE_DRIVER, driver_bg},
        {"driver-selection/footer.rgb555", 33, TAXI_CHOICE_DRIVER, driver_bg},
        {"driver-selection/labels.rgba", 20480, TAXI_CHOICE_DRIVER, "Driver portraits invalid."},
        {"driver-selection/prompts.rgba", 2047, TAXI_CHOICE_DRIVER, "Driver prompt icons invalid."},
        // The other screen's files do not matter.
        {"driver-selection/labels.rgba", 0, TAXI_CHOICE_CITY, nullptr},
        {"city-selection/background.rgb555", 0, TAXI_CHOICE_DRIVER, nullptr},
    };
    for (const source_case &c : cases) {
        const std::vector<uint8_t> bytes = c.size ? fixture_asset_bytes(c.file) : std::vector<uint8_t>{};
        std::vector<uint8_t> resized = bytes;
        // Starts from the real content and cuts it or pads it with 0x11, so that only the length
        // is wrong. Size 0 gives an empty vector, which selection_folder treats as a missing file.
        resized.resize(c.size, 0x11);
        auto s = std::make_unique<taxi_choice_sources>();
        // 9 is neither screen's kind, so finding it afterwards shows that a refused load left the
        // field alone.
        s->kind = 9;
        // EXPECT_STREQ accepts two null pointers as equal, so the rows with a null sentence expect
        // success.
        EXPECT_STREQ(taxi_choice_sources_load(s.get(), selection_folder(c.file, resized).c_str(), c.kind), c.sentence)
            << c.file << " " << c.size;
        EXPECT_EQ(s->kind, c.sentence ? 9 : c.kind) << c.file << ": written only on success";
    }

    // What loads is the files' content, little-endian colours.
    for (const uint8_t kind : {uint8_t(TAXI_CHOICE_CITY), uint8_t(TAXI_CHOICE_DRIVER)}) {
        // Relies on the city's kind being zero and the driver's nonzero, as do the other
        // conditionals on kind below.
        const std::string folder = kind ? "driver-selection/" : "city-selection/";
        auto s = load(kind);
        EXPECT_EQ(std::memcmp(s->picture, fixture_asset_bytes((folder + "background.indices").c_str()).data(),
                              TAXI_CHOICE_PICTURE_BYTES),
                  0);
        const std::vector<uint8_t> palette = fixture_asset_bytes((folder + "background.rgb555").c_str());
        // The low byte comes first, so bytes 0x1F, 0x7C must load as 0x7C1F. The shift binds
        // tighter than the bitwise or, so only the high byte is moved.
        for (size_t i = 0; i < palette.size() / 2; ++i)
            ASSERT_EQ(s->palette[i], palette[2 * i] | palette[2 * i + 1] << 8) << folder << i;
        const std::vector<uint8_t> labels = fixture_asset_bytes((folder + "labels.rgba").c_str());
        EXPECT_EQ(std::memcmp(s->portraits, labels.data(), labels.size()), 0) << folder;
        EXPECT_EQ(labels.size(), taxi_choice_portrait_count(kind) * TAXI_CHOICE_PORTRAIT_BYTES);
    }
}

// At rest the second city shows the panel right of the first, the locked
// one the panel below; driver d's panel is at (256 (d & 1), 256 (d / 2)).
// A running screen takes the city and its lock from the save block and
// the scroll from the flow in whole pixels, rounded toward zero.
TEST(ChoiceView, PanelsAndFlowScroll)
{
    struct preview_case {
        uint8_t kind;
        int32_t shown;
        uint8_t locked;
        int32_t x, y;
    };
    // The lock matters only for the second city: city 0 stays at (0, 0) either way, while city 1
    // moves from (256, 0) to (0, 256). Driver 3 gives 256 * (3 & 1) = 256 across and 256 * (3 / 2)
    // = 256 down.
    for (const preview_case c : {preview_case{TAXI_CHOICE_CITY, 0, 0, 0, 0}, preview_case{TAXI_CHOICE_CITY, 0, 1, 0, 0},
                                 preview_case{TAXI_CHOICE_CITY, 1, 0, 256, 0}, preview_case{TAXI_CHOICE_CITY, 1, 1, 0, 256},
                                 preview_case{TAXI_CHOICE_DRIVER, 0, 0, 0, 0}, preview_case{TAXI_CHOICE_DRIVER, 1, 0, 256, 0},
                                 preview_case{TAXI_CHOICE_DRIVER, 2, 0, 0, 256},
                                 preview_case{TAXI_CHOICE_DRIVER, 3, 0, 256, 256}}) {
        const taxi_choice_view v = taxi_choice_preview_view(c.kind, c.shown, c.locked, 17);
        EXPECT_EQ(v.scroll_x, c.x) << int(c.kind) << " " << c.shown << " " << int(c.locked);
        EXPECT_EQ(v.scroll_y, c.y) << int(c.kind) << " " << c.shown << " " << int(c.locked);
        EXPECT_EQ(v.cap, 17);
    }

    struct flow_case {
        uint8_t city, second_city;
        int32_t sx, sy;
        int32_t x, y;
        uint8_t locked;
    };
    // Flow scrolls count 256 to a pixel: 0x11000 / 256 = 272, and 4096 + 255 still gives 16. The
    // negative row tells division from an arithmetic shift, since -255 must give 0 where a shift
    // would give -1. The lock is set whenever second_city is 0, even with city 0 chosen.
    for (const flow_case c : {flow_case{0, 1, 4096, 0, 16, 0, 0}, flow_case{1, 1, 0x11000, 0, 272, 0, 0},
                              flow_case{1, 0, 4096 + 255, 65536, 16, 256, 1}, flow_case{0, 0, -255, -256, 0, -1, 1}}) {
        taxi_save_block block{};
        block.settings.city = c.city;
        block.settings.second_city = c.second_city;
        taxi_city_flow flow{};
        flow.scroll_x = c.sx, flow.scroll_y = c.sy, flow.cap = 9;
        const taxi_choice_view v = taxi_city_view_of(&flow, &block);
        EXPECT_EQ(v.shown, c.city) << c.sx;
        EXPECT_EQ(v.locked, c.locked) << c.sx;
        EXPECT_EQ(v.scroll_x, c.x) << c.sx;
        EXPECT_EQ(v.scroll_y, c.y) << c.sx;
        EXPECT_EQ(v.cap, 9);
    }
    taxi_driver_flow driver{};
    // 0x11000 + 512 is 70144, and 70144 / 256 = 274.
    driver.choice = 3, driver.scroll_x = 0x11000 + 512, driver.scroll_y = 65536, driver.cap = 30;
    const taxi_choice_view v = taxi_driver_view_of(&driver);
    EXPECT_EQ(v.shown, 3);
    EXPECT_EQ(v.scroll_x, 274);
    EXPECT_EQ(v.scroll_y, 256);
    EXPECT_EQ(v.cap, 30);
}

// Texture 0 is the composition at the view; the portraits and icons are
// their kept sources capped, byte for byte the sources at cap 31.
TEST(ChoiceTextures, PixelsAtTheCap)
{
    for (const uint8_t kind : {uint8_t(TAXI_CHOICE_CITY), uint8_t(TAXI_CHOICE_DRIVER)}) {
        auto s = load(kind);
        const uint32_t portraits = taxi_choice_portrait_count(kind);
        // One composed background, the portraits and two icons: 1 + 8 + 2 = 11 for the driver, 1 +
        // 5 + 2 = 8 for the city.
        EXPECT_EQ(taxi_choice_texture_count(kind), kind ? 11u : 8u);
        // Sized for the background, the largest texture. The smaller ones reuse the buffers, so
        // later comparisons cover only w * h * 4 bytes and ignore what is left behind them.
        std::vector<uint8_t> out(240 * 160 * 4), want(240 * 160 * 4);
        for (const int16_t cap : {int16_t(0), int16_t(12), int16_t(31)}) {
            const taxi_choice_view view{1, 0, 300, 40, cap};
            int32_t w = 0, h = 0;
            ASSERT_EQ(taxi_choice_texture_pixels(s.get(), &view, 0, out.data(), &w, &h), 0);
            // Packs both dimensions into one number: 240 * 1000 + 160.
            EXPECT_EQ(w * 1000 + h, 240160);
            // Calling the screen's own composer with the same scroll and cap gives the expected
            // frame, so this checks the choice of composer and the arguments passed, not the
            // composition itself.
            const auto compose = kind ? taxi_driver_background : taxi_city_background;
            ASSERT_EQ(compose(want.data(), s->picture, s->palette, s->footer, s->footer_palette, 300, 40, cap), 0);
            EXPECT_EQ(out, want) << int(kind) << " cap " << cap;
            for (uint32_t k = 1; k < portraits + 3; ++k) {
                ASSERT_EQ(taxi_choice_texture_pixels(s.get(), &view, k, out.data(), &w, &h), 0);
                // Portraits take indices 1 to the portrait count and the icons follow. For the
                // city, 5 is the last portrait, 6 is icon 0 (6 - 1 - 5) and 7 is icon 1.
                const bool icon = k > portraits;
                EXPECT_EQ(w, icon ? 16 : 32);
                const uint8_t *source = icon ? s->icons + (k - 1 - portraits) * TAXI_CHOICE_ICON_BYTES
                                             : s->portraits + (k - 1) * TAXI_CHOICE_PORTRAIT_BYTES;
                taxi_palette_fade_cap_rgba(source, want.data(), size_t(w) * h, cap);
                EXPECT_EQ(std::memcmp(out.data(), want.data(), size_t(w) * h * 4), 0) << k << " cap " << cap;
                if (cap == 31) {
                    // Compares with the source directly, so this result does not depend on the
                    // fade function that made the expected pixels above.
                    EXPECT_EQ(std::memcmp(out.data(), source, size_t(w) * h * 4), 0) << k;
                }
            }
            // The first index past the last icon must be refused, 8 for the city and 11 for the
            // driver.
            EXPECT_EQ(taxi_choice_texture_pixels(s.get(), &view, portraits + 3, out.data(), &w, &h), -1);
        }
        // Cap 32 is one past the full level of 31. Asking for a portrait shows that the cap is
        // checked there too, not just when the background is composed.
        const taxi_choice_view over{0, 0, 0, 0, 32};
        int32_t w = 0, h = 0;
        EXPECT_EQ(taxi_choice_texture_pixels(s.get(), &over, 1, out.data(), &w, &h), -1);
    }
    // The driver's picture has 16 colours: an index above 15 is refused.
    auto s = load(TAXI_CHOICE_DRIVER);
    // Changes the loaded record after the load has succeeded, so the refusal has to come from
    // composing the texture.
    s->picture[12345] = 16;
    const taxi_choice_view view{0, 0, 0, 0, 31};
    std::vector<uint8_t> out(240 * 160 * 4);
    int32_t w = 0, h = 0;
    EXPECT_EQ(taxi_choice_texture_pixels(s.get(), &view, 0, out.data(), &w, &h), -1);
    // The same record still yields its first portrait, because a bad picture index affects only
    // texture 0.
    EXPECT_EQ(taxi_choice_texture_pixels(s.get(), &view, 1, out.data(), &w, &h), 0);
}
