// The default ranking values of the fare session over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "rules/fares/fare_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t values[TAXI_RANKING_VALUES];
    taxi_results_scores_decode(values, data, size);
    return 0;
}
