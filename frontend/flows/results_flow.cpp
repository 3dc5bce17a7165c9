/*
 * Turns a finished run's money, customer count and place into a timed reveal, advanced by the
 * ticks the caller passes. The begin calls format the money into a target string and set up a
 * state; the step calls move that state through numbered stages and return event bits. The flow
 * pairs the state with a palette fade: the fade-in runs alongside the first stages, and the done
 * event starts the fade-out that ends the flow.
 */
#include "frontend/flows/results_flow.h"

#include <cstring>

taxi_results_flow result_live_flow = {};

// Digits are peeled off units first into a scratch buffer, then written back in reverse, with a
// comma wherever a multiple of three digits remains. For 1234567 dollars and 5 cents this gives
// "1,234,567.05". The text is built in a local and copied last, so a failure leaves out untouched.
int taxi_results_cash_format(char out[TAXI_RESULTS_TEXT], uint64_t dollars, uint32_t cents)
{
    if (!out || cents > 99)
        return -1;
    if (dollars == 0 && cents == 0) {
        std::memcpy(out, "0.00", 5);
        return 0;
    }
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + dollars % 10);
        dollars /= 10;
    } while (dollars != 0 && count < 20);
    // Fifteen digits take four commas, the point, two cents and the terminator, 23 bytes in all,
    // which fits the 32-byte text.
    if (dollars != 0 || count > 15)
        return -1;
    char text[TAXI_RESULTS_TEXT];
    int n = 0;
    for (int i = count - 1; i >= 0; --i) {
        text[n++] = digits[i];
        if (i > 0 && i % 3 == 0)
            text[n++] = ',';
    }
    text[n++] = '.';
    text[n++] = static_cast<char>('0' + cents / 10);
    text[n++] = static_cast<char>('0' + cents % 10);
    text[n] = '\0';
    std::memcpy(out, text, static_cast<size_t>(n) + 1);
    return 0;
}

int taxi_results_state_begin(taxi_results_state *state, const char *cash_text)
{
    if (!state || !cash_text)
        return -1;
    const size_t length = strnlen(cash_text, TAXI_RESULTS_TEXT);
    if (length == 0 || length >= TAXI_RESULTS_TEXT)
        return -1;
    // Only these characters are accepted because cash_step counts a place up from "0" until it
    // equals the target, which a digit is sure to reach.
    for (size_t i = 0; i < length; ++i) {
        const char c = cash_text[i];
        if (!((c >= '0' && c <= '9') || c == ',' || c == '.'))
            return -1;
    }
    if (cash_text[length - 1] < '0' || cash_text[length - 1] > '9')
        return -1;
    taxi_results_state next{};
    next.place_shown = 99;
    next.first_scale = 512;
    next.second_scale = 512;
    next.roll_position = static_cast<uint16_t>(length - 1);
    std::memcpy(next.target, cash_text, length);
    next.shown[length - 1] = '0';
    *state = next;
    return 0;
}

int taxi_results_state_begin_money(taxi_results_state *state, uint64_t dollars, uint32_t cents)
{
    char text[TAXI_RESULTS_TEXT];
    if (taxi_results_cash_format(text, dollars, cents) != 0)
        return -1;
    return taxi_results_state_begin(state, text);
}

namespace {

// Counts ticks up to `period`; 1 (and the count restarts) when it is reached.
bool every(taxi_results_state *state, uint32_t ticks, int32_t period)
{
    // Ticks beyond the period are dropped at the restart, and one call reports at most one period
    // however large ticks is.
    state->ticks = static_cast<int16_t>(state->ticks + static_cast<int32_t>(ticks));
    if (state->ticks < period)
        return false;
    state->ticks = 0;
    return true;
}

void next_stage(taxi_results_state *state)
{
    ++state->stage;
    state->ticks = 0;
}

// One reveal step at the roll position (units first).
void cash_step(taxi_results_state *state)
{
    const uint32_t at = state->roll_position;
    if (at > 30)
        return;
    const char target = state->target[at];
    char &shown = state->shown[at];
    // One action per step: punctuation is copied and passed at once, an
    // empty place shows "0", a digit counts up, and a finished digit passes
    // the roll to its left.
    bool move_left = false;
    // A digit d in an empty place takes d + 2 steps: one to show "0", d to count up and one to
    // pass on. In "12.50" the 5 takes seven steps and the point one.
    if (target == ',' || target == '.') {
        shown = target;
        move_left = true;
    } else if (shown == '\0') {
        shown = '0';
    } else if (shown != target) {
        ++shown;
    } else {
        move_left = true;
    }
    if (!move_left)
        return;
    if (at == 0)
        next_stage(state);
    else
        --state->roll_position;
}

} // namespace

