/*
 * Steps the HUD's animations and turns their state into positions and sprite plans. Money goes
 * through two stages: taxi_cash_glyphs_targets turns the amounts into wheel targets, and
 * taxi_cash_glyphs_step rolls the shown wheels towards them. The rank panel's state lives in two
 * byte records of the host, so a step reads them into a struct, advances it and writes it back.
 * taxi_settlement_display_step runs the rating timer, the cash wheels and the rank panel together
 * under one set of hold flags; the distance and expiry displays are stepped on their own.
 */
#include "rules/fares/fare_display.h"

#include <cstring>

#include "common/le.h"
#include "common/wrap.h"
#include "rules/fares/fare.h"

namespace {

std::FILE *glyph_trace = nullptr;
uint32_t glyph_trace_count = 0;
std::FILE *collection_trace = nullptr;

constexpr uint32_t kGlyphTraceLines = 16384;

// The amount in decimal as "%d" writes it (a minus sign, then the digits of
// the magnitude, which for INT32_MIN only an unsigned holds). Formatting runs
// twice a tick, so it does not go through printf.
void decimal(char *out, int32_t value)
{
    // Ten digits hold the largest magnitude, 2,147,483,648; with the sign and the terminator, out
    // needs 12 bytes.
    char reversed[10];
    int n = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *out++ = '-';
    while (n > 0)
        *out++ = reversed[--n];
    *out = '\0';
}

// One group of wheels: `cells` targets from the amount, with its comma and
// point cells left as they are.
void group_targets(uint16_t *targets, int cells, int comma, int point, int32_t dollars, int32_t cents, int step)
{
    char digits[16];
    decimal(digits, dollars);
    char text[32];
    int n = 0;
    const int len = static_cast<int>(std::strlen(digits));
    for (int i = 0; i < len; ++i) {
        // A comma goes where a multiple of three digits is left, but not straight after the minus
        // sign: "-123" has three left at index 1.
        if (i > 0 && (len - i) % 3 == 0 && digits[i - 1] != '-')
            text[n++] = ',';
        text[n++] = digits[i];
    }
    // The magnitude in unsigned arithmetic: negating INT32_MIN wraps.
    const uint32_t c = cents < 0 ? 0u - static_cast<uint32_t>(cents) : static_cast<uint32_t>(cents);
    text[n++] = '.';
    text[n++] = static_cast<char>('0' + (c / 10) % 10);
    text[n++] = static_cast<char>('0' + c % 10);
    char cell[16];
    std::memset(cell, ' ', sizeof cell);
    // Set flush right. An amount too long for the group is not cut: all cells stay spaces, so its
    // digit wheels go blank, as for 1,000,000.00 in 10 cells.
    if (n <= cells)
        std::memcpy(cell + cells - n, text, static_cast<size_t>(n));
    for (int i = 0; i < cells; ++i) {
        if (i == comma || i == point)
            continue;
        // Anything but a digit, a minus sign included, becomes a blank. With 10 cells and step 6,
        // 1234.05 fills cells 2 to 9: cell 2 gets 6, cell 4 gets 12, cell 9 gets 30.
        targets[i] = cell[i] >= '0' && cell[i] <= '9' ? static_cast<uint16_t>(step * (cell[i] - '0')) : uint16_t{TAXI_CASH_BLANK};
    }
}

// Wheels turn upwards only, one position a call, and pass from top to 0. An earned wheel going
// from digit 9 to 1 runs from 54 through 59 and 0 to 6, in 12 calls. Blanks do not roll: a blank
// target applies at once, and a blank wheel comes in at 0.
void step_wheel(uint16_t *wheel, uint16_t target, uint16_t top)
{
    if (*wheel == target)
        return;
    if (target == TAXI_CASH_BLANK)
        *wheel = TAXI_CASH_BLANK;
    else if (*wheel == TAXI_CASH_BLANK)
        *wheel = 0;
    else
        *wheel = *wheel >= top ? 0 : static_cast<uint16_t>(*wheel + 1);
}

void trace_targets(const taxi_cash_glyphs *g)
{
    for (uint16_t t : g->earned_target)
        std::fprintf(glyph_trace, " %u", unsigned{t});
    for (uint16_t t : g->meter_target)
        std::fprintf(glyph_trace, " %u", unsigned{t});
}

// The offsets here must stay the same as those in rank_write, or a step would move state between
// fields.
void rank_read(taxi_rank_display *s, const taxi_rank_display_owner *owner)
{
    s->rank = owner->panel[20];
    s->on = owner->panel[21];
    s->phase = owner->panel[22];
    s->x = taxi_le_i32(owner->panel + 24);
    s->hold = taxi_le_i32(owner->panel + 28);
    s->tens = taxi_le_u16(owner->digits + 136);
    s->units = taxi_le_u16(owner->digits + 138);
    s->tens_target = taxi_le_u16(owner->digits + 142);
    s->units_target = taxi_le_u16(owner->digits + 144);
}

void rank_write(const taxi_rank_display *s, const taxi_rank_display_owner *owner)
{
    owner->panel[20] = s->rank;
    owner->panel[21] = s->on;
    owner->panel[22] = s->phase;
    taxi_le_put_i32(owner->panel + 24, s->x);
    taxi_le_put_i32(owner->panel + 28, s->hold);
    taxi_le_put_u16(owner->digits + 136, s->tens);
    taxi_le_put_u16(owner->digits + 138, s->units);
    taxi_le_put_u16(owner->digits + 142, s->tens_target);
    taxi_le_put_u16(owner->digits + 144, s->units_target);
}

// The rank wheels have 80 positions and turn downwards, so 79 follows 0.
uint16_t roll_down(uint16_t wheel) { return wheel == 0 ? 79 : static_cast<uint16_t>(wheel - 1); }

} // namespace

