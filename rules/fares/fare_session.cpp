/*
 * Keeps the state of a fare session: its clocks, the current trip, the money and the rank. A
 * pickup derives the trip's time and the meter from the rider's route length; a delivery adds the
 * tips to the pending money, and outside challenge rules settles that into the total, licence and
 * rank. Pickups and trip ends work on copies and store them only once every check has passed, so a
 * refused call leaves the caller's records as they were. The clock steps are separate calls that
 * stand still on hold or pause.
 */
#include "rules/fares/fare_session.h"

#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/byte_trace.h"
#include "common/le.h"
#include "common/wrap.h"

namespace {

std::FILE *settlement_trace = nullptr;

// Fixed-point factors for taxi_trip_start. In kCategoryScale and kAllowance 4096 is one, so the
// classes run from 1 down to 0.875 and from 0.5 up to 0.75. In kDifficulty 25600 is one, so its
// range is 1.05 down to 0.85.
constexpr int32_t kCategoryScale[5] = {4096, 3968, 3840, 3712, 3584};
constexpr int32_t kDifficulty[8] = {26880, 26453, 26026, 25600, 24640, 23680, 22720, 21760};
constexpr int32_t kAllowance[5] = {2048, 2304, 2560, 2816, 3072};

// Byte 0 is the rule byte and also selects the starting clock, and byte 5 can supply that clock.
// The low four bits of byte 3 must be 1 to 8, or pickups outside challenge rules are refused.
constexpr uint8_t kDefaultSettings[8] = {0x00, 0x20, 0x40, 0x44, 0x00, 0x32, 0x00, 0x00};

// Moves up to 16 x ticks of a bonus into the main clock; the total moved is
// exactly the bonus. 1 when the clock reached 600 or more with the move.
int move_bonus(int32_t *main_clock, int32_t *bonus, int32_t ticks)
{
    const int32_t amount = taxi_wrap_mul(16, ticks);
    *main_clock = taxi_wrap_add(*main_clock, amount);
    // Tested with the full amount added, before any excess is taken back below.
    const int reached = *main_clock >= 600 ? 1 : 0;
    *bonus = taxi_wrap_sub(*bonus, amount);
    // A bonus below 0 is the excess moved, and adding it to the clock takes it back. A bonus of 20
    // at one tick moves 16, then 16 again with 12 returned, 20 in all.
    if (*bonus <= 0) {
        *main_clock = taxi_wrap_add(*main_clock, *bonus);
        *bonus = 0;
    }
    return reached;
}

void trace_collection(std::FILE *f, const taxi_fare &money, uint8_t active, const taxi_cash_glyphs *glyphs,
                      const taxi_tip_slot *slots)
{
    std::fprintf(f, " %ld %ld %u", long{money.pending_dollars}, long{money.pending_cents}, unsigned{active});
    for (int i = 0; i < TAXI_CASH_METER_CELLS; ++i)
        std::fprintf(f, " %u", unsigned{glyphs->meter_target[i]});
    for (int i = 0; i < TAXI_CASH_METER_CELLS; ++i)
        std::fprintf(f, " %u", unsigned{glyphs->meter[i]});
    taxi_trace_bytes(f, slots, TAXI_TIP_SLOTS * sizeof(taxi_tip_slot));
}

// Pays the popups at a trip end, into the cash display when one is given.
void pay_tips(taxi_fare_session *s, taxi_cash_glyphs *glyphs)
{
    // Worked on as a typed copy of the session's tip storage, so the parked slots must be put back
    // at the end.
    taxi_tip_slot slots[TAXI_TIP_SLOTS];
    taxi_fare_session_tips_get(s, slots);
    if (glyphs)
        taxi_fare_collect_tips_display(&s->money, slots, &s->tip_active, glyphs);
    else {
        taxi_fare_collect_tips(&s->money, slots);
        s->tip_active = 0;
    }
    taxi_fare_session_tips_put(s, slots);
}

// Hands a finished trip end back from its copies: the session, the rider and
// the shown cash glyphs, then the pickup record, which loses its aboard
// destination and takes the trip's voice.
void commit_trip_end(const taxi_fare_session &s, const taxi_customer &r, const taxi_cash_glyphs &g,
                     taxi_fare_session *session, taxi_pickup_record *pickup, taxi_customer *rider,
                     taxi_cash_glyphs *glyphs)
{
    *session = s;
    *rider = r;
    if (glyphs)
        *glyphs = g;
    pickup->destination_aboard = -1;
    // A normal end has put its rating flags here; a challenge end leaves the voice chosen at the
    // trip's start.
    pickup->voice = s.trip.voice;
}

} // namespace

