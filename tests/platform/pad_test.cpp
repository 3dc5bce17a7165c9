/*
 * Checks the calls that read game controllers, reached through a filled table of function pointers
 * and its `self`. The pure axis conversions come first, then a fake whose answers the test sets by
 * hand, then SDL itself, fed by virtual controllers from attach() and detach(). The SDL tests load
 * the pads before attaching anything and shut the platform down at the end, so that one test's
 * controllers don't reach the next.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform/pad.h"
#include "platform/platform.h"

namespace {

TEST(PlatformPad, AxisConversions)
{
    // The rows fit axis * 255 / 32767 rounded to nearest, with the negative half held at 0. Axis
    // 64 gives 0.498 and so 0, 65 gives 0.506 and so 1; 16383 and 16384 straddle 127.5 in the same
    // way.
    struct trigger_row {
        int16_t axis;
        uint8_t value;
    } triggers[] = {{-32768, 0}, {-1, 0}, {0, 0}, {1, 0}, {64, 0}, {65, 1}, {16383, 127}, {16384, 128}, {32767, 255}};
    for (const trigger_row &r : triggers)
        EXPECT_EQ(taxi_platform_pad_trigger_from_axis(r.axis), r.value) << "trigger axis " << r.axis;
    // The y axis changes sign. Negating -32768 would give 32768, which an int16_t can't hold, so
    // that one value is held at 32767 and shares its answer with -32767.
    struct y_row {
        int16_t axis;
        int16_t y;
    } ys[] = {{-32768, 32767}, {-32767, 32767}, {-1, 1}, {0, 0}, {7850, -7850}, {32767, -32767}};
    for (const y_row &r : ys)
        EXPECT_EQ(taxi_platform_pad_y_from_axis(r.axis), r.y) << "stick axis " << r.axis;
}

TEST(PlatformPad, FakeWithoutLibraryReadsDisconnected)
{
    // The slot is filled in as connected with A held, yet the missing library must hide it. The
    // ops read this record at each call, which is why changing `no_library` later takes effect
    // without filling the table again.
    taxi_platform_pad_fake fake{};
    fake.no_library = 1;
    fake.connected[0] = 1;
    fake.state[0].buttons = TAXI_PAD_A;
    taxi_platform_pad_ops pads{};
    taxi_platform_pad_ops_fake(&pads, &fake);
    EXPECT_EQ(pads.load(pads.self), -1);
    taxi_platform_pad_state s{};
    // Stale bits show that a failed read clears the caller's state rather than leaving it as it
    // was.
    s.buttons = 0xFFFF;
    EXPECT_EQ(pads.get_state(pads.self, 0, &s), TAXI_PLATFORM_PAD_NOT_CONNECTED);
    EXPECT_EQ(s.buttons, 0) << "an empty slot reads all zero";
    EXPECT_EQ(pads.get_state(pads.self, 4, &s), -1);
    fake.no_library = 0;
    EXPECT_EQ(pads.load(pads.self), 0);
    EXPECT_EQ(pads.get_state(pads.self, 0, &s), 0);
    EXPECT_EQ(s.buttons, TAXI_PAD_A);
}

// A virtual game controller of SDL's: buttons and axes in SDL's own order,
// mapped automatically.
struct virtual_pad {
    int device_index;
    // SDL keeps the instance id for as long as the device is attached, whereas device indices move
    // down when an earlier device goes.
    SDL_JoystickID instance;
    SDL_Joystick *joystick;
};

// Needs SDL's joystick subsystem running, so the tests call load() first. The function returns a
// value, which rules out gtest's ASSERT macros here; a failure is reported and the code goes on.
// The caller hands the result to detach().
virtual_pad attach()
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick *j = SDL_JoystickOpen(index);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    // Triggers rest at the bottom of their axis.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return virtual_pad{index, SDL_JoystickInstanceID(j), j};
}

// Closes the handle, then looks the device up by instance id, as its index may have changed since
// attach(). The joystick pointer must not be used afterwards.
void detach(virtual_pad *p)
{
    SDL_JoystickClose(p->joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == p->instance)
            SDL_JoystickDetachVirtual(i);
}

TEST(PlatformPad, SdlVirtualControllerInPadLayout)
{
    taxi_platform_pad_ops pads{};
    taxi_platform_pad_ops_sdl(&pads);
    taxi_platform_pad_state s{};
    EXPECT_EQ(pads.get_state(pads.self, 0, &s), TAXI_PLATFORM_PAD_NOT_CONNECTED) << "nothing before the load";
    ASSERT_EQ(pads.load(pads.self), 0);
    // Loading alone must not fill a slot; this expects a machine with no controller of its own.
    EXPECT_EQ(pads.get_state(pads.self, 0, &s), TAXI_PLATFORM_PAD_NOT_CONNECTED);

    virtual_pad pad = attach();
    struct row {
        SDL_GameControllerButton button;
        uint16_t bit;
    } rows[] = {
        {SDL_CONTROLLER_BUTTON_A, TAXI_PAD_A},
        {SDL_CONTROLLER_BUTTON_B, TAXI_PAD_B},
        {SDL_CONTROLLER_BUTTON_X, TAXI_PAD_X},
        {SDL_CONTROLLER_BUTTON_Y, TAXI_PAD_Y},
        {SDL_CONTROLLER_BUTTON_BACK, TAXI_PAD_BACK},
        {SDL_CONTROLLER_BUTTON_START, TAXI_PAD_START},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, TAXI_PAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, TAXI_PAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, TAXI_PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, TAXI_PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, TAXI_PAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, TAXI_PAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, TAXI_PAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, TAXI_PAD_DPAD_RIGHT},
    };
    ASSERT_EQ(pads.get_state(pads.self, 0, &s), 0);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.left_trigger, 0);
    // One button is held at a time and the whole mask compared, so a button that set a second bit
    // would fail too. Each is released again, or the next row would read two bits.
    for (const row &r : rows) {
        SDL_JoystickSetVirtualButton(pad.joystick, r.button, 1);
        ASSERT_EQ(pads.get_state(pads.self, 0, &s), 0);
        EXPECT_EQ(s.buttons, r.bit) << "SDL button " << r.button;
        SDL_JoystickSetVirtualButton(pad.joystick, r.button, 0);
    }
    SDL_JoystickSetVirtualButton(pad.joystick, SDL_CONTROLLER_BUTTON_GUIDE, 1);
    ASSERT_EQ(pads.get_state(pads.self, 0, &s), 0);
    EXPECT_EQ(s.buttons, 0) << "the guide button has no bit";

    // x passes through unchanged while y is turned over: -32768 becomes 32767 and 32767 becomes
    // -32767. The right trigger isn't touched and must still read 0 from its rest position.
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTX, -12345);
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);   // SDL: up
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);   // SDL: down
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // Taken before the next read overwrites `s`. Four axes change between the two reads, yet the
    // number goes up by one, since it counts changed samples and not changed controls.
    uint32_t before = s.packet;
    ASSERT_EQ(pads.get_state(pads.self, 0, &s), 0);
    EXPECT_EQ(s.left_x, -12345);
    EXPECT_EQ(s.left_y, 32767);
    EXPECT_EQ(s.right_y, -32767);
    EXPECT_EQ(s.left_trigger, 255);
    EXPECT_EQ(s.right_trigger, 0);
    EXPECT_EQ(s.packet, before + 1) << "a changed sample gets a new packet number";
    ASSERT_EQ(pads.get_state(pads.self, 0, &s), 0);
    EXPECT_EQ(s.packet, before + 1) << "an unchanged one keeps it";
    detach(&pad);
    taxi_platform_system_shutdown();
}

TEST(PlatformPad, SdlSlotsStayStableAcrossHotPlug)
{
    taxi_platform_pad_ops pads{};
    taxi_platform_pad_ops_sdl(&pads);
    ASSERT_EQ(pads.load(pads.self), 0);
    taxi_platform_pad_state s{};
    virtual_pad first = attach();
    virtual_pad second = attach();
    SDL_JoystickSetVirtualButton(second.joystick, SDL_CONTROLLER_BUTTON_B, 1);
    ASSERT_EQ(pads.get_state(pads.self, 1, &s), 0);
    EXPECT_EQ(s.buttons, TAXI_PAD_B) << "the second pad takes slot 1";

    // SDL now moves the second pad from device index 0 + 1 down to 0, but its slot must stay 1. A
    // slot taken straight from the device index would hand one player's pad to another.
    detach(&first);
    EXPECT_EQ(pads.get_state(pads.self, 0, &s), TAXI_PLATFORM_PAD_NOT_CONNECTED);
    ASSERT_EQ(pads.get_state(pads.self, 1, &s), 0) << "the second pad keeps its slot when the first goes";
    EXPECT_EQ(s.buttons, TAXI_PAD_B);

    // The newcomer comes after the second pad in SDL's list but goes before it in slot order,
    // because slot 0 is the one left free. Slot 2 must stay empty.
    virtual_pad third = attach();
    SDL_JoystickSetVirtualButton(third.joystick, SDL_CONTROLLER_BUTTON_X, 1);
    ASSERT_EQ(pads.get_state(pads.self, 0, &s), 0) << "a new pad takes the lowest free slot";
    EXPECT_EQ(s.buttons, TAXI_PAD_X);
    EXPECT_EQ(pads.get_state(pads.self, 2, &s), TAXI_PLATFORM_PAD_NOT_CONNECTED);
    detach(&second);
    detach(&third);
    taxi_platform_system_shutdown();
}

} // namespace
