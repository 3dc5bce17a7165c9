// Reference recordings made by our own writer from a drive over the
// generated city: a recording written once replays update by update, a
// changed update fails at that update and no sooner, and the schedule's
// bounds and the images' sizes are held to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/le.h"
#include "diag/reference/reference_driving.h"
#include "diag/reference/reference_layout.h"
#include "diag/reference/reference_record.h"
#include "sim/vehicle/vehicle_body.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/fixture.h"

namespace {

// A drive over the generated first city, its start and images, and a
// recorded scripted drive of 40 updates.
struct recorded {
    // The drive stays loaded with the recording because step() hands its trig, arctan and
    // normal-angle tables and its world to each replayed update.
    drive_session_ptr drive;
    // State before the first update; the import test compares what it reads back from the images
    // with this.
    taxi_reference_start start{};
    taxi_reference_images images;
    // One entry per update, holding the inputs and the values a replay is compared with. Tests
    // that change entries work on a copy.
    std::vector<taxi_reference_driving_entry> entries;
};

// Built on the first call and shared by the tests that follow, so it is handed out const. The
// object is never deleted and lives until the process ends.
const recorded &recording()
{
    // The lambda returns a value, so its checks must be EXPECT: ASSERT returns without one and
    // would not compile here. A failed setup is therefore reported in the test that called first,
    // and the recording is still returned.
    static recorded *made = [] {
        auto *r = new recorded;
        taxi_drive_options o = drive_fixture_options();
        o.passenger_diagnostic = 0;
        o.traffic_preview = 0;
        r->drive = drive_fixture_session(o);
        EXPECT_EQ(taxi_drive_session_load(r->drive.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
        taxi_input_state keys{};
        keys.raw = TAXI_KEY_ALL;
        // The order matters from here on: the start is taken from the loaded drive, the images are
        // composed from that start, and the recording then runs from the images.
        EXPECT_EQ(taxi_reference_start_of_drive(&r->start, r->drive.get(), &keys), 0);
        EXPECT_EQ(taxi_reference_images_compose(&r->images, &r->start), 0);
        r->entries = taxi_reference_scripted_drive(40);
        // Records with the same tables, asset callbacks and world that step() passes later, so a
        // replay that differs cannot be blamed on different surroundings.
        EXPECT_EQ(taxi_reference_record(&r->entries, &r->images, r->drive->runtime.trig, r->drive->runtime.arctan,
                                        r->drive->runtime.normal_angles, taxi_world_asset_obstacle,
                                        taxi_world_asset_ground, &r->drive->world),
                  0);
        return r;
    }();
    return *made;
}

// Frees the recording when the scope ends, also when an ASSERT leaves the test early or the parse
// was refused.
struct loaded {
    taxi_reference_driving r{};
    ~loaded() { taxi_reference_driving_free(&r); }
};

// Hands over the images at their full lengths, which the parser requires exactly. Answers 0 when
// the recording was taken and -1 when it was refused.
int parse(taxi_reference_driving *r, const std::string &text, const taxi_reference_images &images)
{
    return taxi_reference_driving_parse(r, text.data(), text.size(), images.ewram.data(), images.ewram.size(),
                                        images.iwram.data(), images.iwram.size());
}

// Replays one entry against the shared session's world. Answers 0 when the update matched and was
// counted, and -1 when it was refused or no entry is left.
int step(taxi_reference_driving *r)
{
    const taxi_drive_session &d = *recording().drive;
    return taxi_reference_driving_step(r, d.runtime.trig, d.runtime.arctan, d.runtime.normal_angles,
                                       taxi_world_asset_obstacle, taxi_world_asset_ground, &d.world);
}

// Steps every entry; the index of the first that failed, or the count.
uint32_t steps_until_failure(taxi_reference_driving *r)
{
    // A step that succeeds moves next on by one and a failed step leaves it, so next is still the
    // index of the failed entry when the loop returns.
    while (r->next < r->count)
        if (step(r) != 0)
            return r->next;
    return r->count;
}

// Checks the schedule text alone, without images. The parser gives the entry array to its caller,
// who releases it with free; starting from null keeps that call valid when no array was handed
// out.
int parse_schedule(const std::string &text)
{
    taxi_reference_driving_entry *entries = nullptr;
    uint32_t count = 0;
    const int answer = taxi_reference_schedule_parse(text.data(), text.size(), &entries, &count);
    std::free(entries);
    return answer;
}

TEST(ReferenceDriving, ARecordingReplaysUpdateByUpdateInEveryVersion)
{
    const recorded &rec = recording();
    // The scripted drive drives: the taxi moves, turns and stops again.
    const taxi_reference_pose start = taxi_reference_driving_pose(&rec.start.vehicle);
    // A car that stood still would replay correctly without proving much, so the recording must
    // first show speed, a changed place and a changed heading.
    int32_t fastest = 0;
    for (const taxi_reference_driving_entry &e : rec.entries)
        fastest = std::max(fastest, e.speed);
    EXPECT_GT(fastest, 1138) << "faster than 1 km/h";
    const taxi_reference_driving_entry &last = rec.entries.back();
    EXPECT_TRUE(last.x != start.x || last.z != start.z);
    EXPECT_NE(last.heading, start.heading);

    // The same 40 entries are written out in each text version and replayed from the start. Each
    // pass takes a fresh recording, since parsing into one that already holds entries is refused.
    for (uint32_t version = 1; version <= 4; ++version) {
        loaded l;
        ASSERT_EQ(parse(&l.r, taxi_reference_schedule_text(version, rec.entries), rec.images), 0) << version;
        ASSERT_EQ(l.r.count, 40u);
        EXPECT_EQ(steps_until_failure(&l.r), 40u) << "version " << version;
        // Stepping past the last entry must answer -1 and not start over.
        EXPECT_EQ(step(&l.r), -1) << "every entry stepped";
        // Version 1 rows carry no stamp, so the parser has to add up the step frames itself: steps
        // of 1, 1 and 1 give stamps 1, 2 and 3.
        EXPECT_EQ(l.r.entries[39].stamp, last.stamp) << "version 1 stamps are the step frames' sums";
    }
}

TEST(ReferenceDriving, AChangedUpdateFailsAtThatUpdateUnlessItsMaskSkipsTheValue)
{
    // An entry's pose and speed are only compared with the replay and never fed into the car. A
    // change the mask hides at entry 17 therefore leaves the later updates matching, and the
    // replay reaches 40.
    const recorded &rec = recording();
    struct change {
        const char *name;
        // A pointer to member lets one loop change a different field in each row; it works because
        // these fields are all int32_t.
        int32_t taxi_reference_driving_entry::*field;
        // Bit value 1 compares the position and bit value 2 the speed: a changed x passes under
        // mask 2 and a changed speed passes under mask 1. Mask 0 compares neither.
        uint8_t mask;     // version 4 check mask of the changed entry
        bool caught;
    };
    const change changes[] = {
        {"x", &taxi_reference_driving_entry::x, 3, true},
        {"y", &taxi_reference_driving_entry::y, 3, true},
        {"z", &taxi_reference_driving_entry::z, 3, true},
        {"heading", &taxi_reference_driving_entry::heading, 3, true},
        {"speed", &taxi_reference_driving_entry::speed, 3, true},
        {"x under the pose bit", &taxi_reference_driving_entry::x, 1, true},
        {"x under the speed bit", &taxi_reference_driving_entry::x, 2, false},
        {"speed under the speed bit", &taxi_reference_driving_entry::speed, 2, true},
        {"speed under the pose bit", &taxi_reference_driving_entry::speed, 1, false},
        {"heading unchecked", &taxi_reference_driving_entry::heading, 0, false},
        {"speed unchecked", &taxi_reference_driving_entry::speed, 0, false},
    };
    for (const change &c : changes) {
        // Each row starts from a new copy, so that the changes do not add up and the shared
        // recording stays as it was.
        std::vector<taxi_reference_driving_entry> entries = rec.entries;
        // One unit is the smallest possible difference, so a caught row also shows that the
        // comparison has no tolerance.
        entries[17].*c.field += 1;
        entries[17].check_mask = c.mask;
        loaded l;
        ASSERT_EQ(parse(&l.r, taxi_reference_schedule_text(4, entries), rec.images), 0) << c.name;
        // Entries 0 to 16 are unchanged and must pass, so a caught change stops at exactly 17; an
        // earlier index would mean the replay itself had drifted.
        const uint32_t failed = steps_until_failure(&l.r);
        EXPECT_EQ(failed, c.caught ? 17u : 40u) << c.name;
        if (c.caught) {
            // A failed update writes nothing: the recording stands before it.
            const taxi_reference_pose p = taxi_reference_driving_pose(&l.r.vehicle);
            // Entry 16 holds the result of the last update that passed, which is the state the car
            // must still be in after update 17 failed.
            EXPECT_EQ(p.x, rec.entries[16].x) << c.name;
            EXPECT_EQ(p.speed, rec.entries[16].speed) << c.name;
        }
    }
}

TEST(ReferenceDriving, TheScheduleHoldsItsBounds)
{
    // A version 1 row has nine numbers: keys, input step, step frames, camera frames and five
    // signed values. Version 2 adds the stamp, version 3 four flags after it, and version 4 the
    // check mask, making 15.
    const std::string entry = "1023 1 1 1 0 0 0 0 0";
    // Builds a version 2 schedule whose count matches its rows, so that a refusal comes from the
    // stamps alone.
    auto v2 = [](const std::vector<std::string> &stamps) {
        std::string t = "SOURCE_DRIVING_REFERENCE_V2 " + std::to_string(stamps.size()) + "\n";
        for (const std::string &s : stamps)
            t += "1023 1 1 1 0 0 0 0 0 " + s + "\n";
        return t;
    };
    struct row {
        const char *name;
        std::string text;
        int answer;
    };
    // The greatest count allowed, with every row present, so the limit is tried on a schedule that
    // is otherwise valid.
    std::string longest = "SOURCE_DRIVING_REFERENCE_V1 16000\n";
    for (int k = 0; k < 16000; ++k)
        longest += entry + "\n";
    // An answer of 0 means accepted, -1 refused. Keys go up to 1,023 and the input step from 1 to
    // 60. A stamp must be 1 to 60 above the one before, with the first counted from 0: 5 then 65
    // passes, while 5 then 66 and 5 then 5 fail.
    const row rows[] = {
        {"one entry", "SOURCE_DRIVING_REFERENCE_V1 1\n" + entry + "\n", 0},
        {"16,000 entries", longest, 0},
        {"count 0", "SOURCE_DRIVING_REFERENCE_V1 0\n", -1},
        {"count 16,001", "SOURCE_DRIVING_REFERENCE_V1 16001\n" + entry, -1},
        {"fewer entries than counted", "SOURCE_DRIVING_REFERENCE_V1 2\n" + entry, -1},
        {"unknown version", "SOURCE_DRIVING_REFERENCE_V5 1\n" + entry, -1},
        {"version token with more after it", "SOURCE_DRIVING_REFERENCE_V1X 1\n" + entry, -1},
        {"keys 1,024", "SOURCE_DRIVING_REFERENCE_V1 1\n1024 1 1 1 0 0 0 0 0", -1},
        {"input step 0", "SOURCE_DRIVING_REFERENCE_V1 1\n1 0 1 1 0 0 0 0 0", -1},
        {"input step 60", "SOURCE_DRIVING_REFERENCE_V1 1\n1 60 1 1 0 0 0 0 0", 0},
        {"step frames 61", "SOURCE_DRIVING_REFERENCE_V1 1\n1 1 61 1 0 0 0 0 0", -1},
        {"camera frames 0", "SOURCE_DRIVING_REFERENCE_V1 1\n1 1 1 0 0 0 0 0 0", -1},
        {"negative positions", "SOURCE_DRIVING_REFERENCE_V1 1\n1 1 1 1 -5 -2147483648 0 -1 -7", 0},
        {"a position past 32 bits", "SOURCE_DRIVING_REFERENCE_V1 1\n1 1 1 1 2147483648 0 0 0 0", -1},
        {"first stamp 1", v2({"1"}), 0},
        {"first stamp 60", v2({"60"}), 0},
        {"first stamp 0", v2({"0"}), -1},
        {"first stamp 61", v2({"61"}), -1},
        {"stamp equal to the previous", v2({"5", "5"}), -1},
        {"stamp 60 above the previous", v2({"5", "65"}), 0},
        {"stamp 61 above the previous", v2({"5", "66"}), -1},
        {"stamp below the previous", v2({"5", "4"}), -1},
        {"flags 0 and 1", "SOURCE_DRIVING_REFERENCE_V3 1\n" + entry + " 1 0 1 1 0", 0},
        {"a flag of 2", "SOURCE_DRIVING_REFERENCE_V3 1\n" + entry + " 1 0 1 2 0", -1},
        {"mask 3", "SOURCE_DRIVING_REFERENCE_V4 1\n" + entry + " 1 0 0 0 0 3", 0},
        {"mask 4", "SOURCE_DRIVING_REFERENCE_V4 1\n" + entry + " 1 0 0 0 0 4", -1},
        {"version 4 without its mask", "SOURCE_DRIVING_REFERENCE_V4 1\n" + entry + " 1 0 0 0 0", -1},
        {"trailing blanks", "SOURCE_DRIVING_REFERENCE_V1 1\n" + entry + " \n\t\n", 0},
        {"trailing token", "SOURCE_DRIVING_REFERENCE_V1 1\n" + entry + "\n0", -1},
        {"a number run into text", "SOURCE_DRIVING_REFERENCE_V1 1\n1 1 1 1 0 0 0 0 0x", -1},
        {"empty", "", -1},
    };
    for (const row &r : rows)
        EXPECT_EQ(parse_schedule(r.text), r.answer) << r.name;
}

TEST(ReferenceDriving, TheImportReadsTheImagesAsLaidOutAndRefusesOtherSizes)
{
    const recorded &rec = recording();
    // The images of the start give the start back: what the steps read.
    taxi_reference_driving r{};
    // The import takes the images alone, without a schedule. The images were composed from
    // rec.start, so this checks that writer and reader agree with each other; the test with
    // hand-placed values checks the addresses.
    ASSERT_EQ(taxi_reference_driving_import(&r, rec.images.ewram.data(), rec.images.ewram.size(),
                                            rec.images.iwram.data(), rec.images.iwram.size()),
              0);
    const taxi_reference_start &s = rec.start;
    const taxi_vehicle_body a = taxi_vehicle_body_of(&s.vehicle), b = taxi_vehicle_body_of(&r.vehicle);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "body and world part";
    // Compares 40 bytes beginning at top_gear, so it also covers the fields that follow it and
    // depends on their order in the struct.
    EXPECT_EQ(std::memcmp(&s.vehicle.drivetrain.top_gear, &r.vehicle.drivetrain.top_gear, 40), 0) << "ratios";
    EXPECT_EQ(r.vehicle.drivetrain.flags, s.vehicle.drivetrain.flags);
    EXPECT_EQ(r.vehicle.motion.contact, s.vehicle.motion.contact) << "the motion record's ground bit";
    // Without this the equality above would also hold if the bit were clear on both sides.
    EXPECT_NE(s.vehicle.motion.contact & TAXI_MOTION_GROUND, 0);
    EXPECT_EQ(std::memcmp(&s.context, &r.context, 4), 0) << "flick window";
    // Bytes 68 to 87 of the context. The handheld stores the record's four words in another order,
    // with the word for offset 80 first, so the writer rotates them and the import has to rotate
    // them back.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t *>(&s.context) + 68,
                          reinterpret_cast<const uint8_t *>(&r.context) + 68, 20),
              0)
        << "jump record, through its rotated words";
    // The handheld keeps the state word before the raw key word and the host struct the other way
    // round. Writer and import each exchange them, which must cancel out.
    EXPECT_EQ(std::memcmp(&s.keys, &r.keys, sizeof s.keys), 0) << "key model, words exchanged twice";
    EXPECT_EQ(std::memcmp(&s.command, &r.command, sizeof s.command), 0);
    EXPECT_EQ(r.camera_pitch, s.camera_pitch);
    EXPECT_EQ(r.camera_heading, s.camera_heading);
    EXPECT_EQ(r.camera_base, s.camera_base);
    EXPECT_EQ(std::memcmp(&r.camera_offsets, &s.camera_offsets, sizeof s.camera_offsets), 0);
    // Checked against the constant and not against the start: the composed image has to carry this
    // scale for the import to find it.
    EXPECT_EQ(r.camera_step[1], TAXI_CAMERA_DISTANCE_SCALE);
    EXPECT_EQ(taxi_vehicle_start_values_of(&r.vehicle).camera_mode,
              taxi_vehicle_start_values_of(&s.vehicle).camera_mode);

    struct size_row {
        const char *name;
        size_t ewram, iwram;
        int answer;
    };
    // Both sizes must match exactly; one byte more is refused just like one byte less.
    const size_row sizes[] = {
        {"exact", TAXI_REFERENCE_EWRAM_SIZE, TAXI_REFERENCE_IWRAM_SIZE, 0},
        {"EWRAM one byte short", TAXI_REFERENCE_EWRAM_SIZE - 1, TAXI_REFERENCE_IWRAM_SIZE, -1},
        {"EWRAM one byte long", TAXI_REFERENCE_EWRAM_SIZE + 1, TAXI_REFERENCE_IWRAM_SIZE, -1},
        {"IWRAM one byte short", TAXI_REFERENCE_EWRAM_SIZE, TAXI_REFERENCE_IWRAM_SIZE - 1, -1},
        {"IWRAM one byte long", TAXI_REFERENCE_EWRAM_SIZE, TAXI_REFERENCE_IWRAM_SIZE + 1, -1},
    };
    // The copies are one byte longer than the images, so the rows that claim an extra byte still
    // describe memory that exists. The rows vary only the size passed, not the buffers.
    std::vector<uint8_t> ewram = rec.images.ewram, iwram = rec.images.iwram;
    ewram.resize(TAXI_REFERENCE_EWRAM_SIZE + 1);
    iwram.resize(TAXI_REFERENCE_IWRAM_SIZE + 1);
    const std::string text = taxi_reference_schedule_text(4, rec.entries);
    for (const size_row &z : sizes) {
        loaded l;
        EXPECT_EQ(taxi_reference_driving_parse(&l.r, text.data(), text.size(), ewram.data(), z.ewram, iwram.data(),
                                               z.iwram),
                  z.answer)
            << z.name;
        // The schedule text is valid here, so the refusal comes from the image size, and no
        // entries may be left behind in the recording.
        if (z.answer != 0) {
            EXPECT_EQ(l.r.entries, nullptr) << z.name;
        }
    }

    // A recording that holds entries is refused and kept.
    loaded l;
    ASSERT_EQ(parse(&l.r, text, rec.images), 0);
    // One step moves the recording off its start, so a refused parse that reset the position or
    // the car would show below.
    ASSERT_EQ(step(&l.r), 0);
    const taxi_vehicle car = l.r.vehicle;
    const taxi_reference_driving_entry *held = l.r.entries;
    // This text is accepted when parsed into an empty recording; it is refused here because
    // entries are already held. The array, the position and the car must all stay.
    EXPECT_EQ(parse(&l.r, taxi_reference_schedule_text(1, rec.entries), rec.images), -1);
    EXPECT_EQ(l.r.entries, held);
    EXPECT_EQ(l.r.next, 1u);
    EXPECT_EQ(std::memcmp(&car, &l.r.vehicle, sizeof car), 0);
}

TEST(ReferenceDriving, TheSnapshotAndKeyModelReadersTakeTheirBytesByPlace)
{
    // Every EWRAM byte holds its address's low byte plus its second byte, so
    // that each place is told apart; the IWRAM block counts up from 0x80.
    std::vector<uint8_t> ewram(TAXI_REFERENCE_EWRAM_MIN);
    // Adding the high byte tells apart places that share a low byte: 0x02002630 holds 0x30 + 0x26
    // = 0x56, while the same low byte one page higher holds 0x57.
    for (size_t k = 0; k < ewram.size(); ++k)
        ewram[k] = uint8_t(k + (k >> 8));
    uint8_t block[TAXI_REFERENCE_IWRAM_BLOCK_SIZE];
    for (size_t k = 0; k < sizeof block; ++k)
        block[k] = uint8_t(0x80 + k);
    // Looks the expected byte up by its handheld address, so the table below can name sources and
    // not computed values.
    auto e = [&](uint32_t address) { return ewram[address - TAXI_REFERENCE_EWRAM_BASE]; };
    taxi_driving_shared_snapshot s;
    // The filler separates bytes the reader sets to zero from bytes it leaves alone: byte 50 must
    // become 0, while byte 51 must keep 0xEE.
    std::memset(s.bytes, 0xEE, sizeof s.bytes);
    ASSERT_EQ(taxi_driving_shared_snapshot_read(&s, ewram.data(), ewram.size(), block, sizeof block), 0);
    struct place {
        uint32_t at;
        uint8_t expected;
    };
    // Some sources feed several places: the byte at 0x02001EB0 appears at 44, 52 and 92. Values
    // from 0x80 up that are written as plain numbers come from the IWRAM block: 0x90 at byte 68 is
    // block[16] and 0x9F at byte 83 is block[31].
    const place places[] = {
        {0, e(0x02002630)}, {12, e(0x02002630)}, {63, e(0x02002633)}, {7, e(0x02001657)}, {36, e(0x02001654)},
        {8, e(0x020025D4)}, {55, e(0x020025D4)}, {9, 0},            {27, 0},            {50, 0},
        {51, 0xEE},         {57, 0},            {67, 0},            {97, 0},            {99, 0},
        {28, 0x80},         {87, 0x83},         {68, 0x90},         {83, 0x9F},         {92, e(0x02001EB0)},
        {44, e(0x02001EB0)}, {93, e(0x02001697)}, {94, e(0x0200153C)}, {95, e(0x0200177B)}, {96, e(0x02007602)},
        {91, e(0x02003B03)}, {41, e(0x02001651)}, {24, e(0x020025D2)}, {4, e(0x02001654)}, {16, e(0x02001654)},
        {20, e(0x020025DC)}, {32, e(0x02001658)}, {42, e(0x0200164C)}, {45, e(0x02001537)}, {46, e(0x02001697)},
        {47, e(0x02001EA8)}, {48, e(0x0200177B)}, {49, e(0x02001694)}, {52, e(0x02001EB0)}, {53, e(0x02001696)},
        {54, e(0x02001697)}, {56, e(0x0200262C)}, {60, e(0x02002630)}, {64, e(0x02002620)}, {84, 0x80},
        {88, e(0x02003B00)}, {25, 0},            {65, 0},
    };
    for (const place &p : places)
        EXPECT_EQ(s.bytes[p.at], p.expected) << "snapshot byte " << p.at;
    // The shortest image ends with the byte at 0x02007602, which goes to snapshot byte 96; one
    // byte less would leave that source outside the image.
    EXPECT_EQ(taxi_driving_shared_snapshot_read(&s, ewram.data(), ewram.size() - 1, block, sizeof block), -1)
        << "an EWRAM image of 30,210 bytes";
    EXPECT_EQ(taxi_driving_shared_snapshot_read(&s, ewram.data(), ewram.size(), block, sizeof block - 1), -1);

    // Bytes count up from 1, so each little-endian word names its own place: the first is 0x0201,
    // the second 0x0403 and the third 0x0605.
    uint8_t handheld[TAXI_REFERENCE_KEY_MODEL_SIZE];
    for (size_t k = 0; k < sizeof handheld; ++k)
        handheld[k] = uint8_t(k + 1);
    // Left unset on purpose of the check on spare below: the reader has to write that field
    // itself.
    taxi_input_state keys;
    ASSERT_EQ(taxi_input_snapshot_read(&keys, handheld, 66), 0);
    EXPECT_EQ(keys.raw, 0x0403) << "the handheld's second word";
    EXPECT_EQ(keys.state_word, 0x0201);
    EXPECT_EQ(keys.new_press, 0x0605);
    // The last countdown comes from bytes 64 and 65, holding 0x41 and 0x42. That is why 66 bytes
    // are enough and 65 are refused.
    EXPECT_EQ(keys.countdown[9], 0x4241);
    EXPECT_EQ(keys.spare[0], 0);
    EXPECT_EQ(taxi_input_snapshot_read(&keys, handheld, 65), -1);
}

TEST(ReferenceDriving, TheImportTakesTheCameraJumpRecordAndKeyModelFromTheirAddresses)
{
    // Each value placed by hand at its handheld address in the recorded
    // images (not through the writer) must come out in its own field.
    const recorded &rec = recording();
    // A copy, because the values below are written over the image and the shared recording must
    // not change.
    std::vector<uint8_t> ewram = rec.images.ewram;
    auto at = [&](uint32_t address) { return ewram.data() + (address - TAXI_REFERENCE_EWRAM_BASE); };
    struct word {
        uint32_t address;
        int32_t value;
    };
    // Every value is different, so a field read from a neighbour's address shows up as the wrong
    // number. The four words from 0x02001540 on come out rotated: the first, 0x2D0D, lands at
    // context offset 80 and the next, 0x2E0E, at 68.
    const word words[] = {
        {0x02002C84, 0x1101}, {0x02002C88, 0x1202}, {0x02002618, 0x1303}, {0x0200261C, 0x1404},
        {0x02002CB4, 0x1505}, {0x02001678, 0x1606}, {0x0200167C, 0x1707}, {0x02002628, 0x1808},
        {0x02002DA0, 0x1909}, {0x02002DA4, 0x1A0A}, {0x02002B7C, 0x1B0B}, {0x02002CC4, 0x1C0C},
        {0x02001540, 0x2D0D}, {0x02001544, 0x2E0E}, {0x02001548, 0x2F0F}, {0x0200154C, 0x3010},
    };
    for (const word &w : words)
        taxi_le_put_i32(at(w.address), w.value);
    taxi_le_put_u16(at(0x02002C80), 0x0202);
    *at(0x0200153E) = 0x31;
    // Stored low byte first, so 0x32 is at 0x0200153C and 0x33 after it. The pair comes out at
    // context bytes 85 and 86, behind the byte from 0x0200153E, which goes to 84.
    taxi_le_put_u16(at(0x0200153C), 0x3332);
    *at(0x02001697) = 0x34;
    *at(0x02001696) = 0x35;
    *at(0x02005F20) = 0x36;
    *at(0x02001EAA) = 0x37;
    taxi_le_put_u16(at(0x020034DC), 0x3938); // the state word, then the raw key word
    taxi_le_put_u16(at(0x020034DE), 0x03FE);

    taxi_reference_driving r{};
    ASSERT_EQ(taxi_reference_driving_import(&r, ewram.data(), ewram.size(), rec.images.iwram.data(),
                                            rec.images.iwram.size()),
              0);
    struct field {
        const char *name;
        // Wide enough to hold signed 32-bit and unsigned 16-bit fields alike, so one comparison
        // serves every row.
        int64_t got, expected;
    };
    // Camera pitch and heading are expected twice, in the recording and in the vehicle, although
    // each has a single address in the image.
    const taxi_vehicle_start_values v = taxi_vehicle_start_values_of(&r.vehicle);
    // The jump record is checked by byte offset within the context, so the struct is read as raw
    // bytes.
    const uint8_t *c = reinterpret_cast<const uint8_t *>(&r.context);
    const field fields[] = {
        {"camera pitch", r.camera_pitch, 0x1101},
        {"camera heading", r.camera_heading, 0x1202},
        {"yaw offset", r.camera_yaw_offset, 0x1303},
        {"yaw-offset target", r.yaw_target, 0x1404},
        {"camera base", r.camera_base, 0x1505},
        {"first step parameter", r.camera_step[0], 0x1606},
        {"second step parameter", r.camera_step[1], 0x1707},
        {"offsets pitch term", r.camera_offsets.zoom, 0x1808},
        {"offsets height", r.camera_offsets.height, 0x1909},
        {"offsets distance", r.camera_offsets.distance, 0x1A0A},
        {"vehicle 556", v.speed_divisor, 0x1B0B},
        {"vehicle 560", v.look_back_distance, 0x1C0C},
        {"vehicle camera pitch", v.camera_pitch, 0x1101},
        {"vehicle camera heading", v.camera_heading, 0x1202},
        {"vehicle camera mode", v.camera_mode, 0x0202},
        {"jump word 68", taxi_le_i32(c + 68), 0x2E0E},
        {"jump word 72", taxi_le_i32(c + 72), 0x2F0F},
        {"jump word 76", taxi_le_i32(c + 76), 0x3010},
        {"jump word 80", taxi_le_i32(c + 80), 0x2D0D},
        {"jump byte 84", c[84], 0x31},
        {"jump bytes 85-86", taxi_le_u16(c + 85), 0x3332},
        {"jump byte 87", c[87], 0x34},
        {"yaw-step flag", r.yaw_step_flag, 0x35},
        {"offsets flag", r.offsets_flag, 0x36},
        {"input suppress", r.input_suppress, 0x37},
        {"key model state word", uint16_t(r.keys.state_word), 0x3938},
        {"key model raw word", r.keys.raw, 0x03FE},
    };
    for (const field &f : fields)
        EXPECT_EQ(f.got, f.expected) << f.name;
}

// Passed to the hooks as their context pointer: it counts the calls and keeps what the post hook
// saw while the update was still running.
struct hook_calls {
    int pre = 0, post = 0, sounds = 0;
    // What pre_hook answers; any value other than 0 refuses the update.
    int pre_answer = 0;
    int32_t post_speed = 0;
    uint32_t post_next = 0;
};

int pre_hook(void *c, taxi_reference_driving *, const taxi_reference_driving_entry *, const int32_t *)
{
    auto *h = static_cast<hook_calls *>(c);
    h->pre += 1;
    return h->pre_answer;
}

int post_hook(void *c, taxi_reference_driving *r, const taxi_reference_driving_entry *, const int32_t *)
{
    auto *h = static_cast<hook_calls *>(c);
    h->post += 1;
    // Taken during the call, so that the test can compare the state inside the hook with the state
    // after the step.
    h->post_speed = taxi_reference_driving_pose(&r->vehicle).speed;
    h->post_next = r->next;
    return 0;
}

int sound_hook(void *c, int, uint32_t)
{
    static_cast<hook_calls *>(c)->sounds += 1;
    return 0;
}

TEST(ReferenceDriving, FlagsReachTheContextAndHooksSeeEachUpdate)
{
    const recorded &rec = recording();
    // Two of the three entries get used: the first passes with hooks, the second is refused once
    // and then passes without them.
    std::vector<taxi_reference_driving_entry> entries(rec.entries.begin(), rec.entries.begin() + 3);
    const uint8_t flags[4] = {0, 1, 1, 1};
    std::memcpy(entries[0].flags, flags, 4);
    // With mask 0 neither pose nor speed is compared, so the flags set here cannot fail a step by
    // changing how the car drives.
    for (taxi_reference_driving_entry &e : entries)
        e.check_mask = 0;
    loaded l;
    ASSERT_EQ(parse(&l.r, taxi_reference_schedule_text(4, entries), rec.images), 0);
    hook_calls h;
    // The setters take no recording, so the hooks are not tied to this one. They point at a local
    // variable and have to be removed before the test ends.
    taxi_reference_driving_set_pre_driver_hook(pre_hook, &h);
    taxi_reference_driving_set_post_driver_hook(post_hook, &h);
    taxi_reference_driving_set_sound_observer(sound_hook, &h);
    ASSERT_EQ(step(&l.r), 0);
    EXPECT_EQ(l.r.context.succeeded, 1);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&l.r.context)[84], 1) << "the jump record's judged byte";
    EXPECT_EQ(l.r.shared.bytes[TAXI_SHARED_DRIVE_FLAG], 1);
    EXPECT_EQ(h.pre, 1);
    EXPECT_EQ(h.post, 1);
    EXPECT_EQ(h.post_next, 0u) << "the post hook runs before the update is counted";
    // Equal values show that the post hook already sees the finished speed and that nothing after
    // it changes the car's speed.
    EXPECT_EQ(h.post_speed, taxi_reference_driving_pose(&l.r.vehicle).speed);
    // A refusing hook fails the update and leaves the recording.
    h.pre_answer = 1;
    const taxi_vehicle car = l.r.vehicle;
    EXPECT_EQ(step(&l.r), -1);
    EXPECT_EQ(l.r.next, 1u);
    EXPECT_EQ(std::memcmp(&car, &l.r.vehicle, sizeof car), 0);
    EXPECT_EQ(h.post, 1);
    // Removed hooks are not called.
    taxi_reference_driving_set_pre_driver_hook(nullptr, &h);
    taxi_reference_driving_set_post_driver_hook(nullptr, &h);
    taxi_reference_driving_set_sound_observer(nullptr, &h);
    // How many sounds the first steps made is not fixed here; what counts is that the number no
    // longer grows.
    const int sounds = h.sounds;
    EXPECT_EQ(step(&l.r), 0);
    EXPECT_EQ(h.pre, 2);
    EXPECT_EQ(h.post, 1);
    EXPECT_EQ(h.sounds, sounds);
}

