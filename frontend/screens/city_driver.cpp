/*
 * Loads the unfaded pictures of a selection screen and computes any of its textures on demand. A
 * view, taken from a running flow or built for a choice at rest, says which part of the picture to
 * show and at what fade cap. The pixel function combines it with the sources, which it leaves
 * unchanged, so a new cap is derived from full colours and not from an already faded result.
 */
#include "frontend/screens/city_driver.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/le.h"
#include "display/palette/palette.h"
#include "frontend/compose/menu_compose.h"
#include "frontend/compose/menu_sources.h"

const char *const taxi_driver_names[TAXI_CHOICE_DRIVERS] = {"Driver 1", "Driver 2", "Driver 3", "Driver 4"};

uint32_t taxi_choice_portrait_count(uint8_t kind)
{
    return kind == TAXI_CHOICE_DRIVER ? uint32_t{TAXI_DRIVER_PORTRAITS} : uint32_t{TAXI_CITY_PORTRAITS};
}

uint32_t taxi_choice_texture_count(uint8_t kind) { return 1 + taxi_choice_portrait_count(kind) + 2; }

const char *taxi_choice_sources_load(taxi_choice_sources *sources, const char *root, uint8_t kind)
{
    const bool driver = kind == TAXI_CHOICE_DRIVER;
    const char *background = driver ? "Driver source background asset invalid." : "City source background asset invalid.";
    // Bad arguments also answer with the background sentence; a kind above 1 gets the city's
    // wording.
    if (!sources || !root || kind > TAXI_CHOICE_DRIVER)
        return background;
    const char *folder = driver ? "driver-selection/" : "city-selection/";
    auto read = [&](const char *name, void *out, size_t size) {
        const std::string relative = std::string(folder) + name;
        return taxi_menu_read_exact(root, relative.c_str(), out, size) == 0;
    };
    const size_t colours = driver ? 16 : 256;
    // Built on the heap because the struct is over 256 KB, and apart from the caller's sources so
    // that a failed read leaves those as they were.
    std::vector<taxi_choice_sources> next(1);
    taxi_choice_sources &s = next[0];
    s.kind = kind;
    uint8_t palette[512], footer_palette[32];
    if (!read("background.indices", s.picture, sizeof s.picture) || !read("background.rgb555", palette, 2 * colours) ||
        !read("footer.indices", s.footer, sizeof s.footer) || !read("footer.rgb555", footer_palette, 32))
        return background;
    for (size_t i = 0; i < colours; ++i)
        s.palette[i] = taxi_le_u16(palette + 2 * i);
    for (size_t i = 0; i < 16; ++i)
        s.footer_palette[i] = taxi_le_u16(footer_palette + 2 * i);
    // A city file fills only the first five of the eight portrait slots; the rest stay zero.
    if (!read("labels.rgba", s.portraits, taxi_choice_portrait_count(kind) * TAXI_CHOICE_PORTRAIT_BYTES))
        return driver ? "Driver portraits invalid." : "City portraits invalid.";
    if (!read("prompts.rgba", s.icons, sizeof s.icons))
        return driver ? "Driver prompt icons invalid." : "City prompt icons invalid.";
    *sources = s;
    return nullptr;
}

taxi_choice_view taxi_choice_preview_view(uint8_t kind, int32_t shown, uint8_t locked, int16_t cap)
{
    taxi_choice_view v{shown, locked, 0, 0, cap};
    if (kind == TAXI_CHOICE_DRIVER) {
        // Bit 0 of the driver picks the column and bit 1 the row: driver 2 gives (0, 256), driver
        // 3 (256, 256).
        v.scroll_x = 256 * (shown & 1);
        v.scroll_y = 256 * ((shown / 2) & 1);
    } else if (shown == 1) {
        (locked ? v.scroll_y : v.scroll_x) = 256;
    }
    return v;
}

taxi_choice_view taxi_city_view_of(const taxi_city_flow *flow, const taxi_save_block *block)
{
    if (!flow || !block)
        return taxi_choice_view{};
    // A zero second-city byte means locked. The flow keeps its scroll in 1/256 pixel, and the
    // division drops the fraction: 384 becomes 1.
    return {block->settings.city, static_cast<uint8_t>(block->settings.second_city == 0), flow->scroll_x / 256,
            flow->scroll_y / 256, flow->cap};
}

taxi_choice_view taxi_driver_view_of(const taxi_driver_flow *flow)
{
    if (!flow)
        return taxi_choice_view{};
    return {flow->choice, 0, flow->scroll_x / 256, flow->scroll_y / 256, flow->cap};
}

int taxi_choice_texture_pixels(const taxi_choice_sources *s, const taxi_choice_view *view, uint32_t k, uint8_t *out,
                               int32_t *width, int32_t *height)
{
    if (!s || !view || !out || !width || !height || view->cap < 0 || view->cap > 31 ||
        k >= taxi_choice_texture_count(s->kind))
        return -1;
    const uint32_t portraits = taxi_choice_portrait_count(s->kind);
    if (k == 0) {
        const auto compose = s->kind == TAXI_CHOICE_DRIVER ? taxi_driver_background : taxi_city_background;
        if (compose(out, s->picture, s->palette, s->footer, s->footer_palette, view->scroll_x, view->scroll_y,
                    view->cap) != 0)
            return -1;
        *width = 240, *height = 160;
    } else if (k <= portraits) {
        // Portraits count from 1 here because 0 is the composed screen: k = 3 reads the third
        // portrait.
        taxi_palette_fade_cap_rgba(s->portraits + size_t{k - 1} * TAXI_CHOICE_PORTRAIT_BYTES, out, 32 * 32, view->cap);
        *width = 32, *height = 32;
    } else {
        // The portraits are skipped as well: for the city k = 6 gives icon 0 and k = 7 icon 1.
        taxi_palette_fade_cap_rgba(s->icons + size_t{k - 1 - portraits} * TAXI_CHOICE_ICON_BYTES, out, 16 * 16,
                                   view->cap);
        *width = 16, *height = 16;
    }
    return 0;
}