taxi_cash_glyphs cash_glyphs;

void taxi_cash_glyphs_init(taxi_cash_glyphs *glyphs)
{
    if (glyphs)
        std::memset(glyphs, 0xFF, sizeof *glyphs);
}

void taxi_cash_glyphs_targets(taxi_cash_glyphs *glyphs, const taxi_fare *money)
{
    if (!glyphs || !money)
        return;
    // Decided once, so that a traced line gets both halves: money and old targets first, new
    // targets after. Past kGlyphTraceLines lines nothing is written until taxi_cash_glyphs_trace
    // zeroes the count.
    const bool trace = glyph_trace && glyph_trace_count < kGlyphTraceLines;
    if (trace) {
        std::fprintf(glyph_trace, "%ld %ld %ld %ld %u %u", long{money->dollars}, long{money->cents},
                     long{money->pending_dollars}, long{money->pending_cents}, unsigned{money->licence},
                     unsigned{money->top_class});
        trace_targets(glyphs);
    }
    // The last argument is the positions per digit. Ten digits by 6 or 8 give wheels of 60 or 80
    // positions, which the tops 59 and 79 in taxi_cash_glyphs_step must match.
    group_targets(glyphs->earned_target, TAXI_CASH_EARNED_CELLS, 3, 7, money->dollars, money->cents, 6);
    group_targets(glyphs->meter_target, TAXI_CASH_METER_CELLS, 2, 6, money->pending_dollars, money->pending_cents, 8);
    if (trace) {
        trace_targets(glyphs);
        std::fputc('\n', glyph_trace);
        ++glyph_trace_count;
    }
}

void taxi_cash_glyphs_step(taxi_cash_glyphs *glyphs)
{
    if (!glyphs)
        return;
    for (int i = 0; i < TAXI_CASH_EARNED_CELLS; ++i)
        step_wheel(&glyphs->earned[i], glyphs->earned_target[i], 59);
    for (int i = 0; i < TAXI_CASH_METER_CELLS; ++i)
        step_wheel(&glyphs->meter[i], glyphs->meter_target[i], 79);
}

void taxi_cash_glyphs_trace(std::FILE *file)
{
    glyph_trace = file;
    glyph_trace_count = 0;
}

void taxi_tip_collection_trace(std::FILE *file) { collection_trace = file; }
std::FILE *taxi_tip_collection_trace_file() { return collection_trace; }

int taxi_settlement_display_allowed(const taxi_settlement_flags *flags)
{
    if (!flags)
        return 0;
    return !flags->hold && !flags->session_over && !flags->hold2 && !flags->zero3 && !flags->pause &&
           !taxi_rule_challenge(flags->rule);
}

