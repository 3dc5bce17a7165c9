/*
 * Parses a scene file into a mesh record, uploads its textures to GL and decides which texture id
 * and filter each draw gets. Loading fills a local record and moves it into the caller's mesh only
 * after all checks pass. Uploading then creates the GL textures and tries the optional 4K
 * replacement, which the texture look-up returns only while its conditions hold. Filter choices go
 * through a shared hash table of text texture ids, so text art has to be registered before its
 * filters are set.
 */
#include "gpu/scene_mesh.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"

taxi_scene_mesh scene_mesh;
// Static storage starts zeroed, which is exactly the empty table, so no set-up call is needed
// before the first registration.
taxi_text_texture_table original_text_texture_table;

namespace {

// The largest file the counts allow: header, vertices, faces, materials and
// textures at their limits (about 71 MB).
constexpr size_t max_scene_file = 32 + size_t{TAXI_SCENE_MAX_VERTICES} * 12 +
                                  size_t{TAXI_SCENE_MAX_FACES} * 44 + size_t{TAXI_SCENE_MAX_MATERIALS} * 12 +
                                  size_t{TAXI_SCENE_MAX_TEXTURES} *
                                      (8 + size_t{TAXI_SCENE_MAX_TEXTURE_SIDE} * TAXI_SCENE_MAX_TEXTURE_SIDE * 4);

// Copies the bits through memcpy because reading an integer through a float pointer would break
// the aliasing rules. NaN and infinity pass through here and are refused later by the loader.
float read_f32(taxi_le_cursor *c)
{
    const uint32_t bits = taxi_le_cursor_u32(c);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The mask works as a modulo only because the slot count is a power of two. Example: id 2 gives
// 62306, and 62306 AND 32767 is 29538. The odd multiplier gives ids that differ in their low 15
// bits different starting slots.
uint32_t text_slot(uint32_t id) { return (id * 31153u) & (TAXI_TEXT_TEXTURE_SLOTS - 1); }

} // namespace

const char *taxi_scene_mesh_load_memory(taxi_scene_mesh *mesh, const uint8_t *data, size_t size)
{
    if (!mesh || (!data && size))
        return "Invalid scene header.";
    // A loaded mesh is refused rather than replaced, so taxi_scene_mesh_free has to run before the
    // same record is loaded again.
    if (!mesh->vertices.empty() || !mesh->faces.empty() || !mesh->materials.empty() || !mesh->textures.empty())
        return "Invalid scene header.";
    taxi_le_cursor c;
    taxi_le_cursor_init(&c, data, size);
    const uint8_t *tag = taxi_le_cursor_take(&c, 4);
    // Version 0 marks a missing or unknown tag; it is refused together with the counts below.
    int version = 0;
    if (tag && std::memcmp(tag, "QVM", 3) == 0 && tag[3] >= '2' && tag[3] <= '6')
        version = tag[3] - '0';
    // The header counts textures before materials, while the payload further down stores materials
    // before textures.
    const uint32_t v = taxi_le_cursor_u32(&c);
    const uint32_t f = taxi_le_cursor_u32(&c);
    const uint32_t t = taxi_le_cursor_u32(&c);
    const uint32_t m = taxi_le_cursor_u32(&c);
    if (c.failed || version == 0 || v < 1 || v > TAXI_SCENE_MAX_VERTICES || f < 1 || f > TAXI_SCENE_MAX_FACES ||
        t < 1 || t > TAXI_SCENE_MAX_TEXTURES || m < 1 || m > TAXI_SCENE_MAX_MATERIALS)
        return "Invalid scene header.";

    // These defaults stand in for fields that older versions lack: opaque black clear and fill
    // colours, and no sky texture. A version 6 header holds 4 tag bytes, 16 count bytes and 12
    // bytes of optional fields, the 32 bytes counted in max_scene_file.
    taxi_scene_mesh out{};
    out.scene_clear[3] = 255;
    out.sky_texture = -1;
    out.sky_fill[3] = 255;
    if (version >= 4) {
        const uint8_t *clear = taxi_le_cursor_take(&c, 4);
        if (!clear || clear[3] != 255)
            return "Invalid scene clear color.";
        std::memcpy(out.scene_clear, clear, 4);
    }
    if (version >= 5) {
        const uint32_t sky = taxi_le_cursor_u32(&c);
        // The sky index is checked against the count from the header, since the textures
        // themselves are read last.
        if (c.failed || sky >= t)
            return "Invalid sky texture reference.";
        out.sky_texture = static_cast<int32_t>(sky);
    }
    if (version >= 6) {
        const uint8_t *fill = taxi_le_cursor_take(&c, 4);
        if (!fill || fill[3] != 255)
            return "Invalid sky lower fill.";
        std::memcpy(out.sky_fill, fill, 4);
    }

    // Vertices and faces; the counts were bounded above, so the products fit.
    if (taxi_le_cursor_remaining(&c) < size_t{v} * 12 + size_t{f} * 44)
        return "Invalid scene payload.";
    out.vertices.resize(size_t{v} * 3);
    for (float &x : out.vertices)
        x = read_f32(&c);
    out.faces.resize(f);
    // The record is copied raw, which relies on the struct matching the file layout byte for byte
    // and on a little-endian host. A changed field order would need a field-by-field read here.
    for (taxi_scene_face &face : out.faces)
        std::memcpy(&face, taxi_le_cursor_take(&c, 44), 44);
    if (c.failed)
        return "Invalid scene payload.";

    // Version 2 records stop after the colour, so their flags stay 0 from the assign below.
    const size_t material_size = version == 2 ? 8 : 12;
    out.materials.assign(m, taxi_scene_material{});
    for (taxi_scene_material &mat : out.materials) {
        const uint8_t *p = taxi_le_cursor_take(&c, material_size);
        if (!p)
            return "Invalid material payload.";
        mat.texture = taxi_le_u32(p);
        std::memcpy(mat.colour, p + 4, 4);
        if (material_size == 12) {
            mat.flags = p[8];
            std::memcpy(mat.unread, p + 9, 3);
        }
    }
    for (const taxi_scene_material &mat : out.materials)
        if (mat.texture >= t && mat.texture != TAXI_SCENE_UNTEXTURED)
            return "Invalid texture reference.";

    out.textures.assign(t, taxi_source_texture{});
    // The store gets its full size before any pixel pointer is taken. Moving the record at the end
    // keeps those heap buffers in place, so the pointers stay valid; a plain copy of a mesh would
    // still point into the pixels of the one it was copied from.
    out.pixel_store.resize(t);
    for (uint32_t i = 0; i < t; ++i) {
        taxi_source_texture &tex = out.textures[i];
        const uint32_t w = taxi_le_cursor_u32(&c);
        const uint32_t h = taxi_le_cursor_u32(&c);
        if (c.failed || w < 1 || w > TAXI_SCENE_MAX_TEXTURE_SIDE || h < 1 || h > TAXI_SCENE_MAX_TEXTURE_SIDE)
            return "Invalid texture dimensions.";
        // Both sides are at most 256, so this is at most 262,144 bytes and cannot overflow.
        const size_t bytes = size_t{w} * h * 4;
        const uint8_t *p = taxi_le_cursor_take(&c, bytes);
        if (!p)
            return "Invalid texture pixels.";
        out.pixel_store[i].assign(p, p + bytes);
        tex.pixels = out.pixel_store[i].data();
        tex.width = w;
        tex.height = h;
    }
    if (taxi_le_cursor_remaining(&c) != 0)
        return "Trailing scene data.";

    // The values are checked only once the whole layout has proved sound, and the first bad value
    // decides the sentence.
    const char *refusal = nullptr;
    for (float x : out.vertices)
        if (!std::isfinite(x)) {
            refusal = "Invalid vertex.";
            break;
        }
    for (size_t i = 0; !refusal && i < out.faces.size(); ++i) {
        const taxi_scene_face &face = out.faces[i];
        if (face.corners != 3 && face.corners != 4)
            refusal = "Invalid polygon size.";
        else if (face.material >= m)
            refusal = "Invalid material reference.";
        else {
            // All four coordinate pairs must be finite even for a triangle, whereas the vertex
            // indices below are checked only for the corners in use.
            for (int k = 0; k < 4 && !refusal; ++k)
                if (!std::isfinite(face.uv[k][0]) || !std::isfinite(face.uv[k][1]))
                    refusal = "Invalid texture coordinate.";
            for (int k = 0; k < face.corners && !refusal; ++k)
                if (face.vertex[k] >= v)
                    refusal = "Invalid vertex reference.";
        }
    }
    if (refusal)
        return refusal;

    // Sorted once by material, so that the mesh path changes GL state only at
    // material boundaries.
    std::sort(out.faces.begin(), out.faces.end(),
              [](const taxi_scene_face &a, const taxi_scene_face &b) { return a.material < b.material; });
    out.vertex_count = v;
    out.face_count = f;
    out.material_count = m;
    out.texture_count = t;
    *mesh = std::move(out);
    return nullptr;
}

const char *taxi_scene_mesh_load(taxi_scene_mesh *mesh, const char *path)
{
    std::vector<uint8_t> file;
    if (!path || taxi_file_read_all(path, 0, max_scene_file, &file) != 0) {
        // A file larger than any valid scene is still a readable file whose
        // payload cannot be whole.
        return "Cannot open extracted scene. Run tools/extract_scene.py first.";
    }
    if (const char *failure = taxi_scene_mesh_load_memory(mesh, file.data(), file.size()))
        return failure;
    // Set after the load, because a successful load replaces the whole record, path included.
    mesh->path = path;
    return nullptr;
}

void taxi_scene_mesh_free(taxi_scene_mesh *mesh)
{
    if (!mesh)
        return;
    *mesh = taxi_scene_mesh{};
}

const char *load_scene(const char *path) { return taxi_scene_mesh_load(&scene_mesh, path); }

int taxi_text_texture_register(taxi_text_texture_table *table, uint32_t id)
{
    if (!table)
        return -1;
    if (id == 0)
        return 0;
    uint32_t slot = text_slot(id);
    for (uint32_t n = 0; n < TAXI_TEXT_TEXTURE_SLOTS; ++n) {
        // An id already present ends the search as success, so registering twice uses one slot.
        // Because look-ups stop at the first empty slot, zeroing a single entry could hide ids
        // that were stored past it.
        if (table->slots[slot] == 0 || table->slots[slot] == id) {
            table->slots[slot] = id;
            return 0;
        }
        slot = (slot + 1) & (TAXI_TEXT_TEXTURE_SLOTS - 1);
    }
    return -1;
}

int taxi_text_texture_registered(const taxi_text_texture_table *table, uint32_t id)
{
    if (!table || id == 0)
        return 0;
    uint32_t slot = text_slot(id);
    for (uint32_t n = 0; n < TAXI_TEXT_TEXTURE_SLOTS; ++n) {
        // An id is stored in the first free slot on its probe path, so reaching an empty slot
        // proves it was never added.
        if (table->slots[slot] == 0)
            return 0;
        if (table->slots[slot] == id)
            return 1;
        slot = (slot + 1) & (TAXI_TEXT_TEXTURE_SLOTS - 1);
    }
    // Reached only when the table is full and the probe has visited all slots without a match.
    return 0;
}

int taxi_texture_filter_nearest(const taxi_text_texture_table *table, uint8_t scenery, uint32_t id)
{
    if (scenery == 0)
        return 1;
    return taxi_text_texture_registered(table, id);
}

// ---- Scene textures ---------------------------------------------------------

taxi_scene_ai_4k_counters ai_4k_scene;

void texture_mode_bind(uint32_t id, uint8_t scenery)
{
    glBindTexture(GL_TEXTURE_2D, id);
    // Id 0 only unbinds; there is no texture object of ours whose filters should change.
    if (id == 0)
        return;
    texture_mode_parameter(id, scenery, GL_TEXTURE_MIN_FILTER);
    texture_mode_parameter(id, scenery, GL_TEXTURE_MAG_FILTER);
}

void texture_mode_parameter(uint32_t id, uint8_t scenery, uint32_t name)
{
    // GL applies the parameter to whatever is bound, while the rule is decided from the id, so the
    // caller must have bound that same id.
    const GLint filter = taxi_texture_filter_nearest(&original_text_texture_table, scenery, id) ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, name, filter);
}

