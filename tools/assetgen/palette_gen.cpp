/*
 * Computes one 256-colour palette from brightness fractions, packs it to 16-bit values and
 * serialises it once. The same bytes are then written for each scene under two names, so a colour
 * change reaches all scenes alike.
 */
#include "tools/assetgen/palette_gen.h"

#include <cmath>
#include <string>

#include "tools/assetgen/world_gen.h"

namespace {

// Red takes the low five bits, green the next five and blue bits 10 to 14; bit 15 stays clear.
uint16_t rgb555(double r, double g, double b)
{
    auto level = [](double c) {
        // The clamp keeps a fraction outside 0..1 from spilling into the neighbouring channel's
        // bits.
        const long v = std::lround(c * 31.0);
        return static_cast<uint16_t>(v < 0 ? 0 : v > 31 ? 31 : v);
    };
    return static_cast<uint16_t>(level(r) | (level(g) << 5) | (level(b) << 10));
}

} // namespace

std::array<uint16_t, 256> palette_gen_scene()
{
    // Hues of ramps 1..15 (red, green, blue at full brightness).
    static const double kHues[15][3] = {
        {0.55, 0.55, 0.60}, // 16: asphalt grey
        {0.85, 0.80, 0.70}, // 32: pavement sand
        {0.60, 0.45, 0.35}, // 48: brick
        {0.80, 0.70, 0.55}, // 64: wall stone
        {0.70, 0.25, 0.20}, // 80: roof tiles
        {0.95, 0.75, 0.20}, // 96: ramp yellow
        {0.95, 0.95, 0.80}, // 112: lamp light
        {0.30, 0.65, 0.30}, // 128: grass
        {0.25, 0.45, 0.85}, // 144: water
        {0.90, 0.35, 0.60}, // 160: signs
        {0.40, 0.80, 0.85}, // 176: glass
        {0.65, 0.50, 0.85}, // 192: violet
        {0.95, 0.55, 0.15}, // 208: orange
        {0.45, 0.65, 1.00}, // 224: sky
        {0.75, 0.80, 0.85}, // 240: horizon haze
    };
    // Zero-filled, and both loops start at 1, so entry 0 stays black.
    std::array<uint16_t, 256> p{};
    for (int i = 1; i < 16; ++i)
        p[i] = rgb555(i / 15.0, i / 15.0, i / 15.0);
    for (int g = 1; g < 16; ++g) {
        for (int k = 0; k < 16; ++k) {
            // Runs from a quarter to full brightness, so no ramp starts at black. Grass green at
            // entry 128 is 0.65 * 0.25 * 31 = 5.04, stored as 5.
            const double f = 0.25 + 0.75 * k / 15.0;
            const double *h = kHues[g - 1];
            p[16 * g + k] = rgb555(h[0] * f, h[1] * f, h[2] * f);
        }
    }
    return p;
}

std::vector<uint8_t> palette_gen_bytes(const std::array<uint16_t, 256> &palette)
{
    std::vector<uint8_t> out;
    for (uint16_t c : palette)
        assetgen_put_u16(&out, c);
    return out;
}

int palette_gen_write(assetgen_output *out)
{
    const std::vector<uint8_t> bytes = palette_gen_bytes(palette_gen_scene());
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string name = world_gen_scene_names[scene];
        const std::string loading = "loading/city-" + std::to_string(scene) + "-palette.rgb555";
        // The first failed write ends the run, leaving later scenes unwritten.
        if (assetgen_write_file(out, (name + "-palette.rgb555").c_str(), bytes) != 0 ||
            assetgen_write_file(out, loading.c_str(), bytes) != 0)
            return -1;
    }
    return 0;
}
