#include "gpu/source_owned.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/path.h"
#include "display/graphics/graphics_owner.h"
#include "display/graphics/owned_taxi.h"
#include "display/palette/city_palette.h"
#include "display/scene/effect_render.h"
#include "gpu/capture_file.h"
#include "gpu/drive_art.h"
#include "gpu/scene_mesh.h"

taxi_owned_taxi owned_taxi = {0xFFFFFFFF, 0, {}, {}, {}, {}, 0, {}, {}, {}};

namespace {

enum : uint32_t {
    kNoFrame = 0xFFFFFFFF,
    kHalfTiles = 64,      // a 64x64 half of 4-bit tiles
    kTaxiBank = 4,        // the OBJ palette bank of the taxi's colours
    kOwnedSourceBank = 16,
};

// The sine and cosine of -roll from the runtime tables (4,096 a turn).
void turned_by(const int32_t *trig, int32_t roll, int32_t *sine, int32_t *cosine)
{
    const uint32_t angle = static_cast<uint32_t>(-roll) & 0xFFF;
    *sine = trig[angle];
    *cosine = trig[4096 + angle];
}

// Empties the OBJ queue, the published count and the affine area, so that
// the routine's halves and the effects are the only OBJs of the frame.
void clear_objects(taxi_owner *t)
{
    t->queue->total = 0;
    std::memset(t->queue->bank_count, 0, sizeof t->queue->bank_count);
    t->transport->total = 0;
    t->transport->affine_count = 0;
    t->transport->slots = {};
    owned_taxi.visible[0] = owned_taxi.visible[1] = 0;
    std::memset(owned_taxi.effect_visible, 0, sizeof owned_taxi.effect_visible);
    owned_taxi.count = 0;
}

// The matrix of an entry: its affine group of the slots being filled (before
// the publish) or of the published image, or the identity.
void entry_matrix(const taxi_oam_transport &t, const taxi_oam_entry &e, bool published, int16_t out[4])
{
    if (!(e.attr0 & 0x0100)) {
        const int16_t identity[4] = {256, 0, 0, 256};
        std::memcpy(out, identity, sizeof identity);
        return;
    }
    const uint32_t group = (e.attr1 >> 9) & 31;
    if (published) {
        for (uint32_t k = 0; k < 4; ++k)
            out[k] = t.image.entries[4 * group + k].affine;
        return;
    }
    const taxi_obj_affine_slot &m = t.slots.slots[group];
    const int16_t values[4] = {m.pa, m.pb, m.pc, m.pd};
    std::memcpy(out, values, sizeof values);
}

// The field of a queued entry: its position, 128 square when double-size
// (attribute 0 bits 8 and 9 both set) else 64, and the double-size flag.
void half_field(const taxi_obj_position &at, const taxi_oam_entry &e, int32_t out[5])
{
    const uint32_t doubled = (e.attr0 & 0x0300) == 0x0300 ? 1 : 0;
    const int32_t size = doubled ? 128 : 64;
    const int32_t field[5] = {at.x, at.y, size, size, int32_t(doubled)};
    std::memcpy(out, field, sizeof field);
}

// The routine's halves are the first queued OBJs, all in the depth bank,
// each on one of the taxi art's two 64-tile halves. Null, or the sentence.
const char *check_halves(const taxi_owner *t)
{
    const taxi_obj_queue &q = *t->queue;
    if (q.bank_count[0] != 0 || q.bank_count[1] != 0 || q.bank_count[2] > 2)
        return "Owned published object count invalid.";
    const uint32_t first = (t->assets->tile_address[1] - TAXI_OBJ_VRAM) / 32;
    for (uint32_t i = 0; i < q.bank_count[2]; ++i) {
        const uint32_t tile = q.banks[2][i].attr2 & 0x3FF;
        if (tile < first || (tile - first != 0 && tile - first != kHalfTiles))
            return "Owned taxi tile selection invalid.";
    }
    return nullptr;
}

// The effect requests placed beside the halves: each queued one decoded at
// its own size into its slot with its field and matrix. `ids` gets the id of
// every queued entry of the depth bank. Null, or the sentence.
const char *place_effects(const taxi_compose_drive &d, uint16_t ids[TAXI_OWNED_OBJECTS])
{
    taxi_owner *t = d.owned_owner;
    taxi_owned_taxi &o = owned_taxi;
    const int32_t effects = d.effect_count < 0 || !d.effects ? 0 : d.effect_count;
    for (int32_t i = 0; i < effects && i < int32_t(TAXI_OWNED_EFFECTS); ++i) {
        taxi_obj_placement placed{};
        const uint32_t before = t->queue->bank_count[2];
        const int r = taxi_effect_render_owned(t, &d.effects[i], 0, 0, 0, &placed);
        if (r < 0)
            return "Owned effect placement failed.";
        if (r == 0)
            continue;
        if (placed.bank != 2 || t->queue->bank_count[2] != before + 1)
            return "Owned effect bucket unsupported.";
        const taxi_oam_entry &e = t->queue->banks[2][placed.index];
        const uint32_t width = t->queue->last_width, height = t->queue->last_height;
        if (taxi_obj_tiles_rgba(o.effect_pixels[i], sizeof o.effect_pixels[i], t->assets, t->ram, t->vram, e.attr2,
                                width, height) != 0)
            return "Owned effect pixel decode failed.";
        const int32_t field[5] = {placed.x, placed.y, placed.width, placed.height, int32_t(placed.doubled)};
        std::memcpy(o.effect_fields[i], field, sizeof field);
        entry_matrix(*t->transport, e, false, o.effect_matrices[i]);
        o.effect_visible[i] = 1;
        ids[placed.index] = static_cast<uint16_t>(2 + i);
    }
    return nullptr;
}

// The Bound's presentation palette: the OBJ and BG palette memory
// recomputed from the registrations through a copy of the Bound's fade held
// at the presentation's fade cap.
const char *bound_palette(const taxi_compose_drive &d)
{
    taxi_owner *t = d.owned_owner;
    taxi_registered_fade fade = *d.bound_fade;
    fade.fade.level = static_cast<uint16_t>(d.textures.city_fade_cap);
    taxi_display_part part{t->table, t->ram, &fade, t->image, t->image_size, 240, 160};
    return taxi_city_palette_apply(&part) != 0 ? "Bound presentation palette invalid." : nullptr;
}

const char *run_routine(const taxi_compose_drive &d, uint32_t frame, const int32_t centres[4], int32_t depth,
                        int32_t scale, int32_t roll)
{
    taxi_owner *t = d.owned_owner;
    taxi_owned_taxi &o = owned_taxi;
    clear_objects(t);
    int32_t sine = 0, cosine = 0;
    turned_by(d.trig, roll, &sine, &cosine);
    const int32_t half0[3] = {centres[0], centres[1], depth}, half1[3] = {centres[2], centres[3], depth};
    o.copies.count = 0;
    if (taxi_render_owned(t, &o.copies, &o.request, &o.palette, &o.cache, frame, d.driver, 1, 0, half0, half1, scale,
                          roll, sine, cosine, 240, 160, 0) != 0)
        return "Owned taxi rendering failed.";
    if (d.bound_fade)
        if (const char *fatal = bound_palette(d))
            return fatal;
    if (const char *fatal = check_halves(t))
        return fatal;
    const uint32_t first = (t->assets->tile_address[1] - TAXI_OBJ_VRAM) / 32;
    uint16_t ids[TAXI_OWNED_OBJECTS] = {};
    for (uint32_t i = 0; i < t->queue->bank_count[2]; ++i)
        ids[i] = static_cast<uint16_t>(((t->queue->banks[2][i].attr2 & 0x3FF) - first) / kHalfTiles);
    if (!d.source_attract_ai)
        if (const char *fatal = place_effects(d, ids))
            return fatal;
    // The depth bank in the publish's order: the publish sorts the same
    // position records, so the order of the ids sorted with them is the
    // published order.
    const taxi_obj_queue &q = *t->queue;
    const uint32_t count = q.bank_count[2];
    taxi_obj_sort_record queued[TAXI_OWNED_OBJECTS], named[TAXI_OWNED_OBJECTS];
    for (uint32_t i = 0; i < count; ++i) {
        queued[i] = {q.positions[i], q.banks[2][i]};
        named[i] = queued[i];
        named[i].entry.attr2 = ids[i];
    }
    if (taxi_obj_sort(queued, count) != 0 || taxi_obj_sort(named, count) != 0)
        return "Owned object publication failed.";
    if (taxi_ordinary_objects_publish(t) != 0)
        return "Owned object publication failed.";
    if (t->transport->total != count)
        return "Owned published object count invalid.";
    const taxi_oam_image &image = t->transport->image;
    for (uint32_t k = 0; k < count; ++k) {
        const taxi_oam_entry &e = image.entries[k], &was = queued[k].entry;
        const uint32_t id = named[k].entry.attr2;
        if (id >= TAXI_OWNED_OBJECTS || e.attr0 != was.attr0 || e.attr1 != was.attr1 || e.attr2 != was.attr2)
            return "Owned publication identity mismatch.";
        if (id < 2) {
            half_field(queued[k].position, e, o.fields[id]);
            entry_matrix(*t->transport, e, true, o.matrices[id]);
            o.visible[id] = 1;
        } else {
            entry_matrix(*t->transport, e, true, o.effect_matrices[id - 2]);
        }
        o.requests[k] = named[k];
    }
    o.count = count;
    return nullptr;
}

// One capture file at "<path><suffix>" of the taxi capture path.
const char *write_capture(const taxi_compose_drive &d, const char *suffix, const void *data, size_t size,
                          const taxi_capture_sentences &sentences)
{
    return taxi_capture_file_beside(d.capture_files, d.source_capture_path, suffix, data, size, sentences);
}

// The capture of the published taxi: the OAM (entries past the published
// count hidden), OBJ tiles and OBJ palette the CPU layer is drawn from, the
// layer itself and what it was placed by. Null, or the fatal sentence.
const char *write_oam_capture(const taxi_compose_drive &d, uint32_t frame, const int32_t centres[4], int32_t depth,
                              int32_t scale, int32_t roll, int32_t sine, int32_t cosine)
{
    const taxi_owner &t = *d.owned_owner;
    taxi_oam_image oam = t.transport->image;
    for (uint32_t k = 0; k < TAXI_OAM_ENTRIES; ++k)
        if (k >= t.transport->total || k >= owned_taxi.count || owned_taxi.requests[k].entry.attr2 >= 2)
            oam.entries[k].attr0 = static_cast<uint16_t>((oam.entries[k].attr0 & ~0x0300u) | 0x0200u);
    std::vector<uint8_t> layer(240 * 160 * 4);
    if (taxi_oam_layer(layer.data(), 240, 160, &oam, t.assets, t.ram, t.vram) != 0)
        return "Native taxi OAM layer failed.";
    std::vector<uint8_t> input(sizeof oam + TAXI_OBJ_TILE_BYTES + 512);
    std::memcpy(input.data(), &oam, sizeof oam);
    std::memcpy(input.data() + sizeof oam, t.assets->tiles, TAXI_OBJ_TILE_BYTES);
    std::memcpy(input.data() + sizeof oam + TAXI_OBJ_TILE_BYTES, t.ram->colours + 256, 512);
    if (const char *fatal = write_capture(d, ".oam-input.bin", input.data(), input.size(),
                                          {"Taxi OAM capture path too long.", "Taxi OAM input capture unavailable.",
                                           "Taxi OAM input capture failed."}))
        return fatal;
    if (const char *fatal = write_capture(d, ".oam-layer.rgba", layer.data(), layer.size(),
                                          {"Taxi layer capture path too long.", "Taxi layer capture unavailable.",
                                           "Taxi layer capture failed."}))
        return fatal;
    char json[512];
    const int n = std::snprintf(
        json, sizeof json,
        "{\"driver\":%u,\"frame\":%u,\"scale\":%d,\"depth\":%d,\"roll\":%u,\"sine\":%d,\"cosine\":%d,"
        "\"centers\":[[%d,%d],[%d,%d]],\"scope\":\"Native live published opaque affine taxi CPU layer, source240 "
        "diagnostic; scenery/shadows/other actors/HUD/priority/full original frame unverified\"}\n",
        unsigned(d.driver), unsigned(frame), scale, depth, static_cast<uint32_t>(roll), sine, cosine, centres[0],
        centres[1], centres[2], centres[3]);
    if (n < 0 || size_t(n) >= sizeof json)
        return "Taxi layer metadata close failed.";
    if (const char *fatal = write_capture(d, ".oam-layer.json", json, size_t(n),
                                          {"Taxi layer metadata path too long.", "Taxi layer metadata unavailable.",
                                           "Taxi layer metadata close failed."}))
        return fatal;
    if (!d.source_frame_cpu_requested)
        return nullptr;
    std::vector<uint8_t> combined(layer.size());
    if (taxi_source_cpu_frame_combine(&world_compose.source_cpu, layer.data(), combined.data()) != 0)
        return "Combined CPU taxi frame has no scenery.";
    return write_capture(d, ".scene-shadow-taxi.rgba", combined.data(), combined.size(),
                         {"Combined CPU frame path too long.", "Combined CPU frame unavailable.",
                          "Combined CPU frame capture failed."});
}

} // namespace

