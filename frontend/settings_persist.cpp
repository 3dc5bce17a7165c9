/*
 * Decides whether the settings differ from an earlier copy and saves only then, so an unchanged
 * visit writes no file.
 */
#include "frontend/settings_persist.h"

#include <cstring>

#include "frontend/native_settings.h"

int taxi_save_settings_changed(const taxi_save_settings *before, const taxi_save_settings *after)
{
    if (!before || !after)
        return 0;
    const uint8_t kept = static_cast<uint8_t>(~(TAXI_SAVE_FLAG_TRANSIENT | TAXI_SAVE_FLAG_FRAME_EVENTS));
    if ((before->flags & kept) != (after->flags & kept))
        return 1;
    // Starts at music_volume and covers one byte less than the struct, which relies on flags being
    // the single byte before it.
    return std::memcmp(&before->music_volume, &after->music_volume, sizeof *before - 1) != 0 ? 1 : 0;
}

int native_settings_save_if_changed(const taxi_save_settings *before)
{
    if (!before)
        return -1;
    if (!taxi_save_settings_changed(before, &native_settings.settings))
        return 0;
    return native_settings_save();
}
