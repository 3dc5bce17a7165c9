/*
 * Checks two pieces of the HUD, the tip bitmaps and the rank panel, by drawing them with the
 * shared HUD draws and comparing the read-back with reference images. The code can also build the
 * recorded label and tip files on the CPU, so writers and readers must agree on one layout: a
 * 32-bit count, then for each case its fields and a 240x160 index frame. Both checks load
 * references, borrow GL and hud_draw through a guard object, draw and compare case by case, and
 * return at the first failure; the guards put the borrowed state back on the way out.
 */
#include "diag/gpucheck/hud_checks.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/le.h"
#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "gpu/hud_draw.h"
#include "rules/fares/fare_display.h"

namespace {

constexpr uint32_t kFramePixels = 240 * 160;

// The edge cases' columns and rows: cut by the left edge, past it, cut by
// the right edge, past it; inside, cut by the bottom edge and past it.
const int32_t kEdgeX[8] = {-16, -15, -9, -1, 224, 231, 239, 240};
const int32_t kEdgeY[7] = {0, 60, 144, 145, 151, 159, 160};

// Four bytes, low byte first, the form taxi_le_i32 reads back; -16 becomes F0 FF FF FF.
void put_i32(std::vector<uint8_t> *out, int32_t v)
{
    uint8_t b[4];
    taxi_le_put_u32(b, static_cast<uint32_t>(v));
    out->insert(out->end(), b, b + 4);
}

// The tip check's GL frame over the 240x160 block, and the cap and palette
// of the HUD draws it borrows.
struct tip_gl {
    int16_t saved_cap;
    const uint16_t *saved_palette;
    int saved_greyed;
    tip_gl(const uint16_t *palette)
        : saved_cap(hud_draw.city_fade_cap), saved_palette(hud_draw.scene_palette), saved_greyed(hud_draw.greyed)
    {
        // 31 is also the cap given to taxi_check_indexed_rgba for the reference, so both sides
        // expand the palette the same way.
        hud_draw.city_fade_cap = 31;
        hud_draw.scene_palette = palette;
        hud_draw.greyed = 0;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glViewport(0, 0, 240, 160);
        for (GLenum cap : {GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_BLEND, GL_SCISSOR_TEST, GL_DITHER})
            glDisable(cap);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        // With blending off, the alpha test is what keeps see-through texels from overwriting the
        // background.
        glAlphaFunc(GL_GREATER, 0.5f);
        glColor4ub(255, 255, 255, 255);
        taxi_check_gl_push_ortho(240, 160);
    }
    ~tip_gl()
    {
        hud_draw.city_fade_cap = saved_cap;
        hud_draw.scene_palette = saved_palette;
        hud_draw.greyed = saved_greyed;
        taxi_check_gl_pop_ortho();
        glPopAttrib();
    }
    tip_gl(const tip_gl &) = delete;
    tip_gl &operator=(const tip_gl &) = delete;
};

// Record k of a file of `count` records of `record` bytes after a 32-bit
// count: its bytes, or null with the reason in *status (-1 count, -2 cut).
const uint8_t *record_at(const uint8_t *data, size_t size, uint32_t count, size_t record, uint32_t k, int *status)
{
    *status = -1;
    if (!data || size < 4 || taxi_le_u32(data) != count)
        return nullptr;
    *status = -2;
    const size_t at = 4 + size_t{k} * record;
    // size < at is tested first so that size - at cannot wrap. A tip record is 16 + 38,400 =
    // 38,416 bytes, so record 1 starts at byte 38,420.
    if (k >= count || size < at || size - at < record)
        return nullptr;
    *status = 0;
    return data + at;
}

} // namespace

