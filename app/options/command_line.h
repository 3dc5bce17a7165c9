#pragma once

#include <cstdint>

#include "app/options/options.h"

// The command line: the first-argument viewers' hand-off and the walk of the
// arguments through the option table.

// The usage line, the sentence of a word that is no option and of a value
// option that stands last.
extern const char app_usage_line[];

enum app_viewer {
    APP_VIEWER_NONE = 0,
    APP_VIEWER_STARTUP_SCREENS = 1, // "--startup-preview [frames]", 1559 frames by default
    APP_VIEWER_INTRO = 2,           // "--intro-preview [frames]", 584 frames by default
};

// The viewer that the first argument names, with its frame count in *frames:
// the second argument's leading base-10 number (none: 0; past the 32-bit
// range: the largest count), or the viewer's default without one. Further
// arguments are ignored. APP_VIEWER_NONE (frames untouched) otherwise.
app_viewer app_command_line_viewer(int argc, char *const *argv, uint32_t *frames);

// Walks argv[1..argc-1] into `options` (which the caller set to its
// defaults). Word values point into argv. The gameplay replays are opened
// (and the step replay's initial delta read) here; nothing is created or
// written. Returns null when every word was an option with a valid value, or
// the sentence with which the run must end.
const char *app_command_line_parse(app_options *options, int argc, char *const *argv);
