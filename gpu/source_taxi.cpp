/*
 * Draws the taxi as two 64x64 affine sprite halves, with its effect sprites, at the handheld's
 * positions scaled to the target. draw_source_taxi either hands the frame to the published-frame
 * drawer or works out a plan, lists halves and effects as sort records and draws that list from
 * its last entry to its first. The plan comes from the camera and vehicle state of two ticks, or
 * from a presented pose. Effects go through draw_native_effect, which relies on the projection and
 * anchor translation its caller has set. The two share source_objects for the captured background,
 * the half mask and the counters, and owned_taxi for placements made earlier in the same frame.
 */
#include "gpu/source_taxi.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/wrap.h"
#include "gpu/capture_file.h"
#include "gpu/gl_overlay.h"
#include "gpu/held_texture.h"
#include "display/obj/obj.h"
#include "display/palette/palette.h"
#include "display/scene/render_history.h"
#include "gpu/obj_shader.h"
#include "gpu/source_owned.h"
#include "gpu/source_packet.h"
#include "sim/vehicle/vehicle_body.h"

// The values go by position: the 3 lands in half_mask, so both halves are drawn from the start. A
// field added before it in the struct would shift the 3 elsewhere and leave the taxi without a
// half. The trailing fields not named here start at zero.
taxi_source_objects source_objects = {0, 0, 0, 0, 0, 3, 0, 0, 0, 0};

