// The credits asset as its loader assembles it from the folder's files, with
// the input laid over the generated set from its start (the files follow one
// another in the record as they do in the folder), then checked, and when
// accepted run for 160 frames with its lines written and composed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "frontend/screens/credits.h"

namespace {

const taxi_credits_asset &generated()
{
    static const taxi_credits_asset asset = [] {
        taxi_credits_asset a{};
        if (taxi_credits_asset_load(&a, (std::string(KESTRIVE_ASSET_DIR) + "/credits").c_str()) != 0)
            __builtin_trap();
        // Back to the files' own bank of the background map.
        for (uint16_t &e : a.background_map)
            e = static_cast<uint16_t>(e & 0x0FFF);
        return a;
    }();
    return asset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto a = std::make_unique<taxi_credits_asset>(generated());
    std::memcpy(a.get(), data, size < sizeof *a ? size : sizeof *a);
    if (taxi_credits_asset_accept(a.get()) != 0)
        return 0;
    taxi_credits_runtime r;
    taxi_credits_runtime_begin(&r, 1, 1);
    auto words = std::make_unique<uint16_t[]>(TAXI_CREDITS_PIXELS);
    for (uint32_t t = 0; t < 160 && !r.ended; ++t) {
        const uint32_t index = r.flow.line_index;
        taxi_credits_frame_output out{};
        if (taxi_credits_runtime_frame(&r, 1 + t % 3, static_cast<int32_t>(t * 37 % 513) - 256,
                                       index < TAXI_CREDITS_LINES ? a->lines[index] : nullptr, 1, 0, 0, &out) != 0)
            __builtin_trap(); // every accepted line is a valid record
        if (out.stepped && taxi_credits_row_write(a.get(), out.row_position, &out.flow) != 0)
            __builtin_trap();
        if (t % 80 == 0 && taxi_credits_compose(a.get(), static_cast<uint16_t>(r.text_y),
                                                static_cast<uint16_t>(r.background_x),
                                                static_cast<uint16_t>(r.background_y), words.get()) != 0)
            __builtin_trap(); // an accepted asset always composes
    }
    return 0;
}
