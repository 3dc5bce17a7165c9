/*
 * Paints one built world frame into a byte-per-pixel frame: the background goes down first, then
 * the render queue hands its nodes one at a time to a callback that draws a world packet or the
 * actor sprite on top. A packet's raster flags and material select a routine, which in turn
 * selects the billboard, textured or flat rasterizer. The packet entry points check their
 * arguments and share the inner drawing helpers with the scene callback, which looks the routines
 * up once and calls the helpers directly. They report 1 for drawn or culled, 0 for a packet they
 * do not handle and -1 for failure. The background, rectangle and layer helpers use 0 for success
 * instead.
 */
#include "display/scene/world_scene.h"

#include <cstring>

#include "common/wrap.h"
#include "display/raster/billboard_raster.h"
#include "display/raster/polygon_raster.h"
#include "display/raster/raster_math.h"

namespace {

// Joins bytes 14 and 15 of the material's shades, low byte first: 0x34 and 0x12 give 0x1234.
uint16_t flat_colour(const taxi_world_material &m) { return static_cast<uint16_t>(m.shades[14] | (m.shades[15] << 8)); }

bool textured_routine(uint32_t id)
{
    // The slope and steep routines belong here although some of their names say flat: draw_packet
    // gives them texture pixels and perspective rasterizers. The near and far clipped identifiers
    // are in neither this set nor the untextured one, so a packet still carrying one as its drawn
    // routine is reported as not handled.
    switch (id) {
    case TAXI_ROUTINE_TEXTURED_CLIPPED:
    case TAXI_ROUTINE_FLAT_SLOPE_CLIPPED:
    case TAXI_ROUTINE_TEXTURED_FAR:
    case TAXI_ROUTINE_FLAT_SLOPE:
    case TAXI_ROUTINE_TEXTURED:
    case TAXI_ROUTINE_STEEP_CLIPPED:
    case TAXI_ROUTINE_STEEP:
        return true;
    default:
        return false;
    }
}

bool untextured_routine(uint32_t id)
{
    // The attribute pair shades from per-vertex words, the flat three from the single colour of
    // flat_colour.
    return id == TAXI_ROUTINE_ATTRIBUTE || id == TAXI_ROUTINE_ATTRIBUTE_FAR || id == TAXI_ROUTINE_FLAT_FAR ||
           id == TAXI_ROUTINE_FLAT_CLIPPED || id == TAXI_ROUTINE_FLAT;
}

// The raster vertices of a polygon packet whose raw routine (before the
// clipped routines are resolved) is `raw`: -1 when the routine's vertex
// count is not the clipped list's.
int polygon_vertices(const taxi_world_packet &p, uint32_t raw, taxi_raster_vertex *out)
{
    // Clipping at a depth plane can change the number of corners, so those two routines accept
    // whatever count the clipped list holds. Any other routine expects the 3 or 4 of its class,
    // taken from the low half of the dispatch value. A quad clipped to 5 corners therefore passes
    // with the near routine and is refused with a plain one.
    const uint32_t count = raw == TAXI_ROUTINE_FAR_CLIPPED || raw == TAXI_ROUTINE_NEAR_CLIPPED
                               ? p.clipped.count
                               : static_cast<uint32_t>(taxi_raster_dispatch(p.flags) & 0xFFFFFFFF);
    // The upper limit matches the eight-entry arrays the callers pass as out.
    if (count < 3 || count > 8 || count != p.clipped.count)
        return -1;
    for (uint32_t k = 0; k < count; ++k) {
        const taxi_world_packet_vertex &v = p.clipped.vertices[k];
        out[k] = {v.screen_x, v.screen_y, v.u, v.v, v.depth};
    }
    return static_cast<int>(count);
}

} // namespace

