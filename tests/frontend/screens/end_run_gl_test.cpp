#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/menus/pc_display_settings.h"
#include "frontend/screens/name_entry_screen_gl.h"
#include "frontend/screens/results_screen_gl.h"
#include "gpu/gl_entry.h"
#include "gpu/render_target.h"
#include "gpu/scene_mesh.h"
#include "platform/gl_context.h"
#include "tests/frontend/menu_fixture.h"
#include "tests/frontend/screens/end_run_fixture.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

std::string sentence(const char *s) { return s ? s : "(none)"; }

// A headless context and the two screens loaded from the generated files.
class GoldenEndRun : public ::testing::Test {
protected:
    taxi_platform_gl_ops gl{};
    taxi_platform_gl_context *context = nullptr;
    taxi_render_target target = {240, 160};
    taxi_drive_art_memory memory = end_run_fixture_files();
    taxi_drive_art_files files = taxi_drive_art_memory_files(&memory);
    std::unique_ptr<taxi_results_screen> results = std::make_unique<taxi_results_screen>();
    std::unique_ptr<taxi_name_screen> name = std::make_unique<taxi_name_screen>();

    void SetUp() override
    {
        taxi_platform_gl_ops_sdl(&gl);
        ASSERT_EQ(gl.create_headless(gl.self, 240, 160, &context), 0);
        taxi_gpu_set_gl(&gl);
        pc_display_settings = taxi_pc_display_settings{};
        results->executable_path = name->executable_path = end_run_fixture_executable();
        results->files = name->files = &files;
        ASSERT_EQ(sentence(load_results_preview(results.get())), "(none)");
        ASSERT_EQ(sentence(load_name_ring_preview(name.get())), "(none)");
    }
    void TearDown() override
    {
        taxi_results_screen_release(results.get());
        taxi_name_screen_release(name.get());
        taxi_render_target_release(&target);
        original_text_texture_table = taxi_text_texture_table{};
        pc_display_settings = taxi_pc_display_settings{};
        taxi_gpu_set_gl(nullptr);
        if (context)
            gl.destroy(gl.self, context);
    }
    // Draws into a width x height target and reads it back, rows top first.
    template <class Draw> std::vector<uint8_t> frame(int32_t width, int32_t height, Draw draw)
    {
        taxi_render_target_release(&target);
        EXPECT_EQ(taxi_render_target_create(&target, &gl, width, height, 0), nullptr);
        taxi_render_target_bind(&target);
        EXPECT_EQ(sentence(draw(width, height)), "(none)");
        return gpu_read_frame(width, height);
    }
    std::vector<uint8_t> results_frame(const taxi_results_view &view, int32_t width = 240, int32_t height = 160)
    {
        return frame(width, height, [&](int32_t w, int32_t h) { return draw_results_preview(results.get(), &view, w, h); });
    }
    std::vector<uint8_t> name_frame(const taxi_name_flow &flow, uint32_t rank)
    {
        return frame(240, 160, [&](int32_t w, int32_t h) { return draw_name_ring(name.get(), &flow, rank, w, h); });
    }
};


// A results state stepped from the begin until it reaches `stage` and then
// `extra` more ticks.
taxi_results_state counted(uint64_t dollars, uint32_t cents, uint32_t customers, uint32_t place, uint32_t stage,
                           uint32_t extra)
{
    taxi_results_state s{};
    EXPECT_EQ(taxi_results_state_begin_money(&s, dollars, cents), 0);
    for (int t = 0; t < 5000 && s.stage < stage && !s.done; ++t)
        taxi_results_state_step(&s, 1, customers, place, 0);
    for (uint32_t t = 0; t < extra; ++t)
        taxi_results_state_step(&s, 1, customers, place, 0);
    return s;
}

} // namespace

