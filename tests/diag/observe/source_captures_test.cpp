/*
 * Pins the JSON text that two capture writers produce, so a changed key, order or number format
 * fails a string comparison. Each test fills an input struct by hand, mostly with values that
 * differ from their neighbours, and compares the output with a literal. The first goes through a
 * file: it keeps the bytes of one good capture, then makes later writes to the same path fail and
 * checks that those bytes remain. The second prints straight to a stream and also checks the
 * returned length.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "diag/observe/source_captures.h"
#include "tests/support/fixture.h"
#include "tests/support/trace_sink.h"

TEST(SourceCaptures, EffectSourceInputs)
{
    diag_effect_source_inputs in{};
    in.ticks = 30;
    in.camera[0] = -5;
    in.camera[1] = 6;
    in.camera[2] = 7;
    in.angles[0] = -1;
    in.angles[1] = 2048;
    in.angles[2] = 3;
    in.phase = 2;
    in.disabled = 0;
    // Above the signed 32-bit maximum of 2147483647, so a writer that printed it as signed would
    // give -294967296 and fail the comparison.
    in.random_state = 4000000000u;
    in.post_random_state = 1;
    // The cast keeps the low byte, so once the sum passes 255 it wraps: 4 * 72 + 0 is 288 and is
    // stored as 32. Row 8 is all 255, the largest value a byte can print.
    for (uint32_t r = 0; r < DIAG_EFFECT_CAPTURE_RECORDS; ++r)
        for (uint32_t b = 0; b < DIAG_EFFECT_CAPTURE_RECORD_SIZE; ++b)
            in.records[r][b] = static_cast<uint8_t>(r == 8 ? 255 : r * 72 + b);
    taxi_effect_request requests[2] = {};
    // Nine initialisers come out as ten numbers in another order. The first four keep their
    // places, then follow the sixth, the fifth and the ninth, the seventh split into high and low
    // byte, and last the eighth. Here 3, 1, 0x0200, 0x04, 1 prints as 1,3,1,2,0,4; in the next
    // request 0x01FF prints as 1,255.
    requests[0] = {120, -80, 900, 257, 3, 1, 0x0200, 0x04, 1};
    requests[1] = {0, 0, 1, -2, 0, 2, 0x01FF, 0, 0};
    in.requests = requests;
    in.request_count = 2;
    const std::string path = fixture_temp_dir() + "/inputs.json";
    ASSERT_EQ(capture_live_effect_source_inputs(&in, path.c_str()), nullptr);
    const std::vector<uint8_t> bytes = fixture_read(path);
    const std::string json(bytes.begin(), bytes.end());
    std::string records;
    for (uint32_t r = 0; r < DIAG_EFFECT_CAPTURE_RECORDS; ++r) {
        if (r)
            records.push_back(',');
        records.push_back('[');
        for (uint32_t b = 0; b < DIAG_EFFECT_CAPTURE_RECORD_SIZE; ++b) {
            if (b)
                records.push_back(',');
            records.append(std::to_string(in.records[r][b]));
        }
        records.push_back(']');
    }
    // The three camera values and three angles share one array. Nothing above sets focal or
    // center, so the writer supplies those itself.
    EXPECT_EQ(json, "{\"ticks\":30,\"camera\":[-5,6,7,-1,2048,3],\"focal\":192,\"center\":[120,80],\"phase\":2,"
                    "\"disabled\":0,\"random_state\":4000000000,\"post_random_state\":1,\"records\":[" +
                        records +
                        "],\"requests\":[[120,-80,900,257,1,3,1,2,0,4],[0,0,1,-2,2,0,0,1,255,0]]}");
    EXPECT_STREQ(capture_live_effect_source_inputs(&in, (fixture_temp_dir() + "/no/such/folder.json").c_str()),
                 "Effect source inputs capture unavailable.");
    // On Linux this device refuses written bytes for lack of space, so the failure reported is the
    // write and not the unavailable output of the missing folder above.
    EXPECT_STREQ(capture_live_effect_source_inputs(&in, "/dev/full"), "Effect source capture write failed.");

    // A write that fails at any step leaves the capture of an earlier run
    // whole at the path, and no temporary beside it.
    for (const int step : {int(TAXI_PLATFORM_FILE_STEP_WRITE), int(TAXI_PLATFORM_FILE_STEP_FLUSH),
                           int(TAXI_PLATFORM_FILE_STEP_CLOSE), int(TAXI_PLATFORM_FILE_STEP_REPLACE)}) {
        taxi_platform_file_fake fake{};
        fake.fail_step = step;
        fake.short_write = 100;
        taxi_platform_file_ops files;
        taxi_platform_file_ops_fake(&files, &fake);
        EXPECT_STREQ(capture_live_effect_source_inputs_through(&in, path.c_str(), &files),
                     "Effect source capture write failed.")
            << step;
        EXPECT_EQ(fixture_read(path), bytes) << step;
        int leftovers = 0;
        // Finding the prefix at position 0 means the name starts with it. The final dot leaves out
        // inputs.json itself, which has to stay.
        for (const auto &e : std::filesystem::directory_iterator(fixture_temp_dir()))
            leftovers += e.path().filename().string().rfind("inputs.json.", 0) == 0 ? 1 : 0;
        EXPECT_EQ(leftovers, 0) << step;
    }
}

TEST(SourceCaptures, TaxiCaptureObject)
{
    taxi_source_capture c{};
    c.viewport[0] = 240;
    c.viewport[1] = 160;
    c.root = 1;
    c.city = 0;
    c.driver = 2;
    // 2 to the 40th needs more than 32 bits; a narrower format would lose it and print 0.
    c.generation = 1ull << 40;
    c.prepared_counter = 9;
    c.published_counter = 10;
    c.preparation_delta = -1;
    c.vehicle[0] = 4352;
    c.vehicle[1] = 64;
    c.vehicle[2] = 71680;
    c.vehicle[3] = -7;
    c.vehicle_heading = -300;
    c.camera[0] = 1;
    c.camera[1] = 2;
    c.camera[2] = 3;
    c.camera_angles[0] = 4;
    c.camera_angles[1] = 5;
    c.camera_angles[2] = -6;
    // The division by 4096 has to truncate: an arithmetic right shift by 12 would round down and
    // print -2.
    c.distance_fixed = -4097; // -1.0002: toward zero, -1
    c.source_distance_fixed = 12288;
    c.base = 680;
    c.frame = 11;
    c.scale = 256;
    c.depth = 384;
    c.centers[0][0] = 120;
    c.centers[0][1] = 80;
    c.centers[1][0] = -1;
    c.centers[1][1] = 0;
    c.camera_tracking[0] = 1;
    c.camera_tracking[1] = -2;
    c.camera_tracking[2] = 3;
    c.camera_tracking[3] = -4;
    c.motion_heading = 2047;
    c.camera_mode = 2;
    c.intro = 0;
    c.fade = 31;
    c.frozen = 1;
    c.prototype_pullback = 0;
    trace_sink out;
    const std::string want =
        "{\"source_frame\":true,\"viewport\":[240,160],\"recovered_camera\":true,\"owned_graphics\":true,\"alpha\":1,"
        "\"root\":1,\"city\":0,\"driver\":2,\"generation\":1099511627776,\"prepared_counter\":9,"
        "\"published_counter\":10,\"preparation_delta\":-1,\"vehicle\":[4352,64,71680,-7,-300],"
        "\"camera\":[1,2,3,4,5,-6],\"distance\":-1,\"distance_fixed\":-4097,\"source_distance_fixed\":12288,"
        "\"base\":680,\"frame\":11,\"scale\":256,\"depth\":384,\"centers\":[[120,80],[-1,0]],"
        "\"camera_tracking\":[1,-2,3,-4],\"motion_heading\":2047,\"camera_mode\":2,\"intro\":0,\"fade\":31,"
        "\"frozen\":1,\"prototype_pullback\":0}";
    // The return value is the number of characters printed, and the text ends at the closing brace
    // with no newline.
    EXPECT_EQ(source_taxi_capture_json(out.f, &c), int(want.size()));
    EXPECT_EQ(out.text(), want);
}