uint64_t taxi_world_scene_queue_capacity(const taxi_world_asset *world)
{
    // Without a world only the actor's share of nodes is needed.
    if (!world)
        return TAXI_SCENE_ACTOR_NODES;
    // Room for one node per polygon and per special besides the actor's. Widening the first
    // operand makes the whole sum 64-bit, so large counts cannot wrap.
    return uint64_t{world->polygon_count} + world->special_count + TAXI_SCENE_ACTOR_NODES;
}

namespace {

// The raw routine of a packet (taxi_raster_callback_global) and the one it
// is drawn with (taxi_world_indexed_callback), found once.
struct packet_routines {
    uint32_t raw, drawn;
};

packet_routines routines_of(const taxi_world_packet &p, const taxi_world_asset *world)
{
    // Indexes without a check: the caller must already know that materials is set and that the
    // packet's material is below material_count.
    const uint8_t material_flags = world->materials[p.material].flags;
    return {taxi_raster_callback_global(p.flags, p.texture != TAXI_WORLD_UNTEXTURED, material_flags),
            taxi_world_indexed_callback(&p, world)};
}

// taxi_world_indexed_packet_work past its checks, for a packet that is not
// culled and has valid flags and a material in range.
int draw_packet(taxi_indexed_frame *frame, const taxi_world_packet &p, const taxi_world_material &m,
                packet_routines routines, const taxi_indexed_asset *indexed, const taxi_shade_table *shades,
                int32_t far_depth, int32_t margin, taxi_texture_counts *counts);

} // namespace

int taxi_world_indexed_packet_work(taxi_indexed_frame *frame, const taxi_world_packet *packet,
                                   const taxi_world_asset *world, const taxi_indexed_asset *indexed,
                                   const taxi_shade_table *shades, int32_t far_depth, int32_t margin,
                                   taxi_texture_counts *counts)
{
    if (!frame || !packet || !world || !world->materials || !indexed || !shades)
        return -1;
    // Cleared before the early returns, so a culled or unhandled packet reports zero work and not
    // the caller's old numbers.
    if (counts)
        *counts = {};
    const taxi_world_packet &p = *packet;
    // Tested before the flags and the material, so a culled packet succeeds even when neither of
    // those is usable.
    if (p.culled)
        return 1;
    if (!p.flags_valid)
        return 0;
    if (p.material >= world->material_count)
        return -1;
    const taxi_world_material &m = world->materials[p.material];
    return draw_packet(frame, p, m, routines_of(p, world), indexed, shades, far_depth, margin, counts);
}

