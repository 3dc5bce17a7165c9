/*
 * Draws the HUD over the finished frame, layer by layer, from the inputs in hud_draw. Sizes are in
 * handheld pixels scaled by h / 160, with each layer anchored to the centre or an edge of the
 * target. A layer returns null when it drew or had nothing to draw, and a message when the frame
 * must fail; draw_hud_layers stops at the first message. Images made here are kept in hud_textures
 * under keys and uploaded again when a key changes. The cash layer also publishes the rank digits,
 * so it has to run before the rank panel.
 */
#include "gpu/hud_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/palette/palette.h"
#include "gpu/drive_art.h"
#include "gpu/held_texture.h"
#include "gpu/scene_mesh.h"
#include "rules/challenges/challenge_hud.h"
#include "rules/fares/fare_display.h"
#include "rules/fares/guidance.h"
#include "rules/fares/passenger_asset.h"
#include "rules/fares/passenger_scene.h"

// Read by the layers and not written here; the caller fills it before drawing.
taxi_hud_draw_state hud_draw;
taxi_hud_presented_counts hud_presented_counts;
taxi_hud_textures hud_textures;

namespace {

// The GL state a layer changes, saved at its start and restored at its end,
// with the layer's own projection in target pixels (y down).
struct layer_scope {
    // `extra` adds attribute groups for a layer that changes more, such as the scissor box.
    // Without it the box would stay changed after the layer.
    layer_scope(int32_t w, int32_t h, GLbitfield extra = 0)
    {
        glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT |
                     extra);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Bottom is h and top is 0, so (0, 0) is the upper left corner and y grows downwards.
        glOrtho(0, w, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        // White leaves the texels unchanged where the texture environment multiplies by the
        // current colour.
        glColor4ub(255, 255, 255, 255);
    }
    // Runs on each way out of a layer, error returns included, so the matrix and attribute stacks
    // stay balanced. The model-view is left as the current matrix.
    ~layer_scope()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    // A copy would pop the stacks a second time.
    layer_scope(const layer_scope &) = delete;
    layer_scope &operator=(const layer_scope &) = delete;
};

void alpha_test()
{
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    // With 8-bit alpha, 128 passes (128 / 255 is just above 0.5) and 127 is dropped.
    glAlphaFunc(GL_GREATER, 0.5f);
}

// The Text setting: on, texts blend; off, they are cut at half alpha.
void text_mode(uint8_t text)
{
    if (text) {
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        alpha_test();
    }
}

// A textured quad from (x0, y0) to (x1, y1), texture (0, 0) at the first
// corner; inside a glBegin(GL_QUADS) run.
void quad_vertices(double x0, double y0, double x1, double y1)
{
    glTexCoord2d(0, 0), glVertex2d(x0, y0);
    glTexCoord2d(1, 0), glVertex2d(x1, y0);
    glTexCoord2d(1, 1), glVertex2d(x1, y1);
    glTexCoord2d(0, 1), glVertex2d(x0, y1);
}

void textured_quad(uint32_t texture, double x0, double y0, double x1, double y1)
{
    // Binding is not allowed between glBegin and glEnd, so every quad here gets a run of its own.
    texture_mode_bind(texture, hud_draw.scenery);
    glBegin(GL_QUADS);
    quad_vertices(x0, y0, x1, y1);
    glEnd();
}

// Palette indices as RGBA8 through the palette capped at the fade level:
// each 5-bit channel c becomes floor(c x 255 / 31); index 0 transparent
// unless `opaque`.
void indices_rgba(const uint8_t *indices, size_t count, const uint16_t *palette, int16_t cap, bool opaque,
                  uint8_t *out)
{
    // The cap and the conversion are done once per palette entry, and each pixel is then a lookup.
    // The palette must have all 256 entries, whichever indices occur, and `out` needs 4 x count
    // bytes.
    uint8_t table[256][4];
    for (uint32_t k = 0; k < 256; ++k) {
        const uint16_t c = taxi_palette_fade_cap_rgb555(palette[k], cap);
        // Red sits in the low five bits. A channel of 16 gives 16 x 255 / 31 = 131, and 31 gives
        // 255.
        table[k][0] = static_cast<uint8_t>((c & 31) * 255 / 31);
        table[k][1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
        table[k][2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        table[k][3] = opaque || k != 0 ? 255 : 0;
    }
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + 4 * i, table[indices[i]], 4);
}

// A greyed HUD without a pause palette falls back to the scene palette. The result can be null,
// which callers must test before converting indices.
const uint16_t *hud_palette()
{
    return hud_draw.greyed && hud_draw.pause_scene_palette ? hud_draw.pause_scene_palette : hud_draw.scene_palette;
}

// Makes the texture on first use and binds it (filter rule, clamped).
void bind_own(uint32_t *texture)
{
    // Defines no image: the caller uploads one while the texture is bound. Wrap is kept by the
    // texture object and is therefore set once.
    if (*texture == 0) {
        glGenTextures(1, texture);
        texture_mode_bind(*texture, hud_draw.scenery);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        return;
    }
    texture_mode_bind(*texture, hud_draw.scenery);
}

// Has to hold before session() is called, which dereferences the scene without a test.
bool ready() { return hud_draw.passenger_diagnostic && hud_draw.scene; }

const taxi_fare_session &session() { return hud_draw.scene->session; }

// `s` is target pixels per handheld pixel, `x0` the left edge of the centred 240-pixel-wide area.
struct frame_scale {
    double s, x0;
};
frame_scale scale_of(int32_t w, int32_t h)
{
    // At 1920 x 1080, s is 6.75 and x0 is 960 - 810 = 150. Height alone sets the scale, so a
    // target narrower than 3:2 gives a negative x0.
    const double s = h / 160.0;
    return {s, w / 2.0 - 120 * s};
}

// The rank plan of the frame: from the presentation copy or the owner pair.
const char *rank_plan_of(taxi_hud_rank_plan *out)
{
    // The presentation copy is preferred; without one a snapshot is taken from the owner. Both
    // then go through the same planning step.
    taxi_rank_hud_view view{};
    if (hud_draw.rank_view)
        view = *hud_draw.rank_view;
    else if (taxi_rank_hud_snapshot(&view, hud_draw.rank_owner) != 0)
        return "Rank presentation owner invalid.";
    taxi_rank_hud_plan_record plan{};
    if (taxi_rank_hud_plan(&plan, &view, 0) != 0)
        return "Rank presentation plan invalid.";
    taxi_hud_rank_plan_of(out, &plan);
    return nullptr;
}

} // namespace

void taxi_hud_rank_plan_of(taxi_hud_rank_plan *out, const taxi_rank_hud_plan_record *plan)
{
    *out = taxi_hud_rank_plan{};
    // The entry of a planned digit becomes the HUD record's sprite, which cash_owned_textures
    // hands on to the rank enqueue.
    out->shown = plan->shown;
    out->slot_key = plan->slot_key;
    out->x = plan->x;
    out->y = plan->y;
    for (int k = 0; k < 2; ++k)
        out->digits[k] = {plan->digits[k].source, plan->digits[k].frame, plan->digits[k].entry, plan->digits[k].set,
                          plan->digits[k].x,      plan->digits[k].y};
}

// ---- Destination panel ----------------------------------------------------------

const char *draw_destination_panel(int32_t w, int32_t h)
{
    if (!ready() || hud_draw.panel_generation == 0 || !hud_draw.panel_pixels || !hud_draw.scene_palette)
        return nullptr;
    int32_t x = 0, y = 0;
    // Any result but 1 means there is no panel to place in this frame.
    if (taxi_distance_display_position(&session().distance, &session().trip, &x, &y) != 1)
        return nullptr;
    const frame_scale f = scale_of(w, h);
    layer_scope scope(w, h, GL_SCISSOR_BIT);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    bind_own(&hud_textures.panel);
    // The panel image changes with its generation and the fade cap only;
    // a new drive (its art loaded again) counts its generations afresh.
    if (hud_textures.panel_key_generation != hud_draw.panel_generation ||
        hud_textures.panel_key_art != drive_art.generation || hud_textures.panel_key_cap != hud_draw.city_fade_cap ||
        hud_textures.panel_key_palette != hud_draw.scene_palette) {
        uint8_t rgba[64 * 64 * 4];
        indices_rgba(hud_draw.panel_pixels, 64 * 64, hud_draw.scene_palette, hud_draw.city_fade_cap, true, rgba);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // The keys are written together after the upload, so they describe the image the texture
        // now holds.
        hud_textures.panel_key_generation = hud_draw.panel_generation;
        hud_textures.panel_key_art = drive_art.generation;
        hud_textures.panel_key_cap = hud_draw.city_fade_cap;
        hud_textures.panel_key_palette = hud_draw.scene_palette;
    }
    glEnable(GL_SCISSOR_TEST);
    // The panel may slide past the side of the handheld area, and the box cuts it there: at 1920 x
    // 1080 it spans x 150 to 1770 over the full height.
    glScissor(static_cast<GLint>(f.x0), 0, static_cast<GLsizei>(240 * f.s), h);
    glBegin(GL_QUADS);
    quad_vertices(f.x0 + x * f.s, y * f.s, f.x0 + (x + 64) * f.s, (y + 64) * f.s);
    glEnd();
    // Counts frames that are presented, not each call.
    if (hud_draw.presented)
        ++hud_presented_counts.panel_draws;
    return nullptr;
}

// ---- Trip timer -------------------------------------------------------------------

int32_t taxi_hud_timer_scale(double k_numerator, double depth)
{
    // The depth must be positive. A depth of 3072 with the numerator 393216 gives 128; 1536 gives
    // exactly 256, which is returned as 257.
    const double k = std::trunc(k_numerator / depth);
    const int32_t v = static_cast<int32_t>(k);
    return v == 256 ? 257 : v;
}

namespace {

// The timer's offset (24 k, -32 k) turned by the body roll negated, in
// handheld pixels.
void timer_offset(int32_t k, double *ox, double *oy)
{
    // Works in 1/256 pixel and rounds down at the end. Without a sine table there is no turn: k =
    // 257 gives 6168 / 256 and -8224 / 256, so the offset is (24, -33).
    const taxi_hud_timer_source &t = hud_draw.timer;
    const taxi_point p{24 * k, -32 * k, 0};
    taxi_point r = p;
    if (t.sine_table)
        taxi_rotate_point(&r, &p, 0, 0, -t.roll, t.sine_table);
    *ox = std::floor(r.x / 256.0);
    *oy = std::floor(r.y / 256.0);
}

// A projected point of the taxi with its offset: false when the projection
// fails or its depth is below 1.
bool handheld_point(const taxi_camera_view &view, const taxi_point &position, double *x, double *y)
{
    // Projects the position with the view's own eye and angles. A depth below 1 is refused before
    // it is used as the divisor of the timer scale.
    taxi_camera_screen screen{};
    const taxi_point eye{view.x, view.y, view.z};
    if (!hud_draw.timer.sine_table ||
        taxi_camera_project(&screen, &position, &eye, view.pitch, view.yaw, view.roll, 192, hud_draw.timer.sine_table) !=
            1 ||
        screen.depth < 1)
        return false;
    const int32_t k = taxi_hud_timer_scale(393216.0, static_cast<double>(static_cast<uint32_t>(screen.depth)));
    double ox, oy;
    timer_offset(k, &ox, &oy);
    *x = screen.x + ox;
    *y = screen.y + oy;
    return true;
}

// Builds the normal camera view for a pose and projects the pose's own position through it.
bool pose_point(const taxi_hud_camera_pose &pose, double *x, double *y)
{
    taxi_camera_view view{};
    if (taxi_camera_normal_view(&view, &pose.position, pose.pitch, pose.heading, pose.yaw_offset, &pose.offsets,
                                hud_draw.timer.camera_base, hud_draw.timer.sine_table) != 0)
        return false;
    return handheld_point(view, pose.position, x, y);
}

// The anchor on the target: false hides the timer for this frame.
bool timer_anchor(int32_t w, int32_t h, double *X, double *Y)
{
    // Three sources for the anchor, in target pixels: a presented view, two handheld poses, or the
    // current GL matrices. Handheld x is measured from the centre at 120 and placed about w / 2.
    const taxi_hud_timer_source &t = hud_draw.timer;
    const double s = h / 160.0;
    double px, py;
    switch (t.mode) {
    case TAXI_HUD_TIMER_PRESENTED:
        if (!handheld_point(t.presented_view, t.presented_position, &px, &py))
            return false;
        *X = (px - 120) * s + w / 2.0;
        *Y = py * s;
        ++hud_presented_counts.timer_draws;
        return true;
    case TAXI_HUD_TIMER_HANDHELD: {
        double qx, qy;
        // Both poses are projected first and the screen points are then blended by alpha: 100 and
        // 110 at 0.5 give 105. If either fails, the timer is hidden.
        if (!pose_point(t.previous, &px, &py) || !pose_point(t.current, &qx, &qy))
            return false;
        *X = (px + hud_draw.alpha * (qx - px) - 120) * s + w / 2.0;
        *Y = (py + hud_draw.alpha * (qy - py)) * s;
        return true;
    }
    case TAXI_HUD_TIMER_GL: {
        GLdouble mv[16], pr[16];
        // These must still be the scene's matrices, which is why draw_trip_timer asks for the
        // anchor before it opens its layer scope.
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        const double v[4] = {t.gl_position[0], t.gl_position[1], t.gl_position[2], 1};
        double eye[4], clip[4];
        // GL matrices are column-major, so row r takes elements r, 4 + r, 8 + r and 12 + r.
        for (int r = 0; r < 4; ++r)
            eye[r] = mv[r] * v[0] + mv[4 + r] * v[1] + mv[8 + r] * v[2] + mv[12 + r] * v[3];
        for (int r = 0; r < 4; ++r)
            clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
        // Written as negated comparisons so that a NaN is refused as well. The eye looks along
        // negative z, so a point ahead has z below 0.
        if (!(clip[3] > 0) || !(eye[2] < 0) || !(t.raw_scale > 0))
            return false;
        // Dividing by the scene's scale brings the eye distance back to the units that the timer
        // scale expects.
        const double d = -eye[2] / t.raw_scale;
        const int32_t k = taxi_hud_timer_scale(t.handheld_camera ? 393216.0 : 351356.01385628607, d);
        double ox, oy;
        timer_offset(k, &ox, &oy);
        *X = (clip[0] / clip[3] + 1) * w / 2 + ox * s;
        *Y = (1 - clip[1] / clip[3]) * h / 2 + oy * s;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

const char *draw_trip_timer(int32_t w, int32_t h)
{
    if (!ready() || !drive_art.loaded)
        return nullptr;
    const taxi_trip &trip = session().trip;
    // A trip that is not active, or whose clock has reached 0, shows no timer.
    if (!trip.active || trip.clock == 0)
        return nullptr;
    // The anchor reads the composer's matrices before the layer's own.
    double X = 0, Y = 0;
    if (!timer_anchor(w, h, &X, &Y))
        return nullptr;
    char text[16];
    std::snprintf(text, sizeof text, "%d", trip.clock / 60);
    // Picks the font bank by time left: a clock of 600 shows 10 from the first of these banks, 599
    // shows 9 from the second.
    const uint32_t bank = trip.clock >= 600 ? TAXI_DRIVE_FONT_GLYPHS : 2 * TAXI_DRIVE_FONT_GLYPHS;
    const double s = h / 160.0;
    layer_scope scope(w, h);
    text_mode(hud_draw.text);
    double pen = X;
    for (const char *p = text; *p; ++p) {
        // The subtraction is unsigned, so a character below 32 wraps to a huge value and the range
        // test skips it.
        const uint32_t g = static_cast<uint8_t>(*p) - 32u;
        if (g >= TAXI_DRIVE_FONT_GLYPHS)
            continue;
        const double left = pen - s * taxi_drive_font_x_offset(drive_art.font_metrics, g);
        const double top = Y - s * taxi_drive_font_y_offset(drive_art.font_metrics, g);
        textured_quad(drive_art.font_textures[bank + g], left, top, left + 16 * s, top + 16 * s);
        // The last character is kerned against glyph 0.
        const uint32_t n = p[1] ? static_cast<uint32_t>(static_cast<uint8_t>(p[1])) - 32u : 0;
        const int32_t kern = n < TAXI_DRIVE_FONT_GLYPHS ? drive_art.font_kerning[g * TAXI_DRIVE_FONT_GLYPHS + n] : 0;
        // The advance is 8 pixels per unit of width, plus 1, less the kerning: width 1 without
        // kerning moves the pen 9 handheld pixels.
        pen += s * (taxi_drive_font_width(drive_art.font_metrics, g) * 8 + 1 - kern);
    }
    return nullptr;
}

// ---- Guidance arrow -----------------------------------------------------------------

const char *draw_guidance(int32_t w, int32_t h)
{
    if (!ready() || !drive_art.loaded || hud_draw.live_attract || !session().trip.active ||
        hud_draw.guidance_angle < 0 || !hud_draw.passenger_asset)
        return nullptr;
    const int32_t destination = hud_draw.scene->pickup.destination_aboard;
    // The index is checked against the asset before it selects a destination below.
    if (destination < 0 || static_cast<uint32_t>(destination) >= hud_draw.passenger_asset->destination_count)
        return nullptr;
    const int32_t distance =
        taxi_destination_distance(destination, &hud_draw.passenger_asset->destinations[static_cast<size_t>(destination)],
                                  hud_draw.taxi_x, hud_draw.taxi_z);
    // The distance picks one of five palette classes. With 32 frames each, the checks on class and
    // frame keep the texture index within 0 to 159.
    const int32_t palette_class = taxi_destination_palette(distance);
    if (palette_class < 0 || palette_class > 4)
        return nullptr;
    // The angle is cut into steps of 128, so 4096 units make one turn of 32 frames; an angle of
    // 1000 gives frame 7.
    const int32_t frame =
        hud_draw.turn_guidance ? hud_draw.turn_guidance_frame : (hud_draw.guidance_angle >> 7) & 31;
    if (frame < 0 || frame > 31)
        return nullptr;
    // The scale is in 1/256. At 256 the half size is 32 x 16 and the centre lies at 17, so the top
    // edge is 1 handheld pixel below the top of the frame; at 128 the centre is at 9 and the top
    // edge is again at 1.
    const double s = h / 160.0, m = session().trip.arrow_scale;
    const double hw = 32 * s * m / 256, hh = 16 * s * m / 256;
    const double cx = w / 2.0, cy = (std::trunc(m / 16) + 1) * s;
    layer_scope scope(w, h);
    text_mode(hud_draw.text);
    textured_quad(drive_art.guidance_textures[palette_class * 32 + frame], cx - hw, cy - hh, cx + hw, cy + hh);
    if (hud_draw.presented)
        ++hud_presented_counts.guidance_draws;
    return nullptr;
}

// ---- Main clock and expiry ----------------------------------------------------------

const char *draw_main_clock(int32_t w, int32_t h)
{
    if (!ready() || !drive_art.loaded)
        return nullptr;
    char text[16];
    // 60 clock units make one displayed second: 5400 shows 90.
    std::snprintf(text, sizeof text, "%d", session().main_clock / 60);
    const double s = h / 160.0;
    layer_scope scope(w, h);
    alpha_test();
    for (int i = 0; text[i]; ++i) {
        const char c = text[i];
        // A minus sign leaves its position empty.
        if (c < '0' || c > '9')
            continue;
        // Digits are placed by their position in the string, at x 8, 20, 32 and so on, with
        // 16-pixel quads that overlap by 4.
        const double left = (12 * i + 8) * s;
        // The low five bits of the character select the texture: '0' is entry 16 and '9' is entry
        // 25.
        textured_quad(drive_art.clock_textures[c & 31], left, s, left + 16 * s, 17 * s);
    }
    if (hud_draw.presented)
        ++hud_presented_counts.clock_draws;
    return nullptr;
}

const char *draw_time_expiry(int32_t w, int32_t h)
{
    if (!ready() || !drive_art.loaded)
        return nullptr;
    const int32_t e = session().expiry.scale;
    // The setting is read as a signed byte, so raw values 128 to 159 hide the expiry art.
    if (!session().main_expired || static_cast<int8_t>(session().settings[0]) < -96 || e <= 0)
        return nullptr;
    // The scale is in 1/256 and sets size and spacing together. At 256 the quads are 32 wide with
    // centres 32 apart, so the three images just touch.
    const double s = h / 160.0, half = 16 * s * e / 256;
    layer_scope scope(w, h);
    alpha_test();
    for (int i = 0; i < 3; ++i) {
        const double cx = w / 2.0 + (i - 1) * (e >> 3) * s, cy = 80 * s;
        textured_quad(drive_art.expiry_textures[i], cx - half, cy - half, cx + half, cy + half);
    }
    if (hud_draw.presented)
        ++hud_presented_counts.expiry_draws;
    return nullptr;
}

// ---- Cash ---------------------------------------------------------------------------------

const char *draw_cash(int32_t w, int32_t h)
{
    if (!ready() || !drive_art.loaded || !hud_draw.cash)
        return nullptr;
    taxi_hud_rank_plan plan{};
    if (const char *fatal = rank_plan_of(&plan))
        return fatal;
    const char *fatal = nullptr;
    // Needs the rank plan as well, because the same call fills the rank digit slots that
    // draw_rank_panel samples later in the frame.
    if (cash_owned_textures(hud_draw.cash, &plan, &fatal) < 0)
        return fatal;
    if (hud_draw.presented)
        ++hud_presented_counts.cash_draws;
    const double s = h / 160.0;
    const taxi_cash_glyphs &wheels = *hud_draw.cash;
    // Chooses the second label of each pair while a trip is active.
    const int active = session().trip.active ? 1 : 0;
    // One line of the cash display. `comma` and `point` are slot positions within the row, and a
    // wheel value at or above `limit` is left blank.
    struct row {
        uint32_t label;
        double lx, ly, lw, lh;
        uint32_t slots, first_texture;
        const uint16_t *wheels;
        double x, y;
        uint16_t limit;
        uint32_t comma, point;
        bool comma_shown;
    };
    // Earned money sits at the top right and uses textures 0 to 9; the meter sits at the bottom
    // right and uses 10 to 18. The counts must match the order in which cash_owned_textures fills
    // the slots. Earned has eight wide and two narrow slots: 8 x 8 + 2 x 4 = 72 handheld pixels.
    const row rows[2] = {
        {drive_art.cash_label_textures[0 + active], w - 90 * s, 2 * s, 88 * s, 24 * s, 10, 0, wheels.earned,
         w - 77 * s, 12 * s, 60, 3, 7, session().money.dollars > 999},
        {drive_art.cash_label_textures[2 + active], w - 82 * s, h - 32 * s, 80 * s, 32 * s, 9, 10, wheels.meter,
         w - 73 * s, h - 20 * s, 80, 2, 6, session().money.pending_dollars > 999},
    };
    layer_scope scope(w, h);
    alpha_test();
    for (const row &r : rows) {
        textured_quad(r.label, r.lx, r.ly, r.lx + r.lw, r.ly + r.lh);
        double x = r.x;
        for (uint32_t k = 0; k < r.slots; ++k) {
            const bool narrow = k == r.comma || k == r.point;
            // The comma follows the amount, from 1000 dollars up, and the point is always drawn.
            // Other slots depend on their wheel value.
            const bool shown = k == r.comma ? r.comma_shown : k == r.point ? true : r.wheels[k] < r.limit;
            if (shown)
                textured_quad(hud_textures.cash_slots[r.first_texture + k], x, r.y, x + 8 * s, r.y + 16 * s);
            // The pen moves on for a blank slot too, which keeps the columns in place. A narrow
            // slot is still drawn 8 wide but advances 4, so the next tile overlaps its right half.
            x += (narrow ? 4 : 8) * s;
        }
    }
    return nullptr;
}

// ---- Tip popups ---------------------------------------------------------------------------

void taxi_hud_tip_kind(uint32_t address, uint32_t *kind, uint32_t *frame)
{
    // Each range is 4096 bytes, 16 frames of 256 bytes, and the ranges do not overlap. An address
    // 0x200 past the second start gives kind 1, frame 2. An address outside all three gives kind
    // 3, which draw_tip refuses.
    static const uint32_t kStarts[3] = {0x080EA67C, 0x080E9474, 0x080E826C};
    for (uint32_t k = 0; k < 3; ++k) {
        if (address >= kStarts[k] && address - kStarts[k] < 4096) {
            *kind = k;
            *frame = (address - kStarts[k]) >> 8;
            return;
        }
    }
    *kind = 3;
    *frame = 0;
}

namespace {

// A tip bitmap drawn into the tip texture, or with `held` into its own held
// one.
const char *draw_tip(bool held, uint32_t kind, uint32_t frame, int32_t x, int32_t y, double s, double x0)
{
    // Keeps the offset into the indices within bounds: kind 2, frame 15 starts at 0x2F00 and ends
    // at 12288, three kinds of 4096 bytes.
    if (kind > 2 || frame > 15)
        return "Invalid source tip bitmap address.";
    uint8_t rgba[16 * 16 * 4];
    indices_rgba(drive_art.native_tip_indices + ((kind << 12) | (frame << 8)), 256, hud_palette(),
                 hud_draw.city_fade_cap, false, rgba);
    // The shared texture is defined again on each call. The held path has a slot for each bitmap,
    // kind x 16 + frame, from 0 to 47. Both leave the texture bound for the quad below.
    if (!held) {
        texture_mode_bind(drive_art.native_tip_texture, hud_draw.scenery);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    } else if (taxi_held_texture_bind(&held_textures.tips[kind * 16 + frame], 16, 16, rgba, hud_draw.scenery, 0) !=
               0) {
        return "Tip texture allocation failed.";
    }
    glBegin(GL_QUADS);
    quad_vertices(x0 + x * s, y * s, x0 + (x + 16) * s, (y + 16) * s);
    glEnd();
    return nullptr;
}

} // namespace

// Opens no layer scope of its own, so the caller must have set the projection and the alpha state.
// It also needs a palette, which is not tested here.
const char *draw_tip_bitmap(uint32_t kind, uint32_t frame, int32_t x, int32_t y, double s, double x0)
{
    return draw_tip(false, kind, frame, x, y, s, x0);
}

const char *draw_tip_images(int32_t w, int32_t h)
{
    if (!ready() || !drive_art.loaded || !drive_art.native_tip_texture || !hud_palette())
        return nullptr;
    taxi_hud_tip requests[10];
    // Zero means no popups in this frame; a negative count means a tip class that the rules
    // refused, and fails the frame.
    const int count = taxi_hud_tip_requests(session().tips, hud_draw.tip_frame, requests);
    if (count < 0)
        return "Invalid source tip HUD class.";
    if (count == 0)
        return nullptr;
    const frame_scale f = scale_of(w, h);
    layer_scope scope(w, h);
    text_mode(hud_draw.text);
    const uint8_t *metrics = drive_art.font_metrics, *kerning = drive_art.font_kerning;
    for (int i = 0; i < count; ++i) {
        const taxi_hud_tip &r = requests[i];
        uint32_t kind, frame;
        taxi_hud_tip_kind(r.address, &kind, &frame);
        // Each bitmap keeps its own texture, defined again only when the
        // palette or the cap changes its image: the popups of a frame share
        // none, so none is redefined under a queued draw.
        if (const char *fatal = draw_tip(true, kind, frame, r.x, r.y, f.s, f.x0))
            return fatal;
        const char *text = r.text;
        const uint32_t size = taxi_text_measure(metrics, TAXI_DRIVE_FONT_GLYPHS, text, kerning, 1);
        // The measure packs the width in the upper 16 bits and the height in the lower 16.
        const int32_t width = static_cast<int32_t>(size >> 16), height = static_cast<int32_t>(size & 0xFFFF);
        // Pens are in 1/256 pixel, and the text is centred on its point by taking off half its
        // size: text_x 100 with width 30 gives 25600 - 3840 = 21760, which is pixel 85.
        int32_t pen_x = r.text_x * 256 - width * 128;
        const int32_t pen_y = r.text_y * 256 - height * 128;
        for (const char *p = text; *p; ++p) {
            const uint32_t c = static_cast<uint8_t>(*p);
            if (c < 32)
                continue;
            const uint32_t g = c - 32;
            const int32_t x = taxi_text_glyph_coordinate(pen_x, taxi_drive_font_x_offset(metrics, g));
            const int32_t y = taxi_text_glyph_coordinate(pen_y, taxi_drive_font_y_offset(metrics, g));
            // Four banks of glyphs exist, so the variant is checked before it is used in the
            // texture index.
            if (r.variant > 3)
                return "HUD font texture request outside original bank.";
            textured_quad(drive_art.font_textures[r.variant * TAXI_DRIVE_FONT_GLYPHS + g], f.x0 + x * f.s, y * f.s,
                          f.x0 + (x + 16) * f.s, (y + 16) * f.s);
            const uint32_t next = p[1] ? static_cast<uint32_t>(static_cast<uint8_t>(p[1])) - 32u : 0;
            // 2048 is 8 pixels in 1/256 units, the same 8 per unit of width as in the trip timer.
            // The correction for the pair is in these units too.
            pen_x += taxi_drive_font_width(metrics, g) * 2048 -
                     taxi_text_correction_q8(metrics, TAXI_DRIVE_FONT_GLYPHS, g, next, kerning, 1, 256);
        }
    }
    if (hud_draw.presented)
        hud_presented_counts.tip_requests += static_cast<uint32_t>(count);
    return nullptr;
}

// ---- Rank panel ---------------------------------------------------------------------------

void rank_quad(double x, double y, double width, double height, double used_u, double used_v, int32_t texture_width,
               int32_t texture_height, const uint8_t *texels)
{
    // Turns the used share of the texture back into whole texels; rounding absorbs the error of
    // the division, so 20 / 36.0 x 36 is 20 again.
    const int32_t columns = static_cast<int32_t>(std::lround(used_u * texture_width));
    const int32_t rows = static_cast<int32_t>(std::lround(used_v * texture_height));
    if (columns <= 0 || rows <= 0)
        return;
    // One flat cell a texel, all cells in one draw. Given the texels, a run
    // of equal texels in a row is one rectangle: its cells would show the
    // same colour, sampled at a texel centre.
    static std::vector<double> vertices, coordinates;
    // Static vectors keep their capacity when cleared, so later calls need not allocate. They also
    // make the function unfit for calls from two threads.
    vertices.clear();
    coordinates.clear();
    // Snaps a cell edge to a whole pixel by the pixel-centre rule. Neighbours compute the same
    // value for their shared edge, so no gap or overlap appears: eight columns over 54 pixels have
    // edges 0, 7, 13, 20 and so on.
    auto edge = [](double origin, double size, int32_t k, int32_t n) { return std::ceil(origin + size * k / n - 0.5); };
    for (int32_t i = 0; i < rows; ++i) {
        const double y0 = edge(y, height, i, rows), y1 = edge(y, height, i + 1, rows);
        const double v = (i + 0.5) / texture_height;
        for (int32_t j = 0; j < columns;) {
            int32_t end = j + 1;
            // Texels are compared only inside the image; a cell beyond it, or any cell when no
            // texels are given, is drawn on its own.
            if (texels && i < texture_height && j < texture_width) {
                const uint8_t *first = texels + (static_cast<size_t>(i) * texture_width + j) * 4;
                while (end < columns && end < texture_width && std::memcmp(first + 4 * (end - j), first, 4) == 0)
                    ++end;
            }
            const double x0 = edge(x, width, j, columns), x1 = edge(x, width, end, columns);
            const double u = (j + 0.5) / texture_width;
            // All four corners carry the same texture coordinate, so the whole rectangle shows one
            // sample.
            vertices.insert(vertices.end(), {x0, y0, x1, y0, x1, y1, x0, y1});
            coordinates.insert(coordinates.end(), {u, v, u, v, u, v, u, v});
            j = end;
        }
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The pointers refer to the static vectors. glDrawArrays reads them before it returns, so the
    // next call may refill them.
    glVertexPointer(2, GL_DOUBLE, 0, vertices.data());
    glTexCoordPointer(2, GL_DOUBLE, 0, coordinates.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 2));
    glPopClientAttrib();
}

const char *draw_rank_plan(int32_t w, int32_t h, const taxi_hud_rank_plan *plan, uint32_t language,
                           int32_t with_digits)
{
    if (!plan || !plan->shown)
        return nullptr;
    if (language > 4)
        return "Rank language outside original assets.";
    // The visible part of the label follows from the panel's animated x; an x that the rule
    // refuses fails the frame.
    taxi_rect box{};
    if (taxi_rank_bitmap_rect(&box, plan->x) != 0)
        return "Rank bitmap outside recovered animation domain.";
    // The rank panel is tied to the right edge: its origin is where a 240-pixel-wide area ending
    // at w begins.
    const double s = h / 160.0, left = w - 240 * s;
    layer_scope scope(w, h);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    if (box.width > 0 && box.height > 0 && hud_palette()) {
        bind_own(&hud_textures.rank_label);
        // The label image changes with the art, its language, the palette
        // and the cap only.
        taxi_hud_textures &t = hud_textures;
        // Static because the merging of runs in rank_quad needs the pixels on frames that upload
        // nothing as well.
        static uint8_t rgba[36 * 32 * 4];
        if (!t.rank_key_valid || t.rank_key_generation != drive_art.generation || t.rank_key_language != language ||
            t.rank_key_palette != hud_palette() || t.rank_key_cap != hud_draw.city_fade_cap) {
            // A label is 36 x 32 = 1152 indices, so language 4 starts at 4608.
            indices_rgba(drive_art.rank_label_indices + language * 1152, 36 * 32, hud_palette(),
                         hud_draw.city_fade_cap, true, rgba);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 36, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            t.rank_key_valid = 1;
            t.rank_key_generation = drive_art.generation;
            t.rank_key_language = language;
            t.rank_key_palette = hud_palette();
            t.rank_key_cap = hud_draw.city_fade_cap;
        }
        // The box size over the texture size is the share to show, so a panel partly in view draws
        // just the first columns and rows at unchanged scale.
        rank_quad(left + box.x * s, box.y * s, box.width * s, box.height * s, box.width / 36.0, box.height / 32.0, 36,
                  32, rgba);
    }
    if (with_digits) {
        alpha_test();
        for (int k = 0; k < 2; ++k) {
            const uint32_t slot = hud_textures.cash_slots[19 + k];
            // The digits come from cash_owned_textures; a slot without a name means it has not
            // made them yet.
            if (slot == 0)
                return "Rank digit texture was not published.";
            texture_mode_bind(slot, hud_draw.scenery);
            // The tile's source pixels: equal sources stay equal under the
            // cap and the grey.
            const uint8_t *texels = nullptr;
            // The newest record with the slot's name and size supplies the texels. If there is
            // none, texels stays null and rank_quad draws cell by cell.
            for (uint32_t r = sprite_sources.count; r-- > 0 && !texels;)
                if (sprite_sources.records[r].id == slot && sprite_sources.records[r].width == 8 &&
                    sprite_sources.records[r].height == 16)
                    texels = sprite_sources.records[r].pixels;
            rank_quad(left + plan->digits[k].x * s, plan->digits[k].y * s, 8 * s, 16 * s, 1, 1, 8, 16, texels);
        }
    }
    return nullptr;
}

const char *draw_rank_panel(int32_t w, int32_t h)
{
    if (!ready() || !drive_art.loaded)
        return nullptr;
    taxi_hud_rank_plan plan{};
    if (const char *fatal = rank_plan_of(&plan))
        return fatal;
    return draw_rank_plan(w, h, &plan, 0, 1);
}

const char *draw_hud_layers(int32_t w, int32_t h)
{
    // Drawn in this order, so a later layer covers an earlier one where they overlap. Cash must
    // stay ahead of the rank panel, whose digit textures it fills.
    const char *(*const layers[])(int32_t, int32_t) = {
        draw_destination_panel, draw_trip_timer, draw_guidance, draw_main_clock,
        draw_time_expiry,       draw_cash,       draw_tip_images, draw_rank_panel,
    };
    for (auto layer : layers)
        if (const char *fatal = layer(w, h))
            return fatal;
    return nullptr;
}

// ---- Game over ----------------------------------------------------------------------------

const char *game_over_upload_cap(taxi_game_over_art *art, int32_t cap)
{
    // Brings the game-over glyphs and background to a fade cap. The textures must already exist at
    // 32 x 32 and 256 x 256, because their texels are replaced and no storage is defined.
    if (!art)
        return "Game Over fade allocation failed.";
    // The wanted cap is noted even when nothing is uploaded; `uploaded` tells what the textures
    // hold.
    art->cap = cap;
    if (cap == art->uploaded)
        return nullptr;
    if (!art->glyphs || !art->glyph_ids || !art->background)
        return "Game Over fade allocation failed.";
    // Sized for the background, 256 x 256 x 4 bytes; a glyph uses the first 4096.
    std::vector<uint8_t> buffer(262144);
    for (uint32_t i = 0; i < 96; ++i) {
        // Each cap is computed from the untouched source pixels, so fades do not add up and a
        // higher cap brings the colours back.
        taxi_palette_fade_cap_rgba(art->glyphs + i * 4096, buffer.data(), 32 * 32, static_cast<int16_t>(cap));
        texture_mode_bind(art->glyph_ids[i], art->scenery);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    }
    taxi_palette_fade_cap_rgba(art->background, buffer.data(), 256 * 256, static_cast<int16_t>(cap));
    texture_mode_bind(art->background_texture, art->scenery);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    // Set after all 97 images are done, so the next call with this cap returns early.
    art->uploaded = cap;
    return nullptr;
}
