#pragma once

#include <cstddef>
#include <cstdint>

#include "host/drive/drive_session.h"

// The scene hooks of a drive session over the asset folder's own files: the
// scene mesh "<scene>.qvm" that the renderer draws (read by the GPU's scene
// mesh loader) and the registration counts of the scene descriptor. `assets`
// is the asset folder and must outlive the hooks. The mesh counts come from
// the renderer's live mesh when it was loaded from the same file.
taxi_drive_scene_hooks taxi_drive_scene_file_hooks(const char *assets);

// The registration counts of a 104-byte scene descriptor (kind 4):
// materials at byte 4, textures at 6, vertices at 8, faces at 10 (u16 each)
// and the background texture, which is the sky, at 20 (i16). 0, or -1 (out
// untouched) for bytes of another size or kind.
int taxi_drive_scene_registration_decode(const uint8_t *bytes, size_t size, taxi_drive_scene_mesh *out);
// The same from a file (the registration hook; user unused).
int taxi_drive_scene_registration(void *user, const char *path, taxi_drive_scene_mesh *out);
