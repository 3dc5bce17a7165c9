/*
 * Plays a module song tick by tick: pattern cells become voice state, and the mix reads each voice
 * from that state. On tick 0 of a row, pending marks are taken, the cells' events applied and the
 * next position chosen; the ticks between only slide volumes. The next_order and next_row marks,
 * -1 when empty, carry jumps and breaks over to the next row. The tick, row, row-end and jump
 * calls work on a copy of the tracker and store it only on success. A song must be started from an
 * indexed module before its first tick.
 */
#include "audio/music_tracker.h"

#include <algorithm>

#include "audio/audio_mix.h"
#include "common/le.h"

namespace {

constexpr uint32_t VOLUME_MAX = 64;
constexpr uint32_t VOLUME_BYTE_FIRST = 16;
constexpr uint32_t VOLUME_BYTE_LAST = 80;
constexpr uint32_t BREAK_ROW_LIMIT = 64;

// The channel limit bounds the voice loops, and the size limit lets the song length and order list
// be read without further checks.
bool tracker_args_valid(const taxi_music_tracker *tracker, const taxi_music_asset *asset)
{
    return tracker && asset && asset->module && asset->size >= TAXI_MUSIC_HEADER_SIZE &&
           tracker->channels <= TAXI_MUSIC_MAX_CHANNELS;
}

// The indexed pattern the tracker plays. Its cells are addressed with the
// tracker's channel count, which must be the one the module was indexed with.
const taxi_music_pattern_entry *current_pattern(const taxi_music_tracker *tracker, const taxi_music_asset *asset)
{
    if (tracker->channels != asset->channel_count)
        return nullptr;
    // The pattern is found by its module offset, which is unique because even a pattern without
    // rows takes one byte.
    for (unsigned p = 0; p < asset->pattern_count && p < TAXI_MUSIC_MAX_PATTERNS; ++p)
        if (asset->patterns[p].offset == tracker->pattern)
            return &asset->patterns[p];
    return nullptr;
}

// The cells of row `row`, or null for a row the pattern does not have.
const uint8_t *row_cells(const taxi_music_asset *asset, const taxi_music_pattern_entry *pattern, uint32_t row,
                         uint32_t channels)
{
    if (row >= pattern->rows)
        return nullptr;
    return asset->module + pattern->offset + 1 + uint64_t(row) * channels * TAXI_MUSIC_CELL_SIZE;
}

// Restarts the tracker at restart slot 0..4 (the four songs, then order 5).
// The new song starts clean: every voice is cleared whole (volume, step,
// loop row and loop count too, which a plain start keeps), and it plays from
// its first row: the order and row 0 are taken as the next marks, so the
// end of the row that restarted does not move on to row 1.
int restart(taxi_music_tracker *tracker, const taxi_music_asset *asset, uint32_t slot)
{
    static const uint8_t orders[5] = {63, 88, 115, 34, 5};
    if (slot > 4 || !taxi_music_tracker_start(tracker, asset, orders[slot]))
        return 0;
    for (taxi_music_channel &voice : tracker->voices)
        voice = {};
    tracker->next_order = orders[slot];
    tracker->next_row = 0;
    return 1;
}

int random_restart(taxi_music_tracker *tracker, const taxi_music_asset *asset, const taxi_music_context *context)
{
    if (!context->random)
        return 0;
    // The two low bits pick one of the four songs, and slot 4 is out of reach: a draw of 0x1236
    // gives slot 2, order 115.
    return restart(tracker, asset, context->random(context->random_state) & 3);
}

// Takes the marks the previous row left. A mark of -1 keeps the current value; an order whose
// pattern number is out of range fails the whole tick.
int taxi_music_row_prepare(taxi_music_tracker *tracker, const taxi_music_asset *asset)
{
    if (tracker->next_order >= 0) {
        taxi_music_pattern_entry entry;
        if (taxi_music_asset_order(asset, static_cast<uint32_t>(tracker->next_order), &entry) != 0)
            return 0;
        tracker->order = static_cast<uint8_t>(tracker->next_order);
        tracker->pattern = entry.offset;
        tracker->next_order = -1;
    }
    if (tracker->next_row >= 0) {
        tracker->row = static_cast<uint8_t>(tracker->next_row);
        tracker->next_row = -1;
    }
    return 1;
}

int process_events(taxi_music_tracker *tracker, const taxi_music_asset *asset, const uint16_t *pitch,
                   uint32_t output_rate, const taxi_music_context *context)
{
    const taxi_music_pattern_entry *pattern = current_pattern(tracker, asset);
    if (!pattern)
        return 0;
    // A row beyond the pattern's end (a break or a loop into a shorter
    // pattern) has no cells; the row's end moves on to the next order. The
    // row is fixed here: a pattern loop changes tracker->row mid-row.
    const uint32_t channels = tracker->channels;
    const uint8_t *cells = row_cells(asset, pattern, tracker->row, channels);
    if (!cells)
        return 1;
    // Channels run left to right. The flag lets a break to the right of a jump change the row but
    // keep the jump's order; a break to its left is overwritten by the jump.
    int jumped = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t *cell = cells + c * TAXI_MUSIC_CELL_SIZE;
        taxi_music_channel *voice = &tracker->voices[c];
        if (!taxi_music_event_prefix(voice, asset, cell, pitch, output_rate))
            return 0;
        uint32_t type = cell[3];
        uint32_t parameter = cell[4];
        if (type == TAXI_MUSIC_EFFECT_JUMP) {
            if (!taxi_music_tracker_jump(tracker, asset, context, parameter))
                return 0;
            jumped = 1;
        } else if (!taxi_music_row_effect(tracker, voice, asset, type, parameter, jumped)) {
            return 0;
        }
    }
    return 1;
}

