/*
 * Packs one world and its indexed scene into a fixed 104-byte little-endian record, then writes
 * one such record per scene. The writer builds the world first and derives the indexed scene from
 * it, so the counts taken from both describe the same geometry. It stops at the first file that
 * can't be written and leaves the earlier ones in place.
 */
#include "tools/assetgen/scene_descriptor_gen.h"

#include <string>
#include <vector>

#include "common/le.h"
#include "tools/assetgen/graphics_package_gen.h"

std::array<uint8_t, SCENE_DESCRIPTOR_GEN_SIZE> scene_descriptor_gen_bytes(const world_gen_world &world,
                                                                          const indexed_scene_gen_scene &scene)
{
    // Zero-filled, so the offsets that get no value below read as 0. The counts are cut to 16 bits
    // and must stay below 65,536.
    std::array<uint8_t, SCENE_DESCRIPTOR_GEN_SIZE> d{};
    taxi_le_put_u16(d.data() + 0, 4);
    taxi_le_put_u16(d.data() + 4, static_cast<uint16_t>(world.materials.size()));
    taxi_le_put_u16(d.data() + 6, static_cast<uint16_t>(scene.textures.size()));
    taxi_le_put_u16(d.data() + 8, static_cast<uint16_t>(world.vertices.size()));
    taxi_le_put_u16(d.data() + 10, static_cast<uint16_t>(world.polygons.size()));
    taxi_le_put_u16(d.data() + 12, static_cast<uint16_t>(world.specials.size()));
    taxi_le_put_i16(d.data() + 20, static_cast<int16_t>(scene.background));
    taxi_le_put_u32(d.data() + 24, GRAPHICS_GEN_SCENE_PALETTE);
    taxi_le_put_u32(d.data() + 64, GRAPHICS_GEN_FRAME_A);
    taxi_le_put_u32(d.data() + 68, GRAPHICS_GEN_FRAME_B);
    return d;
}

int scene_descriptor_gen_write(assetgen_output *out)
{
    for (int s = 0; s < WORLD_GEN_SCENES; ++s) {
        const world_gen_world world = world_gen_scene(s);
        const std::array<uint8_t, SCENE_DESCRIPTOR_GEN_SIZE> d =
            scene_descriptor_gen_bytes(world, indexed_scene_gen_build(world));
        const std::string path = std::string("scene-descriptors/") + world_gen_scene_names[s] + ".bin";
        if (assetgen_write_file(out, path.c_str(), std::vector<uint8_t>(d.begin(), d.end())) != 0)
            return -1;
    }
    return 0;
}
