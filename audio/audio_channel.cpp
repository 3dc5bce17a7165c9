/*
 * Plays bank sounds on four channels, from choosing a channel to mixing it and freeing it at the
 * sound's end. The sound pointer doubles as the busy mark: null means free. Channels only borrow
 * their sounds, so they must be stopped before the bank that holds the data is freed or reloaded.
 * Positions and steps carry 8 fraction bits, so a step of 256 reads one source sample per output
 * sample.
 */
#include "audio/audio_channel.h"

#include "audio/audio_mix.h"

namespace {

// Leaves volume and rate alone; a caller that wants another rate sets it afterwards.
void clear_playing(taxi_audio_channel *channel)
{
    channel->sound = nullptr;
    channel->loop = 0;
    channel->protect = 0;
    channel->last_packed = 0;
    channel->position = 0;
    channel->step = 0;
}

// The end of a sound's own samples freed by the mixer: sound, loop and
// protect cleared, the rest as the mix left it.
void release(taxi_audio_channel *channel)
{
    channel->sound = nullptr;
    channel->loop = 0;
    channel->protect = 0;
}

} // namespace

int taxi_audio_channel_start(taxi_audio_channel *channels, const taxi_audio_sound *sound, uint32_t output_rate,
                             uint8_t loop, uint8_t protect)
{
    if (!channels || !sound || !sound->data || sound->data_size == 0 || sound->rate == 0 || output_rate == 0)
        return -2;
    int chosen = -1;
    // The search stops at the first hit, and the second pass runs only if no channel was free.
    // With channel 0 looping, 1 protected and 2 and 3 playing plain sounds, channel 2 is taken
    // over.
    for (int i = 0; i < TAXI_AUDIO_CHANNEL_COUNT && chosen < 0; ++i)
        if (!channels[i].sound)
            chosen = i;
    for (int i = 0; i < TAXI_AUDIO_CHANNEL_COUNT && chosen < 0; ++i)
        if (!channels[i].loop && !channels[i].protect)
            chosen = i;
    if (chosen < 0)
        return -1;

    taxi_audio_channel *channel = &channels[chosen];
    channel->sound = sound;
    channel->position = 0;
    channel->rate = sound->rate;
    // A sound at half the output rate gets step 128, so each source sample is read twice. The
    // product fits 32 bits even at the highest rate: 65,535 x 256 = 16,776,960.
    channel->step = uint32_t(sound->rate) * 256u / output_rate;
    channel->volume = TAXI_AUDIO_CHANNEL_VOLUME_MAX;
    channel->loop = loop;
    channel->protect = protect;
    return chosen;
}

int taxi_audio_channel_stop(taxi_audio_channel *channel, uint16_t rate)
{
    if (!channel)
        return -2;
    int was_playing = channel->sound ? 1 : 0;
    if (was_playing)
        clear_playing(channel);
    channel->rate = rate;
    return was_playing;
}

int taxi_audio_channels_stop(taxi_audio_channel *channels)
{
    if (!channels)
        return -2;
    int playing = 0;
    for (int i = 0; i < TAXI_AUDIO_CHANNEL_COUNT; ++i) {
        if (channels[i].sound)
            ++playing;
        clear_playing(&channels[i]);
    }
    return playing;
}

int taxi_audio_channels_stop_rate(taxi_audio_channel *channels, uint16_t rate)
{
    if (!channels)
        return -2;
    int playing = 0;
    for (int i = 0; i < TAXI_AUDIO_CHANNEL_COUNT; ++i)
        playing += taxi_audio_channel_stop(&channels[i], rate);
    return playing;
}

// Position, step, rate and volume keep their values; a start sets all four before the channel is
// mixed.
void taxi_audio_channels_init(taxi_audio_channel *channels)
{
    if (!channels)
        return;
    for (int i = 0; i < TAXI_AUDIO_CHANNEL_COUNT; ++i)
        release(&channels[i]);
}

void taxi_audio_channel_volume(taxi_audio_channel *channel, uint32_t volume)
{
    if (!channel)
        return;
    const uint32_t most = TAXI_AUDIO_CHANNEL_VOLUME_MAX;
    channel->volume = static_cast<uint8_t>(volume > most ? most : volume);
}

int taxi_audio_channel_pitch(taxi_audio_channel *channel, uint16_t rate, uint32_t output_rate)
{
    if (!channel || output_rate == 0)
        return -2;
    // The position is kept, so a playing sound goes on from where it is at the new speed.
    channel->rate = rate;
    channel->step = uint32_t(rate) * 256u / output_rate;
    return 0;
}

