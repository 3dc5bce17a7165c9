// The results and name-entry screens' folder reads over the generated files
// held in memory, one of them replaced by the input: the first byte picks
// the file, the rest is its content. Both screens' sources are read, so
// every reader (sprites, labels, backgrounds, fonts, ring layout and
// characters) sees the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/name_entry_screen.h"
#include "frontend/screens/results_screen.h"
#include "fuzz/memory_folder.h"

namespace {

const char *const kNames[] = {
    "results/sprites.qrs",        "results/sprites.rgba",         "results/text.qrt",
    "results/background.rgba",    "results/font2-metrics.qvf",    "results/name-characters.qvn",
    "name-entry/layout.qnl",      "name-entry/font2-metrics.qvf", "name-entry/font0-metrics.qvf",
    "name-entry/background.rgba", "name-entry/sprites.qrs",       "name-entry/sprites.rgba",
    "name-entry/text.qrt",
};
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];

const taxi_drive_art_memory &generated()
{
    static const taxi_drive_art_memory memory = [] {
        taxi_drive_art_memory m;
        for (const char *const *name = taxi_end_run_files; *name; ++name)
            fuzz_memory_add(&m, *name);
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
    auto results = std::make_unique<taxi_results_sources>();
    taxi_results_sources_read("/fuzz/bin/kestrive", &files, results.get());
    auto entry = std::make_unique<taxi_name_sources>();
    taxi_name_sources_read("/fuzz/bin/kestrive", &files, entry.get());
    // The label and sprite readers straight on the input too.
    taxi_screen_labels labels;
    taxi_screen_labels_decode(data + 1, size - 1, TAXI_RESULTS_LABEL_COUNT, TAXI_SCREEN_LABELS,
                              &taxi_results_label_sentences, &labels);
    taxi_screen_sprites sprites;
    const size_t half = (size - 1) / 2;
    taxi_screen_sprites_decode(data + 1, half, data + 1 + half, size - 1 - half, &sprites);
    return 0;
}
