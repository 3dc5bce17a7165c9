/*
 * Draws known OBJ images through the GPU's OBJ program, reads the pixels back and compares them
 * with results worked out on the CPU. For each case a check clears, begins the program, draws a
 * quad, ends the program and reads the frame. The first mismatch stores a sentence that stops the
 * remaining cases, so textures and state are still put back before the sentence is returned. The
 * blending check takes its pixels from generated patterns, while the smoke check goes through the
 * real effect draw and borrows the global source_objects for the length of its run.
 */
#include "diag/gpucheck/effect_checks.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/obj_checks.h"
#include "display/obj/obj.h"
#include "display/palette/palette.h"
#include "gpu/obj_shader.h"
#include "gpu/scene_mesh.h"
#include "gpu/source_taxi.h"
#include "sim/effects/effect_sprite.h"

namespace {

// Entries are in units of 1/256, so 256 is 1.0 and 181 is about 0.707, the sine and cosine of 45
// degrees. The set covers unit scale, half a texel per pixel, a quarter turn and an eighth turn.
const int16_t kEffectMatrices[4][4] = {{256, 0, 0, 256}, {128, 0, 0, 128}, {0, 255, -255, 0}, {181, 181, -181, 181}};
const int16_t kIdentity[4] = {256, 0, 0, 256};

constexpr uint8_t kBackdrop[3] = {17, 19, 23};
// Bit 10 of the control word is set and bit 13 is clear, so smoke blends over BG2 but stays
// unblended over the backdrop. The blend word holds a weight of 8 in each byte. The background
// colour splits into red 3, green 19 and blue 27.
constexpr uint16_t kSmokeControl = 0x1F4F, kSmokeBlend = 0x0808, kSmokeBackground = 0x6E63;
// A layer's second-target bit is 8 plus its number below: 8 + 2 = 10 for BG2 and 8 + 5 = 13 for
// the backdrop.
constexpr uint16_t kTargetBg2 = 1u << 10, kTargetBackdrop = 1u << 13;
constexpr uint8_t kLayerBg2 = 2, kLayerBackdrop = 5;

// Red sits in the low five bits, then green, then blue; bit 15 is ignored. Blended results are
// expanded this way, uploaded test texels by replicated(), so the two must not be exchanged.
void expand_rgb555(uint16_t c, uint8_t out[3])
{
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = taxi_check_floor_expand((c >> (5 * k)) & 31u);
}

// Packs red lowest and does not look at alpha, so callers have to test coverage themselves.
uint16_t reduce_rgb(const uint8_t *p)
{
    return static_cast<uint16_t>(taxi_check_reduce(p[0]) | (taxi_check_reduce(p[1]) << 5) |
                                 (taxi_check_reduce(p[2]) << 10));
}

// The replicated RGBA texel of an RGB555 colour.
void replicated(uint16_t c, uint8_t alpha, uint8_t out[4])
{
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = taxi_check_replicated_expand((c >> (5 * k)) & 31u);
    out[3] = alpha;
}

void read_rgba(int32_t w, int32_t h, uint8_t *out) { taxi_check_read_rgba(w, h, out); }

// Passing h as the bottom and 0 as the top makes y grow downwards, whereas GL window rows count
// from the bottom; hence the row flips in the comparisons. The modelview mode is left selected.
void ortho(double w, double h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Every attribute group and both matrices pushed (identity matrices), a
// viewport of n x n over an orthographic projection of n (y down), the
// fixed functions off but texturing, white; popped at the end of scope.
struct check_frame {
    check_frame(int32_t n)
    {
        // The attribute stack keeps the matrix mode, the viewport, the enables and the clear
        // colour, but not the matrix contents, so both matrices need pushes of their own.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glViewport(0, 0, n, n);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_TEXTURE_2D);
        glColor4ub(255, 255, 255, 255);
        ortho(n, n);
    }
    ~check_frame()
    {
        // Each stack is selected by name because the code in between may have left either mode
        // current. The attribute pop comes last since it also brings back the caller's matrix
        // mode.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    // A copy's destructor would pop the same stacks a second time.
    check_frame(const check_frame &) = delete;
    check_frame &operator=(const check_frame &) = delete;
};

// The caller owns the returned texture name and must delete it; the texture is left bound. rgba
// must hold w * h * 4 bytes.
uint32_t upload(const uint8_t *rgba, int32_t w, int32_t h, uint8_t scenery)
{
    uint32_t t = 0;
    glGenTextures(1, &t);
    texture_mode_bind(t, scenery);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return t;
}

} // namespace

// per is 38 / 2 = 19, so i = 25 gives variant 0 and k = 6: kind 9, index (6 - 4) % 3 = 2,
// sub-index 0. At i = 26 the index wraps to 0 and the sub-index becomes 1. The last entry, i = 37,
// is variant 1, kind 10, index 8.
void taxi_effect_check_key(uint32_t i, int out[4])
{
    // Per variant: smoke 0..3, surface 0..2 with sub-index 0 and 1, impact 0..8.
    const uint32_t per = TAXI_EFFECT_CHECK_FRAMES / 2, k = i % per;
    out[0] = static_cast<int>(i / per);
    if (k < 4) {
        out[1] = 8, out[2] = int(k), out[3] = 0;
    } else if (k < 10) {
        out[1] = 9, out[2] = int((k - 4) % 3), out[3] = int((k - 4) / 3);
    } else {
        out[1] = 10, out[2] = int(k - 10), out[3] = 0;
    }
}

// Each sheet frame replaces the image of one reused texture and is then drawn 16 times: two field
// sizes, two sampling modes and four matrices. A null asset is reported as a missing fixture.
const char *check_effect_sprites(const taxi_effect_asset *asset, uint8_t scenery)
{
    const char *failure = nullptr;
    uint32_t texture = 0, frames = 0;
    uint64_t pixels = 0;
    {
        taxi_obj_check_state keep(scenery);
        glGenTextures(1, &texture);
        texture_mode_bind(texture, scenery);
        std::vector<uint8_t> read;
        for (uint32_t i = 0; i < TAXI_EFFECT_CHECK_FRAMES && !failure; ++i) {
            int key[4];
            taxi_effect_check_key(i, key);
            taxi_effect_frame frame{};
            // The byte count is formed in 64 bits so that large dimensions cannot wrap past the
            // size test. Both the upload and the comparison read the whole image.
            if (!asset || taxi_effect_asset_frame(asset, key[0], key[1], key[2], key[3], &frame) != 1 || !frame.pixels ||
                frame.pixel_bytes < uint64_t{frame.width} * frame.height * 4) {
                failure = "Effect GPU fixture missing.";
                break;
            }
            const int32_t w = frame.width, h = frame.height;
            glBindTexture(GL_TEXTURE_2D, texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels);
            frames += 1;
            for (uint32_t d = 0; d < 2 && !failure; ++d)
                for (uint32_t snapped : {1u, 0u}) {
                    // d = 1 doubles the field around the same image, and unsnapped sampling gets
                    // two pixels per field unit. A 16 x 16 frame therefore fills 16 x 16 pixels in
                    // the smallest case and 64 x 64 in the largest.
                    const int32_t fw = int32_t(d + 1) * w, fh = int32_t(d + 1) * h, r = snapped ? 1 : 2;
                    for (const auto &matrix : kEffectMatrices) {
                        if (failure)
                            break;
                        glViewport(0, 0, r * fw, r * fh);
                        glClearColor(1, 0, 1, 0);
                        // Without a clear for each draw, pixels left by the previous matrix could
                        // pass as this one's.
                        glClear(GL_COLOR_BUFFER_BIT);
                        ortho(fw, fh);
                        if (!taxi_obj_shader_frame_begin(matrix, d, uint32_t(w), uint32_t(h), uint32_t(w), uint32_t(h),
                                                         0, 0, snapped)) {
                            failure = "Effect GPU shader unavailable.";
                            break;
                        }
                        taxi_obj_field_quad(0, 0, fw, fh, 1);
                        taxi_obj_shader_end();
                        read.resize(size_t(r * fw) * size_t(r * fh) * 4);
                        read_rgba(r * fw, r * fh, read.data());
                        // The CPU side gets the same texels, field size, sampling mode and matrix
                        // as the draw.
                        const taxi_affine_field f{frame.pixels, uint32_t(w), 0, w, h, d, snapped, matrix};
                        if (taxi_affine_field_compare(&f, read.data()) != 0)
                            failure = "Effect GPU texel mismatch.";
                        pixels += uint64_t(r * fw) * uint64_t(r * fh);
                    }
                }
        }
    }
    // Reached on failure too, because the loops above break instead of returning.
    glDeleteTextures(1, &texture);
    if (failure)
        return failure;
    if (glGetError() != GL_NO_ERROR)
        return "Effect GPU validation error.";
    std::printf("PASS effect GPU shader: %u original frames/banks, %u field pixels; four matrices, both field sizes, "
                "native and2x sampling. Diagnostic only.\n",
                frames, static_cast<uint32_t>(pixels));
    return nullptr;
}

// The factors 1, 3 and 7 are odd, so each channel passes through all 32 levels once in 32 pixels.
// For i = 5 the channels are 5, 15 and 35 % 32 = 3, packed as 0x0DE5.
uint16_t taxi_blend_check_obj(uint32_t i)
{
    return static_cast<uint16_t>((i % 32) | ((3 * i % 32) << 5) | ((7 * i % 32) << 10));
}

// Red runs downwards and the other factors differ from the OBJ pattern's. For i = 5 the channels
// are 26, 25 and 55 % 32 = 23.
uint16_t taxi_blend_check_background(uint32_t i)
{
    return static_cast<uint16_t>((31 - i % 32) | ((5 * i % 32) << 5) | ((11 * i % 32) << 10));
}

void taxi_blend_check_expected(const uint8_t obj[4], const uint8_t bg[4], uint16_t control, uint16_t blend,
                               uint8_t out[4])
{
    // The expected pixel is the cleared one, alpha included, so a draw that marks coverage under a
    // transparent texel fails.
    if (obj[3] == 0) {
        std::memcpy(out, kBackdrop, 3);
        out[3] = 0;
        return;
    }
    const uint8_t layer = bg[3] == 0 ? kLayerBackdrop : kLayerBg2;
    // Background alpha picks the layer only; a texel with alpha 0 still supplies its own colour to
    // the blend. With just bit 10 set, alpha 255 blends, while alpha 0 selects layer 5, finds bit
    // 13 clear and keeps the OBJ bytes unreduced.
    if (control & (1u << (8 + layer)))
        expand_rgb555(taxi_palette_obj_alpha_rgb555(reduce_rgb(obj), reduce_rgb(bg), layer, control, blend), out);
    else
        std::memcpy(out, obj, 3);
    out[3] = 255;
}

const char *check_native_obj_blending(uint8_t scenery)
{
    uint8_t obj[64 * 4], bg[64 * 4];
    // Rows are 8 wide, so background transparency depends on the column alone and survives the row
    // flip below. All four mixes occur: at i = 0 both are transparent, at 7 only the OBJ, at 2
    // only the background, at 1 neither.
    for (uint32_t i = 0; i < 64; ++i) {
        replicated(taxi_blend_check_obj(i), i % 7 == 0 ? 0 : 255, &obj[4 * i]);
        replicated(taxi_blend_check_background(i), i % 2 == 0 ? 0 : 255, &bg[4 * i]);
    }
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const char *failure = nullptr;
    uint32_t pixels = 0;
    {
        check_frame frame(8);
        const uint32_t obj_texture = upload(obj, 8, 8, scenery), bg_texture = upload(bg, 8, 8, scenery);
        // No frame has begun, so the background must be refused here. Acceptance sets failure,
        // which also keeps the loops below from drawing.
        if (taxi_obj_shader_background(bg_texture, 8, 8, kSmokeControl, kSmokeBlend)) {
            taxi_obj_shader_end();
            failure = "Inactive OBJ blending accepted.";
        }
        // 31 lies above 16, the full weight on the handheld, and so exercises the clamp.
        const uint16_t coefficients[4] = {0, 8, 16, 31};
        uint8_t read[64 * 4];
        for (uint16_t eva : coefficients)
            for (uint16_t evb : coefficients)
                for (uint32_t t = 0; t < 4 && !failure; ++t) {
                    // t runs through the target sets: 0 neither, 1 BG2, 2 backdrop, 3 both.
                    const uint16_t control = static_cast<uint16_t>((t & 1 ? kTargetBg2 : 0) | (t & 2 ? kTargetBackdrop : 0));
                    // Each weight has its own byte: eva = 8 and evb = 16 give 8 + 4096 = 0x1008.
                    const uint16_t blend = static_cast<uint16_t>(eva + 256 * evb);
                    glClearColor(kBackdrop[0] / 255.0f, kBackdrop[1] / 255.0f, kBackdrop[2] / 255.0f, 0);
                    glClear(GL_COLOR_BUFFER_BIT);
                    glBindTexture(GL_TEXTURE_2D, obj_texture);
                    if (!taxi_obj_shader_frame_begin(kIdentity, 0, 8, 8, 8, 8, 0, 0, 1) ||
                        !taxi_obj_shader_background(bg_texture, 8, 8, control, blend)) {
                        taxi_obj_shader_end();
                        failure = "OBJ blending setup failed.";
                        break;
                    }
                    // A frame takes one background. The repeat call must be refused, and the quad
                    // drawn after it must still show the blend set up by the first.
                    if (taxi_obj_shader_background(bg_texture, 8, 8, control, blend)) {
                        taxi_obj_shader_end();
                        failure = "Duplicate OBJ background owner accepted.";
                        break;
                    }
                    taxi_obj_field_quad(0, 0, 8, 8, 1);
                    taxi_obj_shader_end();
                    read_rgba(8, 8, read);
                    for (uint32_t y = 0; y < 8 && !failure; ++y)
                        for (uint32_t x = 0; x < 8; ++x) {
                            // The background is sampled at the window position:
                            // its row 7 - y lies under screen row y.
                            uint8_t want[4];
                            // Screen row 0 pairs OBJ row 0 with background row 7, and its result
                            // is in row 7 of the read-back.
                            taxi_blend_check_expected(&obj[(y * 8 + x) * 4], &bg[((7 - y) * 8 + x) * 4], control,
                                                      blend, want);
                            if (std::memcmp(&read[((7 - y) * 8 + x) * 4], want, 4) != 0) {
                                failure = "Native OBJ forced alpha differs from RGB555 oracle.";
                                break;
                            }
                        }
                    pixels += 64;
                }
        glDeleteTextures(1, &obj_texture);
        glDeleteTextures(1, &bg_texture);
    }
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (failure)
        return failure;
    std::printf("PASS forced semi-OBJ GPU: %u pixels, BG2/backdrop targets, keyed source zero, coefficient0/8/16/31 "
                "clamp; native RGB555 oracle.\n",
                pixels);
    return nullptr;
}

const char *check_live_smoke_composition(const taxi_compose_drive *live, uint32_t *witnesses_out)
{
    if (!live || !live->art.taxi || !live->effect_asset)
        return "Smoke overlap taxi setup failed.";
    taxi_compose_drive d = *live;
    taxi_effect_request request{};
    // The copied drive points at this local request, so assigning to it in the loop changes what
    // the next draw sees.
    d.effects = &request;
    d.effect_count = 1;
    d.source_attract_ai = 0;
    d.axis_snapped_check = 1;
    d.jump_effect_render_check = 0;
    // The whole struct is saved, and the block below is left by break, not return; otherwise the
    // global would keep naming the fixture's texture.
    const taxi_source_objects saved = source_objects;
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const char *failure = nullptr;
    uint32_t pixels = 0, witnesses = 0;
    {
        check_frame frame(64);
        std::vector<uint8_t> background(64 * 64 * 4);
        const uint32_t texture = upload(background.data(), 64, 64, d.textures.scenery);
        source_objects.background = texture;
        source_objects.background_width = source_objects.background_height = 64;
        source_objects.background_valid = 1;
        source_objects.background_coverage = 1;
        std::vector<uint8_t> lower(64 * 64 * 4), drawn(64 * 64 * 4), capped;
        const int16_t caps[3] = {0, 7, 31};
        const uint8_t layers[2] = {kLayerBackdrop, kLayerBg2};
        // Scales 256 and 257 give the normal and the double field, so the loops make 3 x 2 x 4 x 2
        // = 48 compositions.
        for (int16_t cap : caps)
            for (uint8_t layer : layers)
                for (uint8_t f = 0; f < 4 && !failure; ++f)
                    for (int16_t scale : {int16_t{256}, int16_t{257}}) {
                        d.textures.city_fade_cap = cap;
                        uint8_t fill[4];
                        // The colour is capped before upload, and the alpha tells the layer: 255
                        // for BG2, 0 for the backdrop.
                        expand_rgb555(taxi_palette_fade_cap_rgb555(kSmokeBackground, cap), fill);
                        fill[3] = layer == kLayerBg2 ? 255 : 0;
                        for (size_t i = 0; i < 64 * 64; ++i)
                            std::memcpy(&background[4 * i], fill, 4);
                        glBindTexture(GL_TEXTURE_2D, texture);
                        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, background.data());

                        // The lower OBJ: the first taxi view's first half.
                        glClearColor(kBackdrop[0] / 255.0f, kBackdrop[1] / 255.0f, kBackdrop[2] / 255.0f, 1 / 255.0f);
                        // The clear alpha reads back as 1, not 255, so smoke coverage written
                        // where the smoke is transparent shows up even if the colour agrees.
                        glClear(GL_COLOR_BUFFER_BIT);
                        glBindTexture(GL_TEXTURE_2D, d.art.taxi[0]);
                        if (!taxi_obj_shader_begin(kIdentity, 0, 0, 1)) {
                            taxi_obj_shader_end();
                            failure = "Smoke overlap taxi setup failed.";
                            break;
                        }
                        taxi_obj_field_quad(0, 0, 64, 64, 1);
                        taxi_obj_shader_end();
                        // This read is the baseline: pixels the smoke does not cover must keep
                        // these four bytes.
                        read_rgba(64, 64, lower.data());

                        request = taxi_effect_request{32, 32, 600, scale, f, TAXI_EFFECT_SHEET_SMOKE, 512,
                                                      TAXI_EFFECT_REQUEST_BLEND, 0};
                        taxi_effect_frame smoke{};
                        int32_t field[5];
                        int16_t matrix[4];
                        if (taxi_effect_asset_frame(d.effect_asset, 0, TAXI_EFFECT_SHEET_SMOKE, f, 0, &smoke) != 1 ||
                            !smoke.pixels || taxi_obj_field(32, 32, smoke.width, smoke.height, scale, 0, field) != 0 ||
                            taxi_obj_matrix_values(0, 256, scale, matrix) != 0) {
                            failure = "Smoke oracle setup failed.";
                            break;
                        }
                        capped.resize(size_t(smoke.width) * smoke.height * 4);
                        // Capping into a separate buffer leaves the asset's pixels alone and puts
                        // the cap ahead of the blend, as is done for the background colour.
                        taxi_palette_fade_cap_rgba(smoke.pixels, capped.data(), size_t(smoke.width) * smoke.height,
                                                   cap);
                        if ((failure = draw_native_effect(&d, 0, 0, 0, 1.0)) != nullptr)
                            break;
                        read_rgba(64, 64, drawn.data());

                        const uint16_t under = taxi_palette_fade_cap_rgb555(kSmokeBackground, cap);
                        for (int32_t y = 0; y < 64 && !failure; ++y)
                            for (int32_t x = 0; x < 64; ++x) {
                                // Read-back rows start at the bottom, so screen row 0 is found in
                                // row 63.
                                const size_t at = (size_t(63 - y) * 64 + size_t(x)) * 4;
                                uint8_t want[4];
                                std::memcpy(want, &lower[at], 4);
                                const int32_t fx = x - field[0], fy = y - field[1];
                                int32_t u = 0, v = 0;
                                // Outside the field, or where the matrix leads off the image, the
                                // lower picture stays as the expected value.
                                if (fx >= 0 && fy >= 0 && fx < field[2] && fy < field[3] &&
                                    taxi_obj_affine_point(matrix, smoke.width, smoke.height, field[4], fx, fy, &u,
                                                          &v) == 1) {
                                    const uint8_t *t = &capped[(size_t(v) * smoke.width + size_t(u)) * 4];
                                    if (t[3] != 0) {
                                        // Smoke replaces the taxi; the taxi's colour never enters
                                        // the blend. Over BG2 the second colour is the capped
                                        // background, and over the backdrop the smoke texel is
                                        // copied as it is.
                                        if (layer == kLayerBackdrop)
                                            std::memcpy(want, t, 3);
                                        else
                                            expand_rgb555(taxi_palette_obj_alpha_rgb555(reduce_rgb(t), under, kLayerBg2,
                                                                                        kSmokeControl, kSmokeBlend),
                                                          want);
                                        want[3] = 255;
                                        // Counts covered pixels whose colour differs from what lay
                                        // beneath. Where both agree, the comparison could not tell
                                        // whether smoke was drawn.
                                        witnesses += std::memcmp(want, &lower[at], 3) != 0;
                                    }
                                }
                                if (std::memcmp(&drawn[at], want, 4) != 0) {
                                    failure = "Actual smoke draw overlaps/composes incorrectly.";
                                    break;
                                }
                            }
                        pixels += 64 * 64;
                    }
        glDeleteTextures(1, &texture);
    }
    source_objects = saved;
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (failure)
        return failure;
    if (witnesses_out)
        *witnesses_out = witnesses;
    // With no such pixel the match proves nothing, so it counts as a failure.
    if (witnesses == 0)
        return "Smoke overlap fixture lacks color witnesses.";
    std::printf("PASS actual smoke draw: %u pixels, %u distinct lower-OBJ witnesses, all4 original smoke frames, "
                "normal/double fields, BG2/backdrop, palette caps0/7/31 BEFORE blend; diagnostic poses.\n",
                pixels, witnesses);
    return nullptr;
}
