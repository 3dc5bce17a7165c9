/*
 * Turns what the frame's camera can see into draw packets. The eight frustum corners are mapped
 * onto a rectangle of grid cells, the cells are walked, and an entry not met before becomes a
 * packet whose index is queued under a depth bucket. A polygon passes through facing, view
 * transform, clip codes, texture coordinates, a cut at one depth plane and projection; a special
 * is a single point widened to a screen rectangle. The frame struct carries the shared state:
 * camera, tables, marks of what was met, and the packet array with its count. The last functions
 * turn a packet's flags into the routine that draws it.
 */
#include "display/scene/world_frame.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/wrap.h"
#include "display/raster/raster_math.h"

namespace {

// A full turn is 4,096 steps, so the mask wraps an angle at both ends: 4,100 reads entry 4 and -1
// reads entry 4,095.
constexpr int kTrigMask = 0xFFF;

// `trig` holds 4,096 sines followed by 4,096 cosines, so cosine_of() starts 4,096 entries in. The
// angle goes through unsigned before masking, and neither function checks the pointer: callers
// must have done so.
int32_t sine_of(const int32_t *trig, int32_t angle) { return trig[taxi_u32(angle) & kTrigMask]; }
int32_t cosine_of(const int32_t *trig, int32_t angle) { return trig[4096 + (taxi_u32(angle) & kTrigMask)]; }

// Truncating division that refuses what the handheld cannot divide: a zero
// divisor and INT32_MIN / -1. 0 with *out, or -1.
int divide_checked(int32_t a, int32_t b, int32_t *out)
{
    if (b == 0 || (b == -1 && a == INT32_MIN))
        return -1;
    *out = a / b;
    return 0;
}

// The eye's rotation: cosines and sines of the negated yaw and pitch.
struct view_rotation {
    // c and s belong to the yaw, cp and sp to the pitch. The values have 8 fraction bits, which is
    // why to_view() shifts its products right by 8.
    int32_t c, s, cp, sp;
};

// Roll has no part in this rotation. The angles are negated because the world is turned against
// the camera; taxi_world_render_bounds_corners uses them unnegated to go the other way.
view_rotation rotation_of(const taxi_world_frame *frame)
{
    const int32_t *t = frame->trig;
    return {cosine_of(t, taxi_wrap_neg(frame->yaw)), sine_of(t, taxi_wrap_neg(frame->yaw)),
            cosine_of(t, taxi_wrap_neg(frame->pitch)), sine_of(t, taxi_wrap_neg(frame->pitch))};
}

// A world point relative to the eye, into view space (x, y, depth).
void to_view(const view_rotation &r, int32_t dx, int32_t dy, int32_t dz, int32_t out[3])
{
    // w is the depth after the yaw alone. Both pitch lines below need it, so it is brought back to
    // whole units first. The shift rounds down, also for negative values, and products wrap at 32
    // bits.
    const int32_t w = taxi_wrap_add(taxi_wrap_mul(dz, r.c), taxi_wrap_mul(r.s, dx)) >> 8;
    out[0] = taxi_wrap_sub(taxi_wrap_mul(dx, r.c), taxi_wrap_mul(r.s, dz)) >> 8;
    // The pitch mixes height with the yawed depth w, not with dz, so the yaw must come first.
    out[1] = taxi_wrap_add(taxi_wrap_mul(r.cp, dy), taxi_wrap_mul(w, r.sp)) >> 8;
    out[2] = taxi_wrap_sub(taxi_wrap_mul(w, r.cp), taxi_wrap_mul(dy, r.sp)) >> 8;
}

taxi_world_slopes slopes_of(const taxi_world_frame *frame)
{
    taxi_world_slopes s{};
    // The result can be ignored: the function fails just for a null output, and `s` is a local.
    taxi_world_render_frustum(frame->left, frame->top, frame->right, frame->bottom, &s);
    return s;
}

// What every polygon of a build shares.
struct view_setup {
    // Computed once per build, since the rotation and the slopes depend on the frame and not on
    // the polygon.
    view_rotation rotation;
    taxi_world_slopes slopes;
};

// Reads the trig tables, so frame->trig must be known to be non-null before this is called.
view_setup setup_of(const taxi_world_frame *frame) { return {rotation_of(frame), slopes_of(frame)}; }

// taxi_world_render_polygon past its checks of the frame, out and trig.
int render_polygon(const taxi_world_frame *frame, const view_setup &setup, uint32_t polygon,
                   taxi_world_view_polygon *out);

// The request of a build and what its polygons share.
struct build_context {
    // The setup is a snapshot of the frame's angles and rectangle, while the camera position is
    // read from the frame again for each polygon. Neither may change while elements are being
    // submitted, or the two would disagree.
    taxi_world_frame *frame;
    view_setup setup;
};

// Prints the message and nothing more; the caller still has to return its own failure. The number
// is a fixed label passed in by the caller, not a position in this source.
void frame_error(const char *name, int line)
{
    std::fprintf(stderr, "World frame failure: %s line%d\n", name, line);
}

// Builds the unprojected vertex list of a polygon from its view-space vertices and its texture
// bytes, and picks the texture for the clock. `scrolling` tells whether the caller will add scroll
// offsets itself. On -1 neither `out` nor `texture` has been written.
int material_polygon(const taxi_world_asset *world, uint32_t polygon, const taxi_world_view_polygon *view,
                     int32_t clock, uint32_t texture_count, bool scrolling, taxi_world_vertex_list *out,
                     int32_t *texture)
{
    // A count of 3 or 4 also bounds the loop below: the highest texture byte read is 2 * 3 + 1 =
    // 7.
    if (!world || !world->polygons || !world->materials || !view || !out || !texture ||
        polygon >= world->polygon_count || (view->count != 3 && view->count != 4))
        return -1;
    const taxi_world_polygon &p = world->polygons[polygon];
    if (p.material >= world->material_count)
        return -1;
    const taxi_world_material &m = world->materials[p.material];
    int32_t tex = 0;
    if (taxi_world_material_texture(&m, clock, texture_count, &tex) != 0)
        return -1;
    // A material scrolls when at least one of its four scroll bytes is nonzero.
    const bool scrolls = m.scroll[0] | m.scroll[1] | m.scroll[2] | m.scroll[3];
    // Without the offsets a scrolling texture would get the coordinates of a still one, so the
    // plain entry refuses it. An untextured material passes, as scroll bytes mean nothing to it
    // here.
    if (!scrolling && tex != TAXI_WORLD_UNTEXTURED && scrolls)
        return -1;
    // Nothing fails past here: the list is written in place, its unused
    // slots zero.
    out->count = view->count;
    for (uint32_t k = 0; k < TAXI_WORLD_LIST_VERTICES; ++k) {
        // Starting from zeros also clears the screen position, which stays 0 until project_list()
        // fills it.
        taxi_world_packet_vertex v{};
        if (k < view->count) {
            if (tex != TAXI_WORLD_UNTEXTURED) {
                // The texture byte is a whole texel and gets 14 fraction bits: 3 becomes 3 << 14 =
                // 49,152. The scroll offsets use the same scale, so they can simply be added.
                v.u = taxi_wrap_shl(p.texture[2 * k], 14);
                v.v = taxi_wrap_shl(p.texture[2 * k + 1], 14);
            } else {
                // Untextured polygons use the same byte pairs as a 16-bit shade, low byte first.
                // Bytes 0x34 and 0x12 give 0x1234, stored as 0x1234000.
                const int32_t word = p.texture[2 * k] | (p.texture[2 * k + 1] << 8);
                v.shade = taxi_wrap_shl(word, 12);
            }
            v.view_x = view->x[k];
            v.view_y = view->y[k];
            v.depth = view->depth[k];
        }
        out->vertices[k] = v;
    }
    *texture = tex;
    return 0;
}

// Stores a finished packet and queues its index. A packet built in its own
// slot (the next free one) is not copied.
int store(taxi_world_frame *frame, const taxi_world_packet &packet)
{
    // Packets are not dropped silently when the array is full: the submit fails, and with it the
    // whole build.
    if (frame->packet_count >= frame->packet_capacity) {
        frame_error("submit", 89);
        return -1;
    }
    // The index queued is the count before the increment, which is the slot the packet occupies.
    if (taxi_render_queue_push(frame->queue, taxi_u32(packet.bucket), packet.kind, frame->packet_count) != 0) {
        frame_error("submit", 90);
        return -1;
    }
    taxi_world_packet &slot = frame->packets[frame->packet_count];
    if (&slot != &packet)
        slot = packet;
    // Raised last, so a refused push leaves the slot free for reuse and the count covers stored
    // packets alone.
    frame->packet_count += 1;
    return 0;
}

// The screen positions of a list's vertices and their bounds; false, with
// the list unchanged, when a depth is 0 or a quotient cannot be taken.
bool project_list(taxi_world_vertex_list *list, const taxi_projection &projection, taxi_world_screen_bounds *out)
{
    // Sized for a full list and not checked here: the caller must keep count at or below
    // TAXI_WORLD_LIST_VERTICES.
    int32_t sx[TAXI_WORLD_LIST_VERTICES], sy[TAXI_WORLD_LIST_VERTICES];
    // The bounds start inside out, so the first vertex sets all four. An empty list would leave
    // them that way, which is why callers ask for at least three vertices.
    taxi_world_screen_bounds b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (uint32_t k = 0; k < list->count; ++k) {
        const taxi_world_packet_vertex &v = list->vertices[k];
        int32_t qx = 0, qy = 0;
        // Perspective is focal * x / depth, cut toward zero. With focal 192, x 100, depth 400 and
        // centre_x 120, the quotient is 19,200 / 400 = 48 and the screen x is 168.
        if (v.depth == 0 || divide_checked(taxi_wrap_mul(projection.focal, v.view_x), v.depth, &qx) != 0 ||
            divide_checked(taxi_wrap_mul(projection.focal, v.view_y), v.depth, &qy) != 0)
            return false;
        sx[k] = taxi_wrap_add(qx, projection.centre_x);
        // Subtracted because view y grows upward and screen y downward: a quotient of 24 with
        // centre_y 80 lands on row 56.
        sy[k] = taxi_wrap_sub(projection.centre_y, qy);
        b.min_x = sx[k] < b.min_x ? sx[k] : b.min_x;
        b.max_x = sx[k] > b.max_x ? sx[k] : b.max_x;
        b.min_y = sy[k] < b.min_y ? sy[k] : b.min_y;
        b.max_y = sy[k] > b.max_y ? sy[k] : b.max_y;
    }
    // A second pass, so that a vertex that fails late does not leave the earlier ones projected.
    for (uint32_t k = 0; k < list->count; ++k) {
        list->vertices[k].screen_x = sx[k];
        list->vertices[k].screen_y = sy[k];
    }
    if (out)
        *out = b;
    return true;
}

// Where a packet is built: the next free slot of the array, or (the array
// full) `spare`, for store() to refuse.
taxi_world_packet &packet_slot(taxi_world_frame *frame, taxi_world_packet *spare)
{
    // The slot is lent, not claimed; store() claims it by raising the count. A submit that gives
    // up halfway leaves its partial packet beyond packet_count, where the next element overwrites
    // it.
    return frame->packet_count < frame->packet_capacity ? frame->packets[frame->packet_count] : *spare;
}

void clear_list(taxi_world_vertex_list *list) { taxi_raster::fill_bytes(list, 0, sizeof *list); }

// Copies a polygon's source list whole. A source uses the first four slots
// at most (the scroll step writes u and v into all four, a triangle's fourth
// too); the slots past them are zero.
void copy_source(taxi_world_vertex_list *to, const taxi_world_vertex_list &from)
{
    to->count = from.count;
    for (uint32_t k = 0; k < TAXI_WORLD_LIST_VERTICES; ++k)
        to->vertices[k] = k < 4 ? from.vertices[k] : taxi_world_packet_vertex{};
}

// The rectangle includes its left and top edges but not its right and bottom ones. For a width of
// 0 to 240, bounds ending at x 0 still meet it, while bounds starting at x 240 do not.
bool meets(const taxi_world_screen_bounds &b, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return b.min_x < right && b.max_x >= left && b.min_y < bottom && b.max_y >= top;
}

// Builds the packet of a special. Returns 0 when it was stored or there is nothing to show, and -1
// to stop the build.
int submit_special(taxi_world_frame *frame, uint16_t element)
{
    const taxi_world_asset *world = frame->world;
    // Tested before the index is looked at, so the index of a skipped entry need not be valid.
    if (element & TAXI_WORLD_ENTRY_SKIP)
        return 0;
    const uint32_t index = element & TAXI_WORLD_ENTRY_SPECIAL_INDEX;
    // The cell grid loads before the specials and nothing else compares its
    // references with the special count: a dangling one stops here.
    if (index >= world->special_count || !world->specials) {
        frame_error("submit", 13);
        return -1;
    }
    if (frame->special_seen[index])
        return 0;
    // Marked before the visibility test. A special that turns out to be out of view is then not
    // transformed again for another cell that refers to it.
    frame->special_seen[index] = 1;
    taxi_world_special_projection projection{};
    int r = taxi_world_render_special(frame, index, &projection);
    // 0 means out of view and a negative value means failure. Both leave here before a slot is
    // touched.
    if (r <= 0)
        return r;
    taxi_world_packet spare;
    taxi_world_packet &packet = packet_slot(frame, &spare);
    // The slot may still hold a packet from an earlier build, so the fields are set one after the
    // other rather than assumed to be zero.
    packet.flags = 0;
    packet.flags_valid = 0;
    packet.culled = 0;
    // A special carries its shape in `special`, so its two vertex lists are emptied instead of
    // filled.
    clear_list(&packet.source);
    clear_list(&packet.clipped);
    packet.element = index;
    packet.kind = TAXI_RENDER_WORLD_SPECIAL;
    packet.material = taxi_u32(projection.material);
    packet.bucket = projection.bucket;
    packet.special = projection;
    // taxi_world_render_special has already checked this material index against material_count, so
    // it is used directly.
    if (taxi_world_material_texture(&world->materials[projection.material], frame->material_clock,
                                    frame->texture_count, &packet.texture) != 0) {
        frame_error("submit", 22);
        return -1;
    }
    // The material flag table doubles as the switch for packet flags. Without it flags_valid stays
    // 0, and taxi_world_indexed_callback then answers 0 for the packet.
    if (frame->material_flags) {
        uint16_t flags = TAXI_RASTER_SPECIAL;
        // `clip` holds side bits alone here, because a special beyond the near or far depth was
        // rejected earlier.
        if (projection.clip)
            flags |= TAXI_RASTER_SIDE;
        // With far_depth 4,096 and far_margin 256, specials at depth 3,840 and deeper get this
        // flag.
        if (projection.depth >= taxi_wrap_sub(frame->projection.far_depth, frame->far_margin))
            flags |= TAXI_RASTER_BEYOND_MARGIN;
        packet.flags = flags;
        packet.flags_valid = 1;
    }
    return store(frame, packet);
}

// Builds the packet of a polygon. Unlike one rejected by render_polygon(), a polygon found
// invisible after that point is still stored, marked `culled`, and uses up a slot of the array.
int submit_polygon(taxi_world_frame *frame, const view_setup &setup, uint16_t element)
{
    const taxi_world_asset *world = frame->world;
    taxi_world_view_polygon view{};
    int r = render_polygon(frame, setup, element, &view);
    if (r <= 0)
        return r;
    // Both lookups rely on render_polygon(), which returned 1 only after checking the polygon and
    // material indices.
    const taxi_world_polygon &poly = world->polygons[element];
    const taxi_world_material &m = world->materials[poly.material];
    // The steps below write both vertex lists whole; the rest starts as
    // zeros.
    taxi_world_packet spare;
    taxi_world_packet &packet = packet_slot(frame, &spare);
    packet.flags = 0;
    packet.flags_valid = 0;
    packet.culled = 0;
    packet.special = {};
    const bool scrolls = m.scroll[0] | m.scroll[1] | m.scroll[2] | m.scroll[3];
    // Scroll offsets wrap at the texture's size, so this path needs the indexed asset. The order
    // matters: the list step chooses the texture for the clock, the lookup gives that texture's
    // size, and the last step replaces u and v with scrolled ones.
    if (scrolls && m.texture != TAXI_WORLD_UNTEXTURED) {
        taxi_indexed_texture texture{};
        if (!frame->indexed ||
            taxi_world_material_polygon_scrolling(world, element, &view, frame->material_clock, frame->texture_count,
                                                  &packet.source, &packet.texture) != 0 ||
            taxi_indexed_asset_texture(frame->indexed, taxi_u32(packet.texture), &texture) != 0 ||
            taxi_world_material_uv(&packet.source, &poly, &m, frame->material_clock, texture.log2_width,
                                   texture.log2_height) != 0) {
            frame_error("submit", 40);
            return -1;
        }
    } else if (taxi_world_material_polygon(world, element, &view, frame->material_clock, frame->texture_count,
                                           &packet.source, &packet.texture) != 0) {
        frame_error("submit", 41);
        return -1;
    }
    packet.element = element;
    packet.kind = TAXI_RENDER_WORLD_POLYGON;
    packet.material = poly.material;
    packet.bucket = view.bucket;

    taxi_world_screen_bounds bounds{};
    bool projected = false;
    // With neither depth bit set, the polygon lies strictly between the two planes and needs no
    // cut. Its source list is projected first and then copied, so both lists carry screen
    // positions.
    if (!(view.clip_or & (TAXI_CLIP_NEAR | TAXI_CLIP_FAR))) {
        if (packet.source.count < 3 || !project_list(&packet.source, frame->projection, &bounds))
            return -1;
        copy_source(&packet.clipped, packet.source);
        projected = true; // projecting the copy again would give the same list
    } else {
        // Here the source keeps its vertices uncut and unprojected; the cut and the projection
        // work on the copy.
        copy_source(&packet.clipped, packet.source);
        // One plane is cut per polygon, and the near one wins. A polygon that crosses both keeps
        // the part beyond the far depth.
        const bool near = view.clip_or & TAXI_CLIP_NEAR;
        r = taxi_world_clip_depth(&packet.clipped,
                                  near ? frame->projection.near_depth : frame->projection.far_depth, near ? 0 : 1);
        if (r < 0)
            return r;
        // Fewer than three vertices survived the cut. The packet stays, with the uncut shape as
        // its clipped list.
        if (r == 0) {
            packet.culled = 1;
            copy_source(&packet.clipped, packet.source);
        }
    }
    if (!packet.culled) {
        // The cut can change the vertex count: a quad that loses one corner comes back with five
        // vertices. The count is checked against the list's capacity because project_list() does
        // not do it.
        if (!projected && (packet.clipped.count < 3 || packet.clipped.count > TAXI_WORLD_LIST_VERTICES ||
                           !project_list(&packet.clipped, frame->projection, &bounds)))
            return -1;
        // The depth cut says nothing about the screen's sides, so the projected bounds decide
        // whether any of the polygon can show.
        if (!meets(bounds, frame->left, frame->top, frame->right, frame->bottom))
            packet.culled = 1;
    }
    if (frame->material_flags) {
        // The flag table has a length of its own, apart from material_count, so the index is
        // checked once more before it is used.
        if (poly.material >= frame->material_flag_count) {
            frame_error("submit", 69);
            return -1;
        }
        // The extents come from the clipped list as it now stands. A polygon culled by the depth
        // cut was never projected: its screen positions are 0, and so are both extents.
        int32_t extent_x = 0, extent_y = 0;
        const taxi_world_vertex_list &c = packet.clipped;
        if (c.count >= 2) {
            int32_t lo_x = c.vertices[0].screen_x, hi_x = lo_x, lo_y = c.vertices[0].screen_y, hi_y = lo_y;
            for (uint32_t k = 1; k < c.count && k < TAXI_WORLD_LIST_VERTICES; ++k) {
                const taxi_world_packet_vertex &v = c.vertices[k];
                lo_x = v.screen_x < lo_x ? v.screen_x : lo_x;
                hi_x = v.screen_x > hi_x ? v.screen_x : hi_x;
                lo_y = v.screen_y < lo_y ? v.screen_y : lo_y;
                hi_y = v.screen_y > hi_y ? v.screen_y : hi_y;
            }
            extent_x = taxi_wrap_sub(hi_x, lo_x);
            extent_y = taxi_wrap_sub(hi_y, lo_y);
        }
        // The flags use view.count, the count before clipping, so a triangle cut into four
        // vertices is still classed as a triangle.
        packet.flags = taxi_world_packet_flags(view.count, view.clip_or, extent_x, extent_y, poly.normal[0],
                                               poly.normal[1], poly.normal[2], frame->material_flags[poly.material],
                                               view.largest_depth, frame->projection.far_depth, frame->far_margin);
        packet.flags_valid = 1;
    }
    return store(frame, packet);
}

// Splits on the same bit that visit_cells() tests, so a value reaching submit_polygon() is a plain
// polygon index.
int submit(build_context *build, uint16_t element)
{
    return element & TAXI_WORLD_ENTRY_SPECIAL ? submit_special(build->frame, element)
                                              : submit_polygon(build->frame, build->setup, element);
}

// The visitors pass `user` through untouched, so it must be the build_context that
// taxi_world_frame_build handed them.
int submit_element(void *user, uint16_t element) { return submit(static_cast<build_context *>(user), element); }

// Walks the cells of an inclusive rectangle, row by row, and passes on their entries. Repeats are
// filtered in one of two ways: `seen` bytes cleared on each call, or stamp arrays that persist
// between calls and count as met when they equal `stamp`. Returns 0, or -1 as soon as an index is
// out of range or a callback answers with a negative value.
int visit_cells(const taxi_world_asset *world, int32_t first_column, int32_t first_row, int32_t last_column,
                int32_t last_row, uint8_t *seen, uint64_t seen_size, int32_t *polygon_stamps,
                uint64_t polygon_stamp_count, int32_t *special_stamps, uint64_t special_stamp_count, int32_t stamp,
                bool stamped, taxi_world_cell_fn cell, taxi_world_element_fn element, void *user)
{
    if (!world || !world->cells || world->columns == 0 || world->rows == 0 || !element)
        return -1;
    // Checking the table's size once here lets the loop index it with any polygon number below
    // polygon_count.
    if (stamped ? (!polygon_stamps || polygon_stamp_count < world->polygon_count)
                : (!seen || seen_size < world->polygon_count))
        return -1;
    // Special stamps are optional. Without them a special is passed on for each reference to it.
    if (stamped && special_stamps && special_stamp_count < world->special_count)
        return -1;
    // This clear costs one byte per polygon of the world on each call; the stamped form avoids it
    // by comparing values instead.
    if (!stamped)
        std::memset(seen, 0, world->polygon_count);
    const int32_t columns = static_cast<int32_t>(world->columns), rows = static_cast<int32_t>(world->rows);
    last_column = last_column > columns - 1 ? columns - 1 : last_column;
    first_column = first_column < 0 ? 0 : first_column;
    last_row = last_row > rows - 1 ? rows - 1 : last_row;
    first_row = first_row < 0 ? 0 : first_row;
    // A rectangle that lies wholly off the grid is not an error, just nothing to visit.
    if (first_column > last_column || first_row > last_row)
        return 0;
    for (int32_t row = first_row; row <= last_row; ++row) {
        for (int32_t column = first_column; column <= last_column; ++column) {
            const uint8_t *c = world->cells[static_cast<size_t>(row) * world->columns + static_cast<size_t>(column)];
            // A null cell is an empty one.
            if (!c)
                continue;
            // The cell callback can veto: negative stops the walk, 0 skips the cell, positive lets
            // it through. With no callback, no cell is vetoed.
            if (cell) {
                int r = cell(user, static_cast<uint32_t>(column), static_cast<uint32_t>(row));
                if (r < 0)
                    return -1;
                if (r == 0)
                    continue;
            }
            uint32_t count = 0;
            const uint16_t *entries = taxi_world_cell_entries(c, &count);
            for (uint32_t i = 0; i < count; ++i) {
                const uint16_t e = entries[i];
                // In the `seen` form specials are not filtered here. During a build
                // submit_special() does it with special_seen.
                if (e & TAXI_WORLD_ENTRY_SPECIAL) {
                    if (stamped && special_stamps) {
                        int r = taxi_world_special_stamp(special_stamps, special_stamp_count, stamp, e);
                        if (r < 0)
                            return -1;
                        // 0 covers both a special stamped earlier and an entry carrying the skip
                        // bit.
                        if (r == 0)
                            continue;
                    }
                } else {
                    // Must come before the mark, since `seen` is indexed with it. A polygon number
                    // past the end fails the whole walk instead of being skipped.
                    if (e >= world->polygon_count)
                        return -1;
                    if (stamped) {
                        int r = taxi_world_polygon_stamp(polygon_stamps, polygon_stamp_count, stamp, e);
                        if (r < 0)
                            return -1;
                        if (r == 0)
                            continue;
                    } else {
                        if (seen[e])
                            continue;
                        // A polygon that spans several cells is listed in each of them; the mark
                        // lets just the first one through.
                        seen[e] = 1;
                    }
                }
                // Only negative answers stop the walk; 0 and positive ones both continue it.
                if (element(user, e) < 0)
                    return -1;
            }
        }
    }
    return 0;
}

} // namespace

