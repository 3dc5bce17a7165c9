/*
 * Takes a finished challenge run from its result to the save block. A completion function inserts
 * the run into one profile's three record words through the caller's insert table and reports the
 * place taken. The failure and success steps are meant to be called repeatedly with elapsed ticks,
 * and they answer with event bits for the host. The string functions turn the run's value and the
 * stored words into result texts, and the commit then decides which changes stay by working from a
 * snapshot. That snapshot must date from before the completion, or the run would be inserted on
 * top of itself. Nothing is remembered here between calls; progress lives in the caller's
 * structures and blocks.
 */
#include "rules/challenges/challenge_record.h"

#include <cstdio>
#include <cstring>

#include "common/le.h"
#include "common/wrap.h"

namespace {

// Starting clocks in ticks, 60 to the second, so 1200 is 20 seconds. The result texts subtract the
// clock left from these to get the elapsed time. Jump and Drift hold 0 because their results are
// not times and their branches never read the table.
const int32_t kLimits[TAXI_CHALLENGE_KINDS] = {0, 1200, 2700, 0, 2100, 2400};

bool challenge_settings_ok(const uint8_t *block) { return taxi_challenge_settings(block[0]); }

// Shared body of the six completions. `challenge` indexes the insert table before any range check,
// so callers must pass one of the challenge constants. The arguments are tested before the gate: a
// bad one gives -1 even for a run that did not succeed.
int complete(uint8_t *block, uint32_t slot, uint32_t driver, uint32_t challenge, int32_t value, bool gate,
             uint8_t *place, const taxi_challenge_inserts *inserts)
{
    if (!block || !place || !inserts || !inserts->insert[challenge] || slot >= 2)
        return -1;
    if (!gate)
        return 0;
    const int taken = inserts->insert[challenge](taxi_challenge_record_words(block, slot, challenge), slot, driver,
                                                 value);
    *place = static_cast<uint8_t>(taken);
    return taken;
}

// Writes `text` zero-padded into a field of `size` bytes; -1 when it does not fit.
int put_text(char *field, size_t size, const char *text)
{
    // A text as long as the field is refused too, since the last byte is needed for the
    // terminator.
    const size_t n = std::strlen(text);
    if (n >= size)
        return -1;
    std::memset(field, 0, size);
    std::memcpy(field, text, n);
    return 0;
}

// The profile's three name bytes carry no terminator of their own; clearing the four-byte field
// first supplies it.
void put_name(char *field, const uint8_t *profile)
{
    std::memset(field, 0, TAXI_CHALLENGE_NAME);
    std::memcpy(field, profile, 3);
}

// Does no checking: the slot must already be 0 or 1, either validated by the caller or taken from
// a single bit.
const uint8_t *profile_of(const uint8_t *block, uint32_t slot)
{
    return block + TAXI_CHALLENGE_PROFILE_OFFSET + TAXI_CHALLENGE_PROFILE_SIZE * slot;
}

} // namespace

uint8_t *taxi_challenge_record_words(uint8_t *block, uint32_t slot, uint32_t challenge)
{
    if (!block || slot >= 2 || challenge >= TAXI_CHALLENGE_KINDS)
        return nullptr;
    // For slot 1 and challenge 2 this is 8 + 208 + 100 + 4 * 3 * 2 = byte 340 of the block.
    return block + TAXI_CHALLENGE_PROFILE_OFFSET + TAXI_CHALLENGE_PROFILE_SIZE * slot +
           TAXI_CHALLENGE_RECORDS_OFFSET + 4 * TAXI_CHALLENGE_RECORD_WORDS * challenge;
}

int taxi_challenge_distance_complete(uint8_t *block, uint32_t slot, uint32_t driver, const taxi_jump_record *jump,
                                     uint8_t *place, const uint8_t *landing_flags,
                                     const taxi_challenge_inserts *inserts)
{
    if (!jump || !landing_flags)
        return -1;
    // The third landing flag is the gate: a jump is recorded only when it is nonzero.
    return complete(block, slot, driver, TAXI_CHALLENGE_JUMP, jump->distance, landing_flags[2] != 0, place,
                    inserts);
}