int taxi_settlement_display_step(taxi_settlement *result, taxi_cash_glyphs *glyphs,
                                 const taxi_rank_display_owner *owner, uint8_t rank,
                                 const taxi_settlement_flags *flags)
{
    // A null owner is accepted and means no rank panel; an owner lacking a record is refused
    // before anything changes.
    if (!result || !flags || (owner && !taxi_rank_display_owner_valid(owner)))
        return -1;
    if (!taxi_settlement_display_allowed(flags))
        return 0;
    // The timer may pass below 0 when ticks is above 1; the cleared rating then stops the
    // countdown.
    if (result->rating != 0 && result->timer != 0) {
        result->timer = static_cast<int16_t>(taxi_wrap_sub(result->timer, flags->ticks));
        if (result->timer <= 0) {
            result->rating = 0;
            result->zero1 = 0;
        }
    }
    taxi_cash_glyphs_step(glyphs);
    if (owner)
        taxi_rank_display_owned_step(owner, flags->rule, rank, 0, flags->ticks);
    return 0;
}

// A start sets the targets (rank 42 gives 32 and 16) and goes on to the first slide step in the
// same call. The position and the wheels are not reset, so they move on from where they stood.
void taxi_rank_display_step(taxi_rank_display *s, uint8_t rule, uint8_t rank, int start, int32_t ticks)
{
    if (!s || !taxi_rule_normal(rule))
        return;
    if (start) {
        s->tens_target = static_cast<uint16_t>((rank / 10) * 8);
        s->units_target = static_cast<uint16_t>((rank % 10) * 8);
        s->on = 1;
        s->phase = 0;
    } else if (!s->on) {
        return;
    }
    switch (s->phase) {
    case 0:
        // 640 is 2.5 pixels a tick: the way from 61952 to 51200 takes 17 steps of one tick, the
        // last one snapped to the resting place.
        s->x = taxi_wrap_sub(s->x, taxi_wrap_mul(640, ticks));
        if (s->x <= TAXI_RANK_PANEL_IN - 1) {
            s->x = TAXI_RANK_PANEL_IN;
            s->phase = 1;
        }
        break;
    case 1: {
        // Read before the tens wheel rolls, while the units are compared after rolling, so tens
        // that arrive in this call put off the hold to the next. Both roll one position a call,
        // whatever ticks is.
        const bool tens_there = s->tens == s->tens_target;
        if (!tens_there)
            s->tens = roll_down(s->tens);
        if (s->units != s->units_target)
            s->units = roll_down(s->units);
        if (s->units == s->units_target && tens_there) {
            s->phase = 2;
            s->hold = 180;
        }
        break;
    }
    case 2:
        s->hold = taxi_wrap_sub(s->hold, ticks);
        if (s->hold <= 0)
            s->phase = 3;
        break;
    default:
        s->x = taxi_wrap_add(s->x, taxi_wrap_mul(640, ticks));
        if (s->x > TAXI_RANK_PANEL_OUT - 1) {
            s->x = TAXI_RANK_PANEL_OUT;
            s->on = 0;
            s->phase = 0;
        }
        break;
    }
}

int taxi_rank_display_owner_valid(const taxi_rank_display_owner *owner)
{
    return owner && owner->panel && owner->digits ? 1 : 0;
}

int taxi_rank_display_owned_step(const taxi_rank_display_owner *owner, uint8_t rule, uint8_t rank, int start,
                                 int32_t ticks)
{
    if (!taxi_rank_display_owner_valid(owner))
        return -1;
    taxi_rank_display s;
    rank_read(&s, owner);
    // Stored even when the step below does nothing, while the wheel targets keep the rank of the
    // last start.
    s.rank = rank;
    taxi_rank_display_step(&s, rule, rank, start, ticks);
    rank_write(&s, owner);
    return 0;
}

int taxi_rank_hud_snapshot(taxi_rank_hud_view *view, const taxi_rank_display_owner *owner)
{
    if (!view || !taxi_rank_display_owner_valid(owner))
        return -1;
    taxi_rank_display s;
    rank_read(&s, owner);
    *view = taxi_rank_hud_view{s.on, {0, 0, 0}, s.x, s.tens, s.units};
    return 0;
}