const char *taxi_scene_mesh_upload(taxi_scene_mesh *mesh, const taxi_scene_texture_state *state,
                                   const char *executable_folder)
{
    if (!mesh || !state)
        return nullptr;
    for (taxi_source_texture &t : mesh->textures) {
        // The id is overwritten without looking at the old one, so this should run once for each
        // loaded mesh.
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps. Without
        // this setting the texture would be incomplete and not sample properly.
        texture_mode_parameter(t.id, state->scenery, GL_TEXTURE_MIN_FILTER);
        texture_mode_parameter(t.id, state->scenery, GL_TEXTURE_MAG_FILTER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, t.pixels);
    }
    // Comes last because the replacement step takes a nonzero id on texture 0 as the sign that the
    // originals are uploaded.
    return taxi_scene_mesh_ai_4k(mesh, state, executable_folder);
}

const char *taxi_scene_mesh_ai_4k(taxi_scene_mesh *mesh, const taxi_scene_texture_state *state,
                                  const char *executable_folder)
{
    if (!mesh || !state || state->scenery != 2 || state->scene_index != 0 || mesh->textures.empty() ||
        mesh->textures[0].id == 0)
        return nullptr;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // Too small a limit is not fatal: null is returned and drawing goes on with the originals.
    if (max_size < 4096) {
        std::fprintf(stderr,
                     "AI 4K textures unavailable: GPU max texture size is %d; using original scene textures.\n",
                     max_size);
        return nullptr;
    }
    uint32_t uploaded = 0;
    const uint32_t index = TAXI_SCENE_AI_4K_TEXTURE;
    // A replacement already in place is not loaded twice, so the call can be repeated. After a
    // failure second_id is still 0, and the next call tries again.
    if (index < mesh->texture_count && mesh->textures[index].second_id == 0) {
        if (!executable_folder || !executable_folder[0])
            return "AI 4K texture executable path failed.";
        char path[4096];
        if (taxi_path_format(path, sizeof path, "%s/%s", executable_folder, TAXI_SCENE_AI_4K_PATH) != 0)
            return "AI 4K texture asset path failed.";
        const char *problem = nullptr;
        std::vector<uint8_t> image;
        std::FILE *file = std::fopen(path, "rb");
        if (!file) {
            problem = "missing";
        } else {
            long size = -1;
            if (std::fseek(file, 0, SEEK_END) == 0)
                size = std::ftell(file);
            // The file has no header to check, so its exact length of 67,108,864 bytes is the only
            // test of its shape.
            if (size < 0 || static_cast<uint64_t>(size) != TAXI_SCENE_AI_4K_BYTES || std::fseek(file, 0, SEEK_SET) != 0)
                problem = "size invalid";
            else {
                // The image takes 64 MiB; catching a failed allocation turns it into the same
                // fallback as a missing file.
                try {
                    image.resize(TAXI_SCENE_AI_4K_BYTES);
                } catch (...) {
                    problem = "allocation failed";
                }
                // Reading one byte further must hit the end, which catches a file that grew after
                // it was measured.
                if (!problem && (std::fread(image.data(), 1, image.size(), file) != image.size() ||
                                 std::fgetc(file) != EOF))
                    problem = "read failed";
            }
            std::fclose(file);
        }
        if (problem) {
            std::fprintf(stderr, "AI 4K material%u %s; keeping its original scene texture.\n", index, problem);
        } else {
            GLuint id = 0;
            glGenTextures(1, &id);
            if (id == 0) {
                std::fprintf(stderr, "AI 4K material%u GPU handle failed; keeping its original scene texture.\n",
                             index);
            } else {
                texture_mode_bind(id, state->scenery);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                // The file's bytes are in BGRA order, unlike the RGBA scene textures, and GL
                // reorders them during the upload.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4096, 4096, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.data());
                const GLenum error = glGetError();
                if (error != GL_NO_ERROR) {
                    // The id is dropped before it reaches the mesh, so look-ups continue to return
                    // the original texture.
                    glDeleteTextures(1, &id);
                    std::fprintf(stderr,
                                 "AI 4K material%u GPU upload failed (0x%x); keeping its original scene texture.\n",
                                 index, error);
                } else {
                    mesh->textures[index].second_id = id;
                    ++uploaded;
                }
            }
        }
    }
    if (uploaded)
        std::printf("AI 4K TEST TEXTURES: %u reviewed text-free City 1 materials uploaded at4096x4096; all "
                    "originals retained for palette changes/fallback.\n",
                    uploaded);
    return nullptr;
}

uint32_t taxi_scene_texture_id(const taxi_scene_mesh *mesh, const taxi_scene_texture_state *state, uint32_t index,
                               taxi_scene_ai_4k_counters *counters)
{
    if (!mesh || index >= mesh->texture_count || mesh->textures.empty())
        return 0;
    const taxi_source_texture &t = mesh->textures[index];
    // A null state skips this block and gets the original texture.
    if (state && state->scene_index == 0 && t.second_id) {
        // Requests are counted before the conditions and binds after them, so their difference is
        // the number of times the original was used despite a replacement. With Scenery 2 and a
        // fade cap of 20, for example, requests rises by one, binds does not, and t.id is
        // returned.
        if (counters)
            ++counters->requests;
        // The replacement has a single set of colours, so it gives way to the original during
        // fades and under the alternate pause palette. Live attract or jump preview overrides the
        // pause flag, but not the fade or Scenery conditions.
        if (state->scenery == 2 && state->city_fade_cap == 31 &&
            (!state->pause_alternate || state->live_attract || state->jump_preview)) {
            if (counters)
                ++counters->binds;
            return t.second_id;
        }
    }
    return t.id;
}
