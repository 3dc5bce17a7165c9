#include "gpu/queue_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/wrap.h"
#include "display/raster/billboard_raster.h"
#include "display/palette/palette.h"
#include "display/raster/polygon_raster.h"
#include "display/palette/shade_table.h"
#include "gpu/axis_shader.h"
#include "gpu/material_shader.h"

taxi_queue_draw_state queue_draw = {};

namespace {

enum { kRows = TAXI_FRAME_HEIGHT, kRecords = 1024 };

// The flat class draws through identity banks: bank b maps index i to i.
uint8_t flat_identity[TAXI_SHADE_TABLE_SIZE];
bool flat_identity_ready = false;

const uint8_t *identity_banks()
{
    if (!flat_identity_ready) {
        for (uint32_t i = 0; i < TAXI_SHADE_TABLE_SIZE; ++i)
            flat_identity[i] = static_cast<uint8_t>(i & 0xFF);
        flat_identity_ready = true;
    }
    return flat_identity;
}

// The pause rule: the alternate scene palette while the pause runtime asks
// for it, unless attract or a jump preview runs.
const uint16_t *scene_palette()
{
    const taxi_scene_texture_state &t = queue_draw.textures;
    if (t.pause_alternate && !t.live_attract && !t.jump_preview && queue_draw.pause_scene_palette)
        return queue_draw.pause_scene_palette;
    return queue_draw.scene_palette;
}

int16_t cap() { return queue_draw.textures.city_fade_cap; }

int fatal(const char *sentence)
{
    queue_draw.fatal = sentence;
    return -2;
}

int failure(int32_t kind, uint64_t value, uint32_t line)
{
    queue_draw_failure(taxi_u32(kind), value, line);
    return -1;
}

void emit(const taxi_queue_draw_view &view, float x, float y)
{
    glVertex2f(x * view.scale + view.x_offset, y * view.scale);
}

// A quad whose texture coordinates are its handheld positions.
void position_quad(const taxi_queue_draw_view &view, const float (*corners)[2])
{
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2f(corners[k][0], corners[k][1]);
        emit(view, corners[k][0], corners[k][1]);
    }
    glEnd();
}

int32_t even(int32_t x, int snapped) { return snapped ? static_cast<int32_t>(taxi_u32(x) & ~1u) : x; }

// The rectangle over the filled rows: x from the smallest start to the
// largest start + 2 x length, y from the first to one past the last. 0 when
// no row is filled.
int row_bounds(const taxi_indexed_span *rows, float out[4])
{
    int64_t x0 = INT64_MAX, x1 = INT64_MIN;
    int32_t y0 = -1, y1 = -1;
    for (int32_t y = 0; y < kRows; ++y) {
        if (rows[y].length == 0)
            continue;
        x0 = std::min<int64_t>(x0, rows[y].start);
        x1 = std::max<int64_t>(x1, rows[y].start + 2 * static_cast<int64_t>(rows[y].length));
        if (y0 < 0)
            y0 = y;
        y1 = y + 1;
    }
    if (y0 < 0)
        return 0;
    out[0] = static_cast<float>(x0);
    out[1] = static_cast<float>(y0);
    out[2] = static_cast<float>(x1);
    out[3] = static_cast<float>(y1);
    return 1;
}

// Columns: record c covers x left + 2c..left + 2c + 2 and rows start..start
// + length.
int column_bounds(const taxi_indexed_span *columns, uint32_t count, int32_t left, float out[4])
{
    int64_t y0 = INT64_MAX, y1 = INT64_MIN;
    int64_t c0 = -1, c1 = -1;
    for (uint32_t c = 0; c < count; ++c) {
        if (columns[c].length == 0)
            continue;
        y0 = std::min<int64_t>(y0, columns[c].start);
        y1 = std::max<int64_t>(y1, columns[c].start + static_cast<int64_t>(columns[c].length));
        if (c0 < 0)
            c0 = c;
        c1 = c + 1;
    }
    if (c0 < 0)
        return 0;
    out[0] = static_cast<float>(left + 2 * c0);
    out[1] = static_cast<float>(y0);
    out[2] = static_cast<float>(left + 2 * c1);
    out[3] = static_cast<float>(y1);
    return 1;
}

