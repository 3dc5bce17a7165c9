#include "diag/gpucheck/hud_checks.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "common/le.h"
#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "gpu/hud_draw.h"

namespace {

constexpr uint32_t kFramePixels = 240 * 160;

// The edge cases' columns and rows: cut by the left edge, past it, cut by
// the right edge, past it; inside, cut by the bottom edge and past it.
const int32_t kEdgeX[8] = {-16, -15, -9, -1, 224, 231, 239, 240};
const int32_t kEdgeY[7] = {0, 60, 144, 145, 151, 159, 160};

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
        hud_draw.city_fade_cap = 31;
        hud_draw.scene_palette = palette;
        hud_draw.greyed = 0;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glViewport(0, 0, 240, 160);
        for (GLenum cap : {GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_BLEND, GL_SCISSOR_TEST, GL_DITHER})
            glDisable(cap);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
        glColor4ub(255, 255, 255, 255);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 240, 160, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    ~tip_gl()
    {
        hud_draw.city_fade_cap = saved_cap;
        hud_draw.scene_palette = saved_palette;
        hud_draw.greyed = saved_greyed;
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
    }
    tip_gl(const tip_gl &) = delete;
    tip_gl &operator=(const tip_gl &) = delete;
};

} // namespace

const taxi_tip_oracle_case *taxi_tip_oracle_cases()
{
    static taxi_tip_oracle_case cases[TAXI_TIP_ORACLE_CASES];
    static bool built = false;
    if (!built) {
        for (int32_t k = 0; k < 48; ++k)
            cases[k] = {4 + (k % 12) * 19, 4 + (k / 12) * 20, k / 16, k % 16};
        int32_t k = 48;
        for (int32_t y : kEdgeY)
            for (int32_t x : kEdgeX) {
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
    const uint8_t *image = tips + ((c.kind << 12) | (c.frame << 8));
    for (int32_t ty = 0; ty < 16; ++ty)
        for (int32_t tx = 0; tx < 16; ++tx) {
            const int32_t x = c.x + tx, y = c.y + ty;
            if (x < 0 || x >= 240 || y < 0 || y >= 160 || image[ty * 16 + tx] == 0)
                continue;
            frame[y * 240 + x] = image[ty * 16 + tx];
        }
}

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
    if (bytes.size() < 4 || taxi_le_i32(bytes.data()) != static_cast<int32_t>(TAXI_TIP_ORACLE_CASES))
        return "Invalid tip oracle cases.";
    {
        tip_gl gl(palette);
        taxi_check_gl_clear_rgb555(palette[TAXI_HUD_CHECK_BACKGROUND], 31);
        static taxi_indexed_frame reference;
        size_t at = 4;
        for (uint32_t k = 0; k < TAXI_TIP_ORACLE_CASES; ++k, at += TAXI_TIP_ORACLE_CASE_BYTES) {
            if (bytes.size() - at < TAXI_TIP_ORACLE_CASE_BYTES)
                return "Truncated tip bitmap oracle.";
            const uint8_t *c = bytes.data() + at;
            std::memcpy(reference.pixels, c + 16, kFramePixels);
            glClear(GL_COLOR_BUFFER_BIT);
            // A class or frame out of range ends the run with the draw's own
            // sentence.
            if (const char *s = draw_tip_bitmap(static_cast<uint32_t>(taxi_le_i32(c + 8)),
                                                static_cast<uint32_t>(taxi_le_i32(c + 12)), taxi_le_i32(c), taxi_le_i32(c + 4),
                                                1.0, 0.0))
                return s;
            const std::vector<uint8_t> gpu = taxi_check_gl_read(160, 240, 160);
            const std::vector<uint8_t> want = taxi_check_indexed_rgba(&reference, palette, 31, 240, 160);
            taxi_check_mismatch m{};
            if (taxi_check_compare_rgb(gpu.data(), want.data(), 240, 160, 1, &m))
                return "Tip bitmap GPU/original pixel mismatch.";
        }
        if (at != bytes.size() || glGetError() != GL_NO_ERROR)
            return "Tip bitmap oracle/read/render error.";
    }
    std::printf("PASS tip bitmap GPU: %u original31EF8 indexed references / %u pixels; shared production bitmap draw, "
                "all48 class/frame assets, horizontal/bottom clipping and zero transparency; explicit current native "
                "palette, full HUD/font/order unverified.\n",
                TAXI_TIP_ORACLE_CASES, TAXI_TIP_ORACLE_CASES * kFramePixels);
    return nullptr;
}
