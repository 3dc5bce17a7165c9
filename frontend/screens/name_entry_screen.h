#pragma once

#include <cstdint>
#include <vector>

#include "frontend/flows/name_entry.h"
#include "frontend/screens/results_screen.h"

// The name entry's sources: the ring layout ("name-entry/layout.qnl") and
// characters ("results/name-characters.qvn"), the ring glyphs
// ("name-entry/font2": 1 variant, 32-pixel cells, exactly 96 glyphs), the
// label fonts ("name-entry/font0" and "font1": 3 variants, 32-pixel cells,
// kerned, exactly 224 glyphs), the 240x160 RGBA background
// ("name-entry/background.rgba"), the fourteen panel sprites (as the
// results sprites, in "name-entry/") and the labels ("name-entry/text.qrt":
// as the results labels with 105 records and ordinals 0..437).

enum : uint32_t {
    TAXI_NAME_LABEL_COUNT = 105,
    TAXI_NAME_LABEL_LIMIT = 438,
    TAXI_NAME_RING_GLYPHS = 96,
    TAXI_NAME_PANEL_DRIVER = 0,
    TAXI_NAME_PANEL_RANK = 13,
};

extern const taxi_screen_label_sentences taxi_name_label_sentences;

struct taxi_name_sources {
    taxi_name_layout layout;
    taxi_name_characters characters;
    taxi_layer_font ring_font;
    taxi_layer_font label_fonts[2];
    std::vector<uint8_t> background;
    taxi_screen_sprites panels;
    taxi_screen_labels labels;
};

// Every name-entry source: null, or the sentence ("Name ring layout
// invalid.", "Name ring character table invalid.", "Name ring glyph art
// invalid.", "Name label font invalid.", "Name ring background invalid.",
// the sprite sentences, the label sentences, "Missing name-entry
// ordinal/prompt." without 337..436, "Missing name-entry driver.", "Name
// ring asset path failed."). Replaced only on success.
const char *taxi_name_sources_read(const char *executable_path, const taxi_drive_art_files *files,
                                   taxi_name_sources *out);
