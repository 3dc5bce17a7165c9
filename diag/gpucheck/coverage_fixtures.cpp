/*
 * Draws small made-up quads through the axis shader, the material shader and the queue consumer,
 * reads them back and compares the pixels with values worked out on the CPU. The checks are
 * independent: each opens a scoped GL frame, draws, and returns null after printing a PASS line,
 * or a sentence at the first failure. Two fixtures give different palette indices the same colour,
 * so that alpha alone shows how a pixel was treated. taxi_continuous_covered and
 * taxi_special_lookup_index hold expected answers and must stay in step with the spans their
 * checks build.
 */
#include "diag/gpucheck/coverage_fixtures.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "display/scene/render_queue.h"
#include "gpu/axis_shader.h"
#include "gpu/material_shader.h"
#include "gpu/queue_draw.h"
#include "gpu/scene_mesh.h"

namespace {

// The viewport fixtures' frame: current, viewport, enable, colour-buffer
// (and texture) groups, a w x h viewport at the origin and its projection.
struct viewport_frame {
    // Unlike taxi_check_gl_begin this also sets the viewport, at the surface's bottom-left corner.
    // That is why its fixtures read back with height equal to h, which starts at GL row 0.
    viewport_frame(int32_t w, int32_t h, bool texture)
    {
        glPushAttrib(GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT |
                     (texture ? GL_TEXTURE_BIT : 0));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    ~viewport_frame()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    viewport_frame(const viewport_frame &) = delete;
    viewport_frame &operator=(const viewport_frame &) = delete;
};

// An RGBA image texture with the Scenery filter, repeating; deleted with it.
struct image_texture {
    GLuint id = 0;
    image_texture(const uint8_t *rgba, int32_t w, int32_t h)
    {
        glGenTextures(1, &id);
        texture_mode_bind(id, queue_draw.textures.scenery);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glEnable(GL_TEXTURE_2D);
    }
    ~image_texture() { glDeleteTextures(1, &id); }
    image_texture(const image_texture &) = delete;
    image_texture &operator=(const image_texture &) = delete;
};

void quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
}

// Pixel (x, y from the top) of a bottom-up w x h read-back.
const uint8_t *at(const std::vector<uint8_t> &gpu, uint32_t w, uint32_t h, uint32_t x, uint32_t y)
{
    // In a 4x2 read-back, x 1, y 0 is byte (1 * 4 + 1) * 4 = 20, since the top row is stored last.
    return &gpu[(size_t{h - 1 - y} * w + x) * 4];
}

uint8_t expand_cap(int32_t cap) { return static_cast<uint8_t>(cap * 255 / 31); }

} // namespace

