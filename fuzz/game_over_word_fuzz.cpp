/*
 * Decodes arbitrary bytes into a buffer of TAXI_GAME_OVER_LETTERS plus one characters.
 */
#include <cstddef>
#include <cstdint>

#include "frontend/screens/game_over_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char word[TAXI_GAME_OVER_LETTERS + 1];
    taxi_game_over_word_decode(data, size, word);
    return 0;
}
