/*
 * Takes the trace files named in the options from a temporary stream to their final path, and
 * first checks that no written file is named twice. Opening stages each requested trace in a
 * temporary file and hands the stream to its module; committing later copies the staged bytes to
 * the real path through the same stream object. Closing ends the streams and reports write errors,
 * while discarding also removes the files this run created. The steps share the path, stream and
 * created flag of each trace slot, so opening has to come before committing.
 */
#include "app/options/output_files.h"

#include <cstdint>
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
        // A target has 16 bits and ends at 0xFFFF, while trace slot 3 gives 0x10003, so the two
        // kinds of key cannot collide. Without this test, two words sharing one variable would
        // list its path twice and be reported as a clash.
        bool known = false;
        for (uint32_t k : seen)
            known = known || k == key;
        if (known)
            continue;
        seen.push_back(key);
        // Targets are stored as offset + 1, so a field at offset 40 has target 41 and is read at
        // base + 40.
        const char *base = reinterpret_cast<const char *>(options);
        const char *path = nullptr;
        if (row.kind == OPT_TRACE)
            path = options->traces[row.trace_slot].path;
        else if (row.kind == OPT_REPLAY)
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
    // A file that is there but cannot be opened counts as existing, so it is never marked as
    // created and later deleted.
    return r != TAXI_PLATFORM_FILE_MISSING;
}

// Gives null for a slot that no option named, whose index is -1, and for an index past the table.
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
    // Each pair is compared once, and the roles are tested first, so two options that only read
    // may share a file.
    for (size_t a = 0; a < named.size(); ++a)
        for (size_t b = a + 1; b < named.size(); ++b)
            if ((writes(named[a].role) || writes(named[b].role)) &&
                files->same_file(files->self, named[a].path, named[b].path))
                return "Two options name the same file.";
    return nullptr;
}

int app_output_stage(const char *path, const taxi_platform_file_ops *files, std::FILE **file, int32_t *created)
{
    if (!path || !files || !file || !created)
        return -1;
    *file = nullptr;
    *created = 0;
    // Appending opens the path for writing without emptying it.
    const bool existed = exists(files, path);
    // Existence has to be asked before this open, which creates a missing file and would make it
    // look old.
    std::FILE *probe = std::fopen(path, "a");
    if (!probe)
        return -1;
    std::fclose(probe);
    *created = existed ? 0 : 1;
    *file = std::tmpfile();
    if (!*file) {
        // Removes the empty file the probe may have just created.
        app_output_discard(path, files, file, created);
        return -1;
    }
    return 0;
}

// On failure the stream tells the caller what happened: null means the reopen closed it, non-null
// means it is still open and must be closed.
int app_output_commit(const char *path, const char *mode, std::FILE **file)
{
    if (!path || !mode || !file || !*file)
        return -1;
    std::FILE *stream = *file;
    // The staged bytes are held in memory because reopening closes the temporary file, and its
    // contents go with it.
    std::vector<uint8_t> staged;
    if (std::fflush(stream) != 0 || std::fseek(stream, 0, SEEK_SET) != 0)
        return -1;
    uint8_t chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        staged.insert(staged.end(), chunk, chunk + got);
    // A read returns 0 at the end and on an error alike; this tells them apart before the target
    // is opened.
    if (std::ferror(stream))
        return -1;
    // The same stream object, so that the modules holding it follow; a
    // failed reopen has closed it.
    if (!std::freopen(path, mode, stream)) {
        *file = nullptr;
        return -1;
    }
    if (!staged.empty() && std::fwrite(staged.data(), 1, staged.size(), stream) != staged.size())
        return -1;
    return 0;
}

void app_output_discard(const char *path, const taxi_platform_file_ops *files, std::FILE **file, int32_t *created)
{
    if (file && *file)
        std::fclose(*file);
    if (file)
        *file = nullptr;
    // The stream is closed before the removal, since some platforms refuse to delete an open file.
    // Clearing the flag afterwards keeps a repeated call from deleting the path again.
    if (created && *created && path && files)
        files->remove(files->self, path);
    if (created)
        *created = 0;
}

const char *app_outputs_open(app_options *options, const taxi_platform_file_ops *files)
{
    if (!options || !files)
        return nullptr;
    const char *sentence = nullptr;
    for (int slot = 0; slot < APP_TRACE_SLOT_COUNT && !sentence; ++slot) {
        app_trace_file &trace = options->traces[slot];
        const app_option_entry *row = row_of(trace);
        if (!trace.path || !row)
            continue;
        // The header goes into the staged stream, so it is copied to the path ahead of whatever
        // the module writes later.
        if (app_output_stage(trace.path, files, &trace.file, &trace.created) != 0 ||
            (row->header && std::fputs(row->header, trace.file) < 0))
            sentence = row->message;
    }
    if (sentence) {
        // One failure undoes all slots; those not reached have no stream and a zero flag, so
        // nothing happens to them.
        for (app_trace_file &trace : options->traces)
            app_output_discard(trace.path, files, &trace.file, &trace.created);
        return sentence;
    }
    // Modules get their streams only after all slots have succeeded, so the rollback above never
    // closes a stream that a module holds.
    for (app_trace_file &trace : options->traces) {
        const app_option_entry *row = row_of(trace);
        if (trace.file && row && row->hook)
            row->hook(trace.file);
    }
    return nullptr;
}

const char *app_outputs_commit(app_options *options)
{
    if (!options)
        return nullptr;
    for (app_trace_file &trace : options->traces) {
        const app_option_entry *row = row_of(trace);
        if (!trace.file || !row)
            continue;
        if (app_output_commit(trace.path, row->mode, &trace.file) != 0) {
            // The module still holds the closed stream here, so its pointer is taken back. After a
            // failed write the stream stays open and the module keeps it until the close.
            if (!trace.file && row->hook)
                row->hook(nullptr);
            return row->message;
        }
    }
    return nullptr;
}

void app_outputs_discard(app_options *options, const taxi_platform_file_ops *files)
{
    if (!options)
        return;
    // Closing first detaches the modules and leaves the created flags alone, so the loop below
    // only has files to remove, including committed ones that this run created.
    app_outputs_close(options);
    for (app_trace_file &trace : options->traces)
        app_output_discard(trace.path, files, &trace.file, &trace.created);
}

int app_output_close_trace(app_options *options, int32_t slot)
{
    if (!options || slot < 0 || slot >= APP_TRACE_SLOT_COUNT)
        return 0;
    app_trace_file &trace = options->traces[slot];
    if (!trace.file)
        return 0;
    const app_option_entry *row = row_of(trace);
    // The module lets go before the stream closes, so it cannot write to a dead one.
    if (row && row->hook)
        row->hook(nullptr);
    // A write that failed (a full disk) leaves the stream's error flag set,
    // and its close may still succeed: both are checked.
    const bool bad = std::ferror(trace.file) != 0;
    const bool closed = std::fclose(trace.file) == 0;
    trace.file = nullptr;
    return bad || !closed ? -1 : 0;
}

int app_outputs_close(app_options *options)
{
    if (!options)
        return 0;
    int result = 0;
    // A failure is remembered but does not stop the loop, so the remaining streams are still
    // closed.
    for (int32_t slot = 0; slot < APP_TRACE_SLOT_COUNT; ++slot)
        if (app_output_close_trace(options, slot) != 0)
            result = -1;
    return result;
}
