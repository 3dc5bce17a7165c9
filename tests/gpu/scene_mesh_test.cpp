/*
 * Tests the scene mesh loader, the choice of texture id and filter, the upload to GL and the
 * generated .qvm files. build() turns a scene_bytes into a file image, which the loader tests pass
 * on as it is or after damaging one spot; the loader answers with a null pointer on success or
 * with a sentence that is compared word for word. A mesh record has to be empty when it is loaded,
 * so a test that reuses one frees it in between. The texture id and upload tests fill the record
 * by hand instead, and the last test checks loaded meshes against the generated data they came
 * from.
 */
#include "gpu/scene_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/le.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/indexed_scene_gen.h"
#include "tools/assetgen/palette_gen.h"
#include "tools/assetgen/scene_mesh_gen.h"
#include "tools/assetgen/world_gen.h"

namespace {

// A small scene file: 4 vertices, two faces (a quad on material 1 and a
// triangle on material 0), two materials, one 2x1 texture.
struct scene_bytes {
    // Becomes one digit of the file tag in build(), so it has to stay within 0 to 9; it also
    // decides which optional fields are written.
    int version = 6;
    // These counts go into the header and also set how many records build() writes, so a changed
    // count still gives a payload of matching length.
    uint32_t vertices = 4, faces = 2, textures = 1, materials = 2;
    // Index of the sky texture, written from version 5 on. With one texture 0 is the last valid
    // index, and 1 is refused.
    uint32_t sky = 0;
    std::vector<uint8_t> bytes;
};

// Appends v in little-endian order whatever the host's own byte order is.
void put32(std::vector<uint8_t> *b, uint32_t v)
{
    uint8_t p[4];
    taxi_le_put_u32(p, v);
    b->insert(b->end(), p, p + 4);
}
// Copies the float's bits into an integer, so the file holds the exact pattern, without a numeric
// conversion.
void putf(std::vector<uint8_t> *b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}

// Writes the sections in the order the loader reads them: tag, four counts, the fields the version
// adds, vertices, faces, materials, textures. The damage offsets further down depend on this order
// and on the record sizes, so a change here has to be carried over to face0 and to those cases.
std::vector<uint8_t> build(const scene_bytes &s)
{
    std::vector<uint8_t> b = {'Q', 'V', 'M', static_cast<uint8_t>('0' + s.version)};
    put32(&b, s.vertices);
    put32(&b, s.faces);
    put32(&b, s.textures);
    put32(&b, s.materials);
    // The header grows with the version: 20 bytes up to version 3, 24 with the clear colour, 28
    // with the sky index and 32 with the lower fill.
    if (s.version >= 4)
        b.insert(b.end(), {10, 20, 30, 255});
    if (s.version >= 5)
        put32(&b, s.sky);
    if (s.version >= 6)
        b.insert(b.end(), {1, 2, 3, 255});
    for (uint32_t i = 0; i < s.vertices; ++i) {
        putf(&b, static_cast<float>(i));
        putf(&b, 0.5f);
        putf(&b, -1.0f);
    }
    // A face record is 44 bytes: corner count, a zero byte, a 16-bit material, four 16-bit vertex
    // indices and eight floats. Even faces are quads on material 1 and odd ones triangles on
    // material 0, so the file order is the reverse of the material order and the loader has
    // something to sort.
    for (uint32_t i = 0; i < s.faces; ++i) {
        const bool quad = i % 2 == 0;
        b.push_back(quad ? 4 : 3);
        b.push_back(0);
        b.push_back(quad ? 1 : 0);
        b.push_back(0);
        for (int k = 0; k < 4; ++k) {
            b.push_back(static_cast<uint8_t>(quad || k < 3 ? k : 0xFF));
            b.push_back(quad || k < 3 ? 0 : 0xFF); // a triangle's fourth index is not read
        }
        for (int k = 0; k < 8; ++k)
            putf(&b, 0.25f * static_cast<float>(k));
    }
    // A material is 8 bytes in version 2 and 12 from version 3 on, where the flags byte and three
    // fillers follow the colour. Only material 0 refers to a texture.
    for (uint32_t i = 0; i < s.materials; ++i) {
        put32(&b, i == 0 ? 0 : TAXI_SCENE_UNTEXTURED);
        b.insert(b.end(), {200, 100, 50, 255});
        if (s.version > 2)
            b.insert(b.end(), {static_cast<uint8_t>(i == 1 ? 9 : 0), 7, 7, 7});
    }
    for (uint32_t i = 0; i < s.textures; ++i) {
        put32(&b, 2);
        put32(&b, 1);
        // Two RGBA texels, the second with alpha 0.
        b.insert(b.end(), {255, 0, 0, 255, 0, 0, 255, 0});
    }
    return b;
}

// Offset of the first face record in a version-6 file.
constexpr size_t face0 = 20 + 12 + 4 * 12;

} // namespace