namespace {

int draw_packet(taxi_indexed_frame *frame, const taxi_world_packet &p, const taxi_world_material &m,
                packet_routines routines, const taxi_indexed_asset *indexed, const taxi_shade_table *shades,
                int32_t far_depth, int32_t margin, taxi_texture_counts *counts)
{
    taxi_texture_counts c{};
    // The raw routine picks the billboard variant and the expected vertex count; the drawn one
    // picks the polygon rasterizer. Swapping them would make polygon_vertices apply the wrong
    // count rule to depth-clipped polygons.
    const uint32_t routine = routines.raw;
    if (p.kind != TAXI_RENDER_WORLD_POLYGON && p.kind != TAXI_RENDER_WORLD_SPECIAL)
        return 0;
    int ok = 0;
    if (p.kind == TAXI_RENDER_WORLD_SPECIAL) {
        // A special with any other routine is not handled here. scene_node accepts that result
        // only when the special is untextured.
        if (routine != TAXI_ROUTINE_BILLBOARD_CLIPPED && routine != TAXI_ROUTINE_BILLBOARD &&
            routine != TAXI_ROUTINE_BILLBOARD_FAR)
            return 0;
        taxi_indexed_texture t{};
        if (taxi_indexed_asset_texture(indexed, taxi_u32(p.texture), &t) != 0)
            return -1;
        const taxi_world_special_projection &s = p.special;
        // Only the far variant blends by depth, so only it needs the shade table, far depth and
        // margin. It takes no counter, which leaves its counts at zero.
        if (routine == TAXI_ROUTINE_BILLBOARD_FAR)
            ok = taxi_indexed_shaded_billboard(frame, s.screen_x0, s.screen_y0, s.screen_x1, s.screen_y1, t.pixels,
                                               t.size, t.width, t.height, t.log2_width, shades, s.depth, far_depth,
                                               margin);
        else
            ok = taxi_indexed_billboard_work(frame, s.screen_x0, s.screen_y0, s.screen_x1, s.screen_y1, t.pixels,
                                             t.size, t.width, t.height, t.log2_width,
                                             routine == TAXI_ROUTINE_BILLBOARD_CLIPPED, &c);
    } else {
        const uint32_t id = routines.drawn;
        const bool textured = textured_routine(id);
        // Ends with 0 before any vertex is read, so an unhandled routine is told apart from a bad
        // vertex list, which gives -1.
        if (!textured && !untextured_routine(id))
            return 0;
        taxi_raster_vertex v[8];
        const int count = polygon_vertices(p, routine, v);
        if (count < 0)
            return -1;
        const uint32_t n = static_cast<uint32_t>(count);
        if (textured) {
            taxi_indexed_texture t{};
            taxi_sampling s{};
            // The texture lookup must come first, since the sampling setup reads the dimensions it
            // fills in.
            if (taxi_indexed_asset_texture(indexed, taxi_u32(p.texture), &t) != 0 ||
                !taxi_indexed_sampling(&s, t.width, t.height, t.log2_width, 0))
                return -1;
            switch (id) {
            case TAXI_ROUTINE_TEXTURED_CLIPPED:
                ok = taxi_indexed_unshaded_clipped_polygon_work(frame, v, n, t.pixels, t.size, &s, &c);
                break;
            case TAXI_ROUTINE_FLAT_SLOPE_CLIPPED:
            case TAXI_ROUTINE_FLAT_SLOPE:
                ok = taxi_indexed_perspective_rows_polygon_work(frame, v, n, t.pixels, t.size, &s, &c);
                break;
            case TAXI_ROUTINE_TEXTURED:
                ok = taxi_indexed_unshaded_polygon_work(frame, v, n, t.pixels, t.size, &s, &c);
                break;
            case TAXI_ROUTINE_STEEP_CLIPPED:
            case TAXI_ROUTINE_STEEP:
                ok = taxi_indexed_perspective_columns_polygon_work(frame, v, n, t.pixels, t.size, &s, &c);
                break;
            // The switch is entered only for identifiers textured_routine accepts, so the far
            // routine is the only one left for this label. A new identifier added there needs its
            // own case, or it would be drawn as a far polygon.
            default: // TAXI_ROUTINE_TEXTURED_FAR
                ok = taxi_indexed_polygon(frame, v, n, t.pixels, t.size, &s, shades, 0, TAXI_FRAME_WIDTH, 0,
                                          TAXI_FRAME_HEIGHT, far_depth, margin);
                break;
            }
        } else if (id == TAXI_ROUTINE_ATTRIBUTE || id == TAXI_ROUTINE_ATTRIBUTE_FAR) {
            int32_t words[8];
            for (uint32_t k = 0; k < n; ++k)
                words[k] = p.clipped.vertices[k].shade;
            // The shade table is passed only for the far variant; a null pointer selects drawing
            // without it. The material's own shades go along in both cases.
            ok = taxi_indexed_attribute_flat_polygon(frame, v, words, n, m.shades,
                                                     id == TAXI_ROUTINE_ATTRIBUTE_FAR ? shades : nullptr, far_depth,
                                                     margin);
        } else if (id == TAXI_ROUTINE_FLAT_FAR) {
            ok = taxi_indexed_shaded_flat_polygon(frame, v, n, flat_colour(m), shades, far_depth, margin);
        } else {
            // Two identifiers remain at this point, and the last argument tells the clipped one
            // from the plain one.
            ok = taxi_indexed_flat_polygon(frame, v, n, flat_colour(m), id == TAXI_ROUTINE_FLAT_CLIPPED);
        }
    }
    // Stored even when the rasterizer failed. The earlier returns skip this and leave the caller's
    // counts as they were.
    if (counts)
        *counts = c;
    return ok ? 1 : -1;
}

} // namespace