const char *check_unshaded_coverage()
{
    viewport_frame frame(4, 2, true);
    glClearColor(1, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The four texels are all black; just alpha separates the first two from the last two, so
    // keying on colour would fail the check.
    const uint8_t image[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255};
    image_texture texture(image, 4, 1);
    taxi_indexed_span spans[2]{};
    // A step of 0x8000 is two texels per span unit, and a unit covers two pixels here, so the four
    // pixels of a row sample texels 0 to 3 in turn.
    for (taxi_indexed_span &s : spans)
        s = {0, 2, 0, 0, 0, 0x8000, 0, 0};
    if (!taxi_axis_shader_begin(spans, 2, 0, 0, 4, 1, 1))
        return "Unshaded BG coverage shader setup failed.";
    quad(0, 0, 4, 2, 0, 0, 4, 2);
    taxi_axis_shader_end();
    const std::vector<uint8_t> gpu = taxi_check_gl_read(2, 4, 2);
    if (glGetError() != GL_NO_ERROR)
        return "Unshaded BG coverage GPU error.";
    const uint8_t keyed[4] = {255, 0, 255, 0}, black[4] = {0, 0, 0, 255};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            if (std::memcmp(at(gpu, 4, 2, x, y), x < 2 ? keyed : black, 4) != 0)
                return "Unshaded keyed zero versus black BG coverage mismatch.";
    std::printf("PASS unshaded BG coverage: keyed index0 retains backdrop alpha0, nonzero black writes BG alpha255; "
                "paired native sampling.\n");
    return nullptr;
}

const char *check_flat_coverage()
{
    viewport_frame frame(16, 8, true);
    // The alpha test is on before each draw, yet pixels of alpha 0 are expected in the result. The
    // consumer therefore has to suspend the test while it draws and have it on again afterwards.
    glAlphaFunc(GL_GREATER, 0.5f);
    taxi_check_flat_fixture fixture;
    static taxi_world_packet packet;
    taxi_check_flat_fixture_set(&fixture, &packet, 1, 36, 16, 8);
    const taxi_world_asset &world = fixture.world;

    // Entries 0 and 1 white for the fixture: the two flat indices then draw
    // the same colour, and only the coverage alpha tells them apart.
    uint16_t palette[256] = {};
    if (queue_draw.scene_palette)
        std::memcpy(palette, queue_draw.scene_palette, sizeof palette);
    palette[0] = palette[1] = 0x7FFF;
    const uint16_t *saved_palette = queue_draw.scene_palette;
    const int16_t saved_cap = queue_draw.textures.city_fade_cap;
    queue_draw.scene_palette = palette;
    const char *sentence = nullptr;
    for (int16_t cap : {int16_t{0}, int16_t{31}}) {
        queue_draw.textures.city_fade_cap = cap;
        const uint8_t e = expand_cap(cap);
        for (int32_t coverage = 0; coverage < 2 && !sentence; ++coverage) {
            glEnable(GL_ALPHA_TEST);
            // A pixel that was not drawn stays magenta and fails at either cap: red 255 is wrong
            // at cap 0, green 0 at cap 31.
            glClearColor(1, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            taxi_check_packet_view v;
            taxi_check_packet_view_set(&v, &world, &packet, 0, 0, 0);
            v.view.coverage = coverage;
            if (draw_queue_packet(&v.view, TAXI_RENDER_WORLD_POLYGON, 0) != 0 || !glIsEnabled(GL_ALPHA_TEST)) {
                sentence = "Flat BG coverage dispatch/alpha-test restore failed.";
                break;
            }
            const std::vector<uint8_t> gpu = taxi_check_gl_read(8, 16, 8);
            for (uint32_t y = 0; y < 8 && !sentence; ++y)
                for (uint32_t x = 0; x < 16 && !sentence; ++x) {
                    const uint8_t *p = at(gpu, 16, 8, x, y);
                    // With coverage on, alpha follows the parity of x + y: pixel (0, 0) expects 0,
                    // while (1, 0) and (0, 1) expect 255. With coverage off, 255 is expected
                    // throughout.
                    if (p[0] != e || p[1] != e || p[2] != e)
                        sentence = "Written flat index0 was discarded or color changed.";
                    else if (p[3] != (coverage == 0 || (x + y) % 2 ? 255 : 0))
                        sentence = "Flat BG coverage/parity mismatch.";
                }
        }
        if (sentence)
            break;
    }
    // Reached on failure too, because the loops record the sentence instead of returning. The
    // palette is a local array, so a pointer to it must not stay in queue_draw.
    queue_draw.scene_palette = saved_palette;
    queue_draw.textures.city_fade_cap = saved_cap;
    if (sentence)
        return sentence;
    std::printf("PASS production flat BG coverage: %u GPU pixels, source index0/1 parity, identical colors, caps0/31, "
                "retained writes and alpha-test restore.\n",
                512u);
    return nullptr;
}

const char *check_material_coverage()
{
    viewport_frame frame(16, 8, false);
    // Two entries for each of eight rows. The first entry of the even rows is 0, the index that
    // should count as uncovered.
    const uint8_t record[16] = {0, 2, 3, 4, 0, 6, 7, 8, 0, 10, 11, 12, 0, 14, 15, 16};
    uint16_t palette[256];
    for (uint16_t &c : palette)
        c = 0x7FFF;
    for (int16_t cap : {int16_t{0}, int16_t{31}}) {
        const uint8_t e = expand_cap(cap);
        for (uint32_t mode = 0; mode < 2; ++mode) {
            if (!taxi_material_shader_begin(record, palette, cap))
                return "Material BG coverage shader setup failed.";
            if (!taxi_material_shader_bitmap_coverage(mode)) {
                taxi_material_shader_end();
                return "Material BG coverage shader setup failed.";
            }
            // Mode 2 has to be refused, and the drawing below then shows that the refused call
            // left the mode set before it in force.
            if (taxi_material_shader_bitmap_coverage(2)) {
                taxi_material_shader_end();
                return "Invalid material coverage mode accepted.";
            }
            glBegin(GL_QUADS);
            const float corners[4][3] = {{0, 0, 0}, {16, 0, 0}, {16, 8, 8}, {0, 8, 8}};
            for (const auto &c : corners) {
                glTexCoord3f(c[0], c[1], c[2]);
                glVertex2f(c[0], c[1]);
            }
            glEnd();
            taxi_material_shader_end();
            if (taxi_material_shader_bitmap_coverage(1))
                return "Inactive material coverage accepted.";
            const std::vector<uint8_t> gpu = taxi_check_gl_read(8, 16, 8);
            if (glGetError() != GL_NO_ERROR)
                return "Material BG coverage GPU readback failed.";
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 16; ++x) {
                    const uint8_t *p = at(gpu, 16, 8, x, y);
                    if (p[0] != e || p[1] != e || p[2] != e)
                        return "Material coverage changed equal-color RGB/fade.";
                    // Row 0 picks record[0] = 0 at x 0 and record[1] = 2 at x 1; row 1 starts from
                    // record[3] = 4, as the parity swaps, and has no zero.
                    const bool indexed = record[2 * y + (x + y) % 2] != 0;
                    if (p[3] != (mode == 0 || indexed ? 255 : 0))
                        return "Material BG coverage confused palette color with index.";
                }
        }
    }
    std::printf("PASS material BG coverage: %u GPU pixels, all16 attribute/parity slots, identical RGB indices, "
                "caps0/31, opaque default and invalid-mode retention.\n",
                512u);
    return nullptr;
}

const char *check_continuous_adaptation(int32_t width, int32_t height)
{
    taxi_check_gl_scope frame(width, height);
    uint8_t image[16 * 16 * 4];
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t c = 0; c < 16; ++c) {
            // Each texel encodes its own position, red for the column and green for the row:
            // column 5, row 2 is (80, 32). A wrong sample can be read off the colour.
            uint8_t *p = image + (r * 16 + c) * 4;
            p[0] = static_cast<uint8_t>(16 * c);
            p[1] = static_cast<uint8_t>(16 * r);
            p[2] = 77;
            p[3] = 255;
        }
    image_texture texture(image, 16, 16);
    GLint unit = 0, binding = 0, unit_after = 0, binding_after = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    static taxi_indexed_span spans[1024];
    // Positions use 0x4000 per texel: 0xD000 is column 3.25, and the fourth value is row j % 16
    // plus 0.25. The step 0x2000 moves half a texel per unit along the span.
    for (uint32_t j = 0; j < 1024; ++j)
        spans[j] = {0, 160, 0xD000, static_cast<int32_t>((j % 16) * 0x4000 + 0x1000), 0, 0x2000, 0, 0};
    if (!taxi_axis_shader_begin(spans, 1024, 1, 0, 16, 16, 0))
        return "Continuous1024 span shader failed.";
    // The span index works out as s / 2 - 0.25, so s from 1024.5 to 1026.5 runs from span 512 to
    // 513 and blends their rows from 0.25 to 1.25.
    quad(0, 0, 32, 32, 1024.5f, 0.5f, 1026.5f, 16.5f);
    // Here the index runs from 1023 towards 1024, past the last span, so it has to hold at span
    // 1023, whose row is 1023 % 16 = 15; that gives green 240.
    quad(32, 0, 64, 32, 2046.5f, 0.5f, 2048.5f, 16.5f);
    taxi_axis_shader_end();
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_after);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_after);
    if (unit_after != unit || binding_after != binding)
        return "Axis shader changed source texture binding/unit.";
    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, 64, 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t *p = at(gpu, 64, 32, x, y);
            // Half a unit per pixel and half a texel per unit give 0.25 texel per pixel: y 2 lands
            // on 3.875 and reads column 3, y 3 on 4.125 and reads column 4, so red goes from 48 to
            // 64.
            const int red = 16 * static_cast<int>(std::floor(3.25 + 0.25 * (y + 0.5)));
            const int green = x < 32 ? 16 * static_cast<int>(std::floor(0.25 + (x + 0.5) / 32.0)) : 240;
            if (p[0] != red || p[1] != green || p[2] != 77 || p[3] != 255)
                return "Continuous GPU subpixel/table endpoint mismatch.";
        }
    std::printf("PASS continuous GPU axis adaptation: 2048 subpixel reads, varying UV within source rows, "
                "span512/interpolation and final span1023; source texture unit/binding retained. Synthetic fixture, "
                "not original-game fidelity.\n");
    return nullptr;
}

