/*
 * Checks the per-frame event: it advances a counter, stores a scan-line value and calls numbered
 * sites through one service function, in the order audio, callback, wait signal. The tests pass a
 * recording service that notes each call and can fail at a chosen site, which shows both the order
 * and how far an event got. The last test joins the event to the blocking frame wait, whose
 * service delivers events until enough signals have come.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "host/clock/frame_event.h"
#include "host/clock/frame_wait.h"

namespace {

// The site and the argument it was called with, in that order.
typedef std::pair<uint32_t, uint32_t> site_call;

// The user record behind serve_site: it collects what the event did and tells the service how to
// answer.
struct host_sites {
    std::vector<site_call> calls;
    uint32_t fail_site;              // site answered with failure, 0 for none
    taxi_frame_wait_state *wait;     // signalled at the wait-signal site when set
    std::vector<uint8_t> flags_seen; // system flags as each site saw them
};

// Records the call before deciding the answer, so a failing site still appears in the list. The 1
// it returns on failure is nonzero but not -1; the event itself turns it into -1.
int serve_site(void *user, taxi_frame_event_state *event, uint32_t site, uint32_t argument)
{
    host_sites *h = static_cast<host_sites *>(user);
    h->calls.push_back({site, argument});
    h->flags_seen.push_back(event->system_flags);
    if (site == h->fail_site)
        return 1;
    if (site == TAXI_FRAME_EVENT_SITE_WAIT_SIGNAL && h->wait)
        return taxi_frame_wait_signal(h->wait);
    return 0;
}

} // namespace

TEST(FrameEvent, EventCallsItsSitesInOrder)
{
    taxi_frame_event_state event = {};
    ASSERT_EQ(taxi_frame_event_register(&event, 0), 0);
    // Registering 0 selects this default site, one of the two no-op callbacks tested further down.
    EXPECT_EQ(event.callback_site, 0x080161DDu);
    // With every bit set, clearing bits 3-4 and setting bit 3 gives 0xFF, 0xE7, 0xEF, and shows
    // that the other bits survive.
    event.system_flags = 0xFF;
    host_sites h{{}, 0, nullptr, {}};
    ASSERT_EQ(taxi_frame_event(&event, 0x12345, serve_site, &h), 0);
    EXPECT_EQ(h.calls, (std::vector<site_call>{{0x08026888u, 0}, {0x0803244Cu, 0x080161DDu}, {0x080161F4u, 0}}));
    // Bits 3-4 become 01 after the audio frame and before the callback.
    EXPECT_EQ(h.flags_seen, (std::vector<uint8_t>{0xFF, 0xEF, 0xEF}));
    EXPECT_EQ(event.counter, 1u);
    // Only the low 16 bits of 0x12345 are kept.
    EXPECT_EQ(event.value, 0x2345u);
    EXPECT_EQ(event.system_flags, 0xEF);
    EXPECT_EQ(event.delivered, 1);
}

TEST(FrameEvent, GuardAndMissingCallbackSkipTheirSteps)
{
    taxi_frame_event_state event = {};
    event.guard = 1;
    // Bits 3-4 hold 10 here; without the guard they would become 01 and the byte 0x08.
    event.system_flags = 0x10;
    host_sites h{{}, 0, nullptr, {}};
    ASSERT_EQ(taxi_frame_event(&event, 7, serve_site, &h), 0);
    EXPECT_EQ(h.calls, (std::vector<site_call>{{0x08026888u, 0}, {0x080161F4u, 0}}))
        << "an unregistered event has no callback step";
    EXPECT_EQ(event.system_flags, 0x10) << "the guard keeps the flags";

    ASSERT_EQ(taxi_frame_event_register(&event, 0x08012345u), 0);
    EXPECT_EQ(event.callback_site, 0x08012345u);
    EXPECT_EQ(taxi_frame_event_register(nullptr, 1), -1);
}

TEST(FrameEvent, FailingSiteStopsTheEventWithTheCounterAdvanced)
{
    // The flags show where the event stopped: 0x18 is still whole if the audio site fails, and is
    // already 0x08 when a later one does.
    const struct {
        uint32_t fail_site;
        size_t calls;
        uint8_t flags_after;
    } cases[] = {
        {TAXI_FRAME_EVENT_SITE_AUDIO, 1, 0x18},
        {TAXI_FRAME_EVENT_SITE_CALLBACK, 2, 0x08},
        {TAXI_FRAME_EVENT_SITE_WAIT_SIGNAL, 3, 0x08},
    };
    for (const auto &c : cases) {
        taxi_frame_event_state event = {};
        event.counter = 41;
        event.system_flags = 0x18;
        taxi_frame_event_register(&event, 0);
        host_sites h{{}, c.fail_site, nullptr, {}};
        EXPECT_EQ(taxi_frame_event(&event, 0, serve_site, &h), -1) << std::hex << c.fail_site;
        EXPECT_EQ(h.calls.size(), c.calls) << std::hex << c.fail_site;
        // The counter moves before the first site runs, so even a failure at the audio site leaves
        // 42.
        EXPECT_EQ(event.counter, 42u) << std::hex << c.fail_site;
        EXPECT_EQ(event.system_flags, c.flags_after) << std::hex << c.fail_site;
        EXPECT_EQ(event.delivered, 0) << std::hex << c.fail_site;
    }
    taxi_frame_event_state event = {};
    EXPECT_EQ(taxi_frame_event(nullptr, 0, serve_site, nullptr), -1);
    EXPECT_EQ(taxi_frame_event(&event, 0, nullptr, nullptr), -1);
    // A missing service is refused before the counter moves, unlike a failing site.
    EXPECT_EQ(event.counter, 0u);
}

TEST(FrameEvent, AfterCounterDeliversOnlyTheNextEvent)
{
    taxi_frame_event_state event = {};
    event.counter = 9;
    event.value = 0x77;
    taxi_frame_event_register(&event, 0);
    const taxi_frame_event_state before = event;
    host_sites h{{}, 0, nullptr, {}};
    // The counter is 9, so only 10 is the next event: the current count, a skipped one and 0 are
    // all refused without touching the event.
    for (uint32_t expected : {9u, 11u, 0u}) {
        EXPECT_EQ(taxi_frame_event_after_counter(&event, expected, serve_site, &h), -1) << expected;
        EXPECT_EQ(std::memcmp(&event, &before, sizeof event), 0) << expected;
    }
    EXPECT_TRUE(h.calls.empty());
    ASSERT_EQ(taxi_frame_event_after_counter(&event, 10, serve_site, &h), 0);
    EXPECT_EQ(event.counter, 10u);
    EXPECT_EQ(event.value, 0x77u) << "the scan-line value is left";
    EXPECT_EQ(h.calls.size(), 3u);
    EXPECT_EQ(event.delivered, 1);

    event.counter = 0xFFFFFFFFu;
    EXPECT_EQ(taxi_frame_event_after_counter(&event, 0, serve_site, &h), 0) << "the counter wraps";
    EXPECT_EQ(event.counter, 0u);
}

TEST(FrameEvent, NoopCallbackSites)
{
    EXPECT_TRUE(taxi_frame_event_callback_is_noop(0x080161D9u));
    EXPECT_TRUE(taxi_frame_event_callback_is_noop(0x080161DDu));
    // Neighbouring addresses, among them 0x080161D8, which differs from a no-op site only in bit
    // 0: the match is exact.
    for (uint32_t site : {0x080161D5u, 0x080161DBu, 0x080161F9u, 0x080161D8u, 0u, 0x0803244Cu})
        EXPECT_FALSE(taxi_frame_event_callback_is_noop(site)) << std::hex << site;
}

// The frame wait's service delivers frame events; each event's last site
// signals the wait, so a wait for three VBlanks takes three events.
TEST(FrameEvent, EventsEndABlockingFrameWait)
{
    struct loop {
        taxi_frame_event_state event;
        host_sites sites;
    } l = {};
    taxi_frame_wait_state wait = {1, 0};
    // Without this link the third site would signal nothing and the wait below would never count a
    // VBlank.
    l.sites.wait = &wait;
    taxi_frame_event_register(&l.event, 0);
    // A lambda without captures converts to a plain function pointer, so the event and its sites
    // must travel through the user pointer.
    auto service = [](void *user, taxi_frame_wait_state *) {
        loop *p = static_cast<loop *>(user);
        return taxi_frame_event(&p->event, 160, serve_site, &p->sites);
    };
    ASSERT_EQ(taxi_frame_wait(&wait, 3, service, &l), 0);
    EXPECT_EQ(l.event.counter, 3u);
    EXPECT_EQ(l.sites.calls.size(), 9u);
}