int taxi_challenge_flag_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock,
                                 const taxi_challenge_flag_events *events, uint8_t *place,
                                 const taxi_challenge_inserts *inserts)
{
    if (!events)
        return -1;
    return complete(block, slot, driver, TAXI_CHALLENGE_FLAG, clock, events->captured != 0, place, inserts);
}

int taxi_challenge_ball_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock,
                                 const taxi_challenge_ball_events *events, uint8_t *place,
                                 const taxi_challenge_inserts *inserts)
{
    if (!events)
        return -1;
    return complete(block, slot, driver, TAXI_CHALLENGE_BALL, clock, events->all_popped != 0, place, inserts);
}

int taxi_challenge_drift_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t combos,
                                  const taxi_challenge_drift_events *events, uint8_t *place,
                                  const taxi_challenge_inserts *inserts)
{
    if (!events)
        return -1;
    return complete(block, slot, driver, TAXI_CHALLENGE_DRIFT, combos, events->success != 0, place, inserts);
}

int taxi_challenge_turn_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock, uint8_t delivered,
                                 uint8_t *place, const taxi_challenge_inserts *inserts)
{
    return complete(block, slot, driver, TAXI_CHALLENGE_TURN, clock, delivered != 0, place, inserts);
}

int taxi_challenge_bound_complete(uint8_t *block, uint32_t slot, uint32_t driver, int32_t clock,
                                  uint8_t delivered, uint8_t *place, const taxi_challenge_inserts *inserts)
{
    return complete(block, slot, driver, TAXI_CHALLENGE_BOUND, clock, delivered != 0, place, inserts);
}

int taxi_challenge_recalculate(uint8_t *destination, const uint8_t *source, uint32_t challenge, uint32_t slot,
                               uint32_t driver, int32_t value, const taxi_challenge_inserts *inserts)
{
    if (!destination || !source || !inserts || slot > 1 || challenge >= TAXI_CHALLENGE_KINDS ||
        !inserts->insert[challenge])
        return -1;
    // The copy must come before the insert, so that the run competes with the source's records and
    // not with those the destination held. memmove keeps it valid when both pointers name the same
    // block.
    std::memmove(destination, source, TAXI_CHALLENGE_BLOCK_SIZE);
    return inserts->insert[challenge](taxi_challenge_record_words(destination, slot, challenge), slot, driver,
                                      value);
}

// Runs the failure prompt: the first call arms the delay, later calls count it down, and after
// that the keys are read. Once an outcome is set, or while either block flag is up, calls change
// nothing and return 0.
uint32_t taxi_challenge_failure_step(taxi_challenge_failure *failure, uint8_t block1, uint8_t block2,
                                     uint8_t voice_busy, uint8_t sound, int32_t ticks, const uint8_t *pressed)
{
    if (block1 || block2 || !failure || !pressed || failure->outcome || !failure->active)
        return 0;
    if (!failure->started) {
        failure->started = 1;
        failure->delay = 120;
        // The arming call returns at once, so its own ticks are not taken off the 120.
        return 0;
    }
    uint32_t bits = 0;
    if (failure->delay != 0) {
        const int32_t left = failure->delay - ticks;
        if (left > 0) {
            failure->delay = static_cast<int16_t>(left);
            return 0;
        }
        // There is no return here: the call that ends the delay also goes on to the keys, so its
        // result can combine the delay bit with a retry or quit bit.
        failure->delay = 0;
        bits |= TAXI_FAILURE_DELAY_OVER;
    }
    // A playing voice holds back the keys, yet the delay bit gathered above must still be
    // returned, because it is raised only once.
    if (voice_busy)
        return bits;
    // With two options, Up and Down both just toggle the choice. This is tested before A and
    // Start, so a press of both kinds in one call moves the cursor and confirms nothing.
    if (pressed[6] || pressed[7]) {
        failure->choice = failure->choice ? 0 : 1;
        return bits;
    }
    if (pressed[0] || pressed[3]) {
        const bool retry = failure->choice == 0;
        failure->outcome = retry ? 1 : 2;
        failure->active = 0;
        failure->confirmed = 1;
        // The sound flag affects only the returned bit; the outcome has been stored either way, so
        // the host must read the outcome from the structure.
        if (sound)
            bits |= retry ? TAXI_FAILURE_RETRY : TAXI_FAILURE_QUIT;
    }
    return bits;
}