int nonrow(taxi_music_tracker *tracker, const taxi_music_asset *asset)
{
    const taxi_music_pattern_entry *pattern = current_pattern(tracker, asset);
    if (!pattern)
        return 0;
    const uint8_t *cells = row_cells(asset, pattern, tracker->row, tracker->channels);
    if (!cells)
        return 1;
    for (uint32_t c = 0; c < tracker->channels; ++c) {
        const uint8_t *cell = cells + c * TAXI_MUSIC_CELL_SIZE;
        tracker->voices[c].volume = taxi_music_volume_tick(tracker->voices[c].volume, cell[3], cell[4]);
    }
    return 1;
}

int taxi_music_row_finish(taxi_music_tracker *tracker, const taxi_music_asset *asset,
                          const taxi_music_context *context)
{
    if (tracker->next_row >= 0) // an effect chose the next row
        return 1;
    const taxi_music_pattern_entry *pattern = current_pattern(tracker, asset);
    if (!pattern)
        return 0;
    // The row is a byte: a pattern loop back to row 0 left it at 255, and the
    // advance wraps it to 0.
    tracker->row = static_cast<uint8_t>(tracker->row + 1);
    if (tracker->row < pattern->rows)
        return 1;
    tracker->row = 0;
    const uint32_t song_length = asset->module[1];
    const uint32_t next = uint32_t(tracker->order) + 1;
    // Only the mark is set here; order and pattern change when the next row is prepared. With a
    // song length of 40, order 38 leads to 39, and after 39 the song is over.
    if (next < song_length) {
        tracker->next_order = static_cast<int16_t>(next);
        return 1;
    }
    if (context->authored_order)
        return restart(tracker, asset, 4);
    return random_restart(tracker, asset, context);
}

void taxi_music_tick_finish(taxi_music_tracker *tracker)
{
    // "At least" rather than "equal": a speed below the tick (0, or lowered
    // mid-row) wraps at once instead of running the byte round.
    tracker->tick = static_cast<uint8_t>(tracker->tick + 1);
    // With speed 6 and no delay, a row lasts ticks 0 to 5 and the sixth call wraps to 0. Clearing
    // the delay here makes it lengthen a single row.
    if (uint32_t(tracker->tick) >= uint32_t(tracker->speed) + tracker->delay) {
        tracker->tick = 0;
        tracker->delay = 0;
    }
}

bool context_args_valid(const uint16_t *pitch, uint32_t output_rate, const taxi_music_context *context)
{
    return pitch && output_rate != 0 && context;
}

} // namespace

// The order is looked up before the first write, so a refused start leaves the tracker as it was.
// The channel count is copied from the index because later pattern lookups require the two to
// match.
int taxi_music_start(taxi_music_tracker *tracker, const taxi_music_asset *asset, uint32_t order)
{
    if (!tracker || !asset || !asset->module || asset->size < TAXI_MUSIC_HEADER_SIZE)
        return 0;
    taxi_music_pattern_entry entry;
    if (taxi_music_asset_order(asset, order, &entry) != 0)
        return 0;
    tracker->playing = 0;
    tracker->speed = asset->module[TAXI_MUSIC_SPEED_OFFSET];
    tracker->tick = 0;
    tracker->delay = 0;
    tracker->order = static_cast<uint8_t>(order);
    tracker->row = 0;
    tracker->next_order = -1;
    tracker->next_row = -1;
    tracker->channels = static_cast<uint8_t>(asset->channel_count);
    tracker->pattern = entry.offset;
    tracker->playing = 1;
    return 1;
}

