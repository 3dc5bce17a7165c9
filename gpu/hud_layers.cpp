// The HUD's eight layers in the frame composer's layer table.
#include "gpu/frame_compose.h"
#include "gpu/hud_draw.h"

namespace {

// Adapts a two-size draw function to the table's signature: the table's first argument is ignored,
// and the string Draw returns goes back unchanged. Draw is a template argument, so each layer gets
// its own plain function.
template <const char *(*Draw)(int32_t, int32_t)> const char *layer(void *, int32_t width, int32_t height)
{
    return Draw(width, height);
}

} // namespace

void taxi_hud_frame_layers(taxi_frame_layers *layers)
{
    // A null table is ignored.
    if (!layers)
        return;
    layers->draw[TAXI_LAYER_DESTINATION_PANEL] = layer<draw_destination_panel>;
    layers->draw[TAXI_LAYER_TRIP_TIMER] = layer<draw_trip_timer>;
    layers->draw[TAXI_LAYER_GUIDANCE] = layer<draw_guidance>;
    layers->draw[TAXI_LAYER_MAIN_CLOCK] = layer<draw_main_clock>;
    layers->draw[TAXI_LAYER_TIME_EXPIRY] = layer<draw_time_expiry>;
    layers->draw[TAXI_LAYER_CASH] = layer<draw_cash>;
    layers->draw[TAXI_LAYER_TIP_IMAGES] = layer<draw_tip_images>;
    layers->draw[TAXI_LAYER_RANK_PANEL] = layer<draw_rank_panel>;
}
