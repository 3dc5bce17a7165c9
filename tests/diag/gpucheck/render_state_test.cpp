#include "diag/gpucheck/render_state.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/gpu/gpu_fixture.h"

namespace {

struct drawing {
    uint8_t game[3] = {1, 2, 3};
    uint32_t counter = 7;
    double touch_at = -1; // the fraction whose draw changes the game
    int draws = 0;
};

const char *draw(void *user, double alpha)
{
    drawing &d = *static_cast<drawing *>(user);
    d.draws += 1;
    glClear(GL_COLOR_BUFFER_BIT);
    if (alpha == d.touch_at)
        d.counter += 1;
    return nullptr;
}

class RenderState : public GpuFrame {};

// Three draws and the restored one; a draw that moves one counter at the
// half-way fraction is caught there, and the draw's own failure is passed on.
TEST_F(RenderState, EveryFractionLeavesTheGameAsItWas)
{
    drawing d;
    const taxi_state_region regions[] = {{d.game, sizeof d.game}, {&d.counter, sizeof d.counter}};
    testing::internal::CaptureStdout();
    EXPECT_STREQ(check_render_state(regions, 2, draw, &d, 1.0), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("LIVE native4K continuous axis sampling: 0 actual world polygon draws"), std::string::npos);
    EXPECT_NE(out.find("RENDER STATE: alpha0/0.5/1 gameplay"), std::string::npos);
    EXPECT_EQ(d.draws, 4);

    for (double at : {0.0, 0.5, 1.0}) {
        drawing t;
        t.touch_at = at;
        const taxi_state_region r[] = {{t.game, sizeof t.game}, {&t.counter, sizeof t.counter}};
        testing::internal::CaptureStdout();
        EXPECT_STREQ(check_render_state(r, 2, draw, &t, 1.0), "Rendering changed authoritative gameplay state.")
            << at;
        testing::internal::GetCapturedStdout();
    }
    auto failing = [](void *, double) -> const char * { return "Native drive presentation failed."; };
    EXPECT_STREQ(check_render_state(regions, 2, failing, nullptr, 1.0), "Native drive presentation failed.");
}

} // namespace
