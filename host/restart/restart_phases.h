#pragma once

#include <cstddef>
#include <cstdint>

#include "host/restart/restart_flow.h"

// The restart's graphics and entry phases as scripts of site calls, and the
// phase driver that runs prefix, graphics, set-up and entry in order, each
// as far as it goes before it has to wait for the host. The rows are data,
// shared with the answering side, which accepts exactly these calls.

enum : uint32_t {
    TAXI_RESTART_SITE_OBJ_LOAD = 0x08027994u,
    TAXI_RESTART_SITE_FONT = 0x0800FEC8u,
    TAXI_RESTART_SITE_PALETTE_LOAD = 0x0800E154u,
    TAXI_RESTART_SITE_PALETTE_FADE = 0x0800E5A8u,
    TAXI_RESTART_SITE_BOOTSTRAP = 0x0802AC6Cu,
    TAXI_RESTART_SITE_RENDER_WORK = 0x0802C834u,
    TAXI_RESTART_SITE_RENDER_SHADE = 0x0802CA94u,
    TAXI_RESTART_SITE_RENDER_DEPTH = 0x0802C688u,
    TAXI_RESTART_SITE_GUIDANCE = 0x080203C4u,
    TAXI_RESTART_SITE_SPRITE = 0x08027FB8u,
    TAXI_RESTART_SITE_PRESENT_RESET = 0x08026440u,
    TAXI_RESTART_SITE_CLEAR = 0x0802C9F0u,
    TAXI_RESTART_SITE_HUD_START = 0x0801EE28u,
    TAXI_RESTART_SITE_PAUSE_RESET = 0x0802277Cu,
    TAXI_RESTART_SITE_FRAME_WAIT = 0x0800D764u,
    TAXI_RESTART_SITE_PRESENT = 0x08026318u,
    TAXI_RESTART_SCENE_DESCRIPTORS = 0x087556CCu, // + 104 per city
    TAXI_RESTART_DESCRIPTOR_SIZE = 104,
    TAXI_RESTART_RENDER_WORK = 3608,              // from the flow's work base
    TAXI_RESTART_SPRITE_TABLE_A = 0x08290B88u,
    TAXI_RESTART_SPRITE_TABLE_B = 0x08290BACu,
    TAXI_RESTART_GRAPHICS_STEPS = 15,
    TAXI_RESTART_ENTRY_STEPS = 8,
    TAXI_RESTART_NO_WORD = 7,
};

// Where a row's one flow-dependent word comes from.
enum : uint8_t {
    TAXI_RESTART_FROM_ROW = 0,
    TAXI_RESTART_FROM_FLOW_WORD = 1,    // `flow_word`
    TAXI_RESTART_FROM_DESCRIPTOR = 2,   // the city's scene descriptor address
    TAXI_RESTART_FROM_WORK = 3,         // `work_base` + 3,608
    TAXI_RESTART_FROM_REGISTRY = 4,     // `registry_count` - 1, sign-extended from a byte
    TAXI_RESTART_FROM_ENTRY_SIZE = 5,   // words 2 and 3: width and height of `entry_size`
};

struct taxi_restart_visual_row {
    uint32_t site;
    uint32_t words[TAXI_RESTART_ARGUMENT_WORDS];
    uint8_t slot;   // the word the flow gives, or TAXI_RESTART_NO_WORD
    uint8_t source; // TAXI_RESTART_FROM_*
    uint8_t store;  // 1: `sprite_table_a` is set before the call, 2: `sprite_table_b`
};

extern const taxi_restart_visual_row taxi_restart_graphics_rows[TAXI_RESTART_GRAPHICS_STEPS];
extern const taxi_restart_visual_row taxi_restart_entry_rows[TAXI_RESTART_ENTRY_STEPS];

// The seven words of a row for a flow.
void taxi_restart_visual_words(const taxi_restart_visual_row *row, const taxi_normal_restart_flow *flow,
                               taxi_restart_arguments *out);

// A graphics or entry call: 0 done; the frame wait and the present answer 1
// while they wait for the host and 0 once done.
typedef int (*taxi_restart_visual_call)(void *user, uint32_t site, const taxi_restart_arguments *arguments);

// -1, 0 waiting for the fade (one frame wait per step) or 1 done.
int taxi_restart_graphics_begin(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user);
int taxi_restart_graphics_common_begin(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user);
int taxi_restart_graphics_step(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user);
// -1, 0 waiting (fade or presentation) or 1 done.
int taxi_restart_entry_begin(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user);
int taxi_restart_entry_step(taxi_normal_restart_flow *flow, taxi_restart_visual_call call, void *user);

// The phase driver over one helper call: -1 (the flow's phase 255), 0
// waiting for the host, 1 done (phase 5). Begin needs an idle flow of city 0
// or 1; the host calls step again until the result is not 0.
int taxi_normal_restart_flow_begin(taxi_normal_restart_flow *flow, taxi_restart_helper_call helper, void *user);
int taxi_normal_restart_flow_step(taxi_normal_restart_flow *flow, taxi_restart_helper_call helper, void *user);
