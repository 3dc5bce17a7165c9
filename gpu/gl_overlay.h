#pragma once

#include <cstdint>

// The projection of a layer drawn in the pixels of a width x height frame
// (y down): pushed over the current projection with an identity model-view,
// and both popped again (the model-view current at the end).
void taxi_gl_pixel_projection_push(double width, double height);
void taxi_gl_projection_pop();

// A whole texture as one quad from (x, y) to (x + w, y + h), its first row
// at the top (the texture bound and left bound).
void taxi_gl_texture_quad(unsigned texture, double x, double y, double w, double h);

// Drawing a textured quad only where its texels can show. Drawn
// alpha-tested (greater than a reference of at least 0) or blended by its
// source alpha, a pixel whose sampled texels are all transparent stays as it
// was, so a scissor box around the part that can show changes no pixel and
// spares the rasteriser the rest: at 4K a 32-pixel glyph cell is 432 pixels
// square and mostly empty. The quad itself is drawn as it was, so that its
// interpolation, and with it every sample, stays the same.
struct taxi_gl_clip {
    int usable;            // the state leaves what transparent texels sample as it was
    int parts;             // nearest sampling, no blend: a pixel may be drawn twice
    double matrix[16];     // projection x model-view, column-major
    int32_t viewport[4];
    int32_t saved_enabled; // the scissor test and box at begin
    int32_t saved_box[4];
};

// Reads the state, the texture to draw bound: usable when no program is in
// use, depth and stencil tests are off, the texture environment modulates or
// replaces, and the alpha test or the blend leaves what an alpha of 0 draws.
void taxi_gl_clip_begin(taxi_gl_clip *clip);
// The scissor box and test as begin found them.
void taxi_gl_clip_end(const taxi_gl_clip *clip);

// What of the region (x, y, w, h) of an RGBA image (rows of `stride` texels,
// `rows` of them, wrapping at its edges as a repeated texture does; a
// clamped one reads less) can show in a quad drawn over it, in region
// texels x0, y0, x1, y1 (x1 <= x0: nothing).
struct taxi_gl_shown {
    // One box: the texels with a non-zero alpha, the ring of texels around
    // the region that a filter or a rounded pixel centre reaches counted at
    // the region's edge beside it, widened by a texel; for any filter.
    int32_t whole[4];
    // Nearest sampling reaches the ring only for pixel centres on the quad's
    // edge: the region's own texels widened by a texel, then a strip a texel
    // deep along the left, right, top and bottom edges where the ring
    // beside them shows. The parts overlap.
    int32_t part[5][4];
};
void taxi_gl_shown_of(const uint8_t *rgba, uint32_t stride, uint32_t rows, int32_t x, int32_t y, int32_t w, int32_t h,
                      taxi_gl_shown *out);

// The boxes that a batch of quads is drawn within, in layer coordinates:
// with parts, the quads' own texels and side strips, the top strips and the
// bottom strips (three bands, most often one row of text each); else the
// whole boxes. Every quad of the batch is drawn once within each non-empty
// box: alpha-tested (parts), a pixel drawn twice is drawn the same, and a
// quad's pixels outside its own parts take only its transparent texels;
// blended (whole), each quad is drawn once.
struct taxi_gl_clip_boxes {
    double box[3][4];
    int any;    // a quad of the batch can show
    int no_box; // a quad with no shown record: draw the batch unclipped
};
void taxi_gl_clip_boxes_init(taxi_gl_clip_boxes *boxes);
// Adds a quad from (x, y) with sx x sy layer units a region texel, or a
// quad of unknown texels (shown null).
void taxi_gl_clip_boxes_add(taxi_gl_clip_boxes *boxes, const taxi_gl_clip *clip, const taxi_gl_shown *shown, double x,
                            double y, double sx, double sy);
// Scissors the next draws to a layer rectangle's window pixels, widened by
// a pixel each way, within the box at begin.
void taxi_gl_clip_box(const taxi_gl_clip *clip, double x0, double y0, double x1, double y1);
// Draws the batch (`draw`, a whole glBegin..glEnd) within each box; once
// unclipped without a usable clip, and not at all when nothing shows.
template <class Draw> void taxi_gl_clip_boxes_draw(const taxi_gl_clip *clip, const taxi_gl_clip_boxes *boxes, Draw draw)
{
    if (!clip->usable || boxes->no_box) {
        draw();
        return;
    }
    for (const double *b : boxes->box)
        if (b[2] > b[0] && b[3] > b[1]) {
            taxi_gl_clip_box(clip, b[0], b[1], b[2], b[3]);
            draw();
        }
}

// A quad over a whole w x h texture (its `image`, rows tight), from (x, y)
// with sx x sy target pixels a texel, drawn band by band: each band of rows
// alone within its whole box, the bands partitioning the quad's pixel rows
// exactly, so that no pixel is drawn twice (blending stays right).
enum { TAXI_GL_BAND_ROWS = 16 };
void taxi_gl_clip_bands(const taxi_gl_clip *clip, const uint8_t *image, int32_t w, int32_t h, double x, double y,
                        double sx, double sy, void (*draw)(void *), void *user);
