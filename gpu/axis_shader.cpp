#include "gpu/axis_shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/palette/palette.h"
#include "gpu/shader_build.h"

taxi_axis_shader axis_shader;

// The program's body. SNAPPED, COLUMNS and SHADED are the run-time switches
// in the one program with uniform switches, and constants in the programs
// made for one combination, which llvmpipe runs without the untaken
// branches' texture fetches and arithmetic. RECORD(i), STEPS(i) and
// NEXT_STEPS(i) read record i's (start, u, v, length), its (du, dv, shade,
// dshade) and the latter of record i + 1 from the `spans` sampler that the
// prefix declares.
#define TAXI_AXIS_FRAGMENT_BODY \
    "uniform sampler2D image;\n" \
    "uniform sampler2D indices;\n" \
    "uniform sampler2D paletteLookup;\n" \
    "uniform int count;\n" \
    "uniform int columns;\n" \
    "uniform int snapped;\n" \
    "uniform float left;\n" \
    "uniform int shaded;\n" \
    "uniform int bitmapCoverage;\n" \
    "uniform int flatLow;\n" \
    "uniform int flatHigh;\n" \
    "vec4 record(int i) { return RECORD(i); }\n" \
    "vec4 steps(int i) { return STEPS(i); }\n" \
    "vec4 next_steps(int i) { return NEXT_STEPS(i); }\n" \
    "void main()\n" \
    "{\n" \
    "    vec2 p = gl_TexCoord[0].xy;\n" \
    "    float axis;\n" \
    "    float position;\n" \
    "    if (SNAPPED) {\n" \
    "        if (!COLUMNS) { axis = floor(p.y); position = floor(p.x / 2.0) * 2.0; }\n" \
    "        else { axis = floor((p.x - left) / 2.0); position = floor(p.y); }\n" \
    "    } else {\n" \
    "        if (!COLUMNS) { axis = p.y - 0.5; position = p.x - 0.5; }\n" \
    "        else { axis = (p.x - left - 0.5) / 2.0; position = p.y - 0.5; }\n" \
    "    }\n" \
    "    int i = int(clamp(floor(axis), 0.0, float(count - 1)));\n" \
    "    vec4 r = record(i);\n" \
    "    vec4 s = steps(i);\n" \
    "    if (r.w == 0.0)\n" \
    "        discard;\n" \
    "    float f = COLUMNS ? 1.0 : 2.0;\n" \
    "    vec4 rn = vec4(0.0);\n" \
    "    vec4 sn = vec4(0.0);\n" \
    "    bool next = false;\n" \
    "    if (i + 1 < count) {\n" \
    "        rn = record(i + 1);\n" \
    "        sn = next_steps(i);\n" \
    "        next = rn.w != 0.0;\n" \
    "    }\n" \
    "    float blend = fract(max(axis, 0.0));\n" \
    "    if (SNAPPED) {\n" \
    "        if (position < r.x || position >= r.x + r.w * f)\n" \
    "            discard;\n" \
    "    } else {\n" \
    "        vec2 bounds = vec2(r.x, r.x + r.w * f);\n" \
    "        if (next)\n" \
    "            bounds = mix(bounds, vec2(rn.x, rn.x + rn.w * f), blend);\n" \
    "        if (position < bounds.x - 0.5 || position >= bounds.y - 0.5)\n" \
    "            discard;\n" \
    "    }\n" \
    "    vec2 t = r.yz + s.xy * (position - r.x);\n" \
    "    if (!SNAPPED && next) {\n" \
    "        vec2 d = rn.yz + sn.xy * (position - rn.x) - t;\n" \
    "        d = d - floor(d + 0.5);\n" \
    "        t = t + d * blend;\n" \
    "    }\n" \
    "    if (SHADED == 0) {\n" \
    "        vec4 texel = texture2D(image, t);\n" \
    "        if (texel.a < 0.5)\n" \
    "            discard;\n" \
    "        gl_FragColor = texel;\n" \
    "        return;\n" \
    "    }\n" \
    "    float index;\n" \
    "    if (SHADED == 2) {\n" \
    "        index = mod(floor(p.x) + floor(p.y), 2.0) == 0.0 ? float(flatLow) : float(flatHigh);\n" \
    "    } else {\n" \
    "        index = floor(texture2D(indices, t).r * 255.0 + 0.5);\n" \
    "        if (index == 0.0)\n" \
    "            discard;\n" \
    "    }\n" \
    "    float shade = s.z + s.w * (position - r.x);\n" \
    "    if (!SNAPPED && next)\n" \
    "        shade = mix(shade, sn.z + sn.w * (position - rn.x), blend);\n" \
    "    float bank = clamp(floor(shade), 0.0, 9.0);\n" \
    "    float column = index;\n" \
    "    if (SHADED == 3 && mod(floor(p.x), 2.0) == 1.0)\n" \
    "        column = column + 256.0;\n" \
    "    vec4 colour = texture2D(paletteLookup, vec2((column + 0.5) / 512.0, (bank + 0.5) / 10.0));\n" \
    "    if (bitmapCoverage == 0)\n" \
    "        colour.a = 1.0;\n" \
    "    gl_FragColor = colour;\n" \
    "}\n"

