/*
 * Feeds known inputs to the opening checks and compares their verdicts, where a null return is a
 * pass and a sentence names the failure. The GPU checks take most of their input through the
 * global queue_draw, so a test sets its palettes, textures or markers there before calling. A
 * planted difference then proves that a check can fail as well as pass. The marker tests also need
 * a folder tree on disk, because the check finds its reference files relative to the program's
 * path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/gpucheck/opening_checks.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/marker_fixtures.h"
#include "tools/assetgen/drive_art_gen.h"

namespace {

TEST(AttributePair, ClampsBothEnds)
{
    // The pair is q - 2 held to the range 0 to 7: q = 2 still gives 0, q = 3 gives 1, q = 9 gives
    // 7, and 10 and 11 stay at 7.
    const uint32_t want[12] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7};
    for (uint32_t q = 0; q < 12; ++q)
        EXPECT_EQ(taxi_attribute_pair(q), want[q]) << q;
}

class OpeningChecks : public GpuFrame {};

TEST_F(OpeningChecks, AttributePatternsPass)
{
    testing::internal::CaptureStdout();
    // The same 240x160 size is used by the other checks here, which compare with frames of 38,400
    // pixels.
    EXPECT_STREQ(check_attribute_patterns(240, 160), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS GPU attribute flat patterns: all8 palette pairs, negative/high clamps, row parity and opacity "
              "via768 pixel readbacks; diagnostic fixtures.\n");
}

TEST_F(OpeningChecks, FlatPacketCoverageAgainstTheCpuFlatRoutine)
{
    // A side-clipped flat quad of two colours (material bytes 14 and 15)
    // over part of the screen, as a scene draw hands it over.
    taxi_world_material material{};
    // The two shades become palette indices 5 and 9. Index 9 is the one whose pause colour is
    // changed further down, so the quad must use it for the mismatch to appear.
    material.shades[14] = 5;
    material.shades[15] = 9;
    material.texture = 255;
    taxi_world_asset world{};
    world.materials = &material;
    world.material_count = 1;
    taxi_world_packet packet;
    // The packet is declared without an initializer, so this gives every field not set below a
    // known zero.
    std::memset(static_cast<void *>(&packet), 0, sizeof packet);
    packet.texture = TAXI_WORLD_UNTEXTURED;
    // The value comes back in the mismatch report, which is expected to contain " flags36
    // vertices4".
    packet.flags = 36;
    packet.flags_valid = 1;
    packet.clipped.count = 4;
    // The first corner lies at x = -6, outside the left edge, and the others are on the 240x160
    // screen. That one corner is what makes the quad side-clipped.
    const int32_t corners[4][2] = {{-6, 30}, {90, 20}, {120, 100}, {10, 90}};
    // The initializer is positional: x goes in the first slot and y in the fourth, so a change to
    // the vertex layout must be followed here.
    for (uint32_t i = 0; i < 4; ++i)
        packet.clipped.vertices[i] = {corners[i][0], 0, 0, corners[i][1], 0, 0, 1024, 0};
    // If the packet resolved to another routine, the coverage check below would no longer be
    // exercising the clipped flat path.
    ASSERT_EQ(taxi_world_indexed_callback(&packet, &world), TAXI_ROUTINE_FLAT_CLIPPED);

    uint16_t palette[256];
    // 0x0421 adds one to each five-bit channel, so neighbouring entries differ in all three. Index
    // 5 gives 0x14A8 and index 9 gives 0x252C, which keeps the quad's two colours apart.
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<uint16_t>(i * 0x0421 + 3);
    queue_draw.scene_palette = palette;
    queue_draw.textures.city_fade_cap = 20;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_actual_flat_coverage(&packet, &world, 240, 160), nullptr);
    // 38400 is 240 * 160: the whole screen is compared, including pixels outside the quad.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PASS actual scene flat GPU complete coverage:38400"),
              std::string::npos);
    EXPECT_EQ(queue_draw.snapped, 0);

    // A null packet must come back as a sentence, without a draw.
    EXPECT_STREQ(check_actual_flat_coverage(nullptr, &world, 240, 160), "Actual scene flat fixture unavailable.");

    // One wrong palette entry under the GPU draw (the pause palette differs
    // from the scene's at index 9 only).
    uint16_t pause[256];
    std::memcpy(pause, palette, sizeof pause);
    // This flips the five bits of one channel at index 9, turning 0x252C into 0x592C. Since
    // nothing else differs, the mismatch can only come from pixels of the second shade.
    pause[9] ^= 0x7C00;
    queue_draw.pause_scene_palette = pause;
    // The switch makes the GPU draw take the pause palette while the expected colours still come
    // from the scene palette.
    queue_draw.textures.pause_alternate = 1;
    testing::internal::CaptureStderr();
    EXPECT_STREQ(check_actual_flat_coverage(&packet, &world, 240, 160), "Actual flat complete GPU coverage mismatch.");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" flags36 vertices4\n"), std::string::npos);
}

// Images 0..4 are the rings, 5..9 the classes' arrows, each numbered from 0.
TEST(MarkerCheckNames, RingsThenClasses)
{
    struct row {
        uint32_t image;
        const char *frame, *colours;
    };
    // Both ends of each run are listed. The frame number runs on while the colour number restarts,
    // so image 9 pairs frame 9 with class 4. The names start with ../ because they are relative to
    // the program's folder.
    const row rows[] = {
        {0, "../reports/marker-original-frame-0.bin", "../assets/passenger-markers/ring-0.rgb555"},
        {4, "../reports/marker-original-frame-4.bin", "../assets/passenger-markers/ring-4.rgb555"},
        {5, "../reports/marker-original-frame-5.bin", "../assets/passenger-markers/class-0.rgb555"},
        {9, "../reports/marker-original-frame-9.bin", "../assets/passenger-markers/class-4.rgb555"},
    };
    char frame[TAXI_CHECK_PATH_CAPACITY], colours[TAXI_CHECK_PATH_CAPACITY];
    for (const row &r : rows) {
        ASSERT_EQ(taxi_marker_check_names(r.image, frame, colours), 0) << r.image;
        EXPECT_STREQ(frame, r.frame);
        EXPECT_STREQ(colours, r.colours);
    }
    // Ten is the first number past the last image.
    EXPECT_EQ(taxi_marker_check_names(10, frame, colours), -1);
}

TEST(MarkerCheckCompare, IndexZeroIsTheBackgroundAndEveryOtherIndexItsColourWithinOne)
{
    std::vector<uint8_t> frame(240 * 160, 0);
    // The frame holds one palette index per pixel, top row first, so this marks x = 7, y = 5.
    frame[5 * 240 + 7] = 4;
    uint16_t colours[256] = {};
    // Red 4 of 31 becomes 32 because 4 * 255 / 31 is cut to a whole number.
    colours[4] = 0x0004 | 31 << 5; // red 4 (32), green 31 (255)
    // Builds a read-back that agrees with the frame, then overwrites one pixel. The row's colour
    // is copied last, so at (7, 5) it replaces the marker colour.
    auto gpu_with = [](uint32_t x, uint32_t y, const uint8_t rgb[3]) {
        std::vector<uint8_t> gpu(240 * 160 * 4, 255);
        for (size_t i = 0; i < 240 * 160; ++i)
            std::memcpy(&gpu[4 * i], taxi_marker_check_background, 3);
        const uint8_t marker[3] = {32, 255, 0};
        std::memcpy(&gpu[((159 - 5) * 240 + 7) * 4], marker, 3); // read back bottom-up
        std::memcpy(&gpu[((159 - y) * 240 + x) * 4], rgb, 3);
        return gpu;
    };
    struct row {
        const char *name;
        uint32_t x, y;
        uint8_t rgb[3];
        int caught;
    };
    // The tolerance applies to each channel: {33, 254, 1} passes with all three off by one, while
    // {34, 255, 0} is caught for red alone.
    const row rows[] = {
        {"marker colour", 7, 5, {32, 255, 0}, 0},
        {"within 1", 7, 5, {33, 254, 1}, 0},
        {"red off by 2", 7, 5, {34, 255, 0}, 1},
        {"background shown over the marker", 7, 5, {7, 19, 31}, 1},
        {"background within 1", 8, 5, {8, 18, 32}, 0},
        {"background off by 2", 8, 5, {7, 19, 33}, 1},
    };
    for (const row &r : rows) {
        const std::vector<uint8_t> gpu = gpu_with(r.x, r.y, r.rgb);
        taxi_check_mismatch m{};
        // A mismatch is reported as 1 here, so the row's caught value doubles as the expected
        // return.
        ASSERT_EQ(taxi_marker_check_compare(gpu.data(), frame.data(), colours, &m), r.caught) << r.name;
        if (r.caught) {
            EXPECT_EQ(m.x, r.x) << r.name;
            EXPECT_EQ(m.y, r.y) << r.name;
        }
    }
}

// A program folder root/bin with the reference frames in root/reports and
// the generator's colour files in root/assets, and the drive art's marker
// textures uploaded as the drive load makes them.
class MarkerArt : public GpuFrame {
protected:
    std::string root, exe;
    uint32_t textures[TAXI_MARKER_CHECK_IMAGES] = {};

    void SetUp() override
    {
        // The base set-up comes first because the GL calls below need a current context.
        GpuFrame::SetUp();
        root = fixture_temp_dir();
        exe = root + "/bin/kestrive";
        // bin has to exist although no program is put in it: a path such as bin/../assets is
        // resolved through that folder.
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(root + "/reports");
        ASSERT_TRUE(marker_fixture_write_all(root + "/bin"));
        std::filesystem::create_directories(root + "/assets/passenger-markers");
        for (uint32_t k = 0; k < TAXI_MARKER_CHECK_IMAGES; ++k)
            fixture_write(colour_path(k), drive_art_gen_marker_palette_bytes(k));
        glGenTextures(TAXI_MARKER_CHECK_IMAGES, textures);
        for (uint32_t k = 0; k < TAXI_MARKER_CHECK_IMAGES; ++k) {
            texture_mode_bind(textures[k], 0);
            const std::vector<uint8_t> rgba = drive_art_gen_marker_bytes(k);
            // GL reads 64 * 64 * 4 = 16,384 bytes here, so the generator must return at least that
            // many.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        // queue_draw holds a pointer to the fixture's array, not a copy, so a test can swap in
        // another array without touching the names that TearDown deletes.
        queue_draw.marker_textures = textures;
    }
    void TearDown() override
    {
        // The textures are deleted before the base class tears down, while the context is still
        // there.
        glDeleteTextures(TAXI_MARKER_CHECK_IMAGES, textures);
        std::filesystem::remove_all(root);
        GpuFrame::TearDown();
    }
    std::string colour_path(uint32_t k)
    {
        char frame[TAXI_CHECK_PATH_CAPACITY], colours[TAXI_CHECK_PATH_CAPACITY];
        EXPECT_EQ(taxi_marker_check_names(k, frame, colours), 0);
        // For k = 7 this is root/bin/../assets/passenger-markers/class-2.rgb555, the same file the
        // check opens.
        return root + "/bin/" + colours;
    }
    const char *check(const char *path = nullptr)
    {
        const taxi_check_files files{path ? path : exe.c_str(), taxi_drive_art_disk_files()};
        return check_passenger_marker_art(&files, 240, 160);
    }
};

TEST_F(MarkerArt, EveryMarkerDrawsItsReferenceFrameAndTheConsumerIsPutBack)
{
    // These requests only have to be recognisable afterwards. The check draws markers of its own
    // and must put back this pointer, count, mask and fade cap.
    const taxi_billboard_request scene[2] = {};
    queue_draw.markers = scene;
    queue_draw.marker_count = 2;
    queue_draw.marker_mask = 1; // hidden markers are drawn for the check
    queue_draw.textures.city_fade_cap = 12;
    testing::internal::CaptureStdout();
    const char *s = check();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s, nullptr) << s;
    // 1152000 is 10 images of 240 * 160 pixels with 3 channels each.
    EXPECT_EQ(out, "PASS original marker GPU:10 source frames,1152000 RGB channels;240x160 snapped, controlled "
                   "embedded palettes; original active palette/4K continuous pixels unverified.\n");
    EXPECT_EQ(queue_draw.markers, scene);
    EXPECT_EQ(queue_draw.marker_count, 2u);
    EXPECT_EQ(queue_draw.marker_mask, 1u);
    EXPECT_EQ(queue_draw.textures.city_fade_cap, 12);
    EXPECT_EQ(queue_draw.snapped, 0);
    // An error raised by a GL call inside the check would still be pending here.
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

TEST_F(MarkerArt, AChangedOrMissingFileEndsTheCheckWithItsSentence)
{
    // Image 7's reference frame: one marker pixel given another index, or
    // its colour file: that index's colour changed.
    const std::string frame7 = marker_fixture_path(root + "/bin", 7);
    const std::vector<uint8_t> frame = fixture_read(frame7);
    const std::vector<uint8_t> colours = fixture_read(colour_path(7));
    size_t marked = 0;
    while (marked < frame.size() && frame[marked] != 2) // the arrow's fill
        ++marked;
    // Without index 2 in the frame, marked would equal the size and the write to repainted[marked]
    // would go past the end.
    ASSERT_LT(marked, frame.size());
    std::vector<uint8_t> repainted = frame, recoloured = colours, long_frame = frame;
    repainted[marked] = 3;
    // An entry takes two bytes, so the colour of index 2 starts at byte 4.
    recoloured[2 * 2] ^= 0x04;
    long_frame.push_back(0);
    struct row {
        const char *name;
        std::string path;
        std::vector<uint8_t> bytes; // empty: the file removed
        const char *sentence;
        const char *detail; // on standard error, or null
    };
    const row rows[] = {
        {"a pixel of another index", frame7, repainted, "Original marker GPU pixel comparison failed.", "Marker7 pixel"},
        {"an entry of another colour", colour_path(7), recoloured, "Original marker GPU pixel comparison failed.",
         "Marker7 pixel"},
        {"a frame of 38,401 bytes", frame7, long_frame, "Original marker framebuffer fixture missing.", nullptr},
        {"no frame", marker_fixture_path(root + "/bin", 9), {}, "Original marker framebuffer fixture missing.", nullptr},
        {"no colour file", colour_path(0), {}, "Marker color fixture missing.", nullptr},
    };
    for (const row &r : rows) {
        // The good bytes are kept and written back at the end of the row, which also recreates a
        // removed file, so each row starts with one fault only.
        const std::vector<uint8_t> kept = fixture_read(r.path);
        if (r.bytes.empty())
            std::filesystem::remove(r.path);
        else
            fixture_write(r.path, r.bytes);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_STREQ(check(), r.sentence) << r.name;
        const std::string err = testing::internal::GetCapturedStderr();
        // The PASS text must be missing even when only image 9, the last one, is at fault.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << r.name;
        if (r.detail) {
            // Position 0 means that the report opens with this text.
            EXPECT_EQ(err.find(r.detail), 0u) << r.name << ": " << err;
        }
        fixture_write(r.path, kept);
    }

    EXPECT_STREQ(check("kestrive"), "Marker GPU fixture path failed.") << "no folder in the path";
    // No marker art: none uploaded for image 3, or none at all.
    uint32_t missing[TAXI_MARKER_CHECK_IMAGES];
    // Zeroing an entry in a copy leaves the fixture's own names whole for TearDown. Name 0 stands
    // for no texture.
    std::memcpy(missing, textures, sizeof missing);
    missing[3] = 0;
    queue_draw.marker_textures = missing;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check(), "Marker production GPU callback missed.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    queue_draw.marker_textures = nullptr;
    EXPECT_STREQ(check(), "Marker production GPU callback missed.");
}

} // namespace
