#pragma once

#include "app/options/options.h"
#include "platform/files.h"

// The files that options name: the rule that no two options name one file
// unless both only read it, and the trace files, which are created only
// after every rule has passed, all or none.

// The sentence when two options name one file and at least one of them
// writes it (checked by the file services' same_file); null otherwise.
const char *app_outputs_check_distinct(const app_options *options, const taxi_platform_file_ops *files);

// Creates every trace file the options name, writes the header lines and
// hands each open file to its module's trace setter (where that module has
// one). Nothing is truncated until every file has opened: an existing file
// is first opened without truncating it, a missing one is created, and when
// any open fails the files created here are deleted again and the others
// left as they were. Null when done, else the failing option's sentence.
const char *app_outputs_open(app_options *options, const taxi_platform_file_ops *files);

// After a start-up that failed later on: closes the trace files and deletes
// those that this run created, so that a failed run leaves no new file
// behind (files that existed were emptied by the open and stay so).
void app_outputs_discard(app_options *options, const taxi_platform_file_ops *files);

// Takes every open trace file back from its module and closes it. 0, or -1
// when a close reported an error (the data may not all be on the disk).
int app_outputs_close(app_options *options);
