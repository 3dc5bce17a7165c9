/*
 * Produces one block of signed 8-bit sound per call and passes it to the capture sink or, without
 * one, to the audio host. audio_frame copies the settings, the music divider and the fade into
 * audio_source_frame; taxi_audio_frame_step then runs the music clock, mixes music and effects
 * into one 16-bit buffer and converts it into one of two output buffers. Music must come first,
 * because its step clears the buffer that the effects add to. audio_frame finally updates the
 * counters and the running hash, and answers null or an error text.
 */
#include "audio/audio_frame.h"

#include <cstring>

#include "audio/audio_mix.h"
#include "audio/audio_settings.h"

native_audio_capture_sink native_audio_capture = {nullptr, nullptr};
native_audio_fare_source native_audio_fare = {nullptr, nullptr};

int audio_live = 0;
taxi_audio_host *audio_host = nullptr;
taxi_audio_asset audio_bank = {};
taxi_audio_channel audio_channels[TAXI_AUDIO_CHANNEL_COUNT] = {};
taxi_music_asset music_asset = {};
uint16_t music_pitch[TAXI_MUSIC_PITCH_COUNT] = {};
taxi_music_tracker music_tracker = {};
taxi_music_context music_context = {};
uint8_t music_divider = 0;
// 256 is the unfaded level: audio_frame counts a frame as faded only below it.
uint16_t music_fade_factor = 256;
uint32_t music_starts[5] = {};

taxi_audio_source_frame audio_source_frame = {0, TAXI_AUDIO_OUTPUT_RATE, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 256, {}};
int8_t audio_source_output[2][TAXI_AUDIO_FRAME_SAMPLES] = {};
int16_t audio_source_mix[TAXI_AUDIO_FRAME_SAMPLES] = {};
native_audio_counters audio_counters = {0, TAXI_AUDIO_HASH_BASIS, 0, 0, 0, 0, 0, 0, 0};

namespace {

uint32_t count_nonzero(const int16_t *mix, uint32_t length)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; ++i)
        n += mix[i] != 0;
    return n;
}

} // namespace

int taxi_music_buffer(taxi_music_tracker *tracker, const taxi_music_asset *asset, int16_t *mix, uint32_t capacity,
                      uint32_t length, uint32_t music_gate, uint32_t effects_gate, uint32_t effects_enabled,
                      uint32_t output_enabled, uint32_t music_volume, uint32_t fade_applies, uint32_t fade_factor)
{
    if (!tracker || !asset || !mix || capacity < length || tracker->channels > TAXI_MUSIC_MAX_CHANNELS)
        return -1;
    const bool music = music_gate && tracker->playing;
    // Cleared even when no music plays, so that effects start from silence and not from the last
    // frame. With output on and both sources off, the old mix stays, but taxi_audio_output then
    // writes silence without reading it.
    if (music || (effects_gate && effects_enabled) || !output_enabled)
        std::memset(mix, 0, size_t(length) * sizeof *mix);
    if (!music || !output_enabled)
        return 0;
    for (uint32_t v = 0; v < tracker->channels; ++v)
        if (taxi_music_voice_mix(&tracker->voices[v], asset, mix, length, music_volume, int(fade_applies),
                                 fade_factor) != 0)
            return -1;
    return 0;
}

int taxi_audio_effects_buffer(taxi_audio_channel *channels, uint8_t *mixed, int16_t *mix, uint32_t length,
                              const int8_t *codebook, uint32_t codebook_size, uint32_t effects_gate,
                              uint32_t effects_enabled, uint32_t output_enabled, uint32_t effects_volume)
{
    if (!channels || !mixed || !mix)
        return -1;
    *mixed = 0;
    // The count is zeroed before this test, so a frame with effects off reports 0 channels instead
    // of the previous number.
    if (!effects_gate || !effects_enabled || !output_enabled)
        return 0;
    for (int c = 0; c < TAXI_AUDIO_CHANNEL_COUNT; ++c) {
        taxi_audio_channel *channel = &channels[c];
        if (!channel->sound)
            continue;
        *mixed += 1;
        // Only a negative answer is a failure: 0 or a short count means that the sound ended or
        // stays silent. Such a channel is still in the mixed count, which is taken before mixing.
        if (taxi_audio_channel_mix(channel, mix, length, codebook, codebook_size,
                                   taxi_audio_effective_volume(effects_volume, channel->volume)) < 0)
            return -1;
    }
    return 0;
}