// Gives half the view's width and height per unit of depth, with 8 fraction bits. The shift by 7
// is a factor of 256 for the fraction, halved. For a 240 by 160 rectangle that is 30,720 / 192 =
// 160 and 20,480 / 192 = 106, the remainder dropped.
int taxi_world_render_frustum(int32_t left, int32_t top, int32_t right, int32_t bottom, taxi_world_slopes *out)
{
    if (!out)
        return -1;
    out->horizontal = taxi_wrap_shl(taxi_wrap_sub(right, left), 7) / TAXI_RENDER_FOCAL;
    out->vertical = taxi_wrap_shl(taxi_wrap_sub(bottom, top), 7) / TAXI_RENDER_FOCAL;
    return 0;
}

// Sets one bit for each plane the point lies on or beyond; 0 means strictly inside. `slopes` must
// not be null.
int32_t taxi_world_clip_code(int32_t x, int32_t y, int32_t depth, const taxi_world_slopes *slopes,
                             int32_t near_depth, int32_t far_depth)
{
    // h is half the view's width at this depth: slope 160 at depth 512 gives 320, so x 319 is
    // inside and x 320 gets the right bit. Behind the eye h turns negative, and a point can get
    // the left and right bits together: depth -256 gives h = -160, and x 0 passes both tests.
    const int32_t h = taxi_wrap_mul(depth, slopes->horizontal) >> 8;
    const int32_t v = taxi_wrap_mul(depth, slopes->vertical) >> 8;
    int32_t code = 0;
    if (x <= taxi_wrap_neg(h))
        code |= TAXI_CLIP_LEFT;
    if (x >= h)
        code |= TAXI_CLIP_RIGHT;
    if (y <= taxi_wrap_neg(v))
        code |= TAXI_CLIP_BOTTOM;
    if (y >= v)
        code |= TAXI_CLIP_TOP;
    // A point exactly on a depth plane counts as outside, which agrees with the strict comparisons
    // in taxi_world_clip_depth.
    if (depth <= near_depth)
        code |= TAXI_CLIP_NEAR;
    if (depth >= far_depth)
        code |= TAXI_CLIP_FAR;
    return code;
}