void rect_corners(const float r[4], float out[4][2])
{
    const float c[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    std::memcpy(out, c, sizeof c);
}

void repeat_wrap()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// ---- Sprites ------------------------------------------------------------------

struct sprite_draw {
    uint32_t texture;
    uint32_t width, height;
    const char *sentence; // fatal sentence of a refused program
};

// The axis-program billboard over filled records with the given quad.
int draw_sprite(const taxi_queue_draw_view &view, const taxi_indexed_span *rows, int32_t left,
                const sprite_draw &d, const float (*quad)[2])
{
    glEnable(GL_TEXTURE_2D);
    texture_mode_bind(d.texture, queue_draw.textures.scenery);
    repeat_wrap();
    if (!taxi_axis_shader_begin(rows, kRows, 0, left, d.width, d.height, queue_draw.snapped))
        return fatal(d.sentence);
    glColor4ub(255, 255, 255, 255);
    position_quad(view, quad);
    taxi_axis_shader_end();
    return 0;
}

void rect_quad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int snapped, float out[4][2])
{
    const float r[4] = {static_cast<float>(even(x0, snapped)), static_cast<float>(y0),
                        static_cast<float>(even(x1, snapped)), static_cast<float>(y1)};
    rect_corners(r, out);
}

// Customers and markers: billboard rows unless mirrored, then affine rows
// of the quad (x0, y1), (x0, y0), (x1, y0), (x1, y1) with the corners' u, v.
int billboard_request_rows(taxi_indexed_span *rows, const taxi_billboard_request &r, uint32_t w, uint32_t h,
                           int32_t left, int32_t right, float quad[4][2])
{
    const int32_t x0 = r.screen[0], y0 = r.screen[1], x1 = r.screen[2], y1 = r.screen[3];
    const float q[4][2] = {{static_cast<float>(x0), static_cast<float>(y1)},
                           {static_cast<float>(x0), static_cast<float>(y0)},
                           {static_cast<float>(x1), static_cast<float>(y0)},
                           {static_cast<float>(x1), static_cast<float>(y1)}};
    std::memcpy(quad, q, sizeof q);
    if (taxi_indexed_billboard_packet_flags(0, r.mirrored, 1) & 0x8)
        return taxi_indexed_billboard_rows_bounds(rows, x0, y0, x1, y1, w, h, left, right, 1, 0);
    const int32_t xs[4] = {x0, x0, x1, x1}, ys[4] = {y1, y0, y0, y1};
    taxi_raster_vertex v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = {xs[k], ys[k], r.u[k], r.v[k], k == 1 || k == 2 ? r.view[2] : r.view[5]};
    return taxi_indexed_affine_rows_bounds(rows, v, 4, left, right, 1);
}

