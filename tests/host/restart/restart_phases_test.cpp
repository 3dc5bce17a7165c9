#include <gtest/gtest.h>

#include <vector>

#include "host/restart/restart_phases.h"

namespace {

// One logged call, with its argument block held by value. Equality covers the whole block, so a
// word that a script leaves set beyond the ones a test lists makes the comparison fail.
struct call {
    uint32_t site;
    taxi_restart_arguments words;
    bool operator==(const call &o) const
    {
        for (uint32_t i = 0; i < TAXI_RESTART_ARGUMENT_WORDS; ++i)
            if (words.words[i] != o.words.words[i])
                return false;
        return site == o.site;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it when a list comparison fails. It
// prints in hex, so sites read as they are written in the tests.
void PrintTo(const call &c, std::ostream *os)
{
    *os << std::hex << c.site << " {";
    for (uint32_t w : c.words.words)
        *os << w << ",";
    *os << "}";
}

// Records the calls; answers the frame wait and the present from queues
// (0 once they run out) and may change the flow's fade bytes as the host's
// answering side does.
struct recorder {
    // Dereferenced only when wait_clears_after counts down to zero, so a test that never ends a
    // fade may leave it null.
    taxi_normal_restart_flow *flow = nullptr;
    std::vector<call> calls;
    std::vector<int> waits, presents;
    // Zero-based index of the call to refuse; -1 matches no call.
    int fail_at = -1;
    int wait_clears_after = -1; // the fade ends at this frame wait
};

int record(void *user, uint32_t site, const taxi_restart_arguments *arguments)
{
    recorder *r = static_cast<recorder *>(user);
    // Logged before the failure check, so the refused call is in the list too: fail_at 5 leaves
    // six entries.
    r->calls.push_back({site, *arguments});
    if (int(r->calls.size()) - 1 == r->fail_at)
        return -1;
    // Sites other than these two have no queue and are answered 0 at once.
    std::vector<int> *queue = site == TAXI_RESTART_SITE_FRAME_WAIT ? &r->waits
                              : site == TAXI_RESTART_SITE_PRESENT  ? &r->presents
                                                                   : nullptr;
    if (!queue || queue->empty())
        return 0;
    const int answer = queue->front();
    queue->erase(queue->begin());
    // Only a queued 0, a frame that was shown, counts down; pending answers do not, and an empty
    // queue has already returned above. With waits {1, 0, 1, 0} and a count of 2, the first 0
    // leaves 1 and the second reaches 0, clearing both fade bytes before the script sees the
    // answer. A starting count of -1 moves away from zero and never clears them.
    if (site == TAXI_RESTART_SITE_FRAME_WAIT && answer == 0 && --r->wait_clears_after == 0)
        r->flow->graphics_wait = r->flow->entry_wait = 0;
    return answer;
}

// Everything not set here is zero, which gives idle phases and no fade running. Tests then change
// the one or two fields they are about.
taxi_normal_restart_flow flow_of(uint8_t city, uint8_t registry_count)
{
    taxi_normal_restart_flow f{};
    f.flow_word = 1;
    f.work_base = 0x02002634;
    f.city = city;
    f.registry_count = registry_count;
    // Height in the high half and width in the low half: 0x00A0 is 160 and 0x00F0 is 240.
    f.entry_size = 0x00A000F0;
    return f;
}

// Builds an expected call. Words left out stay zero and are still compared; the list must fit the
// argument block, as the copy has no bound of its own. The longest list here has seven words.
call c(uint32_t site, std::initializer_list<uint32_t> words)
{
    call out{site, {}};
    size_t i = 0;
    for (uint32_t w : words)
        out.words.words[i++] = w;
    return out;
}

} // namespace

TEST(RestartGraphicsScript, SitesAndWordsInOrder)
{
    // The city picks its descriptor; the shade call takes the registration
    // count less one as a signed byte.
    const struct {
        uint8_t city;
        uint8_t registry_count;
        uint32_t descriptor;
        // Count 0 gives -1, extended to 0xFFFFFFFF. Count 128 gives 127, the largest positive
        // signed byte, while 129 gives 128, which as a signed byte is -128, or 0xFFFFFF80.
        uint32_t shade;
    } cases[] = {{0, 1, 0x087556CC, 0}, {1, 12, 0x08755734, 11}, {0, 0, 0x087556CC, 0xFFFFFFFF},
                 {0, 128, 0x087556CC, 127}, {0, 129, 0x087556CC, 0xFFFFFF80}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "city " << int(k.city) << " count " << int(k.registry_count));
        taxi_normal_restart_flow flow = flow_of(k.city, k.registry_count);
        recorder r;
        r.flow = &flow;
        // With no fade running, the script goes through to its end inside begin, so the result is
        // 1 and no frame wait appears in the list.
        ASSERT_EQ(taxi_restart_graphics_begin(&flow, record, &r), 1);
        EXPECT_EQ(flow.graphics_phase, 2);
        const std::vector<call> expected = {
            c(0x08027994, {0x08070E50, 1}),
            c(0x0800FEC8, {0, 32, 0, 0x08415BBC, 1}),
            c(0x0800FEC8, {1, 32, 3, 0, 3}),
            c(0x0800E154, {0x084A5A34, 32, 1}),
            c(0x0800E5A8, {1, 32, 1, 1}),
            c(0x0802AC6C, {k.descriptor, 0, 0, 240, 160, 256, 38400}),
            c(0x0802C834, {0x0200344C}),
            c(0x0802CA94, {k.shade}),
            c(0x0802C688, {31}),
            c(0x080203C4, {}),
            c(0x08027FB8, {0x080FCFF8, 0, 0, 7, 1}),
            c(0x08027FB8, {0x080FCFF8, 1, 1, 7, 1}),
            c(0x08027FB8, {0x080FCFF8, 2, 2, 7, 1}),
            c(0x08027FB8, {0x080FD5FC, 0, 0, 2, 1}),
            c(0x08026440, {}),
        };
        EXPECT_EQ(r.calls, expected);
        EXPECT_EQ(flow.sprite_table_a, 0x08290B88u);
        EXPECT_EQ(flow.sprite_table_b, 0x08290BACu);
    }

