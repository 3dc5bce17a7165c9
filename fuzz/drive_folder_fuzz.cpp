// The drive's combined loads over a copy of the generated asset folder in
// which the input stands for one file the load reads. The first byte picks
// the load (its remainder by 3: the passenger game's load of city1, that load
// followed by the ordinary resources of city2, or the traffic assets of city1
// and city2) and the file (the rest of it, among the files of that city).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/path_input.h"
#include "host/drive_scene.h"
#include "host/drive_session.h"
#include "sim/traffic/traffic_asset.h"

namespace {

const std::vector<std::string> &city_files(uint32_t city)
{
    static const std::vector<std::string> files[2] = {
        fuzz_path::files_with({"city1", "driving.qvr", "effects/", "traffic/traffic-"}),
        fuzz_path::files_with({"city2", "driving.qvr", "effects/", "traffic/traffic-"}),
    };
    return files[city - 1];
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
    if (taxi_drive_session_load(session.get(), "city1", nullptr, nullptr, 0, nullptr) == 0 && ordinary)
        taxi_drive_load_ordinary_resources(session.get(), "city2", 0);
    taxi_drive_session_free(session.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t load = data[0] % 3u;
    const uint32_t city = load == 0 ? 1 : load == 1 ? 2 : 1 + data[0] / 3u % 2u;
    const std::vector<std::string> &files = city_files(city);
    const fuzz_path::replaced input(files[(data[0] / 3u) % files.size()], data, size);
    const std::string root = fuzz_path::asset_folder().root;
    if (load < 2) {
        drive_load(root, load == 1);
    } else {
        taxi_traffic_assets assets{};
        if (taxi_traffic_assets_load(&assets, (root + "/traffic").c_str(), city) == 0)
            taxi_traffic_assets_free(&assets);
    }
    return 0;
}
