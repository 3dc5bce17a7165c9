/*
 * Checks the four-channel pool and its mixer with small hand-made sounds and two sounds of the
 * generated bank. A start fills a channel, each mix call puts samples into a 16-bit buffer and
 * moves the position on, and a stop or the end of the sound frees the channel by clearing its
 * sound pointer. Position and step are fixed point with 8 fraction bits, so a step of 256 is one
 * source sample per output sample. Many tests mix at volume 1, where the mix holds the sample
 * values themselves, and set position or step by hand to reach an edge.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/audio_channel.h"
#include "audio/audio_mix.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/audio_gen.h"

namespace {

constexpr uint32_t kRate = 21024;

// A sound over a caller-held buffer: plain samples (with room for a tail) or
// packed blocks and nibbles.
struct test_sound {
    // The sound's data pointer leads into this vector, so the vector must not grow once the sound
    // is filled in.
    std::vector<uint8_t> data;
    taxi_audio_sound sound{};
};

// The entry is filled in last, when the buffer has its final address. A block byte count of 0
// marks the sound as plain, and the sample count leaves out the tail. The result lives on the heap
// because a channel keeps the address of the sound, which must not move while it plays.
std::unique_ptr<test_sound> plain_sound(uint16_t rate, const std::vector<int8_t> &samples,
                                        const std::vector<int8_t> &tail = std::vector<int8_t>(256, 0))
{
    auto s = std::make_unique<test_sound>();
    s->data.assign(samples.begin(), samples.end());
    s->data.insert(s->data.end(), tail.begin(), tail.end());
    s->sound = {rate, 0, static_cast<uint32_t>(samples.size()), s->data.data(), s->data.size()};
    return s;
}

// Block indexes come first, one for 16 samples, then the nibbles, two samples to a byte: 16
// samples need 1 + 8 bytes. The count is passed separately because the last block may be only
// partly used.
std::unique_ptr<test_sound> packed_sound(uint16_t rate, uint32_t count, const std::vector<uint8_t> &blocks,
                                         const std::vector<uint8_t> &nibbles)
{
    auto s = std::make_unique<test_sound>();
    s->data = blocks;
    s->data.insert(s->data.end(), nibbles.begin(), nibbles.end());
    s->sound = {rate, static_cast<uint16_t>(blocks.size()), count, s->data.data(), s->data.size()};
    return s;
}

// Values past 127 wrap to negative ones: ramp(256, 11) does so from index 117. The tests compare
// only values below that.
std::vector<int8_t> ramp(size_t n, int first = 1)
{
    std::vector<int8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int8_t>(first + int(i));
    return out;
}

// Codebook 0 entry n holds n + 1, so a packed mix at volume 1 names nibbles.
std::vector<int8_t> counting_codebook()
{
    // No entry is 0, so a mixed sample can be told from one that was never written.
    std::vector<int8_t> codebook(608, 0);
    for (int i = 0; i < 608; ++i)
        codebook[i] = static_cast<int8_t>(i % 16 + 1);
    return codebook;
}

} // namespace

TEST(AudioChannel, StartTakesAFreeChannelElseStealsTheLowestPlainOne)
{
    auto s = plain_sound(kRate, ramp(8));
    taxi_audio_channel channels[4] = {};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0), i);

    // Leaves channel 3 as the only one that neither loops nor is protected, so the steal has a
    // single choice.
    channels[0].loop = 1;
    channels[1].loop = 1;
    channels[2].protect = 1;
    // Leftovers from an earlier sound: the start has to reset the position to 0 and the volume to
    // 64.
    channels[3].position = 999;
    channels[3].volume = 10;
    // The last two arguments are loop and protect. Taking channel 3 as protected uses up the last
    // one that could be stolen, so the next start answers -1.
    EXPECT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 0, 1), 3);
    EXPECT_EQ(channels[3].position, 0u);
    EXPECT_EQ(channels[3].volume, 64);
    EXPECT_EQ(channels[3].protect, 1);
    EXPECT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0), -1) << "all loop or are protected";

    EXPECT_EQ(taxi_audio_channel_stop(&channels[1], 11025), 1);
    EXPECT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 1, 0), 1) << "a freed channel comes first";
    EXPECT_EQ(channels[1].loop, 1);

    // Each of these starts has one bad argument and answers -2, apart from the -1 of a full pool.
    // Channel 0 of the spare set must still be free afterwards.
    taxi_audio_sound no_data = s->sound;
    no_data.data = nullptr;
    taxi_audio_sound no_rate = s->sound;
    no_rate.rate = 0;
    taxi_audio_channel spare[4] = {};
    EXPECT_EQ(taxi_audio_channel_start(nullptr, &s->sound, kRate, 0, 0), -2);
    EXPECT_EQ(taxi_audio_channel_start(spare, nullptr, kRate, 0, 0), -2);
    EXPECT_EQ(taxi_audio_channel_start(spare, &no_data, kRate, 0, 0), -2);
    EXPECT_EQ(taxi_audio_channel_start(spare, &no_rate, kRate, 0, 0), -2);
    EXPECT_EQ(taxi_audio_channel_start(spare, &s->sound, 0, 0, 0), -2);
    EXPECT_EQ(spare[0].sound, nullptr);
}

TEST(AudioChannel, StepVolumePitchAndStopFields)
{
    struct rate_case {
        uint16_t rate;
        uint32_t step;
    };
    // The step is rate x 256 / output rate, rounded down: 11,025 x 256 / 21,024 = 134.2 gives 134.
    const rate_case rates[] = {{42048, 512}, {10512, 128}, {21024, 256}, {11025, 134}};
    for (const rate_case &c : rates) {
        auto s = plain_sound(c.rate, ramp(4));
        taxi_audio_channel channels[4] = {};
        ASSERT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0), 0);
        EXPECT_EQ(channels[0].step, c.step) << c.rate;
        EXPECT_EQ(channels[0].rate, c.rate);
    }

    // No sound is attached: volume and pitch can be set on a free channel as well.
    taxi_audio_channel channel{};
    taxi_audio_channel_volume(&channel, 200);
    EXPECT_EQ(channel.volume, 64);
    taxi_audio_channel_volume(&channel, 30);
    EXPECT_EQ(channel.volume, 30);
    taxi_audio_channel_volume(nullptr, 30);

    EXPECT_EQ(taxi_audio_channel_pitch(&channel, 10512, kRate), 0);
    EXPECT_EQ(channel.rate, 10512);
    EXPECT_EQ(channel.step, 128u);
    EXPECT_EQ(taxi_audio_channel_pitch(&channel, 10512, 0), -2);
    EXPECT_EQ(taxi_audio_channel_pitch(nullptr, 10512, kRate), -2);

    // The result is the product of the two low bytes divided by 64, rounded down. 0x140 has the
    // low byte 0x40 = 64, and 255 x 255 / 64 = 1,016.02 gives 1,016, so the result itself is not
    // limited to 64.
    EXPECT_EQ(taxi_audio_effective_volume(64, 64), 64u);
    EXPECT_EQ(taxi_audio_effective_volume(32, 64), 32u);
    EXPECT_EQ(taxi_audio_effective_volume(0x140, 64), 64u) << "low bytes only";
    EXPECT_EQ(taxi_audio_effective_volume(255, 255), 1016u);

    auto s = plain_sound(kRate, ramp(4));
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &s->sound, kRate, 1, 1);
    taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0);
    // Set by hand so that the checks after the stop have something nonzero to see cleared.
    channels[0].last_packed = 9;
    channels[0].position = 300;
    EXPECT_EQ(taxi_audio_channel_stop(&channels[0], 21024), 1);
    EXPECT_EQ(channels[0].sound, nullptr);
    EXPECT_EQ(channels[0].loop + channels[0].protect + channels[0].last_packed, 0);
    EXPECT_EQ(channels[0].position + channels[0].step, 0u);
    EXPECT_EQ(channels[0].rate, 21024);
    EXPECT_EQ(channels[0].volume, 64) << "a stop keeps the volume";
    // The channel is already free, hence 0 instead of 1, yet the rate is still stored.
    EXPECT_EQ(taxi_audio_channel_stop(&channels[0], 5), 0);
    EXPECT_EQ(channels[0].rate, 5);
    EXPECT_EQ(taxi_audio_channel_stop(nullptr, 5), -2);
    // The answer is the number of channels that were playing: channel 0 was stopped above, so only
    // channel 1 counts.
    EXPECT_EQ(taxi_audio_channels_stop_rate(channels, 7), 1);
    EXPECT_EQ(channels[1].rate, 7);
    taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0);
    EXPECT_EQ(taxi_audio_channels_stop(channels), 1);
    EXPECT_EQ(taxi_audio_channels_stop(nullptr), -2);
}

TEST(AudioChannel, BusyComparesTheSampleDataOfTheSounds)
{
    auto a = plain_sound(kRate, ramp(4));
    // Holds the same sample values as the first sound in another buffer, so busy has to compare
    // addresses, not contents.
    auto b = plain_sound(kRate, ramp(4));
    auto p = packed_sound(kRate, 16, {0}, std::vector<uint8_t>(8, 0));
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &a->sound, kRate, 0, 0);
    taxi_audio_channel_start(channels, &p->sound, kRate, 0, 0);
    EXPECT_EQ(taxi_audio_channel_busy(&channels[0], &a->sound), 1);
    // A copy of the entry names the same data.
    taxi_audio_sound copy = a->sound;
    EXPECT_EQ(taxi_audio_channel_busy(&channels[0], &copy), 1);
    EXPECT_EQ(taxi_audio_channel_busy(&channels[0], &b->sound), 0);
    EXPECT_EQ(taxi_audio_channel_busy(&channels[1], &p->sound), 1);
    EXPECT_EQ(taxi_audio_channel_busy(&channels[2], &a->sound), 0) << "free channel";
    EXPECT_EQ(taxi_audio_channel_busy(nullptr, &a->sound), 0);
    EXPECT_EQ(taxi_audio_channel_busy(&channels[0], nullptr), 0);
}

TEST(AudioChannel, GeneratedSoundsPlayTheirOwnSignature)
{
    std::unique_ptr<taxi_audio_asset> bank(new taxi_audio_asset{});
    ASSERT_EQ(taxi_audio_asset_load(bank.get(), fixture_asset_path("audio").c_str()), 0);
    taxi_audio_channel channels[4] = {};

    // Sound 37 (336 samples, level 53) ends inside a 352-sample frame and
    // frees its channel in that frame.
    ASSERT_EQ(taxi_audio_channel_start(channels, &bank->sounds[37], kRate, 0, 0), 0);
    std::vector<int16_t> mix(352, 0);
    // 64 x 64 / 64 = 64 is full volume, which the conversion back to 8 bits undoes, so the output
    // can be compared with the source samples directly.
    uint32_t volume = taxi_audio_effective_volume(64, channels[0].volume);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], mix.data(), 352, bank->codebook, 608, volume), 336);
    EXPECT_EQ(channels[0].sound, nullptr);
    std::vector<int8_t> out(352);
    ASSERT_EQ(taxi_audio_convert(mix.data(), out.data(), 352), 0);
    for (uint32_t j = 0; j < 352; ++j)
        ASSERT_EQ(out[j], j < 336 ? audio_gen_sound_sample(37, j) : 0) << "sample " << j;

    // Packed sound 202 at twice the output rate reads every other sample:
    // output j is source sample 2j, from codebook (202 + 2j / 16) % 38, entry
    // 12 or 3 as the square wave goes.
    ASSERT_EQ(taxi_audio_channel_start(channels, &bank->sounds[202], kRate, 0, 0), 0);
    EXPECT_EQ(channels[0].step, 512u);
    std::vector<int16_t> packed(352, 0);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], packed.data(), 352, bank->codebook, 608, 1), 352);
    for (uint32_t j = 0; j < 352; ++j) {
        // For j = 8 the source is sample 16, the second block: codebook 203 % 38 = 13, nibble 3,
        // so the value is (3 - 8) x (1 + 13) = -70.
        uint32_t source = 2 * j;
        int block = (202 + source / 16) % 38;
        int nibble = (source / 16) % 2 ? 3 : 12;
        ASSERT_EQ(packed[j], (nibble - 8) * (1 + block % 15)) << "sample " << j;
    }
    // The channel remembers the last packed value it mixed. The position stands at source sample
    // 704 of 1,656, so the sound is still playing.
    EXPECT_EQ(channels[0].last_packed, packed[351]);
    EXPECT_EQ(channels[0].position, 352u * 512u);
    // Channel 0 still points into the bank, so the bank may be freed only after the last mix call.
    taxi_audio_asset_free(bank.get());
}

TEST(AudioChannel, ASoundEndsWithinTheFrameOrAtTheStartOfTheNext)
{
    // 100 samples at the output rate: 100 mixed, freed in the same frame.
    auto hundred = plain_sound(kRate, ramp(100));
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &hundred->sound, kRate, 0, 0);
    std::vector<int16_t> mix(352, 0);
    // Plain sounds need no codebook, so null with length 0 is accepted.
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], mix.data(), 352, nullptr, 0, 1), 100);
    EXPECT_EQ(channels[0].sound, nullptr);
    EXPECT_EQ(mix[99], 100);
    EXPECT_EQ(mix[100], 0) << "the tail is not played";

    // Exactly one frame long: the whole frame plays and the channel is freed
    // at the next frame.
    auto frame = plain_sound(kRate, std::vector<int8_t>(352, 2));
    taxi_audio_channel_start(channels, &frame->sound, kRate, 0, 0);
    std::vector<int16_t> whole(352, 0);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], whole.data(), 352, nullptr, 0, 1), 352);
    EXPECT_NE(channels[0].sound, nullptr);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], whole.data(), 352, nullptr, 0, 1), 0);
    EXPECT_EQ(channels[0].sound, nullptr);

    // Stepped by 2 from position 1, ten samples read 1, 3, 5, 7, 9 and leave
    // the position one sample past the end: the next frame frees the channel
    // instead of failing.
    auto ten = plain_sound(kRate, ramp(10));
    taxi_audio_channel_start(channels, &ten->sound, kRate, 0, 0);
    channels[0].step = 512;
    // Position 256 is index 1, whose ramp value is 2. Five steps of 512 lead to 2,816, index 11,
    // while the sound ends at 10 x 256 = 2,560.
    channels[0].position = 256;
    std::vector<int16_t> odd(5, 0);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], odd.data(), 5, nullptr, 0, 1), 5);
    EXPECT_EQ(odd, (std::vector<int16_t>{2, 4, 6, 8, 10}));
    EXPECT_EQ(channels[0].position, 2816u);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], odd.data(), 5, nullptr, 0, 1), 0);
    EXPECT_EQ(channels[0].sound, nullptr);
}

TEST(AudioChannel, PackedSoundSteppedPastItsEndMidFrameStopsAtItsLastSample)
{
    // 420 samples (27 blocks of codebook 0, 210 nibble bytes: no tail) stepped
    // by 300 from position 2,248. The frame's 352 samples would cover
    // (352 x 300) >> 8 = 412 = the samples left, yet the last of them would
    // read index (2,248 + 351 x 300) >> 8 = 420, one past the end. The sound
    // ends in this frame: (107,520 - 2,248) / 300 = 350 samples.
    std::vector<uint8_t> nibbles(210);
    // The even sample sits in the low nibble and the odd one in the high nibble, so sample n has
    // nibble n % 16: byte 3 holds samples 6 and 7 and is 0x76.
    for (size_t i = 0; i < nibbles.size(); ++i)
        nibbles[i] = static_cast<uint8_t>(((2 * i + 1) % 16) << 4 | ((2 * i) % 16));
    // The rate is chosen for its step: 24,638 x 256 / 21,024 rounds down to 300.
    auto s = packed_sound(24638, 420, std::vector<uint8_t>(27, 0), nibbles);
    std::vector<int8_t> codebook = counting_codebook();
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0);
    ASSERT_EQ(channels[0].step, 300u);
    channels[0].position = 2248;

    std::vector<int16_t> mix(352, 0);
    // 105,272 / 300 = 350.9 is rounded down, so the last index read is (2,248 + 349 x 300) >> 8 =
    // 417.
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], mix.data(), 352, codebook.data(), 608, 1), 350);
    for (uint32_t k = 0; k < 350; ++k)
        ASSERT_EQ(mix[k], ((2248 + k * 300) >> 8) % 16 + 1) << "sample " << k;
    EXPECT_EQ(mix[350], 0);
    EXPECT_EQ(channels[0].sound, nullptr);
    // Unlike a stop, reaching the end leaves the position and the last packed value in the freed
    // channel.
    EXPECT_EQ(channels[0].position, 2248u + 350u * 300u);
    EXPECT_EQ(channels[0].last_packed, ((2248 + 349 * 300) >> 8) % 16 + 1);
}

TEST(AudioChannel, LoopsWrapOverThePlainTailAndPackedLoopsStaySilent)
{
    // Ten samples 1..10 and a tail starting at 11: the loop plays 1..11
    // (index 10 is the tail's first sample), then 2..11 again.
    auto s = plain_sound(kRate, ramp(10), ramp(256, 11));
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &s->sound, kRate, 1, 1);
    // 25 samples are 11 + 10 + 4. After the tail sample at index 10 the position is 11, and taking
    // off the length of 10 leaves index 1. Index 0 is passed over because the tail sample was
    // played in its place. The last value, 5, is index 4, so the next position is 5.
    std::vector<int16_t> mix(25, 0);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], mix.data(), 25, nullptr, 0, 1), 25);
    std::vector<int16_t> expected;
    for (int v = 1; v <= 11; ++v)
        expected.push_back(static_cast<int16_t>(v));
    for (int v = 2; v <= 11; ++v)
        expected.push_back(static_cast<int16_t>(v));
    for (int v = 2; v <= 5; ++v)
        expected.push_back(static_cast<int16_t>(v));
    EXPECT_EQ(mix, expected);
    EXPECT_EQ(channels[0].position, 5u * 256u);

    // Nibble 1 stands for the value 2 in the counting codebook, so the silence comes from the loop
    // flag and not from the data.
    auto p = packed_sound(kRate, 16, {0}, std::vector<uint8_t>(8, 0x11));
    std::vector<int8_t> codebook = counting_codebook();
    // Channel 0 is still looping, so this sound lands in channel 1.
    taxi_audio_channel_start(channels, &p->sound, kRate, 1, 0);
    std::vector<int16_t> silent(352, 0);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(taxi_audio_channel_mix(&channels[1], silent.data(), 352, codebook.data(), 608, 64), 0);
    EXPECT_EQ(silent, std::vector<int16_t>(352, 0));
    EXPECT_EQ(channels[1].sound, &p->sound) << "held until stopped";

    EXPECT_EQ(taxi_audio_channel_mix(nullptr, silent.data(), 1, nullptr, 0, 1), -2);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], nullptr, 1, nullptr, 0, 1), -2);
    // 2^31 is one more than the largest signed 32-bit number. The buffer holds 352 samples, so the
    // refusal has to come before anything is written.
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], silent.data(), 2147483648u, nullptr, 0, 1), -2);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[2], silent.data(), 352, nullptr, 0, 1), 0) << "free channel";
}
