/*
 * Drives the presentation service and its host forms with recording callbacks, and checks which
 * sites are called, in what order, and what is left in the timing, blend and page fields. `record`
 * serves the forms whose callback gets no clock and `record_host` those whose callback gets it;
 * both write into a `recorder`, whose log is compared as text. `clocked` supplies a clock and a
 * presentation that already match, since the host forms refuse a pair that does not. The pending
 * tests go through begin, a wait signal and poll, in that order, and the pause tests lay the pause
 * records over the same path.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/clock/frame_event.h"
#include "host/present/presentation.h"

namespace {

using site_log = std::vector<std::pair<uint32_t, uint32_t>>;

// The expected rows pair one of these with the argument the callback must receive, so {VB, 1} is
// the VBlank wait called with 1.
constexpr uint32_t VB = TAXI_PRESENT_SITE_VBLANK_WAIT, WM = TAXI_PRESENT_SITE_WAIT_MODE,
                   IN = TAXI_PRESENT_SITE_INPUT, FD = TAXI_PRESENT_SITE_FADE, OB = TAXI_PRESENT_SITE_OBJ_PUBLISH,
                   CF = TAXI_PRESENT_SITE_COPY_FLUSH;

// Logs every site; fails at `fail_site`; the VBlank wait may move the host
// clock on by `wait_frames`, as a real wait does.
struct recorder {
    // Filled before the answer is decided, so a failing site is the last entry and not a missing
    // one.
    site_log log;
    // Zero means that nothing fails, which holds only while no site id is zero.
    uint32_t fail_site = 0;
    // Read by `record_host` alone; with plain `record` it has no effect.
    uint32_t wait_frames = 0;
    std::vector<uint32_t> counters_seen; // the presentation's current counter at each site
};

// Answers -1 at the chosen site and 0 elsewhere. The current counter is copied at call time
// because a service can take it anew between two sites.
int record(void *user, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    recorder *r = static_cast<recorder *>(user);
    r->log.push_back({site, argument});
    r->counters_seen.push_back(p->current_counter);
    return site == r->fail_site ? -1 : 0;
}

// Moves the clock first and then delegates, so the wait's own entry still shows the presentation's
// old counter while the service finds the later one when the wait returns.
int record_host(void *user, taxi_host_time *host, taxi_presentation *p, uint32_t site, uint32_t argument)
{
    recorder *r = static_cast<recorder *>(user);
    if (site == VB)
        host->frame_counter += r->wait_frames;
    return record(user, p, site, argument);
}

// Joins a log into one string, so a mismatch prints both sequences whole. An entry is the low 20
// bits of the site, a slash and the argument; two sites that differ only above those bits would
// read the same.
std::string sites_text(const site_log &log)
{
    std::string s;
    for (const auto &[site, arg] : log)
        s += std::to_string(site & 0xFFFFF) + "/" + std::to_string(arg) + " ";
    return s;
}

// A host clock and a presentation that agree.
struct clocked {
    taxi_host_time host{};
    taxi_presentation p{};
    // With these values a pending begin has to wait for a signal; a test that wants no wait clears
    // `enabled`.
    taxi_frame_wait_state wait{1, 0};
    // Leaves both sides at counter 100, so a test that sets the host to 103 gets a delta of 3.
    clocked()
    {
        taxi_host_time_reset(&host);
        host.frame_counter = 100;
        host.presented.last_counter = 100;
        // Must come before the reset, which takes last_counter from it; the other way round the
        // two sides would disagree.
        p.current_counter = 100;
        taxi_presentation_reset(&p, 4, 12);
    }
};

} // namespace

// Serves once per row on a fresh pair and compares the whole log, so an extra site, a missing one
// or a wrong order fails the row.
TEST(Presentation, SiteSequenceAndFailures)
{
    struct row {
        const char *name;
        uint8_t wait_mode;
        uint32_t fail_site;
        site_log expected;
        int result;
    };
    // The transfer's argument is the wait mode less one: mode 1 gives {WM, 0} and mode 2 gives
    // {WM, 1}. Modes 0 and 3 leave the transfer out altogether.
    const std::vector<row> rows = {
        {"no wait mode", 0, 0, {{VB, 1}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, 0},
        {"wait mode 1: normal transfer", 1, 0, {{VB, 1}, {WM, 0}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, 0},
        {"wait mode 2: greyed transfer", 2, 0, {{VB, 1}, {WM, 1}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, 0},
        {"wait mode 3 is no wait mode", 3, 0, {{VB, 1}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, 0},
        {"failing VBlank wait", 1, VB, {{VB, 1}}, -1},
        {"failing transfer", 1, WM, {{VB, 1}, {WM, 0}}, -1},
        {"failing fade stops before the publish", 0, FD, {{VB, 1}, {IN, 0}, {FD, 0}}, -1},
        {"failing publish stops before the flush", 0, OB, {{VB, 1}, {IN, 0}, {FD, 0}, {OB, 0}}, -1},
        {"failing flush", 0, CF, {{VB, 1}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, -1},
    };
    for (const row &r : rows) {
        clocked c;
        c.p.wait_mode = r.wait_mode;
        recorder rec;
        rec.fail_site = r.fail_site;
        // Kept because the tick is checked as an advance from its earlier value, not as a fixed
        // number.
        const taxi_presentation before = c.p;
        EXPECT_EQ(taxi_presentation_service(&c.p, record, &rec), r.result) << r.name;
        EXPECT_EQ(sites_text(rec.log), sites_text(r.expected)) << r.name;
        // A failed service counts no frame.
        EXPECT_EQ(c.p.tick, before.tick + (r.result == 0 ? 4u : 0u)) << r.name;
        // A served frame clears the wait mode, even the unused mode 3, so one request leads to one
        // transfer.
        if (r.result == 0) {
            EXPECT_EQ(c.p.wait_mode, 0) << r.name;
        }
    }
    // A zeroed presentation is enough here: a missing callback or a missing presentation has to be
    // refused with -1.
    taxi_presentation p{};
    EXPECT_EQ(taxi_presentation_service(&p, nullptr, nullptr), -1);
    EXPECT_EQ(taxi_presentation_service(nullptr, record, nullptr), -1);
}

// Moves the current counter on from a last counter of 100 and serves once per row. The clamped
// delta is what goes into the total: an advance of 61 stores last_counter 161 but adds only 60, so
// a total of 7 becomes 67.
TEST(Presentation, TimingOfOneService)
{
    // counter advance -> delta: below 2 is 1, above 60 is 60.
    const std::vector<std::pair<uint32_t, uint32_t>> deltas = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {60, 60}, {61, 60}};
    for (const auto &[advance, delta] : deltas) {
        clocked c;
        recorder rec;
        c.p.current_counter = 100 + advance;
        // Starts above zero so that adding can be told from overwriting: an advance of 0 has to
        // give 8.
        c.p.total = 7;
        const uint32_t tick = c.p.tick;
        ASSERT_EQ(taxi_presentation_service(&c.p, record, &rec), 0);
        EXPECT_EQ(c.p.delta, delta) << advance;
        // Takes the real counter and not the old one plus delta: at advance 0 it stays 100
        // although delta is 1.
        EXPECT_EQ(c.p.last_counter, 100 + advance) << advance;
        EXPECT_EQ(c.p.total, 7 + delta) << advance;
        EXPECT_EQ(c.p.tick, tick + 4) << advance;
        // The parity starts at 0 in a `clocked` pair, so one service gives 1.
        EXPECT_EQ(c.p.parity, 1) << advance;
    }
    // Paused: the total holds, the rest counts.
    clocked c;
    recorder rec;
    c.p.paused = 1;
    c.p.current_counter = 103;
    ASSERT_EQ(taxi_presentation_service(&c.p, record, &rec), 0);
    EXPECT_EQ(c.p.total, 0u);
    EXPECT_EQ(c.p.delta, 3u);
    // The counter has not moved since the first service, so this one runs with the lowest delta,
    // 1; only the parity is of interest.
    ASSERT_EQ(taxi_presentation_service(&c.p, record, &rec), 0);
    EXPECT_EQ(c.p.parity, 0) << "parity toggles back";
}

// Covers the reset, the loader of the blend pair and the page flip. The page part serves twice per
// mode, because two flips have to lead back to the starting page.
TEST(Presentation, ResetBlendAndPages)
{
    taxi_presentation p{};
    // The reset takes last_counter from here, so the next advance is measured from 55 and not from
    // zero.
    p.current_counter = 55;
    p.delta = 9;
    ASSERT_EQ(taxi_presentation_reset(&p, 0x0A, 0x06), 0);
    EXPECT_EQ(p.blend_a, 0x1F4F);
    // The two byte arguments are packed high and low: 0x0A and 0x06 give 0x0A06.
    EXPECT_EQ(p.blend_b, 0x0A06);
    EXPECT_EQ(p.delta, 1u);
    EXPECT_EQ(p.last_counter, 55u);
    EXPECT_EQ(taxi_presentation_reset(nullptr, 0, 0), -1);

    // The pair is read from bytes 128 to 131 as two little-endian words: 0x34, 0x12 gives 0x1234.
    // So 132 bytes are the least a source may have, and 131 are refused.
    std::vector<uint8_t> source(132, 0);
    source[128] = 0x34, source[129] = 0x12, source[130] = 0x78, source[131] = 0x56;
    uint16_t pair[2] = {};
    ASSERT_EQ(taxi_presentation_blend_load(pair, source.data(), source.size()), 0);
    EXPECT_EQ(pair[0], 0x1234);
    EXPECT_EQ(pair[1], 0x5678);
    EXPECT_EQ(taxi_presentation_blend_load(pair, source.data(), 131), -1);

    // Mode 4 flips the pages and shows page 1 on an even page counter, 0 on
    // an odd one; mode 3 flips without touching the control; mode 0 neither.
    struct row {
        uint8_t mode;
        uint16_t control_after_1, control_after_2;
        uint32_t page_a_after_1;
        uint8_t counter_after_2;
    };
    // The page is picked by the counter before it is raised. In mode 4 the first service sees 0,
    // which is even, and sets 0x10; the second sees 1, which is odd, and sets 0x00. The counter
    // then stands at 2.
    const std::vector<row> rows = {{4, 0x10, 0x00, 0xB, 2}, {3, 0x00, 0x00, 0xB, 2}, {0, 0x00, 0x00, 0xA, 0}};
    for (const row &r : rows) {
        clocked c;
        c.p.display_mode = r.mode;
        c.p.page_a = 0xA, c.p.page_b = 0xB;
        recorder rec;
        ASSERT_EQ(taxi_presentation_service(&c.p, record, &rec), 0);
        EXPECT_EQ(c.p.display_control, r.control_after_1) << int(r.mode);
        EXPECT_EQ(c.p.page_a, r.page_a_after_1) << int(r.mode);
        ASSERT_EQ(taxi_presentation_service(&c.p, record, &rec), 0);
        EXPECT_EQ(c.p.display_control, r.control_after_2) << int(r.mode);
        EXPECT_EQ(c.p.page_counter, r.counter_after_2) << int(r.mode);
        EXPECT_EQ(c.p.page_a, 0xAu) << int(r.mode);
    }
}

// The pair is spoiled once per row and used for all four calls, so each refusal also has to leave
// the disagreement as it found it and call no site.
TEST(Presentation, HostAgreementGuardsEveryHostForm)
{
    struct row {
        const char *name;
        // Changes the host's copy alone; the presentation keeps the agreed value.
        void (*spoil)(taxi_host_time *);
    };
    const std::vector<row> rows = {
        {"last counter", [](taxi_host_time *h) { h->presented.last_counter += 1; }},
        {"delta", [](taxi_host_time *h) { h->presented.delta += 1; }},
        {"total", [](taxi_host_time *h) { h->presented.total += 1; }},
        {"tick", [](taxi_host_time *h) { h->presented.tick += 4; }},
        {"parity", [](taxi_host_time *h) { h->presented.parity ^= 1; }},
    };
    for (const row &r : rows) {
        clocked c;
        // Shows that the pair agreed before the change, so the refusals below come from the
        // spoiled field.
        ASSERT_EQ(taxi_host_presentation_owner_validate(&c.host, &c.p), 0);
        r.spoil(&c.host);
        recorder rec;
        EXPECT_EQ(taxi_host_presentation_owner_validate(&c.host, &c.p), -1) << r.name;
        EXPECT_EQ(taxi_host_presentation_commit(&c.host, &c.p, record, &rec), -1) << r.name;
        EXPECT_EQ(taxi_host_presentation_commit_serviced(&c.host, &c.p, record_host, &rec), -1) << r.name;
        // A zeroed record is an idle one, and after the refused begin it has to be idle still.
        taxi_host_presentation_pending pending{};
        EXPECT_EQ(taxi_host_presentation_pending_begin(&pending, &c.host, &c.p, &c.wait, record_host, &rec), -1)
            << r.name;
        EXPECT_EQ(pending.state, TAXI_PRESENT_PENDING_IDLE) << r.name;
        EXPECT_TRUE(rec.log.empty()) << r.name;
    }
}

// One pair is carried through all three parts, so each measures from the counter the part before
// it left: 100, then 103, then 105. Moving a part changes the numbers the later ones expect.
TEST(Presentation, HostCommitsKeepTheClockInStep)
{
    // Blocking commit: the counter of the commit is the host's, and the host
    // takes the timing.
    clocked c;
    c.host.frame_counter = 103;
    recorder rec;
    ASSERT_EQ(taxi_host_presentation_commit(&c.host, &c.p, record, &rec), 0);
    EXPECT_EQ(c.host.presented.delta, 3);
    EXPECT_EQ(c.host.presented.last_counter, 103u);
    EXPECT_EQ(c.host.presented.tick, static_cast<int32_t>(c.p.tick));
    EXPECT_EQ(taxi_host_presentation_owner_validate(&c.host, &c.p), 0);

    // Serviced: the wait moves the host on by two frames; the counter after
    // the wait is the one the frame is counted at.
    recorder waits;
    waits.wait_frames = 2;
    ASSERT_EQ(taxi_host_presentation_commit_serviced(&c.host, &c.p, record_host, &waits), 0);
    // Five and not six, since no wait mode is set and the transfer is left out.
    ASSERT_EQ(waits.counters_seen.size(), 5u);
    EXPECT_EQ(waits.counters_seen[0], 103u);
    EXPECT_EQ(waits.counters_seen[1], 105u) << "taken again after the host call";
    // Measured from 103, the counter of the commit before, to 105.
    EXPECT_EQ(c.p.delta, 2u);
    EXPECT_EQ(c.host.presented.last_counter, 105u);

    // A failing site: the host keeps its timing.
    const taxi_frame_time kept = c.host.presented;
    recorder failing;
    // The publish comes after input and fade, so the service is already part way through when it
    // fails.
    failing.fail_site = OB;
    // Moved on so that a host which took the failed frame's timing would show 109 in place of 105.
    c.host.frame_counter = 109;
    EXPECT_EQ(taxi_host_presentation_commit(&c.host, &c.p, record, &failing), -1);
    EXPECT_EQ(c.host.presented.last_counter, kept.last_counter);
    EXPECT_EQ(c.host.presented.tick, kept.tick);
}

namespace {

// Cancels the pending record from inside a site, as a re-entrant host would.
struct cancelling {
    taxi_host_presentation_pending *pending;
    // Copied straight after the cancel, because the record is idle again once the poll returns.
    taxi_host_presentation_pending seen;
};

// Called at each site of the service, so `seen` ends up with the copy from the last one. It
// answers 0 to let the service run to its end.
int cancel_inside(void *user, taxi_host_time *, taxi_presentation *, uint32_t, uint32_t)
{
    cancelling *c = static_cast<cancelling *>(user);
    taxi_host_presentation_pending_cancel(c->pending);
    c->seen = *c->pending;
    return 0;
}

} // namespace

// Follows records from idle to waiting to service and back. Begin answers 0 when it has to wait
// and 1 when already due; poll answers 0 while waiting, 1 when it served and -1 when it failed or
// the record was idle.
TEST(Presentation, PendingWaitsForTheVBlank)
{
    clocked c;
    recorder rec;
    taxi_host_presentation_pending pending{};
    ASSERT_EQ(taxi_host_presentation_pending_begin(&pending, &c.host, &c.p, &c.wait, record_host, &rec), 0);
    EXPECT_EQ(pending.state, TAXI_PRESENT_PENDING_WAITING);
    EXPECT_EQ(taxi_host_presentation_pending_begin(&pending, &c.host, &c.p, &c.wait, record_host, &rec), -1)
        << "busy";
    EXPECT_EQ(taxi_host_presentation_pending_poll(&pending), 0);
    EXPECT_TRUE(rec.log.empty());
    // The frame event delivers the VBlank two frames on.
    c.host.frame_counter = 102;
    // Sent after the clock was moved, so the poll counts its frame at 102, two on from 100.
    ASSERT_EQ(taxi_frame_wait_signal(&c.wait), 0);
    ASSERT_EQ(taxi_host_presentation_pending_poll(&pending), 1);
    // The wait took place outside the service, so its site is left out and four remain.
    EXPECT_EQ(sites_text(rec.log), sites_text({{IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}})) << "no VBlank site";
    EXPECT_EQ(pending.state, TAXI_PRESENT_PENDING_IDLE);
    EXPECT_EQ(c.host.presented.delta, 2);
    EXPECT_EQ(taxi_host_presentation_owner_validate(&c.host, &c.p), 0);
    EXPECT_EQ(taxi_host_presentation_pending_poll(&pending), -1) << "idle";

    // A disabled wait is due at once, and the first poll serves.
    clocked d;
    // Cleared before begin; no signal is sent before the poll below.
    d.wait.enabled = 0;
    recorder due;
    taxi_host_presentation_pending p2{};
    ASSERT_EQ(taxi_host_presentation_pending_begin(&p2, &d.host, &d.p, &d.wait, record_host, &due), 1);
    ASSERT_EQ(taxi_host_presentation_pending_poll(&p2), 1);
    EXPECT_EQ(due.log.size(), 4u);

    // Cancel zeroes a waiting record, but not one in service.
    clocked e;
    taxi_host_presentation_pending p3{};
    ASSERT_EQ(taxi_host_presentation_pending_begin(&p3, &e.host, &e.p, &e.wait, record_host, &rec), 0);
    taxi_host_presentation_pending_cancel(&p3);
    EXPECT_EQ(p3.state, TAXI_PRESENT_PENDING_IDLE);
    EXPECT_EQ(p3.presentation, nullptr);
    // Points at the very record that the poll works on. `seen` starts zeroed, so a service state
    // in it shows that the callback ran.
    cancelling inside{&p3, {}};
    ASSERT_EQ(taxi_host_presentation_pending_begin(&p3, &e.host, &e.p, &e.wait, cancel_inside, &inside), 0);
    taxi_frame_wait_signal(&e.wait);
    ASSERT_EQ(taxi_host_presentation_pending_poll(&p3), 1);
    EXPECT_EQ(inside.seen.state, TAXI_PRESENT_PENDING_SERVICE);
    EXPECT_EQ(inside.seen.presentation, &e.p) << "the record in service was left untouched";

    // A failing site: -1, idle again, the host keeps its timing.
    clocked f;
    recorder failing;
    failing.fail_site = FD;
    taxi_host_presentation_pending p4{};
    ASSERT_EQ(taxi_host_presentation_pending_begin(&p4, &f.host, &f.p, &f.wait, record_host, &failing), 0);
    // Four frames pass, so a host that took the failed frame would read 104 and not 100.
    f.host.frame_counter = 104;
    taxi_frame_wait_signal(&f.wait);
    const taxi_frame_time kept = f.host.presented;
    EXPECT_EQ(taxi_host_presentation_pending_poll(&p4), -1);
    EXPECT_EQ(p4.state, TAXI_PRESENT_PENDING_IDLE);
    EXPECT_EQ(f.host.presented.last_counter, kept.last_counter);
}

namespace {

// Writes -1 as the palette result. The row without a request must still find it after the poll, so
// a 0 or 1 there comes from a served transfer.
int prepare_ok(taxi_pause_runtime *, uint32_t, uint32_t, taxi_pause_frame *frame)
{
    frame->palette_result = -1;
    return 0;
}

// Refuses without touching the frame it is given.
int prepare_fails(taxi_pause_runtime *, uint32_t, uint32_t, taxi_pause_frame *)
{
    return -1;
}

} // namespace

TEST(Presentation, PausePendingCarriesThePauseState)
{
    // The pause's palette request is the wait mode, its open menu the paused
    // byte: a greyed request is served after the VBlank with argument 1, the
    // total holds, and the served transfer is left in the pause records.
    struct row {
        const char *name;
        uint8_t request, open;
        site_log expected;
        // Stays at the 7 set below when no transfer is served; otherwise it is the argument the
        // transfer was called with, as is the result beside it.
        uint8_t palette_state;
        int32_t palette_result;
        // Three frames pass in each row, so 3 is a running total and 0 a held one.
        uint32_t total_after;
    };
    const std::vector<row> rows = {
        {"greyed, paused", 2, 1, {{WM, 1}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, 1, 1, 0},
        {"normal, resumed", 1, 0, {{WM, 0}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, 0, 0, 3},
        {"no request", 0, 0, {{IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}, 7, -1, 3},
    };
    for (const row &r : rows) {
        clocked c;
        taxi_pause_runtime runtime{};
        taxi_pause_frame frame{};
        runtime.menu.palette_request = r.request;
        runtime.menu.open = r.open;
        runtime.palette_state = 7;
        // The binding only points at these two locals, which is why the results can be read from
        // them after the poll.
        const taxi_pause_binding pause{&runtime, &frame, prepare_ok};
        recorder rec;
        taxi_pause_presentation_pending pending{};
        ASSERT_EQ(taxi_pause_presentation_pending_begin(&pending, &c.host, &c.p, &c.wait, &pause, 0, 240,
                                                        record_host, &rec),
                  0)
            << r.name;
        // Begin has already moved the request and the menu state into the presentation, before the
        // VBlank arrives.
        EXPECT_EQ(c.p.wait_mode, r.request) << r.name;
        EXPECT_EQ(c.p.paused, r.open) << r.name;
        EXPECT_EQ(taxi_pause_presentation_pending_begin(&pending, &c.host, &c.p, &c.wait, &pause, 0, 240,
                                                        record_host, &rec),
                  -1)
            << r.name << ": busy";
        EXPECT_EQ(pending.host.state, TAXI_PRESENT_PENDING_WAITING) << r.name;
        EXPECT_EQ(taxi_pause_presentation_pending_poll(&pending), 0) << r.name;
        c.host.frame_counter = 103;
        taxi_frame_wait_signal(&c.wait);
        ASSERT_EQ(taxi_pause_presentation_pending_poll(&pending), 1) << r.name;
        EXPECT_EQ(sites_text(rec.log), sites_text(r.expected)) << r.name;
        EXPECT_EQ(runtime.menu.palette_request, 0) << r.name << ": the request is consumed";
        EXPECT_EQ(runtime.palette_state, r.palette_state) << r.name;
        EXPECT_EQ(frame.palette_result, r.palette_result) << r.name;
        EXPECT_EQ(c.p.total, r.total_after) << r.name;
        EXPECT_EQ(c.host.presented.total, static_cast<int32_t>(r.total_after)) << r.name;
    }

    // Refusals leave the pause records and the presentation as they were.
    clocked c;
    taxi_pause_runtime runtime{};
    runtime.menu.palette_request = 2;
    taxi_pause_frame frame{};
    // A value that neither the prepare functions nor a transfer in this test writes.
    frame.palette_result = 5;
    recorder rec;
    taxi_pause_presentation_pending pending{};
    const taxi_pause_binding failing{&runtime, &frame, prepare_fails};
    EXPECT_EQ(taxi_pause_presentation_pending_begin(&pending, &c.host, &c.p, &c.wait, &failing, 0, 240,
                                                    record_host, &rec),
              -1);
    const taxi_pause_binding pause{&runtime, &frame, prepare_ok};
    EXPECT_EQ(taxi_pause_presentation_pending_begin(&pending, &c.host, &c.p, &c.wait, &pause, 0, 0, record_host,
                                                    &rec),
              -1)
        << "width 0";
    // `prepare_ok` writes -1 to the frame it gets, so a 5 here shows that the begin refused for
    // its width let nothing of that through.
    EXPECT_EQ(frame.palette_result, 5);
    EXPECT_EQ(c.p.wait_mode, 0);
    EXPECT_EQ(pending.host.state, TAXI_PRESENT_PENDING_IDLE);

    // The blocking pause commit: the same routing in one call.
    recorder blocking;
    blocking.wait_frames = 1;
    // The runtime still holds request 2, which the refusals left in place, hence the transfer with
    // argument 1. This form does its own VBlank wait, so that site is back in the log.
    ASSERT_EQ(taxi_pause_presentation_owned_commit(&c.host, &c.p, &pause, 0, 240, record_host, &blocking), 0);
    EXPECT_EQ(sites_text(blocking.log), sites_text({{VB, 1}, {WM, 1}, {IN, 0}, {FD, 0}, {OB, 0}, {CF, 0}}));
    EXPECT_EQ(runtime.menu.palette_request, 0);
    EXPECT_EQ(runtime.palette_state, 1);
    // The starting 100 plus the one frame the wait took.
    EXPECT_EQ(c.host.presented.last_counter, 101u);
}
