/*
 * Runs the source frame host against a rig of live records whose callbacks only count calls or
 * return preset values, so a test decides when time passes. Initialisation comes first in each
 * rig, because it binds the records and sets the previous counter from which later intervals are
 * measured. After that, source_advance turns a counter value and a rate into whole handheld
 * frames, and each delivered frame runs the frame event, the audio callback and the presentation
 * clock. Failures come back as message strings, with nullptr for success, and the tests compare
 * that text exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/menus/pause_menu.h"
#include "host/source/source_frame.h"
#include "host/source/source_viewer.h"
#include "tests/support/fixture.h"
#include "tests/support/owned_graphics.h"

namespace {

// The live records a source frame host binds, over the generated graphics.
struct source_rig {
    // The host links hold raw pointers into these members, so a rig must stay at one address for
    // as long as its host is used.
    owned_graphics g;
    taxi_host_time clock{};
    taxi_frame_wait_state wait{1, 0};
    taxi_frame_event_state event{};
    taxi_pause_runtime pause{};
    taxi_pause_frame pause_frame{};
    uint8_t save[512] = {};
    uint32_t cache = 0;
    taxi_tail_state tail{};
    taxi_palette_fade city_fade{31, 1, 0, 0, 0, 0};
    uint32_t revision = 7;
    // The fixed reading that rig_now returns. Initialisation stores it as the previous counter,
    // and the tests then pass later counter values to source_advance themselves.
    int64_t now = 1000;
    taxi_platform_clock_ops counter{};
    int restart_busy = 0;
    int audio_frames = 0;
    int input_reads = 0;
    int target_binds = 0;
    // Copied into the font state by rig_initialize after the graphics set-up, so a test can choose
    // the tick the presentation starts from.
    uint32_t font_word = 0; // the game's frame tick after the owned set-up
    // These start opposite to what initialisation must leave: host_ready goes from 0 to 1 and
    // pose_valid from 1 to 0, so an untouched flag would fail the check.
    uint8_t host_ready = 0, pose_valid = 1;
    std::vector<uint32_t> profile; // stage, opened (1) or closed (0)
    source_frame_host host{};
    // The flag is global and outlives the rig. Initialisation sets it to 1, so without this reset
    // the next test would start with it already set.
    ~source_rig() { source_frame_active = 0; } // the initialisation takes the run's input
};

// Builds the generated graphics, then writes the font word. The write comes second so that the
// set-up cannot replace the tick a test chose. The set-up's result is passed on, and a failing one
// ends the initialisation.
int rig_initialize(void *user)
{
    source_rig *r = static_cast<source_rig *>(user);
    const int result = owned_graphics_set_up(&r->g);
    r->g.fonts.word = r->font_word;
    return result;
}

// Reads the field at the time of the call, so a test can make the restart flow busy or idle
// between two binds without touching the links.
int rig_busy(void *user)
{
    return static_cast<source_rig *>(user)->restart_busy;
}

void rig_target(void *user)
{
    static_cast<source_rig *>(user)->target_binds += 1;
}

int64_t rig_now(void *user)
{
    return static_cast<source_rig *>(user)->now;
}

// Counts one audio frame and returns nullptr, the no-failure value, so the advance carries on.
const char *rig_audio(void *user)
{
    static_cast<source_rig *>(user)->audio_frames += 1;
    return nullptr;
}

// Counts the read and leaves the clock and the presentation as they are, so changes seen in them
// come from the host and not from input.
int rig_input(void *user, taxi_host_time *, taxi_presentation *, uint32_t, uint32_t)
{
    static_cast<source_rig *>(user)->input_reads += 1;
    return 0;
}

// Returns a heap-allocated rig with the links set but the host not yet initialised. Moving the
// unique_ptr leaves the rig where it is, so the addresses stored in the links stay valid.
std::unique_ptr<source_rig> rig()
{
    auto r = std::make_unique<source_rig>();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns one.
    EXPECT_EQ(taxi_graphics_package_load(&r->g.package, fixture_asset_path("taxis/graphics.qvg").c_str()), 0);
    // Filled after the package load, since the image pointer and the size are copied from the
    // package at this moment.
    r->g.owner = {&r->g.assets,   &r->g.table,    &r->g.ram,      &r->g.fonts,          &r->g.queue,
                  &r->g.transport, &r->g.base,    &r->g.matrices, r->g.package.image,   r->g.package.size,
                  TAXI_OWNER_VRAM};
    taxi_host_time_reset(&r->clock);
    // Most tests keep this callback value of 0. The callback test registers its own values on
    // fresh rigs.
    taxi_frame_event_register(&r->event, 0);
    source_frame_links &l = r->host.links;
    l.owner = &r->g.owner;
    l.host_time = &r->clock;
    l.frame_wait = &r->wait;
    l.frame_event = &r->event;
    l.pause = {&r->pause, &r->pause_frame, taxi_pause_runtime_prepare};
    l.save_block = r->save;
    l.cache = &r->cache;
    l.session = &r->tail;
    l.city_fade = &r->city_fade;
    l.reset_revision = &r->revision;
    l.driver = 2;
    l.host_ready = &r->host_ready;
    l.pose_valid = &r->pose_valid;
    l.user = r.get();
    l.owned_initialize = rig_initialize;
    l.restart_busy = rig_busy;
    l.target_bind = rig_target;
    r->counter.self = r.get();
    r->counter.counter = rig_now;
    l.clock = &r->counter;
    l.audio_frame = rig_audio;
    l.input = rig_input;
    l.input_user = r.get();
    // One user pointer is shared by the observers, so a test that replaces it must also replace or
    // clear the observers that expect a rig.
    r->host.observers.user = r.get();
    // Packs a sample into one number, stage times ten plus the open flag: stage 2 gives 21 when it
    // opens and 20 when it closes. The lambda captures nothing and finds the rig through its user
    // argument.
    r->host.observers.profile_observer = [](void *u, const source_frame_host *, uint32_t stage, int open) {
        static_cast<source_rig *>(u)->profile.push_back(stage * 10 + static_cast<uint32_t>(open));
    };
    return r;
}

// Runs source_initialize with standard output captured and returns its failure string. The capture
// is ended before the return on success and failure alike, since gtest allows only one stdout
// capture at a time. The printed text is handed out only when a line is asked for.
const char *initialize(source_rig *r, std::string *line = nullptr)
{
    testing::internal::CaptureStdout();
    const char *failure = source_initialize(&r->host);
    const std::string out = testing::internal::GetCapturedStdout();
    if (line)
        *line = out;
    return failure;
}

// 10 MHz: 167,428 counts are 16,742,800 ns, just over one handheld frame
// (16,742,706.3 ns); 167,427 counts just under.
constexpr int64_t FREQUENCY = 10000000;

} // namespace

TEST(SourceFrameHost, InitializeResetsAndBinds)
{
    auto r = rig();
    // The values set here either have to survive initialisation, such as the counter 500 and the
    // total 77, or have to be replaced, such as the cache word 3 and the open menu.
    r->clock.frame_counter = 500;
    r->clock.presented.parity = 1;
    r->clock.presented.total = 77;
    r->font_word = 40;
    r->cache = 3;
    r->pause.menu.open = 1;
    r->g.table.count = 9; // left from an earlier screen
    std::string line;
    ASSERT_EQ(initialize(r.get(), &line), nullptr);
    const source_viewer_state &v = r->host.viewer;
    // The registry number is taken from the table as initialisation left it, so the expected line
    // follows the generated graphics instead of a fixed count.
    EXPECT_EQ(line, "SOURCE FRAME INIT: reset1 driver2 registry" + std::to_string(r->g.table.count) +
                        " counter500; deferred copy0, native wait/input/palette/OAM/copies, PC bitmap backend.\n");
    EXPECT_EQ(r->g.table.source_flags, 4);
    EXPECT_EQ(v.bound, 1u);
    EXPECT_EQ(v.reset_revision, 7u);
    EXPECT_EQ(source_frame_active, 1);
    EXPECT_EQ(r->cache, 0xFFFFFFFFu);
    EXPECT_EQ(r->pause.menu.open, 0);
    EXPECT_EQ(v.fade.speed, 32);
    EXPECT_EQ(v.fade.fade.level, 31) << "the frame fade starts as the gameplay fade";
    EXPECT_EQ(v.previous, 1000);
    EXPECT_EQ(r->target_binds, 1);
    EXPECT_EQ(r->host_ready, 1);
    EXPECT_EQ(r->pose_valid, 0);
    // The presentation starts in agreement with the host clock, counting
    // from the game's frame tick.
    EXPECT_EQ(r->clock.presented.last_counter, 500u);
    EXPECT_EQ(r->clock.presented.delta, 1);
    EXPECT_EQ(r->clock.presented.tick, 40);
    // The service record takes over the parity and total that the clock already held. The two must
    // agree, or the owner validation below would refuse them.
    EXPECT_EQ(v.service.parity, 1);
    EXPECT_EQ(v.service.total, 77u);
    EXPECT_EQ(taxi_host_presentation_owner_validate(&r->clock, &v.service), 0);
    // Stage 2 was opened and then closed, and no other stage was sampled during initialisation.
    EXPECT_EQ(r->profile, (std::vector<uint32_t>{21, 20}));

    // Initialising again counts a reset and cancels a frame in flight.
    ASSERT_EQ(taxi_ordinary_frame_prepare(&r->host.viewer.owner, &r->host.viewer.owner.fields), 0);
    ASSERT_EQ(initialize(r.get(), &line), nullptr);
    EXPECT_EQ(r->host.counters.resets, 2u);
    EXPECT_EQ(r->host.viewer.owner.state, TAXI_ORDINARY_IDLE);

    // A binding that does not validate ends the run.
    auto bad = rig();
    // Only the owned set-up is made to fail, so the message shows that its negative result reaches
    // the caller.
    bad->host.links.owned_initialize = [](void *) { return -1; };
    EXPECT_STREQ(initialize(bad.get()), "Source frame binding failed.");
}

TEST(SourceFrameHost, BindIsRefusedWhileBusy)
{
    auto r = rig();
    ASSERT_EQ(initialize(r.get()), nullptr);
    taxi_ordinary_frame &f = r->host.viewer.owner;
    ASSERT_EQ(taxi_ordinary_frame_prepare(&f, &f.fields), 0);
    ASSERT_EQ(taxi_ordinary_frame_begin(&f), 0);
    // A full copy of the waiting frame. Comparing its bytes after the refused bind shows that the
    // refusal came before anything in the frame was changed.
    const taxi_ordinary_frame before = f;
    EXPECT_EQ(source_bind(&r->host), -1) << "the frame is waiting";
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
    taxi_ordinary_frame_cancel(&f);
    // With the frame idle again, the next refusal can come only from the restart flag. Clearing
    // that flag as well must let the bind through.
    f.state = TAXI_ORDINARY_IDLE;
    r->restart_busy = 1;
    EXPECT_EQ(source_bind(&r->host), -1) << "the restart flow is busy";
    r->restart_busy = 0;
    EXPECT_EQ(source_bind(&r->host), 0);
}

TEST(SourceFrameHost, AdvanceDeliversWholeFrames)
{
    // Each row is one boundary after the one before: the interval is the
    // counter's advance from the previous boundary.
    struct row {
        const char *name;
        int64_t advance;
        uint32_t frames_after;
        uint64_t elapsed_after;
    };
    const std::vector<row> rows = {
        {"no advance: nothing, no error", 0, 0, 0},
        {"just under one frame", 167427, 0, 16742700},
        {"the phase carries over", 1, 1, 16742800},
        {"one frame from the last boundary, not from zero", 167428, 2, 33485600},
        {"three frames at once", 3 * 167428, 5, 83714000},
    };
    auto r = rig();
    ASSERT_EQ(initialize(r.get()), nullptr);
    // Counter values are absolute, so the loop starts from the stored reading and adds each row's
    // advance to it.
    int64_t counter = r->host.viewer.previous;
    for (const row &w : rows) {
        counter += w.advance;
        ASSERT_EQ(source_advance(&r->host, counter, FREQUENCY, SOURCE_SITE_ITERATION), nullptr) << w.name;
        EXPECT_EQ(r->clock.frame_counter, w.frames_after) << w.name;
        EXPECT_EQ(r->host.viewer.frames_total, w.frames_after) << w.name;
        EXPECT_EQ(r->host.viewer.elapsed_ns_total, w.elapsed_after) << w.name;
        EXPECT_EQ(r->host.counters.events, w.frames_after) << w.name;
        EXPECT_EQ(r->event.counter, w.frames_after) << w.name;
    }
    // Audio runs once per delivered frame and not once per boundary: the five boundaries deliver
    // 0, 0, 1, 1 and 3 frames, which makes 5.
    EXPECT_EQ(r->audio_frames, 5);
    EXPECT_EQ(r->host.counters.audio_ticks, 5u);
    EXPECT_EQ(r->host.counters.callbacks, 5u);
    EXPECT_EQ(r->host.counters.wait_signals, 5u);
    EXPECT_EQ(r->host.counters.acknowledged, 5u);
    EXPECT_STREQ(source_advance(&r->host, counter - 1, FREQUENCY, SOURCE_SITE_ITERATION),
                 "Source frame clock moved backwards.");
    EXPECT_EQ(r->clock.frame_counter, 5u);
    // Every boundary is one profile sample of the event delivery, the failed one too.
    EXPECT_EQ(r->profile.size(), 2 + 2 * (rows.size() + 1));
    // The value 80 is stage 8 closing, so the boundary that failed still closed the sample it had
    // opened.
    EXPECT_EQ(r->profile.back(), 80u);
}

TEST(SourceFrameHost, AdvanceRefusesAnIntervalItCannotMeasure)
{
    // A counter rate that is not positive, or an interval too long for a
    // 64-bit count of nanoseconds, ends the run instead of delivering a
    // made-up time (a no-op boundary at rate -1 would otherwise pass).
    struct row {
        const char *name;
        int64_t advance, frequency;
        const char *failure;
        uint32_t frames;
    };
    const std::vector<row> rows = {
        {"rate 0", 167428, 0, "Source frame elapsed delivery failed.", 0},
        {"rate -1, no advance", 0, -1, "Source frame elapsed delivery failed.", 0},
        {"2^62 counts at 1 Hz", int64_t{1} << 62, 1, "Source frame elapsed delivery failed.", 0},
        {"rate 1: a whole second", 1, 1, nullptr, 59},
        {"rate 10 MHz: one frame", 167428, FREQUENCY, nullptr, 1},
    };
    // A fresh rig per row, so that neither a carried phase nor an earlier failure affects the next
    // row.
    for (const row &w : rows) {
        auto r = rig();
        ASSERT_EQ(initialize(r.get()), nullptr) << w.name;
        // With 2^62 the counter sum still fits in 64 bits, so it is the conversion to nanoseconds,
        // a factor of 10^9 at 1 Hz, that overflows. One count at 1 Hz is 1,000,000,000 ns, which
        // holds 59 whole frames of 16,742,706.3 ns and a remainder.
        const char *failure = source_advance(&r->host, r->host.viewer.previous + w.advance, w.frequency, 2);
        if (w.failure)
            EXPECT_STREQ(failure, w.failure) << w.name;
        else
            EXPECT_EQ(failure, nullptr) << w.name;
        EXPECT_EQ(r->clock.frame_counter, w.frames) << w.name;
        EXPECT_EQ(r->host.counters.events, w.frames) << w.name;
    }
}

TEST(SourceFrameHost, FrameEventsPlayTheSystemFlagsByte)
{
    auto r = rig();
    ASSERT_EQ(initialize(r.get()), nullptr);
    // Save byte 0 goes into the event at the audio site; the event sets bits
    // 3-4 to 01 while its guard is 0; the byte is stored back.
    r->save[0] = 0x91;
    const int64_t start = r->host.viewer.previous;
    ASSERT_EQ(source_advance(&r->host, start + 167428, FREQUENCY, SOURCE_SITE_MAIN_LOOP), nullptr);
    // Worked through: 0x91 & 0xE7 clears bits 3 and 4 and gives 0x81, and setting bit 3 gives
    // 0x89. The other bits keep their values.
    EXPECT_EQ(r->save[0], (0x91 & 0xE7) | 0x08);
    EXPECT_EQ(r->event.system_flags, r->save[0]);
    EXPECT_EQ(r->wait.flags, TAXI_FRAME_WAIT_VBLANK_SEEN);
    // With the guard set, the 0x10 stored next must come back unchanged. Unguarded, the same event
    // would have turned it into 0x08.
    r->event.guard = 1;
    r->save[0] = 0x10;
    ASSERT_EQ(source_advance(&r->host, start + 2 * 167428, FREQUENCY, SOURCE_SITE_MAIN_LOOP), nullptr);
    EXPECT_EQ(r->save[0], 0x10) << "guarded: the flags pass through";

    // A registered callback that does something is not ours to run.
    struct row {
        uint32_t site;
        const char *failure;
    };
    const std::vector<row> rows = {{TAXI_FRAME_EVENT_CALLBACK_NOOP, nullptr},
                                   {TAXI_FRAME_EVENT_CALLBACK_DEFAULT, nullptr},
                                   {0x080161E1, "Recovered native frame event failed."}};
    for (const row &w : rows) {
        auto x = rig();
        ASSERT_EQ(initialize(x.get()), nullptr);
        taxi_frame_event_register(&x->event, w.site);
        // Two frames are due in this single advance. An accepted callback counts both, while a
        // refused one stops at the first frame and leaves the event count at 0.
        const char *failure = source_advance(&x->host, x->host.viewer.previous + 2 * 167428, FREQUENCY, 2);
        if (w.failure) {
            EXPECT_STREQ(failure, w.failure) << std::hex << w.site;
            EXPECT_EQ(x->host.counters.events, 0u) << "the second frame is not delivered";
        } else {
            EXPECT_EQ(failure, nullptr) << std::hex << w.site;
            EXPECT_EQ(x->host.counters.events, 2u);
        }
    }

    // An event for another counter than the clock's is refused.
    taxi_frame_event_state other{};
    EXPECT_EQ(native_source_frame_call(&r->host, &other, TAXI_FRAME_EVENT_SITE_AUDIO, 0), -1);
    // Here the event is the right one but the site is unknown, so the site is checked as well as
    // the event.
    EXPECT_EQ(native_source_frame_call(&r->host, &r->event, 0x08001234, 0), -1);
    // Cleared so that the message read below can come only from the audio tick, whose counter is
    // one ahead of the clock's.
    r->host.failure = nullptr;
    native_elapsed_audio_tick(&r->host, r->clock.frame_counter + 1);
    EXPECT_STREQ(r->host.failure, "Native elapsed tick owner mismatch.");
}

namespace {

// A clock tape in replay: every boundary's elapsed time is the taped one.
const char *taped(void *user, uint32_t site, taxi_host_time *clock, uint64_t *elapsed,
                  taxi_host_time_frame_fn per_frame, void *per_frame_user, int32_t *frames)
{
    // Fills the timing slot: it notes the site, reports a fixed elapsed time and advances the
    // clock by it. The taped 33,485,414 ns lies just above two frames (33,485,412.6 ns), so one
    // boundary yields two.
    std::vector<uint32_t> *sites = static_cast<std::vector<uint32_t> *>(user);
    sites->push_back(site);
    *elapsed = 2 * 16742707ull;
    // The per-frame function is passed through, so frame events are still delivered for taped
    // time. A nonzero result becomes the failure string.
    return taxi_host_time_advance_serviced(clock, *elapsed, per_frame, per_frame_user, frames) == 0
               ? nullptr
               : "Clock tape boundary mismatch.";
}

} // namespace

TEST(SourceFrameHost, TimingBoundarySlotReplacesTheMeasuredTime)
{
    auto r = rig();
    ASSERT_EQ(initialize(r.get()), nullptr);
    std::vector<uint32_t> sites;
    // The user pointer now leads to the site list. The profile observer is cleared next because it
    // would cast this pointer to a rig.
    r->host.observers.user = &sites;
    r->host.observers.profile_observer = nullptr;
    r->host.observers.timing_boundary = taped;
    // The counter has not moved, so measured time would be 0 and deliver nothing. The two frames
    // below can come only from the tape.
    ASSERT_EQ(source_advance(&r->host, r->host.viewer.previous, FREQUENCY, SOURCE_SITE_FRAME_BEGIN), nullptr);
    EXPECT_EQ(sites, (std::vector<uint32_t>{SOURCE_SITE_FRAME_BEGIN}));
    EXPECT_EQ(r->clock.frame_counter, 2u);
    EXPECT_EQ(r->host.viewer.elapsed_ns_total, 2 * 16742707ull);
    EXPECT_EQ(r->host.counters.events, 2u);
}

TEST(SourceFrameHost, AFrameIsDrawnOnceItsVBlankCame)
{
    // The handheld's frame order: prepare and begin, then boundaries deliver
    // frame events until the presentation completes.
    auto r = rig();
    ASSERT_EQ(initialize(r.get()), nullptr);
    taxi_ordinary_frame &f = r->host.viewer.owner;
    taxi_ordinary_frame_input in{};
    in.count = 4;
    in.load_now = 1;
    in.half0[0] = 88, in.half0[1] = 80, in.half1[0] = 151, in.half1[1] = 80;
    in.scale = 256;
    in.direction_b = 256;
    ASSERT_EQ(taxi_ordinary_frame_prepare(&f, &in), 0);
    ASSERT_EQ(taxi_ordinary_frame_begin(&f), 0);
    // 100,000 counts are 10 ms, short of one frame. The second step makes 20 ms, which crosses one
    // frame boundary and completes the presentation.
    int64_t counter = r->host.viewer.previous + 100000;
    ASSERT_EQ(source_advance(&r->host, counter, FREQUENCY, SOURCE_SITE_ITERATION), nullptr);
    EXPECT_EQ(taxi_ordinary_frame_poll(&f), 0) << "no whole frame yet";
    counter += 100000;
    ASSERT_EQ(source_advance(&r->host, counter, FREQUENCY, SOURCE_SITE_ITERATION), nullptr);
    ASSERT_EQ(taxi_ordinary_frame_poll(&f), 1);
    const taxi_ordinary_frame_publication *p = taxi_ordinary_frame_published(&f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->frame_counter, 1u);
    EXPECT_EQ(p->delta, 1u);
    EXPECT_EQ(r->input_reads, 1);
    int shown = 0;
    // Bits 8 and 9 of attr0 equal to binary 10 mark an object as hidden on the handheld, so
    // entries with any other combination are counted as shown.
    for (const taxi_oam_entry &e : p->oam.entries)
        shown += (e.attr0 & 0x0300) != 0x0200;
    EXPECT_EQ(shown, 2) << "the taxi's two halves are published";
}
