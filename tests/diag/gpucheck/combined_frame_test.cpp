#include "diag/gpucheck/combined_frame.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file.h"
#include "diag/gpucheck/check_colour.h"
#include "gpu/gl_entry.h"
#include "platform/gl_context.h"
#include "gpu/source_owned.h"
#include "gpu/source_taxi.h"
#include "tests/gpu/compose_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/owned_graphics.h"

namespace {

constexpr size_t kPixels = 240 * 160;

// A scene whose GPU read-back is exactly the floor expansion of its CPU
// frame: indices by place, a palette of distinct colours.
struct scene_fixture {
    std::vector<uint8_t> indexed = std::vector<uint8_t>(kPixels);
    std::vector<uint16_t> palette = std::vector<uint16_t>(256);
    std::vector<uint8_t> gpu = std::vector<uint8_t>(kPixels * 4);
    scene_fixture()
    {
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = static_cast<uint16_t>((i * 37u) & 0x7FFF);
        for (size_t i = 0; i < kPixels; ++i)
            indexed[i] = static_cast<uint8_t>(i % 240 + 3 * (i / 240));
        draw();
    }
    // The GPU picture of the CPU frame.
    void draw()
    {
        for (uint32_t y = 0; y < 160; ++y)
            for (uint32_t x = 0; x < 240; ++x) {
                uint8_t *g = at_gpu(x, y);
                taxi_check_capped_rgb(palette[indexed[y * 240 + x]], 31, g);
                g[3] = 255;
            }
    }
    // Read-backs are bottom-up: CPU row y is GPU row 159 - y.
    uint8_t *at_gpu(uint32_t x, uint32_t y) { return &gpu[(size_t(159 - y) * 240 + x) * 4]; }
};

// Expected is the taxi layer where it is opaque, else the palette colour
// floor-expanded; an 8-bit difference that rounds to the same 5-bit value is
// counted apart from one that does not.
TEST(CombinedCompare, EightBitAndFiveBitMismatches)
{
    scene_fixture s;
    std::vector<uint8_t> layer(kPixels * 4, 0);
    taxi_combined_counts c{};
    ASSERT_EQ(taxi_combined_compare(s.gpu.data(), layer.data(), s.indexed.data(), s.palette.data(), &c), 0);
    EXPECT_EQ(c.rgb8, 0u);
    EXPECT_EQ(c.rgb555, 0u);
    EXPECT_EQ(c.opaque, 0u);

    // Channel 4 expands to 32 (floor of 32.9): 33 is an 8-bit mismatch that
    // still reduces to 4, 40 reduces to 5.
    const struct {
        const char *name;
        uint8_t value;
        uint32_t rgb8, rgb555;
    } rows[] = {{"floor expansion", 32, 0, 0}, {"rounded expansion", 33, 1, 0}, {"next level", 40, 1, 1}};
    for (const auto &row : rows) {
        scene_fixture t;
        t.palette[7] = 4; // red 4
        t.indexed[10 * 240 + 20] = 7;
        t.draw();
        uint8_t *g = t.at_gpu(20, 10);
        g[0] = row.value, g[1] = 0, g[2] = 0;
        ASSERT_EQ(taxi_combined_compare(t.gpu.data(), layer.data(), t.indexed.data(), t.palette.data(), &c), 0);
        EXPECT_EQ(c.rgb8, row.rgb8) << row.name;
        EXPECT_EQ(c.rgb555, row.rgb555) << row.name;
    }

    // The taxi on top: its colour is expected, whatever the scene holds, and
    // its alpha-0 pixels leave the scene.
    uint8_t *taxi = &layer[(size_t(5) * 240 + 6) * 4];
    taxi[0] = 200, taxi[1] = 100, taxi[2] = 50, taxi[3] = 255;
    layer[(size_t(5) * 240 + 7) * 4] = 99; // colour under alpha 0
    ASSERT_EQ(taxi_combined_compare(s.gpu.data(), layer.data(), s.indexed.data(), s.palette.data(), &c), 0);
    EXPECT_EQ(c.opaque, 1u);
    EXPECT_EQ(c.rgb555, 1u) << "the scene shows where the taxi should";
    std::copy(taxi, taxi + 3, s.at_gpu(6, 5));
    ASSERT_EQ(taxi_combined_compare(s.gpu.data(), layer.data(), s.indexed.data(), s.palette.data(), &c), 0);
    EXPECT_EQ(c.rgb8, 0u);
    // Drawn upside down, the frame is caught.
    std::vector<uint8_t> flipped(s.gpu.size());
    for (size_t y = 0; y < 160; ++y)
        std::copy_n(&s.gpu[y * 960], 960, &flipped[(159 - y) * 960]);
    ASSERT_EQ(taxi_combined_compare(flipped.data(), layer.data(), s.indexed.data(), s.palette.data(), &c), 0);
    EXPECT_GT(c.rgb555, kPixels / 2);
}

TEST(CombinedCompare, ReportLine)
{
    const char *scope = "\"scope\":\"Actual production GPU background scenery shadow saved losslessly then production "
                        "live taxi shader fields matrices texture; source240 only, other actors HUD priority "
                        "continuous4K cadence unverified\"}\n";
    char line[512];
    taxi_combined_counts c{3, 0, 41};
    ASSERT_GT(taxi_combined_report(line, sizeof line, &c), 0);
    EXPECT_EQ(std::string(line), std::string("{\"status\":\"PASS_RGB555\",\"rgb8_mismatch_pixels\":3,"
                                             "\"rgb555_mismatch_pixels\":0,\"opaque_taxi_pixels\":41,") +
                                     scope);
    c.rgb555 = 1;
    ASSERT_GT(taxi_combined_report(line, sizeof line, &c), 0);
    EXPECT_EQ(std::string(line).rfind("{\"status\":\"MISMATCH_FOUND\",\"rgb8_mismatch_pixels\":3,"
                                      "\"rgb555_mismatch_pixels\":1,",
                                      0),
              0u);
    EXPECT_EQ(taxi_combined_report(line, 60, &c), -1);
}

// The owned taxi of the scripted start over a scene of the test's own.
class CombinedFrame : public GpuDrive {
protected:
    std::unique_ptr<owned_graphics> owned = std::make_unique<owned_graphics>();
    taxi_platform_file_ops files{};
    std::string dir;

