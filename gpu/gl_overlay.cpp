/*
 * Draws textured quads in a pixel projection, and cuts layer draws down to the window area that
 * their visible texels can reach. taxi_gl_clip_begin reads the current GL state and marks the clip
 * usable only when a texel of zero alpha would leave the framebuffer unchanged. With an unusable
 * clip the box and end calls do nothing, and taxi_gl_clip_bands draws the quad whole. Visible
 * texels are found from image alpha, turned into layer boxes and then, through the matrices and
 * viewport saved at begin, into scissor boxes. taxi_gl_clip_end comes last, to put the saved
 * scissor back.
 */
#include "gpu/gl_overlay.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

void taxi_gl_pixel_projection_push(double width, double height)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is height and top is 0, so y grows downwards and (0, 0) is the upper left corner.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Undoes one push, so the two calls must pair up. The matrix mode is left at GL_MODELVIEW,
// whatever it was before the push.
void taxi_gl_projection_pop()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void taxi_gl_texture_quad(unsigned texture, double x, double y, double w, double h)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0), glVertex2d(x, y);
    glTexCoord2d(1, 0), glVertex2d(x + w, y);
    glTexCoord2d(1, 1), glVertex2d(x + w, y + h);
    glTexCoord2d(0, 1), glVertex2d(x, y + h);
    glEnd();
}

void taxi_gl_clip_begin(taxi_gl_clip *clip)
{
    taxi_gl_clip &c = *clip;
    // Cleared first, so that the early return below leaves usable at 0 for the later calls.
    c = taxi_gl_clip{};
    GLint program = 0, env = 0, min_filter = 0, mag_filter = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    bool tested = false, blended = false;
    if (glIsEnabled(GL_ALPHA_TEST)) {
        GLint func = 0;
        GLfloat reference = 0;
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
        glGetFloatv(GL_ALPHA_TEST_REF, &reference);
        // GL_GREATER with a reference of 0 or more drops every fragment of zero alpha, whatever
        // the blending would do.
        tested = func == GL_GREATER && reference >= 0;
    }
    if (glIsEnabled(GL_BLEND)) {
        GLint src_rgb = 0, dst_rgb = 0, src_alpha = 0, dst_alpha = 0, equation_rgb = 0, equation_alpha = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src_rgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst_rgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &src_alpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dst_alpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation_rgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation_alpha);
        blended = true;
        // Without such an alpha test, only this blend will do: at source alpha 0 it adds nothing
        // and keeps the destination times one, in colour and alpha alike.
        if (!tested)
            tested = src_rgb == GL_SRC_ALPHA && src_alpha == GL_SRC_ALPHA && dst_rgb == GL_ONE_MINUS_SRC_ALPHA &&
                     dst_alpha == GL_ONE_MINUS_SRC_ALPHA && equation_rgb == GL_FUNC_ADD &&
                     equation_alpha == GL_FUNC_ADD;
    }
    // Fixed-function modulate or replace carries a zero texture alpha through to the fragment; a
    // program could do anything with it. Depth and stencil must be off, because a fragment that
    // blends to nothing could still change those buffers.
    c.usable = tested && program == 0 && (env == GL_MODULATE || env == GL_REPLACE) && !glIsEnabled(GL_DEPTH_TEST) &&
               !glIsEnabled(GL_STENCIL_TEST);
    if (!c.usable)
        return;
    // Separate boxes may overlap, and a blended pixel drawn twice would come out different, so
    // blended layers keep to one whole box.
    c.parts = !blended && min_filter == GL_NEAREST && mag_filter == GL_NEAREST;
    double projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    // Projection times modelview, column by column as GL stores them, so that window_of needs a
    // single matrix.
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + row] * modelview[col * 4 + k];
            c.matrix[col * 4 + row] = sum;
        }
    glGetIntegerv(GL_VIEWPORT, c.viewport);
    c.saved_enabled = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, c.saved_box);
}

void taxi_gl_clip_end(const taxi_gl_clip *clip)
{
    const taxi_gl_clip &c = *clip;
    if (!c.usable)
        return;
    // The box is put back even when the test was off, since scissor() has overwritten it.
    glScissor(c.saved_box[0], c.saved_box[1], c.saved_box[2], c.saved_box[3]);
    if (!c.saved_enabled)
        glDisable(GL_SCISSOR_TEST);
}

