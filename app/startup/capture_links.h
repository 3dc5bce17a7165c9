#pragma once

#include "app/options/options.h"

// The earned captures' exit writers: the paths of the options go to the
// program's capture, each output that exists already is refused before
// anything is written, and each writer is registered with the exit list in
// the fixed order (the list runs them in the reverse order), so that a run
// that ends through fail still leaves its evidence. A writer that fails
// reports on standard error and the process then ends with status 1 once
// every writer has run. nullptr, or the sentence the run ends with.
const char *app_capture_links_arm(const app_options *options);

// The earned trace's writer, also called directly among the closing reports.
void source_earned_write();

// 1 once a capture writer has failed.
int app_capture_write_failed();
