/*
 * Turns one world packet into a small file image and back, so that a single draw can be replayed
 * apart from its frame. On the way out a built packet becomes a capture and the capture becomes
 * bytes; on the way in the bytes are checked against the loaded world, become a capture again and
 * then a packet. One table of offsets per layout serves the writer, the parser and the size limit,
 * which keeps them in step. No file is opened here and no state is kept between calls.
 */
#include "diag/gpucheck/packet_file.h"

#include <cstring>

#include "common/le.h"
#include "common/path.h"
#include "display/scene/render_queue.h"

namespace {

struct layout_shape {
    uint32_t tag;
    size_t material_at; // the material record
    size_t vertices_at; // 0: no vertices (the special)
    size_t vertex_size;
};

// The vertices start where the 28-byte material record ends: axis 36 + 28 = 64, stress 44 + 28 =
// 72, flat 32 + 28 = 60. The special's record closes its file at 64 + 28 = 92. The other fields
// sit at literal offsets in the writer and the parser, so a moved record means changing those too.
// An unknown layout gets the flat shape; callers that must refuse one test the range first.
layout_shape shape_of(uint32_t layout)
{
    switch (layout) {
    case TAXI_PACKET_AXIS:
        return {TAXI_PACKET_TAG_AXIS, 36, 64, 20};
    case TAXI_PACKET_STRESS:
        return {TAXI_PACKET_TAG_STRESS, 44, 72, 20};
    case TAXI_PACKET_SPECIAL:
        return {TAXI_PACKET_TAG_SPECIAL, 64, 0, 0};
    default:
        return {TAXI_PACKET_TAG_FLAT, 32, 60, 16};
    }
}

const char *const kAxisKinds[TAXI_PACKET_AXIS_KINDS] = {"rows", "columns", "clipped", "unclipped", "shaded"};
const char *const kSpecialKinds[TAXI_PACKET_SPECIAL_KINDS] = {"clipped", "unclipped", "shaded"};

} // namespace

const char *taxi_packet_axis_kind(uint32_t kind) { return kind < TAXI_PACKET_AXIS_KINDS ? kAxisKinds[kind] : nullptr; }

const char *taxi_packet_special_kind(uint32_t kind)
{
    return kind < TAXI_PACKET_SPECIAL_KINDS ? kSpecialKinds[kind] : nullptr;
}

// Axis files take kinds 0..3 and the stress file only kind 4, so the two layouts share one name
// table without overlap; the flat layout ignores the kind. City 1, axis kind 0 gives
// "../reports/city1-perspective-rows-packet.bin". A kind that matches no case leaves r at -1, and
// the formatter is not called.
int taxi_packet_capture_name(uint32_t layout, uint32_t city, uint32_t kind, char *out, size_t capacity)
{
    int r = -1;
    switch (layout) {
    case TAXI_PACKET_AXIS:
        if (kind < 4)
            r = taxi_path_format(out, capacity, "../reports/city%u-perspective-%s-packet.bin", city, kAxisKinds[kind]);
        break;
    case TAXI_PACKET_STRESS:
        if (kind == 4)
            r = taxi_path_format(out, capacity, "../reports/city%u-%s-stress-packet.bin", city, kAxisKinds[kind]);
        break;
    case TAXI_PACKET_SPECIAL:
        if (kind < TAXI_PACKET_SPECIAL_KINDS)
            r = taxi_path_format(out, capacity, "../reports/city%u-special-%s-packet.bin", city, kSpecialKinds[kind]);
        break;
    case TAXI_PACKET_FLAT:
        r = taxi_path_format(out, capacity, "../reports/city%u-flat-cache-packet.bin", city);
        break;
    default:
        break;
    }
    return r == 0 ? 0 : -1;
}

// With eight vertices this gives 64 + 160 = 224 bytes for axis, 72 + 160 = 232 for stress and 60 +
// 128 = 188 for flat; a special is always 92.
size_t taxi_packet_capture_limit(uint32_t layout)
{
    const layout_shape s = shape_of(layout);
    return s.vertices_at ? s.vertices_at + 8 * s.vertex_size : size_t{TAXI_PACKET_SPECIAL_SIZE};
}

