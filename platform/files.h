#pragma once

#include <cstddef>
#include <cstdint>

// Process and file services: the executable's own path, the process id and
// the few file operations that the save file and the output writers need
// (read an existing file, telling "missing" apart; exclusive create; write,
// flush to the disk, close; atomic replace; delete).
//
// Every operation goes through a taxi_platform_file_ops record chosen at
// start: the POSIX back end, or the fake back end of the tests, which runs on
// the POSIX one and fails a chosen step on request.

// An open file. Opaque; each back end has its own.
struct taxi_platform_file;

// Capacity of the program's path buffers (executable path, asset path,
// temporary save name), terminator included.
enum { TAXI_PLATFORM_PATH_CAPACITY = 260 };

// The asset folder rule: the executable's folder must leave at least 32
// bytes of the path buffer for the relative asset path, so the last
// separator must stand before this index.
enum { TAXI_PLATFORM_FOLDER_SEPARATOR_LIMIT = 228 };

// Answers of the file operations besides 0 and -1.
enum {
    TAXI_PLATFORM_FILE_MISSING = 1,   // open_read: no file at the path
    TAXI_PLATFORM_NO_SEPARATOR = -2,  // taxi_platform_executable_folder: no folder
};

struct taxi_platform_file_ops {
    void *self;
    // Full path of the running executable into `out` (terminated), its
    // length in *length. -1 (nothing written) when it cannot be read or when
    // it does not fit in `capacity` bytes with its terminator.
    int (*executable_path)(void *self, char *out, size_t capacity, size_t *length);
    // The process id (used in temporary file names).
    uint32_t (*process_id)(void *self);
    // Opens an existing file for reading: 0 opened, TAXI_PLATFORM_FILE_MISSING
    // when nothing is at the path, -1 for every other failure.
    int (*open_read)(void *self, const char *path, taxi_platform_file **out);
    // Reads until `size` bytes or the end of the file; *got receives the
    // count. -1 on a read error (*got then holds what was read before it).
    int (*read)(void *self, taxi_platform_file *file, void *buffer, size_t size, size_t *got);
    // Creates a new file for writing; -1 when anything (even an empty file)
    // is already at the path.
    int (*create_exclusive)(void *self, const char *path, taxi_platform_file **out);
    // Writes all `size` bytes; -1 on an error or a short write.
    int (*write)(void *self, taxi_platform_file *file, const void *data, size_t size);
    // Flushes the file's data to the disk (fsync).
    int (*flush)(void *self, taxi_platform_file *file);
    // Closes the file. The handle is released whatever the answer; -1 when
    // the system reported an error (data may not have reached the disk).
    int (*close)(void *self, taxi_platform_file *file);
    // Moves `from` onto `to`, replacing a file already there in one step,
    // then flushes the folder of `to` so that the rename itself is on the
    // disk. -1 when the move fails (nothing changed) or when the folder
    // flush fails (the new file is in place but may not be durable).
    int (*replace)(void *self, const char *from, const char *to);
    // Deletes a file; -1 when that fails (also when nothing is there).
    int (*remove)(void *self, const char *path);
    // 1 when the two paths name one file: the same existing file (through
    // links or different spellings), or, for a file that does not exist
    // yet, the same name in the same existing folder. 0 otherwise, and for
    // null paths.
    int (*same_file)(void *self, const char *a, const char *b);
    // Creates every missing folder of `path` (a folder path; a trailing
    // separator is allowed). 0 when they all exist afterwards, -1 otherwise.
    int (*make_folders)(void *self, const char *path);
    // What is at the path itself, a link not followed: a TAXI_PLATFORM_PATH_*
    // answer, or -1 when that cannot be told.
    int (*path_kind)(void *self, const char *path);
};

// Answers of path_kind. A plain file is a regular file with no other name;
// anything else (a link, a device, a pipe, a folder, a file with a second
// hard link) is some other thing, which a writer must not replace by a
// file of its own.
enum {
    TAXI_PLATFORM_PATH_NONE = 0,
    TAXI_PLATFORM_PATH_PLAIN_FILE = 1,
    TAXI_PLATFORM_PATH_OTHER = 2,
};