// Checks that default file field by field. The expected values are the constants build() writes,
// such as flags 9 on material 1 and 3 as the third byte of the sky fill.
TEST(SceneMesh, LoadsSortsFacesAndKeepsTheHeaderColours)
{
    const std::vector<uint8_t> file = build({});
    taxi_scene_mesh mesh{};
    ASSERT_EQ(taxi_scene_mesh_load_memory(&mesh, file.data(), file.size()), nullptr);
    EXPECT_EQ(mesh.vertex_count, 4u);
    ASSERT_EQ(mesh.face_count, 2u);
    // The triangle on material 0 sorts before the quad on material 1.
    EXPECT_EQ(mesh.faces[0].material, 0);
    EXPECT_EQ(mesh.faces[0].corners, 3);
    EXPECT_EQ(mesh.faces[1].material, 1);
    EXPECT_EQ(mesh.materials[1].flags, 9);
    EXPECT_EQ(mesh.materials[1].texture, TAXI_SCENE_UNTEXTURED);
    EXPECT_EQ(mesh.scene_clear[0], 10);
    EXPECT_EQ(mesh.sky_texture, 0);
    EXPECT_EQ(mesh.sky_fill[2], 3);
    ASSERT_EQ(mesh.texture_count, 1u);
    EXPECT_EQ(mesh.textures[0].width, 2u);
    // Byte 6 is the third channel of the second texel (4 + 2), so this also shows that the pixels
    // keep their order.
    EXPECT_EQ(mesh.textures[0].pixels[6], 255);
    // A loaded record is refused, not replaced.
    EXPECT_NE(taxi_scene_mesh_load_memory(&mesh, file.data(), file.size()), nullptr);
    taxi_scene_mesh_free(&mesh);
    EXPECT_TRUE(mesh.textures.empty());
}

TEST(SceneMesh, OlderVersionsReadTheirShorterLayouts)
{
    scene_bytes qvm2;
    qvm2.version = 2;
    std::vector<uint8_t> file = build(qvm2);
    taxi_scene_mesh mesh{};
    ASSERT_EQ(taxi_scene_mesh_load_memory(&mesh, file.data(), file.size()), nullptr);
    // Eight-byte materials: their flags stay zero; no clear or sky fields.
    EXPECT_EQ(mesh.materials[1].flags, 0);
    EXPECT_EQ(mesh.scene_clear[0], 0);
    EXPECT_EQ(mesh.scene_clear[3], 255);
    EXPECT_EQ(mesh.sky_texture, -1);
    // The record is loaded again below, and a load into a filled record is refused, so it has to
    // be emptied first.
    taxi_scene_mesh_free(&mesh);

    // Version 3 has the flag bytes in its materials but no colour or sky fields in its header. The
    // faces still use only vertices 0 to 3, so the larger count tests the size of the vertex
    // section and not the range of the indices.
    scene_bytes qvm3;
    qvm3.version = 3;
    qvm3.vertices = 8200;
    file = build(qvm3);
    ASSERT_EQ(taxi_scene_mesh_load_memory(&mesh, file.data(), file.size()), nullptr);
    EXPECT_EQ(mesh.vertex_count, 8200u);
    taxi_scene_mesh_free(&mesh);
}

