#pragma once

#include <cstdint>

#include "frontend/driver/frontend_driver.h"
#include "frontend/screens/credits.h"
#include "gpu/frame_compose.h"

// The program's side of the credits: the live credits over the front-end
// driver, read from "outputs/quorvane-native/assets/credits" in the working
// folder, swaying by the drive's sine table, drawn by the frame composer
// into their own texture.

// Enters the credits (kind and owners as taxi_credits_entry_valid takes
// them) and creates their texture: null or the sentence that ends the run.
const char *app_credits_begin(uint32_t kind, const taxi_credits_entry *entry);
// Leaves them: the flags cleared and the texture deleted.
void app_credits_end();

// The driver's credits frame.
const char *app_credits_frame(void *user, uint32_t keys);
// The credits' part of the frame composer's view.
void app_credits_screens(taxi_frame_screens *screens);
