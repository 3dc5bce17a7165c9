#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "diag/tape/clock_tape.h"
#include "platform/files.h"

// The clock tape of a run: armed for recording or replay before the game
// starts, it takes every host-time boundary of the handheld-structured frame
// host, and at exit the recording is sealed and written. Recording always
// writes the compact format; replay takes either.
//
// Failures are the sentences with which the run ends (null: done).

enum : uint64_t {
    SOURCE_TIMING_BYTE_LIMIT = 1ull << 30,   // largest tape, in bytes
    SOURCE_TIMING_FIRST_CAPACITY = 1ull << 20,
    SOURCE_TIMING_RECORD_ROOM = TAXI_TIMING_COMPACT_RECORD_MAX + 4, // one record and the CRC
};

struct source_timing_stream {
    uint64_t records;  // records on the tape (replay) or written (record)
    uint64_t boundary; // boundaries taken
    uint8_t failed;    // latched on the first divergence
};

struct source_timing_state {
    std::vector<uint8_t> data; // the tape's bytes: the file replayed, or the buffer recorded into
    uint64_t offset;           // the next record's byte
    uint64_t size;             // the replayed file's size
    uint8_t compact;           // 1 for the compact format
    uint8_t replay;            // 1 replaying, 0 recording
    taxi_timing_compact_context predictor;
    source_timing_stream stream;
    uint8_t id[TAXI_TIMING_IDENTITY_SIZE];
    uint8_t initialized;
    uint8_t written;   // the writer ran
    uint8_t output_ok; // the recording reached its file
};

// The run's tape.
extern source_timing_state source_timing;

// 256 hexadecimal digits (either case) into 128 bytes, high digit first:
// 0, or -1 for another length or any other character.
int source_timing_identity_parse(const char *text, uint8_t id[TAXI_TIMING_IDENTITY_SIZE]);

// Arms a recording (compact, from byte 160 of a 1 MiB buffer).
const char *source_timing_arm_record(source_timing_state *state, const uint8_t id[TAXI_TIMING_IDENTITY_SIZE]);

// Arms the replay of a tape's `size` bytes: its size (checked before a byte
// is read), then its format, records and identity, by the format its first
// eight bytes name. The state keeps a copy of the bytes.
const char *source_timing_arm_replay(source_timing_state *state, const uint8_t *bytes, uint64_t size,
                                     const uint8_t id[TAXI_TIMING_IDENTITY_SIZE]);

// The recording buffer's next capacity for `needed` bytes: from `current`
// (1 MiB when 0) doubled until it suffices, but a size that would pass 2^29
// goes straight to 2^30.
uint64_t source_timing_grown_capacity(uint64_t current, uint64_t needed);

// One host-time boundary through the armed tape (user: the state). Replay:
// the taped elapsed time replaces *elapsed_ns; record: the boundary is
// appended. A divergence prints its line on `err` (stderr when null), marks
// the stream failed and answers the sentence.
const char *source_timing_boundary(void *user, uint32_t site, taxi_host_time *host_time, uint64_t *elapsed_ns,
                                   taxi_host_time_frame_fn per_frame, void *per_frame_user, int32_t *frames);

// The end-of-run check of a tape in use: every boundary taken and, when
// replaying, the whole file read. Null, or "Clock tape incomplete
// consumption.".
const char *source_timing_finish(const source_timing_state *state);

// 1 when a replayed tape has been taken to its last boundary (the main loop
// then ends its run), 0 otherwise.
int source_timing_replay_consumed(const source_timing_state *state);

// The closing report of a tape in use: the end-of-run check, the writer (a
// recording to `path`), then "CLOCK TAPE: consumed ..." on `out` (stdout
// when null), unless the recording's output failed ("Clock tape output
// failed."). Null, or the sentence; nothing for a run without a tape.
const char *source_timing_close(source_timing_state *state, const taxi_platform_file_ops *files, const char *path,
                                std::FILE *out, std::FILE *err);

// The exit writer of a recording to `path`: seals the buffer and writes it
// through a temporary beside the path, renamed onto it only when every byte
// is on the disk, so that no partial tape is ever left at the path. Reports
// go to `out` and `err` (stdout and stderr when null). 0 when the tape was
// written, -1 otherwise; runs once.
int source_timing_write(source_timing_state *state, const taxi_platform_file_ops *files, const char *path,
                        std::FILE *out, std::FILE *err);
