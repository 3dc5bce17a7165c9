// The challenge loads over a copy of the generated asset folder in which the
// input stands for one of the challenge's files. The first byte picks the
// load (its remainder by 6: the asset set of challenge 0, or the course of
// challenge 1..5) and the file (the rest of it, among that challenge's files
// and the flag and ball folders); the bytes after it patch that file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/path_input.h"
#include "rules/challenges/challenge_course.h"

namespace {

template <typename Course, typename Load, typename Free>
void load_course(const char *root, Load load, Free release)
{
    auto course = std::make_unique<Course>();
    if (load(course.get(), root) == 0)
        release(course.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t number = data[0] % 6u;
    static std::vector<std::string> files[6];
    if (files[number].empty())
        files[number] = fuzz_path::files_with(
            {"challenge-worlds/challenge" + std::to_string(number), "challenge-flag/", "challenge-ball/"});
    const fuzz_path::replaced input(files[number][(data[0] / 6u) % files[number].size()], data + 1, size - 1);
    const std::string root = fuzz_path::asset_folder().root;
    switch (number) {
    case 0: {
        auto assets = std::make_unique<taxi_challenge_assets>();
        if (taxi_challenge_assets_load(assets.get(), (root + "/challenge-worlds").c_str(), 0) == 0)
            taxi_challenge_assets_free(assets.get());
        break;
    }
    case TAXI_CHALLENGE_FLAG:
        load_course<taxi_challenge_flag_course>(root.c_str(), taxi_challenge_flag_course_load,
                                                taxi_challenge_flag_course_free);
        break;
    case TAXI_CHALLENGE_BALL:
        load_course<taxi_challenge_ball_course>(root.c_str(), taxi_challenge_ball_course_load,
                                                taxi_challenge_ball_course_free);
        break;
    case TAXI_CHALLENGE_DRIFT:
        load_course<taxi_challenge_drift_course>(root.c_str(), taxi_challenge_drift_course_load,
                                                 taxi_challenge_drift_course_free);
        break;
    case TAXI_CHALLENGE_TURN:
        load_course<taxi_challenge_turn_course>(root.c_str(), taxi_challenge_turn_course_load,
                                                taxi_challenge_turn_course_free);
        break;
    default:
        load_course<taxi_challenge_bound_course>(root.c_str(), taxi_challenge_bound_course_load,
                                                 taxi_challenge_bound_course_free);
        break;
    }
    return 0;
}
