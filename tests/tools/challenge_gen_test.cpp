#include <gtest/gtest.h>

#include <array>
#include <set>

#include "tools/assetgen/challenge_gen.h"
#include "tools/assetgen/palette_gen.h"

// The generated challenge worlds: the demanded counts, padding that no cell
// reaches, and courses laid out as the scripted runs need them.

namespace {

TEST(ChallengeGen, CountsAndPadding)
{
    for (uint32_t n = 0; n < CHALLENGE_GEN_SETS; ++n) {
        const challenge_gen_set s = challenge_gen_build(n);
        const challenge_gen_counts c = challenge_gen_course_counts(n);
        EXPECT_EQ(s.world.materials.size(), 75u) << n;
        EXPECT_EQ(s.indexed.textures.size(), 45u) << n;
        if (c.vertices) {
            EXPECT_EQ(s.world.vertices.size(), c.vertices) << n;
            EXPECT_EQ(s.world.polygons.size(), c.polygons) << n;
        }
        std::set<uint16_t> in_cells;
        for (const world_gen_cell &cell : s.world.cells)
            in_cells.insert(cell.entries.begin(), cell.entries.end());
        ASSERT_FALSE(in_cells.empty()) << n;
        // Cells reach exactly the drivable polygons 0..k-1; the rest pad.
        EXPECT_EQ(*in_cells.rbegin() + 1u, in_cells.size()) << n;
        for (const world_gen_polygon &p : s.world.polygons)
            for (uint16_t v : p.vertex)
                EXPECT_TRUE(v == 0xFFFF || v < s.world.vertices.size()) << n;
    }
}

TEST(ChallengeGen, CourseLayouts)
{
    // Jump: the crest beyond the ramp end, far above the landing field.
    const challenge_gen_set jump = challenge_gen_build(0);
    EXPECT_GT(CHALLENGE_GEN_JUMP_CREST_X, 35328);
    EXPECT_EQ(jump.spawn.heading, 3072); // along +x
    // The start the Jump's entry check names, on the plateau (the first
    // polygons), which reaches 2,048 behind it.
    EXPECT_EQ(jump.spawn.x, -22528);
    EXPECT_EQ(jump.spawn.z, 0);
    const world_gen_vertex &corner = jump.world.vertices[jump.world.polygons[0].vertex[0]];
    EXPECT_EQ(corner.x, -24576);
    EXPECT_EQ(corner.y, 38077); // the taxi rests 2 below, at 38,075
    // Bound: the floor polygons come first, at 1,024 over the base at 0.
    const challenge_gen_set bound = challenge_gen_build(5);
    EXPECT_EQ(bound.world.vertices[bound.world.polygons[0].vertex[0]].y, CHALLENGE_GEN_BOUND_FLOOR_Y);
    EXPECT_EQ(bound.world.vertices[bound.world.polygons[400].vertex[0]].y, 0);
    // Actors: the course customers of the types the loads demand.
    EXPECT_EQ(challenge_gen_actors(1).customers.size(), 1u);
    EXPECT_EQ(challenge_gen_actors(1).customers[0].category, 0);
    EXPECT_EQ(challenge_gen_actors(2).customers.size(), 20u);
    EXPECT_EQ(challenge_gen_actors(4).customers[0].category, 7);
    EXPECT_EQ(challenge_gen_actors(5).customers[0].category, 5);
    EXPECT_EQ(challenge_gen_actors(5).routes.size(), 1u);
    EXPECT_TRUE(challenge_gen_actors(3).customers.empty());
    EXPECT_EQ(challenge_gen_spawn_bytes(jump.spawn).size(), 16u);
    EXPECT_EQ(challenge_gen_balloon_bitmap().size(), 8192u);
    EXPECT_EQ(challenge_gen_flag_bitmap().size(), 2048u);
    EXPECT_EQ(challenge_gen_hud_positions().size(), 60u);
    EXPECT_EQ(challenge_gen_indicator().size(), 1440u);
}

TEST(ChallengeGen, FlagPictureIsTheBitmapThroughItsOwnPalette)
{
    const std::vector<uint8_t> indices = challenge_gen_flag_bitmap();
    const std::vector<uint16_t> palette = challenge_gen_flag_palette();
    const std::vector<uint8_t> rgba = challenge_gen_flag_rgba();
    ASSERT_EQ(palette.size(), 256u);
    ASSERT_EQ(rgba.size(), 8192u);
    uint32_t opaque = 0, differs = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint16_t c = palette[indices[i]];
        EXPECT_EQ(rgba[4 * i], (c & 31) * 255 / 31) << i;
        EXPECT_EQ(rgba[4 * i + 2], (c >> 10 & 31) * 255 / 31) << i;
        EXPECT_EQ(rgba[4 * i + 3], indices[i] ? 255 : 0) << i;
        opaque += indices[i] != 0;
    }
    EXPECT_GT(opaque, 0u);
    // The flag's own colours are not the course's (the Flag GPU check's two
    // passes compare different pictures).
    const std::array<uint16_t, 256> scene = palette_gen_scene();
    for (size_t i = 0; i < indices.size(); ++i)
        differs += indices[i] != 0 && palette[indices[i]] != scene[indices[i]];
    EXPECT_GT(differs, 0u);
}

} // namespace
