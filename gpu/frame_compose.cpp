/*
 * Builds one frame in OpenGL: draw picks the credits, a front-end screen or the 3D scene, and
 * draw_scene lays down clear colour or sky, world, customers, traffic, taxi and screen layers in
 * that order. The steps that can refuse return null on success or a sentence on failure, and the
 * first sentence ends the frame. Camera, scale, texture state and counters are shared through
 * taxi_frame_compose, and the copy of the background for blended effects through source_objects.
 * Textures must be brought up to date and the camera placed before anything is drawn, and the
 * background copied after the traffic and before the taxi.
 */
#include "gpu/frame_compose.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/wrap.h"
#include "gpu/gl_overlay.h"
#include "gpu/hud_draw.h"
#include "display/palette/palette.h"
#include "display/scene/render_history.h"
#include "gpu/overlay_layers.h"
#include "gpu/source_taxi.h"
#include "sim/vehicle/vehicle_body.h"

// The record that draw works on. The background capture and the customer counter write to it
// directly, even where a function is handed a record through a const pointer.
taxi_frame_compose frame_compose = {};

namespace {

constexpr double kTurn = 16777216.0; // 2^24: angle accumulators a turn

// The modes are ORed, so the flag counts when it is set at either end of the interpolated step.
bool look_back(const taxi_compose_drive &d)
{
    return ((d.camera->mode | d.previous_camera->mode) & TAXI_CAMERA_LOOK_BACK) != 0;
}

// The shortest signed way from a to b on the 2^24 circle.
double wrapped_difference(int32_t a, int32_t b)
{
    // b is widened to double before the subtraction, so opposite extremes of int32_t do not
    // overflow. From 16,000,000 to 1,000,000 the raw difference is -15,000,000; it lies below
    // minus half a turn, so one turn is added and the result is 1,777,216.
    double d = std::fmod(static_cast<double>(b) - a, kTurn);
    if (d > kTurn / 2)
        d -= kTurn;
    // fmod leaves less than one turn either way, so a single correction is enough. Exactly half a
    // turn keeps its sign.
    if (d < -kTurn / 2)
        d += kTurn;
    return d;
}

// An exact test against zero: the smallest orbit angle takes a handheld drive off the world
// composer and stops draw_traffic.
bool orbit_free(const taxi_frame_camera &c) { return c.camera_orbit == 0 && c.camera_pitch_orbit == 0; }

bool handheld_unmoved(const taxi_frame_compose &f)
{
    const taxi_frame_camera &c = f.camera;
    // The distance is compared exactly with this product, so it has to be set from the same
    // expression; a zoomed camera fails here and takes the longer path in drive_camera.
    return c.recovered_camera && orbit_free(c) && c.distance == 3072.0f * f.raw_scale;
}

// World x is mirrored while y and z are not: with centre 1000 and scale 0.001, x = 3000 gives -2
// and y = 3000 gives 2. The centre is subtracted in double before narrowing, which keeps precision
// for large coordinates.
float gl_x(const taxi_frame_compose &f, double x) { return static_cast<float>(-(x - f.raw_center[0]) * f.raw_scale); }
float gl_y(const taxi_frame_compose &f, double y) { return static_cast<float>((y - f.raw_center[1]) * f.raw_scale); }
float gl_z(const taxi_frame_compose &f, double z) { return static_cast<float>((z - f.raw_center[2]) * f.raw_scale); }

// D: the drive's camera into the viewer globals.
void drive_camera(taxi_frame_compose &f)
{
    taxi_frame_camera &c = f.camera;
    const taxi_compose_drive &d = *f.drive;
    const double alpha = d.alpha;
    const taxi_follow_camera &prev = *d.previous_camera, &cur = *d.camera;
    // Interpolates along the shorter arc, so a heading that crosses zero does not swing the camera
    // through almost a full turn.
    double heading = prev.heading + alpha * wrapped_difference(prev.heading, cur.heading);
    // The shift by 12 brings the yaw offsets onto the 2^24 circle: 1024 becomes 4,194,304, a
    // quarter turn.
    heading += taxi_render_angle(taxi_wrap_shl(prev.yaw_offset, 12), taxi_wrap_shl(cur.yaw_offset, 12), alpha);
    // Heading 0 gives a yaw of 180 degrees and a quarter turn gives 90. fmod keeps the sign, so
    // the yaw may be negative.
    c.yaw = static_cast<float>(std::fmod(180.0 - heading * 360.0 / kTurn + c.camera_orbit, 360.0));
    c.pitch = c.camera_pitch_orbit;
    if (c.recovered_camera) {
        const double p = prev.pitch + alpha * wrapped_difference(prev.pitch, cur.pitch);
        // remainder folds the angle into -180..180, so 350 degrees becomes -10. Without the
        // recovered camera the pitch is the orbit pitch alone.
        c.pitch = static_cast<float>(c.camera_pitch_orbit + std::remainder(360.0 * p / kTurn, 360.0));
    }
    // The car holds the newer position and previous_position the older one; alpha 0 gives the
    // older and alpha 1 the newer.
    const taxi_point now = taxi_vehicle_body_of(d.car).position;
    const double px = d.previous_position.x + alpha * (double(now.x) - d.previous_position.x);
    const double py = d.previous_position.y + alpha * (double(now.y) - d.previous_position.y);
    const double pz = d.previous_position.z + alpha * (double(now.z) - d.previous_position.z);
    const float base[3] = {gl_x(f, px), gl_y(f, py), gl_z(f, pz)};
    const float s = f.raw_scale;
    // Here the focus is the point looked at, 300 world units above the car's position; draw_scene
    // then backs away from it by the camera distance.
    if (!c.recovered_camera) {
        c.focus[0] = base[0];
        c.focus[1] = base[1] + 300.0f * s;
        c.focus[2] = base[2];
        return;
    }
    // From here on the focus is the eye itself, since draw_scene applies no distance translation
    // to a handheld drive.
    if (handheld_unmoved(f)) {
        taxi_camera_view v{};
        presented_camera_view(&v, &d, alpha);
        // The view's own angles replace those worked out above for a valid presented pose or a
        // look back; otherwise just its position is used. They count 4096 to the turn.
        if (taxi_presented_valid(d.presented) || look_back(d)) {
            c.yaw = static_cast<float>(std::fmod(180.0 - v.yaw * 360.0 / 4096.0, 360.0));
            c.pitch = static_cast<float>(std::remainder(v.pitch * 360.0 / 4096.0, 360.0));
        }
        c.focus[0] = gl_x(f, v.x);
        c.focus[1] = gl_y(f, v.y);
        c.focus[2] = gl_z(f, v.z);
        return;
    }
    // An orbited or zoomed camera has its eye rebuilt from the car's position and the follow
    // offsets. The offsets are fixed point with 12 fraction bits, so the pullback is multiplied by
    // 4096 before it is added.
    const double pullback = d.prototype_framing ? d.pullback_units * 4096.0 : 0.0;
    const double up = std::floor(cur.offsets.height / 4096.0) * s;
    const double back = std::floor((cur.offsets.distance + pullback) / 4096.0) - cur.base;
    // At the default distance of 3072 units the first and last terms cancel, leaving the follow
    // distance; zooming adds its difference to that.
    const double diff = c.distance + back * s - 3072.0 * s;
    const double p = -c.pitch * M_PI / 180.0, y = c.yaw * M_PI / 180.0;
    // Turns the back and up offsets by the pitch; the lines below turn the result by the yaw. With
    // both angles 0, a is diff and b is up, so the eye sits up above the car and diff along +z.
    const double a = std::cos(p) * diff - std::sin(p) * up, b = std::cos(p) * up + std::sin(p) * diff;
    c.focus[0] = static_cast<float>(base[0] - std::sin(y) * a);
    c.focus[1] = static_cast<float>(base[1] + b);
    c.focus[2] = static_cast<float>(base[2] + std::cos(y) * a);
}

void colour_of(const taxi_frame_compose &f, const uint8_t in[4], uint8_t out[4])
{
    // The copy comes first because both palette steps work in place on out. Grey goes before the
    // fade cap, the same order as in taxi_frame_refresh_textures, so flat colours match the
    // textures.
    std::memcpy(out, in, 4);
    if (taxi_frame_greyed(&f.textures))
        taxi_palette_gameplay_alternate_rgba(out, out, 1);
    taxi_palette_fade_cap_rgba(out, out, 1, f.textures.city_fade_cap);
}

void vertex(const taxi_frame_compose &f, uint16_t index)
{
    const float *v = &f.mesh->vertices[size_t(index) * 3];
    // A drive mirrors x here to agree with gl_x; without it the mesh and the sprites would lie on
    // opposite sides of the centre.
    glVertex3f(f.drive_mode ? -v[0] : v[0], v[1], v[2]);
}

void textured_vertex(const taxi_frame_compose &f, const taxi_scene_face &face, uint32_t corner)
{
    // Texture coordinates belong to the face's corner and positions to the shared vertex, so faces
    // that meet at a vertex can map it differently.
    glTexCoord2f(face.uv[corner][0], face.uv[corner][1]);
    vertex(f, face.vertex[corner]);
}

bool drawable(const taxi_scene_mesh &m, const taxi_scene_face &face)
{
    // The range test must stand first, as it guards the index into materials. Flag bits 0 and 3
    // each exclude a face, and the corner limits match the three or four corners that the callers
    // walk.
    return face.material < m.material_count && !(m.materials[face.material].flags & 9) &&
           face.corners >= 3 && face.corners <= 4;
}

// F.2: the scene mesh in stored (material) order.
void draw_mesh(const taxi_frame_compose &f)
{
    const taxi_scene_mesh &m = *f.mesh;
    // Pushes filled faces slightly back in depth, so that lines drawn later along the same edges
    // by draw_wire are not lost in them.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1, 1);
    int32_t material = -1;
    bool open = false;
    for (uint32_t i = 0; i < m.face_count; ++i) {
        const taxi_scene_face &face = m.faces[i];
        if (!drawable(m, face))
            continue;
        // OpenGL allows no texture binding or enable change between glBegin and glEnd, so the open
        // batch is closed before the state changes. Faces grouped by material keep the batches
        // few; an ungrouped order would still draw, in more batches.
        if (face.material != material) {
            if (open)
                glEnd();
            material = face.material;
            const taxi_scene_material &mat = m.materials[material];
            if (f.camera.textured && mat.texture != TAXI_SCENE_UNTEXTURED) {
                glEnable(GL_TEXTURE_2D);
                texture_mode_bind(taxi_scene_texture_id(&m, &f.textures, mat.texture, &ai_4k_scene),
                                  f.textures.scenery);
                // Texels with alpha of one half or less are dropped and write neither colour nor
                // depth, so what lies behind a cut-out stays visible.
                glEnable(GL_ALPHA_TEST);
                glAlphaFunc(GL_GREATER, 0.5f);
                glColor4f(1, 1, 1, 1);
            } else {
                glDisable(GL_TEXTURE_2D);
                glDisable(GL_ALPHA_TEST);
                if (f.camera.textured) {
                    uint8_t c[4];
                    colour_of(f, mat.colour, c);
                    glColor4ub(c[0], c[1], c[2], c[3]);
                } else {
                    // With textures off, each material gets a tint worked out from its index.
                    // Material 0 gives 0.28, 0.34, 0.40 and material 1 about 0.47, 0.62, 0.50; the
                    // remainders keep each channel below 0.84.
                    const int32_t k = material;
                    glColor3f(0.28f + (37 * k % 97) / 190.0f, 0.34f + (53 * k % 89) / 190.0f,
                              0.40f + (19 * k % 83) / 190.0f);
                }
            }
            glBegin(GL_TRIANGLES);
            open = true;
        }
        textured_vertex(f, face, 0);
        textured_vertex(f, face, 1);
        textured_vertex(f, face, 2);
        // A quad becomes the triangles 0, 1, 2 and 0, 2, 3, which share the diagonal from 0 to 2.
        if (face.corners == 4) {
            textured_vertex(f, face, 0);
            textured_vertex(f, face, 2);
            textured_vertex(f, face, 3);
        }
    }
    if (open)
        glEnd();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
}

// I: the wire overlay.
void draw_wire(const taxi_frame_compose &f)
{
    const taxi_scene_mesh &m = *f.mesh;
    // Pale lines when they stand alone, dark ones when they are laid over filled faces.
    if (f.camera.wire_only)
        glColor3f(0.5f, 0.85f, 1.0f);
    else
        glColor3f(0.09f, 0.15f, 0.20f);
    glBegin(GL_LINES);
    for (uint32_t i = 0; i < m.face_count; ++i) {
        const taxi_scene_face &face = m.faces[i];
        if (!drawable(m, face))
            continue;
        for (uint32_t k = 0; k < face.corners; ++k) {
            vertex(f, face.vertex[k]);
            // The modulo closes the outline: a quad gives 0-1, 1-2, 2-3 and 3-0. An edge shared by
            // two faces is drawn twice.
            vertex(f, face.vertex[(k + 1) % face.corners]);
        }
    }
    glEnd();
}

const char *draw_credits(taxi_frame_compose &f, int32_t w, int32_t h)
{
    const taxi_frame_screens &s = f.screens;
    // Static to keep large buffers off the stack, so the function must not run on two threads at
    // once. The upload below reads 240 x 160 x 4 = 153,600 bytes from rgba.
    static uint16_t words[TAXI_FRAME_PIXELS];
    static uint8_t rgba[TAXI_FRAME_PIXELS * 4];
    uint16_t brightness = 0;
    // A missing callback counts as a failure. The test comes before any GL call, so a refusal
    // leaves the GL state as it was.
    if (!s.credits_compose || s.credits_compose(s.user, words, &brightness) != 0)
        return "Native credits composition failed.";
    // The fade is applied to the 15-bit words, before they are widened to RGBA.
    for (int i = 0; i < TAXI_FRAME_PIXELS; ++i)
        words[i] = taxi_palette_fade_darken_rgb555(words[i], brightness);
    taxi_palette_rgb555_rgba(words, rgba, TAXI_FRAME_PIXELS);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
    texture_mode_bind(s.credits_texture, f.textures.scenery);
    // Defines the texture's storage anew at each call, so it needs no size beforehand.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 240, 160, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Puts y = 0 at the top, so the first pixel row lands at the top of the window.
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The picture fills the height and is centred across: at 1920 x 1080 the scale is 6.75, the
    // width 1620 and x 150. In a window narrower than 3:2, x is negative and both sides are cut
    // off.
    const double sc = h / 160.0, x = (w - 240.0 * sc) / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(x, 0);
    glTexCoord2f(1, 0);
    glVertex2d(x + 240 * sc, 0);
    glTexCoord2f(1, 1);
    glVertex2d(x + 240 * sc, h);
    glTexCoord2f(0, 1);
    glVertex2d(x, h);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    f.credits_draws += 1;
    return nullptr;
}

// Faces the camera (J.5 and M.4).
void face_camera(const taxi_frame_compose &f)
{
    // Undoes the view rotations of draw_scene in reverse order, which leaves a quad parallel to
    // the screen. Each branch answers one rotation order there, so a change to either order has to
    // be made in both places.
    if (f.camera.recovered_camera) {
        glRotatef(-f.camera.pitch, 1, 0, 0);
        glRotatef(-f.camera.yaw, 0, 1, 0);
    } else {
        glRotatef(-f.camera.yaw, 0, 1, 0);
        glRotatef(-f.camera.pitch, 1, 0, 0);
    }
}

// Challenges 4 and 5 go without the trip timer, clock, expiry, cash, tip and rank layers. Without
// a drive nothing is hidden.
bool challenge_hides_hud(const taxi_compose_drive *d) { return d && (d->challenge == 4 || d->challenge == 5); }

const char *layer(const taxi_frame_compose &f, int32_t which, int32_t w, int32_t h)
{
    const auto fn = f.layers.draw[which];
    // A layer with no function draws nothing and counts as success.
    return fn ? fn(f.layers.user, w, h) : nullptr;
}

const char *gameplay_layers(const taxi_frame_compose &f, int32_t w, int32_t h)
{
    const bool attract = f.drive && f.drive->live_attract;
    const bool turn_bound = challenge_hides_hud(f.drive);
    // Painted from first to last, so a later layer covers an earlier one and the pause overlay
    // ends on top. The extra slot is for the start art, which is marked by -1 and has no entry in
    // the layer table.
    int32_t order[TAXI_FRAME_LAYERS + 1];
    int n = 0;
    if (!attract) {
        order[n++] = TAXI_LAYER_DESTINATION_PANEL;
        if (!turn_bound)
            order[n++] = TAXI_LAYER_TRIP_TIMER;
    }
    order[n++] = TAXI_LAYER_GUIDANCE;
    if (!attract && !turn_bound)
        for (int32_t k : {TAXI_LAYER_MAIN_CLOCK, TAXI_LAYER_TIME_EXPIRY, TAXI_LAYER_CASH, TAXI_LAYER_TIP_IMAGES,
                          TAXI_LAYER_RANK_PANEL})
            order[n++] = k;
    order[n++] = TAXI_LAYER_ATTRACT_PROMPT;
    order[n++] = -1; // the game-start art
    order[n++] = TAXI_LAYER_CHALLENGE_JUMP_FAILURE;
    order[n++] = TAXI_LAYER_FLAG_CLOCK;
    order[n++] = TAXI_LAYER_PAUSE_OVERLAY;
    for (int i = 0; i < n; ++i) {
        const char *e = nullptr;
        // The sign test keeps the start art's -1 from being used as an index into the layer
        // functions.
        if (order[i] >= 0)
            e = layer(f, order[i], w, h);
        else if (f.game_start)
            e = draw_game_start_art(w, h, f.game_start, f.executable_path, f.files);
        if (e)
            return e;
    }
    return nullptr;
}

bool blend_needed(const taxi_frame_compose &f)
{
    // The facing check wants a capture even when no effect asks for blending.
    if (f.native_taxi_facing_check)
        return true;
    const taxi_compose_drive *d = f.drive;
    if (!d || !d->effects)
        return false;
    // The count is clamped before it is used as a bound: -1 looks at no effects and 20 at the
    // first nine.
    const int32_t n = d->effect_count < 0 ? 0 : d->effect_count > 9 ? 9 : d->effect_count;
    for (int32_t i = 0; i < n; ++i)
        if (d->effects[i].flags & TAXI_EFFECT_REQUEST_BLEND)
            return true;
    return false;
}

// E to J: the 3D scene of the drive or the asset viewer.
const char *draw_scene(taxi_frame_compose &f, int32_t w, int32_t h)
{
    // The paused palette is filled before any drawing. This transfer reports success with 1,
    // unlike the grey conversion in taxi_frame_refresh_textures, which reports it with 0.
    if (taxi_frame_greyed(&f.textures) && f.drive && f.drive->scene_palette && f.pause_scene_palette &&
        taxi_palette_gameplay_bank_transfer(f.pause_scene_palette, f.drive->scene_palette, 256, 16, 1) != 1)
        return "Pause scene palette transfer failed.";
    if (const char *e = taxi_frame_refresh_textures(&f))
        return e;
    // Leaves before the aspect ratio divides by h. Textures have been refreshed by then, so a
    // window without area still keeps them current.
    if (w < 1 || h < 1)
        return nullptr;
    // The car and both cameras are dereferenced without further checks by drive_camera and
    // draw_taxi, which therefore run under this condition.
    const bool drive = f.drive_mode && f.drive && f.drive->car && f.drive->camera && f.drive->previous_camera;
    taxi_frame_camera &c = f.camera;
    // The viewer may come no nearer than 0.015, a drive no nearer than 512
    // world units; neither farther than 20.
    const double nearest = f.drive_mode ? 512.0 * f.raw_scale : 0.015;
    // The limit is written back to the camera and must come before drive_camera, which uses the
    // distance both for its unmoved test and to place the eye.
    if (c.distance < nearest || c.distance > 20.0f)
        c.distance = static_cast<float>(c.distance < nearest ? nearest : 20.0);
    if (drive)
        drive_camera(f);

    const taxi_compose_drive *d = f.drive;
    const bool handheld_drive = drive && c.recovered_camera;
    // The composer needs the handheld camera without orbit, and either scene 0 or 1 with the
    // traffic preview or one of challenges 1 to 5. Turning the orbit away from zero switches to
    // the mesh, customer and traffic calls below.
    const int composer =
        handheld_drive && orbit_free(c) &&
        ((d->scene_index < 2 && d->traffic_preview) || (d->challenge >= 1 && d->challenge <= 5));
    const bool sky = drive && f.mesh && f.mesh->sky_texture != -1;

    // The sky and the fill below it cover every pixel, and the world scene
    // composer's frames write no depth: the colour is not cleared under a
    // sky, and the depth only when something may have written it since it
    // was last cleared in this framebuffer at this size (the frame is the
    // same; at 4K the two clears are a good part of its time).
    glViewport(0, 0, w, h);
    // Opaque black without a mesh; otherwise the scene's colour, greyed and capped like the
    // textures, so the backdrop fades with them.
    uint8_t clear[4] = {0, 0, 0, 255};
    if (f.mesh)
        colour_of(f, f.mesh->scene_clear, clear);
    glClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, 1);
    int32_t framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // Tests what the previous frame recorded, so it has to run before the depth fields are
    // overwritten below.
    const bool depth_kept = composer && f.depth_clean && f.depth_framebuffer == framebuffer &&
                            f.depth_width == w && f.depth_height == h;
    const uint32_t buffers = (sky ? 0u : uint32_t{GL_COLOR_BUFFER_BIT}) | (depth_kept ? 0u : uint32_t{GL_DEPTH_BUFFER_BIT});
    if (buffers)
        glClear(buffers);
    // Only the composer's frames leave the depth as cleared.
    f.depth_clean = composer;
    f.depth_framebuffer = framebuffer;
    f.depth_width = w;
    f.depth_height = h;
    if (sky)
        draw_native_gpu_background(f.drive, w, h, c.pitch, c.yaw);
    // Half the height of the near plane; 0.0001 must equal the near distance given to glFrustum.
    // The recovered camera's slope of 80 / 192 is a vertical angle of about 45.2 degrees, the
    // other camera's 50.
    const double t = c.recovered_camera ? 0.0001 * 80.0 / 192.0 : 0.0001 * std::tan(25.0 * M_PI / 180.0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-t * w / h, t * w / h, -t, t, 0.0001, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The handheld focus is already the eye; the other cameras step back from the point they look
    // at.
    if (!handheld_drive)
        glTranslatef(0, 0, -c.distance);
    if (handheld_drive) {
        glRotatef(c.yaw, 0, 1, 0);
        glRotatef(c.pitch, 1, 0, 0);
    } else {
        glRotatef(c.pitch, 1, 0, 0);
        glRotatef(c.yaw, 0, 1, 0);
    }
    glTranslatef(-c.focus[0], -c.focus[1], -c.focus[2]);
    glEnable(GL_DEPTH_TEST);
    // A face at the same depth as an earlier one passes the test and replaces it.
    glDepthFunc(GL_LEQUAL);

    f.used_world_composer = composer;
    // Tells the check in capture_effect_background whether the captured alpha must be purely 0 or
    // 255.
    source_objects.background_coverage = composer;
    if (composer) {
        if (const char *e = draw_shared_queue(d, w, h))
            return e;
    } else if (f.mesh && !c.wire_only) {
        draw_mesh(f);
    }

    // Voids the previous frame's capture. A successful capture below sets it again, so a frame
    // without one does not pass off an old picture as its own.
    source_objects.background_valid = 0;
    const bool blend = blend_needed(f);
    if (d && d->passenger_diagnostic && !composer)
        if (const char *e = draw_passengers(&f))
            return e;
    if (f.drive_mode && d && !composer)
        if (const char *e = draw_traffic(&f, w, h))
            return e;
    // The capture copies the framebuffer as it stands, so world, customers and traffic have to be
    // in it and the taxi must not be.
    if (f.drive_mode && blend)
        if (const char *e = capture_effect_background(taxi_u32(w), taxi_u32(h), f.native_taxi_facing_check))
            return e;
    if (!composer)
        source_objects.background_coverage = 0;
    if (drive)
        if (const char *e = draw_taxi(&f, w, h))
            return e;
    if (const char *e = gameplay_layers(f, w, h))
        return e;
    // The lines use the matrices that are current after the layers, so a layer that changes the
    // projection or modelview has to restore it.
    if (f.mesh && (c.wire_only || !c.textured))
        draw_wire(f);
    return nullptr;
}

} // namespace

