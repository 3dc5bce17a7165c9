/*
 * Writes a block of bytes as a whole file through the platform's file operations and turns the
 * result into a capture code or, for a path joined from a base and a suffix, into the caller's own
 * sentence.
 */
#include "gpu/capture_file.h"

#include <cstdio>
#include <string>

#include "common/path.h"

int taxi_capture_file_write(const taxi_platform_file_ops *files, const char *path, const void *data, size_t size)
{
    if (!files || !path || !*path || (size && !data))
        return TAXI_CAPTURE_UNAVAILABLE;
    char suffix[32];
    // The process id keeps two processes that write the same path off each other's temporary;
    // without that callback the name ends in ".0.tmp".
    std::snprintf(suffix, sizeof suffix, ".%u.tmp", files->process_id ? files->process_id(files->self) : 0u);
    const std::string temporary = std::string(path) + suffix;
    const int r = taxi_platform_file_write_replace(files, temporary.c_str(), path, data, size);
    return r == 0 ? TAXI_CAPTURE_WRITTEN : r == -2 ? TAXI_CAPTURE_UNAVAILABLE : TAXI_CAPTURE_FAILED;
}

const char *taxi_capture_file_beside(const taxi_platform_file_ops *files, const char *base, const char *suffix,
                                     const void *data, size_t size, const taxi_capture_sentences &sentences)
{
    char path[260];
    if (!base || !suffix || taxi_path_format(path, sizeof path, "%s%s", base, suffix) != 0)
        return sentences.too_long;
    const int r = taxi_capture_file_write(files, path, data, size);
    if (r == TAXI_CAPTURE_UNAVAILABLE)
        return sentences.unavailable;
    return r == TAXI_CAPTURE_WRITTEN ? nullptr : sentences.failed;
}
