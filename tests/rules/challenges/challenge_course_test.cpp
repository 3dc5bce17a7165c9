/*
 * Checks how challenge worlds and their courses load from the generated assets, and how the
 * courses place their actors. Set tests read a numbered world from the world folder; course tests
 * start from the asset root and also demand exact counts and, for some, images and actors. Damage
 * cases write a changed copy into a temporary root and load that instead. Records start zeroed,
 * because a load replaces what a record already holds. After a refused load the tests look for the
 * old contents, or for a still empty record, and loaded records are released through their own
 * free calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/le.h"
#include "rules/challenges/challenge_course.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/challenge_gen.h"

// Challenge worlds and courses on the generated set: exact counts, refused
// damage, all-or-nothing loads and the placement of the actors.

namespace {

std::string root() { return fixture_asset_path(""); }
std::string worlds() { return fixture_asset_path("challenge-worlds"); }

// Appended to "challenge<number>" to form a set's file names. The last one exists only for sets 1,
// 2, 4 and 5, so copy_root skips it for the others.
const char *const kSuffixes[] = {".qvw", "-special.qvs", ".qvi", "-spawn.bin", "-material-prefix.bin",
                                 "-palette.rgb555", "-actors.qvp"};

// A copy of the generated root's challenge files for one set, with one file
// replaced, for damaged-set cases.
std::string copy_root(uint32_t number, const char *suffix = nullptr, const std::vector<uint8_t> *bytes = nullptr)
{
    // Returns the new root, not its world folder, so set loads must append "/challenge-worlds"
    // while course loads take it as it is. With a suffix given, bytes must not be null, as it is
    // dereferenced for the matching file. A suffix that matches no copied file yields an undamaged
    // copy.
    const std::string dir = fixture_temp_dir();
    for (const char *sub : {"/challenge-worlds", "/challenge-flag", "/challenge-ball"})
        std::filesystem::create_directories(dir + sub);
    for (const char *s : kSuffixes) {
        // The same relative name serves as the source in the fixture assets and as the target
        // below the new root.
        const std::string name = "challenge-worlds/challenge" + std::to_string(number) + s;
        if (std::string(s) == "-actors.qvp" && (number == 0 || number == 3 || number > 5))
            continue;
        fixture_write(dir + "/" + name, suffix && std::string(suffix) == s ? *bytes : fixture_asset_bytes(name.c_str()));
    }
    fixture_write(dir + "/challenge-flag/flag.indices", fixture_asset_bytes("challenge-flag/flag.indices"));
    fixture_write(dir + "/challenge-ball/balloon.indices", fixture_asset_bytes("challenge-ball/balloon.indices"));
    return dir;
}

TEST(ChallengeAssets, EverySetLoadsAndNumbersNineAndAboveAreRefused)
{
    // Sets 0 to 8 share the material and indexed counts, whereas vertex and polygon counts differ
    // per world and are checked with the courses.
    for (uint32_t n = 0; n < 9; ++n) {
        taxi_challenge_assets a{};
        ASSERT_EQ(taxi_challenge_assets_load(&a, worlds().c_str(), n), 0) << n;
        EXPECT_EQ(a.number, n);
        EXPECT_EQ(a.world.material_count, 75u);
        EXPECT_EQ(a.indexed.count, 45u);
        EXPECT_EQ(a.start.y, static_cast<int32_t>(0x80000000u));
        // The expected colour is the file's first two bytes read as a little-endian value, so the
        // check does not depend on the host's byte order.
        EXPECT_EQ(a.palette[0], taxi_le_u16(fixture_asset_bytes(("challenge-worlds/challenge" + std::to_string(n) + "-palette.rgb555").c_str()).data()));
        taxi_challenge_assets_free(&a);
    }
    // One zeroed record goes through the refusals, and its image must still be null afterwards.
    // Freeing that empty record and freeing null must both be harmless.
    taxi_challenge_assets a{};
    EXPECT_EQ(taxi_challenge_assets_load(&a, worlds().c_str(), 9), -1);
    EXPECT_EQ(taxi_challenge_assets_load(&a, nullptr, 1), -1);
    EXPECT_EQ(taxi_challenge_assets_load(nullptr, worlds().c_str(), 1), -1);
    EXPECT_EQ(a.world.image, nullptr);
    taxi_challenge_assets_free(&a);
    taxi_challenge_assets_free(nullptr);
}

TEST(ChallengeAssets, ExactSizeFilesAndDamageKeepTheOldRecord)
{
    // Loaded once and kept through all the failures below. Comparing the image pointer, not just
    // the contents, shows that the old world was neither released nor reloaded.
    taxi_challenge_assets a{};
    ASSERT_EQ(taxi_challenge_assets_load(&a, worlds().c_str(), 1), 0);
    const uint8_t *image = a.world.image;
    struct damage {
        const char *name;
        const char *suffix;
        std::vector<uint8_t> bytes;
    };
    // Each case spoils one file and leaves the other files of set 1 intact, so a refusal can be
    // traced to that file. Sizes are tested in both directions for the spawn file; the last two
    // cases keep the size and change only a header value.
    const std::vector<damage> cases = {
        {"spawn one byte long", "-spawn.bin", fixture_extend(fixture_asset_bytes("challenge-worlds/challenge1-spawn.bin"), 1)},
        {"spawn one byte short", "-spawn.bin", fixture_truncate(fixture_asset_bytes("challenge-worlds/challenge1-spawn.bin"), 1)},
        {"prefix long", "-material-prefix.bin",
         fixture_extend(fixture_asset_bytes("challenge-worlds/challenge1-material-prefix.bin"), 1)},
        {"palette short", "-palette.rgb555",
         fixture_truncate(fixture_asset_bytes("challenge-worlds/challenge1-palette.rgb555"), 2)},
        {"world tag", ".qvw", fixture_poke_u8(fixture_asset_bytes("challenge-worlds/challenge1.qvw"), 0, 'X')},
        {"indexed count 0", ".qvi", fixture_poke_u32(fixture_asset_bytes("challenge-worlds/challenge1.qvi"), 4, 0)},
    };
    for (const damage &d : cases) {
        const std::string dir = copy_root(1, d.suffix, &d.bytes) + "/challenge-worlds";
        EXPECT_EQ(taxi_challenge_assets_load(&a, dir.c_str(), 1), -1) << d.name;
        EXPECT_EQ(a.world.image, image) << d.name;
        EXPECT_EQ(a.number, 1u) << d.name;
    }
    // A directory name that cannot fit the 1,024-byte file name.
    const std::string long_dir(1020, 'd');
    // With "/challenge1.qvw" added the name has 1,020 + 15 = 1,035 characters, too many for the
    // buffer.
    EXPECT_EQ(taxi_challenge_assets_load(&a, long_dir.c_str(), 1), -1);
    taxi_challenge_assets_free(&a);
}

TEST(ChallengeCourses, LoadWithTheirCountsAndActors)
{
    // The unique_ptr releases only the course structure; what a load attached to it still needs
    // the course's free call at the end.
    auto flag = std::make_unique<taxi_challenge_flag_course>();
    auto ball = std::make_unique<taxi_challenge_ball_course>();
    taxi_challenge_drift_course drift{};
    taxi_challenge_turn_course turn{};
    taxi_challenge_bound_course bound{};
    ASSERT_EQ(taxi_challenge_flag_course_load(flag.get(), root().c_str()), 0);
    ASSERT_EQ(taxi_challenge_ball_course_load(ball.get(), root().c_str()), 0);
    ASSERT_EQ(taxi_challenge_drift_course_load(&drift, root().c_str()), 0);
    ASSERT_EQ(taxi_challenge_turn_course_load(&turn, root().c_str()), 0);
    ASSERT_EQ(taxi_challenge_bound_course_load(&bound, root().c_str()), 0);
    // The rows point into the courses above, so they are valid only until those are freed or
    // reloaded. The counts are exact demands: one polygon more than the 258 of set 3 is refused by
    // its course.
    const struct {
        const taxi_challenge_assets *a;
        uint32_t number, vertices, polygons;
    } rows[] = {{&flag->assets, 1, 403, 225}, {&ball->assets, 2, 510, 217}, {&drift.assets, 3, 336, 258},
                {&turn.assets, 4, 646, 497},  {&bound.assets, 5, 807, 737}};
    for (const auto &r : rows) {
        EXPECT_EQ(r.a->number, r.number);
        EXPECT_EQ(r.a->world.vertex_count, r.vertices) << r.number;
        EXPECT_EQ(r.a->world.polygon_count, r.polygons) << r.number;
    }
    EXPECT_EQ(flag->actors.customer_count, 1u);
    EXPECT_EQ(ball->actors.customer_count, 20u);
    EXPECT_EQ(std::memcmp(flag->flag, fixture_asset_bytes("challenge-flag/flag.indices").data(), 2048), 0);
    EXPECT_EQ(std::memcmp(ball->balloon, fixture_asset_bytes("challenge-ball/balloon.indices").data(), 8192), 0);
    EXPECT_EQ(turn.actors.customers[0].category, 7);
    EXPECT_EQ(bound.actors.customers[0].category, 5);

    // Replacing a loaded course keeps it on failure and swaps it on success.
    const uint8_t *image = drift.assets.world.image;
    EXPECT_EQ(taxi_challenge_drift_course_load(&drift, "/nonexistent"), -1);
    EXPECT_EQ(drift.assets.world.image, image);
    EXPECT_EQ(taxi_challenge_drift_course_load(&drift, root().c_str()), 0);
    EXPECT_EQ(drift.assets.number, 3u);

    taxi_challenge_flag_course_free(flag.get());
    taxi_challenge_ball_course_free(ball.get());
    taxi_challenge_drift_course_free(&drift);
    taxi_challenge_turn_course_free(&turn);
    taxi_challenge_bound_course_free(&bound);
    // The free call leaves the record empty, which is what makes the second free below possible.
    EXPECT_EQ(flag->assets.world.image, nullptr);
    EXPECT_EQ(flag->actors.customer_count, 0u);
    taxi_challenge_flag_course_free(flag.get()); // empty: harmless
    taxi_challenge_flag_course_free(nullptr);
    taxi_challenge_drift_course_free(nullptr);
}

// The Flag and Ball name their world folder in 512 bytes, the Drift, Turn
// and Bound in 1,024: a root padded with slashes to a folder name of 511,
// 512 and 990 characters.
TEST(ChallengeCourses, WorldFolderRoomPerCourse)
{
    const std::string base = root();
    const std::string folder = "/challenge-worlds";
    const struct {
        size_t length; // of "<root>/challenge-worlds"
        int flag_ball, drift_turn_bound;
    } rows[] = {{511, 0, 0}, {512, -1, 0}, {990, -1, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.length);
        // The lengths are unsigned, so a root that is too long would wrap the subtraction below
        // into a huge padding count. The assertion ends the test first.
        ASSERT_GT(r.length, base.size() + folder.size());
        // Repeated slashes still name the same directory, so padding changes only the length. 511
        // characters and the terminator just fill 512 bytes, and 512 characters need one more. At
        // 990 the longest file name, "/challenge5-material-prefix.bin" with 31 characters, gives
        // 1,021 and still fits 1,024 bytes.
        const std::string padded = base + std::string(r.length - base.size() - folder.size(), '/');
        ASSERT_EQ(padded.size() + folder.size(), r.length);
        auto flag = std::make_unique<taxi_challenge_flag_course>();
        auto ball = std::make_unique<taxi_challenge_ball_course>();
        taxi_challenge_drift_course drift{};
        taxi_challenge_turn_course turn{};
        taxi_challenge_bound_course bound{};
        EXPECT_EQ(taxi_challenge_flag_course_load(flag.get(), padded.c_str()), r.flag_ball);
        EXPECT_EQ(taxi_challenge_ball_course_load(ball.get(), padded.c_str()), r.flag_ball);
        EXPECT_EQ(taxi_challenge_drift_course_load(&drift, padded.c_str()), r.drift_turn_bound);
        EXPECT_EQ(taxi_challenge_turn_course_load(&turn, padded.c_str()), r.drift_turn_bound);
        EXPECT_EQ(taxi_challenge_bound_course_load(&bound, padded.c_str()), r.drift_turn_bound);
        // The actor count confirms the result code: one customer after a load, none in a record
        // whose load was refused.
        EXPECT_EQ(turn.actors.customer_count, r.drift_turn_bound == 0 ? 1u : 0u);
        // Runs for refused loads too, where the record is still empty.
        taxi_challenge_flag_course_free(flag.get());
        taxi_challenge_ball_course_free(ball.get());
        taxi_challenge_drift_course_free(&drift);
        taxi_challenge_turn_course_free(&turn);
        taxi_challenge_bound_course_free(&bound);
    }
}

// A world one polygon off the demanded count is a valid set but not a course.
TEST(ChallengeCourses, OnePolygonOffIsRefusedByTheCourseButNotTheSet)
{
    // Repeating the last polygon keeps the world well formed, since it brings in no new
    // references, and raises the count from 258 to 259.
    challenge_gen_set s = challenge_gen_build(3);
    world_gen_polygon extra = s.world.polygons.back();
    s.world.polygons.push_back(extra);
    const std::vector<uint8_t> bytes = world_gen_bytes(s.world);
    const std::string dir = copy_root(3, ".qvw", &bytes);
    taxi_challenge_assets a{};
    EXPECT_EQ(taxi_challenge_assets_load(&a, (dir + "/challenge-worlds").c_str(), 3), 0);
    EXPECT_EQ(a.world.polygon_count, 259u);
    taxi_challenge_assets_free(&a);
    taxi_challenge_drift_course drift{};
    EXPECT_EQ(taxi_challenge_drift_course_load(&drift, dir.c_str()), -1);
    // The set itself loads, so the course has to drop it again after the count check and leave its
    // record empty.
    EXPECT_EQ(drift.assets.world.image, nullptr);
}

TEST(ChallengeCourses, ActorPlacement)
{
    auto ball = std::make_unique<taxi_challenge_ball_course>();
    ASSERT_EQ(taxi_challenge_ball_course_load(ball.get(), root().c_str()), 0);
    taxi_customer balls[20] = {};
    ASSERT_EQ(taxi_challenge_ball_course_actors(ball.get(), balls), 1);
    // Colours cycle through four types, so balloon 5 has type 1. The height comes from the ground
    // below, while z is taken over from the actor record.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(balls[i].flags, 1) << i;
        EXPECT_EQ(balls[i].type, i % 4) << i;
        EXPECT_EQ(balls[i].y, 0) << i;
        EXPECT_EQ(balls[i].z, ball->actors.customers[i].z) << i;
    }

    // The 20th balloon moved off the ground: nothing is written, result 0.
    ball->actors.customers[19].x = -50000;
    // The fill pattern makes a partial write visible. The first 19 balloons still have ground, so
    // they must not be written before the 20th has been checked.
    taxi_customer untouched[20];
    std::memset(untouched, 0xA5, sizeof untouched);
    taxi_customer before[20];
    std::memcpy(before, untouched, sizeof before);
    EXPECT_EQ(taxi_challenge_ball_course_actors(ball.get(), untouched), 0);
    EXPECT_EQ(std::memcmp(before, untouched, sizeof before), 0);
    // This balloon is still off the ground as well, so the -1 shows that a bad category takes
    // precedence over the result 0 for missing ground.
    ball->actors.customers[19].category = 10; // not a balloon colour
    EXPECT_EQ(taxi_challenge_ball_course_actors(ball.get(), untouched), -1);
    taxi_challenge_ball_course_free(ball.get());

    taxi_challenge_bound_course bound{};
    ASSERT_EQ(taxi_challenge_bound_course_load(&bound, root().c_str()), 0);
    // The query starts at the record's height: from above the floor it finds
    // the floor, not the base below.
    taxi_customer c{};
    // The height is both input and output: the query starts from 4096 and the floor height
    // replaces it.
    c.y = 4096;
    EXPECT_EQ(taxi_challenge_bound_course_actor(&bound, &c), 0);
    EXPECT_EQ(c.y, CHALLENGE_GEN_BOUND_FLOOR_Y);
    EXPECT_EQ(c.type, 5);
    EXPECT_EQ(c.timer, 600);
    // Without ground the query gives the no-ground height, which the
    // customer initialiser refuses: nothing is written.
    bound.actors.customers[0].x = -50000;
    // The comparison is with the successfully placed customer, so the refused call must leave the
    // earlier height, type and timer standing.
    const taxi_customer placed = c;
    EXPECT_EQ(taxi_challenge_bound_course_actor(&bound, &c), -1);
    EXPECT_EQ(std::memcmp(&placed, &c, sizeof c), 0);
    taxi_challenge_turn_course turn{};
    EXPECT_EQ(taxi_challenge_turn_course_actor(&turn, &c), -1); // empty course
    taxi_challenge_bound_course_free(&bound);
}

TEST(ChallengeCourses, BeginOperations)
{
    // The state starts with values that differ from the expected ones, so a field that begin
    // failed to set would show.
    taxi_challenge_flag_state f{7, 1, 2};
    taxi_challenge_flag_begin(&f);
    EXPECT_EQ(f.hit, 0);
    EXPECT_EQ(f.clock, 1200);
    EXPECT_EQ(f.flag_timer, 256);
    int16_t clock = 0;
    uint8_t option = 0;
    taxi_drive_context context;
    // Every byte is set to 0x5A to reveal exactly what the Drift's begin touches: bytes 32 to 43
    // become zero and the rest of the first 88 keep the pattern.
    std::memset(&context, 0x5A, sizeof context);
    ASSERT_EQ(taxi_challenge_drift_begin(&clock, &context, &option), 0);
    EXPECT_EQ(clock, 1800);
    EXPECT_EQ(option, 4);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&context);
    for (int i = 0; i < 88; ++i)
        EXPECT_EQ(bytes[i], i >= 32 && i < 44 ? 0 : 0x5A) << i;
    // The clock still holds the Drift's 1800, so reading 2100 proves that this call set it.
    EXPECT_EQ(taxi_challenge_turn_begin(&clock, &option), 0);
    EXPECT_EQ(clock, 2100);
    // Starts as already landed, which begin must clear, or a new run could not report its landing.
    taxi_challenge_bound_state b{1, 1, 9};
    EXPECT_EQ(taxi_challenge_bound_begin(&b, &option), 0);
    EXPECT_EQ(b.clock, 2400);
    EXPECT_EQ(b.landed, 0);
    EXPECT_EQ(taxi_challenge_bound_begin(nullptr, &option), -1);
    EXPECT_EQ(taxi_challenge_drift_begin(&clock, nullptr, &option), -1);
}

} // namespace
