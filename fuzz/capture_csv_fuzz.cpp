#include <cstddef>
#include <cstdint>
#include <vector>

#include "diag/capture/capture_write.h"

// The first byte picks the table (decision trace, delivery audit, earned
// input trace); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char *headers[] = {taxi_capture_decision_header, taxi_capture_audit_header,
                             taxi_capture_earned_trace_header};
    const uint32_t columns[] = {TAXI_CAPTURE_DECISION_COLUMNS, TAXI_DELIVERY_AUDIT_VALUES, TAXI_EARNED_TRACE_VALUES};
    const unsigned pick = data[0] % 3;
    std::vector<int64_t> values;
    const int64_t rows = taxi_capture_read_csv(reinterpret_cast<const char *>(data + 1), size - 1, headers[pick],
                                               columns[pick], &values);
    if (rows >= 0 && values.size() != size_t(rows) * columns[pick])
        __builtin_trap();
    return 0;
}
