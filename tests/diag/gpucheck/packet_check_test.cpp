/*
 * Draws packets read from files with the GPU and holds the result against a CPU oracle, using a
 * city view built for the test. The fixture builds that view, writes its packets to disk and
 * points the global queue_draw at the city's data; the checks then read the files through the
 * scene record. One test expects passes, one plants differences between the two sides, and one
 * damages the files to pin down which sentence each fault gives. The last test only writes the
 * files for a separate run of the program.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/gpucheck/packet_check.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/gpu_city_view.h"
#include "tests/support/marker_fixtures.h"
#include "tests/support/packet_fixtures.h"
#include "tests/support/start_view.h"

namespace {

// The city1 start view built on the CPU, its packets written as packet
// files into reports/ beside a bin/ folder, and the GPU renderer's state set
// as the scene composer sets it.
class PacketCheck : public GpuFrame {
protected:
    // queue_draw and scene point into this object, so it has to live as long as the checks run.
    gpu_city_view city;
    std::string root, exe;
    // This is a member because queue_draw keeps a pointer to its data after plant_wrong_palette
    // returns.
    std::vector<uint16_t> wrong;
    taxi_packet_check_scene scene{};

    void SetUp() override
    {
        GpuFrame::SetUp();
        // The order matters: the start view is taken from the loaded world, the build needs that
        // view, and the packet files are written from the built city.
        ASSERT_TRUE(gpu_city_load(&city, 0));
        ASSERT_TRUE(gpu_city_upload(&city));
        const start_view v = start_view_of(city.runtime.get(), &city.world, 0);
        ASSERT_EQ(v.ok, 1);
        ASSERT_EQ(gpu_city_build(&city, v), 0);
        root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(root + "/reports");
        exe = root + "/bin/kestrive";
        ASSERT_TRUE(packet_fixture_write_all(city, root + "/bin"));

        // The state is global, so it is reset first. Otherwise a pause palette set by an earlier
        // test could still be selected here.
        queue_draw = taxi_queue_draw_state{};
        queue_draw.mesh = &city.mesh;
        queue_draw.textures = {0, 0, 31, 0, 0, 0};
        // The CPU oracle reads its texels from this indexed scene, while the GPU samples the
        // mesh's images. A test can therefore alter one side alone.
        queue_draw.indexed = &city.indexed;
        queue_draw.scene_lookup = city.shades.entries;
        queue_draw.scene_palette = city.palette;
        // The scene keeps a pointer to exe's characters, so exe must not change after this line.
        // The final 0 selects city1.
        scene = {{exe.c_str(), taxi_drive_art_disk_files()}, &city.world, 0};
    }
    void TearDown() override
    {
        std::filesystem::remove_all(root);
        GpuFrame::TearDown();
    }
    std::string path(uint32_t layout, uint32_t kind) const { return packet_fixture_path(root + "/bin", layout, kind); }
    // The GPU draws with a palette whose every entry differs (the pause
    // palette), the CPU oracle with the scene's.
    void plant_wrong_palette()
    {
        wrong.assign(city.palette, city.palette + 256);
        // 0x4210 holds the top bit of each five-bit channel, so every channel moves by 16 steps:
        // 0x0000 becomes 0x4210. No entry can stay equal to the scene's.
        for (uint16_t &c : wrong)
            c ^= 0x4210;
        queue_draw.pause_scene_palette = wrong.data();
        queue_draw.textures.pause_alternate = 1;
    }
};

TEST_F(PacketCheck, EveryGeneratedPacketPassesAgainstTheCpuOracle)
{
    testing::internal::CaptureStdout();
    // The checks share one capture, and their output is searched once at the end.
    for (uint32_t k = 0; k < TAXI_PACKET_AXIS_KINDS; ++k)
        EXPECT_EQ(check_axis_source_packet(&scene, 240, 160, k), nullptr) << k;
    for (uint32_t k = 0; k < TAXI_PACKET_SPECIAL_KINDS; ++k)
        EXPECT_STREQ(check_special_packet(&scene, 240, 160, k), nullptr) << k;
    EXPECT_EQ(check_flat_cache_packet(&scene, 240, 160), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // Several of these texts stop just before a texture number or a count, so they are looked up
    // inside the output instead of being compared whole. The 153600 pixels are four cases of
    // 38,400.
    for (const char *line :
         {"PASS captured rows GPU complete coverage:38400 source-screen pixels against native indexed oracle; real "
          "captured packet, source edge producer/full frame unverified.\n",
          "PASS captured shaded GPU complete coverage:38400",
          "PASS clipped GPU boundary coverage: 153600 complete source-screen pixels across touch-left, odd-left, "
          "right-clip and outside cases; actual production shader/quad, controlled native fixtures not original "
          "full-frame proof.\n",
          "PASS axis columns GPU source sampling: texture", "PASS axis unclipped GPU source sampling: texture",
          "PASS captured special clipped production GPU: city1 camera3 texture",
          "interior pixels; artificial depth/lookup stress state.\n", "interior pixels; source producer-zero phase.\n",
          "PASS captured textured-to-flat production GPU: texture"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The checks must leave the snapped flag and the lookup hook as they found them, or later
    // draws would inherit them.
    EXPECT_EQ(queue_draw.snapped, 0);
    EXPECT_EQ(queue_draw.shade_lookup_check, nullptr);
}

TEST_F(PacketCheck, PlantedDifferencesAreCaught)
{
    // Changed texels in the indexed scene that the CPU oracle reads (the GPU
    // samples the scene mesh's own images) for the rows polygon and the
    // unclipped special, and a wrong palette under the flat dispatch.
    for (const std::string &file : {path(TAXI_PACKET_AXIS, 0), path(TAXI_PACKET_SPECIAL, 1)}) {
        const std::vector<uint8_t> b = fixture_read(file);
        // The texture number sits at byte 20 of an axis file and byte 16 of a special one. Only
        // its lowest byte is read, which is enough for numbers below 256.
        const uint32_t texture = b[file.find("special") == std::string::npos ? 20 : 16];
        taxi_indexed_texture t{};
        ASSERT_EQ(taxi_indexed_asset_texture(&city.indexed, texture, &t), 0);
        // The texels are changed in place in the city's own storage. SetUp loads the city again
        // for each test, so the change does not carry over.
        uint8_t *texels = const_cast<uint8_t *>(t.pixels);
        for (uint64_t i = 0; i < t.size; ++i)
            if (texels[i] != 0)
                texels[i] = static_cast<uint8_t>(texels[i] == 255 ? 254 : texels[i] + 1);
    }
    plant_wrong_palette();
    testing::internal::CaptureStderr();
    EXPECT_STREQ(check_axis_source_packet(&scene, 240, 160, 0), "Captured axis complete GPU coverage mismatch.");
    EXPECT_STREQ(check_special_packet(&scene, 240, 160, 1), "Special GPU/native indexed source pixel mismatch.");
    EXPECT_STREQ(check_flat_cache_packet(&scene, 240, 160), "Captured textured-to-flat GPU palette/parity mismatch.");
    // The returned sentence is fixed text; the position of the mismatch goes to standard error.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Captured rows pixel "), std::string::npos) << "[" << err << "]";
    EXPECT_NE(err.find("Special unclipped GPU mismatch x"), std::string::npos) << err;
}

TEST_F(PacketCheck, DamagedFilesEndWithTheirSentences)
{
    const std::string axis = path(TAXI_PACKET_AXIS, 0), stress = path(TAXI_PACKET_STRESS, 4);
    const std::string special = path(TAXI_PACKET_SPECIAL, 0), flat = path(TAXI_PACKET_FLAT, 0);
    const std::vector<uint8_t> a = fixture_read(axis), s = fixture_read(stress), sp = fixture_read(special),
                               f = fixture_read(flat);
    // The vertex count is the word at byte 12. The rows below show that two and nine are both
    // refused.
    const uint32_t axis_count = a[12], flat_count = f[12];
    enum Check { kAxis, kStress, kSpecial, kFlat };
    // Each row names the check to run, the bytes to put in its file and the sentence that must
    // come back.
    struct Row {
        const char *name;
        Check check;
        std::vector<uint8_t> bytes; // empty: the file removed
        const char *sentence;
    };
    // fixture_truncate takes the number of bytes to cut: a.size() - 40 leaves 40, which ends
    // inside the header, while cutting 1 only shortens the last vertex. That is why the two give
    // different sentences. A missing axis file is reported as bad metadata, but a missing flat
    // file has a sentence of its own. The narrow special packet gets edges at 98 and 100, too
    // close to leave interior pixels. The last row clears bit 8 of the flags word at byte 24.
    const std::vector<Row> rows = {
        {"axis tagged as stress", kAxis, fixture_poke_u32(a, 0, TAXI_PACKET_TAG_STRESS), "Axis fixture metadata mismatch."},
        {"stress tagged as axis", kStress, fixture_poke_u32(s, 0, TAXI_PACKET_TAG_AXIS), "Axis fixture metadata mismatch."},
        {"axis of city2", kAxis, fixture_poke_u32(a, 4, 2), "Axis fixture metadata mismatch."},
        {"axis two vertices", kAxis, fixture_poke_u32(a, 12, 2), "Axis fixture metadata mismatch."},
        {"axis nine vertices", kAxis, fixture_poke_u32(a, 12, 9), "Axis fixture metadata mismatch."},
        {"axis material past the table", kAxis, fixture_poke_u32(a, 16, city.world.material_count),
         "Axis fixture metadata mismatch."},
        {"axis texture past the scene", kAxis, fixture_poke_u32(a, 20, city.indexed.count),
         "Axis fixture metadata mismatch."},
        {"axis material record differs", kAxis, fixture_poke_u8(a, 36 + 20, uint8_t(a[36 + 20] ^ 1)),
         "Axis fixture metadata mismatch."},
        {"axis short header", kAxis, fixture_truncate(a, a.size() - 40), "Axis fixture metadata mismatch."},
        {"axis short vertex", kAxis, fixture_truncate(a, 1), "Axis fixture truncated."},
        {"axis one byte after", kAxis, fixture_extend(a, 1), "Axis fixture trailing data."},
        {"axis wrong routine", kAxis, fixture_poke_u32(a, 32, TAXI_ROUTINE_STEEP + 0x1000), "Axis fixture callback mismatch."},
        {"axis missing", kAxis, {}, "Axis fixture metadata mismatch."},
        {"special kind word 1", kSpecial, fixture_poke_u32(sp, 60, 1), "Special source fixture metadata mismatch."},
        {"special one byte after", kSpecial, fixture_extend(sp, 1), "Special source fixture trailing data."},
        {"special short", kSpecial, fixture_truncate(sp, 1), "Special source fixture metadata mismatch."},
        {"special wrong routine", kSpecial, fixture_poke_u32(sp, 28, 0), "Special source callback mismatch."},
        {"special two pixels wide", kSpecial,
         fixture_poke_u32(fixture_poke_u32(sp, 48, 100), 40, 98), "Special source fixture lacks interior pixel coverage."},
        {"flat missing", kFlat, {}, "Captured flat fixture missing."},
        {"flat texture 255", kFlat, fixture_poke_u32(f, 20, 255), "Captured flat fixture metadata mismatch."},
        {"flat tag", kFlat, fixture_poke_u32(f, 0, TAXI_PACKET_TAG_AXIS), "Captured flat fixture metadata mismatch."},
        {"flat short vertex", kFlat, fixture_truncate(f, 1), "Flat fixture truncated."},
        {"flat one byte after", kFlat, fixture_extend(f, 1), "Flat fixture trailing data."},
        {"flat without the blink flag", kFlat, fixture_poke_u32(f, 24, f[24] | (uint32_t(f[25] & ~1) << 8)),
         "Fixture does not resolve pure flat callback."},
    };
    for (const Row &r : rows) {
        // The file and its good bytes must be picked by the same test, since the good bytes are
        // written back to that file.
        const std::string &file = r.check == kAxis ? axis : r.check == kStress ? stress : r.check == kSpecial ? special : flat;
        const std::vector<uint8_t> &good = r.check == kAxis ? a : r.check == kStress ? s : r.check == kSpecial ? sp : f;
        if (r.bytes.empty())
            std::filesystem::remove(file);
        else
            fixture_write(file, r.bytes);
        // The output is captured only to keep it out of the test log and is then dropped.
        testing::internal::CaptureStdout();
        // Kind 4 of the axis check reads the stress file and kind 0 the axis file, matching the
        // two paths opened above.
        const char *got = r.check == kFlat      ? check_flat_cache_packet(&scene, 240, 160)
                          : r.check == kSpecial ? check_special_packet(&scene, 240, 160, 0)
                                                : check_axis_source_packet(&scene, 240, 160, r.check == kStress ? 4 : 0);
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(got, r.sentence) << r.name;
        // Restoring the file keeps one row's damage from deciding the next row's sentence.
        fixture_write(file, good);
    }
    EXPECT_GE(axis_count, 3u);
    EXPECT_GE(flat_count, 3u);

    // No folder in the executable's path.
    taxi_packet_check_scene bare = scene;
    // A name without a slash has no folder to start from, so each check must stop before it opens
    // a file. The change is made in a copy of the scene.
    bare.files.executable_path = "kestrive";
    EXPECT_STREQ(check_axis_source_packet(&bare, 240, 160, 0), "Axis fixture path failed.");
    EXPECT_STREQ(check_special_packet(&bare, 240, 160, 0), "Special fixture path failed.");
    EXPECT_STREQ(check_flat_cache_packet(&bare, 240, 160), "Flat fixture path failed.");
    // The flat cache file is the loaded scene's: with city2 loaded, city1's
    // file is not read.
    taxi_packet_check_scene city2 = scene;
    // Scenes count from 0, so 1 is city2, although the axis file's own city word uses 2 for it.
    city2.scene_index = 1;
    EXPECT_STREQ(check_flat_cache_packet(&city2, 240, 160), "Captured flat fixture missing.");
}

// The packet files and the marker reference frames beside a build, for a
// run of the program's snapshot checks: KESTRIVE_PACKET_FILES names the
// executable's folder (build/bin), the files go to its ../reports/.
TEST(PacketFiles, WriteBesideTheProgram)
{
    const char *bin = std::getenv("KESTRIVE_PACKET_FILES");
    // The skip also returns from the test, so the code below can rely on a folder name.
    if (!bin)
        GTEST_SKIP() << "KESTRIVE_PACKET_FILES not set";
    gpu_city_view city;
    // The city is not uploaded: writing packets needs only the CPU build, so this test runs
    // without the GPU fixture.
    ASSERT_TRUE(gpu_city_load(&city, 0));
    const start_view v = start_view_of(city.runtime.get(), &city.world, 0);
    ASSERT_EQ(v.ok, 1);
    ASSERT_EQ(gpu_city_build(&city, v), 0);
    // The folder is made beside bin, where the checks look for it from the program's path.
    std::filesystem::create_directories(std::string(bin) + "/../reports");
    EXPECT_TRUE(packet_fixture_write_all(city, bin));
    EXPECT_TRUE(marker_fixture_write_all(bin));
}

} // namespace
