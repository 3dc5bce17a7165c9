#pragma once

#include <cstddef>

#include "platform/files.h"

// The folder of the program's own outputs, "outputs/quorvane-native/",
// relative to the working folder. Its subfolders are created when a run
// first writes into them.

// `relative` under the outputs folder into `out`, with every folder above
// the file created. 0, or -1 when the path does not fit or a folder cannot
// be made.
int app_output_path(const taxi_platform_file_ops *files, const char *relative, char *out, size_t capacity);