TEST(SceneMesh, DamagedFilesAreRefusedWithTheirSentence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct damage {
        const char *name;
        scene_bytes shape;
        // Changes the finished bytes; null where the shape alone makes the file invalid.
        std::function<void(std::vector<uint8_t> *)> poke;
        const char *sentence;
    };
    auto with = [](auto change) {
        scene_bytes s;
        change(&s);
        return s;
    };
    // The inner lambda captures by value because it runs long after this call has returned, when
    // at and f no longer exist.
    auto poke_f32 = [](size_t at, float f) {
        return [=](std::vector<uint8_t> *b) { std::memcpy(b->data() + at, &f, 4); };
    };
    // Offsets in the version-6 file: clear colour at 20 to 23, sky index at 24, fill at 28 to 31,
    // vertices from 32 and faces from face0, which is 80. Two faces of 44 bytes put the materials
    // at face0 + 88, and two materials of 12 bytes put the texture at face0 + 88 + 24. The second
    // face's coordinates start at face0 + 44 + 12; 24 bytes on, past six floats, is the first
    // value of the fourth pair.
    const std::vector<damage> cases = {
        {"tag", {}, [](auto *b) { (*b)[3] = '7'; }, "Invalid scene header."},
        {"short header", {}, [](auto *b) { b->resize(12); }, "Invalid scene header."},
        {"12,289 faces", with([](scene_bytes *s) { s->faces = 12289; }), nullptr, "Invalid scene header."},
        {"513 materials", with([](scene_bytes *s) { s->materials = 513; }), nullptr, "Invalid scene header."},
        {"no textures", with([](scene_bytes *s) { s->textures = 0; }), nullptr, "Invalid scene header."},
        {"clear alpha", {}, [](auto *b) { (*b)[23] = 254; }, "Invalid scene clear color."},
        {"sky equals T", with([](scene_bytes *s) { s->sky = 1; }), nullptr, "Invalid sky texture reference."},
        {"fill alpha", {}, [](auto *b) { (*b)[31] = 0; }, "Invalid sky lower fill."},
        {"vertex payload short", {}, [](auto *b) { b->resize(face0 + 10); }, "Invalid scene payload."},
        {"material payload short", {}, [](auto *b) { b->resize(face0 + 88 + 14); }, "Invalid material payload."},
        {"texture 256", {}, [](auto *b) { taxi_le_put_u32(b->data() + face0 + 88, 256); },
         "Invalid texture reference."},
        {"texture width 0", {}, [](auto *b) { taxi_le_put_u32(b->data() + face0 + 88 + 24, 0); },
         "Invalid texture dimensions."},
        {"texture pixels short", {}, [](auto *b) { b->pop_back(); }, "Invalid texture pixels."},
        {"one byte more", {}, [](auto *b) { b->push_back(0); }, "Trailing scene data."},
        {"infinite vertex", {}, poke_f32(32 + 4, std::numeric_limits<float>::infinity()), "Invalid vertex."},
        {"five corners", {}, [](auto *b) { (*b)[face0] = 5; }, "Invalid polygon size."},
        {"material 2 of 2", {}, [](auto *b) { (*b)[face0 + 2] = 2; }, "Invalid material reference."},
        // The triangle's fourth corner is not used, but its coordinates must
        // still be finite.
        {"triangle's fourth uv", {}, poke_f32(face0 + 44 + 12 + 24, nan), "Invalid texture coordinate."},
        {"quad vertex 4 of 4", {}, [](auto *b) { (*b)[face0 + 10] = 4; }, "Invalid vertex reference."},
    };
    for (const damage &d : cases) {
        std::vector<uint8_t> file = build(d.shape);
        // Calling an empty std::function throws, so cases without a poke have to be skipped here.
        if (d.poke)
            d.poke(&file);
        taxi_scene_mesh mesh{};
        const char *sentence = taxi_scene_mesh_load_memory(&mesh, file.data(), file.size());
        ASSERT_NE(sentence, nullptr) << d.name;
        EXPECT_STREQ(sentence, d.sentence) << d.name;
        // A refused load leaves no faces or textures behind, which is why the record is not freed
        // here.
        EXPECT_TRUE(mesh.faces.empty() && mesh.textures.empty()) << d.name;
    }
}

