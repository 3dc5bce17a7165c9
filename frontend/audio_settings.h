#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/save_settings.h"

// What may sound: the menus and the title play effects only while the
// effects gate is open, and the tracker starts only while the music gate is.
struct taxi_audio_settings {
    uint8_t music_volume;   // 0..64
    uint8_t effects_volume; // 0..64
    uint8_t music_gate;     // 1 open
    uint8_t effects_gate;   // 1 open
    uint8_t saved_effects_gate;
};
static_assert(sizeof(taxi_audio_settings) == 5);

extern taxi_audio_settings audio_settings_state;

// Each answers 0, or -1 for a null pointer.
// Opens both gates unless `keep` is set.
int taxi_audio_settings_start_gate(taxi_audio_settings *settings, uint32_t keep);
// Stores the volumes and opens both gates.
int taxi_audio_settings_resume_complete(taxi_audio_settings *settings, uint8_t effects_volume, uint8_t music_volume);
// The volumes from save bytes 1 and 2, both gates open.
int taxi_audio_settings_reset_complete(taxi_audio_settings *settings, const taxi_save_settings *save);
// The start-up half of `native_settings_audio`: the loaded volumes into the
// taxi_audio_settings that `user` points at, both gates open. Nothing for a
// null user.
void taxi_audio_settings_seam_start(void *user, uint8_t music_volume, uint8_t effects_volume);
// Saves the effects gate and closes it (the pause), and puts it back.
int taxi_audio_settings_disable_effects(taxi_audio_settings *settings);
int taxi_audio_settings_restore_effects(taxi_audio_settings *settings);
