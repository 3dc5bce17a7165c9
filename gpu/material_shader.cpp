/*
 * Draws a two-colour checker whose colour pair is chosen per fragment. A begin builds the program
 * if needed, makes it current and loads sixteen faded colours; the coverage mode can change only
 * until the end, which returns to program 0. The program id and the open mark are shared through
 * `material_shader`, and the function table is filled by the build.
 */
#include "gpu/material_shader.h"

#include "display/palette/palette.h"
#include "gpu/shader_build.h"

taxi_material_shader material_shader;

// At (5.5, 2.5, 3.0) the pattern is 3 and the parity (5 + 2) mod 2 = 1, so the colour is
// colors[7].
const char *const taxi_material_fragment_source =
    "#version 120\n"
    "uniform vec4 colors[16];\n"
    "uniform int bitmapCoverage;\n"
    "void main()\n"
    "{\n"
    "    vec3 t = gl_TexCoord[0].xyz;\n"
    "    int pattern = int(clamp(floor(t.z), 0.0, 7.0));\n"
    "    int parity = int(mod(floor(t.x) + floor(t.y), 2.0));\n"
    "    vec4 colour = colors[2 * pattern + parity];\n"
    "    if (bitmapCoverage == 0)\n"
    "        colour.a = 1.0;\n"
    "    gl_FragColor = colour;\n"
    "}\n";

namespace {
taxi_shader_api api;

int build()
{
    return taxi_shader_build_once(&material_shader.program, &api, TAXI_SHADER_API_MATERIAL,
                                  taxi_material_fragment_source, "Native material shader", nullptr);
}
} // namespace

int taxi_material_shader_begin(const uint8_t *indices, const uint16_t *palette, int16_t cap)
{
    if (!indices || !palette || !build())
        return 0;
    float colours[16 * 4];
    for (int k = 0; k < 16; ++k) {
        // The fade applies to the packed colour, before red, the low five bits, and then green and
        // blue are split off.
        const uint16_t c = taxi_palette_fade_cap_rgb555(palette[indices[k]], cap);
        colours[k * 4 + 0] = static_cast<float>(c & 31) / 31.0f;
        colours[k * 4 + 1] = static_cast<float>((c >> 5) & 31) / 31.0f;
        colours[k * 4 + 2] = static_cast<float>((c >> 10) & 31) / 31.0f;
        colours[k * 4 + 3] = indices[k] ? 1.0f : 0.0f;
    }
    api.use_program(material_shader.program);
    material_shader.material_active = 1;
    // Uniforms keep their values in the program, so each begin must undo a coverage mode left by
    // the last one.
    taxi_shader_set_int(&api, material_shader.program, "bitmapCoverage", 0);
    api.uniform_colors(api.uniform_location(material_shader.program, "colors[0]"), 16, colours);
    return 1;
}

int taxi_material_shader_bitmap_coverage(uint32_t mode)
{
    if (mode > 1 || !material_shader.program || !material_shader.material_active)
        return 0;
    taxi_shader_set_int(&api, material_shader.program, "bitmapCoverage", static_cast<int32_t>(mode));
    return 1;
}

void taxi_material_shader_end()
{
    if (material_shader.program)
        api.use_program(0);
    material_shader.material_active = 0;
}

void taxi_material_shader_free()
{
    material_shader.material_active = 0;
    if (material_shader.program) {
        // OpenGL puts off deleting a program that is still current, so it is released first.
        api.use_program(0);
        api.delete_program(material_shader.program);
        material_shader.program = 0;
    }
}
