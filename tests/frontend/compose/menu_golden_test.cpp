/*
 * Composes menu, challenge, selection and loading screens on the CPU from fixture art and compares
 * them with stored pictures by name. Most cases follow one path: fill a background frame, draw
 * text and sprites into a second frame, lay that over the first, then hand the result to
 * menu_golden_check. The footer is given both frames, so it is composed before they are merged.
 * The cap argument sets the fade level, 31 being the full level used for most pictures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/compose/menu_compose.h"
#include "frontend/menus/audio_menu.h"
#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/loading_screen.h"
#include "frontend/text/menu_text.h"
#include "frontend/text/text_bank.h"
#include "tests/frontend/menu_fixture.h"
#include "tools/assetgen/menu_gen.h"
#include "tools/assetgen/selection_gen.h"

// Every composed screen against its picture in tests/frontend/golden/; see
// tests/frontend/menu_fixture.h for the command that rewrites them.

namespace {

// A rows menu: background with strips, its title and items, and the footer
// with the given prompts, text laid over the background.
std::vector<uint8_t> rows_screen(const taxi_menu_sources &s, const char *title, const std::vector<const char *> &items,
                                 uint32_t selected, const char *confirm, const char *back, int16_t cap = 31)
{
    // The checks here are EXPECT because the ASSERT macros return without a value and so cannot be
    // used in a function that returns a vector. A failed step therefore still yields a picture,
    // and the streamed title tells which menu it belongs to.
    std::vector<uint8_t> bg = menu_fixture_frame(), text = menu_fixture_frame();
    EXPECT_EQ(taxi_normal_menu_background(bg.data(), s.front, s.back, s.palette, s.strip_palette, &s.strips,
                                          uint32_t(items.size()), selected, cap),
              0)
        << title;
    EXPECT_EQ(taxi_normal_menu_text(text.data(), s.fonts, title, items.data(), uint32_t(items.size()), cap), 0)
        << title;
    // The footer takes both layers, so it has to follow the background and the text and come
    // before the overlay flattens the two into bg.
    EXPECT_EQ(taxi_normal_menu_footer_layers_motion(bg.data(), text.data(), &s.fonts[1], s.front, s.back, s.palette,
                                                    s.strip_palette, &s.strips, s.icons, confirm, back, cap, 0),
              0)
        << title;
    menu_fixture_overlay(&bg, text);
    return bg;
}

} // namespace

TEST(GoldenMenu, RowMenus)
{
    menu_sources_ptr s = menu_fixture_sources();
    menu_golden_check("main-menu", rows_screen(*s, "Mode Selection",
                                               {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"}, 0,
                                               "-Confirm ", "-Back "));
    menu_golden_check("rule-mode-menu", rows_screen(*s, "Quorvane",
                                                    {"Normal Rules", "3 Minutes", "5 Minutes", "10 Minutes"}, 1,
                                                    "-Confirm ", "-Back "));
    menu_golden_check("options-menu",
                      rows_screen(*s, "Options", {"Time", "Time Diff", "Traffic", "Sound", "Control", "PC Display"},
                                  3, "-Confirm ", "-Back "));

    // PC Display: "%s: %s" rows of the default settings, no confirm prompt.
    static const char *const names[6] = {"Scenery", "Internal Res", "Frame Rate", "Window", "Aspect", "Text"};
    // The rows are composed from the display settings' own value strings, so a changed value name
    // shows up in this picture.
    const taxi_pc_display_settings settings{0, 1, 1, 0, 0, 0};
    char rows[6][64];
    std::vector<const char *> items;
    for (uint32_t r = 0; r < 6; ++r) {
        const char *value = taxi_pc_display_settings_value(&settings, r);
        ASSERT_NE(value, nullptr) << r;
        std::snprintf(rows[r], sizeof rows[r], "%s: %s", names[r], value);
        // items keeps pointers into rows, a fixed array that outlives the rows_screen call below;
        // strings held in a growing container could move and leave these pointers dangling.
        items.push_back(rows[r]);
    }
    menu_golden_check("pc-display-menu", rows_screen(*s, "PC Display", items, 2, nullptr, "-Back "));

    // Sound: the test numbers with the selected row's arrows.
    std::vector<uint8_t> sound =
        rows_screen(*s, "Sound", {"BGM Volume", "SFX Volume", "Effect", "Music"}, 2, "-Play ", "-Back ");
    // A second text layer for the Sound menu: rows_screen has already merged the first one into
    // sound, so the test number, arrows and bars are laid on top in a later overlay.
    std::vector<uint8_t> text = menu_fixture_frame();
    ASSERT_EQ(taxi_audio_menu_test_text(text.data(), &s->fonts[1], 12, 2, 31), 0);
    taxi_menu_row_render row{};
    // The row lies at y 86, which is 54 + 16 * 2, the same spacing the volume bars below use for
    // rows 0 and 1. The selected row and this row are both 2, and the next check expects two
    // arrows for it.
    ASSERT_EQ(taxi_audio_test_render(240, 86, 2, 2, 12, 0x20, &row), 0);
    ASSERT_EQ(row.arrow_count, 2u);
    ASSERT_EQ(taxi_audio_menu_test_arrows(text.data(), &s->fonts[1], &row), 0);
    // The music and effects volume bars on rows 0 and 1.
    const std::vector<uint8_t> volume = menu_fixture_words<uint8_t>("normal-menu/volume.indices");
    const std::vector<uint16_t> volume_palette = menu_fixture_words<uint16_t>("normal-menu/volume.rgb555");
    for (const uint32_t r : {0u, 1u}) {
        taxi_menu_bar bar{};
        // Row 0 gives y 54 with level 48 and row 1 gives y 70 with level 24, so the two bars
        // differ and a swapped or shared level would change the picture.
        ASSERT_EQ(taxi_audio_volume_render(240, 54 + 16 * int32_t(r), r == 0 ? 48 : 24, &bar), 0);
        ASSERT_EQ(taxi_audio_volume_compose(text.data(), volume.data(), volume_palette.data(), &bar), 0);
    }
    menu_fixture_overlay(&sound, text);
    menu_golden_check("sound-menu", sound);

    // Control: the background alone with page 2 of layout 1.
    std::vector<uint8_t> control = menu_fixture_frame();
    // The buffer still holds the Sound layer, so it is replaced with a fresh frame; otherwise the
    // old numbers and bars would show up in the Control picture.
    text = menu_fixture_frame();
    ASSERT_EQ(taxi_menu_background_only(control.data(), s->front, s->back, s->palette, 31), 0);
    ASSERT_EQ(taxi_control_menu_text(text.data(), s->fonts, taxi_control_labels, 2, 1, 31), 0);
    ASSERT_EQ(taxi_normal_menu_footer_layers_motion(control.data(), text.data(), &s->fonts[1], s->front, s->back,
                                                    s->palette, s->strip_palette, &s->strips, s->icons, nullptr,
                                                    "-Back ", 31, 0),
              0);
    menu_fixture_overlay(&control, text);
    menu_golden_check("control-menu", control);

    // The main menu half-faded and in motion.
    std::vector<uint8_t> bg = menu_fixture_frame();
    text = menu_fixture_frame();
    const char *main_items[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"};
    // The background and the text get the same cap and the same motion value, so the strips and
    // their labels are pictured at one moment of the slide. With different values the labels would
    // be composed for another position than their strips.
    ASSERT_EQ(taxi_normal_menu_background_motion(bg.data(), s->front, s->back, s->palette, s->strip_palette,
                                                 &s->strips, 5, 0, 16, 40 * 4096 + 123),
              0);
    ASSERT_EQ(taxi_normal_menu_text_motion(text.data(), s->fonts, "Mode Selection", main_items, 5, 16,
                                           40 * 4096 + 123),
              0);
    menu_fixture_overlay(&bg, text);
    menu_golden_check("main-menu-cap16-sliding", bg);
}

TEST(GoldenMenu, ChallengeGridAndBriefing)
{
    menu_sources_ptr s = menu_fixture_sources();
    // Positions 0 (the profile panel), 1 (the driver panel) and 6 (button
    // 2-2), with badges on the first three buttons and labels hidden on 8.
    for (uint32_t selected : {0u, 1u, 6u}) {
        // Both layers start fresh for each position, so a highlight from the previous selection
        // cannot leak into the next picture.
        std::vector<uint8_t> frame = menu_fixture_frame(), text = menu_fixture_frame();
        ASSERT_EQ(taxi_menu_background_only(frame.data(), s->front, s->back, s->palette, 31), 0);
        ASSERT_EQ(taxi_challenge_profile_panels(frame.data(), s->front, s->back, s->palette, s->strip_palette,
                                                &s->strips, selected, 31),
                  0);
        // The mask 0x007 has bits 0 to 2 set, which gives the first three buttons their badges.
        // The text call below uses another mask, 1u << 8, with just bit 8 set to hide that
        // button's labels.
        ASSERT_EQ(taxi_challenge_grid_buttons(frame.data(), s->front, s->back, s->palette, s->grid_art, selected,
                                              0x007, 31),
                  0);
        ASSERT_EQ(taxi_challenge_grid_text(text.data(), s->fonts, "Vimbo Box", "AAA", "Driver 1", 1u << 8, 31), 0);
        ASSERT_EQ(taxi_normal_menu_footer_layers_motion(frame.data(), text.data(), &s->fonts[1], s->front, s->back,
                                                        s->palette, s->strip_palette, &s->strips, s->icons,
                                                        "-Confirm ", "-Back ", 31, 0),
                  0);
        menu_fixture_overlay(&frame, text);
        menu_golden_check(("challenge-grid-" + std::to_string(selected)).c_str(), frame);
    }

    const char *lines[4] = {"Jump as far as", "you can from the", "ramp before the", "clock runs out."};
    std::vector<uint8_t> frame = menu_fixture_frame();
    ASSERT_EQ(taxi_challenge_briefing_screen(frame.data(), s.get(), "Jump", 0, "Long Jump", lines, "-Confirm ",
                                             "-Back ", 31),
              0);
    menu_golden_check("challenge-briefing", frame);

    // The failure prompt and the success panel over the background.
    const char *failure[4] = {"Challenge Failed", "Try again?", "Retry", "Quit"};
    frame = menu_fixture_frame();
    // The background is composed at cap 10 while the text below is drawn at 31, so the prompt
    // stands at full level over a dimmed backdrop. The text goes straight into the frame here, so
    // no overlay step follows.
    ASSERT_EQ(taxi_menu_background_only(frame.data(), s->front, s->back, s->palette, 10), 0);
    font_holder results;
    // The failure prompt is composed from a font loaded with three variants; the success panel
    // further down gets its own holder with four.
    menu_fixture_font(&results, "results/font1", 3, 1);
    ASSERT_EQ(taxi_challenge_failure_text(frame.data(), &results.font, failure, 1, 31), 0);
    menu_golden_check("challenge-failure", frame);

    // The success panel needs four variants: the loading font's.
    font_holder four;
    menu_fixture_font(&four, "loading/font0", 4, 1);
    const char *labels[6] = {"Challenge Clear!", "Your result", "New record!", "Place", "AAA", "BBB"};
    const char *first[3] = {"12.50", "10.25", "9.00"}, *second[3] = {"11.75", "8.50", "--"};
    frame = menu_fixture_frame();
    ASSERT_EQ(taxi_menu_background_only(frame.data(), s->front, s->back, s->palette, 10), 0);
    ASSERT_EQ(taxi_challenge_success_text(frame.data(), &four.font, labels, "12.50 m", "1st place", first, second, 31),
              0);
    menu_golden_check("challenge-success", frame);
}

TEST(GoldenMenu, CityAndDriverBackgrounds)
{
    // The footer strip and its palette are shared by the city and driver pictures; what changes
    // between the two groups is the background and its palette.
    const std::vector<uint8_t> footer = menu_gen_footer_strip();
    const std::vector<uint16_t> strip = menu_fixture_words<uint16_t>("city-selection/footer.rgb555");
    const std::vector<uint8_t> city = selection_gen_background(SELECTION_GEN_CITY);
    const std::vector<uint16_t> city_palette = menu_fixture_words<uint16_t>("city-selection/background.rgb555");
    struct scroll {
        const char *name;
        int32_t x, y;
    };
    // The offsets pick a part of one large background: city-2 lies 264 to the right of city-1, and
    // city-locked lies 256 below it.
    for (const scroll c : {scroll{"city-1", 8, 24}, scroll{"city-2", 272, 24}, scroll{"city-locked", 8, 280}}) {
        std::vector<uint8_t> out = menu_fixture_frame();
        ASSERT_EQ(taxi_city_background(out.data(), city.data(), city_palette.data(), footer.data(), strip.data(), c.x,
                                       c.y, 31),
                  0);
        menu_golden_check(c.name, out);
    }
    const std::vector<uint8_t> driver = selection_gen_background(SELECTION_GEN_DRIVER);
    const std::vector<uint16_t> driver_palette = menu_fixture_words<uint16_t>("driver-selection/background.rgb555");
    for (int d = 0; d < 4; ++d) {
        std::vector<uint8_t> out = menu_fixture_frame();
        // The four drivers sit in a two by two grid of 256-pixel cells: the low bit of d picks the
        // column and d / 2 the row. For d = 3 the offset is 264, 280; for d = 2 it is 8, 280. The
        // picture names count from 1, so d = 3 is driver-4.
        ASSERT_EQ(taxi_driver_background(out.data(), driver.data(), driver_palette.data(), footer.data(), strip.data(),
                                         256 * (d & 1) + 8, 256 * (d / 2) + 24, 31),
                  0);
        menu_golden_check(("driver-" + std::to_string(d + 1)).c_str(), out);
    }
}

// The loading backdrop at a few levels of its fade, with the texts, the
// three sprites and animation frame 2 laid where the window draws them (at
// scale 1; the window's drawing is compared with the same pictures).
TEST(GoldenMenu, LoadingScreenFade)
{
    auto *s = new taxi_loading_sources{};
    ASSERT_EQ(taxi_loading_sources_load(s, KESTRIVE_ASSET_DIR, 0), nullptr);
    for (int16_t cap : {int16_t(0), int16_t(8), int16_t(20), int16_t(31)}) {
        std::vector<uint8_t> out = menu_fixture_frame(), layer = menu_fixture_frame();
        ASSERT_EQ(taxi_loading_background(out.data(), s->picture, s->palette, s->backdrop_index, cap), 0);
        ASSERT_EQ(text_bank(layer.data(), &s->font, "Loading...", 120, 71, 1, cap, 0), 0);
        ASSERT_EQ(text_bank(layer.data(), &s->font, "Please Wait", 120, 81, 1, cap, 0), 0);
        // Copies an RGBA image into the layer pixel by pixel, with its colour faded to the cap.
        // The alpha test reads the source pixel and not the faded one, so the shape stays the same
        // at each cap, and pixels with alpha 127 or less leave the layer alone. Clipping covers
        // the right and bottom edges alone, so x0 and y0 must not be negative.
        const auto stamp = [&](const uint8_t *image, int32_t x0, int32_t y0, int32_t w, int32_t h) {
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t px[4];
                    taxi_palette_fade_cap_rgba(image + 4 * (y * w + x), px, 1, cap);
                    if (image[4 * (y * w + x) + 3] > 127 && x0 + x < 240 && y0 + y < 160)
                        std::copy(px, px + 4, layer.data() + 4 * ((y0 + y) * 240 + x0 + x));
                }
        };
        stamp(s->sprites, 72, 120, 32, 32);
        // A 32x32 RGBA sprite takes 32 * 32 * 4 = 4096 bytes, so the sprites start at 0, 4096 and
        // 8192. An animation frame is 64x32, or 8192 bytes, which puts frame 2 at 16384.
        stamp(s->sprites + 4096, 104, 120, 32, 32);
        stamp(s->sprites + 4096 * 2, 136, 120, 32, 32);
        stamp(s->animation + 8192 * 2, 87, 7, 64, 32);
        menu_fixture_overlay(&out, layer);
        menu_golden_check(("loading-cap" + std::to_string(cap)).c_str(), out);
    }
    taxi_loading_sources_free(s);
    delete s;
}