std::vector<uint8_t> taxi_packet_capture_bytes(const taxi_packet_capture *c)
{
    const layout_shape s = shape_of(c->layout);
    const uint32_t count = c->count > 8 ? 8 : c->count;
    // The zero fill matters: reserved words and the upper halves of 16-bit flag fields are not
    // written below, so they reach the file as zero.
    std::vector<uint8_t> b(s.vertices_at ? s.vertices_at + count * s.vertex_size : size_t{TAXI_PACKET_SPECIAL_SIZE}, 0);
    uint8_t *p = b.data();
    taxi_le_put_u32(p, s.tag);
    taxi_le_put_u32(p + 4, c->city);
    if (c->layout == TAXI_PACKET_SPECIAL) {
        taxi_le_put_u32(p + 8, c->camera);
        taxi_le_put_u32(p + 12, c->material);
        taxi_le_put_u32(p + 16, c->texture);
        taxi_le_put_u16(p + 20, static_cast<uint16_t>(c->flags));
        taxi_le_put_u32(p + 24, c->element);
        taxi_le_put_u32(p + 28, c->routine);
        taxi_le_put_u32(p + 32, static_cast<uint32_t>(c->first));
        taxi_le_put_u32(p + 36, static_cast<uint32_t>(c->second));
        for (int i = 0; i < 4; ++i)
            taxi_le_put_u32(p + 40 + 4 * i, static_cast<uint32_t>(c->rect[i]));
        taxi_le_put_u32(p + 56, c->special_word);
        // The parser refuses a special whose last header word is not this kind, so the two must
        // change together.
        taxi_le_put_u32(p + 60, TAXI_RENDER_WORLD_SPECIAL);
    } else if (c->layout == TAXI_PACKET_FLAT) {
        taxi_le_put_u32(p + 12, c->count);
        taxi_le_put_u32(p + 16, c->material);
        taxi_le_put_u32(p + 20, c->texture);
        taxi_le_put_u32(p + 24, c->flags);
        taxi_le_put_u32(p + 28, c->element);
        // The file holds shade before depth while the capture holds depth before shade, hence
        // index 3 ahead of index 2. A vertex with depth 500 and shade 7 is stored as 7 at +8 and
        // 500 at +12, and the parser swaps the pair back.
        for (uint32_t k = 0; k < count; ++k) {
            uint8_t *v = p + s.vertices_at + k * s.vertex_size;
            taxi_le_put_u32(v, static_cast<uint32_t>(c->vertices[k][0]));
            taxi_le_put_u32(v + 4, static_cast<uint32_t>(c->vertices[k][1]));
            taxi_le_put_u32(v + 8, static_cast<uint32_t>(c->vertices[k][3]));
            taxi_le_put_u32(v + 12, static_cast<uint32_t>(c->vertices[k][2]));
        }
    } else {
        taxi_le_put_u32(p + 12, c->count);
        taxi_le_put_u32(p + 16, c->material);
        taxi_le_put_u32(p + 20, c->texture);
        taxi_le_put_u16(p + 24, static_cast<uint16_t>(c->flags));
        taxi_le_put_u32(p + 28, c->element);
        taxi_le_put_u32(p + 32, c->routine);
        if (c->layout == TAXI_PACKET_STRESS) {
            taxi_le_put_u32(p + 36, static_cast<uint32_t>(c->first));
            taxi_le_put_u32(p + 40, static_cast<uint32_t>(c->second));
        }
        for (uint32_t k = 0; k < count; ++k)
            for (int f = 0; f < 5; ++f)
                taxi_le_put_u32(p + s.vertices_at + k * s.vertex_size + 4 * f, static_cast<uint32_t>(c->vertices[k][f]));
    }
    // The record is copied as raw bytes, since the parser compares it with the world's table the
    // same way.
    std::memcpy(p + s.material_at, c->material_record, TAXI_PACKET_MATERIAL_SIZE);
    return b;
}

