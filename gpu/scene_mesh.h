#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The scene mesh: the extracted 3D model of a city or of the start-up scene
// ("QVM2".."QVM6"), with its materials, its RGBA textures, its clear colour
// and its sky settings, and the texture filter rule that every texture upload
// of the program follows.

inline constexpr uint32_t TAXI_SCENE_MAX_VERTICES = 65535;
inline constexpr uint32_t TAXI_SCENE_MAX_FACES = 12288;
inline constexpr uint32_t TAXI_SCENE_MAX_TEXTURES = 256;
inline constexpr uint32_t TAXI_SCENE_MAX_MATERIALS = 512;
inline constexpr uint32_t TAXI_SCENE_MAX_TEXTURE_SIDE = 256;
inline constexpr uint32_t TAXI_SCENE_UNTEXTURED = 255;

// The file's face record, kept as it is.
struct taxi_scene_face {
    uint16_t corners;      // 3 or 4
    uint8_t material;      // index into the materials (faces reach 0..255 only)
    uint8_t unread;
    uint16_t vertex[4];    // the first `corners` are used
    float uv[4][2];        // one (u, v) per corner
};
static_assert(sizeof(taxi_scene_face) == 44);
static_assert(offsetof(taxi_scene_face, vertex) == 4);
static_assert(offsetof(taxi_scene_face, uv) == 12);

// The file's material record ("QVM2" files carry only its first 8 bytes).
struct taxi_scene_material {
    uint32_t texture;      // texture index, or 255 for an untextured material
    uint8_t colour[4];     // R, G, B, A of untextured faces
    uint8_t flags;         // bit 0 or bit 3: not drawn by the mesh path
    uint8_t unread[3];
};
static_assert(sizeof(taxi_scene_material) == 12);
static_assert(offsetof(taxi_scene_material, colour) == 4);
static_assert(offsetof(taxi_scene_material, flags) == 8);

// A retained texture: its RGBA source pixels stay for the run so that it can
// be re-derived at another fade level without reading GL back.
struct taxi_source_texture {
    uint32_t width;
    uint32_t height;
    uint8_t *pixels;       // owned, width x height x 4 bytes
    uint32_t id;           // GL texture
    uint32_t second_id;    // scene textures: the 4K replacement, 0 for none
    uint8_t reserved[8];   // the rest of the 32-byte record, for the drive art's users
};
static_assert(sizeof(taxi_source_texture) == 32);

struct taxi_scene_mesh {
    std::vector<float> vertices;          // x, y, z per vertex
    uint32_t vertex_count;
    std::vector<taxi_scene_face> faces;   // sorted by material after loading
    uint32_t face_count;
    std::vector<taxi_scene_material> materials;
    uint32_t material_count;
    std::vector<taxi_source_texture> textures;
    uint32_t texture_count;
    // Owns the textures' pixels, so that a run ended by fail while a mesh is
    // loaded releases them with the record at exit.
    std::vector<std::vector<uint8_t>> pixel_store;
    uint8_t scene_clear[4];
    int32_t sky_texture;                  // -1: none
    uint8_t sky_fill[4];
    // The file the mesh was read from; empty for a mesh loaded from memory
    // and for an empty record.
    std::string path;
};

// The live scene mesh of the run.
extern taxi_scene_mesh scene_mesh;

// Validates a whole scene file in memory and, when every field holds, puts it
// in `mesh` (which must be empty) with the faces sorted by material. Returns
// null when loaded, else the sentence with which the run ends; `mesh` is then
// unchanged.
const char *taxi_scene_mesh_load_memory(taxi_scene_mesh *mesh, const uint8_t *data, size_t size);
// The same from a file ("Cannot open extracted scene. Run
// tools/extract_scene.py first." when it cannot be read); the mesh keeps the
// path.
const char *taxi_scene_mesh_load(taxi_scene_mesh *mesh, const char *path);
// Releases the texture pixels and empties the record (GL ids are not
// deleted: they go with the context).
void taxi_scene_mesh_free(taxi_scene_mesh *mesh);