namespace {

// kEffectPixels sizes the stack buffer for a decoded effect, so it is a hard limit: a 32x64 frame
// has 2,048 pixels and fits, a 64x64 one has 4,096 and is refused.
enum : uint32_t {
    kHalves = 2,
    kMaxEffects = TAXI_HELD_EFFECTS,
    kEffectBucket = 512, // the u16 bucket 512: byte 17 holds 2
    kEffectPixels = 2048,
};
static_assert(int{TAXI_OWNED_EFFECTS} <= int{TAXI_HELD_EFFECTS}, "an owned effect slot has its held texture");

// One quad of a field (target pixels from the anchor), texture coordinates
// in the field's own pixels.
void field_quad(const int32_t field[5], int32_t ax, int32_t ay, double s)
{
    // Fields hold left, top, width, height and the double-size flag in handheld pixels. With the
    // anchor at x 120, a left edge of 88 and 13.5 target pixels a handheld pixel, the quad starts
    // at -432 from the translated origin.
    taxi_obj_field_quad((field[0] - ax) * s, (field[1] - ay) * s, field[2], field[3], s);
}

// The OBJ program discards every field pixel whose source pixel falls
// outside the sprite, and at 4K a double-size field is millions of target
// pixels mostly outside it. The scissor box bounds the sprite's parallelogram
// in the field (the inverse matrix at the sprite's corners) with a field
// pixel's margin each way, so only discarded fragments fall outside it and
// every drawn pixel is unchanged. origin_x and origin_y are the target pixel
// of the field's top left corner, s target pixels a field pixel.
struct obj_scissor {
    // Stays false when no box was set, and then the saved values below mean nothing and
    // obj_scissor_end must not restore them.
    bool on = false;
    int32_t saved_enabled = 0;
    int32_t saved_box[4]{};
};

// Maps the sprite's four corners through the inverse matrix into the field, takes their bounding
// box, converts it to target pixels and cuts it with the scissor box already in force. Whenever no
// useful box can be made it returns with g.on false, and the quad is drawn under the caller's own
// clipping.
void obj_scissor_begin(obj_scissor &g, const int32_t field[5], const int16_t matrix[4], uint32_t width,
                       uint32_t height, double origin_x, double origin_y, double s, int32_t target_height)
{
    const double a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3];
    const double det = a * d - b * c;
    // A zero determinant has no inverse, so the corners cannot be placed in the field.
    if (det == 0 || s <= 0)
        return;
    // Half the field in field pixels: a 64 pixel sprite gives 32, or 64 when field[4] marks the
    // double-size field. It moves coordinates measured from the centre to ones measured from the
    // top left.
    const double half_x = (width / 2.0) * (field[4] + 1), half_y = (height / 2.0) * (field[4] + 1);
    double lo_x = 1e30, hi_x = -1e30, lo_y = 1e30, hi_y = -1e30;
    for (int k = 0; k < 4; ++k) {
        const double vx = (k & 1 ? 1.0 : -1.0) * width / 2.0, vy = (k & 2 ? 1.0 : -1.0) * height / 2.0;
        // The matrix maps field to sprite in 8.8 fixed point, so its inverse carries a factor of
        // 256. For the matrix 128, 0, 0, 128 the determinant is 16,384, and a corner 32 sprite
        // pixels from the centre lands 256 * 128 * 32 / 16,384 = 64 field pixels from it.
        const double qx = 256.0 * (d * vx - b * vy) / det, qy = 256.0 * (-c * vx + a * vy) / det;
        lo_x = std::min(lo_x, qx);
        hi_x = std::max(hi_x, qx);
        lo_y = std::min(lo_y, qy);
        hi_y = std::max(hi_y, qy);
    }
    // Field pixel p samples q = p - 0.5 (or floor(p) when snapped) less the
    // half field: one field pixel each way covers both.
    const double px0 = std::max(0.0, lo_x + half_x - 1), px1 = std::min(double(field[2]), hi_x + half_x + 2);
    const double py0 = std::max(0.0, lo_y + half_y - 1), py1 = std::min(double(field[3]), hi_y + half_y + 2);
    if (px1 <= px0 || py1 <= py0)
        return;
    // Rounding outward and adding one more target pixel keeps edge fragments inside the box when
    // the scale is fractional.
    double x0 = std::floor(origin_x + px0 * s) - 1, x1 = std::ceil(origin_x + px1 * s) + 1;
    double y0 = std::floor(origin_y + py0 * s) - 1, y1 = std::ceil(origin_y + py1 * s) + 1;
    glGetIntegerv(GL_SCISSOR_TEST, &g.saved_enabled);
    glGetIntegerv(GL_SCISSOR_BOX, g.saved_box);
    // A box set by the caller is intersected, not replaced, so clipping in force before the sprite
    // still holds. GL measures it from the bottom: at a target height of 2,160, a box at y 100 and
    // 200 high covers rows 1,860 to 2,060 from the top.
    if (g.saved_enabled) {
        const double bx0 = g.saved_box[0], bx1 = bx0 + g.saved_box[2];
        const double by1 = target_height - double(g.saved_box[1]), by0 = by1 - g.saved_box[3];
        x0 = std::max(x0, bx0);
        x1 = std::min(x1, bx1);
        y0 = std::max(y0, by0);
        y1 = std::min(y1, by1);
    }
    x0 = std::max(x0, -1e6);
    y0 = std::max(y0, -1e6);
    // Where the boxes do not meet, the far edge is raised to the near one, which gives a size of
    // zero; glScissor rejects negative sizes.
    x1 = std::min(std::max(x1, x0), 1e6);
    y1 = std::min(std::max(y1, y0), 1e6);
    // Back to GL's bottom-left origin: the box's lower edge in top-down rows, y1, becomes its y.
    glScissor(static_cast<int32_t>(x0), static_cast<int32_t>(target_height - y1), static_cast<int32_t>(x1 - x0),
              static_cast<int32_t>(y1 - y0));
    glEnable(GL_SCISSOR_TEST);
    g.on = true;
}

// Must follow the draw that obj_scissor_begin bounded. The box is put back first, and the test is
// switched off again if it was off before.
void obj_scissor_end(const obj_scissor &g)
{
    if (!g.on)
        return;
    glScissor(g.saved_box[0], g.saved_box[1], g.saved_box[2], g.saved_box[3]);
    if (!g.saved_enabled)
        glDisable(GL_SCISSOR_TEST);
}

// The target pixel the current model-view's origin maps to (the pixel
// projection translated to the anchor).
void modelview_origin(double *x, double *y)
{
    double m[16];
    // GL stores the matrix by columns, so elements 12 and 13 are the x and y translation.
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    *x = m[12];
    *y = m[13];
}

