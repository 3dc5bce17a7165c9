/*
 * Compares what the render queue's consumer draws with colours predicted by the CPU raster, for
 * one sprite against one floor. The raster first yields two probe pixels per sprite category, and
 * a floor colour is then picked that differs from the opaque probes. Each category is drawn in the
 * four queue orders, and the probes are read back from the framebuffer. The consumer takes its
 * input from the global queue_draw, which is pointed at a local scene for the duration and must be
 * put back before that scene goes away.
 */
#include "diag/gpucheck/queue_occlusion.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "common/wrap.h"
#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "display/raster/billboard_raster.h"
#include "display/scene/render_queue.h"
#include "gpu/drive_art.h"
#include "gpu/queue_draw.h"

// The first two rows push the floor first, so only the buckets can flip the result. The last two
// share bucket 80, so only the push order can.
const taxi_queue_check_order taxi_queue_check_orders[TAXI_QUEUE_CHECK_ORDERS] = {
    {20, 80, 1, 0}, // the floor nearer
    {80, 20, 1, 1}, // the sprite nearer
    {80, 80, 1, 0}, // one bucket, the floor pushed first: drawn last
    {80, 80, 0, 1}, // one bucket, the sprite pushed first
};

namespace {

constexpr int32_t kWidth = TAXI_FRAME_WIDTH, kHeight = TAXI_FRAME_HEIGHT;
constexpr int32_t kDepth = 1024;
constexpr int32_t kHalfFrame = 32 << 14, kFrameHeight = 64 << 14; // a customer frame in texels << 14

struct category {
    int32_t kind;
    int mirrored;
    uint32_t w, h;
};
// The check reads entry 0 as traffic and handles the others by kind. Both passenger entries use
// the same first passenger texture and differ in facing alone. Width and height must equal the
// loaded source's and be powers of two, as the texel masks require.
const category kCategories[TAXI_QUEUE_CHECK_CATEGORIES] = {
    {TAXI_RENDER_TRAFFIC, 0, 128, 64},
    {TAXI_RENDER_PASSENGER, 0, 32, 64},
    {TAXI_RENDER_PASSENGER, 1, 32, 64},
    {TAXI_RENDER_SHADOW, 0, 64, 32},
};

const taxi_source_texture *source_of(uint32_t id)
{
    if (id == 0)
        return nullptr;
    // The first record with the id decides: if it has no pixels the result is null, even if a
    // later record shares the id.
    for (uint32_t i = 0; i < sprite_sources.count; ++i)
        if (sprite_sources.records[i].id == id)
            return sprite_sources.records[i].pixels ? &sprite_sources.records[i] : nullptr;
    return nullptr;
}

// The customer request over the whole screen, in either facing: the
// corners (x0, y1), (x0, y0), (x1, y0), (x1, y1) with their u and v.
taxi_billboard_request customer_request(int mirrored)
{
    taxi_billboard_request r{};
    r.mirrored = mirrored ? 1u : 0u;
    // Unmirrored, u runs from 0 at the left edge to 32 texels at the right. Mirrored, it starts at
    // 32 and falls to 0, so the frame is sampled backwards.
    r.u[0] = r.u[1] = mirrored ? kHalfFrame : 0;
    r.u[2] = r.u[3] = mirrored ? 0 : kHalfFrame;
    r.v[0] = r.v[3] = kFrameHeight;
    r.view[2] = r.view[5] = kDepth;
    const int32_t screen[4] = {0, 0, kWidth, kHeight};
    std::memcpy(r.screen, screen, sizeof screen);
    return r;
}

// The CPU raster's rows of a category's full-screen sprite. Null, or the
// sentence.
const char *oracle_rows(const category &c, taxi_indexed_span *rows)
{
    if (c.kind != TAXI_RENDER_PASSENGER) {
        const int clipped = c.kind == TAXI_RENDER_TRAFFIC ? 1 : 0; // the shadow lies inside the screen
        return taxi_indexed_billboard_rows_bounds(rows, 0, 0, kWidth, kHeight, c.w, c.h, 0, kWidth, clipped, 0)
                   ? nullptr
                   : "Queue GPU fixture dispatch failed.";
    }
    if (!c.mirrored)
        return taxi_indexed_billboard_rows_bounds(rows, 0, 0, kWidth, kHeight, c.w, c.h, 0, kWidth, 1, 0)
                   ? nullptr
                   : "Passenger rectangle oracle failed.";
    // The mirrored facing goes through the affine raster, with u falling from left to right. The
    // xs and ys below follow the corner order of customer_request, so corner k pairs with r.u[k]
    // and r.v[k].
    const taxi_billboard_request r = customer_request(1);
    const int32_t xs[4] = {0, 0, kWidth, kWidth}, ys[4] = {kHeight, 0, 0, kHeight};
    taxi_raster_vertex v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = {xs[k], ys[k], r.u[k], r.v[k], kDepth};
    return taxi_indexed_affine_rows_bounds(rows, v, 4, 0, kWidth, 1) ? nullptr : "Passenger affine oracle failed.";
}

const uint8_t *texel_at(const taxi_source_texture &s, const uint32_t t[2])
{
    return &s.pixels[(size_t(t[1]) * s.width + t[0]) * 4];
}

// The consumer's sprite records replaced by the controlled ones.
struct controlled_scene {
    taxi_traffic_presentation cars[TAXI_QUEUE_TRAFFIC];
    taxi_billboard_request customer;
    taxi_check_flat_fixture floor;
    taxi_world_packet packet;
    taxi_world_frame frame;
};

void controlled_scene_set(controlled_scene *s, const taxi_world_material &first, uint8_t floor_index)
{
    // Zeroing leaves every car but the first undrawn. The frame set up below points into this same
    // structure, so a scene must not be copied or moved once set.
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    taxi_traffic_presentation &car = s->cars[0];
    car.drawn = car.prepared = 1;
    car.screen = {0, 0, kWidth, kHeight};
    // The world's first material, untextured and unshaded in one colour.
    taxi_check_flat_fixture_set(&s->floor, &s->packet, floor_index, 0, kWidth, kHeight);
    // This replaces the material the fixture call stored, so it has to come after that call.
    // Clearing the shaded flag and writing the floor index into both shades keeps the floor one
    // predictable colour.
    s->floor.material = first;
    s->floor.material.shades[14] = s->floor.material.shades[15] = floor_index;
    s->floor.material.texture = 255;
    s->floor.material.flags = static_cast<uint8_t>(first.flags & ~TAXI_WORLD_MATERIAL_SHADED);
    s->frame.world = &s->floor.world;
    s->frame.packets = &s->packet;
    s->frame.packet_count = 1;
}

void consumer_set(controlled_scene &s, const taxi_compose_drive &d, int mirrored)
{
    // These pointers refer to the caller's scene and the drive's art, without copying either. The
    // fade cap of 31 must match the one used to predict the floor colour, or exact comparison
    // would fail.
    taxi_queue_draw_state &q = queue_draw;
    q.scene_palette = d.scene_palette;
    q.textures.city_fade_cap = 31;
    q.textures.pause_alternate = 0;
    q.traffic = s.cars;
    q.traffic_count = TAXI_QUEUE_TRAFFIC;
    q.traffic_textures = d.art.traffic;
    q.traffic_texture_count = d.art.traffic_count;
    s.customer = customer_request(mirrored);
    q.passengers = &s.customer;
    q.customer_count = 1;
    q.passenger_textures = d.art.passengers;
    q.shadow = taxi_shadow_request{};
    const int32_t screen[4] = {0, 0, kWidth, kHeight};
    std::memcpy(q.shadow.screen, screen, sizeof screen);
    q.shadow_frame = 0;
    q.shadow_textures = d.art.shadow;
    q.fatal = nullptr;
}

void read_pixel(int32_t x, int32_t y, int32_t height, uint8_t out[4])
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts rows from the bottom while callers count from the top, so in a framebuffer
    // 1080 high, y 3 reads row 1076.
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

} // namespace

