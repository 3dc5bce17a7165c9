#include "gpu/axis_shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "display/palette.h"
#include "gpu/shader_build.h"

taxi_axis_shader axis_shader;

// Records are read from the span texture: row 0 (start, u, v, length), row 1
// (du, dv, shade, dshade), u and v normalised to the image and the steps
// made per pixel.
const char *const taxi_axis_fragment_source =
    "#version 120\n"
    "uniform sampler2D image;\n"
    "uniform sampler2D spans;\n"
    "uniform sampler2D indices;\n"
    "uniform sampler2D paletteLookup;\n"
    "uniform int count;\n"
    "uniform int columns;\n"
    "uniform int snapped;\n"
    "uniform float left;\n"
    "uniform int shaded;\n"
    "uniform int bitmapCoverage;\n"
    "uniform int flatLow;\n"
    "uniform int flatHigh;\n"
    "vec4 record(int i) { return texture2D(spans, vec2((float(i) + 0.5) / float(count), 0.25)); }\n"
    "vec4 steps(int i) { return texture2D(spans, vec2((float(i) + 0.5) / float(count), 0.75)); }\n"
    "void main()\n"
    "{\n"
    "    vec2 p = gl_TexCoord[0].xy;\n"
    "    float axis;\n"
    "    float position;\n"
    "    if (snapped != 0) {\n"
    "        if (columns == 0) { axis = floor(p.y); position = floor(p.x / 2.0) * 2.0; }\n"
    "        else { axis = floor((p.x - left) / 2.0); position = floor(p.y); }\n"
    "    } else {\n"
    "        if (columns == 0) { axis = p.y - 0.5; position = p.x - 0.5; }\n"
    "        else { axis = (p.x - left - 0.5) / 2.0; position = p.y - 0.5; }\n"
    "    }\n"
    "    int i = int(clamp(floor(axis), 0.0, float(count - 1)));\n"
    "    vec4 r = record(i);\n"
    "    vec4 s = steps(i);\n"
    "    if (r.w == 0.0)\n"
    "        discard;\n"
    "    float f = columns != 0 ? 1.0 : 2.0;\n"
    "    vec4 rn = vec4(0.0);\n"
    "    vec4 sn = vec4(0.0);\n"
    "    bool next = false;\n"
    "    if (i + 1 < count) {\n"
    "        rn = record(i + 1);\n"
    "        sn = steps(i + 1);\n"
    "        next = rn.w != 0.0;\n"
    "    }\n"
    "    float blend = fract(max(axis, 0.0));\n"
    "    if (snapped != 0) {\n"
    "        if (position < r.x || position >= r.x + r.w * f)\n"
    "            discard;\n"
    "    } else {\n"
    "        vec2 bounds = vec2(r.x, r.x + r.w * f);\n"
    "        if (next)\n"
    "            bounds = mix(bounds, vec2(rn.x, rn.x + rn.w * f), blend);\n"
    "        if (position < bounds.x - 0.5 || position >= bounds.y - 0.5)\n"
    "            discard;\n"
    "    }\n"
    "    vec2 t = r.yz + s.xy * (position - r.x);\n"
    "    if (snapped == 0 && next) {\n"
    "        vec2 d = rn.yz + sn.xy * (position - rn.x) - t;\n"
    "        d = d - floor(d + 0.5);\n"
    "        t = t + d * blend;\n"
    "    }\n"
    "    if (shaded == 0) {\n"
    "        vec4 texel = texture2D(image, t);\n"
    "        if (texel.a < 0.5)\n"
    "            discard;\n"
    "        gl_FragColor = texel;\n"
    "        return;\n"
    "    }\n"
    "    float index;\n"
    "    if (shaded == 2) {\n"
    "        index = mod(floor(p.x) + floor(p.y), 2.0) == 0.0 ? float(flatLow) : float(flatHigh);\n"
    "    } else {\n"
    "        index = floor(texture2D(indices, t).r * 255.0 + 0.5);\n"
    "        if (index == 0.0)\n"
    "            discard;\n"
    "    }\n"
    "    float shade = s.z + s.w * (position - r.x);\n"
    "    if (snapped == 0 && next)\n"
    "        shade = mix(shade, sn.z + sn.w * (position - rn.x), blend);\n"
    "    float bank = clamp(floor(shade), 0.0, 9.0);\n"
    "    float column = index;\n"
    "    if (shaded == 3 && mod(floor(p.x), 2.0) == 1.0)\n"
    "        column = column + 256.0;\n"
    "    vec4 colour = texture2D(paletteLookup, vec2((column + 0.5) / 512.0, (bank + 0.5) / 10.0));\n"
    "    if (bitmapCoverage == 0)\n"
    "        colour.a = 1.0;\n"
    "    gl_FragColor = colour;\n"
    "}\n";

