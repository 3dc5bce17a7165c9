/*
 * Checks the clock tape from its single record up to its file: the fixed packed form, the compact
 * stream that codes a record by what changed since the last one, the cursor that records and
 * replays, and the file seal. Records come from advancing a host clock, are packed, and must
 * survive encoding and decoding byte for byte. The compact context carries state from one record
 * to the next, so encoder and decoder must both start from zero and meet the same records in the
 * same order. A refused record must leave that context as it was, while a cursor that has failed
 * stays failed until it is initialised again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/le.h"
#include "diag/tape/clock_tape.h"
#include "host/clock/clock.h"

namespace {

// Gives a record that agrees with itself: the clock's own advance computes both the frames and the
// after state from `before` and `ns`. The tests can then spoil a single field and know that
// nothing else is wrong.
taxi_timing_record record_from(const taxi_host_time &before, uint32_t site, uint64_t ns)
{
    taxi_timing_record r{};
    r.site = site;
    r.elapsed_ns = ns;
    r.before = before;
    // The advance works in place and adds to the phase left over from earlier time, so the after
    // state has to start as a copy of the before state.
    r.after = before;
    int32_t frames = 0;
    EXPECT_EQ(taxi_host_time_advance(&r.after, ns, &frames), 0);
    r.frames = static_cast<uint32_t>(frames);
    return r;
}

// Encoding also validates, so an inconsistent record already fails here and not in a later byte
// comparison.
std::vector<uint8_t> packed_of(const taxi_timing_record &r)
{
    std::vector<uint8_t> p(TAXI_TIMING_PACKED_SIZE);
    EXPECT_EQ(taxi_timing_record_encode(&r, p.data()), 0);
    return p;
}

// Frame callback for tests that look only at the returned frame count; 0 means success.
int no_service(void *, uint32_t) { return 0; }

// Reference for the memcmp checks: a fresh context must still equal this after a refused encode or
// decode.
const taxi_timing_compact_context zero_context{};

} // namespace

TEST(ClockTape, PackedRecordLayoutAndValidity)
{
    taxi_host_time before{};
    taxi_host_time_reset(&before);
    // The presentation fields get different values so that two swapped offsets would show, and -2
    // checks that a negative total survives. The starting phase of 5 has to appear unchanged at
    // offset 16.
    before.phase = 5;
    before.presented = {7, -2, 12, 3, 1};
    taxi_timing_record r = record_from(before, 2, 16742800);
    ASSERT_EQ(r.frames, 1u);
    std::vector<uint8_t> p = packed_of(r);
    // Fields are little-endian and packed without padding. The before state starts at 16 and takes
    // 29 bytes: an 8-byte phase, the 4-byte frame counter, four 4-byte presentation fields and the
    // parity byte. The after state therefore starts at 45 and ends at 74, the record size.
    EXPECT_EQ(taxi_le_u32(&p[0]), 2u);
    EXPECT_EQ(taxi_le_u32(&p[4]), 1u);
    EXPECT_EQ(taxi_le_u64(&p[8]), 16742800u);
    EXPECT_EQ(taxi_le_u64(&p[16]), 5u);
    EXPECT_EQ(taxi_le_u32(&p[24]), 0u);          // frame counter before
    EXPECT_EQ(taxi_le_u32(&p[28]), 7u);          // last counter
    EXPECT_EQ(taxi_le_i32(&p[32]), -2);          // total
    EXPECT_EQ(p[44], 1u);                        // parity before
    EXPECT_EQ(taxi_le_u64(&p[45]), r.after.phase);
    EXPECT_EQ(taxi_le_u32(&p[53]), 1u);          // frame counter after
    EXPECT_EQ(p[73], 1u);                        // parity after

    // Each row breaks one rule of a valid record: the site is not 0, the frames and the after
    // phase are what the elapsed time gives, the presentation fields are the same before and
    // after, and the before phase lies below one frame. The lambdas capture nothing, so they
    // convert to plain function pointers.
    struct row {
        const char *name;
        void (*spoil)(taxi_timing_record *);
    } rows[] = {
        {"site 0", [](taxi_timing_record *x) { x->site = 0; }},
        {"one frame too many", [](taxi_timing_record *x) { x->frames += 1; }},
        {"after phase off by one", [](taxi_timing_record *x) { x->after.phase += 1; }},
        {"after tick differs", [](taxi_timing_record *x) { x->after.presented.tick += 4; }},
        {"after parity differs", [](taxi_timing_record *x) { x->after.presented.parity ^= 1; }},
        {"before phase beyond a frame", [](taxi_timing_record *x) { x->before.phase = TAXI_CLOCK_FRAME_PHASE; }},
    };
    for (const row &c : rows) {
        taxi_timing_record bad = r;
        c.spoil(&bad);
        uint8_t out[TAXI_TIMING_PACKED_SIZE] = {};
        EXPECT_EQ(taxi_timing_record_encode(&bad, out), -1) << c.name;
        // The same bytes packed by hand are refused by the decoder.
        std::vector<uint8_t> q = p;
        // The encoder will not produce a bad image, so the good one is overwritten at the known
        // offsets. These six writes cover each field that a row can spoil; for the other fields
        // they put back the value already there.
        taxi_le_put_u32(&q[0], bad.site);
        taxi_le_put_u32(&q[4], bad.frames);
        taxi_le_put_u64(&q[16], bad.before.phase);
        taxi_le_put_u64(&q[45], bad.after.phase);
        taxi_le_put_i32(&q[65], bad.after.presented.tick);
        q[73] = bad.after.presented.parity;
        taxi_timing_record back{};
        EXPECT_EQ(taxi_timing_record_decode(q.data(), &back), -1) << c.name;
    }
    // Comparing the repacked bytes covers the whole record, including fields that the offset
    // checks above skip.
    taxi_timing_record back{};
    ASSERT_EQ(taxi_timing_record_decode(p.data(), &back), 0);
    EXPECT_EQ(packed_of(back), p);
}

TEST(ClockTape, CompactRecordsCodeOnlyTheChangedFields)
{
    taxi_host_time start{};
    taxi_host_time_reset(&start);
    taxi_timing_record first = record_from(start, 1, 300); // no frame: frames 0
    // This context is carried through all three encodes below, so each record is coded against the
    // one before it.
    taxi_timing_compact_context enc{};
    uint8_t out[TAXI_TIMING_COMPACT_RECORD_MAX];
    size_t length = 0;
    std::vector<uint8_t> p1 = packed_of(first);
    ASSERT_EQ(taxi_timing_compact_encode(&enc, p1.data(), out, sizeof out, &length), 0);
    // Against zero: site 1, elapsed 300, before delta 1, after phase
    // 300 << 18 and after delta 1 changed; LEB128 of 300 is AC 02, of
    // 300 << 18 = 78,643,200 it is 80 80 C0 25.
    const std::vector<uint8_t> want = {0x05, 0x85, 0x00, 0x01, 0xAC, 0x02, 0x01, 0x80, 0x80, 0xC0, 0x25, 0x01};
    // The mask 05 85 00 has bits 0, 2, 8, 10 and 15 set, one for each changed field in packed
    // order. The five groups follow in the same order: 01, AC 02, 01, 80 80 C0 25, 01. That makes
    // 3 + 9 = 12 bytes.
    EXPECT_EQ(std::vector<uint8_t>(out, out + length), want);

    // One frame delivered: frames, elapsed, the before phase, the after
    // phase and the after counter change (the before counter is still 0).
    taxi_timing_record second = record_from(first.after, 1, 16742706);
    ASSERT_EQ(second.frames, 1u);
    std::vector<uint8_t> p2 = packed_of(second);
    ASSERT_EQ(taxi_timing_compact_encode(&enc, p2.data(), out, sizeof out, &length), 0);
    // The three mask bytes form one little-endian number. Bit 0 stays clear because the site is 1
    // again, and the presentation bits stay clear because no frame was presented between the
    // records.
    EXPECT_EQ(uint32_t(out[0] | out[1] << 8 | out[2] << 16),
              (1u << 1) | (1u << 2) | (1u << 3) | (1u << 10) | (1u << 11));
    // The same boundary again: only the phases and the two counters move,
    // the mask and four groups.
    taxi_timing_record third = record_from(second.after, 1, 16742706);
    ASSERT_EQ(third.frames, 1u);
    std::vector<uint8_t> p3 = packed_of(third);
    ASSERT_EQ(taxi_timing_compact_encode(&enc, p3.data(), out, sizeof out, &length), 0);
    // Frames and elapsed time repeat, so bits 1 and 2 are clear. The before counter (bit 4) now
    // moves from 0 to 1, since this record starts where the second one ended.
    EXPECT_EQ(uint32_t(out[0] | out[1] << 8 | out[2] << 16), (1u << 3) | (1u << 4) | (1u << 10) | (1u << 11));

    // Decoding the three from a fresh context gives the packed records back.
    taxi_timing_compact_context e2{}, dec{};
    // `enc` has already moved past these records, so the stream is coded again from a new context;
    // the decoder can only follow a stream that begins at zero.
    std::vector<uint8_t> stream;
    for (const auto *p : {&p1, &p2, &p3}) {
        ASSERT_EQ(taxi_timing_compact_encode(&e2, p->data(), out, sizeof out, &length), 0);
        stream.insert(stream.end(), out, out + length);
    }
    size_t at = 0;
    for (const auto *p : {&p1, &p2, &p3}) {
        uint8_t back[TAXI_TIMING_PACKED_SIZE];
        size_t used = 0;
        // The decoder gets all the remaining bytes and has to find the end of the record itself;
        // `used` is the only thing that leads to the next one.
        ASSERT_EQ(taxi_timing_compact_decode(&dec, stream.data() + at, stream.size() - at, back, &used), 0);
        EXPECT_EQ(std::vector<uint8_t>(back, back + TAXI_TIMING_PACKED_SIZE), *p);
        at += used;
    }
    EXPECT_EQ(at, stream.size());
    // Both sides must end with the same context, or the next record would be decoded against a
    // different base than it was coded against.
    EXPECT_EQ(std::memcmp(&dec, &e2, sizeof dec), 0);

    // Too little room: refused, the context unchanged.
    taxi_timing_compact_context fresh{};
    // One byte less than the 12 needed. The context must not move, because a caller may retry with
    // more room, as the last check does with the same context.
    EXPECT_EQ(taxi_timing_compact_encode(&fresh, p1.data(), out, want.size() - 1, &length), -1);
    EXPECT_EQ(std::memcmp(&fresh, &zero_context, sizeof fresh), 0);
    EXPECT_EQ(taxi_timing_compact_encode(&fresh, p1.data(), out, want.size(), &length), 0) << "exactly enough room";
}

TEST(ClockTape, CompactDecoderRefusals)
{
    // The mask has 17 usable bits, so its third byte may only be 0 or 1. A group must be minimal,
    // not zero, and fit its field: FF FF FF FF 0F fills 32 bits, while a last byte of 10 would set
    // bit 32. FF 01 is 255 and fits the parity byte; 80 02 is 256 and does not. Nine bytes carry
    // 63 bits, so a tenth may only be 1.
    struct row {
        const char *name;
        std::vector<uint8_t> bytes;
        int answer;
    } rows[] = {
        {"mask only, nothing changed", {0, 0, 0}, 0},
        {"two mask bytes", {0, 0}, -1},
        {"mask third byte 1 (field 16)", {0, 0, 1, 1}, 0},
        {"mask third byte 2", {0, 0, 2, 1}, -1},
        {"changed field without its group", {1, 0, 0}, -1},
        {"group encoding 0", {1, 0, 0, 0}, -1},
        {"two-byte group ending in 0", {1, 0, 0, 0x81, 0x00}, -1},
        {"two-byte group", {1, 0, 0, 0x81, 0x01}, 0},
        {"site wider than 32 bits", {1, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x10}, -1},
        {"site of exactly 32 bits", {1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0},
        {"parity byte above 255", {0, 0, 1, 0x80, 0x02}, -1},
        {"parity byte 255", {0, 0, 1, 0xFF, 0x01}, 0},
        {"ten-byte group ending in 1", {4, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0},
        {"tenth byte 2", {4, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, -1},
        // The tenth byte's bit 1 lies past bit 63: dropped, it would leave 1.
        {"tenth byte 2 over a low group", {4, 0, 0, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, -1},
        {"eleven bytes", {4, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x00}, -1},
    };
    for (const row &r : rows) {
        taxi_timing_compact_context context{};
        uint8_t packed[TAXI_TIMING_PACKED_SIZE];
        size_t used = 0;
        EXPECT_EQ(taxi_timing_compact_decode(&context, r.bytes.data(), r.bytes.size(), packed, &used), r.answer)
            << r.name;
        // An accepted record must use up its bytes exactly; a refused one must leave the context
        // at zero, even when the fault comes late in a group.
        if (r.answer == 0) {
            EXPECT_EQ(used, r.bytes.size()) << r.name;
        } else {
            EXPECT_EQ(std::memcmp(&context, &zero_context, sizeof context), 0) << r.name;
        }
    }
}

TEST(ClockTape, TapeCursorRecordsReplaysAndLatchesDivergence)
{
    // Three slots serve the init rows; the runs below pass a capacity of 2, so a third boundary
    // finds the tape full.
    taxi_timing_record records[3];
    taxi_timing_tape tape{};
    struct init_row {
        const char *name;
        taxi_timing_record *records;
        uint64_t capacity, length;
        uint8_t mode;
        int answer;
    } inits[] = {
        {"record", records, 3, 0, 0, 0},
        {"replay full", records, 3, 3, 1, 0},
        {"no records", nullptr, 3, 0, 0, -1},
        {"capacity 0", records, 0, 0, 1, -1},
        {"length above capacity", records, 3, 4, 1, -1},
        {"mode 2", records, 3, 0, 2, -1},
        {"length in record mode", records, 3, 1, 0, -1},
    };
    // Init wants a buffer, a capacity above 0, a length within it and mode 0 or 1. Recording must
    // also start with length 0, while a replay may start full.
    for (const init_row &r : inits)
        EXPECT_EQ(taxi_timing_tape_init(&tape, r.records, r.capacity, r.length, r.mode), r.answer) << r.name;

    taxi_host_time host{};
    taxi_host_time_reset(&host);
    ASSERT_EQ(taxi_timing_tape_init(&tape, records, 2, 0, TAXI_TIMING_TAPE_RECORD), 0);
    int32_t frames = -1;
    // 40 ms covers two whole frames, and the remainder stays in the host's phase. The next record
    // therefore starts from a state that a replay has to reproduce.
    ASSERT_EQ(taxi_timing_tape_advance(&tape, 2, &host, 40000000, no_service, nullptr, &frames), 0);
    EXPECT_EQ(frames, 2);
    ASSERT_EQ(taxi_timing_tape_advance(&tape, 3, &host, 1000, no_service, nullptr, &frames), 0);
    EXPECT_EQ(taxi_timing_tape_finish(&tape), 0);
    EXPECT_EQ(taxi_timing_tape_advance(&tape, 3, &host, 1000, no_service, nullptr, &frames), -1) << "full tape";
    EXPECT_EQ(taxi_timing_tape_finish(&tape), -1) << "the failure is sticky";

    // Replay from the start, with measured times that differ from the taped ones.
    taxi_host_time replayed{};
    taxi_host_time_reset(&replayed);
    ASSERT_EQ(taxi_timing_tape_init(&tape, records, 2, 2, TAXI_TIMING_TAPE_REPLAY), 0);
    // Only 1 ns is measured, yet two frames come out: in replay the taped 40,000,000 ns drives the
    // clock and the measured time is ignored.
    ASSERT_EQ(taxi_timing_tape_advance(&tape, 2, &replayed, 1, no_service, nullptr, &frames), 0);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(taxi_timing_tape_finish(&tape), -1) << "one record left";
    EXPECT_EQ(taxi_timing_tape_advance(&tape, 1, &replayed, 1000, no_service, nullptr, &frames), -1)
        << "another site";
    EXPECT_EQ(taxi_timing_tape_advance(&tape, 3, &replayed, 1000, no_service, nullptr, &frames), -1)
        << "latched: the right site no longer helps";

    // Initialising again clears the latched failure, so the next refusal can only come from the
    // host state.
    ASSERT_EQ(taxi_timing_tape_init(&tape, records, 2, 2, TAXI_TIMING_TAPE_REPLAY), 0);
    // The first record was taped from a reset clock. This copy has already been advanced by that
    // record and has its tick moved by 4, so it cannot match the taped before state.
    taxi_host_time other = replayed;
    other.presented.tick += 4;
    EXPECT_EQ(taxi_timing_tape_advance(&tape, 2, &other, 1, no_service, nullptr, &frames), -1)
        << "a host clock other than the taped one";
}

TEST(ClockTape, CompactFileOfNoRecords)
{
    uint8_t id[TAXI_TIMING_IDENTITY_SIZE];
    for (unsigned i = 0; i < sizeof id; ++i)
        id[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> file(TAXI_TIMING_COMPACT_MIN);
    // With no payload (P = 0), a count of N = 1 must fail, because a record takes at least the
    // three mask bytes.
    EXPECT_EQ(taxi_compact_file_seal(file.data(), file.size(), id, 1), -1) << "P below 3N";
    EXPECT_EQ(taxi_compact_file_seal(file.data(), file.size() - 1, id, 0), -1) << "below 164 bytes";
    // The smallest file is a 160-byte header and a 4-byte CRC. The CRC covers everything before
    // it.
    ASSERT_EQ(taxi_compact_file_seal(file.data(), file.size(), id, 0), 0);
    EXPECT_EQ(std::memcmp(file.data(), "QVCLOCK2", 8), 0);
    EXPECT_EQ(taxi_le_u32(&file[8]), 2u);
    EXPECT_EQ(taxi_le_u32(&file[12]), 1u);
    EXPECT_EQ(taxi_le_u64(&file[24]), 0u);
    EXPECT_EQ(taxi_le_u32(&file[160]), taxi_timing_crc32(file.data(), 160));
    // Starts at 9 so that reading 0 afterwards proves the validator wrote the count.
    uint64_t n = 9;
    EXPECT_EQ(taxi_compact_file_validate(file.data(), file.size(), id, &n), 0);
    EXPECT_EQ(n, 0u);
    // A payload of three zero bytes (a record that changes nothing) is not a
    // valid record: site 0.
    std::vector<uint8_t> three(TAXI_TIMING_COMPACT_MIN + 3);
    // The compact decoder accepts three zero bytes as a record without changes; sealing also
    // checks the record that results, and its site is still 0.
    EXPECT_EQ(taxi_compact_file_seal(three.data(), three.size(), id, 1), -1);
    EXPECT_EQ(taxi_compact_file_seal(three.data(), three.size(), id, 0), -1) << "bytes left over";
}

TEST(ClockTape, CrcAndLegacySizes)
{
    const char *check = "123456789";
    // CBF43926 is the published check value of the common CRC-32 for these nine digits.
    EXPECT_EQ(taxi_timing_crc32(reinterpret_cast<const uint8_t *>(check), 9), 0xCBF43926u);
    uint64_t size = 0;
    ASSERT_EQ(taxi_timing_format_size(0, &size), 0);
    EXPECT_EQ(size, 156u);
    // 156 bytes frame the file and each record adds 74. The largest allowed count must still fit
    // 64 bits, and one more is refused.
    ASSERT_EQ(taxi_timing_format_size(TAXI_TIMING_LEGACY_MAX_RECORDS, &size), 0);
    EXPECT_EQ(size, TAXI_TIMING_LEGACY_MAX_RECORDS * 74 + 156);
    EXPECT_GE(size, TAXI_TIMING_LEGACY_MAX_RECORDS) << "no wrap at the limit";
    EXPECT_EQ(taxi_timing_format_size(TAXI_TIMING_LEGACY_MAX_RECORDS + 1, &size), -1);
}
