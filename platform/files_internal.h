#pragma once

// Pieces of the POSIX file back end that the fake back end reuses.

int platform_posix_rename(const char *from, const char *to);
// fsync of the folder that holds `path` ("." for a bare name).
int platform_posix_sync_folder_of(const char *path);