    void SetUp() override
    {
        GpuDrive::SetUp();
        ASSERT_EQ(owned_graphics_load(owned.get(), (std::string(KESTRIVE_ASSET_DIR) + "/taxis/graphics.qvg").c_str()),
                  0);
        owned_taxi = taxi_owned_taxi{};
        owned_taxi.cache = 0xFFFFFFFF;
        taxi_platform_file_ops_posix(&files);
        dir = fixture_temp_dir();
    }
    void TearDown() override
    {
        owned_taxi = taxi_owned_taxi{};
        std::filesystem::remove_all(dir);
        GpuDrive::TearDown();
    }
    // The drive with its owned taxi drawn once, as the snapshot frame leaves it.
    taxi_compose_drive drawn()
    {
        drive(drive_fixture_options(), 4);
        load_art();
        taxi_compose_drive d = compose();
        d.effect_count = 0;
        d.axis_snapped_check = 1;
        d.owned_graphics = 1;
        d.owned_owner = &owned->owner;
        const char *fatal = nullptr;
        EXPECT_EQ(draw_source_taxi(&d, 240, 160, 1, &fatal), 1) << (fatal ? fatal : "");
        return d;
    }
    const char *check(const taxi_compose_drive &d, scene_fixture &s, const std::string &capture, std::string *out)
    {
        const taxi_combined_scene scene{s.gpu.data(), s.indexed.data(), s.palette.data(), 1};
        testing::internal::CaptureStdout();
        const char *sentence = check_combined_gpu_frame(&d, &scene, capture.c_str(), &files);
        *out = testing::internal::GetCapturedStdout();
        return sentence;
    }
};

// The scene drawn losslessly, the taxi drawn over it by the OBJ program:
// every pixel is the CPU frame or the taxi's CPU layer. A planted CPU index
// and a planted scene pixel are reported, not failed.
TEST_F(CombinedFrame, SceneAndTaxiAgainstTheCpuFrame)
{
    const taxi_compose_drive d = drawn();
    ASSERT_GT(owned_taxi.count, 0u);
    scene_fixture s;
    std::string out;
    const std::string capture = dir + "/cap";
    ASSERT_EQ(check(d, s, capture, &out), nullptr);
    unsigned rgb555 = 99, opaque = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "Combined GPU RGB555 mismatches%u opaque%u\n", &rgb555, &opaque), 2) << out;
    EXPECT_EQ(rgb555, 0u);
    EXPECT_GT(opaque, 200u) << "the taxi covers part of the screen";
    std::vector<uint8_t> json, rgba;
    ASSERT_EQ(taxi_file_read_all((capture + ".combined-gpu.json").c_str(), 0, 1024, &json), 0);
    ASSERT_EQ(taxi_file_read_all((capture + ".combined-gpu.rgba").c_str(), 0, kPixels * 4, &rgba), 0);
    EXPECT_EQ(std::string(json.begin(), json.end()).rfind("{\"status\":\"PASS_RGB555\",\"rgb8_mismatch_pixels\":0,", 0),
              0u);
    ASSERT_EQ(rgba.size(), kPixels * 4);
    // The read-back as read: the scene's top-left corner (no taxi there) in
    // the last row.
    EXPECT_TRUE(std::equal(rgba.begin() + 159 * 960, rgba.begin() + 159 * 960 + 3, s.at_gpu(0, 0)));

    s.indexed[0] ^= 1;
    s.at_gpu(239, 159)[2] ^= 0x40;
    ASSERT_EQ(check(d, s, capture, &out), nullptr);
    EXPECT_EQ(out.rfind("Combined GPU RGB555 mismatches2 opaque", 0), 0u) << out;
    ASSERT_EQ(taxi_file_read_all((capture + ".combined-gpu.json").c_str(), 0, 1024, &json), 0);
    EXPECT_EQ(std::string(json.begin(), json.end()).rfind("{\"status\":\"MISMATCH_FOUND\",\"rgb8_mismatch_pixels\":2,"
                                                          "\"rgb555_mismatch_pixels\":2,",
                                                          0),
              0u);
}

