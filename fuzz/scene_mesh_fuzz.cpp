/*
 * Loads a scene mesh from arbitrary bytes, then frees it whatever the load returned.
 */
#include <cstddef>
#include <cstdint>

#include "gpu/scene_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_scene_mesh mesh{};
    taxi_scene_mesh_load_memory(&mesh, data, size);
    taxi_scene_mesh_free(&mesh);
    return 0;
}
