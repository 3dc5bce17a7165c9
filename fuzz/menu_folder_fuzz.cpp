// The front-end screens' folder loaders (the menu sources with the
// submenus' volume art and the Control screen's drawings, the loading
// screen's sources and the results fonts) over a copy of the generated asset
// folder in which the input patches one file they read: the first byte picks
// the file, the bytes after it patch it. Loaded sources are composed into a
// menu, the Control screen and a loading backdrop.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_sources.h"
#include "frontend/screens/control_diagram.h"
#include "frontend/screens/menu_screens.h"
#include "frontend/screens/loading_screen.h"
#include "frontend/text/menu_text.h"
#include "frontend/text/results_fonts.h"
#include "frontend/text/text_bank.h"
#include "fuzz/path_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<std::string> files =
        fuzz_path::files_with({"normal-menu/", "profile/", "profile-layer1/", "challenge-menu/", "control-menu/",
                               "loading/", "results/font"});
    if (size < 1 || files.empty())
        return 0;
    const fuzz_path::replaced patched(files[data[0] % files.size()], data + 1, size - 1);
    const char *root = fuzz_path::asset_folder().root.c_str();
    static std::vector<uint8_t> frame(TAXI_MENU_BYTES), text(TAXI_MENU_BYTES);

    auto menu = std::make_unique<taxi_menu_sources>();
    if (!taxi_menu_sources_load(menu.get(), root)) {
        const char *items[5] = {"Quorvane", "Vimbo Box", "Options", "Records", "Save & Load"};
        taxi_normal_menu_background(frame.data(), menu->front, menu->back, menu->palette, menu->strip_palette,
                                    &menu->strips, 5, 0, 31);
        taxi_normal_menu_text(text.data(), menu->fonts, "Mode Selection", items, 5, 31);
        taxi_normal_menu_footer_layers_motion(frame.data(), text.data(), &menu->fonts[1], menu->front, menu->back,
                                              menu->palette, menu->strip_palette, &menu->strips, menu->icons,
                                              "-Confirm ", "-Back ", 31, 0);
        taxi_challenge_grid_buttons(frame.data(), menu->front, menu->back, menu->palette, menu->grid_art, 4, 3, 31);
        taxi_menu_volume volume{};
        if (!taxi_menu_volume_load(&volume, root)) {
            const taxi_save_settings settings{0, 64, 8, 0x81, 0, 70, 0, 0};
            const taxi_submenu_view sound{TAXI_SUBMENU_SOUND, 2, -4097, &settings, 0x20, 202, 4, nullptr};
            const taxi_submenu_view options{TAXI_SUBMENU_OPTIONS, 0, 4096 * 7, &settings, 0x20, 0, 0, nullptr};
            taxi_submenu_compose(frame.data(), text.data(), menu.get(), &volume, &sound);
            taxi_submenu_compose(frame.data(), text.data(), menu.get(), &volume, &options);
        }
        auto diagrams = std::make_unique<taxi_control_diagrams>();
        if (!taxi_control_diagrams_load(diagrams.get(), root))
            for (uint32_t k : {0u, 1u, 21u})
                taxi_control_compose(frame.data(), text.data(), menu.get(), diagrams->pictures[k], 6, 2, 17);
        taxi_menu_sources_free(menu.get());
    }
    auto loading = std::make_unique<taxi_loading_sources>();
    if (!taxi_loading_sources_load(loading.get(), root, 0)) {
        taxi_loading_background(frame.data(), loading->picture, loading->palette, loading->backdrop_index, 17);
        text_bank(text.data(), &loading->font, "Loading...", 120, 71, 1, 31, 3);
        taxi_loading_sources_free(loading.get());
    }
    taxi_font_asset results[3]{};
    if (taxi_results_fonts_load(results, root) == 0)
        for (taxi_font_asset &f : results)
            taxi_font_asset_free(&f);
    return 0;
}