int draw_sprite_kind(const taxi_queue_draw_view &view, int32_t kind, uint64_t value, int32_t left, int32_t right)
{
    const taxi_queue_draw_state &s = queue_draw;
    static taxi_indexed_span rows[kRecords];
    float quad[4][2];
    switch (kind) {
    case TAXI_RENDER_TRAFFIC: {
        const taxi_traffic_presentation *cars = view.traffic ? view.traffic : s.traffic;
        const uint32_t count = view.traffic ? TAXI_QUEUE_TRAFFIC : s.traffic_count;
        if (!cars || value >= count)
            return failure(kind, value, __LINE__);
        const taxi_traffic_presentation &car = cars[value];
        const taxi_screen_rect &r = car.screen;
        const uint64_t index = uint64_t{taxi_u32(car.variant)} * 16 + taxi_u32(car.view.frame);
        if (!s.traffic_textures || car.view.frame < 0 || car.view.frame > 15 || index >= s.traffic_texture_count)
            return failure(kind, value, __LINE__);
        if (taxi_queue_sprite_culled(r.left, r.top, r.right, r.bottom, left, right))
            return 0;
        if (!taxi_indexed_billboard_rows_bounds(rows, r.left, r.top, r.right, r.bottom, 128, 64, left, right, 1, 0))
            return failure(kind, value, __LINE__);
        rect_quad(r.left, r.top, r.right, r.bottom, s.snapped, quad);
        return draw_sprite(view, rows, left,
                           {s.traffic_textures[index], 128, 64, "Original traffic/shadow bitmap sampling setup failed."},
                           quad);
    }
    case TAXI_RENDER_SHADOW: {
        if (value != 0 || s.shadow_frame >= TAXI_QUEUE_SHADOW_FRAMES || !s.shadow_textures)
            return failure(kind, value, __LINE__);
        const int32_t *r = s.shadow.screen;
        if (taxi_queue_sprite_culled(r[0], r[1], r[2], r[3], left, right))
            return 0;
        const int inside = r[0] >= left && r[2] <= right && r[1] >= 0 && r[3] <= TAXI_FRAME_HEIGHT;
        if (!taxi_indexed_billboard_rows_bounds(rows, r[0], r[1], r[2], r[3], 64, 32, left, right, inside ? 0 : 1, 0))
            return failure(kind, value, __LINE__);
        rect_quad(r[0], r[1], r[2], r[3], s.snapped, quad);
        return draw_sprite(view, rows, left,
                           {s.shadow_textures[s.shadow_frame], 64, 32,
                            "Original traffic/shadow bitmap sampling setup failed."},
                           quad);
    }
    case TAXI_RENDER_PASSENGER:
    case TAXI_RENDER_MARKER: {
        const bool marker = kind == TAXI_RENDER_MARKER;
        if (marker && (s.marker_mask & 1))
            return 0;
        const taxi_billboard_request *list = marker ? s.markers : s.passengers;
        const uint32_t count = marker ? std::min<uint32_t>(s.marker_count, TAXI_QUEUE_MARKERS)
                                      : std::min<uint32_t>(s.customer_count, TAXI_QUEUE_PASSENGERS);
        const uint32_t frames = marker ? TAXI_QUEUE_MARKER_FRAMES : TAXI_QUEUE_PASSENGER_FRAMES;
        const uint32_t *textures = marker ? s.marker_textures : s.passenger_textures;
        if (!list || !textures || value >= count || list[value].frame >= frames)
            return failure(kind, value, __LINE__);
        const taxi_billboard_request &b = list[value];
        if (taxi_queue_sprite_culled(b.screen[0], b.screen[1], b.screen[2], b.screen[3], left, right))
            return 0;
        const uint32_t w = marker ? 64 : 32, h = 64;
        if (!billboard_request_rows(rows, b, w, h, left, right, quad))
            return failure(kind, value, __LINE__);
        return draw_sprite(view, rows, left,
                           {textures[b.frame], w, h, "Original passenger bitmap sampling setup failed."}, quad);
    }
    case TAXI_RENDER_BALL: {
        if (!s.balls || value >= TAXI_QUEUE_BALLS || view.scale <= 0)
            return failure(kind, value, __LINE__);
        const taxi_queue_ball &b = s.balls[value];
        const uint32_t k = (b.image - TAXI_QUEUE_BALL_IMAGE) / 1024;
        if ((b.kind != 8 && b.kind != 12) || b.image < TAXI_QUEUE_BALL_IMAGE ||
            (b.image - TAXI_QUEUE_BALL_IMAGE) % 1024 != 0 || k >= TAXI_QUEUE_BALL_TEXTURES || !s.ball_textures[k])
            return failure(kind, value, __LINE__);
        if (taxi_queue_sprite_culled(b.x0, b.y0, b.x1, b.y1, left, right))
            return 0;
        if (!taxi_indexed_billboard_rows_bounds(rows, b.x0, b.y0, b.x1, b.y1, 32, 32, left, right, (b.kind >> 2) & 1,
                                                0))
            return failure(kind, value, __LINE__);
        float r[4];
        if (!row_bounds(rows, r))
            return 0;
        rect_corners(r, quad);
        return draw_sprite(view, rows, left, {s.ball_textures[k], 32, 32, "Ball indexed span shader unavailable."},
                           quad);
    }
    case TAXI_RENDER_FLAG: {
        taxi_raster_vertex corners[4];
        if (value != 0 || !s.flag_texture || !s.flag.vertices || !s.flag.rows ||
            s.flag.vertices(s.flag.flag, corners) != 0 || s.flag.rows(rows, s.flag.flag, left, right) != 1)
            return failure(kind, value, __LINE__);
        for (int c = 0; c < 4; ++c) {
            quad[c][0] = static_cast<float>(corners[c].x);
            quad[c][1] = static_cast<float>(corners[c].y);
        }
        // Snapped, the flag covers its rows' whole pixel pairs as the CPU
        // draws them: a turned flag's rows start at the even column left of
        // its edge, outside the corners' polygon.
        if (s.snapped) {
            float r[4];
            if (!row_bounds(rows, r))
                return 0;
            rect_corners(r, quad);
        }
        return draw_sprite(view, rows, left, {s.flag_texture, 32, 64, "Native Flag span shader failed."}, quad);
    }
    default:
        return failure(kind, value, __LINE__);
    }
}