taxi_frame_layers taxi_frame_built_layers()
{
    // Starts from an empty table: an entry that neither installer fills stays null, and layer
    // skips it.
    taxi_frame_layers l{};
    taxi_hud_frame_layers(&l);
    taxi_overlay_layers_install(&l);
    return l;
}

void taxi_frame_compose_reset(taxi_frame_compose *f)
{
    // The whole record is replaced, so a drive, mesh, target or layer table set earlier has to be
    // set again afterwards.
    if (!f)
        return;
    *f = taxi_frame_compose{};
    f->screens = taxi_frame_screens_off();
    // Matches the cap set below, and the pause starts off, so the first refresh does nothing:
    // textures are taken to have been uploaded without fade or grey.
    f->uploaded_city_cap = 31;
    // Positional initialiser: it depends on the order of the fields in taxi_frame_camera.
    f->camera = {-32, 62, 3.1f, {0, 0, 0}, 1, 0, 0, 0, 0};
    f->raw_scale = 1;
    f->textures.city_fade_cap = 31;
}

taxi_frame_screens taxi_frame_screens_off()
{
    taxi_frame_screens s{};
    // Off is -1 because 0 is a valid preview number; the screen choice tests for values of 0 and
    // above.
    s.normal_menu_preview = s.options_menu_preview = s.loading_preview = s.city_preview = s.driver_preview =
        s.profile_preview = s.name_ring_preview = -1;
    return s;
}

