/*
 * Draws one image of a sheet through a 2 x 2 matrix, optionally blended with a background texture
 * in 5-bit colour steps. A begin saves the current program and sets the uniforms; the background
 * may then be added once, on texture unit 1; the end puts the saved bindings back. The marks in
 * `obj_shader` tell the restore what there is to undo, and freeing restores before it deletes.
 */
#include "gpu/obj_shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gpu/shader_build.h"

taxi_obj_shader obj_shader;

// The matrix is in 1/256 steps about the field centre. For a 64 x 64 image with matrix 256, 0, 0,
// 256 and centre 32, the snapped point (10, 20) becomes (-22, -12), then source (10, 20). In the
// blend, levels 20 and 10 with weights 8 and 8 give (160 + 80) / 16 = 15, stored as floor(15 x 255
// / 31) = 123 of 255.
const char *const taxi_obj_fragment_source =
    "#version 120\n"
    "uniform sampler2D image;\n"
    "uniform sampler2D background;\n"
    "uniform vec4 matrix;\n"
    "uniform vec4 field;\n"
    "uniform vec4 dimensions;\n"
    "uniform vec4 blendConfig;\n"
    "uniform int snapped;\n"
    "uniform int semi;\n"
    "uniform int bgEligible;\n"
    "uniform int backdropEligible;\n"
    "void main()\n"
    "{\n"
    "    vec2 p = gl_TexCoord[0].xy;\n"
    "    vec2 q = snapped != 0 ? floor(p) : p - 0.5;\n"
    "    q = q - field.xy;\n"
    "    vec2 source = floor(vec2(matrix.x * q.x + matrix.y * q.y, matrix.z * q.x + matrix.w * q.y) / 256.0 +\n"
    "                        dimensions.xy / 2.0);\n"
    "    if (source.x < 0.0 || source.y < 0.0 || source.x >= dimensions.x || source.y >= dimensions.y)\n"
    "        discard;\n"
    "    vec4 colour = texture2D(image, (source + field.zw + 0.5) / dimensions.zw);\n"
    "    if (colour.a < 0.5)\n"
    "        discard;\n"
    "    if (semi != 0) {\n"
    "        vec4 bg = texture2D(background, gl_FragCoord.xy / blendConfig.xy);\n"
    "        if ((bg.a >= 0.5 && bgEligible != 0) || (bg.a < 0.5 && backdropEligible != 0)) {\n"
    "            vec3 a = floor(colour.rgb * 31.0 + 0.5);\n"
    "            vec3 b = floor(bg.rgb * 31.0 + 0.5);\n"
    "            vec3 rgb = min(vec3(31.0), floor((a * blendConfig.z + b * blendConfig.w) / 16.0));\n"
    "            colour.rgb = floor(rgb * 255.0 / 31.0) / 255.0;\n"
    "        }\n"
    "        colour.a = 1.0;\n"
    "    }\n"
    "    gl_FragColor = colour;\n"
    "}\n";

namespace {

taxi_shader_api api;

int build()
{
    return taxi_shader_build_once(&obj_shader.program, &api, TAXI_SHADER_API_OBJ, taxi_obj_fragment_source,
                                  "Native OBJ shader", nullptr);
}

// Accepts 8, 16, 32 and 64: a power of two has no bit in common with the number below it.
bool side_ok(uint32_t side) { return side >= 8 && side <= 64 && (side & (side - 1)) == 0; }

// Does nothing without an open begin, so a repeated end or a free after an end changes no
// bindings.
void restore()
{
    if (!obj_shader.active_owner)
        return;
    if (obj_shader.background_bound) {
        // The old background belongs to unit 1, so that unit must be active for the rebind, before
        // the caller's unit is chosen again.
        api.active_texture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(obj_shader.saved_background_binding));
        api.active_texture(static_cast<uint32_t>(obj_shader.saved_active));
    }
    obj_shader.background_bound = 0;
    obj_shader.active_owner = 0;
    if (obj_shader.program)
        api.use_program(static_cast<uint32_t>(obj_shader.saved_program));
}

} // namespace