// Counts 300 ticks from the first call, then marks the sequence done. The place's sound falls in
// the middle, when 180 ticks are left, and is skipped for place 0.
uint32_t taxi_challenge_success_step(taxi_challenge_success *success, uint8_t place, uint8_t block1,
                                     uint8_t block2, uint8_t sound, int32_t ticks)
{
    if (block1 || block2 || !success || success->done || !success->active)
        return 0;
    if (!success->started) {
        success->started = 1;
        success->countdown = 300;
        return sound ? uint32_t{TAXI_SUCCESS_START} : 0u;
    }
    const int32_t old = success->countdown;
    const int32_t now = old - ticks;
    if (now <= 0) {
        success->countdown = 0;
        success->active = 0;
        success->done = 2;
        success->shown = 1;
    } else {
        success->countdown = static_cast<int16_t>(now);
    }
    // Compares the values before and after the step so that the cue fires once even when ticks
    // skip over the mark: 182 less 3 gives 179 and fires, while the next call starts below 180 and
    // does not. If sound is off on that call, the cue is not repeated later.
    if (old >= 180 && now < 180 && sound && place != 0)
        return place == 1 ? uint32_t{TAXI_SUCCESS_FIRST} : uint32_t{TAXI_SUCCESS_PLACED};
    return 0;
}

int taxi_challenge_distance_text(char *out, size_t size, uint32_t metres, uint32_t hundredths)
{
    if (!out || size == 0)
        return -1;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", metres);
    char text[TAXI_CHALLENGE_TEXT + 16];
    size_t n = 0;
    const size_t len = std::strlen(digits);
    for (size_t i = 0; i < len; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: with 1234567
        // that is before the 2 and before the 5, giving 1,234,567. The test on i prevents a
        // leading comma.
        if (i > 0 && (len - i) % 3 == 0)
            text[n++] = ',';
        text[n++] = digits[i];
    }
    std::snprintf(text + n, sizeof text - n, ".%02um", hundredths % 100);
    if (std::strlen(text) >= TAXI_CHALLENGE_TEXT - 1 || std::strlen(text) >= size)
        return -1;
    std::memcpy(out, text, std::strlen(text) + 1);
    return 0;
}

// Splits ticks of 1/60 second into minutes, seconds and hundredths. For example, 3725 ticks as a
// record are 1 minute, 2 seconds and 5 sixtieths, written 01:02:08. Negative times count as zero,
// and minutes beyond the digits shown wrap around.
void taxi_challenge_time_text(char out[9], int32_t elapsed, int record)
{
    const uint32_t e = elapsed < 0 ? 0 : static_cast<uint32_t>(elapsed);
    const uint32_t seconds = (e % 3600) / 60;
    const uint32_t sixtieths = e % 60;
    out[0] = static_cast<char>('0' + (record ? (e / 36000) % 10 : 0));
    out[1] = static_cast<char>('0' + (e / 3600) % 10);
    out[2] = ':';
    out[3] = static_cast<char>('0' + seconds / 10);
    out[4] = static_cast<char>('0' + seconds % 10);
    out[5] = ':';
    // Tens of the hundredths: ten hundredths are six sixtieths, so 59 / 6 gives 9, and the next
    // line takes the 8 from 5900 / 60 = 98.
    out[6] = static_cast<char>('0' + sixtieths / 6);
    out[7] = static_cast<char>('0' + (sixtieths * 100 / 60) % 10);
    out[8] = 0;
}