// The jump effect check's print of an effect sprite's GL transform.
void print_transform(uint32_t index, int32_t anchor_x, int32_t anchor_y, double s, const int32_t field[5],
                     const int16_t matrix[4])
{
    double m[16], p[16];
    int32_t viewport[4], unit = 0;
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    const double x0 = (field[0] - anchor_x) * s, y0 = (field[1] - anchor_y) * s;
    std::printf("EFFECT GPU TRANSFORM: index%u origin%d,%d pixel%.3f field%d,%d %ux%u double%u matrix%d,%d,%d,%d "
                "quad%.2f,%.2f..%.2f,%.2f modeldiag%.3f,%.3f translate%.3f,%.3f projection%.6f,%.6f "
                "viewport%d,%d,%d,%d activeunit%x.\n",
                index, anchor_x, anchor_y, s, field[0], field[1], taxi_u32(field[2]), taxi_u32(field[3]),
                taxi_u32(field[4]), matrix[0], matrix[1], matrix[2], matrix[3], x0, y0, x0 + field[2] * s,
                y0 + field[3] * s, m[0], m[5], m[12], m[13], p[0], p[5], viewport[0], viewport[1], viewport[2],
                viewport[3], taxi_u32(unit));
}

int32_t effect_count(const taxi_compose_drive &d)
{
    // A negative count becomes 0. The upper limit keeps later indexes inside the drive's sort list
    // and the held effect textures, which are both sized by kMaxEffects.
    const int32_t n = d.effect_count < 0 ? 0 : d.effect_count;
    return n > static_cast<int32_t>(kMaxEffects) ? static_cast<int32_t>(kMaxEffects) : n;
}

} // namespace

void taxi_obj_field_quad(double x0, double y0, double width, double height, double s)
{
    const double x1 = x0 + width * s, y1 = y0 + height * s;
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(x0, y0);
    glTexCoord2d(width, 0);
    glVertex2d(x1, y0);
    glTexCoord2d(width, height);
    glVertex2d(x1, y1);
    glTexCoord2d(0, height);
    glVertex2d(x0, y1);
    glEnd();
}

// Finds the sprite's field, matrix and pixels, from owned_taxi or from the effect asset, caps the
// colours into a copy, uploads that and draws one scissored quad. Null also comes back for an
// effect that is deliberately skipped, so it does not prove that pixels were drawn. The model-view
// must already be translated to the anchor, as draw_source_taxi does.
const char *draw_native_effect(const taxi_compose_drive *d, uint32_t index, int32_t anchor_x, int32_t anchor_y,
                               double s)
{
    taxi_source_objects &o = source_objects;
    if (o.hide_effect_pixels)
        return nullptr;
    if (!d || !d->effects || index >= static_cast<uint32_t>(effect_count(*d)))
        return "Effect draw asset missing.";
    const taxi_effect_request &r = d->effects[index];
    const bool blend = (r.flags & TAXI_EFFECT_REQUEST_BLEND) != 0;
    // A blended effect needs a background captured in this frame that has coverage. Without one it
    // is counted as pending and left out; drawing it opaque would show a solid patch.
    if (blend && !(o.background_valid == 1 && o.background_coverage)) {
        o.effect_blend_pending += 1;
        return nullptr;
    }
    taxi_effect_frame frame{};
    int32_t field[5];
    int16_t matrix[4];
    if (d->owned_graphics && d->owned_owner && !d->source_attract_ai) {
        // The owned effect routine's sprite: its slot's field, matrix and
        // tiles, decoded at the sprite's size (half a double-size field).
        if (index >= TAXI_OWNED_EFFECTS || !owned_taxi.effect_visible[index])
            return nullptr;
        std::memcpy(field, owned_taxi.effect_fields[index], sizeof field);
        std::memcpy(matrix, owned_taxi.effect_matrices[index], sizeof matrix);
        // A double-size field is twice the sprite each way, so its width is halved: a 64 wide
        // field with the flag set holds a 32 wide sprite.
        const uint32_t shift = field[4] ? 1 : 0;
        frame.width = static_cast<uint16_t>(taxi_u32(field[2]) >> shift);
        frame.height = static_cast<uint16_t>(taxi_u32(field[3]) >> shift);
        frame.pixels = owned_taxi.effect_pixels[index];
        frame.pixel_bytes = sizeof owned_taxi.effect_pixels[index];
    } else {
        if (!d->effect_asset ||
            taxi_effect_asset_frame(d->effect_asset, d->source_attract_ai ? 1 : 0, r.sheet_kind, r.frame,
                                    r.sub_index, &frame) != 1)
            return "Effect draw asset missing.";
        // Request coordinates are read as signed 16-bit values, so 0xFFF0 becomes -16 and a sprite
        // can hang over the left or top edge.
        const int32_t x = static_cast<int16_t>(r.x & 0xFFFF), y = static_cast<int16_t>(r.y & 0xFFFF);
        if (taxi_obj_field(x, y, frame.width, frame.height, r.scale, 0, field) != 0 ||
            taxi_obj_matrix_values(0, 256, r.scale, matrix) != 0)
            return "Effect affine field invalid.";
    }
    const uint64_t pixels = uint64_t{frame.width} * frame.height;
    // This test must come before the copy into the stack buffer below. The product is taken in 64
    // bits, and pixel_bytes has to cover four bytes a pixel.
    if (pixels > kEffectPixels || !frame.pixels || frame.pixel_bytes < pixels * 4)
        return "Effect texture exceeds source frame bound.";
    uint8_t capped[kEffectPixels * 4];
    taxi_palette_fade_cap_rgba(frame.pixels, capped, static_cast<size_t>(pixels), d->textures.city_fade_cap);
    // Each request keeps its own texture: a frame's sprites differ, and the
    // same request most often shows the same image in the next frame.
    if (taxi_held_texture_bind(&held_textures.effects[index], frame.width, frame.height, capped,
                               d->textures.scenery, 1) != 0)
        return "Effect texture allocation failed.";
    // From here failures are kept rather than returned, so that taxi_obj_shader_end runs on every
    // path once the shader has been asked for.
    const char *fatal = nullptr;
    if (!taxi_obj_shader_frame_begin(matrix, taxi_u32(field[4]), frame.width, frame.height, frame.width, frame.height,
                                     0, 0, d->axis_snapped_check))
        fatal = "Effect affine shader unavailable.";
    else if (blend && !taxi_obj_shader_background(o.background, o.background_width, o.background_height, 0x1F4F,
                                                  0x0808))
        fatal = "Original smoke BG composition unavailable.";
    if (!fatal && d->jump_effect_render_check && o.transform_prints < 4) {
        o.transform_prints += 1;
        print_transform(index, anchor_x, anchor_y, s, field, matrix);
    }
    if (!fatal) {
        double ox = 0, oy = 0;
        int32_t viewport[4];
        // The target height is not a parameter, so it is read from the viewport; the scissor box
        // needs it to turn rows upside down.
        glGetIntegerv(GL_VIEWPORT, viewport);
        modelview_origin(&ox, &oy);
        obj_scissor clip;
        obj_scissor_begin(clip, field, matrix, frame.width, frame.height, ox + (field[0] - anchor_x) * s,
                          oy + (field[1] - anchor_y) * s, s, viewport[3]);
        field_quad(field, anchor_x, anchor_y, s);
        obj_scissor_end(clip);
        blend ? ++o.effect_blended : ++o.effect_drawn;
    }
    taxi_obj_shader_end();
    return fatal;
}

