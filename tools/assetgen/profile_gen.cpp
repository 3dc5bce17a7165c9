/*
 * Paints the profile screen's pictures and packs its fonts and texts in memory, handing each
 * finished file to assetgen_write_file. The background is built back to front, with the gradient
 * first and the bars and boxes over it. That one picture is both written out and used as the
 * source of the fade phases, so the two files agree. Labels and prompts share one record writer
 * and differ in their tag and entries. The write step stops at the first failure, after earlier
 * files have already been handed over.
 */
#include "tools/assetgen/profile_gen.h"

#include "tools/assetgen/glyph_gen.h"

namespace {

void fill(std::vector<uint8_t> *rgba, uint32_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r,
          uint8_t g, uint8_t b)
{
    const uint8_t value[4] = {r, g, b, 255};
    // The height is worked out from the buffer size: 153,600 bytes / 4 / 240 gives 160 rows. The
    // width must therefore not be zero.
    glyph_gen_fill({rgba->data(), width, static_cast<uint32_t>(rgba->size() / 4 / width), 4}, x0, y0, x1, y1,
                   value);
}

// A framed box: a light border one pixel wide around a darker inside.
void frame_box(std::vector<uint8_t> *rgba, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    fill(rgba, PROFILE_GEN_WIDTH, x0, y0, x1, y1, 168, 200, 248);
    fill(rgba, PROFILE_GEN_WIDTH, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 16, 32, 88);
}

// A 16x16 round button with its letter.
void button_icon(uint8_t *rgba, char letter, uint8_t r, uint8_t g, uint8_t b)
{
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Doubled coordinates put the centre between pixels 7 and 8 without fractions. At x 0,
            // y 7 the sum is 225 + 1, just over 225, so column 0 stays untouched and the disc
            // spans columns 1 to 14.
            const int32_t dx = 2 * x - 15, dy = 2 * y - 15;
            if (dx * dx + dy * dy > 15 * 15)
                continue;
            uint8_t *p = rgba + 4 * (y * 16 + x);
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    const uint8_t white[4] = {248, 248, 248, 255};
    const char text[2] = {letter, 0};
    glyph_gen_text({rgba, 16, 16, 4}, 6, 4, text, 1, white, nullptr);
}

} // namespace

font_gen_font profile_gen_font(uint32_t k)
{
    return k == 0 ? font_gen_text(224, 4, 2, true, 1) : font_gen_text(224, 3, 1, true, 0);
}

std::vector<uint8_t> profile_gen_background()
{
    std::vector<uint8_t> rgba(size_t{PROFILE_GEN_WIDTH} * PROFILE_GEN_HEIGHT * 4);
    // The casts lose nothing: the last row, 159, gives 63, 109 and 199, all within a byte.
    for (uint32_t y = 0; y < PROFILE_GEN_HEIGHT; ++y)
        fill(&rgba, PROFILE_GEN_WIDTH, 0, static_cast<int32_t>(y), PROFILE_GEN_WIDTH, static_cast<int32_t>(y) + 1,
             static_cast<uint8_t>(24 + y / 4), static_cast<uint8_t>(56 + y / 3), static_cast<uint8_t>(120 + y / 2));
    fill(&rgba, PROFILE_GEN_WIDTH, 0, 0, 240, 24, 8, 24, 72);     // title bar
    fill(&rgba, PROFILE_GEN_WIDTH, 0, 24, 240, 26, 248, 200, 64); // its underline
    frame_box(&rgba, 40, 40, 200, 86);                            // option rows
    frame_box(&rgba, 90, 121, 148, 143);                          // initials
    fill(&rgba, PROFILE_GEN_WIDTH, 0, 143, 240, 160, 8, 24, 72);  // prompt bar
    return rgba;
}

std::vector<uint8_t> profile_gen_phases(const std::vector<uint8_t> &background)
{
    std::vector<uint8_t> out;
    out.reserve(background.size() * PROFILE_GEN_PHASES);
    // Alpha is copied unscaled, so phase 0 is opaque black and not transparent. Multiplying before
    // dividing keeps the fraction: 200 in phase 15 gives 3,000 / 31 = 96, whereas 15 / 31 alone
    // would be 0. The divisor has to stay one less than PROFILE_GEN_PHASES for the last phase to
    // equal the picture.
    for (uint32_t k = 0; k < PROFILE_GEN_PHASES; ++k)
        for (size_t i = 0; i < background.size(); ++i)
            out.push_back(i % 4 == 3 ? background[i] : static_cast<uint8_t>(background[i] * k / 31));
    return out;
}

std::vector<uint8_t> profile_gen_records(const char tag[4], const std::vector<profile_gen_record> &records)
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, tag);
    for (const profile_gen_record &r : records) {
        assetgen_put_u16(&out, r.ordinal);
        // The text follows without a terminator, so this length is what locates the next record;
        // it has to fit 16 bits. No record count is written either.
        assetgen_put_u16(&out, static_cast<uint16_t>(r.text.size()));
        assetgen_put_bytes(&out, r.text.data(), r.text.size());
    }
    return out;
}

std::vector<uint8_t> profile_gen_labels()
{
    return profile_gen_records(
        "QPR1", {{440, "SELECT PROFILE"}, {441, "PROFILE"}, {442, "NEW PROFILE"}, {443, "DO NOT SAVE"}});
}

std::vector<uint8_t> profile_gen_prompts() { return profile_gen_records("QPP1", {{0, "CONFIRM"}, {8, "BACK"}}); }

std::vector<uint8_t> profile_gen_icons()
{
    // The two icons fill the first 2,048 bytes, and the other 2,560 stay zero.
    std::vector<uint8_t> out(4608, 0);
    button_icon(out.data(), 'A', 40, 168, 72);
    button_icon(out.data() + 1024, 'B', 200, 48, 48);
    return out;
}

int profile_gen_write(assetgen_output *out)
{
    for (uint32_t k = 0; k < 2; ++k) {
        const font_gen_font font = profile_gen_font(k);
        const std::string base = "profile/font" + std::to_string(k);
        if (assetgen_write_file(out, (base + "-metrics.qvf").c_str(), font_gen_metrics_bytes(font)) != 0 ||
            assetgen_write_file(out, (base + ".rgba").c_str(), font.sheet) != 0)
            return -1;
    }
    const std::vector<uint8_t> background = profile_gen_background();
    if (assetgen_write_file(out, "profile/background-prompts.rgba", background) != 0 ||
        assetgen_write_file(out, "profile/background-fade.rgba", profile_gen_phases(background)) != 0 ||
        assetgen_write_file(out, "profile/text.qpr", profile_gen_labels()) != 0 ||
        assetgen_write_file(out, "profile/prompts.qpr", profile_gen_prompts()) != 0)
        return -1;
    return assetgen_write_file(out, "profile/prompts.rgba", profile_gen_icons());
}
