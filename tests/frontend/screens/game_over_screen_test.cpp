/*
 * Exercises the Game Over screen without drawing it, from the decoding of its word file to the
 * hand-over at its end. Generated assets are written to a temporary folder that the loader and the
 * screen read back, so one part can be damaged or left out at a time. For the whole flow, hooks
 * pass the screen's requests to a recorder, and the test compares them with the fade and letter
 * state around each tick. A null return means success throughout, and a string is the refusal
 * shown to the caller.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/game_over_screen.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/font_gen.h"
#include "tools/assetgen/game_over_gen.h"

namespace {

// A generated "ranking/" folder in a fresh root, with `name` replaced by
// `bytes` when given.
std::string ranking_root(const char *name = nullptr, const std::vector<uint8_t> *bytes = nullptr)
{
    const std::string root = fixture_temp_dir();
    std::filesystem::create_directories(root + "/ranking");
    for (const char *f : {"font0-metrics.qvf", "font0.rgba", "background.rgba", "game-over.got"}) {
        const std::string relative = std::string("ranking/") + f;
        // The match is on the whole relative path, so a caller has to pass "ranking/font0.rgba"
        // and not just the file name; any other spelling replaces nothing and yields a valid
        // folder.
        if (name && relative == name) {
            // A name without bytes leaves that file unwritten, which is how the missing-file cases
            // are made.
            if (bytes)
                fixture_write(root + "/" + relative, *bytes);
        } else {
            fixture_write(root + "/" + relative, fixture_asset_bytes(relative.c_str()));
        }
    }
    return root;
}

// What the screen asked of the program.
struct recorder {
    // Levels in the order they were uploaded, so the last entry is what the textures currently
    // show.
    std::vector<int32_t> caps;
    int entered = 0;
    uint8_t divider = 0, reload = 0;
};

const char *record_upload(void *user, int32_t cap)
{
    static_cast<recorder *>(user)->caps.push_back(cap);
    return nullptr;
}

const char *record_enter(void *user, uint8_t divider, uint8_t reload)
{
    auto *r = static_cast<recorder *>(user);
    ++r->entered;
    r->divider = divider;
    r->reload = reload;
    return nullptr;
}

std::unique_ptr<taxi_game_over_screen> make_screen(recorder *r)
{
    auto screen = std::make_unique<taxi_game_over_screen>();
    // The screen's callbacks write through r, so the recorder has to outlive the ticking; the flow
    // test declares it before the screen for that reason.
    const taxi_game_over_hooks hooks = {r, record_upload, record_enter};
    taxi_game_over_screen_init(screen.get(), &hooks);
    return screen;
}

} // namespace

// The word file: tag, a length 1..16, exactly that many letters.
TEST(GameOverScreen, WordFileTakesOneToSixteenLettersAndNothingAfter)
{
    struct word_case {
        const char *name;
        std::vector<uint8_t> bytes;
        int expected;
    };
    const std::vector<uint8_t> sixteen = game_over_gen_word(std::string(16, 'W'));
    // The bytes are the four of the tag, one length byte, then the letters. "GAME" thus takes 9
    // bytes, poking offset 3 changes the last tag character, and the head-only case stops before
    // the length.
    const std::vector<word_case> cases = {
        {"one letter", game_over_gen_word("X"), 1},
        {"sixteen letters", sixteen, 16},
        {"seventeen letters", game_over_gen_word(std::string(17, 'W')), -1},
        {"length 0", game_over_gen_word(""), -1},
        {"a byte after the word", fixture_extend(game_over_gen_word("GAME"), 1, 'X'), -1},
        {"one letter short", fixture_truncate(game_over_gen_word("GAME"), 1), -1},
        {"other tag", fixture_poke_u8(game_over_gen_word("GAME"), 3, '2'), -1},
        {"head only", {'G', 'O', 'T', '1'}, -1},
    };
    for (const word_case &c : cases) {
        // One byte beyond the letter limit leaves room for the terminator. The preset text shows
        // whether a refused word wrote anything to the output.
        char out[TAXI_GAME_OVER_LETTERS + 1] = "untouched";
        EXPECT_EQ(taxi_game_over_word_decode(c.bytes.data(), c.bytes.size(), out), c.expected) << c.name;
        if (c.expected > 0) {
            EXPECT_EQ(std::string(out), std::string(c.bytes.begin() + 5, c.bytes.end())) << c.name;
        } else {
            EXPECT_STREQ(out, "untouched") << c.name;
        }
    }
}

// Each part of the screen's assets refused with its own sentence, and the
// sources left empty.
TEST(GameOverScreen, LoaderRefusalsNameThePart)
{
    font_gen_font wide = game_over_gen_font();
    const std::vector<uint8_t> short_font = font_gen_metrics_bytes(font_gen_text(95, 1, 1, false, -2));
    // Read as a signed 16-bit value, 0xFFFF is -1, while the widths below rest on a spacing of -2.
    const std::vector<uint8_t> spacing = fixture_poke_u16(font_gen_metrics_bytes(wide), 6, 0xFFFF);
    // Offset 8 + 18 x 96 = 1736 is the first byte after the 8-byte head and the 96 glyph records
    // of nine 16-bit values each.
    const std::vector<uint8_t> kerned = fixture_poke_u8(font_gen_metrics_bytes(wide), 8 + 18 * 96, 1);
    const std::vector<uint8_t> background = fixture_truncate(game_over_gen_background(), 4);
    const std::vector<uint8_t> word = game_over_gen_word(std::string(17, 'A'));
    struct load_case {
        const char *file;
        const std::vector<uint8_t> *bytes; // null: the file is missing
        const char *expected;
    };
    const load_case cases[] = {
        {"ranking/font0-metrics.qvf", &short_font, "Game Over font invalid."},
        {"ranking/font0-metrics.qvf", &spacing, "Game Over font invalid."},
        {"ranking/font0-metrics.qvf", &kerned, "Game Over font invalid."},
        {"ranking/font0.rgba", nullptr, "Game Over font invalid."},
        {"ranking/background.rgba", &background, "Game Over background invalid."},
        {"ranking/background.rgba", nullptr, "Game Over background invalid."},
        {"ranking/game-over.got", &word, "Game Over text invalid."},
        {"ranking/game-over.got", nullptr, "Game Over text invalid."},
    };
    auto sources = std::make_unique<taxi_game_over_sources>();
    for (const load_case &c : cases) {
        *sources = {};
        const std::string root = ranking_root(c.file, c.bytes);
        EXPECT_STREQ(taxi_game_over_sources_load(sources.get(), root.c_str()), c.expected) << c.file;
        // The background and word cases have a valid font on disk, so a null sheet here also means
        // that a later failure leaves no half-loaded font for the caller to free.
        EXPECT_EQ(sources->font.sheet, nullptr) << c.file;
        EXPECT_EQ(sources->length, 0u) << c.file;
    }
    *sources = {};
    ASSERT_EQ(taxi_game_over_sources_load(sources.get(), ranking_root().c_str()), nullptr);
    EXPECT_STREQ(sources->message, "GAME OVER");
    EXPECT_EQ(sources->length, 9u);
    taxi_game_over_sources_free(sources.get());
    // A root of 600 characters fails while the path is being made, and so gets a different
    // sentence from a missing file.
    EXPECT_STREQ(taxi_game_over_sources_load(sources.get(), std::string(600, 'x').c_str()),
                 "Game Over asset path failed.");
}

// Each letter's width is its tiles x 8 less the correction with the next
// letter (code 0 after the last); widths sum from the letter to the end.
TEST(GameOverScreen, WidthsSumEachLetterToTheEnd)
{
    // Glyph '!' (1): 2 tiles, parts 3 + 4; glyph '"' (2): 3 tiles, parts 9 + 0.
    font_gen_font f = game_over_gen_font();
    // Each glyph has nine metrics, indexed by code less 32: '!' is 33, hence glyph 1. Slot 0 holds
    // the tiles, slots 4 and 6 the two parts.
    f.metrics[9 * 1 + 0] = 2, f.metrics[9 * 1 + 4] = 3, f.metrics[9 * 1 + 6] = 4;
    f.metrics[9 * 2 + 0] = 3, f.metrics[9 * 2 + 4] = 9, f.metrics[9 * 2 + 6] = 0;
    const std::vector<uint8_t> metrics = font_gen_metrics_bytes(f);
    taxi_font_asset font{};
    ASSERT_EQ(taxi_font_asset_decode(&font, metrics.data(), metrics.size(), f.sheet.data(), f.sheet.size(), 1, 32, 0),
              0);
    // Without kerning a letter advances by its parts plus the spacing (-2).
    int32_t widths[TAXI_GAME_OVER_LETTERS] = {};
    ASSERT_EQ(taxi_game_over_widths(&font, "!", 1, widths), nullptr);
    // The spacing counts even after the last letter. Two tiles are 16 pixels, so the correction
    // here is 11 to leave 5.
    EXPECT_EQ(widths[0], 3 + 4 - 2);
    // Summed from the end: the last '!' gives 5, the quote adds 9 + 0 - 2 = 7 for 12, and the
    // first '!' makes 17.
    ASSERT_EQ(taxi_game_over_widths(&font, "!\"!", 3, widths), nullptr);
    EXPECT_EQ(widths[2], 5);
    EXPECT_EQ(widths[1], 5 + 7);
    EXPECT_EQ(widths[0], 5 + 7 + 5);

    // Codes 0x1F and 0x80 lie just outside the range 32 to 127, and 0xFF would be negative as a
    // signed char. The leading 'A' shows that letters after the first are checked too.
    for (const char *outside : {"A\x1f", "\x80", "A\xff"})
        EXPECT_STREQ(taxi_game_over_widths(&font, outside, static_cast<uint32_t>(std::strlen(outside)), widths),
                     "Game Over glyph outside source font.")
            << static_cast<int>(static_cast<uint8_t>(outside[std::strlen(outside) - 1]));
    EXPECT_EQ(taxi_game_over_widths(&font, "\x7f", 1, widths), nullptr) << "the last of the 96 glyphs";
    taxi_font_asset_free(&font);
}

// The whole screen: a fade-in during which no letter moves, eight ticks a
// letter, the 61-tick hold, the fade-out, then complete (still active) and
// the profile screen entered once with the fade's divider bytes; the
// uploads follow the fade's level.
TEST(GameOverScreen, DropsTheLettersBetweenTheFadesThenEntersTheProfile)
{
    struct flow_case {
        uint8_t divider, reload;
        uint8_t profile_follows;
    };
    for (const flow_case c : {flow_case{1, 1, 1}, flow_case{2, 2, 1}, flow_case{1, 1, 0}}) {
        recorder r;
        auto screen = make_screen(&r);
        screen->profile_follows = c.profile_follows;
        const std::string root = ranking_root();
        ASSERT_EQ(game_over_begin_flow(screen.get(), root.c_str(), c.divider, c.reload), nullptr);
        EXPECT_EQ(screen->active, 1);
        // Beginning the flow uploads once at level 0, before any tick, so the screen starts black.
        ASSERT_EQ(r.caps, std::vector<int32_t>{0});
        const uint32_t n = screen->sources.length;
        // The first letter leaves from the centre toward its start.
        EXPECT_EQ(screen->state.flying_x, 120 * 256);

        // Positions carry 8 fraction bits; 120 is half the 240-pixel width.
        int ticks = 0;
        int fade_in_ticks = -1, drop_ticks = -1;
        while (!screen->complete && ticks < 10000) {
            // Sampled before the tick because the upload precedes the fade's step: a tick that
            // moves the level from 12 to 13 must have uploaded 12. Once the direction is out and
            // the level still 31, 31 is expected whatever was sampled.
            const int32_t level = screen->fade.level;
            ASSERT_EQ(game_over_tick_flow(screen.get()), nullptr);
            ++ticks;
            ASSERT_EQ(r.caps.back(), screen->fade.direction == 0 && screen->fade.level == 31 ? 31 : level)
                << "the upload is at the level before the fade's step";
            // Taken only on the first tick that finds the fade idle; the later fade-out must not
            // overwrite it.
            if (fade_in_ticks < 0 && !screen->fade.active) {
                fade_in_ticks = ticks;
                EXPECT_EQ(screen->state.current_letter, 0u) << "no letter moves while the fade-in runs";
                EXPECT_EQ(screen->state.sub_step, 0u);
            }
            if (drop_ticks < 0 && screen->state.done)
                drop_ticks = ticks - fade_in_ticks;
        }
        ASSERT_TRUE(screen->complete) << "the fade-out ends";
        // Counted from the end of the fade-in, so the divider does not affect it: nine letters
        // give 8 x 9 + 61 = 133 ticks.
        EXPECT_EQ(drop_ticks, int(8 * n + 61));
        EXPECT_EQ(screen->fade.level, 0u);
        // As uploads use the level before the step, a last upload of 0 means the level had already
        // reached 0 before the completing tick.
        EXPECT_EQ(r.caps.back(), 0) << "the screen ends faded out";
        EXPECT_EQ(r.entered, c.profile_follows ? 1 : 0);
        if (c.profile_follows) {
            // Compared only when the profile was entered, since the recorder otherwise keeps its
            // initial 0.
            EXPECT_EQ(r.reload, c.reload);
        }
        EXPECT_EQ(screen->active, 1) << "a complete screen stays active for the draw";
        const size_t uploads = r.caps.size();
        EXPECT_EQ(game_over_tick_flow(screen.get()), nullptr);
        EXPECT_EQ(r.caps.size(), uploads) << "nothing once complete";
        EXPECT_EQ(r.entered, c.profile_follows ? 1 : 0);

        // Every settled letter rests at its start.
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(screen->state.start_x[i] % 256, 0) << i;
        taxi_game_over_screen_release(screen.get());
    }
}