// Takes a single world point to view space along with its clip code. Rotation and slopes are
// worked out on each call, which is why the polygon path uses render_polygon() with a shared setup
// instead.
int taxi_world_render_vertex(const taxi_world_frame *frame, int32_t wx, int32_t wy, int32_t wz, int32_t out[3],
                             int32_t *clip)
{
    if (!frame || !frame->trig || !out || !clip)
        return -1;
    const view_rotation r = rotation_of(frame);
    to_view(r, taxi_wrap_sub(wx, frame->camera_x), taxi_wrap_sub(wy, frame->camera_y),
            taxi_wrap_sub(wz, frame->camera_z), out);
    const taxi_world_slopes s = slopes_of(frame);
    *clip = taxi_world_clip_code(out[0], out[1], out[2], &s, frame->projection.near_depth,
                                 frame->projection.far_depth);
    return 0;
}

namespace {

// Two-sided, or the eye on the side the normal points to (from the first
// vertex `v`).
bool faces(const taxi_world_polygon &p, const taxi_world_vertex &v, int32_t x, int32_t y, int32_t z)
{
    if (p.flags & TAXI_WORLD_POLYGON_TWO_SIDED)
        return true;
    // The sign of normal · (eye - vertex) tells the side. With normal (0, 127, 0) and the vertex
    // at y 10, an eye at y 50 gives 5,080 and sees the polygon, while an eye at y 0 gives -1,270
    // and does not.
    int32_t dot = taxi_wrap_mul(p.normal[0], taxi_wrap_sub(x, v.x));
    dot = taxi_wrap_add(dot, taxi_wrap_mul(p.normal[1], taxi_wrap_sub(y, v.y)));
    dot = taxi_wrap_add(dot, taxi_wrap_mul(p.normal[2], taxi_wrap_sub(z, v.z)));
    // An eye exactly in the polygon's plane gives 0 and counts as seeing it.
    return dot >= 0;
}

} // namespace

