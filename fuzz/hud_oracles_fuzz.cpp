// The HUD checks' reference file readers (the tip frames and the rank label
// frames) on arbitrary bytes: every case either reads whole or is refused,
// and a file whose every case reads and whose length is exact is written
// back to the same bytes from what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/le.h"
#include "diag/gpucheck/hud_checks.h"

namespace {

void put(std::vector<uint8_t> *out, uint32_t v)
{
    uint8_t b[4];
    taxi_le_put_u32(b, v);
    out->insert(out->end(), b, b + 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Tip frames.
    std::vector<uint8_t> again;
    put(&again, TAXI_TIP_ORACLE_CASES);
    bool whole = size == TAXI_TIP_ORACLE_BYTES;
    for (uint32_t k = 0; k < TAXI_TIP_ORACLE_CASES; ++k) {
        taxi_tip_oracle_case c{};
        const uint8_t *frame = nullptr;
        const int r = taxi_tip_oracle_case_read(data, size, k, &c, &frame);
        if (r != 0) {
            if (r != -1 && r != -2)
                std::abort();
            whole = false;
            break;
        }
        for (int32_t v : {c.x, c.y, c.kind, c.frame})
            put(&again, static_cast<uint32_t>(v));
        again.insert(again.end(), frame, frame + 38400);
    }
    if (whole && std::memcmp(again.data(), data, size) != 0)
        std::abort();

    // Rank label frames.
    again.clear();
    put(&again, TAXI_RANK_ORACLE_CASES);
    whole = size == TAXI_RANK_ORACLE_BYTES;
    for (uint32_t k = 0; k < TAXI_RANK_ORACLE_CASES; ++k) {
        taxi_rank_oracle_case c{};
        const uint8_t *frame = nullptr;
        const int r = taxi_rank_oracle_case_read(data, size, k, &c, &frame);
        if (r != 0) {
            if (r != -1 && r != -2)
                std::abort();
            whole = false;
            break;
        }
        put(&again, c.language);
        put(&again, static_cast<uint32_t>(c.x));
        again.insert(again.end(), frame, frame + 38400);
    }
    if (whole && std::memcmp(again.data(), data, size) != 0)
        std::abort();
    return 0;
}
