#pragma once

#include "gpu/frame_compose.h"

// Fills the frame's attract prompt, challenge result, challenge HUD and
// pause overlay entries with their live draws (each reads its own module's
// view); the other entries and the user pointer stay as they are.
void taxi_overlay_layers_install(taxi_frame_layers *layers);
