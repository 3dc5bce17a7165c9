/*
 * Reads arbitrary bytes as a context contract and traps when an accepted one has no rows or more
 * than TAXI_CONTEXT_ROWS; refused input ends the run normally.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diag/script/context.h"

// The contract is 20 MB: one, reused.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static taxi_context_contract contract;
    const char *failure = nullptr;
    if (taxi_context_contract_read(reinterpret_cast<const char *>(data), size, &contract, &failure) == 0 &&
        (contract.row_count < 1 || contract.row_count > TAXI_CONTEXT_ROWS))
        __builtin_trap();
    return 0;
}
