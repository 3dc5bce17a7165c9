// POSIX file services, the executable folder rule and the write-and-replace
// sequence built on any file back end.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files_internal.h"

// Implements the file operations on descriptors, then builds two whole-file writers on top of
// them. An open allocates this object and hands it out as an opaque handle; close releases both
// the descriptor and the object, so each handle is closed exactly once. The folder helpers support
// path comparison and the flush that makes a rename durable. The writers call the record they are
// given, so an injected failure takes the same cleanup path as a real one.
struct posix_file {
    int fd;
};

namespace {

taxi_platform_file *to_handle(posix_file *f) { return reinterpret_cast<taxi_platform_file *>(f); }
posix_file *from_handle(taxi_platform_file *f) { return reinterpret_cast<posix_file *>(f); }

int posix_executable_path(void *, char *out, size_t capacity, size_t *length)
{
    if (!out || capacity == 0 || !length)
        return -1;
    char buffer[PATH_MAX + 1];
    // readlink adds no terminator and cuts a long result silently, hence the length checks and the
    // terminator written below.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A result that fills the buffer may have been cut: treat it as too long.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || static_cast<size_t>(n) >= capacity)
        return -1;
    std::memcpy(out, buffer, static_cast<size_t>(n));
    out[n] = '\0';
    *length = static_cast<size_t>(n);
    return 0;
}

uint32_t posix_process_id(void *) { return static_cast<uint32_t>(getpid()); }

int open_fd(const char *path, int flags, mode_t mode, int *fd_out)
{
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started later. On failure errno is left
        // as open set it, for callers to examine.
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    *fd_out = fd;
    return fd < 0 ? -1 : 0;
}

int posix_open_read(void *, const char *path, taxi_platform_file **out)
{
    if (!path || !out)
        return -1;
    int fd;
    // ENOENT also covers a missing folder on the way to the file, so that counts as a missing file
    // too.
    if (open_fd(path, O_RDONLY, 0, &fd) != 0)
        return errno == ENOENT ? TAXI_PLATFORM_FILE_MISSING : -1;
    // A folder opens for reading here but is not a file.
    struct stat st;
    // fstat examines the opened descriptor, so the answer concerns this very file even if the path
    // changes meanwhile.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    posix_file *f = new posix_file{fd};
    *out = to_handle(f);
    return 0;
}

int posix_read(void *, taxi_platform_file *file, void *buffer, size_t size, size_t *got)
{
    if (!file || (!buffer && size > 0) || !got)
        return -1;
    posix_file *f = from_handle(file);
    size_t total = 0;
    // One read may return less than asked, so it goes on until the buffer is full or the file
    // ends. A count below size with answer 0 therefore means end of file.
    while (total < size) {
        ssize_t n = ::read(f->fd, static_cast<uint8_t *>(buffer) + total, size - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *got = total;
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    *got = total;
    return 0;
}

int posix_create_exclusive(void *, const char *path, taxi_platform_file **out)
{
    if (!path || !out)
        return -1;
    int fd;
    // O_EXCL makes the existence check and the creation one step, so two processes cannot both
    // create the same name.
    if (open_fd(path, O_WRONLY | O_CREAT | O_EXCL, 0666, &fd) != 0)
        return -1;
    *out = to_handle(new posix_file{fd});
    return 0;
}

int posix_write(void *, taxi_platform_file *file, const void *data, size_t size)
{
    if (!file || (!data && size > 0))
        return -1;
    posix_file *f = from_handle(file);
    size_t total = 0;
    // The system may accept only part of the data; each turn continues after the bytes already
    // taken. A size of 0 succeeds without a call.
    while (total < size) {
        ssize_t n = ::write(f->fd, static_cast<const uint8_t *>(data) + total, size - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // No progress without an error would otherwise loop forever.
        if (n == 0)
            return -1;
        total += static_cast<size_t>(n);
    }
    return 0;
}

int posix_flush(void *, taxi_platform_file *file)
{
    if (!file)
        return -1;
    int r;
    do {
        r = fsync(from_handle(file)->fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : -1;
}

int posix_close(void *, taxi_platform_file *file)
{
    if (!file)
        return -1;
    posix_file *f = from_handle(file);
    // The descriptor is gone after close whatever it answers, EINTR included,
    // so it is never retried.
    int r = ::close(f->fd);
    delete f;
    return r == 0 ? 0 : -1;
}

int posix_remove(void *, const char *path)
{
    if (!path)
        return -1;
    return ::unlink(path) == 0 ? 0 : -1;
}

} // namespace

namespace {

// The folder that holds `path` ("." for a bare name) into `folder`, and
// the name within it in *name. False when the folder does not fit.
bool folder_of(const char *path, char (&folder)[PATH_MAX], const char **name)
{
    // "/a/b.sav" gives "/a" and "b.sav", "/b.sav" gives "/" and "b.sav", and "b.sav" gives "." and
    // itself. The name points into path, so path must outlive it.
    const char *slash = std::strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    if (!slash) {
        std::strcpy(folder, ".");
    } else if (slash == path) {
        std::strcpy(folder, "/");
    } else {
        size_t n = static_cast<size_t>(slash - path);
        if (n >= sizeof folder)
            return false;
        std::memcpy(folder, path, n);
        folder[n] = '\0';
    }
    return true;
}

// What names a file: the existing file itself, or its folder and its name
// within it when it does not exist yet.
struct file_identity {
    // Device and inode together identify a file or folder however its path is spelled.
    dev_t device;
    ino_t inode;
    const char *name; // null: the file exists; else its name in the folder
    size_t name_length;
};

bool identity_of(const char *path, file_identity *out)
{
    struct stat st;
    if (::stat(path, &st) == 0) {
        *out = {st.st_dev, st.st_ino, nullptr, 0};
        return true;
    }
    // Only a missing file falls back to its folder; other errors, such as a denied search, leave
    // the identity unknown.
    if (errno != ENOENT)
        return false;
    char folder[PATH_MAX];
    const char *name = nullptr;
    if (!folder_of(path, folder, &name) || ::stat(folder, &st) != 0)
        return false;
    *out = {st.st_dev, st.st_ino, name, std::strlen(name)};
    return true;
}

} // namespace

int platform_posix_same_file(const char *a, const char *b)
{
    if (!a || !b)
        return 0;
    // Equal strings match even when the path cannot be examined.
    if (std::strcmp(a, b) == 0)
        return 1;
    file_identity ia, ib;
    if (!identity_of(a, &ia) || !identity_of(b, &ib))
        return 0;
    // The last test separates an existing folder from a new file inside it: both carry the
    // folder's device and inode, but only the new file has a name.
    if (ia.device != ib.device || ia.inode != ib.inode || (ia.name == nullptr) != (ib.name == nullptr))
        return 0;
    if (!ia.name)
        return 1;
    return ia.name_length == ib.name_length && std::memcmp(ia.name, ib.name, ia.name_length) == 0 ? 1 : 0;
}

int platform_posix_make_folders(const char *path)
{
    if (!path || !*path)
        return -1;
    char folder[PATH_MAX];
    const size_t length = std::strlen(path);
    if (length >= sizeof folder)
        return -1;
    std::memcpy(folder, path, length + 1);
    // Each prefix ending before a separator, then the whole path.
    for (size_t i = 1; i <= length; ++i) {
        // Starting at index 1 skips a leading separator, which would give an empty prefix. "/a/b"
        // is cut to "/a" at index 2 and used whole at index 4.
        if (i < length && folder[i] != '/')
            continue;
        const char kept = folder[i];
        folder[i] = '\0';
        if (::mkdir(folder, 0777) != 0 && errno != EEXIST) {
            return -1;
        }
        folder[i] = kept;
    }
    struct stat st;
    // mkdir answers EEXIST for a plain file as well, so only this check proves that the path is a
    // folder.
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int platform_posix_path_kind(const char *path)
{
    if (!path)
        return -1;
    struct stat st {};
    // lstat describes a link itself, so a link counts as OTHER whatever it points to.
    if (lstat(path, &st) != 0)
        return errno == ENOENT ? TAXI_PLATFORM_PATH_NONE : -1;
    return S_ISREG(st.st_mode) && st.st_nlink == 1 ? TAXI_PLATFORM_PATH_PLAIN_FILE : TAXI_PLATFORM_PATH_OTHER;
}

int platform_posix_rename(const char *from, const char *to)
{
    if (!from || !to)
        return -1;
    // rename replaces the target in one step but cannot cross file systems, so both paths must be
    // on the same one.
    return ::rename(from, to) == 0 ? 0 : -1;
}

int platform_posix_sync_folder_of(const char *path)
{
    if (!path)
        return -1;
    char folder[PATH_MAX];
    const char *name = nullptr;
    if (!folder_of(path, folder, &name))
        return -1;
    int fd;
    if (open_fd(folder, O_RDONLY | O_DIRECTORY, 0, &fd) != 0)
        return -1;
    int r;
    do {
        r = fsync(fd);
    } while (r != 0 && errno == EINTR);
    ::close(fd);
    return r == 0 ? 0 : -1;
}

namespace {

int posix_replace(void *, const char *from, const char *to)
{
    if (platform_posix_rename(from, to) != 0)
        return -1;
    return platform_posix_sync_folder_of(to);
}

} // namespace

void taxi_platform_file_ops_posix(taxi_platform_file_ops *out)
{
    if (!out)
        return;
    out->self = nullptr;
    out->executable_path = posix_executable_path;
    out->process_id = posix_process_id;
    out->open_read = posix_open_read;
    out->read = posix_read;
    out->create_exclusive = posix_create_exclusive;
    out->write = posix_write;
    out->flush = posix_flush;
    out->close = posix_close;
    out->replace = posix_replace;
    out->remove = posix_remove;
    out->same_file = [](void *, const char *a, const char *b) { return platform_posix_same_file(a, b); };
    out->make_folders = [](void *, const char *path) { return platform_posix_make_folders(path); };
    out->path_kind = [](void *, const char *path) { return platform_posix_path_kind(path); };
}

int taxi_platform_executable_folder(const taxi_platform_file_ops *files, char out[TAXI_PLATFORM_PATH_CAPACITY],
                                    size_t *folder_length)
{
    if (!files || !files->executable_path || !out || !folder_length)
        return -1;
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    size_t length = 0;
    // The length is checked again because any back end may have supplied it; the copy below relies
    // on it.
    if (files->executable_path(files->self, path, sizeof path, &length) != 0 || length == 0 ||
        length >= TAXI_PLATFORM_PATH_CAPACITY)
        return -1;
    const char *slash = std::strrchr(path, '/');
    if (!slash)
        return TAXI_PLATFORM_NO_SEPARATOR;
    // For "/opt/game/run" the last separator is at index 9, so the folder is "/opt/game/" with
    // length 10.
    size_t folder = static_cast<size_t>(slash - path) + 1;
    std::memcpy(out, path, folder);
    out[folder] = '\0';
    *folder_length = folder;
    return 0;
}

int taxi_platform_file_write_replace(const taxi_platform_file_ops *files, const char *temp_path, const char *path,
                                     const void *data, size_t size)
{
    // With equal names the data would go straight into the target instead of beside it.
    if (!files || !temp_path || !path || (!data && size > 0) || std::strcmp(temp_path, path) == 0)
        return -1;
    taxi_platform_file *file = nullptr;
    // Nothing is removed here: a file already at the temporary name was not created by this call.
    if (files->create_exclusive(files->self, temp_path, &file) != 0)
        return -2;
    if (files->write(files->self, file, data, size) != 0) {
        files->close(files->self, file);
        files->remove(files->self, temp_path);
        return -1;
    }
    int flushed = files->flush(files->self, file);
    // Close runs even after a failed flush, since it releases the handle. Either failure stops the
    // replace, because the data may not be on the disk.
    int closed = files->close(files->self, file);
    if (flushed != 0 || closed != 0) {
        files->remove(files->self, temp_path);
        return -1;
    }
    // The move comes only after the flush, so the final name never points to data still waiting to
    // be written.
    if (files->replace(files->self, temp_path, path) != 0) {
        // After a move whose folder flush failed nothing is left at the
        // temporary name and this remove fails harmlessly.
        files->remove(files->self, temp_path);
        return -1;
    }
    return 0;
}

int taxi_platform_file_write_output(const taxi_platform_file_ops *files, const char *path, const void *data,
                                    size_t size)
{
    if (!files || !files->path_kind || !files->process_id || !path || (!data && size > 0))
        return -2;
    const int kind = files->path_kind(files->self, path);
    if (kind < 0)
        return -2;
    if (kind == TAXI_PLATFORM_PATH_OTHER) {
        // Uses stdio directly because the record has no operation that opens an existing file for
        // writing. Opening follows a link to its target and cuts a regular file to zero length.
        std::FILE *file = std::fopen(path, "wb");
        if (!file)
            return -2;
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        // fclose writes out what is still buffered, so a full disk may show only here.
        const bool closed = std::fclose(file) == 0;
        return written && closed ? 0 : -1;
    }
    char temp[4096];
    // The temporary stands in the target's own folder, which the rename needs. "out.bin" in
    // process 1234 gives "out.bin.1234.tmp".
    const int n = std::snprintf(temp, sizeof temp, "%s.%u.tmp", path, files->process_id(files->self));
    // snprintf returns the length it needed, so 4096 or more means the name was cut and might
    // belong to another file.
    if (n < 0 || size_t(n) >= sizeof temp)
        return -2;
    return taxi_platform_file_write_replace(files, temp, path, data, size);
}
