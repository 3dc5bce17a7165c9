#pragma once

#include <cstdint>
#include <cstdio>

#include "app/options/options.h"
#include "platform/files.h"

// The files that options name: the rule that no two options name one file
// unless both only read it, and the trace files, which are staged once every
// rule has passed and written to their paths only once start-up has
// succeeded.

// The sentence when two options name one file and at least one of them
// writes it (checked by the file services' same_file); null otherwise.
const char *app_outputs_check_distinct(const app_options *options, const taxi_platform_file_ops *files);

// One output file staged while start-up can still fail. Staging checks that
// the path opens for writing without emptying it (a missing file is created
// then, and *created set), and hands out an anonymous temporary stream that
// takes what is written meanwhile. The commit reopens that same stream on
// the path with `mode` (so whoever holds the stream now writes the file) and
// copies the staged bytes over. Until the commit the path is as it was, but
// for the empty file a stage created. 0 or -1 for each.
int app_output_stage(const char *path, const taxi_platform_file_ops *files, std::FILE **file, int32_t *created);
int app_output_commit(const char *path, const char *mode, std::FILE **file);
// Closes a staged or committed stream and, when this run created the file,
// deletes it again.
void app_output_discard(const char *path, const taxi_platform_file_ops *files, std::FILE **file, int32_t *created);

// Stages every trace file the options name (above), writes the header lines
// and hands each stream to its module's trace setter (where that module has
// one). When any stage fails, the files staged so far are discarded. Null
// when done, else the failing option's sentence.
const char *app_outputs_open(app_options *options, const taxi_platform_file_ops *files);

// Once start-up can no longer fail: commits every staged trace file. Null,
// or the sentence of the trace that could not be opened (its module then
// holds no file).
const char *app_outputs_commit(app_options *options);

// After a start-up that failed: closes the trace files without committing
// them and deletes those that this run created, so that a failed run leaves
// every file it names as it was.
void app_outputs_discard(app_options *options, const taxi_platform_file_ops *files);

// Takes one trace file back from its module (its hook is set to null) and
// closes it: 0, or -1 when its stream had an error or its close failed (the
// data may not all be on the disk). 0 when the slot holds no file.
int app_output_close_trace(app_options *options, int32_t slot);

// The same for every open trace file. 0, or -1 when any was not written
// whole.
int app_outputs_close(app_options *options);