int taxi_music_tracker_start(taxi_music_tracker *tracker, const taxi_music_asset *asset, uint32_t order)
{
    if (!taxi_music_start(tracker, asset, order))
        return 0;
    for (taxi_music_channel &voice : tracker->voices) {
        voice.note = 0;
        voice.pitch = 0;
        voice.sample_number = 0;
        voice.position = 0;
        voice.sample = nullptr;
    }
    return 1;
}

// Returns 0 with music off as well, so the caller must read the started flag to learn whether a
// song plays. A failure past the argument check leaves the tracker disabled and not playing.
int taxi_music_session_begin(taxi_music_tracker *tracker, taxi_music_asset *asset, const uint8_t *module,
                             size_t size, int music_on, taxi_music_random_fn random, uint32_t *random_state,
                             uint8_t *started, uint8_t *song)
{
    // These must stay equal to the first four orders in restart(), so that a song number means the
    // same in both.
    static const uint8_t orders[4] = {63, 88, 115, 34};
    if (!tracker || !asset || !random || !started || !song || (music_on && !module))
        return -1;
    tracker->playing = 0;
    tracker->enabled = 0;
    *started = 0;
    // With music off a song is still drawn, so the random state advances by one draw either way.
    if (!music_on) {
        *song = static_cast<uint8_t>(random(random_state) & 3);
        return 0;
    }
    if (taxi_music_asset_index(asset, module, size) != 0)
        return -1;
    uint8_t chosen = static_cast<uint8_t>(random(random_state) & 3);
    *song = chosen;
    if (!taxi_music_tracker_start(tracker, asset, orders[chosen]))
        return -1;
    tracker->enabled = 1;
    *started = 1;
    return 0;
}

int taxi_music_playback(taxi_music_tracker *tracker, uint32_t mode)
{
    if (!tracker || mode > 2)
        return -1;
    // Modes 0 and 1 both stop. Row, tick and voices are left alone, so mode 2 goes on from where
    // the song stood.
    tracker->playing = mode == 2 ? 1 : 0;
    return 0;
}

// The caller decides whether a tick is due: neither playing nor enabled is looked at here. A
// failed tick leaves the tracker unchanged, but a random draw it made is not taken back.
int taxi_music_tracker_tick(taxi_music_tracker *tracker, const taxi_music_asset *asset, const uint16_t *pitch,
                            uint32_t output_rate, const taxi_music_context *context)
{
    if (!tracker_args_valid(tracker, asset) || !context_args_valid(pitch, output_rate, context))
        return 0;
    taxi_music_tracker work = *tracker;
    if (work.tick == 0) {
        if (!taxi_music_row_prepare(&work, asset) || !process_events(&work, asset, pitch, output_rate, context) ||
            !taxi_music_row_finish(&work, asset, context))
            return 0;
    } else if (!nonrow(&work, asset)) {
        return 0;
    }
    taxi_music_tick_finish(&work);
    *tracker = work;
    return 1;
}

int taxi_music_tracker_row(taxi_music_tracker *tracker, const taxi_music_asset *asset, const uint16_t *pitch,
                           uint32_t output_rate, const taxi_music_context *context)
{
    if (!tracker_args_valid(tracker, asset) || !context_args_valid(pitch, output_rate, context))
        return 0;
    taxi_music_tracker work = *tracker;
    if (!process_events(&work, asset, pitch, output_rate, context))
        return 0;
    *tracker = work;
    return 1;
}

int taxi_music_tracker_nonrow(taxi_music_tracker *tracker, const taxi_music_asset *asset)
{
    if (!tracker_args_valid(tracker, asset))
        return 0;
    return nonrow(tracker, asset);
}

int taxi_music_tracker_finish_row(taxi_music_tracker *tracker, const taxi_music_asset *asset,
                                  const taxi_music_context *context)
{
    if (!tracker_args_valid(tracker, asset) || !context)
        return 0;
    // The copy is needed because the row has already been advanced by the time a restart can fail.
    taxi_music_tracker work = *tracker;
    if (!taxi_music_row_finish(&work, asset, context))
        return 0;
    *tracker = work;
    return 1;
}

