/*
 * Turns clock boundaries into records and records into file bytes, and checks them both ways. A
 * tape advance takes or makes one record while it moves the host clock; a record packs into 74
 * fixed bytes, and the compact codec stores that packed form as differences from the one before.
 * Both file checks decode every record, which recomputes the clock's advance, so a matching CRC
 * alone is not enough. Compact records depend on the context left by earlier ones and must be
 * decoded in order from an all-zero context.
 */
#include "diag/tape/clock_tape.h"

#include <cstring>

#include "common/le.h"

const char TAXI_TIMING_LEGACY_MAGIC[8] = {'Q', 'V', 'T', 'I', 'M', 'E', '\r', '\n'};
const char TAXI_TIMING_COMPACT_MAGIC[8] = {'Q', 'V', 'C', 'L', 'O', 'C', 'K', '2'};

// Each width must equal the step to the next entry of field_offsets, since field_get and field_put
// use both tables: field 9 is 1 byte wide at 44, so field 10 starts at 45.
const uint8_t taxi_timing_field_widths[TAXI_TIMING_FIELD_COUNT] = {4, 4, 8, 8, 4, 4, 4, 4, 4, 1,
                                                                   8, 4, 4, 4, 4, 4, 1};

namespace {

constexpr uint32_t field_offsets[TAXI_TIMING_FIELD_COUNT] = {0,  4,  8,  16, 24, 28, 32, 36, 40,
                                                             44, 45, 53, 57, 61, 65, 69, 73};
static_assert(field_offsets[16] + 1 == TAXI_TIMING_PACKED_SIZE);

// Byte offsets of the file headers' fields.
constexpr uint32_t HEADER_VERSION = 8;
constexpr uint32_t HEADER_ONE = 12;
constexpr uint32_t HEADER_COUNT = 16;
constexpr uint32_t LEGACY_IDENTITY = 24;
constexpr uint32_t COMPACT_PAYLOAD = 24;
constexpr uint32_t COMPACT_IDENTITY = 32;
static_assert(LEGACY_IDENTITY + TAXI_TIMING_IDENTITY_SIZE == TAXI_TIMING_LEGACY_HEADER);
static_assert(COMPACT_IDENTITY + TAXI_TIMING_IDENTITY_SIZE == TAXI_TIMING_COMPACT_HEADER);
static_assert(TAXI_TIMING_COMPACT_RECORD_MAX == 3 + TAXI_TIMING_FIELD_COUNT * 10);

// Widens a packed field to 64 bits without sign extension, so a signed field of -1 comes back as
// 0xFFFFFFFF. The width check in the compact decoder depends on that zero upper half.
uint64_t field_get(const uint8_t *packed, unsigned field)
{
    const uint8_t *p = packed + field_offsets[field];
    switch (taxi_timing_field_widths[field]) {
    case 1:
        return p[0];
    case 4:
        return taxi_le_u32(p);
    default:
        return taxi_le_u64(p);
    }
}

void field_put(uint8_t *packed, unsigned field, uint64_t value)
{
    uint8_t *p = packed + field_offsets[field];
    switch (taxi_timing_field_widths[field]) {
    case 1:
        p[0] = static_cast<uint8_t>(value);
        break;
    case 4:
        taxi_le_put_u32(p, static_cast<uint32_t>(value));
        break;
    default:
        taxi_le_put_u64(p, value);
        break;
    }
}

// Writes a host clock as 29 bytes, member by member, so that struct padding never reaches the
// file. get_host must mirror these offsets.
void put_host(uint8_t *p, const taxi_host_time *h)
{
    taxi_le_put_u64(p, h->phase);
    taxi_le_put_u32(p + 8, h->frame_counter);
    taxi_le_put_u32(p + 12, h->presented.last_counter);
    taxi_le_put_i32(p + 16, h->presented.total);
    taxi_le_put_i32(p + 20, h->presented.tick);
    taxi_le_put_i32(p + 24, h->presented.delta);
    p[28] = h->presented.parity;
}

void get_host(const uint8_t *p, taxi_host_time *h)
{
    h->phase = taxi_le_u64(p);
    h->frame_counter = taxi_le_u32(p + 8);
    h->presented.last_counter = taxi_le_u32(p + 12);
    h->presented.total = taxi_le_i32(p + 16);
    h->presented.tick = taxi_le_i32(p + 20);
    h->presented.delta = taxi_le_i32(p + 24);
    h->presented.parity = p[28];
}

bool identity_equal(const uint8_t *at, const uint8_t *identity)
{
    return std::memcmp(at, identity, TAXI_TIMING_IDENTITY_SIZE) == 0;
}

// Decodes the N records of a compact payload from a fresh context; every
// record must be valid and together they must take exactly `size` bytes.
bool compact_payload_ok(const uint8_t *payload, uint64_t size, uint64_t record_count)
{
    // A record takes at least its 3 mask bytes, so 10 bytes hold no more than 3 records. Dividing
    // the size can't overflow as multiplying the count could, and a huge count is refused before
    // the loop.
    if (record_count > size / TAXI_TIMING_COMPACT_RECORD_MIN)
        return false;
    taxi_timing_compact_context context{};
    uint64_t at = 0;
    for (uint64_t i = 0; i < record_count; ++i) {
        uint8_t packed[TAXI_TIMING_PACKED_SIZE];
        size_t consumed = 0;
        taxi_timing_record record;
        // The first call checks the coding, the second that the clock really advances as the
        // record says. The decoder never consumes more than it is offered, so size - at can't
        // wrap.
        if (taxi_timing_compact_decode(&context, payload + at, size - at, packed, &consumed) != 0 ||
            taxi_timing_record_decode(packed, &record) != 0)
            return false;
        at += consumed;
    }
    return at == size;
}

// Checks the whole legacy file, not just the header. Success means that every record has decoded,
// which taxi_timing_format_decode relies on.
bool legacy_header_ok(const uint8_t *file, uint64_t length, const uint8_t *identity, uint64_t *count_out)
{
    if (!file || !identity || !count_out || length < TAXI_TIMING_LEGACY_MIN)
        return false;
    if (std::memcmp(file, TAXI_TIMING_LEGACY_MAGIC, 8) != 0 ||
        taxi_le_u32(file + HEADER_VERSION) != TAXI_TIMING_LEGACY_VERSION || taxi_le_u32(file + HEADER_ONE) != 1 ||
        !identity_equal(file + LEGACY_IDENTITY, identity))
        return false;
    const uint64_t count = taxi_le_u64(file + HEADER_COUNT);
    uint64_t size = 0;
    // Two records need exactly 2 * 74 + 156 = 304 bytes. Once this holds, every record offset in
    // the loop below lies inside the file.
    if (taxi_timing_format_size(count, &size) != 0 || size != length)
        return false;
    const uint64_t body = length - 4;
    if (taxi_timing_crc32(file, body) != taxi_le_u32(file + body))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        taxi_timing_record record;
        if (taxi_timing_record_decode(file + TAXI_TIMING_LEGACY_HEADER + i * TAXI_TIMING_PACKED_SIZE, &record) != 0)
            return false;
    }
    *count_out = count;
    return true;
}

} // namespace

