#pragma once

#include <cstddef>

#include "app/options/options.h"
#include "platform/files.h"

// Asset location: the assets live in "../assets/" beside the executable's
// folder. The path buffer holds that folder (up to and including its last
// separator) followed by a relative path, which later loaders rewrite.

struct app_asset_path {
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    size_t folder_length; // bytes of the folder, separator included
};

// The executable's folder and the scene file after it: "../assets/<scene>.qvm",
// or the course world of a challenge run ("../assets/challenge-worlds/
// challengeN.qvm": Bound 5, else Turn 4, else Drift 3; then Ball 2 and Flag 1,
// each replacing what came before). Null when done, else "Executable path
// is too long." or, for a folder whose last separator stands at index 228 or
// later, or a relative path that does not fit, "Cannot locate assets.".
const char *app_asset_path_build(app_asset_path *out, const taxi_platform_file_ops *files,
                                 const app_options *options);

// Writes `relative` after the folder; -1 (the path then ends at the folder)
// when it does not fit.
int app_asset_path_set(app_asset_path *path, const char *relative);
