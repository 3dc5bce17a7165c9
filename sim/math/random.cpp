#include "sim/math/random.h"

#include <cinttypes>

#include "common/wrap.h"

namespace {

const char other_label[] = "other";

std::FILE *random_trace = nullptr;
const char *random_label = other_label;

// Doubling, then the feedback fold: the new word always lies in
// 0..0x7FFFFFFF.
uint32_t next_state(uint32_t s)
{
    uint32_t t = s != 0 ? s << 1 : 0x8CA4829Cu;
    if (t & 0x80000000u)
        t ^= 0x1D872B41u;
    return (t & 0x7FFFFFFFu) ^ 0x06000000u;
}

int32_t draw(uint32_t *state, int32_t lo, int32_t hi)
{
    if (!state)
        return lo;
    uint32_t old_state = *state;
    uint32_t s = next_state(old_state);
    *state = s;
    int32_t n = taxi_wrap_add(taxi_wrap_sub(hi, lo), 1);
    int32_t result = lo;
    if (n != 0)
        result = taxi_wrap_add(lo, taxi_rem_trunc(taxi_i32(s), n));
    if (random_trace) {
        // The fields are 32-bit on every host: printed through the fixed-width
        // formats so that the text does not depend on the size of long.
        std::fprintf(random_trace, "%s %" PRIu32 " %" PRId32 " %" PRId32 " %" PRIu32 " %" PRId32 "\n",
                     random_label, old_state, lo, hi, s, result);
    }
    return result;
}

} // namespace

int32_t taxi_random_range(uint32_t *state, int32_t lo, int32_t hi)
{
    return draw(state, lo, hi);
}

int32_t taxi_random_range_tagged(uint32_t *state, int32_t lo, int32_t hi, const char *label)
{
    const char *kept = random_label;
    random_label = label ? label : other_label;
    int32_t result = draw(state, lo, hi);
    random_label = kept;
    return result;
}

const char *taxi_random_trace(std::FILE *file)
{
    random_trace = file;
    random_label = other_label;
    return random_label;
}

const char *taxi_random_trace_label(const char *label)
{
    random_label = label ? label : other_label;
    return random_label;
}

uint32_t taxi_random_fold(uint32_t *state)
{
    if (!state)
        return 0;
    uint32_t w = *state;
    w = (w & 0x80000000u) ? (w & 0x7FFFFFFFu) ^ 0x1B872B41u : (w & 0x7FFFFFFFu) ^ 0x06000000u;
    *state = w;
    return w;
}