namespace {

// The window position of a layer point; false behind the eye.
bool window_of(const taxi_gl_clip &c, double x, double y, double *wx, double *wy)
{
    const double *m = c.matrix;
    // The layer lies at z = 0, so the matrix's third column drops out. With a 240 wide pixel
    // projection in a 480 wide viewport at 0, x = 60 gives -0.5 after the divide and window column
    // 120.
    const double cw = m[3] * x + m[7] * y + m[15];
    if (!(cw > 0))
        return false;
    *wx = c.viewport[0] + ((m[0] * x + m[4] * y + m[12]) / cw + 1) * 0.5 * c.viewport[2];
    *wy = c.viewport[1] + ((m[1] * x + m[5] * y + m[13]) / cw + 1) * 0.5 * c.viewport[3];
    return true;
}

// Scissors to window columns x0..x1 and rows y0..y1 within the box at begin.
void scissor(const taxi_gl_clip &c, double x0, double y0, double x1, double y1)
{
    // A scissor that was already on at begin still holds: the new box can only shrink it.
    if (c.saved_enabled) {
        x0 = std::max(x0, double(c.saved_box[0]));
        y0 = std::max(y0, double(c.saved_box[1]));
        x1 = std::min(x1, double(c.saved_box[0]) + c.saved_box[2]);
        y1 = std::min(y1, double(c.saved_box[1]) + c.saved_box[3]);
    }
    // The limits keep the casts to GLint within range, as callers pass edges of 1e9 for an open
    // side. Raising x1 to x0 turns a box that misses the saved one into zero width, since
    // glScissor rejects negative sizes.
    x0 = std::max(x0, -1e8);
    y0 = std::max(y0, -1e8);
    x1 = std::min(std::max(x1, x0), 1e8);
    y1 = std::min(std::max(y1, y0), 1e8);
    glScissor(static_cast<GLint>(x0), static_cast<GLint>(y0), static_cast<GLsizei>(x1 - x0),
              static_cast<GLsizei>(y1 - y0));
    glEnable(GL_SCISSOR_TEST);
}

// The window bounds of a layer rectangle: false when a corner is behind the
// eye.
bool window_bounds(const taxi_gl_clip &c, double x0, double y0, double x1, double y1, double out[4])
{
    out[0] = out[1] = 1e30;
    out[2] = out[3] = -1e30;
    // Bit 0 of k picks the x side and bit 1 the y side. All four corners count, because the
    // projection may flip or turn the rectangle.
    for (int k = 0; k < 4; ++k) {
        double wx = 0, wy = 0;
        if (!window_of(c, k & 1 ? x1 : x0, k & 2 ? y1 : y0, &wx, &wy))
            return false;
        out[0] = std::min(out[0], wx);
        out[1] = std::min(out[1], wy);
        out[2] = std::max(out[2], wx);
        out[3] = std::max(out[3], wy);
    }
    return true;
}

// A half-open texel box that starts inverted, so the first add sets all four sides. Both axes grow
// together, which is why empty() needs to test only x.
struct bounds {
    int32_t x0, y0, x1, y1;
    void add(int32_t x, int32_t y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
    }
    bool empty() const { return x1 <= x0; }
    // Widened by a texel, within 0..w and 0..h.
    void put(int32_t w, int32_t h, int32_t out[4]) const
    {
        if (empty()) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        // Linear filtering spreads a texel past its own edges. In a width of 16, texel 5 alone is
        // 5..6 and becomes 4..7, while texel 0 becomes 0..2.
        out[0] = std::max(x0 - 1, 0);
        out[1] = std::max(y0 - 1, 0);
        out[2] = std::min(x1 + 1, w);
        out[3] = std::min(y1 + 1, h);
    }
};

} // namespace

void taxi_gl_clip_box(const taxi_gl_clip *clip, double x0, double y0, double x1, double y1)
{
    const taxi_gl_clip &c = *clip;
    if (!c.usable)
        return;
    double b[4];
    // With a corner behind the eye there are no usable bounds, so the box opens wide and only the
    // scissor saved at begin still limits the draw.
    if (!window_bounds(c, x0, y0, x1, y1, b))
        b[0] = b[1] = -1e9, b[2] = b[3] = 1e9;
    // A pixel of slack each way for the rounding of the window position.
    scissor(c, std::floor(b[0]) - 1, std::floor(b[1]) - 1, std::ceil(b[2]) + 1, std::ceil(b[3]) + 1);
}

void taxi_gl_shown_of(const uint8_t *rgba, uint32_t stride, uint32_t rows, int32_t x, int32_t y, int32_t w, int32_t h,
                      taxi_gl_shown *out)
{
    const int32_t none = std::numeric_limits<int32_t>::max(), below = std::numeric_limits<int32_t>::min();
    bounds whole{none, none, below, below}, own = whole;
    bounds side[4] = {whole, whole, whole, whole}; // left, right, top, bottom strips
    // The loop runs one texel past the rectangle on each side, since sampling at its border can
    // fetch the neighbours. A null or empty image skips it, and all boxes come out as zeros.
    for (int32_t j = -1; rgba && stride && rows && j <= h; ++j) {
        // Wraps as a repeating texture does: with 160 rows, y = 0 and j = -1 give row 159.
        const uint32_t row = static_cast<uint32_t>(((int64_t{y} + j) % rows + rows) % rows);
        for (int32_t i = -1; i <= w; ++i) {
            const uint32_t col = static_cast<uint32_t>(((int64_t{x} + i) % stride + stride) % stride);
            if (rgba[(size_t{row} * stride + col) * 4 + 3] == 0)
                continue;
            // A ring texel shows at the border of the rectangle, so it is counted at the nearest
            // texel inside. This needs w and h of at least 1.
            const int32_t ci = std::clamp(i, 0, w - 1), cj = std::clamp(j, 0, h - 1);
            whole.add(ci, cj);
            if (i == ci && j == cj)
                own.add(i, j);
            // A corner of the ring goes with the top or bottom strip.
            if (i < 0 && j == cj)
                side[0].add(0, cj);
            if (i >= w && j == cj)
                side[1].add(w - 1, cj);
            if (j < 0)
                side[2].add(ci, 0);
            if (j >= h)
                side[3].add(ci, h - 1);
        }
    }
    whole.put(w, h, out->whole);
    own.put(w, h, out->part[0]);
    for (int k = 0; k < 4; ++k)
        side[k].put(w, h, out->part[1 + k]);
}

