#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
    std::vector<uint8_t> data;
    taxi_audio_sound sound{};
};

std::unique_ptr<test_sound> plain_sound(uint16_t rate, const std::vector<int8_t> &samples,
                                        const std::vector<int8_t> &tail = std::vector<int8_t>(256, 0))
{
    auto s = std::make_unique<test_sound>();
    s->data.assign(samples.begin(), samples.end());
    s->data.insert(s->data.end(), tail.begin(), tail.end());
    s->sound = {rate, 0, static_cast<uint32_t>(samples.size()), s->data.data(), s->data.size()};
    return s;
}

std::unique_ptr<test_sound> packed_sound(uint16_t rate, uint32_t count, const std::vector<uint8_t> &blocks,
                                         const std::vector<uint8_t> &nibbles)
{
    auto s = std::make_unique<test_sound>();
    s->data = blocks;
    s->data.insert(s->data.end(), nibbles.begin(), nibbles.end());
    s->sound = {rate, static_cast<uint16_t>(blocks.size()), count, s->data.data(), s->data.size()};
    return s;
}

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

    channels[0].loop = 1;
    channels[1].loop = 1;
    channels[2].protect = 1;
    channels[3].position = 999;
    channels[3].volume = 10;
    EXPECT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 0, 1), 3);
    EXPECT_EQ(channels[3].position, 0u);
    EXPECT_EQ(channels[3].volume, 64);
    EXPECT_EQ(channels[3].protect, 1);
    EXPECT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0), -1) << "all loop or are protected";

    EXPECT_EQ(taxi_audio_channel_stop(&channels[1], 11025), 1);
    EXPECT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 1, 0), 1) << "a freed channel comes first";
    EXPECT_EQ(channels[1].loop, 1);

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
    const rate_case rates[] = {{42048, 512}, {10512, 128}, {21024, 256}, {11025, 134}};
    for (const rate_case &c : rates) {
        auto s = plain_sound(c.rate, ramp(4));
        taxi_audio_channel channels[4] = {};
        ASSERT_EQ(taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0), 0);
        EXPECT_EQ(channels[0].step, c.step) << c.rate;
        EXPECT_EQ(channels[0].rate, c.rate);
    }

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

    EXPECT_EQ(taxi_audio_effective_volume(64, 64), 64u);
    EXPECT_EQ(taxi_audio_effective_volume(32, 64), 32u);
    EXPECT_EQ(taxi_audio_effective_volume(0x140, 64), 64u) << "low bytes only";
    EXPECT_EQ(taxi_audio_effective_volume(255, 255), 1016u);

    auto s = plain_sound(kRate, ramp(4));
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &s->sound, kRate, 1, 1);
    taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0);
    channels[0].last_packed = 9;
    channels[0].position = 300;
    EXPECT_EQ(taxi_audio_channel_stop(&channels[0], 21024), 1);
    EXPECT_EQ(channels[0].sound, nullptr);
    EXPECT_EQ(channels[0].loop + channels[0].protect + channels[0].last_packed, 0);
    EXPECT_EQ(channels[0].position + channels[0].step, 0u);
    EXPECT_EQ(channels[0].rate, 21024);
    EXPECT_EQ(channels[0].volume, 64) << "a stop keeps the volume";
    EXPECT_EQ(taxi_audio_channel_stop(&channels[0], 5), 0);
    EXPECT_EQ(channels[0].rate, 21024) << "a free channel keeps its rate";
    EXPECT_EQ(taxi_audio_channel_stop(nullptr, 5), -2);
    EXPECT_EQ(taxi_audio_channels_stop_rate(channels, 7), 1);
    EXPECT_EQ(channels[1].rate, 7);
    EXPECT_EQ(channels[0].rate, 21024);
    EXPECT_EQ(channels[2].rate, 0);
    taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0);
    EXPECT_EQ(taxi_audio_channels_stop(channels), 1);
    EXPECT_EQ(taxi_audio_channels_stop(nullptr), -2);
}

