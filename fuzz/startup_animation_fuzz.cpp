// The intro's six files over the generated set, one of them replaced by the
// input (the first byte picks it, the rest is its content), checked for
// their sizes and, when accepted, played to its letters and composed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "frontend/screens/startup_sequence.h"

namespace {

const char *const kNames[6] = {"sprites.qrs",          "sprites.palette.rgb555",      "background-0.indices",
                               "background-1.indices", "background-0.palette.rgb555", "sprites.tiles"};

const std::vector<std::vector<uint8_t>> &generated()
{
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> f(6);
        for (int k = 0; k < 6; ++k)
            if (taxi_file_read_all((std::string(KESTRIVE_ASSET_DIR) + "/startup-animation/" + kNames[k]).c_str(), 0,
                                   1u << 20, &f[static_cast<size_t>(k)]) != 0)
                __builtin_trap();
        return f;
    }();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::vector<uint8_t>> files = generated();
    files[data[0] % 6].assign(data + 1, data + size);
    const uint8_t *bytes[6];
    size_t sizes[6];
    for (int k = 0; k < 6; ++k) {
        bytes[k] = files[static_cast<size_t>(k)].data();
        sizes[k] = files[static_cast<size_t>(k)].size();
    }
    auto assets = std::make_unique<taxi_startup_animation_assets>();
    if (taxi_startup_animation_from_bytes(assets.get(), bytes, sizes) != 0)
        return 0;
    auto seq = std::make_unique<taxi_startup_sequence>();
    if (taxi_startup_sequence_begin(seq.get(), nullptr, 0, assets.get(), 1) != nullptr)
        return 0;
    // The sprite records decide what the animation queues: step it to its
    // letters without drawing, then compose one frame.
    for (uint32_t t = 0; t < 240; ++t)
        if (taxi_startup_intro_fade_frame(&seq->intro, &seq->intro_fade, 1, 0, 0) != 0)
            return 0;
    std::vector<uint16_t> out(240 * 160);
    taxi_startup_intro_pixels(&seq->intro, assets->bg0, seq->bg1, assets->bg_palette, assets->tiles,
                              sizeof assets->tiles, out.data());
    return 0;
}