// Runs the half plan for the older and the newer camera distance to get the two scales, projects
// the taxi's interpolated point through the interpolated view, and derives the centres and matrix
// from the blended scale and roll. *out is written on success alone, so a caller must not read it
// after 0 or -1.
int taxi_source_taxi_plan_of(const taxi_compose_drive *d, taxi_source_taxi_plan *out)
{
    if (!d || !out || !d->car || !d->camera || !d->previous_camera || !d->trig)
        return -1;
    // A presented pose replaces the tick interpolation: its bracket's
    // fraction and camera offsets, its position, heading and roll.
    const taxi_presented_frame *pf = taxi_presented_valid(d->presented);
    const double alpha = pf ? pf->bracket.fraction : d->alpha;
    int32_t distance0 = d->previous_camera->offsets.distance, distance1 = d->camera->offsets.distance;
    if (pf) {
        distance0 = pf->offset_history[taxi_presentation_slot(pf->bracket.a)][2];
        distance1 = pf->offset_history[taxi_presentation_slot(pf->bracket.b)][2];
    }
    // Distances carry 12 fraction bits, so a pullback of 2 units is added as 8,192. Both ticks get
    // the same amount, which keeps it out of the interpolation.
    const int32_t pullback = d->prototype_framing ? taxi_wrap_shl(d->pullback_units, 12) : 0;
    int32_t plan0[5], plan1[5];
    if (taxi_half_plan(plan0, 0, 0, 192, taxi_wrap_add(distance0, pullback), d->previous_camera->base, 256, 0) != 0 ||
        taxi_half_plan(plan1, 0, 0, 192, taxi_wrap_add(distance1, pullback), d->camera->base, 256, 0) != 0)
        return 0;
    const taxi_vehicle_body body = taxi_vehicle_body_of(d->car);
    taxi_point taxi;
    if (pf)
        taxi = pf->pose.a;
    else
        taxi_render_point(&taxi, &d->previous_position, &body.position, alpha);
    const taxi_point unlowered = taxi;
    // The projection uses a point 192 less in y, while the untouched point is kept for the plan's
    // record and the capture line.
    taxi.y = taxi_wrap_sub(taxi.y, 192);
    taxi_camera_view view{};
    // The scenery queue takes its view from this same function, so with the same fraction the taxi
    // and the world are seen from one eye.
    presented_camera_view(&view, d, alpha);
    const taxi_point eye = {view.x, view.y, view.z};
    taxi_source_taxi_plan p{};
    if (taxi_camera_project(&p.screen, &taxi, &eye, view.pitch, view.yaw, view.roll, 192, d->trig) != 1 ||
        p.screen.depth <= 0)
        return 0;
    const int32_t heading =
        pf ? pf->pose.angles[TAXI_POSE_HEADING] : taxi_render_angle(d->previous_heading, body.heading, alpha);
    p.frame = d->sprite_frame ? d->sprite_frame(view.yaw, heading) : 0;
    // The bound guards the 64-entry texture table; a frame outside it, or missing art, gives
    // texture 0.
    p.texture = d->art.taxi && p.frame < 64 ? d->art.taxi[p.frame] : 0;
    // Both rolls are cut to 12 bits and shifted up by 12 to the scale the angle interpolation
    // works in; dividing by 4,096 later brings the result back to whole angle units.
    const int32_t roll_acc = pf ? pf->pose.angles[TAXI_POSE_ROLL]
                                : taxi_render_angle(taxi_wrap_shl(d->previous_roll & 0xFFF, 12),
                                                    taxi_wrap_shl(body.roll & 0xFFF, 12), alpha);
    // Negated and wrapped to a turn of 4,096: a roll of 16 gives 4,080. The table holds sines
    // first, with the cosine of the same angle 4,096 entries further on.
    const uint32_t angle = taxi_u32(-(roll_acc / 4096)) & 0xFFF;
    const int32_t sine = d->trig[angle], cosine = d->trig[4096 + angle];
    // The fraction is cut off toward zero: scales 256 and 261 at a fraction of 0.5 give 258.
    p.scale = static_cast<int32_t>(plan0[0] + alpha * (plan1[0] - plan0[0]));
    // Both take the sine first: (0, 256) is the upright taxi.
    taxi_obj_half_centers(p.screen.x, p.screen.y, p.scale, 1, sine, cosine, p.centres);
    taxi_obj_matrix_values(sine, cosine, p.scale, p.matrix);
    p.taxi = unlowered;
    p.heading = heading;
    p.roll = roll_acc / 4096;
    p.sine = sine;
    p.cosine = cosine;
    p.view = view;
    // Whole units of the older distance, not an interpolated one.
    p.distance = taxi_wrap_add(distance0, pullback) / 4096;
    p.alpha = alpha;
    *out = p;
    return 1;
}

