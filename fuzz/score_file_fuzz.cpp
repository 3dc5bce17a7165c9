/*
 * Decodes arbitrary bytes as a score file into a zeroed ranking.
 */
#include <cstddef>
#include <cstdint>

#include "frontend/save/score_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_score_ranking ranking{};
    taxi_score_file_decode(data, size, &ranking);
    return 0;
}