// CPU model of the coverage expected in check_continuous_coverage: 1 inside, 0 outside, -1
// undecided. It takes the pixel's position p along the span and a across the spans, then blends
// the ends of two neighbouring spans. Row mode, pixel (4, 0): p is 2.25, a is below 0 so span 0
// applies unblended, and 2 <= 2.25 < 6 gives 1. Pixel (4, 1): a is 0.25, the start becomes 2.25,
// equal to p, so the result is -1.
int taxi_continuous_covered(int columns, uint32_t x, uint32_t y)
{
    auto start = [](uint32_t j) { return 2.0 + j % 3; };
    auto length = [](uint32_t j) { return j % 2 ? 3.0 : 2.0; };
    const double p = columns ? 0.5 * (y + 0.5) : 0.5 * (x + 0.5);
    const double a = columns ? 0.25 * (x + 0.5) - 0.25 : 0.5 * (y + 0.5) - 0.5;
    // In row mode a unit of length spans two units of p, so a length of 3 reaches 6 further.
    const double k = columns ? 1 : 2;
    const double fa = std::floor(a);
    const uint32_t i = fa < 0 ? 0 : fa > 15 ? 15 : static_cast<uint32_t>(fa);
    double s = start(i), e = start(i) + k * length(i);
    // The last span has no successor to blend with, so its own ends stand.
    if (fa < 15) {
        const double a2 = a < 0 ? 0 : a;
        const double f = a2 - std::floor(a2);
        s += (start(i + 1) - s) * f;
        e += (start(i + 1) + k * length(i + 1) - e) * f;
    }
    // A centre exactly on an interpolated end is left to the GPU's
    // interpolation, whose last bit decides it either way.
    if (p == s || p == e)
        return -1;
    return s <= p && p < e;
}