// A remaining of 0 marks the slot as empty for taxi_fare_collect_tips. The amounts must be left
// alone, because that function reads them after parking.
void taxi_tip_slot_park(taxi_tip_slot *slot)
{
    slot->remaining = 0;
    slot->first_x = 0x7000;
    slot->first_y = 0x1000;
    slot->second_x = 0xC000;
    slot->second_y = 0x9400;
}

void taxi_fare_session_tips_get(const taxi_fare_session *session, taxi_tip_slot *slots)
{
    std::memcpy(slots, session->tips, sizeof session->tips);
}

void taxi_fare_session_tips_put(taxi_fare_session *session, const taxi_tip_slot *slots)
{
    std::memcpy(session->tips, slots, sizeof session->tips);
}

void taxi_game_settings_defaults(taxi_fare_session *session)
{
    if (session)
        std::memcpy(session->settings, kDefaultSettings, sizeof kDefaultSettings);
}

// Bit 7 of the first byte, or null settings, hands back the caller's value. Otherwise bits 5 and 6
// pick 3, 5 or 10 minutes in ticks, or with both clear the seconds in settings[5], so 50 there
// gives 3000.
int32_t taxi_game_initial_clock(const uint8_t *settings, int32_t caller)
{
    if (!settings)
        return caller;
    if (settings[0] & 0x80)
        return caller;
    switch ((settings[0] >> 5) & 3) {
    case 1:
        return 10800;
    case 2:
        return 18000;
    case 3:
        return 36000;
    default:
        return int32_t{settings[5]} * 60;
    }
}

int taxi_fare_session_init(taxi_fare_session *session)
{
    if (!session)
        return -1;
    std::memset(session, 0, sizeof *session);
    // Must come before the clock, which is worked out from these settings.
    taxi_game_settings_defaults(session);
    session->main_clock = taxi_game_initial_clock(session->settings, 0);
    session->trip.customer = -1;
    session->trip.destination = -1;
    // The worst values: 99 is the lowest rank taxi_results_rank gives, and 8 is the licence for no
    // earnings.
    session->rank = 99;
    session->money.licence = 8;
    taxi_expiry_display_reset(&session->expiry);
    session->distance.x = -68;
    return 0;
}

int taxi_main_clock_step(int32_t *main_clock, const taxi_clock_tick *tick)
{
    if (!main_clock || !tick)
        return -1;
    if (tick->hold || tick->pause || taxi_rule_challenge(tick->rule))
        return 0;
    // A nonzero gate stops the countdown but not the test below, so a clock already at 0 still
    // reports 1.
    if (tick->gate == 0)
        *main_clock = taxi_wrap_sub(*main_clock, tick->ticks);
    if (*main_clock <= 0) {
        *main_clock = 0;
        return 1;
    }
    return 0;
}

int taxi_trip_clock_step(taxi_trip *trip, const taxi_clock_tick *tick)
{
    if (!trip || !tick)
        return -1;
    if (tick->hold || tick->pause || taxi_rule_challenge(tick->rule) || !trip->active)
        return 0;
    trip->clock = taxi_wrap_sub(trip->clock, tick->ticks);
    // The clock is not clamped, so an active trip that has run out reports 1 again on each later
    // step.
    return trip->clock <= 0 ? 1 : 0;
}

