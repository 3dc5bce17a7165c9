#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/display_mode.h"
#include "display/graphics/graphics_bootstrap.h"
#include "display/hud/hud_start.h"
#include "frontend/menus/pause_menu.h"
#include "host/loading/loading_pending.h"
#include "host/restart/restart_phases.h"
#include "rules/fares/guidance.h"
#include "rules/fares/session_record.h"

// The answering side of the restart's graphics and entry calls and of the
// prefix's resource calls. Each graphics and entry call must be the next row
// of its script with exactly the row's words; the owned graphics, the
// bootstrap of the city and the HUD are then set up natively.

// The prefix's resource calls work on the registration, the display record
// and the two graphics memory bases.
struct taxi_restart_registry_binding {
    taxi_palette_registration *registration;
    taxi_display_record *display;
    uint32_t *bases; // two
};

// The front end's pause reset (the program binds the pause menu's).
typedef void (*taxi_restart_pause_reset_fn)(taxi_pause_menu *menu);

struct taxi_restart_visual_binding {
    taxi_ordinary_loading_pending *loading;
    const taxi_loading_page_pair *pages;
    const taxi_display_record *display; // written by the prefix's display-mode call
    const uint32_t *bases;              // the two graphics memory bases written by the prefix
    taxi_graphics_bootstrap *bindings;
    taxi_bootstrap_storage *bootstrap;
    taxi_render_context *render;        // the bootstrap render record
    taxi_scene_registration *registration;
    const taxi_bootstrap_inputs *scene; // the city's 104-byte descriptor and the bootstrap tables
    taxi_guidance_route *guidance;
    taxi_hud_owner *hud;
    uint8_t hud_start[5];
    taxi_session *session;
    taxi_pause_runtime *pause;
    taxi_restart_pause_reset_fn pause_reset;
    uint8_t evb, eva;        // the presentation's blend bytes
    uint32_t *sprite_tables; // receive `sprite_table_a` and `sprite_table_b`
    uint8_t *clear_colour;   // the loading inputs' clear colour
    int32_t *setup_words;    // the host's two set-up words
    int16_t *marks;          // the host's two marks
    const taxi_normal_restart_flow *flow; // the remembered one
    uint8_t graphics_step; // 0..15
    uint8_t entry_step;    // 0..8
    uint8_t busy;
    uint8_t failed;
};

// The graphics memory bases of a display mode: the first 0x06018000 in mode
// 3, 0x06014000 in mode 4, else 0x06000000; the second 0x06014000 in modes 3
// and 4, else 0x06010000. 0, or -1 for a null pair.
int taxi_graphics_memory_base_first(uint32_t *bases, uint32_t mode);
int taxi_graphics_memory_base_second(uint32_t *bases, uint32_t mode);

// The prefix's resource calls; a taxi_restart_resource_fn over the registry binding.
int taxi_restart_resources_call(void *binding, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out);

// A graphics call in phase 2 or an entry call in phase 4: 0 done, -1 refused.
int taxi_restart_visual_owned(taxi_restart_visual_binding *visual, taxi_normal_restart_flow *flow, uint32_t site,
                              const taxi_restart_arguments *arguments, uint32_t *out);

// The fade-running byte the flow is told after each call.
uint8_t taxi_restart_fade_running(const taxi_ordinary_loading_pending *loading);
