#include "app/options/output_files.h"

#include <cstring>
#include <vector>

#include "app/options/option_table.h"

namespace {

struct named_file {
    const char *path;
    app_option_file_role role;
};

// Every file that the options name, once per variable (several words may
// share one variable; the last given has set it).
std::vector<named_file> named_files(const app_options *options)
{
    std::vector<named_file> out;
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < app_option_count; ++i) {
        const app_option_entry &row = app_option_table[i];
        if (row.role == ROLE_NONE)
            continue;
        // Traces are keyed by slot, the rest by field.
        const uint32_t key = row.kind == OPT_TRACE ? 0x10000u + row.trace_slot : row.target;
        bool known = false;
        for (uint32_t k : seen)
            known = known || k == key;
        if (known)
            continue;
        seen.push_back(key);
        const char *base = reinterpret_cast<const char *>(options);
        const char *path = nullptr;
        if (row.kind == OPT_TRACE)
            path = options->traces[row.trace_slot].path;
        else if (row.kind == OPT_REPLAY || row.kind == OPT_STEP_REPLAY)
            path = reinterpret_cast<const app_replay_file *>(base + row.target - 1)->path;
        else
            path = *reinterpret_cast<const char *const *>(base + row.target - 1);
        if (path)
            out.push_back({path, row.role});
    }
    return out;
}

bool writes(app_option_file_role role)
{
    return role == ROLE_OUTPUT || role == ROLE_INPUT_OUTPUT;
}

// 1 when the path exists (as far as the file services can tell).
bool exists(const taxi_platform_file_ops *files, const char *path)
{
    taxi_platform_file *file = nullptr;
    const int r = files->open_read(files->self, path, &file);
    if (r == 0) {
        files->close(files->self, file);
        return true;
    }
    return r != TAXI_PLATFORM_FILE_MISSING;
}

const app_option_entry *row_of(const app_trace_file &trace)
{
    if (trace.option < 0 || static_cast<size_t>(trace.option) >= app_option_count)
        return nullptr;
    return &app_option_table[trace.option];
}

} // namespace

const char *app_outputs_check_distinct(const app_options *options, const taxi_platform_file_ops *files)
{
    if (!options || !files || !files->same_file)
        return nullptr;
    const std::vector<named_file> named = named_files(options);
    for (size_t a = 0; a < named.size(); ++a)
        for (size_t b = a + 1; b < named.size(); ++b)
            if ((writes(named[a].role) || writes(named[b].role)) &&
                files->same_file(files->self, named[a].path, named[b].path))
                return "Two options name the same file.";
    return nullptr;
}

const char *app_outputs_open(app_options *options, const taxi_platform_file_ops *files)
{
    if (!options || !files)
        return nullptr;
    bool created[APP_TRACE_SLOT_COUNT] = {};
    const char *sentence = nullptr;
    // First every file without truncating any.
    for (int slot = 0; slot < APP_TRACE_SLOT_COUNT && !sentence; ++slot) {
        app_trace_file &trace = options->traces[slot];
        const app_option_entry *row = row_of(trace);
        if (!trace.path || !row)
            continue;
        const bool existed = exists(files, trace.path);
        trace.file = std::fopen(trace.path, "a");
        if (!trace.file)
            sentence = row->message;
        else
            created[slot] = !existed;
    }
    // Then, with all of them open, empty them and write the headers.
    for (int slot = 0; slot < APP_TRACE_SLOT_COUNT && !sentence; ++slot) {
        app_trace_file &trace = options->traces[slot];
        const app_option_entry *row = row_of(trace);
        if (!trace.file || !row)
            continue;
        trace.file = std::freopen(trace.path, row->mode, trace.file);
        if (!trace.file || (row->header && std::fputs(row->header, trace.file) < 0))
            sentence = row->message;
    }
    if (sentence) {
        for (int slot = 0; slot < APP_TRACE_SLOT_COUNT; ++slot) {
            app_trace_file &trace = options->traces[slot];
            if (trace.file)
                std::fclose(trace.file);
            trace.file = nullptr;
            if (created[slot])
                files->remove(files->self, trace.path);
        }
        return sentence;
    }
    for (int slot = 0; slot < APP_TRACE_SLOT_COUNT; ++slot) {
        app_trace_file &trace = options->traces[slot];
        trace.created = created[slot] ? 1 : 0;
        const app_option_entry *row = row_of(trace);
        if (trace.file && row && row->hook)
            row->hook(trace.file);
    }
    return nullptr;
}

void app_outputs_discard(app_options *options, const taxi_platform_file_ops *files)
{
    if (!options)
        return;
    app_outputs_close(options);
    for (app_trace_file &trace : options->traces) {
        if (trace.created && files)
            files->remove(files->self, trace.path);
        trace.created = 0;
    }
}

int app_outputs_close(app_options *options)
{
    if (!options)
        return 0;
    int result = 0;
    for (app_trace_file &trace : options->traces) {
        if (!trace.file)
            continue;
        const app_option_entry *row = row_of(trace);
        if (row && row->hook)
            row->hook(nullptr);
        if (std::fclose(trace.file) != 0)
            result = -1;
        trace.file = nullptr;
    }
    return result;
}
