/*
 * Fills one record with the pictures, palettes, strips and fonts the menus draw from, all found
 * under a root folder. The fixed-size files are read first, the strips are then parsed in place
 * inside the record, and the fonts come last. The first failure ends the load with its sentence.
 */
#include "frontend/compose/menu_sources.h"

#include <cstdio>
#include <cstring>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"

int taxi_menu_read_exact(const char *root, const char *relative, void *out, size_t size)
{
    char path[1024];
    if (!root || !relative || !out || taxi_path_format(path, sizeof path, "%s/%s", root, relative) != 0)
        return -1;
    return taxi_file_read_exact(path, static_cast<uint8_t *>(out), size);
}

const char *taxi_menu_strips_sentence(int code)
{
    switch (code) {
    case 0:
        return nullptr;
    case TAXI_MENU_STRIPS_METRICS:
        return "Normal menu strip metrics truncated.";
    case TAXI_MENU_STRIPS_PIXELS:
        return "Normal menu strip pixels truncated.";
    case TAXI_MENU_STRIPS_TRAILING:
        return "Normal menu strip trailing data.";
    default:
        // The header code and any unlisted non-zero code end up here.
        return "Normal menu strip header invalid.";
    }
}

namespace {

bool read_palette(const char *root, const char *relative, uint16_t *out, size_t count)
{
    // Room for 256 colours of two bytes; the count is tested before the read so a larger palette
    // cannot overrun it. A 16-colour palette reads 32 bytes.
    uint8_t bytes[512];
    if (count > 256 || taxi_menu_read_exact(root, relative, bytes, 2 * count) != 0)
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = taxi_le_u16(bytes + 2 * i);
    return true;
}

int load_font(taxi_font_asset *font, const char *root, uint32_t k, uint32_t variants)
{
    char base[32];
    std::snprintf(base, sizeof base, "normal-menu/font%u", k);
    return taxi_font_asset_load_named(font, root, base, variants, 32, 1);
}

} // namespace

const char *taxi_menu_sources_load(taxi_menu_sources *s, const char *root)
{
    if (!s || !root)
        return "Loading source asset invalid.";
    if (taxi_menu_read_exact(root, "profile/background.indices", s->front, sizeof s->front) != 0 ||
        taxi_menu_read_exact(root, "profile-layer1/background.indices", s->back, sizeof s->back) != 0 ||
        !read_palette(root, "normal-menu/background-palette.rgb555", s->palette, 256) ||
        !read_palette(root, "normal-menu/strip-palette.rgb555", s->strip_palette, 16) ||
        taxi_menu_read_exact(root, "normal-menu/footer-icons.rgba", s->icons, sizeof s->icons) != 0 ||
        taxi_menu_read_exact(root, "normal-menu/strips.nms", s->strips_file, sizeof s->strips_file) != 0 ||
        taxi_menu_read_exact(root, "challenge-menu/grid-sprites.rgba", s->grid_art, sizeof s->grid_art) != 0)
        return "Loading source asset invalid.";
    // These records can be local because their pixel pointers lead into s->strips_file, not into
    // this array.
    taxi_menu_strip records[TAXI_STRIP_RECORDS];
    if (const char *sentence =
            taxi_menu_strips_sentence(taxi_menu_strips_parse(s->strips_file, sizeof s->strips_file, records)))
        return sentence;
    taxi_menu_strip_set_from_records(&s->strips, records);
    // If font 0 fails, font 1 is never tried but is still freed below, which is why the record
    // must arrive zeroed. Earlier failures return directly, as no font has been loaded yet.
    if (load_font(&s->fonts[0], root, 0, 2) != 0 || load_font(&s->fonts[1], root, 1, 3) != 0) {
        taxi_menu_sources_free(s);
        return "Normal menu font source invalid.";
    }
    return nullptr;
}

void taxi_menu_sources_free(taxi_menu_sources *s)
{
    if (!s)
        return;
    taxi_font_asset_free(&s->fonts[0]);
    taxi_font_asset_free(&s->fonts[1]);
    // Drops the pointers into strips_file; the byte arrays and palettes keep their contents.
    s->strips = taxi_menu_strip_set{};
}