// Three cases, in this order: a song request of kind 3 restarts at its chosen slot, 0 to 4;
// authored order marks the target position; otherwise a random song starts. The target counts in
// the second case only.
int taxi_music_tracker_jump(taxi_music_tracker *tracker, const taxi_music_asset *asset,
                            const taxi_music_context *context, uint32_t target)
{
    if (!tracker_args_valid(tracker, asset) || !context)
        return 0;
    taxi_music_tracker work = *tracker;
    int done;
    if (context->song_request && context->request_kind == 3) {
        done = context->chosen_song <= 4 && restart(&work, asset, context->chosen_song);
    } else if (context->authored_order) {
        const uint32_t song_length = asset->module[1];
        work.next_row = 0;
        work.next_order = static_cast<int16_t>(target < song_length ? target : 0);
        done = 1;
    } else {
        done = random_restart(&work, asset, context);
    }
    if (!done)
        return 0;
    *tracker = work;
    return 1;
}

int taxi_music_voice_mix(taxi_music_channel *voice, const taxi_music_asset *asset, int16_t *mix, uint32_t count,
                         uint32_t music_volume, int fade_applies, uint32_t fade_factor)
{
    if (!voice || !asset || (!mix && count > 0))
        return -1;
    if (!voice->sample)
        return 0;
    // The lookup confirms that the header belongs to this module and supplies the length checked
    // at indexing, on which the bounds below rest.
    const taxi_music_sample_entry *entry = taxi_music_asset_sample(asset, voice->sample);
    if (!entry)
        return -1;
    // A note beyond the pitch table's octaves has no step: it stays silent.
    if (count == 0 || voice->step == 0)
        return 0;

    const uint8_t *header = voice->sample;
    const int8_t *data = reinterpret_cast<const int8_t *>(header + TAXI_MUSIC_SAMPLE_HEADER_SIZE);
    const uint64_t length = entry->length;
    const uint32_t step = voice->step;
    // In these three factors 64 is neutral. Voice 32, music 48 and sample 64 give 32 x 48 >> 6 =
    // 24, then 24 x 64 >> 6 = 24; a fade factor of 128, out of 256, halves that to 12.
    uint32_t volume = ((uint32_t(voice->volume) * music_volume >> 6) * voice->sample_volume) >> 6;
    if (fade_applies)
        volume = volume * fade_factor >> 8;

    const uint32_t loop_start = taxi_le_u32(header + TAXI_MUSIC_SAMPLE_LOOP_START);
    const uint32_t loop_length = taxi_le_u32(header + TAXI_MUSIC_SAMPLE_LOOP_LENGTH);
    uint32_t position;
    if (loop_length > 0) {
        // A pass reads up to index loop_end + (step - 1) / 256 before it
        // wraps and resumes at index loop_start + step / 256. A loop that
        // would read past the sample is pulled back inside it; a sample too
        // short for the step stays silent.
        const uint64_t over_end = (uint64_t(step) - 1) >> 8;
        const uint64_t over_start = step >> 8;
        if (length == 0 || over_end > length - 1 || over_start > length - 1)
            return 0;
        // For 1,000 samples and step 512, over_end is 1 and over_start is 2. A loop from 200 with
        // length 900 would end at 1,100 and is cut to 998, while its start stays at 200.
        const uint64_t loop_end = std::min(uint64_t(loop_start) + loop_length, length - 1 - over_end);
        const uint64_t loop_begin = std::min(uint64_t(loop_start), length - 1 - over_start);
        if (taxi_audio_mix_loop(mix, count, data, length, voice->position, step, static_cast<uint32_t>(loop_end),
                                static_cast<uint32_t>(loop_begin), volume, &position) != 0)
            return -1;
        voice->position = position;
        return 0;
    }

    const uint64_t end = length << 8;
    // An empty sample has its end at 0, so it is dropped here at once.
    if (voice->position >= end) {
        voice->sample = nullptr;
        return 0;
    }
    // As many samples as still lie inside the sample.
    const uint64_t remaining = (end - voice->position + step - 1) / step;
    // The division rounds up: 100 samples left at step 768 give 25,600 / 768, so 34 outputs, the
    // last one reading index 99.
    const uint32_t mixed = remaining < count ? static_cast<uint32_t>(remaining) : count;
    if (taxi_audio_mix(mix, mixed, data, length, voice->position, step, volume, &position) != 0)
        return -1;
    voice->position = position;
    // A finished sample is let go, so later mixes return early and a note without a sample number
    // stays unplayed.
    if (position >= end || mixed < count)
        voice->sample = nullptr;
    return 0;
}