// ---- World packets ----------------------------------------------------------

enum packet_class {
    kPerspectiveRows,
    kPerspectiveColumns,
    kFlat,
    kShadedFlat,
    kKeyedShadedRows,
    kUnshadedClipped,
    kUnshaded,
    kAttribute,
    kSpecialBillboard,
    kPlain,
};

packet_class class_of(uint32_t routine, int32_t kind)
{
    if (kind == TAXI_RENDER_WORLD_SPECIAL) {
        return routine == TAXI_ROUTINE_BILLBOARD_CLIPPED || routine == TAXI_ROUTINE_BILLBOARD ||
                       routine == TAXI_ROUTINE_BILLBOARD_FAR
                   ? kSpecialBillboard
                   : kPlain;
    }
    if (kind != TAXI_RENDER_WORLD_POLYGON)
        return kPlain;
    switch (routine) {
    case TAXI_ROUTINE_FLAT_SLOPE_CLIPPED:
    case TAXI_ROUTINE_FLAT_SLOPE:
        return kPerspectiveRows;
    case TAXI_ROUTINE_STEEP_CLIPPED:
    case TAXI_ROUTINE_STEEP:
        return kPerspectiveColumns;
    case TAXI_ROUTINE_FLAT_CLIPPED:
    case TAXI_ROUTINE_FLAT:
        return kFlat;
    case TAXI_ROUTINE_FLAT_FAR:
        return kShadedFlat;
    case TAXI_ROUTINE_TEXTURED_FAR:
        return kKeyedShadedRows;
    case TAXI_ROUTINE_TEXTURED_CLIPPED:
        return kUnshadedClipped;
    case TAXI_ROUTINE_TEXTURED:
        return kUnshaded;
    case TAXI_ROUTINE_ATTRIBUTE:
        return kAttribute;
    default:
        return kPlain;
    }
}

// The scene texture's size, 0 x 0 beyond the textures.
void texture_size(uint32_t index, uint32_t *w, uint32_t *h)
{
    const taxi_scene_mesh *m = queue_draw.mesh;
    *w = *h = 0;
    if (m && index < m->texture_count && index < m->textures.size()) {
        *w = m->textures[index].width;
        *h = m->textures[index].height;
    }
}

uint32_t scene_texture(int32_t index)
{
    if (!queue_draw.mesh || index < 0)
        return 0;
    return taxi_scene_texture_id(queue_draw.mesh, &queue_draw.textures, taxi_u32(index), &ai_4k_scene);
}

int world_span_failure(int32_t kind, uint64_t value, uint32_t routine, const taxi_world_packet &p, int32_t left,
                       int32_t right, uint32_t w, uint32_t h, uint32_t bank, uint32_t line)
{
    const taxi_world_special_projection &sp = p.special;
    std::fprintf(stderr, "WORLD SPAN FAILURE: kind%u callback%08x count%u texture%u clip%d..%d\n", taxi_u32(kind),
                 routine, p.clipped.count, taxi_u32(p.texture), left, right);
    std::fprintf(stderr, "special bounds%d,%d..%d,%d texture dimensions%u,%u bank%u\n", sp.screen_x0, sp.screen_y0,
                 sp.screen_x1, sp.screen_y1, w, h, bank);
    const uint32_t n = std::min<uint32_t>(p.clipped.count, TAXI_WORLD_LIST_VERTICES);
    for (uint32_t k = 0; k < n; ++k) {
        const taxi_world_packet_vertex &v = p.clipped.vertices[k];
        std::fprintf(stderr, "vertex%u x%ld y%ld u%ld v%ld depth%ld\n", k, static_cast<long>(v.screen_x),
                     static_cast<long>(v.screen_y), static_cast<long>(v.u), static_cast<long>(v.v),
                     static_cast<long>(v.depth));
    }
    return failure(kind, value, line);
}