int taxi_world_indexed_packet(taxi_indexed_frame *frame, const taxi_world_packet *packet,
                              const taxi_world_asset *world, const taxi_indexed_asset *indexed,
                              const taxi_shade_table *shades, int32_t far_depth, int32_t margin)
{
    return taxi_world_indexed_packet_work(frame, packet, world, indexed, shades, far_depth, margin, nullptr);
}

namespace {

// The flat fast path past its checks, for a polygon packet drawn with
// TAXI_ROUTINE_FLAT_CLIPPED that is not culled.
int draw_flat_packet(taxi_indexed_frame *frame, const taxi_world_packet &p, const taxi_world_material &m,
                     packet_routines routines, taxi_flat_counts *counts)
{
    taxi_raster_vertex v[8];
    // Takes the raw routine because the drawn one is already resolved to the flat clipped routine,
    // which would hide that a depth-clipped polygon may have more than four corners.
    const int count = polygon_vertices(p, routines.raw, v);
    if (count < 0)
        return -1;
    return taxi_indexed_clipped_flat_polygon_work(frame, v, static_cast<uint32_t>(count), flat_colour(m), counts)
               ? 1
               : -1;
}

} // namespace

int taxi_world_indexed_flat_packet_work(taxi_indexed_frame *frame, const taxi_world_packet *packet,
                                        const taxi_world_asset *world, taxi_flat_counts *counts)
{
    if (!packet || !frame || !world || !world->materials)
        return -1;
    if (counts)
        *counts = {};
    // Zero means the packet belongs to another path. This comes before the culled test, so a
    // culled packet of another routine gives 0, not 1.
    if (packet->kind != TAXI_RENDER_WORLD_POLYGON ||
        taxi_world_indexed_callback(packet, world) != TAXI_ROUTINE_FLAT_CLIPPED)
        return 0;
    if (packet->culled)
        return 1;
    const taxi_world_material &m = world->materials[packet->material];
    return draw_flat_packet(frame, *packet, m, routines_of(*packet, world), counts);
}

int32_t taxi_world_background_pitch(int32_t pitch)
{
    // Reads the low 12 bits as a signed angle, halves it towards zero and limits it to 142 either
    // way. For example 4000 becomes -96 and then -48, while 300 becomes 150 and is cut to 142.
    int32_t p = static_cast<int32_t>(taxi_u32(pitch) & 0xFFF);
    p = p >= 2048 ? p - 4096 : p;
    p /= 2;
    return p < -142 ? -142 : p > 142 ? 142 : p;
}

int taxi_world_background_pattern(const taxi_indexed_asset *indexed, int32_t texture, uint32_t *out)
{
    // The pattern is the first pixel of the texture's bottom row copied into all four bytes, so
    // 0x2A gives 0x2A2A2A2A. The size test keeps that pixel inside the data.
    taxi_indexed_texture t{};
    if (!out || texture < 0 || taxi_indexed_asset_texture(indexed, taxi_u32(texture), &t) != 0 || t.width < 1 ||
        t.width > 255 || t.height < 1 || t.height > 255 || t.size < uint64_t{t.width} * t.height)
        return -1;
    *out = uint32_t{t.pixels[(t.height - 1) * t.width]} * 0x01010101u;
    return 0;
}