int taxi_clock_transfer(int32_t *main_clock, taxi_trip *trip, taxi_settlement *result, const taxi_clock_tick *tick)
{
    if (!main_clock || !trip || !result || !tick)
        return -1;
    if (tick->hold || tick->pause || taxi_rule_challenge(tick->rule))
        return 0;
    int reached = 0;
    // The pickup bonus moves only during a trip, the delivery bonus at any time. Both may move in
    // one call, up to 32 clock ticks for each tick.
    if (trip->active && trip->pickup_bonus != 0)
        reached |= move_bonus(main_clock, &trip->pickup_bonus, tick->ticks);
    if (result->delivery_bonus != 0)
        reached |= move_bonus(main_clock, &result->delivery_bonus, tick->ticks);
    result->bonus_timer = taxi_wrap_sub(result->bonus_timer, tick->ticks);
    if (result->bonus_timer < 0)
        result->bonus_timer = 0;
    return reached;
}

int taxi_fare_session_gate_step(taxi_fare_session *session, const taxi_clock_tick *tick)
{
    if (!session || !tick)
        return -1;
    // Unlike the clocks, the gate also runs down under challenge rules.
    if (tick->hold || tick->pause || session->gate == 0)
        return 0;
    session->gate = taxi_wrap_sub(session->gate, tick->ticks);
    if (session->gate < 0)
        session->gate = 0;
    return 0;
}

int taxi_fare_session_expiry_step(taxi_fare_session *session, int32_t ticks)
{
    if (!session)
        return -1;
    if (!session->main_expired || session->session_over || taxi_rule_challenge(session->settings[0]))
        return 0;
    if (taxi_expiry_display_step(&session->expiry, ticks) != 1)
        return 0;
    // Clearing main_expired with the session's end makes the 1 a single event: the next call
    // returns at the test above.
    session->session_over = 2;
    session->main_expired = 0;
    return 1;
}

int taxi_trip_start(taxi_trip *trip, const taxi_trip_request *request, uint8_t *out_flag)
{
    if (!trip || !request || !out_flag || request->customer > 127)
        return -1;
    const bool challenge = taxi_rule_challenge(request->rule);
    const int32_t difficulty = request->settings3 & 0x0F;
    // The class and the difficulty index the tables below, so their ranges are checked first. A
    // challenge trip uses no table and skips the test.
    if (!challenge && (request->fare_class > 4 || difficulty < 1 || difficulty > 8))
        return -1;
    taxi_trip t = *trip;
    const uint8_t voice = static_cast<uint8_t>(taxi_rem_trunc(taxi_i32(request->choice), 2) + 12);
    if (!challenge) {
        // Each whole 4096 units of route is worth 60 ticks before scaling. For route 40960, class
        // 0 and difficulty 4: 10 x 4096 x 60 is 2457600, shifted to 600; times 25600, over 100 and
        // shifted by 8, it is 600 again.
        const int32_t t1 = taxi_wrap_mul(
            taxi_wrap_mul(taxi_div_trunc(request->route_length, 4096), kCategoryScale[request->fare_class]), 60);
        const int32_t t2 = taxi_asr(t1, 12);
        const int32_t t3 = taxi_wrap_mul(t2, kDifficulty[difficulty - 1]);
        int32_t time = taxi_asr(taxi_div_trunc(t3, 100), 8);
        t.distance_state = 1;
        if (taxi_rule_normal(request->rule)) {
            // Under Normal Rules the trip may not outlast the main clock with its bonus. A time of
            // 600 in class 0 brings a bonus of 300; with 200 on the main clock the cap is 500, and
            // the trip gets 500.
            t.pickup_bonus = taxi_asr(taxi_wrap_mul(time, kAllowance[request->fare_class]), 12);
            const int32_t cap = taxi_wrap_add(request->main_clock, t.pickup_bonus);
            if (time > cap)
                time = cap;
        }
        t.clock = time;
        t.allowance = time;
    }
    t.customer = taxi_i32(request->customer);
    t.destination = -1;
    t.arrow_scale = 256;
    t.scale2 = 256;
    t.zero24 = 0;
    t.active = 1;
    t.voice = voice;
    *trip = t;
    *out_flag = challenge ? 0 : 1;
    return 0;
}

