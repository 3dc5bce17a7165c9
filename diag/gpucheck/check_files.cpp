/*
 * Finds asset files relative to the executable and loads them for the GPU checks. A path is built
 * from the executable's folder, the caller's read callback fills a vector, and the wrappers turn
 * the outcome into null or a sentence. Failure to form a path stays distinct from a bad file all
 * the way up, as -1 against 1. Fixed-size assets are copied out only once their length matches.
 */
#include "diag/gpucheck/check_files.h"

#include <cstring>
#include <string>

#include "common/path.h"

int taxi_check_path(const char *executable_path, const char *relative, char *out)
{
    if (!executable_path || !relative || !out || std::strlen(executable_path) >= TAXI_CHECK_PATH_CAPACITY)
        return -1;
    const char *slash = std::strrchr(executable_path, '/');
    if (!slash)
        return -1;
    // The count includes the slash, so "/opt/game/run" contributes "/opt/game/". The length test
    // above keeps it within int, which the %.*s precision requires.
    const int folder = static_cast<int>(slash - executable_path + 1);
    return taxi_path_format(out, TAXI_CHECK_PATH_CAPACITY, "%.*s%s", folder, executable_path, relative) == 0 ? 0
                                                                                                            : -1;
}

int taxi_check_fetch(const taxi_check_files *files, const char *relative, size_t limit, std::vector<uint8_t> *out)
{
    char path[TAXI_CHECK_PATH_CAPACITY];
    if (!files || !files->files.read || !out || taxi_check_path(files->executable_path, relative, path) != 0)
        return -1;
    // Any failure of the callback becomes 1, leaving -1 to mean that no read was attempted.
    out->clear();
    return files->files.read(files->files.user, path, limit, out) == 0 ? 0 : 1;
}

const char *taxi_check_read_exact(const taxi_check_files *files, const char *relative, uint8_t *buffer, size_t length,
                                  const char *path_sentence, const char *invalid_sentence)
{
    if (!relative || !buffer)
        return invalid_sentence;
    std::vector<uint8_t> bytes;
    // One byte more than asked shows a long file.
    const int got = taxi_check_fetch(files, relative, length + 1, &bytes);
    if (got < 0)
        return path_sentence;
    if (got > 0 || bytes.size() != length)
        return invalid_sentence;
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0)
        std::memcpy(buffer, bytes.data(), length);
    return nullptr;
}

namespace {

const char *read_exact(const taxi_check_files *files, const char *folder, const char *name, uint8_t *buffer,
                       size_t length, const char *path_sentence, const char *invalid_sentence)
{
    // Tested before the join, because adding a null pointer to a std::string is undefined and the
    // check in taxi_check_read_exact would come too late.
    if (!name)
        return invalid_sentence;
    return taxi_check_read_exact(files, (std::string(folder) + name).c_str(), buffer, length, path_sentence,
                                 invalid_sentence);
}

} // namespace

const char *ball_read(const taxi_check_files *files, const char *name, uint8_t *buffer, size_t length)
{
    return read_exact(files, "../assets/", name, buffer, length, "Ball asset path failed.", "Ball asset invalid.");
}

const char *flag_read(const taxi_check_files *files, const char *name, uint8_t *buffer, size_t length)
{
    return read_exact(files, "../assets/challenge-flag/", name, buffer, length, "Flag asset path failed.",
                      "Flag asset invalid.");
}

void taxi_check_palette(const uint8_t *bytes, uint16_t *palette)
{
    // The low byte comes first: 0x1F, 0x7C becomes 0x7C1F. Bit 15 is kept as read.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

const char *taxi_check_runtime(const taxi_check_files *files, taxi_runtime_asset *tables, const char *path_sentence,
                               const char *invalid_sentence)
{
    // One byte more than the file's size shows a long file.
    constexpr size_t kRuntimeBytes = 34504;
    std::vector<uint8_t> bytes;
    const int fetched = taxi_check_fetch(files, "../assets/driving.qvr", kRuntimeBytes + 1, &bytes);
    if (fetched < 0)
        return path_sentence;
    // The decoder gets the real byte count, and runs only after a successful fetch and with a
    // table to fill.
    if (fetched > 0 || !tables || taxi_runtime_asset_decode(tables, bytes.data(), bytes.size()) != 0)
        return invalid_sentence;
    return nullptr;
}
