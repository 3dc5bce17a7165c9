#pragma once

#include <cstdint>

#include "frontend/save_settings.h"

// Settings changed in the Options menu (and the Sound and Control screens
// behind it) are made in the live save block at once; the save file follows
// when the Options menu is left, if anything a menu can change differs from
// what the settings were when it was entered.

// 1 when the control layout, rule mode or any of bytes 1..7 differ, else 0
// (the transient bit and the frame-event bits of byte 0 are not settings).
int taxi_save_settings_changed(const taxi_save_settings *before, const taxi_save_settings *after);

// Writes `native_settings` through the save path when its settings differ
// from `before`. 0 nothing changed, else what native_settings_save answers
// (0 written, -1 failed: the previous file stays, 1 no save path). -1 for null.
int native_settings_save_if_changed(const taxi_save_settings *before);