int taxi_fare_start(taxi_fare *money, int32_t route_length)
{
    if (!money)
        return -1;
    // The remainder below 256 becomes hundredths, and the dollars and cents are each halved. A
    // route of 1152 is 4 and 128/256, so 50 cents, and starts the meter at 2.25. Pending money is
    // replaced here, not added to.
    int32_t cents = taxi_div_trunc(taxi_wrap_mul(taxi_rem_trunc(route_length, 256), 100), 256);
    if (cents > 99)
        cents = 99;
    money->pending_dollars = taxi_div_trunc(taxi_div_trunc(route_length, 256), 2);
    money->pending_cents = taxi_div_trunc(cents, 2);
    taxi_fare_carry(&money->pending_dollars, &money->pending_cents);
    return 0;
}

int taxi_fare_session_pickup(taxi_fare_session *session, const taxi_customer *customer, uint32_t index,
                             uint32_t choice)
{
    if (!session || !customer)
        return -1;
    // The trip start can refuse the request, so the session is stored only after it has succeeded.
    taxi_fare_session s = *session;
    const taxi_trip_request request = {index,           customer->route_length, s.main_clock, choice,
                                       customer->fare_class, s.settings[0],      s.settings[3], 0};
    uint8_t flag = 0;
    if (taxi_trip_start(&s.trip, &request, &flag) != 0)
        return -1;
    taxi_fare_start(&s.money, customer->route_length);
    *session = s;
    return 0;
}

void taxi_customer_walk_away(taxi_customer *rider, const taxi_trip_end_request *request)
{
    // Clears bit 1, sets bits 0 and 6 and keeps the other flags.
    rider->flags = static_cast<uint8_t>((rider->flags & 0xBC) | 0x41);
    rider->frame = 0;
    rider->frame_period = 10;
    rider->gesture = 1;
    rider->walk_away = 0;
    rider->timer = 10;
    rider->step = 0;
    rider->x = request->exit_x;
    rider->y = request->exit_y;
    rider->z = request->exit_z;
    rider->frame_key = TAXI_FRAME_KEY_GESTURE1;
}

int taxi_trip_end_normal(taxi_trip *trip, taxi_settlement *result, taxi_customer *rider,
                         const taxi_trip_end_request *request)
{
    if (!trip || !result || !rider || !request || taxi_rule_challenge(request->rule))
        return -1;
    const bool delivered = request->delivered != 0;
    uint8_t rating;
    // Starts from the bonus still being moved, so a failed trip does not cancel what an earlier
    // delivery has left; a delivery replaces it.
    int32_t bonus = result->delivery_bonus;
    if (trip->allowance == 0) {
        rating = delivered ? 3 : 4;
        if (delivered)
            bonus = 0;
    } else if (!delivered) {
        rating = 4;
    } else {
        // The share of time left, cut to a whole percent, so it must be read before the clock is
        // zeroed below. Of 600 ticks, 126 left is 21 and rates 1, 121 is 20 and rates 2, 65 is 10
        // and rates 3.
        const int32_t percent = taxi_div_trunc(taxi_wrap_mul(trip->clock, 100), trip->allowance);
        rating = percent > 20 ? 1 : percent >= 11 ? 2 : 3;
        bonus = rating == 1 ? 300 : rating == 2 ? 120 : 0;
    }
    // Bit 0 comes from the caller's choice, bit 1 marks rating 2, and bit 2 marks ratings 3 and 4.
    const uint8_t flags = static_cast<uint8_t>((request->choice & 1) | (rating == 2 ? 2 : 0) | (rating >= 3 ? 4 : 0));

    trip->destination = -1;
    trip->clock = 0;
    trip->arrow_scale = 256;
    trip->scale2 = 256;
    trip->active = 0;
    trip->distance_state = 0;
    trip->voice = flags;

    result->rating = rating;
    result->zero1 = 0;
    if (delivered)
        result->delivered = static_cast<uint8_t>(result->delivered + 1);
    result->combo = 0;
    // taxi_settlement_display_step counts this down and clears the rating when it runs out.
    result->timer = 180;
    result->delivery_bonus = bonus;
    if (delivered && taxi_rule_normal(request->rule)) {
        result->bonus_timer = 120;
        result->bonus_shown = bonus;
    }
    taxi_customer_walk_away(rider, request);
    return 0;
}

