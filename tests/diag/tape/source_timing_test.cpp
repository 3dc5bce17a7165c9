/*
 * Runs a short list of clock boundaries through a recording, writes it as a tape file, and checks
 * that a replay delivers the same times and frame events whatever time it measures. One shared
 * helper drives both directions and logs what was delivered as bytes, so two runs compare
 * directly. The order matters: arm a state, take the boundaries in sequence, finish, then write or
 * close. The host clock must also be presented at the same points in a replay as in the recording,
 * because the tape holds the clock state around each boundary. The other tests damage tapes, make
 * file steps fail, or stop early, and check the exact sentence reported.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/le.h"
#include "diag/tape/source_timing.h"
#include "platform/files.h"
#include "tests/support/fixture.h"
#include "tests/support/trace_sink.h"

namespace fs = std::filesystem;

namespace {

// What a run delivers, as bytes: for each boundary its site, the elapsed
// time handed to the clock and the frames, and the frame counter of every
// frame event in between.
struct delivery_log {
    std::vector<uint8_t> bytes;
    // Writes the low `size` bytes, lowest first, so logs compare the same on any machine.
    void put(uint64_t v, unsigned size)
    {
        for (unsigned i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Runs inside the boundary call, so a frame's counter lands in the log ahead of the entry for the
// boundary that delivered it.
int log_frame(void *user, uint32_t counter)
{
    static_cast<delivery_log *>(user)->put(counter, 4);
    return 0;
}

// One step of the run: the site that asks for time, and the time measured since the last step.
struct boundary {
    uint32_t site;
    uint64_t measured_ns;
};

// Boundaries of a short run: sites in the frame loop's order, intervals from
// nothing to several frames, with the presentation timing moving between
// them as the frame loop's publications move it.
const std::vector<boundary> &run_boundaries()
{
    // Several intervals lie within a few hundred nanoseconds of one frame, so whether a frame
    // falls due depends on the phase carried over. Others are 0 or 1 ns, or long enough for
    // several frames at once.
    static const std::vector<boundary> b = {
        {1, 0},        {2, 16742800}, {2, 16742600}, {1, 0},       {2, 50228118}, {3, 1},
        {2, 8000000},  {2, 9000000},  {1, 16742706}, {4, 100000000}, {5, 333}, {2, 16742707},
    };
    return b;
}

// Runs the boundaries through the tape; the measured times are scaled by
// `jitter_num / 8` so that a replay measures other times than the recording.
delivery_log run(source_timing_state *tape, unsigned jitter_num, const char **failure)
{
    delivery_log log;
    taxi_host_time host{};
    taxi_host_time_reset(&host);
    *failure = nullptr;
    for (const boundary &b : run_boundaries()) {
        // Multiplies before dividing to keep precision: with 5, 16,742,800 ns becomes 10,464,250.
        // With 8 the time is unchanged, which is what a recording uses.
        uint64_t ns = b.measured_ns * jitter_num / 8;
        int32_t frames = 0;
        *failure = source_timing_boundary(tape, b.site, &host, &ns, log_frame, &log, &frames);
        if (*failure)
            break;
        // `ns` is logged after the call because a replay replaces the measured time with the taped
        // one; logging it earlier would make every replay look different. Each boundary adds 4 + 8
        // + 4 = 16 bytes.
        log.put(b.site, 4);
        log.put(ns, 8);
        log.put(static_cast<uint32_t>(frames), 4);
        // Moves the presentation state between boundaries. A replay must do this at the same
        // points, or its clock no longer equals the taped before state and the next boundary is
        // refused.
        if (frames > 0)
            taxi_host_time_present(&host, 0);
    }
    return log;
}

// Different seeds give identities that differ in every byte; the sums wrap at 256.
std::vector<uint8_t> identity(uint8_t seed)
{
    std::vector<uint8_t> id(TAXI_TIMING_IDENTITY_SIZE);
    for (unsigned i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(seed + i * 13);
    return id;
}

// A compact tape recorded by a run, as its file's bytes.
std::vector<uint8_t> recorded_compact(delivery_log *log_out)
{
    // Recording is armed with identity 3, so replays of this file must be armed with identity(3)
    // as well.
    source_timing_state rec{};
    const std::vector<uint8_t> id = identity(3);
    EXPECT_EQ(source_timing_arm_record(&rec, id.data()), nullptr);
    const char *failure = nullptr;
    delivery_log log = run(&rec, 8, &failure);
    EXPECT_EQ(failure, nullptr);
    // Finishing comes before writing and reports whether the recording is complete.
    EXPECT_EQ(source_timing_finish(&rec), nullptr);
    std::string path = fixture_temp_dir() + "/run.qvclock";
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    trace_sink out, err;
    EXPECT_EQ(source_timing_write(&rec, &files, path.c_str(), out.f, err.f), 0);
    std::vector<uint8_t> bytes = fixture_read(path);
    // The byte count in the message is taken from the file read back, so it must be the size on
    // disk.
    EXPECT_EQ(out.text(), "CLOCK TAPE: recorded 12 boundaries in " + std::to_string(bytes.size()) +
                              " bytes; clock only, session success separately reported.\n");
    EXPECT_EQ(err.text(), "");
    if (log_out)
        *log_out = log;
    return bytes;
}

// The same run's records in the legacy format, recorded through a tape
// cursor.
std::vector<uint8_t> recorded_legacy()
{
    // The capacity is exactly the number of boundaries, so the tape ends up full without a
    // refusal.
    std::vector<taxi_timing_record> records(run_boundaries().size());
    taxi_timing_tape tape{};
    EXPECT_EQ(taxi_timing_tape_init(&tape, records.data(), records.size(), 0, TAXI_TIMING_TAPE_RECORD), 0);
    taxi_host_time host{};
    taxi_host_time_reset(&host);
    delivery_log ignored;
    for (const boundary &b : run_boundaries()) {
        int32_t frames = 0;
        EXPECT_EQ(taxi_timing_tape_advance(&tape, b.site, &host, b.measured_ns, log_frame, &ignored, &frames), 0);
        // Same presentation step as in `run`; without it the legacy records would hold other clock
        // states than the compact ones.
        if (frames > 0)
            taxi_host_time_present(&host, 0);
    }
    uint64_t size = 0;
    EXPECT_EQ(taxi_timing_format_size(tape.length, &size), 0);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(taxi_timing_format_encode(&tape, identity(3).data(), bytes.data(), size), 0);
    return bytes;
}

// Makes the checksum fit an altered file again, so that a refusal has to come from a check of the
// contents and not from the CRC.
void reseal_crc(std::vector<uint8_t> *file)
{
    taxi_le_put_u32(file->data() + file->size() - 4, taxi_timing_crc32(file->data(), file->size() - 4));
}

} // namespace

TEST(SourceTiming, ReplayDeliversTheRecordedFramesInBothFormats)
{
    delivery_log recorded;
    const std::vector<uint8_t> compact = recorded_compact(&recorded);
    const std::vector<uint8_t> legacy = recorded_legacy();
    ASSERT_EQ(std::memcmp(compact.data(), "QVCLOCK2", 8), 0);
    ASSERT_EQ(std::memcmp(legacy.data(), "QVTIME\r\n", 8), 0);
    // 74 × 12 + 156 = 1044 bytes; the legacy size depends only on the number of records.
    EXPECT_EQ(legacy.size(), 74u * 12 + 156);
    EXPECT_LT(compact.size(), legacy.size()) << "the compact tape codes only what changed";
    // The boundary entries alone take 12 × 16 = 192 bytes, so a longer log must contain frame
    // events. Without them the comparison below would say nothing about frames.
    ASSERT_GT(recorded.bytes.size(), 12u * 16) << "the run delivered frame events";

    for (const auto &[name, file] : {std::pair{"compact", compact}, std::pair{"legacy", legacy}}) {
        source_timing_state replay{};
        // The temporary identity lives until the end of this statement, so only the call itself
        // may rely on the pointer.
        ASSERT_EQ(source_timing_arm_replay(&replay, file.data(), file.size(), identity(3).data()), nullptr) << name;
        // Reading starts right after the header: 160 bytes in the compact format, 152 in the
        // legacy one.
        EXPECT_EQ(replay.offset, replay.compact ? 160u : 152u) << name;
        const char *failure = nullptr;
        delivery_log replayed = run(&replay, 5, &failure); // other measured times
        EXPECT_EQ(failure, nullptr) << name;
        EXPECT_EQ(replayed.bytes, recorded.bytes) << name << ": same frame deliveries, byte for byte";
        EXPECT_EQ(source_timing_finish(&replay), nullptr) << name;
        // The replay's writer writes nothing.
        taxi_platform_file_ops files{};
        taxi_platform_file_ops_posix(&files);
        std::string path = fixture_temp_dir() + "/replay.qvclock";
        // Null streams are passed because a replay has no tape to write and reports nothing here.
        EXPECT_EQ(source_timing_write(&replay, &files, path.c_str(), nullptr, nullptr), -1);
        EXPECT_FALSE(fs::exists(path)) << name;
    }
}

TEST(SourceTiming, ReplayThatStopsEarlyOrRunsLongIsCaught)
{
    const std::vector<uint8_t> compact = recorded_compact(nullptr);
    source_timing_state replay{};
    ASSERT_EQ(source_timing_arm_replay(&replay, compact.data(), compact.size(), identity(3).data()), nullptr);
    taxi_host_time host{};
    taxi_host_time_reset(&host);
    delivery_log log;
    uint64_t ns = 0;
    int32_t frames = 0;
    // Takes one of the twelve boundaries, so finishing must complain about the rest.
    ASSERT_EQ(source_timing_boundary(&replay, 1, &host, &ns, log_frame, &log, &frames), nullptr);
    EXPECT_STREQ(source_timing_finish(&replay), "Clock tape incomplete consumption.");

    const char *failure = nullptr;
    source_timing_state full{};
    ASSERT_EQ(source_timing_arm_replay(&full, compact.data(), compact.size(), identity(3).data()), nullptr);
    // Uses up the whole tape, so the next boundary is the thirteenth. It is refused as exhausted
    // and the failure is latched in the stream.
    run(&full, 8, &failure);
    ASSERT_EQ(failure, nullptr);
    taxi_host_time later{};
    taxi_host_time_reset(&later);
    EXPECT_STREQ(source_timing_boundary(&full, 2, &later, &ns, log_frame, &log, &frames), "Clock tape exhausted.");
    EXPECT_EQ(full.stream.failed, 1u);

    // Another site than the taped one: the divergence, latched.
    source_timing_state other{};
    ASSERT_EQ(source_timing_arm_replay(&other, compact.data(), compact.size(), identity(3).data()), nullptr);
    taxi_host_time_reset(&host);
    // The first taped boundary is site 1, so asking as site 2 must fail before the clock is
    // touched.
    EXPECT_STREQ(source_timing_boundary(&other, 2, &host, &ns, log_frame, &log, &frames),
                 "Clock tape boundary mismatch.");
    EXPECT_EQ(other.stream.failed, 1u);
    EXPECT_EQ(host.frame_counter, 0u) << "a refused boundary delivers nothing";
}

TEST(SourceTiming, DamagedTapesAreRefusedWithTheirSentence)
{
    const std::vector<uint8_t> compact = recorded_compact(nullptr);
    const std::vector<uint8_t> legacy = recorded_legacy();
    const char *compact_bad = "Clock tape compact format or identity mismatch.";
    const char *legacy_bad = "Clock tape legacy format or identity mismatch.";
    const char *size_bad = "Clock tape file size invalid.";
    // A row names the good file to start from, the damage, and the sentence expected. The compact
    // sentence needs an intact compact magic; any other header gets the legacy one. Files under
    // 156 bytes are refused for their size before the format counts.
    struct row {
        const char *name;
        const std::vector<uint8_t> *base;
        void (*spoil)(std::vector<uint8_t> *);
        const char *sentence;
    } rows[] = {
        {"compact: a payload byte flipped", &compact, [](std::vector<uint8_t> *f) { (*f)[170] ^= 0x10; },
         compact_bad},
        {"compact: the CRC flipped", &compact, [](std::vector<uint8_t> *f) { f->back() ^= 1; }, compact_bad},
        {"compact: one byte short", &compact, [](std::vector<uint8_t> *f) { f->pop_back(); }, compact_bad},
        {"compact: one byte more", &compact, [](std::vector<uint8_t> *f) { f->push_back(0); }, compact_bad},
        {"compact: version 3", &compact,
         [](std::vector<uint8_t> *f) {
             (*f)[8] = 3;
             // The new CRC is valid, so the version word itself has to be refused.
             reseal_crc(f);
         },
         compact_bad},
        {"compact: payload length off by one, CRC resealed", &compact,
         [](std::vector<uint8_t> *f) {
             (*f)[24] -= 1;
             // The stated payload length no longer matches the bytes between the header and the
             // CRC.
             reseal_crc(f);
         },
         compact_bad},
        {"compact: one record fewer counted, CRC resealed", &compact,
         [](std::vector<uint8_t> *f) {
             (*f)[16] -= 1;
             // Eleven records are counted, so the bytes of the twelfth are left over and must be
             // refused.
             reseal_crc(f);
         },
         compact_bad},
        {"compact: a record's change mask altered, CRC resealed", &compact,
         [](std::vector<uint8_t> *f) {
             // The first record takes bytes 160..165 (mask, site, two
             // deltas); the second's mask starts at 166.
             (*f)[166] ^= 0x01;
             // The second boundary's site is 2 after 1, so bit 0 was set. Clearing it leaves the
             // site's group in the stream, where it is read as the next changed field, the frame
             // count.
             reseal_crc(f);
         },
         compact_bad},
        {"compact: another identity", &compact, [](std::vector<uint8_t> *f) { (*f)[40] ^= 0xFF; }, compact_bad},
        {"compact magic, 155 bytes", &compact, [](std::vector<uint8_t> *f) { f->resize(155); }, size_bad},
        {"legacy: a payload byte flipped", &legacy, [](std::vector<uint8_t> *f) { (*f)[152 + 9] ^= 0x01; },
         legacy_bad},
        {"legacy: truncated by one", &legacy, [](std::vector<uint8_t> *f) { f->pop_back(); }, legacy_bad},
        {"legacy: truncated by a record", &legacy, [](std::vector<uint8_t> *f) { f->erase(f->end() - 74, f->end()); },
         legacy_bad},
        {"legacy: a record's frames changed, CRC resealed", &legacy,
         [](std::vector<uint8_t> *f) {
             (*f)[152 + 74 + 4] += 1;
             // Offset 152 + 74 + 4 is the second record's frame count. It no longer agrees with
             // the elapsed time beside it.
             reseal_crc(f);
         },
         legacy_bad},
        {"legacy: count one less, CRC resealed", &legacy,
         [](std::vector<uint8_t> *f) {
             (*f)[16] -= 1;
             // Eleven records would need 74 × 11 + 156 = 970 bytes, but the file has 1044.
             reseal_crc(f);
         },
         legacy_bad},
        {"legacy: the second header word 2", &legacy,
         [](std::vector<uint8_t> *f) {
             (*f)[12] = 2;
             reseal_crc(f);
         },
         legacy_bad},
        {"legacy: another identity", &legacy, [](std::vector<uint8_t> *f) { (*f)[24] ^= 1; }, legacy_bad},
        {"a wrong header: LF CR", &legacy,
         [](std::vector<uint8_t> *f) {
             (*f)[6] = '\n';
             (*f)[7] = '\r';
             // The line ending inside the magic is swapped, so neither format is recognised even
             // though the CRC is valid.
             reseal_crc(f);
         },
         legacy_bad},
        {"a wrong header: QVCLOCK3", &compact,
         [](std::vector<uint8_t> *f) {
             (*f)[7] = '3';
             // An unknown magic falls to the legacy check, which is why a damaged compact file
             // gets the legacy sentence here.
             reseal_crc(f);
         },
         legacy_bad},
        {"155 bytes", &legacy, [](std::vector<uint8_t> *f) { f->resize(155); }, size_bad},
        {"156 bytes of nothing", &legacy, [](std::vector<uint8_t> *f) { f->assign(156, 0); }, legacy_bad},
    };
    for (const row &r : rows) {
        // Works on a copy, because the rows share the two base files.
        std::vector<uint8_t> file = *r.base;
        r.spoil(&file);
        source_timing_state replay{};
        EXPECT_STREQ(source_timing_arm_replay(&replay, file.data(), file.size(), identity(3).data()), r.sentence) << r.name;
        // A refused tape must not leave the state armed, or later boundaries would replay from it.
        EXPECT_EQ(replay.initialized, 0u) << r.name;
    }
    source_timing_state replay{};
    EXPECT_STREQ(source_timing_arm_replay(&replay, compact.data(), compact.size(), identity(4).data()), compact_bad)
        << "another identity on the command line";
    // The stated size is far larger than the real buffer, so the limit of 2^30 bytes has to be
    // checked before the data is touched.
    EXPECT_STREQ(source_timing_arm_replay(&replay, compact.data(), (1u << 30) + 1, identity(3).data()), size_bad)
        << "1,073,741,825 bytes: refused before a byte is read";
}

TEST(SourceTiming, IdentityText)
{
    // Builds 128 pairs that repeat 01, ab, FE, 90, which gives 256 digits with both letter cases
    // in use.
    std::string hex;
    for (int i = 0; i < 128; ++i)
        hex += "0aF9"[i % 4] + std::string(1, "1bE0"[i % 4]);
    uint8_t id[TAXI_TIMING_IDENTITY_SIZE] = {};
    ASSERT_EQ(source_timing_identity_parse(hex.c_str(), id), 0);
    EXPECT_EQ(id[0], 0x01);
    EXPECT_EQ(id[1], 0xAB);
    EXPECT_EQ(id[2], 0xFE);
    EXPECT_EQ(id[3], 0x90);
    std::string g = hex;
    // Digit 200 belongs to byte 100, so the text is good for its first hundred bytes and the fault
    // shows only midway.
    g[200] = 'g';
    EXPECT_EQ(source_timing_identity_parse(g.c_str(), id), -1);
    EXPECT_EQ(source_timing_identity_parse(hex.substr(1).c_str(), id), -1) << "255 digits";
    EXPECT_EQ(source_timing_identity_parse((hex + "0").c_str(), id), -1) << "257 digits";
    // The 255-digit text starts with 1a, so a parser that stored bytes before checking the length
    // would have left 0x1A here.
    EXPECT_EQ(id[0], 0x01) << "a refused text changes nothing";
}

TEST(SourceTiming, RecordingBufferGrowsWithinItsLimit)
{
    // The buffer starts at 2^20 bytes and doubles until the need fits, up to 2^30. For example, a
    // need of 2^22 + 1 from 2^20 passes 2^21 and 2^22 and ends at 2^23. A need equal to the
    // current size does not grow it.
    struct row {
        uint64_t current, needed, grown;
    } rows[] = {
        {0, 177, 1u << 20},
        {1u << 20, (1u << 20), 1u << 20},
        {1u << 20, (1u << 20) + 1, 1u << 21},
        {1u << 20, (1u << 22) + 1, 1u << 23},
        {1u << 28, (1u << 28) + 1, 1u << 29},
        {1u << 29, (1u << 29) + 1, 1u << 30},
        {3u << 27, (3u << 27) + 1, 1u << 30}, // doubling would pass 2^29: straight to 2^30
        {1u << 20, 1u << 30, 1u << 30},
    };
    for (const row &r : rows)
        EXPECT_EQ(source_timing_grown_capacity(r.current, r.needed), r.grown) << r.current << " " << r.needed;

    source_timing_state rec{};
    const std::vector<uint8_t> id = identity(1);
    ASSERT_EQ(source_timing_arm_record(&rec, id.data()), nullptr);
    taxi_host_time host{};
    taxi_host_time_reset(&host);
    delivery_log log;
    uint64_t ns = 1000;
    int32_t frames = 0;
    // Setting the offset by hand reaches the limit without recording a gigabyte. Only 176 bytes
    // remain; this record would code in far fewer, but the boundary asks for a fixed reserve and
    // is refused.
    rec.offset = (1u << 30) - 176;
    EXPECT_STREQ(source_timing_boundary(&rec, 2, &host, &ns, log_frame, &log, &frames),
                 "Clock tape reached bounded byte limit.");
}

// A recording's output never stands half-written at its path: a failed
// write, flush or close leaves neither the path nor a temporary behind, an
// existing file is never replaced, and a diverged recording writes nothing.
TEST(SourceTiming, WriterLeavesNoUnusableTapeAtThePath)
{
    // `fail_step` picks the file operation that fails, `diverged` marks the recording as failed,
    // and `existing` puts a file at the path first. A failed create and an occupied path share a
    // sentence, since the output is opened only if nothing is there.
    struct row {
        const char *name;
        int fail_step;
        bool diverged;
        bool existing;
        int answer;
        const char *error;
    } rows[] = {
        {"written", TAXI_PLATFORM_FILE_STEP_NONE, false, false, 0, ""},
        {"write fails", TAXI_PLATFORM_FILE_STEP_WRITE, false, false, -1,
         "CLOCK TAPE: output write failed; file must not be used.\n"},
        {"flush fails", TAXI_PLATFORM_FILE_STEP_FLUSH, false, false, -1,
         "CLOCK TAPE: output write failed; file must not be used.\n"},
        {"close fails", TAXI_PLATFORM_FILE_STEP_CLOSE, false, false, -1,
         "CLOCK TAPE: output write failed; file must not be used.\n"},
        {"rename fails", TAXI_PLATFORM_FILE_STEP_REPLACE, false, false, -1,
         "CLOCK TAPE: output write failed; file must not be used.\n"},
        {"create fails", TAXI_PLATFORM_FILE_STEP_CREATE, false, false, -1,
         "CLOCK TAPE: exclusive output open failed.\n"},
        {"a file already at the path", TAXI_PLATFORM_FILE_STEP_NONE, false, true, -1,
         "CLOCK TAPE: exclusive output open failed.\n"},
        {"diverged", TAXI_PLATFORM_FILE_STEP_NONE, true, false, -1,
         "CLOCK TAPE: failed boundary; no complete clock tape written.\n"},
    };
    const std::vector<uint8_t> someone_elses = {1, 2, 3};
    for (const row &r : rows) {
        source_timing_state rec{};
        ASSERT_EQ(source_timing_arm_record(&rec, identity(9).data()), nullptr);
        const char *failure = nullptr;
        run(&rec, 8, &failure);
        ASSERT_EQ(failure, nullptr);
        // Stands in for a boundary that failed during recording; the writer must then refuse
        // before it creates anything.
        if (r.diverged)
            rec.stream.failed = 1;
        // Each row needs an empty directory of its own, because the listing below has to show
        // exactly what this write left behind.
        const std::string dir = fixture_temp_dir();
        const std::string path = dir + "/out.qvclock";
        if (r.existing)
            fixture_write(path, someone_elses);
        taxi_platform_file_fake fake{};
        fake.fail_step = r.fail_step;
        fake.process_id = 77;
        taxi_platform_file_ops files{};
        // Apart from the chosen failing step, these operations work on real files: the written row
        // is read back from disk.
        taxi_platform_file_ops_fake(&files, &fake);
        trace_sink out, err;
        EXPECT_EQ(source_timing_write(&rec, &files, path.c_str(), out.f, err.f), r.answer) << r.name;
        EXPECT_EQ(err.text(), r.error) << r.name;
        EXPECT_EQ(rec.output_ok, r.answer == 0 ? 1u : 0u) << r.name;
        // Lists the whole directory instead of testing the path alone, so a leftover temporary is
        // found whatever its name.
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        if (r.answer == 0 || r.existing) {
            EXPECT_EQ(names, std::vector<std::string>{"out.qvclock"}) << r.name;
        } else {
            EXPECT_TRUE(names.empty()) << r.name << ": no file at the path, no temporary";
        }
        if (r.existing) {
            // The name alone would not show an overwrite, so the contents are compared too.
            EXPECT_EQ(fixture_read(path), someone_elses) << r.name;
        }
        if (r.answer == 0) {
            // Success also means the file can be used: it must arm a replay and hold all twelve
            // records.
            source_timing_state replay{};
            const std::vector<uint8_t> back = fixture_read(path);
            EXPECT_EQ(source_timing_arm_replay(&replay, back.data(), back.size(), identity(9).data()), nullptr);
            EXPECT_EQ(replay.stream.records, 12u);
        }
        // A second call gives the first answer again and does no new work. In the written row the
        // path is now occupied, so a real second attempt would fail with the exclusive open
        // sentence.
        EXPECT_EQ(source_timing_write(&rec, &files, path.c_str(), out.f, err.f), r.answer) << r.name << ": once";
        EXPECT_EQ(err.text(), r.error) << r.name << ": nothing more reported";
    }
}

// The end of a run with a tape: a replay ends the loop once its last
// boundary is taken and reports the count; a recording reports it only when
// its file was written.
TEST(SourceTiming, ClosingReport)
{
    const std::vector<uint8_t> compact = recorded_compact(nullptr);
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);

    source_timing_state replay{};
    ASSERT_EQ(source_timing_arm_replay(&replay, compact.data(), compact.size(), identity(3).data()), nullptr);
    taxi_host_time host{};
    taxi_host_time_reset(&host);
    delivery_log log;
    size_t taken = 0;
    for (const boundary &b : run_boundaries()) {
        // Asked before each boundary, as a loop would: it must stay 0 up to the twelfth, or the
        // run would end with a boundary still on the tape.
        EXPECT_EQ(source_timing_replay_consumed(&replay), 0) << taken;
        // No time is measured at all here; the tape supplies each interval, so frames still fall
        // due as they were recorded.
        uint64_t ns = 0;
        int32_t frames = 0;
        ASSERT_EQ(source_timing_boundary(&replay, b.site, &host, &ns, log_frame, &log, &frames), nullptr);
        if (frames > 0)
            taxi_host_time_present(&host, 0);
        ++taken;
    }
    EXPECT_EQ(source_timing_replay_consumed(&replay), 1);
    trace_sink out, err;
    // Closing a replay needs no path, because it only checks that the tape was used up and reports
    // the count.
    EXPECT_EQ(source_timing_close(&replay, &files, nullptr, out.f, err.f), nullptr);
    EXPECT_EQ(out.text(), "CLOCK TAPE: consumed 12 boundaries; game/input/settlement equality not implied.\n");

    source_timing_state partial{};
    ASSERT_EQ(source_timing_arm_replay(&partial, compact.data(), compact.size(), identity(3).data()), nullptr);
    // Armed but never advanced: closing gives the same sentence as finishing early.
    EXPECT_STREQ(source_timing_close(&partial, &files, nullptr, out.f, err.f), "Clock tape incomplete consumption.");

    source_timing_state rec{};
    ASSERT_EQ(source_timing_arm_record(&rec, identity(3).data()), nullptr);
    const char *failure = nullptr;
    run(&rec, 8, &failure);
    ASSERT_EQ(failure, nullptr);
    EXPECT_EQ(source_timing_replay_consumed(&rec), 0) << "a recording never ends the loop";
    taxi_platform_file_fake fake{};
    // The recording itself is good and only its output fails, so closing must return the error,
    // print no success line and leave no file.
    fake.fail_step = TAXI_PLATFORM_FILE_STEP_WRITE;
    taxi_platform_file_ops failing{};
    taxi_platform_file_ops_fake(&failing, &fake);
    const std::string path = fixture_temp_dir() + "/closing.qvclock";
    trace_sink out2, err2;
    EXPECT_STREQ(source_timing_close(&rec, &failing, path.c_str(), out2.f, err2.f), "Clock tape output failed.");
    EXPECT_EQ(out2.text(), "");
    EXPECT_FALSE(fs::exists(path));

    // A state that was never armed is neither a recording nor a replay, so closing it succeeds
    // silently, and `out2` must still be empty.
    source_timing_state none{};
    EXPECT_EQ(source_timing_close(&none, &files, nullptr, out2.f, err2.f), nullptr) << "no tape, no report";
    EXPECT_EQ(out2.text(), "");
}
