// The CPU world frame's quick paths held to the plain reading: whole frames
// of both cities over many camera poses. The build's packets are compared
// with the packets that the module's own steps make one at a time, and the
// frame drawn by the rasterizers' shortcuts with the frame drawn with
// taxi_raster_plain_reading on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "display/raster/span_raster.h"
#include "display/scene/world_scene.h"
#include "tests/display/display_fixture.h"
#include "tests/support/start_view.h"

namespace {

// The packets of a build made step by step, in the order of the cell walk.
struct plain_build {
    // Borrowed, so the frame must outlive the build.
    const taxi_world_frame *frame;
    std::vector<uint8_t> special_seen;
    std::vector<taxi_world_packet> packets;
};

uint16_t far_flag(int32_t depth, const taxi_world_frame &f)
{
    // Reaching the limit is enough to set the flag: with a far depth of 38,400 and a margin of
    // 1,000 it starts at 37,400. The wrapping subtraction avoids signed overflow for extreme
    // values.
    return depth >= taxi_wrap_sub(f.projection.far_depth, f.far_margin) ? TAXI_RASTER_BEYOND_MARGIN : 0;
}

// Appends the packet for one special. It returns 0 both when a packet is added and when there is
// nothing to add, and a negative value when a step fails.
int plain_special(plain_build *b, uint16_t element)
{
    const taxi_world_frame &f = *b->frame;
    if (element & TAXI_WORLD_ENTRY_SKIP)
        return 0;
    const uint32_t index = element & TAXI_WORLD_ENTRY_SPECIAL_INDEX;
    // A special can be listed in more than one cell but gets one packet. at() throws for an index
    // beyond the world's specials instead of reading outside the vector.
    if (b->special_seen.at(index))
        return 0;
    // Marked before rendering, so a special that gives no packet is not tried again from a later
    // cell.
    b->special_seen[index] = 1;
    taxi_world_special_projection s{};
    const int r = taxi_world_render_special(&f, index, &s);
    if (r <= 0)
        return r;
    // Packets are later compared byte for byte, so fields that do not apply to a special must hold
    // zero.
    taxi_world_packet p{};
    p.element = index;
    p.kind = TAXI_RENDER_WORLD_SPECIAL;
    p.material = taxi_u32(s.material);
    p.bucket = s.bucket;
    p.special = s;
    if (taxi_world_material_texture(&f.world->materials[s.material], f.material_clock, f.texture_count,
                                    &p.texture) != 0)
        return -1;
    p.flags = static_cast<uint16_t>(TAXI_RASTER_SPECIAL | (s.clip ? TAXI_RASTER_SIDE : 0) | far_flag(s.depth, f));
    p.flags_valid = 1;
    b->packets.push_back(p);
    return 0;
}

// Appends the packet for one polygon, with the same results as plain_special. A polygon culled
// after its packet is begun is still appended, because the build keeps it too and packet numbers
// have to agree.
int plain_polygon(plain_build *b, uint16_t element)
{
    const taxi_world_frame &f = *b->frame;
    const taxi_world_asset *world = f.world;
    taxi_world_view_polygon view{};
    int r = taxi_world_render_polygon(&f, element, &view);
    if (r <= 0)
        return r;
    const taxi_world_polygon &poly = world->polygons[element];
    const taxi_world_material &m = world->materials[poly.material];
    taxi_world_packet p{};
    // The OR is nonzero when at least one scroll value is. An untextured material takes the other
    // path, since texture coordinates need the size of a real texture.
    if ((m.scroll[0] | m.scroll[1] | m.scroll[2] | m.scroll[3]) && m.texture != TAXI_WORLD_UNTEXTURED) {
        taxi_indexed_texture t{};
        // The order matters: the first call fills the source and picks the texture, the second
        // looks up that texture's size, and the third uses the size to set the coordinates. The
        // first failure ends the chain.
        if (taxi_world_material_polygon_scrolling(world, element, &view, f.material_clock, f.texture_count, &p.source,
                                                  &p.texture) != 0 ||
            taxi_indexed_asset_texture(f.indexed, taxi_u32(p.texture), &t) != 0 ||
            taxi_world_material_uv(&p.source, &poly, &m, f.material_clock, t.log2_width, t.log2_height) != 0)
            return -1;
    } else if (taxi_world_material_polygon(world, element, &view, f.material_clock, f.texture_count, &p.source,
                                           &p.texture) != 0) {
        return -1;
    }
    p.element = element;
    p.kind = TAXI_RENDER_WORLD_POLYGON;
    p.material = poly.material;
    p.bucket = view.bucket;
    taxi_world_screen_bounds bounds{};
    if (!(view.clip_or & (TAXI_CLIP_NEAR | TAXI_CLIP_FAR))) {
        // Projection comes before the copy, so source and clipped both hold screen positions. When
        // depth clipping is needed only clipped is projected.
        if (taxi_world_project_vertices(&p.source, &f.projection, &bounds) != 0)
            return -1;
        p.clipped = p.source;
    } else {
        p.clipped = p.source;
        // One plane is clipped per polygon, and near wins when both bits are set.
        const bool near = view.clip_or & TAXI_CLIP_NEAR;
        r = taxi_world_clip_depth(&p.clipped, near ? f.projection.near_depth : f.projection.far_depth, near ? 0 : 1);
        if (r < 0)
            return r;
        // Nothing is left in front of the plane. The packet stays as culled and clipped gets the
        // whole source back, replacing what the clip left in it.
        if (r == 0) {
            p.culled = 1;
            p.clipped = p.source;
        } else if (taxi_world_project_vertices(&p.clipped, &f.projection, &bounds) != 0) {
            return -1;
        }
    }
    // The left and top limits are inclusive, the right and bottom ones exclusive: with right at
    // 240, a polygon whose min_x is 240 is culled and one at 239 is kept. A packet already culled
    // skips the test because its bounds were never filled.
    if (!p.culled && !(bounds.min_x < f.right && bounds.max_x >= f.left && bounds.min_y < f.bottom &&
                       bounds.max_y >= f.top))
        p.culled = 1;
    // The extents are taken from the vertices and not from bounds, which are still zero for a
    // polygon that was clipped away.
    int32_t lo_x = p.clipped.vertices[0].screen_x, hi_x = lo_x, lo_y = p.clipped.vertices[0].screen_y, hi_y = lo_y;
    for (uint32_t k = 1; k < p.clipped.count; ++k) {
        const taxi_world_packet_vertex &v = p.clipped.vertices[k];
        lo_x = std::min(lo_x, v.screen_x);
        hi_x = std::max(hi_x, v.screen_x);
        lo_y = std::min(lo_y, v.screen_y);
        hi_y = std::max(hi_y, v.screen_y);
    }
    // The count and clip bits describe the polygon before clipping, while the width and height
    // come from the clipped vertices.
    p.flags = taxi_world_packet_flags(view.count, view.clip_or, taxi_wrap_sub(hi_x, lo_x), taxi_wrap_sub(hi_y, lo_y),
                                      poly.normal[0], poly.normal[1], poly.normal[2],
                                      f.material_flags[poly.material], view.largest_depth, f.projection.far_depth,
                                      f.far_margin);
    p.flags_valid = 1;
    b->packets.push_back(p);
    return 0;
}

// The callback for the cell walk; user is the plain_build that collects the packets.
int plain_element(void *user, uint16_t element)
{
    plain_build *b = static_cast<plain_build *>(user);
    return element & TAXI_WORLD_ENTRY_SPECIAL ? plain_special(b, element) : plain_polygon(b, element);
}

// The plain packets of a frame request, or an empty list when a step fails.
std::vector<taxi_world_packet> plain_packets(const taxi_world_frame &f)
{
    // One seen byte per special, all zero at the start. The polygons have their own array below,
    // which is handed to the walk.
    plain_build b{&f, std::vector<uint8_t>(f.world->special_count, 0), {}};
    taxi_render_corner corners[8];
    taxi_world_cell_rect cells{};
    std::vector<uint8_t> seen(f.world->polygon_count, 0);
    // Each step needs the one before: the screen rectangle gives the corners, the corners give the
    // cells, and the cells are walked.
    if (taxi_world_render_bounds(&f.projection, f.left, f.top, f.right, f.bottom, corners) != 0 ||
        taxi_world_render_bounds_corners(f.world, corners, f.camera_x, f.camera_z, f.yaw, f.pitch, f.trig, &cells) !=
            0 ||
        taxi_world_render_visit(f.world, cells.first_column, cells.first_row, cells.last_column, cells.last_row,
                                seen.data(), seen.size(), nullptr, plain_element, &b) != 0)
        return {};
    return b.packets;
}

// A frame drawn by the CPU scene, and the same packets drawn one by one in
// queue order as the scene draws them (the flat fast path or the packet
// routine with far 0 and margin 0) and as the destination panel draws them
// (the packet routine with the frame's far depth and margin), each going on
// past a packet that its routine refuses.
struct drawn {
    std::unique_ptr<taxi_indexed_frame> scene = std::make_unique<taxi_indexed_frame>();
    std::unique_ptr<taxi_indexed_frame> packets = std::make_unique<taxi_indexed_frame>();
    std::unique_ptr<taxi_indexed_frame> panel = std::make_unique<taxi_indexed_frame>();
    taxi_cpu_scene_stats stats{};
    int scene_result = -1;
    // Two entries per packet: for the i-th packet drawn, 2 * i is the scene drawing and 2 * i + 1
    // the panel drawing.
    std::vector<int> results;              // per packet: scene drawing, panel drawing
    std::vector<taxi_texture_counts> counts; // per packet, scene drawing
};

struct packet_walk {
    const display_scene *scene;
    const taxi_world_frame *frame;
    drawn *out;
};

// Draws one queued packet into both comparison frames. value is the packet's number in the frame,
// and the return is 0 even after a refusal so that the walk goes on to the end.
int draw_packet(void *user, int32_t, uint64_t value)
{
    packet_walk &w = *static_cast<packet_walk *>(user);
    const taxi_world_packet &p = w.frame->packets[value];
    const taxi_world_asset *world = w.frame->world;
    taxi_texture_counts c{};
    int r = 0;
    if (taxi_world_indexed_callback(&p, world) == TAXI_ROUTINE_FLAT_CLIPPED) {
        taxi_flat_counts flat{};
        r = taxi_world_indexed_flat_packet_work(w.out->packets.get(), &p, world, &flat);
        // Flat pairs and groups share the texture count record, so one comparison loop serves both
        // kinds of packet.
        c = {flat.pairs, flat.groups};
    } else {
        r = taxi_world_indexed_packet_work(w.out->packets.get(), &p, world, &w.scene->indexed, &w.scene->shades, 0, 0,
                                           &c);
    }
    w.out->results.push_back(r);
    w.out->counts.push_back(c);
    w.out->results.push_back(taxi_world_indexed_packet(w.out->panel.get(), &p, world, &w.scene->indexed,
                                                       &w.scene->shades, w.frame->projection.far_depth,
                                                       w.frame->far_margin));
    return 0;
}

// Draws the frame in all three ways under one reading and leaves the queue as it was, so the same
// frame can be drawn again.
drawn draw(const display_scene &scene, display_frame *f, bool plain)
{
    drawn d;
    std::memset(d.scene->pixels, 0, sizeof d.scene->pixels);
    std::memset(d.packets->pixels, 0, sizeof d.packets->pixels);
    std::memset(d.panel->pixels, 0, sizeof d.panel->pixels);
    // Drawing consumes the queue; its nodes stay, so the lists come back.
    const taxi_render_queue lists = f->queue;
    // The switch is global to the rasterizers. It must cover both the scene and the packet walk,
    // and is turned off afterwards so that later draws use the shortcuts again.
    taxi_raster_plain_reading(plain ? 1 : 0);
    d.scene_result = taxi_world_cpu_scene(d.scene.get(), &f->frame, scene.background, &scene.shades, nullptr,
                                          nullptr, 0, TAXI_RENDER_SHADOW, &d.stats);
    // The scene has used up the lists, so without this the packet walk would find nothing to draw.
    f->queue = lists;
    packet_walk walk{&scene, &f->frame, &d};
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // a drawn.
    EXPECT_EQ(taxi_render_queue_consume(&f->queue, draw_packet, &walk), 0);
    taxi_raster_plain_reading(0);
    f->queue = lists;
    return d;
}

bool same(const taxi_indexed_frame &a, const taxi_indexed_frame &b)
{
    return std::memcmp(a.pixels, b.pixels, sizeof a.pixels) == 0;
}

} // namespace

