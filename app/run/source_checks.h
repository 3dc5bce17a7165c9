#pragma once

#include <cstdint>

#include "app/run/run.h"
#include "diag/resource/resource_snapshot.h"
#include "host/restart/restart_host.h"
#include "host/source/source_viewer.h"

// The window branch's whole checks of the handheld-structured resource
// path: `--source-resource-check` loads each city's resources for each
// driver without starting a drive, with the live game owners checked
// unchanged around every load and the resources checked against the
// renderer's; the refused requests (names that are no city, a publication,
// restart or prepared loading in progress) must change nothing.

// Whether a resource-only load must be refused now: a frame of the frame
// host is in flight, or the restart runs or has a loading child prepared.
int app_source_resources_busy(const source_frame_host *host, const source_restart_state *restart);

// The checks: 1 when one ran whole (the program ends with 0 after it, or
// with *failure), else 0.
int app_source_checks(app_run *run, const char **failure);

// Sets the run's link to app_source_checks.
void app_source_checks_install();