// Three probe pixels of a rows draw, for the snapped GPU checks.
void uv_audit(const taxi_world_packet &p, uint32_t routine, const taxi_indexed_span *rows, uint32_t w, uint32_t h)
{
    static const int32_t probes[3][2] = {{136, 61}, {220, 70}, {180, 66}};
    for (const auto &probe : probes) {
        const int32_t x = probe[0], y = probe[1];
        const taxi_indexed_span &r = rows[y];
        if (!(r.start < x && r.length != 0 && r.start + 2 * static_cast<int64_t>(r.length) >= x))
            continue;
        const uint32_t m = taxi_u32(x - r.start) >> 1;
        const uint32_t su = ((taxi_u32(r.u) + taxi_u32(r.du) * m) >> 14) & (w - 1);
        const uint32_t sv = ((taxi_u32(r.v) + taxi_u32(r.dv) * m) >> 14) & (h - 1);
        std::printf("UV_AUDIT source%u callback%08x pixel%d,%d span%d pairs%u u%u v%u du%u dv%u sample%u,%u "
                    "dimensions%u,%u\n",
                    p.element, routine, x, y, r.start, static_cast<uint32_t>(r.length), taxi_u32(r.u), taxi_u32(r.v),
                    taxi_u32(r.du), taxi_u32(r.dv), su, sv, w, h);
    }
}

// GL_ALPHA_TEST off for a coverage draw, back on afterwards when it was on.
struct alpha_test_guard {
    bool restore = false;
    explicit alpha_test_guard(bool off)
    {
        if (off && glIsEnabled(GL_ALPHA_TEST)) {
            glDisable(GL_ALPHA_TEST);
            restore = true;
        }
    }
    ~alpha_test_guard()
    {
        if (restore)
            glEnable(GL_ALPHA_TEST);
    }
};

int draw_plain(const taxi_queue_draw_view &view, int32_t kind, uint64_t value, const taxi_world_packet &p)
{
    const taxi_scene_mesh *mesh = queue_draw.mesh;
    if (kind != TAXI_RENDER_WORLD_POLYGON && kind != TAXI_RENDER_WORLD_SPECIAL)
        return failure(kind, value, __LINE__);
    const bool textured = p.texture != TAXI_WORLD_UNTEXTURED;
    uint32_t w = 0, h = 0;
    if (textured) {
        texture_size(taxi_u32(p.texture), &w, &h);
        glEnable(GL_TEXTURE_2D);
        texture_mode_bind(scene_texture(p.texture), queue_draw.textures.scenery);
        glColor4ub(255, 255, 255, 255);
    } else {
        if (view.coverage)
            queue_draw.effect_background_coverage_valid = 0;
        uint8_t colour[4] = {0, 0, 0, 255};
        if (mesh && p.material < mesh->material_count && p.material < mesh->materials.size())
            taxi_palette_fade_cap_rgba(mesh->materials[p.material].colour, colour, 1, cap());
        glDisable(GL_TEXTURE_2D);
        glColor4ub(colour[0], colour[1], colour[2], colour[3]);
    }
    if (kind == TAXI_RENDER_WORLD_SPECIAL) {
        const taxi_world_special_projection &sp = p.special;
        const float x0 = static_cast<float>(sp.screen_x0), y0 = static_cast<float>(sp.screen_y0);
        const float x1 = static_cast<float>(sp.screen_x1), y1 = static_cast<float>(sp.screen_y1);
        const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        glBegin(GL_QUADS);
        for (const auto &c : corners) {
            if (textured)
                glTexCoord2f(c[2], c[3]);
            emit(view, c[0], c[1]);
        }
        glEnd();
        return 0;
    }
    const uint32_t n = std::min<uint32_t>(p.clipped.count, TAXI_WORLD_LIST_VERTICES);
    glBegin(GL_TRIANGLE_FAN);
    for (uint32_t k = 0; k < n; ++k) {
        const taxi_world_packet_vertex &v = p.clipped.vertices[k];
        if (textured && w && h)
            glTexCoord2f(static_cast<float>(v.u / (16384.0 * w)), static_cast<float>(v.v / (16384.0 * h)));
        emit(view, static_cast<float>(v.screen_x), static_cast<float>(v.screen_y));
    }
    glEnd();
    return 0;
}