// Records are read from the span texture: row 0 (start, u, v, length), row 1
// (du, dv, shade, dshade), u and v normalised to the image and the steps
// made per pixel. The texel of record i, row r, is the one sampled at the
// centre (i + 0.5) / count, (r + 0.5) / 2.
const char *const taxi_axis_fragment_source = "#version 120\n"
                                              "#define SNAPPED (snapped != 0)\n"
                                              "#define COLUMNS (columns != 0)\n"
                                              "#define SHADED shaded\n"
                                              "uniform sampler2D spans;\n"
                                              "#define SPAN(i, row) texture2D(spans, vec2((float(i) + 0.5) / "
                                              "float(count), row == 0 ? 0.25 : 0.75))\n"
                                              "#define RECORD(i) SPAN(i, 0)\n"
                                              "#define STEPS(i) SPAN(i, 1)\n"
                                              "#define NEXT_STEPS(i) SPAN(i + 1, 1)\n" TAXI_AXIS_FRAGMENT_BODY;

// The made programs read the same values from a span line instead, a 1D
// texture of 3 x count texels: texel i holds record i's (start, u, v,
// length), texel count + i its (du, dv) and record i + 1's, texel 2 x count
// + i its (shade, dshade) and record i + 1's (zeros past the last record).
// A fragment then fetches three texels where it needs no shade (four with
// one), and a 1D fetch costs llvmpipe less than a 2D one. Texel k is the one
// sampled at the centre (k + 0.5) / (3 x count).
const char *const span_line_prefix = "uniform sampler1D spans;\n"
                                     "#define LINE(k) texture1D(spans, (float(k) + 0.5) / float(3 * count))\n"
                                     "#define RECORD(i) LINE(i)\n"
                                     "#define STEPS(i) vec4(LINE(count + (i)).xy, LINE(2 * count + (i)).xy)\n"
                                     "#define NEXT_STEPS(i) vec4(LINE(count + (i)).zw, LINE(2 * count + (i)).zw)\n";