// Returns 1 for facing, 0 for turned away and -1 for a bad argument or index, so the result must
// not be used as a plain truth value.
int taxi_world_polygon_facing(const taxi_world_asset *world, uint32_t polygon, int32_t x, int32_t y, int32_t z)
{
    if (!world || !world->polygons || !world->vertices || polygon >= world->polygon_count)
        return -1;
    const taxi_world_polygon &p = world->polygons[polygon];
    // Settled before the vertex index is looked at, since a two-sided polygon needs no vertex for
    // the answer.
    if (p.flags & TAXI_WORLD_POLYGON_TWO_SIDED)
        return 1;
    if (p.vertex[0] >= world->vertex_count)
        return -1;
    return faces(p, world->vertices[p.vertex[0]], x, y, z) ? 1 : 0;
}

// The mean depth of three or four vertices. A count other than those, or a null array, gives 0,
// which a caller cannot tell from a real mean of 0.
int32_t taxi_world_polygon_depth(const int32_t *depths, uint32_t count)
{
    if (!depths || (count != 3 && count != 4))
        return 0;
    int32_t sum = 0;
    for (uint32_t k = 0; k < count; ++k)
        sum = taxi_wrap_add(sum, depths[k]);
    // The two cases round differently below zero: a sum of -5 gives -1 for a triangle, cut toward
    // zero, but -2 for a quad, where the shift rounds down.
    return count == 3 ? sum / 3 : sum >> 2;
}

// Combines the vertices' clip codes. Returns 0, with the polygon unchanged, when it lies wholly
// beyond one plane; otherwise fills in clip_or and the largest and mean depth and returns 1. The
// bucket is left to the caller.
int taxi_world_render_aggregate(taxi_world_view_polygon *polygon, const int32_t *clips)
{
    if (!polygon || !clips || (polygon->count != 3 && polygon->count != 4))
        return -1;
    // `largest` starts at 0, so it never goes below 0 even when the depths are all negative.
    int32_t all = 0x3F, any = 0, largest = 0;
    for (uint32_t k = 0; k < polygon->count; ++k) {
        all &= clips[k];
        any |= clips[k];
        largest = polygon->depth[k] > largest ? polygon->depth[k] : largest;
    }
    // A bit left in `all` means that all vertices are beyond the same plane. One vertex off the
    // left and the rest off the right share no bit, so that polygon is kept: it may cross the
    // view.
    if (all)
        return 0;
    polygon->clip_or = any;
    polygon->largest_depth = largest;
    polygon->mean_depth = taxi_world_polygon_depth(polygon->depth, polygon->count);
    return 1;
}

// The form for a single polygon: it checks the pointers that render_polygon() takes for granted
// and computes the setup for this one call.
int taxi_world_render_polygon(const taxi_world_frame *frame, uint32_t polygon, taxi_world_view_polygon *out)
{
    if (!frame || !out || !frame->trig)
        return -1;
    return render_polygon(frame, setup_of(frame), polygon, out);
}