TEST(SceneMesh, UnusedFourthIndexAndUntexturedMaterialAreAccepted)
{
    // The triangle's fourth index is 0xFFFF in the fixture; material 1 is
    // untextured with T = 1.
    const std::vector<uint8_t> file = build({});
    taxi_scene_mesh mesh{};
    EXPECT_EQ(taxi_scene_mesh_load_memory(&mesh, file.data(), file.size()), nullptr);
    // Emptied first, so that the next load fails for the missing file and not because the record
    // is in use.
    taxi_scene_mesh_free(&mesh);
    EXPECT_STREQ(taxi_scene_mesh_load(&mesh, "/nonexistent/scene.qvm"),
                 "Cannot open extracted scene. Run tools/extract_scene.py first.");
}

TEST(SceneMesh, FilterRuleAndTextRegistration)
{
    static taxi_text_texture_table table{};
    EXPECT_EQ(taxi_text_texture_register(&table, 7), 0);
    // Registering an id twice succeeds, and so does id 0; yet id 0 does not count as text in the
    // filter check below.
    EXPECT_EQ(taxi_text_texture_register(&table, 7), 0);
    EXPECT_EQ(taxi_text_texture_register(&table, 0), 0);
    // Scenery 0: everything nearest; otherwise only registered text ids.
    EXPECT_EQ(taxi_texture_filter_nearest(&table, 0, 8), 1);
    EXPECT_EQ(taxi_texture_filter_nearest(&table, 1, 7), 1);
    EXPECT_EQ(taxi_texture_filter_nearest(&table, 1, 8), 0);
    EXPECT_EQ(taxi_texture_filter_nearest(&table, 1, 0), 0);
    // Ids that share a start slot probe past each other: 7 and 7 + 32768
    // give the same (id x 31153) AND 0x7FFF.
    EXPECT_EQ(taxi_text_texture_register(&table, 7 + 32768), 0);
    EXPECT_EQ(taxi_text_texture_registered(&table, 7 + 32768), 1);
    // This id starts at the same slot as the two before it, (7 x 31153) AND 0x7FFF = 21463, so the
    // lookup has to pass both of them before it can answer no.
    EXPECT_EQ(taxi_text_texture_registered(&table, 7 + 65536), 0);

    // A full table refuses a new id and still answers for the ones it holds.
    static taxi_text_texture_table full{};
    // The slots are filled directly, not through the hash, so an id need not sit near its start
    // slot: 100003 is in slot 3 but starts at 8627, and the lookup has to probe on to reach it.
    for (uint32_t i = 0; i < TAXI_TEXT_TEXTURE_SLOTS; ++i)
        full.slots[i] = 100000 + i;
    EXPECT_EQ(taxi_text_texture_register(&full, 5), -1);
    EXPECT_EQ(taxi_text_texture_registered(&full, 100000 + 3), 1);
    // No slot is empty here, so the search for an absent id has to end by itself once the slots
    // are used up.
    EXPECT_EQ(taxi_texture_filter_nearest(&full, 1, 5), 0);
}

// Texture i has id 100 + i, and only texture 33 has a second id, so a result of 133 means the
// original and 999 the replacement. A request is counted for texture 33 even when a fade or the
// pause palette keeps the original, while a bind is counted only when 999 is returned. Index 40
// equals the texture count and gives 0.
TEST(SceneMesh, TextureIdPicksTheReplacementOnlyWhenNothingFades)
{
    taxi_scene_mesh mesh{};
    mesh.texture_count = 40;
    mesh.textures.assign(40, taxi_source_texture{});
    for (uint32_t i = 0; i < 40; ++i)
        mesh.textures[i].id = 100 + i;
    mesh.textures[33].second_id = 999;
    struct row {
        const char *name;
        taxi_scene_texture_state state;
        uint32_t index, want, requests, binds;
    };
    const row rows[] = {
        {"plain texture", {2, 0, 31, 0, 0, 0}, 5, 105, 0, 0},
        {"4K test, no fade", {2, 0, 31, 0, 0, 0}, 33, 999, 1, 1},
        {"smoothed", {1, 0, 31, 0, 0, 0}, 33, 133, 1, 0},
        {"fading", {2, 0, 30, 0, 0, 0}, 33, 133, 1, 0},
        {"pause palette", {2, 0, 31, 1, 0, 0}, 33, 133, 1, 0},
        {"pause palette in attract", {2, 0, 31, 1, 1, 0}, 33, 999, 1, 1},
        {"city 2", {2, 1, 31, 0, 0, 0}, 33, 133, 0, 0},
        {"beyond the textures", {2, 0, 31, 0, 0, 0}, 40, 0, 0, 0},
    };
    for (const row &r : rows) {
        taxi_scene_ai_4k_counters counters{};
        EXPECT_EQ(taxi_scene_texture_id(&mesh, &r.state, r.index, &counters), r.want) << r.name;
        EXPECT_EQ(counters.requests, r.requests) << r.name;
        EXPECT_EQ(counters.binds, r.binds) << r.name;
    }
}

