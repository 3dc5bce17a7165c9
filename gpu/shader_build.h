#pragma once

#include <cstdint>

// What the three GLSL programs share: their GL 2.0 entry points and the
// build of a program from a vertex and a fragment source.

struct taxi_shader_api {
    uint32_t (*create_shader)(uint32_t);
    void (*shader_source)(uint32_t, int32_t, const char *const *, const int32_t *);
    void (*compile_shader)(uint32_t);
    void (*get_shader)(uint32_t, uint32_t, int32_t *);
    void (*shader_log)(uint32_t, int32_t, int32_t *, char *);
    uint32_t (*create_program)();
    void (*attach_shader)(uint32_t, uint32_t);
    void (*link_program)(uint32_t);
    void (*get_program)(uint32_t, uint32_t, int32_t *);
    void (*program_log)(uint32_t, int32_t, int32_t *, char *);
    void (*use_program)(uint32_t);
    int32_t (*uniform_location)(uint32_t, const char *);
    void (*uniform_int)(int32_t, int32_t);
    void (*uniform_colors)(int32_t, int32_t, const float *);
    void (*uniform_float)(int32_t, float);
    void (*active_texture)(uint32_t);
    void (*delete_shader)(uint32_t);
    void (*delete_program)(uint32_t);
};

// Which entry points a program fetches, in its order.
enum taxi_shader_api_set {
    TAXI_SHADER_API_MATERIAL, // and the OBJ program, which fetches glActiveTexture first
    TAXI_SHADER_API_AXIS,
    TAXI_SHADER_API_OBJ,
};

// Fetches the set's entry points into `api`: 1, or 0 when one is missing.
int taxi_shader_api_fetch(taxi_shader_api *api, taxi_shader_api_set set);

// Builds a program: compiles the vertex and then the fragment shader, links
// and deletes both shaders. A failed compile prints "<compile_label>: <log>"
// on standard error; a failed link prints "<link_label>: <log>" when a label
// is given. Returns the program, or 0.
uint32_t taxi_shader_build(const taxi_shader_api *api, const char *vertex_source, const char *fragment_source,
                           const char *compile_label, const char *link_label);

// A program's build on first use: 1 when `*program` stands (built now or
// before), 0 when an entry point of `set` is missing or the build fails
// (`*program` stays 0). The vertex stage is the shared one below.
int taxi_shader_build_once(uint32_t *program, taxi_shader_api *api, taxi_shader_api_set set,
                           const char *fragment_source, const char *compile_label, const char *link_label);

// The vertex stage of all three programs: the fixed-function transform and
// texture coordinate set 0 passed on unchanged.
extern const char *const taxi_shader_vertex_source;

// Uniform setters that look the name up at every use.
void taxi_shader_set_int(const taxi_shader_api *api, uint32_t program, const char *name, int32_t value);
void taxi_shader_set_float(const taxi_shader_api *api, uint32_t program, const char *name, float value);
void taxi_shader_set_vec4(const taxi_shader_api *api, uint32_t program, const char *name, const float value[4]);
