// A clock tape's bytes as a replay arms them, then replayed to the end: the
// identity is taken from the tape itself and the CRC is made right, so that
// the fuzzer reaches past both checks into the records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/le.h"
#include "diag/tape/source_timing.h"

namespace {

int no_service(void *, uint32_t) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < TAXI_TIMING_COMPACT_HEADER)
        return 0;
    std::vector<uint8_t> tape(data, data + size);
    taxi_le_put_u32(tape.data() + size - 4, taxi_timing_crc32(tape.data(), size - 4));
    const bool compact = std::memcmp(data, TAXI_TIMING_COMPACT_MAGIC, 8) == 0;
    uint8_t id[TAXI_TIMING_IDENTITY_SIZE];
    std::memcpy(id, data + (compact ? 32 : 24), sizeof id);
    source_timing_state replay{};
    if (source_timing_arm_replay(&replay, tape.data(), tape.size(), id) != nullptr)
        return 0;
    // A valid tape replays from a reset clock only if it was recorded from
    // one; either way every record is decoded and checked.
    taxi_host_time host{};
    taxi_host_time_reset(&host);
    for (uint64_t i = 0; i < replay.stream.records; ++i) {
        uint64_t ns = 0;
        int32_t frames = 0;
        if (source_timing_boundary(&replay, 1, &host, &ns, no_service, nullptr, &frames) != nullptr)
            break;
        if (frames < 0)
            __builtin_trap();
    }
    if (!replay.stream.failed && replay.stream.boundary == replay.stream.records &&
        source_timing_finish(&replay) != nullptr)
        __builtin_trap(); // a validated tape is read to its CRC exactly
    return 0;
}