namespace {

taxi_shader_api api;
float span_texels[3 * TAXI_AXIS_MAX_SPANS * 4];
uint8_t lookup_pixels[TAXI_AXIS_LOOKUP_WIDTH * TAXI_AXIS_LOOKUP_ROWS * 4];

int build()
{
    if (axis_shader.program)
        return 1;
    if (!taxi_shader_build_once(&axis_shader.program, &api, TAXI_SHADER_API_AXIS, taxi_axis_fragment_source,
                                "Native material shader", "Axis shader link"))
        return 0;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    axis_shader.line_limit = max_size;
    return 1;
}

void put_colour(uint8_t *p, uint16_t c, uint8_t index)
{
    p[0] = static_cast<uint8_t>((c & 31) * 255 / 31);
    p[1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
    p[2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
    p[3] = index ? 255 : 0;
}

// The ring slot's texture of `target` (1D or 2D), made on first use with
// nearest filtering and the given wrap.
void bind_ring_texture(uint32_t *slot, GLenum target, GLint wrap)
{
    const bool fresh = *slot == 0;
    if (fresh)
        glGenTextures(1, slot);
    glBindTexture(target, *slot);
    if (fresh) {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    }
}

// Uploads w x h texels into the bound ring texture whose size `size`
// records: in place when it already has that size, which keeps the
// texture's storage instead of specifying the image anew, else as a new
// image. The size is forgotten on a GL error, so that the next upload makes
// the image afresh. 1, or 0 on a GL error (which it has read).
int ring_upload(uint32_t *size, GLenum target, GLint internal_format, uint32_t w, uint32_t h, GLenum format,
                GLenum type, const void *pixels)
{
    const uint32_t wanted = w | h << 16;
    const GLsizei gw = static_cast<GLsizei>(w), gh = static_cast<GLsizei>(h);
    if (target == GL_TEXTURE_1D && *size == wanted)
        glTexSubImage1D(target, 0, 0, gw, format, type, pixels);
    else if (target == GL_TEXTURE_1D)
        glTexImage1D(target, 0, internal_format, gw, 0, format, type, pixels);
    else if (*size == wanted)
        glTexSubImage2D(target, 0, 0, 0, gw, gh, format, type, pixels);
    else
        glTexImage2D(target, 0, internal_format, gw, gh, 0, format, type, pixels);
    *size = glGetError() == GL_NO_ERROR ? wanted : 0;
    return *size != 0;
}

// The eight values of one record against an image of w x h: (start, u, v,
// length) then (du, dv, shade, dshade), in both layouts of the records.
struct span_values {
    double uw, vh, t, s;
    uint64_t umask, vmask;
    uint32_t w, h;
    span_values(int columns, uint32_t width, uint32_t height)
        // u and v carry 14 fraction bits of a texel; in rows mode the steps
        // are per pixel pair, so T and S double to make them per pixel.
        : uw(double(width) * 16384.0), vh(double(height) * 16384.0), t(columns ? 16384.0 : 32768.0),
          s(columns ? 4096.0 : 8192.0), umask(uint64_t{width} * 16384 - 1), vmask(uint64_t{height} * 16384 - 1),
          w(width), h(height)
    {
    }
    void of(const taxi_indexed_span &r, float record[4], float steps[4]) const
    {
        record[0] = static_cast<float>(r.start);
        record[1] = static_cast<float>(double(static_cast<uint32_t>(r.u) & umask) / uw);
        record[2] = static_cast<float>(double(static_cast<uint32_t>(r.v) & vmask) / vh);
        record[3] = static_cast<float>(r.length);
        steps[0] = static_cast<float>(r.du / (double(w) * t));
        steps[1] = static_cast<float>(r.dv / (double(h) * t));
        steps[2] = static_cast<float>(r.shade / 4096.0);
        steps[3] = static_cast<float>(r.dshade / s);
    }
};

// The span texels of `count` records (the layout of taxi_axis_span_texels)
// without clearing the rest of `out`: an upload reads only these.
void write_span_texels(const taxi_indexed_span *spans, uint32_t count, int columns, uint32_t w, uint32_t h,
                       float *out)
{
    const span_values values(columns, w, h);
    for (uint32_t i = 0; i < count; ++i)
        values.of(spans[i], out + i * 4, out + (count + i) * 4);
}

// The span line of `count` records (the layout of span_line_prefix): 3 x
// count texels.
void write_span_line(const taxi_indexed_span *spans, uint32_t count, int columns, uint32_t w, uint32_t h,
                     float *out)
{
    const span_values values(columns, w, h);
    float steps[4], after[4] = {0, 0, 0, 0};
    // Backwards, so that each record's steps meet those of the one after it.
    for (uint32_t k = count; k-- > 0;) {
        values.of(spans[k], out + k * 4, steps);
        const float pair[4] = {steps[0], steps[1], after[0], after[1]};
        const float shade[4] = {steps[2], steps[3], after[2], after[3]};
        std::memcpy(out + (count + k) * 4, pair, sizeof pair);
        std::memcpy(out + (2 * count + k) * 4, shade, sizeof shade);
        std::memcpy(after, steps, sizeof after);
    }
}

// The program for the current switches: the one with uniform switches when
// the draw does not read the span line, else the one made for this combination (built on first
// use; 0 when it cannot be built). Switches a program does not read are
// dropped by its compiler, and setting them is a no-op.
uint32_t current_program()
{
    taxi_axis_shader &a = axis_shader;
    if (!a.line)
        return a.program;
    uint32_t &slot = a.variants[a.snapped != 0][a.columns != 0][a.shaded & 3];
    if (!slot) {
        char defines[128];
        std::snprintf(defines, sizeof defines,
                      "#version 120\n#define SNAPPED %s\n#define COLUMNS %s\n#define SHADED %d\n",
                      a.snapped ? "true" : "false", a.columns ? "true" : "false", a.shaded & 3);
        const std::string source = std::string(defines) + span_line_prefix + TAXI_AXIS_FRAGMENT_BODY;
        slot = taxi_shader_build(&api, taxi_shader_vertex_source, source.c_str(), "Native material shader",
                                 "Axis shader link");
    }
    return slot;
}

// The uniforms every program of the family declares, in this order; the
// locations are looked up once a program.
const char *const uniform_names[] = {"image",  "spans",  "indices",        "paletteLookup", "count",   "columns",
                                     "snapped", "shaded", "bitmapCoverage", "flatLow",       "flatHigh", "left"};
enum { kUniforms = sizeof uniform_names / sizeof uniform_names[0], kLeft = kUniforms - 1 };

struct program_uniforms {
    uint32_t program;
    int32_t location[kUniforms];
};
program_uniforms uniform_cache[1 + 2 * 2 * 4];

const program_uniforms &uniforms_of(uint32_t program)
{
    for (program_uniforms &u : uniform_cache)
        if (u.program == program)
            return u;
    for (program_uniforms &u : uniform_cache)
        if (u.program == 0) {
            u.program = program;
            for (int k = 0; k < kUniforms; ++k)
                u.location[k] = api.uniform_location(program, uniform_names[k]);
            return u;
        }
    // Not reached: the cache holds every program of the family.
    static program_uniforms none = {0, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
    return none;
}

// Unit 1's 1D and 2D bindings as begin found them, and the active unit.
void restore_span_unit()
{
    api.active_texture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(axis_shader.saved_binding));
    glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(axis_shader.saved_line_binding));
    api.active_texture(static_cast<uint32_t>(axis_shader.saved_active));
}

// Puts the current program in use with every switch set. 0 when the
// program cannot be built.
int apply()
{
    const taxi_axis_shader &a = axis_shader;
    const uint32_t program = current_program();
    if (!program)
        return 0;
    api.use_program(program);
    const program_uniforms &u = uniforms_of(program);
    const int32_t values[kLeft] = {0,        1,        2,          3,           a.count,    a.columns,
                                   a.snapped, a.shaded, a.coverage, a.flat_low, a.flat_high};
    for (int k = 0; k < kLeft; ++k)
        if (u.location[k] >= 0)
            api.uniform_int(u.location[k], values[k]);
    if (u.location[kLeft] >= 0)
        api.uniform_float(u.location[kLeft], a.left);
    return 1;
}

} // namespace

int taxi_axis_span_texels(const taxi_indexed_span *spans, uint32_t count, int columns, uint32_t w, uint32_t h,
                          float *out)
{
    if (!spans || !out || count < 1 || count > TAXI_AXIS_MAX_SPANS || w == 0 || h == 0)
        return -1;
    std::memset(out, 0, sizeof(float) * 2 * TAXI_AXIS_MAX_SPANS * 4);
    write_span_texels(spans, count, columns, w, h, out);
    return 0;
}

int taxi_axis_lookup_image(const uint8_t *shade_table, const uint16_t *palette, int16_t cap, uint8_t *out)
{
    if (!shade_table || !palette || !out)
        return -1;
    for (uint32_t b = 0; b < TAXI_AXIS_LOOKUP_ROWS; ++b) {
        const uint8_t *bank = shade_table + b * 256;
        uint8_t *row = out + b * TAXI_AXIS_LOOKUP_WIDTH * 4;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t s = bank[i];
            put_colour(row + i * 4, taxi_palette_fade_cap_rgb555(palette[s], cap), s);
            // The odd-column half pairs each index with the next one in its
            // aligned group of four.
            const uint8_t j = static_cast<uint8_t>(s | bank[(i & 0xFC) + ((i + 1) & 3)]);
            put_colour(row + (256 + i) * 4, taxi_palette_fade_cap_rgb555(palette[j], cap), j);
        }
    }
    return 0;
}

