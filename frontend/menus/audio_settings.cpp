/*
 * Sets the volumes and effects gate of an audio settings record that the caller owns. Reset and
 * the start-up seam both end in the resume call, which stores the volumes and starts the gates;
 * disable and restore work as a pair through saved_effects_gate.
 */
#include "frontend/menus/audio_settings.h"

int taxi_audio_settings_resume_complete(taxi_audio_settings *settings, uint8_t effects_volume, uint8_t music_volume)
{
    if (!settings)
        return -1;
    settings->effects_volume = effects_volume;
    settings->music_volume = music_volume;
    return taxi_audio_settings_start_gate(settings, 0);
}

int taxi_audio_settings_reset_complete(taxi_audio_settings *settings, const taxi_save_settings *save)
{
    if (!settings || !save)
        return -1;
    return taxi_audio_settings_resume_complete(settings, save->effects_volume, save->music_volume);
}

int taxi_audio_settings_disable_effects(taxi_audio_settings *settings)
{
    if (!settings)
        return -1;
    // There is one saved slot, so each disable needs its restore before the next disable; a second
    // save would overwrite the first.
    settings->saved_effects_gate = settings->effects_gate;
    settings->effects_gate = 0;
    return 0;
}

int taxi_audio_settings_restore_effects(taxi_audio_settings *settings)
{
    if (!settings)
        return -1;
    settings->effects_gate = settings->saved_effects_gate;
    return 0;
}

void taxi_audio_settings_seam_start(void *user, uint8_t music_volume, uint8_t effects_volume)
{
    // The seam takes music first and the callee takes effects first, so the order changes here.
    taxi_audio_settings_resume_complete(static_cast<taxi_audio_settings *>(user), effects_volume, music_volume);
}
