/*
 * Loads the game-over assets, turns the word into letter widths and runs the screen tick by tick.
 * Beginning feeds the widths to the letter drop and starts a fade-in; a tick advances the drop,
 * uploads the fade's level through a hook and then steps the fade. The drop's end turns the fade
 * round, and the end of that fade-out completes the screen, with the profile entry if it follows.
 * Initialise the screen before beginning, since that clears the state and installs the hooks.
 */
#include "frontend/screens/game_over_screen.h"

#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"
#include "rules/challenges/challenge_hud.h"

taxi_game_over_screen game_over_live;

int taxi_game_over_word_decode(const uint8_t *bytes, size_t size, char out[TAXI_GAME_OVER_LETTERS + 1])
{
    if (!bytes || !out || size < TAXI_GAME_OVER_WORD_HEAD || std::memcmp(bytes, "GOT1", 4) != 0)
        return -1;
    const uint32_t length = bytes[4];
    // The size must match exactly, so trailing bytes are refused too: a 9-letter word needs 5 + 9
    // = 14 bytes. `out` is written only after this last test.
    if (length < 1 || length > TAXI_GAME_OVER_LETTERS || size != TAXI_GAME_OVER_WORD_HEAD + length)
        return -1;
    std::memcpy(out, bytes + TAXI_GAME_OVER_WORD_HEAD, length);
    out[length] = 0;
    return static_cast<int>(length);
}

void taxi_game_over_sources_free(taxi_game_over_sources *sources)
{
    if (!sources)
        return;
    taxi_font_asset_free(&sources->font);
    std::memset(sources, 0, sizeof *sources);
}

const char *taxi_game_over_sources_load(taxi_game_over_sources *sources, const char *root)
{
    if (!sources || !root)
        return "Game Over asset path failed.";
    char path[512];
    if (taxi_path_format(path, sizeof path, "%s/ranking/background.rgba", root) != 0)
        return "Game Over asset path failed.";
    taxi_font_asset &font = sources->font;
    // The spacing is compared as an unsigned word, so a stored -2 matches 0xFFFE.
    if (taxi_font_asset_load_named(&font, root, "ranking/font0", 1, 32, 0) != 0 ||
        font.glyph_count != TAXI_GAME_OVER_GLYPHS || static_cast<uint16_t>(font.spacing) != TAXI_GAME_OVER_SPACING) {
        taxi_game_over_sources_free(sources);
        return "Game Over font invalid.";
    }
    if (taxi_file_read_exact(path, sources->background, sizeof sources->background) != 0) {
        taxi_game_over_sources_free(sources);
        return "Game Over background invalid.";
    }
    std::vector<uint8_t> word;
    if (taxi_path_format(path, sizeof path, "%s/ranking/game-over.got", root) != 0 ||
        taxi_file_read_all(path, TAXI_GAME_OVER_WORD_HEAD, size_t{TAXI_GAME_OVER_WORD_HEAD} + TAXI_GAME_OVER_LETTERS, &word) !=
            0) {
        taxi_game_over_sources_free(sources);
        return "Game Over text invalid.";
    }
    const int length = taxi_game_over_word_decode(word.data(), word.size(), sources->message);
    if (length < 0) {
        taxi_game_over_sources_free(sources);
        return "Game Over text invalid.";
    }
    sources->length = static_cast<uint32_t>(length);
    return nullptr;
}