int taxi_axis_shader_begin(const taxi_indexed_span *spans, uint32_t count, int columns, int32_t left,
                           uint32_t image_width, uint32_t image_height, int snapped)
{
    if (!spans || count < 1 || count > TAXI_AXIS_MAX_SPANS || image_width == 0 || image_height == 0)
        return 0;
    if (!build())
        return 0;
    // The program with run-time switches reads the span texture, the made
    // ones the span line, which must fit in one 1D texture of the GL.
    const bool line = !axis_shader.generic && 3 * count <= static_cast<uint32_t>(axis_shader.line_limit);
    if (line)
        write_span_line(spans, count, columns, image_width, image_height, span_texels);
    else
        write_span_texels(spans, count, columns, image_width, image_height, span_texels);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &axis_shader.saved_active);
    api.active_texture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &axis_shader.saved_binding);
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &axis_shader.saved_line_binding);
    axis_shader.ring = (axis_shader.ring + 1) % TAXI_AXIS_TEXTURE_RING;
    const uint32_t slot = axis_shader.ring;
    const int uploaded =
        line ? (bind_ring_texture(&axis_shader.span_lines[slot], GL_TEXTURE_1D, GL_CLAMP_TO_EDGE),
                ring_upload(&axis_shader.span_line_sizes[slot], GL_TEXTURE_1D, GL_RGBA32F, 3 * count, 1, GL_RGBA,
                            GL_FLOAT, span_texels))
             : (bind_ring_texture(&axis_shader.span_textures[slot], GL_TEXTURE_2D, GL_CLAMP_TO_EDGE),
                ring_upload(&axis_shader.span_sizes[slot], GL_TEXTURE_2D, GL_RGBA32F, count, 2, GL_RGBA, GL_FLOAT,
                            span_texels));
    api.active_texture(static_cast<uint32_t>(axis_shader.saved_active));
    if (!uploaded) {
        restore_span_unit();
        return 0;
    }
    axis_shader.lookup_active = 0;
    axis_shader.line = line;
    axis_shader.count = static_cast<int32_t>(count);
    axis_shader.columns = columns;
    axis_shader.snapped = snapped;
    axis_shader.left = static_cast<float>(left);
    axis_shader.shaded = 0;
    axis_shader.coverage = 0;
    if (!apply()) {
        taxi_axis_shader_end();
        return 0;
    }
    return 1;
}

