/*
 * Draws the challenge flag through the render queue and proves the result against the CPU's
 * indexed drawing, and judges pairs of scene read-backs taken with and without the flag.
 * check_flag_gpu hands its work to flag_stages, which loads the flag's files, then for two
 * palettes and each scale projects one flag, rasters it on the CPU, draws it on the GPU and passes
 * both to taxi_flag_compare. The queue finds the flag through the global queue_draw.flag, so that
 * record must be filled before a draw and is put back afterwards. Failures travel up as sentences;
 * null means success.
 */
#include "diag/gpucheck/flag_check.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "display/scene/render_queue.h"
#include "gpu/queue_draw.h"
#include "rules/challenges/challenge_course.h"
#include "sim/vehicle/runtime_asset.h"

namespace {

constexpr int32_t kSlopeX = 160, kSlopeY = 106;
// The flag of the check and the eye 4,000 before it at its height.
constexpr int32_t kFlagX = 87770, kFlagZ = -3, kGround = 735;

// The queue's flag record carries an untyped pointer plus two callbacks; this one and flag_rows
// cast it back, so the pointer stored beside them must be a taxi_challenge_flag_projection.
int flag_vertices(const void *flag, taxi_raster_vertex out[4])
{
    return taxi_challenge_flag_vertices(static_cast<const taxi_challenge_flag_projection *>(flag), out);
}

int flag_rows(taxi_indexed_span *out, const void *flag, int32_t left, int32_t right)
{
    return taxi_challenge_flag_rows(out, static_cast<const taxi_challenge_flag_projection *>(flag), left, right);
}

} // namespace

void taxi_flag_scene_bounds(const taxi_challenge_flag_projection *flag, int32_t bounds[4])
{
    // The box starts at corner 0 instead of at zero, so a flag wholly at negative or large
    // coordinates still gets a tight box. Corners spanning x 100 to 115 give 99 and 116 after the
    // widening.
    int32_t x0 = flag->screen[0].x, x1 = x0, y0 = flag->screen[0].y, y1 = y0;
    for (const taxi_view_point &p : flag->screen) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    bounds[0] = x0 - 1;
    bounds[1] = y0 - 1;
    bounds[2] = x1 + 1;
    bounds[3] = y1 + 1;
}

const char *taxi_flag_scene_judge(const uint8_t *with, const uint8_t *without, int32_t width, int32_t height,
                                  const int32_t bounds[4], double scale, double edge, const uint16_t *palette,
                                  const uint8_t *indices, uint32_t *changed)
{
    // Written as !(scale > 0) so that a NaN scale is refused along with zero and negative ones, as
    // scale divides below.
    if (!with || !without || !bounds || !palette || !indices || !changed || !(scale > 0))
        return "Flag scene queue has no visible marker contribution.";
    // The flag's colours, in bitmap order.
    std::vector<std::array<uint8_t, 3>> colours;
    // Marks indices already expanded, so the 2,048 texels shrink to one entry per distinct index
    // before the pixel loop searches them. Index 0 stays out: it is the flag's see-through value
    // and cannot account for a changed pixel.
    bool seen[256] = {};
    for (uint32_t i = 0; i < TAXI_CHALLENGE_FLAG_BITMAP; ++i) {
        const uint8_t k = indices[i];
        if (k == 0 || seen[k])
            continue;
        seen[k] = true;
        std::array<uint8_t, 3> rgb;
        taxi_check_capped_rgb(palette[k], 31, rgb.data());
        colours.push_back(rgb);
    }
    // The count reaches *changed when all pixels pass. Identical frames pass too, with 0, so the
    // caller has to decide whether no change at all is acceptable.
    uint32_t count = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
            if (std::memcmp(with + at, without + at, 3) == 0)
                continue;
            // Brings the frame pixel back to source coordinates: with scale 13.5 and edge 300, x
            // 1650 and y 1080 land at 100 and 80.
            const double sx = (x - edge) / scale, sy = y / scale;
            if (sx < bounds[0] || sx > bounds[2] || sy < bounds[1] || sy > bounds[3])
                return "Flag scene changed pixels outside projected marker bounds.";
            bool known = false;
            for (const auto &c : colours)
                if (taxi_check_channel_off(with + at, c.data(), 2) < 0) {
                    known = true;
                    break;
                }
            if (!known)
                return "Flag scene changed a pixel outside original bitmap palette.";
            ++count;
        }
    *changed = count;
    return nullptr;
}

