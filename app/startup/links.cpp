#include "app/startup/links.h"

#include "app/startup/startup.h"
#include "frontend/pc_display_settings.h"

namespace {

int display_defaults(uint32_t *frame_rate)
{
    taxi_pc_display_settings_defaults(&pc_display_settings);
    return taxi_pc_display_settings_frame_rate(&pc_display_settings, frame_rate);
}

void display_scenery(uint8_t scenery) { pc_display_settings.scenery = scenery; }

int display_dimensions(int32_t *width, int32_t *height)
{
    uint32_t w = 0, h = 0;
    if (taxi_pc_display_settings_dimensions(&pc_display_settings, &w, &h) != 0)
        return -1;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return 0;
}

} // namespace

void app_startup_links_install()
{
    startup_links.display_defaults = display_defaults;
    startup_links.display_scenery = display_scenery;
    startup_links.display_dimensions = display_dimensions;
}