int taxi_source_capture_line(char *out, size_t capacity, const taxi_compose_drive *d,
                             const taxi_source_taxi_plan *plan, int32_t width, int32_t height)
{
    if (!out || !d || !d->camera || !plan)
        return -1;
    const taxi_source_taxi_plan &p = *plan;
    const int n = std::snprintf(
        out, capacity,
        "{\"viewport\":[%d,%d],\"recovered_camera\":true,\"owned_graphics\":%s,\"alpha\":%.17g,\"vehicle\":[%ld,%ld,"
        "%ld,%ld,%ld],\"camera\":[%ld,%ld,%ld,%d,%d,%d],\"distance\":%ld,\"base\":%ld,\"frame\":%u,\"scale\":%ld,"
        "\"depth\":%ld,\"centers\":[[%ld,%ld],[%ld,%ld]]}",
        width, height, d->owned_graphics ? "true" : "false", p.alpha, long{p.taxi.x}, long{p.taxi.y}, long{p.taxi.z},
        long{p.heading}, long{p.roll}, long{p.view.x}, long{p.view.y}, long{p.view.z}, p.view.pitch, p.view.yaw,
        p.view.roll, long{p.distance}, long{d->camera->base}, p.frame, long{p.scale}, long{p.screen.depth},
        long{p.centres[0]}, long{p.centres[1]}, long{p.centres[2]}, long{p.centres[3]});
    // snprintf returns the length it wanted, so a result at or above the capacity means the text
    // was cut short and is refused.
    return n < 0 || size_t(n) >= capacity ? -1 : n;
}

