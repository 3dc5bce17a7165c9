#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/city_driver_gl.h"
#include "frontend/text/profile_fonts.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/frontend/screens/screen_fixture.h"

namespace {

// The profile screen these screens draw from: its fonts with a texture a
// glyph and its prompts, and a record of the caps asked of it.
struct profile_double {
    taxi_font_asset fonts[TAXI_PROFILE_FONTS]{};
    uint32_t ids[TAXI_PROFILE_FONT_IDS]{};
    taxi_profile_texts texts{};
    taxi_choice_text text{};
    std::vector<int16_t> caps;
    const char *cap_failure = nullptr;

    static const char *cap(void *user, int16_t cap)
    {
        auto *p = static_cast<profile_double *>(user);
        if (p->cap_failure)
            return p->cap_failure;
        p->caps.push_back(cap);
        return nullptr;
    }
    static const taxi_choice_text *text_of(void *user) { return &static_cast<profile_double *>(user)->text; }
};

class ChoiceGl : public ScreenTarget {
protected:
    std::unique_ptr<taxi_choice_sources> sources[2];
    profile_double profile;
    taxi_choice_screen screen{};

    void SetUp() override
    {
        ScreenTarget::SetUp();
        for (uint8_t kind = 0; kind < 2; ++kind) {
            sources[kind] = std::make_unique<taxi_choice_sources>();
            ASSERT_EQ(taxi_choice_sources_load(sources[kind].get(), KESTRIVE_ASSET_DIR, kind), nullptr);
        }
        ASSERT_EQ(taxi_profile_fonts_load(profile.fonts, KESTRIVE_ASSET_DIR), 0);
        ASSERT_EQ(taxi_profile_texts_load(&profile.texts, KESTRIVE_ASSET_DIR), nullptr);
        for (uint32_t f = 0; f < TAXI_PROFILE_FONTS; ++f)
            for (uint32_t v = 0; v < profile.fonts[f].variants; ++v)
                for (uint32_t g = 0; g < TAXI_PROFILE_FONT_GLYPHS; ++g) {
                    const uint8_t *cell = taxi_font_asset_glyph(&profile.fonts[f], v, g);
                    profile.ids[taxi_profile_font_slot(f, v, g)] =
                        texture(32, 32, std::vector<uint8_t>(cell, cell + 32 * 32 * 4));
                }
        profile.text = {profile.fonts, profile.ids, {profile.texts.prompts[0], profile.texts.prompts[1]}};
    }
    void TearDown() override
    {
        taxi_choice_textures_release(&screen);
        glDeleteTextures(TAXI_PROFILE_FONT_IDS, profile.ids);
        for (taxi_font_asset &f : profile.fonts)
            taxi_font_asset_free(&f);
        ScreenTarget::TearDown();
    }
    // The screen of a kind over the profile double, its textures made at the view.
    void make(uint8_t kind, const taxi_choice_view &view)
    {
        taxi_choice_textures_release(&screen);
        screen = taxi_choice_screen{};
        screen.sources = sources[kind].get();
        screen.profile = {&profile, nullptr, profile_double::cap, profile_double::text_of};
        profile.caps.clear();
        ASSERT_EQ(taxi_choice_textures_create(&screen, &view), nullptr);
    }
    // Every texture holds its pixels at the view.
    void expect_uploaded(const taxi_choice_view &view, const char *what)
    {
        std::vector<uint8_t> want(240 * 160 * 4), back(240 * 160 * 4);
        for (uint32_t k = 0; k < taxi_choice_texture_count(screen.sources->kind); ++k) {
            int32_t w = 0, h = 0;
            ASSERT_EQ(taxi_choice_texture_pixels(screen.sources, &view, k, want.data(), &w, &h), 0);
            glBindTexture(GL_TEXTURE_2D, screen.ids[k]);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(std::memcmp(want.data(), back.data(), size_t(w) * h * 4), 0) << what << ": texture " << k;
        }
    }
};

} // namespace

// Each upload derives every texture from the kept sources at its cap, so a
// cycle through the fade ends with the sources' own pixels; the profile
// screen's textures follow each cap. A refused upload changes nothing.
TEST_F(ChoiceGl, UploadsFollowTheCap)
{
    for (const uint8_t kind : {uint8_t(TAXI_CHOICE_CITY), uint8_t(TAXI_CHOICE_DRIVER)}) {
        SCOPED_TRACE(kind ? "driver" : "city");
        const taxi_choice_view start = taxi_choice_preview_view(kind, 1, 0, 0);
        make(kind, start);
        expect_uploaded(start, "created at 0");
        taxi_choice_view v = start;
        for (const int16_t cap : {int16_t(15), int16_t(31), int16_t(4), int16_t(31)}) {
            v.cap = cap;
            v.scroll_x = 3 * cap;
            ASSERT_EQ(choice_cap_upload(&screen, &v), nullptr);
            expect_uploaded(v, ("cap " + std::to_string(cap)).c_str());
        }
        EXPECT_EQ(profile.caps, (std::vector<int16_t>{0, 15, 31, 4, 31}));

        const char *cap_sentence = kind ? "Driver palette cap invalid." : "City palette cap invalid.";
        struct refusal {
            int16_t cap;
            bool bad_picture;
            const char *profile_failure;
            const char *sentence;
        };
        for (const refusal r :
             {refusal{32, false, nullptr, cap_sentence}, refusal{-1, false, nullptr, cap_sentence},
              refusal{10, true, nullptr, kind ? "Driver native background composition failed." : nullptr},
              refusal{10, false, "Profile fade allocation failed.", "Profile fade allocation failed."}}) {
            const uint8_t kept = sources[kind]->picture[7];
            if (r.bad_picture)
                sources[kind]->picture[7] = 200; // above the driver's 16 colours
            profile.cap_failure = r.profile_failure;
            taxi_choice_view next = v;
            next.cap = r.cap;
            EXPECT_STREQ(choice_cap_upload(&screen, &next), r.sentence) << r.cap;
            sources[kind]->picture[7] = kept;
            profile.cap_failure = nullptr;
            if (r.sentence) {
                EXPECT_EQ(screen.view.cap, 31) << r.cap;
                expect_uploaded(v, "after a refusal");
            }
            ASSERT_EQ(choice_cap_upload(&screen, &v), nullptr);
        }
    }
}

