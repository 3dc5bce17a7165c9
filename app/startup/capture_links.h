#pragma once

#include "app/options/options.h"
#include "diag/script/context.h"

// The earned captures' exit writers: the paths of the options go to the
// program's capture, each output that exists already is refused before
// anything is written, and each writer is registered with the exit list in
// the fixed order (the list runs them in the reverse order), so that a run
// that ends through fail still leaves its evidence. A writer that fails
// reports on standard error and the process then ends with status 1 once
// every writer has run (the check that does so is registered ahead of the
// context capture's writer and of the earned writers). nullptr, or the
// sentence the run ends with.
const char *app_capture_links_arm(const app_options *options);

// The input-context capture: `--source-context-expect` loads its contract
// (it needs the capture and a clock replay), `--source-context-capture`
// refuses an existing file and registers the writer ahead of the earned
// writers. The run the input reads record into (its expectation null when
// none is loaded).
const taxi_context_run *app_context_run();
// The context capture's exit writer; also called by the orderly end.
void source_context_write();
// The orderly end of a run with a context capture: the contract must be
// consumed whole, then the capture is finalized and written. nullptr, or
// the sentence the run ends with.
const char *app_context_shutdown();

// The contract of `--source-context-expect`, once (it needs the capture and
// a clock replay): null, or the sentence. The arming above loads it too.
const char *app_context_expect_load(const app_options *options);

// The check that turns a failed exit writer into status 1, put on the exit
// list once, ahead of every writer (so it runs after them): null, or "Common
// capture registration failed.". A writer's result (0 written) goes to
// app_capture_note.
const char *app_capture_status_register();
void app_capture_note(int result);

// The earned trace's writer, also called directly among the closing reports.
void source_earned_write();

// The set-up's end: until it is called the exit writers (the clock tape's
// included) write nothing, so a run refused by any rule of the set-up
// leaves no output file behind.
void app_capture_setup_complete();
int app_capture_setup_completed();

// 1 once a capture writer has failed.
int app_capture_write_failed();
