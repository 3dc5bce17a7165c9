/*
 * Runs the handheld's Retry sequence against a rig built afresh for each case and checks what it
 * leaves behind. A restart goes through a prefix and then a set-up phase; each routine is named by
 * a site address, and the root accepts a call when it fits the flow's phase and index. One
 * passenger step may answer 1 for waiting and must be called again, and a refusal answers -1 and
 * latches a failure in the root. The helpers bring a flow to a chosen step and copy the game
 * records, so that tests can compare state before and after. The last two tests go below the root
 * and call the prefix's own handler with its music, random and resource routines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/restart/restart_script.h"
#include "sim/math/random.h"
#include "sim/world/world_query.h"
#include "tests/host/restart/restart_rig.h"
#include "tests/support/fixture.h"

namespace {

// Compares the object representation, padding included. Records taken from two rigs can match only
// if they hold no address that belongs to one rig.
template <typename T> bool same_bytes(const T &a, const T &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The order is the expected call order of the prefix: music stop, music reset, random draw, song,
// registry reset, display mode, then the two memory bases.
const std::vector<uint32_t> kPrefixSites = {0x08027730, 0x08026EF8, 0x0801E72C, 0x08027110,
                                            0x0800F5E8, 0x08025C18, 0x08007378, 0x080073C0};
// The index is the set-up step number, so run_steps and the refusal tests can look up the site due
// next. Entry 4, 0x080227AC, is the passenger step, the one that may wait.
const std::vector<uint32_t> kSetupSites = {0x08014A58, 0x08006580, 0x0800B6EC, 0x0800DF8C,
                                           0x080227AC, 0x08011490, 0x0802954C, 0x08021C10};

// Runs the prefix through the root and puts the flow at set-up step 0.
void into_setup(restart_rig *r, taxi_normal_restart_flow *flow)
{
    restart_rig_caller caller{r, flow};
    flow->phase = TAXI_RESTART_PREFIX;
    // A fatal assertion leaves this helper and not the test that called it. On failure the flow
    // therefore stays in the prefix phase, and the set-up calls that follow fail as well.
    ASSERT_EQ(taxi_normal_restart_prefix(flow, restart_rig_call, &caller), 0);
    // The graphics phase (skipped here) registers the palettes that the
    // loading screen's gameplay palette names.
    r->g.table.count = static_cast<uint16_t>(r->palette.record.count);
    // The phase, state and index are written by hand because the graphics phase, which comes
    // between prefix and set-up, does not run here.
    flow->phase = TAXI_RESTART_SETUP;
    flow->setup_state = TAXI_RESTART_SETUP_RUNNING;
    flow->setup_index = 0;
}

// Sends one call through the root with the given argument words, all zero by default. The answer
// is 0 for done, 1 for waiting and negative for refused.
int call_step(restart_rig *r, taxi_normal_restart_flow *flow, uint32_t site, const taxi_restart_arguments &words = {})
{
    // The marker value shows that an accepted call really writes its output: were it left alone,
    // the check for 0 below would fail.
    uint32_t out = 0xDEAD;
    const int result = taxi_normal_restart_native(&r->root, flow, site, &words, &out);
    if (result >= 0) {
        EXPECT_EQ(out, 0u);
    }
    return result;
}

// Set-up steps 0..count-1 answered in order, the passenger step called until done.
void run_steps(restart_rig *r, taxi_normal_restart_flow *flow, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        // These calls bypass the runner that steps through a whole restart, so the flow's index
        // has to be set to the step before its site is called.
        flow->setup_index = uint8_t(k);
        int result;
        int calls = 0;
        // The cap keeps a placement that never finishes from hanging the test. After the 1000th
        // answer of 1 the loop ends with result still 1, and the assertion below reports the step.
        while ((result = call_step(r, flow, kSetupSites[k])) == 1 && ++calls < 1000) {
        }
        ASSERT_EQ(result, 0) << "step " << k;
    }
    // Leaves the index at the next step due. With a count of 0 no call is made and the flow stays
    // at step 0.
    flow->setup_index = uint8_t(count);
}

// The records a restart changes, copied whole.
struct game_state {
    taxi_vehicle car;
    taxi_drive_context context;
    taxi_vehicle_packed packed;
    taxi_passenger_scene scene;
    taxi_traffic_actor traffic[TAXI_TRAFFIC_ACTORS];
    taxi_session session;
    taxi_actor_effects effects;
    taxi_material_blink materials;
    // This record comes from the rig itself; the others are copied from its drive session.
    taxi_game_audio_controller audio;
};

// Takes a snapshot that later calls cannot change. make_unique value-initialises the record before
// the copies are made, so it does not start from leftover heap bytes.
std::unique_ptr<game_state> state_of(const restart_rig *r)
{
    const taxi_drive_session *d = r->drive.get();
    auto s = std::make_unique<game_state>();
    s->car = d->car;
    s->context = d->drive_context;
    s->packed = d->vehicle_packed;
    s->scene = d->passenger_scene;
    std::memcpy(s->traffic, d->traffic_actors, sizeof s->traffic);
    s->session = d->session_record;
    s->effects = d->actor_effects;
    s->materials = d->materials;
    s->audio = r->audio;
    return s;
}

} // namespace

// Dirties the state a restart should reset, works out the expected vehicle separately, runs a
// whole restart and then checks the call order, the flags and the result of the steps.
TEST(RestartNative, RetryRunsToCompletionInTheHandheldOrder)
{
    auto r = restart_rig_make();
    taxi_drive_session *d = r->drive.get();
    // A qualified run, some traffic and effects left over from driving.
    d->passenger_scene.session.money.top_class = 1;
    // The qualified flag is held in two places, the money record above and this session byte. Both
    // are set so that the clearing of both can be seen later.
    d->session_record.bytes[TAXI_RESTART_SESSION_QUALIFIED] = 1;
    d->traffic_actors[2].timer = 0;
    d->actor_effects.pool.cursor = 5;
    // The leftovers differ from the values expected at the end: this factor must go from 64 to
    // 256, and the effects cursor from 5 to 0.
    r->audio.fade_factor = 64;

    // The vehicle start as the set-up step makes it: after the prefix's one draw.
    taxi_vehicle car = d->car;
    // The expected start is worked out on copies, so the rig's own records still hold the driving
    // state when the restart runs.
    taxi_drive_context context = d->drive_context;
    taxi_vehicle_packed packed = d->vehicle_packed;
    taxi_vehicle_placement placement = d->vehicle_placement;
    uint32_t random = d->passenger_scene.random;
    // The drawn number is dropped; the call is here to advance the copied random word. Without it
    // the vehicle start would use a different random state from the one the restart has after its
    // prefix.
    taxi_random_range(&random, 0, 0xFFFF);
    ASSERT_EQ(taxi_vehicle_start_gameplay(&car, &context, &packed, &random, &d->runtime.spawns[0],
                                          d->runtime.vehicles[0].bytes, TAXI_VEHICLE_CONFIG_SIZE, 0, 0,
                                          taxi_world_asset_ground, &d->world, &placement),
              1);

    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    EXPECT_EQ(flow.qualified, 1);
    // The result is the number of calls that answered waiting. The expected site list and the
    // frame count below are both built from it.
    const int suspended = restart_rig_run(r.get(), &flow);
    ASSERT_GT(suspended, 0) << "the placement shows loading frames";

    // Every routine once in the handheld's order; the passenger step again
    // for each wait on a loading frame.
    std::vector<uint32_t> expected = kPrefixSites;
    // Steps 0 to 4 come once, then one more passenger call for each wait, then steps 5 to 7. With
    // 6 waits the list has 8 + 5 + 6 + 3 = 22 entries, and 3 loading frames were begun.
    expected.insert(expected.end(), kSetupSites.begin(), kSetupSites.begin() + 5);
    expected.insert(expected.end(), size_t(suspended), 0x080227AC);
    expected.insert(expected.end(), kSetupSites.begin() + 5, kSetupSites.end());
    EXPECT_EQ(r->sites, expected);
    // The resource calls: the registrations reset, display mode 4 with the
    // OBJ layer and both graphics memory bases of mode 4.
    EXPECT_EQ(r->display.mode, 4);
    EXPECT_EQ(r->display.display_control, 0x1444);
    EXPECT_EQ(r->bases[0], 0x06014000u);
    EXPECT_EQ(r->bases[1], 0x06014000u);
    EXPECT_EQ(r->frames_begun * 2, suspended) << "each loading frame polled twice";
    EXPECT_EQ(r->root.failed, 0);
    EXPECT_EQ(r->setup.steps, 8);
    EXPECT_EQ(r->setup.state, TAXI_RESTART_SETUP_DONE);
    EXPECT_EQ(flow.setup_state, TAXI_RESTART_SETUP_DONE);
    // Index 8 is one past the last entry of kSetupSites, so no step is due any more.
    EXPECT_EQ(flow.setup_index, 8);

    // The prefix's flags and mirrors.
    EXPECT_EQ(flow.qualified, 0);
    EXPECT_EQ(flow.entry_word[0], 0x34);
    // The high byte of the entry word is cleared while the low byte, 0x34, is kept. The host's two
    // mirror bytes must show the same pair.
    EXPECT_EQ(flow.entry_word[1], 0);
    EXPECT_EQ(r->entry_bytes[0], 0x34);
    EXPECT_EQ(r->entry_bytes[1], 0);
    EXPECT_EQ(d->passenger_scene.session.money.top_class, 0);
    EXPECT_EQ(d->session_record.bytes[TAXI_RESTART_SESSION_QUALIFIED], 0);
    EXPECT_EQ(r->setup_words[0], 1) << "the set-up result pair reaches the host's words";
    EXPECT_EQ(r->setup_words[1], 1);
    EXPECT_EQ(r->frame_routine, uint32_t{TAXI_RESTART_RASTER_FULL});

    // Each step's work.
    EXPECT_TRUE(same_bytes(d->car, car)) << "the vehicle at the gameplay start";
    EXPECT_TRUE(same_bytes(d->drive_context, context));
    // The timers step by 180: 180, 360, 540, 720 and 900. Car 2, whose timer was set to 0 before
    // the run, must be back at 540.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d->traffic_actors[i].timer, 180 * (i + 1)) << "traffic level 0: five cars waiting";
    EXPECT_EQ(d->actor_effects.pool.cursor, 0u);
    for (int32_t member : d->actor_effects.pool.members[0])
        EXPECT_EQ(member, -1);
    EXPECT_EQ(d->materials.selected, -1);
    EXPECT_EQ(d->passenger_scene.session.trip.destination, -1);
    EXPECT_EQ(r->audio.fade_factor, 256);
    EXPECT_EQ(r->audio_timer, 0);
    EXPECT_EQ(r->engines[0], 0u);
    EXPECT_EQ(r->engines[1], 0u);
    const taxi_passenger_scene &scene = d->passenger_scene;
    EXPECT_EQ(scene.count, d->passenger_asset.customer_count);
    EXPECT_EQ(scene.source_order, 1);
    uint32_t placed = 0;
    // Counts the customers afresh from the scene, taking types up to 9 whose flag bit 2 is clear,
    // and compares that with the count the placement kept.
    for (uint32_t i = 0; i < scene.count; ++i)
        placed += scene.customers[i].type <= 9 && !(scene.customers[i].flags & 2);
    // Without this check a placement that put nobody in the scene would pass the next comparison
    // as 0 equal to 0.
    EXPECT_GT(placed, 0u);
    EXPECT_EQ(scene.routed, placed);

    // Nothing more is answered once the set-up is done.
    EXPECT_EQ(call_step(r.get(), &flow, 0x08021C10), -1);
}

// Runs two separate rigs to show that the result depends on nothing outside them, then restarts
// the first one again from the state its own first run left.
TEST(RestartNative, TheSameRetryGivesTheSameStateAndRetriesAgain)
{
    auto a = restart_rig_make();
    auto b = restart_rig_make();
    taxi_normal_restart_flow fa = restart_rig_flow(a.get()), fb = restart_rig_flow(b.get());
    const int suspended = restart_rig_run(a.get(), &fa);
    ASSERT_GT(suspended, 0);
    // An equal number of waits comes first, since a different count would already mean a different
    // call list.
    ASSERT_EQ(restart_rig_run(b.get(), &fb), suspended);
    auto sa = state_of(a.get()), sb = state_of(b.get());
    EXPECT_TRUE(same_bytes(*sa, *sb));
    EXPECT_TRUE(same_bytes(fa, fb));
    EXPECT_EQ(a->sites, b->sites);

    // A second Retry on fresh bindings runs the same calls again.
    a->setup.steps = 0;
    a->setup.state = TAXI_RESTART_SETUP_IDLE;
    a->setup.flow = nullptr;
    a->setup.passengers_begun = 0;
    a->root.flow = nullptr;
    a->placement.state = TAXI_SETUP_IDLE;
    a->pending.state = TAXI_PENDING_IDLE;
    // The list is copied before it is cleared, because the second run appends to the same vector.
    const std::vector<uint32_t> first = a->sites;
    a->sites.clear();
    taxi_normal_restart_flow again = restart_rig_flow(a.get());
    ASSERT_EQ(restart_rig_run(a.get(), &again), suspended);
    EXPECT_EQ(a->sites, first);
    // Both rigs were equal after one run, so the snapshot of b stands for a's state before its
    // second run. The drive session was not reset, so the random word must have moved past that
    // value.
    EXPECT_NE(a->drive->passenger_scene.random, sb->scene.random) << "the game's random word moved on";
}

// Varies one condition at a time before the first call and checks whether the root opens the
// restart. The unchanged case shows that the rig is accepted as built.
TEST(RestartNative, OnlyThePrefixOpensTheRestart)
{
    const struct {
        const char *name;
        // A change may alter the rig, the flow or the site to be called, which lets one table
        // cover wrong state and wrong order.
        std::function<void(restart_rig *, taxi_normal_restart_flow *, uint32_t *site)> change;
        int result;
    } cases[] = {
        {"the music stop", [](restart_rig *, taxi_normal_restart_flow *, uint32_t *) {}, 0},
        {"rule byte 0x7F", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             // The rule byte is tried on both sides of a refused range: 0x7F and 0xA0 pass, while
             // its ends 0x80 and 0x9F are refused. 0xFF passes too.
             r->drive->session_record.bytes[TAXI_SESSION_SAVE_COPY] = 0x7F; }, 0},
        {"rule byte 0x80", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->drive->session_record.bytes[TAXI_SESSION_SAVE_COPY] = 0x80; }, -1},
        {"rule byte 0x9F", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->drive->session_record.bytes[TAXI_SESSION_SAVE_COPY] = 0x9F; }, -1},
        {"rule byte 0xA0", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->drive->session_record.bytes[TAXI_SESSION_SAVE_COPY] = 0xA0; }, 0},
        {"rule byte 0xFF", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->drive->session_record.bytes[TAXI_SESSION_SAVE_COPY] = 0xFF; }, 0},
        {"the random draw first", [](restart_rig *, taxi_normal_restart_flow *, uint32_t *site) {
             *site = 0x0801E72C; }, -1},
        {"flow word 2", [](restart_rig *, taxi_normal_restart_flow *f, uint32_t *) { f->flow_word = 2; }, -1},
        {"a set-up phase", [](restart_rig *, taxi_normal_restart_flow *f, uint32_t *) {
             f->phase = TAXI_RESTART_SETUP; }, -1},
        {"loading screen busy", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->loading.state = TAXI_LOADING_WAITING; }, -1},
        {"loading content off", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->context.content_off = 1; }, -1},
        {"a set-up step done", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) { r->setup.steps = 1; }, -1},
        {"another random word", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             // The pointer stays valid and non-null, so the refusal shows that the binding must
             // point at the game's own random word and not merely at some word.
             r->prefix.owned.random = &r->pending.index; }, -1},
        {"resources for another binding", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->prefix.owned.resources_user = r; }, -1},
        {"another qualified copy", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->prefix.qualified = &r->rule; }, -1},
        {"no host set-up words", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->visual.setup_words = nullptr; }, -1},
        {"the registry of another owner", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->registry.registration = &r->drive->scene_materials; }, -1},
        {"another display record", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->visual.display = nullptr; }, -1},
        {"another session for the visual side", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->visual.session = nullptr; }, -1},
        {"a graphics step done", [](restart_rig *r, taxi_normal_restart_flow *, uint32_t *) {
             r->visual.graphics_step = 1; }, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig is needed for each case because a refusal latches in the root and would make
        // the cases after it fail too.
        auto r = restart_rig_make();
        taxi_normal_restart_flow flow = restart_rig_flow(r.get());
        // The phase is set before the change is applied, so that the case with a set-up phase can
        // overwrite it.
        flow.phase = TAXI_RESTART_PREFIX;
        uint32_t site = 0x08027730;
        c.change(r.get(), &flow, &site);
        // Set to playing so that the effect of the music stop shows: an accepted call leaves 0, a
        // refused one must leave 1.
        r->tracker.playing = 1;
        EXPECT_EQ(call_step(r.get(), &flow, site), c.result);
        EXPECT_EQ(r->root.failed, c.result < 0 ? 1 : 0) << "a refusal latches";
        EXPECT_EQ(r->tracker.playing, c.result < 0 ? 1 : 0) << "the music stops only when answered";
        // The root takes the flow's address with the accepted first call. After a refusal it must
        // hold no flow.
        EXPECT_EQ(r->root.flow, c.result < 0 ? nullptr : &flow);
    }
}

// Brings the set-up to a given step, makes one wrong call, and checks that the call changes no
// game record and that the restart cannot go on afterwards.
TEST(RestartNative, SetupCallsOutOfTurnAreRefusedAndFailTheRestart)
{
    const taxi_restart_arguments none{};
    const struct {
        const char *name;
        uint32_t step; // steps done before the call
        uint32_t site;
        // The set-up steps take no arguments. The cases with word 0 or word 6 set use the right
        // site for their step, so a nonzero word is the one thing wrong with them.
        taxi_restart_arguments words;
        bool other_flow;
    } cases[] = {
        {"step 0 with the traffic site", 0, 0x08006580, none, false},
        {"step 2 with the blink site", 2, 0x0800DF8C, none, false},
        {"step 6 with the effects site", 6, 0x08021C10, none, false},
        {"step 3 again after it", 4, 0x0800DF8C, none, false},
        {"a prefix site in the set-up", 1, 0x08027730, none, false},
        {"word 0 set", 3, 0x0800DF8C, {{1, 0, 0, 0, 0, 0, 0}}, false},
        {"word 6 set", 5, 0x08011490, {{0, 0, 0, 0, 0, 0, 0x80000000u}}, false},
        {"another flow record", 2, 0x0800B6EC, none, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = restart_rig_make();
        taxi_normal_restart_flow flow = restart_rig_flow(r.get());
        into_setup(r.get(), &flow);
        run_steps(r.get(), &flow, c.step);
        // Taken after the earlier steps have run, so the comparison covers the refused call alone.
        const auto before = state_of(r.get());
        // A byte-for-byte copy of the flow. In the case that passes it, nothing but the address
        // differs, so the root must be comparing identity and not content.
        taxi_normal_restart_flow other = flow;
        uint32_t out = 0;
        EXPECT_EQ(taxi_normal_restart_native(&r->root, c.other_flow ? &other : &flow, c.site, &c.words, &out), -1);
        EXPECT_EQ(r->root.failed, 1);
        EXPECT_EQ(r->setup.steps, c.step);
        EXPECT_TRUE(same_bytes(*before, *state_of(r.get()))) << "a refused call changes nothing";
        // This call is the one that was due, with the right flow and zero words. It is refused
        // because the failure has latched. The bound keeps the lookup inside the eight sites.
        if (c.step < 8) {
            EXPECT_EQ(call_step(r.get(), &flow, kSetupSites[c.step]), -1) << "the restart has failed";
        }
    }
}

// Holds the passenger step in its waiting state, then checks that the next step cannot overtake it
// and under which conditions a cancel takes effect.
TEST(RestartNative, PassengerStepWaitsUntilPlacedAndCancels)
{
    auto r = restart_rig_make();
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    into_setup(r.get(), &flow);
    run_steps(r.get(), &flow, 4);
    // The flow's index stays at 4 through these calls. The plain placement must need more than
    // three waits, or one of them would answer 0.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(call_step(r.get(), &flow, 0x080227AC), 1);
        EXPECT_EQ(r->setup.steps, 4) << "the index does not advance while the placement waits";
        EXPECT_EQ(r->setup.state, TAXI_RESTART_SETUP_SUSPENDED);
        EXPECT_EQ(r->placement.state, TAXI_SETUP_PENDING);
    }
    EXPECT_EQ(call_step(r.get(), &flow, 0x08011490), -1) << "the sound step must wait for the placement";
    // The refused sound call latched a failure. It is cleared by hand so that the cancel checks
    // below start from a live, suspended restart.
    r->root.failed = 0;

    taxi_normal_restart_native_cancel(&r->root, 0x08011490);
    EXPECT_EQ(r->setup.state, TAXI_RESTART_SETUP_SUSPENDED) << "only the passenger site cancels";
    r->root.busy = 1;
    taxi_normal_restart_native_cancel(&r->root, 0x080227AC);
    EXPECT_EQ(r->setup.state, TAXI_RESTART_SETUP_SUSPENDED) << "not inside a call";
    r->root.busy = 0;
    // The count is read just before the cancel that should work, so the check below measures that
    // call alone.
    const int cancelled = r->frames_cancelled;
    taxi_normal_restart_native_cancel(&r->root, 0x080227AC);
    EXPECT_EQ(r->setup.state, TAXI_RESTART_SETUP_FAILED);
    EXPECT_EQ(r->placement.state, TAXI_SETUP_FAILED);
    // The count grows by one when frame_started is 0 after the cancel, and stays the same when it
    // is set.
    EXPECT_EQ(r->frames_cancelled, cancelled + (r->placement.frame_started ? 0 : 1));
    EXPECT_EQ(call_step(r.get(), &flow, 0x080227AC), -1);
}

// Uses one rig to find out which customers get routed, then changes two of them in a second rig
// and checks the effect on the count.
TEST(RestartNative, PlacedCountTakesLooksUpToNineAndNoOtherPedestrians)
{
    // The customers a plain placement of city1 routes, all of looks 0..8.
    std::vector<uint32_t> routed;
    {
        auto probe = restart_rig_make();
        taxi_normal_restart_flow flow = restart_rig_flow(probe.get());
        into_setup(probe.get(), &flow);
        run_steps(probe.get(), &flow, 5);
        const taxi_passenger_scene &scene = probe->drive->passenger_scene;
        // The limit here is 8, not 9. The assertion below then proves that the plain placement
        // routes no customer of look 9, so that look is tested only by the change made later.
        for (uint32_t i = 0; i < scene.count; ++i)
            if (scene.customers[i].type <= 8 && !(scene.customers[i].flags & 2))
                routed.push_back(i);
        ASSERT_EQ(scene.routed, routed.size());
    }
    // Two customers are about to be changed, so three are needed for at least one unchanged one to
    // remain.
    ASSERT_GE(routed.size(), 3u);

    // The same placement with one of them of look 9 and one another
    // pedestrian (category 10): the first still counts, the second not.
    auto r = restart_rig_make();
    taxi_passenger_asset &asset = r->drive->passenger_asset;
    // The categories must be changed before the placement runs, since it is the placement that
    // carries them into the scene's customer types.
    asset.customers[routed[0]].category = 9;
    asset.customers[routed[1]].category = 10;
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    into_setup(r.get(), &flow);
    run_steps(r.get(), &flow, 5);
    const taxi_passenger_scene &scene = r->drive->passenger_scene;
    EXPECT_EQ(scene.customers[routed[0]].type, 9);
    EXPECT_EQ(scene.customers[routed[1]].type, 10);
    // One of the two changed customers drops out. If the probe routed 12, the count here must be
    // 11.
    EXPECT_EQ(scene.routed, routed.size() - 1);
}

// Makes the first set-up call after changing one binding or loading-screen value. Registration
// counts of 128 and 129 mark the upper limit, and 0 is refused. Palette flags of 3 pass while 2 is
// refused, so bit 0 is required.
TEST(RestartNative, FirstSetupCallChecksTheLoadingScreenAndBindings)
{
    const struct {
        const char *name;
        std::function<void(restart_rig *)> change;
        int result;
        // The frame routine expected afterwards. It is 0 after a refusal, and also in the last
        // case, where clearing loading_inputs skips the check and the unpublished screen does no
        // harm.
        uint32_t routine;
    } cases[] = {
        {"as published", [](restart_rig *) {}, 0, TAXI_RESTART_RASTER_FULL},
        {"sixteen colours", [](restart_rig *r) { r->palette.record.end_address = TAXI_RESTART_RASTER_SHORT; }, 0,
         TAXI_RESTART_RASTER_SHORT},
        {"no routine", [](restart_rig *r) { r->palette.record.end_address = 0x030050B0; }, -1, 0},
        {"not published", [](restart_rig *r) { r->publication->published = 0; }, -1, 0},
        {"a later publication", [](restart_rig *r) { r->publication->publications = 4; }, -1, 0},
        {"the frame the fade ended in", [](restart_rig *r) { r->palette.record.flags = 3; }, 0,
         TAXI_RESTART_RASTER_FULL},
        {"not registered", [](restart_rig *r) { r->palette.record.flags = 0; }, -1, 0},
        {"fade only", [](restart_rig *r) { r->palette.record.flags = 2; }, -1, 0},
        {"no registration", [](restart_rig *r) { r->palette.record.count = 0; r->g.table.count = 0; }, -1, 0},
        {"128 registrations", [](restart_rig *r) { r->palette.record.count = 128; r->g.table.count = 128; }, 0,
         TAXI_RESTART_RASTER_FULL},
        {"129 registrations", [](restart_rig *r) { r->palette.record.count = 129; r->g.table.count = 129; }, -1, 0},
        {"another count", [](restart_rig *r) { r->palette.record.count = 2; }, -1, 0},
        {"level words differ", [](restart_rig *r) { r->fade.display[1] = 0x0080; }, -1, 0},
        {"fade running", [](restart_rig *r) { r->fade.fade.active = 1; }, -1, 0},
        {"loading screen prepared", [](restart_rig *r) { r->loading.state = TAXI_LOADING_PREPARED; }, -1, 0},
        {"placement running", [](restart_rig *r) { r->placement.state = TAXI_SETUP_RUNNING; }, -1, 0},
        {"traffic buffer for four cars", [](restart_rig *r) { r->setup.traffic_capacity = 4; }, -1, 0},
        {"traffic buffer for five cars", [](restart_rig *r) { r->setup.traffic_capacity = 5; }, 0,
         TAXI_RESTART_RASTER_FULL},
        {"placement over other customers", [](restart_rig *r) { r->pending.customers = nullptr; }, -1, 0},
        {"adaptor of another session", [](restart_rig *r) { r->adaptor.session = nullptr; }, -1, 0},
        {"no check asked", [](restart_rig *r) { r->setup.loading_inputs = 0; r->publication->published = 0; }, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = restart_rig_make();
        taxi_normal_restart_flow flow = restart_rig_flow(r.get());
        into_setup(r.get(), &flow);
        // The change has to come after into_setup, which writes the table's count itself and would
        // undo the cases that set it. Those cases set both counts together, so that the limit is
        // tested and not a mismatch.
        c.change(r.get());
        EXPECT_EQ(call_step(r.get(), &flow, 0x08014A58), c.result);
        EXPECT_EQ(r->frame_routine, c.routine);
        // The count is taken over when the check passes. After a refusal, or with no check asked,
        // it stays 0.
        EXPECT_EQ(r->setup.registration_count, c.routine ? r->g.table.count : 0)
            << "the placement's count comes from the check";
    }
}

// Calls the prefix's handler directly, without the root, so each site can be tried alone and out
// of order. The handler accepts a site only with the argument words of its row.
TEST(RestartPrefixOwned, RowsAndWordsAnswered)
{
    const struct {
        const char *name;
        uint32_t site;
        // Words left out of the braces are zero, so {{4, 1}} means 4, 1 and five zeros.
        taxi_restart_arguments words;
        int result;
    } cases[] = {
        {"music stop", 0x08027730, {}, 0},
        {"music stop with a word", 0x08027730, {{1}}, -1},
        {"music reset", 0x08026EF8, {{0x08421FC0}}, 0},
        {"music reset, another module", 0x08026EF8, {{0x08421FC4}}, -1},
        {"random draw", 0x0801E72C, {{0, 0xFFFF}}, 0},
        {"random draw to 0xFFFE", 0x0801E72C, {{0, 0xFFFE}}, -1},
        {"song 115", 0x08027110, {{115}}, 0},
        {"song 34", 0x08027110, {{34}}, 0},
        {"song 116", 0x08027110, {{116}}, -1},
        {"song 63 with word 1", 0x08027110, {{63, 1}}, -1},
        {"registry reset", 0x0800F5E8, {}, 0},
        {"display mode 4", 0x08025C18, {{4, 1}}, 0},
        {"display mode 3", 0x08025C18, {{3, 1}}, -1},
        {"display mode 4 without the flag", 0x08025C18, {{4, 0}}, -1},
        {"first memory base", 0x08007378, {}, 0},
        {"second memory base with word 2", 0x080073C0, {{0, 0, 1}}, -1},
        {"word 6 set", 0x08027730, {{0, 0, 0, 0, 0, 0, 1}}, -1},
        {"a set-up site", 0x08014A58, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = restart_rig_make();
        // Makes the rig note resource calls in resource_sites, which the checks below count.
        restart_rig_record_resources(r.get());
        taxi_normal_restart_flow flow = restart_rig_flow(r.get());
        flow.phase = TAXI_RESTART_PREFIX;
        // The registry reset refuses a flow whose qualified flag or entry high byte is still set.
        // Both are cleared here so that the words alone decide each case.
        flow.qualified = 0;
        flow.entry_word[1] = 0;
        uint32_t out = 0xDEAD;
        EXPECT_EQ(taxi_normal_restart_prefix_owned(&r->prefix, &flow, c.site, &c.words, &out), c.result);
        // The random draw is left out because its output is the number drawn, which may be
        // nonzero.
        if (c.result == 0 && c.site != 0x0801E72C) {
            EXPECT_EQ(out, 0u);
        }
        // Four of the eight prefix sites reach the resource callback. The music and random calls
        // are answered without it, and a refused call must not reach it.
        const bool resource = c.result == 0 && (c.site == 0x0800F5E8 || c.site == 0x08025C18 ||
                                                c.site == 0x08007378 || c.site == 0x080073C0);
        EXPECT_EQ(r->resource_sites.size(), resource ? 1u : 0u);
    }

    // The registry reset needs the bytes the prefix clears (the qualified
    // flag and the entry word's high byte) clear; the low byte carries the
    // drive context's value through into its mirror.
    const struct {
        // The low byte may have any of the tested values: 0x34 and 0 both pass. A set qualified
        // flag or a nonzero high byte is refused, even with a low byte of 0.
        uint8_t qualified, low, high;
        int result;
    } bytes[] = {{0, 0x34, 0, 0}, {0, 0, 0, 0}, {1, 0x34, 0, -1}, {0, 0x34, 0x12, -1}, {0, 0, 1, -1}};
    for (const auto &c : bytes) {
        SCOPED_TRACE(testing::Message() << int(c.qualified) << " " << int(c.low) << " " << int(c.high));
        auto r = restart_rig_make();
        restart_rig_record_resources(r.get());
        taxi_normal_restart_flow flow = restart_rig_flow(r.get());
        flow.phase = TAXI_RESTART_PREFIX;
        flow.qualified = c.qualified;
        flow.entry_word[0] = c.low;
        flow.entry_word[1] = c.high;
        *r->prefix.qualified = 1;
        const taxi_restart_arguments none{};
        uint32_t out = 0;
        EXPECT_EQ(taxi_normal_restart_prefix_owned(&r->prefix, &flow, 0x0800F5E8, &none, &out), c.result);
        EXPECT_EQ(r->resource_sites.size(), c.result == 0 ? 1u : 0u);
        // The host's copy was set to 1 beforehand. An accepted reset writes the flow's cleared
        // flag into it, while a refused one leaves it at 1.
        EXPECT_EQ(*r->prefix.qualified, c.result == 0 ? 0 : 1);
        // 0xAA and 0xBB are the rig's starting values, so finding them again shows that a refused
        // call wrote neither mirror byte.
        EXPECT_EQ(r->entry_bytes[0], c.result == 0 ? c.low : 0xAA);
        EXPECT_EQ(r->entry_bytes[1], c.result == 0 ? 0 : 0xBB);
    }

    // Outside the prefix, and the registry reset before the flow's bytes are cleared.
    auto r = restart_rig_make();
    restart_rig_record_resources(r.get());
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    const taxi_restart_arguments none{};
    uint32_t out = 0;
    flow.phase = TAXI_RESTART_SETUP;
    EXPECT_EQ(taxi_normal_restart_prefix_owned(&r->prefix, &flow, 0x08027730, &none, &out), -1);
    flow.phase = TAXI_RESTART_PREFIX;
    // Clearing the qualified flag alone is not enough, since the entry word's high byte is still
    // set in a new flow.
    flow.qualified = 0;
    EXPECT_EQ(taxi_normal_restart_prefix_owned(&r->prefix, &flow, 0x0800F5E8, &none, &out), -1) << "entry high byte";
    EXPECT_TRUE(r->resource_sites.empty());
    EXPECT_EQ(r->entry_bytes[0], 0xAA) << "mirrors untouched";
    flow.entry_word[1] = 0;
    // The same call passes once the high byte is clear. At this level a refusal does not latch,
    // unlike a refusal by the root.
    EXPECT_EQ(taxi_normal_restart_prefix_owned(&r->prefix, &flow, 0x0800F5E8, &none, &out), 0);
    EXPECT_EQ(r->entry_bytes[0], 0x34);
    EXPECT_EQ(r->entry_bytes[1], 0);
}

// Checks the music calls with the host's music setting off and then on, and afterwards runs the
// whole prefix over the same bindings.
TEST(RestartPrefixOwned, MusicRestartsOnlyWithMusicOn)
{
    auto r = restart_rig_make();
    restart_rig_record_resources(r.get());
    ASSERT_EQ(taxi_music_asset_read_module(&r->module, fixture_asset_path("music/original-module.bin").c_str()), 0);
    r->prefix.owned.music_bytes = r->module;
    r->prefix.owned.music_size = 181241;
    taxi_restart_owned_call &owned = r->prefix.owned;
    uint32_t out = 0;

    // Music off: the song is not started, and the call still succeeds.
    r->tracker.enabled = 1;
    // The tracker was enabled just before, so this shows that the reset turns it off even when
    // music is off.
    ASSERT_EQ(taxi_normal_restart_owned_call(&owned, 0x08026EF8, 0x08421FC0, 0, &out), 0);
    EXPECT_EQ(r->tracker.enabled, 0);
    EXPECT_EQ(r->music.module, nullptr) << "not indexed with music off";
    // Copied after the reset, so the comparison shows that the song call itself leaves the tracker
    // untouched.
    const taxi_music_tracker before = r->tracker;
    ASSERT_EQ(taxi_normal_restart_owned_call(&owned, 0x08027110, 115, 0, &out), 0);
    EXPECT_TRUE(same_bytes(r->tracker, before));
    EXPECT_EQ(owned.music_started, 0);

    // Music on: the module is indexed again and the song starts at its order.
    r->music_enabled = 1;
    // The reset has to be repeated after music is turned on. It is what indexes the module, and
    // the earlier one skipped that.
    ASSERT_EQ(taxi_normal_restart_owned_call(&owned, 0x08026EF8, 0x08421FC0, 0, &out), 0);
    EXPECT_EQ(r->music.module, r->module);
    ASSERT_EQ(taxi_normal_restart_owned_call(&owned, 0x08027110, 115, 0, &out), 0);
    EXPECT_EQ(r->tracker.order, 115);
    EXPECT_EQ(r->tracker.enabled, 1);
    EXPECT_EQ(owned.music_started, 1);
    ASSERT_EQ(taxi_normal_restart_owned_call(&owned, 0x08027730, 0, 0, &out), 0);
    EXPECT_EQ(r->tracker.playing, 0);

    // The whole prefix over the owned call: one draw picks the song.
    uint32_t random = r->drive->passenger_scene.random;
    const uint32_t draw = uint32_t(taxi_random_range(&random, 0, 0xFFFF));
    taxi_normal_restart_flow flow = restart_rig_flow(r.get());
    ASSERT_EQ(taxi_normal_restart_owned(&flow, &owned), 0);
    EXPECT_EQ(r->drive->passenger_scene.random, random);
    // The low two bits of the draw choose one of four song orders: a draw of 0x1236 gives 0x1236 &
    // 3 = 2, the third entry.
    EXPECT_EQ(r->tracker.order, taxi_normal_restart_prefix_orders[draw & 3]);
    // The earlier calls in this test were music calls, so the four entries come from the prefix
    // just run: registry reset, display mode and the two memory bases.
    EXPECT_EQ(r->resource_sites.size(), 4u);
    r->resource_answer = -1;
    EXPECT_EQ(taxi_normal_restart_owned(&flow, &owned), -1) << "a failing resource call fails the prefix";
}