namespace {

// Takes a polygon to view space and decides whether it can be seen: 1 with `out` filled, 0 for
// hidden, turned away or outside one plane, -1 for bad data. `out` is written on 1 alone.
int render_polygon(const taxi_world_frame *frame, const view_setup &setup, uint32_t polygon,
                   taxi_world_view_polygon *out)
{
    const taxi_world_asset *world = frame->world;
    if (!world || !world->polygons || !world->materials || !world->vertices || polygon >= world->polygon_count)
        return -1;
    const taxi_world_polygon &p = world->polygons[polygon];
    if (p.material >= world->material_count)
        return -1;
    if (world->materials[p.material].flags & (TAXI_WORLD_MATERIAL_SOLID | TAXI_WORLD_MATERIAL_HIDDEN))
        return 0;
    taxi_world_view_polygon view{};
    // The top bit of the fourth vertex index marks a triangle, so that word is not an index then
    // and the loops must stop at three.
    view.count = (p.vertex[3] & 0x8000) ? 3 : 4;
    // Done for all corners before faces() reads the first of them.
    for (uint32_t k = 0; k < view.count; ++k)
        if (p.vertex[k] >= world->vertex_count)
            return -1;
    // The facing test works on world coordinates, so polygons turned away are dropped before the
    // cost of transforming their vertices.
    if (!faces(p, world->vertices[p.vertex[0]], frame->camera_x, frame->camera_y, frame->camera_z))
        return 0;
    const view_rotation &rot = setup.rotation;
    const taxi_world_slopes &s = setup.slopes;
    int32_t clips[4] = {};
    for (uint32_t k = 0; k < view.count; ++k) {
        const taxi_world_vertex &v = world->vertices[p.vertex[k]];
        int32_t out3[3];
        to_view(rot, taxi_wrap_sub(v.x, frame->camera_x), taxi_wrap_sub(v.y, frame->camera_y),
                taxi_wrap_sub(v.z, frame->camera_z), out3);
        view.x[k] = out3[0];
        view.y[k] = out3[1];
        view.depth[k] = out3[2];
        clips[k] = taxi_world_clip_code(out3[0], out3[1], out3[2], &s, frame->projection.near_depth,
                                        frame->projection.far_depth);
    }
    int r = taxi_world_render_aggregate(&view, clips);
    if (r <= 0)
        return r;
    // The bucket comes from the mean depth, while the far-margin flag set later uses the largest
    // one.
    if (taxi_traffic_depth_bucket(view.mean_depth, 0, frame->projection.far_depth, frame->trig, &view.bucket) != 0)
        return -1;
    *out = view;
    return 1;
}

} // namespace

// Places a special in view space and on the screen. Its point is rotated, but its two corner
// offsets are added after the rotation, so the rectangle stays square to the screen whatever the
// camera's angles. Returns 1 with `out` filled, 0 when not visible and -1 on failure.
int taxi_world_render_special(const taxi_world_frame *frame, uint32_t special, taxi_world_special_projection *out)
{
    if (!frame || !out || !frame->trig)
        return -1;
    const taxi_world_asset *world = frame->world;
    if (!world || !world->specials || !world->materials || special >= world->special_count)
        return -1;
    const taxi_world_special &sp = world->specials[special];
    if (sp.material >= world->material_count)
        return -1;
    const view_rotation r = rotation_of(frame);
    int32_t view[3];
    to_view(r, taxi_wrap_sub(sp.x, frame->camera_x), taxi_wrap_sub(sp.y, frame->camera_y),
            taxi_wrap_sub(sp.z, frame->camera_z), view);
    const int32_t depth = view[2];
    // A special is not cut at a depth plane: it has a single depth, so it is either strictly
    // between the planes or left out.
    if (!(depth > frame->projection.near_depth && depth < frame->projection.far_depth))
        return 0;
    taxi_world_special_projection p{};
    p.material = sp.material;
    p.depth = depth;
    p.first_x = taxi_wrap_add(view[0], sp.first_x);
    p.first_y = taxi_wrap_add(view[1], sp.first_y);
    p.first_depth = depth;
    p.second_x = taxi_wrap_add(view[0], sp.second_x);
    p.second_y = taxi_wrap_add(view[1], sp.second_y);
    p.second_depth = depth;
    const taxi_world_slopes s = slopes_of(frame);
    // The depth was settled above, so the limits are opened as wide as they go and the result is
    // masked down to the four side bits.
    const int32_t a = taxi_world_clip_code(p.first_x, p.first_y, depth, &s, INT32_MIN, INT32_MAX) & TAXI_CLIP_SIDES;
    const int32_t b =
        taxi_world_clip_code(p.second_x, p.second_y, depth, &s, INT32_MIN, INT32_MAX) & TAXI_CLIP_SIDES;
    // Dropped when both corners lie beyond the same side. With one corner off the left and the
    // other off the right nothing is shared, and the special, which then spans the view, is kept.
    if (a & b)
        return 0;
    p.clip = a | b;
    // The near depth is lowered in a copy, so the change holds for this projection and the frame's
    // own value stays as it was for the other elements.
    taxi_projection projection = frame->projection;
    projection.near_depth = taxi_wrap_sub(projection.near_depth, TAXI_PROJECTION_NEAR_MARGIN);
    const taxi_projection_quad quad = {p.first_x, p.first_y, depth, p.second_x, p.second_y, depth};
    taxi_screen_rect rect{};
    // The special has passed the depth and side tests by now, so an answer other than 1 is treated
    // as a failure and not as invisible.
    if (taxi_traffic_project(&quad, &projection, &rect) != 1)
        return -1;
    p.screen_x0 = rect.left;
    p.screen_y0 = rect.top;
    p.screen_x1 = rect.right;
    p.screen_y1 = rect.bottom;
    if (taxi_traffic_depth_bucket(depth, 0, frame->projection.far_depth, frame->trig, &p.bucket) != 0)
        return -1;
    *out = p;
    return 1;
}

// Undoes the projection: finds the view-space points that the rectangle's corners cover at the
// near and far depths. The focal length must be positive, which also rules out the divisors 0 and
// -1.
int taxi_world_render_bounds(const taxi_projection *projection, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, taxi_render_corner out[8])
{
    if (!projection || !out || projection->focal <= 0)
        return -1;
    const int32_t xs[4] = {left, right, right, left};
    const int32_t ys[4] = {top, top, bottom, bottom};
    // i & 3 runs through the corners twice, near plane first and far plane second, in the corner
    // order of taxi_render_frame. With focal 192 and centre_x 120, left 0 at depth 1,920 gives
    // -120 * 1,920 / 192 = -1,200.
    for (int i = 0; i < 8; ++i) {
        const int32_t d = i < 4 ? projection->near_depth : projection->far_depth;
        int32_t x = 0, y = 0;
        if (divide_checked(taxi_wrap_mul(taxi_wrap_sub(xs[i & 3], projection->centre_x), d), projection->focal,
                           &x) != 0 ||
            divide_checked(taxi_wrap_mul(taxi_wrap_sub(ys[i & 3], projection->centre_y), d), projection->focal,
                           &y) != 0)
            return -1;
        out[i] = {x, y, d, 0};
    }
    return 0;
}