const char *check_continuous_coverage(int32_t width, int32_t height)
{
    taxi_check_gl_scope frame(width, height);
    const uint8_t pixel[4] = {200, 100, 50, 255};
    image_texture texture(pixel, 1, 1);
    taxi_indexed_span spans[16]{};
    for (uint32_t j = 0; j < 16; ++j)
        spans[j] = {static_cast<int32_t>(2 + j % 3), j % 2 ? 3u : 2u, 0, 0, 0, 0, 0, 0};
    uint32_t writes = 0, retained = 0;
    for (int columns = 0; columns < 2; ++columns) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!taxi_axis_shader_begin(spans, 16, columns, 0, 1, 1, 0))
            return "Continuous coverage shader setup failed.";
        quad(0, 0, 32, 32, 0, 0, 16, 16);
        taxi_axis_shader_end();
        const std::vector<uint8_t> gpu = taxi_check_gl_read(height, 32, 32);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const int rule = taxi_continuous_covered(columns, x, y);
                // Undecided pixels enter neither count, so writes and retained may add up to less
                // than 2048.
                if (rule < 0)
                    continue;
                const bool covered = rule == 1;
                const uint8_t background[4] = {0, 0, 0, 255};
                if (std::memcmp(at(gpu, 32, 32, x, y), covered ? pixel : background, 4) != 0) {
                    std::fprintf(stderr, "Continuous coverage axis%d pixel%u,%u\n", columns, x, y);
                    return "Continuous interpolated raster boundary mismatch.";
                }
                ++(covered ? writes : retained);
            }
    }
    if (writes == 0 || retained == 0)
        return "Continuous coverage fixture lacked both write and retain regions.";
    std::printf("PASS continuous axis coverage:2048 GPU pixels, %u writes/%u retained; varying row/column extents, "
                "controlled adaptation fixture not original 4K frame proof.\n",
                writes, retained);
    return nullptr;
}