int taxi_queue_alpha_samples(const taxi_source_texture *s, uint32_t transparent[2], uint32_t opaque[2])
{
    if (!s || !s->pixels)
        return -1;
    bool clear = false, solid = false;
    for (uint32_t y = 0; y < s->height; ++y)
        for (uint32_t x = 0; x < s->width; ++x) {
            const uint8_t a = s->pixels[(size_t(y) * s->width + x) * 4 + 3];
            // Alpha 127 counts as transparent and 128 as opaque. Each slot keeps the first texel
            // found for its kind, and the outputs are complete only when 0 is returned.
            uint32_t *slot = a < 128 ? transparent : opaque;
            bool &seen = a < 128 ? clear : solid;
            if (!seen) {
                slot[0] = x, slot[1] = y;
                seen = true;
            }
        }
    return clear && solid ? 0 : -1;
}

int taxi_queue_row_texel(const taxi_indexed_span *rows, uint32_t w, uint32_t h, int32_t x, int32_t y, uint32_t out[2])
{
    if (!rows || w == 0 || h == 0 || y < 0 || y >= kHeight)
        return -1;
    const taxi_indexed_span &r = rows[y];
    // Length counts pixel pairs: start 10 with length 3 covers x 10 to 15. The 64-bit comparison
    // keeps start plus twice the length from overflowing.
    if (r.length == 0 || x < r.start || int64_t{x} >= r.start + 2 * static_cast<int64_t>(r.length))
        return -1;
    // Both pixels of a pair share one step. With start 0, u 0 and du 16384, x 5 gives m 2 and
    // texel 2. Unsigned arithmetic lets a negative coordinate wrap: u of -1 masks to the last
    // column, w - 1.
    const uint32_t m = taxi_u32(x - r.start) >> 1;
    out[0] = ((taxi_u32(r.u) + taxi_u32(r.du) * m) >> 14) & (w - 1);
    out[1] = ((taxi_u32(r.v) + taxi_u32(r.dv) * m) >> 14) & (h - 1);
    return 0;
}

