/*
 * Measures and records presented frames: it turns counter values into milliseconds, writes trace
 * rows, collects intervals and ranks them, and writes the live snapshot's side file. The functions
 * share no state of their own; callers pass in the streams, statistics and buffers. For a
 * snapshot, the due test and the side file's name come before the write, which needs that name.
 */
#include "app/run/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/path.h"

// A 0 here doesn't prove that the row was written: a stream error stays in the file's error flag,
// which app_close_checked reads at the end.
int app_perf_row_write(std::FILE *file, const app_perf_row *r)
{
    if (!file || !r)
        return -1;
    std::fprintf(file, "%u,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%u,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", r->frame,
                 r->update_ms, r->prepare_ms, r->submit_ms, r->gpu_finish_ms, r->checks_ms, r->swap_ms, r->interval_ms,
                 r->updates, r->gpu_timestamp_ms, r->pre_due_ms, r->pump_ms, r->pacer_call_ms, r->deadline_late_ms,
                 r->blit_cpu_ms, r->swap_only_ms);
    return 0;
}

double app_counter_ms(int64_t from, int64_t to, int64_t frequency)
{
    if (frequency < 1)
        return 0;
    // The integers are subtracted before the conversion, so large counter values lose no
    // precision. The result is negative when `to` lies before `from`.
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency);
}

double app_deadline_late_ms(int64_t now, int64_t start, int64_t frequency, uint64_t next_frame)
{
    if (frequency < 1)
        return 0;
    // Whole seconds and the remaining frames are scaled apart, which keeps the products small and
    // the rounding below one count. At 10,000,000 counts a second, frame 90 gives 10,000,000 +
    // 5,000,000, a deadline 1.5 s after the start. A `now` before the deadline gives a negative
    // result.
    const int64_t whole = static_cast<int64_t>(next_frame / 60u) * frequency;
    const int64_t part = static_cast<int64_t>(next_frame % 60u) * frequency / 60;
    return 1000.0 * static_cast<double>(now - (start + whole + part)) / static_cast<double>(frequency);
}

int app_frame_stats_interval(app_frame_stats *stats, double ms)
{
    // Once the array is full, later intervals are dropped and the first ones stay.
    if (!stats || stats->interval_count >= APP_INTERVALS)
        return 0;
    stats->intervals[stats->interval_count++] = ms;
    return 1;
}

int app_interval_percentile(const double *values, uint32_t count, double p, double *scratch, double *out)
{
    // Written as a negated range so that a NaN percentile is rejected too.
    if (!values || !scratch || !out || !(p >= 0 && p <= 100))
        return -1;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isnan(values[i]))
            scratch[n++] = values[i];
    if (n == 0)
        return -1;
    std::sort(scratch, scratch + n);
    // Nearest rank: the smallest value with at least p% of the values at or
    // below it.
    uint32_t rank = static_cast<uint32_t>(std::ceil(p / 100.0 * n));
    // p = 0 gives rank 0, which would index before the array, so it becomes the minimum. With 10
    // values, p = 95 gives 9.5, rounded up to rank 10, the largest.
    if (rank < 1)
        rank = 1;
    *out = scratch[rank - 1];
    return 0;
}

int app_live_snapshot_due(const app_live_snapshot *live, int pose_valid, uint32_t updates)
{
    // Tests for reached, not equal, since one frame may cover several updates and step past the
    // chosen one. The `taken` flag is only read here.
    return live && live->path && !live->taken && pose_valid && updates >= live->update ? 1 : 0;
}

const char *app_live_snapshot_side_name(const char *path, char *out, size_t capacity)
{
    if (!path || !out || capacity == 0 || taxi_path_format(out, capacity < 260 ? capacity : 260, "%s.json", path) != 0)
        return "Live capture metadata path too long.";
    return nullptr;
}

int app_close_checked(std::FILE *file)
{
    if (!file)
        return 0;
    // The error flag must be read before fclose, after which the stream may not be used. The close
    // runs even after an error, and can itself fail while flushing buffered data.
    const bool bad = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    return bad || !closed ? -1 : 0;
}

const char *app_live_snapshot_side_write(const taxi_platform_file_ops *files, const char *side_path, int32_t width,
                                         int32_t height, uint32_t updates, uint32_t counter,
                                         const app_snapshot_pose *p)
{
    if (!files || !side_path || !p)
        return "Live capture metadata write failed.";
    char line[768];
    const int n = std::snprintf(
        line, sizeof(line),
        "{\"width\":%ld,\"height\":%ld,\"gameplay_updates\":%u,\"source_counter\":%u,\"taxi\":[%d,%d,%d],"
        "\"camera\":[%d,%d,%d],\"vehicle_angles\":[%d,%d,%d],\"camera_angles\":[%d,%d,%d],\"scope\":\"Actual "
        "live native framebuffer at sampled historical pose; diagnostic capture, not original pixel or "
        "performance proof\"}\n",
        static_cast<long>(width), static_cast<long>(height), updates, counter, p->taxi[0], p->taxi[1], p->taxi[2],
        p->camera[0], p->camera[1], p->camera[2], p->vehicle_angles[0], p->vehicle_angles[1], p->vehicle_angles[2],
        p->camera_angles[0], p->camera_angles[1], p->camera_angles[2]);
    // snprintf returns the full length the text needed, so 768 or more means it was cut off; no
    // file is created then.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(line))
        return "Live capture metadata write failed.";
    // Created here or not at all: a file that stands at the name (one that
    // appeared since the run began, or one that could not be read) is never
    // written over.
    taxi_platform_file *f = nullptr;
    if (files->create_exclusive(files->self, side_path, &f) != 0 || !f)
        return "Live capture metadata write failed.";
    const int wrote = files->write(files->self, f, line, static_cast<size_t>(n));
    // Closed even when the write failed, so that the handle is not leaked.
    const int closed = files->close(files->self, f);
    if (wrote != 0 || closed != 0)
        return "Live capture metadata close failed.";
    return nullptr;
}
