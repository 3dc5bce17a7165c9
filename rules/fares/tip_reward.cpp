/*
 * Grants tips, floats them as popups and pays them into the pending fare when they run out.
 * taxi_reward decides on a request and fills a slot; taxi_reward_update moves the slots by the
 * elapsed ticks, pays the finished ones and raises the window flag that requests without combo
 * depend on. The session functions copy the tip fields out of the fare session, call these two and
 * store the results. Counters and trace files are shared by the whole module, without locking.
 */
#include "rules/fares/tip_reward.h"

#include <cstring>

#include "common/byte_trace.h"
#include "common/wrap.h"
#include "sim/math/random.h"

namespace {

taxi_reward_stats stats = {};
std::FILE *trace_sink = nullptr;
std::FILE *update_sink = nullptr;

void trace_state(const taxi_reward_state &s)
{
    std::fprintf(trace_sink, " %u %u %u %ld %ld %u", unsigned{s.window}, unsigned{s.combo}, unsigned{s.voice},
                 long{s.tip_dollars}, long{s.tip_cents}, s.random);
    taxi_trace_bytes(trace_sink, s.slots, sizeof s.slots);
}

void trace_update(const taxi_tip_slot *slots, const uint8_t *window, const taxi_fare &money,
                  const taxi_cash_glyphs *glyphs)
{
    std::fprintf(update_sink, " %u %u %u %ld %ld", unsigned{window[0]}, unsigned{window[1]}, unsigned{window[2]},
                 long{money.pending_dollars}, long{money.pending_cents});
    for (int i = 0; i < TAXI_CASH_METER_CELLS; ++i)
        std::fprintf(update_sink, " %u", glyphs ? unsigned{glyphs->meter_target[i]} : 0u);
    taxi_trace_bytes(update_sink, slots, sizeof(taxi_tip_slot) * TAXI_TIP_SLOTS);
}

} // namespace

int taxi_reward(taxi_reward_state *state, const taxi_reward_request *request, taxi_reward_result *result)
{
    if (!state || !request || !result)
        return -1;
    *result = taxi_reward_result{-1, -1, 0, {}};
    taxi_reward_state &s = *state;
    // Without a fare aboard the running totals and the combo restart, but open popups are left to
    // run out and pay.
    if (!request->trip_active) {
        s.tip_dollars = 0;
        s.tip_cents = 0;
        s.combo = 0;
        return 0;
    }
    if (!request->combo && !s.window)
        return 0;
    // Saturates, since a wrap to 0 would restart the multiplier in the middle of a trip.
    if (s.combo < 255)
        ++s.combo;
    const int32_t r = taxi_random_range_tagged(&s.random, 0, 65535, "reward");
    // A combo request picks 14 or 15 at random, another one 16 or 17. The random word advances
    // only for granted requests, so moving the draw above the checks would change later numbers.
    s.voice = static_cast<uint8_t>(14 + taxi_rem_trunc(r, 2) + (request->combo ? 0 : 2));

    int slot = -1;
    for (int i = 0; i < TAXI_TIP_SLOTS && slot < 0; ++i)
        if (s.slots[i].remaining == 0)
            slot = i;
    // With all slots busy, the popup with the fewest ticks left is replaced; the strict
    // comparisons let the lower index win a tie.
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < 9; ++i)
            if (s.slots[i].remaining < s.slots[slot].remaining)
                slot = i;
        if (s.slots[9].remaining < s.slots[slot].remaining)
            slot = 9;
    }
    taxi_tip_slot &t = s.slots[slot];
    t = taxi_tip_slot{};
    // 64 ticks at these speeds carry first_y from 0x8C00 to 0x1000 and the second point from
    // (0x7800, 0x5000) to (0xC000, 0x9400).
    t.remaining = 64;
    t.first_x = 0x7000;
    t.first_y = 0x8C00;
    t.first_vx = 0;
    t.first_vy = -496;
    t.second_x = 0x7800;
    t.second_y = 0x5000;
    t.second_vx = 288;
    t.second_vy = 272;
    t.grade = request->base_dollars != 0 ? 2 : request->percentage < 26 ? 0 : request->percentage <= 50 ? 1 : 2;
    const int32_t multiplier = s.combo == 0 ? 1 : s.combo;
    // With combo 3, base_dollars 1 and percentage 50 this gives 150 cents and 3 dollars. The carry
    // must come before the cents are narrowed to a byte, which could not hold 3 x 100.
    int32_t cents = taxi_wrap_mul(multiplier, request->percentage);
    int32_t dollars = taxi_wrap_mul(multiplier, request->base_dollars);
    taxi_fare_carry(&dollars, &cents);
    t.dollars = dollars;
    t.cents = static_cast<uint8_t>(cents);
    // The totals are summed without a carry of their own, so tip_cents can pass 99.
    s.tip_dollars = taxi_wrap_add(s.tip_dollars, dollars);
    s.tip_cents = taxi_wrap_add(s.tip_cents, cents);
    result->slot = slot;
    result->voice = !taxi_rule_challenge(request->rule) && request->voice_enabled
                        ? (request->percentage >= 76 ? 0x31 : 0x30)
                        : -1;
    result->rewarded = 1;
    return 0;
}

