// Pads on SDL2 game controllers, in four slots that keep their pad while it
// stays connected.
#include <cstring>

#include <SDL2/SDL.h>

#include "platform/pad.h"
#include "platform/sdl_internal.h"

namespace {

// Reads game controllers through SDL and reports each as a button mask, two triggers and two
// sticks. sdl_load must succeed first; until then sdl_get_state answers "not connected" without
// touching SDL. Each later read runs refresh, which closes lost pads and opens new ones, then
// builds a fresh state and compares it with the slot's last one to decide whether the packet
// number moves. The slots live in the file-wide pads, shared by every filled record until
// platform_sdl_pads_shutdown empties them.
struct pad_slot {
    SDL_GameController *controller;
    SDL_JoystickID instance;
    taxi_platform_pad_state last;
};

struct pad_system {
    int loaded;
    pad_slot slots[TAXI_PLATFORM_PAD_SLOTS];
};

pad_system pads;

struct button_bit {
    SDL_GameControllerButton button;
    uint16_t bit;
};

const button_bit buttons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, TAXI_PAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, TAXI_PAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, TAXI_PAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, TAXI_PAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, TAXI_PAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, TAXI_PAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, TAXI_PAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, TAXI_PAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, TAXI_PAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, TAXI_PAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, TAXI_PAD_A},
    {SDL_CONTROLLER_BUTTON_B, TAXI_PAD_B},
    {SDL_CONTROLLER_BUTTON_X, TAXI_PAD_X},
    {SDL_CONTROLLER_BUTTON_Y, TAXI_PAD_Y},
};

bool in_slots(SDL_JoystickID instance)
{
    for (const pad_slot &s : pads.slots)
        if (s.controller && s.instance == instance)
            return true;
    return false;
}

// Drops pads that went away, then gives each new pad the lowest free slot;
// pads that stay keep their slot.
void refresh()
{
    // Comes first so that the attached checks here and the button and axis reads in sdl_get_state
    // see current data.
    SDL_GameControllerUpdate();
    for (pad_slot &s : pads.slots) {
        if (s.controller && !SDL_GameControllerGetAttached(s.controller)) {
            SDL_GameControllerClose(s.controller);
            // Clears the last state too, so the next pad in this slot counts its packets from 0
            // again.
            s = pad_slot{};
        }
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (!SDL_IsGameController(i))
            continue;
        // The device index i can shift as pads come and go; the instance id stays with a pad while
        // it is connected, so slots are matched by id. A negative id is SDL's error answer.
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        if (instance < 0 || in_slots(instance))
            continue;
        pad_slot *free_slot = nullptr;
        for (pad_slot &s : pads.slots)
            if (!s.controller) {
                free_slot = &s;
                break;
            }
        // With all slots taken, no later device could be placed either, so the scan ends.
        if (!free_slot)
            return;
        SDL_GameController *c = SDL_GameControllerOpen(i);
        if (!c)
            continue;
        *free_slot = pad_slot{c, instance, {}};
    }
}

int sdl_load(void *)
{
    if (pads.loaded)
        return 0;
    if (platform_sdl_start(SDL_INIT_GAMECONTROLLER) != 0)
        return -1;
    pads.loaded = 1;
    return 0;
}

int sdl_get_state(void *, uint32_t slot, taxi_platform_pad_state *out)
{
    if (!out || slot >= TAXI_PLATFORM_PAD_SLOTS)
        return -1;
    // Cleared before the connection checks, so a "not connected" answer still leaves a neutral
    // state in *out.
    std::memset(out, 0, sizeof *out);
    if (!pads.loaded)
        return TAXI_PLATFORM_PAD_NOT_CONNECTED;
    refresh();
    pad_slot &s = pads.slots[slot];
    if (!s.controller)
        return TAXI_PLATFORM_PAD_NOT_CONNECTED;
    taxi_platform_pad_state now{};
    for (const button_bit &b : buttons)
        if (SDL_GameControllerGetButton(s.controller, b.button))
            now.buttons = static_cast<uint16_t>(now.buttons | b.bit);
    now.left_trigger = taxi_platform_pad_trigger_from_axis(SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    now.right_trigger = taxi_platform_pad_trigger_from_axis(SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    now.left_x = SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_LEFTX);
    now.left_y = taxi_platform_pad_y_from_axis(SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_LEFTY));
    now.right_x = SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_RIGHTX);
    now.right_y = taxi_platform_pad_y_from_axis(SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_RIGHTY));
    // Copies the old packet number before the compare, so only input can make the records differ.
    // A new pad at rest reports packet 0; its first press gives 1, and holding it unchanged keeps
    // 1.
    now.packet = s.last.packet;
    if (std::memcmp(&now, &s.last, sizeof now) != 0)
        now.packet = s.last.packet + 1;
    s.last = now;
    *out = now;
    return 0;
}

} // namespace

void platform_sdl_pads_shutdown()
{
    // Runs before SDL_Quit in taxi_platform_system_shutdown, since the handles must be closed
    // while SDL is still up.
    for (pad_slot &s : pads.slots) {
        if (s.controller)
            SDL_GameControllerClose(s.controller);
        s = pad_slot{};
    }
    pads.loaded = 0;
}

uint8_t taxi_platform_pad_trigger_from_axis(int16_t axis)
{
    if (axis <= 0)
        return 0;
    // Adding 16383, half the divisor, rounds to nearest: 64 gives 0, 65 gives 1, 16384 gives 128
    // and 32767 gives 255.
    return static_cast<uint8_t>((static_cast<int32_t>(axis) * 255 + 16383) / 32767);
}

int16_t taxi_platform_pad_y_from_axis(int16_t axis)
{
    // SDL's y grows downwards and the result grows upwards. -32768 is raised to -32767 first,
    // because its negation, 32768, does not fit in int16_t.
    int32_t y = axis < -32767 ? -32767 : axis;
    return static_cast<int16_t>(-y);
}

void taxi_platform_pad_ops_sdl(taxi_platform_pad_ops *out)
{
    if (!out)
        return;
    // No self is needed: both operations ignore it and work on pads.
    out->self = nullptr;
    out->load = sdl_load;
    out->get_state = sdl_get_state;
}