uint32_t taxi_timing_crc32(const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool taxi_host_time_equal(const taxi_host_time *a, const taxi_host_time *b)
{
    // Compared member by member because memcmp would also look at padding bytes, whose content is
    // not defined.
    return a->phase == b->phase && a->frame_counter == b->frame_counter &&
           a->presented.last_counter == b->presented.last_counter && a->presented.total == b->presented.total &&
           a->presented.tick == b->presented.tick && a->presented.delta == b->presented.delta &&
           a->presented.parity == b->presented.parity;
}

bool taxi_timing_record_valid(const taxi_timing_record *record)
{
    if (!record || record->site == 0)
        return false;
    taxi_host_time advanced = record->before;
    int32_t frames = 0;
    if (taxi_host_time_advance(&advanced, record->elapsed_ns, &frames) != 0)
        return false;
    return static_cast<uint32_t>(frames) == record->frames && taxi_host_time_equal(&advanced, &record->after);
}

int taxi_timing_record_encode(const taxi_timing_record *record, uint8_t packed[TAXI_TIMING_PACKED_SIZE])
{
    // Validity is settled before the first byte is written, so a refused record leaves `packed`
    // untouched.
    if (!packed || !taxi_timing_record_valid(record))
        return -1;
    taxi_le_put_u32(packed, record->site);
    taxi_le_put_u32(packed + 4, record->frames);
    taxi_le_put_u64(packed + 8, record->elapsed_ns);
    put_host(packed + 16, &record->before);
    put_host(packed + 45, &record->after);
    return 0;
}

int taxi_timing_record_decode(const uint8_t packed[TAXI_TIMING_PACKED_SIZE], taxi_timing_record *record)
{
    if (!packed || !record)
        return -1;
    taxi_timing_record r{};
    r.site = taxi_le_u32(packed);
    r.frames = taxi_le_u32(packed + 4);
    r.elapsed_ns = taxi_le_u64(packed + 8);
    get_host(packed + 16, &r.before);
    get_host(packed + 45, &r.after);
    if (!taxi_timing_record_valid(&r))
        return -1;
    *record = r;
    return 0;
}

int taxi_timing_tape_init(taxi_timing_tape *tape, taxi_timing_record *records, uint64_t capacity, uint64_t length,
                          uint8_t mode)
{
    // A replay may have length 0, but a recording has to start empty, because new records are
    // stored at index `length`.
    if (!tape || !records || capacity == 0 || length > capacity || mode > TAXI_TIMING_TAPE_REPLAY ||
        (mode == TAXI_TIMING_TAPE_RECORD && length != 0))
        return -1;
    *tape = taxi_timing_tape{records, length, capacity, 0, mode, 0};
    return 0;
}

int taxi_timing_tape_advance(taxi_timing_tape *tape, uint32_t site, taxi_host_time *host, uint64_t elapsed_ns,
                             taxi_host_time_frame_fn per_frame, void *user, int32_t *frames_out)
{
    if (!tape)
        return -1;
    auto fail = [tape]() {
        tape->failed = 1;
        return -1;
    };
    if (site == 0 || !frames_out || !per_frame || !host || tape->failed || !tape->records)
        return fail();
    const taxi_timing_record *taped = nullptr;
    if (tape->mode == TAXI_TIMING_TAPE_REPLAY) {
        if (tape->position >= tape->length)
            return fail();
        taped = &tape->records[tape->position];
        if (taped->site != site || !taxi_host_time_equal(&taped->before, host))
            return fail();
        // From here on the taped time counts, not the time the caller measured; this is what makes
        // the frames repeat.
        elapsed_ns = taped->elapsed_ns;
    } else if (tape->length >= tape->capacity) {
        return fail();
    }
    const taxi_host_time before = *host;
    // A trial run on a copy finds the frame count and the end state first, so a mismatch with the
    // taped record is caught before any per_frame call.
    taxi_host_time expected = before;
    int32_t frames = 0;
    if (taxi_host_time_advance(&expected, elapsed_ns, &frames) != 0)
        return fail();
    if (taped && (static_cast<uint32_t>(frames) != taped->frames || !taxi_host_time_equal(&expected, &taped->after)))
        return fail();
    int32_t delivered = 0;
    // This step has outside effects: per_frame runs here, and the host is compared with the trial
    // result afterwards. On a failure at this point the host clock and the frames already
    // delivered are not rolled back.
    if (taxi_host_time_advance_serviced(host, elapsed_ns, per_frame, user, &delivered) != 0 || delivered != frames ||
        !taxi_host_time_equal(host, &expected))
        return fail();
    if (tape->mode == TAXI_TIMING_TAPE_RECORD) {
        tape->records[tape->length] =
            taxi_timing_record{site, static_cast<uint32_t>(frames), elapsed_ns, before, expected};
        tape->length += 1;
    }
    // Moves in both modes, so a recording keeps position equal to length, as
    // taxi_timing_tape_finish and taxi_timing_format_encode require.
    tape->position += 1;
    *frames_out = frames;
    return 0;
}

int taxi_timing_tape_finish(const taxi_timing_tape *tape)
{
    if (!tape || tape->failed || tape->position != tape->length)
        return -1;
    return 0;
}

// XORs each field with its previous value, sets a mask bit where they differ and appends the
// difference in 7-bit groups, lowest first, with the top bit set while more follow. A frame count
// going from 1 to 2 gives 1 ^ 2 = 3, the single byte 0x03; a difference of 300 gives 0xAC 0x02. A
// record equal to the last one is three zero bytes.
int taxi_timing_compact_encode(taxi_timing_compact_context *context, const uint8_t packed[TAXI_TIMING_PACKED_SIZE],
                               uint8_t *out, size_t capacity, size_t *length_out)
{
    if (!context || !packed || !out || !length_out)
        return -1;
    uint8_t scratch[TAXI_TIMING_COMPACT_RECORD_MAX];
    size_t at = 3;
    uint32_t mask = 0;
    uint64_t values[TAXI_TIMING_FIELD_COUNT];
    for (unsigned f = 0; f < TAXI_TIMING_FIELD_COUNT; ++f) {
        values[f] = field_get(packed, f);
        uint64_t x = values[f] ^ context->values[f];
        if (x == 0)
            continue;
        mask |= 1u << f;
        do {
            uint8_t group = static_cast<uint8_t>(x & 0x7F);
            x >>= 7;
            scratch[at++] = static_cast<uint8_t>(group | (x ? 0x80 : 0));
        } while (x);
    }
    scratch[0] = static_cast<uint8_t>(mask);
    scratch[1] = static_cast<uint8_t>(mask >> 8);
    scratch[2] = static_cast<uint8_t>(mask >> 16);
    // Neither the output nor the context has been touched yet, so the caller can try again with a
    // larger buffer and the same context.
    if (capacity < at)
        return -1;
    std::memcpy(out, scratch, at);
    std::memcpy(context->values, values, sizeof values);
    *length_out = at;
    return 0;
}

// Reverses the encoder and accepts only the byte form it would write. Fields are collected in
// `values` first, so a refusal halfway leaves the context and `packed` alone.
int taxi_timing_compact_decode(taxi_timing_compact_context *context, const uint8_t *bytes, size_t available,
                               uint8_t packed[TAXI_TIMING_PACKED_SIZE], size_t *consumed_out)
{
    // Seventeen fields use mask bits 0 to 16, so the third mask byte can only be 0 or 1.
    if (!context || !bytes || !packed || !consumed_out || available < TAXI_TIMING_COMPACT_RECORD_MIN ||
        bytes[2] > 1)
        return -1;
    const uint32_t mask = bytes[0] | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16);
    uint64_t values[TAXI_TIMING_FIELD_COUNT];
    size_t at = 3;
    for (unsigned f = 0; f < TAXI_TIMING_FIELD_COUNT; ++f) {
        values[f] = context->values[f];
        if (!(mask & (1u << f)))
            continue;
        uint64_t x = 0;
        for (unsigned n = 0;; ++n) {
            if (n == 10 || at >= available)
                return -1;
            const uint8_t b = bytes[at++];
            // Nine groups carry 63 bits, which leaves one bit for the tenth. A continuation flag
            // there is refused too, as it makes the byte larger than 1.
            if (n == 9 && b > 1)
                return -1; // beyond 64 bits
            x |= static_cast<uint64_t>(b & 0x7F) << (7 * n);
            if (!(b & 0x80)) {
                // 0x83 0x00 would mean 3 just as 0x03 does; a last group of zero is refused so
                // that each value has one form.
                if (n > 0 && b == 0)
                    return -1; // not minimal
                break;
            }
        }
        if (x == 0)
            return -1; // a changed field changes
        values[f] ^= x;
        const unsigned width = taxi_timing_field_widths[f];
        // A difference of 2^32 in a 4-byte field would be cut off when stored. Testing the width
        // first also avoids a shift by 64, which C++ leaves undefined.
        if (width < 8 && (values[f] >> (8 * width)) != 0)
            return -1;
    }
    for (unsigned f = 0; f < TAXI_TIMING_FIELD_COUNT; ++f)
        field_put(packed, f, values[f]);
    std::memcpy(context->values, values, sizeof values);
    *consumed_out = at;
    return 0;
}