int taxi_axis_shader_lookup(const taxi_indexed_texture *image, const uint8_t *shade_table, const uint16_t *palette,
                            int16_t cap)
{
    if (!image || !image->pixels || !shade_table || !palette || !axis_shader.program)
        return 0;
    if (image->width < 1 || image->width > 128 || image->height < 1 || image->height > 128 ||
        image->size < uint64_t{image->width} * image->height || axis_shader.lookup_active)
        return 0;
    const bool rebuild = !axis_shader.lookup_cache_valid || axis_shader.cap_cache != cap ||
                         std::memcmp(axis_shader.lookup_cache, shade_table, TAXI_SHADE_TABLE_SIZE) != 0 ||
                         std::memcmp(axis_shader.palette_cache, palette, sizeof axis_shader.palette_cache) != 0;
    if (rebuild)
        taxi_axis_lookup_image(shade_table, palette, cap, lookup_pixels);
    api.active_texture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &axis_shader.saved_index_binding);
    bind_ring_texture(&axis_shader.index_textures[axis_shader.ring], GL_TEXTURE_2D, GL_REPEAT);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int index_uploaded = ring_upload(&axis_shader.index_sizes[axis_shader.ring], GL_TEXTURE_2D, GL_LUMINANCE8,
                                           image->width, image->height, GL_LUMINANCE, GL_UNSIGNED_BYTE, image->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    api.active_texture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &axis_shader.saved_lookup_binding);
    if (!axis_shader.lookup_texture)
        glGenTextures(1, &axis_shader.lookup_texture);
    glBindTexture(GL_TEXTURE_2D, axis_shader.lookup_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (rebuild) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TAXI_AXIS_LOOKUP_WIDTH, TAXI_AXIS_LOOKUP_ROWS, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, lookup_pixels);
        ++axis_shader.lookup_uploads;
    }
    axis_shader.lookup_active = 1;
    api.active_texture(static_cast<uint32_t>(axis_shader.saved_active));
    if (!index_uploaded || glGetError() != GL_NO_ERROR) {
        // The lookup stays active, so that end restores the units.
        axis_shader.lookup_cache_valid = 0;
        return 0;
    }
    if (rebuild) {
        std::memcpy(axis_shader.lookup_cache, shade_table, TAXI_SHADE_TABLE_SIZE);
        std::memcpy(axis_shader.palette_cache, palette, sizeof axis_shader.palette_cache);
        axis_shader.cap_cache = cap;
        axis_shader.lookup_cache_valid = 1;
    }
    axis_shader.shaded = 1;
    return apply();
}

