/*
 * Packs held keys into a command prefilled with 0xA5, so that bytes left alone can be told from
 * bytes cleared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sim/vehicle/command.h"

TEST(Command, PackTakesTheHeldKeys)
{
    taxi_drive_command c;
    std::memset(&c, 0xA5, sizeof c);
    c.camera = 0xFF;
    uint8_t held[TAXI_KEY_COUNT] = {};
    held[TAXI_KEY_INDEX_LEFT] = 1;
    held[TAXI_KEY_INDEX_A] = 1;
    // A held value of 3 still sets just the one R bit.
    held[TAXI_KEY_INDEX_R] = 3;
    held[TAXI_KEY_INDEX_START] = 1; // not a driving key
    ASSERT_EQ(taxi_command_pack(&c, held), 0);
    // Left in bits 0 and 6, A in 2, R in 4.
    EXPECT_EQ(c.bits, 0x55);
    EXPECT_EQ(c.camera, 0xFC);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&c);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(bytes[k], 0xA5) << k;
    for (int k = 6; k < 16; ++k)
        EXPECT_EQ(bytes[k], 0) << k;

    held[TAXI_KEY_INDEX_LEFT] = 0;
    held[TAXI_KEY_INDEX_RIGHT] = 1;
    held[TAXI_KEY_INDEX_B] = 1;
    held[TAXI_KEY_INDEX_L] = 1;
    ASSERT_EQ(taxi_command_pack(&c, held), 0);
    // A and R keep bits 2 and 4, Left's bits 0 and 6 clear, and the new keys set 1, 3, 5 and 7.
    EXPECT_EQ(c.bits, 0xBE);
    EXPECT_EQ(taxi_command_pack(&c, nullptr), -1);
    EXPECT_EQ(taxi_command_pack(nullptr, held), -1);
}