int taxi_reward_session_request(taxi_fare_session *session, uint32_t *random, const taxi_reward_request *request,
                                taxi_reward_result *result)
{
    if (!session || !random || !request || !result)
        return -1;
    taxi_reward_state s;
    s.window = session->tip_window;
    s.combo = session->result.combo;
    s.voice = session->trip.voice;
    s.tip_dollars = session->tip_dollars;
    s.tip_cents = session->tip_cents;
    s.random = *random;
    taxi_fare_session_tips_get(session, s.slots);
    if (trace_sink) {
        std::fprintf(trace_sink, "%u %u %u %u %ld %ld", unsigned{request->combo}, unsigned{request->trip_active},
                     unsigned{request->rule}, unsigned{request->voice_enabled}, long{request->base_dollars},
                     long{request->percentage});
        trace_state(s);
    }
    taxi_reward_result r;
    taxi_reward(&s, request, &r);
    ++stats.requests;
    if (r.rewarded)
        ++stats.opened;
    if (trace_sink) {
        trace_state(s);
        std::fprintf(trace_sink, " %d %d %u\n", r.slot, r.voice, unsigned{r.rewarded});
    }
    session->tip_window = s.window;
    session->result.combo = s.combo;
    session->trip.voice = s.voice;
    session->tip_dollars = s.tip_dollars;
    session->tip_cents = s.tip_cents;
    *random = s.random;
    taxi_fare_session_tips_put(session, s.slots);
    *result = r;
    return 0;
}