// The first match wins, so the order of the tests is the priority among screens that are active
// together.
int32_t taxi_frame_screen_choice(const taxi_frame_screens *s)
{
    if (!s)
        return TAXI_FRAME_SCENE;
    if (s->startup_sequence_active)
        return TAXI_FRAME_STARTUP;
    // Has to stand before the menu test, whose stages from 8 upwards would also take in stage 17.
    if (s->title_entry_check == 1 || (s->startup_mode && s->startup_stage == 17))
        return TAXI_FRAME_TITLE_CHECK;
    if (s->normal_menu_preview >= 0 || s->options_menu_preview >= 0 ||
        (s->startup_mode && s->startup_stage >= 8 && s->startup_stage != 14))
        return TAXI_FRAME_MENU;
    if (s->startup_loading_visible || (!s->startup_mode && s->loading_preview >= 0))
        return TAXI_FRAME_LOADING;
    if (s->startup_mode) {
        if (s->startup_stage == 1 || s->startup_stage == 4)
            return TAXI_FRAME_CITY;
        // Stages 1 and 4 and the menu's have returned by now, so stage 5, for example, shows the
        // driver screen. Stages 3 and 14 fall through to the tests below. The city and driver
        // previews count only outside start-up mode.
        if (s->startup_stage != 3 && s->startup_stage != 14)
            return TAXI_FRAME_DRIVER;
    } else if (s->city_preview >= 0) {
        return TAXI_FRAME_CITY;
    } else if (s->driver_preview >= 0) {
        return TAXI_FRAME_DRIVER;
    }
    if (s->profile_preview >= 0)
        return TAXI_FRAME_PROFILE;
    // An active game over suppresses the name ring, so it is shown even while a name entry flag is
    // still set.
    if ((s->name_ring_preview >= 0 || s->name_live_active || s->name_interactive) && !s->game_over_active)
        return TAXI_FRAME_NAME_RING;
    if (s->game_over_active)
        return TAXI_FRAME_GAME_OVER;
    if (s->results_preview == 1)
        return TAXI_FRAME_RESULTS;
    return TAXI_FRAME_SCENE;
}