// The cache check cycles 0, 15, 31, finds the full-cap pixels and puts the
// screen's own cap back.
TEST_F(ChoiceGl, CacheCheckRestoresTheCap)
{
    for (const uint8_t kind : {uint8_t(TAXI_CHOICE_CITY), uint8_t(TAXI_CHOICE_DRIVER)}) {
        const taxi_choice_view view = taxi_choice_preview_view(kind, 0, 1, 7);
        make(kind, view);
        const char *pass = nullptr;
        ASSERT_EQ(taxi_choice_cache_check(&screen, &pass), nullptr);
        EXPECT_STREQ(pass, kind ? "PASS native driver cache:0/15/31 fade cycle restores all11 GPU textures "
                                  "byte-exact; source pixels retained."
                                : "PASS native city cache:0/15/31 fade cycle restores all8 GPU textures byte-exact; "
                                  "source pixels retained.");
        EXPECT_EQ(profile.caps, (std::vector<int16_t>{7, 0, 15, 31, 7}));
        EXPECT_EQ(screen.view.cap, 7);
        expect_uploaded(view, "after the check");
    }
}

// Each screen as drawn, sampled at the handheld pixel centres: the city and
// driver names, the portraits (the shown choice lit, the locked city's
// padlock), and the footer's icons and prompts, the second prompt after the
// first's width. Between the portraits and the footer the frame is the CPU
// composition itself, and a wider target shows the same picture.
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_frontend_tests --gtest_filter='ChoiceGl.*'
TEST_F(ChoiceGl, GoldenScreens)
{
    struct golden_case {
        const char *name;
        uint8_t kind;
        int32_t shown;
        uint8_t locked;
    };
    for (const golden_case c :
         {golden_case{"city-screen-1", TAXI_CHOICE_CITY, 0, 1}, golden_case{"city-screen-2", TAXI_CHOICE_CITY, 1, 0},
          golden_case{"city-screen-locked", TAXI_CHOICE_CITY, 1, 1},
          golden_case{"driver-screen-1", TAXI_CHOICE_DRIVER, 0, 0},
          golden_case{"driver-screen-2", TAXI_CHOICE_DRIVER, 1, 0},
          golden_case{"driver-screen-3", TAXI_CHOICE_DRIVER, 2, 0},
          golden_case{"driver-screen-4", TAXI_CHOICE_DRIVER, 3, 0}}) {
        SCOPED_TRACE(c.name);
        const taxi_choice_view view = taxi_choice_preview_view(c.kind, c.shown, c.locked, 31);
        make(c.kind, view);
        auto shot = [&](int32_t width, int32_t height) {
            return screen_sample(draw(width, height,
                                      [&] {
                                          EXPECT_EQ(c.kind ? draw_driver_preview(&screen, width, height)
                                                           : draw_city_preview(&screen, width, height),
                                                    nullptr);
                                      }),
                                 width, height);
        };
        const std::vector<uint8_t> picture = shot(480, 320);
        menu_golden_check(c.name, picture);
        EXPECT_EQ(shot(1920, 1080), picture);

        std::vector<uint8_t> composed(240 * 160 * 4);
        int32_t w = 0, h = 0;
        ASSERT_EQ(taxi_choice_texture_pixels(screen.sources, &view, 0, composed.data(), &w, &h), 0);
        for (int32_t y = 36; y < 144; ++y)
            ASSERT_EQ(std::memcmp(&picture[size_t(y) * 960], &composed[size_t(y) * 960], 960), 0) << "row " << y;
    }
}

// Beside the picture the bars show the grey of the screen's cap.
TEST_F(ChoiceGl, BarsShowTheCapGrey)
{
    for (const int16_t cap : {int16_t(0), int16_t(20), int16_t(31)}) {
        make(TAXI_CHOICE_DRIVER, taxi_choice_preview_view(TAXI_CHOICE_DRIVER, 2, 0, cap));
        const std::vector<uint8_t> frame = draw(1920, 1080, [&] { draw_driver_preview(&screen, 1920, 1080); });
        const uint8_t grey = static_cast<uint8_t>(cap * 255 / 31 + (cap == 20 ? 1 : 0));
        for (const int32_t x : {10, 1900})
            EXPECT_EQ(frame[(size_t(500) * 1920 + size_t(x)) * 4], grey) << cap << " at " << x;
    }
}