const char *taxi_game_over_widths(const taxi_font_asset *font, const char *message, uint32_t length,
                                  int32_t widths[TAXI_GAME_OVER_LETTERS])
{
    if (!font || !font->metrics || !message || !widths || length > TAXI_GAME_OVER_LETTERS)
        return "Game Over glyph outside source font.";
    // Advances are collected here first, so a refused letter leaves `widths` untouched.
    int32_t advance[TAXI_GAME_OVER_LETTERS] = {};
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t code = static_cast<uint8_t>(message[i]);
        if (code < 32 || code - 32 >= font->glyph_count)
            return "Game Over glyph outside source font.";
        // The last letter pairs with code 0, which becomes glyph 0; the test for 32 keeps the
        // subtraction from wrapping.
        const uint32_t next = i + 1 < length ? static_cast<uint8_t>(message[i + 1]) : 0;
        const uint32_t glyph = code - 32, next_glyph = next >= 32 ? next - 32 : 0;
        const int32_t correction = taxi_text_correction_q8(font->metrics, font->glyph_count, glyph, next_glyph,
                                                           nullptr, font->spacing, 256);
        // Integer division drops the fraction toward zero: 3 tiles with a correction of 600 give
        // 24 - 2 = 22 pixels.
        advance[i] = taxi_glyph_metric(font->metrics, font->glyph_count, glyph, 0) * 8 - correction / 256;
    }
    int32_t sum = 0;
    // Summing from the end gives each letter the width from itself to the word's end: advances 10,
    // 20, 5 become 35, 25, 5, so widths[0] is the whole word.
    for (uint32_t i = length; i-- > 0;) {
        sum += advance[i];
        widths[i] = sum;
    }
    return nullptr;
}

void taxi_game_over_screen_init(taxi_game_over_screen *screen, const taxi_game_over_hooks *hooks)
{
    if (!screen)
        return;
    // Frees the font before the clear would lose it. The screen must therefore be zeroed or
    // already initialised, not raw memory.
    taxi_game_over_sources_free(&screen->sources);
    std::memset(screen, 0, sizeof *screen);
    screen->cap = 31;
    if (hooks)
        screen->hooks = *hooks;
}

void taxi_game_over_screen_release(taxi_game_over_screen *screen)
{
    if (!screen)
        return;
    taxi_game_over_sources_free(&screen->sources);
    screen->loaded = 0;
}

namespace {

const char *upload(taxi_game_over_screen *screen, int32_t cap)
{
    // Recorded even without a hook, because the drawing takes its clear colour from it.
    screen->cap = cap;
    return screen->hooks.upload ? screen->hooks.upload(screen->hooks.user, cap) : nullptr;
}

} // namespace

const char *game_over_begin_flow(taxi_game_over_screen *screen, const char *root, uint8_t divider, uint8_t reload)
{
    if (!screen)
        return "Game Over animation initialization failed.";
    if (!screen->loaded) {
        if (const char *s = taxi_game_over_sources_load(&screen->sources, root))
            return s;
        screen->loaded = 1;
    }
    int32_t widths[TAXI_GAME_OVER_LETTERS] = {};
    if (const char *s = taxi_game_over_widths(&screen->sources.font, screen->sources.message,
                                              screen->sources.length, widths))
        return s;
    if (taxi_game_over_begin(&screen->state, screen->sources.length, 240, widths) != 0)
        return "Game Over animation initialization failed.";
    std::memset(&screen->fade, 0, sizeof screen->fade);
    // The divider bytes are set after the clear, which would wipe them, and before the fade
    // begins.
    screen->fade.divider = static_cast<int8_t>(divider);
    screen->fade.reload = reload;
    taxi_palette_fade_begin(&screen->fade, TAXI_PALETTE_FADE_IN);
    screen->complete = 0;
    screen->active = 1;
    return upload(screen, 0);
}

const char *game_over_tick_flow(taxi_game_over_screen *screen)
{
    if (!screen || screen->complete || !screen->active)
        return nullptr;
    // The drop keeps answering 1 once it has ended; the fade-out begins once.
    if (taxi_game_over_step(&screen->state, 1, screen->fade.active) == 1 &&
        screen->fade.direction == TAXI_PALETTE_FADE_IN)
        taxi_palette_fade_begin(&screen->fade, TAXI_PALETTE_FADE_OUT);
    if (const char *s = upload(screen, screen->fade.level))
        return s;
    taxi_palette_fade_step(&screen->fade, 1);
    // Both tests are needed: the fade can also be idle after the fade-in while letters are still
    // dropping.
    if (!screen->state.done || screen->fade.active)
        return nullptr;
    // Set before the hook so that the entry is made once. `active` stays set, so the game over
    // still counts as running and later ticks return at the top.
    screen->complete = 1;
    if (screen->profile_follows && screen->hooks.enter_profile)
        return screen->hooks.enter_profile(screen->hooks.user, static_cast<uint8_t>(screen->fade.divider),
                                           screen->fade.reload);
    return nullptr;
}
