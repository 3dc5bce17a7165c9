/*
 * Reads the sprites, labels, background and fonts of the results screen and checks them before
 * use. Each reader fetches a file with a size limit and turns a failure into a sentence, and the
 * sprite and label decoders then check the bytes. Decoders and taxi_results_sources_read build a
 * local copy and hand it over only when everything has passed, so a failure leaves their output as
 * it was. Null means success, and the caller supplies several of the sentences.
 */
#include "frontend/screens/results_screen.h"

#include <cstdio>
#include <cstring>

#include "common/le.h"
#include "frontend/text/results_fonts.h"

// A cut record head and a cut record text share one sentence here; the struct keeps them apart so
// that another caller can word them differently.
const taxi_screen_label_sentences taxi_results_label_sentences = {
    "Results text header invalid.", "Results text truncated.",  "Results text record invalid.",
    "Results text truncated.",      "Results text byte invalid.", "Results text length invalid.",
};

// The metrics are an 8-byte head, the magic and the sprite count, then fixed-size records. The
// pixels have no head of their own: each sprite's RGBA bytes follow the previous one's, so their
// places come only from the sizes in the metrics.
const char *taxi_screen_sprites_decode(const uint8_t *metrics, size_t metrics_size, const uint8_t *pixels,
                                       size_t pixels_size, taxi_screen_sprites *out)
{
    if (!metrics || !out || metrics_size != TAXI_SCREEN_SPRITE_FILE || std::memcmp(metrics, "QRS1", 4) != 0 ||
        taxi_le_u32(metrics + 4) != TAXI_SCREEN_SPRITES)
        return "Results sprite metrics invalid.";
    taxi_screen_sprites next{};
    size_t at = 0;
    for (uint32_t i = 0; i < TAXI_SCREEN_SPRITES; ++i) {
        const uint8_t *r = metrics + 8 + i * TAXI_SCREEN_SPRITE_RECORD;
        taxi_screen_sprite &m = next.metrics[i];
        m.width_tiles = taxi_le_u16(r);
        m.height_tiles = taxi_le_u16(r + 2);
        m.x_bearing = taxi_le_i16(r + 4);
        m.y_bearing = taxi_le_i16(r + 6);
        std::memcpy(m.rest, r + 8, sizeof m.rest);
        if (m.width_tiles < 1 || m.width_tiles > 8 || m.height_tiles < 1 || m.height_tiles > 4)
            return "Results sprite dimensions invalid.";
        // A tile is 8x8 pixels of 4 bytes, so 2x1 tiles take 512 bytes. The check below keeps `at`
        // within pixels_size, so the subtraction cannot wrap.
        const size_t bytes = size_t{m.width_tiles} * 8 * m.height_tiles * 8 * 4;
        if (!pixels || pixels_size - at < bytes)
            return "Results sprite pixels invalid.";
        next.pixels[i].assign(pixels + at, pixels + at + bytes);
        at += bytes;
    }
    if (at != pixels_size)
        return "Results sprite length invalid.";
    *out = std::move(next);
    return nullptr;
}

// After the 8-byte head each record is a 16-bit ordinal, a 16-bit length and the text without a
// terminator. A first record of 5 letters has its text at 12 and the next record at 17.
const char *taxi_screen_labels_decode(const uint8_t *bytes, size_t size, uint32_t count, uint32_t ordinal_limit,
                                      const taxi_screen_label_sentences *sentences, taxi_screen_labels *out)
{
    if (!sentences)
        return "Results text header invalid.";
    if (!bytes || !out || size < 8 || std::memcmp(bytes, "QRT1", 4) != 0 || taxi_le_u32(bytes + 4) != count ||
        ordinal_limit > TAXI_SCREEN_LABELS)
        return sentences->header;
    taxi_screen_labels next{};
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4)
            return sentences->truncated;
        const uint32_t ordinal = taxi_le_u16(bytes + at);
        const uint32_t length = taxi_le_u16(bytes + at + 2);
        at += 4;
        // Refuses repeated ordinals and empty texts. A length below TAXI_SCREEN_LABEL_BYTES leaves
        // at least one zero from the cleared `next` as the terminator.
        if (ordinal >= ordinal_limit || next.present[ordinal] || length < 1 || length >= TAXI_SCREEN_LABEL_BYTES)
            return sentences->record;
        if (size - at < length)
            return sentences->record_truncated;
        // Control bytes are refused, zero among them, which would end the text early; bytes from
        // 0x80 up pass.
        for (uint32_t k = 0; k < length; ++k)
            if (bytes[at + k] < 0x20)
                return sentences->byte;
        std::memcpy(next.text[ordinal], bytes + at, length);
        next.present[ordinal] = 1;
        at += length;
    }
    if (at != size)
        return sentences->length;
    *out = next;
    return nullptr;
}