int taxi_reward_update(taxi_tip_slot *slots, uint8_t *window, taxi_fare *money, taxi_cash_glyphs *glyphs,
                       int32_t ticks, int sound, uint32_t *counts)
{
    if (!slots || !window || !money || !counts)
        return -1;
    const bool traced = update_sink != nullptr;
    taxi_tip_slot before[TAXI_TIP_SLOTS] = {};
    uint8_t window_before[3] = {};
    const taxi_fare money_before = *money;
    taxi_cash_glyphs glyphs_before{};
    bool active_before = false;
    if (traced) {
        std::memcpy(before, slots, sizeof before);
        std::memcpy(window_before, window, 3);
        if (glyphs)
            glyphs_before = *glyphs;
        for (int i = 0; i < TAXI_TIP_SLOTS; ++i)
            active_before |= slots[i].remaining != 0;
    }
    counts[0] = counts[1] = 0;
    // The flag is up only in an update where the counter reaches 40: 39 plus 2 ticks leaves 1 and
    // opens the window. At most one 40 is taken off per update, so 39 plus 50 leaves 49.
    int8_t counter = static_cast<int8_t>(window[1] + ticks);
    if (counter >= 40) {
        counter = static_cast<int8_t>(counter - 40);
        window[0] = 1;
    } else {
        window[0] = 0;
    }
    window[1] = static_cast<uint8_t>(counter);
    window[2] = 0;
    for (int i = 0; i < TAXI_TIP_SLOTS; ++i) {
        taxi_tip_slot &t = slots[i];
        if (t.remaining == 0)
            continue;
        // Counts the popups open on entry, including those that end in this update.
        ++window[2];
        t.first_x = taxi_wrap_add(t.first_x, taxi_wrap_mul(ticks, t.first_vx));
        t.first_y = taxi_wrap_add(t.first_y, taxi_wrap_mul(ticks, t.first_vy));
        t.second_x = taxi_wrap_add(t.second_x, taxi_wrap_mul(ticks, t.second_vx));
        t.second_y = taxi_wrap_add(t.second_y, taxi_wrap_mul(ticks, t.second_vy));
        // Kept in 32 bits so that an overshoot is handled like an exact end: 3 left and 4 ticks
        // give -1, which pays once, just as 0 does.
        const int32_t left = t.remaining - ticks;
        if (left > 0) {
            t.remaining = static_cast<int8_t>(left);
            continue;
        }
        // The slot is parked before its dollars and cents are read, so taxi_tip_slot_park has to
        // leave both in place.
        taxi_tip_slot_park(&t);
        money->pending_dollars = taxi_wrap_add(money->pending_dollars, t.dollars);
        money->pending_cents = taxi_wrap_add(money->pending_cents, t.cents);
        taxi_fare_normalize_pending(money);
        // A tip changes only the pending amount, so earned_target is put back after the targets
        // are recomputed.
        if (glyphs) {
            uint16_t earned[TAXI_CASH_EARNED_CELLS];
            std::memcpy(earned, glyphs->earned_target, sizeof earned);
            taxi_cash_glyphs_targets(glyphs, money);
            std::memcpy(glyphs->earned_target, earned, sizeof earned);
        }
        ++counts[0];
        if (sound)
            ++counts[1];
    }
    ++stats.updates;
    stats.paid += counts[0];
    if (window[2])
        ++stats.active_updates;
    // An update that starts without popups writes no line; otherwise the line holds the state
    // before, the state after and the payout counts.
    if (traced && active_before) {
        std::fprintf(update_sink, "%ld %u", long{ticks}, unsigned(sound));
        trace_update(before, window_before, money_before, glyphs ? &glyphs_before : nullptr);
        trace_update(slots, window, *money, glyphs);
        std::fprintf(update_sink, " %u %u\n", counts[0], counts[1]);
    }
    return 0;
}

int taxi_reward_session_update(taxi_fare_session *session, taxi_cash_glyphs *glyphs, int32_t ticks, int sound,
                               uint32_t *paid, uint32_t *paid_with_sound)
{
    if (!session || !paid || !paid_with_sound)
        return -1;
    taxi_tip_slot slots[TAXI_TIP_SLOTS];
    taxi_fare_session_tips_get(session, slots);
    uint8_t window[3] = {session->tip_window, session->tip_counter, session->tip_active};
    uint32_t counts[2];
    // The money is changed in place, the slots and window through local copies. The update fails
    // only for null arguments, before it writes anything.
    if (taxi_reward_update(slots, window, &session->money, glyphs, ticks, sound, counts) != 0)
        return -1;
    taxi_fare_session_tips_put(session, slots);
    session->tip_window = window[0];
    session->tip_counter = window[1];
    session->tip_active = window[2];
    *paid = counts[0];
    *paid_with_sound = counts[1];
    return 0;
}

// Open popups are dropped without being paid. tip_active is not cleared here; the next update
// recomputes it.
int taxi_reward_session_reset(taxi_fare_session *session)
{
    if (!session)
        return -1;
    session->result.combo = 0;
    session->tip_dollars = 0;
    session->tip_cents = 0;
    std::memset(session->tips, 0, sizeof session->tips);
    session->tip_window = 0;
    session->tip_counter = 0;
    return 0;
}

int taxi_reward_update_allowed(int a, int b, int c, int d) { return !a && !b && !c && !d ? 1 : 0; }

void taxi_reward_session_stats(taxi_reward_stats *out)
{
    if (out)
        *out = stats;
}

// Also restarts the counters, even for a null file, which turns request tracing off. The file is
// not closed here and must stay open while it is set.
void taxi_reward_session_trace(std::FILE *file)
{
    trace_sink = file;
    stats = taxi_reward_stats{};
}

void taxi_reward_session_update_trace(std::FILE *file) { update_sink = file; }