// Works from the header inwards: the fixed part must be present before a field is read, the counts
// and indices must hold before they are used, and only then are the vertices read. The capture is
// built in a local and copied to *out at the very end, so any result but TAXI_PACKET_OK leaves the
// caller's structure as it was.
taxi_packet_parse_result taxi_packet_capture_parse(const uint8_t *bytes, size_t size, uint32_t layout,
                                                   const taxi_world_asset *world, uint32_t texture_count,
                                                   uint32_t city, taxi_packet_capture *out)
{
    if (!bytes || !world || !world->materials || !out || layout > TAXI_PACKET_FLAT)
        return TAXI_PACKET_METADATA;
    const layout_shape s = shape_of(layout);
    // The fixed part covers all fields and the material record, so after the size test below only
    // the vertices still need a bounds check.
    const size_t head = s.vertices_at ? s.vertices_at : size_t{TAXI_PACKET_SPECIAL_SIZE};
    if (size < head || taxi_le_u32(bytes) != s.tag || taxi_le_u32(bytes + 4) != city)
        return TAXI_PACKET_METADATA;
    taxi_packet_capture c{};
    c.layout = layout;
    c.city = city;
    if (layout == TAXI_PACKET_SPECIAL) {
        c.camera = taxi_le_u32(bytes + 8);
        c.material = taxi_le_u32(bytes + 12);
        c.texture = taxi_le_u32(bytes + 16);
        c.flags = taxi_le_u16(bytes + 20);
        c.element = taxi_le_u32(bytes + 24);
        c.routine = taxi_le_u32(bytes + 28);
        c.first = taxi_le_i32(bytes + 32);
        c.second = taxi_le_i32(bytes + 36);
        for (int i = 0; i < 4; ++i)
            c.rect[i] = taxi_le_i32(bytes + 40 + 4 * i);
        c.special_word = taxi_le_u32(bytes + 56);
        if (taxi_le_u32(bytes + 60) != TAXI_RENDER_WORLD_SPECIAL)
            return TAXI_PACKET_METADATA;
    } else {
        c.count = taxi_le_u32(bytes + 12);
        c.material = taxi_le_u32(bytes + 16);
        c.texture = taxi_le_u32(bytes + 20);
        // The flat layout keeps its flags in a full word of which the low 16 bits count; in the
        // other layouts the two bytes after the flags are ignored.
        c.flags = layout == TAXI_PACKET_FLAT ? taxi_le_u32(bytes + 24) & 0xFFFFu : taxi_le_u16(bytes + 24);
        c.element = taxi_le_u32(bytes + 28);
        // A flat file carries no routine, so the field stays 0 after a read, even though a capture
        // taken from a packet has it filled in. In the same way an axis file does not carry the
        // shading parameters.
        if (layout != TAXI_PACKET_FLAT)
            c.routine = taxi_le_u32(bytes + 32);
        if (layout == TAXI_PACKET_STRESS) {
            c.first = taxi_le_i32(bytes + 36);
            c.second = taxi_le_i32(bytes + 40);
        }
        // This bound keeps the loop below within the eight vertex rows and the size arithmetic
        // small, so it has to come before both.
        if (c.count < 3 || c.count > 8)
            return TAXI_PACKET_METADATA;
    }
    // A flat packet's texture only has to differ from the untextured mark; the other layouts need
    // a real index into the scene's textures.
    const bool texture_ok = layout == TAXI_PACKET_FLAT ? c.texture != TAXI_WORLD_UNTEXTURED : c.texture < texture_count;
    if (c.material >= world->material_count || !texture_ok)
        return TAXI_PACKET_METADATA;
    std::memcpy(c.material_record, bytes + s.material_at, TAXI_PACKET_MATERIAL_SIZE);
    // Ties the file to the loaded world: an index in range is not enough, the material there must
    // have the same 28 bytes as when the packet was captured.
    if (std::memcmp(c.material_record, &world->materials[c.material], TAXI_PACKET_MATERIAL_SIZE) != 0)
        return TAXI_PACKET_METADATA;
    if (s.vertices_at) {
        // An axis file of four vertices must be exactly 64 + 4 * 20 = 144 bytes: 143 is truncated
        // here, 145 is trailing further down.
        if (size < head + c.count * s.vertex_size)
            return TAXI_PACKET_TRUNCATED;
        for (uint32_t k = 0; k < c.count; ++k) {
            const uint8_t *v = bytes + head + k * s.vertex_size;
            if (layout == TAXI_PACKET_FLAT) {
                c.vertices[k][0] = taxi_le_i32(v);
                c.vertices[k][1] = taxi_le_i32(v + 4);
                c.vertices[k][3] = taxi_le_i32(v + 8);
                c.vertices[k][2] = taxi_le_i32(v + 12);
            } else {
                for (int f = 0; f < 5; ++f)
                    c.vertices[k][f] = taxi_le_i32(v + 4 * f);
            }
        }
    }
    if (size > (s.vertices_at ? head + c.count * s.vertex_size : head))
        return TAXI_PACKET_TRAILING;
    *out = c;
    return TAXI_PACKET_OK;
}