int taxi_challenge_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                           uint32_t challenge, int32_t value, const char *empty)
{
    // The placeholder must be under four characters because it also goes into the four-byte holder
    // fields.
    if (!out || !block || !empty || slot >= 2 || challenge >= TAXI_CHALLENGE_KINDS || std::strlen(empty) >= 4)
        return -1;
    // Built in a local copy and assigned at the very end, so a refusal midway leaves the caller's
    // strings untouched.
    taxi_challenge_result_strings s{};
    const uint8_t *profile = profile_of(block, slot);
    put_name(s.profile, profile);

    char text[TAXI_CHALLENGE_TEXT];
    if (challenge == TAXI_CHALLENGE_JUMP) {
        const uint32_t metres = taxi_u32(taxi_asr(value, 8));
        // Scales the 8-bit fraction to hundredths, rounding down: a value of 0x1280 is 18 metres
        // and 0x80 * 100 / 256 = 50, shown as 18.50m.
        const uint32_t hundredths = (taxi_u32(value) & 0xFFu) * 100u >> 8;
        if (taxi_challenge_distance_text(text, sizeof text, metres, hundredths) != 0)
            return -1;
    } else if (challenge == TAXI_CHALLENGE_DRIFT) {
        std::snprintf(text, sizeof text, "%d", value);
    } else {
        // The run's value is the clock left, so a Flag run with 300 ticks left took 1200 - 300 =
        // 900 ticks, shown as 00:15:00.
        taxi_challenge_time_text(text, kLimits[challenge] - value, 0);
    }
    put_text(s.current, sizeof s.current, text);

    const uint8_t *words = profile + TAXI_CHALLENGE_RECORDS_OFFSET + 12 * challenge;
    for (uint32_t k = 0; k < TAXI_CHALLENGE_RECORD_WORDS; ++k) {
        const uint32_t word = taxi_le_u32(words + 4 * k);
        // Bit 0 marks a word in use. In a used word, bit 7 is the holder's slot, bits 8 to 14 are
        // the hundredths of a jump, and bits 15 to 31 are the whole metres, combos or ticks.
        if ((word & 1u) == 0) {
            put_text(s.records[k], sizeof s.records[k], empty);
            put_text(s.holders[k], sizeof s.holders[k], empty);
            continue;
        }
        const uint32_t whole = word >> 15;
        if (challenge == TAXI_CHALLENGE_JUMP) {
            if (taxi_challenge_distance_text(text, sizeof text, whole, (word >> 8) & 0x7Fu) != 0)
                return -1;
        } else if (challenge == TAXI_CHALLENGE_DRIFT) {
            std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(whole));
        } else {
            // Stored times are already elapsed ticks, unlike the run's value, so no limit is
            // subtracted.
            taxi_challenge_time_text(text, static_cast<int32_t>(whole), 1);
        }
        put_text(s.records[k], sizeof s.records[k], text);
        // The name comes from the slot stored in the word, which need not be the slot whose
        // records are being shown.
        put_name(s.holders[k], profile_of(block, (word >> 7) & 1u));
    }
    *out = s;
    return 0;
}

int taxi_challenge_jump_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty)
{
    return taxi_challenge_strings(out, block, slot, TAXI_CHALLENGE_JUMP, value, empty);
}

int taxi_challenge_flag_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty)
{
    return taxi_challenge_strings(out, block, slot, TAXI_CHALLENGE_FLAG, value, empty);
}

int taxi_challenge_ball_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty)
{
    return taxi_challenge_strings(out, block, slot, TAXI_CHALLENGE_BALL, value, empty);
}

int taxi_challenge_drift_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                 int32_t value, const char *empty)
{
    return taxi_challenge_strings(out, block, slot, TAXI_CHALLENGE_DRIFT, value, empty);
}

int taxi_challenge_turn_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                int32_t value, const char *empty)
{
    return taxi_challenge_strings(out, block, slot, TAXI_CHALLENGE_TURN, value, empty);
}

int taxi_challenge_bound_strings(taxi_challenge_result_strings *out, const uint8_t *block, uint32_t slot,
                                 int32_t value, const char *empty)
{
    return taxi_challenge_strings(out, block, slot, TAXI_CHALLENGE_BOUND, value, empty);
}

