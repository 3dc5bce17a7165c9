#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/text/font_asset.h"

// The profile screen's two fonts, also drawn by the city and driver screens:
// "profile/font0" (4 colour variants: the title and the initials) and
// "profile/font1" (3 variants: the option rows and the prompts) from an
// asset folder, 32-pixel cells with kerning, exactly 224 glyphs each.
enum : uint32_t {
    TAXI_PROFILE_FONTS = 2,
    TAXI_PROFILE_FONT_GLYPHS = 224,
    TAXI_PROFILE_FONT0_VARIANTS = 4,
    TAXI_PROFILE_FONT1_VARIANTS = 3,
};

// 0, or -1 with both freed (a null argument, a file that does not load or a
// glyph count other than 224). The fonts must be empty.
int taxi_profile_fonts_load(taxi_font_asset fonts[TAXI_PROFILE_FONTS], const char *root);

// The profile screen's texts: "profile/text.qpr" (tag "QPR1", the labels
// 440..443) and "profile/prompts.qpr" (tag "QPP1", the prompts 0 and 8):
// after the tag, exactly the expected records in their order, each {u16
// ordinal, u16 length 1..31, that many bytes of 0x20 or above}, and nothing
// after them. The glyph textures of both fonts sit in one id table: font 0's
// at variant x 224 + glyph, font 1's from 896.
enum : uint32_t {
    TAXI_PROFILE_FONT1_FIRST_ID = TAXI_PROFILE_FONT0_VARIANTS * TAXI_PROFILE_FONT_GLYPHS, // 896
    TAXI_PROFILE_FONT_IDS = (TAXI_PROFILE_FONT0_VARIANTS + TAXI_PROFILE_FONT1_VARIANTS) * TAXI_PROFILE_FONT_GLYPHS,
    TAXI_PROFILE_LABELS = 4,
    TAXI_PROFILE_PROMPTS = 2,
    TAXI_PROFILE_TEXT_SLOT = 32, // a text of at most 31 bytes and its zero
};
static_assert(TAXI_PROFILE_FONT1_FIRST_ID == 896 && TAXI_PROFILE_FONT_IDS == 1568);

extern const uint16_t profile_label_ordinals[TAXI_PROFILE_LABELS];   // 440..443
extern const uint16_t profile_prompt_ordinals[TAXI_PROFILE_PROMPTS]; // 0, 8

// The slot of a glyph texture in the id table, or -1 outside the fonts.
int32_t taxi_profile_font_slot(uint32_t font, uint32_t variant, uint32_t glyph);

// Why a text file was refused, in the order the reader checks.
enum taxi_profile_text_status : int32_t {
    TAXI_PROFILE_TEXT_OK = 0,
    TAXI_PROFILE_TEXT_HEADER,    // no tag, or another one
    TAXI_PROFILE_TEXT_TRUNCATED, // a record runs past the end
    TAXI_PROFILE_TEXT_RECORD,    // an ordinal out of its place
    TAXI_PROFILE_TEXT_LENGTH,    // a length outside 1..31, or bytes after the last record
    TAXI_PROFILE_TEXT_BYTE,      // a byte below 0x20
};

// Decodes a text file's image into `count` zero-terminated slots (written
// only on success).
taxi_profile_text_status taxi_profile_texts_decode(const uint8_t *bytes, size_t size, const char tag[4],
                                                   const uint16_t *ordinals, uint32_t count,
                                                   char (*out)[TAXI_PROFILE_TEXT_SLOT]);

struct taxi_profile_texts {
    char labels[TAXI_PROFILE_LABELS][TAXI_PROFILE_TEXT_SLOT];
    char prompts[TAXI_PROFILE_PROMPTS][TAXI_PROFILE_TEXT_SLOT];
};

// Reads both text files. Null, or the sentence of the refusal: "Profile text
// header invalid.", "Profile text truncated.", "Profile text record
// invalid.", "Profile text length invalid.", "Profile text byte invalid." and
// the same for the prompts ("Profile prompts header invalid.", "Profile
// prompts truncated.", "Profile prompt record invalid.", "Profile prompts
// length invalid.", "Profile prompt byte invalid."). A missing file is a
// header refusal. `texts` is written only on success.
const char *taxi_profile_texts_load(taxi_profile_texts *texts, const char *root);
