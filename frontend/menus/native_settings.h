#pragma once

#include <cstdint>

#include "frontend/save/save_block.h"
#include "frontend/save/score.h"

struct taxi_platform_file_ops;

// The live save data of the run and its start-up.

extern taxi_save_block native_settings;            // the live save block
extern taxi_score_ranking native_score_rows;       // the 100-row runtime ranking
extern taxi_score_table default_ranking_scores;    // its packed form, for the fare rules
extern taxi_save_block session_settings_snapshot;  // copy taken by the drive reset at the start of a run
extern int native_settings_loaded;                 // 1 once load_native_settings has run
extern const char *native_save_path;               // set by --save-file; null: nothing is read or written
extern const taxi_platform_file_ops *native_save_files; // the file services, set by the program at start

// Hands the loaded volumes to the audio settings at start-up: the audio side
// copies them into its settings, opens its start gates and sets its effects
// mixing volume. Holds the audio settings' start (audio/audio_settings.h);
// tests may put their own in, and an empty seam is skipped.
struct native_settings_audio_seam {
    void (*start)(void *user, uint8_t music_volume, uint8_t effects_volume);
    void *user;
};
extern native_settings_audio_seam native_settings_audio;

// Start-up of the save data from the default score file at `path`:
//  1. the file must be a valid score file, else "Raw original score defaults invalid.";
//  2. the defaults are built from its rows; the 100 rows must equal the file's
//     and the block's checksum must hold, else "Native raw settings
//     initialization mismatch." (the file's rows 10..99 must be the built-in
//     ones);
//  3. with `native_save_path` set, the save file is read over the defaults
//     while the frame event's guard byte is held at 1, and "PC SAVE: load
//     status%d (...)" is printed (without file services in
//     `native_save_files` the load answers -1 and the defaults stay);
//  4. `default_ranking_scores` is packed, `native_settings_loaded` set;
//  5. the volumes go to the audio seam.
// Returns null when done, or the sentence with which the run must end; the
// live records are then untouched.
const char *load_native_settings(const char *path);

// Writes `native_settings` to `native_save_path` while the frame event's guard
// byte is held at 1. 0 written, -1 failed (the previous file stays and the
// block is unchanged), 1 nothing to do because no save path is set.
int native_settings_save();

// Settings changed in the Options menu (and the Sound and Control screens
// behind it) are made in the live block at once; the save file follows when
// the Options menu is left. Writes `native_settings` when its settings differ
// from `before`, the settings as the menu was entered: 0 nothing changed,
// else what native_settings_save answers. -1 for null.
int native_settings_save_if_changed(const taxi_save_settings *before);
