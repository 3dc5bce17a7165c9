// The drive's combined loads over a copy of the generated asset folder in
// which the input patches one file the load reads. The first byte picks the
// load (its remainder by 4: the passenger game's load of the start-up scene,
// that load followed by the ordinary resources of city2, the traffic assets
// of city1 or city2, or the passenger sprites) and the file (the rest of it,
// among the files of that scene or city, or the sprites); the bytes after it
// patch that file. The start-up scene's small world keeps the loads quick.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/path_input.h"
#include "host/drive/drive_scene.h"
#include "host/drive/drive_session.h"
#include "rules/fares/passenger_asset.h"
#include "sim/traffic/traffic_asset.h"

namespace {

// The files each load reads (0 the start-up scene, 1 and 2 the cities, 3 the
// passenger sprites).
const std::vector<std::string> &load_files(uint32_t set)
{
    static const std::vector<std::string> files[4] = {
        fuzz_path::files_with({"startup", "driving.qvr", "effects/", "traffic/traffic-"}),
        fuzz_path::files_with({"city1", "traffic/traffic-"}),
        fuzz_path::files_with({"city2", "driving.qvr", "effects/", "traffic/traffic-"}),
        fuzz_path::files_with({"passengers/"}),
    };
    return files[set];
}

void drive_load(const std::string &root, bool ordinary)
{
    taxi_drive_options options{};
    options.assets = root.c_str();
    options.challenge = TAXI_DRIVE_NO_CHALLENGE;
    options.passenger_diagnostic = 1;
    options.traffic_preview = 1;
    taxi_drive_hooks hooks{};
    hooks.scene = taxi_drive_scene_file_hooks(options.assets);
    // A session holds whole worlds' state: on the heap.
    auto session = std::make_unique<taxi_drive_session>();
    if (taxi_drive_session_init(session.get(), &options, &hooks) != 0)
        __builtin_trap();
    if (taxi_drive_session_load(session.get(), "startup", nullptr, nullptr, 0, nullptr) == 0 && ordinary)
        taxi_drive_load_ordinary_resources(session.get(), "city2", 0);
    taxi_drive_session_free(session.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t load = data[0] % 4u;
    const uint32_t city = 1 + data[0] / 4u % 2u; // of the traffic load
    const uint32_t set = load == 0 ? 0 : load == 1 ? 2 : load == 2 ? city : 3;
    const std::vector<std::string> &files = load_files(set);
    const fuzz_path::replaced input(files[(data[0] / 4u) % files.size()], data + 1, size - 1);
    const std::string root = fuzz_path::asset_folder().root;
    if (load < 2) {
        drive_load(root, load == 1);
    } else if (load == 2) {
        taxi_traffic_assets assets{};
        if (taxi_traffic_assets_load(&assets, (root + "/traffic").c_str(), city) == 0)
            taxi_traffic_assets_free(&assets);
    } else {
        uint8_t *block = nullptr;
        if (taxi_passenger_sprites_load(&block, (root + "/passengers").c_str()) == 0)
            taxi_passenger_sprites_free(&block);
    }
    return 0;
}
