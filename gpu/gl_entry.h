#pragma once

struct taxi_platform_gl_ops;

// The GL services of the run, set once the context exists; the GPU modules
// fetch their later entry points through them.
void taxi_gpu_set_gl(const taxi_platform_gl_ops *gl);
const taxi_platform_gl_ops *taxi_gpu_gl();
// An entry point the current context really provides, or null (also when no
// GL services are set).
void *taxi_gpu_lookup(const char *name);
