// Audio benchmarks: the cost of one audio frame of the mixer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_asset.h"
#include "audio/audio_frame.h"
#include "audio/audio_channel.h"
#include "audio/audio_mix.h"
#include "audio/music_tracker.h"
#include "bench/bench_assets.h"
#include "common/le.h"
#include "tools/assetgen/audio_gen.h"

namespace {

constexpr uint32_t kRate = 21024;
constexpr uint32_t kFrame = 352;

// A 16-channel module whose first row starts a note on every channel, each
// over one looped 2,048-sample wave, so that all 16 voices sound in every
// frame.
audio_gen_module sixteen_voice_module()
{
    audio_gen_module m{};
    m.channels = 16;
    m.speed = 6;
    m.song_length = 1;
    audio_gen_pattern pattern{64, {}};
    for (unsigned c = 0; c < 16; ++c)
        audio_gen_set_cell(&pattern, 16, 0, c, {static_cast<uint8_t>(40 + 2 * c), 1, 80, 0, 0});
    m.patterns.push_back(pattern);
    audio_gen_music_sample sample{};
    for (int j = 0; j < 2048; ++j)
        sample.data.push_back(static_cast<int8_t>((j / 16) % 2 ? -40 : 40));
    sample.loop_start = 0;
    sample.loop_length = 2000;
    sample.volume = 64;
    m.samples.push_back(sample);
    return m;
}

uint32_t no_random(uint32_t *) { return 0; }

// The sixteen-voice module playing and four looping effects from the
// generated bank (the engine loops and two more).
struct frame_setup {
    std::vector<uint8_t> module = audio_gen_module_bytes(sixteen_voice_module());
    std::unique_ptr<taxi_music_asset> asset = std::make_unique<taxi_music_asset>();
    std::vector<uint16_t> pitch = std::vector<uint16_t>(768);
    taxi_music_tracker tracker{};
    taxi_music_context context{};
    std::unique_ptr<taxi_audio_asset> bank = std::make_unique<taxi_audio_asset>();
    taxi_audio_channel channels[4] = {};

    ~frame_setup() { taxi_audio_asset_free(bank.get()); }

    // Null when ready, else what failed.
    const char *prepare()
    {
        std::vector<uint8_t> raw_pitch = audio_gen_pitch_table();
        for (unsigned i = 0; i < 768; ++i)
            pitch[i] = taxi_le_u16(raw_pitch.data() + 2 * i);
        context.authored_order = 1;
        context.random = no_random;
        if (taxi_music_asset_index(asset.get(), module.data(), module.size()) != 0 ||
            !taxi_music_tracker_start(&tracker, asset.get(), 0) ||
            !taxi_music_tracker_tick(&tracker, asset.get(), pitch.data(), kRate, &context))
            return "music set-up failed";
        tracker.enabled = 1;
        for (const taxi_music_channel &voice : tracker.voices)
            if (!voice.sample || voice.step == 0)
                return "a voice is silent";
        std::string folder = bench_asset("audio");
        if (taxi_audio_asset_load(bank.get(), folder.c_str()) != 0)
            return "sound bank load failed";
        for (unsigned id : {9u, 10u, 58u, 100u})
            taxi_audio_channel_start(channels, &bank->sounds[id], kRate, 1, 1);
        return nullptr;
    }
};

void AudioFrameSixteenVoicesFourEffects(benchmark::State &state)
{
    frame_setup f;
    if (const char *failed = f.prepare()) {
        state.SkipWithError(failed);
        return;
    }
    int16_t mix[kFrame];
    int8_t out[kFrame];
    uint8_t divider = 0;
    for (auto _ : state) {
        std::memset(mix, 0, sizeof mix);
        if (taxi_music_clock_gate(&divider, 1, f.tracker.enabled, f.tracker.playing) &&
            !taxi_music_tracker_tick(&f.tracker, f.asset.get(), f.pitch.data(), kRate, &f.context)) {
            state.SkipWithError("tracker tick failed");
            break;
        }
        for (unsigned v = 0; v < 16; ++v)
            if (taxi_music_voice_mix(&f.tracker.voices[v], f.asset.get(), mix, kFrame, 48, 0, 256) != 0) {
                state.SkipWithError("voice mix failed");
                break;
            }
        for (taxi_audio_channel &channel : f.channels)
            if (taxi_audio_channel_mix(&channel, mix, kFrame, f.bank->codebook, TAXI_AUDIO_CODEBOOK_SIZE,
                                       taxi_audio_effective_volume(64, channel.volume)) < 0) {
                state.SkipWithError("effect mix failed");
                break;
            }
        taxi_audio_convert(mix, out, kFrame);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AudioFrameSixteenVoicesFourEffects)->Unit(benchmark::kMicrosecond);

// One whole audio frame as the game makes it: the music clock and the
// tracker tick, the sixteen voices, the four effect channels, the 8-bit
// conversion into the alternating output buffers, and the frame hash.
// Target: 10 us or less per frame on one core.
void AudioFrameStepAndHash(benchmark::State &state)
{
    frame_setup f;
    if (const char *failed = f.prepare()) {
        state.SkipWithError(failed);
        return;
    }
    taxi_audio_source_frame control{};
    control.rate = kRate;
    control.output_enabled = control.music_gate = control.effects_gate = control.effects_enabled = 1;
    control.music_volume = 48;
    control.effects_volume = 64;
    control.fade_factor = 256;
    int16_t mix[kFrame];
    int8_t out[2][kFrame];
    const taxi_audio_output_buffer outputs[2] = {{out[0], kFrame}, {out[1], kFrame}};
    uint64_t hash = TAXI_AUDIO_HASH_BASIS;
    for (auto _ : state) {
        const uint32_t index = control.output_index;
        uint8_t ticked = 0;
        if (taxi_audio_frame_step(&control, &f.tracker, f.asset.get(), f.pitch.data(), &f.context, f.channels,
                                  f.bank.get(), mix, kFrame, outputs, &ticked) != 0) {
            state.SkipWithError("frame step failed");
            break;
        }
        hash = taxi_audio_hash(hash, out[index], kFrame);
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(AudioFrameStepAndHash)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
