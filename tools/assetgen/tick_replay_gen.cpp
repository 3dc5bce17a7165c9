/*
 * Builds each replay as text by handing a per-tick callback from kReplays to replay_gen_text and
 * putting the entry's head in front. The key and pad callbacks both take their steering from
 * sweep, so those two replays turn on the same ticks. The write step walks the same table and
 * stops at the first file that fails.
 */
#include "tools/assetgen/tick_replay_gen.h"

#include <cstring>
#include <string>

#include "tools/assetgen/replay_gen.h"

namespace {

const uint32_t kTicks = 600;
// Active-high handheld keys and the pad API's A button.
const int32_t KEY_A = 0x001, KEY_RIGHT = 0x010, KEY_LEFT = 0x020;
const int32_t PAD_A = 0x1000;

// -1, 0 or 1 in phases of 60 ticks: straight, left, straight, right.
int32_t sweep(uint32_t i)
{
    // Ten phases fit in 600 ticks, three of them left and two right, and the run ends turning
    // left. Tick 75 is in phase 1 and gives -1, tick 200 in phase 3 and gives 1.
    const uint32_t phase = (i / 60u) % 4u;
    return phase == 1 ? -1 : phase == 3 ? 1 : 0;
}

void step_record(uint32_t i, int32_t *v)
{
    static const int32_t frames[5] = {1, 1, 2, 1, 3};
    v[0] = frames[i % 5u];
}

void key_record(uint32_t i, int32_t *v)
{
    v[0] = KEY_A | (sweep(i) < 0 ? KEY_LEFT : 0) | (sweep(i) > 0 ? KEY_RIGHT : 0);
}

void pad_record(uint32_t i, int32_t *v)
{
    v[0] = PAD_A;
    v[1] = sweep(i) * 24000;
    v[2] = 0;
    v[3] = 255;
    v[4] = 0;
}

struct tick_replay {
    const char *name;
    const char *head;
    // Has to match the number of values that record stores.
    uint32_t fields;
    void (*record)(uint32_t i, int32_t *values);
};

const tick_replay kReplays[] = {
    {"tick-steps", "initial_delta 1\n", 1, step_record},
    {"tick-keys", "", 1, key_record},
    {"tick-pad", "", 5, pad_record},
};

} // namespace

std::vector<uint8_t> tick_replay_gen_bytes(const char *name)
{
    for (const tick_replay &r : kReplays) {
        if (name && std::strcmp(name, r.name) == 0) {
            const std::string text = r.head + replay_gen_text(kTicks, r.fields, r.record);
            return std::vector<uint8_t>(text.begin(), text.end());
        }
    }
    return {};
}

int tick_replay_gen_write(assetgen_output *out)
{
    for (const tick_replay &r : kReplays) {
        const std::string path = std::string("replays/") + r.name + ".txt";
        if (assetgen_write_file(out, path.c_str(), tick_replay_gen_bytes(r.name)) != 0)
            return -1;
    }
    return 0;
}
