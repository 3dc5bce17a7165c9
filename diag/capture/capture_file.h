#pragma once

#include <cstddef>
#include <cstdio>

// The exit-time output files: each is written to a temporary beside its
// path ("<path>.partial") and, only when every write and the close
// succeeded, copied into the path, which the close creates exclusively; so
// a failed write never leaves a file whose header claims more than it
// holds, and anything at the path (a file that appeared since the open, one
// that cannot be read, a link) is never replaced.

// How the bytes reach the file (null ops: the C library's). Tests put a
// short write in.
struct taxi_capture_io {
    void *user;
    size_t (*write)(void *user, const void *data, size_t size, std::FILE *file);
};

struct taxi_capture_file {
    std::FILE *file;
    const taxi_capture_io *io;
    const char *path;
    char temporary[4096];
    int failed; // a write fell short
};

// 1 when anything stands at the path, readable or not (a file without read
// permission, a link to nowhere), or the path cannot be looked at; else 0.
int taxi_capture_path_taken(const char *path);

// Creates the temporary exclusively. 0, or -1 (nothing made) when the path
// is too long, a file exists at the path or the temporary cannot be made.
int taxi_capture_file_open(taxi_capture_file *out, const char *path, const taxi_capture_io *io);
// Writes the bytes; a short write latches `failed`. 0, or -1 once failed.
int taxi_capture_file_write(taxi_capture_file *file, const void *data, size_t size);
// printf-style text through the same writes; -1 once failed.
int taxi_capture_file_printf(taxi_capture_file *file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Closes and, when nothing failed, creates the path exclusively and copies
// the temporary into it (refused when anything appeared there meanwhile);
// the temporary is removed either way. 0 when the file now stands at its
// path, else -1.
int taxi_capture_file_close(taxi_capture_file *file);