// POSIX back end (/proc/self/exe, open, fsync, rename).
void taxi_platform_file_ops_posix(taxi_platform_file_ops *out);

// The executable's folder, by the start-up rule: the executable path into
// `out` (a buffer of TAXI_PLATFORM_PATH_CAPACITY bytes), cut after its last
// separator, and the folder's length (separator included) in *folder_length.
// -1: the path could not be read or is TAXI_PLATFORM_PATH_CAPACITY bytes or
// longer ("Executable path is too long."). TAXI_PLATFORM_NO_SEPARATOR: the
// path has no separator. The caller applies its own limit on the separator's
// position (TAXI_PLATFORM_FOLDER_SEPARATOR_LIMIT at start-up, "Cannot locate
// assets."); *folder_length - 1 is that position.
int taxi_platform_executable_folder(const taxi_platform_file_ops *files, char out[TAXI_PLATFORM_PATH_CAPACITY],
                                    size_t *folder_length);

// Writes `size` bytes to `path` through the temporary file `temp_path`:
// exclusive create, write, flush, close, replace. When the temporary cannot
// be created, -2 (nothing was written). On any later failure the temporary
// file is deleted and -1 answered; the file at `path` is then either what it
// was before or (only when the folder flush after the move failed) the
// complete new file, never a part of one.
int taxi_platform_file_write_replace(const taxi_platform_file_ops *files, const char *temp_path, const char *path,
                                     const void *data, size_t size);

// Writes an output file the user named: nothing there or a plain file is
// written through "<path>.<pid>.tmp" and replaced whole (a failure leaves the
// old file); anything else at the path (a link, a device, a file with a
// second name) is written in place as named, since a file of our own put
// there would take its place, and nothing is ever removed. 0 written; -2
// nothing could be opened or created (nothing written); -1 a write, flush,
// close or replace failed.
int taxi_platform_file_write_output(const taxi_platform_file_ops *files, const char *path, const void *data,
                                    size_t size);

// ---- Test back end ----------------------------------------------------------

// The steps that the fake back end can make fail.
enum taxi_platform_file_step {
    TAXI_PLATFORM_FILE_STEP_NONE = 0,
    TAXI_PLATFORM_FILE_STEP_OPEN_READ,
    TAXI_PLATFORM_FILE_STEP_READ,
    TAXI_PLATFORM_FILE_STEP_CREATE,
    TAXI_PLATFORM_FILE_STEP_WRITE,
    TAXI_PLATFORM_FILE_STEP_FLUSH,
    TAXI_PLATFORM_FILE_STEP_CLOSE,
    TAXI_PLATFORM_FILE_STEP_REPLACE,        // fails before the move: nothing changes
    TAXI_PLATFORM_FILE_STEP_REPLACE_SYNC,   // the move is done, the folder flush fails
    TAXI_PLATFORM_FILE_STEP_REMOVE,
    TAXI_PLATFORM_FILE_STEP_COUNT,
};

// Fake file services: the POSIX ones with one step made to fail. Plain
// record, zero-initialise and set what the test needs.
struct taxi_platform_file_fake {
    int fail_step;                 // a taxi_platform_file_step, NONE for no failure
    uint32_t fail_after;           // calls of that step that still succeed first
    size_t short_write;            // a failing write first writes this many bytes
    const char *executable;        // reported executable path; null = the real one
    uint32_t process_id;           // reported process id; 0 = the real one
    uint32_t calls[TAXI_PLATFORM_FILE_STEP_COUNT];     // calls seen per step
    uint32_t failures[TAXI_PLATFORM_FILE_STEP_COUNT];  // failures injected per step
};

void taxi_platform_file_ops_fake(taxi_platform_file_ops *out, taxi_platform_file_fake *fake);
