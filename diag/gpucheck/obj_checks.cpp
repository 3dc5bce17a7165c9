/*
 * Checks the taxi's OBJ drawing in three ways: the view texture picked for a pose, the order in
 * which the two halves cover each other, and the texel each pixel of an affine field shows. The
 * first two run the production taxi draw on copies of the live car and cameras, and steer or
 * observe it through the shared source_objects record, whose changed field they save and put back.
 * The third drives the OBJ program directly, inside a scope that keeps the GL state. Pictures are
 * drawn over a magenta key, read back bottom-up and compared by exact RGB.
 */
#include "diag/gpucheck/obj_checks.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/obj/obj.h"
#include "gpu/material_shader.h"
#include "gpu/obj_shader.h"
#include "gpu/scene_mesh.h"
#include "gpu/source_taxi.h"
#include "sim/vehicle/vehicle_body.h"

namespace {

// In whole angle units these are 0, 33, -32, -31 and 4095. The fourth tells truncation from
// flooring: -131071 / 4096 is -31, where a floor would give -32. With camera and yaw at 0 that is
// the difference between view 0 and view 1.
const int32_t kVehicleHeadings[5] = {0, 135168, -131072, -131071, 16775168};
const int32_t kYawOffsets[3] = {-64, 0, 64};
constexpr uint32_t kCameraSteps = 64;
// A step is 64 angle units with 12 fraction bits, the width of one view, so 64 steps make a full
// turn.
constexpr int32_t kCameraStep = 0x40000;

// The entries are 8.8 fixed point, 256 being one texel a pixel: nearly upright, a quarter turn,
// drawn at twice the size (128 is half a texel a pixel), and an eighth turn (181 / 256 is about
// 0.707).
const int16_t kAffineMatrices[4][4] = {{255, 0, 0, 255}, {0, 255, -255, 0}, {128, 0, 0, 128}, {181, 181, -181, 181}};

// A view texture holds both halves side by side, the first from column 0 and the second from
// column 64.
constexpr uint32_t kSheetWidth = 128, kSheetHeight = 64, kHalf = 64;

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -1 / 64
// gives -1 here, not 0.
int64_t floor_div(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The whole body is read, changed and stored again, so its other fields keep their values.
void set_body(taxi_vehicle *car, int32_t heading, uint16_t roll)
{
    taxi_vehicle_body body = taxi_vehicle_body_of(car);
    body.heading = heading;
    body.roll = roll;
    taxi_vehicle_body_store(car, &body);
}

// The magenta key of these checks: (1, 0, 1) with alpha 0.
void clear_key(GLbitfield also)
{
    glClearColor(1, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | also);
}

// Alpha is not looked at, so a texel of exactly this magenta counts as empty.
bool is_key(const uint8_t *p) { return p[0] == 255 && p[1] == 0 && p[2] == 255; }

// The RGBA clear colour, kept and put back.
struct saved_clear {
    GLfloat c[4];
    saved_clear() { glGetFloatv(GL_COLOR_CLEAR_VALUE, c); }
    ~saved_clear() { glClearColor(c[0], c[1], c[2], c[3]); }
};

void read_rgba(int32_t w, int32_t h, uint8_t *out) { taxi_check_read_rgba(w, h, out); }

} // namespace

// Reads the caller's state before changing it. The modelview matrix is left as the current one, so
// a user of the scope must select the projection before setting it.
taxi_obj_check_state::taxi_obj_check_state(uint8_t s) : scenery(s)
{
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    depth = glIsEnabled(GL_DEPTH_TEST) ? 1 : 0;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
}

// The scope only ever turns the depth test off, so it needs turning on again only if it was on.
// The matrix mode ends at modelview, whatever it was before.
taxi_obj_check_state::~taxi_obj_check_state()
{
    if (depth)
        glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    texture_mode_bind(static_cast<uint32_t>(binding), scenery);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

void taxi_check_read_rgba(int32_t w, int32_t h, uint8_t *out)
{
    // Pack alignment 1 keeps the rows free of padding, so out needs exactly w * h * 4 bytes. The
    // setting stays in force after the call.
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

uint32_t taxi_facing_expected_view(int32_t camera_heading, int32_t vehicle_heading, int32_t yaw_offset)
{
    // The camera heading is shifted, which floors, while the vehicle heading is divided, which
    // truncates. For camera 0, vehicle 135168 and yaw 0 the sum is 0 - 33 + 32 = -1, which floors
    // to -1 and wraps to view 63.
    const int64_t c = camera_heading >> 12, h = vehicle_heading / 4096;
    return static_cast<uint32_t>(floor_div(c - h + yaw_offset + 32, 64) & 63);
}

int taxi_affine_doubled_point(const int16_t m[4], int32_t w, int32_t h, int32_t field_w, int32_t field_h, int32_t x,
                              int32_t y, int32_t *tx, int32_t *ty)
{
    // Offsets from the field's centre are counted in quarters of a field pixel, hence the division
    // by 4 * 256 = 1024. For a 64 wide sprite in a 128 wide field with matrix 255, 0, 0, 255, x =
    // 128 gives dx = -1 and texel 31, and x = 129 gives dx = 1 and texel 32.
    const int64_t dx = 2 * int64_t{x} - 2 * int64_t{field_w} - 1, dy = 2 * int64_t{y} - 2 * int64_t{field_h} - 1;
    const int64_t u = floor_div(m[0] * dx + m[1] * dy, 1024) + w / 2;
    const int64_t v = floor_div(m[2] * dx + m[3] * dy, 1024) + h / 2;
    // Outside the sprite *tx and *ty are left unwritten.
    if (u < 0 || u >= w || v < 0 || v >= h)
        return 0;
    *tx = static_cast<int32_t>(u);
    *ty = static_cast<int32_t>(v);
    return 1;
}

taxi_compose_drive taxi_obj_check_drive(const taxi_compose_drive &live, const taxi_vehicle *car,
                                        const taxi_follow_camera *camera, const taxi_follow_camera *previous)
{
    // The result keeps pointers to the given car and cameras, so they must outlive it. A check can
    // change those records between draws without building the drive again.
    taxi_compose_drive d = live;
    d.car = car;
    d.camera = camera;
    d.previous_camera = previous;
    d.alpha = 0;
    d.presented = nullptr;
    d.source_frame_active = 0;
    d.owned_graphics = 0;
    d.owned_owner = nullptr;
    d.source_capture_path = nullptr;
    d.jump_effect_render_check = 0;
    return d;
}

const char *check_taxi_facing(const taxi_compose_drive *live, int32_t width, int32_t height)
{
    if (!live || !live->car || !live->camera || !live->previous_camera || !live->art.taxi)
        return "Source taxi drawing path was not selected.";
    taxi_vehicle car = *live->car;
    taxi_follow_camera camera = *live->camera, previous = *live->previous_camera;
    // Alpha is 0 in this drive, so the draw takes its pose from the previous tick. The loop
    // therefore sets the previous and the current values alike.
    taxi_compose_drive d = taxi_obj_check_drive(*live, &car, &camera, &previous);
    d.previous_roll = 0;
    const uint32_t saved_bound = source_objects.taxi_texture_bound;
    const char *failure = nullptr;
    uint32_t views = 0;
    for (int32_t yaw : kYawOffsets)
        for (int32_t heading : kVehicleHeadings)
            for (uint32_t k = 0; k < kCameraSteps && !failure; ++k) {
                camera.yaw_offset = previous.yaw_offset = yaw;
                d.previous_heading = heading;
                set_body(&car, heading, 0);
                camera.heading = previous.heading = static_cast<int32_t>(k) * kCameraStep;
                // Clearing the record first keeps the texture of the last pose from passing for
                // this one.
                source_objects.taxi_texture_bound = 0;
                const char *fatal = nullptr;
                // A result of 0 means the draw did not take this path; a sentence in fatal is
                // passed on as the failure.
                if (draw_source_taxi(&d, width, height, 1, &fatal) == 0)
                    failure = "Source taxi drawing path was not selected.";
                else if (fatal)
                    failure = fatal;
                else if (source_objects.taxi_texture_bound !=
                         d.art.taxi[taxi_facing_expected_view(camera.heading, heading, yaw)])
                    failure = "Native taxi source view texture selection mismatch.";
                views += 1;
            }
    // Put back on failure too, before either return.
    source_objects.taxi_texture_bound = saved_bound;
    if (failure)
        return failure;
    if (glGetError() != GL_NO_ERROR)
        return "Taxi facing GPU diagnostic failed.";
    std::printf("PASS integrated native taxi facing: %u source camera/heading views selected original GPU textures; "
                "diagnostic poses, OBJ affine/priority and physical steering unverified.\n",
                views);
    return nullptr;
}

int taxi_overlap_compare(const uint8_t *a, const uint8_t *b, const uint8_t *both, size_t pixels, int second_front,
                         taxi_overlap_counts *counts)
{
    for (size_t i = 0; i < pixels * 4; i += 4) {
        const bool opaque_a = !is_key(&a[i]), opaque_b = !is_key(&b[i]);
        // Where the front half is empty the other image is taken, which holds the key if both are
        // empty.
        const uint8_t *want = second_front ? (opaque_b ? &b[i] : &a[i]) : (opaque_a ? &a[i] : &b[i]);
        if (std::memcmp(&both[i], want, 3) != 0)
            return -1;
        if (opaque_a && opaque_b) {
            counts->overlap += 1;
            // Equal colours cannot show which half is in front, so only differing ones count as
            // witnesses.
            counts->witnesses += std::memcmp(&a[i], &b[i], 3) != 0;
        }
    }
    return 0;
}

const char *check_taxi_half_overlap(const taxi_compose_drive *live, int32_t width, int32_t height,
                                    taxi_overlap_counts *counts)
{
    if (!live || !live->car || !live->camera || !live->previous_camera || width < 1 || height < 1)
        return "Taxi overlap source path unavailable.";
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // The nothrow form gives null on failure, which the next test turns into a sentence.
    std::unique_ptr<uint8_t[]> a(new (std::nothrow) uint8_t[bytes]), b(new (std::nothrow) uint8_t[bytes]),
        c(new (std::nothrow) uint8_t[bytes]);
    if (!a || !b || !c)
        return "Taxi overlap allocation failed.";
    taxi_vehicle car = *live->car;
    taxi_follow_camera camera = *live->camera, previous = *live->previous_camera;
    taxi_compose_drive d = taxi_obj_check_drive(*live, &car, &camera, &previous);
    d.prototype_framing = 0;
    d.effect_count = 0;
    const uint32_t saved_mask = source_objects.half_mask;
    taxi_overlap_counts n{};
    const char *failure = nullptr;
    {
        saved_clear keep;
        const uint16_t rolls[2] = {0, 2048};
        // Roll 2048 is half a turn, which swaps the half in front.
        for (uint16_t roll : rolls) {
            // The previous roll must match the body's, because the drive interpolates at alpha 0.
            d.previous_roll = roll;
            set_body(&car, taxi_vehicle_body_of(&car).heading, roll);
            uint8_t *const images[3] = {a.get(), b.get(), c.get()};
            // Masks 1 and 2 draw one half alone and mask 3 draws both, so image mask - 1 holds
            // each result. Colour and depth are cleared every time, so no picture is affected by
            // the one before.
            for (uint32_t mask = 1; mask <= 3 && !failure; ++mask) {
                source_objects.half_mask = mask;
                clear_key(GL_DEPTH_BUFFER_BIT);
                const char *fatal = nullptr;
                const int r = draw_source_taxi(&d, width, height, 1, &fatal);
                if (r == 0 || fatal)
                    failure = fatal ? fatal : "Taxi overlap source path unavailable.";
                else
                    read_rgba(width, height, images[mask - 1]);
            }
            if (failure)
                break;
            // Upright the second half is in front, upside down the first.
            if (taxi_overlap_compare(a.get(), b.get(), c.get(), size_t(width) * size_t(height), roll == 0, &n) != 0)
                failure = "Taxi GPU half overlap ordering mismatch.";
        }
        // The mask is shared with the live draw, so it is put back after a failure as well.
        source_objects.half_mask = saved_mask;
    }
    if (failure)
        return failure;
    // The caller gets the counts even when they turn out too small for a pass; a null pointer is
    // allowed.
    if (counts)
        *counts = n;
    // The counts are summed over both rolls. Without overlapping pixels of different colours the
    // comparison would say nothing about the order.
    if (n.overlap == 0 || n.witnesses == 0)
        return "Taxi GPU overlap fixture did not exercise distinct opaque half pixels.";
    if (glGetError() != GL_NO_ERROR)
        return "Taxi overlap GPU readback failed.";
    std::printf("PASS production taxi GPU half overlap: 0/180-degree poses, %u opaque overlap pixels, %u "
                "distinct-color witnesses; continuous geometry, other OBJ priorities unverified.\n",
                n.overlap, n.witnesses);
    return nullptr;
}

int taxi_affine_field_compare(const taxi_affine_field *f, const uint8_t *read)
{
    // A 64x64 sprite with the double flag has a 128x128 field, read as 128x128 pixels when snapped
    // and 256x256 when continuous.
    const int32_t r = f->snapped ? 1 : 2, d = f->double_flag ? 2 : 1;
    const int32_t fw = d * f->width, fh = d * f->height, nw = r * fw, nh = r * fh;
    for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x) {
            int32_t tx = 0, ty = 0;
            // The snapped mapping takes window pixels as field pixels and wants the flag, so d - 1
            // turns the factor back into 0 or 1.
            const int inside =
                f->snapped ? taxi_obj_affine_point(f->matrix, f->width, f->height, d - 1, x, y, &tx, &ty) == 1
                           : taxi_affine_doubled_point(f->matrix, f->width, f->height, fw, fh, x, y, &tx, &ty);
            uint8_t want[3] = {255, 0, 255};
            if (inside) {
                const uint8_t *t = &f->sheet[(size_t(ty) * f->sheet_width + f->sheet_x + size_t(tx)) * 4];
                // A transparent texel leaves the key in place, just as a point outside the sprite
                // does.
                if (t[3] != 0)
                    std::memcpy(want, t, 3);
            }
            // The sheet and the mapping count rows from the top and the read-back from the bottom,
            // hence nh - 1 - y.
            if (std::memcmp(&read[(size_t(nh - 1 - y) * size_t(nw) + size_t(x)) * 4], want, 3) != 0)
                return -1;
        }
    return 0;
}

namespace {

// One affine field of a taxi view under the material program, which the
// OBJ program must leave current with the caller's texture unit and
// binding.
const char *affine_field(const taxi_affine_field &f, uint32_t half, const uint16_t *palette,
                         std::vector<uint8_t> *read)
{
    const int32_t n = f.snapped ? 128 : 256;
    clear_key(0);
    const uint8_t zero[16] = {};
    // The material program stands in for a caller's program. Each return after it has begun must
    // end it first.
    if (!taxi_material_shader_begin(zero, palette, 31))
        return "OBJ state fixture shader unavailable.";
    GLint program = 0, unit = 0, binding = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // With program 0 current, the later comparison could not show that a caller's program is
    // restored.
    if (program == 0) {
        taxi_material_shader_end();
        return "OBJ program restoration fixture is not active.";
    }
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    if (!taxi_obj_shader_begin(f.matrix, 1, half, f.snapped)) {
        taxi_material_shader_end();
        return "Native OBJ shader unavailable.";
    }
    // The quad spans the whole 128 unit projection; the viewport decides whether a field pixel
    // covers one or 2x2 window pixels.
    taxi_obj_field_quad(0, 0, 128, 128, 1);
    taxi_obj_shader_end();
    // These are read before the material program ends, since ending it may change the very state
    // being compared.
    GLint program_after = 0, unit_after = 0, binding_after = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_after);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_after);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_after);
    taxi_material_shader_end();
    if (program_after != program || unit_after != unit || binding_after != binding)
        return "OBJ shader changed caller program or texture state.";
    read->resize(size_t(n) * size_t(n) * 4);
    read_rgba(n, n, read->data());
    return taxi_affine_field_compare(&f, read->data()) == 0 ? nullptr : "Native OBJ shader texel mismatch.";
}

} // namespace

