#pragma once

#include <cstdint>

struct taxi_platform_gl_ops;

// The GL services of the run, set once the context exists; the GPU modules
// fetch their later entry points through them.
void taxi_gpu_set_gl(const taxi_platform_gl_ops *gl);
const taxi_platform_gl_ops *taxi_gpu_gl();
// Grows at every taxi_gpu_set_gl: GL names made under an earlier value may
// belong to a context that is gone.
uint32_t taxi_gpu_gl_generation();
// An entry point the current context really provides, or null (also when no
// GL services are set).
void *taxi_gpu_lookup(const char *name);
// The same through other GL services.
void *taxi_gpu_lookup_in(const taxi_platform_gl_ops *gl, const char *name);

// 1 when a looked-up entry point counts as missing: null, or one of the
// small values 1, 2, 3 and -1 that some drivers give for unknown names.
int taxi_gpu_entry_missing(const void *entry);

// Fetches an entry point into a typed pointer through `gl` (or the run's GL
// when null): 1, or 0 (the pointer then null) when the function is missing.
template <typename F> int taxi_gpu_fetch(const taxi_platform_gl_ops *gl, const char *name, F *out)
{
    void *p = gl ? taxi_gpu_lookup_in(gl, name) : taxi_gpu_lookup(name);
    *out = reinterpret_cast<F>(p);
    return p != nullptr;
}
