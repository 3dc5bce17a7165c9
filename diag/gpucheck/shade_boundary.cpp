/*
 * Draws an 8x12 block through the axis shader with a made-up image, shade table and palette, then
 * compares the pixels read back with values worked out on the CPU. One pass checks colours and
 * opaque alpha; a second, drawn over it, checks the alpha that marks pixels whose mapped index is
 * 0. The flat variant also sends a synthetic packet through the queue consumer and compares it
 * with the CPU raster. Setting up a pass leaves the shader active, and drawing the block ends it.
 */
#include "diag/gpucheck/shade_boundary.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "display/scene/world_scene.h"
#include "gpu/axis_shader.h"
#include "gpu/queue_draw.h"

namespace {

// Texel 0 is the transparent key, 1 is mapped to 0 by the fixture table, 2 is an ordinary index
// and 255 is the highest. The first two tell a keyed texel from one that becomes zero after the
// lookup.
const uint8_t kImage[4] = {0, 1, 2, 255};
const uint8_t kClear[3] = {7, 19, 31};
const int16_t kCap = 7;

const uint8_t *fixture_table()
{
    // The stress table with index 1 mapped to 0 in every bank.
    static uint8_t table[TAXI_SHADE_TABLE_SIZE];
    taxi_check_stress_shade_table(table);
    for (uint32_t b = 0; b < TAXI_CHECK_STRESS_BANKS; ++b)
        table[b * 256 + 1] = 0;
    return table;
}

const uint16_t *fixture_palette()
{
    static uint16_t palette[256];
    // The channels are packed as 5:5:5. Entry 1 is 3, 7 and 11, or 3 + 224 + 11264 = 11491; each
    // multiplier is odd, so a channel passes through all 32 levels before repeating.
    for (uint32_t k = 0; k < 256; ++k)
        palette[k] = static_cast<uint16_t>((3 * k % 32) | ((7 * k % 32) << 5) | ((11 * k % 32) << 10));
    // The formula would make entry 0 black. Full first and third channels make a mapped zero
    // visible as a colour of its own.
    palette[0] = 0x7C1F;
    return palette;
}

const uint8_t *pixel(const std::vector<uint8_t> &gpu, uint32_t k, uint32_t l)
{
    // The buffer holds the bottom row first, while k counts from the top. Row 0, column 0 is
    // therefore pixel 11 * 8 = 88, at byte 352.
    return &gpu[(size_t{TAXI_SHADE_CHECK_H - 1 - k} * TAXI_SHADE_CHECK_W + l) * 4];
}

// The spans, lookup and mode of one pass; 0 when any set-up fails.
int begin_pass(int flat, int coverage, const char **sentence)
{
    static taxi_indexed_span spans[TAXI_SHADE_CHECK_H];
    // Four pixel pairs cover the eight columns, and the step of 16384 advances one texel per pair.
    // The fifth value picks the bank in units of 4096: row 0 has -2048 and clamps to bank 0, row 1
    // has 2048 for bank 0, row 10 has 38912 for bank 9, and row 11 has 43008, which would be 10
    // and clamps to 9.
    for (uint32_t k = 0; k < TAXI_SHADE_CHECK_H; ++k)
        spans[k] = {0, 4, 0, 0, static_cast<int32_t>(-2048 + 4096 * k), 16384, 0, 0};
    const taxi_indexed_texture image{4, 1, 2, 0, kImage, 4};
    const char *setup = coverage ? "BG coverage shader setup failed." : "Shade boundary fixture failed.";
    if (!taxi_axis_shader_begin(spans, TAXI_SHADE_CHECK_H, 0, 0, 4, 1, 1)) {
        *sentence = setup;
        return 0;
    }
    if (!taxi_axis_shader_lookup(&image, fixture_table(), fixture_palette(), kCap)) {
        // Once begin has succeeded, each failing step must end the shader itself, since
        // draw_block, which normally ends it, will not run.
        taxi_axis_shader_end();
        *sentence = setup;
        return 0;
    }
    if (flat && !taxi_axis_shader_flat(0, 255)) {
        taxi_axis_shader_end();
        *sentence = coverage ? setup : "Flat shade boundary setup failed.";
        return 0;
    }
    if (coverage && !taxi_axis_shader_bitmap_coverage(1)) {
        taxi_axis_shader_end();
        *sentence = setup;
        return 0;
    }
    return 1;
}

void draw_block()
{
    glBegin(GL_QUADS);
    const float c[4][2] = {{0, 0}, {8, 0}, {8, 12}, {0, 12}};
    for (const auto &v : c) {
        // Texture coordinates equal the vertex positions, so the shader receives them in block
        // pixels.
        glTexCoord2f(v[0], v[1]);
        glVertex2f(v[0], v[1]);
    }
    glEnd();
    taxi_axis_shader_end();
}

// The flat-shaded routine's one production dispatch against the CPU
// rasterizer, on a synthetic one-material world.
const char *flat_dispatch(int32_t height)
{
    taxi_check_flat_fixture fixture;
    static taxi_world_packet packet;
    taxi_check_flat_fixture_set(&fixture, &packet, 255, 0x220, 8, 12);
    const taxi_world_asset &world = fixture.world;
    // The fixture must select the routine under test; otherwise the pixels could agree by way of a
    // different one.
    if (taxi_world_indexed_callback(&packet, &world) != 0x0300694C)
        return "Flat shaded fixture callback mismatch.";
    taxi_check_packet_view v;
    taxi_check_packet_view_set(&v, &world, &packet, 1, 2048, 1024);
    uint32_t axis = 0;
    if (taxi_check_draw_once(&v, TAXI_RENDER_WORLD_POLYGON, nullptr, &axis, nullptr) != 0 || axis != 1)
        return "Flat shaded production dispatch failed.";
    const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_SHADE_CHECK_W, TAXI_SHADE_CHECK_H);