int taxi_world_background_scene(taxi_indexed_frame *frame, const taxi_indexed_asset *indexed, int32_t texture,
                                int32_t pitch, int32_t yaw, int32_t left, int32_t top, int32_t right,
                                int32_t bottom)
{
    taxi_indexed_texture t{};
    uint32_t pattern = 0;
    // The image must be exactly one screen wide, because taxi_world_background steps through it in
    // rows of that length. The lookup stands ahead of the dimension tests, which read its result.
    if (texture < 0 || taxi_indexed_asset_texture(indexed, taxi_u32(texture), &t) != 0 ||
        t.width != TAXI_FRAME_WIDTH || t.height < 1 || t.height > TAXI_FRAME_HEIGHT ||
        taxi_world_background_pattern(indexed, texture, &pattern) != 0)
        return -1;
    // The pitch passed on may be negative; taxi_world_background masks it to 12 bits and recovers
    // the sign itself.
    return taxi_world_background(frame, t.pixels, t.size, t.height, taxi_world_background_pitch(pitch), yaw, left,
                                 top, right, bottom, pattern);
}

int taxi_world_background(taxi_indexed_frame *frame, const uint8_t *image, uint64_t image_size, uint32_t height,
                          int32_t pitch, int32_t yaw, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t pattern)
{
    // Bounds are checked before any pixel is written. An empty rectangle passes and draws nothing;
    // left and right must be multiples of four, which keeps the four-byte pattern in step with the
    // screen columns.
    if (!frame || !image || height > TAXI_FRAME_HEIGHT || image_size < uint64_t{TAXI_FRAME_WIDTH} * height ||
        right > TAXI_FRAME_WIDTH || left > right || top > bottom || bottom > TAXI_FRAME_HEIGHT || (left & 3) ||
        (right & 3) || left < 0 || top < 0)
        return -1;
    const int32_t p = static_cast<int32_t>(taxi_u32(pitch) & 0xFFF);
    // A quarter of the signed pitch, rounded down. Adding 3 to 4096 makes the negative half round
    // the same way: -48 arrives as 4048, and (4099 - 4048) >> 2 is 12, so m is -12.
    const int32_t m = p <= 2048 ? p >> 2 : -((4099 - p) >> 2);
    // The first image row shown: level pitch starts at row 64, m of -12 at row 76. The result
    // stays within 0 to 160.
    int32_t first = m < 64 ? 64 - m : 0;
    first = first > 160 ? 160 : first;
    // Image rows left below the first one. With height 160 and first 76 that is 84; zero or less
    // means the whole rectangle gets the pattern.
    const int32_t supplied = static_cast<int32_t>(height) - first;
    // Turns yaw into a starting column from 0 to 236 in steps of four. The factor -4 makes the
    // image pass four times in a full turn, in the opposite direction to yaw. Yaw 256 gives 3072,
    // then 45, then column 180.
    const int32_t offset = static_cast<int32_t>(((taxi_u32(taxi_wrap_mul(-4, yaw)) & 0xFFF) * 15 / 1024) * 4);
    const int32_t width = right - left;
    // The pattern as a whole row: byte (k & 3) at column left + k.
    uint8_t fill[TAXI_FRAME_WIDTH];
    for (int k = 0; k < TAXI_FRAME_WIDTH; ++k)
        fill[k] = static_cast<uint8_t>(pattern >> (8 * (k & 3)));
    for (int32_t i = 0; i < bottom - top; ++i) {
        uint8_t *row = frame->pixels + (top + i) * TAXI_FRAME_WIDTH + left;
        if (i < supplied) {
            const uint8_t *src = image + (first + i) * TAXI_FRAME_WIDTH;
            // The row is copied in two pieces so that the image wraps round. With offset 180 and
            // width 240, 60 bytes come from column 180 and the other 180 from column 0; a narrow
            // rectangle may need only the first piece.
            const int32_t n = TAXI_FRAME_WIDTH - offset < width ? TAXI_FRAME_WIDTH - offset : width;
            taxi_raster::copy_bytes(row, src + offset, static_cast<size_t>(n));
            taxi_raster::copy_bytes(row + n, src, static_cast<size_t>(width - n));
        } else {
            taxi_raster::copy_bytes(row, fill, static_cast<size_t>(width));
        }
    }
    return 0;
}