// Works in 64ths of a semitone. The value g comes out as (stored + 1) x 64 plus about half the
// finetune; its remainder by 768 picks the table entry and its quotient the octave. Note 49
// without transpose or finetune stores 48, so g is 3,136: octave 4, index 64 and a shift of 3.
int taxi_music_note(taxi_music_channel *voice, uint32_t note, uint8_t transpose, int8_t finetune,
                    const uint16_t *pitch, uint32_t output_rate)
{
    if (!voice || !pitch || note == 0 || output_rate == 0)
        return 0;
    const uint32_t fine = static_cast<uint8_t>(finetune);
    const uint16_t e = fine >= 128 ? static_cast<uint16_t>((257 - fine) / 2) : static_cast<uint16_t>(0u - fine / 2);
    // The sum wraps at 256, so a transpose byte of 254 lowers the note by two semitones: 50 + 254
    // - 1 is stored as 47.
    const uint8_t stored = static_cast<uint8_t>(note + transpose - 1);
    const uint16_t f = static_cast<uint16_t>(e - uint32_t(stored) * 64);
    const uint16_t g = static_cast<uint16_t>(64 - uint32_t(f));
    const uint32_t value = pitch[g % TAXI_MUSIC_PITCH_COUNT];
    // The table covers octaves 0..7 below its own; a note above them would
    // need a left shift, which the table cannot give: it is left silent.
    const int shift = 7 - int(g / TAXI_MUSIC_PITCH_COUNT);
    const uint32_t frequency = (shift < 0 || shift >= 32) ? 0 : (value * 4) >> shift;
    voice->note = stored;
    voice->pitch = static_cast<int16_t>(static_cast<uint16_t>(f + TAXI_MUSIC_PITCH_BASE));
    voice->frequency = frequency;
    // The step has 8 fraction bits: a frequency of 22,050 at an output rate of 44,100 gives 128,
    // half a sample per output sample.
    voice->step = static_cast<uint32_t>(uint64_t(frequency) * 256 / output_rate);
    return 1;
}

int taxi_music_row_effect(taxi_music_tracker *tracker, taxi_music_channel *voice, const taxi_music_asset *asset,
                          uint32_t type, uint32_t parameter, int jumped)
{
    // Jumps are refused because they need the music context; process_events sends them to
    // taxi_music_tracker_jump instead.
    if (!tracker || !voice || !asset || !asset->module || type == TAXI_MUSIC_EFFECT_JUMP)
        return 0;
    switch (type) {
    case TAXI_MUSIC_EFFECT_VOLUME:
        voice->volume = static_cast<uint16_t>(parameter);
        break;
    case TAXI_MUSIC_EFFECT_BREAK: {
        // The row is written as two decimal digits, tens in the high nibble.
        uint32_t row = ((parameter >> 4) & 0x0F) * 10 + (parameter & 0x0F);
        // Parameter 0x32 means row 32, and 0x64 reaches the limit and becomes row 0. A low digit
        // above 9 still counts: 0x3F gives 45.
        tracker->next_row = static_cast<int16_t>(row >= BREAK_ROW_LIMIT ? 0 : row);
        if (!jumped) {
            uint32_t next = uint32_t(tracker->order) + 1;
            tracker->next_order = static_cast<int16_t>(next < asset->pattern_count ? next : 0);
        }
        break;
    }
    case TAXI_MUSIC_EFFECT_EXTENDED:
        if (((parameter >> 4) & 0x0F) == 6) {
            uint32_t times = parameter & 0x0F;
            if (times == 0) {
                voice->loop_row = tracker->row;
            } else {
                // Parameter 0x60 has marked the loop row. 0x62 then sets the count to 2 and goes
                // back, lowers it to 1 and goes back again, and at 0 lets the row end normally, so
                // the section plays three times.
                voice->loop_count = static_cast<int16_t>(voice->loop_count == 0 ? int(times) : voice->loop_count - 1);
                // One row before the loop row: the row's end advances onto it.
                if (voice->loop_count != 0)
                    tracker->row = static_cast<uint8_t>(voice->loop_row - 1);
            }
        }
        break;
    case TAXI_MUSIC_EFFECT_SPEED:
        tracker->speed = static_cast<uint8_t>(parameter);
        break;
    default:
        break;
    }
    return 1;
}

