#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/font_gen.h"

// The profile screen's files under "profile/":
//  - "font0" (4 variants, large letters: white, yellow, cyan, red) and
//    "font1" (3 variants, small letters: white, yellow, cyan), 224 glyphs,
//    32-pixel cells, kerned;
//  - "background-prompts.rgba": 240x160 RGBA, a blue backdrop with a title
//    bar, a panel behind the option rows, a box for the initials and a
//    prompt bar at the bottom;
//  - "background-fade.rgba": 32 phases of it, phase k every colour scaled by
//    k / 31 (phase 31 the picture itself);
//  - "text.qpr": "QPR1" and the labels 440 "SELECT PROFILE", 441 "PROFILE",
//    442 "NEW PROFILE", 443 "DO NOT SAVE" as {u16 ordinal, u16 length,
//    bytes};
//  - "prompts.qpr": "QPP1" and the prompts 0 "CONFIRM" and 8 "BACK";
//  - "prompts.rgba": 4,608 bytes, the first two 16x16 RGBA blocks the A
//    (green) and B (red) button icons, the rest empty.

enum : uint32_t {
    PROFILE_GEN_WIDTH = 240,
    PROFILE_GEN_HEIGHT = 160,
    PROFILE_GEN_PHASES = 32,
};

font_gen_font profile_gen_font(uint32_t k);
std::vector<uint8_t> profile_gen_background();
// Every phase of the background, phase 0 first.
std::vector<uint8_t> profile_gen_phases(const std::vector<uint8_t> &background);

struct profile_gen_record {
    uint16_t ordinal;
    std::string text;
};
// A label file: the tag and each record.
std::vector<uint8_t> profile_gen_records(const char tag[4], const std::vector<profile_gen_record> &records);
std::vector<uint8_t> profile_gen_labels();
std::vector<uint8_t> profile_gen_prompts();
std::vector<uint8_t> profile_gen_icons();

// Step: writes every file above.
int profile_gen_write(assetgen_output *out);
