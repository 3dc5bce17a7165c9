// A start-up bitmap (header, colours, run-length rows) as the screens read
// it from the title package, loaded and, when accepted, shown as a screen
// for a few frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/screens/startup_screens.h"

namespace {

int accept_all(void *, taxi_startup_screens *state, uint32_t site, uint32_t)
{
    if (site == TAXI_PRESENT_SITE_VBLANK_WAIT)
        state->presentation.current_counter += 1;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The loader reads up to the end of the data it is given, as it would up
    // to the end of the image.
    const std::vector<uint8_t> bytes(data, data + size);
    auto state = std::make_unique<taxi_startup_screens>();
    state->presentation.delta = 1;
    taxi_startup_descriptor d{};
    d.bitmap = 0x08600000;
    d.ticks = 3;
    d.fade_in[0] = d.fade_in[1] = d.fade_out[0] = d.fade_out[1] = 0x2001;
    d.kind = 0xFF;
    d.flags = 3;
    if (taxi_startup_screens_load(state.get(), &d, bytes.data(), bytes.size(), accept_all, nullptr) != 0)
        return 0;
    std::vector<uint16_t> out(240 * 160);
    for (uint32_t f = 0; f < 40; ++f) {
        if (taxi_startup_screens_frame(state.get(), f == 36, 0, accept_all, nullptr) < 0)
            __builtin_trap(); // a loaded screen always runs
        if (f % 20 == 0 && taxi_startup_screens_pixels(state.get(), out.data()) != 0)
            __builtin_trap();
    }
    return 0;
}
