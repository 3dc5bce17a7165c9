// Every single-file path loader over the same input written to a file:
// each reads it through its path and frees what it loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "display/graphics/scene_registration.h"
#include "frontend/flows/name_entry.h"
#include "fuzz/path_input.h"
#include "host/drive/tick_replay.h"
#include "rules/fares/fare_session.h"
#include "rules/fares/guidance.h"
#include "rules/fares/passenger_asset.h"
#include "sim/traffic/traffic_path.h"
#include "sim/vehicle/runtime_asset.h"
#include "sim/world/world_asset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Aborts if the file can't be written, so the loaders below always have the whole input on
    // disk.
    const std::string path = fuzz_path::input_file(data, size);
    const char *name = path.c_str();

    // The runtime tables and the world are large records: on the heap.
    auto tables = std::make_unique<taxi_runtime_asset>();
    taxi_runtime_asset_load(tables.get(), name);

    taxi_ai_path road{};
    // A return of 0 means loaded, and only then is there something to free; a refusal is an
    // ordinary outcome for arbitrary bytes.
    if (taxi_traffic_path_load(&road, name) == 0)
        taxi_ai_path_free(&road);

    auto world = std::make_unique<taxi_world_asset>();
    if (taxi_world_asset_load_special(world.get(), name) == 0)
        taxi_world_asset_free(world.get());

    auto route = std::make_unique<taxi_guidance_route>();
    taxi_guidance_route_load(route.get(), name);

    taxi_passenger_asset passengers{};
    if (taxi_passenger_asset_load(&passengers, name) == 0)
        taxi_passenger_asset_free(&passengers);

    uint32_t scores[100] = {};
    taxi_results_scores_load(scores, name);

    taxi_name_characters characters{};
    taxi_name_characters_load(&characters, name);
    taxi_name_layout layout{};
    taxi_name_layout_load(&layout, name);

    taxi_scene_registration registration{};
    taxi_scene_registration_load(&registration, name);

    // The replay reader takes an open stream instead of a path, so the file is opened and closed
    // here.
    if (std::FILE *file = std::fopen(name, "rb")) {
        taxi_tick_replay replay{};
        // An accepted replay must hold as many bytes as the input: 40 bytes in and 39 held would
        // trap.
        if (taxi_tick_replay_read(&replay, file) == 0 && replay.bytes.size() != size)
            __builtin_trap();
        std::fclose(file);
    }

    // Comes last because each loader above is given the name afresh. A trap skips it and leaves
    // the file behind.
    fuzz_path::remove_file(path);
    return 0;
}
