/*
 * Fetches GL entry points by name into a table of function pointers and uses it to compile, link
 * and feed GLSL programs. taxi_shader_build_once chains the fetch and the build and keeps the
 * program id in the caller's variable, so later calls cost one test. The uniform setters go
 * through the same table and therefore need a set that includes their entry. As glUniform writes
 * to the program in use, the caller must make that program current before setting anything.
 */
#include "gpu/shader_build.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "gpu/gl_entry.h"

// ftransform and gl_MultiTexCoord0 read the fixed-function matrices and vertex attributes, so
// geometry sent under the current GL matrices needs no uniforms or attribute bindings here.
const char *const taxi_shader_vertex_source = "#version 120\n"
                                              "void main()\n"
                                              "{\n"
                                              "    gl_Position = ftransform();\n"
                                              "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                              "}\n";

namespace {

template <typename F> bool fetch(const char *name, F *out) { return taxi_gpu_fetch(nullptr, name, out) != 0; }

} // namespace

int taxi_shader_api_fetch(taxi_shader_api *api, taxi_shader_api_set set)
{
    if (!api)
        return 0;
    // Filled locally and copied out only at the end, so a failed fetch leaves the caller's table
    // as it was. Entries outside the set stay null.
    taxi_shader_api a{};
    if (set == TAXI_SHADER_API_OBJ && !fetch("glActiveTexture", &a.active_texture))
        return 0;
    if (!fetch("glCreateShader", &a.create_shader) || !fetch("glShaderSource", &a.shader_source) ||
        !fetch("glCompileShader", &a.compile_shader) || !fetch("glGetShaderiv", &a.get_shader) ||
        !fetch("glGetShaderInfoLog", &a.shader_log) || !fetch("glCreateProgram", &a.create_program) ||
        !fetch("glAttachShader", &a.attach_shader) || !fetch("glLinkProgram", &a.link_program) ||
        !fetch("glGetProgramiv", &a.get_program))
        return 0;
    // Only the axis set gets the program log and the float setter, and only the other two get the
    // vec4 setter, so taxi_shader_set_float and taxi_shader_set_vec4 never work with the same
    // table.
    if (set == TAXI_SHADER_API_AXIS) {
        if (!fetch("glGetProgramInfoLog", &a.program_log) || !fetch("glUseProgram", &a.use_program) ||
            !fetch("glGetUniformLocation", &a.uniform_location) || !fetch("glActiveTexture", &a.active_texture) ||
            !fetch("glUniform1i", &a.uniform_int) || !fetch("glUniform1f", &a.uniform_float))
            return 0;
    } else {
        if (!fetch("glUseProgram", &a.use_program) || !fetch("glGetUniformLocation", &a.uniform_location) ||
            !fetch("glUniform4fv", &a.uniform_colors) || !fetch("glUniform1i", &a.uniform_int))
            return 0;
    }
    if (!fetch("glDeleteShader", &a.delete_shader) || !fetch("glDeleteProgram", &a.delete_program))
        return 0;
    *api = a;
    return 1;
}

uint32_t taxi_shader_build(const taxi_shader_api *api, const char *vertex_source, const char *fragment_source,
                           const char *compile_label, const char *link_label)
{
    if (!api || !vertex_source || !fragment_source)
        return 0;
    const uint32_t vs = api->create_shader(GL_VERTEX_SHADER);
    const uint32_t fs = api->create_shader(GL_FRAGMENT_SHADER);
    api->shader_source(vs, 1, &vertex_source, nullptr);
    api->shader_source(fs, 1, &fragment_source, nullptr);
    int32_t ok = 0;
    uint32_t failed = 0;
    api->compile_shader(vs);
    api->get_shader(vs, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        failed = vs;
    } else {
        // Compiled only once the vertex shader has passed, so `failed` names the one shader whose
        // log is printed.
        api->compile_shader(fs);
        api->get_shader(fs, GL_COMPILE_STATUS, &ok);
        if (!ok)
            failed = fs;
    }
    if (failed) {
        char log[1024] = {};
        api->shader_log(failed, 1023, nullptr, log);
        std::fprintf(stderr, "%s: %s\n", compile_label, log);
        api->delete_shader(vs);
        api->delete_shader(fs);
        return 0;
    }
    const uint32_t program = api->create_program();
    api->attach_shader(program, vs);
    api->attach_shader(program, fs);
    api->link_program(program);
    api->get_program(program, GL_LINK_STATUS, &ok);
    // GL only marks an attached shader for deletion and frees it with its program, so this is
    // right for a linked program and a failed one alike.
    api->delete_shader(vs);
    api->delete_shader(fs);
    if (!ok) {
        // The label alone is not enough: program_log is null unless the axis set was fetched.
        if (link_label && api->program_log) {
            char log[2048] = {};
            api->program_log(program, 2047, nullptr, log);
            std::fprintf(stderr, "%s: %s\n", link_label, log);
        }
        api->delete_program(program);
        return 0;
    }
    return program;
}

void taxi_shader_set_int(const taxi_shader_api *api, uint32_t program, const char *name, int32_t value)
{
    // An unknown or optimised-out name gives location -1, which glUniform ignores without an
    // error.
    api->uniform_int(api->uniform_location(program, name), value);
}

void taxi_shader_set_float(const taxi_shader_api *api, uint32_t program, const char *name, float value)
{
    api->uniform_float(api->uniform_location(program, name), value);
}

void taxi_shader_set_vec4(const taxi_shader_api *api, uint32_t program, const char *name, const float value[4])
{
    api->uniform_colors(api->uniform_location(program, name), 1, value);
}

int taxi_shader_build_once(uint32_t *program, taxi_shader_api *api, taxi_shader_api_set set,
                           const char *fragment_source, const char *compile_label, const char *link_label)
{
    // `*program` must start at 0. A failure leaves it 0, so the next call repeats the whole fetch
    // and build.
    if (*program)
        return 1;
    if (!taxi_shader_api_fetch(api, set))
        return 0;
    *program = taxi_shader_build(api, taxi_shader_vertex_source, fragment_source, compile_label, link_label);
    return *program != 0;
}
