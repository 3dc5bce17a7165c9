/*
 * Generates the end-of-run files once per process and returns copies, so a test can alter its own
 * set without affecting others.
 */
#include "tests/frontend/screens/end_run_fixture.h"

#include <gtest/gtest.h>

#include "frontend/screens/results_screen.h"
#include "tests/support/fixture.h"

taxi_drive_art_memory end_run_fixture_files()
{
    static const taxi_drive_art_memory generated = [] {
        taxi_drive_art_memory m;
        for (const char *const *name = taxi_end_run_files; *name; ++name)
            m.files.push_back({*name, fixture_asset_bytes(*name)});
        return m;
    }();
    return generated;
}

std::vector<uint8_t> &end_run_fixture_file(taxi_drive_art_memory &m, const std::string &name)
{
    for (auto &f : m.files)
        if (f.name == name)
            return f.bytes;
    ADD_FAILURE() << name;
    // Static so the returned reference stays valid; every failed lookup shares it, so bytes
    // written there persist.
    static std::vector<uint8_t> none;
    return none;
}