int taxi_world_clear_rect(taxi_indexed_frame *frame, int32_t x, int32_t y, uint32_t width, uint32_t height,
                          uint8_t colour)
{
    if (!frame || width > TAXI_FRAME_WIDTH || height > TAXI_FRAME_HEIGHT)
        return -1;
    // The size is limited but the position is not, so the edges are computed in 64 bits where x
    // plus width cannot overflow. With x -10 and width 20, columns 0 to 9 are cleared.
    const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int64_t x1 = int64_t{x} + width, y1 = int64_t{y} + height;
    x1 = x1 > int64_t{TAXI_FRAME_WIDTH} ? int64_t{TAXI_FRAME_WIDTH} : x1;
    y1 = y1 > int64_t{TAXI_FRAME_HEIGHT} ? int64_t{TAXI_FRAME_HEIGHT} : y1;
    // A rectangle wholly off the screen leaves an empty row or column range and still succeeds.
    for (int64_t r = y0; r < y1; ++r)
        if (x1 > x0)
            std::memset(frame->pixels + r * TAXI_FRAME_WIDTH + x0, colour, static_cast<size_t>(x1 - x0));
    return 0;
}

int taxi_world_bitmap_layers(uint8_t *out, const uint8_t *source, size_t length, uint32_t layers, uint32_t variant)
{
    if ((layers != 3 && layers != 4) || variant > 1)
        return -1;
    // An empty request succeeds before the pointers are looked at, so both may be null.
    if (length == 0)
        return 0;
    if (!out || (layers == 4 && !source))
        return -1;
    // Source matters only for four layers with variant 0, where nonzero gives 2 and zero gives 5.
    // Otherwise the output is constant: 2 for variant 1, 5 for three layers with variant 0. Four
    // layers require a source even when variant 1 does not read it.
    for (size_t i = 0; i < length; ++i)
        out[i] = layers == 4 && variant == 0 ? (source[i] ? 2 : 5) : (variant == 1 ? 2 : 5);
    return 0;
}

