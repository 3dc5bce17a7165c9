/*
 * Draws a world's textures procedurally and packs them into one file per scene. The build step
 * first finds how many texture indices the materials use, then picks for each index the material
 * that owns it, whose flags choose the pattern and whose shade bytes colour it. The background
 * goes last, so its index equals the number of world textures. Serialising keeps that order,
 * because a texture is known only by its position.
 */
#include "tools/assetgen/indexed_scene_gen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tools/assetgen/palette_gen.h"

namespace {

enum texture_kind { kGround, kSpecial, kScrolling };

uint8_t log2_of(uint32_t v)
{
    // Rounds up to the next power of two: 64 gives 6, 240 would give 8. Values of 0 and 1 give 0.
    uint8_t l = 0;
    while ((1u << l) < v)
        ++l;
    return l;
}

// A texel colour: a material shade byte, never the transparent 0.
uint8_t shade(const world_gen_material &m, int level)
{
    // Levels 0 to 7 pick the even bytes 0 to 14, the first of each shade pair; a zero byte becomes
    // 1 so that the texel stays opaque.
    const uint8_t c = m.bytes[2 * std::clamp(level, 0, 7)];
    return c ? c : 1;
}

indexed_scene_gen_texture make_texture(texture_kind kind, const world_gen_material &m, int frame)
{
    indexed_scene_gen_texture t{};
    const uint32_t w = kind == kGround ? 64 : 32, h = kind == kScrolling ? 32 : 64;
    t.width = static_cast<uint8_t>(w);
    t.height = static_cast<uint8_t>(h);
    t.log2_width = log2_of(w);
    t.log2_height = log2_of(h);
    t.pixels.assign(size_t{w} * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t c = 0;
            if (kind == kGround) {
                // Paving slabs with joints and a little grain; each animation
                // frame moves the grain along.
                const uint32_t gx = (x + 8 * static_cast<uint32_t>(frame)) & 63;
                // The joints use x rather than the shifted gx, so they stay still while the grain
                // moves 8 texels a frame; after 8 frames the shift is back at 0.
                const bool joint = x % 32 == 0 || y % 32 == 0;
                const uint32_t grain = (gx * 7 + y * 13 + (gx * y) % 5) % 11;
                c = joint ? shade(m, 1) : grain == 0 ? shade(m, 5) : grain == 1 ? shade(m, 2) : shade(m, 3);
            } else if (kind == kScrolling) {
                // The stripes repeat every 16 texels along x and y, which divides 32, so the
                // texture tiles without a seam.
                c = ((x + y) / 8) % 2 ? shade(m, 2) : shade(m, 6);
            } else {
                // A lamp: a pole with a head, transparent around it.
                const bool pole = x >= 14 && x < 18 && y >= 10;
                const bool head = y < 12 && x >= 6 && x < 26;
                // The head is tested first because it overlaps the pole in rows 10 and 11.
                c = head ? shade(m, 7) : pole ? shade(m, 2) : 0;
            }
            t.pixels[size_t{y} * w + x] = c;
        }
    }
    return t;
}

// The sky and the horizon behind the world: image row 64 is at the top of the
// frame when the view is level, the horizon band near row 144.
indexed_scene_gen_texture make_background()
{
    indexed_scene_gen_texture t{};
    const uint32_t w = INDEXED_SCENE_GEN_BACKGROUND_WIDTH, h = INDEXED_SCENE_GEN_BACKGROUND_HEIGHT;
    t.width = static_cast<uint8_t>(w);
    t.height = static_cast<uint8_t>(h);
    // Neither 240 nor 160 is a power of two; 8 is the exponent rounded up, to 256.
    t.log2_width = 8;
    t.log2_height = 8;
    t.pixels.assign(size_t{w} * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Hills repeat four times a turn, so the band wraps seamlessly.
            const double a = 2 * std::numbers::pi * x / w;
            // Whole numbers of waves, 3 and 7, across the width make the ridge meet itself at the
            // edges; it stays between rows 122 and 142.
            const double hill = 132 + 6 * std::sin(3 * a) + 4 * std::sin(7 * a + 1);
            uint8_t c = 0;
            // Above the ridge the sky index climbs one step about every ten rows: row 0 gives
            // offset 0 and row 100 gives 15 - 60 / 10 = 9.
            if (y >= hill)
                c = static_cast<uint8_t>(PALETTE_GEN_HORIZON + 4 + ((x / 4 + y) % 3));
            else
                c = static_cast<uint8_t>(PALETTE_GEN_SKY + 15 - std::min<uint32_t>(15, (h - y) / 10));
            t.pixels[size_t{y} * w + x] = c;
        }
    }
    return t;
}

} // namespace