int taxi_audio_output(taxi_audio_source_frame *control, const taxi_audio_output_buffer outputs[2],
                      const int16_t *mix, uint32_t capacity, uint32_t output_enabled, uint32_t music_gate,
                      uint32_t tracker_playing, uint32_t effects_gate, uint32_t effects_enabled)
{
    if (!control || !outputs || !mix || control->output_index > 1)
        return -1;
    const taxi_audio_output_buffer *out = &outputs[control->output_index];
    if (!out->data)
        return -1;
    const bool sounds = (music_gate && tracker_playing) || (effects_gate && effects_enabled);
    if (!output_enabled || !sounds) {
        std::memset(out->data, 0, out->length);
    } else {
        // These limits apply only to converted frames; the silent path above neither reads the mix
        // nor needs a length divisible by 4.
        if (out->length % 4 != 0 || out->length > capacity)
            return -1;
        if (taxi_audio_convert(mix, out->data, out->length) != 0)
            return -1;
    }
    // The buffers alternate 0, 1, 0. The index flips only after success, so a failed call leaves
    // the same buffer as the next target.
    control->output_index = 1 - control->output_index;
    return 0;
}

int taxi_audio_frame_step(taxi_audio_source_frame *control, taxi_music_tracker *tracker,
                          const taxi_music_asset *asset, const uint16_t *pitch, const taxi_music_context *context,
                          taxi_audio_channel *channels, const taxi_audio_asset *bank, int16_t *mix,
                          uint32_t capacity, const taxi_audio_output_buffer outputs[2], uint8_t *ticked)
{
    // The index is tested before it picks an entry of outputs, so the order of these conditions
    // matters.
    if (!control || !tracker || !asset || !pitch || !context || !channels || !bank || !mix || !outputs ||
        !ticked || control->output_index > 1 || control->rate == 0 ||
        capacity < outputs[control->output_index].length)
        return -1;
    const uint32_t length = outputs[control->output_index].length;
    *ticked = static_cast<uint8_t>(
        taxi_music_clock_gate(&control->music_divider, control->music_gate, tracker->enabled, tracker->playing));
    // The tick runs before mixing, so the frame is built from the voices as the tick left them.
    // Unlike the other calls here, the tick answers 0 on failure.
    if (*ticked && !taxi_music_tracker_tick(tracker, asset, pitch, control->rate, context))
        return -1;
    if (taxi_music_buffer(tracker, asset, mix, capacity, length, control->music_gate, control->effects_gate,
                          control->effects_enabled, control->output_enabled, control->music_volume,
                          control->fade_applies, control->fade_factor) != 0)
        return -1;
    // Counted before the effects are added, so the figure covers music alone. It stays 0 when
    // music is stopped or output is off.
    control->music_samples = 0;
    if (control->music_gate && tracker->playing) {
        control->music_produced = control->output_enabled != 0;
        if (control->output_enabled)
            control->music_samples = count_nonzero(mix, length);
    } else {
        control->music_produced = 0;
    }
    if (taxi_audio_effects_buffer(channels, &control->effects_mixed, mix, length, bank->codebook,
                                  TAXI_AUDIO_CODEBOOK_SIZE, control->effects_gate, control->effects_enabled,
                                  control->output_enabled, control->effects_volume) != 0)
        return -1;
    return taxi_audio_output(control, outputs, mix, capacity, control->output_enabled, control->music_gate,
                             tracker->playing, control->effects_gate, control->effects_enabled);
}

