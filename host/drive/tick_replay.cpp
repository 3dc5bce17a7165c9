/*
 * Turns decimal text held in memory into tick records, one record per call. Bytes come in through
 * open, or through read, which gathers a stream and hands it to open. Each next call parses at the
 * shared cursor by way of number, checks the range, and moves the cursor and the record count once
 * the record is complete. A caller must open or read a replay before asking for records.
 */
#include "host/drive/tick_replay.h"

#include "common/numeral.h"

namespace {

// One number at *at, read as "%u" (unsigned) or "%d" (signed) reads it,
// within lo..hi. Moves *at just past its last digit.
int number(const taxi_tick_replay *r, size_t *at, bool sign, int64_t lo, int64_t hi, int64_t *out)
{
    // Parsing runs on a copy of the position, so a failed parse or a value out of range leaves *at
    // and *out as they were.
    size_t p = *at;
    int64_t value = 0;
    if (sign) {
        int32_t v = 0;
        if (taxi_numeral_i32(r->bytes.data(), r->bytes.size(), &p, &v) != 0)
            return -1;
        value = v;
    } else {
        uint32_t v = 0;
        if (taxi_numeral_u32(r->bytes.data(), r->bytes.size(), &p, &v) != 0)
            return -1;
        value = v;
    }
    if (value < lo || value > hi)
        return -1;
    *at = p;
    *out = value;
    return 0;
}

// A record of one unsigned number within lo..hi.
int single(taxi_tick_replay *r, int64_t lo, int64_t hi, int64_t *out)
{
    if (!r)
        return -1;
    // The cursor moves after the number has passed its range check, so a bad record is met again
    // by the next call.
    size_t at = r->cursor;
    if (number(r, &at, false, lo, hi, out) != 0)
        return -1;
    r->cursor = at;
    r->records += 1;
    return 0;
}

} // namespace

int taxi_tick_replay_open(taxi_tick_replay *replay, const uint8_t *bytes, size_t size)
{
    // A null pointer is accepted with size 0, which is what read may pass for an empty stream.
    if (!replay || (!bytes && size > 0) || size > TAXI_TICK_REPLAY_MAX_BYTES)
        return -1;
    replay->bytes.assign(bytes, bytes + size);
    replay->cursor = 0;
    replay->records = 0;
    return 0;
}

int taxi_tick_replay_read(taxi_tick_replay *replay, std::FILE *file)
{
    if (!replay || !file)
        return -1;
    // The stream is gathered in a local vector first, so a read error or an oversized stream
    // leaves the replay untouched.
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes.size() + got > TAXI_TICK_REPLAY_MAX_BYTES)
            return -1;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread answers 0 both at the end and on an error, and ferror tells the two apart.
    if (std::ferror(file))
        return -1;
    return taxi_tick_replay_open(replay, bytes.data(), bytes.size());
}

int taxi_step_replay_next(taxi_tick_replay *replay, uint32_t *frames)
{
    int64_t v = 0;
    // The null check comes first, so a null frames does not use up a record.
    if (!frames || single(replay, 1, TAXI_STEP_REPLAY_MAX_FRAMES, &v) != 0)
        return -1;
    *frames = uint32_t(v);
    return 0;
}

int taxi_key_replay_next(taxi_tick_replay *replay, uint16_t *keys)
{
    int64_t v = 0;
    if (!keys || single(replay, 0, TAXI_KEY_REPLAY_MAX_KEYS, &v) != 0)
        return -1;
    *keys = uint16_t(v);
    return 0;
}

int taxi_pad_replay_next(taxi_tick_replay *replay, taxi_xbox_pad *pad)
{
    if (!replay || !pad)
        return -1;
    // All five numbers advance one local position. If the fourth is 256, for example, the first
    // three are given up too and the replay's cursor stays at the start of the record.
    size_t at = replay->cursor;
    int64_t buttons = 0, x = 0, y = 0, right = 0, left = 0;
    if (number(replay, &at, false, 0, 0xFFFF, &buttons) != 0 || number(replay, &at, true, -32768, 32767, &x) != 0 ||
        number(replay, &at, true, -32768, 32767, &y) != 0 || number(replay, &at, false, 0, 255, &right) != 0 ||
        number(replay, &at, false, 0, 255, &left) != 0)
        return -1;
    replay->cursor = at;
    replay->records += 1;
    taxi_xbox_decode(pad, uint16_t(buttons), int16_t(x), int16_t(y), uint8_t(right), uint8_t(left));
    return 0;
}
