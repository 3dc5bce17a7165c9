// The city and driver screens' folder reader over a copy of the generated
// asset folder in which the input patches one file it reads: the first byte
// picks the file, the bytes after it patch it. Loaded sources are derived
// into every texture at a view the input's last byte picks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/city_driver.h"
#include "fuzz/path_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<std::string> files = fuzz_path::files_with({"city-selection/", "driver-selection/"});
    if (size < 1 || files.empty())
        return 0;
    const fuzz_path::replaced patched(files[data[0] % files.size()], data + 1, size - 1);
    const char *root = fuzz_path::asset_folder().root.c_str();
    static std::vector<uint8_t> out(240 * 160 * 4);
    auto sources = std::make_unique<taxi_choice_sources>();
    for (const uint8_t kind : {uint8_t(TAXI_CHOICE_CITY), uint8_t(TAXI_CHOICE_DRIVER)}) {
        if (taxi_choice_sources_load(sources.get(), root, kind) != nullptr)
            continue;
        const uint8_t pick = data[size - 1];
        const taxi_choice_view view =
            taxi_choice_preview_view(kind, pick & 3, static_cast<uint8_t>(pick >> 2 & 1), static_cast<int16_t>(pick >> 3));
        int32_t w = 0, h = 0;
        for (uint32_t k = 0; k < taxi_choice_texture_count(kind); ++k)
            taxi_choice_texture_pixels(sources.get(), &view, k, out.data(), &w, &h);
    }
    return 0;
}
