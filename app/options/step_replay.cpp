#include "app/options/step_replay.h"

#include "common/numeral.h"

namespace {

// The longest head worth looking at: the tag, blanks and the number. Heads
// longer than this are refused.
const size_t max_head = 256;

} // namespace

int app_step_replay_header(const uint8_t *bytes, size_t size, int32_t *delta, size_t *consumed)
{
    static const char tag[] = "initial_delta";
    if ((!bytes && size > 0) || !delta || !consumed)
        return -1;
    // The tag starts the file: a literal of the format skips no blanks.
    size_t p = 0;
    for (const char *t = tag; *t; ++t, ++p)
        if (p >= size || bytes[p] != static_cast<uint8_t>(*t))
            return -1;
    uint32_t value = 0;
    if (taxi_numeral_u32(bytes, size, &p, &value) != 0 || value > APP_STEP_REPLAY_MAX_DELTA)
        return -1;
    *delta = static_cast<int32_t>(value);
    *consumed = p;
    return 0;
}

int app_step_replay_read_header(std::FILE *file, int32_t *delta)
{
    if (!file || !delta)
        return -1;
    uint8_t head[max_head];
    const size_t got = std::fread(head, 1, sizeof(head), file);
    if (std::ferror(file))
        return -1;
    int32_t value = 0;
    size_t consumed = 0;
    if (app_step_replay_header(head, got, &value, &consumed) != 0)
        return -1;
    // A head cut by the read window could continue with more digits.
    if (consumed == got && got == sizeof(head))
        return -1;
    std::clearerr(file);
    if (std::fseek(file, static_cast<long>(consumed), SEEK_SET) != 0)
        return -1;
    *delta = value;
    return 0;
}
