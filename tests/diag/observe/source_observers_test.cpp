#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diag/observe/source_observers.h"
#include "tests/support/fixture.h"

namespace {

constexpr int64_t FREQUENCY = 10000000;

// What a source frame host's boundaries need: the clock, the frame event and
// wait, the save block and the audio frame.
struct boundary_rig {
    taxi_host_time clock{};
    taxi_frame_wait_state wait{1, 0};
    taxi_frame_event_state event{};
    uint8_t save[512] = {};
    int64_t now = 0;
    taxi_platform_clock_ops counter{};
    std::vector<uint8_t> deliveries; // per boundary: site, frames, events, audio frames so far
    uint32_t audio_frames = 0;
    source_frame_host host{};

    boundary_rig()
    {
        taxi_host_time_reset(&clock);
        taxi_frame_event_register(&event, 0);
        source_frame_links &l = host.links;
        l.host_time = &clock;
        l.frame_wait = &wait;
        l.frame_event = &event;
        l.save_block = save;
        l.user = this;
        l.audio_frame = [](void *u) -> const char * {
            static_cast<boundary_rig *>(u)->audio_frames += 1;
            return nullptr;
        };
        counter.self = this;
        counter.counter = [](void *u) { return static_cast<boundary_rig *>(u)->now; };
        l.clock = &counter;
        host.viewer.previous = 0;
    }
    void put(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            deliveries.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The frame loop's boundaries with `scale`/8 of the recorded counter steps.
    const char *run(unsigned scale)
    {
        static const struct {
            uint32_t site;
            int64_t counts;
        } steps[] = {{1, 0}, {2, 167428}, {2, 167425}, {1, 0}, {2, 502282}, {3, 1}, {2, 80000}, {4, 1000000}, {5, 7}};
        for (const auto &s : steps) {
            now += s.counts * scale / 8;
            const uint32_t before = clock.frame_counter;
            if (const char *failure = source_advance(&host, now, FREQUENCY, s.site))
                return failure;
            put(s.site);
            put(clock.frame_counter - before);
            put(host.counters.events);
            put(audio_frames);
            put(clock.phase);
            if (clock.frame_counter != before)
                taxi_host_time_present(&clock, 0);
        }
        return nullptr;
    }
};

std::vector<uint8_t> identity()
{
    return std::vector<uint8_t>(TAXI_TIMING_IDENTITY_SIZE, 0x5A);
}

// The compact tape's records, rewritten in the legacy format.
std::vector<uint8_t> legacy_of(const std::vector<uint8_t> &compact, const uint8_t *id)
{
    uint64_t n = 0;
    EXPECT_EQ(taxi_compact_file_validate(compact.data(), compact.size(), id, &n), 0);
    std::vector<taxi_timing_record> records(n);
    taxi_timing_compact_context context{};
    size_t at = TAXI_TIMING_COMPACT_HEADER;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t packed[TAXI_TIMING_PACKED_SIZE];
        size_t used = 0;
        EXPECT_EQ(taxi_timing_compact_decode(&context, compact.data() + at, compact.size() - 4 - at, packed, &used), 0);
        EXPECT_EQ(taxi_timing_record_decode(packed, &records[i]), 0);
        at += used;
    }
    taxi_timing_tape tape{records.data(), n, n, n, TAXI_TIMING_TAPE_RECORD, 0};
    uint64_t size = 0;
    EXPECT_EQ(taxi_timing_format_size(n, &size), 0);
    std::vector<uint8_t> legacy(size);
    EXPECT_EQ(taxi_timing_format_encode(&tape, id, legacy.data(), size), 0);
    return legacy;
}

} // namespace

// A tape recorded at the host's boundaries by one run replays in a second
// run whose counter moves differently: the same frames, frame events and
// audio frames at every boundary, from either format.
TEST(SourceObservers, TheHostsBoundariesRecordAndReplayThroughTheTape)
{
    const std::vector<uint8_t> id = identity();
    source_timing_state tape{};
    ASSERT_EQ(source_timing_arm_record(&tape, id.data()), nullptr);
    diag_source_observers o{};
    o.tape = &tape;
    boundary_rig recorded;
    diag_source_observers_attach(&recorded.host, &o);
    ASSERT_EQ(recorded.run(8), nullptr);
    ASSERT_EQ(tape.stream.records, 9u);
    ASSERT_GT(recorded.audio_frames, 5u);

    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    const std::string path = fixture_temp_dir() + "/host.qvclock";
    testing::internal::CaptureStdout();
    ASSERT_EQ(source_timing_write(&tape, &files, path.c_str(), nullptr, nullptr), 0);
    testing::internal::GetCapturedStdout();
    const std::vector<uint8_t> compact = fixture_read(path);

    for (const auto &[name, file] : {std::pair{"compact", compact}, std::pair{"legacy", legacy_of(compact, id.data())}}) {
        source_timing_state replay{};
        ASSERT_EQ(source_timing_arm_replay(&replay, file.data(), file.size(), id.data()), nullptr) << name;
        diag_source_observers r{};
        r.tape = &replay;
        boundary_rig second;
        diag_source_observers_attach(&second.host, &r);
        ASSERT_EQ(second.run(3), nullptr) << name;
        EXPECT_EQ(second.deliveries, recorded.deliveries) << name;
        EXPECT_EQ(source_timing_finish(&replay), nullptr) << name;
    }

    // Without the tape the slower counter delivers other frames.
    boundary_rig unrecorded;
    ASSERT_EQ(unrecorded.run(3), nullptr);
    EXPECT_NE(unrecorded.deliveries, recorded.deliveries);

    // A replay whose host asks at another site diverges, and the host fails.
    source_timing_state replay{};
    ASSERT_EQ(source_timing_arm_replay(&replay, compact.data(), compact.size(), id.data()), nullptr);
    diag_source_observers r{};
    r.tape = &replay;
    boundary_rig other;
    diag_source_observers_attach(&other.host, &r);
    testing::internal::CaptureStderr();
    EXPECT_STREQ(source_advance(&other.host, 0, FREQUENCY, 2), "Clock tape boundary mismatch.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CLOCK TAPE divergence at boundary 0 site2 counter0 phase0.\n");
}

// The profile sees each boundary as an event-delivery sample: every one adds
// to the aggregate, only those that delivered a frame (or took 0.5 ms) are
// kept in detail.
TEST(SourceObservers, TheProfileSamplesEachBoundary)
{
    taxi_source_profile profile{};
    profile.frequency = FREQUENCY;
    profile.initialized = 1;
    diag_source_observers o{};
    o.profile = &profile;
    boundary_rig rig;
    diag_source_observers_attach(&rig.host, &o);
    EXPECT_EQ(rig.host.observers.timing_boundary, nullptr) << "no tape";
    ASSERT_EQ(source_advance(&rig.host, 10, FREQUENCY, 2), nullptr);     // no frame
    ASSERT_EQ(source_advance(&rig.host, 167438, FREQUENCY, 2), nullptr); // one frame
    const taxi_profile_aggregate &a = profile.stages[SOURCE_PROFILE_EVENT_DELIVERY];
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.detailed, 1u);
    ASSERT_EQ(profile.detailed.size(), 1u);
    EXPECT_EQ(profile.detailed[0].end_frame_counter, 1u);
}
