#include "app/output_folder.h"

#include <cstring>

#include "common/path.h"

int app_output_path(const taxi_platform_file_ops *files, const char *relative, char *out, size_t capacity)
{
    if (!files || !files->make_folders || !relative || !out)
        return -1;
    if (taxi_path_format(out, capacity, "outputs/quorvane-native/%s", relative) != 0)
        return -1;
    // The folders above the file: the path up to its last separator.
    char *slash = std::strrchr(out, '/');
    *slash = '\0';
    const int made = files->make_folders(files->self, out);
    *slash = '/';
    return made;
}
