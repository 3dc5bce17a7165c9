#pragma once

#include <cstdint>

#include "app/run/run.h"

// The snapshot run's opening GPU checks, before its other checks and its
// frame: with the pickup-only or material-reset check the attribute
// patterns and the flat cache packet, then (so too with --axis-source-check)
// the axis chain over the loaded city scene: its first flat packet, the
// axis and stress packets, the coverage fixtures, the shade lookup
// boundaries (plain, then flat), the special lookup and the special packets.
// W x H is the snapshot surface. Null, or the sentence to end the run with.
const char *app_snapshot_opening_checks(app_run *run, int32_t width, int32_t height);

// The fixtures and checks after the drive block, before either branch, in
// their fixed order (each only with its option): the challenge summaries
// and the marker fixture, the challenge and HUD GPU checks, then the OBJ
// chain. Null, or the sentence to end the run with.
const char *app_later_fixtures(app_run *run);