// *frame points into data rather than at a copy, so the bytes must outlive it. Null outputs give
// -1, the same as a wrong count, and -2 means that record k is cut off or out of range.
int taxi_tip_oracle_case_read(const uint8_t *data, size_t size, uint32_t k, taxi_tip_oracle_case *c,
                              const uint8_t **frame)
{
    int status = -1;
    const uint8_t *r = record_at(data, size, TAXI_TIP_ORACLE_CASES, TAXI_TIP_ORACLE_CASE_BYTES, k, &status);
    if (!r || !c || !frame)
        return r ? -1 : status;
    *c = {taxi_le_i32(r), taxi_le_i32(r + 4), taxi_le_i32(r + 8), taxi_le_i32(r + 12)};
    *frame = r + 16;
    return 0;
}

int taxi_rank_oracle_case_read(const uint8_t *data, size_t size, uint32_t k, taxi_rank_oracle_case *c,
                               const uint8_t **frame)
{
    int status = -1;
    const uint8_t *r = record_at(data, size, TAXI_RANK_ORACLE_CASES, TAXI_RANK_ORACLE_CASE_BYTES, k, &status);
    if (!r || !c || !frame)
        return r ? -1 : status;
    *c = {taxi_le_u32(r), taxi_le_i32(r + 4)};
    *frame = r + 8;
    return 0;
}

// Builds the table on the first call and returns the same static array afterwards: 48 cases show
// the images whole on a grid, then 7 rows by 8 columns of edge cases bring it to 104.
const taxi_tip_oracle_case *taxi_tip_oracle_cases()
{
    static taxi_tip_oracle_case cases[TAXI_TIP_ORACLE_CASES];
    static bool built = false;
    if (!built) {
        // Columns 19 apart and rows 20 apart keep the 16 x 16 images from touching. k = 29 gives x
        // 4 + 5 * 19 = 99, y 4 + 2 * 20 = 44, kind 1, frame 13.
        for (int32_t k = 0; k < 48; ++k)
            cases[k] = {4 + (k % 12) * 19, 4 + (k / 12) * 20, k / 16, k % 16};
        int32_t k = 48;
        for (int32_t y : kEdgeY)
            for (int32_t x : kEdgeX) {
                // 7 shares no factor with 48, so the 56 edge cases pass through all 48 images
                // before repeating: k = 48 gives image 0, 49 gives 7, 55 gives 1.
                const int32_t image = (k * 7) % 48;
                cases[k++] = {x, y, image / 16, image % 16};
            }
        built = true;
    }
    return cases;
}

void taxi_tip_reference(const uint8_t *tips, const taxi_tip_oracle_case &c, uint8_t *frame)
{
    std::memset(frame, TAXI_HUD_CHECK_BACKGROUND, kFramePixels);
    // Images are 256 bytes, 16 frames to a kind: kind 1, frame 13 starts at 4096 + 3328 = 7424.
    const uint8_t *image = tips + ((c.kind << 12) | (c.frame << 8));
    for (int32_t ty = 0; ty < 16; ++ty)
        for (int32_t tx = 0; tx < 16; ++tx) {
            const int32_t x = c.x + tx, y = c.y + ty;
            // Clipping is done texel by texel, before the write, so x and y may lie outside the
            // frame; x -9 leaves tx 9 to 15, seven columns. Index 0 keeps the background.
            if (x < 0 || x >= 240 || y < 0 || y >= 160 || image[ty * 16 + tx] == 0)
                continue;
            frame[y * 240 + x] = image[ty * 16 + tx];
        }
}

