/*
 * Gathers everything the name entry draws from into one record: ring layout, characters, fonts,
 * background, panels and labels. Each source is fetched and checked in turn, and the first failure
 * returns its sentence. The counts and labels that the drawing code indexes without further tests
 * are checked here, so that code relies on this read having succeeded.
 */
#include "frontend/screens/name_entry_screen.h"

#include <cstdio>

const taxi_screen_label_sentences taxi_name_label_sentences = {
    "Name label header invalid.", "Name labels truncated.",   "Name label record invalid.",
    "Name label truncated.",      "Name label byte invalid.", "Name label length invalid.",
};

namespace {

constexpr const char *kPath = "Name ring asset path failed.";

} // namespace

const char *taxi_name_sources_read(const char *executable_path, const taxi_drive_art_files *files,
                                   taxi_name_sources *out)
{
    if (!out)
        return kPath;
    // All reads go into this local record, which is moved to `out` after the last check. A failure
    // at any step therefore leaves the caller's record unchanged.
    taxi_name_sources next{};
    std::vector<uint8_t> bytes;
    // The limit is one byte more than the layout's size, so that an overlong file can be told from
    // an exact one. A negative result gives the path sentence; a positive one counts as an invalid
    // file, just as a failed decode does.
    int got = taxi_layer_file_fetch(executable_path, files, "name-entry/layout.qnl", TAXI_NAME_LAYOUT_FILE_SIZE + 1,
                                    &bytes);
    if (got < 0)
        return kPath;
    if (got > 0 || taxi_name_layout_decode(bytes.data(), bytes.size(), &next.layout) != 0)
        return "Name ring layout invalid.";
    got = taxi_layer_file_fetch(executable_path, files, "results/name-characters.qvn",
                                TAXI_NAME_CHARACTERS_FILE_SIZE + 1, &bytes);
    if (got < 0)
        return kPath;
    if (got > 0 || taxi_name_characters_decode(bytes.data(), bytes.size(), &next.characters) != 0)
        return "Name ring character table invalid.";
    if (const char *s = taxi_layer_font_read(&next.ring_font, executable_path, files, "name-entry/font2-metrics.qvf",
                                             "name-entry/font2.rgba", 1, 32, 0, kPath, "Name ring glyph art invalid."))
        return s;
    // The texture loader walks exactly this many glyphs and the ring draw accepts characters up to
    // the same count, so a font with another number would not match those indices.
    if (next.ring_font.glyph_count != TAXI_NAME_RING_GLYPHS)
        return "Name ring glyph art invalid.";
    for (uint32_t k = 0; k < 2; ++k) {
        // The longest name built here, "name-entry/font0-metrics.qvf", takes 28 characters and its
        // terminator, so 40 bytes hold either font's paths.
        char metrics[40], sheet[40];
        std::snprintf(metrics, sizeof metrics, "name-entry/font%u-metrics.qvf", k);
        std::snprintf(sheet, sizeof sheet, "name-entry/font%u.rgba", k);
        if (const char *s = taxi_layer_font_read(&next.label_fonts[k], executable_path, files, metrics, sheet, 3, 32,
                                                 1, kPath, "Name label font invalid."))
            return s;
        // The label textures are numbered as variant times 224 plus glyph, so both fonts must have
        // exactly this stride.
        if (next.label_fonts[k].glyph_count != 224)
            return "Name label font invalid.";
    }
    if (const char *s = taxi_screen_background_read(executable_path, files, "name-entry/background.rgba", kPath,
                                                    "Name ring background invalid.",
                                                    "Name ring background invalid.", &next.background))
        return s;
    if (const char *s = taxi_screen_sprites_read(executable_path, files, "name-entry/", kPath, &next.panels))
        return s;
    if (const char *s = taxi_screen_labels_read(executable_path, files, "name-entry/text.qrt", TAXI_NAME_LABEL_COUNT,
                                                TAXI_NAME_LABEL_LIMIT, &taxi_name_label_sentences, kPath,
                                                &next.labels))
        return s;
    // One label for each place the draw can ask for: it adds a rank of 0..99 to TAXI_LABEL_PLACE.
    // A gap is refused here, before any rank needs it.
    for (uint32_t k = TAXI_LABEL_PLACE; k <= 436; ++k)
        if (!next.labels.present[k])
            return "Missing name-entry ordinal/prompt.";
    if (!taxi_screen_labels_have_drivers(&next.labels))
        return "Missing name-entry driver.";
    *out = std::move(next);
    return nullptr;
}