TEST(AudioChannel, EachStopFormClearsItsOwnFields)
{
    // Channel 0 plays a protected loop, channel 1 a plain sound, channel 2 is
    // free with a left-over position and step, channel 3 is free.
    auto s = plain_sound(kRate, ramp(4));
    taxi_audio_channel start[4] = {};
    ASSERT_EQ(taxi_audio_channel_start(start, &s->sound, 10512, 1, 1), 0);
    ASSERT_EQ(taxi_audio_channel_start(start, &s->sound, 10512, 0, 0), 1);
    for (int i = 0; i < 2; ++i) {
        start[i].position = 300;
        start[i].last_packed = -3;
        start[i].volume = 20;
    }
    start[2].position = 40;
    start[2].step = 9;
    start[2].rate = 8000;
    start[2].last_packed = 4;
    start[3].rate = 11025;

    // {position, step, rate, volume, last packed, loop, protect, playing}
    // of each channel afterwards.
    struct fields {
        uint32_t position, step;
        uint16_t rate;
        uint8_t volume;
        int8_t last_packed;
        uint8_t loop, protect;
        bool playing;
    };
    struct stop_case {
        const char *name;
        std::function<int(taxi_audio_channel *)> stop;
        int answer;
        fields after[4];
    };
    const stop_case cases[] = {
        {"stop all",
         [](taxi_audio_channel *c) { return taxi_audio_channels_stop(c); },
         2,
         {{0, 0, 21024, 20, 0, 0, 0, false},
          {0, 0, 21024, 20, 0, 0, 0, false},
          {0, 0, 8000, 0, 0, 0, 0, false},
          {0, 0, 11025, 0, 0, 0, 0, false}}},
        {"stop all with a rate: free channels untouched",
         [](taxi_audio_channel *c) { return taxi_audio_channels_stop_rate(c, 7); },
         2,
         {{0, 0, 7, 20, 0, 0, 0, false},
          {0, 0, 7, 20, 0, 0, 0, false},
          {40, 9, 8000, 0, 4, 0, 0, false},
          {0, 0, 11025, 0, 0, 0, 0, false}}},
        {"init clears only the sound, loop and protect",
         [](taxi_audio_channel *c) {
             taxi_audio_channels_init(c);
             return 0;
         },
         0,
         {{300, 256 * 21024 / 10512, 21024, 20, -3, 0, 0, false},
          {300, 256 * 21024 / 10512, 21024, 20, -3, 0, 0, false},
          {40, 9, 8000, 0, 4, 0, 0, false},
          {0, 0, 11025, 0, 0, 0, 0, false}}},
    };
    for (const stop_case &c : cases) {
        taxi_audio_channel channels[4];
        std::memcpy(channels, start, sizeof channels);
        EXPECT_EQ(c.stop(channels), c.answer) << c.name;
        for (int i = 0; i < 4; ++i) {
            const fields &f = c.after[i];
            EXPECT_EQ(channels[i].position, f.position) << c.name << " channel " << i;
            EXPECT_EQ(channels[i].step, f.step) << c.name << " channel " << i;
            EXPECT_EQ(channels[i].rate, f.rate) << c.name << " channel " << i;
            EXPECT_EQ(channels[i].volume, f.volume) << c.name << " channel " << i;
            EXPECT_EQ(channels[i].last_packed, f.last_packed) << c.name << " channel " << i;
            EXPECT_EQ(channels[i].loop, f.loop) << c.name << " channel " << i;
            EXPECT_EQ(channels[i].protect, f.protect) << c.name << " channel " << i;
            EXPECT_EQ(channels[i].sound != nullptr, f.playing) << c.name << " channel " << i;
        }
    }
    taxi_audio_channels_init(nullptr);
}