void taxi_gl_clip_boxes_init(taxi_gl_clip_boxes *boxes)
{
    *boxes = taxi_gl_clip_boxes{};
    for (double *b : boxes->box) {
        b[0] = b[1] = 1e300;
        b[2] = b[3] = -1e300;
    }
}

void taxi_gl_clip_boxes_add(taxi_gl_clip_boxes *boxes, const taxi_gl_clip *clip, const taxi_gl_shown *shown, double x,
                            double y, double sx, double sy)
{
    if (!shown) {
        // A quad without known texels could show anywhere, so the flag records that the boxes no
        // longer bound all that was added.
        boxes->no_box = 1;
        return;
    }
    // Own texels, left and right strips into the first band; top, bottom.
    static const int band_of[5] = {0, 0, 0, 1, 2};
    const int32_t count = clip->parts ? 5 : 1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t *b = clip->parts ? shown->part[k] : shown->whole;
        if (b[2] <= b[0] || b[3] <= b[1])
            continue;
        double *u = boxes->box[clip->parts ? band_of[k] : 0];
        const double x0 = x + b[0] * sx, x1 = x + b[2] * sx, y0 = y + b[1] * sy, y1 = y + b[3] * sy;
        // A negative scale mirrors the quad and swaps its ends: x = 100, sx = -2 and texels 4..7
        // give 92 and 86, stored as 86..92.
        u[0] = std::min(u[0], std::min(x0, x1));
        u[1] = std::min(u[1], std::min(y0, y1));
        u[2] = std::max(u[2], std::max(x0, x1));
        u[3] = std::max(u[3], std::max(y0, y1));
        boxes->any = 1;
    }
}

// Calls draw once for each strip of rows with visible texels, so it must draw the same whole quad
// each time, and it may not be called at all for an empty image. The last scissor stays set until
// taxi_gl_clip_end.
void taxi_gl_clip_bands(const taxi_gl_clip *clip, const uint8_t *image, int32_t w, int32_t h, double x, double y,
                        double sx, double sy, void (*draw)(void *), void *user)
{
    const taxi_gl_clip &c = *clip;
    if (!c.usable || !image || w < 1 || h < 1) {
        draw(user);
        return;
    }
    // The window rows of a band are those whose centres lie between its
    // edges' window positions; neighbouring bands share an edge, computed
    // once, so every row falls in one band. The first and last bands reach
    // past the quad, whose own edges bound them.
    double edge_previous = 0;
    for (int32_t top = 0; top < h; top += TAXI_GL_BAND_ROWS) {
        const int32_t rows = std::min<int32_t>(TAXI_GL_BAND_ROWS, h - top);
        taxi_gl_shown shown;
        taxi_gl_shown_of(image, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, top, w, rows, &shown);
        double a[4], b[4];
        if (!window_bounds(c, x, y + top * sy, x + w * sx, y + top * sy, a) ||
            !window_bounds(c, x, y + (top + rows) * sy, x + w * sx, y + (top + rows) * sy, b)) {
            draw(user);
            return;
        }
        double edge_top = top == 0 ? a[1] : edge_previous, edge_bottom = b[1];
        // Stored before the empty strip is skipped, as the next strip starts from this edge either
        // way.
        edge_previous = b[1];
        // Points outwards from the quad's top in window rows, which is upwards when layer y runs
        // down, and the other way for a flipped quad.
        const double toward_top = edge_top >= edge_bottom ? 1e9 : -1e9;
        if (top == 0)
            edge_top += toward_top;
        if (top + rows >= h)
            edge_bottom -= toward_top;
        const int32_t *box = shown.whole;
        if (box[2] <= box[0] || box[3] <= box[1])
            continue;
        double cols[4];
        if (!window_bounds(c, x + box[0] * sx, y, x + box[2] * sx, y, cols)) {
            draw(user);
            return;
        }
        // Rows r with centre r + 0.5 in [lo, hi): r from ceil(lo - 0.5).
        const double lo = std::min(edge_top, edge_bottom), hi = std::max(edge_top, edge_bottom);
        // Strip edges at 100 and 84.3 give rows 84 to 99, and the next strip ends at row 83, so no
        // row is blended twice. Columns have no such neighbour and can take a pixel of slack.
        scissor(c, std::floor(cols[0]) - 1, std::ceil(lo - 0.5), std::ceil(cols[2]) + 1, std::ceil(hi - 0.5));
        draw(user);
    }
}
