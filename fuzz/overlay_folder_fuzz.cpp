// The overlay layers' folder reads over the generated files held in memory,
// one of them replaced by the input: the first byte picks the file, the rest
// is its content. The attract art, the challenge HUD's files and its label
// font and the pause title art are each read, so every reader sees the
// input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/memory_folder.h"
#include "gpu/attract_prompt.h"
#include "gpu/challenge_layers.h"
#include "gpu/drive_art.h"
#include "gpu/pause_overlay.h"

namespace {

const char *const kNames[] = {
    "attract/font0-metrics.qvf",
    "attract/font0.rgba",
    "attract/text.qrt",
    "attract/font1-metrics.qvf",
    "attract/font1.rgba",
    "attract/driver0.rgba",
    "attract/driver3.rgba",
    "challenge-flag/flag-clock-metrics.qvf",
    "hud/clock.rgba",
    "challenge-flag/flag-hud-positions.bin",
    "challenge-flag/flag-indicator.indices",
    "challenge-flag/flag-clock-warning.rgba",
    "loading/font0-metrics.qvf",
    "loading/font0.rgba",
    "pause/main.rgba",
    "pause/restart.rgba",
    "pause/quit.rgba",
};
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];

// The generated files, read once.
const taxi_drive_art_memory &generated()
{
    static const taxi_drive_art_memory memory = [] {
        taxi_drive_art_memory m;
        std::vector<std::string> names(std::begin(kNames), std::end(kNames));
        names.push_back("attract/driver1.rgba");
        names.push_back("attract/driver2.rgba");
        for (const std::string &name : names)
            fuzz_memory_add(&m, name);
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
    const char *executable = "/fuzz/bin/kestrive";
    auto art = std::make_unique<taxi_attract_art>();
    taxi_attract_art_read(executable, &files, art.get());
    auto hud = std::make_unique<taxi_challenge_hud_layer>();
    hud->view.executable_path = executable;
    hud->view.files = &files;
    taxi_challenge_hud_read(hud.get());
    taxi_challenge_hud_read_label(hud.get());
    std::vector<uint8_t> titles[TAXI_PAUSE_TITLE_SETS];
    taxi_pause_title_art_read(executable, &files, titles);
    return 0;
}
