#pragma once
// Path loaders under the fuzzer: the input is written to a file of this
// process's own under /tmp, and a loader of a whole folder reads a private
// copy of the generated asset folder in which the input stands for one file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz_path {

// Writes the bytes to `path` whole; false when the file cannot be written.
inline bool write_file(const std::string &path, const uint8_t *data, size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// "/tmp/kestrive-fuzz-<pid><suffix>": the process's own, so parallel runs
// never share it.
inline std::string own_path(const char *suffix)
{
    return "/tmp/kestrive-fuzz-" + std::to_string(static_cast<long>(getpid())) + suffix;
}

// The input as the process's temporary file, removed again by the caller
// through remove_file.
inline std::string input_file(const uint8_t *data, size_t size)
{
    const std::string path = own_path(".bin");
    if (!write_file(path, data, size))
        std::abort();
    return path;
}

inline void remove_file(const std::string &path) { std::remove(path.c_str()); }

// A copy of the generated asset folder, made on the first call and removed at
// exit; `files` lists its regular files (relative, sorted) for the input to
// replace.
struct folder {
    std::string root;
    std::vector<std::string> files;
};

inline void remove_folder();

inline const folder &asset_folder()
{
    static const folder made = [] {
        namespace fs = std::filesystem;
        folder f;
        f.root = own_path("-assets");
        fs::remove_all(f.root);
        fs::copy(KESTRIVE_ASSET_DIR, f.root, fs::copy_options::recursive);
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(f.root))
            if (e.is_regular_file())
                f.files.push_back(fs::relative(e.path(), f.root).string());
        std::sort(f.files.begin(), f.files.end());
        std::atexit(remove_folder);
        return f;
    }();
    return made;
}

inline void remove_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(own_path("-assets"), ignored);
}

// Puts a patched copy of one generated file in place of it while it lives,
// and the generated file back after. The patch: a little-endian u32 offset
// (taken modulo the file's size plus one), a mode byte (odd: the file is cut
// at the offset first) and the bytes written from the offset on, the file
// growing as they need. A patch shorter than five bytes leaves the file as
// generated.
class replaced {
public:
    replaced(const std::string &relative, const uint8_t *patch, size_t size)
        : path_(asset_folder().root + "/" + relative), original_(std::string(KESTRIVE_ASSET_DIR) + "/" + relative)
    {
        std::vector<uint8_t> bytes = read_file(original_);
        if (size >= 5) {
            const size_t offset = (patch[0] | patch[1] << 8 | patch[2] << 16 | uint32_t{patch[3]} << 24) %
                                  (bytes.size() + 1);
            if (patch[4] & 1)
                bytes.resize(offset);
            if (bytes.size() < offset + (size - 5))
                bytes.resize(offset + (size - 5));
            std::copy(patch + 5, patch + size, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        if (!write_file(path_, bytes.data(), bytes.size()))
            std::abort();
    }
    ~replaced()
    {
        std::filesystem::copy_file(original_, path_, std::filesystem::copy_options::overwrite_existing);
    }
    replaced(const replaced &) = delete;
    replaced &operator=(const replaced &) = delete;

private:
    static std::vector<uint8_t> read_file(const std::string &path)
    {
        std::vector<uint8_t> bytes(std::filesystem::file_size(path));
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            std::abort();
        std::fclose(file);
        return bytes;
    }

    std::string path_, original_;
};

// The files of the copy whose relative names hold any of the parts.
inline std::vector<std::string> files_with(std::initializer_list<std::string> parts)
{
    std::vector<std::string> out;
    for (const std::string &f : asset_folder().files)
        for (const std::string &p : parts)
            if (f.find(p) != std::string::npos) {
                out.push_back(f);
                break;
            }
    return out;
}

} // namespace fuzz_path