// The upload test makes GL calls, so it runs on the GpuFrame fixture and not as a plain TEST.
class SceneMeshUpload : public GpuFrame {};

// The upload hands on the sentence of a replacement whose path cannot be
// built; a replacement file that is missing keeps the original texture and
// is no failure.
TEST_F(SceneMeshUpload, ReportsAReplacementPathThatCannotBeBuilt)
{
    static const uint8_t texel[4] = {1, 2, 3, 255};
    // 4,091 characters with the slash, so the folder is valid by itself and fails only when the
    // asset's name is added to it.
    const std::string deep = "/" + std::string(4090, 'a');
    struct upload_case {
        const char *name;
        const char *folder;
        const char *sentence;
    };
    const upload_case cases[] = {
        {"no folder", "", "AI 4K texture executable path failed."},
        {"a folder too long for the path", deep.c_str(), "AI 4K texture asset path failed."},
        {"no replacement file", "/nonexistent", nullptr},
    };
    for (const upload_case &c : cases) {
        taxi_scene_mesh mesh{};
        taxi_source_texture t{};
        t.width = 1;
        t.height = 1;
        t.pixels = const_cast<uint8_t *>(texel);
        // One texture more than the index of the replaceable one, so that index exists. The
        // entries share one static texel that the mesh does not own.
        mesh.textures.assign(TAXI_SCENE_AI_4K_TEXTURE + 1, t);
        mesh.texture_count = TAXI_SCENE_AI_4K_TEXTURE + 1;
        const taxi_scene_texture_state state{2, 0, 31, 0, 0, 0};
        // Whatever the upload prints is caught and dropped; only the returned sentence is judged.
        testing::internal::CaptureStderr();
        const char *s = taxi_scene_mesh_upload(&mesh, &state, c.folder);
        testing::internal::GetCapturedStderr();
        EXPECT_STREQ(s, c.sentence) << c.name;
        EXPECT_NE(mesh.textures[0].id, 0u) << c.name << ": the scene textures are uploaded first";
        // A failed upload still leaves texture names behind, so they are deleted in each case; GL
        // ignores a name of 0. The pixel pointers are cleared because they point at static data
        // that must never be freed.
        for (taxi_source_texture &u : mesh.textures) {
            glDeleteTextures(1, &u.id);
            u.pixels = nullptr;
        }
    }
}

