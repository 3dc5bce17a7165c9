#include "frontend/screens/city_fade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string said(const char *s) { return s ? s : "(none)"; }

struct call {
    int begin;
    uint32_t ticks;
    int32_t cap;     // published after the call
    uint16_t level;  // the fade's level after its step
    uint8_t active;
};

void run(const char *name, taxi_palette_fade fade, int32_t cap, const std::vector<call> &calls)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        const call &c = calls[i];
        ASSERT_EQ(said(city_fade_tick(&fade, &cap, nullptr, c.begin, c.ticks)), said(nullptr));
        EXPECT_EQ(cap, c.cap) << name << " call " << i;
        EXPECT_EQ(fade.level, c.level) << name << " call " << i;
        EXPECT_EQ(fade.active, c.active) << name << " call " << i;
    }
}

} // namespace

// The fade's level is published before the fade steps: a fade-out begun on
// an idle fade publishes 31 on that same call, each call then publishes the
// level the previous step left, the level moves by the ticks once per
// divider reload, clamps at the end and stops on the second clamp.
TEST(CityFade, StepsPublishTheLevelBeforeTheyMove)
{
    taxi_palette_fade idle{};
    idle.level = 31;
    idle.divider = 1;
    idle.reload = 1;
    run("idle without begin", idle, 17, {{0, 1, 17, 31, 0}, {0, 4, 17, 31, 0}});
    run("fade-out by 8 a tick", idle, 0,
        {{1, 8, 31, 23, 1}, {0, 8, 23, 15, 1}, {0, 8, 15, 7, 1}, {0, 8, 7, 0, 1}, {0, 8, 0, 0, 0}, {0, 8, 0, 0, 0}});
    // Reload 2: the level moves on every second call.
    taxi_palette_fade slow = idle;
    slow.reload = 2;
    run("fade-out by 10 every second tick", slow, 0,
        {{1, 10, 31, 21, 1}, {0, 10, 21, 21, 1}, {0, 10, 21, 11, 1}, {0, 10, 11, 11, 1}, {0, 10, 11, 1, 1}});
    // A begin in the middle of a fade starts it again from 31.
    run("begin again", idle, 0, {{1, 8, 31, 23, 1}, {1, 8, 31, 23, 1}});
    // The drive's fade-in, begun by the front end at level 0 with cap 0.
    taxi_palette_fade in = idle;
    ASSERT_EQ(taxi_palette_fade_begin(&in, 1), 0);
    run("fade-in by 16", in, 0, {{0, 16, 0, 16, 1}, {0, 16, 16, 31, 1}, {0, 16, 31, 31, 0}, {0, 16, 31, 31, 0}});
}

TEST(CityFade, LevelForTheSoundIsNonzeroOnlyWhileTheFadeRuns)
{
    taxi_palette_fade f{};
    f.level = 0;
    EXPECT_EQ(taxi_city_fade_level(&f), 0);
    f.active = 1;
    EXPECT_EQ(taxi_city_fade_level(&f), 1) << "a running fade at level 0 still counts";
    f.level = 20;
    EXPECT_EQ(taxi_city_fade_level(&f), 20);
    EXPECT_EQ(taxi_city_fade_level(nullptr), 0);
}

// While the handheld-structured frame owns the run its own step takes the
// flag and the local step stays out; while it does not, the local one runs.
TEST(CityFade, HandsOverToTheSourceFrameWhileItOwnsTheRun)
{
    struct seen {
        int owns = 1;
        int calls = 0, flag = -1;
    } s;
    taxi_city_fade_links links{};
    links.user = &s;
    links.source_frame_owns = [](void *u) { return static_cast<seen *>(u)->owns; };
    links.source_frame_fade_tick = [](void *u, int flag, taxi_palette_fade *fade) {
        seen *v = static_cast<seen *>(u);
        ++v->calls;
        v->flag = flag;
        fade->level = 9;
    };
    taxi_palette_fade fade{};
    fade.divider = fade.reload = 1;
    int32_t cap = 31;
    EXPECT_EQ(city_fade_tick(&fade, &cap, &links, 1, 4), nullptr);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.flag, 1);
    EXPECT_EQ(fade.active, 0) << "no local fade-out began";
    EXPECT_EQ(cap, 31);
    s.owns = 0;
    EXPECT_EQ(city_fade_tick(&fade, &cap, &links, 1, 4), nullptr);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(cap, 31);
    EXPECT_EQ(fade.level, 27);
    // The Bound branch refuses a registration it cannot reach.
    taxi_city_fade_bound bound{};
    links.bound = &bound;
    EXPECT_STREQ(city_fade_tick(&fade, &cap, &links, 1, 4), "Bound fade request invalid.");
}

// A drive's reset: the Bound's registered fade is taken whole with its level
// as the cap; any other drive's fade is cleared (a fade left running stops)
// at cap 31, and a challenge's begins to fade in from 0 at cap 0.
TEST(CityFade, ResetTakesTheBoundFadeOrClearsItAndMayFadeIn)
{
    taxi_registered_fade bound{};
    bound.fade = taxi_palette_fade{12, 1, 1, 0, 3, 4};
    struct reset_case {
        const char *name;
        const taxi_registered_fade *bound;
        int fade_in;
        taxi_palette_fade fade;
        int32_t cap;
    };
    const reset_case cases[] = {
        {"bound", &bound, 0, bound.fade, 12},
        {"bound, fade-in asked", &bound, 1, bound.fade, 12},
        {"cleared", nullptr, 0, taxi_palette_fade{}, 31},
        {"challenge fade-in", nullptr, 1, taxi_palette_fade{0, 1, 1, 0, 0, 0}, 0},
    };
    for (const reset_case &c : cases) {
        taxi_palette_fade fade{20, 0, 1, 1, 2, 2};
        int32_t cap = 7;
        city_fade_reset(&fade, &cap, c.bound, c.fade_in);
        EXPECT_EQ(std::memcmp(&fade, &c.fade, sizeof fade), 0) << c.name;
        EXPECT_EQ(cap, c.cap) << c.name;
    }
    // The fade-in gates 33 steps: it reaches 31 on the 32nd and stops on the
    // 33rd.
    taxi_palette_fade fade{};
    int32_t cap = 31;
    city_fade_reset(&fade, &cap, nullptr, 1);
    int steps = 0;
    for (; steps < 40 && fade.active; ++steps)
        ASSERT_EQ(city_fade_tick(&fade, &cap, nullptr, 0, 1), nullptr);
    EXPECT_EQ(steps, 33);
    EXPECT_EQ(cap, 31);
}
