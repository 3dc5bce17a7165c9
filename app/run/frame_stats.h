#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/files.h"

// What the main loop observes of its presented frames without changing
// them: the performance trace (one CSV row per presented frame), the
// presentation intervals of a window run, and the live snapshot (one BMP of
// the live game at a chosen gameplay update, with a JSON side file of the
// pose it shows).

// One performance-trace row; times in ms.
struct app_perf_row {
    uint32_t frame;
    double update_ms, prepare_ms, submit_ms, gpu_finish_ms, checks_ms, swap_ms, interval_ms;
    uint32_t updates;
    double gpu_timestamp_ms, pre_due_ms, pump_ms, pacer_call_ms, deadline_late_ms, blit_cpu_ms, swap_only_ms;
};

// Writes the row in the trace's format. 0, or -1 for a null argument.
int app_perf_row_write(std::FILE *file, const app_perf_row *row);

// Milliseconds between two counter values at `frequency` counts a second
// (0 for a frequency below 1).
double app_counter_ms(int64_t from, int64_t to, int64_t frequency);

// The deadline lateness of a due turn, in ms: how far `now` lies past the
// deadline `next_frame` of a 60 Hz grid from `start` (whatever the rate).
double app_deadline_late_ms(int64_t now, int64_t start, int64_t frequency, uint64_t next_frame);

enum { APP_INTERVALS = 4096 };

// The presentation statistics of a window run: up to 4,096 intervals
// between swaps, the sums of the swap waits, update and draw-submit times,
// and the largest swap time.
struct app_frame_stats {
    double intervals[APP_INTERVALS];
    uint32_t interval_count;
    double swap_wait_ms, update_ms, submit_ms, largest_swap_ms;
};

// Stores one interval while fewer than 4,096 are stored; 1 when stored.
int app_frame_stats_interval(app_frame_stats *stats, double ms);

// The p-th percentile (0..100, nearest rank) of the values that are
// numbers; NaN never takes part, since it does not order. `scratch` holds
// `count` values. 0 with *out set, or -1 when no value is a number (or for
// a bad argument).
int app_interval_percentile(const double *values, uint32_t count, double p, double *scratch, double *out);

// The pose a live snapshot shows.
struct app_snapshot_pose {
    int32_t taxi[3], camera[3], vehicle_angles[3], camera_angles[3];
};

// The live snapshot's request and state.
struct app_live_snapshot {
    const char *path;        // null: none requested
    uint32_t update;         // 1..100,000 (350 when not given)
    uint8_t taken;
};

// 1 when the snapshot is to be taken on this frame: requested, not taken,
// the pose valid and the update count reached.
int app_live_snapshot_due(const app_live_snapshot *live, int pose_valid, uint32_t updates);

// The side file's name, "<path>.json". Checked before anything is written,
// so that a name too long leaves no picture without its side file: null,
// or "Live capture metadata path too long." (260 bytes or more).
const char *app_live_snapshot_side_name(const char *path, char *out, size_t capacity);

// The side file: created only where no file stands (never over one that
// appeared since, nor over one that could not be read), one line of the
// frame size, the update and frame counters and the pose. Null, or
// "Live capture metadata write failed." when it cannot be created,
// "Live capture metadata close failed." on a write or close error.
const char *app_live_snapshot_side_write(const taxi_platform_file_ops *files, const char *side_path, int32_t width,
                                         int32_t height, uint32_t updates, uint32_t counter,
                                         const app_snapshot_pose *pose);

// Closes a written stream and checks it: 0, or -1 when its error flag was
// set or the close failed (the data may not all be on the disk). Null: 0.
int app_close_checked(std::FILE *file);
