#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "diag/gpucheck/opening_checks.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

TEST(AttributePair, ClampsBothEnds)
{
    const uint32_t want[12] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7};
    for (uint32_t q = 0; q < 12; ++q)
        EXPECT_EQ(taxi_attribute_pair(q), want[q]) << q;
}

class OpeningChecks : public GpuFrame {};

TEST_F(OpeningChecks, AttributePatternsPass)
{
    testing::internal::CaptureStdout();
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
    material.shades[14] = 5;
    material.shades[15] = 9;
    material.texture = 255;
    taxi_world_asset world{};
    world.materials = &material;
    world.material_count = 1;
    taxi_world_packet packet;
    std::memset(static_cast<void *>(&packet), 0, sizeof packet);
    packet.texture = TAXI_WORLD_UNTEXTURED;
    packet.flags = 36;
    packet.flags_valid = 1;
    packet.clipped.count = 4;
    const int32_t corners[4][2] = {{-6, 30}, {90, 20}, {120, 100}, {10, 90}};
    for (uint32_t i = 0; i < 4; ++i)
        packet.clipped.vertices[i] = {corners[i][0], 0, 0, corners[i][1], 0, 0, 1024, 0};
    ASSERT_EQ(taxi_world_indexed_callback(&packet, &world), TAXI_ROUTINE_FLAT_CLIPPED);

    uint16_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<uint16_t>(i * 0x0421 + 3);
    queue_draw.scene_palette = palette;
    queue_draw.textures.city_fade_cap = 20;
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_actual_flat_coverage(&packet, &world, 240, 160), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PASS actual scene flat GPU complete coverage:38400"),
              std::string::npos);
    EXPECT_EQ(queue_draw.snapped, 0);

    EXPECT_STREQ(check_actual_flat_coverage(nullptr, &world, 240, 160), "Actual scene flat fixture unavailable.");

    // One wrong palette entry under the GPU draw (the pause palette differs
    // from the scene's at index 9 only).
    uint16_t pause[256];
    std::memcpy(pause, palette, sizeof pause);
    pause[9] ^= 0x7C00;
    queue_draw.pause_scene_palette = pause;
    queue_draw.textures.pause_alternate = 1;
    testing::internal::CaptureStderr();
    EXPECT_STREQ(check_actual_flat_coverage(&packet, &world, 240, 160), "Actual flat complete GPU coverage mismatch.");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" flags36 vertices4\n"), std::string::npos);
}

} // namespace
