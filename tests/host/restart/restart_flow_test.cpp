#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/restart/restart_phases.h"
#include "host/restart/restart_presentation.h"
#include "host/restart/restart_script.h"
#include "tests/host/restart/restart_rig.h"

namespace {

template <typename T> bool same_bytes(const T &a, const T &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every helper call the flow makes, recorded before the adaptor serves it.
struct recorded_adaptor {
    restart_rig *rig;
    std::vector<uint32_t> sites;
};

int record_call(void *user, taxi_normal_restart_flow *flow, uint32_t site, const taxi_restart_arguments *arguments,
                uint32_t *out)
{
    recorded_adaptor *a = static_cast<recorded_adaptor *>(user);
    a->sites.push_back(site);
    return taxi_normal_restart_presentation_owned(&a->rig->adaptor_presentation, flow, site, arguments, out);
}

struct run_result {
    int result = 0;
    int frames = 0;
    std::vector<uint32_t> sites;
};

// A Retry from the flow's begin to its end, one handheld frame between steps.
run_result run_flow(restart_rig *r, taxi_normal_restart_flow *flow)
{
    recorded_adaptor adaptor{r, {}};
    run_result out;
    out.result = taxi_normal_restart_flow_begin(flow, record_call, &adaptor);
    while (out.result == 0 && out.frames < 5000) {
        restart_rig_vblank(r);
        ++out.frames;
        out.result = taxi_normal_restart_flow_step(flow, record_call, &adaptor);
    }
    out.sites = adaptor.sites;
    return out;
}

size_t count(const std::vector<uint32_t> &sites, uint32_t site)
{
    size_t n = 0;
    for (uint32_t s : sites)
        n += s == site;
    return n;
}

std::vector<uint32_t> rows_of(const taxi_restart_visual_row *rows, size_t from, size_t to)
{
    std::vector<uint32_t> sites;
    for (size_t i = from; i < to; ++i)
        sites.push_back(rows[i].site);
    return sites;
}

} // namespace

TEST(RestartFlow, RetryRunsThroughItsLoadingFramesIntoTheDrive)
{
    auto r = restart_rig_make();
    // The loading screen's gameplay palette comes from the frames it shows.
    r->palette = {};
    r->publication->published = 0;
    r->pause.menu.open = 1;
    r->presentation.paused = 1;
    const uint64_t publications = r->publication->publications;
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    const run_result run = run_flow(r.get(), &flow);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(flow.phase, TAXI_RESTART_DONE);
    EXPECT_EQ(flow.graphics_phase, 2);
    EXPECT_EQ(flow.entry_phase, 2);
    EXPECT_EQ(r->root.failed, 0);
    EXPECT_EQ(r->adaptor_presentation.failed, 0);
    EXPECT_EQ(r->frame_routine, 0x030052B0u) << "the loading screen's gameplay palette names the raster routine";
    EXPECT_EQ(r->setup.registration_count, r->g.table.count);

    // The handheld's order: the prefix, the 15 graphics steps, a frame wait
    // per loading frame while the fade runs, the set-up (the passenger step
    // again for each of its loading frames), the entry up to its palette
    // fade, frame waits while that fade runs, the clear, the present until
    // it is shown, the rest. Each frame wait and present is called once to
    // begin and once more when it has been shown.
    const auto first_setup = std::find(run.sites.begin(), run.sites.end(), 0x08014A58u);
    const size_t graphics_waits = size_t(std::count(run.sites.begin(), first_setup, 0x0800D764u));
    const size_t entry_waits = count(run.sites, 0x0800D764) - graphics_waits;
    const size_t passengers = count(run.sites, 0x080227AC);
    const size_t presents = count(run.sites, 0x08026318);
    EXPECT_GT(graphics_waits, 0u) << "the graphics phase waits for its fade";
    EXPECT_GT(entry_waits, 0u) << "the entry waits for its fade";
    EXPECT_EQ(graphics_waits % 2, 0u);
    EXPECT_EQ(entry_waits % 2, 0u);
    EXPECT_EQ(presents, 2u) << "the present waits for one VBlank";
    ASSERT_GE(passengers, 2u);
    std::vector<uint32_t> expected;
    for (const taxi_restart_prefix_row &row : taxi_normal_restart_prefix_rows)
        expected.push_back(row.site);
    const auto graphics = rows_of(taxi_restart_graphics_rows, 0, TAXI_RESTART_GRAPHICS_STEPS);
    expected.insert(expected.end(), graphics.begin(), graphics.end());
    expected.insert(expected.end(), graphics_waits, 0x0800D764);
    expected.insert(expected.end(), taxi_normal_restart_setup_sites, taxi_normal_restart_setup_sites + 4);
    expected.insert(expected.end(), passengers, 0x080227AC);
    expected.insert(expected.end(), taxi_normal_restart_setup_sites + 5, taxi_normal_restart_setup_sites + 8);
    const auto entry_head = rows_of(taxi_restart_entry_rows, 0, 2);
    expected.insert(expected.end(), entry_head.begin(), entry_head.end());
    expected.insert(expected.end(), entry_waits, 0x0800D764);
    expected.push_back(taxi_restart_entry_rows[2].site);
    expected.insert(expected.end(), presents, 0x08026318);
    const auto entry_tail = rows_of(taxi_restart_entry_rows, 3, TAXI_RESTART_ENTRY_STEPS);
    expected.insert(expected.end(), entry_tail.begin(), entry_tail.end());
    EXPECT_EQ(run.sites, expected);
    EXPECT_EQ(r->publication->publications, publications + (graphics_waits + entry_waits + presents) / 2)
        << "every loading frame and the entry's frame published once";
    EXPECT_EQ(r->visual.graphics_step, 15);
    EXPECT_EQ(r->visual.entry_step, 8);
    EXPECT_EQ(r->setup.steps, 8);

    // What the phases leave for the drive.
    EXPECT_EQ(flow.entry_size, 0x00A000F0u);
    EXPECT_EQ(flow.registry_count, r->g.table.count);
    EXPECT_EQ(r->sprite_tables[0], 0x08290B88u);
    EXPECT_EQ(r->sprite_tables[1], 0x08290BACu);
    EXPECT_EQ(flow.entry_words[0], 1u);
    EXPECT_EQ(flow.entry_words[1], 1u);
    EXPECT_EQ(r->setup_words[0], 1);
    EXPECT_EQ(r->setup_words[1], 1);
    EXPECT_EQ(flow.entry_marks[0], 0) << "the first mark is cleared at the end";
    EXPECT_EQ(flow.entry_marks[1], 4) << "taken from the host";
    EXPECT_EQ(r->marks[0], 0);
    EXPECT_EQ(r->marks[1], 4);
    EXPECT_EQ(r->clear_colour, uint8_t(r->drive->bootstrap.context.fill_colour));
    EXPECT_EQ(r->pause.menu.open, 0) << "the pause menu reset";
    EXPECT_EQ(r->presentation.paused, 0);
    EXPECT_EQ(r->presentation.display_mode, 4);
    EXPECT_EQ(r->presentation.blend_b, 0x1000) << "reset with the bound blend bytes";

    // Nothing more is answered.
    EXPECT_EQ(taxi_normal_restart_flow_step(&flow, taxi_normal_restart_presentation_owned, &r->adaptor_presentation),
              -1);
}

TEST(RestartFlow, TheSameRetryTwiceGivesTheSameState)
{
    auto a = restart_rig_make();
    auto b = restart_rig_make();
    for (restart_rig *r : {a.get(), b.get()}) {
        r->palette = {};
        r->publication->published = 0;
    }
    taxi_normal_restart_flow fa = restart_rig_flow(a.get()), fb = restart_rig_flow(b.get());
    const run_result ra = run_flow(a.get(), &fa);
    const run_result rb = run_flow(b.get(), &fb);
    ASSERT_EQ(ra.result, 1);
    ASSERT_EQ(rb.result, 1);
    EXPECT_EQ(ra.sites, rb.sites);
    EXPECT_TRUE(same_bytes(fa, fb));
    const taxi_drive_session &da = *a->drive, &db = *b->drive;
    EXPECT_TRUE(same_bytes(da.car, db.car));
    EXPECT_TRUE(same_bytes(da.drive_context, db.drive_context));
    EXPECT_TRUE(same_bytes(da.passenger_scene, db.passenger_scene));
    EXPECT_TRUE(same_bytes(da.traffic_actors, db.traffic_actors));
    EXPECT_TRUE(same_bytes(da.session_record, db.session_record));
    EXPECT_TRUE(same_bytes(a->g.table, b->g.table));
    EXPECT_TRUE(same_bytes(a->g.fonts, b->g.fonts));
    EXPECT_EQ(std::memcmp(a->publication->frame, b->publication->frame, sizeof a->publication->frame), 0);
    EXPECT_EQ(a->page_a, b->page_a);
    EXPECT_EQ(a->page_b, b->page_b);

    // A second Retry of the same drive on fresh bindings runs the same calls
    // and ends in the same place but for the game's random word.
    restart_rig_rebind(a.get());
    taxi_normal_restart_flow again = restart_rig_flow(a.get());
    const run_result second = run_flow(a.get(), &again);
    ASSERT_EQ(second.result, 1);
    EXPECT_EQ(second.sites.size(), ra.sites.size());
    EXPECT_EQ(again.phase, TAXI_RESTART_DONE);
}