// Writes the layout check_tip_bitmaps reads. The fields go out as x, y, kind, frame, the order
// taxi_tip_oracle_case_read expects, so the two must change together. tips must hold 48 images,
// 12,288 bytes.
std::vector<uint8_t> taxi_tip_oracle_bytes(const uint8_t *tips)
{
    std::vector<uint8_t> out;
    out.reserve(TAXI_TIP_ORACLE_BYTES);
    put_i32(&out, TAXI_TIP_ORACLE_CASES);
    std::vector<uint8_t> frame(kFramePixels);
    const taxi_tip_oracle_case *cases = taxi_tip_oracle_cases();
    for (uint32_t k = 0; k < TAXI_TIP_ORACLE_CASES; ++k) {
        const taxi_tip_oracle_case &c = cases[k];
        for (int32_t v : {c.x, c.y, c.kind, c.frame})
            put_i32(&out, v);
        taxi_tip_reference(tips, c, frame.data());
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

const char *check_tip_bitmaps(const taxi_drive_art_files *files, const char *path, const uint16_t *palette)
{
    std::vector<uint8_t> bytes;
    if (!files || !files->read || !path || !palette ||
        files->read(files->user, path, TAXI_TIP_ORACLE_BYTES + 1, &bytes) != 0)
        return "Tip bitmap oracle missing.";
    taxi_tip_oracle_case c{};
    const uint8_t *frame = nullptr;
    // Only a missing or wrong count is judged here; a file too short for record 0 gives -2 and is
    // reported by the loop as truncated.
    if (taxi_tip_oracle_case_read(bytes.data(), bytes.size(), 0, &c, &frame) == -1)
        return "Invalid tip oracle cases.";
    {
        tip_gl gl(palette);
        // The clear colour is the palette entry of the index that fills the reference frames, so
        // pixels outside the image match.
        taxi_check_gl_clear_rgb555(palette[TAXI_HUD_CHECK_BACKGROUND], 31);
        static taxi_indexed_frame reference;
        for (uint32_t k = 0; k < TAXI_TIP_ORACLE_CASES; ++k) {
            if (taxi_tip_oracle_case_read(bytes.data(), bytes.size(), k, &c, &frame) != 0)
                return "Truncated tip bitmap oracle.";
            std::memcpy(reference.pixels, frame, kFramePixels);
            glClear(GL_COLOR_BUFFER_BIT);
            // A class or frame out of range ends the run with the draw's own
            // sentence.
            if (const char *s = draw_tip_bitmap(static_cast<uint32_t>(c.kind), static_cast<uint32_t>(c.frame), c.x,
                                                c.y, 1.0, 0.0))
                return s;
            const std::vector<uint8_t> gpu = taxi_check_gl_read(160, 240, 160);
            const std::vector<uint8_t> want = taxi_check_indexed_rgba(&reference, palette, 31, 240, 160);
            taxi_check_mismatch m{};
            if (taxi_check_compare_rgb(gpu.data(), want.data(), 240, 160, 1, &m))
                return "Tip bitmap GPU/original pixel mismatch.";
        }
        // The loop proves that enough bytes are there; the exact size also refuses bytes after the
        // last record. GL errors are collected once, after all the draws.
        if (bytes.size() != TAXI_TIP_ORACLE_BYTES || glGetError() != GL_NO_ERROR)
            return "Tip bitmap oracle/read/render error.";
    }
    std::printf("PASS tip bitmap GPU: %u original31EF8 indexed references / %u pixels; shared production bitmap draw, "
                "all48 class/frame assets, horizontal/bottom clipping and zero transparency; explicit current native "
                "palette, full HUD/font/order unverified.\n",
                TAXI_TIP_ORACLE_CASES, TAXI_TIP_ORACLE_CASES * kFramePixels);
    return nullptr;
}

// ---- Rank panel ---------------------------------------------------------------------------

namespace {

const int32_t kRankX[13] = {0, 100, 200, 201, 202, 203, 206, 220, 232, 234, 236, 238, 240};
constexpr int32_t kRankSurfaceW = 3840, kRankSurfaceH = 2160;
const int32_t kRankSurfaceX[3] = {200, 202, 234};

// The plan of a rank display input {shown, x x 256, tens, units} in the
// draw's form; 0, or -1 when the planner refuses it.
int rank_plan(taxi_hud_rank_plan *out, int32_t x, uint16_t tens, uint16_t units, uint32_t slot)
{
    // The view holds x in 256ths of a pixel, so column 200 goes in as 51,200.
    const taxi_rank_hud_view view = {1, {0, 0, 0}, x * 256, tens, units};
    taxi_rank_hud_plan_record plan{};
    if (taxi_rank_hud_plan(&plan, &view, slot) != 0)
        return -1;
    taxi_hud_rank_plan_of(out, &plan);
    return 0;
}

// Alpha is 255 for index 0 as well: the label is a solid block, unlike the digits laid over it.
void label_rgba(const uint8_t *labels, const uint16_t *palette, uint8_t *out)
{
    for (uint32_t i = 0; i < TAXI_RANK_LABEL_BYTES; ++i) {
        taxi_check_capped_rgb(palette[labels[i]], 31, out + 4 * i);
        out[4 * i + 3] = 255;
    }
}

// The 240x160 reference of a digit row: the clear colour, the language-0
// label at x 200, then the two images' opaque texels at x 210 and 219.
void digit_row_reference(const uint8_t *clear, const uint8_t *label, const uint8_t *images, uint8_t *out)
{
    for (uint32_t i = 0; i < 240 * 160; ++i) {
        std::memcpy(out + 4 * i, clear, 3);
        out[4 * i + 3] = 255;
    }
    // Whole label rows are copied, 36 pixels from column 200 to 235, and must come before the
    // digits, which would otherwise be covered.
    for (int32_t y = 0; y < 32; ++y)
        std::memcpy(out + ((88 + y) * 240 + 200) * 4, label + y * 36 * 4, 36 * 4);
    const int32_t xs[2] = {210, 219};
    for (int k = 0; k < 2; ++k)
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const uint8_t *t = images + k * 512 + (y * 8 + x) * 4;
                if (t[3] != 0)
                    std::memcpy(out + ((100 + y) * 240 + xs[k] + x) * 4, t, 4);
            }
}

// The rank check's GL state, the HUD draw state it borrows and the
// target's bindings, all put back as found.
struct rank_gl {
    taxi_render_target *target;
    int16_t saved_cap;
    const uint16_t *saved_palette;
    int saved_greyed, saved_bound;
    GLint saved_fbo = 0, saved_draw = 0, saved_read = 0;
    rank_gl(taxi_render_target *t, const uint16_t *palette)
        : target(t), saved_cap(hud_draw.city_fade_cap), saved_palette(hud_draw.scene_palette),
          saved_greyed(hud_draw.greyed), saved_bound(t->bound)
    {
        // Asked before the target is bound, while the draw and read buffers still belong to the
        // caller's framebuffer.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_fbo);
        glGetIntegerv(GL_DRAW_BUFFER, &saved_draw);
        glGetIntegerv(GL_READ_BUFFER, &saved_read);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        t->bind_fbo(GL_FRAMEBUFFER, t->fbo);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        t->bound = 1;
        t->draws += 1;
        hud_draw.city_fade_cap = 31;
        hud_draw.scene_palette = palette;
        hud_draw.greyed = 0;
        for (GLenum cap : {GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_BLEND, GL_SCISSOR_TEST, GL_DITHER})
            glDisable(cap);
        glViewport(0, 0, 240, 160);
    }
    ~rank_gl()
    {
        hud_draw.city_fade_cap = saved_cap;
        hud_draw.scene_palette = saved_palette;
        hud_draw.greyed = saved_greyed;
        // The caller's framebuffer is bound first, because the draw and read buffer settings
        // belong to whichever framebuffer is bound; glPopAttrib follows for the same reason.
        target->bind_fbo(GL_FRAMEBUFFER, static_cast<uint32_t>(saved_fbo));
        glDrawBuffer(static_cast<GLenum>(saved_draw));
        glReadBuffer(static_cast<GLenum>(saved_read));
        target->bound = saved_bound;
        glPopAttrib();
    }
    rank_gl(const rank_gl &) = delete;
    rank_gl &operator=(const rank_gl &) = delete;
};

// Runs three stages under one guard: recorded labels, digit rows over a label, then full 3840x2160
// surfaces. The first two use the guard's 240x160 viewport, and the third sets its own.
const char *rank_stages(const taxi_rank_check_input *in, const char *bitmaps_path, const char *pixels_path)
{
    std::vector<uint8_t> bitmaps;
    taxi_rank_oracle_case c{};
    const uint8_t *frame = nullptr;
    if (in->files->read(in->files->user, bitmaps_path, TAXI_RANK_ORACLE_BYTES + 1, &bitmaps) != 0 ||
        taxi_rank_oracle_case_read(bitmaps.data(), bitmaps.size(), 0, &c, &frame) == -1)
        return "Rank bitmap reference missing.";
    rank_gl gl(in->target, in->palette);
    uint8_t clear[3];
    taxi_check_capped_rgb(in->palette[TAXI_HUD_CHECK_BACKGROUND], 31, clear);
    glClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, 1.0f);

    // Recorded label cases.
    static taxi_indexed_frame reference;
    for (uint32_t k = 0; k < TAXI_RANK_ORACLE_CASES; ++k) {
        if (taxi_rank_oracle_case_read(bitmaps.data(), bitmaps.size(), k, &c, &frame) != 0)
            return "Truncated rank bitmap reference.";
        taxi_hud_rank_plan plan{};
        if (rank_plan(&plan, c.x, 72, 64, c.language) != 0)
            return "Rank rendering fixture rejected.";
        std::memcpy(reference.pixels, frame, sizeof reference.pixels);
        glClear(GL_COLOR_BUFFER_BIT);
        // The recorded frames hold the label alone, so the last argument is 0 here and 1 in the
        // later stages, whose references include digits.
        if (const char *s = draw_rank_plan(240, 160, &plan, c.language, 0))
            return s;
        const std::vector<uint8_t> gpu = taxi_check_gl_read(160, 240, 160);
        const std::vector<uint8_t> want = taxi_check_indexed_rgba(&reference, in->palette, 31, 240, 160);
        if (const char *s = rank_check_pixels(gpu.data(), want.data(), 240, 160))
            return s;
    }
    if (bitmaps.size() != TAXI_RANK_ORACLE_BYTES)
        return "Rank bitmap reference length invalid.";

    std::vector<uint8_t> digits;
    if (in->files->read(in->files->user, pixels_path, TAXI_RANK_DIGIT_BYTES + 1, &digits) != 0 ||
        digits.size() != TAXI_RANK_DIGIT_BYTES)
        return "Rank digit reference missing.";

    // Digit rows: both digit images over the language-0 label.
    uint8_t label[TAXI_RANK_LABEL_BYTES * 4];
    label_rgba(drive_art.rank_label_indices, in->palette, label);
    std::vector<uint8_t> want(240 * 160 * 4);
    for (uint32_t k = 0; k < TAXI_RANK_DIGIT_ROWS; ++k) {
        taxi_hud_rank_plan plan{};
        // Tens count up while units count down from 79: row 3 pairs 3 with 76, row 72 pairs 72
        // with 7. More than 80 rows would take the units below zero.
        if (rank_plan(&plan, 200, static_cast<uint16_t>(k), static_cast<uint16_t>(79 - k), 0) != 0)
            return "Rank rendering fixture rejected.";
        const char *fatal = nullptr;
        if (cash_owned_textures(in->cash, &plan, &fatal) < 0)
            return fatal;
        glClear(GL_COLOR_BUFFER_BIT);
        if (const char *s = draw_rank_plan(240, 160, &plan, 0, 1))
            return s;
        const std::vector<uint8_t> gpu = taxi_check_gl_read(160, 240, 160);
        digit_row_reference(clear, label, &digits[k * 1024], want.data());
        if (const char *s = rank_check_pixels(gpu.data(), want.data(), 240, 160))
            return s;
    }

    // Full surfaces, the panel right-aligned on the 3840x2160 target.
    std::vector<uint8_t> surface, expected;
    // Each buffer takes 3840 * 2160 * 4 = 33,177,600 bytes, so running out of memory is returned
    // as a sentence instead of leaving the check as an exception.
    try {
        surface.resize(size_t(kRankSurfaceW) * kRankSurfaceH * 4);
        expected.resize(surface.size());
    } catch (const std::bad_alloc &) {
        return "Rank4K pixel buffer unavailable.";
    }
    for (int32_t v : kRankSurfaceX) {
        taxi_hud_rank_plan plan{};
        // 72 and 7 are the pair of digit row 72, since 79 - 72 = 7, so that row's recorded images
        // serve as the reference below.
        if (rank_plan(&plan, v, 72, 7, 0) != 0)
            return "Rank rendering fixture rejected.";
        const char *fatal = nullptr;
        if (cash_owned_textures(in->cash, &plan, &fatal) < 0)
            return fatal;
        glViewport(0, 0, kRankSurfaceW, kRankSurfaceH);
        glClear(GL_COLOR_BUFFER_BIT);
        if (const char *s = draw_rank_plan(kRankSurfaceW, kRankSurfaceH, &plan, 0, 1))
            return s;
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kRankSurfaceW, kRankSurfaceH, GL_RGBA, GL_UNSIGNED_BYTE, surface.data());
        taxi_rect rect{};
        if (taxi_rank_bitmap_rect(&rect, v) != 0)
            return "Rank4K reference rectangle invalid.";
        const uint8_t *record = &digits[72 * 1024];
        const taxi_rank_surface s = {clear,
                                     label,
                                     {rect.x, rect.y, rect.width, rect.height},
                                     {record, record + 512},
                                     {plan.digits[0].x, plan.digits[1].x}};
        taxi_rank_surface_reference(&s, kRankSurfaceW, kRankSurfaceH, expected.data());
        if (const char *r = rank_check_pixels(surface.data(), expected.data(), kRankSurfaceW, kRankSurfaceH))
            return r;
    }
    if (glGetError() != GL_NO_ERROR)
        return "Rank GPU rendering error.";
    return nullptr;
}

} // namespace