int taxi_frame_greyed(const taxi_scene_texture_state *t)
{
    // A paused live attract or jump preview keeps its colours. The result is 0 or 1, which the
    // refresh compares with the state it last uploaded.
    return t && t->pause_alternate && !t->live_attract && !t->jump_preview;
}

const char *taxi_frame_refresh_textures(taxi_frame_compose *f)
{
    if (!f)
        return nullptr;
    const int greyed = taxi_frame_greyed(&f->textures);
    const int16_t cap = f->textures.city_fade_cap;
    // The usual case: neither the cap nor the grey state has changed since the last upload.
    if (f->uploaded_city_cap == cap && f->uploaded_scene_alternate == greyed)
        return nullptr;
    // Shared by all the textures of one refresh, so their memory is reused from one to the next.
    std::vector<uint8_t> grey, capped;
    // Derives each upload from the kept source pixels and not from the last faded result, so a
    // fade down and back up restores the colours without loss.
    auto derive = [&](const taxi_source_texture &t, bool grey_it, const char *allocation) -> const char * {
        const size_t pixels = size_t(t.width) * t.height;
        // A record without pixels or texture is skipped and is no error.
        if (!t.pixels || !t.id)
            return nullptr;
        try {
            capped.resize(pixels * 4);
            grey.resize(pixels * 4);
        } catch (...) {
            return allocation;
        }
        const uint8_t *source = t.pixels;
        if (grey_it) {
            if (taxi_palette_gameplay_alternate_rgba(source, grey.data(), pixels) != 0)
                return "Scene alternate RGBA conversion failed.";
            source = grey.data();
        }
        taxi_palette_fade_cap_rgba(source, capped.data(), pixels, cap);
        texture_mode_bind(t.id, f->textures.scenery);
        // Replaces the contents of existing storage, so the texture must already have at least
        // this width and height.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<int32_t>(t.width), static_cast<int32_t>(t.height),
                        GL_RGBA, GL_UNSIGNED_BYTE, capped.data());
        return nullptr;
    };
    for (uint32_t i = 0; i < sprite_sources.count; ++i) {
        const taxi_source_texture &t = sprite_sources.records[i];
        const int32_t bank = taxi_sprite_source_bank(&t);
        // These banks stay in colour under the pause but still receive the fade cap. The mesh
        // textures below have no such exception.
        const bool keeps = bank < 0 || bank == 0 || bank == 2 || bank == 11;
        if (const char *e = derive(t, greyed && !keeps, "Sprite fade allocation failed."))
            return e;
    }
    if (f->mesh)
        for (uint32_t i = 0; i < f->mesh->texture_count && i < f->mesh->textures.size(); ++i)
            if (const char *e = derive(f->mesh->textures[i], greyed, "City fade allocation failed."))
                return e;
    glBindTexture(GL_TEXTURE_2D, 0);
    // Recorded after every upload has succeeded. A failure part-way leaves the old values, so the
    // next call derives all the textures again.
    f->uploaded_city_cap = cap;
    f->uploaded_scene_alternate = greyed;
    f->refreshes += 1;
    return nullptr;
}