    // A failing call ends the script there; a city past the second or a
    // begun phase is refused before any call.
    for (int failing : {0, 5, 14}) {
        SCOPED_TRACE(failing);
        taxi_normal_restart_flow flow = flow_of(0, 1);
        recorder r;
        r.flow = &flow;
        r.fail_at = failing;
        EXPECT_EQ(taxi_restart_graphics_begin(&flow, record, &r), -1);
        EXPECT_EQ(r.calls.size(), size_t(failing + 1));
    }
    taxi_normal_restart_flow city2 = flow_of(2, 1), begun = flow_of(0, 1);
    begun.graphics_phase = 2;
    // One recorder serves all three refusals, so a call made by any of them would show in the
    // final check. Its flow stays null because no call should reach it.
    recorder r;
    EXPECT_EQ(taxi_restart_graphics_begin(&city2, record, &r), -1);
    EXPECT_EQ(taxi_restart_graphics_begin(&begun, record, &r), -1);
    EXPECT_EQ(taxi_restart_graphics_common_begin(&begun, record, &r), -1);
    EXPECT_TRUE(r.calls.empty());
}

TEST(RestartGraphicsScript, FrameWaitsWhileTheFadeRuns)
{
    taxi_normal_restart_flow flow = flow_of(0, 1);
    recorder r;
    r.flow = &flow;
    flow.graphics_wait = 1; // the answering side reports the fade running
    ASSERT_EQ(taxi_restart_graphics_common_begin(&flow, record, &r), 0);
    EXPECT_EQ(flow.graphics_phase, 1);
    EXPECT_EQ(r.calls.size(), 12u) << "the common part alone";
    // Each step makes one frame wait: pending (inside the wait), shown with
    // the fade still running, pending, shown with the fade over.
    r.calls.clear();
    // Traced by step: 1 is pending (phase 3); 0 shows a frame and leaves the count at 1 (phase 1);
    // 1 is pending again; the last 0 clears graphics_wait, so that step returns 1 with phase 2.
    r.waits = {1, 0, 1, 0};
    r.wait_clears_after = 2;
    const struct {
        int result;
        uint8_t phase;
    } steps[] = {{0, 3}, {0, 1}, {0, 3}, {1, 2}};
    for (const auto &s : steps) {
        EXPECT_EQ(taxi_restart_graphics_step(&flow, record, &r), s.result);
        EXPECT_EQ(flow.graphics_phase, s.phase);
    }
    EXPECT_EQ(r.calls, std::vector<call>(4, c(0x0800D764, {})));
    EXPECT_EQ(taxi_restart_graphics_step(&flow, record, &r), -1) << "done";

    // The fade over before the step: done without a wait; a wait answering
    // anything else fails.
    taxi_normal_restart_flow settled = flow_of(0, 1);
    // Phase 1 is the state between waits, so the step looks at graphics_wait first and finds it
    // zero.
    settled.graphics_phase = 1;
    recorder none;
    EXPECT_EQ(taxi_restart_graphics_step(&settled, record, &none), 1);
    EXPECT_TRUE(none.calls.empty());
    taxi_normal_restart_flow waiting = flow_of(0, 1);
    waiting.graphics_phase = 1;
    waiting.graphics_wait = 1;
    recorder bad;
    // A wait may answer 0 or 1; 2 is neither.
    bad.waits = {2};
    EXPECT_EQ(taxi_restart_graphics_step(&waiting, record, &bad), -1);
}

TEST(RestartEntryScript, PresentsUntilShownThenEnters)
{
    // The fixed calls before and after the clear and present. Both parts of the test share them,
    // so the two paths may differ only in what lies between.
    const std::vector<call> head = {c(0x08026440, {}), c(0x0800E5A8, {0, 32, 1, 1})};
    const std::vector<call> tail = {c(0x0802C9F0, {0, 0, 240, 160}), c(0x0800E5A8, {1, 32, 1, 1}),
                                    c(0x0801EE28, {}),               c(0x0802277C, {}),
                                    c(0x08026440, {})};
    const call clear = c(0x0802C9F0, {0, 0, 240, 160});
    const call present = c(0x08026318, {});

    // No fade: the clear and the present at once; the present waits three
    // polls, the entry phase staying 3.
    taxi_normal_restart_flow flow = flow_of(0, 1);
    flow.entry_flow_word = 9;
    // Both marks start nonzero so that the checks below can tell the one that is cleared from the
    // one that must be left alone.
    flow.entry_marks[0] = 5;
    flow.entry_marks[1] = 6;
    recorder r;
    r.flow = &flow;
    // Begin takes the first answer and the three steps take the rest, the last 0 letting the entry
    // finish.
    r.presents = {1, 1, 1, 0};
    ASSERT_EQ(taxi_restart_entry_begin(&flow, record, &r), 0);
    EXPECT_EQ(flow.entry_phase, 3);
    EXPECT_EQ(taxi_restart_entry_step(&flow, record, &r), 0);
    EXPECT_EQ(taxi_restart_entry_step(&flow, record, &r), 0);
    EXPECT_EQ(flow.entry_phase, 3);
    ASSERT_EQ(taxi_restart_entry_step(&flow, record, &r), 1);
    EXPECT_EQ(flow.entry_phase, 2);
    std::vector<call> expected = head;
    expected.push_back(clear);
    // Four presents, one from begin and three from the steps, after a single clear: polling again
    // must not repeat the clear.
    expected.insert(expected.end(), 4, present);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(flow.entry_words[0], 9u);
    EXPECT_EQ(flow.entry_words[1], 9u);
    EXPECT_EQ(flow.entry_marks[0], 0);
    EXPECT_EQ(flow.entry_marks[1], 6);
    EXPECT_EQ(taxi_restart_entry_step(&flow, record, &r), -1) << "done";
    EXPECT_EQ(taxi_restart_entry_begin(&flow, record, &r), -1) << "begun";

    // With the fade running the entry waits frames first (phase 4 inside a
    // wait, 1 between), then clears and presents.
    taxi_normal_restart_flow fading = flow_of(0, 1);
    fading.entry_wait = 1;
    recorder w;
    w.flow = &fading;
    w.waits = {1, 0, 1, 0};
    w.wait_clears_after = 2;
    // Begin makes only the head calls here and takes nothing from the wait queue; the four steps
    // use up its four answers.
    ASSERT_EQ(taxi_restart_entry_begin(&fading, record, &w), 0);
    EXPECT_EQ(fading.entry_phase, 1);
    const uint8_t phases[] = {4, 1, 4};
    for (uint8_t phase : phases) {
        EXPECT_EQ(taxi_restart_entry_step(&fading, record, &w), 0);
        EXPECT_EQ(fading.entry_phase, phase);
    }
    // The wait's last 0 clears entry_wait, and the same step goes on to clear, present and enter.
    // The present queue is empty, so the present is answered 0 at once.
    EXPECT_EQ(taxi_restart_entry_step(&fading, record, &w), 1);
    expected = head;
    expected.insert(expected.end(), 4, c(0x0800D764, {}));
    expected.push_back(clear);
    expected.push_back(present);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(w.calls, expected);

    // The entry's frame sized from the flow.
    taxi_normal_restart_flow small = flow_of(0, 1);
    small.entry_size = 0x00500078; // 120 x 80
    recorder s;
    s.flow = &small;
    // A pending present holds the entry just after the clear, which is call 2, behind the two head
    // calls.
    s.presents = {1};
    ASSERT_EQ(taxi_restart_entry_begin(&small, record, &s), 0);
    EXPECT_EQ(s.calls[2], c(0x0802C9F0, {0, 0, 120, 80}));
}

TEST(RestartFlowDriver, BeginNeedsAnIdleFlow)
{
    // Each case moves one field away from idle, so a refusal can be put down to that field alone.
    const struct {
        const char *name;
        void (*change)(taxi_normal_restart_flow *);
    } cases[] = {
        {"phase", [](taxi_normal_restart_flow *f) { f->phase = TAXI_RESTART_PREFIX; }},
        {"graphics phase", [](taxi_normal_restart_flow *f) { f->graphics_phase = 1; }},
        {"entry phase", [](taxi_normal_restart_flow *f) { f->entry_phase = 1; }},
        {"set-up state", [](taxi_normal_restart_flow *f) { f->setup_state = 1; }},
        {"third scene", [](taxi_normal_restart_flow *f) { f->city = 2; }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        taxi_normal_restart_flow flow = flow_of(0, 1);
        k.change(&flow);
        const taxi_normal_restart_flow before = flow;
        int calls = 0;
        // Captures nothing, so it converts to the plain function pointer the driver takes; the
        // counter travels through user instead. The comma expression counts the call and then
        // answers 0.
        auto helper = [](void *user, taxi_normal_restart_flow *, uint32_t, const taxi_restart_arguments *,
                         uint32_t *) { return ++*static_cast<int *>(user), 0; };
        EXPECT_EQ(taxi_normal_restart_flow_begin(&flow, helper, &calls), -1);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(flow.phase, before.phase) << "a refused begin leaves the flow";
    }

    // A refused helper call fails the flow in the phase it reached.
    taxi_normal_restart_flow flow = flow_of(0, 1);
    // Answers 0 until the driver has moved the flow to the graphics phase, so the failure comes
    // from inside begin, after the earlier phase has passed. A failed flow must then refuse to
    // step.
    auto refuse_graphics = [](void *, taxi_normal_restart_flow *f, uint32_t, const taxi_restart_arguments *,
                              uint32_t *) { return f->phase == TAXI_RESTART_GRAPHICS ? -1 : 0; };
    EXPECT_EQ(taxi_normal_restart_flow_begin(&flow, refuse_graphics, nullptr), -1);
    EXPECT_EQ(flow.phase, TAXI_RESTART_FAILED);
    EXPECT_EQ(taxi_normal_restart_flow_step(&flow, refuse_graphics, nullptr), -1);
}