int taxi_axis_shader_flat(uint32_t low, uint32_t high)
{
    if (!axis_shader.program || !axis_shader.lookup_active)
        return 0;
    axis_shader.flat_low = static_cast<int32_t>(low & 0xFF);
    axis_shader.flat_high = static_cast<int32_t>(high & 0xFF);
    axis_shader.shaded = 2;
    return apply();
}

int taxi_axis_shader_special()
{
    if (!axis_shader.program || !axis_shader.lookup_active)
        return 0;
    axis_shader.shaded = 3;
    return apply();
}

int taxi_axis_shader_bitmap_coverage(uint32_t mode)
{
    if (mode > 1 || !axis_shader.program || !axis_shader.lookup_active)
        return 0;
    axis_shader.coverage = static_cast<int32_t>(mode);
    return apply();
}

void taxi_axis_shader_end()
{
    if (!axis_shader.program)
        return;
    api.use_program(0);
    if (axis_shader.lookup_active) {
        api.active_texture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(axis_shader.saved_index_binding));
        api.active_texture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(axis_shader.saved_lookup_binding));
        axis_shader.lookup_active = 0;
    }
    restore_span_unit();
}

void taxi_axis_shader_free()
{
    axis_shader.lookup_cache_valid = 0;
    if (axis_shader.program) {
        api.use_program(0);
        api.delete_program(axis_shader.program);
        axis_shader.program = 0;
    }
    std::memset(uniform_cache, 0, sizeof uniform_cache);
    for (auto &by_columns : axis_shader.variants)
        for (auto &by_shade : by_columns)
            for (uint32_t &program : by_shade)
                if (program) {
                    api.delete_program(program);
                    program = 0;
                }
    for (uint32_t k = 0; k < TAXI_AXIS_TEXTURE_RING; ++k)
        for (uint32_t *t : {&axis_shader.span_textures[k], &axis_shader.span_lines[k], &axis_shader.index_textures[k]})
            if (*t) {
                glDeleteTextures(1, t);
                *t = 0;
            }
    std::memset(axis_shader.span_sizes, 0, sizeof axis_shader.span_sizes);
    std::memset(axis_shader.span_line_sizes, 0, sizeof axis_shader.span_line_sizes);
    std::memset(axis_shader.index_sizes, 0, sizeof axis_shader.index_sizes);
    if (axis_shader.lookup_texture) {
        glDeleteTextures(1, &axis_shader.lookup_texture);
        axis_shader.lookup_texture = 0;
    }
}
