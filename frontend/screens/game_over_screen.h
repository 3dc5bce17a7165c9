#pragma once

#include <cstddef>
#include <cstdint>

#include "display/palette/palette.h"
#include "frontend/flows/game_over.h"
#include "frontend/text/font_asset.h"

// The game-over screen after the results and the name entry: a word of up
// to 16 letters that drops in letter by letter over a background, faded in
// and out, after which the profile screen follows. This is its host side:
// the assets, the letter layout and the per-tick flow; the textures and the
// drawing are game_over_gl's.

enum : uint32_t {
    TAXI_GAME_OVER_GLYPHS = 96,
    TAXI_GAME_OVER_SPACING = 0xFFFE, // the font's spacing word: -2
    TAXI_GAME_OVER_BACKGROUND = 256, // the background's side in pixels
    TAXI_GAME_OVER_BACKGROUND_BYTES = 256 * 256 * 4,
    TAXI_GAME_OVER_WORD_HEAD = 5, // "GOT1" and the length byte
};

// "ranking/game-over.got": "GOT1", a length byte 1..16, that many letters and
// the end of the file. The length, with the letters and a zero in `out`; -1
// (out untouched) for anything else.
int taxi_game_over_word_decode(const uint8_t *bytes, size_t size, char out[TAXI_GAME_OVER_LETTERS + 1]);

// The screen's sources from an asset folder's "ranking/": the font
// "font0" (1 variant, 32-pixel cells, no kerning, exactly 96 glyphs,
// spacing -2), the 256x256 RGBA "background.rgba" and the word.
struct taxi_game_over_sources {
    taxi_font_asset font;
    uint8_t background[TAXI_GAME_OVER_BACKGROUND_BYTES];
    char message[TAXI_GAME_OVER_LETTERS + 1];
    uint32_t length;
};

// Null, or "Game Over asset path failed.", "Game Over font invalid.", "Game
// Over background invalid." or "Game Over text invalid." with the sources
// freed. The sources must be zeroed on entry.
const char *taxi_game_over_sources_load(taxi_game_over_sources *sources, const char *root);
void taxi_game_over_sources_free(taxi_game_over_sources *sources);

// The widths the letter drop takes: widths[i] = the sum over the letters j
// = i..n-1 of (tiles of j x 8 - the pair correction of j and j + 1 / 256,
// truncated), the letter after the last counting as code 0. Null, or "Game
// Over glyph outside source font." for a letter outside 32..127.
const char *taxi_game_over_widths(const taxi_font_asset *font, const char *message, uint32_t length,
                                  int32_t widths[TAXI_GAME_OVER_LETTERS]);

// What the screen does to the outside world: upload its textures at a fade
// level (0..31) and enter the profile screen with the fade's divider bytes.
// Each gives null or the sentence that ends the run; either may be null.
struct taxi_game_over_hooks {
    void *user;
    const char *(*upload)(void *user, int32_t cap);
    const char *(*enter_profile)(void *user, uint8_t divider, uint8_t reload);
};

// The live screen (`game_over_live`).
struct taxi_game_over_screen {
    uint8_t loaded;
    taxi_game_over_sources sources;
    taxi_game_over state;
    taxi_palette_fade fade;
    uint8_t complete;
    int32_t active;
    int32_t cap;      // the level last asked for, 31 at start
    // Set by the program: the profile screen follows the letter drop (the
    // end-of-game path is on, the save data is loaded and the
    // handheld-structured parent does not own the run's ending).
    uint8_t profile_follows;
    taxi_game_over_hooks hooks;
};

extern taxi_game_over_screen game_over_live;

// A screen before its first use: nothing loaded, cap 31, the hooks given.
void taxi_game_over_screen_init(taxi_game_over_screen *screen, const taxi_game_over_hooks *hooks);
void taxi_game_over_screen_release(taxi_game_over_screen *screen);

// Loads the assets from `root` on first use, lays out the letters, begins
// the drop and a fade-in with the divider bytes, marks the screen active and
// uploads at level 0. Null, or the sentence that ends the run ("Game Over
// animation initialization failed." when the drop refuses the layout).
const char *game_over_begin_flow(taxi_game_over_screen *screen, const char *root, uint8_t divider, uint8_t reload);
// One tick: the drop and, at its end, the fade-out; the upload at the fade's
// level; once both are over the screen is complete (it stays active) and
// the profile screen is entered when it follows. Nothing once complete.
const char *game_over_tick_flow(taxi_game_over_screen *screen);