    static taxi_indexed_frame frame;
    std::memset(frame.pixels, TAXI_CHECK_BACKGROUND_INDEX, sizeof frame.pixels);
    // The CPU raster uses the same index data, lookup and palette as the consumer, so queue_draw
    // must already hold a loaded scene. It also gets the same 2048 and 1024 as the view.
    if (!queue_draw.indexed || !queue_draw.scene_lookup || !queue_draw.scene_palette ||
        taxi_world_indexed_packet(&frame, &packet, &world, queue_draw.indexed,
                                  reinterpret_cast<const taxi_shade_table *>(queue_draw.scene_lookup), 2048,
                                  1024) != 1)
        return "Flat shaded native oracle failed.";
    const std::vector<uint8_t> want = taxi_check_indexed_rgba(&frame, queue_draw.scene_palette,
                                                              queue_draw.textures.city_fade_cap, TAXI_SHADE_CHECK_W,
                                                              TAXI_SHADE_CHECK_H);
    taxi_check_mismatch m{};
    if (taxi_check_compare_rgb(gpu.data(), want.data(), TAXI_SHADE_CHECK_W, TAXI_SHADE_CHECK_H, 1, &m))
        return "Flat shaded production GPU/native oracle mismatch.";
    std::printf("PASS production694c flat-shaded dispatch:96 native indexed oracle pixels; synthetic packet/real "
                "registered palette, not live source selection.\n");
    return nullptr;
}

} // namespace

taxi_shade_check_pixel taxi_shade_check_expected(int flat, uint32_t k, uint32_t l)
{
    taxi_shade_check_pixel p{};
    // Rows 0 and 1 both give bank 0, rows 10 and 11 both give bank 9, which matches the clamping
    // of the spans in begin_pass.
    const uint32_t bank = (k < 1 ? 1 : k > 10 ? 10 : k) - 1;
    const uint8_t t = flat ? ((l + k) % 2 ? 255 : 0) : kImage[(l / 2) % 4];
    p.mapped = fixture_table()[bank * 256 + t];
    taxi_check_capped_rgb(fixture_palette()[p.mapped], kCap, p.rgb);
    // The key is tested on the texel before the lookup. In column 2 the texel is 1 and maps to 0,
    // yet it is drawn; in column 0 the texel is 0 and is dropped. Flat shading has no key.
    p.keyed = !flat && t == 0;
    return p;
}

