#include "gpu/gl_entry.h"

#include "platform/gl_context.h"

namespace {
const taxi_platform_gl_ops *gpu_gl = nullptr;
}

void taxi_gpu_set_gl(const taxi_platform_gl_ops *gl) { gpu_gl = gl; }
const taxi_platform_gl_ops *taxi_gpu_gl() { return gpu_gl; }
void *taxi_gpu_lookup(const char *name) { return gpu_gl ? taxi_platform_gl_lookup(gpu_gl, name) : nullptr; }
void *taxi_gpu_lookup_in(const taxi_platform_gl_ops *gl, const char *name) { return taxi_platform_gl_lookup(gl, name); }
