#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/font_gen.h"

// The attract screen's files:
//   attract/text.qrt            "QRT1", u32 12, then twelve records {u16 code,
//                               u16 length 1..127, text}: codes 30 and 31 the
//                               two prompt lines, 320..329 the ten rank words
//   attract/font0-metrics.qvf,  the prompt font: 224 glyphs from the space, 2
//   attract/font0.rgba          colour variants, 32-pixel cells, kerning (bias 1)
//   attract/font1-metrics.qvf,  the score font: 155 glyphs, 1 variant, 32-pixel
//   attract/font1.rgba          cells, no kerning (bias -1)
//   attract/driver<N>.rgba      the four drivers' 16x16 RGBA portraits

struct attract_gen_text {
    uint16_t code;
    const char *text;
};
extern const attract_gen_text attract_gen_texts[12];

std::vector<uint8_t> attract_gen_text_bytes();
font_gen_font attract_gen_prompt_font();
font_gen_font attract_gen_score_font();
std::vector<uint8_t> attract_gen_portrait_bytes(uint32_t driver);

int attract_gen_write(assetgen_output *out);
