#pragma once

struct app_options;
struct app_validation_env;
struct taxi_drive_trace;

// The drive session's tick diagnostics for the run: the flags from the
// options, TAXI_BOUND_PAUSE_TRACE as start-up read it into `env` (null: not
// set) and, read once here, the rest of the environment
// (TAXI_BOUND_START_ART_CONTINUOUS, TAXI_CASH_CONTINUOUS), the trace files
// the options opened (lines the program prints go to standard output), the
// live challenge branch's Bound clock and pause exit byte, and the three
// gameplay replays read whole. The record lives for the run.
taxi_drive_trace *app_drive_trace(const app_options *options, const app_validation_env *env);