const char *draw_passengers(const taxi_frame_compose *f)
{
    if (!f || !f->drive || !f->drive->passengers || !f->drive->art.passengers)
        return nullptr;
    // Frames per gesture and where each gesture starts within a type's 1 + 4 + 4 + 9 = 18
    // textures. Type 3, gesture 2, frame 1 is texture 1 + 54 + 5 = 60; the highest, type 7,
    // gesture 3, frame 8, is 143.
    static const uint8_t counts[4] = {1, 4, 4, 9}, starts[4] = {0, 1, 5, 9};
    // A presented pose draws the later snapshot of its bracket, each
    // customer moved from the earlier one when it is the same customer in
    // the same state there.
    const taxi_presented_frame *pf = taxi_presented_valid(f->drive->presented);
    const taxi_passenger_scene &scene =
        pf ? pf->passenger_history[taxi_presentation_slot(pf->bracket.b)] : *f->drive->passengers;
    const taxi_passenger_scene *earlier = pf ? &pf->passenger_history[taxi_presentation_slot(pf->bracket.a)] : nullptr;
    const float s = f->raw_scale;
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glColor4f(1, 1, 1, 1);
    const uint32_t n = scene.count < TAXI_QUEUE_PASSENGERS ? scene.count : TAXI_QUEUE_PASSENGERS;
    for (uint32_t i = 0; i < n; ++i) {
        const taxi_customer &k = scene.customers[i];
        const uint8_t state = k.gesture;
        // Flag bit 0 must be set and bit 1 clear: 5 passes, 3 does not. The other tests keep the
        // table lookups and the texture index in range.
        if ((k.flags & 3) != 1 || k.type >= 8 || state >= 4 || k.frame >= counts[state])
            continue;
        taxi_point at = {k.x, k.y, k.z};
        if (earlier) {
            const taxi_customer &e = earlier->customers[i];
            // The same slot may hold someone else in the earlier snapshot, and interpolating then
            // would slide a customer across from another one's place.
            if (e.flags == k.flags && e.type == k.type && e.gesture == k.gesture) {
                const taxi_point from = {e.x, e.y, e.z}, to = at;
                taxi_render_point(&at, &from, &to, pf->bracket.fraction);
            }
        }
        glPushMatrix();
        glTranslatef(gl_x(*f, at.x), gl_y(*f, at.y), gl_z(*f, at.z));
        face_camera(*f);
        texture_mode_bind(f->drive->art.passengers[k.frame + k.type * 18 + starts[state]], f->textures.scenery);
        // The quad stands on the customer's position, 354 units wide and 709 high, close to the
        // 1:2 shape of the images. Texture row 0 is the top of the picture, so v is 1 at the feet.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex3f(-177 * s, 0, 0);
        glTexCoord2f(1, 1);
        glVertex3f(177 * s, 0, 0);
        glTexCoord2f(1, 0);
        glVertex3f(177 * s, 709 * s, 0);
        glTexCoord2f(0, 0);
        glVertex3f(-177 * s, 709 * s, 0);
        glEnd();
        glPopMatrix();
        if (pf)
            frame_compose.timestamped_fallback_passenger_draws += 1;
    }
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    return nullptr;
}