// The generated meshes agree with the world, the indexed scene, the palette
// and the descriptor they sit beside.
TEST(SceneMeshGen, EveryScenesMeshMatchesItsWorldIndexedSceneAndPalette)
{
    const std::array<uint16_t, 256> palette = palette_gen_scene();
    for (int scene = 0; scene < WORLD_GEN_SCENES; ++scene) {
        SCOPED_TRACE(world_gen_scene_names[scene]);
        const world_gen_world world = world_gen_scene(scene);
        const indexed_scene_gen_scene indexed = indexed_scene_gen_build(world);
        const std::vector<uint8_t> bytes = scene_mesh_gen_bytes(world, indexed, palette);
        const std::string name = world_gen_scene_names[scene];
        // Generator and stored asset have to agree byte for byte, so a change to the generator
        // needs the asset set made again.
        EXPECT_EQ(fixture_asset_bytes((name + ".qvm").c_str()), bytes) << "the asset set holds the same file";

        taxi_scene_mesh mesh{};
        ASSERT_EQ(taxi_scene_mesh_load_memory(&mesh, bytes.data(), bytes.size()), nullptr);
        EXPECT_EQ(mesh.vertex_count, world.vertices.size());
        EXPECT_EQ(mesh.face_count, world.polygons.size());
        EXPECT_EQ(mesh.material_count, world.materials.size());
        // An assert, because the texel loop below uses the mesh's count to index indexed.textures.
        ASSERT_EQ(mesh.texture_count, indexed.textures.size());
        const std::vector<uint8_t> descriptor = fixture_asset_bytes(("scene-descriptors/" + name + ".bin").c_str());
        // The size is settled before the fixed offsets 4, 6 and 20 are read.
        ASSERT_EQ(descriptor.size(), 104u);
        EXPECT_EQ(mesh.sky_texture, taxi_le_i16(&descriptor[20]));
        EXPECT_EQ(taxi_le_u16(&descriptor[6]), mesh.texture_count);
        EXPECT_EQ(taxi_le_u16(&descriptor[4]), mesh.material_count);

        const indexed_scene_gen_texture &sky = indexed.textures[indexed.background];
        // The lower fill is the colour of the first pixel in the sky's bottom row: for a 4x3
        // texture that is pixel (3 - 1) x 4 = 8.
        const std::array<uint8_t, 4> fill = scene_mesh_gen_rgba(palette[sky.pixels[(sky.height - 1u) * sky.width]]);
        EXPECT_EQ(std::vector<uint8_t>(mesh.sky_fill, mesh.sky_fill + 4), std::vector<uint8_t>(fill.begin(), fill.end()));
        EXPECT_EQ(mesh.scene_clear[3], 255);

        for (uint32_t t = 0; t < mesh.texture_count; ++t) {
            const indexed_scene_gen_texture &src = indexed.textures[t];
            // The loop below runs over the source's pixels, so a smaller mesh texture would be
            // read past its end if the sizes were not asserted first.
            ASSERT_EQ(mesh.textures[t].width, src.width);
            ASSERT_EQ(mesh.textures[t].height, src.height);
            for (size_t i = 0; i < src.pixels.size(); ++i) {
                const uint8_t *got = mesh.textures[t].pixels + 4 * i;
                // Palette entries hold five bits per channel with red lowest, widened by x 255 /
                // 31 and rounded down: red 16 gives 4080 / 31 = 131. Index 0 is transparent and
                // gives four zero bytes, whatever colour the palette has there.
                const uint16_t c = palette[src.pixels[i]];
                const uint8_t want[4] = {
                    static_cast<uint8_t>(src.pixels[i] ? (c & 31) * 255 / 31 : 0),
                    static_cast<uint8_t>(src.pixels[i] ? ((c >> 5) & 31) * 255 / 31 : 0),
                    static_cast<uint8_t>(src.pixels[i] ? ((c >> 10) & 31) * 255 / 31 : 0),
                    static_cast<uint8_t>(src.pixels[i] ? 255 : 0)};
                ASSERT_EQ(std::memcmp(got, want, 4), 0) << "texture " << t << " texel " << i;
            }
        }
        for (uint32_t m = 0; m < mesh.material_count; ++m) {
            // In a world material, byte 14 is the palette index of the flat colour, byte 16 the
            // texture and byte 20 the flags.
            const world_gen_material &wm = world.materials[m];
            EXPECT_EQ(mesh.materials[m].texture, wm.bytes[16] == 255 ? 255u : wm.bytes[16]);
            EXPECT_EQ(mesh.materials[m].flags, wm.bytes[20]);
            const std::array<uint8_t, 4> flat = scene_mesh_gen_rgba(palette[wm.bytes[14]]);
            EXPECT_EQ(std::memcmp(mesh.materials[m].colour, flat.data(), 4), 0) << "material " << m;
        }
        taxi_scene_mesh_free(&mesh);
    }
}