// The challenge counterpart of taxi_trip_end_normal. It gives no rating or time bonus and leaves
// the trip's clock and voice as they are.
int taxi_trip_end_turn(taxi_trip *trip, taxi_settlement *result, taxi_customer *rider,
                       const taxi_trip_end_request *request)
{
    if (!trip || !result || !rider || !request || !taxi_rule_challenge(request->rule))
        return -1;
    trip->active = 0;
    trip->destination = -1;
    trip->arrow_scale = 256;
    trip->scale2 = 256;
    trip->distance_state = 0;
    if (request->delivered)
        result->delivered = static_cast<uint8_t>(result->delivered + 1);
    result->combo = 0;
    taxi_customer_walk_away(rider, request);
    return 0;
}

int taxi_fare_session_end_display(taxi_fare_session *session, taxi_pickup_record *pickup, taxi_customer *rider,
                                  const taxi_trip_end_request *request, taxi_cash_glyphs *glyphs)
{
    if (!session || !pickup || !rider || !request || taxi_rule_challenge(request->rule) ||
        request->rule != session->settings[0])
        return -1;
    taxi_fare_session s = *session;
    taxi_customer r = *rider;
    taxi_cash_glyphs g{};
    if (glyphs)
        g = *glyphs;
    const bool delivered = request->delivered != 0;
    if (delivered) {
        // taxi_fare_session_gate_step counts this down; taxi_main_clock_step stands still while
        // the gate it is given is nonzero.
        s.gate = TAXI_GATE_TICKS;
        // Tips go into the pending money, so they must be paid before it is settled below. A trip
        // that was not delivered pays no tips and settles nothing.
        pay_tips(&s, glyphs ? &g : nullptr);
    }
    if (taxi_trip_end_normal(&s.trip, &s.result, &r, request) != 0)
        return -1;
    s.result.combo = 0;
    s.tip_dollars = 0;
    s.tip_cents = 0;
    if (delivered) {
        taxi_fare_normalize_pending(&s.money);
        const taxi_fare before = s.money;
        const uint8_t previous = s.rank;
        taxi_fare_settle(&s.money);
        // The rank is looked up with the new total, so this must follow the settling. The previous
        // rank stays when no table entry is beaten.
        if (s.rank_enabled)
            s.rank = taxi_results_rank(s.money.dollars, s.money.cents, s.ranking, previous);
        if (settlement_trace) {
            std::fprintf(settlement_trace, "%u %u %u", unsigned{s.rank_enabled}, unsigned{previous},
                         unsigned{s.rank});
            taxi_fare_trace(settlement_trace, &before);
            taxi_fare_trace(settlement_trace, &s.money);
            for (uint32_t v : s.ranking)
                std::fprintf(settlement_trace, " %u", v);
            std::fputc('\n', settlement_trace);
        }
    }
    commit_trip_end(s, r, g, session, pickup, rider, glyphs);
    return 0;
}

