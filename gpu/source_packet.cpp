/*
 * Draws a published OAM image as textured quads, scaling the 240x160 screen to the target's
 * height. source_frame_draw_packet_from sets the GL state and walks the entries; draw_entry
 * decodes one entry's tiles to RGBA, takes its matrix or mirrors it, loads it into the texture
 * held for that slot and draws it through the OBJ shader. An error travels back as a sentence that
 * ends the walk, with the GL state still restored, and null means success. Drawn and skipped
 * objects are counted in source_objects.
 */
#include "gpu/source_packet.h"

#include <GL/gl.h>

#include <vector>

#include "common/wrap.h"
#include "gpu/gl_overlay.h"
#include "gpu/held_texture.h"
#include "gpu/obj_shader.h"
#include "gpu/source_taxi.h"

namespace {

enum : uint32_t {
    kHiddenBits = 0x300, // attribute 0 bits 8-9 as 2: not affine, hidden
    kHidden = 0x200,
    kAffine = 0x100,
    // The same bit as kHidden: it doubles the field when kAffine is set and hides the entry when
    // it is not.
    kDoubleSize = 0x200,
    kColours256 = 0x2000,
};
static_assert(int{TAXI_OAM_ENTRIES} == int{TAXI_HELD_OBJECTS}, "every OAM entry has its held texture");

// The image mirrored in place by the flip bits of a non-affine entry.
void mirror(std::vector<uint8_t> &image, uint32_t width, uint32_t height, bool horizontal, bool vertical)
{
    // Reads come from a copy because writing in place would lose pixels: at width 8, x 0 takes
    // pixel 7, and x 7 then still needs the old pixel 0.
    std::vector<uint8_t> source = image;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t sx = horizontal ? width - 1 - x : x, sy = vertical ? height - 1 - y : y;
            for (uint32_t k = 0; k < 4; ++k)
                image[(size_t(y) * width + x) * 4 + k] = source[(size_t(sy) * width + sx) * 4 + k];
        }
}

// Entry `slot` of the OAM, drawn with that entry's held texture.
const char *draw_entry(const taxi_published_objects &f, uint32_t slot, const taxi_oam_entry &e, double s, int32_t width)
{
    const uint32_t shape = e.attr0 >> 14, mode = (e.attr0 >> 10) & 3;
    uint32_t w = 0, h = 0;
    if (!taxi_obj_shape_size(shape, e.attr1 >> 14, &w, &h) || (e.attr0 & kColours256) || mode >= 2)
        return "Source published OBJ shape/mode unsupported.";
    int32_t x = 0, y = 0;
    taxi_obj_screen_position(e, &x, &y);
    std::vector<uint8_t> image(size_t(w) * h * 4);
    if (taxi_obj_tiles_rgba(image.data(), image.size(), f.assets, f.palette, f.vram_base, e.attr2, w, h) != 0)
        return "Source published OBJ pixels invalid.";
    const bool affine = (e.attr0 & kAffine) != 0;
    int16_t matrix[4] = {256, 0, 0, 256};
    if (affine) {
        const uint32_t group = (e.attr1 >> 9) & 31;
        // Each group's four parameters are spread over four consecutive entries: attribute 1 of
        // 0x0600 selects group 3, read from entries 12 to 15.
        for (uint32_t k = 0; k < 4; ++k)
            matrix[k] = f.oam->entries[group * 4 + k].affine;
    } else if (e.attr1 & 0x3000) {
        // Bits 12 and 13 are flips only here; in an affine entry they belong to the group number.
        mirror(image, w, h, (e.attr1 & 0x1000) != 0, (e.attr1 & 0x2000) != 0);
    }
    const uint32_t double_size = affine && (e.attr0 & kDoubleSize) ? 1 : 0;
    const bool semi = mode == 1;
    taxi_source_objects &o = source_objects;
    // A semi-transparent object needs the captured background to blend with. Without one it is
    // counted and skipped, which is not an error.
    if (semi && !(o.background_valid == 1 && o.background_coverage)) {
        o.published_blend_skips += 1;
        return nullptr;
    }
    if (taxi_held_texture_bind(&held_textures.objects[slot], w, h, image.data(), f.scenery, 1) != 0)
        return "Source published OBJ texture allocation failed.";
    // From here a failure is carried in `fatal` rather than returned, so that taxi_obj_shader_end
    // runs on every path.
    const char *fatal = nullptr;
    if (!taxi_obj_shader_frame_begin(matrix, double_size, w, h, w, h, 0, 0, 0))
        fatal = "Source published OBJ shader failed.";
    else if (semi && !taxi_obj_shader_background(o.background, o.background_width, o.background_height, 0x1F4F,
                                                 0x0808))
        fatal = "Source published smoke background invalid.";
    if (!fatal) {
        const double fw = double(w) * (double_size + 1), fh = double(h) * (double_size + 1);
        // Column 120 lands on the middle of the target: at 1280x640 the scale is 4, so x 0 maps to
        // 640 - 480 = 160.
        taxi_obj_field_quad(width / 2.0 + (x - 120) * s, y * s, fw, fh, s);
        o.published_objects += 1;
    }
    taxi_obj_shader_end();
    return fatal;
}

} // namespace