TEST(CpuFramePaths, BothCitiesOverManyPosesMatchThePlainReading)
{
    // The fixed seed repeats the same poses on each run. Both cities share one stream, so an added
    // or removed draw changes the poses that follow.
    std::mt19937 random(20261219);
    for (int city = 0; city < 2; ++city) {
        const display_scene &scene = display_fixture_scene(city);
        const taxi_world_asset &w = scene.world;
        const start_view start = start_view_of(display_fixture_runtime(), &w, city);
        ASSERT_EQ(start.ok, 1);
        int whole_scenes = 0, drawn_packets = 0, failed_packets = 0;
        int64_t writes = 0;
        for (int pose = 0; pose < 150; ++pose) {
            SCOPED_TRACE(testing::Message() << "city " << city << " pose " << pose);
            // The start view, then anywhere over the grid at eye heights from
            // the street to above the roofs, facing any way, tilted a little.
            taxi_camera_view v = start.view;
            if (pose > 0) {
                v.x = w.origin_x + static_cast<int32_t>(random() % (w.columns * static_cast<uint32_t>(w.cell_width)));
                v.z = w.origin_z + static_cast<int32_t>(random() % (w.rows * static_cast<uint32_t>(w.cell_depth)));
                // Heights run from 500 below the start view to 3,499 above it.
                v.y = start.view.y + static_cast<int32_t>(random() % 4000) - 500;
                v.yaw = static_cast<int16_t>(random() % 4096);
                // Pitch spans -200 to 200 and is kept in 12 bits, so -200 becomes 3896.
                v.pitch = static_cast<int16_t>((static_cast<int32_t>(random() % 401) - 200) & 0xFFF);
            }
            display_frame f;
            display_fixture_frame(&f, &w, &scene.indexed, v.x, v.y, v.z, v.yaw, v.pitch);
            // The clock takes the full 32-bit range, negative values included.
            f.frame.material_clock = static_cast<int32_t>(random());
            // Some frames blink a few materials (drawn flat) and class the far
            // packets beyond a margin (drawn shaded).
            if (pose % 3 == 1)
                for (uint8_t &flag : f.material_flags)
                    flag = random() % 8 == 0;
            if (pose % 2 == 1)
                f.frame.far_margin = static_cast<int32_t>(random() % 30000);

            ASSERT_EQ(taxi_world_frame_build(&f.frame), 0);
            const std::vector<taxi_world_packet> plain = plain_packets(f.frame);
            // Equal counts come first, so the loop below cannot index past the built packets. This
            // also catches a failed plain build, which returns an empty list, whenever the frame
            // has packets.
            ASSERT_EQ(f.frame.packet_count, plain.size());
            for (size_t i = 0; i < plain.size(); ++i) {
                ASSERT_EQ(std::memcmp(&f.frame.packets[i], &plain[i], sizeof plain[i]), 0) << "packet " << i;
                // Node i has to carry packet number i, since draw_packet uses the node's value as
                // its index.
                ASSERT_EQ(f.nodes[i].value, i);
                ASSERT_EQ(f.nodes[i].kind, plain[i].kind);
            }

            // Both draws start from the same built packets, so a difference can only come from the
            // reading chosen.
            const drawn quick = draw(scene, &f, false), reference = draw(scene, &f, true);
            // A scene that fails must fail alike in both readings, and the pixels it had drawn by
            // then must still match.
            ASSERT_EQ(quick.scene_result, reference.scene_result);
            ASSERT_TRUE(same(*quick.scene, *reference.scene));
            ASSERT_TRUE(same(*quick.packets, *reference.packets));
            ASSERT_TRUE(same(*quick.panel, *reference.panel));
            // The vectors compare by length too, which keeps the count loop within the reference.
            ASSERT_EQ(quick.results, reference.results);
            for (size_t i = 0; i < quick.counts.size(); ++i) {
                ASSERT_EQ(quick.counts[i].reads, reference.counts[i].reads) << "packet " << i;
                ASSERT_EQ(quick.counts[i].writes, reference.counts[i].writes) << "packet " << i;
            }
            // Totals are compared only for scenes that drew to the end.
            if (quick.scene_result == 0) {
                EXPECT_EQ(quick.stats.texture_reads, reference.stats.texture_reads);
                EXPECT_EQ(quick.stats.textured_writes, reference.stats.textured_writes);
                EXPECT_EQ(quick.stats.flat_pairs, reference.stats.flat_pairs);
                EXPECT_EQ(quick.stats.flat_groups, reference.stats.flat_groups);
            }
            for (size_t i = 0; i < quick.counts.size(); ++i) {
                // Only the scene drawing's result is counted, and a result of 0 is put with the
                // refused packets.
                drawn_packets += quick.results[2 * i] == 1;
                failed_packets += quick.results[2 * i] != 1;
                writes += quick.counts[i].writes;
            }
            whole_scenes += quick.scene_result == 0;
        }
        // The poses saw the city: most scenes drew whole and most packets
        // were drawn.
        std::printf("city %d: %d whole scenes, %d packets drawn, %d refused, %lld pairs\n", city, whole_scenes,
                    drawn_packets, failed_packets, static_cast<long long>(writes));
        // These floors keep the comparison from passing on empty views: more than 50 of the 150
        // poses must draw whole, and 100 refused packets would need at least 2,001 drawn.
        EXPECT_GT(whole_scenes, 50);
        EXPECT_GT(drawn_packets, 20 * failed_packets);
        EXPECT_GT(writes, 1000000);
    }
}