const char *draw_traffic(const taxi_frame_compose *f, int32_t w, int32_t h)
{
    // The rectangles are fixed screen positions that do not follow an orbit, so nothing is drawn
    // unless the recovered camera is unorbited.
    if (!f || !f->drive || !f->drive->submissions || !f->drive->art.traffic || f->drive->submission_count == 0 ||
        !f->camera.recovered_camera || !orbit_free(f->camera))
        return nullptr;
    const taxi_compose_drive &d = *f->drive;
    taxi_gl_pixel_projection_push(w, h);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glColor4f(1, 1, 1, 1);
    // Scales the 240 x 160 frame to the height and centres it: at 1280 x 720 the scale is 4.5 and
    // x0 is 100, so a left edge of 60 lands at 370.
    const double s = h / 160.0, x0 = w / 2.0 - 120.0 * s;
    const uint32_t n = d.submission_count < TAXI_QUEUE_TRAFFIC ? d.submission_count : TAXI_QUEUE_TRAFFIC;
    // With the depth test off, the order decides what covers what: bucket 127 goes first and 0
    // last, and within a bucket the higher index goes first, so the lowest ends on top.
    for (int32_t bucket = 127; bucket >= 0; --bucket)
        for (uint32_t i = n; i-- > 0;) {
            const taxi_traffic_presentation &r = d.submissions[i];
            if (!r.drawn || r.bucket != bucket || r.variant < 0 || r.variant > 2 || r.view.frame < 0 ||
                r.view.frame > 15)
                continue;
            // Sixteen frames per variant: variant 2, frame 5 is texture 37. The range tests above
            // limit this to 47, and the count test below covers a shorter table.
            const uint32_t index = taxi_u32(r.view.frame) | taxi_u32(r.variant) << 4;
            if (index >= d.art.traffic_count)
                continue;
            texture_mode_bind(d.art.traffic[index], f->textures.scenery);
            const taxi_screen_rect &q = r.screen;
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex2d(q.left * s + x0, q.top * s);
            glTexCoord2f(1, 0);
            glVertex2d(q.right * s + x0, q.top * s);
            glTexCoord2f(1, 1);
            glVertex2d(q.right * s + x0, q.bottom * s);
            glTexCoord2f(0, 1);
            glVertex2d(q.left * s + x0, q.bottom * s);
            glEnd();
        }
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    taxi_gl_projection_pop();
    return nullptr;
}