void taxi_queue_sample_position(const taxi_indexed_span *rows, uint32_t w, uint32_t h, int mirrored,
                                const uint32_t texel[2], int32_t out[2])
{
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t t[2];
            if (taxi_queue_row_texel(rows, w, h, x, y, t) == 0 && t[0] == texel[0] && t[1] == texel[1]) {
                out[0] = x, out[1] = y;
                return;
            }
        }
    // Doubling puts the texel's centre in whole numbers. For w 128, texel 64 gives 129 * 240 / 256
    // = 120, and the mirrored facing turns that into 239 - 120 = 119.
    const int32_t x = static_cast<int32_t>((2 * texel[0] + 1) * kWidth / (2 * w));
    out[0] = mirrored ? kWidth - 1 - x : x;
    out[1] = static_cast<int32_t>((2 * texel[1] + 1) * kHeight / (2 * h));
}

const char *check_queue_occlusion(const taxi_compose_drive *d, const taxi_world_frame *f, int32_t width,
                                  int32_t height)
{
    // The requirement of a fade cap of 31 matches the cap the expected colours are computed with.
    // Only the first traffic texture is needed here; shadow and passenger art are tested below.
    if (!d || d->scene_index < 0 || d->scene_index > 1 || !f || !f->world || !f->world->materials ||
        f->world->material_count == 0 || f->packet_count == 0 || !d->art.traffic || d->art.traffic_count == 0 || !d->art.traffic[0] ||
        d->textures.city_fade_cap != 31 || !d->scene_palette || width < 1 || height < 1)
        return "Queue GPU check requires loaded normal city preview.";

    // The categories, their sources and sample texels.
    const bool passengers = d->passenger_diagnostic != 0;
    const taxi_source_texture *sources[TAXI_QUEUE_CHECK_CATEGORIES] = {};
    uint32_t samples[TAXI_QUEUE_CHECK_CATEGORIES][2][2] = {}; // [category][opaque, transparent][x, y]
    sources[0] = source_of(d->art.traffic[0]);
    if (!sources[0] || sources[0]->width != kCategories[0].w || sources[0]->height != kCategories[0].h)
        return "Traffic GPU source missing for queue check.";
    if (taxi_queue_alpha_samples(sources[0], samples[0][1], samples[0][0]) != 0)
        return "Traffic alpha fixture lacks both sample types.";
    for (uint32_t c = 1; c < TAXI_QUEUE_CHECK_CATEGORIES; ++c) {
        const bool shadow = kCategories[c].kind == TAXI_RENDER_SHADOW;
        // Without the passenger diagnostic the two customer categories keep a null source and are
        // skipped by the later loops. The shadow is still required.
        if (!shadow && !passengers)
            continue;
        const uint32_t *textures = shadow ? d->art.shadow : d->art.passengers;
        sources[c] = textures ? source_of(textures[0]) : nullptr;
        if (!sources[c] || sources[c]->width != kCategories[c].w || sources[c]->height != kCategories[c].h)
            return "Passenger/shadow GPU source missing.";
        if (taxi_queue_alpha_samples(sources[c], samples[c][1], samples[c][0]) != 0)
            return "Passenger/shadow alpha fixture lacks samples.";
    }

    // Where each sample shows and what it must show there.
    struct probe {
        int32_t at[2];
        const uint8_t *texel; // the sprite's texel there
    };
    probe probes[TAXI_QUEUE_CHECK_CATEGORIES][2] = {};
    // One row buffer serves all categories in turn, so a probe keeps its position and a pointer
    // into the source pixels, never a pointer into the rows.
    static taxi_indexed_span rows[TAXI_FRAME_HEIGHT];
    for (uint32_t c = 0; c < TAXI_QUEUE_CHECK_CATEGORIES; ++c) {
        if (!sources[c])
            continue;
        if (const char *s = oracle_rows(kCategories[c], rows))
            return s;
        for (uint32_t k = 0; k < 2; ++k) {
            probe &p = probes[c][k];
            taxi_queue_sample_position(rows, kCategories[c].w, kCategories[c].h, kCategories[c].mirrored,
                                       samples[c][k], p.at);
            uint32_t t[2];
            // The texel is looked up again at the chosen position because the centre fallback may
            // land on a different texel from the sample. If no span covers the pixel, the texel
            // stays null and the floor is expected there.
            if (taxi_queue_row_texel(rows, kCategories[c].w, kCategories[c].h, p.at[0], p.at[1], t) == 0)
                p.texel = texel_at(*sources[c], t);
        }
    }

    // A floor colour that no opaque sample shares, so that each order shows
    // which of the two is on top.
    uint8_t floor_index = 1, floor_rgb[3];
    // The search starts at palette index 1 and stops at the first colour that differs from every
    // opaque probe. Should none differ, index 1 stays selected.
    for (uint32_t i = 1; i < 256; ++i) {
        taxi_check_capped_rgb(d->scene_palette[i], 31, floor_rgb);
        bool distinct = true;
        for (uint32_t c = 0; c < TAXI_QUEUE_CHECK_CATEGORIES; ++c)
            for (const probe &p : probes[c])
                if (p.texel && p.texel[3] >= 128 && std::memcmp(p.texel, floor_rgb, 3) == 0)
                    distinct = false;
        if (distinct) {
            floor_index = static_cast<uint8_t>(i);
            break;
        }
    }
    // Computed again because, after a search without a match, floor_rgb holds the colour of index
    // 255 and not of the selected index.
    taxi_check_capped_rgb(d->scene_palette[floor_index], 31, floor_rgb);

    controlled_scene scene;
    controlled_scene_set(&scene, f->world->materials[0], floor_index);
    const float scale = static_cast<float>(height) / kHeight;
    taxi_queue_draw_view view{&scene.frame, scale, static_cast<float>(width * 0.5 - 120.0 * scale), scene.cars,
                              0, 0, 0, 0};

    // From here to the restore, failures set the sentence and leave the loops instead of
    // returning. An early return would leave queue_draw pointing into the local scene. The inner
    // block also ends the GL frame's lifetime before the restore.
    const taxi_queue_draw_state saved = queue_draw;
    const char *sentence = nullptr;
    {
        taxi_check_sprite_frame gl_frame(width, height, queue_draw.textures.scenery, nullptr, 0);
        for (uint32_t c = 0; c < TAXI_QUEUE_CHECK_CATEGORIES && !sentence; ++c) {
            if (!sources[c])
                continue;
            consumer_set(scene, *d, kCategories[c].mirrored);
            for (uint32_t o = 0; o < TAXI_QUEUE_CHECK_ORDERS && !sentence; ++o) {
                const taxi_queue_check_order &order = taxi_queue_check_orders[o];
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                taxi_render_queue_node nodes[2];
                taxi_render_queue queue;
                taxi_render_queue_init(&queue, nodes, 2);
                // Element 0 is the node pushed first. The last order has floor_first 0, so the
                // sprite is pushed and then the floor, both into bucket 80.
                const uint32_t buckets[2] = {order.floor_first ? order.floor_bucket : order.sprite_bucket,
                                             order.floor_first ? order.sprite_bucket : order.floor_bucket};
                const int32_t kinds[2] = {order.floor_first ? TAXI_RENDER_WORLD_POLYGON : kCategories[c].kind,
                                          order.floor_first ? kCategories[c].kind : TAXI_RENDER_WORLD_POLYGON};
                if (taxi_render_queue_push(&queue, buckets[0], kinds[0], 0) != 0 ||
                    taxi_render_queue_push(&queue, buckets[1], kinds[1], 0) != 0 ||
                    taxi_render_queue_consume(&queue, draw_queue_packet, &view) != 0) {
                    sentence = "Queue GPU fixture dispatch failed.";
                    break;
                }
                glFinish();
                for (uint32_t k = 0; k < 2; ++k) {
                    const probe &p = probes[c][k];
                    // A sprite in front is expected only at an opaque texel; at a transparent one
                    // the floor must show through in every order.
                    const bool sprite = order.sprite_in_front && p.texel && p.texel[3] >= 128;
                    const uint8_t *want = sprite ? p.texel : floor_rgb;
                    // The half moves to the handheld pixel's centre before scaling. At 1920x1080
                    // the scale is 6.75 and the offset 960 - 810 = 150, so handheld pixel (0, 0)
                    // is read at (153, 3).
                    const int32_t fx = static_cast<int32_t>((p.at[0] + 0.5f) * scale + view.x_offset);
                    const int32_t fy = static_cast<int32_t>((p.at[1] + 0.5f) * scale);
                    uint8_t got[4] = {};
                    read_pixel(fx, fy, height, got);
                    if (std::memcmp(got, want, 3) != 0) {
                        std::fprintf(stderr,
                                     "Queue mismatch sprite%u order%u category%u xy%d,%d actual%u,%u,%u "
                                     "expected%u,%u,%u\n",
                                     k, o, c, p.at[0], p.at[1], got[0], got[1], got[2], want[0], want[1], want[2]);
                        sentence = "Shared queue GPU occlusion/alpha/order mismatch.";
                        break;
                    }
                }
            }
        }
    }
    queue_draw = saved;
    if (sentence)
        return sentence;
    std::printf(passengers ? "QUEUE GPU: traffic, shadow and both passenger facings: farther/nearer, equal-bucket "
                             "insertion orders and transparent texels pixel-exact PASS; diagnostic geometry, not "
                             "whole-game fidelity.\n"
                           : "QUEUE GPU: traffic and shadow farther/nearer, equal-bucket insertion orders and "
                             "transparent texels pixel-exact PASS; diagnostic geometry, not whole-game fidelity.\n");
    return nullptr;
}