// Expected palette index for pixel x of either row, or -1 where the clear colour stays. Two pixels
// share texel q, whose value is q itself; the even pixel takes its table byte, the odd one ORs in
// the next byte of the same aligned group of four. For row 0, x 15: q is 7, the next wraps to 4,
// and the result is bank[7] | bank[4].
int32_t taxi_special_lookup_index(uint32_t row, uint32_t x)
{
    const uint8_t *bank = taxi_check_stress_table() + 768; // bank 3: the spans' shade
    const uint32_t q = x / 2 + (row ? 128 : 0);
    if (q == 0)
        return -1;
    if (x % 2 == 0)
        return bank[q];
    return bank[q] | bank[4 * (q / 4) + (q + 1) % 4];
}

const char *check_special_lookup(int32_t width, int32_t height)
{
    taxi_check_gl_scope frame(width, height);
    glClearColor(7 / 255.0f, 19 / 255.0f, 31 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    static uint8_t indices[256];
    for (uint32_t i = 0; i < 256; ++i)
        indices[i] = static_cast<uint8_t>(i);
    const taxi_indexed_texture image{128, 2, 7, 1, indices, 256};
    uint16_t palette[256];
    for (uint32_t k = 0; k < 256; ++k)
        palette[k] = static_cast<uint16_t>(k | ((11 * k % 32) << 10));
    // Shade 0x3000 selects bank 3, the one taxi_special_lookup_index reads; the second span starts
    // one row lower, at 0x4000.
    taxi_indexed_span spans[2] = {{0, 128, 0, 0, 0x3000, 0x4000, 0, 0}, {0, 128, 0, 0x4000, 0x3000, 0x4000, 0, 0}};
    if (!taxi_axis_shader_begin(spans, 2, 0, 0, 128, 2, 1))
        return "Special lookup fixture failed.";
    if (!taxi_axis_shader_lookup(&image, taxi_check_stress_table(), palette, 31) || !taxi_axis_shader_special()) {
        taxi_axis_shader_end();
        return "Special lookup fixture failed.";
    }
    quad(0, 0, 256, 2, 0, 0, 256, 2);
    taxi_axis_shader_end();
    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, 256, 2);
    const uint8_t clear[3] = {7, 19, 31};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const int32_t m = taxi_special_lookup_index(y, x);
            uint8_t rgb[3];
            if (m >= 0)
                taxi_check_capped_rgb(palette[m], 31, rgb);
            if (taxi_check_channel_off(at(gpu, 256, 2, x, y), m < 0 ? clear : rgb, 1) >= 0)
                return "Special rotated lookup byte/OR/key mismatch.";
        }
    std::printf("PASS special shaded GPU: all256 texels/512 pair pixels, four byte rotations, aligned-word next wrap, "
                "pre-palette OR and zero key; synthetic fixture.\n");
    return nullptr;
}
