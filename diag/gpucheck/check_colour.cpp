/*
 * Holds the colour arithmetic and pixel comparisons that the GPU checks judge their read-backs
 * with. Palette colours are capped in 5 bits, expanded to 8 and compared channel by channel, with
 * the read-back flipped because its rows start at the bottom. Comparisons stop at the first pixel
 * out of tolerance. The polygon test picks pixels far enough from every edge, and the stress table
 * is generated by formula.
 */
#include "diag/gpucheck/check_colour.h"

#include <cstdio>

#include "display/palette/palette.h"

// The factor over 2^18 is slightly more than 255 / 31, so 31 reaches exactly 255 and does not fall
// to 254. The largest product, 66852585, fits in 32 bits.
uint8_t taxi_check_floor_expand(uint32_t c)
{
    // floor(c x 255 / 31) for c in 0..31.
    return static_cast<uint8_t>(((c & 31u) * 2156535u) >> 18);
}

uint8_t taxi_check_rounded_expand(uint32_t c)
{
    // Adding 15, half the divisor rounded down, rounds to nearest: 3 gives 780 / 31 = 25, where
    // the other two rules give 24.
    return static_cast<uint8_t>(((c & 31u) * 255u + 15u) / 31u);
}

uint8_t taxi_check_replicated_expand(uint32_t c)
{
    c &= 31u;
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}

uint8_t taxi_check_reduce(uint32_t v)
{
    // Rounding to nearest recovers the 5-bit level from any of the three expansions: 32 and 33
    // both reduce to 4.
    return static_cast<uint8_t>(((v & 255u) * 31u + 127u) / 255u);
}

void taxi_check_capped_rgb(uint16_t colour, int16_t cap, uint8_t rgb[3])
{
    const uint16_t c = taxi_palette_fade_cap_rgb555(colour, cap);
    rgb[0] = taxi_check_floor_expand(c & 31u);
    rgb[1] = taxi_check_floor_expand((c >> 5) & 31u);
    rgb[2] = taxi_check_floor_expand((c >> 10) & 31u);
}

int taxi_check_channel_off(const uint8_t *got, const uint8_t *want, uint32_t tolerance)
{
    for (int ch = 0; ch < 3; ++ch) {
        const int d = got[ch] > want[ch] ? got[ch] - want[ch] : want[ch] - got[ch];
        if (static_cast<uint32_t>(d) > tolerance)
            return ch;
    }
    return -1;
}

int taxi_check_compare_rgb(const uint8_t *gpu, const uint8_t *want, uint32_t width, uint32_t height,
                           uint32_t tolerance, taxi_check_mismatch *out)
{
    if (!gpu || !want || !out)
        return 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *g = gpu + (size_t{height - 1 - y} * width + x) * 4;
            const uint8_t *w = want + (size_t{y} * width + x) * 4;
            const int ch = taxi_check_channel_off(g, w, tolerance);
            if (ch >= 0) {
                *out = {x, y, static_cast<uint32_t>(ch), g[ch], w[ch]};
                return 1;
            }
        }
    return 0;
}

const char *rank_check_pixels(const uint8_t *gpu, const uint8_t *expected, uint32_t width, uint32_t height)
{
    taxi_check_mismatch m{};
    if (!taxi_check_compare_rgb(gpu, expected, width, height, 1, &m))
        return nullptr;
    // With a null image the comparison stored no place, so there is no detail to print.
    if (gpu && expected)
        std::fprintf(stderr, "Rank GPU mismatch %ux%u at%u,%u channel%u got%u expected%u\n", width, height, m.x, m.y,
                     m.channel, m.got, m.want);
    return "Rank GPU original-art pixel comparison failed.";
}

int taxi_check_interior(const int32_t *xs, const int32_t *ys, uint32_t count, int32_t x, int32_t y)
{
    if (!xs || !ys || count < 3 || x < 1 || x > 238 || y < 1 || y > 158)
        return 0;
    const double px = x + 0.5, py = y + 0.5;
    int sign = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = i + 1 == count ? 0 : i + 1;
        const double dx = static_cast<double>(xs[n]) - xs[i], dy = static_cast<double>(ys[n]) - ys[i];
        if (dx == 0 && dy == 0)
            return 0;
        const double c = dx * (py - ys[i]) - dy * (px - xs[i]);
        // c is the distance to the edge's line times the edge length, so squaring both sides
        // avoids a root. For an edge of length 10, a distance of 1.5 gives 225 < 400 and is
        // rejected. Past this test c is not 0, so its sign is meaningful.
        if (c * c < 4 * (dx * dx + dy * dy))
            return 0;
        const int s = c > 0 ? 1 : -1;
        // Either winding is accepted, but the pixel must lie on the same side of every edge.
        if (sign != 0 && s != sign)
            return 0;
        sign = s;
    }
    return 1;
}

void taxi_check_stress_shade_table(uint8_t out[TAXI_SHADE_TABLE_SIZE])
{
    // Entry 256, the first of bank 1, becomes (256 + 19) & 255 = 19.
    for (uint32_t i = 0; i < TAXI_SHADE_TABLE_SIZE; ++i)
        out[i] = static_cast<uint8_t>((i + 19u * (i / 256u)) & 255u);
}

const uint8_t *taxi_check_stress_table()
{
    static const struct table {
        uint8_t entries[TAXI_SHADE_TABLE_SIZE];
        table() { taxi_check_stress_shade_table(entries); }
    } built;
    return built.entries;
}