const char *taxi_shade_check_shaded(const std::vector<uint8_t> &gpu, int flat)
{
    if (gpu.size() != size_t{TAXI_SHADE_CHECK_W} * TAXI_SHADE_CHECK_H * 4)
        return "Shade GPU bank/key/mapped-zero/fade mismatch.";
    for (uint32_t k = 0; k < TAXI_SHADE_CHECK_H; ++k)
        for (uint32_t l = 0; l < TAXI_SHADE_CHECK_W; ++l) {
            const taxi_shade_check_pixel e = taxi_shade_check_expected(flat, k, l);
            // Dropped pixels must still show the clear colour. Every channel may differ by 1 to
            // allow for rounding.
            if (taxi_check_channel_off(pixel(gpu, k, l), e.keyed ? kClear : e.rgb, 1) >= 0)
                return "Shade GPU bank/key/mapped-zero/fade mismatch.";
        }
    for (uint32_t k = 0; k < TAXI_SHADE_CHECK_H; ++k)
        for (uint32_t l = 0; l < TAXI_SHADE_CHECK_W; ++l)
            if (pixel(gpu, k, l)[3] != 255)
                return "Shade mapped zero lost opaque alpha.";
    return nullptr;
}

const char *taxi_shade_check_coverage(const std::vector<uint8_t> &gpu, int flat)
{
    if (gpu.size() != size_t{TAXI_SHADE_CHECK_W} * TAXI_SHADE_CHECK_H * 4)
        return "BG coverage lost original mapped index.";
    for (uint32_t k = 0; k < TAXI_SHADE_CHECK_H; ++k)
        for (uint32_t l = 0; l < TAXI_SHADE_CHECK_W; ++l) {
            const taxi_shade_check_pixel e = taxi_shade_check_expected(flat, k, l);
            // A drawn pixel with mapped index 0 must have alpha 0. A keyed one is never written
            // and keeps 255 from the clear, so the two zeros stay distinguishable.
            const uint8_t alpha = !e.keyed && e.mapped == 0 ? 0 : 255;
            if (pixel(gpu, k, l)[3] != alpha)
                return "BG coverage lost original mapped index.";
        }
    for (uint32_t k = 0; k < TAXI_SHADE_CHECK_H; ++k)
        for (uint32_t l = 0; l < TAXI_SHADE_CHECK_W; ++l) {
            const taxi_shade_check_pixel e = taxi_shade_check_expected(flat, k, l);
            // Coverage may change alpha alone, so drawn pixels are held to the same colours as in
            // the first pass.
            if (!e.keyed && taxi_check_channel_off(pixel(gpu, k, l), e.rgb, 1) >= 0)
                return "BG coverage changed raster color.";
        }
    return nullptr;
}

const char *taxi_shade_check_draw(int32_t height, int flat, int coverage, std::vector<uint8_t> *out)
{
    if (!out)
        return "Shade boundary fixture failed.";
    GLint alignment = 0, after = 0;
    // Uploads elsewhere depend on this global setting, so the first pass verifies that the lookup
    // upload leaves it as found.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const char *sentence = nullptr;
    if (!begin_pass(flat, coverage, &sentence))
        return sentence;
    draw_block();
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
    if (!coverage && after != alignment)
        return "Shade lookup changed unpack alignment.";
    *out = taxi_check_gl_read(height, TAXI_SHADE_CHECK_W, TAXI_SHADE_CHECK_H);
    return nullptr;
}

const char *check_shade_lookup_boundaries(int32_t width, int32_t height, int flat)
{
    taxi_check_gl_begin(width, height);
    glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> gpu;
    const char *sentence = taxi_shade_check_draw(height, flat, 0, &gpu);
    if (!sentence)
        sentence = taxi_shade_check_shaded(gpu, flat);
    // The coverage pass draws over the first without a clear: keyed pixels
    // keep the clear's alpha.
    if (!sentence)
        sentence = taxi_shade_check_draw(height, flat, 1, &gpu);
    if (!sentence)
        sentence = taxi_shade_check_coverage(gpu, flat);
    if (!sentence)
        std::printf("PASS shaded BG coverage:96 pixels, all10 lookup banks, keyed-zero discard versus written "
                    "mapped-zero, cap-independent alpha.\n");
    // Each step runs only while no sentence is set, and no path returns early, so
    // taxi_check_gl_end is reached after a failure too.
    if (!sentence && flat)
        sentence = flat_dispatch(height);
    if (!sentence)
        std::printf(flat ? "PASS flat shaded GPU boundaries: 96 pixels, all10 banks/clamps, row parity, index0 opaque "
                           "and cap7; diagnostic fixture.\n"
                         : "PASS shaded GPU boundaries: 96 pixels, all10 banks, negative/high clamps, texel0 key "
                           "before lookup, mapped0 opaque, texel255 and cap7; diagnostic fixture.\n");
    std::fflush(stdout);
    taxi_check_gl_end();
    return sentence;
}