int taxi_obj_shape_size(uint32_t shape, uint32_t size, uint32_t *width, uint32_t *height)
{
    // Indexed by shape (square, wide, tall) and then size, so shape 1 with size 3 is 64x32. Shape
    // 3 has no row and is refused.
    static const uint8_t sizes[3][4][2] = {{{8, 8}, {16, 16}, {32, 32}, {64, 64}},
                                           {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
                                           {{8, 16}, {8, 32}, {16, 32}, {32, 64}}};
    if (shape > 2 || size > 3 || !width || !height)
        return 0;
    *width = sizes[shape][size][0];
    *height = sizes[shape][size][1];
    return 1;
}

void taxi_obj_screen_position(const taxi_oam_entry &e, int32_t *x, int32_t *y)
{
    // Positions wrap so that objects can enter from the left and top edges: a stored x of 511
    // becomes -1, and a stored y of 250 becomes -6.
    const int32_t ex = e.attr1 & 0x1FF, ey = e.attr0 & 0xFF;
    *x = ex >= 256 ? ex - 512 : ex;
    *y = ey >= 160 ? ey - 256 : ey;
}

const char *source_frame_draw_packet_from(const taxi_published_objects *frame, int32_t width, int32_t height)
{
    if (!frame)
        return nullptr;
    if (!frame->assets || !frame->palette || !frame->oam)
        return "Source published OBJ pixels invalid.";
    // Called after the checks above, so an early return never leaves a begin without its end.
    if (frame->profile_begin)
        frame->profile_begin(frame->profile_user);
    const double s = height / 160.0;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    // With blending off, the alpha test is what keeps transparent texels from covering objects
    // drawn earlier.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glColor4ub(255, 255, 255, 255);
    taxi_gl_pixel_projection_push(width, height);
    const char *fatal = nullptr;
    // Runs from the last entry down to entry 0, so a lower-numbered entry is drawn later and lies
    // on top.
    for (uint32_t i = TAXI_OAM_ENTRIES; i-- > 0 && !fatal;) {
        const taxi_oam_entry &e = frame->oam->entries[i];
        if ((e.attr0 & kHiddenBits) == kHidden)
            continue;
        fatal = draw_entry(*frame, i, e, s, width);
    }
    taxi_gl_projection_pop();
    glPopAttrib();
    // The end call runs even after a failed draw, but the draw's sentence takes precedence over
    // its own.
    if (frame->profile_end)
        if (const char *e = frame->profile_end(frame->profile_user))
            return fatal ? fatal : e;
    return fatal;
}
