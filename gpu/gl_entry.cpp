/*
 * Keeps one pointer to the run's GL services and a count of the times it was set. The pointer is
 * kept as given and not copied, so what it points to must outlive the lookups made through it.
 */
#include "gpu/gl_entry.h"

#include <cstdint>

#include "platform/gl_context.h"

namespace {
const taxi_platform_gl_ops *gpu_gl = nullptr;
uint32_t gpu_gl_sets = 0;
} // namespace

void taxi_gpu_set_gl(const taxi_platform_gl_ops *gl)
{
    gpu_gl = gl;
    ++gpu_gl_sets;
}
uint32_t taxi_gpu_gl_generation() { return gpu_gl_sets; }
const taxi_platform_gl_ops *taxi_gpu_gl() { return gpu_gl; }
void *taxi_gpu_lookup(const char *name) { return gpu_gl ? taxi_platform_gl_lookup(gpu_gl, name) : nullptr; }
int taxi_gpu_entry_missing(const void *entry)
{
    const intptr_t v = reinterpret_cast<intptr_t>(entry);
    return v == 0 || v == 1 || v == 2 || v == 3 || v == -1;
}

void *taxi_gpu_lookup_in(const taxi_platform_gl_ops *gl, const char *name) { return taxi_platform_gl_lookup(gl, name); }
