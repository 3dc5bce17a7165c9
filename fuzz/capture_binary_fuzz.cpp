#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diag/capture/capture_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    taxi_capture_header header{};
    size_t first = 0;
    if (taxi_capture_read_binary(data, size, &header, &first) == 0 && header.count > 0) {
        // The reader vouched for the records: the last one lies in the buffer.
        uint8_t last[sizeof(taxi_traffic_common_record)];
        std::memcpy(last, data + first + size_t(header.count - 1) * header.record_size, header.record_size);
    }
    return 0;
}
