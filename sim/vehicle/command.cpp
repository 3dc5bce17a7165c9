/*
 * Folds held-key bytes into one command byte through a table in which Left and Right stand twice,
 * so either key sets two bits. Bytes 0 to 3 of the record keep what the caller had there.
 */
#include "sim/vehicle/command.h"

#include <cstring>

int taxi_command_pack(taxi_drive_command *command, const uint8_t *held)
{
    if (!command || !held)
        return -1;
    // Command bit k comes from the key kKeys[k].
    static const int kKeys[8] = {TAXI_KEY_INDEX_LEFT, TAXI_KEY_INDEX_RIGHT, TAXI_KEY_INDEX_A, TAXI_KEY_INDEX_B,
                                 TAXI_KEY_INDEX_R,    TAXI_KEY_INDEX_L,     TAXI_KEY_INDEX_LEFT, TAXI_KEY_INDEX_RIGHT};
    uint8_t bits = 0;
    for (int k = 0; k < 8; ++k)
        if (held[kKeys[k]])
            bits = static_cast<uint8_t>(bits | (1u << k));
    command->bits = bits;
    command->camera = static_cast<uint8_t>(command->camera & ~0x03u);
    std::memset(reinterpret_cast<uint8_t *>(command) + 6, 0, 10);
    return 0;
}