// Settles the run in a working copy and writes `live` once at the end, after the checks that can
// refuse. The live block is updated for both outcomes; the outcome only decides whether the caller
// is asked to save.
int taxi_challenge_profile_commit(uint8_t *live, const uint8_t *snapshot, const taxi_challenge_commit_choice *flow,
                                  uint32_t challenge, uint8_t place, uint32_t driver, int32_t value,
                                  const taxi_challenge_inserts *inserts)
{
    if (!live || !snapshot || !flow || !inserts || challenge >= TAXI_CHALLENGE_KINDS ||
        !inserts->insert[challenge] || flow->slot > 1 || flow->choice > 2 ||
        (flow->outcome != 1 && flow->outcome != 2) || place >= 4 || !challenge_settings_ok(live) ||
        !challenge_settings_ok(snapshot))
        return -1;
    uint8_t block[TAXI_CHALLENGE_BLOCK_SIZE];
    std::memcpy(block, live, sizeof block);
    // A reference into the working copy, so it stays valid but its byte is overwritten when the
    // whole block is copied below; hence the saved value put back afterwards.
    uint8_t &used = block[TAXI_CHALLENGE_PROFILE_OFFSET + TAXI_CHALLENGE_PROFILE_SIZE * flow->slot + 3];
    if (flow->new_profile)
        used = 1;
    if (flow->choice == 0) {
        // The run's records are dropped; a profile made on the way stays made.
        const uint8_t kept = used;
        std::memcpy(block, snapshot, sizeof block);
        used = kept;
    } else if (place != 0) {
        uint8_t kept[2][4];
        // Recalculating replaces the whole block, so the name and used byte of both profiles are
        // held aside and restored; otherwise a name or profile made since the snapshot would be
        // lost.
        for (uint32_t p = 0; p < 2; ++p)
            std::memcpy(kept[p], block + TAXI_CHALLENGE_PROFILE_OFFSET + TAXI_CHALLENGE_PROFILE_SIZE * p, 4);
        taxi_challenge_recalculate(block, snapshot, challenge, flow->slot, driver, value, inserts);
        for (uint32_t p = 0; p < 2; ++p)
            std::memcpy(block + TAXI_CHALLENGE_PROFILE_OFFSET + TAXI_CHALLENGE_PROFILE_SIZE * p, kept[p], 4);
    }
    std::memcpy(live, block, sizeof block);
    return flow->outcome == 1 ? 1 : 0;
}

int taxi_challenge_exit_step(taxi_challenge_exit_request *request, taxi_challenge_site_list *list)
{
    if (!request || !list)
        return -1;
    // Cleared before the route is tested, so a call with nothing to do leaves an empty list and
    // not the previous one.
    list->count = 0;
    if ((request->route != 1 && request->route != 2) || request->hold)
        return 0;
    auto append = [list](uint32_t site) {
        // Entries beyond the array's eight are dropped silently. The longest list, a quit with
        // paused music, has seven.
        if (list->count < 8)
            list->sites[list->count++] = site;
    };
    append(TAXI_SITE_AUDIO_CLEANUP);
    if (request->music_paused) {
        append(TAXI_SITE_MUSIC_RESUME);
        append(TAXI_SITE_EFFECTS_RESTORE);
    }
    append(TAXI_SITE_MUSIC_STOP);
    // A retry leaves the request as it was, route included, so calling again with it unchanged
    // builds the same list.
    if (request->route == 1)
        return 2;
    // Clearing the route makes a quit happen once: the next call finds nothing to do.
    request->route = 0;
    request->ended = 0;
    request->quit[0] = 1;
    request->quit[1] = 1;
    // A quit leaves the challenge the ordinary way even after a success: the
    // host performs no profile-screen site from a pause exit, so listing one
    // would end the program instead of returning to the challenge menu.
    append(TAXI_SITE_MUSIC_STOP);
    append(TAXI_SITE_NOTHING);
    append(TAXI_SITE_MUSIC_START);
    request->next_state = TAXI_SITE_MENU_STATE;
    request->music_paused = 0;
    return 1;
}

int taxi_challenge_restart_clear_status(uint8_t *status)
{
    if (!status)
        return -1;
    status[0] = 0;
    status[1] = 0;
    status[2] = 0;
    return 0;
}