uint32_t taxi_owned_frame_texture(const taxi_compose_drive *d, uint32_t frame, const int32_t centres[4],
                                  int32_t depth, int32_t scale, int32_t roll, const char **fatal)
{
    if (!fatal)
        return 0;
    *fatal = nullptr;
    if (!d || !d->owned_owner || !d->trig || !centres) {
        *fatal = "Owned taxi rendering failed.";
        return 0;
    }
    if (d->owned_initialize && (*fatal = d->owned_initialize(d->owned_user)) != nullptr)
        return 0;
    taxi_owned_taxi &o = owned_taxi;
    taxi_drive_art &a = drive_art;
    if (!a.taxi_owned_texture) {
        glGenTextures(1, &a.taxi_owned_texture);
        o.cache = kNoFrame;
    }
    if (d->driver != o.cached_driver) {
        o.cache = kNoFrame;
        o.cached_driver = d->driver;
    }
    if ((*fatal = run_routine(*d, frame, centres, depth, scale, roll)) != nullptr)
        return 0;
    if (d->source_capture_path) {
        int32_t sine = 0, cosine = 0;
        turned_by(d->trig, roll, &sine, &cosine);
        if ((*fatal = write_oam_capture(*d, frame, centres, depth, scale, roll, sine, cosine)) != nullptr)
            return 0;
    }
    const taxi_owner *t = d->owned_owner;
    uint8_t pixels[128 * 64 * 4];
    if (taxi_tiles_rgba(pixels, t->assets, t->ram, t->vram, kTaxiBank) != 0) {
        *fatal = "Owned taxi pixels failed.";
        return 0;
    }
    texture_mode_bind(a.taxi_owned_texture, d->textures.scenery);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    taxi_source_texture *record = upload_source_sprite(128, 64, pixels, fatal);
    if (!record)
        return 0;
    taxi_sprite_source_set_bank(record, kOwnedSourceBank);
    return a.taxi_owned_texture;
}
