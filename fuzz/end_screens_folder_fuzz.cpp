// The game-over and profile screens' folder readers over a copy of the
// generated asset folder in which the input patches one file they read: the
// first byte picks the file, the bytes after it patch it. Loaded sources are
// derived as the screens use them: the word's widths, and every retained
// profile source at a fade level the input's last byte picks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/game_over_screen.h"
#include "frontend/screens/profile_screen.h"
#include "fuzz/path_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<std::string> files =
        fuzz_path::files_with({"ranking/", "profile/", "results/name-characters.qvn"});
    if (size < 1 || files.empty())
        return 0;
    const fuzz_path::replaced patched(files[data[0] % files.size()], data + 1, size - 1);
    const char *root = fuzz_path::asset_folder().root.c_str();

    auto over = std::make_unique<taxi_game_over_sources>();
    if (taxi_game_over_sources_load(over.get(), root) == nullptr) {
        int32_t widths[TAXI_GAME_OVER_LETTERS];
        taxi_game_over_widths(&over->font, over->message, over->length, widths);
        taxi_game_over_sources_free(over.get());
    }

    static std::vector<uint8_t> out(TAXI_PROFILE_BACKGROUND_BYTES);
    auto profile = std::make_unique<taxi_profile_sources>();
    if (taxi_profile_sources_load(profile.get(), root) == nullptr) {
        const int32_t cap = data[size - 1] & 31;
        int32_t w = 0, h = 0;
        for (uint32_t k = 0; k < TAXI_PROFILE_SOURCES; ++k)
            taxi_profile_source_pixels(profile.get(), k, cap, out.data(), &w, &h);
        taxi_profile_sources_free(profile.get());
    }
    return 0;
}
