// Fake file services: the POSIX back end with one chosen step made to fail.
#include <cstring>

#include "platform/files.h"
#include "platform/files_internal.h"

namespace {

// Forwards file operations to the POSIX back end, after asking injected() whether the current call
// of that step must fail. The caller's taxi_platform_file_fake record travels as self and holds
// both the failure plan and the counters, so a test can read afterwards how far a sequence got.
// File handles come from the POSIX back end unchanged, which is why reads, writes and closes can
// be passed straight on.
taxi_platform_file_fake *fake_of(void *self) { return static_cast<taxi_platform_file_fake *>(self); }

const taxi_platform_file_ops &posix()
{
    // Built once, on first use. Its functions ignore self, so the callers here pass null.
    static taxi_platform_file_ops ops = [] {
        taxi_platform_file_ops o{};
        taxi_platform_file_ops_posix(&o);
        return o;
    }();
    return ops;
}

// Counts a call of the step and says whether this one is to fail.
bool injected(taxi_platform_file_fake *fake, int step)
{
    // Counted before the test, so a failing call is included. With fail_after = 2, calls 1 and 2
    // succeed and call 3 and later ones fail.
    fake->calls[step] += 1;
    if (fake->fail_step != step)
        return false;
    if (fake->calls[step] <= fake->fail_after)
        return false;
    fake->failures[step] += 1;
    return true;
}

int fake_executable_path(void *self, char *out, size_t capacity, size_t *length)
{
    taxi_platform_file_fake *fake = fake_of(self);
    if (!fake->executable)
        return posix().executable_path(nullptr, out, capacity, length);
    if (!out || capacity == 0 || !length)
        return -1;
    size_t n = std::strlen(fake->executable);
    // Equal length is refused too, because the terminator needs a byte; this matches the POSIX
    // limit.
    if (n >= capacity)
        return -1;
    std::memcpy(out, fake->executable, n + 1);
    *length = n;
    return 0;
}

uint32_t fake_process_id(void *self)
{
    taxi_platform_file_fake *fake = fake_of(self);
    return fake->process_id ? fake->process_id : posix().process_id(nullptr);
}

int fake_open_read(void *self, const char *path, taxi_platform_file **out)
{
    if (injected(fake_of(self), TAXI_PLATFORM_FILE_STEP_OPEN_READ))
        return -1;
    return posix().open_read(nullptr, path, out);
}

int fake_read(void *self, taxi_platform_file *file, void *buffer, size_t size, size_t *got)
{
    // An injected failure reads nothing, so the count is set to 0 to keep *got defined.
    if (injected(fake_of(self), TAXI_PLATFORM_FILE_STEP_READ)) {
        if (got)
            *got = 0;
        return -1;
    }
    return posix().read(nullptr, file, buffer, size, got);
}

int fake_create_exclusive(void *self, const char *path, taxi_platform_file **out)
{
    if (injected(fake_of(self), TAXI_PLATFORM_FILE_STEP_CREATE))
        return -1;
    return posix().create_exclusive(nullptr, path, out);
}

int fake_write(void *self, taxi_platform_file *file, const void *data, size_t size)
{
    taxi_platform_file_fake *fake = fake_of(self);
    if (injected(fake, TAXI_PLATFORM_FILE_STEP_WRITE)) {
        // A failing write may still have put its first bytes on the disk, as
        // a full disk does.
        size_t part = fake->short_write < size ? fake->short_write : size;
        // The result of this partial write is ignored, as the call fails anyway. With short_write
        // = 10 and size = 4, all 4 bytes are written and -1 is still answered.
        if (part > 0)
            posix().write(nullptr, file, data, part);
        return -1;
    }
    return posix().write(nullptr, file, data, size);
}

int fake_flush(void *self, taxi_platform_file *file)
{
    if (injected(fake_of(self), TAXI_PLATFORM_FILE_STEP_FLUSH))
        return -1;
    return posix().flush(nullptr, file);
}

int fake_close(void *self, taxi_platform_file *file)
{
    // The handle is released whatever the answer, as a real close does.
    int r = posix().close(nullptr, file);
    if (injected(fake_of(self), TAXI_PLATFORM_FILE_STEP_CLOSE))
        return -1;
    return r;
}

int fake_replace(void *self, const char *from, const char *to)
{
    taxi_platform_file_fake *fake = fake_of(self);
    if (injected(fake, TAXI_PLATFORM_FILE_STEP_REPLACE))
        return -1;
    // Rename and folder flush are called separately rather than through posix().replace, so that a
    // failure can be injected between them. If the rename itself fails, REPLACE_SYNC is not
    // counted.
    if (platform_posix_rename(from, to) != 0)
        return -1;
    if (injected(fake, TAXI_PLATFORM_FILE_STEP_REPLACE_SYNC))
        return -1;
    return platform_posix_sync_folder_of(to);
}

int fake_remove(void *self, const char *path)
{
    if (injected(fake_of(self), TAXI_PLATFORM_FILE_STEP_REMOVE))
        return -1;
    return posix().remove(nullptr, path);
}

} // namespace

void taxi_platform_file_ops_fake(taxi_platform_file_ops *out, taxi_platform_file_fake *fake)
{
    if (!out || !fake)
        return;
    // The record is kept by pointer, so it must outlive every use of the operations.
    out->self = fake;
    out->executable_path = fake_executable_path;
    out->process_id = fake_process_id;
    out->open_read = fake_open_read;
    out->read = fake_read;
    out->create_exclusive = fake_create_exclusive;
    out->write = fake_write;
    out->flush = fake_flush;
    out->close = fake_close;
    out->replace = fake_replace;
    out->remove = fake_remove;
    // These last three have no step of their own: they are neither counted nor made to fail.
    out->same_file = [](void *, const char *a, const char *b) { return platform_posix_same_file(a, b); };
    out->make_folders = [](void *, const char *path) { return platform_posix_make_folders(path); };
    out->path_kind = [](void *, const char *path) { return platform_posix_path_kind(path); };
}
