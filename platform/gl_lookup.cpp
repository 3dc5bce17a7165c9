// GL entry-point lookup that says whether a function really exists. The
// system loaders (EGL, GLX) hand out a dispatch stub for any name beginning
// with "gl", so a non-null answer proves nothing; a function counts as present
// only when the current context's version or one of its extensions brings it.
#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "platform/gl_context.h"

namespace {

// Answers whether a GL function may be used by checking its name against a fixed table before
// asking the back end for an address. A lookup finds the row for the name, reads the version of
// the current context, and falls back on the extension list where the row names an extension; only
// then does it call get_proc. Nothing is cached, so each lookup reflects the context current at
// that moment, and one must be current on the calling thread. The version and extension queries
// can also be called on their own.
struct entry {
    const char *name;
    // Together with minor, the lowest context version that brings the function without help from
    // an extension.
    int major;
    int minor;
    const char *extension;   // an extension that also brings it (core name), or null
    const char *extension2;
};

// These are compared with whole words of the driver's extension list, so they must be spelled
// exactly as the driver reports them, GL_ prefix included. A misspelt one would raise no error;
// its functions would merely look absent on contexts below the core version.
const char *const FBO = "GL_ARB_framebuffer_object";
const char *const VAO = "GL_ARB_vertex_array_object";
const char *const TIMER = "GL_ARB_timer_query";
const char *const SYNC = "GL_ARB_sync";
const char *const SAMPLERS = "GL_ARB_sampler_objects";
const char *const DSA = "GL_ARB_direct_state_access";
const char *const DEBUG = "GL_KHR_debug";

// A name without a row here is refused even if the driver has it, so code that starts using
// another GL function needs a row added first. A row with no extension is decided by version
// alone: glVertexAttribDivisor is refused on a 3.2 context whatever extensions are listed. List an
// extension only if it brings the function under this very name, since the name is passed to the
// loader unchanged, with no ARB or EXT suffix tried.
const entry entries[] = {
    // 1.0 and 1.1: always there.
    {"glBindTexture", 1, 1, nullptr, nullptr},
    {"glBlendFunc", 1, 1, nullptr, nullptr},
    {"glClear", 1, 1, nullptr, nullptr},
    {"glClearColor", 1, 1, nullptr, nullptr},
    {"glColorMask", 1, 1, nullptr, nullptr},
    {"glDeleteTextures", 1, 1, nullptr, nullptr},
    {"glDepthFunc", 1, 1, nullptr, nullptr},
    {"glDepthMask", 1, 1, nullptr, nullptr},
    {"glDisable", 1, 1, nullptr, nullptr},
    {"glDrawArrays", 1, 1, nullptr, nullptr},
    {"glDrawBuffer", 1, 1, nullptr, nullptr},
    {"glDrawElements", 1, 1, nullptr, nullptr},
    {"glEnable", 1, 1, nullptr, nullptr},
    {"glFinish", 1, 1, nullptr, nullptr},
    {"glFlush", 1, 1, nullptr, nullptr},
    {"glGenTextures", 1, 1, nullptr, nullptr},
    {"glGetError", 1, 1, nullptr, nullptr},
    {"glGetIntegerv", 1, 1, nullptr, nullptr},
    {"glGetString", 1, 1, nullptr, nullptr},
    {"glGetTexLevelParameteriv", 1, 1, nullptr, nullptr},
    {"glPixelStorei", 1, 1, nullptr, nullptr},
    {"glPopAttrib", 1, 1, nullptr, nullptr},
    {"glPushAttrib", 1, 1, nullptr, nullptr},
    {"glReadBuffer", 1, 1, nullptr, nullptr},
    {"glReadPixels", 1, 1, nullptr, nullptr},
    {"glScissor", 1, 1, nullptr, nullptr},
    {"glTexImage2D", 1, 1, nullptr, nullptr},
    {"glTexParameteri", 1, 1, nullptr, nullptr},
    {"glTexSubImage2D", 1, 1, nullptr, nullptr},
    {"glViewport", 1, 1, nullptr, nullptr},
    // 1.2 to 1.5.
    {"glDrawRangeElements", 1, 2, nullptr, nullptr},
    {"glTexImage3D", 1, 2, nullptr, nullptr},
    {"glTexSubImage3D", 1, 2, nullptr, nullptr},
    {"glActiveTexture", 1, 3, nullptr, nullptr},
    {"glClientActiveTexture", 1, 3, nullptr, nullptr},
    {"glCompressedTexImage2D", 1, 3, nullptr, nullptr},
    {"glMultiTexCoord2f", 1, 3, nullptr, nullptr},
    {"glMultiTexCoord4f", 1, 3, nullptr, nullptr},
    {"glBlendColor", 1, 4, nullptr, nullptr},
    {"glBlendEquation", 1, 4, nullptr, nullptr},
    {"glBlendFuncSeparate", 1, 4, nullptr, nullptr},
    {"glMultiDrawArrays", 1, 4, nullptr, nullptr},
    {"glWindowPos2i", 1, 4, nullptr, nullptr},
    {"glBeginQuery", 1, 5, nullptr, nullptr},
    {"glBindBuffer", 1, 5, nullptr, nullptr},
    {"glBufferData", 1, 5, nullptr, nullptr},
    {"glBufferSubData", 1, 5, nullptr, nullptr},
    {"glDeleteBuffers", 1, 5, nullptr, nullptr},
    {"glDeleteQueries", 1, 5, nullptr, nullptr},
    {"glEndQuery", 1, 5, nullptr, nullptr},
    {"glGenBuffers", 1, 5, nullptr, nullptr},
    {"glGenQueries", 1, 5, nullptr, nullptr},
    {"glGetBufferSubData", 1, 5, nullptr, nullptr},
    {"glGetQueryObjectiv", 1, 5, nullptr, nullptr},
    {"glGetQueryObjectuiv", 1, 5, nullptr, nullptr},
    {"glGetQueryiv", 1, 5, nullptr, nullptr},
    {"glIsBuffer", 1, 5, nullptr, nullptr},
    {"glIsQuery", 1, 5, nullptr, nullptr},
    {"glMapBuffer", 1, 5, nullptr, nullptr},
    {"glUnmapBuffer", 1, 5, nullptr, nullptr},
    // 2.0 and 2.1.
    {"glAttachShader", 2, 0, nullptr, nullptr},
    {"glBindAttribLocation", 2, 0, nullptr, nullptr},
    {"glBlendEquationSeparate", 2, 0, nullptr, nullptr},
    {"glCompileShader", 2, 0, nullptr, nullptr},
    {"glCreateProgram", 2, 0, nullptr, nullptr},
    {"glCreateShader", 2, 0, nullptr, nullptr},
    {"glDeleteProgram", 2, 0, nullptr, nullptr},
    {"glDeleteShader", 2, 0, nullptr, nullptr},
    {"glDetachShader", 2, 0, nullptr, nullptr},
    {"glDisableVertexAttribArray", 2, 0, nullptr, nullptr},
    {"glDrawBuffers", 2, 0, nullptr, nullptr},
    {"glEnableVertexAttribArray", 2, 0, nullptr, nullptr},
    {"glGetActiveAttrib", 2, 0, nullptr, nullptr},
    {"glGetActiveUniform", 2, 0, nullptr, nullptr},
    {"glGetAttribLocation", 2, 0, nullptr, nullptr},
    {"glGetProgramInfoLog", 2, 0, nullptr, nullptr},
    {"glGetProgramiv", 2, 0, nullptr, nullptr},
    {"glGetShaderInfoLog", 2, 0, nullptr, nullptr},
    {"glGetShaderSource", 2, 0, nullptr, nullptr},
    {"glGetShaderiv", 2, 0, nullptr, nullptr},
    {"glGetUniformLocation", 2, 0, nullptr, nullptr},
    {"glIsProgram", 2, 0, nullptr, nullptr},
    {"glIsShader", 2, 0, nullptr, nullptr},
    {"glLinkProgram", 2, 0, nullptr, nullptr},
    {"glShaderSource", 2, 0, nullptr, nullptr},
    {"glStencilFuncSeparate", 2, 0, nullptr, nullptr},
    {"glStencilOpSeparate", 2, 0, nullptr, nullptr},
    {"glUniform1f", 2, 0, nullptr, nullptr},
    {"glUniform1fv", 2, 0, nullptr, nullptr},
    {"glUniform1i", 2, 0, nullptr, nullptr},
    {"glUniform1iv", 2, 0, nullptr, nullptr},
    {"glUniform2f", 2, 0, nullptr, nullptr},
    {"glUniform2fv", 2, 0, nullptr, nullptr},
    {"glUniform2i", 2, 0, nullptr, nullptr},
    {"glUniform3f", 2, 0, nullptr, nullptr},
    {"glUniform3fv", 2, 0, nullptr, nullptr},
    {"glUniform3i", 2, 0, nullptr, nullptr},
    {"glUniform4f", 2, 0, nullptr, nullptr},
    {"glUniform4fv", 2, 0, nullptr, nullptr},
    {"glUniform4i", 2, 0, nullptr, nullptr},
    {"glUniformMatrix2fv", 2, 0, nullptr, nullptr},
    {"glUniformMatrix3fv", 2, 0, nullptr, nullptr},
    {"glUniformMatrix4fv", 2, 0, nullptr, nullptr},
    {"glUseProgram", 2, 0, nullptr, nullptr},
    {"glValidateProgram", 2, 0, nullptr, nullptr},
    {"glVertexAttrib1f", 2, 0, nullptr, nullptr},
    {"glVertexAttrib2f", 2, 0, nullptr, nullptr},
    {"glVertexAttrib3f", 2, 0, nullptr, nullptr},
    {"glVertexAttrib4f", 2, 0, nullptr, nullptr},
    {"glVertexAttrib4fv", 2, 0, nullptr, nullptr},
    {"glVertexAttribPointer", 2, 0, nullptr, nullptr},
    {"glUniformMatrix3x4fv", 2, 1, nullptr, nullptr},
    {"glUniformMatrix4x3fv", 2, 1, nullptr, nullptr},
    // 3.0 to 3.3, and the extensions that carry the same names.
    {"glBindFramebuffer", 3, 0, FBO, nullptr},
    {"glBindRenderbuffer", 3, 0, FBO, nullptr},
    {"glBlitFramebuffer", 3, 0, FBO, nullptr},
    {"glCheckFramebufferStatus", 3, 0, FBO, nullptr},
    {"glDeleteFramebuffers", 3, 0, FBO, nullptr},
    {"glDeleteRenderbuffers", 3, 0, FBO, nullptr},
    {"glFramebufferRenderbuffer", 3, 0, FBO, nullptr},
    {"glFramebufferTexture2D", 3, 0, FBO, nullptr},
    {"glGenFramebuffers", 3, 0, FBO, nullptr},
    {"glGenRenderbuffers", 3, 0, FBO, nullptr},
    {"glGenerateMipmap", 3, 0, FBO, nullptr},
    {"glGetFramebufferAttachmentParameteriv", 3, 0, FBO, nullptr},
    {"glGetRenderbufferParameteriv", 3, 0, FBO, nullptr},
    {"glIsFramebuffer", 3, 0, FBO, nullptr},
    {"glIsRenderbuffer", 3, 0, FBO, nullptr},
    {"glRenderbufferStorage", 3, 0, FBO, nullptr},
    {"glRenderbufferStorageMultisample", 3, 0, FBO, nullptr},
    {"glBindVertexArray", 3, 0, VAO, nullptr},
    {"glDeleteVertexArrays", 3, 0, VAO, nullptr},
    {"glGenVertexArrays", 3, 0, VAO, nullptr},
    {"glIsVertexArray", 3, 0, VAO, nullptr},
    {"glMapBufferRange", 3, 0, "GL_ARB_map_buffer_range", nullptr},
    {"glFlushMappedBufferRange", 3, 0, "GL_ARB_map_buffer_range", nullptr},
    {"glBindBufferBase", 3, 0, nullptr, nullptr},
    {"glBindBufferRange", 3, 0, nullptr, nullptr},
    {"glBindFragDataLocation", 3, 0, nullptr, nullptr},
    {"glClearBufferfv", 3, 0, nullptr, nullptr},
    {"glClearBufferiv", 3, 0, nullptr, nullptr},
    {"glColorMaski", 3, 0, nullptr, nullptr},
    {"glDisablei", 3, 0, nullptr, nullptr},
    {"glEnablei", 3, 0, nullptr, nullptr},
    {"glGetStringi", 3, 0, nullptr, nullptr},
    {"glUniform1ui", 3, 0, nullptr, nullptr},
    {"glVertexAttribIPointer", 3, 0, nullptr, nullptr},
    {"glCopyBufferSubData", 3, 1, "GL_ARB_copy_buffer", nullptr},
    {"glDrawArraysInstanced", 3, 1, nullptr, nullptr},
    {"glDrawElementsInstanced", 3, 1, nullptr, nullptr},
    {"glGetUniformBlockIndex", 3, 1, "GL_ARB_uniform_buffer_object", nullptr},
    {"glPrimitiveRestartIndex", 3, 1, nullptr, nullptr},
    {"glTexBuffer", 3, 1, nullptr, nullptr},
    {"glUniformBlockBinding", 3, 1, "GL_ARB_uniform_buffer_object", nullptr},
    {"glClientWaitSync", 3, 2, SYNC, nullptr},
    {"glDeleteSync", 3, 2, SYNC, nullptr},
    {"glFenceSync", 3, 2, SYNC, nullptr},
    {"glGetSynciv", 3, 2, SYNC, nullptr},
    {"glWaitSync", 3, 2, SYNC, nullptr},
    {"glDrawElementsBaseVertex", 3, 2, "GL_ARB_draw_elements_base_vertex", nullptr},
    {"glFramebufferTexture", 3, 2, nullptr, nullptr},
    {"glTexImage2DMultisample", 3, 2, "GL_ARB_texture_multisample", nullptr},
    {"glGetQueryObjecti64v", 3, 3, TIMER, nullptr},
    {"glGetQueryObjectui64v", 3, 3, TIMER, nullptr},
    {"glQueryCounter", 3, 3, TIMER, nullptr},
    {"glBindSampler", 3, 3, SAMPLERS, nullptr},
    {"glDeleteSamplers", 3, 3, SAMPLERS, nullptr},
    {"glGenSamplers", 3, 3, SAMPLERS, nullptr},
    {"glSamplerParameterf", 3, 3, SAMPLERS, nullptr},
    {"glSamplerParameteri", 3, 3, SAMPLERS, nullptr},
    {"glVertexAttribDivisor", 3, 3, nullptr, nullptr},
    // 4.x.
    {"glBindImageTexture", 4, 2, "GL_ARB_shader_image_load_store", nullptr},
    {"glMemoryBarrier", 4, 2, "GL_ARB_shader_image_load_store", nullptr},
    {"glTexStorage2D", 4, 2, "GL_ARB_texture_storage", nullptr},
    {"glDebugMessageCallback", 4, 3, DEBUG, nullptr},
    {"glDebugMessageControl", 4, 3, DEBUG, nullptr},
    {"glObjectLabel", 4, 3, DEBUG, nullptr},
    {"glBufferStorage", 4, 4, "GL_ARB_buffer_storage", nullptr},
    {"glClearTexImage", 4, 4, "GL_ARB_clear_texture", nullptr},
    {"glBlitNamedFramebuffer", 4, 5, DSA, nullptr},
    {"glCreateBuffers", 4, 5, DSA, nullptr},
    {"glCreateFramebuffers", 4, 5, DSA, nullptr},
    {"glCreateTextures", 4, 5, DSA, nullptr},
    {"glNamedBufferData", 4, 5, DSA, nullptr},
    {"glNamedFramebufferTexture", 4, 5, DSA, nullptr},
    {"glTextureStorage2D", 4, 5, DSA, nullptr},
    {"glTextureSubImage2D", 4, 5, DSA, nullptr},
};

// Linear scan with an exact, case-sensitive match; the first hit wins, so a second row for the
// same name would have no effect. The name must not be null, which the lookup checks beforehand.
// The loop variable is a reference so that the returned pointer is to the static table and stays
// valid.
const entry *find(const char *name)
{
    for (const entry &e : entries)
        if (std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

} // namespace

// Reads the numbers from the front of the driver's version string, so "4.6 (Compatibility Profile)
// Mesa" gives 4 and 6, and "3.3.0" gives 3 and 3 with the rest ignored. On failure the two outputs
// are left untouched.
int taxi_platform_gl_version(int *major, int *minor)
{
    if (!major || !minor)
        return -1;
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    int a = 0, b = 0;
    // Both numbers must be read. A string that begins with text, as in "OpenGL ES 3.2", converts
    // none and fails, as does a null string, which is what a missing context usually gives.
    if (!version || std::sscanf(version, "%d.%d", &a, &b) != 2)
        return -1;
    *major = a;
    *minor = b;
    return 0;
}

// Returns 1 only if the name stands as a whole word in the space-separated list, and 0 otherwise,
// including when the driver returns no list. A 0 therefore does not tell an absent extension from
// a failed query.
int taxi_platform_gl_has_extension(const char *name)
{
    // An empty name has to be turned away here: its length is 0, so the search below would match
    // without moving forward and might never end.
    if (!name || !name[0])
        return 0;
    const char *list = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    if (!list)
        return 0;
    size_t n = std::strlen(name);
    // A plain substring hit is not enough. Looking for GL_ARB_texture_storage (22 characters) in
    // "GL_ARB_texture_storage_multisample GL_ARB_texture_storage" first hits at the start, where
    // the character at offset 22 is an underscore; the search moves on 22 characters and accepts
    // the second word, which ends at the terminator. Stepping by the full length stays inside the
    // string because those characters have just matched.
    for (const char *p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        // The test for the start of the list comes first, so the character before it is never
        // read.
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends)
            return 1;
    }
    return 0;
}

// Returns null for bad arguments, an unlisted name, an unreadable version or a function the
// context lacks, without telling these apart. The context being asked must be current before the
// call, since both the GL queries and the back end's loader work on the current one.
void *taxi_platform_gl_lookup(const taxi_platform_gl_ops *gl, const char *name)
{
    if (!gl || !gl->get_proc || !name)
        return nullptr;
    const entry *e = find(name);
    int major = 0, minor = 0;
    if (!e || taxi_platform_gl_version(&major, &minor) != 0)
        return nullptr;
    // The minor number counts only when the majors are equal. For glBindBuffer (1.5) a 2.1 context
    // passes because 2 is above 1, though its minor is lower; for glCreateBuffers (4.5) a 4.3
    // context fails because 3 is below 5, and the extension has to decide.
    bool by_version = major > e->major || (major == e->major && minor >= e->minor);
    // Lets an older context through when it carries the function early: glFenceSync is listed for
    // 3.2, so a 3.1 context gets it only if GL_ARB_sync is in its list.
    bool by_extension = (e->extension && taxi_platform_gl_has_extension(e->extension)) ||
                        (e->extension2 && taxi_platform_gl_has_extension(e->extension2));
    if (!by_version && !by_extension)
        return nullptr;
    // Comes last because the loader's answer means something only after the checks above. It can
    // still be null, so callers must test the result.
    return gl->get_proc(gl->self, name);
}