// Finds the grid cells under the frustum: its corners are turned back to world space, and the
// rectangle around their x and z is divided into cells. `out` can be an empty range.
int taxi_world_render_bounds_corners(const taxi_world_asset *world, const taxi_render_corner corners[8],
                                     int32_t camera_x, int32_t camera_z, int32_t yaw, int32_t pitch,
                                     const int32_t *trig, taxi_world_cell_rect *out)
{
    if (!world || !corners || !trig || !out || world->columns == 0 || world->rows == 0 || world->cell_width <= 0 ||
        world->cell_depth <= 0)
        return -1;
    // These are the angles themselves, not their negatives as in rotation_of(), because this
    // rotation leads from the view back to the world.
    const int32_t c = cosine_of(trig, yaw), s = sine_of(trig, yaw);
    const int32_t cp = cosine_of(trig, pitch), sp = sine_of(trig, pitch);
    int32_t min_x = INT32_MAX, max_x = INT32_MIN, min_z = INT32_MAX, max_z = INT32_MIN;
    for (int i = 0; i < 8; ++i) {
        const taxi_render_corner &p = corners[i];
        // to_view() applies yaw and then pitch, so the pitch is undone first. The height is not
        // computed, as the grid runs along x and z alone.
        const int32_t z = taxi_wrap_sub(taxi_wrap_mul(p.z, cp), taxi_wrap_mul(p.y, sp)) >> 8;
        const int32_t wx =
            taxi_wrap_add(taxi_wrap_sub(taxi_wrap_mul(p.x, c), taxi_wrap_mul(z, s)) >> 8, camera_x);
        const int32_t wz =
            taxi_wrap_add(taxi_wrap_add(taxi_wrap_mul(z, c), taxi_wrap_mul(p.x, s)) >> 8, camera_z);
        min_x = wx < min_x ? wx : min_x;
        max_x = wx > max_x ? wx : max_x;
        min_z = wz < min_z ? wz : min_z;
        max_z = wz > max_z ? wz : max_z;
    }
    taxi_world_cell_rect r{};
    // The division cuts toward zero: with cells 256 wide, an offset of 700 gives column 2, while
    // -100 gives column 0 and -300 gives -1.
    r.first_column = taxi_wrap_sub(min_x, world->origin_x) / world->cell_width;
    r.first_row = taxi_wrap_sub(min_z, world->origin_z) / world->cell_depth;
    r.last_column = taxi_wrap_sub(max_x, world->origin_x) / world->cell_width;
    r.last_row = taxi_wrap_sub(max_z, world->origin_z) / world->cell_depth;
    // The first cell is clamped from below and the last from above, not both ways. A view wholly
    // off the grid thus keeps first beyond last, which the visitors take as nothing to visit.
    r.first_column = r.first_column < 0 ? 0 : r.first_column;
    r.first_row = r.first_row < 0 ? 0 : r.first_row;
    const int32_t columns = static_cast<int32_t>(world->columns), rows = static_cast<int32_t>(world->rows);
    r.last_column = r.last_column > columns - 1 ? columns - 1 : r.last_column;
    r.last_row = r.last_row > rows - 1 ? rows - 1 : r.last_row;
    *out = r;
    return 0;
}

// Cuts a triangle or quad at one depth plane. Mode 0 keeps what is deeper than the plane, for the
// near depth, and mode 1 what is nearer, for the far depth. Returns 1 with the cut list, 0 when
// fewer than three vertices remain or -1 on failure; the list changes on 1 alone.
int taxi_world_clip_depth(taxi_world_vertex_list *list, int32_t plane, int mode)
{
    if (!list || (list->count != 3 && list->count != 4) || (mode != 0 && mode != 1))
        return -1;
    auto inside = [&](const taxi_world_packet_vertex &v) { return mode == 0 ? v.depth > plane : v.depth < plane; };
    taxi_world_vertex_list out{};
    const uint32_t n = list->count;
    for (uint32_t i = 0; i < n; ++i) {
        // Each vertex is taken with the one before it. For vertex 0 of a quad that is (0 + 3) % 4
        // = 3, which closes the outline.
        const taxi_world_packet_vertex &prev = list->vertices[(i + n - 1) % n];
        const taxi_world_packet_vertex &cur = list->vertices[i];
        const bool prev_in = inside(prev), cur_in = inside(cur);
        if (prev_in != cur_in) {
            // The new point is measured from the inside end, whichever way the edge is walked. Two
            // polygons sharing an edge in opposite directions then round to the same point and
            // leave no gap.
            const taxi_world_packet_vertex &in = prev_in ? prev : cur;
            const taxi_world_packet_vertex &o = prev_in ? cur : prev;
            const int32_t t = taxi_wrap_sub(plane, in.depth);
            const int32_t dz = taxi_wrap_sub(o.depth, in.depth);
            if (dz == 0)
                return -1;
            taxi_world_packet_vertex x{};
            int32_t q = 0;
            // Positions multiply before dividing. From x 0 at depth 50 to x 100 at depth 10 with
            // the plane at 20, t is -30 and dz is -40, so x is -3,000 / -40 = 75.
            if (divide_checked(taxi_wrap_mul(taxi_wrap_sub(o.view_x, in.view_x), t), dz, &q) != 0)
                return -1;
            x.view_x = taxi_wrap_add(in.view_x, q);
            if (divide_checked(taxi_wrap_mul(taxi_wrap_sub(o.view_y, in.view_y), t), dz, &q) != 0)
                return -1;
            x.view_y = taxi_wrap_add(in.view_y, q);
            // u, v and shade divide first and multiply after, which keeps their large values from
            // overflowing at the price of some precision. On the same edge a u difference of
            // 16,384 gives -409 * -30 = 12,270, where the exact value is 12,288.
            if (divide_checked(taxi_wrap_sub(o.u, in.u), dz, &q) != 0)
                return -1;
            x.u = taxi_wrap_add(in.u, taxi_wrap_mul(q, t));
            if (divide_checked(taxi_wrap_sub(o.v, in.v), dz, &q) != 0)
                return -1;
            x.v = taxi_wrap_add(in.v, taxi_wrap_mul(q, t));
            if (divide_checked(taxi_wrap_sub(o.shade, in.shade), dz, &q) != 0)
                return -1;
            x.shade = taxi_wrap_add(in.shade, taxi_wrap_mul(q, t));
            // Set to the plane itself rather than interpolated, so no rounding can put the new
            // vertex on the wrong side. project_list() later divides by this depth, so a plane at
            // 0 makes the projection fail.
            x.depth = plane;
            out.vertices[out.count++] = x;
        }
        // The crossing point goes in before the current vertex, which keeps the vertices in order
        // around the outline.
        if (cur_in) {
            taxi_world_packet_vertex v = cur;
            // Screen positions are cleared even when nothing was cut, so the list has to be
            // projected after this call.
            v.screen_x = 0;
            v.screen_y = 0;
            out.vertices[out.count++] = v;
        }
    }
    if (out.count < 3)
        return 0;
    *list = out;
    return 1;
}

// Checks the count that project_list() relies on. `out` may be null when the bounds are not
// needed.
int taxi_world_project_vertices(taxi_world_vertex_list *list, const taxi_projection *projection,
                                taxi_world_screen_bounds *out)
{
    if (!list || !projection || list->count < 3 || list->count > TAXI_WORLD_LIST_VERTICES)
        return -1;
    return project_list(list, *projection, out) ? 0 : -1;
}

// Projects a list and tests it against a screen rectangle. Returns 1 with the projected list, 0
// when it lies outside and -1 on failure. It works on a copy, so the caller's list stays
// unprojected unless the answer is 1.
int taxi_world_clip_project(taxi_world_vertex_list *list, const taxi_projection *projection,
                            const taxi_world_screen_bounds *bounds)
{
    if (!list || !bounds)
        return -1;
    taxi_world_vertex_list l = *list;
    taxi_world_screen_bounds b{};
    if (taxi_world_project_vertices(&l, projection, &b) != 0)
        return -1;
    // max_x and max_y are passed as the right and bottom edges, so in `bounds` they are exclusive.
    if (!meets(b, bounds->min_x, bounds->min_y, bounds->max_x, bounds->max_y))
        return 0;
    *list = l;
    return 1;
}

// Picks the texture of a material at a clock, stepping through consecutive textures when the
// material has two or more frames.
int taxi_world_material_texture(const taxi_world_material *material, int32_t clock, uint32_t texture_count,
                                int32_t *out)
{
    if (!material || !out)
        return -1;
    if (material->texture == TAXI_WORLD_UNTEXTURED) {
        *out = TAXI_WORLD_UNTEXTURED;
        return 0;
    }
    int32_t t = material->texture;
    // The clock times the rate, less 12 fraction bits, counts the frames passed. Texture 10 with 4
    // frames and rate 64 at clock 320 gives 20,480 >> 12 = 5 frames, remainder 1, so texture 11.
    if (material->frame_count >= 2)
        t = taxi_wrap_add(t, taxi_rem_trunc(taxi_wrap_mul(clock, material->frame_rate) >> 12, material->frame_count));
    // The product wraps and can go negative, so the result is checked at both ends and not just
    // against the count.
    if (t < 0 || static_cast<uint32_t>(t) >= texture_count)
        return -1;
    *out = t;
    return 0;
}

// For materials that stay still. A textured material with scroll bytes gives -1 and belongs in the
// scrolling form.
int taxi_world_material_polygon(const taxi_world_asset *world, uint32_t polygon, const taxi_world_view_polygon *view,
                                int32_t clock, uint32_t texture_count, taxi_world_vertex_list *out, int32_t *texture)
{
    return material_polygon(world, polygon, view, clock, texture_count, false, out, texture);
}

