/*
 * Serialises a world and its indexed scene into one mesh file per scene. The header comes first,
 * then vertices, polygons, materials and textures, in the order of the counts' use by a sequential
 * reader, since no offsets are stored. Palette indices become RGBA on the way out through one
 * shared scene palette.
 */
#include "tools/assetgen/scene_mesh_gen.h"

#include <cstring>
#include <string>

#include "tools/assetgen/palette_gen.h"

namespace {

// Copies the float's bit pattern into an integer, because reading it through a cast pointer would
// break the aliasing rules.
void put_f32(std::vector<uint8_t> *out, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    assetgen_put_u32(out, bits);
}

void put_rgba(std::vector<uint8_t> *out, const std::array<uint8_t, 4> &c) { assetgen_put_bytes(out, c.data(), 4); }

} // namespace

std::array<uint8_t, 4> scene_mesh_gen_rgba(uint16_t colour)
{
    // Multiplying before dividing keeps the full range: 31 gives 255 exactly, and 16 gives 4080 /
    // 31 = 131, rounded down.
    auto expand = [](uint32_t c5) { return static_cast<uint8_t>(c5 * 255u / 31u); };
    return {expand(colour & 31u), expand((colour >> 5) & 31u), expand((colour >> 10) & 31u), 255};
}

std::vector<uint8_t> scene_mesh_gen_bytes(const world_gen_world &world, const indexed_scene_gen_scene &scene,
                                          const std::array<uint16_t, 256> &palette)
{
    const indexed_scene_gen_texture &sky = scene.textures[scene.background];
    // First texel of the bottom row. The background must be a valid texture number, and its height
    // at least 1, or the index falls outside the pixels.
    const uint8_t sky_last_row = sky.pixels[size_t{sky.height - 1u} * sky.width];

    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVM6");
    assetgen_put_u32(&out, static_cast<uint32_t>(world.vertices.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(world.polygons.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(scene.textures.size()));
    assetgen_put_u32(&out, static_cast<uint32_t>(world.materials.size()));
    // The clear colour is the palette's entry nearest black (entry 0, black
    // itself), the one the graphics bootstrap clears its frames to.
    put_rgba(&out, scene_mesh_gen_rgba(palette[0]));
    assetgen_put_u32(&out, scene.background);
    put_rgba(&out, scene_mesh_gen_rgba(palette[sky_last_row])); // below the sky strip

    for (const world_gen_vertex &v : world.vertices) {
        put_f32(&out, static_cast<float>(v.x));
        put_f32(&out, static_cast<float>(v.y));
        put_f32(&out, static_cast<float>(v.z));
    }
    for (const world_gen_polygon &p : world.polygons) {
        // A fourth vertex of 0xFFFF marks a triangle. Its record keeps four slots, the last
        // written as 0, so polygons have one fixed size whatever their corner count.
        const int corners = p.vertex[3] == 0xFFFF ? 3 : 4;
        const uint8_t texture = world.materials[p.material].bytes[16];
        assetgen_put_u16(&out, static_cast<uint16_t>(corners));
        assetgen_put_u8(&out, p.material);
        assetgen_put_u8(&out, 0);
        for (int k = 0; k < 4; ++k)
            assetgen_put_u16(&out, k < corners ? p.vertex[k] : 0);
        // Textured polygons carry (u, v) texel bytes per corner; the mesh
        // takes them as fractions of the texture's sides.
        const bool textured = texture != 255 && texture < scene.textures.size();
        // Untextured polygons get a divisor of 1 and zero coordinates. On a texture 64 wide, a u
        // byte of 32 becomes 0.5.
        const float w = textured ? scene.textures[texture].width : 1.0f;
        const float h = textured ? scene.textures[texture].height : 1.0f;
        for (int k = 0; k < 4; ++k) {
            put_f32(&out, textured ? p.texture[2 * k] / w : 0.0f);
            put_f32(&out, textured ? p.texture[2 * k + 1] / h : 0.0f);
        }
    }
    for (const world_gen_material &m : world.materials) {
        // Untextured faces take the flat colour of the material's flat word.
        assetgen_put_u32(&out, m.bytes[16] == 255 ? 255u : m.bytes[16]);
        // Byte 14 is used as a palette index and is written for textured materials too, which
        // keeps the records equal in size.
        put_rgba(&out, scene_mesh_gen_rgba(palette[m.bytes[14]]));
        assetgen_put_u8(&out, m.bytes[20]); // solid (bit 0) and hidden (bit 3) materials stay undrawn
        assetgen_put_zeros(&out, 3);
    }
    for (const indexed_scene_gen_texture &t : scene.textures) {
        assetgen_put_u32(&out, t.width);
        assetgen_put_u32(&out, t.height);
        for (uint8_t index : t.pixels) {
            std::array<uint8_t, 4> c = scene_mesh_gen_rgba(palette[index]);
            // Index 0 loses its colour as well as its alpha, whatever the palette holds there.
            if (index == 0)
                c = {0, 0, 0, 0};
            put_rgba(&out, c);
        }
    }
    return out;
}

int scene_mesh_gen_write(assetgen_output *out)
{
    // Built once, as the palette doesn't depend on the scene.
    const std::array<uint16_t, 256> palette = palette_gen_scene();
    for (int s = 0; s < WORLD_GEN_SCENES; ++s) {
        const world_gen_world world = world_gen_scene(s);
        const std::string path = std::string(world_gen_scene_names[s]) + ".qvm";
        if (assetgen_write_file(out, path.c_str(), scene_mesh_gen_bytes(world, indexed_scene_gen_build(world), palette)) != 0)
            return -1;
    }
    return 0;
}
