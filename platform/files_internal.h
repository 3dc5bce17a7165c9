#pragma once

// Pieces of the POSIX file back end that the fake back end reuses.

int platform_posix_rename(const char *from, const char *to);
// fsync of the folder that holds `path` ("." for a bare name).
int platform_posix_sync_folder_of(const char *path);
// 1 when the two paths name one file (see taxi_platform_file_ops::same_file).
int platform_posix_same_file(const char *a, const char *b);
// mkdir of every missing folder of the path.
int platform_posix_make_folders(const char *path);
// lstat of the path as a TAXI_PLATFORM_PATH_* answer, or -1.
int platform_posix_path_kind(const char *path);
