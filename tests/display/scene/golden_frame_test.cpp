// The CPU frames compared with golden images under tests/display/golden/.
// When a change alters them on purpose, rewrite them and review the images
// in the diff:
//     KESTRIVE_UPDATE_GOLDEN=1 build/bin/kestrive_display_tests --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/scene/destination_panel.h"
#include "display/obj/sprite_bank.h"
#include "display/scene/world_scene.h"
#include "tests/display/display_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/start_view.h"
#include "tools/assetgen/world_gen.h"


// Builds the world packets for the view at the start marker, adds the car's shadow as one extra
// queue node, draws everything on the CPU and compares the 240 x 160 result with the stored image.
TEST(GoldenFrame, City1FromTheStartMarker)
{
    const display_scene &scene = display_fixture_scene(0);
    const start_view s = start_view_of(display_fixture_runtime(), &scene.world, 0);
    ASSERT_EQ(s.ok, 1);
    taxi_sprite_bank bank;
    ASSERT_EQ(taxi_shadow_load(&bank, fixture_asset_path("taxi-software/taxi-software.qvx").c_str()), 0);

    display_frame f;
    display_fixture_frame(&f, &scene.world, &scene.indexed, s.view.x, s.view.y, s.view.z, s.view.yaw, s.view.pitch);
    // Nodes in a bucket are consumed last pushed first. Pushing the shadow before the world build
    // therefore draws it after the world packets that share its bucket, so it lands on top of
    // them.
    ASSERT_EQ(taxi_render_queue_push(&f.queue, static_cast<uint32_t>(s.shadow.bucket), TAXI_RENDER_SHADOW, 0), 0);
    ASSERT_EQ(taxi_world_frame_build(&f.frame), 0);
    ASSERT_GT(f.frame.packet_count, 0u);

    taxi_indexed_frame frame;
    // Pixels that no packet covers would otherwise hold stack garbage and make the comparison vary
    // between runs.
    std::memset(frame.pixels, 0, sizeof frame.pixels);
    taxi_cpu_scene_stats stats{};
    // The scene call takes the shadow record as plain 32-bit words, so the order of the record's
    // fields matters here.
    const int32_t *shadow = reinterpret_cast<const int32_t *>(&s.shadow);
    ASSERT_EQ(taxi_world_cpu_scene(&frame, &f.frame, scene.background, &scene.shades, &bank, shadow, s.sprite,
                                   TAXI_RENDER_SHADOW, &stats),
              0);
    // The extra node is the shadow; a lower count would mean that the build had dropped it from
    // the queue.
    EXPECT_EQ(stats.nodes, static_cast<int32_t>(f.frame.packet_count) + 1);
    display_golden_check("city1-start", frame.pixels, 240, 160, scene.palette);
}

TEST(GoldenFrame, DestinationPanel)
{
    const display_scene &scene = display_fixture_scene(0);
    display_frame f;
    display_fixture_frame(&f, &scene.world, &scene.indexed, 0, 0, 0, 0, 0);
    display_fixture_stamped(&f);
    // A destination's preview placement: 3 m above the west ring road south of
    // the start, looking north-east down into the city with a slight tilt.
    const world_gen_spawn spawn = world_gen_scene_spawn(0);
    uint8_t destination[48] = {};
    const int32_t placement[6] = {spawn.x, 768, spawn.z - 3072, 4000, 3900, 0};
    // Copying bytes avoids writing 32-bit values through a byte array that needn't be aligned for
    // them. Bytes 24 to 47 remain zero.
    for (int i = 0; i < 6; ++i)
        std::memcpy(destination + 4 * i, &placement[i], 4);
    std::vector<uint8_t> panel(TAXI_PANEL_PIXELS, 0);
    taxi_indexed_frame work;
    std::memset(work.pixels, 0, sizeof work.pixels);
    // The fixture's template is stamped, so the panel call needs a generation counter; one panel
    // moves it from 0 to 1.
    uint32_t generation = 0;
    ASSERT_EQ(taxi_destination_panel(panel.data(), &work, &f.frame, destination, &scene.indexed, scene.background,
                                     &scene.shades, 1, &generation),
              0);
    EXPECT_EQ(generation, 1u);
    display_golden_check("destination-panel", panel.data(), 64, 64, scene.palette);
}