// The results at their stages: the cash rolling in from the units, the
// class badge scaling in, the ranking badge, and the place counted down;
// at three times the size the same picture, and between bars in a wide
// target.
TEST_F(GoldenEndRun, TheResultsAtTheirStages)
{
    struct stage {
        const char *golden;
        uint32_t stage, extra;
    };
    for (const stage &g : {stage{"results-cash-rolling", 1, 20}, stage{"results-class-scaling", 3, 6},
                           stage{"results-rank-badge", 5, 16}, stage{"results-done", 6, 400}}) {
        const taxi_results_state s = counted(1234, 56, 7, 3, g.stage, g.extra);
        const taxi_results_view view{&s, 7, 1, 2};
        const std::vector<uint8_t> picture = results_frame(view);
        menu_golden_check(g.golden, picture);
        if (g.stage == 6) {
            EXPECT_EQ(menu_fixture_sample(results_frame(view, 720, 480), 720, 3, 0), picture) << "three times the size";
            EXPECT_EQ(menu_fixture_sample(results_frame(view, 960, 480), 960, 3, 120), picture) << "between bars";
        }
    }
    // A fresh run's results before their first tick: no money, no customer,
    // the first class and driver (the standalone results preview shows it).
    taxi_results_state fresh{};
    ASSERT_EQ(taxi_results_state_begin_money(&fresh, 0, 0), 0);
    menu_golden_check("results-fresh", results_frame(taxi_results_view{&fresh, 0, 0, 0}));
    // One customer takes the singular label; a faded cap darkens all.
    const taxi_results_state s = counted(0, 0, 1, 99, 6, 400);
    const taxi_results_view one{&s, 1, 0, 0};
    menu_golden_check("results-one-customer-class0", results_frame(one));
    ASSERT_EQ(sentence(result_snapshot_cap(results.get(), 12)), "(none)");
    menu_golden_check("results-cap12", results_frame(one));
    // With the Text setting on the labels are distance-field glyphs, made
    // at the cap asked for and remade when it changes.
    pc_display_settings.text = 1;
    ASSERT_EQ(sentence(result_snapshot_cap(results.get(), 31)), "(none)");
    const std::vector<uint8_t> smooth = results_frame(one);
    menu_golden_check("results-smooth-text", smooth);
    ASSERT_EQ(sentence(result_snapshot_cap(results.get(), 12)), "(none)");
    ASSERT_EQ(sentence(result_snapshot_cap(results.get(), 31)), "(none)");
    EXPECT_EQ(results_frame(one), smooth) << "the glyphs come back whole at 31";
}

// The re-upload at a cap: asking for the uploaded cap does nothing; at cap
// 0 every channel above 4 turns black and the rest stay; the textures come
// back whole at 31.
TEST_F(GoldenEndRun, TheCapReuploadsFromTheKeptPixels)
{
    auto background = [&] {
        std::vector<uint8_t> px(240 * 160 * 4);
        glBindTexture(GL_TEXTURE_2D, results->background);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const std::vector<uint8_t> &source = results->sources.background;
    EXPECT_EQ(background(), source);
    ASSERT_EQ(sentence(result_snapshot_cap(results.get(), 31)), "(none)");
    EXPECT_EQ(results->uploaded_cap, 31);
    ASSERT_EQ(sentence(result_snapshot_cap(results.get(), 0)), "(none)");
    const std::vector<uint8_t> dark = background();
    for (size_t i = 0; i < dark.size(); ++i)
        if (i % 4 != 3) {
            ASSERT_EQ(dark[i], source[i] <= 4 ? source[i] : 0) << i;
        }
    ASSERT_EQ(sentence(result_snapshot_cap(results.get(), 31)), "(none)");
    EXPECT_EQ(background(), source);
    name_upload_cap(name.get(), 0);
    EXPECT_EQ(name->uploaded_cap, 0);
    EXPECT_EQ(results->retained.size(), size_t{TAXI_RESULTS_RETAINED});
    EXPECT_EQ(name->retained.size(), size_t{TAXI_NAME_RETAINED});
}

// The name entry: the ring with the selection magnified, a letter in its
// box and one flying, and the ring turning.
TEST_F(GoldenEndRun, TheNameEntryRing)
{
    const taxi_name_characters &chars = name->sources.characters;
    taxi_name_flow flow{};
    ASSERT_EQ(taxi_name_flow_begin(&flow, &name->sources.layout, 160, 1, 1), 0);
    auto run = [&](uint32_t ticks, uint32_t left, uint32_t confirm) {
        for (uint32_t t = 0; t < ticks; ++t)
            taxi_name_flow_step(&flow, &chars, 1, left && t == 0, 0, confirm && t == 0, 0);
    };
    run(40, 0, 0);
    name_upload_cap(name.get(), flow.cap);
    menu_golden_check("name-entry-ring", name_frame(flow, 3));
    run(17, 0, 1);             // "A" placed
    run(11, 1, 0);             // the ring turned to "B"
    run(8, 0, 1);              // "B" half-way to its box
    menu_golden_check("name-entry-flying", name_frame(flow, 3));
    run(12, 0, 0);
    run(4, 1, 0);              // the ring part-way through a turn
    menu_golden_check("name-entry-turning", name_frame(flow, 10));
}
