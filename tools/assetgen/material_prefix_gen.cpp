/*
 * Takes the leading bytes of each scene's road material record and writes them as a file of their
 * own, so the prefix follows any change to that material.
 */
#include "tools/assetgen/material_prefix_gen.h"

#include <string>
#include <vector>

#include "tools/assetgen/world_gen.h"

std::array<uint8_t, MATERIAL_PREFIX_GEN_SIZE> material_prefix_gen_bytes(int scene)
{
    const world_gen_world world = world_gen_scene(scene);
    std::array<uint8_t, MATERIAL_PREFIX_GEN_SIZE> out{};
    // The checked at() throws if the world has no road material, rather than reading past the
    // list.
    const world_gen_material &road = world.materials.at(WORLD_GEN_MAT_ROAD);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = road.bytes[i];
    return out;
}

int material_prefix_gen_write(assetgen_output *out)
{
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        const std::array<uint8_t, MATERIAL_PREFIX_GEN_SIZE> bytes = material_prefix_gen_bytes(scene);
        const std::string path = std::string("material-prefix/") + world_gen_scene_names[scene] + ".bin";
        // The fixed-size array is copied into a vector for the file writer.
        if (assetgen_write_file(out, path.c_str(), std::vector<uint8_t>(bytes.begin(), bytes.end())) != 0)
            return -1;
    }
    return 0;
}
