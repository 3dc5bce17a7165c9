#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/graphics/graphics_package.h"
#include "frontend/screens/title.h"

// The title package: a package that loads is read by the title loader
// (descriptor, tile stream, map, prompt set and art, palettes); a title that
// loads is entered and composed for a few frames, its prompt queued and
// published, and every read must stay inside the image and the display
// memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_graphics_package package{};
    if (taxi_graphics_package_load_bytes(&package, data, size) != 0)
        return 0;
    auto screen = std::make_unique<taxi_title_screen>();
    const uint32_t variant = size ? data[size - 1] & 3u : 0;
    if (taxi_title_load(screen.get(), package.image, package.size, variant) == 0) {
        taxi_title_runtime runtime{};
        taxi_title_runtime_begin(&runtime);
        if (taxi_title_entry(&runtime, screen.get()) != 0)
            __builtin_trap(); // a loaded title is always enterable
        uint32_t random = 1;
        static uint16_t frame[TAXI_TITLE_PIXELS];
        for (int32_t f = 0; f < 40; ++f) {
            taxi_title_output out{};
            taxi_title_runtime_frame(&runtime, &random, 0, 1, &out);
            if (taxi_title_requests_queue(screen.get(), &out, package.image, package.size,
                                          runtime.blend_control[1]) != 0)
                break;
            taxi_title_objects_publish(screen.get());
            taxi_title_pixels(screen.get(), runtime.scroll_position >> 8, static_cast<uint16_t>(runtime.brightness),
                              frame);
        }
    }
    taxi_graphics_package_release(&package);
    return 0;
}
