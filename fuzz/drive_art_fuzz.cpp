// The drive art's reads over the generated files held in memory, one of them
// replaced by the input: the first byte picks the file (or, past the list,
// the game-start art's two files), the rest is its content. The load reads
// every file of a city drive with customers, so each reader sees the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/memory_folder.h"
#include "gpu/drive_art.h"

namespace {

const char *const kNames[] = {
    "taxis/taxi-0.rgba",
    "loading/city-0-palette.rgb555",
    "taxi-software/taxi-software.qvx",
    "traffic/traffic-0.qvb",
    "traffic/traffic-2.qvb",
    "passengers/passenger-0-stage-0.rgba",
    "passengers/passenger-5-stage-3.rgba",
    "passenger-markers/ring-0.rgba",
    "passenger-markers/class-4.rgba",
    "guidance/guidance.rgba",
    "hud/clock.rgba",
    "hud/time-expiry.rgba",
    "hud/font-metrics.qvf",
    "hud/font.rgba",
    "hud/tips-indexed.bin",
    "hud/rank-labels.indices",
    "hud/total-labels.rgba",
    "hud/pending-labels.rgba",
    "start-phase/initial.rgba",
    "start-phase/frames.rgba",
};
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];

// The generated files, read once.
const taxi_drive_art_memory &generated()
{
    static const taxi_drive_art_memory memory = [] {
        taxi_drive_art_memory m;
        std::vector<std::string> names(std::begin(kNames), std::end(kNames));
        for (uint32_t look = 0; look < 8; ++look)
            for (uint32_t stage = 0; stage < 4; ++stage)
                names.push_back("passengers/passenger-" + std::to_string(look) + "-stage-" + std::to_string(stage) +
                                ".rgba");
        for (const char *n : {"traffic/traffic-1.qvb", "passenger-markers/ring-1.rgba", "passenger-markers/ring-2.rgba",
                              "passenger-markers/ring-3.rgba", "passenger-markers/ring-4.rgba",
                              "passenger-markers/class-0.rgba", "passenger-markers/class-1.rgba",
                              "passenger-markers/class-2.rgba", "passenger-markers/class-3.rgba"})
            names.push_back(n);
        for (const std::string &name : names) {
            bool known = false;
            for (const taxi_drive_art_memory_file &f : m.files)
                known = known || f.name == name;
            if (known)
                continue;
            fuzz_memory_add(&m, name);
        }
        return m;
    }();
    return memory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    taxi_drive_art_memory m = generated();
    fuzz_memory_replace(&m, kNames, kCount, data, size);
    const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
    taxi_drive_art_request request{};
    request.executable_path = "/fuzz/bin/kestrive";
    request.passenger_diagnostic = 1;
    auto pixels = std::make_unique<taxi_drive_art_pixels>();
    taxi_drive_art_read(&request, &files, pixels.get());
    auto start = std::make_unique<taxi_game_start_art>();
    taxi_game_start_art_read(start.get(), request.executable_path, &files);
    return 0;
}