int taxi_rank_hud_plan(taxi_rank_hud_plan_record *plan, const taxi_rank_hud_view *view, uint32_t slot)
{
    if (!plan || !view)
        return -1;
    // Built aside, so a bad slot leaves the caller's plan untouched. With the panel off the plan
    // is all zeros and slot is not checked.
    taxi_rank_hud_plan_record p{};
    if (view->on) {
        if (slot >= 5)
            return -1;
        p.shown = 1;
        p.slot_key = 0x087EC33Cu + 8u * slot;
        p.x = taxi_asr(view->x, 8);
        p.y = 88;
        const uint16_t wheels[2] = {view->tens, view->units};
        for (int k = 0; k < 2; ++k) {
            p.digits[k].source = 0x080C7D8Cu;
            p.digits[k].frame = wheels[k];
            p.digits[k].entry = static_cast<uint8_t>(9 + k);
            p.digits[k].set = 6;
            p.digits[k].x = p.x + (k == 0 ? 10 : 19);
            p.digits[k].y = 100;
        }
    }
    *plan = p;
    return 0;
}

int taxi_rank_bitmap_rect(taxi_rect *rect, int32_t x)
{
    if (!rect || x < 0)
        return -1;
    const int32_t b = x & ~1;
    if (b > 239) {
        *rect = taxi_rect{0, 0, 0, 0};
        return 0;
    }
    // The width is cut at the 240 pixel edge and rounded down to a multiple of 4: x 210 leaves 30
    // pixels, giving a rectangle at 208 that is 28 wide. Beyond 237 the width comes to 0, and the
    // height goes to 0 with it.
    const int32_t room = 240 - b;
    *rect = taxi_rect{x & ~3, 88, (room < 36 ? room : 36) & ~3, b <= 236 ? 32 : 0};
    return 0;
}

void taxi_distance_display_step(taxi_distance_display *d, taxi_trip *trip, int32_t ticks, int toggle)
{
    if (!d || !trip || !trip->active)
        return;
    if (trip->distance_state == 1) {
        switch (d->phase) {
        case 0:
            d->x = taxi_wrap_add(d->x, taxi_wrap_mul(4, ticks));
            // At one tick a call, 18 calls bring x from -68 to exactly 4; the 19th passes it, is
            // pulled back and starts the hold.
            if (d->x > 4) {
                d->x = 4;
                d->hold = 300;
                d->phase = 1;
            }
            break;
        case 1:
            d->hold = taxi_wrap_sub(d->hold, ticks);
            if (d->hold <= 0) {
                d->hold = 0;
                d->phase = 2;
            }
            break;
        default:
            d->x = taxi_wrap_sub(d->x, taxi_wrap_mul(4, ticks));
            if (d->x < -67) {
                d->x = -68;
                d->phase = 0;
                trip->distance_state = 2;
            }
            break;
        }
    } else if (toggle) {
        // Ignored while the panel runs. A finished panel (2) goes to 0 first, so showing it again
        // takes a second toggle.
        trip->distance_state = trip->distance_state == 0 ? 1 : 0;
    }
}

int taxi_distance_display_position(const taxi_distance_display *d, const taxi_trip *trip, int32_t *x, int32_t *y)
{
    if (!d || !trip || !x || !y || !trip->active || trip->distance_state == 0)
        return 0;
    *x = d->x & ~3;
    *y = 24;
    return 1;
}

void taxi_expiry_display_reset(taxi_expiry_display *display)
{
    if (display)
        *display = taxi_expiry_display{0, 0, 64};
}

int taxi_expiry_display_step(taxi_expiry_display *e, int32_t ticks)
{
    if (!e)
        return 0;
    if (!e->holding) {
        int32_t scale = taxi_wrap_add(e->scale, taxi_wrap_mul(4, ticks));
        // Exactly 256 is pushed to 257 so that the hold starts now and not a call later. From 64
        // at one tick a call, this is the 48th call.
        if (scale == 256)
            scale = 257;
        if (scale > 256) {
            e->scale = 257;
            e->holding = 1;
            e->hold = 120;
        } else {
            e->scale = static_cast<int16_t>(scale);
        }
        return 0;
    }
    e->hold = static_cast<int16_t>(taxi_wrap_sub(e->hold, ticks));
    return e->hold <= 0 ? 1 : 0;
}