const char *check_obj_affine_shader(const taxi_compose_drive *d)
{
    if (!d || !d->art.taxi || !d->scene_palette)
        return "Native OBJ shader unavailable.";
    const char *failure = nullptr;
    uint64_t pixels = 0;
    {
        // The inner scope puts the GL state back before the outcome is judged.
        taxi_obj_check_state keep(d->textures.scenery);
        glMatrixMode(GL_PROJECTION);
        // The scope has already loaded identity, so this alone sets a projection of 128 field
        // units with the origin at the top left.
        glOrtho(0, 128, 128, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        std::vector<uint8_t> sheet(size_t{kSheetWidth} * kSheetHeight * 4), read;
        for (uint32_t view = 0; view < 64 && !failure; ++view) {
            texture_mode_bind(d->art.taxi[view], d->textures.scenery);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // The expected colours come from the texture itself. Level 0 must be 128x64, because
            // the call writes the whole level into sheet.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, sheet.data());
            for (uint32_t snapped : {1u, 0u}) {
                const int32_t n = snapped ? 128 : 256;
                glViewport(0, 0, n, n);
                for (const auto &matrix : kAffineMatrices)
                    for (uint32_t half = 0; half < 2 && !failure; ++half) {
                        const taxi_affine_field f{sheet.data(), kSheetWidth, kHalf * half, 64, 64, 1, snapped, matrix};
                        failure = affine_field(f, half, d->scene_palette, &read);
                        // The sum is 64 views x 4 matrices x 2 halves x (16384 + 65536) =
                        // 41943040, which fits the 32-bit value printed.
                        pixels += uint64_t(n) * uint64_t(n);
                    }
            }
        }
    }
    if (failure)
        return failure;
    if (glGetError() != GL_NO_ERROR)
        return "OBJ shader GPU error.";
    std::printf("PASS native OBJ affine shader: %u field pixels, all64 actual taxi views/both halves, four matrices, "
                "snapped and continuous2x coordinates; diagnostic only.\n",
                static_cast<uint32_t>(pixels));
    return nullptr;
}
