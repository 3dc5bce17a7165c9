#include "diag/capture/capture_file.h"

#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

bool exists(const char *path)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

int taxi_capture_file_open(taxi_capture_file *out, const char *path, const taxi_capture_io *io)
{
    if (!out || !path || !*path)
        return -1;
    taxi_capture_file f{};
    const int n = std::snprintf(f.temporary, sizeof f.temporary, "%s.partial", path);
    if (n < 0 || size_t(n) >= sizeof f.temporary || exists(path))
        return -1;
    f.file = std::fopen(f.temporary, "wbx");
    if (!f.file)
        return -1;
    f.io = io;
    f.path = path;
    *out = f;
    return 0;
}

int taxi_capture_file_write(taxi_capture_file *f, const void *data, size_t size)
{
    if (!f || !f->file || f->failed || (!data && size))
        return -1;
    if (size == 0)
        return 0;
    const size_t done = f->io && f->io->write ? f->io->write(f->io->user, data, size, f->file)
                                              : std::fwrite(data, 1, size, f->file);
    if (done != size)
        f->failed = 1;
    return f->failed ? -1 : 0;
}

int taxi_capture_file_printf(taxi_capture_file *f, const char *format, ...)
{
    if (!f || !format)
        return -1;
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        f->failed = 1;
        return -1;
    }
    if (size_t(n) < sizeof small)
        return taxi_capture_file_write(f, small, size_t(n));
    std::vector<char> big(size_t(n) + 1);
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    return taxi_capture_file_write(f, big.data(), size_t(n));
}

int taxi_capture_file_close(taxi_capture_file *f)
{
    if (!f || !f->file)
        return -1;
    const bool flushed = std::fflush(f->file) == 0;
    const bool closed = std::fclose(f->file) == 0;
    f->file = nullptr;
    if (!f->failed && flushed && closed && !exists(f->path) && std::rename(f->temporary, f->path) == 0)
        return 0;
    std::remove(f->temporary);
    return -1;
}