int taxi_flag_compare(const uint8_t *gpu, const taxi_indexed_frame *cpu, const uint16_t *palette,
                      taxi_flag_mismatch *m, uint32_t *compared, uint32_t *opaque)
{
    if (!gpu || !cpu || !palette || !m || !compared || !opaque)
        return 1;
    // Tallied locally and added to the caller's totals at the end, so a frame that fails
    // contributes nothing.
    uint32_t inside = 0, shown = 0;
    // Leaves out the outermost row and column on each side, so the 3 x 3 look-up never reads
    // outside the 240 x 160 frame.
    for (int32_t y = 1; y <= 158; ++y)
        for (int32_t x = 1; x <= 238; ++x) {
            const uint8_t index = cpu->pixels[y * TAXI_FRAME_WIDTH + x];
            bool single = true;
            for (int32_t dy = -1; dy <= 1 && single; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (cpu->pixels[(y + dy) * TAXI_FRAME_WIDTH + x + dx] != index) {
                        single = false;
                        break;
                    }
            // An index border near the pixel drops it from the comparison, so an outline that
            // lands up to one pixel apart on the GPU does not fail the check.
            if (!single)
                continue;
            uint8_t want[3] = {0, 0, 0};
            if (index != 0)
                taxi_check_capped_rgb(palette[index], 31, want);
            const uint8_t *g = gpu + (size_t(TAXI_FRAME_HEIGHT - 1 - y) * TAXI_FRAME_WIDTH + size_t(x)) * 4;
            const int ch = taxi_check_channel_off(g, want, 2);
            if (ch >= 0) {
                *m = {x, y, index, static_cast<uint32_t>(ch)};
                return 1;
            }
            ++inside;
            shown += index != 0;
        }
    *compared += inside;
    *opaque += shown;
    return 0;
}

namespace {

struct flag_totals {
    uint32_t compared, opaque;
};

const char *flag_stages(const taxi_check_files *files, int32_t width, int32_t height, uint8_t scenery,
                        flag_totals *totals)
{
    static uint8_t indices[TAXI_CHALLENGE_FLAG_BITMAP];
    static uint8_t rgba[TAXI_CHALLENGE_FLAG_BITMAP * 4];
    uint8_t embedded_bytes[TAXI_CHALLENGE_PALETTE_SIZE];
    if (const char *s = flag_read(files, "flag.indices", indices, sizeof indices))
        return s;
    if (const char *s = flag_read(files, "flag.rgba", rgba, sizeof rgba))
        return s;
    if (const char *s = flag_read(files, "flag.palette", embedded_bytes, sizeof embedded_bytes))
        return s;

    // The consumer's flag record goes back with the rest.
    struct flag_back {
        // The destructor runs on each return below, errors included. Without it queue_draw.flag
        // would go on pointing at this function's flag and callbacks.
        taxi_queue_flag saved;
        ~flag_back() { queue_draw.flag = saved; }
    } back{queue_draw.flag};
    taxi_check_sprite_frame gl(width, height, scenery, &queue_draw.flag_texture, 1);
    texture_mode_bind(queue_draw.flag_texture, scenery);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);

    static taxi_runtime_asset runtime;
    if (const char *s = taxi_check_runtime(files, &runtime, "Flag runtime path failed.",
                                           "Flag original runtime load failed."))
        return s;
    std::vector<uint8_t> bytes;
    const int course = taxi_check_fetch(files, "../assets/challenge-worlds/challenge1-palette.rgb555",
                                        TAXI_CHALLENGE_PALETTE_SIZE + 1, &bytes);
    if (course < 0)
        return "Flag course palette path failed.";
    if (course > 0 || bytes.size() != TAXI_CHALLENGE_PALETTE_SIZE)
        return "Flag course palette invalid.";
    uint16_t palettes[2][256];
    taxi_check_palette(embedded_bytes, palettes[0]);
    taxi_check_palette(bytes.data(), palettes[1]);

    // Static and reused: queue_draw.flag keeps its address, so each projection below changes what
    // the queue draws without setting the record again.
    static taxi_challenge_flag_projection flag;
    queue_draw.flag = {&flag, flag_vertices, flag_rows};
    static taxi_indexed_frame frame;
    const taxi_challenge_view camera = {{kFlagX, kGround, kFlagZ - 4000}, 0, 0, kSlopeX, kSlopeY};
    flag_totals t{};
    for (const uint16_t *palette : palettes) {
        if (flag_palette_upload(indices, palette, 31) != 0)
            return "Flag GPU queue failed.";
        // Both ends are included: 256 - 16 + 1 = 241 scales, and two palettes make the 482 cases
        // named in the PASS line, where that number is a literal.
        for (int32_t scale = TAXI_FLAG_CHECK_FIRST_SCALE; scale <= TAXI_FLAG_CHECK_LAST_SCALE; ++scale) {
            taxi_customer actor{};
            actor.flags = TAXI_CUSTOMER_WAITING;
            actor.x = kFlagX;
            actor.z = kFlagZ;
            taxi_challenge_sprite_request request{};
            if (taxi_challenge_flag_render_request(&actor, kFlagX, kFlagZ, kGround, scale, 0, &request) != 1 ||
                taxi_challenge_flag_project(&request, &camera, runtime.trig, &flag) != 1)
                return "Flag GPU source projection failed.";
            // Index 0 stands for black in taxi_flag_compare, so the zeroed CPU frame and the black
            // GPU clear agree wherever the flag is absent.
            std::memset(frame.pixels, 0, sizeof frame.pixels);
            if (taxi_challenge_flag_indexed(&frame, &flag, indices) != 1)
                return "Flag GPU oracle failed.";
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            taxi_check_sprite_view v;
            taxi_check_sprite_view_set(&v, 1.0f, 0.0f);
            if (taxi_check_draw_single(&v, flag.bucket, TAXI_RENDER_FLAG) != 0)
                return "Flag GPU queue failed.";
            const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
            taxi_flag_mismatch m{};
            if (taxi_flag_compare(gpu.data(), &frame, palette, &m, &t.compared, &t.opaque)) {
                std::fprintf(stderr, "Flag GPU mismatch scale%d x%d y%d index%u channel%u\n", scale, m.x, m.y,
                             m.index, m.channel);
                return "Flag GPU/native raster mismatch.";
            }
        }
    }
    // Black against black would match at every scale, so a run in which no non-zero interior pixel
    // was compared is a failure.
    if (t.opaque == 0)
        return "Flag GPU check lacked opaque coverage.";
    *totals = t;
    return nullptr;
}

} // namespace

const char *check_flag_gpu(const taxi_check_files *files, int32_t width, int32_t height, uint8_t scenery)
{
    flag_totals t{};
    if (const char *s = flag_stages(files, width, height, scenery, &t))
        return s;
    std::printf("PASS Flag production GPU queue:482 original shrink/rotation and palette cases, %u interior pixels (%u "
                "opaque), embedded and registered course palettes; snapped source diagnostic inside %dx%d buffer, "
                "live session/palette still pending.\n",
                t.compared, t.opaque, width, height);
    return nullptr;
}
