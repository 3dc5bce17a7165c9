#pragma once

#include <cstddef>
#include <cstdint>

#include "host/clock/host_time.h"

// Clock tapes: every host-time boundary of a run (each place where real
// elapsed time becomes handheld frames) with the site that asked, the
// nanoseconds handed to the host clock, the frames delivered and the whole
// host clock before and after, so that a later run can deliver exactly the
// same frames. Two file formats: the legacy one of fixed-size records
// ("QVTIME\r\n") and the compact one ("QVCLOCK2"), whose records hold only
// the fields that changed, XOR-coded against the record before. New tapes
// are written compactly; both replay.
//
// Every codec operation returns 0, or -1 and changes nothing.

struct taxi_timing_record {
    uint32_t site;       // the boundary site, never 0
    uint32_t frames;     // whole handheld frames delivered at the boundary
    uint64_t elapsed_ns; // nanoseconds handed to the host clock
    taxi_host_time before;
    taxi_host_time after;
};

enum : uint32_t {
    TAXI_TIMING_PACKED_SIZE = 74,
    TAXI_TIMING_FIELD_COUNT = 17,
    TAXI_TIMING_IDENTITY_SIZE = 128,
    TAXI_TIMING_LEGACY_HEADER = 152, // records start here
    TAXI_TIMING_LEGACY_MIN = 156,    // header and CRC
    TAXI_TIMING_COMPACT_HEADER = 160,
    TAXI_TIMING_COMPACT_MIN = 164,
    TAXI_TIMING_COMPACT_RECORD_MIN = 3,   // the change mask alone
    TAXI_TIMING_COMPACT_RECORD_MAX = 173, // the mask and 17 groups of 10 bytes
    TAXI_TIMING_LEGACY_VERSION = 1,
    TAXI_TIMING_COMPACT_VERSION = 2,
};

// The largest legacy record count whose file size (74N + 156) fits 64 bits.
constexpr uint64_t TAXI_TIMING_LEGACY_MAX_RECORDS = 249280325320399344ull;
static_assert((~0ull - TAXI_TIMING_LEGACY_MIN) / TAXI_TIMING_PACKED_SIZE == TAXI_TIMING_LEGACY_MAX_RECORDS);

extern const char TAXI_TIMING_LEGACY_MAGIC[8];  // "QVTIME" CR LF
extern const char TAXI_TIMING_COMPACT_MAGIC[8]; // "QVCLOCK2"

// Byte widths of the packed record's fields, in field order.
extern const uint8_t taxi_timing_field_widths[TAXI_TIMING_FIELD_COUNT];

// Previous value of every field, all 0 at the start of a tape.
struct taxi_timing_compact_context {
    uint64_t values[TAXI_TIMING_FIELD_COUNT];
};

// A tape of records in memory, recorded (mode 0) or replayed (mode 1).
struct taxi_timing_tape {
    taxi_timing_record *records;
    uint64_t length;   // records present
    uint64_t capacity; // records room
    uint64_t position; // the next record
    uint8_t mode;
    uint8_t failed; // sticky
};

enum : uint8_t { TAXI_TIMING_TAPE_RECORD = 0, TAXI_TIMING_TAPE_REPLAY = 1 };

// Standard reflected CRC-32 (polynomial 0xEDB88320).
uint32_t taxi_timing_crc32(const uint8_t *data, size_t size);

// Every field of the two host clocks equal.
bool taxi_host_time_equal(const taxi_host_time *a, const taxi_host_time *b);

// Valid: site nonzero, and advancing `before` by elapsed_ns gives exactly
// `frames` frames and `after`.
bool taxi_timing_record_valid(const taxi_timing_record *record);

// Packs a valid record into 74 bytes; unpacks 74 bytes into a valid record.
int taxi_timing_record_encode(const taxi_timing_record *record, uint8_t packed[TAXI_TIMING_PACKED_SIZE]);
int taxi_timing_record_decode(const uint8_t packed[TAXI_TIMING_PACKED_SIZE], taxi_timing_record *record);

// Refused for a null tape or records, capacity 0, length above capacity,
// mode above 1, or a nonzero length in record mode. Position 0, not failed.
int taxi_timing_tape_init(taxi_timing_tape *tape, taxi_timing_record *records, uint64_t capacity, uint64_t length,
                          uint8_t mode);

// One boundary. Replay: the record at the position must name `site` and
// hold `host` as its `before`; its elapsed time replaces elapsed_ns.
// Record: the tape must have room. The host is advanced through
// taxi_host_time_advance_serviced (one per_frame call per frame) and must
// end where a plain advance of a copy ends (in replay: where the record
// says). Any failed check marks the tape failed and answers -1.
int taxi_timing_tape_advance(taxi_timing_tape *tape, uint32_t site, taxi_host_time *host, uint64_t elapsed_ns,
                             taxi_host_time_frame_fn per_frame, void *user, int32_t *frames_out);

// 0 when every record was taken (position = length) and the tape never
// failed.
int taxi_timing_tape_finish(const taxi_timing_tape *tape);

// One compact record from a packed one: the context's values are replaced
// by the record's on success. -1 when `capacity` is smaller than the record.
int taxi_timing_compact_encode(taxi_timing_compact_context *context, const uint8_t packed[TAXI_TIMING_PACKED_SIZE],
                               uint8_t *out, size_t capacity, size_t *length_out);

// One compact record of at most `available` bytes into a packed one; the
// bytes it took in *consumed_out.
int taxi_timing_compact_decode(taxi_timing_compact_context *context, const uint8_t *bytes, size_t available,
                               uint8_t packed[TAXI_TIMING_PACKED_SIZE], size_t *consumed_out);

// Completes a compact file whose payload of N records stands at byte 160 of
// `buffer` and ends 4 bytes before `length`: checks that the payload is
// exactly N valid records, then writes the header, the identity and the CRC.
int taxi_compact_file_seal(uint8_t *buffer, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                           uint64_t record_count);
int taxi_compact_file_validate(const uint8_t *file, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                               uint64_t *record_count_out);

// Legacy format: size of a file of N records (refused above the limit),
// the file of a finished recording, its check and its records.
int taxi_timing_format_size(uint64_t record_count, uint64_t *size_out);
int taxi_timing_format_encode(const taxi_timing_tape *tape, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                              uint8_t *out, uint64_t length);
int taxi_timing_format_validate(const uint8_t *file, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                                uint64_t *record_count_out);
int taxi_timing_format_decode(const uint8_t *file, uint64_t length, const uint8_t identity[TAXI_TIMING_IDENTITY_SIZE],
                              taxi_timing_record *records, uint64_t capacity, uint64_t *record_count_out);
