/*
 * Renders 64 turned views of one rounded shadow shape after a header and the scene palette. Pixels
 * are computed directly for each angle, with no source image to rotate.
 */
#include "tools/assetgen/sprite_bank_gen.h"

#include <cmath>
#include <numbers>

#include "tools/assetgen/palette_gen.h"

std::vector<uint8_t> sprite_bank_gen_bytes()
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVX1");
    assetgen_put_u16(&out, 64);
    assetgen_put_u16(&out, 32);
    assetgen_put_u32(&out, 64);
    for (uint16_t c : palette_gen_scene())
        assetgen_put_u16(&out, c);
    for (int image = 0; image < 64; ++image) {
        // A rounded car footprint seen from above and foreshortened to half
        // its depth, turned by image / 64 of a turn.
        const double a = 2 * std::numbers::pi * image / 64;
        const double c = std::cos(a), s = std::sin(a);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                // The vertical divisor is half the horizontal one, which undoes the
                // foreshortening, so the turn happens in the ground plane.
                const double px = (x + 0.5 - 32) / 30.0, py = (y + 0.5 - 16) / 15.0;
                const double lx = px * c + py * s, ly = -px * s + py * c;
                // Fourth powers give a rectangle with rounded corners. Below 0.6 is the core, up
                // to 1 the rim.
                const double d = std::pow(std::fabs(lx) / 0.55, 4) + std::pow(std::fabs(ly) / 0.95, 4);
                assetgen_put_u8(&out, d < 0.6 ? 2 : d < 1.0 ? 4 : 0);
            }
        }
    }
    return out;
}

int sprite_bank_gen_write(assetgen_output *out)
{
    return assetgen_write_file(out, "taxi-software/taxi-software.qvx", sprite_bank_gen_bytes());
}
