#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "common/le.h"

std::string fixture_asset_path(const char *relative)
{
    return std::string(KESTRIVE_ASSET_DIR) + "/" + relative;
}

std::vector<uint8_t> fixture_read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    // A plain file in one read: a byte at a time, a 4K frame's 33 MB take
    // seconds in the sanitizer build.
    std::error_code ec;
    const uintmax_t size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (ec || size == 0)
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::vector<uint8_t> fixture_asset_bytes(const char *relative)
{
    return fixture_read(fixture_asset_path(relative));
}

namespace {

// The folders the tests of this process made. A passing run removes them
// at exit (a failing one keeps them to look at); a death test's child, which
// exits through the same handlers, leaves them to the process that made them.
struct temp_dirs {
    std::mutex lock;
    std::vector<std::string> paths;
    pid_t owner = 0;
};

temp_dirs &made_dirs()
{
    static temp_dirs *dirs = new temp_dirs;
    return *dirs;
}

void remove_made_dirs()
{
    temp_dirs &dirs = made_dirs();
    if (getpid() != dirs.owner || !testing::UnitTest::GetInstance()->Passed())
        return;
    std::lock_guard<std::mutex> hold(dirs.lock);
    for (const std::string &path : dirs.paths) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    dirs.paths.clear();
}

void remember_dir(const std::string &path)
{
    temp_dirs &dirs = made_dirs();
    std::lock_guard<std::mutex> hold(dirs.lock);
    if (dirs.owner == 0) {
        dirs.owner = getpid();
        std::atexit(remove_made_dirs);
    }
    if (dirs.owner == getpid())
        dirs.paths.push_back(path);
}

} // namespace

std::string fixture_temp_dir()
{
    namespace fs = std::filesystem;
    static std::atomic<unsigned> serial{0};
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char &c : name)
        if (c == '/')
            c = '_';
    // The process id keeps two runs of the same test apart (two build
    // folders, or two work trees, tested at once share the temporary
    // folder): without it one run's clean-up removes the other's files.
    fs::path dir = fs::path(testing::TempDir()) /
                   ("kestrive-" + std::to_string(static_cast<long>(getpid())) + "-" +
                    std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + name + "-" +
                    std::to_string(serial++));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    EXPECT_FALSE(ec) << "cannot create " << dir;
    remember_dir(dir.string());
    return dir.string();
}

void fixture_write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<uint8_t> fixture_truncate(std::vector<uint8_t> bytes, size_t drop)
{
    bytes.resize(drop > bytes.size() ? 0 : bytes.size() - drop);
    return bytes;
}

std::vector<uint8_t> fixture_extend(std::vector<uint8_t> bytes, size_t extra, uint8_t fill)
{
    bytes.insert(bytes.end(), extra, fill);
    return bytes;
}

std::vector<uint8_t> fixture_poke_u8(std::vector<uint8_t> bytes, size_t offset, uint8_t value)
{
    EXPECT_LT(offset, bytes.size());
    if (offset < bytes.size())
        bytes[offset] = value;
    return bytes;
}

std::vector<uint8_t> fixture_poke_u16(std::vector<uint8_t> bytes, size_t offset, uint16_t value)
{
    EXPECT_LE(offset + 2, bytes.size());
    if (offset + 2 <= bytes.size())
        taxi_le_put_u16(bytes.data() + offset, value);
    return bytes;
}

std::vector<uint8_t> fixture_poke_u32(std::vector<uint8_t> bytes, size_t offset, uint32_t value)
{
    EXPECT_LE(offset + 4, bytes.size());
    if (offset + 4 <= bytes.size())
        taxi_le_put_u32(bytes.data() + offset, value);
    return bytes;
}

namespace {

// The save block's checksum: the sum of bytes 0..503, little-endian at 508.
void save_seal(std::vector<uint8_t> &b)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < 504; ++i)
        sum += b[i];
    taxi_le_put_u32(b.data() + 508, sum);
}

} // namespace

std::string fixture_save_with_rule_mode(const std::string &dir, uint8_t mode)
{
    std::vector<uint8_t> b(512, 0);
    b[0] = uint8_t(mode << 5);
    b[1] = 64;   // music volume
    b[2] = 64;   // effects volume
    b[3] = 0x44; // time difference and traffic
    b[5] = 50;   // the Normal Rules clock
    b[504] = 2;
    save_seal(b);
    const std::string path = dir + "/save.bin";
    fixture_write(path, b);
    return path;
}

std::vector<uint8_t> fixture_save_registered(const char initials[3])
{
    std::vector<uint8_t> save(512, 0);
    std::memcpy(&save[8], initials, 3);
    save[11] = 1;
    save_seal(save);
    return save;
}