int taxi_obj_shader_frame_begin(const int16_t *matrix, uint32_t double_size, uint32_t width, uint32_t height,
                                uint32_t sheet_width, uint32_t sheet_height, uint32_t sheet_x, uint32_t sheet_y,
                                uint32_t snapped)
{
    // The sheet must be at least as large as the image before the unsigned subtractions are made;
    // otherwise they would wrap and let any offset through.
    if (!matrix || double_size > 1 || snapped > 1 || !side_ok(width) || !side_ok(height) ||
        sheet_width < width || sheet_height < height || sheet_x > sheet_width - width ||
        sheet_y > sheet_height - height)
        return 0;
    if (!build())
        return 0;
    // The centre is half the drawn field: 32 for a width of 64, or 64 when the field is doubled to
    // 128.
    const float field[4] = {static_cast<float>((width / 2) * (double_size + 1)),
                            static_cast<float>((height / 2) * (double_size + 1)), static_cast<float>(sheet_x),
                            static_cast<float>(sheet_y)};
    const float dimensions[4] = {static_cast<float>(width), static_cast<float>(height),
                                 static_cast<float>(sheet_width), static_cast<float>(sheet_height)};
    const float m[4] = {static_cast<float>(matrix[0]), static_cast<float>(matrix[1]), static_cast<float>(matrix[2]),
                        static_cast<float>(matrix[3])};
    // The program is saved before ours replaces it, or the end would have nothing else to return
    // to. For the same reason a begin needs its end before the next begin.
    glGetIntegerv(GL_CURRENT_PROGRAM, &obj_shader.saved_program);
    api.use_program(obj_shader.program);
    obj_shader.active_owner = 1;
    obj_shader.background_bound = 0;
    // Blending left on by an earlier draw stays in the program, so it is switched off until a
    // background is given.
    taxi_shader_set_int(&api, obj_shader.program, "semi", 0);
    taxi_shader_set_int(&api, obj_shader.program, "image", 0);
    taxi_shader_set_int(&api, obj_shader.program, "snapped", static_cast<int32_t>(snapped));
    taxi_shader_set_vec4(&api, obj_shader.program, "matrix", m);
    taxi_shader_set_vec4(&api, obj_shader.program, "field", field);
    taxi_shader_set_vec4(&api, obj_shader.program, "dimensions", dimensions);
    return 1;
}

int taxi_obj_shader_begin(const int16_t *matrix, uint32_t double_size, uint32_t frame, uint32_t snapped)
{
    if (frame > 1)
        return 0;
    // Two 64 x 64 frames lie side by side in a 128 x 64 sheet, so frame 1 starts at x = 64.
    return taxi_obj_shader_frame_begin(matrix, double_size, 64, 64, 128, 64, 64 * frame, 0, snapped);
}

int taxi_obj_shader_background(uint32_t texture, uint32_t width, uint32_t height, uint16_t control, uint16_t alpha)
{
    // A second background in one begin is refused, because it would save our own texture as the
    // binding to restore.
    if (texture == 0 || width == 0 || height == 0 || !obj_shader.active_owner || obj_shader.background_bound)
        return 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &obj_shader.saved_active);
    api.active_texture(GL_TEXTURE1);
    // The binding query answers for the active unit, so unit 1 has to be selected first.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &obj_shader.saved_background_binding);
    glBindTexture(GL_TEXTURE_2D, texture);
    api.active_texture(static_cast<uint32_t>(obj_shader.saved_active));
    obj_shader.background_bound = 1;
    // The weights are bits 0 to 4 and 8 to 12, in sixteenths, capped at 16. An `alpha` of 0x1F08
    // gives 8 and 31, and the second becomes 16.
    uint32_t eva = alpha & 31u, evb = (alpha >> 8) & 31u;
    if (eva > 16)
        eva = 16;
    if (evb > 16)
        evb = 16;
    const float config[4] = {static_cast<float>(width), static_cast<float>(height), static_cast<float>(eva),
                             static_cast<float>(evb)};
    taxi_shader_set_vec4(&api, obj_shader.program, "blendConfig", config);
    taxi_shader_set_int(&api, obj_shader.program, "background", 1);
    // Bit 10 allows blending where the background has alpha of at least a half, bit 13 where it
    // has less. Where it is not allowed, the image colour stays as it is.
    taxi_shader_set_int(&api, obj_shader.program, "bgEligible", (control >> 10) & 1);
    taxi_shader_set_int(&api, obj_shader.program, "backdropEligible", (control >> 13) & 1);
    taxi_shader_set_int(&api, obj_shader.program, "semi", 1);
    return 1;
}

void taxi_obj_shader_end() { restore(); }

void taxi_obj_shader_free()
{
    // The restore comes first so that the saved program is current again before ours is deleted.
    restore();
    if (obj_shader.program) {
        api.delete_program(obj_shader.program);
        obj_shader.program = 0;
    }
}