// The routine, camera number, shading parameters and material record have no place in the packet;
// a caller that needs them reads them from the capture.
void taxi_packet_capture_packet(const taxi_packet_capture *c, taxi_world_packet *out)
{
    std::memset(static_cast<void *>(out), 0, sizeof *out);
    out->element = c->element;
    out->material = c->material;
    out->texture = static_cast<int32_t>(c->texture);
    out->flags = static_cast<uint16_t>(c->flags);
    out->flags_valid = 1;
    if (c->layout == TAXI_PACKET_SPECIAL) {
        out->kind = TAXI_RENDER_WORLD_SPECIAL;
        out->special.screen_x0 = c->rect[0];
        out->special.screen_y0 = c->rect[1];
        out->special.screen_x1 = c->rect[2];
        out->special.screen_y1 = c->rect[3];
        out->special.depth = static_cast<int32_t>(c->special_word);
        return;
    }
    out->kind = TAXI_RENDER_WORLD_POLYGON;
    out->clipped.count = c->count;
    for (uint32_t k = 0; k < c->count && k < 8; ++k) {
        taxi_world_packet_vertex &v = out->clipped.vertices[k];
        v.screen_x = c->vertices[k][0];
        v.screen_y = c->vertices[k][1];
        // The meaning of slots 2 and up depends on the layout: depth and shade for flat, u, v and
        // depth for the others. Fields that a layout lacks stay zero from the memset.
        if (c->layout == TAXI_PACKET_FLAT) {
            v.depth = c->vertices[k][2];
            v.shade = c->vertices[k][3];
        } else {
            v.u = c->vertices[k][2];
            v.v = c->vertices[k][3];
            v.depth = c->vertices[k][4];
        }
    }
}

// The inverse of taxi_packet_capture_packet, with the routine and material record added from the
// world. The camera number is left at 0 for the caller to set, and *out is untouched when the
// packet is refused.
int taxi_packet_capture_from(const taxi_world_packet *packet, const taxi_world_asset *world, uint32_t layout,
                             uint32_t city, int32_t first, int32_t second, taxi_packet_capture *out)
{
    if (!packet || !world || !world->materials || !out || layout > TAXI_PACKET_FLAT ||
        packet->material >= world->material_count)
        return -1;
    const bool special = layout == TAXI_PACKET_SPECIAL;
    // Refuses both mismatches: a special offered to a polygon layout and a polygon offered to the
    // special one.
    if (special != (packet->kind == TAXI_RENDER_WORLD_SPECIAL))
        return -1;
    if (!special && (packet->clipped.count < 3 || packet->clipped.count > 8))
        return -1;
    taxi_packet_capture c{};
    c.layout = layout;
    c.city = city;
    c.material = packet->material;
    c.texture = static_cast<uint32_t>(packet->texture);
    c.flags = packet->flags;
    c.element = packet->element;
    c.routine = taxi_world_indexed_callback(packet, world);
    c.first = first;
    c.second = second;
    std::memcpy(c.material_record, &world->materials[packet->material], TAXI_PACKET_MATERIAL_SIZE);
    if (special) {
        const taxi_world_special_projection &sp = packet->special;
        c.rect[0] = sp.screen_x0;
        c.rect[1] = sp.screen_y0;
        c.rect[2] = sp.screen_x1;
        c.rect[3] = sp.screen_y1;
        c.special_word = static_cast<uint32_t>(sp.depth);
    } else {
        c.count = packet->clipped.count;
        for (uint32_t k = 0; k < c.count; ++k) {
            const taxi_world_packet_vertex &v = packet->clipped.vertices[k];
            if (layout == TAXI_PACKET_FLAT) {
                c.vertices[k][0] = v.screen_x;
                c.vertices[k][1] = v.screen_y;
                c.vertices[k][2] = v.depth;
                c.vertices[k][3] = v.shade;
            } else {
                c.vertices[k][0] = v.screen_x;
                c.vertices[k][1] = v.screen_y;
                c.vertices[k][2] = v.u;
                c.vertices[k][3] = v.v;
                c.vertices[k][4] = v.depth;
            }
        }
    }
    *out = c;
    return 0;
}
