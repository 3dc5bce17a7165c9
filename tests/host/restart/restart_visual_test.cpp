/*
 * Checks which restart calls the answering side accepts, what they leave in the host's records and
 * when a pending wait ends. Except for the resource test, each test builds a rig and brings it to
 * the phase under test by playing the prefix script, the row tables or the set-up sites, because
 * the bindings count their own steps. A refused call sets a failed flag that outlasts it, so a
 * test that goes on afterwards clears the flag by hand or restores a saved copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/restart/restart_phases.h"
#include "host/restart/restart_presentation.h"
#include "host/restart/restart_script.h"
#include "tests/host/restart/restart_rig.h"

namespace {

// The prefix answered through the root, the flow then in its graphics phase.
void into_graphics(restart_rig *r, taxi_normal_restart_flow *flow)
{
    // The phase is set by hand before and after, as no driver moves the flow on here. A failing
    // ASSERT returns from this helper only; the calling test continues.
    restart_rig_caller caller{r, flow};
    flow->phase = TAXI_RESTART_PREFIX;
    ASSERT_EQ(taxi_normal_restart_prefix(flow, restart_rig_call, &caller), 0);
    flow->phase = TAXI_RESTART_GRAPHICS;
}

// Makes the call a row describes. The words are taken from the flow before the row's store is
// applied, so a storing row does not see its own new table address in its words. The value in
// `out` is dropped.
int call_row(restart_rig *r, taxi_normal_restart_flow *flow, const taxi_restart_visual_row &row)
{
    taxi_restart_arguments words;
    taxi_restart_visual_words(&row, flow, &words);
    if (row.store == 1)
        flow->sprite_table_a = 0x08290B88;
    if (row.store == 2)
        flow->sprite_table_b = 0x08290BAC;
    uint32_t out = 0;
    return taxi_normal_restart_native(&r->root, flow, row.site, &words, &out);
}

// Leaves the graphics with row `steps` as the next one due: 5 plays rows 0 to 4.
void run_graphics(restart_rig *r, taxi_normal_restart_flow *flow, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k)
        ASSERT_EQ(call_row(r, flow, taxi_restart_graphics_rows[k]), 0) << "graphics step " << k;
}

} // namespace

TEST(RestartVisual, GraphicsCallsMustBeTheNextRowExactly)
{
    using change_fn = std::function<void(restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *)>;
    // Each change spoils either the call itself (site, words, phase) or one of the host's records.
    // The last column tells the two kinds of refusal apart: 0 when the checks stop the call, 1
    // when its action ran and failed.
    const struct {
        const char *name;
        uint32_t step; // graphics steps done before
        change_fn change;
        uint8_t visual_failed; // the call got through the checks and its action failed
    } cases[] = {
        {"step 0 with word 1 of 0", 0, [](restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *w) { w->words[1] = 0; }, 0},
        {"step 1 with flow word 2", 1, [](restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *w) { w->words[4] = 2; }, 0},
        {"step 5 with city2's descriptor", 5, [](restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *w) { w->words[0] += 104; }, 0},
        {"step 5 320 wide", 5, [](restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *w) { w->words[3] = 320; }, 0},
        {"step 7 with another count", 7, [](restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *w) { w->words[0] += 1; }, 0},
        {"step 9 with a word", 9, [](restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *w) { w->words[6] = 1; }, 0},
        {"step 12 with sprite 3", 12, [](restart_rig *, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *w) { w->words[1] = 3; }, 0},
        {"step 3 again at step 4", 4, [](restart_rig *, taxi_normal_restart_flow *f, uint32_t *site, taxi_restart_arguments *w) {
             *site = taxi_restart_graphics_rows[3].site;
             // Row 3's words are rebuilt in full, so the call is right in itself and wrong only in
             // coming a second time.
             taxi_restart_visual_words(&taxi_restart_graphics_rows[3], f, w); }, 0},
        {"an entry call in the graphics", 14, [](restart_rig *, taxi_normal_restart_flow *f, uint32_t *site, taxi_restart_arguments *) {
             // The phase is moved along with the site, so the refusal comes from graphics row 14
             // still being due and not from a phase that disagrees with the call.
             f->phase = TAXI_RESTART_ENTRY; *site = taxi_restart_entry_rows[0].site; }, 0},
        {"HUD art above 4", 3, [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *) { r->visual.hud_start[2] = 5; }, 0},
        {"a HUD palette above 3", 3, [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *) { r->visual.hud_start[4] = 4; }, 0},
        {"the loading screen presenting", 2, [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *) { r->loading.state = TAXI_LOADING_WAITING; }, 0},
        {"another clear colour", 2, [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *) { r->inputs.clear_colour = &r->rule; }, 0},
        {"display not in mode 4", 0, [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *) { r->display.mode = 3; }, 1},
        {"memory base of mode 3", 0, [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *) { r->bases[0] = 0x06018000; }, 1},
        {"another scene's descriptor", 5, [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *, taxi_restart_arguments *) { r->drive->bootstrap.descriptor[4] ^= 1; }, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A new rig for each case, since the changes and the failed flags would otherwise carry
        // over.
        auto r = restart_rig_make();
        taxi_normal_restart_flow flow = restart_rig_flow(r.get());
        into_graphics(r.get(), &flow);
        run_graphics(r.get(), &flow, k.step);
        const taxi_restart_visual_row &row = taxi_restart_graphics_rows[k.step];
        uint32_t site = row.site;
        taxi_restart_arguments words;
        taxi_restart_visual_words(&row, &flow, &words);
        // Applied after the earlier steps have passed and the right words are built, so the one
        // change is all that can make the call fail.
        k.change(r.get(), &flow, &site, &words);
        uint32_t out = 0;
        EXPECT_EQ(taxi_normal_restart_native(&r->root, &flow, site, &words, &out), -1);
        EXPECT_EQ(r->root.failed, 1);
        EXPECT_EQ(r->visual.failed, k.visual_failed);
        // A refused call does not advance the step, whether the checks or the action stopped it.
        EXPECT_EQ(r->visual.graphics_step, k.step);
    }
}

TEST(RestartVisual, EntryOnlyAfterTheGraphicsAndInOrder)
{
    auto r = restart_rig_make();
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    into_graphics(r.get(), &flow);
    run_graphics(r.get(), &flow, TAXI_RESTART_GRAPHICS_STEPS);
    EXPECT_EQ(flow.registry_count, r->g.table.count) << "reported after each graphics step";
    // Height in the upper half and width in the lower: 0x00A0 is 160 and 0x00F0 is 240.
    EXPECT_EQ(flow.entry_size, 0x00A000F0u);
    // The set-up is skipped here: the entry follows the graphics.
    flow.phase = TAXI_RESTART_ENTRY;
    // Set by hand in place of the set-up. The 7 must turn up in the host's set-up words, which the
    // rig starts at -5.
    flow.entry_words[0] = 7;
    flow.entry_flow_word = 1;
    EXPECT_EQ(call_row(r.get(), &flow, taxi_restart_graphics_rows[0]), -1) << "the graphics are done";
    // Cleared so that the next refusal is judged on its own. The refused calls have not moved the
    // entry step, so row 0 is still accepted below.
    r->root.failed = 0;
    EXPECT_EQ(call_row(r.get(), &flow, taxi_restart_entry_rows[1]), -1) << "entry step 1 before step 0";
    r->root.failed = 0;
    ASSERT_EQ(call_row(r.get(), &flow, taxi_restart_entry_rows[0]), 0);
    EXPECT_EQ(flow.entry_marks[0], 3) << "the host's marks";
    EXPECT_EQ(flow.entry_marks[1], 4);
    EXPECT_EQ(r->setup_words[0], 7) << "the host's words take the entry words";
    // The copy changes direction after step 0: that step filled the flow's marks from the host's 3
    // and 4, and now a 9 in the flow must reach the host.
    flow.entry_marks[1] = 9;
    ASSERT_EQ(call_row(r.get(), &flow, taxi_restart_entry_rows[1]), 0);
    EXPECT_EQ(r->marks[1], 9) << "from step 1 on the host's marks take the flow's";
    // Equal in content but at another address, and row 2 is the one due, so it is the identity of
    // the flow record that is checked.
    taxi_normal_restart_flow other = flow;
    EXPECT_EQ(call_row(r.get(), &other, taxi_restart_entry_rows[2]), -1) << "another flow record";
}

TEST(RestartResources, BasesAndDisplayModeByMode)
{
    const struct {
        uint8_t mode;
        uint32_t first, second;
    } bases[] = {{3, 0x06018000, 0x06014000}, {4, 0x06014000, 0x06014000}, {0, 0x06000000, 0x06010000},
                 {5, 0x06000000, 0x06010000}};
    for (const auto &b : bases) {
        SCOPED_TRACE(int(b.mode));
        // Starts at 1, a value no mode gives, so an entry left unwritten would show.
        uint32_t pair[2] = {1, 1};
        ASSERT_EQ(taxi_graphics_memory_base_first(pair, b.mode), 0);
        ASSERT_EQ(taxi_graphics_memory_base_second(pair, b.mode), 0);
        EXPECT_EQ(pair[0], b.first);
        EXPECT_EQ(pair[1], b.second);
    }

    taxi_palette_registration table{};
    table.count = 3;
    taxi_display_record display{};
    // Flags, page counter and registry count start nonzero so that the checks below can see them
    // change.
    display.flags = 0x01;
    display.page_counter = 5;
    uint32_t pair[2] = {};
    taxi_restart_registry_binding binding{&table, &display, pair};
    uint32_t out = 9;
    const struct {
        const char *name;
        uint32_t site, word0, word1;
        int result;
    } calls[] = {
        {"display mode 3", 0x08025C18, 3, 1, -1},
        {"display mode 4 with the OBJ layer", 0x08025C18, 4, 1, 0},
        {"first base", 0x08007378, 0, 0, 0},
        {"second base with a word", 0x080073C0, 0, 1, -1},
        {"second base", 0x080073C0, 0, 0, 0},
        {"registry reset", 0x0800F5E8, 0, 0, 0},
        {"another site", 0x08027730, 0, 0, -1},
    };
    // The calls share one binding and their order matters: the bases follow the display's mode, so
    // mode 4 has to be set first. From the initial mode 0 the first base would be 0x06000000
    // instead of 0x06014000. The refused calls do not block the ones after them.
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taxi_restart_resources_call(&binding, c.site, c.word0, c.word1, &out), c.result);
    }
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(display.mode, 4);
    EXPECT_EQ(display.width, 240);
    EXPECT_EQ(display.height, 160);
    EXPECT_EQ(display.page_a, 0x06000000u);
    EXPECT_EQ(display.page_b, 0x0600A000u);
    // 0x1444 is mode 4, plus 0x0040 for one-dimensional OBJ mapping, 0x0400 for BG2 and 0x1000 for
    // the OBJ layer. Without that last bit it is the 0x0444 checked at the end.
    EXPECT_EQ(display.display_control, 0x1444);
    EXPECT_EQ(display.flags, 0xC3);
    EXPECT_EQ(display.page_counter, 0);
    EXPECT_EQ(pair[0], 0x06014000u);
    EXPECT_EQ(pair[1], 0x06014000u);
    EXPECT_EQ(table.count, 0);
    ASSERT_EQ(taxi_display_mode_four(&display, 4, 0), 0);
    EXPECT_EQ(display.display_control, 0x0444) << "without the OBJ layer";
}

TEST(RestartPresentation, WaitsAreKeptUntilDoneAndCancelled)
{
    auto r = restart_rig_make();
    // The two page addresses of mode 4, which the waits need to tell the rig's two page buffers
    // apart.
    r->presentation.page_a = 0x06000000;
    r->presentation.page_b = 0x0600A000;
    taxi_normal_restart_presentation &a = r->adaptor_presentation;
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    flow.phase = TAXI_RESTART_GRAPHICS;
    const taxi_restart_arguments none{};
    uint32_t out = 0;

    // A frame wait shows the loading screen: pending until the VBlank.
    ASSERT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x0800D764, &none, &out), 1);
    EXPECT_EQ(a.waiting_site, 0x0800D764u);
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x0800D764, &none, &out), 1);
    // Read after two asks, so the one publication counted below belongs to the VBlank and the ask
    // that completes the wait.
    const uint64_t publications = r->publication->publications;
    restart_rig_vblank(r.get());
    // The VBlank alone does not end the wait for the caller; the same site has to be asked again
    // to get 0, and that clears the waiting site.
    ASSERT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x0800D764, &none, &out), 0);
    EXPECT_EQ(r->publication->publications, publications + 1);
    EXPECT_EQ(a.waiting_site, 0u);
    EXPECT_EQ(r->frame_page, r->page_b.data()) << "composition on the page the second page word names";

    // While a wait is pending any other call fails the adaptor; a cancel
    // cancels the loading screen's presentation.
    ASSERT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x0800D764, &none, &out), 1);
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x08026318, &none, &out), -1);
    EXPECT_EQ(a.failed, 1);
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x0800D764, &none, &out), -1) << "failed stays";
    // Works on an adaptor that has already failed: the loading presentation it left pending is
    // still taken down.
    taxi_normal_restart_presentation_cancel(&a, 0, 0, 0);
    EXPECT_EQ(r->loading.state, TAXI_LOADING_FAILED);

    // A frame wait with a word, and the passenger step outside the set-up.
    auto w = restart_rig_make();
    w->presentation.page_a = 0x06000000;
    w->presentation.page_b = 0x0600A000;
    taxi_normal_restart_flow f = restart_rig_flow(w.get());
    f.phase = TAXI_RESTART_GRAPHICS;
    const taxi_restart_arguments word{{0, 1}};
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&w->adaptor_presentation, &f, 0x0800D764, &word, &out), -1);
    // Without this the next -1 could come from the flag and would say nothing about the phase.
    w->adaptor_presentation.failed = 0;
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&w->adaptor_presentation, &f, 0x080227AC, &none, &out), -1);
    EXPECT_TRUE(w->sites.empty()) << "nothing reached the answering side";
}

TEST(RestartPresentation, PassengerStepRepeatsUntilPlacedOrCancelled)
{
    auto r = restart_rig_make();
    taxi_normal_restart_presentation &a = r->adaptor_presentation;
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    // The prefix and the first set-up steps through the adaptor.
    restart_rig_caller caller{r.get(), &flow};
    flow.phase = TAXI_RESTART_PREFIX;
    ASSERT_EQ(taxi_normal_restart_prefix(&flow, restart_rig_call, &caller), 0);
    // The prefix reset the registry count to 0 and the graphics that raise it are skipped here, so
    // one entry is put in by hand.
    r->g.table.count = 1;
    flow.phase = TAXI_RESTART_SETUP;
    // State and index are normally kept by the set-up script. The adaptor is called directly here,
    // so the test sets them, and before each call the index has to name the step whose site is
    // called.
    flow.setup_state = TAXI_RESTART_SETUP_RUNNING;
    const taxi_restart_arguments none{};
    uint32_t out = 0;
    for (uint8_t k = 0; k < 4; ++k) {
        flow.setup_index = k;
        ASSERT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, taxi_normal_restart_setup_sites[k], &none, &out), 0);
    }
    flow.setup_index = 4;
    ASSERT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x080227AC, &none, &out), 1);
    EXPECT_EQ(a.passenger_site, 0x080227ACu);
    // Asking again without progress gives 1 again: the step stays pending under the same site and
    // does not fail.
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x080227AC, &none, &out), 1);

    // Another flow record while it is pending fails; so does another site.
    taxi_normal_restart_presentation copy = a;
    taxi_normal_restart_flow other = flow;
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&a, &other, 0x080227AC, &none, &out), -1);
    a = copy;
    EXPECT_EQ(taxi_normal_restart_presentation_owned(&a, &flow, 0x08011490, &none, &out), -1);
    a = copy;

    // The cancel reaches the set-up through the root.
    taxi_normal_restart_presentation_cancel(&a, 0, 0, 0);
    // One cancel has to fail three records: the adaptor, the set-up behind the root and the
    // passenger placement, so that none of them is left waiting.
    EXPECT_EQ(a.failed, 1);
    EXPECT_EQ(r->setup.state, TAXI_RESTART_SETUP_FAILED);
    EXPECT_EQ(r->placement.state, TAXI_SETUP_FAILED);
}
