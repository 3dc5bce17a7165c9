/*
 * Writes a finished profile as three CSV files. The steps run from what can fail without a trace
 * to what cannot be undone: names, opening all files, reading the GPU results, writing, checking
 * every file for failure, and only then closing, which puts each file in place. A failure on the
 * way abandons the whole set through one helper and returns the sentence of the step that failed.
 */
#include "diag/observe/source_profile_files.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/path.h"

namespace {

// Detailed records carry their stage as a 64-bit number, so it is checked before it indexes the
// names.
const char *stage_name(uint64_t stage)
{
    return stage < SOURCE_PROFILE_STAGES ? source_profile_names[stage] : "unknown";
}

// Counter ticks in milliseconds.
double ms(double ticks, int64_t frequency)
{
    // 5,000 ticks at 10,000,000 per second give 0.5. A frequency of zero or less gives 0 instead
    // of a division by zero.
    return frequency > 0 ? ticks * 1000.0 / static_cast<double>(frequency) : 0.0;
}

void write_details(taxi_capture_file *f, const taxi_source_profile &p)
{
    taxi_capture_file_printf(f, "stage,publication,preparation,reset,counter_start,counter_end,start_qpc,end_qpc,"
                                "cpu_ms\n");
    for (const taxi_profile_detail &d : p.detailed) {
        // Write errors stick in `failed`; stopping here saves formatting up to 131,072 useless
        // rows.
        if (f->failed)
            return;
        // Publication, preparation and reset are the values at the sample's start; only the frame
        // counter is given for both ends.
        taxi_capture_file_printf(f, "%s,%llu,%llu,%u,%u,%u,%lld,%lld,%.9f\n", stage_name(d.stage),
                                 static_cast<unsigned long long>(d.at_start.commits),
                                 static_cast<unsigned long long>(d.at_start.prepares), d.at_start.resets,
                                 d.at_start.frame_counter, d.end_frame_counter, static_cast<long long>(d.start),
                                 static_cast<long long>(d.end), ms(static_cast<double>(d.end - d.start), p.frequency));
    }
}

void write_stages(taxi_capture_file *f, const taxi_source_profile &p)
{
    taxi_capture_file_printf(f, "stage,count,retained,total_cpu_ms,mean_cpu_ms,min_cpu_ms,max_cpu_ms\n");
    // Each stage gets a row, even one without samples, whose mean is written as 0.
    for (uint32_t s = 0; s < SOURCE_PROFILE_STAGES; ++s) {
        const taxi_profile_aggregate &a = p.stages[s];
        const double total = ms(static_cast<double>(a.total), p.frequency);
        taxi_capture_file_printf(f, "%s,%llu,%llu,%.9f,%.9f,%.9f,%.9f\n", source_profile_names[s],
                                 static_cast<unsigned long long>(a.count),
                                 static_cast<unsigned long long>(a.detailed), total,
                                 a.count ? total / static_cast<double>(a.count) : 0.0,
                                 ms(static_cast<double>(a.minimum), p.frequency),
                                 ms(static_cast<double>(a.maximum), p.frequency));
    }
}

void write_spans(taxi_capture_file *f, const taxi_source_gpu_profile &g, const std::vector<taxi_source_gpu_span> &spans)
{
    taxi_capture_file_printf(f, "publication,reset,source_counter,gpu_start_ns,gpu_end_ns,gpu_span_ms\n");
    // spans[i] belongs to records[i], so the vector must hold at least `count` entries filled by
    // source_gpu_profile_results. That call has also refused an end before its start, so the
    // unsigned difference below cannot wrap. 2,500,000 ns are written as 2.5 ms.
    for (uint32_t i = 0; i < g.count && !f->failed; ++i) {
        const taxi_source_gpu_record &r = g.records[i];
        const taxi_source_gpu_span &s = spans[i];
        taxi_capture_file_printf(f, "%llu,%u,%u,%llu,%llu,%.9f\n", static_cast<unsigned long long>(r.publication),
                                 r.reset, r.counter, static_cast<unsigned long long>(s.start_ns),
                                 static_cast<unsigned long long>(s.end_ns),
                                 static_cast<double>(s.end_ns - s.start_ns) / 1e6);
    }
}

// Closes without putting anything at the path.
void abandon(taxi_capture_file *f)
{
    if (!f->file)
        return;
    // Marking the file failed before the close is what keeps the close from putting it at its
    // path.
    f->failed = 1;
    taxi_capture_file_close(f);
}

} // namespace

const char *source_profile_file_names(const char *path, char *stats, char *gpu)
{
    if (!path || !stats || !gpu)
        return "Source profile CPU output unavailable.";
    // The suffix adds 10 characters and the terminator one more, so the longest path that fits in
    // 260 bytes has 249.
    if (taxi_path_format(stats, SOURCE_PROFILE_PATH_CAPACITY, "%s.stats.csv", path) != 0)
        return "Source profile aggregate path too long.";
    if (taxi_path_format(gpu, SOURCE_PROFILE_PATH_CAPACITY, "%s.gpu.csv", path) != 0)
        return "Source profile GPU path too long.";
    return nullptr;
}

const char *source_profile_files_write(const char *path, const taxi_source_profile *cpu,
                                       const taxi_source_gpu_profile *gpu, const taxi_capture_io *io)
{
    char stats_path[SOURCE_PROFILE_PATH_CAPACITY], gpu_path[SOURCE_PROFILE_PATH_CAPACITY];
    if (const char *s = source_profile_file_names(path, stats_path, gpu_path))
        return s;
    if (!cpu || !gpu)
        return "Source profile CPU output unavailable.";
    // Each output carries its own two sentences, so the loops below report the right one. The
    // files start zeroed, which lets `abandon` skip those not opened yet.
    struct output {
        const char *path, *unavailable, *failed;
        taxi_capture_file file;
    } files[3] = {
        {path, "Source profile CPU output unavailable.", "Source profile CPU output write failed.", {}},
        {stats_path, "Source profile aggregate output unavailable.", "Source profile aggregate output write failed.",
         {}},
        {gpu_path, "Source profile GPU output unavailable.", "Source profile GPU output failed.", {}},
    };
    const auto give_up = [&files](const char *sentence) {
        for (output &o : files)
            abandon(&o.file);
        return sentence;
    };
    for (output &o : files)
        if (taxi_capture_file_open(&o.file, o.path, io) != 0)
            return give_up(o.unavailable);
    std::vector<taxi_source_gpu_span> spans;
    try {
        // The exception is caught here because the open files still have to be abandoned.
        spans.resize(gpu->count);
    } catch (const std::bad_alloc &) {
        return give_up("Source profile GPU output failed.");
    }
    // The results come before any row is written, so a query that is not ready ends the attempt
    // with all three files still empty.
    if (const char *s = source_gpu_profile_results(gpu, spans.data()))
        return give_up(s);
    write_details(&files[0].file, *cpu);
    write_stages(&files[1].file, *cpu);
    write_spans(&files[2].file, *gpu, spans);
    // The writers return nothing, so their errors are gathered here. All three files are checked
    // before the first close, because a closed file is already in place.
    for (output &o : files)
        if (o.file.failed)
            return give_up(o.failed);
    // A close that fails here abandons the files still open but does not take back those closed
    // before it.
    for (output &o : files)
        if (taxi_capture_file_close(&o.file) != 0)
            return give_up(o.failed);
    return nullptr;
}
