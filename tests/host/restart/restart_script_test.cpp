/*
 * Plays the prefix and set-up scripts against a fake answering function that logs each call and
 * returns answers from a list, so tests can compare the order of sites and see what an answer does
 * to the script. The prefix runs in one go and ends at the first nonzero answer. The set-up keeps
 * its position in an index and a state byte that the caller holds: begin runs up to a wait, and
 * step goes on from the same index. One recorder lives through begin and its later steps, so its
 * log shows a repeated call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/restart/restart_script.h"

namespace {

// Equality covers the flow bytes as well, so comparing two logs also checks between which calls
// the flow's fields change.
struct call {
    uint32_t site, word0, word1;
    uint8_t flow_bytes[3]; // the flow's first three bytes as the call found them
    bool operator==(const call &) const = default;
};

// Records each call and answers it: `draw` for the random site, `answers`
// by call index (0 once they run out).
struct recorder {
    // Borrowed, not owned. When null, as in the set-up tests, the bytes in the log stay 0.
    const taxi_normal_restart_flow *flow = nullptr;
    std::vector<call> calls;
    uint32_t draw = 0;
    std::vector<int> answers;
};

// Logs before it answers, so a failing call is in the log too and the log's size counts it.
int record(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out)
{
    recorder *r = static_cast<recorder *>(user);
    call c{site, word0, word1, {}};
    if (r->flow) {
        c.flow_bytes[0] = r->flow->qualified;
        c.flow_bytes[1] = r->flow->entry_word[0];
        c.flow_bytes[2] = r->flow->entry_word[1];
    }
    r->calls.push_back(c);
    // No other site writes `out`, so a script can take its draw from this call alone.
    if (site == TAXI_RESTART_SITE_RANDOM)
        *out = r->draw;
    // Index of the call just logged: with answers {0, 0, 0, 0, 1} the fifth call gets 1 and the
    // sixth gets 0 again.
    const size_t i = r->calls.size() - 1;
    return i < r->answers.size() ? r->answers[i] : 0;
}

// Both entry bytes start nonzero and different, so clearing one shows: 0x34, 0x12 must become
// 0x34, 0.
taxi_normal_restart_flow started_flow()
{
    taxi_normal_restart_flow f{};
    f.qualified = 1;
    f.entry_word[0] = 0x34;
    f.entry_word[1] = 0x12;
    f.flow_word = 1;
    return f;
}

} // namespace

TEST(RestartPrefix, SitesWordsAndSongInOrder)
{
    // The draw's low two bits pick the song; a draw above 0xFFFF fails
    // before the song starts.
    const struct {
        uint32_t draw;
        int result;
        uint32_t order;
    } cases[] = {{0x0000, 0, 63}, {0x0001, 0, 88}, {0x0002, 0, 115}, {0x0003, 0, 34},
                 {0xFFFE, 0, 115}, {0xFFFF, 0, 34},  {0x10000, -1, 0}, {0x10002, -1, 0}};
    // 0xFFFE has low bits 2 and picks 115 like draw 2. 0x10002 has the same low bits yet fails, so
    // the range is checked on the whole draw and not on the masked bits.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.draw);
        taxi_normal_restart_flow flow = started_flow();
        recorder r;
        r.flow = &flow;
        r.draw = c.draw;
        ASSERT_EQ(taxi_normal_restart_prefix(&flow, record, &r), c.result);
        std::vector<call> expected = {
            {0x08027730, 0, 0, {1, 0x34, 0x12}},
            {0x08026EF8, 0x08421FC0, 0, {1, 0x34, 0x12}},
            {0x0801E72C, 0, 0xFFFF, {1, 0x34, 0x12}},
        };
        if (c.result == 0) {
            // The flow's qualified flag and the entry word's high byte are
            // cleared after the song and before the registry reset.
            expected.push_back({0x08027110, c.order, 0, {1, 0x34, 0x12}});
            // The low byte 0x34 survives; only the flag and the high byte are 0 from here on.
            expected.push_back({0x0800F5E8, 0, 0, {0, 0x34, 0}});
            expected.push_back({0x08025C18, 4, 1, {0, 0x34, 0}});
            expected.push_back({0x08007378, 0, 0, {0, 0x34, 0}});
            expected.push_back({0x080073C0, 0, 0, {0, 0x34, 0}});
        }
        EXPECT_EQ(r.calls, expected);
    }
}

// An answer of 1 fails here just like -1; the prefix has no waiting step. The draw stays 0, which
// is valid, so every row can be reached.
TEST(RestartPrefix, AFailingCallEndsThePrefix)
{
    for (size_t failing = 0; failing < TAXI_RESTART_PREFIX_ROWS; ++failing) {
        for (int answer : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "call " << failing << " answers " << answer);
            taxi_normal_restart_flow flow = started_flow();
            recorder r;
            r.answers.assign(failing + 1, 0);
            r.answers[failing] = answer;
            EXPECT_EQ(taxi_normal_restart_prefix(&flow, record, &r), -1);
            EXPECT_EQ(r.calls.size(), failing + 1) << "nothing after the failing call";
        }
    }
    // A null flow or a null call function is refused before the first call, hence the empty log.
    recorder r;
    EXPECT_EQ(taxi_normal_restart_prefix(nullptr, record, &r), -1);
    taxi_normal_restart_flow flow = started_flow();
    EXPECT_EQ(taxi_normal_restart_prefix(&flow, nullptr, &r), -1);
    EXPECT_TRUE(r.calls.empty());
}

namespace {

// The set-up's calls in order; index 4, 0x080227AC, is the passenger step.
const std::vector<uint32_t> kSetupSites = {0x08014A58, 0x08006580, 0x0800B6EC, 0x0800DF8C,
                                           0x080227AC, 0x08011490, 0x0802954C, 0x08021C10};

// Also checks that set-up calls carry no words. EXPECT does not stop the loop, so the full list
// comes back even after a mismatch.
std::vector<uint32_t> sites_of(const recorder &r)
{
    std::vector<uint32_t> sites;
    for (const call &c : r.calls) {
        EXPECT_EQ(c.word0, 0u);
        EXPECT_EQ(c.word1, 0u);
        sites.push_back(c.site);
    }
    return sites;
}

} // namespace

TEST(RestartSetupScript, PassengerStepSuspendsAndResumes)
{
    // The index starts out of range at 9 to show that begin resets it.
    uint8_t index = 9, state = TAXI_RESTART_SETUP_IDLE;
    int32_t results[2] = {};
    recorder r;
    // The passenger step waits twice, then goes on.
    r.answers = {0, 0, 0, 0, 1};
    ASSERT_EQ(taxi_normal_restart_setup_begin(&index, &state, results, 7, record, &r), 0);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(state, TAXI_RESTART_SETUP_SUSPENDED);
    EXPECT_EQ(results[0], 7);
    EXPECT_EQ(results[1], 7);
    EXPECT_EQ(taxi_normal_restart_setup_begin(&index, &state, results, 7, record, &r), -1) << "begun twice";
    // Answers the sixth call, the first repeat of the passenger step. The seventh call finds the
    // list used up and gets 0, so the script runs on to its end.
    r.answers.push_back(1);
    ASSERT_EQ(taxi_normal_restart_setup_step(&index, &state, results, record, &r), 0);
    EXPECT_EQ(index, 4) << "the index stays while the passengers wait";
    ASSERT_EQ(taxi_normal_restart_setup_step(&index, &state, results, record, &r), 1);
    EXPECT_EQ(index, 8);
    EXPECT_EQ(state, TAXI_RESTART_SETUP_DONE);
    // Ten calls in all: steps 0 to 4, step 4 again, then steps 4 to 7. The refused second begin
    // adds none.
    std::vector<uint32_t> expected(kSetupSites.begin(), kSetupSites.begin() + 5);
    expected.push_back(0x080227AC);
    expected.insert(expected.end(), kSetupSites.begin() + 4, kSetupSites.end());
    EXPECT_EQ(sites_of(r), expected);
    EXPECT_EQ(taxi_normal_restart_setup_step(&index, &state, results, record, &r), -1) << "done";
}

TEST(RestartSetupScript, OnlyThePassengerStepMayWait)
{
    // Step k answering a: suspended only for 1 at step 4; any other nonzero
    // answer fails the set-up where it stands.
    const struct {
        size_t step;
        int answer;
        int result;
        uint8_t state;
    } cases[] = {{4, 1, 0, TAXI_RESTART_SETUP_SUSPENDED}, {3, 1, -1, TAXI_RESTART_SETUP_FAILED},
                 {5, 1, -1, TAXI_RESTART_SETUP_FAILED},   {4, 2, -1, TAXI_RESTART_SETUP_FAILED},
                 {4, -1, -1, TAXI_RESTART_SETUP_FAILED},  {0, -1, -1, TAXI_RESTART_SETUP_FAILED},
                 {7, 1, -1, TAXI_RESTART_SETUP_FAILED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " answers " << c.answer);
        uint8_t index = 0, state = TAXI_RESTART_SETUP_IDLE;
        int32_t results[2] = {};
        recorder r;
        r.answers.assign(c.step + 1, 0);
        r.answers[c.step] = c.answer;
        EXPECT_EQ(taxi_normal_restart_setup_begin(&index, &state, results, 1, record, &r), c.result);
        EXPECT_EQ(state, c.state);
        // The index stays on the step that waited or failed.
        EXPECT_EQ(index, c.step);
        EXPECT_EQ(r.calls.size(), c.step + 1);
        // The list has run out, so a further call would be answered 0; the -1 comes from the
        // failed state alone.
        if (c.result < 0) {
            EXPECT_EQ(taxi_normal_restart_setup_step(&index, &state, results, record, &r), -1) << "failed stays";
        }
    }

    // The blocking form: all eight answering 0, else -1 at the first other answer.
    int32_t results[2] = {};
    recorder all;
    EXPECT_EQ(taxi_normal_restart_game_setup(results, 5, record, &all), 0);
    EXPECT_EQ(sites_of(all), kSetupSites);
    EXPECT_EQ(results[0], 5);
    EXPECT_EQ(results[1], 5);
    recorder waiting;
    waiting.answers = {0, 0, 0, 0, 1};
    EXPECT_EQ(taxi_normal_restart_game_setup(results, 5, record, &waiting), -1) << "no waiting in the blocking form";
    EXPECT_EQ(waiting.calls.size(), 5u);
}