indexed_scene_gen_scene indexed_scene_gen_build(const world_gen_world &world)
{
    // Every texture index a material names, with the material that names it.
    uint32_t count = 0;
    // Byte 16 is the first texture index, with 255 meaning none, and byte 17 the frame count,
    // where 0 counts as 1. A base of 4 with 3 frames covers 4 to 6 and raises the count to 7.
    for (const world_gen_material &m : world.materials) {
        const uint8_t base = m.bytes[16], frames = m.bytes[17];
        if (base != 255)
            count = std::max<uint32_t>(count, base + std::max<uint32_t>(frames, 1));
    }
    std::vector<bool> of_special(world.materials.size(), false);
    for (const world_gen_special &s : world.specials)
        if (s.material < of_special.size())
            of_special[s.material] = true;
    indexed_scene_gen_scene scene;
    for (uint32_t t = 0; t < count; ++t) {
        size_t owner = 0;
        int frame = 0;
        bool found = false;
        // The first material covering the index wins. An index in a gap between ranges keeps owner
        // 0 and frame 0, so it still gets a texture and later indices do not shift.
        for (size_t i = 0; i < world.materials.size() && !found; ++i) {
            const world_gen_material &m = world.materials[i];
            const uint32_t base = m.bytes[16], frames = std::max<uint32_t>(m.bytes[17], 1);
            if (base != 255 && t >= base && t < base + frames) {
                owner = i;
                frame = static_cast<int>(t - base);
                found = true;
            }
        }
        const world_gen_material &m = world.materials[owner];
        const bool scrolls = m.bytes[24] | m.bytes[25] | m.bytes[26] | m.bytes[27];
        // Use by a special outranks the scroll bytes, so a special's material gets the lamp even
        // if it scrolls.
        const texture_kind kind = of_special[owner] ? kSpecial : scrolls ? kScrolling : kGround;
        scene.textures.push_back(make_texture(kind, m, frame));
    }
    // Taken before the push, while the size is still the index the background will get.
    scene.background = static_cast<uint32_t>(scene.textures.size());
    scene.textures.push_back(make_background());
    return scene;
}

std::vector<uint8_t> indexed_scene_gen_bytes(const indexed_scene_gen_scene &scene)
{
    std::vector<uint8_t> out;
    uint32_t data = 0;
    for (const indexed_scene_gen_texture &t : scene.textures)
        data += static_cast<uint32_t>(t.pixels.size());
    assetgen_put_tag(&out, "QVI1");
    assetgen_put_u32(&out, static_cast<uint32_t>(scene.textures.size()));
    assetgen_put_u32(&out, data);
    // Offsets count from the start of the pixel block, not of the file: a 64x64 texture followed
    // by a 32x64 one gives 0, 4096 and then 6144.
    uint32_t offset = 0;
    for (const indexed_scene_gen_texture &t : scene.textures) {
        assetgen_put_u8(&out, t.width);
        assetgen_put_u8(&out, t.height);
        assetgen_put_u8(&out, t.log2_width);
        assetgen_put_u8(&out, t.log2_height);
        assetgen_put_u32(&out, offset);
        assetgen_put_u32(&out, static_cast<uint32_t>(t.pixels.size()));
        offset += static_cast<uint32_t>(t.pixels.size());
    }
    // Pixels must follow in the order of the records, or the offsets above would point at the
    // wrong texture.
    for (const indexed_scene_gen_texture &t : scene.textures)
        assetgen_put_bytes(&out, t.pixels.data(), t.pixels.size());
    return out;
}

int indexed_scene_gen_write(assetgen_output *out)
{
    // The first failed write ends the run, so later scenes are not attempted.
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::string path = std::string("indexed-scenes/") + world_gen_scene_names[scene] + ".qvi";
        if (assetgen_write_file(out, path.c_str(), indexed_scene_gen_bytes(indexed_scene_gen_build(world_gen_scene(scene)))) != 0)
            return -1;
    }
    return 0;
}
