#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu/drive_art.h"
#include "gpu/layer_font.h"

// The attract demo's overlay: the blinking two-line prompt and the ranking
// table over the demo drive. Its fonts, texts and driver portraits are read
// from "../assets/attract/" on the first drawn attract frame and kept for the
// run; the glyph textures (one atlas a font, so that each text is one batch
// of quads) are derived again only when the fade cap changes.

enum : uint32_t {
    TAXI_ATTRACT_PROMPT_GLYPHS = 224,
    TAXI_ATTRACT_SCORE_GLYPHS = 155,
    TAXI_ATTRACT_PORTRAITS = 4,
    TAXI_ATTRACT_PORTRAIT_BYTES = 16 * 16 * 4, // 1,024
    TAXI_ATTRACT_TEXT_BYTES = 128,             // up to 127 characters and the end
    TAXI_ATTRACT_PROMPT_LINES = 2,
    TAXI_ATTRACT_RANK_WORDS = 10,
    TAXI_ATTRACT_TEXT_RECORDS = TAXI_ATTRACT_PROMPT_LINES + TAXI_ATTRACT_RANK_WORDS, // 12
    TAXI_ATTRACT_PROMPT_CODE = 30,  // 30, 31
    TAXI_ATTRACT_RANK_CODE = 320,   // 320..329
    TAXI_ATTRACT_ENTRIES = 20,      // four columns of five rows
    TAXI_ATTRACT_RANK_ROW_BYTES = 8,
};

// The text file "attract/text.qrt": "QRT1", u32 12, then twelve records of a
// u16 code, a u16 length 1..127 and that many bytes; codes 30 and 31 are the
// prompt lines, 320..329 the rank words, each exactly once; nothing after.
struct taxi_attract_text {
    char prompt[TAXI_ATTRACT_PROMPT_LINES][TAXI_ATTRACT_TEXT_BYTES];
    char rank[TAXI_ATTRACT_RANK_WORDS][TAXI_ATTRACT_TEXT_BYTES];
};

// Null, or the refusal: "Demo text header invalid.", "Demo text record
// missing.", "Demo text length invalid.", "Demo prompt records invalid." (a
// code outside the set, a code given twice, fewer than twelve records or
// bytes after them). *out is written only on success.
const char *taxi_attract_text_parse(const uint8_t *bytes, size_t size, taxi_attract_text *out);

// The files of the overlay in memory.
struct taxi_attract_art {
    taxi_layer_font prompt_font;  // 224 glyphs, 2 variants, 32-pixel cells, kerning, bias 1
    taxi_layer_font score_font;   // 155 glyphs, 1 variant, 32-pixel cells, no kerning, bias -1
    taxi_attract_text text;
    uint8_t portraits[TAXI_ATTRACT_PORTRAITS][TAXI_ATTRACT_PORTRAIT_BYTES];
};

// Reads and checks every file in its order: null, or the sentence ("Demo
// font path failed.", "Original demo font invalid.", the text's sentences,
// "Original demo score font invalid.", "Original demo portrait invalid.").
const char *taxi_attract_art_read(const char *executable_path, const taxi_drive_art_files *files,
                                  taxi_attract_art *out);

// What one overlay frame reads.
struct taxi_attract_view {
    int live_attract;
    uint32_t presentation_counter;
    int16_t city_fade_cap;
    uint8_t scenery;
    // The ranking table: shown, its page (0 or 1) and the entries revealed.
    uint8_t scores_shown;
    uint8_t scores_page;
    uint8_t scores_revealed;
    const uint8_t *ranking;  // the save block's ten 8-byte ranking rows
    // The cash text of the money column ("0.00", "1,234.56"): 0, or -1.
    int (*cash_format)(char out[32], uint64_t dollars, uint32_t cents);
    const char *executable_path;
    const taxi_drive_art_files *files;
};

// The overlay's run state.
struct taxi_attract_overlay {
    taxi_attract_view view;
    int loaded;
    taxi_attract_art art;
    uint32_t prompt_atlas;  // the prompt font's first variant
    uint32_t score_atlas;
    taxi_gl_shown prompt_shown[TAXI_LAYER_FONT_MAX_GLYPHS]; // what of each atlas glyph can show
    taxi_gl_shown score_shown[TAXI_LAYER_FONT_MAX_GLYPHS];
    uint32_t driver_ids[TAXI_ATTRACT_PORTRAITS];
    int32_t prompt_cap; // the cap the textures were derived at; -1 none yet
    int32_t score_cap;
    uint32_t glyph_uploads; // textures defined
};
extern taxi_attract_overlay attract_overlay;

// A run's start: nothing loaded, caps -1.
void taxi_attract_overlay_reset(taxi_attract_overlay *overlay);

// 1 while the prompt shows: every presentation count except the 16 of every
// 128 whose bits 4, 5 and 6 are all set.
int taxi_attract_prompt_visible(uint32_t presentation_counter);

// The initials of a ranking row as shown: '.' as '+'.
void taxi_attract_initials(const uint8_t *row, char out[4]);

// The overlay over a w x h frame. Null, or the fatal sentence.
const char *taxi_attract_overlay_draw(taxi_attract_overlay *overlay, int32_t width, int32_t height);

// draw_attract_prompt: the live overlay.
const char *draw_attract_prompt(int32_t width, int32_t height);