int taxi_fare_session_end_turn_display(taxi_fare_session *session, taxi_pickup_record *pickup,
                                       taxi_customer *rider, const taxi_trip_end_request *request, uint8_t *out,
                                       taxi_cash_glyphs *glyphs)
{
    // Both the session and the request must be under a challenge rule, and only a delivery is
    // accepted; a failed turn returns -1.
    if (!session || !pickup || !rider || !request || !out || !taxi_rule_challenge(session->settings[0]) ||
        !taxi_rule_challenge(request->rule) || !request->delivered)
        return -1;
    taxi_fare_session s = *session;
    taxi_customer r = *rider;
    taxi_cash_glyphs g{};
    if (glyphs)
        g = *glyphs;
    s.gate = TAXI_GATE_TICKS;
    // The tips join the pending money, which a challenge end does not settle.
    pay_tips(&s, glyphs ? &g : nullptr);
    if (taxi_trip_end_turn(&s.trip, &s.result, &r, request) != 0)
        return -1;
    const uint8_t request_rank = static_cast<uint8_t>(taxi_challenge_delivery_rank_request(4, s.main_clock));
    // A delivery with time left raises main_expired too, although the clock has not run out.
    if (request_rank == 1)
        s.main_expired = 1;
    commit_trip_end(s, r, g, session, pickup, rider, glyphs);
    *out = request_rank;
    return 0;
}

// The end without a cash display: tips are still collected, but no wheels are touched.
int taxi_fare_session_end(taxi_fare_session *session, taxi_pickup_record *pickup, taxi_customer *rider,
                          const taxi_trip_end_request *request)
{
    return taxi_fare_session_end_display(session, pickup, rider, request, nullptr);
}

int taxi_fare_session_end_turn(taxi_fare_session *session, taxi_pickup_record *pickup, taxi_customer *rider,
                               const taxi_trip_end_request *request, uint8_t *out)
{
    return taxi_fare_session_end_turn_display(session, pickup, rider, request, out, nullptr);
}

int taxi_fare_collect_tips(taxi_fare *money, taxi_tip_slot *slots)
{
    if (!money || !slots)
        return -1;
    for (int i = 0; i < TAXI_TIP_SLOTS; ++i) {
        taxi_tip_slot &slot = slots[i];
        if (slot.remaining == 0)
            continue;
        // Parking leaves the slot's dollars and cents in place for the two sums below.
        taxi_tip_slot_park(&slot);
        money->pending_dollars = taxi_wrap_add(money->pending_dollars, slot.dollars);
        money->pending_cents = taxi_wrap_add(money->pending_cents, slot.cents);
    }
    // One carry after the loop is enough, since it moves any number of hundreds: three tips of 50
    // cents become 1.50.
    taxi_fare_carry(&money->pending_dollars, &money->pending_cents);
    return 0;
}

int taxi_fare_collect_tips_display(taxi_fare *money, taxi_tip_slot *slots, uint8_t *active,
                                   taxi_cash_glyphs *glyphs)
{
    if (!money || !slots || !active || !glyphs)
        return -1;
    std::FILE *trace = taxi_tip_collection_trace_file();
    if (trace)
        trace_collection(trace, *money, *active, glyphs, slots);
    taxi_fare_collect_tips(money, slots);
    *active = 0;
    // Needs the collected money, so it follows the collection. The copy below then sets the meter
    // wheels straight on their targets, so the tips appear without a roll; the earned wheels still
    // roll to theirs.
    taxi_cash_glyphs_targets(glyphs, money);
    std::memcpy(glyphs->meter, glyphs->meter_target, sizeof glyphs->meter);
    if (trace) {
        trace_collection(trace, *money, *active, glyphs, slots);
        std::fputc('\n', trace);
    }
    return 0;
}

int taxi_fare_normalize_pending(taxi_fare *money)
{
    if (!money)
        return -1;
    taxi_fare_carry(&money->pending_dollars, &money->pending_cents);
    return 0;
}

// The floors fall, so the first one reached gives the best class. They are inclusive: 5001 is
// class 2, while 5000 falls to class 3. Any smaller positive amount up to 1000 dollars is 7, and
// nothing or a debt is 8.
uint8_t taxi_results_license(int32_t dollars, int32_t cents)
{
    // The lowest dollars of classes 0..6.
    static const int32_t floors[7] = {20001, 10001, 5001, 4001, 3001, 2001, 1001};
    for (uint8_t k = 0; k < 7; ++k)
        if (dollars >= floors[k])
            return k;
    if (dollars >= 1 || (dollars == 0 && cents > 0))
        return 7;
    return 8;
}

