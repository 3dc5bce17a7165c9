#include "tools/assetgen/replay_gen.h"

#include <cstdio>
#include <cstring>

namespace {

// Action mask bits: steer left, steer right, accelerate, brake, drive
// gear, reverse gear.
const int32_t MASK_LEFT = 1, MASK_RIGHT = 2, MASK_ACCELERATE = 4, MASK_BRAKE = 8;
// Active-low handheld keys: A accelerates, Right and Left steer.
const int32_t KEYS_UP = 0x3FF, KEY_A = 0x001, KEY_RIGHT = 0x010, KEY_LEFT = 0x020;
// XInput bits and ranges.
const int32_t PAD_A = 0x1000, PAD_RIGHT_SHOULDER = 0x0200;

// A steering sweep: -1, 0 or 1 in phases of 90 ticks (straight, left,
// straight, right).
int32_t sweep(uint32_t i)
{
    switch ((i / 90u) % 4u) {
    case 1:
        return -1;
    case 3:
        return 1;
    default:
        return 0;
    }
}

void pad_record(uint32_t i, int32_t *v)
{
    v[0] = PAD_A;
    v[1] = sweep(i) * 20000;
    v[2] = 0;
    v[3] = 255;
    v[4] = 0;
}

void raw_record(uint32_t i, int32_t *v)
{
    int32_t keys = KEYS_UP & ~KEY_A;
    if (sweep(i) < 0)
        keys &= ~KEY_LEFT;
    if (sweep(i) > 0)
        keys &= ~KEY_RIGHT;
    v[0] = keys;
}

int32_t mask_of(uint32_t i)
{
    const int32_t s = sweep(i);
    return MASK_ACCELERATE | (s < 0 ? MASK_LEFT : 0) | (s > 0 ? MASK_RIGHT : 0);
}

void course_record(uint32_t i, int32_t *v)
{
    v[0] = mask_of(i);
    v[1] = sweep(i) * 128;
    // Ticks the current steering has been held, capped at the field's 1023.
    const uint32_t held = i % 90u + 1u;
    v[2] = static_cast<int32_t>(held > 1023u ? 1023u : held);
}

void ball_record(uint32_t i, int32_t *v)
{
    v[0] = mask_of(i);
    v[1] = sweep(i) * 128;
}

void flag_record(uint32_t i, int32_t *v)
{
    v[0] = mask_of(i);
}

// The earned runs: inputs that win each course as the generator lays it
// out. The Turn pulls up at its customer (straight ahead of the start),
// waits while the customer boards, then pulls up on the arrival square
// further along; the Ball and the Flag drive straight through the line of
// balloons and at the flag; the Drift holds the throttle and, every two
// seconds, flicks into a left-hand spin (a shoulder pressed into reverse,
// held with the steering).
struct phase {
    int32_t mask;
    uint32_t ticks;
};
constexpr phase kTurnEarned[] = {{MASK_ACCELERATE, 180}, {MASK_BRAKE, 300}, {MASK_ACCELERATE, 350}, {MASK_BRAKE, 600}};
constexpr uint32_t kTurnEarnedCount = 1430;
constexpr uint32_t kDriftCycle = 120, kDriftFlickAt = 5;

int32_t turn_earned_mask(uint32_t i)
{
    for (const phase &p : kTurnEarned) {
        if (i < p.ticks)
            return p.mask;
        i -= p.ticks;
    }
    return MASK_BRAKE;
}

void turn_earned_record(uint32_t i, int32_t *v)
{
    v[0] = turn_earned_mask(i);
    v[1] = 0;
    v[2] = 0;
}

void drift_earned_record(uint32_t i, int32_t *v)
{
    // Active-high handheld keys: A, Left, R.
    v[0] = 0x001 | (i % kDriftCycle >= kDriftFlickAt ? 0x020 | 0x100 : 0);
}

// The same spins from the pad: the right shoulder and the stick full left,
// the right trigger held throughout.
void drift_earned_pad_record(uint32_t i, int32_t *v)
{
    const bool flick = i % kDriftCycle >= kDriftFlickAt;
    v[0] = flick ? PAD_RIGHT_SHOULDER : 0;
    v[1] = flick ? -32768 : 0;
    v[2] = 0;
    v[3] = 255;
    v[4] = 0;
}

void ball_earned_record(uint32_t, int32_t *v)
{
    v[0] = MASK_ACCELERATE;
    v[1] = 0;
}

void flag_earned_record(uint32_t, int32_t *v)
{
    v[0] = MASK_ACCELERATE;
}

struct replay_file {
    const char *name;
    uint32_t count;
    uint32_t fields;
    void (*record)(uint32_t i, int32_t *values);
};

const replay_file replays[] = {
    {"drift-pad", 1800, 5, pad_record}, {"drift-raw", 1800, 1, raw_record}, {"jump-raw", 600, 1, raw_record},
    {"turn", 2100, 3, course_record},   {"bound", 2400, 3, course_record}, {"ball", 2700, 2, ball_record},
    {"flag", 1200, 1, flag_record},
    {"turn-earned", kTurnEarnedCount, 3, turn_earned_record}, {"drift-earned", 1800, 1, drift_earned_record},
    {"drift-earned-pad", 1800, 5, drift_earned_pad_record},
    {"ball-earned", 2700, 2, ball_earned_record}, {"flag-earned", 1200, 1, flag_earned_record},
};

const char step_replay_name[] = "gameplay-steps";

} // namespace

std::string replay_gen_text(uint32_t count, uint32_t fields, void (*record)(uint32_t i, int32_t *values))
{
    std::string text;
    int32_t values[8] = {};
    if (fields > 8 || !record)
        return text;
    for (uint32_t i = 0; i < count; ++i) {
        record(i, values);
        for (uint32_t f = 0; f < fields; ++f) {
            char number[16];
            std::snprintf(number, sizeof(number), f + 1 < fields ? "%d " : "%d\n", values[f]);
            text += number;
        }
    }
    return text;
}

std::vector<uint8_t> replay_gen_bytes(const char *name)
{
    std::string text;
    if (name && std::strcmp(name, step_replay_name) == 0)
        text = "initial_delta 1\n";
    for (const replay_file &r : replays)
        if (name && std::strcmp(name, r.name) == 0)
            text = replay_gen_text(r.count, r.fields, r.record);
    return std::vector<uint8_t>(text.begin(), text.end());
}

int replay_gen_write(assetgen_output *out)
{
    std::vector<const char *> names = {step_replay_name};
    for (const replay_file &r : replays)
        names.push_back(r.name);
    for (const char *name : names) {
        const std::string path = std::string("replays/") + name + ".txt";
        if (assetgen_write_file(out, path.c_str(), replay_gen_bytes(name)) != 0)
            return -1;
    }
    return 0;
}
