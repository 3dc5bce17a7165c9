#pragma once

#include <cstdint>
#include <vector>

#include "frontend/menus/menu_input.h"
#include "host/input/input.h"

// A key script for the menu flows: each entry holds a key mask for a number
// of ticks (0 = no key). A press is a mask held for one tick followed by a
// tick without keys, because a key given to a menu tick reaches its flow on
// the following tick.
struct key_hold {
    uint32_t mask;
    int ticks;
};

// The masks of a script, one per tick.
inline std::vector<uint32_t> key_ticks(const std::vector<key_hold> &script)
{
    std::vector<uint32_t> out;
    for (const key_hold &hold : script)
        for (int i = 0; i < hold.ticks; ++i)
            out.push_back(hold.mask);
    return out;
}

// A press followed by its release tick.
inline std::vector<key_hold> press(uint32_t mask) { return {{mask, 1}, {0, 1}}; }

// The ticks a menu's fade-in takes with divider bytes 0 or 1: levels 1..31,
// then two clamps.
constexpr int fade_ticks = 33;

// A menu input whose keys of the mask were pressed on its last step.
inline taxi_menu_input pressed(uint32_t mask)
{
    taxi_menu_input input{};
    taxi_menu_input_step(&input, mask, 1);
    return input;
}
