#include "common/file.h"

#include <cstdio>

namespace {

struct file_closer {
    std::FILE *file;
    ~file_closer()
    {
        if (file)
            std::fclose(file);
    }
};

// Size of an open file by seeking to its end; -1 when it cannot be told.
long file_size(std::FILE *file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

// True when the stream has reached its end cleanly: one more read meets the
// end of the file and no read error is pending.
bool at_clean_end(std::FILE *file)
{
    return std::fgetc(file) == EOF && std::feof(file) && !std::ferror(file);
}

} // namespace

int taxi_file_read_all(const char *path, size_t min_size, size_t max_size, std::vector<uint8_t> *out)
{
    if (!path || !out || min_size > max_size)
        return -1;
    file_closer f{std::fopen(path, "rb")};
    if (!f.file)
        return -1;
    long size = file_size(f.file);
    if (size < 0 || static_cast<unsigned long>(size) < min_size || static_cast<unsigned long>(size) > max_size)
        return -1;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0 && std::fread(data.data(), 1, data.size(), f.file) != data.size())
        return -1;
    if (!at_clean_end(f.file))
        return -1;
    out->swap(data);
    return 0;
}

int taxi_file_read_exact(const char *path, uint8_t *out, size_t size)
{
    if (!path || (!out && size > 0))
        return -1;
    file_closer f{std::fopen(path, "rb")};
    if (!f.file)
        return -1;
    if (size > 0 && std::fread(out, 1, size, f.file) != size)
        return -1;
    if (!at_clean_end(f.file))
        return -1;
    return 0;
}