int draw_attribute(const taxi_queue_draw_view &view, const taxi_world_packet &p, const taxi_world_material &m)
{
    if (!taxi_material_shader_begin(m.shades, scene_palette(), cap()))
        return fatal("Native attribute material shader failed.");
    if (view.coverage && !taxi_material_shader_bitmap_coverage(1)) {
        taxi_material_shader_end();
        return fatal("Attribute BG coverage setup failed.");
    }
    queue_draw.attribute_pattern_draws += 1;
    {
        alpha_test_guard guard(view.coverage != 0);
        const uint32_t n = std::min<uint32_t>(p.clipped.count, TAXI_WORLD_LIST_VERTICES);
        glBegin(GL_TRIANGLE_FAN);
        for (uint32_t k = 0; k < n; ++k) {
            const taxi_world_packet_vertex &v = p.clipped.vertices[k];
            glTexCoord3f(static_cast<float>(v.screen_x), static_cast<float>(v.screen_y),
                         static_cast<float>(std::ldexp(static_cast<double>(v.shade), -24)));
            emit(view, static_cast<float>(v.screen_x), static_cast<float>(v.screen_y));
        }
        glEnd();
    }
    taxi_material_shader_end();
    return 0;
}

int draw_world(const taxi_queue_draw_view &view, int32_t kind, uint64_t value, int32_t left, int32_t right)
{
    const taxi_world_frame &wf = *view.frame;
    if (!wf.packets || !wf.world || !wf.world->materials || value >= wf.packet_count)
        return failure(kind, value, __LINE__);
    const taxi_world_packet &p = wf.packets[value];
    if (p.culled)
        return 0;
    if (p.material >= wf.world->material_count)
        return failure(kind, value, __LINE__);
    const taxi_world_material &m = wf.world->materials[p.material];
    const uint32_t routine = taxi_world_indexed_callback(&p, wf.world);
    const packet_class cls = class_of(routine, kind);
    if (cls == kPlain)
        return draw_plain(view, kind, value, p);
    if (cls == kAttribute) {
        if (p.clipped.count < 3 || p.clipped.count > 8)
            return failure(kind, value, __LINE__);
        return draw_attribute(view, p, m);
    }

    // Span classes.
    static taxi_indexed_span spans[kRecords];
    if (cls != kSpecialBillboard && (p.clipped.count < 3 || p.clipped.count > 8))
        return failure(kind, value, __LINE__);
    taxi_raster_vertex v[TAXI_RASTER_MAX_VERTICES];
    const uint32_t n = cls == kSpecialBillboard ? 0 : p.clipped.count;
    for (uint32_t k = 0; k < n; ++k) {
        const taxi_world_packet_vertex &c = p.clipped.vertices[k];
        v[k] = {c.screen_x, c.screen_y, c.u, c.v, c.depth};
    }
    const int32_t shade_a = view.shade_override ? view.shade_near : wf.projection.far_depth;
    const int32_t shade_b = view.shade_override ? view.shade_far : wf.projection.far_depth;
    const bool flat = cls == kFlat || cls == kShadedFlat;
    uint32_t w = 2, h = 2;
    if (!flat)
        texture_size(taxi_u32(p.texture), &w, &h);
    uint32_t bank = 0;
    int ok = 0;
    uint32_t records = kRows;
    const bool columns = cls == kPerspectiveColumns;
    const taxi_world_special_projection &sp = p.special;
    switch (cls) {
    case kPerspectiveRows:
        ok = taxi_indexed_perspective_rows_bounds(spans, v, n, left, right);
        break;
    case kPerspectiveColumns:
        records = taxi_u32(right - left) / 2;
        ok = taxi_indexed_perspective_columns_bounds(spans, kRecords, v, n, left, right);
        break;
    case kFlat:
        ok = taxi_indexed_flat_rows_bounds(spans, v, n, left, right);
        break;
    case kShadedFlat:
        ok = taxi_indexed_shaded_flat_rows_bounds(spans, v, n, left, right, shade_a, shade_b);
        break;
    case kKeyedShadedRows:
        ok = taxi_indexed_shaded_rows_bounds(spans, v, n, left, right, shade_a, shade_b);
        break;
    case kUnshadedClipped:
        ok = taxi_indexed_unshaded_clipped_rows_bounds(spans, v, n, left, right);
        break;
    case kUnshaded:
        ok = taxi_indexed_affine_rows_bounds(spans, v, n, left, right, 0);
        break;
    default: // kSpecialBillboard
        if (routine == TAXI_ROUTINE_BILLBOARD_FAR && !taxi_indexed_billboard_bank(&bank, sp.depth, shade_a, shade_b))
            return failure(kind, value, __LINE__);
        if (sp.screen_x1 <= sp.screen_x0 || sp.screen_y1 <= sp.screen_y0 ||
            taxi_queue_sprite_culled(sp.screen_x0, sp.screen_y0, sp.screen_x1, sp.screen_y1, left, right))
            return 0;
        ok = taxi_indexed_billboard_rows_bounds(spans, sp.screen_x0, sp.screen_y0, sp.screen_x1, sp.screen_y1, w, h,
                                                left, right, routine == TAXI_ROUTINE_BILLBOARD ? 0 : 1, bank);
        break;
    }
    if (!ok)
        return world_span_failure(kind, value, routine, p, left, right, w, h, bank, __LINE__);

    float r[4];
    if (columns ? (left == right || !column_bounds(spans, records, left, r)) : !row_bounds(spans, r))
        return 0;
    if (queue_draw.snapped && queue_draw.source_scene_gpu_requested && !columns && !flat)
        uv_audit(p, routine, spans, w, h);

    glEnable(GL_TEXTURE_2D);
    texture_mode_bind(flat ? 0 : scene_texture(p.texture), queue_draw.textures.scenery);
    repeat_wrap();
    if (!taxi_axis_shader_begin(spans, records, columns ? 1 : 0, left, w, h, queue_draw.snapped))
        return fatal("Native perspective axis shader failed.");

    const bool shaded = flat || cls == kKeyedShadedRows || routine == TAXI_ROUTINE_BILLBOARD_FAR;
    if (shaded) {
        static const uint8_t zero_index = 0;
        taxi_indexed_texture image{1, 1, 0, 0, &zero_index, 1};
        const uint8_t *table = cls == kFlat ? identity_banks()
                               : queue_draw.shade_lookup_check ? queue_draw.shade_lookup_check
                                                               : queue_draw.scene_lookup;
        const char *sentence = nullptr;
        if (!flat && (!queue_draw.indexed || taxi_indexed_asset_texture(queue_draw.indexed, taxi_u32(p.texture), &image) != 0))
            sentence = "Native shaded texture lookup failed.";
        else if (!taxi_axis_shader_lookup(&image, table, scene_palette(), cap()))
            sentence = "Native shaded texture lookup failed.";
        else if (flat && !taxi_axis_shader_flat(m.shades[14], m.shades[15]))
            sentence = "Native shaded flat lookup failed.";
        else if (routine == TAXI_ROUTINE_BILLBOARD_FAR && !taxi_axis_shader_special())
            sentence = "Native shaded special lookup failed.";
        else if (view.coverage && !taxi_axis_shader_bitmap_coverage(1))
            sentence = "Shaded BG coverage setup failed.";
        if (sentence) {
            taxi_axis_shader_end();
            return fatal(sentence);
        }
    }
    queue_draw.axis_draws += 1;
    if (cls == kFlat)
        queue_draw.flat_pattern_draws += 1;
    glColor4ub(255, 255, 255, 255);
    {
        alpha_test_guard guard(view.coverage != 0 && shaded);
        float quad[4][2];
        if (kind == TAXI_RENDER_WORLD_SPECIAL)
            rect_quad(sp.screen_x0, sp.screen_y0, sp.screen_x1, sp.screen_y1, queue_draw.snapped, quad);
        else
            rect_corners(r, quad);
        position_quad(view, quad);
    }
    taxi_axis_shader_end();
    return 0;
}

} // namespace

