/*
 * Writes one output file in three phases: open claims a temporary name, write and printf feed it,
 * and close copies the result to its real path. A failed write latches in the struct, so callers
 * may ignore single results and go by what the close answers. Each successful open needs one
 * close, since that alone closes the stream and removes the temporary.
 */
#include "diag/capture/capture_file.h"

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Creates `path` exclusively and copies the finished temporary into it: a
// file that appeared at the path since the open is never replaced. 0, or
// -1 with nothing left at the path.
int publish(const char *temporary, const char *path)
{
    std::FILE *in = std::fopen(temporary, "rb");
    if (!in)
        return -1;
    std::FILE *out = std::fopen(path, "wbx");
    if (!out) {
        std::fclose(in);
        return -1;
    }
    char buffer[65536];
    bool ok = true;
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // The call stands left of && so that the flush and the close run even after a failed copy;
    // buffered bytes may fail to reach the disk only here.
    ok = std::fflush(out) == 0 && ok;
    ok = !std::ferror(out) && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::remove(path); // this close made it
    return ok ? 0 : -1;
}

} // namespace

int taxi_capture_path_taken(const char *path)
{
    if (!path)
        return 1;
    std::error_code e;
    const std::filesystem::file_status s = std::filesystem::symlink_status(path, e);
    return s.type() != std::filesystem::file_type::not_found ? 1 : 0;
}

int taxi_capture_file_open(taxi_capture_file *out, const char *path, const taxi_capture_io *io)
{
    if (!out || !path || !*path)
        return -1;
    taxi_capture_file f{};
    // snprintf answers the length it wanted, so a cut name is refused: ".partial" takes 8 of the
    // 4096 bytes and the terminator one, which leaves 4087 for the path.
    const int n = std::snprintf(f.temporary, sizeof f.temporary, "%s.partial", path);
    if (n < 0 || size_t(n) >= sizeof f.temporary || taxi_capture_path_taken(path))
        return -1;
    f.file = std::fopen(f.temporary, "wbx");
    if (!f.file)
        return -1;
    f.io = io;
    // Only the pointer is kept, so the caller's string must live until the close.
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
    // The first pass used up the argument list, so it is started again. Text of 512 characters or
    // more comes here, as `small` also needs room for the terminator.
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
    // publish opens the temporary by name, so it must come after the close has handed over the
    // last buffered bytes.
    const int published = !f->failed && flushed && closed ? publish(f->temporary, f->path) : -1;
    std::remove(f->temporary);
    return published;
}