// load_scene: the live mesh from `path`; null or the fatal sentence.
const char *load_scene(const char *path);

// ---- Texture filter rule ----------------------------------------------------

// The GL ids of text, glyph and HUD art, which stay nearest-filtered when the
// scenery is smoothed: 32,768 slots, 0 empty, linear probing from
// (id x 31153) AND 0x7FFF.
inline constexpr uint32_t TAXI_TEXT_TEXTURE_SLOTS = 32768;
struct taxi_text_texture_table {
    uint32_t slots[TAXI_TEXT_TEXTURE_SLOTS];
};
extern taxi_text_texture_table original_text_texture_table;

// Registers a text texture id: 0 registered (or already there, or id 0, which
// is never stored), -1 when every slot holds another id.
int taxi_text_texture_register(taxi_text_texture_table *table, uint32_t id);
// 1 when the id is registered.
int taxi_text_texture_registered(const taxi_text_texture_table *table, uint32_t id);
// 1 when the texture gets nearest filtering: Scenery 0 ("Original"), or a
// registered text id; else 0 (linear).
int taxi_texture_filter_nearest(const taxi_text_texture_table *table, uint8_t scenery, uint32_t id);

// ---- Scene textures ---------------------------------------------------------

// What the choice of a scene texture depends on besides the mesh.
struct taxi_scene_texture_state {
    uint8_t scenery;          // PC display Scenery: 0 "Original", 1 smoothed, 2 "4K Test"
    int32_t scene_index;      // 0: city 1
    int16_t city_fade_cap;    // 31: no fade in progress
    int pause_alternate;      // the pause runtime's alternate-palette flag
    int live_attract;
    int jump_preview;
};

// Counters of the 4K replacement look-ups.
struct taxi_scene_ai_4k_counters {
    uint32_t requests;        // look-ups of a texture that has a replacement
    uint32_t binds;           // look-ups that returned the replacement
};
extern taxi_scene_ai_4k_counters ai_4k_scene;

// The approved replacement: texture 33 of city 1.
inline constexpr uint32_t TAXI_SCENE_AI_4K_TEXTURE = 33;
inline constexpr const char *TAXI_SCENE_AI_4K_PATH =
    "../assets/texture-ai-experiments/city1-tile-33-text-free-approved/city1-texture33-4k.bgra";
inline constexpr uint64_t TAXI_SCENE_AI_4K_BYTES = 4096ull * 4096 * 4;

// Binds a 2D texture and, for a nonzero id, sets both filters by the rule.
void texture_mode_bind(uint32_t id, uint8_t scenery);
// Sets one filter parameter (GL_TEXTURE_MIN_FILTER or _MAG_FILTER) of the
// bound texture `id` by the rule, whatever filter is asked for.
void texture_mode_parameter(uint32_t id, uint8_t scenery, uint32_t name);

// Creates the GL texture of every scene texture (filters by the rule, repeat
// wrapping), then the 4K replacement. The context must be current. Null, or
// the replacement's sentence (below) when its path cannot be built.
const char *taxi_scene_mesh_upload(taxi_scene_mesh *mesh, const taxi_scene_texture_state *state,
                                   const char *executable_folder);
// Loads the approved replacement when the state asks for it (Scenery 2,
// scene 0, textures uploaded). Problems are reported and keep the original;
// only an impossible executable folder returns a sentence.
const char *taxi_scene_mesh_ai_4k(taxi_scene_mesh *mesh, const taxi_scene_texture_state *state,
                                  const char *executable_folder);
// The GL id to bind for a scene texture index: 0 beyond the textures; the
// replacement only in scene 0 with Scenery 2, no fade and no pause palette.
uint32_t taxi_scene_texture_id(const taxi_scene_mesh *mesh, const taxi_scene_texture_state *state, uint32_t index,
                               taxi_scene_ai_4k_counters *counters);
