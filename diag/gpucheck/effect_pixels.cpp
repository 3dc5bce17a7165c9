/*
 * Shows that the live effects put visible pixels on the screen, and only where their requests
 * place them. The scene is rendered with effects, without them and with them again; the two outer
 * frames must be identical, which ties any difference in the middle one to the hide switch in
 * source_objects. Each changed pixel must then fall within a rectangle projected from some effect
 * request. Copies of the caller's state regions, taken before the first draw, show whether
 * rendering altered them.
 */
#include "diag/gpucheck/effect_pixels.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "diag/gpucheck/obj_checks.h"
#include "display/obj/obj.h"
#include "gpu/source_taxi.h"

namespace {

// A sentence from the draw is passed on and out is then left unwritten.
const char *draw_read(taxi_render_state_draw draw, void *user, int32_t w, int32_t h, uint8_t *out)
{
    if (const char *s = draw(user, 1.0))
        return s;
    taxi_check_read_rgba(w, h, out);
    return nullptr;
}

} // namespace

int taxi_effect_frame_bounds(const taxi_effect_request *r, uint32_t frame_width, uint32_t frame_height, int32_t w,
                             int32_t h, double out[4])
{
    int32_t field[5];
    if (!r || !out || h < 1)
        return -1;
    // Only the low 16 bits count, read as signed: 0xFFF0 becomes -16, a position left of or above
    // the screen.
    const int32_t x = static_cast<int16_t>(r->x & 0xFFFF), y = static_cast<int16_t>(r->y & 0xFFFF);
    if (taxi_obj_field(x, y, int32_t(frame_width), int32_t(frame_height), r->scale, 0, field) != 0)
        return -1;
    // The 240 x 160 picture is scaled by height and centred across the width. For 1280 x 720, s is
    // 4.5 and origin is 640 - 540 = 100, so a field at x = 10 and 32 wide spans 145 to 289.
    const double s = h / 160.0, origin = w / 2.0 - 120.0 * s;
    out[0] = origin + field[0] * s;
    out[1] = field[1] * s;
    out[2] = origin + (field[0] + field[2]) * s;
    out[3] = (field[1] + field[3]) * s;
    return 0;
}

int taxi_effect_contribution_of(const uint8_t *with, const uint8_t *without, int32_t w, int32_t h,
                                const double *fields, size_t count, taxi_effect_contribution *out)
{
    // The box starts inverted, so the first changed pixel sets all four limits. With no change it
    // stays inverted and changed stays 0, which still returns 0.
    taxi_effect_contribution c{0, w, h, -1, -1};
    for (int32_t row = 0; row < h; ++row)
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = (size_t(row) * size_t(w) + size_t(x)) * 4;
            // Only colour is compared; a difference in alpha alone is not a visible change.
            if (std::memcmp(&with[at], &without[at], 3) == 0)
                continue;
            const int32_t y = h - 1 - row;
            const double cx = x + 0.5, cy = y + 0.5;
            bool inside = false;
            for (size_t i = 0; i < count && !inside; ++i)
                {
                const double *f = &fields[4 * i];
                // The pixel centre may lie up to one pixel outside the rectangle. With a left edge
                // at 145, x = 144 (centre 144.5) passes and x = 143 does not.
                inside = cx >= f[0] - 1 && cx <= f[2] + 1 && cy >= f[1] - 1 && cy <= f[3] + 1;
            }
            // *out is left untouched in this case. With a count of 0, any changed pixel ends here.
            if (!inside)
                return -1;
            c.changed += 1;
            c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y);
            c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
        }
    *out = c;
    return 0;
}

const char *check_live_effect_pixels(const taxi_compose_drive *d, const taxi_state_region *regions, size_t count,
                                     taxi_render_state_draw draw, void *user, int32_t w, int32_t h)
{
    if (!d || !draw || w < 1 || h < 1)
        return "Live effects had no verified visible pixel contribution.";
    const size_t bytes = size_t(w) * size_t(h) * 4;
    std::unique_ptr<uint8_t[]> a(new (std::nothrow) uint8_t[bytes]), b(new (std::nothrow) uint8_t[bytes]),
        c(new (std::nothrow) uint8_t[bytes]);
    std::vector<std::vector<uint8_t>> copies;
    try {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *p = static_cast<const uint8_t *>(regions[i].data);
            copies.emplace_back(p, p + regions[i].size);
        }
    } catch (const std::bad_alloc &) {
        return "Live effect pixel allocation failed.";
    }
    if (!a || !b || !c)
        return "Live effect pixel allocation failed.";
    // A null list or a negative count becomes zero requests. The check cannot pass then: a changed
    // pixel has no field to lie in, and no change is refused at the end.
    const int32_t requests = d->effects && d->effect_count > 0 ? d->effect_count : 0;
    std::vector<double> fields(size_t(requests) * 4);
    for (int32_t i = 0; i < requests; ++i) {
        const taxi_effect_request &r = d->effects[i];
        taxi_effect_frame frame{};
        if (!d->effect_asset || taxi_effect_asset_frame(d->effect_asset, d->source_attract_ai ? 1 : 0, r.sheet_kind,
                                                        r.frame, r.sub_index, &frame) != 1)
            return "Live effect observation asset missing.";
        std::printf("LIVE EFFECT FIELD: request%d position%d,%d depth%d scale%d group%u frame%u texture%ux%u "
                    "flags%u.\n",
                    i, r.x, r.y, r.depth, r.scale, r.sheet_kind, r.frame, frame.width, frame.height, r.flags);
        if (taxi_effect_frame_bounds(&r, frame.width, frame.height, w, h, &fields[size_t(i) * 4]) != 0)
            return "Effect contribution bounds unavailable.";
    }
    // The switch is put back right after the hidden draw, before its result is examined, so a
    // failed draw does not leave effects hidden.
    const uint8_t hidden = source_objects.hide_effect_pixels;
    const char *failure = draw_read(draw, user, w, h, a.get());
    if (!failure) {
        source_objects.hide_effect_pixels = 1;
        failure = draw_read(draw, user, w, h, b.get());
        source_objects.hide_effect_pixels = hidden;
    }
    if (!failure)
        failure = draw_read(draw, user, w, h, c.get());
    if (failure)
        return failure;
    // This must hold before the hidden frame is used, since a scene that varies by itself would
    // look like an effect's contribution.
    if (std::memcmp(a.get(), c.get(), bytes) != 0)
        return "Live effect frame changed across repeated render.";
    // Checked after all three draws, so a change made by any of them and still present is caught.
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(regions[i].data, copies[i].data(), regions[i].size) != 0)
            return "Live effect pixel comparison changed simulation state.";
    taxi_effect_contribution contribution{};
    if (taxi_effect_contribution_of(a.get(), b.get(), w, h, fields.data(), size_t(requests),
                                    &contribution) != 0)
        return "Live effect changed pixels outside its projected field union.";
    if (contribution.changed == 0 || glGetError() != GL_NO_ERROR)
        return "Live effects had no verified visible pixel contribution.";
    std::printf("PASS live effect pixel contribution: %u changed pixels, bounds %d,%d..%d,%d; effect draws toggled "
                "only with full OBJ sorting retained, repeated frame identical, gameplay/RNG/pool unchanged; not "
                "original-game pixel oracle.\n",
                contribution.changed, contribution.x0, contribution.y0, contribution.x1, contribution.y1);
    return nullptr;
}