int taxi_compact_file_seal(uint8_t *buffer, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                           uint64_t record_count)
{
    if (!buffer || !identity || length < TAXI_TIMING_COMPACT_MIN)
        return -1;
    const uint64_t payload = length - TAXI_TIMING_COMPACT_MIN;
    // Comes before any write, so a bad payload leaves the buffer as it was.
    if (!compact_payload_ok(buffer + TAXI_TIMING_COMPACT_HEADER, payload, record_count))
        return -1;
    std::memcpy(buffer, TAXI_TIMING_COMPACT_MAGIC, 8);
    taxi_le_put_u32(buffer + HEADER_VERSION, TAXI_TIMING_COMPACT_VERSION);
    taxi_le_put_u32(buffer + HEADER_ONE, 1);
    taxi_le_put_u64(buffer + HEADER_COUNT, record_count);
    taxi_le_put_u64(buffer + COMPACT_PAYLOAD, payload);
    std::memcpy(buffer + COMPACT_IDENTITY, identity, TAXI_TIMING_IDENTITY_SIZE);
    // Written last, since the CRC covers the header and the identity.
    taxi_le_put_u32(buffer + length - 4, taxi_timing_crc32(buffer, length - 4));
    return 0;
}

int taxi_compact_file_validate(const uint8_t *file, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                               uint64_t *record_count_out)
{
    if (!file || !identity || !record_count_out || length < TAXI_TIMING_COMPACT_MIN)
        return -1;
    if (std::memcmp(file, TAXI_TIMING_COMPACT_MAGIC, 8) != 0 ||
        taxi_le_u32(file + HEADER_VERSION) != TAXI_TIMING_COMPACT_VERSION || taxi_le_u32(file + HEADER_ONE) != 1)
        return -1;
    const uint64_t count = taxi_le_u64(file + HEADER_COUNT);
    const uint64_t payload = taxi_le_u64(file + COMPACT_PAYLOAD);
    // Subtracting from a length known to be at least 164 can't wrap, while adding to a payload
    // size read from the file could. The size is confirmed before the decoder uses it.
    if (payload != length - TAXI_TIMING_COMPACT_MIN || !identity_equal(file + COMPACT_IDENTITY, identity) ||
        taxi_timing_crc32(file, length - 4) != taxi_le_u32(file + length - 4) ||
        !compact_payload_ok(file + TAXI_TIMING_COMPACT_HEADER, payload, count))
        return -1;
    *record_count_out = count;
    return 0;
}

