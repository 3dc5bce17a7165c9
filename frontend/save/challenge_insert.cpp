/*
 * Converts a challenge result to the stored value and hundredths, then places it in a ranked list
 * of save records. The public functions differ in conversion and in ranking direction, and share
 * one walk that finds the position, builds the record and puts it in. The walk trusts the list to
 * be ordered best first already. The table at the end offers the same functions over raw bytes.
 */
#include "frontend/save/challenge_insert.h"

#include "common/wrap.h"

namespace {

enum order { larger_first, smaller_first };

// The shared walk: value and hundredths are already in stored form.
int challenge_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, uint32_t value, uint32_t hundredths,
                     order rank)
{
    if (!list || slot > 1)
        return 0;
    uint32_t position = 0;
    // Stops at the first invalid entry, even if valid ones follow it. Smaller-first compares
    // values only, because the timed results carry 0 hundredths.
    while (position < TAXI_SAVE_RECORD_LIST) {
        const taxi_save_record *entry = &list[position];
        uint32_t entry_value = taxi_save_record_value(entry);
        bool ahead;
        if (rank == smaller_first)
            ahead = entry_value <= value;
        else
            ahead = entry_value > value || (entry_value == value && taxi_save_record_hundredths(entry) >= hundredths);
        if (!taxi_save_record_valid(entry) || !ahead)
            break;
        ++position;
    }
    if (position == TAXI_SAVE_RECORD_LIST)
        return 0;

    // Read before the put, which moves the entry at this position. With driver 2 and slot 1 the
    // shifted parts are 0x40 and 0x80, joined to the valid bit and the kept class bits.
    uint8_t kept_class = static_cast<uint8_t>(list[position].bytes[0] & TAXI_SAVE_RECORD_CLASS_MASK);
    uint8_t flags = static_cast<uint8_t>(TAXI_SAVE_RECORD_VALID | kept_class | (driver & 3u) << 5 | (slot & 1u) << 7);
    taxi_save_record record;
    taxi_save_record_pack(&record, flags, value, hundredths);
    taxi_save_record_list_put(list, position, &record);
    return static_cast<int>(position) + 1;
}

int timed_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t limit, int32_t time)
{
    // With a limit of 1200 and 300 left on the clock, 900 is stored. More time left than the limit
    // gives a negative result, which the clamp turns into 0.
    int32_t elapsed = limit - static_cast<int16_t>(time); // both within 16 bits: no overflow
    return challenge_insert(list, slot, driver, taxi_save_record_value_clamp(elapsed, nullptr), 0, smaller_first);
}

} // namespace

int taxi_challenge_distance_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t distance)
{
    int32_t whole = taxi_asr(distance, 8);
    // For 0x1280 the whole part is 18 and the low byte 128, so the hundredths are 12800 >> 8 = 50.
    uint32_t hundredths = (taxi_u32(distance) & 0xFFu) * 100u >> 8;
    int saturated = 0;
    uint32_t value = taxi_save_record_value_clamp(whole, &saturated);
    // A distance of -1 has whole part -1 but low byte 255, which would leave 99 hundredths beside
    // a value clamped to 0. A saturated value takes the highest hundredths, so the stored pair is
    // the largest possible.
    if (whole < 0)
        hundredths = 0;
    else if (saturated)
        hundredths = TAXI_SAVE_RECORD_HUNDREDTHS_MAX;
    return challenge_insert(list, slot, driver, value, hundredths, larger_first);
}

int taxi_challenge_flag_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time)
{
    return timed_insert(list, slot, driver, 1200, time);
}

int taxi_challenge_ball_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time)
{
    return timed_insert(list, slot, driver, 2700, time);
}

int taxi_challenge_turn_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time)
{
    return timed_insert(list, slot, driver, 2100, time);
}

int taxi_challenge_bound_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t time)
{
    return timed_insert(list, slot, driver, 2400, time);
}

int taxi_challenge_drift_insert(taxi_save_record *list, uint32_t slot, uint32_t driver, int32_t score)
{
    // The cast comes before the clamp: a score of 40000 wraps to -25536 and is stored as 0.
    uint32_t value = taxi_save_record_value_clamp(static_cast<int16_t>(score), nullptr);
    return challenge_insert(list, slot, driver, value, 0, larger_first);
}

namespace {

// The bytes must hold records in the taxi_save_record layout, since they are used in place.
taxi_save_record *words_of(uint8_t *words) { return reinterpret_cast<taxi_save_record *>(words); }

} // namespace

// The position in the table selects the insert, and drift comes fourth, before turn and bound,
// unlike the order of the definitions above. The lambdas only adapt the pointer type.
const taxi_challenge_inserts taxi_challenge_save_inserts = {{
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_distance_insert(words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_flag_insert(words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_ball_insert(words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_drift_insert(words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_turn_insert(words_of(w), s, d, v); },
    [](uint8_t *w, uint32_t s, uint32_t d, int32_t v) { return taxi_challenge_bound_insert(words_of(w), s, d, v); },
}};