// Ends in null, so it can be walked without a count. Apart from name-characters.qvn, the results
// names are also spelled out in taxi_results_sources_read and must change together with it.
const char *const taxi_end_run_files[] = {
    "results/font0-metrics.qvf",    "results/font0.rgba",           "results/font1-metrics.qvf",
    "results/font1.rgba",           "results/font2-metrics.qvf",    "results/font2.rgba",
    "results/background.rgba",      "results/sprites.qrs",          "results/sprites.rgba",
    "results/text.qrt",             "results/name-characters.qvn",  "name-entry/layout.qnl",
    "name-entry/font0-metrics.qvf", "name-entry/font0.rgba",        "name-entry/font1-metrics.qvf",
    "name-entry/font1.rgba",        "name-entry/font2-metrics.qvf", "name-entry/font2.rgba",
    "name-entry/background.rgba",   "name-entry/sprites.qrs",       "name-entry/sprites.rgba",
    "name-entry/text.qrt",          nullptr,
};

const char *taxi_screen_labels_read(const char *executable_path, const taxi_drive_art_files *files,
                                    const char *relative, uint32_t count, uint32_t ordinal_limit,
                                    const taxi_screen_label_sentences *sentences, const char *path_sentence,
                                    taxi_screen_labels *out)
{
    if (!sentences)
        return path_sentence;
    std::vector<uint8_t> bytes;
    // The longest file of `count` records, and one byte more.
    const size_t limit = 8 + size_t{count} * (4 + 31) + 1;
    const int got = taxi_layer_file_fetch(executable_path, files, relative, limit, &bytes);
    if (got < 0)
        return path_sentence;
    if (got > 0)
        return sentences->header;
    return taxi_screen_labels_decode(bytes.data(), bytes.size(), count, ordinal_limit, sentences, out);
}

// An ordinal that was absent from a decoded file also gives an empty text; only `present` tells
// the two apart.
const char *taxi_screen_label(const taxi_screen_labels *labels, uint32_t ordinal)
{
    if (!labels || ordinal >= TAXI_SCREEN_LABELS)
        return "";
    return labels->text[ordinal];
}

const char *taxi_screen_sprites_read(const char *executable_path, const taxi_drive_art_files *files,
                                     const char *folder, const char *path_sentence, taxi_screen_sprites *out)
{
    char metrics_name[64], pixels_name[64];
    // The folder must end in its slash. snprintf returns the full length wanted, so 64 or more
    // means a cut name: 51 characters plus "sprites.rgba" just fit.
    if (!folder || std::snprintf(metrics_name, sizeof metrics_name, "%ssprites.qrs", folder) >= 64 ||
        std::snprintf(pixels_name, sizeof pixels_name, "%ssprites.rgba", folder) >= 64)
        return path_sentence;
    std::vector<uint8_t> metrics, pixels;
    int got = taxi_layer_file_fetch(executable_path, files, metrics_name, TAXI_SCREEN_SPRITE_FILE + 1, &metrics);
    if (got < 0)
        return path_sentence;
    if (got > 0)
        return "Results sprite metrics invalid.";
    // The largest sprite file: fourteen of 64x32 pixels, and one byte more.
    got = taxi_layer_file_fetch(executable_path, files, pixels_name, size_t{TAXI_SCREEN_SPRITES} * 64 * 32 * 4 + 1,
                                &pixels);
    if (got < 0)
        return path_sentence;
    if (got > 0)
        return "Results sprites missing.";
    return taxi_screen_sprites_decode(metrics.data(), metrics.size(), pixels.data(), pixels.size(), out);
}

