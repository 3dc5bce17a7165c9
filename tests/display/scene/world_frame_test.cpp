/*
 * Builds world frames from small worlds and checks which packets come out and how they are
 * classed. A world starts from the shared fixture world, gets polygons and specials, and has its
 * cells filled, because the builder finds elements by walking cells. A frame around the loaded
 * world holds the packet array and the queue that a build writes to. Failures show in the return
 * value and, for most causes, in a line on standard error. Other tests call the helpers for depth,
 * flags, routine choice, textures and cell bounds directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/scene/world_frame.h"
#include "tests/display/display_fixture.h"
#include "tools/assetgen/indexed_scene_gen.h"

namespace {

// A ground quad 300 units below the eye from z0 to z1 (x -500..500).
uint16_t ground(world_gen_world *w, uint8_t material, int32_t z0, int32_t z1, int32_t x0 = -500, int32_t x1 = 500)
{
    const int32_t c[4][3] = {{x0, -300, z0}, {x0, -300, z1}, {x1, -300, z1}, {x1, -300, z0}};
    return display_fixture_polygon(w, material, c, 4);
}

// The world and the frame of a test: the eye at the origin looking along +z.
struct scene {
    // The frame keeps the address of this loaded world, so the two live in one object and the
    // world is declared first to be ready when the constructor body links them.
    display_world loaded;
    display_frame f;
    explicit scene(const world_gen_world &w) : loaded(w)
    {
        display_fixture_frame(&f, &loaded.world, nullptr, 0, 0, 0, 0, 0);
        // No indexed scene is attached here, so the number of textures is given by hand. The
        // special material uses texture 2 and needs at least 3.
        f.frame.texture_count = 3;
    }
};

// Adds an entry to a cell of the walked rectangle.
void list(world_gen_world *w, size_t cell, uint16_t entry)
{
    // The flag has to be cleared with the first entry, since a cell carries its emptiness
    // separately from its list. In an entry, bit 15 marks a special and the low bits are the
    // element's index.
    w->cells[cell].empty = false;
    w->cells[cell].entries.push_back(entry);
}

world_gen_world filled(world_gen_world w)
{
    // The world is taken by value, so the caller's copy stays unfilled. Elements added after this
    // call are in no cell unless they are listed by hand.
    world_gen_fill_cells(&w);
    return w;
}

// Builds and returns the failure lines printed on standard error.
std::string build_errors(taxi_world_frame *frame, int expected)
{
    // The captured text has to be fetched to end the capture. The check in between is a non-fatal
    // one, because a fatal assertion can't be used in a function that returns a value.
    testing::internal::CaptureStderr();
    EXPECT_EQ(taxi_world_frame_build(frame), expected);
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(WorldFrame, ElementsAreSubmittedOncePerBuildOrPerStamp)
{
    world_gen_world w = display_fixture_world();
    ground(&w, DISPLAY_MAT_FLAT, 3000, 5000); // touches four cells
    w.specials.push_back({DISPLAY_MAT_SPECIAL, 0, 0, 6000, -100, 0, 100, 200});
    w.specials.push_back({DISPLAY_MAT_SPECIAL, 200, 0, 7000, -100, 0, 100, 200});
    w = filled(w);
    // Special 0 is listed a second time; special 1 only with the skip bit.
    list(&w, 4 * 16 + 6, 0x8000);
    // 0xC001 is 0x8001 with bit 14 set, the skip bit. With its references changed this way special
    // 1 is never submitted, which leaves two packets: the ground, listed in four cells but sent
    // once, and special 0, listed again but sent once.
    for (world_gen_cell &cell : w.cells)
        for (uint16_t &e : cell.entries)
            e = e == 0x8001 ? 0xC001 : e;
    scene s(w);
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    ASSERT_EQ(s.f.frame.packet_count, 2u);
    EXPECT_EQ(s.f.packets[0].kind, TAXI_RENDER_WORLD_POLYGON);
    EXPECT_EQ(s.f.packets[1].kind, TAXI_RENDER_WORLD_SPECIAL);
    EXPECT_EQ(s.f.packets[1].element, 0u);
    EXPECT_EQ(s.f.queue.count, 2u);
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0); // plain mode clears the seen bytes
    EXPECT_EQ(s.f.frame.packet_count, 2u);

    // In stamped mode an element is skipped when it already carries the frame's stamp. The first
    // build with stamp 1 submits both elements, the second with the same stamp submits none, and
    // stamp 2 brings them back. A caller therefore has to change the stamp for each new frame.
    display_fixture_stamped(&s.f);
    s.f.frame.stamp = 1;
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    EXPECT_EQ(s.f.frame.packet_count, 2u);
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    EXPECT_EQ(s.f.frame.packet_count, 0u);
    s.f.frame.stamp = 2;
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    EXPECT_EQ(s.f.frame.packet_count, 2u);
}

TEST(WorldFrame, TrianglesAndVertexIndices)
{
    world_gen_world w = display_fixture_world();
    const int32_t tri[3][3] = {{0, -300, 3000}, {300, -300, 2000}, {-300, -300, 2000}};
    display_fixture_polygon(&w, DISPLAY_MAT_FLAT, tri, 3);
    scene s(filled(w));
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    ASSERT_EQ(s.f.frame.packet_count, 1u);
    EXPECT_EQ(s.f.packets[0].source.count, 3u);
    EXPECT_EQ(s.f.packets[0].flags & (TAXI_RASTER_TRIANGLE | TAXI_RASTER_QUAD), TAXI_RASTER_TRIANGLE);
    // A fourth index without bit 15 that is out of range aborts the build,
    // without a failure line.
    const_cast<taxi_world_polygon *>(s.loaded.world.polygons)[0].vertex[3] = 0x7FFF;
    EXPECT_EQ(build_errors(&s.f.frame, -1), "");
}

TEST(WorldFrame, ClippingAtTheNearPlane)
{
    struct clip_case {
        const char *name;
        int32_t corners[4][3];
        int count;
        uint64_t packets;
        uint32_t clipped; // vertices after clipping
        int at_near;      // of them at the near depth
    };
    // The near plane lies at depth 256. Each edge that crosses it adds one cut vertex and the
    // vertices before it are dropped: a triangle with one vertex in front keeps 1 + 2 = 3, a quad
    // with one behind keeps 3 + 2 = 5. At depth 1,000 the view reaches 1,000 x 160 / 256 = 625
    // units to each side, so the first quad, ending at x -2,000, is outside it.
    const clip_case cases[] = {
        {"left of the view", {{-3000, -300, 1000}, {-3000, 300, 1000}, {-2000, 300, 1000}, {-2000, -300, 1000}}, 4, 0,
         0, 0},
        {"wholly before the near plane", {{-300, -300, 50}, {-300, -300, 200}, {300, -300, 200}, {300, -300, 50}}, 4,
         0, 0, 0},
        {"one vertex in front", {{0, -300, 1000}, {300, -300, 100}, {-300, -300, 100}}, 3, 1, 3, 2},
        {"two vertices in front", {{-300, -300, 100}, {-300, -300, 1000}, {300, -300, 1000}, {300, -300, 100}}, 4, 1,
         4, 2},
        {"one vertex behind", {{-300, -300, 100}, {-300, -300, 1000}, {300, -300, 1000}, {300, -300, 900}}, 4, 1, 5,
         2},
    };
    for (const clip_case &c : cases) {
        world_gen_world w = display_fixture_world();
        display_fixture_polygon(&w, DISPLAY_MAT_FLAT, c.corners, c.count);
        scene s(filled(w));
        ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0) << c.name;
        ASSERT_EQ(s.f.frame.packet_count, c.packets) << c.name;
        // Geometry out of view is no error: the build returns 0 and stores no packet, so there is
        // none to read.
        if (!c.packets)
            continue;
        const taxi_world_packet &p = s.f.packets[0];
        EXPECT_TRUE(p.flags & TAXI_RASTER_NEAR) << c.name;
        EXPECT_EQ(p.culled, 0) << c.name;
        ASSERT_EQ(p.clipped.count, c.clipped) << c.name;
        int near = 0;
        for (uint32_t k = 0; k < p.clipped.count; ++k)
            near += p.clipped.vertices[k].depth == 256;
        EXPECT_EQ(near, c.at_near) << c.name;
        // Drawn by the side-clipped routine of its class.
        EXPECT_EQ(taxi_world_indexed_callback(&p, &s.loaded.world), TAXI_ROUTINE_FLAT_CLIPPED) << c.name;
    }
    // The worked triangle: the edges cut at x = -/+ 300 x 744 / 900.
    world_gen_world w = display_fixture_world();
    display_fixture_polygon(&w, DISPLAY_MAT_FLAT, cases[2].corners, 3);
    scene s(filled(w));
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    const taxi_world_vertex_list &l = s.f.packets[0].clipped;
    // From depth 1,000 down to 256 is 744 of the 900 units to depth 100, and 300 x 744 / 900 =
    // 248. The list starts with the cut on the edge from the last vertex back to the first, so the
    // apex comes second.
    EXPECT_EQ(l.vertices[0].view_x, -248);
    EXPECT_EQ(l.vertices[1].depth, 1000);
    EXPECT_EQ(l.vertices[2].view_x, 248);
    // This is 120 + 186 = 306, beyond the 240 columns. Near clipping leaves the sides alone, which
    // is why such a polygon goes to a side-clipped routine.
    EXPECT_EQ(l.vertices[2].screen_x, 120 + 192 * 248 / 256);
    EXPECT_EQ(l.vertices[2].screen_y, 80 + 192 * 300 / 256);
}

TEST(WorldFrame, DepthsAndRasterFlags)
{
    // The two counts round differently below zero: the quad's -5 / 4 goes down to -2, while the
    // triangle's -5 / 3 is cut towards zero to -1. A sum of 4,006 over four vertices gives 1,001.
    const int32_t quad[4] = {-5, 0, 0, 0}, tri[3] = {-5, 0, 0};
    EXPECT_EQ(taxi_world_polygon_depth(quad, 4), -2);
    EXPECT_EQ(taxi_world_polygon_depth(tri, 3), -1);
    const int32_t more[4] = {1000, 1001, 1002, 1003};
    EXPECT_EQ(taxi_world_polygon_depth(more, 4), 1001);

    // The expected bits are 0x10 for a triangle, 0x20 for a quad, 0x40 for a flat slope, 0x80 for
    // a steep one, 0x100 for blinking and 0x200 for far. Clip value 2 sets 0x04, 16 sets 0x01 and
    // 32 sets 0x02. The near case has both 16 and 2 but no 0x04, so near hides the side bit.
    const struct {
        const char *name;
        uint32_t count;
        // A slope class needs an extent of at least 120 across or 80 down: 119 by 79 gets none,
        // while 120 by 79 and 10 by 80 both do. Near polygons get the flat slope at any size, and
        // far ones get no slope at all.
        int32_t clip, ex, ey;
        // A polygon is a flat slope only while the y part of the normal outweighs the others.
        // Magnitudes must be widened before comparing, because -128 has no positive value in eight
        // bits.
        int8_t nx, ny, nz;
        uint8_t blink;
        // The far bit is set once the largest depth reaches the far depth less the margin: 37,400
        // is exactly 38,400 - 1,000 and counts as far, while 38,399 with margin 0 does not.
        int32_t largest, margin;
        uint16_t flags;
    } cases[] = {
        {"small, inside", 4, 0, 119, 79, 0, 127, 0, 0, 1000, 0, 0x20},
        {"wide enough for a slope", 4, 0, 120, 79, 0, 127, 0, 0, 1000, 0, 0x60},
        {"tall enough, steep", 3, 0, 10, 80, 127, 0, 0, 0, 1000, 0, 0x90},
        {"side plane", 4, 2, 10, 10, 0, 127, 0, 0, 1000, 0, 0x24},
        {"near: always a slope", 3, 16 | 2, 0, 0, 0, 127, 0, 0, 1000, 0, 0x51},
        {"far: no slope", 4, 32, 200, 200, 0, 127, 0, 1, 38400, 0, 0x322},
        {"normal -128 counts as 128", 4, 0, 200, 0, 127, -128, 0, 0, 1000, 0, 0x60},
        {"equal magnitudes are steep", 4, 0, 200, 0, 127, 127, 0, 0, 1000, 0, 0xA0},
        {"largest depth at the far depth", 4, 0, 10, 10, 0, 0, 0, 0, 38400, 0, 0x220},
        {"inside the far margin", 4, 0, 10, 10, 0, 0, 0, 0, 38399, 0, 0x20},
        {"beyond a margin of 1,000", 4, 0, 10, 10, 0, 0, 0, 2, 37400, 1000, 0x320},
    };
    for (const auto &c : cases)
        EXPECT_EQ(taxi_world_packet_flags(c.count, c.clip, c.ex, c.ey, c.nx, c.ny, c.nz, c.blink, c.largest, 38400,
                                          c.margin),
                  c.flags)
            << c.name;

    // The rows fix which bit wins when several are set. Near comes before far, as 0x251 shows, and
    // far before side, as 0x224 shows. Material bit 0x80 selects the attribute routines whether or
    // not the packet is textured, and with it 0x124 ignores its side bit.
    const struct {
        uint16_t flags;
        int textured;
        uint8_t material;
        uint32_t routine;
    } routines[] = {
        {0xA0, 1, 0, TAXI_ROUTINE_STEEP},
        {0xA4, 1, 0, TAXI_ROUTINE_STEEP_CLIPPED},
        {0x64, 1, 0, TAXI_ROUTINE_FLAT_SLOPE_CLIPPED},
        {0x60, 1, 0, TAXI_ROUTINE_FLAT_SLOPE},
        {0x24, 1, 0, TAXI_ROUTINE_TEXTURED_CLIPPED},
        {0x20, 1, 0, TAXI_ROUTINE_TEXTURED},
        {0x220, 1, 0, TAXI_ROUTINE_TEXTURED_FAR},
        {0x120, 1, 0, TAXI_ROUTINE_FLAT},  // blinking: drawn flat
        {0x124, 1, 0x80, TAXI_ROUTINE_ATTRIBUTE},
        {0x320, 0, 0x80, TAXI_ROUTINE_ATTRIBUTE_FAR},
        {0x224, 0, 0, TAXI_ROUTINE_FLAT_FAR},
        {0x24, 0, 0, TAXI_ROUTINE_FLAT_CLIPPED},
        {0x0C, 1, 0, TAXI_ROUTINE_BILLBOARD_CLIPPED},
        {0x08, 1, 0, TAXI_ROUTINE_BILLBOARD},
        {0x208, 1, 0, TAXI_ROUTINE_BILLBOARD_FAR},
        {0x0C, 0, 0, TAXI_ROUTINE_UNTEXTURED_SPECIAL_CLIPPED},
        {0x08, 0, 0, TAXI_ROUTINE_UNTEXTURED_SPECIAL},
        {0x208, 0, 0, TAXI_ROUTINE_UNTEXTURED_SPECIAL_FAR},
        {0x251, 1, 0, TAXI_ROUTINE_NEAR_CLIPPED},
        {0x222, 0, 0, TAXI_ROUTINE_FAR_CLIPPED},
    };
    for (const auto &c : routines)
        EXPECT_EQ(taxi_raster_callback_global(c.flags, c.textured, c.material), c.routine) << std::hex << c.flags;

    // Two values are packed in one result. The low half is the vertex count, where the triangle
    // bit wins if both shape bits are set, as in 0x34. The high half is 3 for near, 4 for bit
    // 0x02, 2 for far, 0 for side and 1 for none of these.
    EXPECT_EQ(taxi_raster_dispatch(0x51), (uint64_t{3} << 32) | 3);
    EXPECT_EQ(taxi_raster_dispatch(0x22), (uint64_t{4} << 32) | 4);
    EXPECT_EQ(taxi_raster_dispatch(0x220), (uint64_t{2} << 32) | 4);
    EXPECT_EQ(taxi_raster_dispatch(0x34), (uint64_t{0} << 32) | 3);
    EXPECT_EQ(taxi_raster_dispatch(0x20), (uint64_t{1} << 32) | 4);
}

TEST(WorldFrame, SpecialsAndTheirTextures)
{
    world_gen_world w = display_fixture_world();
    ground(&w, DISPLAY_MAT_FLAT, -9000, -8000); // behind the eye
    w.specials.push_back({DISPLAY_MAT_SPECIAL, 0, 0, 6000, -100, 0, 100, 200});
    // The special spans x 4,300 to 4,500 and the view ends at 7,000 x 160 / 256 = 4,375, so it is
    // partly visible and gets the side flag instead of being left out.
    w.specials.push_back({DISPLAY_MAT_PLAIN_SPECIAL, 4400, 0, 7000, -100, 0, 100, 200});
    scene s(filled(w));
    ASSERT_EQ(taxi_world_frame_build(&s.f.frame), 0);
    ASSERT_EQ(s.f.frame.packet_count, 2u);
    const taxi_world_packet &a = s.f.packets[0], &b = s.f.packets[1];
    EXPECT_EQ(a.texture, 2);
    EXPECT_EQ(a.flags, TAXI_RASTER_SPECIAL);
    EXPECT_EQ(a.special.depth, 6000);
    EXPECT_EQ(a.special.first_x, -100);
    EXPECT_EQ(a.special.first_y, 200);
    // The offsets are cut to whole pixels: 19,200 / 6,000 gives 3 and 38,400 / 6,000 gives 6,
    // which puts the top left corner at 117, 74.
    EXPECT_EQ(a.special.screen_x0, 120 - 192 * 100 / 6000);
    EXPECT_EQ(a.special.screen_y0, 80 - 192 * 200 / 6000);
    EXPECT_EQ(b.texture, 255); // untextured material
    EXPECT_EQ(b.flags, TAXI_RASTER_SPECIAL | TAXI_RASTER_SIDE); // x + 100 = 4,500 >= 7,000 x 160 >> 8
    EXPECT_EQ(taxi_world_indexed_callback(&b, &s.loaded.world), TAXI_ROUTINE_UNTEXTURED_SPECIAL_CLIPPED);

    s.f.frame.texture_count = 2; // special 0's texture 2 is beyond it
    const std::string errors = build_errors(&s.f.frame, -1);
    EXPECT_EQ(errors, "World frame failure: submit line22\n");
}

// The cell grid loads before the specials and nothing else checks its
// special references against the special count: the builder refuses a
// dangling one where it follows it, in plain and in stamped mode.
TEST(WorldFrame, ADanglingSpecialReferenceIsRefused)
{
    world_gen_world w = display_fixture_world();
    ground(&w, DISPLAY_MAT_FLAT, 3000, 5000);
    w.specials.push_back({DISPLAY_MAT_SPECIAL, 0, 0, 6000, -100, 0, 100, 200});
    w = filled(w);
    // Entry 0x8005 names special 5 in a world that has one.
    list(&w, 4 * 16 + 5, 0x8005);
    scene s(w);
    EXPECT_EQ(build_errors(&s.f.frame, -1), "World frame failure: submit line13\n");
    display_fixture_stamped(&s.f);
    s.f.frame.stamp = 1;
    EXPECT_EQ(build_errors(&s.f.frame, -1), "World frame failure: submit line13\n");
    // Beyond the stamp pool, the stamped walk itself refuses it.
    s.f.frame.special_stamp_count = 4;
    s.f.frame.stamp = 2;
    EXPECT_EQ(build_errors(&s.f.frame, -1), "");
}

TEST(WorldFrame, FailureLines)
{
    world_gen_world w = display_fixture_world();
    ground(&w, DISPLAY_MAT_TEXTURED, 3000, 4000);
    ground(&w, DISPLAY_MAT_FLAT, 4000, 5000);
    const int32_t scroll[4][3] = {{-500, -300, 9000}, {-500, -300, 9500}, {500, -300, 9500}, {500, -300, 9000}};
    const uint16_t scrolling = display_fixture_polygon(&w, DISPLAY_MAT_SCROLLING, scroll, 4);
    w.specials.push_back({DISPLAY_MAT_SPECIAL, 0, 0, 6000, -100, 0, 100, 200});
    const world_gen_world base = filled(w);
    // A scrolling polygon can't be submitted without an indexed scene, and none of these cases has
    // one. The other cases swap its material for a flat one so that they reach their own failure
    // instead of this one.
    const world_gen_world no_scroll = [&] {
        world_gen_world v = base;
        v.polygons[scrolling].material = DISPLAY_MAT_FLAT;
        return v;
    }();
    const taxi_indexed_asset *indexed = nullptr;
    struct failure {
        const char *name;
        bool scrolling;
        void (*change)(taxi_world_frame *, taxi_world_asset *);
        const char *line;
    };
    const failure failures[] = {
        {"no queue", false, [](taxi_world_frame *f, taxi_world_asset *) { f->queue = nullptr; },
         "taxi_world_frame_build line96"},
        {"special seen too short", false, [](taxi_world_frame *f, taxi_world_asset *) { f->special_seen_size = 0; },
         "taxi_world_frame_build line96"},
        {"stamps half given", false,
         [](taxi_world_frame *f, taxi_world_asset *) {
             // The array is static because the frame still points to it when the build runs, after
             // the lambda has returned. Stamps for polygons alone are refused: both pools have to
             // be given or neither.
             static int32_t stamps[16];
             f->polygon_stamps = stamps;
             f->polygon_stamp_count = 16;
         },
         "taxi_world_frame_build line99"},
        {"no grid", false, [](taxi_world_frame *, taxi_world_asset *a) { a->columns = 0; },
         "taxi_world_frame_build line106"},
        {"focal length 0", false, [](taxi_world_frame *f, taxi_world_asset *) { f->projection.focal = 0; },
         "taxi_world_frame_build line106"},
        {"material flags too short", false,
         [](taxi_world_frame *f, taxi_world_asset *) { f->material_flag_count = 1; }, "submit line69"},
        {"texture beyond the count", false, [](taxi_world_frame *f, taxi_world_asset *) { f->texture_count = 0; },
         "submit line41"},
        {"scrolling without an indexed scene", true, [](taxi_world_frame *, taxi_world_asset *) {},
         "submit line40"},
        {"packet array full", false, [](taxi_world_frame *f, taxi_world_asset *) { f->packet_capacity = 1; },
         "submit line89"},
        {"queue full", false, [](taxi_world_frame *f, taxi_world_asset *) { f->queue->capacity = 0; },
         "submit line90"},
    };
    for (const failure &c : failures) {
        display_world loaded(c.scrolling ? base : no_scroll);
        taxi_world_asset world = loaded.world; // a copy the change may spoil
        display_frame f;
        display_fixture_frame(&f, &world, indexed, 0, 0, 0, 0, 0);
        f.frame.texture_count = 3;
        c.change(&f.frame, &world);
        EXPECT_EQ(build_errors(&f.frame, -1), std::string("World frame failure: ") + c.line + "\n") << c.name;
        if (std::string(c.name) == "packet array full") {
            // What was stored before the failure stays stored and queued.
            EXPECT_EQ(f.frame.packet_count, 1u);
            EXPECT_EQ(f.queue.count, 1u);
        }
    }
}

TEST(WorldFrame, MaterialTexturesAnimationAndScrolling)
{
    world_gen_material m = display_fixture_world().materials[DISPLAY_MAT_TEXTURED];
    m.bytes[16] = 2;  // base
    m.bytes[17] = 3;  // frames
    m.bytes[18] = 0;  // rate 0x1000: one frame a clock step
    m.bytes[19] = 0x10;
    const taxi_world_material *mat = reinterpret_cast<const taxi_world_material *>(m.bytes);
    // The frame is the clock modulo the frame count, added to the base: clock 4 gives 2 + 1 = 3.
    // The remainder keeps the sign of the clock, so -2 gives texture 0, below the base. When the
    // result reaches the texture count the call fails and leaves the output at -99.
    const struct {
        int32_t clock;
        uint32_t count;
        int result, texture;
    } frames[] = {{0, 8, 0, 2}, {4, 8, 0, 3}, {-1, 8, 0, 1}, {-2, 8, 0, 0}, {1, 3, -1, -99}, {2, 4, -1, -99}};
    for (const auto &c : frames) {
        int32_t t = -99;
        EXPECT_EQ(taxi_world_material_texture(mat, c.clock, c.count, &t), c.result) << c.clock;
        EXPECT_EQ(t, c.texture) << c.clock;
    }

    // Scrolling: rates u 1 and v 2 at clock 100 on a 32x32 texture.
    world_gen_world w = display_fixture_world();
    const int32_t c[4][3] = {{-500, -300, 3000}, {-500, -300, 4000}, {500, -300, 4000}, {500, -300, 3000}};
    display_fixture_polygon(&w, DISPLAY_MAT_SCROLLING, c, 4);
    w = filled(w);
    taxi_indexed_asset indexed{};
    const std::vector<uint8_t> bytes = indexed_scene_gen_bytes(indexed_scene_gen_build(w));
    ASSERT_EQ(taxi_indexed_asset_load_bytes(&indexed, bytes.data(), bytes.size()), 0);
    display_world loaded(w);
    display_frame f;
    display_fixture_frame(&f, &loaded.world, &indexed, 0, 0, 0, 0, 0);
    f.frame.material_clock = 100;
    ASSERT_EQ(taxi_world_frame_build(&f.frame), 0);
    ASSERT_EQ(f.frame.packet_count, 1u);
    const taxi_world_packet &p = f.packets[0];
    EXPECT_EQ(p.texture, 1);
    // A clock step moves a coordinate by its rate times 64, so 100 steps give 6,400 for u and
    // twice that for v. A texel is 0x4000 wide, which makes this less than half a texel.
    EXPECT_EQ(p.source.vertices[0].u, 6400);
    EXPECT_EQ(p.source.vertices[0].v, 12800);
    EXPECT_EQ(p.source.vertices[1].u, 15 * 0x4000 + 6400);
    EXPECT_EQ(p.source.vertices[2].v, 15 * 0x4000 + 12800);
    // The clock wraps the offsets at the texture's size: 32 texels.
    f.frame.material_clock = 100 + 8192;
    ASSERT_EQ(taxi_world_frame_build(&f.frame), 0);
    EXPECT_EQ(f.packets[0].source.vertices[0].u, 6400);
    taxi_indexed_asset_free(&indexed);
}

TEST(WorldFrame, CellRectangleOfTheFrustum)
{
    world_gen_world w = display_fixture_world();
    ground(&w, DISPLAY_MAT_FLAT, 3000, 4000);
    display_world loaded(filled(w));
    taxi_projection p;
    taxi_traffic_projection_normal(&p);
    taxi_render_corner corners[8];
    ASSERT_EQ(taxi_world_render_bounds(&p, 0, 0, 240, 160, corners), 0);
    EXPECT_EQ(corners[0].x, -160);
    EXPECT_EQ(corners[0].y, -106);
    EXPECT_EQ(corners[6].x, 24000);
    EXPECT_EQ(corners[6].z, 38400);
    taxi_world_cell_rect r{};
    // Cells are 4,096 units wide and the grid starts at -16,384 on both axes. The corners are
    // turned and moved into the world first, then their extremes are divided into cells and held
    // to the grid.
    ASSERT_EQ(taxi_world_render_bounds_corners(&loaded.world, corners, 0, 0, 0, 0, display_fixture_trig(), &r), 0);
    EXPECT_EQ(r.first_column, 0);  // (-24,000 + 16,384) / 4,096 truncates to -1, raised to 0
    EXPECT_EQ(r.last_column, 9);   // (24,000 + 16,384) / 4,096
    EXPECT_EQ(r.first_row, 4);     // (256 + 16,384) / 4,096
    EXPECT_EQ(r.last_row, 13);     // (38,400 + 16,384) / 4,096
    // A quarter turn of yaw looks along -x.
    ASSERT_EQ(taxi_world_render_bounds_corners(&loaded.world, corners, 0, 0, 1024, 0, display_fixture_trig(), &r), 0);
    EXPECT_EQ(r.first_column, 0);
    EXPECT_EQ(r.last_column, 3);  // (-256 + 16,384) / 4,096
    // With the turn, the rows come from the sideways reach of 24,000 units, so they get the 0 to 9
    // that the columns had before.
    EXPECT_EQ(r.first_row, 0);
    EXPECT_EQ(r.last_row, 9);
    // The focal length divides each corner, so 0 is refused.
    p.focal = 0;
    EXPECT_EQ(taxi_world_render_bounds(&p, 0, 0, 240, 160, corners), -1);
}