namespace {

// The taxi capture line, once a run, written as one line of its file.
const char *write_source_capture(const taxi_compose_drive &d, const taxi_source_taxi_plan &plan, int32_t width,
                                 int32_t height)
{
    // The written mark is set after a successful write, so a failed one does not count as the
    // run's capture.
    if (!d.source_capture_path || source_objects.capture_written)
        return nullptr;
    char line[1024];
    // One byte is held back: the line feed replaces the terminating zero at line[n], and n + 1
    // bytes are written.
    const int n = taxi_source_capture_line(line, sizeof line - 1, &d, &plan, width, height);
    if (n < 0)
        return "Taxi source capture write failed.";
    line[n] = '\n';
    const int r = taxi_capture_file_write(d.capture_files, d.source_capture_path, line, size_t(n) + 1);
    if (r == TAXI_CAPTURE_UNAVAILABLE)
        return "Taxi source capture unavailable.";
    if (r != TAXI_CAPTURE_WRITTEN)
        return "Taxi source capture write failed.";
    source_objects.capture_written = 1;
    return nullptr;
}

// The jump effect check's print of the OBJ list in drawing order.
void print_order(const taxi_obj_sort_record *list, size_t count)
{
    std::printf("LIVE OBJ ORDER: count%u reverse-draw IDs", static_cast<uint32_t>(count));
    // Walks from the end because drawing does too; the printed ids are in the order they reach the
    // screen.
    for (size_t k = count; k-- > 0;)
        std::printf(" %u", static_cast<uint32_t>(list[k].entry.attr2));
    std::printf("\n");
}

} // namespace

int taxi_source_taxi_half_field(const taxi_source_taxi_plan *p, uint32_t half, int32_t out[5])
{
    if (!p || half > 1)
        return -1;
    return taxi_obj_field(p->centres[2 * half], p->centres[2 * half + 1], 64, 64, p->scale, p->roll != 0, out);
}

