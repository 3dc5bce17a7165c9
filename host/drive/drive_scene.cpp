/*
 * Gives a drive session its two scene hooks: the counts and colours of a scene mesh, taken from
 * the renderer's live mesh or from a temporary load, and the registration counts decoded from a
 * scene descriptor. Both fill the same record, but the mesh hook reports failure as a sentence and
 * the registration hook as -1.
 */
#include "host/drive/drive_scene.h"

#include <cstring>

#include "common/file.h"
#include "common/le.h"
#include "common/path.h"
#include "gpu/scene_mesh.h"

namespace {

enum {
    DESCRIPTOR_SIZE = 104,
    DESCRIPTOR_KIND = 4,
};

// Copies plain values only, so the mesh may be freed afterwards. The colours are packed with their
// first byte lowest: 0x11, 0x22, 0x33, 0xFF become 0xFF332211.
void mesh_counts_of(const taxi_scene_mesh &mesh, taxi_drive_scene_mesh *out)
{
    out->vertex_count = mesh.vertex_count;
    out->face_count = mesh.face_count;
    out->material_count = mesh.material_count;
    out->texture_count = mesh.texture_count;
    out->sky_texture = mesh.sky_texture;
    out->sky_fill = uint32_t(mesh.sky_fill[0]) | (uint32_t(mesh.sky_fill[1]) << 8) |
                    (uint32_t(mesh.sky_fill[2]) << 16) | (uint32_t(mesh.sky_fill[3]) << 24);
    out->clear = uint32_t(mesh.scene_clear[0]) | (uint32_t(mesh.scene_clear[1]) << 8) |
                 (uint32_t(mesh.scene_clear[2]) << 16) | (uint32_t(mesh.scene_clear[3]) << 24);
}

// Returns null on success. On failure the sentence comes back and the output keeps its old
// contents.
const char *scene_mesh_counts(void *user, const char *scene, taxi_drive_scene_mesh *out)
{
    const char *assets = static_cast<const char *>(user);
    char path[TAXI_DRIVE_PATH_SIZE];
    if (!assets || !out || taxi_path_format(path, sizeof path, "%s/%s.qvm", assets, scene) != 0)
        return "Driving asset path too long.";
    // The renderer's live mesh, when it was read from this very file, is
    // not read and sorted a second time.
    if (!scene_mesh.path.empty() && scene_mesh.path == path) {
        mesh_counts_of(scene_mesh, out);
        return nullptr;
    }
    // This mesh belongs to the call and is freed once its counts are out; the live mesh above is
    // only borrowed and must not be freed here.
    taxi_scene_mesh mesh{};
    if (const char *failure = taxi_scene_mesh_load(&mesh, path))
        return failure;
    mesh_counts_of(mesh, out);
    taxi_scene_mesh_free(&mesh);
    return nullptr;
}

} // namespace

int taxi_drive_scene_registration_decode(const uint8_t *d, size_t size, taxi_drive_scene_mesh *out)
{
    // All checks come before the output is cleared. The size test also keeps the fixed offsets
    // below within the bytes.
    if (!d || !out || size != DESCRIPTOR_SIZE || taxi_le_u16(d) != DESCRIPTOR_KIND)
        return -1;
    *out = taxi_drive_scene_mesh{};
    out->material_count = taxi_le_u16(d + 4);
    out->texture_count = taxi_le_u16(d + 6);
    out->vertex_count = taxi_le_u16(d + 8);
    out->face_count = taxi_le_u16(d + 10);
    // Read as signed, unlike the counts: bytes FF FF give -1, not 65535.
    out->sky_texture = taxi_le_i16(d + 20);
    return 0;
}

int taxi_drive_scene_registration(void *, const char *path, taxi_drive_scene_mesh *out)
{
    uint8_t d[DESCRIPTOR_SIZE];
    if (!path || taxi_file_read_exact(path, d, sizeof d) != 0)
        return -1;
    return taxi_drive_scene_registration_decode(d, sizeof d, out);
}

taxi_drive_scene_hooks taxi_drive_scene_file_hooks(const char *assets)
{
    taxi_drive_scene_hooks hooks{};
    // The cast only fits the hook's untyped pointer; scene_mesh_counts turns it back to const and
    // does not write through it.
    hooks.user = const_cast<char *>(assets);
    hooks.mesh = scene_mesh_counts;
    hooks.registration = taxi_drive_scene_registration;
    return hooks;
}
