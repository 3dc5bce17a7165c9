/*
 * Indexes the input as a music module and, when that is accepted, plays its song 0 for up to 48
 * ticks into one small buffer. The pitch table and the random draws are made here and are the same
 * on every run, so the input alone decides the path taken.
 */
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/music_asset.h"
#include "audio/music_tracker.h"

namespace {

// Steps the state modulo 2^32 and returns its upper half, 0 to 65535: state 1 becomes 1103527590,
// which gives 16838.
uint32_t next_draw(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return (*state >> 16) & 0xFFFFu;
}

} // namespace

// A module that indexes is played: every order looked up, then a few rows
// of its first song with every voice mixed, all of which trusts the index.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto index = std::make_unique<taxi_music_asset>();
    if (taxi_music_asset_index(index.get(), data, size) != 0)
        return 0;
    for (uint32_t order = 0; order < TAXI_MUSIC_ORDER_COUNT; ++order) {
        taxi_music_pattern_entry entry;
        taxi_music_asset_order(index.get(), order, &entry);
    }

    static uint16_t pitch[TAXI_MUSIC_PITCH_COUNT];
    for (unsigned i = 0; i < TAXI_MUSIC_PITCH_COUNT; ++i)
        pitch[i] = static_cast<uint16_t>(8192 + 11 * i);
    auto tracker = std::make_unique<taxi_music_tracker>();
    *tracker = taxi_music_tracker{};
    if (taxi_music_tracker_start(tracker.get(), index.get(), 0) != 1)
        return 0;
    uint32_t random_state = 1;
    taxi_music_context context{};
    context.random = next_draw;
    context.random_state = &random_state;
    int16_t mix[64] = {};
    for (int tick = 0; tick < 48; ++tick) {
        if (taxi_music_tracker_tick(tracker.get(), index.get(), pitch, 22050, &context) != 1)
            break;
        // The second bound keeps the loop within the voice limit whatever channel count the module
        // led to.
        for (unsigned v = 0; v < tracker->channels && v < TAXI_MUSIC_MAX_CHANNELS; ++v)
            taxi_music_voice_mix(&tracker->voices[v], index.get(), mix, 64, 64, 0, 256);
    }
    return 0;
}