namespace {

taxi_shader_api api;
float span_texels[2 * TAXI_AXIS_MAX_SPANS * 4];
uint8_t lookup_pixels[TAXI_AXIS_LOOKUP_WIDTH * TAXI_AXIS_LOOKUP_ROWS * 4];

int build()
{
    if (axis_shader.program)
        return 1;
    if (!taxi_shader_api_fetch(&api, TAXI_SHADER_API_AXIS))
        return 0;
    axis_shader.program = taxi_shader_build(&api, taxi_shader_vertex_source, taxi_axis_fragment_source,
                                            "Native material shader", "Axis shader link");
    return axis_shader.program != 0;
}

void put_colour(uint8_t *p, uint16_t c, uint8_t index)
{
    p[0] = static_cast<uint8_t>((c & 31) * 255 / 31);
    p[1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
    p[2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
    p[3] = index ? 255 : 0;
}

// The ring slot's texture, made on first use with nearest filtering and the
// given wrap.
void bind_ring_texture(uint32_t *slot, GLint wrap)
{
    const bool fresh = *slot == 0;
    if (fresh)
        glGenTextures(1, slot);
    glBindTexture(GL_TEXTURE_2D, *slot);
    if (fresh) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
}

void set_int(const char *name, int32_t v) { taxi_shader_set_int(&api, axis_shader.program, name, v); }

} // namespace

int taxi_axis_span_texels(const taxi_indexed_span *spans, uint32_t count, int columns, uint32_t w, uint32_t h,
                          float *out)
{
    if (!spans || !out || count < 1 || count > TAXI_AXIS_MAX_SPANS || w == 0 || h == 0)
        return -1;
    std::memset(out, 0, sizeof(float) * 2 * TAXI_AXIS_MAX_SPANS * 4);
    // u and v carry 14 fraction bits of a texel; in rows mode the steps are
    // per pixel pair, so T and S double to make them per pixel.
    const double uw = double(w) * 16384.0, vh = double(h) * 16384.0;
    const double t = columns ? 16384.0 : 32768.0;
    const double s = columns ? 4096.0 : 8192.0;
    const uint64_t umask = uint64_t{w} * 16384 - 1, vmask = uint64_t{h} * 16384 - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const taxi_indexed_span &r = spans[i];
        float *row0 = out + i * 4;
        float *row1 = out + (count + i) * 4;
        row0[0] = static_cast<float>(r.start);
        row0[1] = static_cast<float>(double(static_cast<uint32_t>(r.u) & umask) / uw);
        row0[2] = static_cast<float>(double(static_cast<uint32_t>(r.v) & vmask) / vh);
        row0[3] = static_cast<float>(r.length);
        row1[0] = static_cast<float>(r.du / (double(w) * t));
        row1[1] = static_cast<float>(r.dv / (double(h) * t));
        row1[2] = static_cast<float>(r.shade / 4096.0);
        row1[3] = static_cast<float>(r.dshade / s);
    }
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
    taxi_axis_span_texels(spans, count, columns, image_width, image_height, span_texels);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &axis_shader.saved_active);
    api.active_texture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &axis_shader.saved_binding);
    axis_shader.ring = (axis_shader.ring + 1) % TAXI_AXIS_TEXTURE_RING;
    bind_ring_texture(&axis_shader.span_textures[axis_shader.ring], GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, static_cast<GLsizei>(count), 2, 0, GL_RGBA, GL_FLOAT, span_texels);
    api.active_texture(static_cast<uint32_t>(axis_shader.saved_active));
    if (glGetError() != GL_NO_ERROR) {
        api.active_texture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(axis_shader.saved_binding));
        api.active_texture(static_cast<uint32_t>(axis_shader.saved_active));
        return 0;
    }
    api.use_program(axis_shader.program);
    set_int("spans", 1);
    axis_shader.lookup_active = 0;
    set_int("shaded", 0);
    set_int("bitmapCoverage", 0);
    set_int("image", 0);
    set_int("count", static_cast<int32_t>(count));
    set_int("columns", columns);
    set_int("snapped", snapped);
    taxi_shader_set_float(&api, axis_shader.program, "left", static_cast<float>(left));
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
    bind_ring_texture(&axis_shader.index_textures[axis_shader.ring], GL_REPEAT);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, static_cast<GLsizei>(image->width),
                 static_cast<GLsizei>(image->height), 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, image->pixels);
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
    if (glGetError() != GL_NO_ERROR) {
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
    set_int("indices", 2);
    set_int("paletteLookup", 3);
    set_int("shaded", 1);
    return 1;
}

int taxi_axis_shader_flat(uint32_t low, uint32_t high)
{
    if (!axis_shader.program || !axis_shader.lookup_active)
        return 0;
    set_int("flatLow", static_cast<int32_t>(low & 0xFF));
    set_int("flatHigh", static_cast<int32_t>(high & 0xFF));
    set_int("shaded", 2);
    return 1;
}

int taxi_axis_shader_special()
{
    if (!axis_shader.program || !axis_shader.lookup_active)
        return 0;
    set_int("shaded", 3);
    return 1;
}

int taxi_axis_shader_bitmap_coverage(uint32_t mode)
{
    if (mode > 1 || !axis_shader.program || !axis_shader.lookup_active)
        return 0;
    set_int("bitmapCoverage", static_cast<int32_t>(mode));
    return 1;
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
    api.active_texture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(axis_shader.saved_binding));
    api.active_texture(static_cast<uint32_t>(axis_shader.saved_active));
}

void taxi_axis_shader_free()
{
    axis_shader.lookup_cache_valid = 0;
    if (axis_shader.program) {
        api.use_program(0);
        api.delete_program(axis_shader.program);
        axis_shader.program = 0;
    }
    for (uint32_t k = 0; k < TAXI_AXIS_TEXTURE_RING; ++k)
        for (uint32_t *t : {&axis_shader.span_textures[k], &axis_shader.index_textures[k]})
            if (*t) {
                glDeleteTextures(1, t);
                *t = 0;
            }
    if (axis_shader.lookup_texture) {
        glDeleteTextures(1, &axis_shader.lookup_texture);
        axis_shader.lookup_texture = 0;
    }
}
