#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/palette/palette.h"
#include "frontend/screens/game_over_gl.h"
#include "frontend/screens/profile_gl.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/frontend/screens/profile_fixture.h"
#include "tests/frontend/screens/screen_fixture.h"
#include "tests/support/fixture.h"

namespace {

enum : uint32_t { A = 1, UP = 64, RIGHT = 16 };

// The game-over screen over the generated assets with its textures
// following its uploads.
class GoldenGameOver : public ScreenTarget {
protected:
    std::unique_ptr<taxi_game_over_screen> screen = std::make_unique<taxi_game_over_screen>();
    taxi_game_over_textures textures{};

    static const char *upload(void *user, int32_t cap)
    {
        auto *self = static_cast<GoldenGameOver *>(user);
        if (!self->textures.created)
            return taxi_game_over_textures_create(&self->textures, &self->screen->sources, cap);
        return game_over_upload_cap(&self->textures, &self->screen->sources, cap);
    }
    void SetUp() override
    {
        ScreenTarget::SetUp();
        pc_display_settings.scenery = 0;
        const taxi_game_over_hooks hooks = {this, upload, nullptr};
        taxi_game_over_screen_init(screen.get(), &hooks);
        ASSERT_EQ(game_over_begin_flow(screen.get(), KESTRIVE_ASSET_DIR, 1, 1), nullptr);
    }
    void TearDown() override
    {
        taxi_game_over_textures_release(&textures);
        taxi_game_over_screen_release(screen.get());
        ScreenTarget::TearDown();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(game_over_tick_flow(screen.get()), nullptr);
    }
    std::vector<uint8_t> frame(int32_t width, int32_t height)
    {
        return draw(width, height, [&] { draw_game_over(screen.get(), &textures, width, height); });
    }
};

// The profile screen of a run over the generated assets, with its textures.
class GoldenProfile : public ScreenTarget {
protected:
    std::unique_ptr<taxi_profile_screen> screen = std::make_unique<taxi_profile_screen>();
    taxi_profile_textures textures{};
    profile_fixture_records records;

    static const char *upload(void *user, int32_t cap)
    {
        auto *self = static_cast<GoldenProfile *>(user);
        if (!self->textures.created)
            return taxi_profile_textures_create(&self->textures, &self->screen->sources, cap);
        return taxi_profile_textures_upload(&self->textures, &self->screen->sources, cap);
    }
    void SetUp() override
    {
        ScreenTarget::SetUp();
        pc_display_settings.scenery = 0;
        records.build(0, 0);
        taxi_profile_links links = records.links(this);
        links.upload = upload;
        taxi_profile_screen_init(screen.get(), &links);
    }
    void TearDown() override
    {
        taxi_profile_textures_release(&textures);
        taxi_profile_screen_release(screen.get());
        ScreenTarget::TearDown();
    }
    // Enters the screen with the profiles registered and lets the fade-in end.
    void begin(uint8_t registered0, uint8_t registered1)
    {
        records.block.profiles[0].registered = registered0;
        records.block.profiles[1].registered = registered1;
        taxi_profile_run run{};
        run.place = 50;
        std::memcpy(&run.game_settings, &records.block.settings, sizeof run.game_settings);
        ASSERT_EQ(profile_live_begin(screen.get(), KESTRIVE_ASSET_DIR, &run, 1, 1), nullptr);
        for (int i = 0; i < 64 && screen->flow.fade.active; ++i)
            ASSERT_EQ(profile_tick(screen.get(), 0), nullptr);
        ASSERT_EQ(screen->uploaded_cap, 31);
    }
    void press(uint32_t keys)
    {
        ASSERT_EQ(profile_tick(screen.get(), keys), nullptr);
        ASSERT_EQ(profile_tick(screen.get(), 0), nullptr);
    }
    std::vector<uint8_t> frame(int32_t width, int32_t height)
    {
        const char *failure = "not drawn";
        std::vector<uint8_t> out =
            draw(width, height, [&] { failure = draw_profile_preview(screen.get(), &textures, width, height); });
        EXPECT_EQ(failure, nullptr);
        return out;
    }
};

const uint8_t *pixel(const std::vector<uint8_t> &frame, int32_t width, int32_t x, int32_t y)
{
    return &frame[(size_t(y) * width + size_t(x)) * 4];
}

} // namespace