// Passing the previous result as `hash` continues the run: hashing two blocks in turn equals
// hashing them joined. Each byte is mixed in before the multiplication, so the order of the bytes
// matters, and a size of 0 returns the hash unchanged.
uint64_t taxi_audio_hash(uint64_t hash, const void *bytes, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

const char *audio_frame()
{
    if (audio_live != 1)
        return nullptr;
    taxi_audio_source_frame *control = &audio_source_frame;
    // The divider lives in its own global between frames and is copied back only after a
    // successful step.
    control->music_divider = music_divider;
    control->music_gate = audio_settings_state.music_gate;
    control->effects_gate = audio_settings_state.effects_gate;
    control->music_volume = audio_settings_state.music_volume;
    control->effects_volume = audio_global_volume;
    // Without a fare source both stay 0, and the fade gate is still asked with those values.
    uint8_t end_flag = 0, exit_state = 0;
    if (native_audio_fare.end_state)
        native_audio_fare.end_state(native_audio_fare.user, &end_flag, &exit_state);
    control->fade_applies = static_cast<uint8_t>(taxi_music_fade_gate(end_flag, exit_state));
    control->fade_factor = music_fade_factor;
    // Saved before the step, which flips output_index on success; read afterwards, it would name
    // the other buffer.
    const uint32_t index = control->output_index;
    const taxi_audio_output_buffer outputs[2] = {{audio_source_output[0], TAXI_AUDIO_FRAME_SAMPLES},
                                                 {audio_source_output[1], TAXI_AUDIO_FRAME_SAMPLES}};
    uint8_t ticked = 0;
    if (taxi_audio_frame_step(control, &music_tracker, &music_asset, music_pitch, &music_context, audio_channels,
                              &audio_bank, audio_source_mix, TAXI_AUDIO_FRAME_SAMPLES, outputs, &ticked) != 0)
        return "Recovered native audio frame failed.";

    native_audio_counters *n = &audio_counters;
    music_divider = control->music_divider;
    if (ticked)
        n->music_dispatches += 1;
    if (control->music_produced) {
        if (control->fade_applies && control->fade_factor < 256)
            n->music_faded_frames += 1;
        n->music_frames += 1;
        n->music_nonzero_samples += control->music_samples;
    }
    const int8_t *frame = audio_source_output[index];
    n->audio_pcm_hash = taxi_audio_hash(n->audio_pcm_hash, frame, TAXI_AUDIO_FRAME_SAMPLES);

    // A capture sink replaces the host: while one is set, nothing is sent to the audio output.
    // With neither, the frame is still counted below.
    if (native_audio_capture.write) {
        if (native_audio_capture.write(native_audio_capture.user, frame, TAXI_AUDIO_FRAME_SAMPLES) !=
            TAXI_AUDIO_FRAME_SAMPLES)
            return "Native audio capture write failed.";
    } else if (audio_host) {
        const int written =
            taxi_audio_host_write_wait(audio_host, frame, TAXI_AUDIO_FRAME_SAMPLES, TAXI_AUDIO_WRITE_TIMEOUT_MS);
        // A negative answer is a failed write and 1 is a timeout; other values count as written.
        if (written < 0)
            return "Native audio output write failed.";
        if (written == 1) {
            n->audio_busy += 1;
            return "Native audio output queue timed out; source frame not discarded.";
        }
    }

    // Reached only when the sink or the host took the frame, or when there is neither, so a failed
    // or timed-out write does not count here.
    n->audio_frames += 1;
    // Counts the converted 8-bit output, music and effects together, whereas music_samples counts
    // the 16-bit mix before effects, so the two totals need not agree.
    uint32_t nonzero = 0;
    for (uint32_t i = 0; i < TAXI_AUDIO_FRAME_SAMPLES; ++i)
        nonzero += frame[i] != 0;
    n->audio_nonzero_samples += nonzero;
    if (nonzero > 0)
        n->audio_nonzero_frames += 1;
    return nullptr;
}