// A published frame replaces the whole path. Otherwise the steps depend on one another: the plan
// gives the centres and depth, the owned routine uses them to place its sprites, the list is built
// from those placements or from the plan, and drawing follows the finished order.
int draw_source_taxi(const taxi_compose_drive *d, int32_t width, int32_t height, int handheld, const char **fatal)
{
    if (!fatal)
        return -1;
    *fatal = nullptr;
    if (d && d->source_frame_active == 1) {
        if (d->packet_sample)
            d->packet_sample(1);
        *fatal = source_frame_draw_packet_from(d->source_published, width, height);
        // Called on failure too, so the sampling opened with 1 is closed again.
        if (d->packet_sample)
            d->packet_sample(0);
        return *fatal ? -1 : 1;
    }
    if (!handheld)
        return 0;
    taxi_source_taxi_plan plan{};
    // A null drive also comes back as -1 from the plan, so *d is dereferenced below only for a
    // drive that has its records.
    const int planned = height < 1 ? -1 : taxi_source_taxi_plan_of(d, &plan);
    if (planned < 0) {
        *fatal = "Source taxi field invalid.";
        return -1;
    }
    if (planned == 0)
        return 1;
    if ((*fatal = write_source_capture(*d, plan, width, height)) != nullptr)
        return -1;
    // The owned routine makes this frame's art and places the halves.
    const bool owned = d->owned_graphics && d->owned_owner;
    if (owned && (plan.texture = taxi_owned_frame_texture(d, plan.frame, plan.centres, plan.screen.depth,
                                                          plan.scale, plan.roll, fatal)) == 0)
        return -1;
    const taxi_camera_screen &screen = plan.screen;
    const int32_t *centres = plan.centres;

    // The OBJ list: the two halves, then the effect requests, sorted by the
    // handheld's priority rule; each entry carries its id (0 and 1 the
    // halves, 2 + i effect request i) in its attribute word.
    taxi_obj_sort_record list[kHalves + kMaxEffects]{};
    size_t count = 0;
    // Under the attract AI the owned routine gives the art and the fields,
    // not the order.
    if (owned && !d->source_attract_ai) {
        for (uint32_t k = 0; k < owned_taxi.count; ++k)
            list[count++] = owned_taxi.requests[k];
    } else {
        for (uint32_t h = 0; h < kHalves; ++h) {
            taxi_obj_sort_record &e = list[count++];
            e.position.x = static_cast<int16_t>(centres[2 * h]);
            e.position.y = static_cast<int16_t>(centres[2 * h + 1]);
            // Both halves carry the taxi's own depth as their sort value, while each effect brings
            // the depth of its request.
            e.position.sort = static_cast<int16_t>(screen.depth);
            e.entry.attr2 = static_cast<uint16_t>(h);
        }
    }
    // The owned list holds the placed effects already, in published order.
    const int32_t effects = owned && !d->source_attract_ai ? 0 : effect_count(*d);
    for (int32_t i = 0; i < effects; ++i) {
        const taxi_effect_request &q = d->effects[i];
        // Only bucket 512 is supported here; a request from another one ends the draw instead of
        // being sorted wrongly.
        if (q.bucket != kEffectBucket) {
            *fatal = "Effect source bucket unsupported.";
            return -1;
        }
        taxi_obj_sort_record &e = list[count++];
        e.position.x = static_cast<int16_t>(q.x);
        e.position.y = static_cast<int16_t>(q.y);
        e.position.sort = static_cast<int16_t>(q.depth);
        e.entry.attr2 = static_cast<uint16_t>(2 + i);
    }
    // The owned list is left unsorted because it already stands in its published order.
    if (!(owned && !d->source_attract_ai) && taxi_obj_sort(list, count) != 0) {
        *fatal = "Mixed OBJ sort invalid.";
        return -1;
    }
    if (d->jump_effect_render_check && source_objects.order_prints < 3) {
        source_objects.order_prints += 1;
        print_order(list, count);
    }

    // Target pixels a handheld pixel, set by the height alone: 2,160 rows give 13.5.
    const double s = height / 160.0;
    glPushAttrib(GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    taxi_gl_pixel_projection_push(width, height);
    // Handheld x 120 falls on the middle of the target. At 3840x2160 an anchor x of 100 gives
    // 1,920 - 270 = 1,650. Quads are then drawn relative to this point.
    const double origin_x = width / 2.0 + (screen.x - 120) * s, origin_y = screen.y * s;
    glTranslated(origin_x, origin_y, 0);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_DEPTH_TEST);
    // GL blending stays off because smoke is mixed with the captured background inside the sprite
    // program; the alpha test drops transparent pixels.
    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
    // With depth testing off, later draws cover earlier ones, so entry 0 ends on top. The loop
    // stops at the first fatal sentence.
    for (size_t k = count; k-- > 0 && !*fatal;) {
        const uint32_t id = list[k].entry.attr2;
        if (id >= 2) {
            *fatal = draw_native_effect(d, id - 2, screen.x, screen.y, s);
            continue;
        }
        if (!(source_objects.half_mask >> id & 1))
            continue;
        int32_t field[5];
        const int16_t *matrix = plan.matrix;
        if (owned) {
            if (!owned_taxi.visible[id])
                continue;
            std::memcpy(field, owned_taxi.fields[id], sizeof field);
            matrix = owned_taxi.matrices[id];
        } else if (taxi_source_taxi_half_field(&plan, id, field) != 0) {
            *fatal = "Source taxi field invalid.";
            break;
        }
        // Bound again for each half, since an effect drawn between the two binds a texture of its
        // own.
        texture_mode_bind(plan.texture, d->textures.scenery);
        source_objects.taxi_texture_bound = plan.texture;
        if (!taxi_obj_shader_begin(matrix, taxi_u32(field[4]), id, d->axis_snapped_check)) {
            *fatal = "Native taxi affine shader unavailable.";
            break;
        }
        obj_scissor clip;
        obj_scissor_begin(clip, field, matrix, 64, 64, origin_x + (field[0] - screen.x) * s,
                          origin_y + (field[1] - screen.y) * s, s, height);
        field_quad(field, screen.x, screen.y, s);
        obj_scissor_end(clip);
        taxi_obj_shader_end();
    }
    // Failures in the loop break out instead of returning, so the projection and attributes pushed
    // above are popped in every case.
    taxi_gl_projection_pop();
    glPopAttrib();
    return *fatal ? -1 : 1;
}