TEST(AudioChannel, BusyComparesTheSampleDataOfTheSounds)
{
    auto a = plain_sound(kRate, ramp(4));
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
        uint32_t source = 2 * j;
        int block = (202 + source / 16) % 38;
        int nibble = (source / 16) % 2 ? 3 : 12;
        ASSERT_EQ(packed[j], (nibble - 8) * (1 + block % 15)) << "sample " << j;
    }
    EXPECT_EQ(channels[0].last_packed, packed[351]);
    EXPECT_EQ(channels[0].position, 352u * 512u);
    taxi_audio_asset_free(bank.get());
}

TEST(AudioChannel, ASoundEndsWithinTheFrameOrAtTheStartOfTheNext)
{
    // 100 samples at the output rate: 100 mixed, freed in the same frame.
    auto hundred = plain_sound(kRate, ramp(100));
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &hundred->sound, kRate, 0, 0);
    std::vector<int16_t> mix(352, 0);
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

    // Ten samples valued index + 1 and a tail that goes on counting (index 10
    // holds 11). A plain sound plays the whole frame while its samples left
    // (10 - index) cover the frame's advance (count x step >> 8), even when
    // that reads into the tail; otherwise it mixes (2,560 - position) / step
    // samples and is freed in the frame.
    struct end_case {
        const char *name;
        uint32_t position, step, count;
        std::vector<int16_t> mixed; // values, one per output sample mixed
        bool freed;
        uint32_t position_after;
    };
    const end_case cases[] = {
        // Index 2: 8 left, advance 16 x 128 >> 8 = 8. The last position,
        // 712 + 15 x 128 = 2,632, reads index 10 from the tail.
        {"advance equal to the samples left reads one tail sample", 712, 128, 16,
         {3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11}, false, 712 + 16 * 128},
        // Index 1: 9 left, advance 5 x 512 >> 8 = 10: (2,560 - 256) / 512 = 4
        // samples, so index 9 is not played.
        {"advance past the samples left", 256, 512, 5, {2, 4, 6, 8}, true, 256 + 4 * 512},
        // Index 9: 1 left, advance 10; 2,560 - 2,500 = 60 is below one step.
        {"less than one step left", 2500, 512, 5, {}, true, 2500},
        // At the very end a frame whose advance is below one sample still
        // plays the tail.
        {"at the end with an advance of 0", 2560, 64, 3, {11, 11, 11}, false, 2560 + 3 * 64},
        {"at the end with an advance of 1", 2560, 128, 2, {}, true, 2560},
    };
    auto ten = plain_sound(kRate, ramp(10), ramp(256, 11));
    for (const end_case &c : cases) {
        taxi_audio_channel one[4] = {};
        ASSERT_EQ(taxi_audio_channel_start(one, &ten->sound, kRate, 0, 0), 0);
        one[0].step = c.step;
        one[0].position = c.position;
        std::vector<int16_t> out(c.count, 0);
        EXPECT_EQ(taxi_audio_channel_mix(&one[0], out.data(), c.count, nullptr, 0, 1), int(c.mixed.size()))
            << c.name;
        std::vector<int16_t> expected = c.mixed;
        expected.resize(c.count, 0);
        EXPECT_EQ(out, expected) << c.name;
        EXPECT_EQ(one[0].sound == nullptr, c.freed) << c.name;
        EXPECT_EQ(one[0].position, c.position_after) << c.name;
    }

    // A whole frame can leave the position past the end (2,760 above): the
    // next frame frees the channel instead of failing.
    taxi_audio_channel_start(channels, &ten->sound, kRate, 0, 0);
    channels[0].step = 128;
    channels[0].position = 2760;
    std::vector<int16_t> after(4, 0);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], after.data(), 4, nullptr, 0, 1), 0);
    EXPECT_EQ(channels[0].sound, nullptr);
    EXPECT_EQ(after, std::vector<int16_t>(4, 0));
}