TEST_F(CombinedFrame, RefusedScenesAndOutputs)
{
    const taxi_compose_drive d = drawn();
    scene_fixture s;
    std::string out;
    const struct {
        const char *name;
        const uint8_t *gpu;
        uint8_t cpu_valid;
        std::string capture;
        const char *sentence;
    } rows[] = {
        {"scene not drawn on the GPU", nullptr, 1, dir + "/cap", "Combined GPU frame missing source owners."},
        {"no CPU frame", s.gpu.data(), 0, dir + "/cap", "Combined GPU frame missing source owners."},
        {"path of 260 bytes", s.gpu.data(), 1, dir + "/" + std::string(260 - dir.size() - 19, 'c'),
         "Combined GPU report path failed."},
        {"path of 259 bytes", s.gpu.data(), 1, dir + "/" + std::string(259 - dir.size() - 19, 'c'), nullptr},
        {"no such folder", s.gpu.data(), 1, dir + "/none/cap", "Combined GPU report unavailable."},
    };
    for (const auto &row : rows) {
        const taxi_combined_scene scene{row.gpu, s.indexed.data(), s.palette.data(), row.cpu_valid};
        testing::internal::CaptureStdout();
        EXPECT_STREQ(check_combined_gpu_frame(&d, &scene, row.capture.c_str(), &files), row.sentence) << row.name;
        testing::internal::GetCapturedStdout();
    }
    taxi_compose_drive unowned = d;
    unowned.owned_owner = nullptr;
    const taxi_combined_scene scene{s.gpu.data(), s.indexed.data(), s.palette.data(), 1};
    EXPECT_STREQ(check_combined_gpu_frame(&unowned, &scene, (dir + "/cap").c_str(), &files),
                 "Combined GPU frame missing source owners.");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A loader may answer a small number or all ones for a function it lacks:
// each of those for one framebuffer entry point refuses the check before any
// GL state is touched.
struct placeholder_loader {
    const taxi_platform_gl_ops *real;
    uintptr_t answer;
    static void *get_proc(void *self, const char *name)
    {
        const placeholder_loader &l = *static_cast<placeholder_loader *>(self);
        if (std::strcmp(name, "glCheckFramebufferStatus") == 0)
            return reinterpret_cast<void *>(l.answer);
        return l.real->get_proc(l.real->self, name);
    }
};

TEST_F(CombinedFrame, LoaderPlaceholdersCountAsMissing)
{
    const taxi_compose_drive d = drawn();
    scene_fixture s;
    const taxi_combined_scene scene{s.gpu.data(), s.indexed.data(), s.palette.data(), 1};
    const taxi_platform_gl_ops *real = taxi_gpu_gl();
    ASSERT_NE(real, nullptr);
    for (const uintptr_t answer : {uintptr_t{1}, uintptr_t{2}, uintptr_t{3}, UINTPTR_MAX}) {
        placeholder_loader loader{real, answer};
        taxi_platform_gl_ops ops = *real;
        ops.self = &loader;
        ops.get_proc = placeholder_loader::get_proc;
        taxi_gpu_set_gl(&ops);
        EXPECT_STREQ(check_combined_gpu_frame(&d, &scene, (dir + "/cap").c_str(), &files),
                     "Native4K framebuffer API unavailable.")
            << answer;
        taxi_gpu_set_gl(real);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
