/*
 * Draws generated worlds into 240 by 160 frames of palette indices and checks the pixels, the
 * return values and the counters. One shared world has polygons and specials chosen by size, slope
 * and position to reach the different raster routines. A scene object loads it with its indexed
 * textures and a shade table, a frame build turns it into packets, and these are drawn one by one,
 * by the CPU scene through the queue, or into the destination panel. The later tests cover the
 * background band and the plain bitmap helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "display/scene/destination_panel.h"
#include "display/scene/world_scene.h"
#include "tests/display/display_fixture.h"
#include "tools/assetgen/indexed_scene_gen.h"

namespace {

using frame_ptr = std::unique_ptr<taxi_indexed_frame>;

// The fill value serves as a mark: a pixel that still holds it counts as not drawn.
frame_ptr blank(uint8_t fill = 0xEE)
{
    auto f = std::make_unique<taxi_indexed_frame>();
    std::memset(f->pixels, fill, sizeof f->pixels);
    return f;
}

// Adds a polygon and sets its normal, which decides the slope class. A nonzero ny makes it face up
// like ground, while ny 0 turns it back along -z towards the eye, so it can't be a flat slope. The
// returned index lets the caller edit the polygon afterwards.
uint16_t polygon(world_gen_world *w, uint8_t material, const int32_t (*c)[3], int count, int8_t ny)
{
    const uint16_t i = display_fixture_polygon(w, material, c, count);
    w->polygons[i].normal[1] = ny;
    w->polygons[i].normal[2] = static_cast<int8_t>(ny ? 0 : -127);
    return i;
}

// One polygon or special of every raster class in front of the eye at the
// origin, with the indexed scene generated for the world.
struct class_world {
    world_gen_world w = display_fixture_world();
    class_world()
    {
        const int32_t ground[4][3] = {{-2000, -300, 600}, {-2000, -300, 4000}, {2000, -300, 4000}, {2000, -300, 600}};
        polygon(&w, DISPLAY_MAT_TEXTURED, ground, 4, 127); // flat slope, crossing the sides
        // At depth 2,000 the wall reaches 192 x 1,000 / 2,000 = 96 pixels to each side of column
        // 120. Its 192 pixels pass the 120 needed for a slope class, and it still fits on the
        // screen.
        const int32_t wall[4][3] = {{-1000, 600, 2000}, {1000, 600, 2000}, {1000, -300, 2000}, {-1000, -300, 2000}};
        polygon(&w, DISPLAY_MAT_TEXTURED, wall, 4, 0); // steep, inside
        const int32_t small[4][3] = {{-100, 100, 9000}, {100, 100, 9000}, {100, -100, 9000}, {-100, -100, 9000}};
        polygon(&w, DISPLAY_MAT_TEXTURED, small, 4, 0); // no slope class
        // The view ends at 9,000 x 160 / 256 = 5,625 here, between the two x values. A smaller x
        // would make it an unclipped polygon, a larger one would drop it.
        const int32_t edge[4][3] = {{5500, 100, 9000}, {5900, 100, 9000}, {5900, -100, 9000}, {5500, -100, 9000}};
        polygon(&w, DISPLAY_MAT_TEXTURED, edge, 4, 0); // no slope class, crossing the right side
        const int32_t flat[4][3] = {{-900, 900, 7000}, {-600, 900, 7000}, {-600, 600, 7000}, {-900, 600, 7000}};
        polygon(&w, DISPLAY_MAT_FLAT, flat, 4, 0);
        // The same rule at depth 6,000 puts the left side at -3,750, between -4,200 and -3,500.
        const int32_t side[4][3] = {{-4200, 900, 6000}, {-3500, 900, 6000}, {-3500, 600, 6000}, {-4200, 600, 6000}};
        polygon(&w, DISPLAY_MAT_FLAT, side, 4, 0); // flat, crossing the left side
        const int32_t attr[3][3] = {{600, 900, 7000}, {900, 600, 7000}, {600, 600, 7000}};
        const uint16_t a = polygon(&w, DISPLAY_MAT_ATTRIBUTE, attr, 3, 0);
        // For an attribute polygon the texture coordinates carry shade levels, with the level in
        // the high byte of each word.
        const uint16_t words[3] = {0, 0x0300, 0x0700}; // shade levels 0, 3 and 7
        std::memcpy(w.polygons[a].texture, words, sizeof words);
        const int32_t road[4][3] = {{-300, -300, 4000}, {-300, -300, 8000}, {300, -300, 8000}, {300, -300, 4000}};
        polygon(&w, DISPLAY_MAT_SCROLLING, road, 4, 127);
        // Two corners lie at depth 100 and two at 1,500, on either side of the near depth of 256.
        const int32_t near[4][3] = {{-300, 300, 100}, {300, 300, 1500}, {300, -300, 1500}, {-300, -300, 100}};
        polygon(&w, DISPLAY_MAT_TEXTURED, near, 4, 0); // across the near plane
        w.specials.push_back({DISPLAY_MAT_SPECIAL, 0, 0, 6000, -100, 0, 100, 200});
        w.specials.push_back({DISPLAY_MAT_SPECIAL, 3700, 0, 6000, -100, 0, 100, 200});   // over the right side
        w.specials.push_back({DISPLAY_MAT_PLAIN_SPECIAL, -500, 0, 6500, -50, 0, 50, 100}); // not drawn
        // The cells are filled from the polygons and specials present, so this has to come after
        // the last one is added.
        world_gen_fill_cells(&w);
    }
};

struct class_scene {
    // Members are built in this order, and the loaded world is made from the description, so the
    // description has to come first.
    class_world description;
    display_world loaded{description.w};
    taxi_indexed_asset indexed{};
    taxi_shade_table shades{};
    display_frame f;
    class_scene()
    {
        const std::vector<uint8_t> bytes = indexed_scene_gen_bytes(indexed_scene_gen_build(description.w));
        EXPECT_EQ(taxi_indexed_asset_load_bytes(&indexed, bytes.data(), bytes.size()), 0);
        // Level 0 leaves an index unchanged, and levels 1 to 9 turn it into the constants 201 to
        // 209, so a shaded pixel tells which level was used.
        for (int b = 0; b < 10; ++b)
            for (int i = 0; i < 256; ++i)
                shades.entries[b * 256 + i] = static_cast<uint8_t>(b == 0 ? i : 200 + b);
        display_fixture_frame(&f, &loaded.world, &indexed, 0, 0, 0, 0, 0);
        // A clock other than 0 gives the scrolling road a real offset instead of leaving its
        // coordinates as stored.
        f.frame.material_clock = 37;
    }
    ~class_scene() { taxi_indexed_asset_free(&indexed); }
};

} // namespace

TEST(WorldScene, EveryRasterClassDrawsItsPacket)
{
    class_scene s;
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    std::set<uint32_t> routines;
    for (uint64_t i = 0; i < s.f.frame.packet_count; ++i) {
        const taxi_world_packet &p = s.f.packets[i];
        if (p.culled)
            continue;
        // Polygons take their routine from the flags and their material, specials from the flags
        // and whether they have a texture.
        const uint32_t id = p.kind == TAXI_RENDER_WORLD_POLYGON
                                ? taxi_world_indexed_callback(&p, &s.loaded.world)
                                : taxi_raster_callback_global(p.flags, p.texture != 255, 0);
        routines.insert(id);
        frame_ptr frame = blank();
        taxi_texture_counts counts{};
        const int r = taxi_world_indexed_packet_work(frame.get(), &p, &s.loaded.world, &s.indexed, &s.shades, 38400,
                                                     0, &counts);
        // An untextured special returns 0 and leaves the frame alone, which is a skip and not a
        // failure. Drawn packets return 1.
        const bool plain_special = p.kind == TAXI_RENDER_WORLD_SPECIAL && p.texture == 255;
        EXPECT_EQ(r, plain_special ? 0 : 1) << std::hex << id;
        int drawn = 0;
        for (uint8_t px : frame->pixels)
            drawn += px != 0xEE;
        EXPECT_EQ(drawn > 0, !plain_special) << std::hex << id;
    }
    // These routines must be among those met. Others may turn up as well, such as the one for the
    // polygon that crosses the near plane.
    const uint32_t expected[] = {TAXI_ROUTINE_FLAT_SLOPE_CLIPPED, TAXI_ROUTINE_STEEP, TAXI_ROUTINE_TEXTURED,
                                 TAXI_ROUTINE_TEXTURED_CLIPPED, TAXI_ROUTINE_FLAT, TAXI_ROUTINE_FLAT_CLIPPED,
                                 TAXI_ROUTINE_ATTRIBUTE,
                                 TAXI_ROUTINE_STEEP_CLIPPED, TAXI_ROUTINE_BILLBOARD, TAXI_ROUTINE_BILLBOARD_CLIPPED,
                                 TAXI_ROUTINE_UNTEXTURED_SPECIAL};
    for (uint32_t id : expected)
        EXPECT_TRUE(routines.count(id)) << std::hex << id;

    // With a far margin everything beyond far - margin takes the far routines.
    s.f.frame.far_margin = 38400 - 5500;
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    routines.clear();
    for (uint64_t i = 0; i < s.f.frame.packet_count; ++i) {
        const taxi_world_packet &p = s.f.packets[i];
        if (p.culled || p.kind != TAXI_RENDER_WORLD_POLYGON)
            continue;
        routines.insert(taxi_world_indexed_callback(&p, &s.loaded.world));
        frame_ptr frame = blank();
        EXPECT_EQ(taxi_world_indexed_packet(frame.get(), &p, &s.loaded.world, &s.indexed, &s.shades, 38400,
                                            s.f.frame.far_margin),
                  1);
    }
    EXPECT_TRUE(routines.count(TAXI_ROUTINE_TEXTURED_FAR));
    EXPECT_TRUE(routines.count(TAXI_ROUTINE_FLAT_FAR));
    EXPECT_TRUE(routines.count(TAXI_ROUTINE_ATTRIBUTE_FAR));
}

// The CPU scene skips the specials its routines do not draw (untextured),
// draws the shadow clipped when it crosses a screen edge, and counts its
// writes.
TEST(WorldScene, CpuSceneOverEveryClass)
{
    class_scene s;
    // The last four values are the shadow's rectangle, columns 200 to 264 and rows 120 to 152, so
    // 24 of its 64 columns lie past the right edge.
    const int32_t shadow[10] = {0, 0, 0, 0, 0, 0, 200, 120, 264, 152};
    taxi_sprite_bank bank{};
    for (int i = 0; i < TAXI_SPRITE_BANK_IMAGE_SIZE; ++i)
        bank.images[5][i] = 3;
    // The shadow is queued before the build, which adds its packets to the queue without dropping
    // what is already there.
    ASSERT_EQ(taxi_render_queue_push(&s.f.queue, 0, TAXI_RENDER_SHADOW, 0), 0);
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    frame_ptr frame = blank();
    taxi_cpu_scene_stats stats{};
    const int32_t background = static_cast<int32_t>(s.indexed.count - 1);
    ASSERT_EQ(taxi_world_cpu_scene(frame.get(), &s.f.frame, background, &s.shades, &bank, shadow, 5,
                                   TAXI_RENDER_SHADOW, &stats),
              0);
    // The node count takes in the shadow and also the untextured special, which is passed over
    // when drawing but still taken from the queue.
    EXPECT_EQ(stats.nodes, static_cast<int32_t>(s.f.frame.packet_count) + 1);
    EXPECT_GT(stats.texture_reads, stats.textured_writes);
    EXPECT_GT(stats.flat_pairs + stats.flat_groups, 0);
    // The ground polygon also covers this pixel, so finding the sprite's value here means that the
    // shadow, queued at depth 0, was drawn after it.
    EXPECT_EQ(frame->pixels[150 * 240 + 238], 3); // the shadow, cut at the right edge
    EXPECT_EQ(s.f.queue.count, 0u);

    // Refusals.
    taxi_world_frame copy = s.f.frame;
    EXPECT_EQ(taxi_world_cpu_scene(frame.get(), &copy, background, &s.shades, &bank, shadow, 5, 2, &stats), -1);
    EXPECT_EQ(taxi_world_cpu_scene(frame.get(), &copy, background, &s.shades, &bank, shadow, 5, 0, &stats), -1);
    copy.right = 232;
    EXPECT_EQ(taxi_world_cpu_scene(frame.get(), &copy, background, &s.shades, &bank, shadow, 5, 4, &stats), -1);
    // The copy is reset so that the missing indexed scene is the only cause of the next refusal,
    // and not the narrowed right edge.
    copy = s.f.frame;
    copy.indexed = nullptr;
    EXPECT_EQ(taxi_world_cpu_scene(frame.get(), &copy, background, &s.shades, &bank, shadow, 5, 4, &stats), -1);
    // A shadow node of another value, or a sprite beyond the bank, fails.
    ASSERT_EQ(taxi_render_queue_push(&s.f.queue, 0, TAXI_RENDER_SHADOW, 1), 0);
    EXPECT_EQ(taxi_world_cpu_scene(frame.get(), &s.f.frame, background, &s.shades, &bank, shadow, 5, 4, &stats), -1);
    ASSERT_EQ(taxi_render_queue_push(&s.f.queue, 0, TAXI_RENDER_SHADOW, 0), 0);
    EXPECT_EQ(taxi_world_cpu_scene(frame.get(), &s.f.frame, background, &s.shades, &bank, shadow, 64, 4, &stats), -1);
}

// The panel, too, passes over the untextured special its routines do not
// draw instead of failing on it.
TEST(WorldScene, PanelSkipsTheUntexturedSpecial)
{
    class_scene s;
    uint8_t destination[48] = {}; // the eye at the origin, looking down +z
    std::vector<uint8_t> panel(TAXI_PANEL_PIXELS, 0);
    frame_ptr work = blank();
    ASSERT_EQ(taxi_destination_panel(panel.data(), work.get(), &s.f.frame, destination, &s.indexed,
                                     static_cast<int32_t>(s.indexed.count - 1), &s.shades, 0xAB, nullptr),
              0);
    // The corner of the panel belongs to its border, which is drawn in the colour passed in.
    EXPECT_EQ(panel[0], 0xAB);
    // It was built into the template's packet array and queued.
    bool plain_special = false;
    // The whole packet array is searched, because the panel gets the frame as a template and the
    // test does not rely on its packet count.
    for (const taxi_world_packet &p : s.f.packets)
        plain_special |= p.kind == TAXI_RENDER_WORLD_SPECIAL && !p.culled && p.texture == TAXI_WORLD_UNTEXTURED;
    EXPECT_TRUE(plain_special);
}

// Every actor the world scene queues has room: the shadow, 128 customers,
// 256 markers, 50 traffic cars, 20 balloons and the flag, with every polygon
// and special of the world in view.
TEST(WorldScene, TheQueueHoldsEveryActor)
{
    class_scene s;
    const uint64_t capacity = taxi_world_scene_queue_capacity(&s.loaded.world);
    // 456 is the sum of the actors: 1 + 128 + 256 + 50 + 20 + 1.
    EXPECT_EQ(capacity, s.loaded.world.polygon_count + s.loaded.world.special_count + 456u);
    // The queue gets exactly the computed capacity. The actors are pushed first, so the final
    // build succeeds only if the places left are enough for the packets of the world.
    s.f.nodes.assign(capacity, taxi_render_queue_node{});
    taxi_render_queue_init(&s.f.queue, s.f.nodes.data(), capacity);
    const struct {
        int32_t kind, count;
    } actors[] = {{TAXI_RENDER_SHADOW, 1}, {TAXI_RENDER_PASSENGER, 128}, {TAXI_RENDER_MARKER, 256},
                  {TAXI_RENDER_TRAFFIC, 50}, {TAXI_RENDER_BALL, 20},    {TAXI_RENDER_FLAG, 1}};
    for (const auto &a : actors)
        for (int32_t i = 0; i < a.count; ++i)
            ASSERT_EQ(taxi_render_queue_push(&s.f.queue, 100, a.kind, static_cast<uint64_t>(i)), 0);
    EXPECT_EQ(taxi_world_frame_build(&s.f.frame), 0);
}

TEST(WorldScene, BackgroundBand)
{
    // Image row r holds r + 16 in every byte but the yaw test's row 64.
    std::vector<uint8_t> image(240 * 160);
    for (int r = 0; r < 160; ++r)
        std::memset(&image[r * 240], r + 16, 240);
    // Row 64 is the first image row shown at pitch 0. Holding the column number there lets the yaw
    // checks read the horizontal shift straight from a pixel.
    for (int x = 0; x < 240; ++x)
        image[64 * 240 + x] = static_cast<uint8_t>(x);
    // The first row is 64 less a quarter of the pitch, rounded down: 142 gives 64 - 35 = 29, and
    // -142 gives 64 + 36 = 100.
    const struct {
        int32_t pitch;
        uint8_t first; // image row at frame row 0, + 16
    } pitches[] = {{0, 64}, {142, 29}, {-142, 100}, {40, 54}};
    for (const auto &c : pitches) {
        frame_ptr f = blank();
        ASSERT_EQ(taxi_world_background(f.get(), image.data(), image.size(), 160, c.pitch, 0, 0, 0, 240, 160,
                                        0x04030201),
                  0);
        // At pitch 0 the top row is row 64, which holds column numbers, so the r + 16 rule does
        // not apply to it.
        if (c.pitch != 0) {
            EXPECT_EQ(f->pixels[0], c.first + 16) << c.pitch;
        }
        // Past the image the band is the pattern, byte (k & 3) at column k.
        EXPECT_EQ(f->pixels[159 * 240 + 0], 1) << c.pitch;
        EXPECT_EQ(f->pixels[159 * 240 + 7], 4) << c.pitch;
    }
    // A 100-row image supplies nothing at pitch -142.
    frame_ptr f = blank();
    // At this pitch the band would begin with image row 100, one past the last row of the shorter
    // image, so even frame row 0 is pattern.
    ASSERT_EQ(taxi_world_background(f.get(), image.data(), 240 * 100, 100, -142, 0, 0, 0, 240, 160, 0x04030201), 0);
    EXPECT_EQ(f->pixels[0], 1);
    EXPECT_EQ(f->pixels[3], 4);
    // Yaw moves the band: 0 and 1,024 start at column 0, 256 at 180.
    const struct {
        int32_t yaw;
        uint8_t at0;
    } yaws[] = {{0, 0}, {256, 180}, {1024, 0}, {512, 120}};
    for (const auto &c : yaws) {
        frame_ptr g = blank();
        ASSERT_EQ(taxi_world_background(g.get(), image.data(), image.size(), 160, 0, c.yaw, 0, 0, 240, 160, 0), 0);
        EXPECT_EQ(g->pixels[0], c.at0) << c.yaw;
        EXPECT_EQ(g->pixels[239], static_cast<uint8_t>((c.at0 + 239) % 240)) << c.yaw;
    }
    // A part of the frame, and the refusals.
    frame_ptr h = blank();
    // The rectangle covers columns 8 to 15 and rows 10 and 11, its right and bottom edges being
    // exclusive. The image is placed from the rectangle's own corner, so column 8 shows image
    // column 0.
    ASSERT_EQ(taxi_world_background(h.get(), image.data(), image.size(), 160, 0, 0, 8, 10, 16, 12, 0), 0);
    EXPECT_EQ(h->pixels[10 * 240 + 8], 0);
    EXPECT_EQ(h->pixels[10 * 240 + 15], 7);
    EXPECT_EQ(h->pixels[10 * 240 + 16], 0xEE);
    EXPECT_EQ(h->pixels[12 * 240 + 8], 0xEE);
    // A left edge of 2 is refused where 8 was accepted. The next two calls fail because the image
    // has fewer bytes than 240 times its stated height.
    EXPECT_EQ(taxi_world_background(h.get(), image.data(), image.size(), 160, 0, 0, 2, 0, 240, 160, 0), -1);
    EXPECT_EQ(taxi_world_background(h.get(), image.data(), image.size() - 1, 160, 0, 0, 0, 0, 240, 160, 0), -1);
    EXPECT_EQ(taxi_world_background(h.get(), image.data(), image.size(), 161, 0, 0, 0, 0, 240, 160, 0), -1);

    // The angle is first brought into the signed half turn, then halved and held to 142 either
    // way: 4,000 is -96 and gives -48, while 300 would give 150 and is cut.
    EXPECT_EQ(taxi_world_background_pitch(4000), -48);
    EXPECT_EQ(taxi_world_background_pitch(300), 142);
    EXPECT_EQ(taxi_world_background_pitch(-300), -142);
    EXPECT_EQ(taxi_world_background_pitch(4096 + 10), 5);

    const display_scene &city = display_fixture_scene(0);
    uint32_t pattern = 0;
    ASSERT_EQ(taxi_world_background_pattern(&city.indexed, city.background, &pattern), 0);
    taxi_indexed_texture t{};
    ASSERT_EQ(taxi_indexed_asset_texture(&city.indexed, static_cast<uint32_t>(city.background), &t), 0);
    // The first pixel of the image's last row is repeated in all four bytes, so the area past the
    // image goes on in that colour.
    EXPECT_EQ(pattern, t.pixels[159 * 240] * 0x01010101u);
    EXPECT_EQ(taxi_world_background_pattern(&city.indexed, -1, &pattern), -1);
    // The background is the scene's last texture, so the index after it does not exist.
    EXPECT_EQ(taxi_world_background_scene(h.get(), &city.indexed, 0 + city.background + 1, 0, 0, 0, 0, 240, 160), -1);
}

TEST(WorldScene, ClearRectPreviewScaleAndBorder)
{
    frame_ptr f = blank();
    // A position off the screen is cut to it: 20 columns from -10 leave columns 0 to 9. A
    // rectangle wholly outside succeeds without writing, but a size larger than the frame is
    // refused.
    ASSERT_EQ(taxi_world_clear_rect(f.get(), -10, 5, 20, 2, 7), 0);
    EXPECT_EQ(f->pixels[5 * 240 + 0], 7);
    EXPECT_EQ(f->pixels[6 * 240 + 9], 7);
    EXPECT_EQ(f->pixels[6 * 240 + 10], 0xEE);
    EXPECT_EQ(f->pixels[7 * 240 + 0], 0xEE);
    ASSERT_EQ(taxi_world_clear_rect(f.get(), 240, 0, 10, 10, 9), 0);
    ASSERT_EQ(taxi_world_clear_rect(f.get(), 235, 158, 10, 10, 9), 0);
    EXPECT_EQ(f->pixels[159 * 240 + 239], 9);
    EXPECT_EQ(taxi_world_clear_rect(f.get(), 0, 0, 241, 1, 9), -1);
    EXPECT_EQ(taxi_world_clear_rect(f.get(), 0, 0, 1, 161, 9), -1);

    for (int i = 0; i < 38400; ++i)
        f->pixels[i] = static_cast<uint8_t>((i % 240) ^ (i / 240 * 3));
    std::vector<uint8_t> panel(4096, 0);
    ASSERT_EQ(taxi_distance_bitmap_sample(panel.data(), f.get()), 0);
    // The panel steps 3.75 columns and 2.5 rows per pixel and drops the fraction: pixel 10, 10
    // comes from column 37 and row 25.
    EXPECT_EQ(panel[10 * 64 + 10], f->pixels[25 * 240 + 37]);
    EXPECT_EQ(panel[63 * 64 + 63], f->pixels[157 * 240 + 236]);
    ASSERT_EQ(taxi_distance_bitmap_border(panel.data(), 0xAB), 0);
    EXPECT_EQ(panel[0], 0xAB);
    EXPECT_EQ(panel[63], 0xAB);
    EXPECT_EQ(panel[30 * 64], 0xAB);
    EXPECT_EQ(panel[30 * 64 + 63], 0xAB);
    EXPECT_EQ(panel[63 * 64 + 20], 0xAB);
    // The factors are those steps in 16.16, which puts the source at row 75, column 3. The border
    // is one pixel wide, so the pixel next to it keeps its sample.
    EXPECT_EQ(panel[30 * 64 + 1], f->pixels[(30 * 163840 >> 16) * 240 + (1 * 245760 >> 16)]);
    EXPECT_EQ(taxi_destination_preview_border(panel.data(), 4095, 64, 64, 1), -1);
    EXPECT_EQ(taxi_destination_preview_border(panel.data(), 4096, 1, 64, 1), -1);
    EXPECT_EQ(taxi_indexed_preview_scale(f->pixels, 38400, 240, 160, panel.data(), 4096, 0, 64), -1);
    EXPECT_EQ(taxi_indexed_preview_scale(f->pixels, 38399, 240, 160, panel.data(), 4096, 64, 64), -1);

    uint8_t layers[3];
    const uint8_t source[3] = {0, 1, 9};
    ASSERT_EQ(taxi_world_bitmap_layers(layers, source, 3, 4, 0), 0);
    EXPECT_EQ(layers[0], 5);
    EXPECT_EQ(layers[1], 2);
    ASSERT_EQ(taxi_world_bitmap_layers(layers, nullptr, 3, 3, 1), 0);
    EXPECT_EQ(layers[2], 2);
    EXPECT_EQ(taxi_world_bitmap_layers(layers, nullptr, 3, 4, 0), -1);
    // With a count of 0 the null pointers are accepted in the next call, so the refusal here comes
    // from the value 5 alone.
    EXPECT_EQ(taxi_world_bitmap_layers(nullptr, nullptr, 0, 5, 0), -1);
    EXPECT_EQ(taxi_world_bitmap_layers(nullptr, nullptr, 0, 3, 0), 0);
}