// Fetches straight into `out`, so after a failure its contents are not to be used. `out` must not
// be null.
const char *taxi_screen_background_read(const char *executable_path, const taxi_drive_art_files *files,
                                        const char *relative, const char *path_sentence, const char *missing,
                                        const char *length, std::vector<uint8_t> *out)
{
    const int got = taxi_layer_file_fetch(executable_path, files, relative, TAXI_SCREEN_BACKGROUND_BYTES + 1, out);
    if (got < 0)
        return path_sentence;
    if (got > 0)
        return missing;
    return out->size() != TAXI_SCREEN_BACKGROUND_BYTES ? length : nullptr;
}

namespace {

constexpr const char *kPath = "Results asset path failed.";

// Both ends are included, so `last` must itself be a valid ordinal.
bool has_all(const taxi_screen_labels &labels, uint32_t first, uint32_t last)
{
    for (uint32_t k = first; k <= last; ++k)
        if (!labels.present[k])
            return false;
    return true;
}

} // namespace

// The four driver labels lie six ordinals apart, at offsets 0, 6, 12 and 18.
bool taxi_screen_labels_have_drivers(const taxi_screen_labels *labels)
{
    for (uint32_t d = 0; d < 4; ++d)
        if (!labels->present[TAXI_LABEL_DRIVER + 6 * d])
            return false;
    return true;
}

const char *taxi_results_sources_read(const char *executable_path, const taxi_drive_art_files *files,
                                      taxi_results_sources *out)
{
    if (!out)
        return kPath;
    taxi_results_sources next{};
    static const uint32_t variants[3] = {3, 3, 1};
    for (uint32_t k = 0; k < 3; ++k) {
        char metrics[40], sheet[40];
        std::snprintf(metrics, sizeof metrics, "results/font%u-metrics.qvf", k);
        std::snprintf(sheet, sizeof sheet, "results/font%u.rgba", k);
        if (const char *s = taxi_layer_font_read(&next.fonts[k], executable_path, files, metrics, sheet, variants[k],
                                                 32, k == 1, kPath, "Results font loading failed."))
            return s;
        // Fonts 0 and 1 need at least 224 glyphs and font 2 its own minimum; a smaller font fails
        // here, with the same sentence as a failed read.
        const uint32_t least = k < 2 ? 224u : uint32_t{TAXI_RESULTS_FONT2_GLYPHS};
        if (next.fonts[k].glyph_count < least)
            return "Results font loading failed.";
    }
    if (const char *s = taxi_screen_background_read(executable_path, files, "results/background.rgba", kPath,
                                                    "Results background loading failed.",
                                                    "Results background length invalid.", &next.background))
        return s;
    if (const char *s = taxi_screen_sprites_read(executable_path, files, "results/", kPath, &next.sprites))
        return s;
    if (const char *s = taxi_screen_labels_read(executable_path, files, "results/text.qrt", TAXI_RESULTS_LABEL_COUNT,
                                                TAXI_SCREEN_LABELS, &taxi_results_label_sentences, kPath,
                                                &next.labels))
        return s;
    if (!has_all(next.labels, TAXI_LABEL_RESULTS_TITLE, 436))
        return "Missing results ordinal or label.";
    if (!taxi_screen_labels_have_drivers(&next.labels) || !next.labels.present[TAXI_LABEL_CUSTOMER])
        return "Missing results driver or singular label.";
    *out = std::move(next);
    return nullptr;
}

// Skips leading zero bytes: with three of them before the text, the result is shown + 3. It stops
// at index 31 at the latest, so `shown` must be a 32-byte buffer; a shorter empty string would be
// read past its end.
const char *taxi_results_shown_cash(const char *shown)
{
    if (!shown)
        return "";
    size_t i = 0;
    while (i + 1 < 32 && shown[i] == '\0')
        ++i;
    return shown + i;
}