// snprintf returns the length the whole path would need, so a result of 260 or more means it was
// cut and is refused. The longer name adds 19 characters, leaving 240 for work. Both buffers must
// hold 260 bytes.
int taxi_rank_work_paths(const char *work, char *bitmaps, char *pixels)
{
    if (!work || !bitmaps || !pixels)
        return -1;
    const int a = std::snprintf(bitmaps, 260, "%s/bitmap-oracles.bin", work);
    const int b = std::snprintf(pixels, 260, "%s/pixels.rgba", work);
    return a > 0 && a < 260 && b > 0 && b < 260 ? 0 : -1;
}

const taxi_rank_oracle_case *taxi_rank_oracle_cases()
{
    static taxi_rank_oracle_case cases[TAXI_RANK_ORACLE_CASES];
    // Thirteen columns for each language: k = 40 is language 3 at kRankX[1], x 100, and 65 cases
    // cover languages 0 to 4.
    for (uint32_t k = 0; k < TAXI_RANK_ORACLE_CASES; ++k)
        cases[k] = {k / 13, kRankX[k % 13]};
    return cases;
}

void taxi_rank_label_frame(const uint8_t *labels, const taxi_rank_oracle_case &c, uint8_t *frame)
{
    // The background goes in first, so a language above 4 or a column the rectangle refuses
    // returns a plain background frame.
    std::memset(frame, TAXI_HUD_CHECK_BACKGROUND, kFramePixels);
    taxi_rect r{};
    if (c.language > 4 || taxi_rank_bitmap_rect(&r, c.x) != 0)
        return;
    const uint8_t *label = labels + c.language * TAXI_RANK_LABEL_BYTES;
    // Each index is copied, 0 included, unlike the tips. Label rows are 36 bytes apart, so r.width
    // must not pass 36.
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x)
            if (r.x + x >= 0 && r.x + x < 240 && r.y + y >= 0 && r.y + y < 160)
                frame[(r.y + y) * 240 + r.x + x] = label[y * 36 + x];
}