const char *capture_effect_background(uint32_t width, uint32_t height, int verify)
{
    taxi_source_objects &o = source_objects;
    int32_t bound = 0, read_buffer = 0;
    // The caller's texture binding and read buffer are saved here and restored on success and
    // failure alike.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    if (!o.background)
        glGenTextures(1, &o.background);
    texture_mode_bind(o.background, frame_compose.textures.scenery);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // A framebuffer object is read through its colour attachment and the window through its back
    // buffer; neither name is valid for the other.
    glReadBuffer(frame_compose.target && frame_compose.target->bound ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    // Clears errors left by earlier calls, so that the test after the copy reports this copy
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // At an unchanged size the existing storage is overwritten; a new size defines it again.
    if (o.background_width == width && o.background_height == height) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    } else {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                         0);
        o.background_width = width;
        o.background_height = height;
    }
    const char *fatal = glGetError() != GL_NO_ERROR ? "Original BG capture failed." : nullptr;
    if (!fatal && verify) {
        // Reads back both the texture and the framebuffer and requires them to agree byte for
        // byte, alpha included.
        std::vector<uint8_t> texture(size_t(width) * height * 4), screen(texture.size());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
        glReadPixels(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                     screen.data());
        if (glGetError() != GL_NO_ERROR || texture != screen)
            fatal = "Original BG capture differs from pre-OBJ pixels.";
        size_t world = 0, backdrop = 0;
        // Starts at 3 and steps by 4 to visit the alpha bytes: 255 counts as world and 0 as
        // backdrop, and a value between them fails the check.
        for (size_t i = 3; !fatal && o.background_coverage && i < texture.size(); i += 4) {
            if (texture[i] != 0 && texture[i] != 255)
                fatal = "BG coverage contains fractional eligibility.";
            texture[i] == 255 ? ++world : ++backdrop;
        }
        if (!fatal && o.background_coverage) {
            std::printf("PASS captured bitmap coverage: %zu BG2 / %zu backdrop pixels; original-index alpha, RGB "
                        "capture byte-exact.\n",
                        world, backdrop);
            frame_compose.background_coverage_checks += 1;
        }
        if (!fatal)
            frame_compose.background_checks += 1;
    }
    glReadBuffer(static_cast<uint32_t>(read_buffer));
    texture_mode_bind(static_cast<uint32_t>(bound), frame_compose.textures.scenery);
    if (fatal)
        return fatal;
    // Set after the restore and past the failure return, so a refused capture stays marked as not
    // valid.
    o.background_valid = 1;
    frame_compose.background_captures += 1;
    return nullptr;
}