uint32_t taxi_results_state_step(taxi_results_state *state, uint32_t ticks, uint32_t customers, uint32_t place,
                                 uint32_t blocked)
{
    if (!state || blocked || state->done)
        return 0;
    switch (state->stage) {
    case 0:
        if (state->customers_counted >= customers) {
            next_stage(state);
            return 0;
        }
        if (!every(state, ticks, 7))
            return 0;
        ++state->customers_counted;
        if (state->customers_counted >= customers)
            next_stage(state);
        return TAXI_RESULTS_EVENT_STEP;
    case 1:
        if (!every(state, ticks, 3))
            return 0;
        cash_step(state);
        return TAXI_RESULTS_EVENT_STEP;
    case 2:
    case 4:
        if (every(state, ticks, 61))
            next_stage(state);
        return 0;
    case 3:
        // At 16 per tick the scale falls from 512 to 256 in 16 ticks and is clamped if a large
        // tick count overshoots. The 20-tick hold starts counting on the following call.
        if (state->first_scale > 256) {
            state->first_scale = static_cast<int16_t>(state->first_scale - 16 * static_cast<int32_t>(ticks));
            if (state->first_scale < 256)
                state->first_scale = 256;
            return 0;
        }
        state->hold_count = static_cast<uint16_t>(state->hold_count + ticks);
        if (state->hold_count < 20)
            return 0;
        next_stage(state);
        return TAXI_RESULTS_EVENT_FIRST;
    case 5:
        state->second_scale = static_cast<int16_t>(state->second_scale - 16 * static_cast<int32_t>(ticks));
        if (state->second_scale > 256)
            return 0;
        state->second_scale = 256;
        next_stage(state);
        return TAXI_RESULTS_EVENT_SECOND;
    default:
        // The place drops by one per call whatever ticks is, while the 301-tick hold runs at the
        // same time.
        if (state->place_shown > place)
            --state->place_shown;
        if (!every(state, ticks, 301))
            return 0;
        state->done = 1;
        return TAXI_RESULTS_EVENT_DONE;
    }
}

int taxi_results_flow_begin(taxi_results_flow *flow, uint64_t dollars, uint32_t cents, uint32_t customers,
                            uint32_t place, uint32_t licence_class, uint8_t divider,
                            uint8_t reload)
{
    // Customers must fit the byte counter, which could otherwise never reach the total, and the
    // place may not exceed the 99 that the countdown starts from.
    if (!flow || customers > 255 || place < 1 || place > 99 || licence_class > 8)
        return -1;
    taxi_results_flow next{};
    if (taxi_results_state_begin_money(&next.state, dollars, cents) != 0)
        return -1;
    next.customers = static_cast<uint8_t>(customers);
    next.place = static_cast<uint8_t>(place);
    next.licence_class = static_cast<uint8_t>(licence_class);
    next.fade.divider = static_cast<int8_t>(divider);
    next.fade.reload = reload;
    taxi_palette_fade_begin(&next.fade, TAXI_PALETTE_FADE_IN);
    *flow = next;
    return 0;
}

uint32_t taxi_results_flow_step(taxi_results_flow *flow, uint32_t ticks, uint32_t second_city_unlocked)
{
    if (!flow || flow->done)
        return 0;
    const uint32_t events = taxi_results_state_step(&flow->state, ticks, flow->customers, flow->place, 0);
    // A done state ignores later steps, so this event comes once and the fade-out is started a
    // single time.
    if (events & TAXI_RESULTS_EVENT_DONE)
        taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_OUT);
    // cap takes the fade level before this call's fade step, so it trails the fade by one step.
    flow->cap = static_cast<int16_t>(flow->fade.level);
    taxi_palette_fade_step(&flow->fade, ticks);
    if (flow->state.done && !flow->fade.active) {
        flow->done = 1;
        flow->unlock_event = !second_city_unlocked && flow->licence_class < 2 ? 1 : 0;
    }
    return events;
}
