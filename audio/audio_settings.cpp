/*
 * Defines the process-wide audio settings and fills them at start-up; until then all values are
 * zero, so both gates are closed and both volumes silent.
 */
#include "audio/audio_settings.h"

taxi_audio_settings audio_settings_state = {};
uint8_t audio_global_volume = 0;
int audio_settings_from_save = 0;

int taxi_audio_settings_start_gate(taxi_audio_settings *settings, int keep)
{
    if (!settings)
        return -1;
    if (!keep) {
        settings->music_gate = 1;
        settings->effects_gate = 1;
    }
    return 0;
}

void native_audio_settings_start(void *, uint8_t music_volume, uint8_t effects_volume)
{
    audio_settings_state.music_volume = music_volume;
    audio_settings_state.effects_volume = effects_volume;
    // `keep` is 0, so gates closed earlier are opened again.
    taxi_audio_settings_start_gate(&audio_settings_state, 0);
    audio_global_volume = effects_volume;
    audio_settings_from_save = 1;
}
