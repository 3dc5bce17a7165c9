/*
 * Copies the given memory regions, draws at three interpolation fractions and compares the live
 * bytes with the copies after each of those draws. A final draw at the caller's fraction leaves
 * the picture the run expects. The regions must stay allocated at the same address and size
 * throughout.
 */
#include "diag/gpucheck/render_state.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "gpu/queue_draw.h"

namespace {

// The interpolation fractions of the drive clock's phases 0, 2,194,500,000,000
// and 4,389,000,000,000 (one handheld frame).
const double kFractions[3] = {0.0, 0.5, 1.0};

} // namespace

const char *check_render_state(const taxi_state_region *regions, size_t count, taxi_render_state_draw draw,
                               void *user, double restored)
{
    if (!draw || (count && !regions))
        return "Intermediate render failed.";
    std::vector<std::vector<uint8_t>> copies;
    try {
        copies.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *p = static_cast<const uint8_t *>(regions[i].data);
            copies.emplace_back(p, p + regions[i].size);
        }
    } catch (const std::bad_alloc &) {
        return "Intermediate render failed.";
    }
    for (size_t k = 0; k < 3; ++k) {
        // The counter keeps running across draws, so the count printed for the first one is a
        // difference.
        const uint32_t axis_before = queue_draw.axis_draws;
        if (const char *s = draw(user, kFractions[k]))
            return s;
        glFinish();
        if (k == 0)
            std::printf("LIVE native4K continuous axis sampling: %u actual world polygon draws; source spans with GPU "
                        "interpolation adaptation.\n",
                        queue_draw.axis_draws - axis_before);
        // The comparison covers whole regions, padding included. It comes before the GL error
        // test, so changed state is the failure reported when both occur.
        for (size_t i = 0; i < count; ++i)
            if (std::memcmp(regions[i].data, copies[i].data(), regions[i].size) != 0)
                return "Rendering changed authoritative gameplay state.";
        if (glGetError() != GL_NO_ERROR)
            return "Intermediate render failed.";
    }
    if (const char *s = draw(user, restored))
        return s;
    std::printf("RENDER STATE: alpha0/0.5/1 gameplay, customers/RNG, traffic actors/submissions/globals and camera "
                "unchanged PASS; presentation diagnostics only.\n");
    return nullptr;
}