TEST(AudioChannel, PackedSoundSteppedPastItsEndMidFrameStopsAtItsLastSample)
{
    // 420 samples (27 blocks of codebook 0, 210 nibble bytes: no tail) stepped
    // by 300 from position 2,248. The frame's 352 samples would cover
    // (352 x 300) >> 8 = 412 = the samples left, yet the last of them would
    // read index (2,248 + 351 x 300) >> 8 = 420, one past the end. The sound
    // ends in this frame: (107,520 - 2,248) / 300 = 350 samples.
    std::vector<uint8_t> nibbles(210);
    for (size_t i = 0; i < nibbles.size(); ++i)
        nibbles[i] = static_cast<uint8_t>(((2 * i + 1) % 16) << 4 | ((2 * i) % 16));
    auto s = packed_sound(24638, 420, std::vector<uint8_t>(27, 0), nibbles);
    std::vector<int8_t> codebook = counting_codebook();
    taxi_audio_channel channels[4] = {};
    taxi_audio_channel_start(channels, &s->sound, kRate, 0, 0);
    ASSERT_EQ(channels[0].step, 300u);
    channels[0].position = 2248;

    std::vector<int16_t> mix(352, 0);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], mix.data(), 352, codebook.data(), 608, 1), 350);
    for (uint32_t k = 0; k < 350; ++k)
        ASSERT_EQ(mix[k], ((2248 + k * 300) >> 8) % 16 + 1) << "sample " << k;
    EXPECT_EQ(mix[350], 0);
    EXPECT_EQ(channels[0].sound, nullptr);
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

    auto p = packed_sound(kRate, 16, {0}, std::vector<uint8_t>(8, 0x11));
    std::vector<int8_t> codebook = counting_codebook();
    taxi_audio_channel_start(channels, &p->sound, kRate, 1, 0);
    std::vector<int16_t> silent(352, 0);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(taxi_audio_channel_mix(&channels[1], silent.data(), 352, codebook.data(), 608, 64), 0);
    EXPECT_EQ(silent, std::vector<int16_t>(352, 0));
    EXPECT_EQ(channels[1].sound, &p->sound) << "held until stopped";

    // Refusals of a playing channel leave it and the mix as they were.
    struct refusal {
        const char *name;
        uint32_t step, sample_count, position;
        uint64_t data_size;
    };
    // Data for the largest count, so that only the limit refuses it.
    auto large = plain_sound(kRate, std::vector<int8_t>(2000001, 1));
    const refusal refusals[] = {
        {"step 0", 0, 20, 0, 20 + 256},
        {"count over 2,000,000", 256, 2000001, 0, 2000001 + 256},
        {"record shorter than its samples", 256, 20, 0, 10},
    };
    for (const refusal &r : refusals) {
        taxi_audio_sound sound = large->sound;
        sound.sample_count = r.sample_count;
        sound.data_size = r.data_size;
        taxi_audio_channel one[4] = {};
        ASSERT_EQ(taxi_audio_channel_start(one, &sound, kRate, 0, 0), 0);
        one[0].step = r.step;
        one[0].position = r.position;
        const taxi_audio_channel before = one[0];
        std::vector<int16_t> untouched(16, 7);
        EXPECT_EQ(taxi_audio_channel_mix(&one[0], untouched.data(), 16, nullptr, 0, 1), -2) << r.name;
        EXPECT_EQ(std::memcmp(&one[0], &before, sizeof before), 0) << r.name;
        EXPECT_EQ(untouched, std::vector<int16_t>(16, 7)) << r.name;
    }

    EXPECT_EQ(taxi_audio_channel_mix(nullptr, silent.data(), 1, nullptr, 0, 1), -2);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], nullptr, 1, nullptr, 0, 1), -2);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[0], silent.data(), 2147483648u, nullptr, 0, 1), -2);
    EXPECT_EQ(taxi_audio_channel_mix(&channels[2], silent.data(), 352, nullptr, 0, 1), 0) << "free channel";
}
