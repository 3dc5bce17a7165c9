#pragma once

#include <cstddef>

#include "platform/files.h"

// The diagnostic capture files of the drawing: each is written whole to a
// temporary file beside its path and moved onto the path only once every
// byte is written and flushed, so a failed write leaves no partial file at
// the path (the temporary is removed).

enum {
    TAXI_CAPTURE_WRITTEN = 0,
    TAXI_CAPTURE_UNAVAILABLE = -1, // the file could not be created (or the path is absent)
    TAXI_CAPTURE_FAILED = -2,      // writing, flushing, closing or the move failed
};

int taxi_capture_file_write(const taxi_platform_file_ops *files, const char *path, const void *data, size_t size);

// The sentences of a capture file beside a base path: its path too long
// (260 characters or more), not created, not written.
struct taxi_capture_sentences {
    const char *too_long, *unavailable, *failed;
};

// The capture "<base><suffix>" written as above: null, or its sentence.
const char *taxi_capture_file_beside(const taxi_platform_file_ops *files, const char *base, const char *suffix,
                                     const void *data, size_t size, const taxi_capture_sentences &sentences);
