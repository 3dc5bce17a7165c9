#include "tests/frontend/screens/end_run_fixture.h"

#include <gtest/gtest.h>

#include "tests/support/fixture.h"

taxi_drive_art_memory end_run_fixture_files()
{
    static const char *const kNames[] = {
        "results/font0-metrics.qvf",    "results/font0.rgba",         "results/font1-metrics.qvf",
        "results/font1.rgba",           "results/font2-metrics.qvf",  "results/font2.rgba",
        "results/background.rgba",      "results/sprites.qrs",        "results/sprites.rgba",
        "results/text.qrt",             "results/name-characters.qvn", "name-entry/layout.qnl",
        "name-entry/font0-metrics.qvf", "name-entry/font0.rgba",      "name-entry/font1-metrics.qvf",
        "name-entry/font1.rgba",        "name-entry/font2-metrics.qvf", "name-entry/font2.rgba",
        "name-entry/background.rgba",   "name-entry/sprites.qrs",     "name-entry/sprites.rgba",
        "name-entry/text.qrt",
    };
    static const taxi_drive_art_memory generated = [] {
        taxi_drive_art_memory m;
        for (const char *name : kNames)
            m.files.push_back({name, fixture_asset_bytes(name)});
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
    static std::vector<uint8_t> none;
    return none;
}
