#pragma once

// A program folder for the runs whose checks read packet files beside the
// executable: the program hard-linked into root/bin, the generated set as
// root/assets, an empty root/reports, and the packet files of city 1's start
// view written into bin/ from the CPU path.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/fixture.h"
#include "tests/support/gpu_city_view.h"
#include "tests/support/packet_fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/start_view.h"

inline ::testing::AssertionResult packet_bin_setup(const std::string &root, gpu_city_view *view, std::string *exe)
{
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/reports");
    std::filesystem::create_directory_symlink(KESTRIVE_ASSET_DIR, root + "/assets");
    *exe = root + "/bin/kestrive";
    if (::link(program_path().c_str(), exe->c_str()) != 0)
        return ::testing::AssertionFailure() << "cannot link " << program_path();
    if (!gpu_city_load(view, 0))
        return ::testing::AssertionFailure() << "city not loaded";
    const start_view v = start_view_of(view->runtime.get(), &view->world, 0);
    if (v.ok != 1 || gpu_city_build(view, v) != 0)
        return ::testing::AssertionFailure() << "start view not built";
    if (!packet_fixture_write_all(*view, root + "/bin"))
        return ::testing::AssertionFailure() << "packet files not written";
    return ::testing::AssertionSuccess();
}