// Works on a copy, so a refused cell leaves the voice unchanged. The order matters: the sample
// sets full volume, the note needs the sample's header, and the volume column then has the last
// word.
int taxi_music_event_prefix(taxi_music_channel *voice, const taxi_music_asset *asset, const uint8_t *cell,
                            const uint16_t *pitch, uint32_t output_rate)
{
    if (!voice || !asset || !asset->module || !cell || !pitch || output_rate == 0)
        return 0;
    taxi_music_channel work = *voice;
    const uint32_t note = cell[0] & 0x7F;
    const uint32_t sample_number = cell[1];
    const uint32_t volume = cell[2];
    if (sample_number > 0) {
        if (sample_number > asset->sample_count || sample_number > TAXI_MUSIC_MAX_SAMPLES)
            return 0;
        const uint8_t *header = asset->module + asset->samples[sample_number - 1].offset;
        work.sample_number = static_cast<uint8_t>(sample_number - 1);
        work.sample = header;
        // Only a sample number rewinds the voice. A note alone changes the pitch and plays on from
        // the current position; a sample number alone keeps the old step.
        work.position = 0;
        work.volume = VOLUME_MAX;
        work.sample_volume = header[TAXI_MUSIC_SAMPLE_VOLUME];
    }
    // A note needs the voice's sample for its transpose and finetune. A voice
    // whose sample has ended (or never began) leaves the note unplayed rather
    // than stopping the music.
    if (note != 0 && work.sample) {
        if (!taxi_music_asset_sample(asset, work.sample))
            return 0;
        const uint8_t *header = work.sample;
        if (!taxi_music_note(&work, note, header[TAXI_MUSIC_SAMPLE_TRANSPOSE],
                             static_cast<int8_t>(header[TAXI_MUSIC_SAMPLE_FINETUNE]), pitch, output_rate))
            return 0;
    }
    // Column values 16, 48 and 80 set volumes 0, 32 and 64; values outside the range, 0 among
    // them, change nothing.
    if (volume >= VOLUME_BYTE_FIRST && volume <= VOLUME_BYTE_LAST)
        work.volume = static_cast<uint16_t>(volume - VOLUME_BYTE_FIRST);
    *voice = work;
    return 1;
}

uint16_t taxi_music_volume_tick(uint16_t volume, uint32_t type, uint32_t parameter)
{
    if (type != TAXI_MUSIC_EFFECT_VOLUME_SLIDE && type != TAXI_MUSIC_EFFECT_VOLUME_SLIDE_2)
        return volume;
    // The high digit wins: 0x35 raises by 3 and its 5 is ignored, while 0x05 lowers by 5. From 62,
    // three up stops at 64.
    if (parameter > 15) {
        uint32_t up = uint32_t(volume) + ((parameter >> 4) & 0x0F);
        return static_cast<uint16_t>(up > VOLUME_MAX ? VOLUME_MAX : up);
    }
    if (parameter > 0)
        return static_cast<uint16_t>(volume > parameter ? volume - parameter : 0);
    return volume;
}

int taxi_music_clock_gate(uint8_t *divider, uint32_t music_gate, uint32_t enabled, uint32_t playing)
{
    if (!divider)
        return 0;
    // The divider moves on with each call, even while the music is gated off. The call that finds
    // it one below the period lets no tick through, so N - 1 of every N calls can pass.
    const uint32_t was = *divider;
    *divider = static_cast<uint8_t>(was >= TAXI_MUSIC_CLOCK_PERIOD - 1 ? 0 : was + 1);
    return (was != TAXI_MUSIC_CLOCK_PERIOD - 1 && music_gate && enabled && playing) ? 1 : 0;
}

int taxi_music_fade_gate(uint32_t end_flag, uint32_t exit_state)
{
    return (end_flag || exit_state == 1 || exit_state == 2) ? 1 : 0;
}

// While the gate is open each tick takes 4 off, down to a floor of 64: from 256, ten ticks give
// 216 and 48 give 64. Signed 64-bit arithmetic keeps a large tick count from wrapping. A factor
// already below 64 is raised to it.
uint16_t taxi_music_fade_step(uint16_t factor, uint32_t ticks, uint32_t end_flag, uint32_t exit_state)
{
    if (!taxi_music_fade_gate(end_flag, exit_state))
        return factor;
    const int64_t lowered = int64_t(factor) - 4 * int64_t(ticks);
    return static_cast<uint16_t>(lowered < 64 ? 64 : lowered);
}