int taxi_audio_channel_busy(const taxi_audio_channel *channel, const taxi_audio_sound *sound)
{
    if (!channel || !channel->sound || !sound || !channel->sound->data || !sound->data)
        return 0;
    // Sounds are told apart by their sample data, which follows a packed
    // sound's block table.
    const uint8_t *playing = channel->sound->data + channel->sound->block_bytes;
    const uint8_t *asked = sound->data + sound->block_bytes;
    return playing == asked ? 1 : 0;
}

uint32_t taxi_audio_effective_volume(uint32_t a, uint32_t b)
{
    // 64 acts as full volume: 32 with 64 gives 32, and 32 with 32 gives 16.
    return ((a & 0xFF) * (b & 0xFF)) >> 6;
}

int taxi_audio_channel_mix(taxi_audio_channel *channel, int16_t *mix, uint32_t count, const int8_t *codebook,
                           uint32_t codebook_size, uint32_t volume)
{
    if (!channel || count > TAXI_AUDIO_MIX_COUNT_MAX || (!mix && count > 0))
        return -2;
    if (count == 0 || !channel->sound)
        return 0;
    const taxi_audio_sound *sound = channel->sound;
    // Data shorter than its block table would make the subtraction below wrap to a huge size.
    if (!sound->data || sound->data_size < sound->block_bytes)
        return -2;
    const bool packed = sound->block_bytes != 0;
    const uint8_t *blocks = sound->data;
    const uint8_t *nibbles = sound->data + sound->block_bytes;
    const uint64_t nibble_bytes = sound->data_size - sound->block_bytes;
    const int8_t *samples = reinterpret_cast<const int8_t *>(sound->data);

    if (channel->loop) {
        // Packed sounds have no tail to loop over; they hold the channel in
        // silence until stopped.
        if (packed)
            return 0;
        uint32_t position;
        // The size passed counts the 256 tail samples, the sample count does not. This branch
        // returns before the end checks, so a looping channel is not freed by mixing.
        if (taxi_audio_mix_loop(mix, count, samples, sound->data_size, channel->position, channel->step,
                                sound->sample_count, 0, volume, &position) != 0)
            return -2;
        channel->position = position;
        return static_cast<int>(count);
    }

    // A step of 0 would never reach the end and would divide by zero below. The sample limit keeps
    // the end at 512,000,000 or less, within the 32-bit position.
    if (channel->step == 0 || sound->sample_count > TAXI_AUDIO_MAX_SAMPLES)
        return -2;
    const uint64_t end = uint64_t(sound->sample_count) << 8;
    const uint64_t position = channel->position;
    // A frame that read the last sample can leave the position up to one step
    // past the end; either way the sound is over.
    if (position >= end) {
        release(channel);
        return 0;
    }

    // The whole frame plays when the last index it reads is still one of the
    // sound's samples.
    uint32_t mixed = count;
    bool ends = false;
    // Computed in 64 bits, since a large count times the step can exceed 32.
    const uint64_t last = position + uint64_t(count - 1) * channel->step;
    if ((last >> 8) >= sound->sample_count) {
        // With 100 samples, step 256, position 90 x 256 and count 20, the last index would be 109.
        // The 2,560 units left then give 2,560 / 256 = 10 samples, and the channel ends.
        const uint64_t left = end - position;
        // Less than one step left would give a count of 0, which the mixed - 1 below could not
        // take.
        if (left < channel->step) {
            release(channel);
            return 0;
        }
        mixed = static_cast<uint32_t>(left / channel->step);
        ends = true;
    }

    uint32_t next;
    int status;
    if (packed)
        status = taxi_audio_mix_packed(mix, mixed, blocks, sound->block_bytes, nibbles, nibble_bytes, codebook,
                                       codebook_size, channel->position, channel->step, volume, &next);
    else
        status = taxi_audio_mix(mix, mixed, samples, sound->data_size, channel->position, channel->step, volume,
                                &next);
    if (status != 0)
        return -2;
    // Must run before the position advances, because it works out the last sample mixed from where
    // the frame began.
    if (packed)
        channel->last_packed = taxi_audio_packed_sample(
            blocks, nibbles, codebook, channel->position + (mixed - 1) * channel->step);
    channel->position = next;
    if (ends)
        release(channel);
    return static_cast<int>(mixed);
}