// Accepts scrolling materials but adds no offset: u and v come out as for a still texture, and the
// caller applies the scroll with one of the two steps below.
int taxi_world_material_polygon_scrolling(const taxi_world_asset *world, uint32_t polygon,
                                          const taxi_world_view_polygon *view, int32_t clock,
                                          uint32_t texture_count, taxi_world_vertex_list *out, int32_t *texture)
{
    return material_polygon(world, polygon, view, clock, texture_count, true, out, texture);
}

namespace {

// The scroll offsets of a material at a clock: u and v texels with 14
// fraction bits, wrapping at the texture's width and height.
void scroll_offsets(const taxi_world_material *material, int32_t clock, uint32_t log2_width, uint32_t log2_height,
                    int32_t *du, int32_t *dv)
{
    // The four bytes form one word, low byte first. Its low half is the speed along u and its high
    // half the speed along v, in 1/256 texel per clock step.
    const uint32_t r = taxi_u32(material->scroll[0]) | (taxi_u32(material->scroll[1]) << 8) |
                       (taxi_u32(material->scroll[2]) << 16) | (taxi_u32(material->scroll[3]) << 24);
    // Swapping the halves puts the v speed in the low bits. The mask keeps 15 bits at most, so the
    // other half does not disturb the result.
    const uint32_t rotated = (r >> 16) | (r << 16);
    *du = taxi_i32(((r * taxi_u32(clock)) & ((256u << log2_width) - 1)) << 6);
    *dv = taxi_i32(((rotated * taxi_u32(clock)) & ((256u << log2_height) - 1)) << 6);
}

} // namespace

// Sets u and v afresh from the polygon's texture bytes plus the scroll at this clock. Since
// nothing is added to the old values, repeating the call with the same clock changes nothing.
int taxi_world_material_uv(taxi_world_vertex_list *source, const taxi_world_polygon *polygon,
                           const taxi_world_material *material, int32_t clock, uint32_t log2_width,
                           uint32_t log2_height)
{
    // The limit of 7 stands for textures of up to 128 texels a side. In scroll_offsets() it keeps
    // the masked value at 15 bits, so the shift by 6 stays within a positive 32-bit number.
    if (!source || !polygon || !material || (source->count != 3 && source->count != 4) || log2_width > 7 ||
        log2_height > 7)
        return -1;
    int32_t du = 0, dv = 0;
    // A u speed of 128 at clock 5 is 640, or 2.5 texels, stored as 640 << 6 = 40,960. At clock 130
    // a texture 64 wide wraps: 16,640 & 16,383 = 256, one texel.
    scroll_offsets(material, clock, log2_width, log2_height, &du, &dv);
    for (int k = 0; k < 4; ++k) {
        source->vertices[k].u = taxi_wrap_add(polygon->texture[2 * k] * 0x4000, du);
        source->vertices[k].v = taxi_wrap_add(polygon->texture[2 * k + 1] * 0x4000, dv);
    }
    return 0;
}

// Adds the scroll to the u and v already in the list, so it must run once per freshly built list:
// a second call would move the texture twice.
int taxi_world_material_scroll(taxi_world_vertex_list *source, const taxi_world_material *material, int32_t clock,
                               uint32_t log2_width, uint32_t log2_height)
{
    if (!source || !material || source->count > TAXI_WORLD_LIST_VERTICES || log2_width > 7 || log2_height > 7)
        return -1;
    int32_t du = 0, dv = 0;
    scroll_offsets(material, clock, log2_width, log2_height, &du, &dv);
    for (uint32_t k = 0; k < source->count; ++k) {
        source->vertices[k].u = taxi_wrap_add(source->vertices[k].u, du);
        source->vertices[k].v = taxi_wrap_add(source->vertices[k].v, dv);
    }
    return 0;
}

// Visits each polygon once per call, using a byte array that the call clears itself. A special is
// reported for each cell entry that refers to it.
int taxi_world_render_visit(const taxi_world_asset *world, int32_t first_column, int32_t first_row,
                            int32_t last_column, int32_t last_row, uint8_t *polygon_seen, uint64_t seen_size,
                            taxi_world_cell_fn cell, taxi_world_element_fn element, void *user)
{
    return visit_cells(world, first_column, first_row, last_column, last_row, polygon_seen, seen_size, nullptr, 0,
                       nullptr, 0, 0, false, cell, element, user);
}

// Filters polygons, and specials when their array is given, by stamp. The arrays are not cleared
// here, so a new pass needs a stamp value that they do not already hold.
int taxi_world_render_visit_cached(const taxi_world_asset *world, int32_t first_column, int32_t first_row,
                                   int32_t last_column, int32_t last_row, int32_t *polygon_stamps,
                                   uint64_t polygon_stamp_count, int32_t *special_stamps,
                                   uint64_t special_stamp_count, int32_t stamp, taxi_world_cell_fn cell,
                                   taxi_world_element_fn element, void *user)
{
    return visit_cells(world, first_column, first_row, last_column, last_row, nullptr, 0, polygon_stamps,
                       polygon_stamp_count, special_stamps, special_stamp_count, stamp, true, cell, element, user);
}

// Filters polygons alone by stamp; repeated specials reach the callback and are its concern.
int taxi_world_render_visit_stamped(const taxi_world_asset *world, int32_t first_column, int32_t first_row,
                                    int32_t last_column, int32_t last_row, int32_t *polygon_stamps,
                                    uint64_t polygon_stamp_count, int32_t stamp, taxi_world_cell_fn cell,
                                    taxi_world_element_fn element, void *user)
{
    if (!polygon_stamps)
        return -1;
    return visit_cells(world, first_column, first_row, last_column, last_row, nullptr, 0, polygon_stamps,
                       polygon_stamp_count, nullptr, 0, stamp, true, cell, element, user);
}

// Returns 1 the first time a polygon is met under this stamp, 0 after that and -1 for an index
// outside the array or above 15 bits. An entry that already equals the stamp counts as met,
// whatever put it there.
int taxi_world_polygon_stamp(int32_t *stamps, uint64_t count, int32_t stamp, uint32_t polygon)
{
    if (!stamps || polygon >= count || polygon > 0x7FFF)
        return -1;
    if (stamps[polygon] == stamp)
        return 0;
    stamps[polygon] = stamp;
    return 1;
}

// Takes the raw cell entry and not an index. An entry with the skip bit gives 0, as if already
// met, and leaves the array alone.
int taxi_world_special_stamp(int32_t *stamps, uint64_t count, int32_t stamp, uint16_t element)
{
    if (!stamps)
        return -1;
    if (element & TAXI_WORLD_ENTRY_SKIP)
        return 0;
    const uint32_t index = element & TAXI_WORLD_ENTRY_SPECIAL_INDEX;
    if (index >= count)
        return -1;
    if (stamps[index] == stamp)
        return 0;
    stamps[index] = stamp;
    return 1;
}

