#include <gtest/gtest.h>

#include <string>

#include "app/options/options.h"
#include "app/startup/asset_path.h"

namespace {

// The asset path of an executable at `exe` (the fake file services report
// it) for the given options.
std::string build(const std::string &exe, const app_options &o, std::string *sentence)
{
    taxi_platform_file_fake fake{};
    fake.executable = exe.c_str();
    taxi_platform_file_ops files;
    taxi_platform_file_ops_fake(&files, &fake);
    app_asset_path path{};
    const char *s = app_asset_path_build(&path, &files, &o);
    *sentence = s ? s : "";
    return s ? "" : path.path;
}

TEST(AssetPath, SceneAndCourseFiles)
{
    app_options o;
    app_options_defaults(&o);
    std::string s;
    EXPECT_EQ(build("/opt/k/bin/kestrive", o, &s), "/opt/k/bin/../assets/city1.qvm");
    EXPECT_EQ(s, "");
    o.challenge_drift_drive_preview = 1;
    o.challenge_turn_drive_preview = 1;
    EXPECT_EQ(build("/k/kestrive", o, &s), "/k/../assets/challenge-worlds/challenge4.qvm");
    o.challenge_bound_drive_preview = 1;
    EXPECT_EQ(build("/k/kestrive", o, &s), "/k/../assets/challenge-worlds/challenge5.qvm");
    o.challenge_ball_drive_preview = 1;
    EXPECT_EQ(build("/k/kestrive", o, &s), "/k/../assets/challenge-worlds/challenge2.qvm");
    o.challenge_flag_drive_preview = 1;
    EXPECT_EQ(build("/k/kestrive", o, &s), "/k/../assets/challenge-worlds/challenge1.qvm")
        << "with the Ball and Flag previews the Flag course is used";
}

TEST(AssetPath, FolderLimitsAndNamesThatDoNotFit)
{
    app_options o;
    app_options_defaults(&o);
    std::string s;
    // The last separator at index 227 passes, at 228 the folder is too deep.
    const std::string at227 = "/" + std::string(226, 'a') + "/kestrive";
    const std::string at228 = "/" + std::string(227, 'a') + "/kestrive";
    EXPECT_EQ(build(at227, o, &s), at227.substr(0, 228) + "../assets/city1.qvm");
    EXPECT_EQ(s, "");
    EXPECT_EQ(build(at228, o, &s), "");
    EXPECT_EQ(s, "Cannot locate assets.");
    EXPECT_EQ(build("kestrive", o, &s), "");
    EXPECT_EQ(s, "Cannot locate assets.");
    EXPECT_EQ(build("/" + std::string(300, 'a'), o, &s), "");
    EXPECT_EQ(s, "Executable path is too long.");

    // A scene name too long for the buffer is refused, never cut to a
    // shorter name that could open another file.
    const std::string scene(40, 's');
    o.scene_name = scene.c_str();
    const std::string folder = "/" + std::string(210, 'b') + "/kestrive";
    EXPECT_EQ(build(folder, o, &s), "");
    EXPECT_EQ(s, "Cannot locate assets.");
    o.scene_name = "city2";
    EXPECT_EQ(build(folder, o, &s), folder.substr(0, 212) + "../assets/city2.qvm");
}

} // namespace