// The letters dropping in: the first growing from the centre, four settled
// with the fifth on its way, and the whole word resting; the same picture
// at four times the size and centred in a wider target, whose bars show the
// background's first pixel at the screen's level.
TEST_F(GoldenGameOver, LettersDropInOverTheBackground)
{
    while (screen->fade.active)
        ticks(1);
    ticks(4);
    menu_golden_check("game-over-drop-1", frame(240, 160));
    ticks(8 * 3 + 2);
    menu_golden_check("game-over-drop-4", frame(240, 160));
    ticks(8 * 6);
    ASSERT_EQ(screen->state.current_letter, screen->sources.length);
    const std::vector<uint8_t> settled = frame(240, 160);
    menu_golden_check("game-over-settled", settled);
    EXPECT_EQ(screen_sample(frame(960, 640), 960, 640), settled);
    const std::vector<uint8_t> wide = frame(1280, 640);
    EXPECT_EQ(screen_sample(wide, 1280, 640), settled);
    EXPECT_EQ(std::memcmp(pixel(wide, 1280, 10, 300), screen->sources.background, 3), 0)
        << "the bars are the background's first pixel";

    // Into the fade-out: the textures and the bars follow the level down.
    ticks(61 + 10);
    ASSERT_EQ(screen->fade.direction, 0);
    ASSERT_LT(screen->cap, 31);
    uint8_t first[4];
    taxi_palette_fade_cap_rgba(screen->sources.background, first, 1, static_cast<int16_t>(screen->cap));
    const std::vector<uint8_t> fading = frame(1280, 640);
    EXPECT_EQ(std::memcmp(pixel(fading, 1280, 10, 300), first, 3), 0) << "the bars at cap " << screen->cap;
    std::vector<uint8_t> capped(256 * 256 * 4);
    taxi_palette_fade_cap_rgba(screen->sources.background, capped.data(), 256 * 256,
                               static_cast<int16_t>(screen->cap));
    const std::vector<uint8_t> sampled = screen_sample(fading, 1280, 640);
    EXPECT_EQ(std::memcmp(&sampled[(150 * 240 + 3) * 4], &capped[(150 * 256 + 3) * 4], 3), 0)
        << "the road at the screen's level";
}

// The choice with no, one and two profiles registered, and the initials
// being edited (the edited column in red, the B prompt after the A prompt).
TEST_F(GoldenProfile, ScreensForTheRegisteredProfilesAndTheEditor)
{
    struct screen_case {
        const char *golden;
        uint8_t registered0, registered1;
    };
    for (const screen_case c : {screen_case{"profile-none", 0, 0}, screen_case{"profile-one", 1, 0},
                                screen_case{"profile-two", 1, 1}}) {
        begin(c.registered0, c.registered1);
        menu_golden_check(c.golden, frame(240, 160));
    }
    begin(1, 0);
    press(UP); // the last row: decline; up again to "new profile"
    press(UP);
    press(A);
    ASSERT_EQ(screen->edit_column, 0);
    press(UP);
    press(RIGHT);
    press(UP);
    press(UP);
    ASSERT_EQ(screen->edit_column, 1);
    menu_golden_check("profile-editing", frame(240, 160));
}

// Outside a live run the editor shows "AAA" unless the screen is asked to
// show the initials being typed (the profile diagnostic and its check).
TEST_F(GoldenProfile, TypedInitialsShowLiveOrWhenAskedFor)
{
    begin(1, 0);
    press(UP);
    press(UP);
    press(A);
    press(UP);
    ASSERT_EQ(screen->edit_column, 0);
    const uint32_t p = screen->flow.edited_profile > 1 ? 0 : screen->flow.edited_profile;
    ASSERT_NE(screen->names[3 * p], 'A');
    const std::vector<uint8_t> live = frame(240, 160);
    screen->live_active = 0;
    const std::vector<uint8_t> plain = frame(240, 160);
    screen->show_initials = 1;
    EXPECT_EQ(frame(240, 160), live);
    EXPECT_NE(plain, live);
}

// The bars beside the picture: a grey of the uploaded level while the
// screen runs, white once it is closed; the glyphs are text textures, the
// background and icons are not.
TEST_F(GoldenProfile, BarsShowTheLevelAndGlyphsAreTextTextures)
{
    begin(1, 0);
    ASSERT_EQ(profile_cap(screen.get(), 10), nullptr);
    const std::vector<uint8_t> fading = frame(1280, 640);
    EXPECT_NEAR(pixel(fading, 1280, 10, 300)[0], std::lround(10 / 31.0 * 255), 1);
    taxi_profile_reset(screen.get());
    const std::vector<uint8_t> closed = frame(1280, 640);
    EXPECT_EQ(pixel(closed, 1280, 10, 300)[0], 255);

    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, textures.ids[0]), 1);
    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, textures.ids[TAXI_PROFILE_FONT_IDS - 1]), 1);
    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table,
                                           textures.ids[TAXI_PROFILE_BACKGROUND_SOURCE]),
              0);
    EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, textures.ids[TAXI_PROFILE_ICON_SOURCE]),
              0);
}

// The centred rows ("DO NOT SAVE" is an odd number of pixels wide) and the
// rest of the screen sample as the handheld picture at every target size:
// whole scales, 13.5 at 4K and 4.8 at 1366x768, with its bars.
TEST_F(GoldenProfile, EverySizeSamplesTheHandheldPicture)
{
    begin(1, 0);
    const std::vector<uint8_t> handheld = frame(240, 160);
    menu_golden_check("profile-one", handheld);
    for (const auto &[width, height] :
         {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{3840, 2160}, std::pair{1366, 768}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(screen_sample(frame(width, height), width, height), handheld);
    }
}