namespace {

// State for one pass over the queue, reached through the callback's user pointer. The pointers are
// borrowed from the caller; the stats build up here from node to node.
struct scene_context {
    taxi_indexed_frame *frame;
    const taxi_world_frame *world_frame;
    const taxi_shade_table *shades;
    const taxi_sprite_bank *bank;
    const int32_t *actor;
    uint32_t sprite;
    int32_t actor_kind;
    taxi_cpu_scene_stats stats;
};

// A world special that these routines do not draw (untextured): legal data,
// skipped rather than failing the frame.
bool undrawn_special(const taxi_world_packet &p)
{
    return p.kind == TAXI_RENDER_WORLD_SPECIAL && p.texture == TAXI_WORLD_UNTEXTURED;
}

int scene_node(void *user, int32_t kind, uint64_t value)
{
    scene_context &s = *static_cast<scene_context *>(user);
    const taxi_world_frame &wf = *s.world_frame;
    // Tested before the world kinds, so actor_kind must differ from both; taxi_world_cpu_scene
    // refuses a clash.
    if (kind == s.actor_kind) {
        // A missing bank or actor is an error only once an actor node turns up, so a scene without
        // one may pass null for both. The sprite index is checked here for the same reason.
        if (value != 0 || !s.bank || !s.actor || s.sprite >= TAXI_SPRITE_BANK_IMAGES)
            return -1;
        // Clipped: the shadow's rectangle may cross a screen edge.
        taxi_texture_counts c{};
        if (!taxi_indexed_billboard_work(s.frame, s.actor[6], s.actor[7], s.actor[8], s.actor[9],
                                         s.bank->images[s.sprite], TAXI_SPRITE_BANK_IMAGE_SIZE,
                                         TAXI_SPRITE_BANK_WIDTH, TAXI_SPRITE_BANK_HEIGHT, 6, 1, &c))
            return -1;
        s.stats.nodes += 1;
        s.stats.texture_reads += c.reads;
        s.stats.textured_writes += c.writes;
        return 0;
    }
    // For world kinds the value is an index into the frame's packets.
    if ((kind != TAXI_RENDER_WORLD_POLYGON && kind != TAXI_RENDER_WORLD_SPECIAL) || value >= wf.packet_count)
        return -1;
    const taxi_world_packet &p = wf.packets[value];
    // Counted ahead of the culled test, so culled packets and undrawn specials are part of the
    // node total.
    s.stats.nodes += 1;
    if (p.culled)
        return 0;
    // The routines found once for both drawings (a packet without valid
    // flags or with a material out of range goes the checked way).
    const taxi_world_asset *world = wf.world;
    if (world->materials && p.flags_valid && p.material < world->material_count) {
        const taxi_world_material &m = world->materials[p.material];
        const packet_routines routines = routines_of(p, world);
        // These polygons go to the dedicated flat filler, whose pairs and groups are counted apart
        // from the texture reads and writes.
        if (routines.drawn == TAXI_ROUTINE_FLAT_CLIPPED && p.kind == TAXI_RENDER_WORLD_POLYGON) {
            taxi_flat_counts c{};
            if (draw_flat_packet(s.frame, p, m, routines, &c) != 1)
                return -1;
            s.stats.flat_pairs += c.pairs;
            s.stats.flat_groups += c.groups;
            return 0;
        }
        taxi_texture_counts c{};
        const int r = draw_packet(s.frame, p, m, routines, wf.indexed, s.shades, 0, 0, &c);
        // An unhandled packet normally fails the scene; the untextured special is the one
        // exception. Neither adds to the texture counts.
        if (r == 0 && undrawn_special(p))
            return 0;
        if (r != 1)
            return -1;
        s.stats.texture_reads += c.reads;
        s.stats.textured_writes += c.writes;
        return 0;
    }
    taxi_texture_counts c{};
    // Reached when the materials, flags or material index cannot be relied on. The checked call
    // gives 0 for invalid flags and -1 for a bad material, so a packet that is not an undrawn
    // special stops the scene here.
    const int r = taxi_world_indexed_packet_work(s.frame, &p, wf.world, wf.indexed, s.shades, 0, 0, &c);
    if (r == 0 && undrawn_special(p))
        return 0;
    if (r != 1)
        return -1;
    s.stats.texture_reads += c.reads;
    s.stats.textured_writes += c.writes;
    return 0;
}

} // namespace

int taxi_world_cpu_scene(taxi_indexed_frame *frame, const taxi_world_frame *world_frame, int32_t background,
                         const taxi_shade_table *shades, const taxi_sprite_bank *bank, const int32_t *actor,
                         uint32_t sprite, int32_t actor_kind, taxi_cpu_scene_stats *stats)
{
    // The view must be the full screen, since the background is painted over all of it. Bank and
    // actor are not tested here but when an actor node is met.
    if (!frame || !world_frame || !world_frame->queue || !world_frame->world || !stats || !shades ||
        !world_frame->indexed || world_frame->left != 0 || world_frame->top != 0 ||
        world_frame->right != TAXI_FRAME_WIDTH || world_frame->bottom != TAXI_FRAME_HEIGHT ||
        actor_kind == TAXI_RENDER_WORLD_POLYGON || actor_kind == TAXI_RENDER_WORLD_SPECIAL)
        return -1;
    // Must precede the queue: it overwrites every pixel and would erase anything drawn earlier.
    if (taxi_world_background_scene(frame, world_frame->indexed, background, world_frame->pitch, world_frame->yaw, 0,
                                    0, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT) != 0)
        return -1;
    scene_context s{frame, world_frame, shades, bank, actor, sprite, actor_kind, {}};
    // Later nodes paint over earlier ones, so the queue's order decides what stays visible. On
    // failure the frame keeps what was already drawn, while the caller's stats are left untouched.
    if (taxi_render_queue_consume(world_frame->queue, scene_node, &s) != 0)
        return -1;
    *stats = s.stats;
    return 0;
}