const char *draw_taxi(const taxi_frame_compose *f, int32_t w, int32_t h)
{
    if (!f || !f->drive)
        return nullptr;
    const taxi_compose_drive &d = *f->drive;
    const char *fatal = nullptr;
    // Told whether the handheld camera is unmoved; a nonzero result ends the draw with its
    // sentence. The quad below follows only when the drive supplies taxi textures.
    if (draw_source_taxi(&d, w, h, handheld_unmoved(*f), &fatal) != 0)
        return fatal;
    if (!d.art.taxi)
        return nullptr;
    const float alpha = static_cast<float>(d.alpha);
    const taxi_vehicle_body body = taxi_vehicle_body_of(d.car);
    const double px = d.previous_position.x + alpha * (double(body.position.x) - d.previous_position.x);
    const double py = d.previous_position.y + alpha * (double(body.position.y) - d.previous_position.y);
    const double pz = d.previous_position.z + alpha * (double(body.position.z) - d.previous_position.z);
    // Turns the yaw back into a heading of 4096 units a turn, the reverse of the step in
    // drive_camera: a yaw of 90 degrees gives 1024.
    const int16_t view_angle =
        static_cast<int16_t>(std::trunc(std::fmod(180.0 - f->camera.yaw, 360.0) * 4096.0 / 360.0));
    const uint32_t frame = d.sprite_frame ? d.sprite_frame(view_angle, body.heading) : 0;
    const float s = f->raw_scale;
    const float ax = gl_x(*f, px), ay = gl_y(*f, py) - 192 * s, az = gl_z(*f, pz);
    float u = 1;
    if (f->camera.recovered_camera) {
        const double pullback = d.prototype_framing ? d.pullback_units * 4096.0 : 0.0;
        const double dist = std::floor((d.camera->offsets.distance + pullback) / 4096.0) - d.camera->base;
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        // The matrix is stored by columns, so these four elements form its third row and ze is the
        // anchor's depth in eye space, negative in front of the camera.
        const float ze = m[2] * ax + m[6] * ay + m[10] * az + m[14];
        if (dist > 0 && ze < 0) {
            // Makes the perspective size follow a whole-number scale k. At dist 3000, k is 131,
            // and with the anchor 3000 units ahead u is 131 x 3000 / 393216, about 0.9995. At dist
            // 1536, k would be 256 and is raised to 257, giving about 1.004. Behind the camera or
            // at a distance of 0 or less, u stays 1.
            int32_t k = static_cast<int32_t>(393216.0 / dist);
            if (k == 256)
                k = 257;
            u = static_cast<float>(k * ze / (-393216.0 * s));
        }
    }
    glPushMatrix();
    glTranslatef(ax, ay, az);
    face_camera(*f);
    // Comes after face_camera, so the roll turns the quad within the screen plane. The mask keeps
    // one turn of 4096 units: 1024 is 90 degrees.
    glRotatef((body.roll & 0xFFF) * 360.0f / 4096.0f, 0, 0, 1);
    glScalef(u, u, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_DEPTH_TEST);
    // A frame beyond 63 binds texture 0 instead of reading past the 64 taxi textures.
    texture_mode_bind(frame < 64 ? d.art.taxi[frame] : 0, f->textures.scenery);
    glColor4f(1, 1, 1, 1);
    // Each half is the texture's start u, its left edge and, for the right half, its right edge.
    // The right half runs from -8 to 504, so it is drawn over the last 8 units of the left one,
    // which ends at 0.
    const float halves[2][3] = {{0.0f, -512.0f, 0.0f}, {0.5f, -8.0f, 504.0f}};
    glBegin(GL_QUADS);
    for (const auto &hv : halves) {
        const float u0 = hv[0], x0 = (hv[1]) * s, x1 = (hv[0] == 0 ? 0.0f : hv[2]) * s;
        glTexCoord2f(u0, 1);
        glVertex3f(x0, 0, 0);
        glTexCoord2f(u0 + 0.5f, 1);
        glVertex3f(x1, 0, 0);
        glTexCoord2f(u0 + 0.5f, 0);
        glVertex3f(x1, 512 * s, 0);
        glTexCoord2f(u0, 0);
        glVertex3f(x0, 512 * s, 0);
    }
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    return nullptr;
}

const char *draw(int32_t width, int32_t height)
{
    taxi_frame_compose &f = frame_compose;
    // An offscreen target is bound if need be and its size replaces the one passed in. It is left
    // bound on return.
    if (f.target && f.target->fbo) {
        if (!f.target->bound)
            taxi_render_target_bind(f.target);
        width = f.target->width;
        height = f.target->height;
    }
    // Live credits come before every other screen, including start-up.
    if (f.screens.credits_live_active == 1)
        return draw_credits(f, width, height);
    const int32_t screen = taxi_frame_screen_choice(&f.screens);
    if (screen != TAXI_FRAME_SCENE) {
        // A screen without a function draws nothing, and the frame still counts as a success.
        if (const auto fn = f.screens.draw[screen])
            fn(f.screens.user, width, height);
        return nullptr;
    }
    return draw_scene(f, width, height);
}
