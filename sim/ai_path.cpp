/*
 * Releases a record's points; freeing it again does nothing.
 */
#include "sim/ai_path.h"

#include <cstdlib>

void taxi_ai_path_free(taxi_ai_path *path)
{
    if (!path)
        return;
    std::free(path->points);
    path->points = nullptr;
}
