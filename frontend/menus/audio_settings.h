#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/audio_settings.h"
#include "frontend/save/save_settings.h"

// The menu side of the audio settings record that audio/ owns: the pause
// closes and restores the effects gate, and the resume and reset complete the
// volumes.

// Each answers 0, or -1 for a null pointer.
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
