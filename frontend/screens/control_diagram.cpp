/*
 * Keeps a set of full-screen pictures in memory and lays one over a frame at a fade level. The
 * load fills the record, the index turns layout, page and frame count into a picture number, and
 * the stamp draws the picture it is given. They share no state, so the caller links the three
 * steps.
 */
#include "frontend/screens/control_diagram.h"

#include <cstring>
#include <memory>

#include "common/file.h"
#include "common/path.h"
#include "display/palette/palette.h"
#include "frontend/compose/menu_compose.h"

const char *taxi_control_diagrams_load(taxi_control_diagrams *diagrams, const char *root)
{
    if (!diagrams || !root)
        return "Loading source asset invalid.";
    // Reading into a heap copy keeps the caller's record whole when a later file fails; 22 x
    // 153,600 bytes would also strain a stack.
    auto read = std::make_unique<taxi_control_diagrams>();
    for (uint32_t k = 0; k < TAXI_CONTROL_DIAGRAMS; ++k) {
        char path[1024];
        // Inverts the index formula: k = 9 gives layout 8 / 7 = 1 and page 8 % 7 = 1.
        const int formatted =
            k == 0 ? taxi_path_format(path, sizeof path, "%s/control-menu/diagram-base.rgba", root)
                   : taxi_path_format(path, sizeof path, "%s/control-menu/diagram-%u-%u.rgba", root,
                                      (k - 1) / TAXI_CONTROL_PAGES, (k - 1) % TAXI_CONTROL_PAGES);
        if (formatted != 0)
            return "Loading asset path failed.";
        if (taxi_file_read_exact(path, read->pictures[k], TAXI_CONTROL_DIAGRAM_BYTES) != 0)
            return "Loading source asset invalid.";
    }
    std::memcpy(diagrams, read.get(), sizeof *diagrams);
    return nullptr;
}

int taxi_control_diagram_index(uint32_t layout, uint32_t page, int32_t presented)
{
    if (layout >= TAXI_CONTROL_LAYOUT_COUNT || page >= TAXI_CONTROL_PAGES)
        return -1;
    // Bit 5 flips every 32 frames: counts 0..31 give the base, 32..63 the page, 64 the base again.
    if (!(static_cast<uint32_t>(presented) & TAXI_CONTROL_DIAGRAM_SHOWN))
        return 0;
    return static_cast<int>(1 + layout * TAXI_CONTROL_PAGES + page);
}

int taxi_control_diagram_stamp(uint8_t *frame, const uint8_t *diagram, int16_t cap)
{
    if (!frame || !diagram || cap < 0 || cap > 31)
        return -1;
    for (uint32_t i = 0; i < 240 * 160; ++i) {
        const uint8_t *texel = diagram + 4 * i;
        if (texel[3] == 0)
            continue;
        const uint32_t rgba = taxi_menu_rgba_of(taxi_palette_fade_cap_rgb555(taxi_menu_rgb555_of(texel), cap));
        std::memcpy(frame + 4 * i, &rgba, 4);
    }
    return 0;
}