int32_t taxi_fare_settle(taxi_fare *money)
{
    if (!money)
        return -1;
    money->dollars = taxi_wrap_add(money->dollars, money->pending_dollars);
    money->cents = taxi_wrap_add(money->cents, money->pending_cents);
    // Emptied once moved, so settling again adds nothing.
    money->pending_dollars = 0;
    money->pending_cents = 0;
    // The licence is judged from the dollars, so the carry has to come first.
    taxi_fare_carry(&money->dollars, &money->cents);
    money->licence = taxi_results_license(money->dollars, money->cents);
    money->top_class = money->licence < 3 ? 1 : 0;
    return money->dollars;
}

uint8_t taxi_results_rank(int32_t dollars, int32_t cents, const uint32_t *ranking, uint8_t previous)
{
    int32_t rank = previous;
    if (ranking) {
        for (int k = 0; k < TAXI_RANKING_VALUES; ++k) {
            // Each value packs the dollars from bit 15 up and the cents in bits 8 to 14; the low
            // byte is ignored. The first entry strictly below the total gives the rank, so a tie
            // stays behind the entry it equals. The rank is a true place only if the table is in
            // falling order.
            const int32_t d = taxi_i32(ranking[k] >> 15);
            const int32_t c = taxi_i32((ranking[k] >> 8) & 0x7F);
            if (d < dollars || (d == dollars && c < cents)) {
                rank = k + 1;
                break;
            }
        }
    }
    if (rank < 1)
        rank = 1;
    if (rank > 99)
        rank = 99;
    return static_cast<uint8_t>(rank);
}

int taxi_fare_session_cash_targets(const taxi_fare_session *session, taxi_cash_glyphs *glyphs)
{
    if (!session || !glyphs)
        return -1;
    // taxi_cash_glyphs_targets sets both groups, so the meter's old targets are saved and put back
    // when no trip is active. The meter then keeps its last fare while the earned wheels follow
    // the total.
    uint16_t meter[TAXI_CASH_METER_CELLS];
    std::memcpy(meter, glyphs->meter_target, sizeof meter);
    taxi_cash_glyphs_targets(glyphs, &session->money);
    if (!session->trip.active)
        std::memcpy(glyphs->meter_target, meter, sizeof meter);
    return 0;
}

int taxi_challenge_delivery_rank_request(int32_t kind, int32_t clock)
{
    return (kind == 4 || kind == 5 || kind == 7) && clock != 0 ? 1 : 0;
}

void taxi_fare_settlement_trace(std::FILE *file) { settlement_trace = file; }

int taxi_results_scores_decode(uint32_t *values, const uint8_t *data, size_t size)
{
    // The size must match exactly: a 4 byte mark, a 4 byte count, then 8 bytes an entry. All is
    // checked before values, which needs room for TAXI_RANKING_VALUES numbers, is written.
    if (!values || !data || size != 8 + 8 * TAXI_RANKING_VALUES || std::memcmp(data, "QVS1", 4) != 0 ||
        taxi_le_u32(data + 4) != TAXI_RANKING_VALUES)
        return -1;
    // The number is the second half of its entry, so the first one is at byte 12.
    for (int k = 0; k < TAXI_RANKING_VALUES; ++k)
        values[k] = taxi_le_u32(data + 8 + 8 * k + 4);
    return 0;
}

int taxi_results_scores_load(uint32_t *values, const char *path)
{
    if (!values || !path)
        return -1;
    std::vector<uint8_t> file;
    if (taxi_file_read_all(path, 0, 8 + 8 * TAXI_RANKING_VALUES, &file) != 0)
        return -1;
    return taxi_results_scores_decode(values, file.data(), file.size());
}
