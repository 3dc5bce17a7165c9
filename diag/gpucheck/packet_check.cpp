/*
 * Draws captured world packets through the production consumer and checks the pixels. A capture is
 * read and parsed, turned back into a packet, and tested for still selecting the expected routine.
 * The axis and special checks then have the CPU rasteriser draw it as the reference, while the
 * flat check derives its two colours from the material record. taxi_packet_capture_pick works at
 * the other end, choosing from a scene's packets one that suits a given layout and kind. The
 * scene's palette, lookup and indexed textures in queue_draw must be loaded beforehand.
 */
#include "diag/gpucheck/packet_check.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "display/scene/render_queue.h"
#include "display/scene/world_scene.h"
#include "gpu/queue_draw.h"

namespace {

// The sentences of one file reader.
struct read_sentences {
    // Filled by position in the callers, so the order matters: swapping two members would report
    // the wrong cause without a compile error.
    const char *path, *missing, *metadata, *truncated, *trailing;
};

// Returns null with the capture in out, or the caller's own sentence for the stage that failed. A
// missing scene, world or indexed asset and a name that cannot be formed are reported as metadata.
const char *read_capture(const taxi_packet_check_scene *scene, uint32_t layout, uint32_t kind,
                         const read_sentences &say, taxi_packet_capture *out)
{
    char name[TAXI_CHECK_PATH_CAPACITY];
    if (!scene || !scene->world || !queue_draw.indexed ||
        taxi_packet_capture_name(layout, scene->scene_index + 1, kind, name, sizeof name) != 0)
        return say.metadata;
    std::vector<uint8_t> bytes;
    // One byte over the layout's limit is let in, so that a capture with data after its end can be
    // told from one that just fits.
    const int got = taxi_check_fetch(&scene->files, name, taxi_packet_capture_limit(layout) + 1, &bytes);
    if (got < 0)
        return say.path;
    if (got > 0)
        return say.missing;
    // The parser is given the world, the texture count and the scene number, so a capture can be
    // held against the scene now loaded.
    switch (taxi_packet_capture_parse(bytes.data(), bytes.size(), layout, scene->world, queue_draw.indexed->count,
                                      scene->scene_index + 1, out)) {
    case TAXI_PACKET_OK:
        return nullptr;
    case TAXI_PACKET_TRUNCATED:
        return say.truncated;
    case TAXI_PACKET_TRAILING:
        return say.trailing;
    default:
        return say.metadata;
    }
}

int16_t cap() { return queue_draw.textures.city_fade_cap; }

// The GPU counterpart of fill_background. Both use the same palette index, so pixels that neither
// side draws compare equal. The palette must be non-null here; callers test it first.
void clear_background()
{
    taxi_check_gl_clear_rgb555(queue_draw.scene_palette[TAXI_CHECK_BACKGROUND_INDEX], cap());
}

const taxi_shade_table *as_shades(const uint8_t *table) { return reinterpret_cast<const taxi_shade_table *>(table); }

void fill_background(taxi_indexed_frame *frame)
{
    std::memset(frame->pixels, TAXI_CHECK_BACKGROUND_INDEX, sizeof frame->pixels);
}

// Flips the row, as the read-back is bottom-up: pixel (5, 0) is at byte (159 * 240 + 5) * 4 =
// 152660. The caller keeps x and y on the screen.
const uint8_t *gpu_pixel(const std::vector<uint8_t> &gpu, int32_t x, int32_t y)
{
    return &gpu[(size_t(TAXI_FRAME_HEIGHT - 1 - y) * TAXI_FRAME_WIDTH + size_t(x)) * 4];
}

// The expected image is top-down, so pixel (5, 0) is at byte 20 here.
const uint8_t *want_pixel(const std::vector<uint8_t> &want, int32_t x, int32_t y)
{
    return &want[(size_t(y) * TAXI_FRAME_WIDTH + size_t(x)) * 4];
}

// The clipped kind's boundary cases: a three-row quad of one opaque texel
// touching, straddling and leaving the screen's side columns.
const char *clipped_boundaries(const taxi_packet_check_scene *scene, taxi_world_packet packet, int32_t height)
{
    taxi_indexed_texture t{};
    if (taxi_indexed_asset_texture(queue_draw.indexed, static_cast<uint32_t>(packet.texture), &t) != 0 || !t.pixels)
        return "Clipped boundary texture unavailable.";
    const uint16_t *palette = queue_draw.scene_palette;
    // Starts at the size, which is no valid position, to mean that nothing was found. An empty
    // texture ends the same way, before the division by its width.
    uint64_t at = t.size;
    for (uint64_t i = 0; i < t.size; ++i)
        if (t.pixels[i] != 0 && palette[t.pixels[i]] != palette[TAXI_CHECK_BACKGROUND_INDEX]) {
            at = i;
            break;
        }
    if (at == t.size)
        return "Clipped boundary texture has no distinguishable opaque texel.";
    // Texture coordinates carry 16384 per texel. In a texture 64 wide, position 130 is column 2,
    // row 2, so u and v are both 32768.
    const int32_t u = static_cast<int32_t>(at % t.width) * 16384, v = static_cast<int32_t>(at / t.width) * 16384;
    // Left and right x of the quad: ending at column 0, straddling the left edge, starting in the
    // last column 239, and starting just past it at 240.
    const int32_t cases[4][2] = {{-8, 0}, {-1, 1}, {239, 247}, {240, 248}};
    static taxi_indexed_frame frame;
    for (int c = 0; c < 4; ++c) {
        const int32_t corners[4][2] = {{cases[c][0], 4}, {cases[c][1], 4}, {cases[c][1], 7}, {cases[c][0], 7}};
        // The packet came by value, so replacing its outline leaves the caller's alone. Everything
        // else, such as its texture and flags, stays as captured.
        packet.clipped.count = 4;
        // The vertex order is x, u, v, y, unlike a capture's vertices, which begin with x and y.
        // All four corners share one u and v, so the whole quad samples the chosen texel.
        for (int k = 0; k < 4; ++k)
            packet.clipped.vertices[k] = {corners[k][0], u, v, corners[k][1], 0, 0, 4096, 0};
        fill_background(&frame);
        taxi_texture_counts counts{};
        if (taxi_world_indexed_packet_work(&frame, &packet, scene->world, queue_draw.indexed,
                                           as_shades(queue_draw.scene_lookup), 0, 0, &counts) != 1)
            return "Clipped boundary oracle rejected fixture.";
        // Pins down the reference itself: three writes for the three rows 4 to 6, and none for the
        // quad outside. Without this, two blank images would agree and pass.
        if (counts.writes != (c == 3 ? 0 : 3))
            return "Clipped boundary source coverage unexpected.";
        clear_background();
        taxi_check_packet_view view;
        taxi_check_packet_view_set(&view, scene->world, &packet, 0, 0, 0);
        if (taxi_check_draw_once(&view, TAXI_RENDER_WORLD_POLYGON, nullptr, nullptr, nullptr) != 0)
            return "Clipped boundary production draw failed.";
        const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
        const std::vector<uint8_t> want =
            taxi_check_indexed_rgba(&frame, palette, cap(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
        taxi_check_mismatch m{};
        if (taxi_check_compare_rgb(gpu.data(), want.data(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT, 2, &m))
            return "Clipped boundary GPU pixels differ from source-resolution oracle.";
    }
    if (glGetError() != GL_NO_ERROR)
        return "Clipped boundary GPU readback failed.";
    std::printf("PASS clipped GPU boundary coverage: %u complete source-screen pixels across touch-left, odd-left, "
                "right-clip and outside cases; actual production shader/quad, controlled native fixtures not original "
                "full-frame proof.\n",
                4u * TAXI_FRAME_PIXELS);
    return nullptr;
}

// Copies at most eight points, the size of the callers' arrays. Entries past the count are left
// unset, so readers must go by the count.
void capture_outline(const taxi_packet_capture &c, int32_t *xs, int32_t *ys)
{
    for (uint32_t k = 0; k < c.count && k < 8; ++k) {
        xs[k] = c.vertices[k][0];
        ys[k] = c.vertices[k][1];
    }
}

} // namespace

// Nonzero when the routine is one the kind may resolve to. Axis kinds 0 and 1 accept a plain or a
// clipped variant, and kinds 2 to 4 exactly one routine each. The flat layout ignores kind, and an
// unknown layout or kind matches nothing.
int taxi_packet_kind_routine(uint32_t layout, uint32_t kind, uint32_t routine)
{
    switch (layout) {
    case TAXI_PACKET_AXIS:
    case TAXI_PACKET_STRESS:
        switch (kind) {
        case 0:
            return routine == TAXI_ROUTINE_FLAT_SLOPE || routine == TAXI_ROUTINE_FLAT_SLOPE_CLIPPED;
        case 1:
            return routine == TAXI_ROUTINE_STEEP || routine == TAXI_ROUTINE_STEEP_CLIPPED;
        case 2:
            return routine == TAXI_ROUTINE_TEXTURED_CLIPPED;
        case 3:
            return routine == TAXI_ROUTINE_TEXTURED;
        case 4:
            return routine == TAXI_ROUTINE_TEXTURED_FAR;
        default:
            return 0;
        }
    case TAXI_PACKET_SPECIAL:
        return (kind == 0 && routine == TAXI_ROUTINE_BILLBOARD_CLIPPED) ||
               (kind == 1 && routine == TAXI_ROUTINE_BILLBOARD) || (kind == 2 && routine == TAXI_ROUTINE_BILLBOARD_FAR);
    case TAXI_PACKET_FLAT:
        return routine == TAXI_ROUTINE_FLAT || routine == TAXI_ROUTINE_FLAT_CLIPPED;
    default:
        return 0;
    }
}

// Tries the packets as they are first, then copies with their flags rewritten to ask for the kind.
// Polygons settle for the first match, while specials go on to the widest. Returns -1, with out
// untouched, for a null argument or when neither pass finds a match.
int taxi_packet_capture_pick(const taxi_world_packet *packets, uint64_t count, const taxi_world_asset *world,
                             uint32_t layout, uint32_t kind, taxi_world_packet *out)
{
    if (!packets || !world || !out)
        return -1;
    const int32_t want_kind = layout == TAXI_PACKET_SPECIAL ? TAXI_RENDER_WORLD_SPECIAL : TAXI_RENDER_WORLD_POLYGON;
    // The upper bound of 8 vertices matches the outline arrays that the checks fill later.
    auto shape_ok = [&](const taxi_world_packet &p) {
        return !p.culled && p.flags_valid && p.kind == want_kind && p.texture != TAXI_WORLD_UNTEXTURED &&
               (want_kind == TAXI_RENDER_WORLD_SPECIAL || (p.clipped.count >= 3 && p.clipped.count <= 8));
    };
    // A special's check compares inside its rectangle: the widest on the
    // screen is taken.
    auto inside = [&](const taxi_world_packet &p) -> int64_t {
        // Every polygon scores 1, which beats the starting -1, so the first match is taken.
        if (want_kind != TAXI_RENDER_WORLD_SPECIAL)
            return 1;
        const taxi_world_special_projection &sp = p.special;
        // Counts the columns strictly inside the rectangle and on the screen, the same bounds
        // check_special_packet compares. For x0 = 10 and x1 = 20 that is min(19, 240) - max(11, 0)
        // = 8, columns 11 to 18.
        const int64_t w = std::min<int64_t>(sp.screen_x1 - 1, TAXI_FRAME_WIDTH) - std::max<int64_t>(sp.screen_x0 + 1, 0);
        const int64_t h =
            std::min<int64_t>(sp.screen_y1 - 1, TAXI_FRAME_HEIGHT) - std::max<int64_t>(sp.screen_y0 + 1, 0);
        // Both sides must be positive, since two negative lengths would multiply into a false
        // area.
        return w > 0 && h > 0 ? w * h : 0;
    };
    // Starting below zero lets a special with no visible interior be taken when there is nothing
    // wider.
    int64_t best = -1;
    if (layout != TAXI_PACKET_FLAT)
        for (uint64_t i = 0; i < count; ++i)
            if (shape_ok(packets[i]) && inside(packets[i]) > best &&
                taxi_packet_kind_routine(layout, kind, taxi_world_indexed_callback(&packets[i], world))) {
                *out = packets[i];
                best = inside(packets[i]);
                if (want_kind != TAXI_RENDER_WORLD_SPECIAL)
                    return 0;
            }
    if (best >= 0)
        return 0;
    // The flags that select the kind, over a textured packet's own.
    const uint16_t keep = static_cast<uint16_t>(~(TAXI_RASTER_NEAR | TAXI_RASTER_FAR | TAXI_RASTER_SIDE |
                                                  TAXI_RASTER_FLAT_SLOPE | TAXI_RASTER_STEEP_SLOPE |
                                                  TAXI_RASTER_BLINK | TAXI_RASTER_BEYOND_MARGIN));
    // Stays 0 for axis kind 3 and special kind 1: clearing the flags above is enough to ask for
    // those.
    uint16_t add = 0;
    if (layout == TAXI_PACKET_FLAT)
        add = TAXI_RASTER_BLINK;
    else if (layout == TAXI_PACKET_SPECIAL)
        add = kind == 0 ? TAXI_RASTER_SIDE : kind == 2 ? TAXI_RASTER_BEYOND_MARGIN : 0;
    else
        add = kind == 0   ? TAXI_RASTER_FLAT_SLOPE
              : kind == 1 ? TAXI_RASTER_STEEP_SLOPE
              : kind == 2 ? TAXI_RASTER_SIDE
              : kind == 4 ? TAXI_RASTER_BEYOND_MARGIN
                          : 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (!shape_ok(packets[i]) || inside(packets[i]) <= best)
            continue;
        taxi_world_packet p = packets[i];
        p.flags = static_cast<uint16_t>((p.flags & keep) | add);
        // The routine is asked again after the rewrite, because the flags that were kept may still
        // lead elsewhere.
        if (taxi_packet_kind_routine(layout, kind, taxi_world_indexed_callback(&p, world))) {
            *out = p;
            best = inside(p);
            if (want_kind != TAXI_RENDER_WORLD_SPECIAL)
                return 0;
        }
    }
    return best >= 0 ? 0 : -1;
}

// Compares the complete frame first and then the pixels inside the outline, whose count guards
// against a packet too small to prove anything. Kind 4 has its own capture layout and uses the
// stress table in place of the scene's lookup.
const char *check_axis_source_packet(const taxi_packet_check_scene *scene, int32_t width, int32_t height,
                                     uint32_t kind)
{
    const char *name = taxi_packet_axis_kind(kind);
    if (!name)
        return "Axis fixture metadata mismatch.";
    const bool stress = kind == 4;
    const read_sentences say{"Axis fixture path failed.", "Axis fixture metadata mismatch.",
                             "Axis fixture metadata mismatch.", "Axis fixture truncated.",
                             "Axis fixture trailing data."};
    taxi_packet_capture c{};
    if (const char *s = read_capture(scene, stress ? TAXI_PACKET_STRESS : TAXI_PACKET_AXIS, kind, say, &c))
        return s;
    static taxi_world_packet packet;
    taxi_packet_capture_packet(&c, &packet);
    // The packet rebuilt from the capture must select the very routine recorded with it, or the
    // check would be testing some other path.
    if (taxi_world_indexed_callback(&packet, scene->world) != c.routine)
        return "Axis fixture callback mismatch.";

    const uint8_t *table = stress ? taxi_check_stress_table() : queue_draw.scene_lookup;
    static taxi_indexed_frame frame;
    fill_background(&frame);
    // The table and palette tests come first, as the reference drawing and the later clear rely on
    // them.
    if (!table || !queue_draw.scene_palette ||
        taxi_world_indexed_packet(&frame, &packet, scene->world, queue_draw.indexed, as_shades(table), c.first,
                                  c.second) != 1)
        return "Axis native oracle unsupported.";

    taxi_check_gl_scope gl(width, height);
    clear_background();
    taxi_check_packet_view view;
    taxi_check_packet_view_set(&view, scene->world, &packet, stress ? 1 : 0, c.first, c.second);
    uint32_t axis = 0;
    // The counter must be exactly 1: a draw that succeeds by another path would leave the shader
    // under test unproved.
    if (taxi_check_draw_once(&view, TAXI_RENDER_WORLD_POLYGON, stress ? table : nullptr, &axis, nullptr) != 0 ||
        axis != 1)
        return "Axis fixture missed production shader.";

    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    const std::vector<uint8_t> want =
        taxi_check_indexed_rgba(&frame, queue_draw.scene_palette, cap(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    taxi_check_mismatch m{};
    // Covers pixels outside the shape too, so stray or missing edge pixels fail here.
    if (taxi_check_compare_rgb(gpu.data(), want.data(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT, 2, &m)) {
        std::fprintf(stderr, "Captured %s pixel %u,%u channel%u got%u expected%u\n", name, m.x, m.y, m.channel, m.got,
                     m.want);
        return "Captured axis complete GPU coverage mismatch.";
    }
    std::printf("PASS captured %s GPU complete coverage:38400 source-screen pixels against native indexed oracle; "
                "real captured packet, source edge producer/full frame unverified.\n",
                name);

    int32_t xs[8], ys[8];
    // The outline comes from the capture's own vertices and feeds the interior test below.
    capture_outline(c, xs, ys);
    uint32_t interior = 0;
    for (int32_t y = 0; y < TAXI_FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < TAXI_FRAME_WIDTH; ++x) {
            if (!taxi_check_interior(xs, ys, c.count, x, y))
                continue;
            const uint8_t *g = gpu_pixel(gpu, x, y), *w = want_pixel(want, x, y);
            const int ch = taxi_check_channel_off(g, w, 2);
            if (ch >= 0) {
                // Also prints the reference's palette index, which helps tell a wrong texel from a
                // wrong colour conversion.
                std::fprintf(stderr, "Axis %s mismatch (%d,%d) oracle index%u channel%d got%u expected%u\n", name, x,
                             y, frame.pixels[y * TAXI_FRAME_WIDTH + x], ch, g[ch], w[ch]);
                return "Axis source sampling GPU pixel mismatch.";
            }
            ++interior;
        }
    if (interior < 8)
        return "Axis fixture has too few interior pixels.";
    // The boundary cases open no GL scope of their own and so must run while the one above is
    // alive.
    if (kind == 2)
        if (const char *s = clipped_boundaries(scene, packet, height))
            return s;
    std::printf("PASS axis %s GPU source sampling: texture%u, %u interior pixels; snapped diagnostic, continuous4K "
                "interpolation separate.\n",
                name, c.texture, interior);
    // Pushes the PASS line out now, so it is not left in the buffer if a later check ends the
    // process.
    std::fflush(stdout);
    return nullptr;
}

// Like the axis check, but for billboards: only pixels strictly inside the captured rectangle are
// compared, so its edges are not judged. Kind 2 draws with the stress table, and the closing line
// reports that state as artificial.
const char *check_special_packet(const taxi_packet_check_scene *scene, int32_t width, int32_t height, uint32_t kind)
{
    const char *name = taxi_packet_special_kind(kind);
    const read_sentences say{"Special fixture path failed.", "Special source fixture metadata mismatch.",
                             "Special source fixture metadata mismatch.", "Special source fixture metadata mismatch.",
                             "Special source fixture trailing data."};
    if (!name)
        return say.metadata;
    taxi_packet_capture c{};
    if (const char *s = read_capture(scene, TAXI_PACKET_SPECIAL, kind, say, &c))
        return s;
    static taxi_world_packet packet;
    taxi_packet_capture_packet(&c, &packet);
    if (taxi_world_indexed_callback(&packet, scene->world) != c.routine)
        return "Special source callback mismatch.";

    const bool shaded = kind == 2;
    const uint8_t *table = shaded ? taxi_check_stress_table() : queue_draw.scene_lookup;
    static taxi_indexed_frame frame;
    fill_background(&frame);
    if (!table || !queue_draw.scene_palette ||
        taxi_world_indexed_packet(&frame, &packet, scene->world, queue_draw.indexed, as_shades(table), c.first,
                                  c.second) != 1)
        return "Special source native oracle failed.";

    taxi_check_gl_scope gl(width, height);
    clear_background();
    taxi_check_packet_view view;
    taxi_check_packet_view_set(&view, scene->world, &packet, 1, c.first, c.second);
    uint32_t axis = 0;
    // The same lookup must reach both sides: the reference took table above, and the draw is
    // handed it explicitly only when shaded.
    if (taxi_check_draw_once(&view, TAXI_RENDER_WORLD_SPECIAL, shaded ? table : nullptr, &axis, nullptr) != 0 ||
        axis != 1)
        return "Special source production dispatch failed.";

    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    const std::vector<uint8_t> want =
        taxi_check_indexed_rgba(&frame, queue_draw.scene_palette, cap(), TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    uint32_t compared = 0;
    // Strictly inside the rectangle, on the screen.
    for (int32_t y = 0; y < TAXI_FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < TAXI_FRAME_WIDTH; ++x) {
            // The far sides of the rectangle are exclusive and the border is skipped as well: with
            // x from 10 to 20, columns 11 to 18 are compared.
            if (!(c.rect[0] < x && x < c.rect[2] - 1 && c.rect[1] < y && y < c.rect[3] - 1))
                continue;
            if (taxi_check_channel_off(gpu_pixel(gpu, x, y), want_pixel(want, x, y), 2) >= 0) {
                std::fprintf(stderr, "Special %s GPU mismatch x%d y%d index%u\n", name, x, y,
                             frame.pixels[y * TAXI_FRAME_WIDTH + x]);
                return "Special GPU/native indexed source pixel mismatch.";
            }
            ++compared;
        }
    // Keeps a rectangle that is tiny or mostly off the screen from passing with next to nothing
    // compared.
    if (compared < 4)
        return "Special source fixture lacks interior pixel coverage.";
    std::printf("PASS captured special %s production GPU: city%u camera%u texture%u %u interior pixels; %s.\n", name,
                c.city, c.camera, c.texture, compared,
                shaded ? "artificial depth/lookup stress state" : "source producer-zero phase");
    std::fflush(stdout);
    return nullptr;
}

// Needs no reference frame: a flat packet shows two colours in a checkerboard, so each interior
// pixel can be predicted from its position.
const char *check_flat_cache_packet(const taxi_packet_check_scene *scene, int32_t width, int32_t height)
{
    const read_sentences say{"Flat fixture path failed.", "Captured flat fixture missing.",
                             "Captured flat fixture metadata mismatch.", "Flat fixture truncated.",
                             "Flat fixture trailing data."};
    taxi_packet_capture c{};
    if (const char *s = read_capture(scene, TAXI_PACKET_FLAT, 0, say, &c))
        return s;
    static taxi_world_packet packet;
    taxi_packet_capture_packet(&c, &packet);
    // Either flat routine will do, clipped or not; unlike the other checks, the result is not held
    // against the routine in the capture.
    if (!taxi_packet_kind_routine(TAXI_PACKET_FLAT, 0, taxi_world_indexed_callback(&packet, scene->world)))
        return "Fixture does not resolve pure flat callback.";
    if (!queue_draw.scene_palette)
        return "Textured cache fixture missed production flat dispatch.";

    // No background clear is needed, because only pixels inside the packet's outline are examined.
    taxi_check_gl_scope gl(width, height);
    taxi_check_packet_view view;
    taxi_check_packet_view_set(&view, scene->world, &packet, 0, 0, 0);
    uint32_t flat = 0;
    // Here the last counter, the one for flat draws, has to be exactly 1.
    if (taxi_check_draw_once(&view, TAXI_RENDER_WORLD_POLYGON, nullptr, nullptr, &flat) != 0 || flat != 1)
        return "Textured cache fixture missed production flat dispatch.";

    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    int32_t xs[8], ys[8];
    capture_outline(c, xs, ys);
    uint8_t colours[2][3];
    // Bytes 14 and 15 form pair 7 (2 * 7 and 2 * 7 + 1), the top pair in the terms of
    // taxi_attribute_pair.
    taxi_check_capped_rgb(queue_draw.scene_palette[c.material_record[14]], cap(), colours[0]);
    taxi_check_capped_rgb(queue_draw.scene_palette[c.material_record[15]], cap(), colours[1]);
    uint32_t interior = 0;
    for (int32_t y = 0; y < TAXI_FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < TAXI_FRAME_WIDTH; ++x) {
            if (!taxi_check_interior(xs, ys, c.count, x, y))
                continue;
            const uint8_t *g = gpu_pixel(gpu, x, y);
            // An even x + y takes byte 14's colour and an odd one byte 15's, so pixel (5, 4)
            // expects the second. The tolerance is 1, as in check_attribute_patterns.
            if (taxi_check_channel_off(g, colours[(x + y) & 1], 1) >= 0)
                return "Captured textured-to-flat GPU palette/parity mismatch.";
            if (g[3] != 255)
                return "Captured flat packet opacity mismatch.";
            ++interior;
        }
    // An outline that encloses fewer than 8 pixels would prove too little about the pattern, so it
    // fails the check.
    if (interior < 8)
        return "Captured flat packet lacks verified interior pixels.";
    std::printf("PASS captured textured-to-flat production GPU: texture%u/material%u, %u interior palette/parity "
                "pixels; artificial cache1/depth fixture, coverage edges excluded.\n",
                c.texture, c.material, interior);
    std::fflush(stdout);
    return nullptr;
}
