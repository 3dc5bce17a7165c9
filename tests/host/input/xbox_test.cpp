/*
 * Checks the Xbox pad from raw report to key word without a real pad. Decoding turns buttons and
 * stick into active-low keys but keeps the triggers as numbers; taxi_xbox_driving_keys turns those
 * into pedal keys by layout, and the steering command comes straight from the stick. The poll
 * tests run the decoding through an adapter over a fake platform, and the adapter carries the
 * library lookup and the slot in use from one call to the next. An absent pad reads as all keys
 * up, 0x3FF.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/input/input.h"
#include "host/input/xbox.h"

TEST(Xbox, DecodeMapsButtonsAndSticksToHandheldKeys)
{
    const struct {
        const char *name;
        uint16_t buttons;
        int16_t x, y;
        uint16_t down; // active-high handheld keys expected
    } cases[] = {
        {"nothing", 0, 0, 0, 0},
        {"A B Back Start", 0x1000 | 0x2000 | 0x0020 | 0x0010, 0, 0,
         TAXI_KEY_MASK_A | TAXI_KEY_MASK_B | TAXI_KEY_MASK_SELECT | TAXI_KEY_MASK_START},
        {"D-pad", 0x0001 | 0x0002 | 0x0004 | 0x0008, 0, 0,
         TAXI_KEY_MASK_UP | TAXI_KEY_MASK_DOWN | TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_RIGHT},
        {"shoulders", 0x0100 | 0x0200, 0, 0, TAXI_KEY_MASK_L | TAXI_KEY_MASK_R},
        {"X Y and the thumbs press nothing", 0x4000 | 0x8000 | 0x0040 | 0x0080, 0, 0, 0},
        {"stick at the dead zone", 0, 7849, -7849, 0},
        {"stick just past it", 0, 7850, -7850, TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_DOWN},
        {"stick other way", 0, -7850, 7850, TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_UP},
        {"stick full", 0, -32768, -32768, TAXI_KEY_MASK_LEFT | TAXI_KEY_MASK_DOWN},
    };
    // The dead zone includes 7849, so 7850 is the first value that presses a key, and positive y
    // is up. The -32768 row matters because that value has no positive int16_t counterpart:
    // negating it in 16 bits would lose the direction.
    for (const auto &c : cases) {
        taxi_xbox_pad pad;
        // The junk fill makes a field the decoder forgets to write show up in the checks below.
        std::memset(&pad, 0xCC, sizeof pad);
        ASSERT_EQ(taxi_xbox_decode(&pad, c.buttons, c.x, c.y, 200, 3), &pad) << c.name;
        EXPECT_EQ(pad.connected, 1u) << c.name;
        EXPECT_EQ(pad.keys, c.down ^ 0x3FF) << c.name;
        EXPECT_EQ(pad.stick_x, c.x) << c.name;
        EXPECT_EQ(pad.right_trigger, 200) << c.name;
        EXPECT_EQ(pad.left_trigger, 3) << c.name;
        EXPECT_EQ(pad.right_click, (c.buttons & 0x0080) ? 1 : 0) << c.name;
        EXPECT_EQ(pad.spare, 0) << c.name;
    }
    EXPECT_EQ(taxi_xbox_decode(nullptr, 0, 0, 0, 0, 0), nullptr);

    taxi_xbox_pad off;
    std::memset(&off, 0xCC, sizeof off);
    taxi_xbox_disconnected(&off);
    // Bytes 4 and 5 are the keys, 0x3FF in little-endian order; all the others are zero.
    const uint8_t expected[12] = {0, 0, 0, 0, 0xFF, 0x03, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&off, expected, sizeof expected), 0);
}

TEST(Xbox, SteeringCommandGrowsFromEightToOneNinetyTwo)
{
    const struct {
        int16_t x;
        int32_t command;
    } cases[] = {
        {0, 0},      {7849, 0},     {-7849, 0},   {7850, -8},     {-7850, 8},    {7986, -9},
        {20000, -97}, {-20000, 97}, {32767, -192}, {-32767, 191}, {-32768, 192},
    };
    // The command has the opposite sign to the stick, starts at 8 just past the dead zone and
    // reaches 192 at either end. The negative side has one more value, so -32767 gives 191 and
    // -32768 gives 192.
    for (const auto &c : cases)
        EXPECT_EQ(taxi_xbox_steering_command(c.x), c.command) << c.x;

    // Holding takes both arguments: changing the 1 to 2, or the 5 to 0, lets the full -192
    // through.
    EXPECT_EQ(taxi_xbox_vehicle_steering_command(32767, 1, 5), 0) << "held by the vehicle";
    EXPECT_EQ(taxi_xbox_vehicle_steering_command(32767, 2, 5), -192);
    EXPECT_EQ(taxi_xbox_vehicle_steering_command(32767, 1, 0), -192);
    EXPECT_EQ(taxi_xbox_vehicle_steering_command(100, 1, 5), 0);
}

TEST(Xbox, TriggersPressPedalKeysByLayout)
{
    taxi_xbox_pad pad;
    taxi_xbox_decode(&pad, 0x0008, 0, 0, 0, 0); // D-pad right
    const struct {
        const char *name;
        uint8_t right, left, layout;
        uint16_t down;
    } cases[] = {
        {"triggers at 30", 30, 30, 0, TAXI_KEY_MASK_RIGHT},
        {"right at 31, layout 0", 31, 0, 0, TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_A},
        {"left at 31, layout 1", 0, 31, 1, TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_B},
        {"both full, layout 2", 255, 255, 2, TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_R | TAXI_KEY_MASK_L},
        {"layout 3 ignores triggers", 255, 255, 3, TAXI_KEY_MASK_RIGHT},
    };
    // A trigger presses from 31 on. D-pad right, decoded once above, must survive in each row,
    // since pedal keys are added to the pad's own.
    for (const auto &c : cases) {
        pad.right_trigger = c.right;
        pad.left_trigger = c.left;
        EXPECT_EQ(taxi_xbox_driving_keys(&pad, c.layout), c.down ^ 0x3FF) << c.name;
    }
    pad.connected = 0;
    // The pad still has D-pad right and both triggers at 255, so a cleared connected overrides
    // them.
    EXPECT_EQ(taxi_xbox_driving_keys(&pad, 0), 0x3FF);
    EXPECT_EQ(taxi_xbox_driving_keys(nullptr, 0), 0x3FF);
}

TEST(Xbox, SlotSelectionAndCameraCommand)
{
    // The first argument has one bit per slot: 0xA is slots 1 and 3. Without the remembered slot
    // the lowest connected one wins, and 4 means none.
    EXPECT_EQ(taxi_xbox_select_slot(0xA, 3), 3u) << "remembered slot still connected";
    EXPECT_EQ(taxi_xbox_select_slot(0x2, 3), 1u) << "remembered slot gone";
    EXPECT_EQ(taxi_xbox_select_slot(0xC, 4), 2u);
    EXPECT_EQ(taxi_xbox_select_slot(0x0, 0), 4u);
    EXPECT_EQ(taxi_xbox_select_slot(0x10, 4), 4u) << "only four slots";
    EXPECT_EQ(taxi_xbox_select_slot(0x1, 9), 0u);

    // Bit 0 alone changes; the 0xF0 part of the old value stays.
    EXPECT_EQ(taxi_xbox_camera_command(0xF0, 1), 0xF1);
    EXPECT_EQ(taxi_xbox_camera_command(0xF1, 0), 0xF0);
    EXPECT_EQ(taxi_xbox_camera_command(0x01, 7), 0x01);
}

namespace {

struct pads {
    taxi_platform_pad_fake fake = {};
    taxi_platform_pad_ops ops = {};
    taxi_xbox_adapter adapter = {};
    pads()
    {
        taxi_platform_pad_ops_fake(&ops, &fake);
        // The adapter points at this object's own ops, so a copy of pads would still use the
        // original's.
        adapter = taxi_xbox_adapter{&ops, 0, 0, TAXI_XBOX_NO_SLOT};
    }
};

} // namespace

TEST(XboxPoll, SampleComesFromThePlatformPad)
{
    pads p;
    p.fake.connected[2] = 1;
    p.fake.state[2] = taxi_platform_pad_state{7, 0x1000 | 0x0080, 12, 200, 20000, -9000, 0, 0};
    taxi_xbox_pad pad;
    ASSERT_EQ(taxi_xbox_poll(&p.adapter, &pad, 2), &pad);
    EXPECT_EQ(p.fake.loads, 1u);
    EXPECT_EQ(pad.connected, 1u);
    EXPECT_EQ(pad.keys, (TAXI_KEY_MASK_A | TAXI_KEY_MASK_RIGHT | TAXI_KEY_MASK_DOWN) ^ 0x3FF);
    EXPECT_EQ(pad.stick_x, 20000);
    EXPECT_EQ(pad.right_trigger, 200);
    EXPECT_EQ(pad.left_trigger, 12);
    EXPECT_EQ(pad.right_click, 1);

    // Slot 0 is unplugged and the other two are out of range; the connected sample left in pad
    // must be overwritten for each.
    for (uint32_t slot : {0u, 4u, 0xFFFFFFFFu}) {
        taxi_xbox_poll(&p.adapter, &pad, slot);
        EXPECT_EQ(pad.connected, 0u) << slot;
        EXPECT_EQ(pad.keys, 0x3FF) << slot;
    }
    EXPECT_EQ(p.fake.loads, 1u) << "the library is looked for once";
}

TEST(XboxPoll, MissingLibraryOrPadsReadDisconnected)
{
    pads p;
    p.fake.no_library = 1;
    p.fake.connected[0] = 1;
    taxi_xbox_pad pad;
    for (int i = 0; i < 3; ++i) {
        taxi_xbox_poll(&p.adapter, &pad, 0);
        EXPECT_EQ(pad.connected, 0u);
    }
    // A failed load is remembered: three polls try once and never sample, although pad 0 is
    // plugged in.
    EXPECT_EQ(p.fake.loads, 1u);
    EXPECT_EQ(p.fake.samples, 0u);

    taxi_xbox_adapter none = {nullptr, 0, 0, TAXI_XBOX_NO_SLOT};
    taxi_xbox_poll_any(&none, &pad);
    EXPECT_EQ(pad.keys, 0x3FF);
    taxi_xbox_poll_any(nullptr, &pad);
    EXPECT_EQ(pad.connected, 0u);
    EXPECT_EQ(taxi_xbox_poll_any(&none, nullptr), nullptr);
}

TEST(XboxPoll, PollAnyKeepsThePadInUse)
{
    pads p;
    p.fake.connected[1] = 1;
    p.fake.connected[3] = 1;
    p.fake.state[1].buttons = 0x1000; // A
    p.fake.state[3].buttons = 0x2000; // B
    p.adapter.current = 3;
    taxi_xbox_pad pad;
    taxi_xbox_poll_any(&p.adapter, &pad);
    EXPECT_EQ(pad.keys, TAXI_KEY_MASK_B ^ 0x3FF);
    EXPECT_EQ(p.fake.samples, 1u) << "a remembered pad still connected is read alone";
    EXPECT_EQ(p.adapter.current, 3u);

    p.fake.connected[3] = 0;
    taxi_xbox_poll_any(&p.adapter, &pad);
    EXPECT_EQ(pad.keys, TAXI_KEY_MASK_A ^ 0x3FF);
    EXPECT_EQ(p.adapter.current, 1u);
    p.fake.connected[3] = 1;
    taxi_xbox_poll_any(&p.adapter, &pad);
    EXPECT_EQ(p.adapter.current, 1u) << "a returning pad does not take over";

    p.fake.connected[1] = p.fake.connected[3] = 0;
    std::memset(&pad, 0x55, sizeof pad);
    taxi_xbox_poll_any(&p.adapter, &pad);
    EXPECT_EQ(p.adapter.current, 4u);
    const uint8_t disconnected[12] = {0, 0, 0, 0, 0xFF, 0x03, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&pad, disconnected, sizeof pad), 0);

    p.fake.connected[2] = 1;
    taxi_xbox_poll_any(&p.adapter, &pad);
    EXPECT_EQ(p.adapter.current, 2u);
    EXPECT_EQ(pad.connected, 1u);
}
