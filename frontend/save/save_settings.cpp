/*
 * Supplies default settings, resets stored fields that fail their range checks and compares two
 * sets of settings. The repair judges the fields one by one on a local copy and collects a bit for
 * each reset. Some fields share a byte, so a reset there masks out only its own bits.
 */
#include "frontend/save/save_settings.h"

#include <cstring>

namespace {

bool volume_valid(uint8_t v) { return v <= TAXI_SAVE_VOLUME_MAX && v % TAXI_SAVE_VOLUME_STEP == 0; }

bool level_valid(uint32_t level) { return level >= TAXI_SAVE_LEVEL_MIN && level <= TAXI_SAVE_LEVEL_MAX; }

bool clock_seconds_valid(uint8_t s)
{
    return s >= TAXI_SAVE_CLOCK_SECONDS_MIN && s <= TAXI_SAVE_CLOCK_SECONDS_MAX &&
           s % TAXI_SAVE_CLOCK_SECONDS_STEP == 0;
}

} // namespace

int taxi_save_settings_defaults(taxi_save_settings *settings)
{
    if (!settings)
        return -1;
    *settings = taxi_save_settings{};
    // The zeroed start already gives layout 0, the Normal Rules, the first city and a locked
    // second city.
    settings->music_volume = TAXI_SAVE_DEFAULT_MUSIC_VOLUME;
    settings->effects_volume = TAXI_SAVE_DEFAULT_EFFECTS_VOLUME;
    settings->levels = TAXI_SAVE_DEFAULT_LEVELS;
    settings->clock_seconds = TAXI_SAVE_DEFAULT_CLOCK_SECONDS;
    return 0;
}

uint32_t taxi_save_settings_repair(taxi_save_settings *settings)
{
    if (!settings)
        return 0;
    taxi_save_settings s = *settings;
    uint32_t repaired = 0;

    if (((s.flags & TAXI_SAVE_FLAG_LAYOUT_MASK) >> 1) >= TAXI_SAVE_CONTROL_LAYOUTS) {
        s.flags = static_cast<uint8_t>(s.flags & ~TAXI_SAVE_FLAG_LAYOUT_MASK);
        repaired |= TAXI_SAVE_REPAIRED_LAYOUT;
    }
    // Mode 4, the challenge, is accepted. Flags 0xA9 hold mode 5 and become 0x09: the mask 0x1F
    // drops the mode to 0 and keeps the lower bits.
    if (taxi_save_settings_rule_mode(s.flags) > TAXI_SAVE_RULE_CHALLENGE) {
        s.flags = static_cast<uint8_t>(s.flags & ((1u << TAXI_SAVE_FLAG_RULE_SHIFT) - 1u));
        repaired |= TAXI_SAVE_REPAIRED_RULE_MODE;
    }
    if (!volume_valid(s.music_volume)) {
        s.music_volume = TAXI_SAVE_DEFAULT_MUSIC_VOLUME;
        repaired |= TAXI_SAVE_REPAIRED_MUSIC_VOLUME;
    }
    if (!volume_valid(s.effects_volume)) {
        s.effects_volume = TAXI_SAVE_DEFAULT_EFFECTS_VOLUME;
        repaired |= TAXI_SAVE_REPAIRED_EFFECTS_VOLUME;
    }
    if (!level_valid(s.levels & 0x0Fu)) {
        // Each nibble is repaired alone: levels 0x90 become 0x94 here, then 0x44 in the next test
        // because 9 is above the maximum.
        s.levels = static_cast<uint8_t>((s.levels & 0xF0u) | TAXI_SAVE_DEFAULT_LEVEL);
        repaired |= TAXI_SAVE_REPAIRED_TIME_DIFF;
    }
    if (!level_valid(s.levels >> 4)) {
        s.levels = static_cast<uint8_t>((s.levels & 0x0Fu) | TAXI_SAVE_DEFAULT_LEVEL << 4);
        repaired |= TAXI_SAVE_REPAIRED_TRAFFIC;
    }
    if (s.city > 1) {
        s.city = 0;
        repaired |= TAXI_SAVE_REPAIRED_CITY;
    }
    if (!clock_seconds_valid(s.clock_seconds)) {
        s.clock_seconds = TAXI_SAVE_DEFAULT_CLOCK_SECONDS;
        repaired |= TAXI_SAVE_REPAIRED_CLOCK_SECONDS;
    }
    *settings = s;
    return repaired;
}

int taxi_save_settings_changed(const taxi_save_settings *before, const taxi_save_settings *after)
{
    if (!before || !after)
        return 0;
    // The mask is 0xE6, which leaves the layout and rule mode bits.
    const uint8_t kept = static_cast<uint8_t>(~(TAXI_SAVE_FLAG_TRANSIENT | TAXI_SAVE_FLAG_FRAME_EVENTS));
    if ((before->flags & kept) != (after->flags & kept))
        return 1;
    // Compares the seven bytes after the flags in one run, which relies on the fields staying
    // contiguous; the reserved byte counts too.
    return std::memcmp(&before->music_volume, &after->music_volume, sizeof *before - 1) != 0 ? 1 : 0;
}
