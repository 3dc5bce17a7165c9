#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The results and name-entry screens' art:
//  - "results/background.rgba" and "name-entry/background.rgba": 240x160
//    RGBA pictures, a title band over dark panels (the results: the cash,
//    class and rank panels; the name entry: three letter boxes and the
//    ring's band);
//  - "results/sprites.qrs" and ".rgba" (and the same in "name-entry/"):
//    "QRS1", u32 14, fourteen 18-byte records (u16 width and height in
//    8-pixel tiles, i16 x and y bearing, ten zero bytes) and the pixels:
//    sprites 0..3 the drivers' portraits (32x32, a face in the driver's
//    colour with the driver's number), 4..12 the licence class badges
//    (24x24 shields marked "C0".."C8"), 13 the ranking badge (a 64x16
//    ribbon, bearing at its centre);
//  - "results/text.qrt": "QRT1", u32 111, the labels 331..436, the four
//    drivers' names (176, 182, 188, 194) and 439 ("CUSTOMER"); ordinal 337 +
//    n is the place n ("1ST", ..., "99TH"; "--" for 0);
//  - "name-entry/text.qrt": "QRT1", u32 105, the labels 337..437 (437 the
//    title "ENTER YOUR NAME") and the drivers' names;
//  - the name entry's fonts: "name-entry/font2" (the ring, 96 glyphs, 1
//    variant, small letters), "font0" (large) and "font1" (small), 224
//    glyphs, 3 variants, kerned.

struct results_gen_label {
    uint16_t ordinal;
    std::string text;
};

// The labels of each file, in file order.
std::vector<results_gen_label> results_gen_labels(bool name_entry);
std::vector<uint8_t> results_gen_text_bytes(bool name_entry);
// A label file of these records (the count is theirs).
std::vector<uint8_t> results_gen_label_bytes(const std::vector<results_gen_label> &labels);
std::vector<uint8_t> results_gen_background(bool name_entry);
std::vector<uint8_t> results_gen_sprite_metrics();
std::vector<uint8_t> results_gen_sprite_pixels();

int results_gen_write(assetgen_output *out);