// Fills the packet array and the queue for one view. Returns 0, or -1 at the first failure;
// packets stored before a failure during the walk stay counted and queued. The queue is not
// emptied here, so the caller has to start with a fresh one.
int taxi_world_frame_build(taxi_world_frame *frame)
{
    // The byte arrays are required even when stamps are used, and special_seen is in fact read in
    // both cases.
    if (!frame || !frame->world || !frame->queue || !frame->packets || !frame->polygon_seen ||
        frame->polygon_seen_size < frame->world->polygon_count || !frame->special_seen ||
        frame->special_seen_size < frame->world->special_count) {
        frame_error("taxi_world_frame_build", 96);
        return -1;
    }
    const taxi_world_asset *world = frame->world;
    const bool stamped = frame->polygon_stamps != nullptr;
    // Either both stamp arrays are given or neither, and each must cover its whole table.
    if (stamped != (frame->special_stamps != nullptr) ||
        (stamped && (frame->polygon_stamp_count < world->polygon_count ||
                     frame->special_stamp_count < world->special_count))) {
        frame_error("taxi_world_frame_build", 99);
        return -1;
    }
    taxi_render_corner derived[8];
    const taxi_render_corner *corners = frame->corners;
    // Corners supplied with the frame take precedence; otherwise they are derived from the
    // projection and the screen rectangle.
    if (!corners && taxi_world_render_bounds(&frame->projection, frame->left, frame->top, frame->right,
                                             frame->bottom, derived) == 0)
        corners = derived;
    taxi_world_cell_rect cells{};
    if (!corners || taxi_world_render_bounds_corners(world, corners, frame->camera_x, frame->camera_z, frame->yaw,
                                                     frame->pitch, frame->trig, &cells) != 0) {
        frame_error("taxi_world_frame_build", 106);
        return -1;
    }
    // Reset after the checks, so a request refused before this point leaves the previous packet
    // count standing.
    frame->packet_count = 0;
    std::memset(frame->special_seen, 0, world->special_count);
    // The corners step above read the trig tables: they are there.
    build_context build{frame, setup_of(frame)};
    // Both forms feed the same submit step and differ in how repeats are recognised. With stamps,
    // an element marked by an earlier walk under the same stamp is left out of this one.
    if (stamped)
        return taxi_world_render_visit_cached(world, cells.first_column, cells.first_row, cells.last_column,
                                              cells.last_row, frame->polygon_stamps, frame->polygon_stamp_count,
                                              frame->special_stamps, frame->special_stamp_count, frame->stamp,
                                              nullptr, submit_element, &build);
    return taxi_world_render_visit(world, cells.first_column, cells.first_row, cells.last_column, cells.last_row,
                                   frame->polygon_seen, frame->polygon_seen_size, nullptr, submit_element, &build);
}

// Classes a polygon for drawing: triangle or quad, how it meets the planes, which way it slopes,
// and whether it blinks or nears the far depth. A near crossing takes precedence over a far one,
// and a far one over the sides.
uint16_t taxi_world_packet_flags(uint32_t vertex_count, int32_t clip, int32_t extent_x, int32_t extent_y,
                                 int8_t normal_x, int8_t normal_y, int8_t normal_z, uint8_t blink,
                                 int32_t largest_depth, int32_t far_depth, int32_t far_margin)
{
    const uint16_t far = largest_depth >= taxi_wrap_sub(far_depth, far_margin) ? TAXI_RASTER_BEYOND_MARGIN : 0;
    const uint16_t blinking = blink ? TAXI_RASTER_BLINK : 0;
    const uint16_t cls = vertex_count == 3 ? TAXI_RASTER_TRIANGLE : TAXI_RASTER_QUAD;
    uint16_t flags = 0;
    if (clip & TAXI_CLIP_NEAR) {
        flags = cls | TAXI_RASTER_NEAR;
    } else if (clip & TAXI_CLIP_FAR) {
        // Polygons crossing the far plane get no slope bit, whatever their size.
        return cls | TAXI_RASTER_FAR | blinking | far;
    } else {
        flags = (clip & TAXI_CLIP_SIDES) ? cls | TAXI_RASTER_SIDE : cls;
        // Small polygons skip the slope class, but both extents must be small: 119 by 79 returns
        // here, while 120 by 10 goes on. A polygon crossing the near plane does not reach this
        // test and gets a slope at any size.
        if (extent_x < 120 && extent_y < 80)
            return flags | blinking | far;
    }
    // Magnitudes of the signed normal bytes: -128 counts as 128.
    const int ax = normal_x < 0 ? -normal_x : normal_x;
    const int ay = normal_y < 0 ? -normal_y : normal_y;
    const int az = normal_z < 0 ? -normal_z : normal_z;
    // The vertical part must be strictly the largest to count as flat. A tie such as (90, 90, 0)
    // is steep.
    const uint16_t slope = ay > ax && ay > az ? TAXI_RASTER_FLAT_SLOPE : TAXI_RASTER_STEEP_SLOPE;
    return flags | slope | blinking | far;
}

// Chooses a routine in two steps: the kind of surface gives three candidates, for shapes clipped
// at the sides, wholly inside and beyond the margin, and then the position flags pick one or
// override them.
uint32_t taxi_raster_callback_global(uint16_t flags, int textured, uint8_t material_flags)
{
    uint32_t outside, inside, far;
    if (flags & TAXI_RASTER_SPECIAL) {
        if (textured) {
            outside = TAXI_ROUTINE_BILLBOARD_CLIPPED, inside = TAXI_ROUTINE_BILLBOARD,
            far = TAXI_ROUTINE_BILLBOARD_FAR;
        } else {
            outside = TAXI_ROUTINE_UNTEXTURED_SPECIAL_CLIPPED, inside = TAXI_ROUTINE_UNTEXTURED_SPECIAL,
            far = TAXI_ROUTINE_UNTEXTURED_SPECIAL_FAR;
        }
    } else if (textured && !(flags & TAXI_RASTER_BLINK)) {
        far = TAXI_ROUTINE_TEXTURED_FAR;
        if (flags & TAXI_RASTER_FLAT_SLOPE)
            outside = TAXI_ROUTINE_FLAT_SLOPE_CLIPPED, inside = TAXI_ROUTINE_FLAT_SLOPE;
        else if (flags & TAXI_RASTER_STEEP_SLOPE)
            outside = TAXI_ROUTINE_STEEP_CLIPPED, inside = TAXI_ROUTINE_STEEP;
        else
            outside = TAXI_ROUTINE_TEXTURED_CLIPPED, inside = TAXI_ROUTINE_TEXTURED;
    } else if (material_flags & TAXI_WORLD_MATERIAL_SHADED) {
        // Shaded surfaces use one routine whether or not they cross a side.
        outside = TAXI_ROUTINE_ATTRIBUTE, inside = TAXI_ROUTINE_ATTRIBUTE, far = TAXI_ROUTINE_ATTRIBUTE_FAR;
    } else {
        outside = TAXI_ROUTINE_FLAT_CLIPPED, inside = TAXI_ROUTINE_FLAT, far = TAXI_ROUTINE_FLAT_FAR;
    }
    // The order of these tests settles packets with several flags: near, then far, then beyond the
    // margin, then side. taxi_raster_dispatch ranks them the same way.
    if (flags & TAXI_RASTER_NEAR)
        return TAXI_ROUTINE_NEAR_CLIPPED;
    if (flags & TAXI_RASTER_FAR)
        return TAXI_ROUTINE_FAR_CLIPPED;
    if (flags & TAXI_RASTER_BEYOND_MARGIN)
        return far;
    if (flags & TAXI_RASTER_SIDE)
        return outside;
    return inside;
}

// Finds the routine for a stored packet. 0 means none: a null argument, flags that were not filled
// in, or a material index out of range.
uint32_t taxi_world_indexed_callback(const taxi_world_packet *packet, const taxi_world_asset *world)
{
    if (!packet || !world || !world->materials || !packet->flags_valid || packet->material >= world->material_count)
        return 0;
    const uint8_t material_flags = world->materials[packet->material].flags;
    const int textured = packet->texture != TAXI_WORLD_UNTEXTURED;
    uint32_t routine = taxi_raster_callback_global(packet->flags, textured, material_flags);
    // Polygons that get a near- or far-clipped routine are looked up a second time, with bits 0,
    // 1, 2 and 9 cleared and the side bit set. Packets of other kinds keep the first answer.
    if (packet->kind == TAXI_RENDER_WORLD_POLYGON &&
        (routine == TAXI_ROUTINE_FAR_CLIPPED || routine == TAXI_ROUTINE_NEAR_CLIPPED))
        routine = taxi_raster_callback_global(static_cast<uint16_t>((packet->flags & 0xFDF8) | TAXI_RASTER_SIDE),
                                              textured, material_flags);
    return routine;
}

// Packs two results into one word: the selection in the high 32 bits and the vertex count, 3 or 4,
// in the low ones. A triangle crossing the far plane gives 4 and 3, or 0x400000003.
uint64_t taxi_raster_dispatch(uint16_t flags)
{
    // 1 is the plain case, with none of the position flags set.
    uint64_t selection = 1;
    if (flags & TAXI_RASTER_NEAR)
        selection = 3;
    else if (flags & TAXI_RASTER_FAR)
        selection = 4;
    else if (flags & TAXI_RASTER_BEYOND_MARGIN)
        selection = 2;
    else if (flags & TAXI_RASTER_SIDE)
        selection = 0;
    const uint64_t count = (flags & TAXI_RASTER_TRIANGLE) ? 3 : 4;
    return (selection << 32) | count;
}