std::vector<uint8_t> taxi_rank_oracle_bitmaps(const uint8_t *labels)
{
    std::vector<uint8_t> out;
    out.reserve(TAXI_RANK_ORACLE_BYTES);
    put_i32(&out, TAXI_RANK_ORACLE_CASES);
    std::vector<uint8_t> frame(kFramePixels);
    const taxi_rank_oracle_case *cases = taxi_rank_oracle_cases();
    for (uint32_t k = 0; k < TAXI_RANK_ORACLE_CASES; ++k) {
        put_i32(&out, static_cast<int32_t>(cases[k].language));
        put_i32(&out, cases[k].x);
        taxi_rank_label_frame(labels, cases[k], frame.data());
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Builds the expected surface by looking up, for each output pixel, the source pixel under its
// centre; row 0 of out is source row 0. 13.5 is 2160 / 160, and 600 is 3840 - 240 * 13.5, the
// space left of the right-aligned panel, so the mapping holds for a 3840x2160 surface.
void taxi_rank_surface_reference(const taxi_rank_surface *s, int32_t width, int32_t height, uint8_t *out)
{
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sy = static_cast<int32_t>(std::floor((y + 0.5) / 13.5));
        for (int32_t x = 0; x < width; ++x) {
            // floor, not a plain cast: x 595 gives -0.33, which must become column -1 and not 0. x
            // 3300 gives 2700.5 / 13.5 = 200.04, column 200.
            const int32_t sx = static_cast<int32_t>(std::floor((x + 0.5 - 600) / 13.5));
            uint8_t *p = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
            std::memcpy(p, s->clear, 3);
            p[3] = 255;
            if (sx >= s->rect[0] && sx < s->rect[0] + s->rect[2] && sy >= 88 && sy < 120)
                std::memcpy(p, s->label + ((sy - 88) * 36 + (sx - s->rect[0])) * 4, 4);
            for (int k = 0; k < 2; ++k)
                if (sx >= s->digit_x[k] && sx < s->digit_x[k] + 8 && sy >= 100 && sy < 116) {
                    const uint8_t *t = s->digits[k] + ((sy - 100) * 8 + (sx - s->digit_x[k])) * 4;
                    // A texel with alpha 0 leaves the label or clear colour already written.
                    if (t[3] != 0)
                        std::memcpy(p, t, 4);
                }
        }
    }
}

const char *check_rank_hud(const taxi_rank_check_input *in)
{
    char bitmaps[260], pixels[260];
    if (!in || !in->files || !in->palette || !in->cash || !in->target || in->target->fbo == 0 ||
        in->target->width < kRankSurfaceW || in->target->height < kRankSurfaceH ||
        taxi_rank_work_paths(in->work, bitmaps, pixels) != 0)
        return "Rank GPU check needs oracle workspace and native4K target.";
    // Byte copies of the retained blocks, taken before the draws and compared after rank_stages
    // returns, when its guard has already put the shared state back.
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t i = 0; i < in->retained_count; ++i) {
        const auto *p = static_cast<const uint8_t *>(in->retained[i].at);
        before.emplace_back(p, p + in->retained[i].size);
    }
    if (const char *s = rank_stages(in, bitmaps, pixels))
        return s;
    for (uint32_t i = 0; i < in->retained_count; ++i)
        if (std::memcmp(before[i].data(), in->retained[i].at, in->retained[i].size) != 0)
            return "Rank rendering changed retained game owners.";
    std::printf("PASS RANK GPU: 65 original ARM bitmap cases,80 combined original digit-row cases,3 "
                "native3840x2160 widescreen cases; retained HUD/game/graphics owners unchanged. Explicit unfaded "
                "native palette; controlled rendering fixtures, not earned fares.\n");
    return nullptr;
}