void taxi_queue_draw_bounds(const taxi_queue_draw_view *view, int snapped, int32_t *left, int32_t *right)
{
    if (snapped || !view || !(view->scale > 0)) {
        *left = 0;
        *right = TAXI_FRAME_WIDTH;
        return;
    }
    *left = 2 * static_cast<int32_t>(std::floor(-view->x_offset / view->scale / 2.0f));
    *right = 2 * static_cast<int32_t>(std::ceil((view->x_offset / view->scale + 240.0f) / 2.0f));
}

int taxi_queue_sprite_culled(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left, int32_t right)
{
    const int32_t a = static_cast<int32_t>(taxi_u32(std::max(x0, left)) & ~1u);
    const int32_t b = static_cast<int32_t>(taxi_u32(std::min(x1, right)) & ~1u);
    return a >= b || y1 <= 0 || y0 >= TAXI_FRAME_HEIGHT || y1 <= y0 ? 1 : 0;
}

void queue_draw_failure(uint32_t kind, uint64_t payload, uint32_t line)
{
    std::fprintf(stderr,
                 "QUEUE DRAW FAILURE: kind%u payload%zu line%u traffic_count%u passenger_count%zu marker_count%u\n",
                 kind, static_cast<size_t>(payload), line, queue_draw.traffic_count,
                 static_cast<size_t>(queue_draw.customer_count), queue_draw.marker_count);
}

