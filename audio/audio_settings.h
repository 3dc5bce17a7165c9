#pragma once

#include <cstdint>

// The five audio settings through which the menus, the pause and the audio
// production agree on what may sound, and the effects mixing volume.

struct taxi_audio_settings {
    uint8_t music_volume;        // 0..64 in steps of 8
    uint8_t effects_volume;      // 0..64 in steps of 8
    uint8_t music_gate;          // 1 open: the tracker may start and is mixed
    uint8_t effects_gate;        // 1 open: effects may start and are mixed
    uint8_t saved_effects_gate;  // the effects gate kept while the pause closes it
};
static_assert(sizeof(taxi_audio_settings) == 5);

extern taxi_audio_settings audio_settings_state;
extern uint8_t audio_global_volume;     // the effects mixing volume
// 1 once the loaded save data has handed its volumes over; the audio set-up
// then keeps them instead of the game defaults.
extern int audio_settings_from_save;

// Opens both gates unless `keep` is set; 0, or -1 for null.
int taxi_audio_settings_start_gate(taxi_audio_settings *settings, int keep);

// The native settings' hook at start-up (frontend/native_settings.h): the
// loaded volumes become the audio settings, the start gates open, and the
// effects volume is the mixing volume.
void native_audio_settings_start(void *user, uint8_t music_volume, uint8_t effects_volume);
