/*
 * Exercises the platform's file operations against real temporary folders, through a table filled
 * either by the POSIX implementation or by a fake that can be told to fail at one step. Results
 * are judged twice: by the answer code, and by what is then found on disk or left unchanged in the
 * output arguments. The central case is the replacing write, which goes through a temporary file
 * and must leave either the complete old file or the complete new one. Names, sizes and failure
 * points come from tables, so a new case is usually a new row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names are sorted to let a caller compare them
// with a fixed list.
std::vector<std::string> folder_names(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The cast wraps at 256, so seed 3 gives 3, 10, 17 and so on. Two seeds that differ as bytes give
// contents that differ at every index, because the offset between them is constant. A mix of old
// and new data therefore can't pass for either one.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

TEST(PlatformFiles, ExecutableFolderRules)
{
    std::string deep_ok = "/" + std::string(258, 'a');  // 259 bytes: fits the 260-byte buffer
    std::string too_long = deep_ok + "b";   // 260 bytes: no room for the terminator
    std::string at_227 = "/" + std::string(226, 'd') + "/game";  // separator at index 227
    std::string at_228 = "/" + std::string(227, 'd') + "/game";  // separator at index 228
    // The folder keeps its trailing separator, so for the index 227 row it is the first 228 bytes.
    // It is compared only when the answer is 0.
    struct row {
        const char *name;
        std::string exe;
        int answer;
        std::string folder;
    } rows[] = {
        {"plain", "/opt/kestrive/bin/kestrive", 0, "/opt/kestrive/bin/"},
        {"root", "/kestrive", 0, "/"},
        {"no separator", "kestrive", TAXI_PLATFORM_NO_SEPARATOR, ""},
        {"259 bytes", deep_ok, 0, "/"},
        {"260 bytes", too_long, -1, ""},
        {"separator at 227", at_227, 0, at_227.substr(0, 228)},
        {"separator at 228", at_228, 0, at_228.substr(0, 229)},
    };
    for (const row &r : rows) {
        taxi_platform_file_fake fake{};
        fake.executable = r.exe.c_str();
        taxi_platform_file_ops files{};
        taxi_platform_file_ops_fake(&files, &fake);
        char out[TAXI_PLATFORM_PATH_CAPACITY];
        // An arbitrary starting value that none of the rows produces, so the refusal branch can
        // tell whether length was written.
        size_t length = 12345;
        int answer = taxi_platform_executable_folder(&files, out, &length);
        EXPECT_EQ(answer, r.answer) << r.name;
        if (answer == 0) {
            EXPECT_EQ(std::string(out), r.folder) << r.name;
            EXPECT_EQ(length, r.folder.size()) << r.name;
        } else {
            EXPECT_EQ(length, 12345u) << r.name << ": nothing written on refusal";
        }
    }
    // The start-up limit on the separator is the caller's: index 227 passes,
    // 228 does not.
    EXPECT_LT(at_227.substr(0, 228).size() - 1, static_cast<size_t>(TAXI_PLATFORM_FOLDER_SEPARATOR_LIMIT));
    // The size minus one is the index of the trailing separator. Index 227 is below the limit and
    // 228 is not, so these two checks pin the limit at exactly 228. The folder function itself
    // accepts both, as the table above shows.
    EXPECT_GE(at_228.substr(0, 229).size() - 1, static_cast<size_t>(TAXI_PLATFORM_FOLDER_SEPARATOR_LIMIT));
}

TEST(PlatformFiles, RealExecutableFolderHoldsTheTestProgram)
{
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    size_t length = 0;
    ASSERT_EQ(files.executable_path(files.self, path, sizeof path, &length), 0);
    EXPECT_EQ(std::strlen(path), length);
    // This ties the test to the name of the built program, so renaming the test binary means
    // changing it here too.
    EXPECT_EQ(fs::path(path).filename(), "kestrive_platform_tests");
    char folder[TAXI_PLATFORM_PATH_CAPACITY];
    size_t folder_length = 0;
    ASSERT_EQ(taxi_platform_executable_folder(&files, folder, &folder_length), 0);
    EXPECT_EQ(std::string(folder), std::string(path, folder_length));
    EXPECT_EQ(folder[folder_length - 1], '/');
    // A buffer too small for the path is refused, not filled with a cut path.
    char small[8] = "keep";
    // The program's name alone has 23 characters, so no path ending in it fits in 8 bytes. Both
    // outputs start with recognisable values to show that the refusal leaves them alone.
    size_t small_length = 99;
    EXPECT_EQ(files.executable_path(files.self, small, sizeof small, &small_length), -1);
    EXPECT_STREQ(small, "keep") << "nothing written on refusal";
    EXPECT_EQ(small_length, 99u);
}

TEST(PlatformFiles, OpenReadTellsMissingFromOtherFailures)
{
    std::string dir = fixture_temp_dir();
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    taxi_platform_file *f = nullptr;
    EXPECT_EQ(files.open_read(files.self, (dir + "/absent").c_str(), &f), TAXI_PLATFORM_FILE_MISSING);
    EXPECT_EQ(files.open_read(files.self, dir.c_str(), &f), -1) << "a folder is not a readable file";
    // A missing parent folder counts as missing too, the same answer as for a missing file in a
    // folder that exists.
    EXPECT_EQ(files.open_read(files.self, (dir + "/absent/below").c_str(), &f), TAXI_PLATFORM_FILE_MISSING);

    std::vector<uint8_t> bytes = pattern(512, 3);
    fixture_write(dir + "/save.bin", bytes);
    ASSERT_EQ(files.open_read(files.self, (dir + "/save.bin").c_str(), &f), 0);
    // One byte larger than the file, so the read has to report the shorter count itself. The
    // filler byte is cut off by the resize before the contents are compared.
    std::vector<uint8_t> got(513, 0xEE);
    size_t n = 0;
    EXPECT_EQ(files.read(files.self, f, got.data(), got.size(), &n), 0);
    EXPECT_EQ(n, 512u) << "a read asking for more stops at the end of the file";
    got.resize(512);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(files.close(files.self, f), 0);
}

TEST(PlatformFiles, ExclusiveCreateRefusesAnExistingFile)
{
    std::string dir = fixture_temp_dir();
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    fixture_write(dir + "/taken", {});
    taxi_platform_file *f = nullptr;
    EXPECT_EQ(files.create_exclusive(files.self, (dir + "/taken").c_str(), &f), -1);
    // The refused create must not have put anything into the file that was already there.
    EXPECT_TRUE(fixture_read(dir + "/taken").empty());
    ASSERT_EQ(files.create_exclusive(files.self, (dir + "/new").c_str(), &f), 0);
    EXPECT_EQ(files.write(files.self, f, "abc", 3), 0);
    EXPECT_EQ(files.flush(files.self, f), 0);
    EXPECT_EQ(files.close(files.self, f), 0);
    EXPECT_EQ(fixture_read(dir + "/new"), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST(PlatformFiles, WriteReplaceLeavesOldOrNewFileAndNoTemporary)
{
    const std::vector<uint8_t> old_bytes = pattern(512, 1);
    const std::vector<uint8_t> new_bytes = pattern(512, 100);
    // The answer tells how far the write got: -2 means the temporary file could not be created, -1
    // that a later step failed. In the last row the move has already happened when the folder
    // flush fails, so the answer is -1 although the new bytes are in place. A caller can't take -1
    // to mean that the old file is still there. In the half written row, 256 of the 512 bytes go
    // out before the failure.
    struct row {
        const char *name;
        int step;
        size_t short_write;
        int answer;
        bool new_in_place;
    } rows[] = {
        {"no failure", TAXI_PLATFORM_FILE_STEP_NONE, 0, 0, true},
        {"create", TAXI_PLATFORM_FILE_STEP_CREATE, 0, -2, false},
        {"write, nothing written", TAXI_PLATFORM_FILE_STEP_WRITE, 0, -1, false},
        {"write, half written", TAXI_PLATFORM_FILE_STEP_WRITE, 256, -1, false},
        {"flush", TAXI_PLATFORM_FILE_STEP_FLUSH, 0, -1, false},
        {"close", TAXI_PLATFORM_FILE_STEP_CLOSE, 0, -1, false},
        {"replace", TAXI_PLATFORM_FILE_STEP_REPLACE, 0, -1, false},
        {"folder flush after the move", TAXI_PLATFORM_FILE_STEP_REPLACE_SYNC, 0, -1, true},
    };
    for (const row &r : rows) {
        // Without an old file, a failure before the move must leave no file at the target, not an
        // empty or partial one.
        for (bool had_old : {true, false}) {
            std::string dir = fixture_temp_dir();
            std::string path = dir + "/save.bin";
            std::string temp = path + ".4242.tmp";
            if (had_old)
                fixture_write(path, old_bytes);
            taxi_platform_file_fake fake{};
            fake.fail_step = r.step;
            fake.short_write = r.short_write;
            taxi_platform_file_ops files{};
            taxi_platform_file_ops_fake(&files, &fake);
            std::string label = std::string(r.name) + (had_old ? ", over an old file" : ", no old file");

            EXPECT_EQ(taxi_platform_file_write_replace(&files, temp.c_str(), path.c_str(), new_bytes.data(),
                                                       new_bytes.size()),
                      r.answer)
                << label;
            if (r.step != TAXI_PLATFORM_FILE_STEP_NONE) {
                // Shows that the chosen failure really took place. Without this, a row whose step
                // was never reached could pass for the wrong reason.
                EXPECT_EQ(fake.failures[r.step], 1u) << label;
            }
            if (r.new_in_place) {
                EXPECT_EQ(fixture_read(path), new_bytes) << label;
            } else if (had_old) {
                EXPECT_EQ(fixture_read(path), old_bytes) << label;
            } else {
                EXPECT_FALSE(fs::exists(path)) << label;
            }
            std::vector<std::string> expected;
            if (had_old || r.new_in_place)
                expected.push_back("save.bin");
            // The whole folder is listed, so a leftover under any name would be noticed, not just
            // one called temp.
            EXPECT_EQ(folder_names(dir), expected) << label << ": no temporary file is left";
        }
    }
}

TEST(PlatformFiles, WriteReplaceNeverOverwritesSomeoneElsesTemporary)
{
    std::string dir = fixture_temp_dir();
    std::string path = dir + "/save.bin";
    std::string temp = path + ".77.tmp";
    fixture_write(path, pattern(512, 1));
    fixture_write(temp, pattern(9, 50));
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_posix(&files);
    std::vector<uint8_t> bytes = pattern(512, 2);
    // The temporary file is created exclusively, so a name already in use gives -2 before either
    // file is changed. Cleaning up after this failure must not delete the file, since this call
    // did not create it.
    EXPECT_EQ(taxi_platform_file_write_replace(&files, temp.c_str(), path.c_str(), bytes.data(), bytes.size()), -2);
    EXPECT_EQ(fixture_read(temp), pattern(9, 50)) << "the other writer's temporary file is not touched";
    EXPECT_EQ(fixture_read(path), pattern(512, 1));
    // The target exists, so the exclusive create would have refused it with -2. The answer -1
    // shows that equal names are caught by a check of their own.
    EXPECT_EQ(taxi_platform_file_write_replace(&files, path.c_str(), path.c_str(), bytes.data(), bytes.size()), -1)
        << "a temporary name equal to the target is refused";
}

TEST(PlatformFiles, FakeFailsOnlyTheChosenCall)
{
    std::string dir = fixture_temp_dir();
    taxi_platform_file_fake fake{};
    fake.fail_step = TAXI_PLATFORM_FILE_STEP_WRITE;
    // One write is let through before the failures begin, and from then on each further write
    // fails. The close still succeeds because it is a different step.
    fake.fail_after = 1;
    fake.process_id = 4242;
    taxi_platform_file_ops files{};
    taxi_platform_file_ops_fake(&files, &fake);
    EXPECT_EQ(files.process_id(files.self), 4242u);
    taxi_platform_file *f = nullptr;
    ASSERT_EQ(files.create_exclusive(files.self, (dir + "/f").c_str(), &f), 0);
    EXPECT_EQ(files.write(files.self, f, "ab", 2), 0);
    EXPECT_EQ(files.write(files.self, f, "cd", 2), -1);
    EXPECT_EQ(files.write(files.self, f, "ef", 2), -1);
    EXPECT_EQ(files.close(files.self, f), 0);
    // Failed calls are counted as well: three writes were tried and two of them failed.
    EXPECT_EQ(fake.calls[TAXI_PLATFORM_FILE_STEP_WRITE], 3u);
    EXPECT_EQ(fake.failures[TAXI_PLATFORM_FILE_STEP_WRITE], 2u);
    EXPECT_EQ(fixture_read(dir + "/f"), (std::vector<uint8_t>{'a', 'b'}));
}

} // namespace

namespace {

TEST(PlatformFiles, SameFileAndMakeFolders)
{
    const std::string dir = fixture_temp_dir();
    fixture_write(dir + "/a.txt", {1});
    fs::create_symlink(dir + "/a.txt", dir + "/link.txt");
    // The folder has to exist, because the system can only resolve "sub/.." by passing through it.
    fs::create_directories(dir + "/sub");
    taxi_platform_file_ops files;
    taxi_platform_file_ops_posix(&files);
    struct same_case {
        std::string a, b;
        int same;
    };
    // Files that exist are matched by what the path leads to, so a link equals its target. For a
    // name not there yet, the folder is resolved and the last part compared, which is why
    // "sub/../new.txt" matches and "sub/new.txt" does not.
    const std::vector<same_case> cases = {
        {dir + "/a.txt", dir + "/a.txt", 1},
        {dir + "/a.txt", dir + "/./sub/../a.txt", 1},
        {dir + "/a.txt", dir + "/link.txt", 1},
        {dir + "/new.txt", dir + "/sub/../new.txt", 1}, // not there yet: same name in the same folder
        {dir + "/new.txt", dir + "/sub/new.txt", 0},
        {dir + "/new.txt", dir + "/a.txt", 0},
        {dir + "/none/x.txt", dir + "/none/./x.txt", 0}, // no such folder: nothing to compare
    };
    for (const same_case &c : cases)
        EXPECT_EQ(files.same_file(files.self, c.a.c_str(), c.b.c_str()), c.same) << c.a << " / " << c.b;
    // A null path is answered with "not the same" instead of being followed.
    EXPECT_EQ(files.same_file(files.self, nullptr, "x"), 0);

    // Three levels are created in one call, and the trailing slash is accepted.
    EXPECT_EQ(files.make_folders(files.self, (dir + "/one/two/three/").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir + "/one/two/three"));
    EXPECT_EQ(files.make_folders(files.self, (dir + "/one/two").c_str()), 0) << "existing folders are fine";
    EXPECT_EQ(files.make_folders(files.self, (dir + "/a.txt/x").c_str()), -1) << "a file stands in the way";
    EXPECT_EQ(files.make_folders(files.self, ""), -1);
}

} // namespace
