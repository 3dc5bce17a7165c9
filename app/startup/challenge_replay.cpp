#include "app/startup/challenge_replay.h"

#include <cstdio>
#include <vector>

#include "common/file.h"

app_challenge_replays challenge_replays;

namespace {

enum { MAX_FIELDS = 5 };

struct replay_format {
    uint8_t fields;
    int32_t lo[MAX_FIELDS];
    int32_t hi[MAX_FIELDS];
    uint32_t min_records;
    uint32_t max_records;
    const char *missing;
    const char *out_of_range;
    const char *invalid;
};

const char DRIFT_MISSING[] = "Drift raw replay missing.";
const char DRIFT_INVALID[] = "Drift raw replay invalid.";
const char DRIFT_RAW_RANGE[] = "Drift raw replay accepts1800 original10-bit button states.";
const char COURSE_RANGE[] = "Course replay exceeds original timer capacity or invalid mask/stick/held input.";

const replay_format &format_of(app_replay_kind kind)
{
    static const replay_format formats[] = {
        {5, {0, -32768, -32768, 0, 0}, {65535, 32767, 32767, 255, 255}, APP_DRIFT_REPLAY_RECORDS,
         APP_DRIFT_REPLAY_RECORDS, DRIFT_MISSING, "Invalid bounded synthetic XInput sample.", DRIFT_INVALID},
        {1, {0}, {1023}, APP_DRIFT_REPLAY_RECORDS, APP_DRIFT_REPLAY_RECORDS, DRIFT_MISSING, DRIFT_RAW_RANGE,
         DRIFT_INVALID},
        {1, {0}, {1023}, 1, APP_DRIFT_REPLAY_RECORDS, DRIFT_MISSING, DRIFT_RAW_RANGE, DRIFT_INVALID},
        {3, {0, -192, 0}, {63, 192, 1023}, 1, APP_TURN_REPLAY_RECORDS, "Turn input replay missing.", COURSE_RANGE,
         "Invalid Turn input replay."},
        {3, {0, -192, 0}, {63, 192, 1023}, 1, APP_BOUND_REPLAY_RECORDS, "Turn input replay missing.", COURSE_RANGE,
         "Invalid Turn input replay."},
        {2, {0, -192}, {63, 192}, 1, APP_BALL_REPLAY_RECORDS, "Ball input replay missing.",
         "Ball replay accepts1..2700 action masks0..63 and original stick commands-192..192.",
         "Ball input replay invalid."},
        {1, {0}, {63}, 1, APP_FLAG_REPLAY_RECORDS, "Flag replay input missing.",
         "Flag replay accepts1..1200 six-action masks0..63.", "Flag replay input invalid."},
    };
    return formats[kind];
}

bool is_space(uint8_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One decimal number at `pos` (an optional sign, then digits), as a %d
// conversion reads it, but without its undefined overflow: a numeral past
// the 32-bit range saturates, which no field's range admits. False when no
// number starts there (pos is then unchanged).
bool read_number(const uint8_t *bytes, size_t size, size_t *pos, int64_t *out)
{
    size_t p = *pos;
    bool negative = false;
    if (p < size && (bytes[p] == '+' || bytes[p] == '-')) {
        negative = bytes[p] == '-';
        ++p;
    }
    if (p >= size || bytes[p] < '0' || bytes[p] > '9')
        return false;
    int64_t value = 0;
    for (; p < size && bytes[p] >= '0' && bytes[p] <= '9'; ++p)
        if (value <= INT64_C(0xFFFFFFFF))
            value = value * 10 + (bytes[p] - '0');
    *out = negative ? -value : value;
    *pos = p;
    return true;
}

// The records, field by field, into `records` (fields per record in a
// row); null or the sentence.
const char *decode_records(const replay_format &format, const uint8_t *bytes, size_t size,
                           std::vector<int32_t> *records, uint32_t *count)
{
    size_t pos = 0;
    uint32_t n = 0;
    for (;;) {
        int64_t record[MAX_FIELDS] = {};
        uint8_t got = 0;
        for (; got < format.fields; ++got) {
            while (pos < size && is_space(bytes[pos]))
                ++pos;
            if (!read_number(bytes, size, &pos, &record[got]))
                break;
        }
        // An incomplete last record is ignored whatever its numbers are; a
        // complete one must lie in range.
        if (got < format.fields)
            break;
        for (uint8_t f = 0; f < format.fields; ++f)
            if (record[f] < format.lo[f] || record[f] > format.hi[f])
                return format.out_of_range;
        if (n == format.max_records)
            return format.out_of_range;
        for (uint8_t f = 0; f < format.fields; ++f)
            records->push_back(static_cast<int32_t>(record[f]));
        ++n;
    }
    // Only the end of the file may follow the last complete record (after
    // a final incomplete one, or blanks).
    if (pos != size || n < format.min_records)
        return format.invalid;
    *count = n;
    return nullptr;
}

} // namespace

const char *app_challenge_replay_decode(app_replay_kind kind, const uint8_t *bytes, size_t size,
                                        app_challenge_replays *out)
{
    if (kind < APP_REPLAY_DRIFT_PAD || kind > APP_REPLAY_FLAG)
        return DRIFT_INVALID;
    const replay_format &format = format_of(kind);
    if (!out || (!bytes && size > 0))
        return format.invalid;
    std::vector<int32_t> records;
    uint32_t count = 0;
    if (const char *sentence = decode_records(format, bytes, size, &records, &count))
        return sentence;
    const int32_t *r = records.data();
    switch (kind) {
    case APP_REPLAY_DRIFT_PAD:
        for (uint32_t i = 0; i < count; ++i, r += 5)
            taxi_xbox_decode(&out->drift_xbox_samples[i], static_cast<uint16_t>(r[0]), static_cast<int16_t>(r[1]),
                             static_cast<int16_t>(r[2]), static_cast<uint8_t>(r[3]), static_cast<uint8_t>(r[4]));
        out->drift_raw_count = count;
        break;
    case APP_REPLAY_DRIFT_RAW:
    case APP_REPLAY_JUMP_RAW:
        for (uint32_t i = 0; i < count; ++i)
            out->drift_raw_replay[i] = static_cast<uint16_t>(r[i]);
        out->drift_raw_count = count;
        break;
    case APP_REPLAY_TURN:
    case APP_REPLAY_BOUND:
        for (uint32_t i = 0; i < count; ++i, r += 3) {
            out->turn_input_masks[i] = static_cast<uint8_t>(r[0]);
            out->turn_input_analog[i] = static_cast<int16_t>(r[1]);
            out->turn_input_held[i] = static_cast<uint16_t>(r[2]);
        }
        out->turn_input_count = count;
        break;
    case APP_REPLAY_BALL:
        for (uint32_t i = 0; i < count; ++i, r += 2) {
            out->ball_input_masks[i] = static_cast<uint8_t>(r[0]);
            out->ball_input_analog[i] = static_cast<int16_t>(r[1]);
        }
        out->ball_input_count = count;
        break;
    case APP_REPLAY_FLAG:
        for (uint32_t i = 0; i < count; ++i)
            out->flag_input_replay[i] = static_cast<uint8_t>(r[i]);
        out->flag_input_count = count;
        break;
    }
    return nullptr;
}

const char *app_challenge_replay_load(app_replay_kind kind, const char *path, app_challenge_replays *out)
{
    if (kind < APP_REPLAY_DRIFT_PAD || kind > APP_REPLAY_FLAG)
        return DRIFT_INVALID;
    const replay_format &format = format_of(kind);
    if (!path)
        return format.missing;
    // Generous: a replay is a few tens of kilobytes, blanks included.
    static const size_t max_size = 64u << 20;
    std::vector<uint8_t> bytes;
    if (taxi_file_read_all(path, 0, max_size, &bytes) != 0) {
        // Told apart only for the sentence: a file that opens but cannot be
        // read whole (too large, a read error) is invalid, not missing.
        std::FILE *file = std::fopen(path, "rb");
        if (!file)
            return format.missing;
        std::fclose(file);
        return format.invalid;
    }
    return app_challenge_replay_decode(kind, bytes.data(), bytes.size(), out);
}
