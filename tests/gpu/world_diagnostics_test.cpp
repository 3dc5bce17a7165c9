#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/scene/world_scene.h"
#include "gpu/frame_compose.h"
#include "gpu/world_compose.h"
#include "tests/gpu/compose_fixture.h"

namespace {

bool draws_flat(const taxi_world_packet &p, const taxi_world_asset *world)
{
    static taxi_indexed_frame scratch;
    std::memset(&scratch, 0, sizeof scratch);
    taxi_flat_counts counts{};
    return taxi_world_indexed_flat_packet_work(&scratch, &p, world, &counts) == 1 && counts.pairs + counts.groups > 0;
}

} // namespace

// The flat-path source check keeps the first packet of the frame that the
// CPU flat routine draws with pixels written (the generated city's packets
// are textured: here the frame's packets lose their textures from the
// middle on); none such, nothing is kept; the drive's check takes it once.
TEST_F(GpuDrive, FlatSourceCheckKeepsTheFirstDrawingFlatPacket)
{
    ASSERT_NO_FATAL_FAILURE(drive(drive_fixture_options(), COMPOSE_START_TICKS));
    ASSERT_NO_FATAL_FAILURE(load_art());
    ASSERT_NO_FATAL_FAILURE(frame_of_drive());
    taxi_world_compose &c = world_compose;
    c.flat_source_valid = 0;
    ASSERT_NO_FATAL_FAILURE(size(1280, 720));
    frame_drive.axis_source_check = 1;
    ASSERT_EQ(draw(1280, 720), nullptr);
    EXPECT_EQ(c.flat_source_valid, 0) << "no flat packet in the textured city";
    EXPECT_EQ(taxi_world_compose_flat_source(&c, frame_drive.world), 0);
    EXPECT_EQ(taxi_world_compose_flat_source(nullptr, frame_drive.world), -1);

    const uint64_t half = c.frame.packet_count / 2;
    for (uint64_t i = half; i < c.frame.packet_count; ++i)
        c.frame.packets[i].texture = TAXI_WORLD_UNTEXTURED;
    uint64_t first = c.frame.packet_count;
    for (uint64_t i = 0; i < c.frame.packet_count && first == c.frame.packet_count; ++i)
        if (draws_flat(c.frame.packets[i], frame_drive.world))
            first = i;
    ASSERT_LT(first, c.frame.packet_count) << "an untextured packet draws flat";
    ASSERT_EQ(taxi_world_compose_flat_source(&c, frame_drive.world), 1);
    EXPECT_EQ(c.flat_source_valid, 1);
    EXPECT_EQ(std::memcmp(&c.flat_source_packet, &c.frame.packets[first], sizeof c.flat_source_packet), 0);

    const taxi_world_packet kept = c.flat_source_packet;
    ASSERT_EQ(draw(1280, 720), nullptr);
    EXPECT_EQ(std::memcmp(&c.flat_source_packet, &kept, sizeof kept), 0) << "kept once valid";
    c.flat_source_valid = 0;
    frame_drive.axis_source_check = 0;
}
