#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/world_asset.h"
#include "tools/assetgen/world_gen.h"

namespace {

// The smallest world: one triangle, the generated scenes' materials (so that
// their specials' material indices are in range and a larger one is not) and
// one empty cell.
std::vector<uint8_t> small_world()
{
    world_gen_world w{};
    w.vertices = {{0, 0, 0, 0}, {1024, 0, 0, 0}, {0, 0, 1024, 0}};
    world_gen_polygon triangle{};
    triangle.vertex[0] = 0;
    triangle.vertex[1] = 1;
    triangle.vertex[2] = 2;
    triangle.vertex[3] = TAXI_WORLD_POLYGON_TRIANGLE;
    w.polygons = {triangle};
    w.materials.resize(WORLD_GEN_MATERIALS);
    w.columns = 1;
    w.rows = 1;
    w.cell_width = 1024;
    w.cell_depth = 1024;
    w.cells = {{true, {}}};
    return world_gen_bytes(w);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<uint8_t> image = small_world();
    taxi_world_asset world{};
    if (taxi_world_asset_decode(&world, image.data(), image.size()) != 0)
        __builtin_trap(); // the harness's own world must load
    taxi_world_asset_decode_special(&world, data, size);
    taxi_world_asset_free(&world);
    return 0;
}
