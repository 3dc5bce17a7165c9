/*
 * Loads the two glyph fonts and the two tagged text files of the profile screen, and numbers their
 * glyph textures. For texts, control runs from the loader through read_texts, which turns a path
 * into bytes, to the decoder, which checks them against an expected list of ordinals. Both loaders
 * are all or nothing: a failed font load frees the whole set, and a refused text leaves the
 * caller's struct as it was.
 */
#include "frontend/text/profile_fonts.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"

// Order matters: the decoder compares record k with entry k and stores it in slot k, so ordinal
// 441 always ends up in labels[1].
const uint16_t profile_label_ordinals[TAXI_PROFILE_LABELS] = {440, 441, 442, 443};
const uint16_t profile_prompt_ordinals[TAXI_PROFILE_PROMPTS] = {0, 8};

int taxi_profile_fonts_load(taxi_font_asset fonts[TAXI_PROFILE_FONTS], const char *root)
{
    if (!fonts || !root)
        return -1;
    static const uint32_t variants[TAXI_PROFILE_FONTS] = {TAXI_PROFILE_FONT0_VARIANTS, TAXI_PROFILE_FONT1_VARIANTS};
    for (uint32_t k = 0; k < TAXI_PROFILE_FONTS; ++k) {
        char base[32];
        std::snprintf(base, sizeof base, "profile/font%u", k);
        // The exact glyph count is required because taxi_profile_font_slot spaces the variants 224
        // ids apart.
        if (taxi_font_asset_load_named(&fonts[k], root, base, variants[k], 32, 1) != 0 ||
            fonts[k].glyph_count != TAXI_PROFILE_FONT_GLYPHS) {
            // Frees the fonts not reached yet as well, which is why the caller must pass in empty
            // ones.
            for (uint32_t j = 0; j < TAXI_PROFILE_FONTS; ++j)
                taxi_font_asset_free(&fonts[j]);
            return -1;
        }
    }
    return 0;
}

int32_t taxi_profile_font_slot(uint32_t font, uint32_t variant, uint32_t glyph)
{
    // The variant limit depends on the font: 0..3 for font 0, 0..2 for font 1.
    if (font >= TAXI_PROFILE_FONTS || variant >= (font ? uint32_t{TAXI_PROFILE_FONT1_VARIANTS} : uint32_t{TAXI_PROFILE_FONT0_VARIANTS}) || glyph >= TAXI_PROFILE_FONT_GLYPHS)
        return -1;
    // Font 1, variant 2, glyph 5 gives 896 + 2 x 224 + 5 = 1349; the highest slot is 1567.
    return static_cast<int32_t>((font ? uint32_t{TAXI_PROFILE_FONT1_FIRST_ID} : 0u) + variant * TAXI_PROFILE_FONT_GLYPHS + glyph);
}

taxi_profile_text_status taxi_profile_texts_decode(const uint8_t *bytes, size_t size, const char tag[4],
                                                   const uint16_t *ordinals, uint32_t count,
                                                   char (*out)[TAXI_PROFILE_TEXT_SLOT])
{
    if (!bytes || !tag || size < 4 || std::memcmp(bytes, tag, 4) != 0)
        return TAXI_PROFILE_TEXT_HEADER;
    if (!ordinals || !out)
        return TAXI_PROFILE_TEXT_RECORD;
    // Decoding goes to a zeroed copy, so a refusal midway leaves `out` alone and each text gets
    // its terminator from the fill.
    std::vector<char> slots(size_t{count} * TAXI_PROFILE_TEXT_SLOT, 0);
    size_t at = 4;
    for (uint32_t k = 0; k < count; ++k) {
        // `at` never passes `size`, so the subtraction cannot wrap.
        if (size - at < 4)
            return TAXI_PROFILE_TEXT_TRUNCATED;
        // Bytes B8 01 03 00 read as ordinal 440 and length 3.
        const uint16_t ordinal = taxi_le_u16(bytes + at), length = taxi_le_u16(bytes + at + 2);
        if (ordinal != ordinals[k])
            return TAXI_PROFILE_TEXT_RECORD;
        // Checked before the remaining size, so a length of 40 in a short file is a length
        // refusal, not a truncation.
        if (length < 1 || length >= TAXI_PROFILE_TEXT_SLOT)
            return TAXI_PROFILE_TEXT_LENGTH;
        at += 4;
        if (size - at < length)
            return TAXI_PROFILE_TEXT_TRUNCATED;
        for (uint32_t i = 0; i < length; ++i) {
            // The comparison is unsigned, so bytes from 0x80 up pass; refusing zero keeps a text
            // from ending before its stated length.
            if (bytes[at + i] < 0x20)
                return TAXI_PROFILE_TEXT_BYTE;
            slots[size_t{k} * TAXI_PROFILE_TEXT_SLOT + i] = static_cast<char>(bytes[at + i]);
        }
        at += length;
    }
    if (at != size)
        return TAXI_PROFILE_TEXT_LENGTH;
    std::memcpy(out, slots.data(), slots.size());
    return TAXI_PROFILE_TEXT_OK;
}

namespace {

// Far more than four records of 31 bytes: a file up to this size has its
// extra bytes refused as bytes after the last record.
constexpr size_t kTextLimit = 65536;

taxi_profile_text_status read_texts(const char *root, const char *relative, const char tag[4],
                                    const uint16_t *ordinals, uint32_t count, char (*out)[TAXI_PROFILE_TEXT_SLOT])
{
    char path[1024];
    std::vector<uint8_t> bytes;
    if (taxi_path_format(path, sizeof path, "%s/%s", root, relative) != 0)
        return TAXI_PROFILE_TEXT_HEADER;
    if (taxi_file_read_all(path, 0, kTextLimit, &bytes) != 0)
        return TAXI_PROFILE_TEXT_HEADER;
    // An empty file arrives here with size 0 and is refused as a header.
    return taxi_profile_texts_decode(bytes.data(), bytes.size(), tag, ordinals, count, out);
}

} // namespace

const char *taxi_profile_texts_load(taxi_profile_texts *texts, const char *root)
{
    // Indexed by status, so the order must follow the enum; entry 0 stands for success.
    static const char *const label_sentences[] = {nullptr,
                                                  "Profile text header invalid.",
                                                  "Profile text truncated.",
                                                  "Profile text record invalid.",
                                                  "Profile text length invalid.",
                                                  "Profile text byte invalid."};
    static const char *const prompt_sentences[] = {nullptr,
                                                   "Profile prompts header invalid.",
                                                   "Profile prompts truncated.",
                                                   "Profile prompt record invalid.",
                                                   "Profile prompts length invalid.",
                                                   "Profile prompt byte invalid."};
    if (!texts || !root)
        return label_sentences[TAXI_PROFILE_TEXT_HEADER];
    // Filled aside, so bad prompts after good labels still leave `texts` unchanged.
    taxi_profile_texts next{};
    if (const taxi_profile_text_status s =
            read_texts(root, "profile/text.qpr", "QPR1", profile_label_ordinals, TAXI_PROFILE_LABELS, next.labels))
        return label_sentences[s];
    if (const taxi_profile_text_status s = read_texts(root, "profile/prompts.qpr", "QPP1", profile_prompt_ordinals,
                                                      TAXI_PROFILE_PROMPTS, next.prompts))
        return prompt_sentences[s];
    *texts = next;
    return nullptr;
}