int taxi_timing_format_size(uint64_t record_count, uint64_t *size_out)
{
    // Testing the limit first keeps the multiplication below within 64 bits.
    if (!size_out || record_count > TAXI_TIMING_LEGACY_MAX_RECORDS)
        return -1;
    *size_out = record_count * TAXI_TIMING_PACKED_SIZE + TAXI_TIMING_LEGACY_MIN;
    return 0;
}

int taxi_timing_format_encode(const taxi_timing_tape *tape, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                              uint8_t *out, uint64_t length)
{
    uint64_t size = 0;
    if (!tape || !identity || !out || !tape->records || tape->failed || tape->position != tape->length ||
        tape->capacity < tape->length || taxi_timing_format_size(tape->length, &size) != 0 || size != length)
        return -1;
    // A separate pass keeps `out` unwritten if any record is invalid, and lets the writing loop
    // below ignore the encoder's result.
    for (uint64_t i = 0; i < tape->length; ++i)
        if (!taxi_timing_record_valid(&tape->records[i]))
            return -1;
    std::memcpy(out, TAXI_TIMING_LEGACY_MAGIC, 8);
    taxi_le_put_u32(out + HEADER_VERSION, TAXI_TIMING_LEGACY_VERSION);
    taxi_le_put_u32(out + HEADER_ONE, 1);
    taxi_le_put_u64(out + HEADER_COUNT, tape->length);
    std::memcpy(out + LEGACY_IDENTITY, identity, TAXI_TIMING_IDENTITY_SIZE);
    for (uint64_t i = 0; i < tape->length; ++i)
        taxi_timing_record_encode(&tape->records[i], out + TAXI_TIMING_LEGACY_HEADER + i * TAXI_TIMING_PACKED_SIZE);
    taxi_le_put_u32(out + length - 4, taxi_timing_crc32(out, length - 4));
    return 0;
}

int taxi_timing_format_validate(const uint8_t *file, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                                uint64_t *record_count_out)
{
    uint64_t count = 0;
    if (!legacy_header_ok(file, length, identity, &count) || !record_count_out)
        return -1;
    *record_count_out = count;
    return 0;
}

int taxi_timing_format_decode(const uint8_t *file, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                              taxi_timing_record *records, uint64_t capacity, uint64_t *record_count_out)
{
    uint64_t count = 0;
    // `count` is set by legacy_header_ok, so the capacity test has to come after it.
    if (!records || !record_count_out || !legacy_header_ok(file, length, identity, &count) || capacity < count)
        return -1;
    // These records have already decoded successfully in legacy_header_ok, so the results are not
    // looked at again.
    for (uint64_t i = 0; i < count; ++i)
        taxi_timing_record_decode(file + TAXI_TIMING_LEGACY_HEADER + i * TAXI_TIMING_PACKED_SIZE, &records[i]);
    *record_count_out = count;
    return 0;
}
