/*
 * Checks the 64 x 64 destination preview that taxi_destination_panel draws from a 48-byte
 * destination entry and a template frame prepared by the fixture. One case calls it directly with
 * different rolls and missing inputs, another draws panels between two main frame builds, and the
 * last reaches it through taxi_material_blink_select. The template frame belongs to the main view,
 * so the tests also look at what a panel leaves behind in it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/scene/destination_panel.h"
#include "tests/display/display_fixture.h"
#include "tests/support/start_view.h"
#include "tools/assetgen/world_gen.h"

namespace {

// A preview placement 3 m up on the west ring road, looking north-east.
std::vector<uint8_t> destination(int32_t roll)
{
    // The heights and distances are in 256ths of a metre: 768 is 3 m up, and 3072 puts the camera
    // 12 m south of the start marker.
    const world_gen_spawn spawn = world_gen_scene_spawn(0);
    const int32_t placement[6] = {spawn.x, 768, spawn.z - 3072, 4000, 3900, roll};
    // The six placement words fill bytes 0 to 23; the rest stays zero unless a test writes it, as
    // the selection test does with the material indices at byte 40.
    std::vector<uint8_t> e(48, 0);
    std::memcpy(e.data(), placement, sizeof placement);
    return e;
}

} // namespace

// A roll of 4096 is one full turn and has to give the same pixels as 0, while a roll of 1 is
// refused with -1.
TEST(DestinationPanel, RollMustBeWhole)
{
    const display_scene &scene = display_fixture_scene(0);
    display_frame f;
    display_fixture_frame(&f, &scene.world, &scene.indexed, 0, 0, 0, 0, 0);
    std::vector<uint8_t> panel(TAXI_PANEL_PIXELS, 0);
    auto work = std::make_unique<taxi_indexed_frame>();
    ASSERT_EQ(taxi_destination_panel(panel.data(), work.get(), &f.frame, destination(4096).data(), &scene.indexed,
                                     scene.background, &scene.shades, 1, nullptr),
              0);
    const std::vector<uint8_t> whole = panel;
    ASSERT_EQ(taxi_destination_panel(panel.data(), work.get(), &f.frame, destination(0).data(), &scene.indexed,
                                     scene.background, &scene.shades, 1, nullptr),
              0);
    EXPECT_EQ(panel, whole);
    EXPECT_EQ(taxi_destination_panel(panel.data(), work.get(), &f.frame, destination(1).data(), &scene.indexed,
                                     scene.background, &scene.shades, 1, nullptr),
              -1);
    // The template's camera, rectangle and queue are its own afterwards.
    EXPECT_EQ(f.frame.camera_x, 0);
    EXPECT_EQ(f.queue.count, 0u);
    // A template without material flags is refused even though its destination is the one accepted
    // above.
    f.frame.material_flags = nullptr;
    EXPECT_EQ(taxi_destination_panel(panel.data(), work.get(), &f.frame, destination(0).data(), &scene.indexed,
                                     scene.background, &scene.shades, 1, nullptr),
              -1);
    EXPECT_EQ(taxi_destination_panel(nullptr, work.get(), &f.frame, destination(0).data(), &scene.indexed,
                                     scene.background, &scene.shades, 1, nullptr),
              -1);
}

// The panel stamps the shared stamp pools with values of its own, so a
// panel between two main frames costs the next main frame nothing.
TEST(DestinationPanel, APanelBetweenTwoMainFramesSkipsNothing)
{
    const display_scene &scene = display_fixture_scene(0);
    const start_view view = start_view_of(display_fixture_runtime(), &scene.world, 0);
    ASSERT_EQ(view.ok, 1);
    display_frame f;
    display_fixture_frame(&f, &scene.world, &scene.indexed, view.view.x, view.view.y, view.view.z, view.view.yaw,
                          view.view.pitch);
    display_fixture_stamped(&f);
    // Each main frame gets its own stamp, 1 here and 2 for the second, so that marks left in the
    // shared pools by the first frame don't pass for marks of the second.
    f.frame.stamp = 1;
    ASSERT_EQ(taxi_world_frame_build(&f.frame), 0);
    const uint64_t first = f.frame.packet_count;
    // With more than ten packets, the equality at the end can't hold just because both frames came
    // out empty.
    ASSERT_GT(first, 10u);
    f.queue.count = 0; // consumed

    std::vector<uint8_t> panel(TAXI_PANEL_PIXELS, 0);
    auto work = std::make_unique<taxi_indexed_frame>();
    // The caller owns this counter and passes it to each panel call; two panels take it from 0 to
    // 2.
    uint32_t generation = 0;
    for (int i = 0; i < 2; ++i) // twice: the panels' stamps differ too
        ASSERT_EQ(taxi_destination_panel(panel.data(), work.get(), &f.frame, destination(0).data(), &scene.indexed,
                                         scene.background, &scene.shades, 1, &generation),
                  0);
    EXPECT_EQ(generation, 2u);
    // Setting the count to 0 above left the bucket heads pointing at old nodes. The init empties
    // the buckets as well, so the second build starts from a clean queue.
    taxi_render_queue_init(&f.queue, f.nodes.data(), f.nodes.size());
    f.frame.stamp = 2;
    ASSERT_EQ(taxi_world_frame_build(&f.frame), 0);
    EXPECT_EQ(f.frame.packet_count, first);
    // Stamped templates need the panel's generation.
    EXPECT_EQ(taxi_destination_panel(panel.data(), work.get(), &f.frame, destination(0).data(), &scene.indexed,
                                     scene.background, &scene.shades, 1, nullptr),
              -1);
}

// Selecting a destination under rule 0x60, outside the challenge range, runs the callback, and the
// callback draws the panel from the context.
TEST(DestinationPanel, TheSelectionRendersThePanel)
{
    const display_scene &scene = display_fixture_scene(0);
    display_frame f;
    display_fixture_frame(&f, &scene.world, &scene.indexed, 0, 0, 0, 0, 0);
    std::vector<uint8_t> panel(TAXI_PANEL_PIXELS, 0);
    auto work = std::make_unique<taxi_indexed_frame>();
    taxi_destination_preview context{panel.data(), work.get(), &f.frame, &scene.indexed, scene.background,
                                     &scene.shades, 0xB7, 0};
    taxi_material_blink blink;
    // Zeroing the whole record gives its bytes a known value, which the memcmp at the end of the
    // test relies on.
    std::memset(&blink, 0, sizeof blink);
    blink.selected = -1;
    std::vector<uint8_t> entry = destination(0);
    // Four little-endian 16-bit material indices start at byte 40. The first is the road material;
    // the others are 0xFFFF, which equals TAXI_BLINK_NONE.
    for (int i = 0; i < 4; ++i) // road blinks; the rest none
        entry[40 + 2 * i] = i == 0 ? WORLD_GEN_MAT_ROAD : 0xFF, entry[41 + 2 * i] = i == 0 ? 0 : 0xFF;
    ASSERT_EQ(taxi_material_blink_select(&blink, 2, entry.data(), entry.size(), 0x60,
                                         taxi_destination_panel_selection, &context),
              0);
    EXPECT_EQ(panel[0], 0xB7);
    EXPECT_EQ(panel[64 * 64 - 1], 0xB7);
    // The buffer started as zeros, so a non-zero centre pixel (32, 32) shows that something was
    // drawn between the 0xB7 corners.
    EXPECT_NE(panel[32 * 64 + 32], 0);
    EXPECT_EQ(blink.selected, 2);
    // A context that cannot render fails the selection and keeps the record.
    context.frame = nullptr;
    const taxi_material_blink before = blink;
    // Index 3 differs from the selected 2, so a selection stored before the callback failed would
    // show up in the comparison.
    EXPECT_EQ(taxi_material_blink_select(&blink, 3, entry.data(), entry.size(), 0x60,
                                         taxi_destination_panel_selection, &context),
              -1);
    EXPECT_EQ(std::memcmp(&blink, &before, sizeof blink), 0);
}