TEST(ReferenceDriving, TheLoadReadsTheFixedImagePathsFromTheWorkingFolder)
{
    const recorded &rec = recording();
    const std::string dir = fixture_temp_dir();
    const std::string schedule = dir + "/drive.txt";
    // Writes the schedule and both images below the temporary folder, where the load is to find
    // them.
    ASSERT_EQ(taxi_reference_recording_write(dir, schedule, taxi_reference_schedule_text(2, rec.entries), &rec.images),
              0);
    char previous[4096];
    // The load takes only the schedule's path and looks for the images relative to the working
    // folder. That folder belongs to the whole process, so the old one is kept to go back to.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    loaded ok;
    EXPECT_EQ(taxi_reference_driving_load(&ok.r, schedule.c_str()), 0);
    EXPECT_EQ(ok.r.count, 40u);
    // One byte more on the EWRAM image refuses the recording.
    {
        // Appending makes the file one byte longer than the size the parser accepts and leaves its
        // former content intact.
        std::FILE *f = std::fopen(taxi_reference_ewram_path, "ab");
        ASSERT_NE(f, nullptr);
        std::fputc(0, f);
        std::fclose(f);
    }
    loaded long_image;
    EXPECT_EQ(taxi_reference_driving_load(&long_image.r, schedule.c_str()), -1);
    // With the image gone the load has to fail and not go on with an empty one.
    std::filesystem::remove(taxi_reference_ewram_path);
    loaded missing;
    EXPECT_EQ(taxi_reference_driving_load(&missing.r, schedule.c_str()), -1);
    // Later tests in the same process rely on the original working folder.
    ASSERT_EQ(chdir(previous), 0);
}

} // namespace