int draw_queue_packet(void *user, int32_t kind, uint64_t value)
{
    const taxi_queue_draw_view *view = static_cast<const taxi_queue_draw_view *>(user);
    if (!view || !view->frame)
        return failure(kind, value, __LINE__);
    int32_t left = 0, right = 0;
    taxi_queue_draw_bounds(view, queue_draw.snapped, &left, &right);
    switch (kind) {
    case TAXI_RENDER_TRAFFIC:
    case TAXI_RENDER_PASSENGER:
    case TAXI_RENDER_SHADOW:
    case TAXI_RENDER_FLAG:
    case TAXI_RENDER_BALL:
    case TAXI_RENDER_MARKER:
        return draw_sprite_kind(*view, kind, value, left, right);
    default:
        return draw_world(*view, kind, value, left, right);
    }
}

int flag_palette_upload(const uint8_t *indices, const uint16_t *palette, int16_t level)
{
    if (!indices || !palette)
        return -1;
    static uint8_t rgba[32 * 64 * 4];
    for (uint32_t i = 0; i < 32 * 64; ++i) {
        const uint16_t c = taxi_palette_fade_cap_rgb555(palette[indices[i]], level);
        uint8_t *o = rgba + 4 * i;
        o[0] = static_cast<uint8_t>((c & 31) * 255 / 31);
        o[1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
        o[2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        o[3] = indices[i] ? 255 : 0;
    }
    texture_mode_bind(queue_draw.flag_texture, queue_draw.textures.scenery);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return 0;
}

const char *ball_palette_upload(const uint8_t *indices, const uint16_t *palette, int16_t level,
                                taxi_ball_palette_fn convert)
{
    static uint8_t rgba[TAXI_QUEUE_BALL_TEXTURES * 32 * 32 * 4];
    if (!convert || convert(indices, palette, level, rgba) != 0)
        return "Ball registered palette invalid.";
    for (uint32_t k = 0; k < TAXI_QUEUE_BALL_TEXTURES; ++k) {
        texture_mode_bind(queue_draw.ball_textures[k], queue_draw.textures.scenery);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba + k * 4096);
    }
    return nullptr;
}
