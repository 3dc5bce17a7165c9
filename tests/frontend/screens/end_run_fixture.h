#pragma once

#include <string>
#include <vector>

#include "gpu/drive_art.h"

// The results and name-entry screens' generated files held in memory, and
// a helper to damage one of them.

taxi_drive_art_memory end_run_fixture_files();

// The file of that name (a test failure when there is none).
std::vector<uint8_t> &end_run_fixture_file(taxi_drive_art_memory &m, const std::string &name);

// The path a screen reader is given: "../assets/" beside its folder.
inline const char *end_run_fixture_executable() { return "/fixture/bin/kestrive"; }
