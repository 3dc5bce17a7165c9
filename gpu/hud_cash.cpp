// The cash and rank digit tiles: the handheld HUD routines run each frame on
// a private copy of the owned graphics state, and their decoded tiles become
// the HUD's slot textures. (Apart from gpu/hud_draw.cpp because the display
// HUD composition and the fare display name their rank records alike.)
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "display/graphics/graphics_owner.h"
#include "display/graphics/graphics_package.h"
#include "display/hud/hud_compose.h"
#include "display/obj/sprite_art.h"
#include "display/palette/palette.h"
#include "gpu/drive_art.h"
#include "gpu/hud_draw.h"
#include "gpu/scene_mesh.h"
#include "platform/files.h"

namespace {

// The private owned state (its records, the copy requests, the HUD owner
// of the rank digits) and which kind of copy it holds.
struct cash_owner {
    taxi_graphics_package package{};
    taxi_obj_assets assets{};
    taxi_palette_registration registry{};
    taxi_palette_ram banks{};
    taxi_fonts fonts{};
    taxi_obj_queue queue{};
    taxi_oam_transport transport{};
    taxi_oam_image base{};
    taxi_obj_affine_slots matrices{};
    taxi_owner owner{};
    taxi_sprite_copy_queue copies{};
    taxi_transfer_request dma{};
    taxi_hud_owner hud{};
    int package_loaded = 0;
    // 1 when the records were copied from the live owner, 0 when they were built from the package;
    // take_owner switches between the two.
    int shared_copy = 0;
    // The HUD initialisation count at the time of the shared copy; a different count makes
    // take_owner copy again.
    uint32_t shared_revision = 0;
    // The last upload of each slot: its fade cap and grey, valid while the
    // drive art's generation holds.
    int16_t slot_cap[21]{};
    int8_t slot_grey[21]{};
    bool slot_valid[21]{};
    // The inputs of the last run of the routines: the same wheels and rank
    // digits over the same private copy give the same tiles.
    bool last_valid = false;
    uint8_t last_wheels[76]{};
    bool last_ranked = false;
    uint32_t last_digits[2]{};
    // Slots filled by the last complete run, 19 or 21; the shortcut returns it unchanged.
    int last_count = 0;
};

// The owner's package buffer goes with the owner, also when the program
// ends without freeing it.
struct cash_owner_delete {
    void operator()(cash_owner *c) const
    {
        taxi_graphics_package_release(&c->package);
        delete c;
    }
};
using cash_owner_ptr = std::unique_ptr<cash_owner, cash_owner_delete>;

// Empty until cash_owned_textures first needs it, and again after cash_owned_textures_free.
cash_owner_ptr &state()
{
    static cash_owner_ptr s;
    return s;
}

// The owner is wired to the fields of *c itself, so a cash_owner must stay at its address once
// this has run. The image is borrowed: it belongs to the package buffer or to the live owner, and
// must outlive the use of these pointers.
void point_owner(cash_owner *c, const uint8_t *image, uint64_t size, uint32_t vram)
{
    c->owner = {&c->assets, &c->registry, &c->banks,  &c->fonts, &c->queue, &c->transport,
                &c->base,   &c->matrices, image,      size,      vram};
    c->hud = taxi_hud_owner{};
    c->hud.owner = &c->owner;
    c->hud.queue = &c->copies;
    c->hud.request = &c->dma;
}

// Readies the private records from one of two sources: the live owner while the start art is
// active, else the graphics package. Returns null when a copy is ready, or the message of the step
// that failed.
const char *take_owner(cash_owner *c)
{
    const taxi_hud_draw_state &d = hud_draw;
    if (d.start_art_owned_active) {
        if (c->shared_copy && c->shared_revision == d.bound_hud_initializations)
            return nullptr;
        const taxi_owner *live = d.live_owner;
        // All pointers are tested before the first record is copied, so a partly filled live owner
        // leaves the private copy as it was.
        if (!live || !live->assets || !live->table || !live->ram || !live->fonts || !live->queue ||
            !live->transport || !live->base || !live->matrices)
            return "Shared cash presentation palette failed.";
        c->assets = *live->assets;
        c->registry = *live->table;
        c->banks = *live->ram;
        c->fonts = *live->fonts;
        c->queue = *live->queue;
        c->transport = *live->transport;
        c->base = *live->base;
        c->matrices = *live->matrices;
        point_owner(c, live->image, live->image_size, live->vram);
        if (taxi_hud_cash_palette_init(&c->owner) != 0)
            return "Shared cash presentation palette failed.";
        // cash_owned_textures refuses to run with requests still queued, so the copy starts with
        // none.
        c->copies.count = 0;
        c->shared_revision = d.bound_hud_initializations;
        c->shared_copy = 1;
        std::printf("NATIVE SHARED CASH OWNER: copied initialized HUD object and palette owners for presentation.\n");
        return nullptr;
    }
    // After a shared copy the records no longer come from the package, so a loaded package alone
    // is not enough and everything is built again.
    if (c->package_loaded && !c->shared_copy)
        return nullptr;
    c->shared_copy = 0;
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    if (taxi_drive_art_path(d.executable_path, "taxis/graphics.qvg", path, sizeof path))
        return "Cash package path failed.";
    // The old buffer goes before the load writes the record, and the flag is cleared so that a
    // failed load is tried again on the next call.
    taxi_graphics_package_release(&c->package);
    c->package_loaded = 0;
    if (taxi_graphics_package_load(&c->package, path) != 0)
        return "Cash package invalid.";
    c->package_loaded = 1;
    c->assets = taxi_obj_assets{};
    c->registry = taxi_palette_registration{};
    c->banks = taxi_palette_ram{};
    c->fonts = taxi_fonts{};
    c->queue = taxi_obj_queue{};
    c->transport = taxi_oam_transport{};
    c->base = taxi_oam_image{};
    c->matrices = taxi_obj_affine_slots{};
    c->copies = taxi_sprite_copy_queue{};
    c->registry.source_flags = 4;
    point_owner(c, c->package.image, c->package.size, TAXI_OWNER_VRAM);
    if (taxi_ordinary_graphics_owned(&c->owner, 1) != 0 || taxi_hud_cash_palette_sources(&c->registry) != 0 ||
        taxi_hud_cash_palette_init(&c->owner) != 0)
        return "Cash owners invalid.";
    std::printf("NATIVE CASH TILES: original queued group5/6 updates and blank clears,19 decoded slots; full frame "
                "service remains pending.\n");
    return nullptr;
}

// The slot textures, made again after the drive art's release deleted them
// (they are sprite sources of the drive art).
const char *make_slots(cash_owner *c)
{
    taxi_hud_textures &t = hud_textures;
    // The 21 names are made together, so the first one stands for all. A changed generation means
    // the drive art's release has deleted them.
    if (t.cash_slots[0] != 0 && t.cash_generation == drive_art.generation)
        return nullptr;
    glGenTextures(21, t.cash_slots);
    t.cash_generation = drive_art.generation;
    // New names hold no image. Clearing the flags forces each slot through the upload, and also
    // defeats the shortcut in cash_owned_textures, which asks for valid slots.
    std::memset(c->slot_valid, 0, sizeof c->slot_valid);
    // Slots 19 and 20 take the two rank digits; slots 0 to 18 hold cash tiles and are not
    // registered as text.
    if (taxi_text_texture_register(&original_text_texture_table, t.cash_slots[19]) != 0 ||
        taxi_text_texture_register(&original_text_texture_table, t.cash_slots[20]) != 0)
        return "Rank digit text protection failed.";
    return nullptr;
}

// The live records as they were before the routines ran, compared byte for byte afterwards when
// the check variable is set.
struct live_snapshot {
    taxi_palette_ram banks;
    taxi_palette_registration registry;
    uint8_t tiles[TAXI_OBJ_TILE_BYTES];
};

} // namespace

// Queues the cash and rank updates on the private owner, flushes them into its tile memory,
// decodes the tiles to RGBA and uploads those that changed. Returns the number of slots in use, 21
// with a rank shown and 19 without, or -1 with a message in *fatal. A null `fatal` gives -1 alone.
int cash_owned_textures(const taxi_cash_glyphs *wheels, const taxi_hud_rank_plan *plan, const char **fatal)
{
    if (!wheels || !fatal) {
        if (fatal)
            *fatal = "Cash presentation enqueue failed.";
        return -1;
    }
    cash_owner_ptr &s = state();
    if (!s)
        s.reset(new cash_owner());
    cash_owner *c = s.get();
    // Read before take_owner, which may replace the copy; same_owner compares against these to
    // tell whether it did.
    const uint32_t copy_kind = c->shared_copy ? 1 : 0, revision = c->shared_revision;
    if ((*fatal = take_owner(c)) || (*fatal = make_slots(c)))
        return -1;
    const bool ranked = plan && plan->shown;
    // A frame whose wheels, rank digits, owner copy, slots, cap and grey are
    // those of the last one has its tiles in GL already.
    const uint32_t digits[2] = {ranked ? plan->digits[0].frame : 0, ranked ? plan->digits[1].frame : 0};
    const bool same_owner = (c->shared_copy ? 1u : 0u) == copy_kind && c->shared_revision == revision;
    // The wheels are compared as their 76 raw bytes, the size asserted for the view below. The
    // check variable turns the shortcut off, so that the routines run and there is something to
    // check.
    if (c->last_valid && same_owner && c->last_ranked == ranked && std::memcmp(c->last_wheels, wheels, 76) == 0 &&
        std::memcmp(c->last_digits, digits, sizeof digits) == 0 && std::getenv("TAXI_CASH_LIVE_OWNER_CHECK") == nullptr) {
        bool kept = true;
        for (int i = 0; i < c->last_count && kept; ++i)
            kept = c->slot_valid[i] && c->slot_cap[i] == hud_draw.city_fade_cap &&
                   c->slot_grey[i] == (hud_draw.greyed ? 1 : 0);
        if (kept)
            return c->last_count;
    }
    // Cleared before the work starts and set again at the very end, so a run that fails half way
    // cannot be taken for a finished one.
    c->last_valid = false;

    // With the check variable, the live owner's records are compared after.
    const taxi_owner *live = hud_draw.live_owner;
    const bool check = std::getenv("TAXI_CASH_LIVE_OWNER_CHECK") != nullptr && live && live->ram && live->table &&
                       live->assets;
    std::unique_ptr<live_snapshot> before;
    if (check) {
        before = std::make_unique<live_snapshot>();
        before->banks = *live->ram;
        before->registry = *live->table;
        std::memcpy(before->tiles, live->assets->tiles, sizeof before->tiles);
    }

    taxi_hud_cash_view view{};
    static_assert(sizeof view == 76);
    // The wheels and the view have the same layout under two types, so the bytes are copied across
    // rather than the pointer cast.
    std::memcpy(&view, wheels, sizeof view);
    // Requests left over from another run would be flushed together with these, so a queue that is
    // not empty counts as a failure.
    if (c->copies.count != 0 || taxi_hud_cash_enqueue(&c->owner, &c->copies, &c->dma, &view) != 0) {
        *fatal = "Cash presentation enqueue failed.";
        return -1;
    }
    if (ranked) {
        taxi_rank_hud_plan request{};
        request.shown = plan->shown;
        request.slot_key = plan->slot_key;
        request.x = plan->x;
        request.y = plan->y;
        for (int k = 0; k < 2; ++k)
            request.digits[k] = {plan->digits[k].source, plan->digits[k].frame, plan->digits[k].sprite,
                                 plan->digits[k].set,    0,                     plan->digits[k].x,
                                 plan->digits[k].y};
        if (taxi_rank_hud_enqueue(&c->hud, &request) != 0) {
            *fatal = "Rank presentation enqueue failed.";
            return -1;
        }
    }
    // Source bytes for requests that name TAXI_HUD_BLANK: the flush is given this array for them
    // beside the owner's image.
    static const uint8_t blank[64] = {};
    taxi_transfer_request scratch{};
    // The destination is the private copy's tile memory, so the live owner's tiles are not the
    // target.
    taxi_copy_flush_context flush{c->owner.image, c->owner.image_size, c->assets.tiles, TAXI_OBJ_TILE_BYTES,
                                  c->owner.vram,  0,                   &c->copies,      &scratch};
    const taxi_copy_source source{TAXI_HUD_BLANK, blank, sizeof blank};
    if (taxi_sprite_copy_flush_sources_owned(&flush, &source, 1) != 0) {
        *fatal = "Cash presentation publication failed.";
        return -1;
    }
    // A tile is 8 x 16 RGBA texels, 8 x 16 x 4 = 512 bytes. The cash tiles come first and the rank
    // digits start at 19 x 512 = 9728. Decoding has to follow the flush, which puts the queued
    // tile data in place.
    uint8_t tiles[21 * 512];
    if (taxi_hud_cash_decode(tiles, &c->owner) != 0) {
        *fatal = "Native cash tile decoding failed.";
        return -1;
    }
    if (ranked && taxi_rank_hud_decode(tiles + 19 * 512, &c->owner) != 0) {
        *fatal = "Native rank tile decoding failed.";
        return -1;
    }
    // Without a rank, slots 19 and 20 keep their last image and their records.
    const int count = ranked ? 21 : 19;
    const int16_t cap = hud_draw.city_fade_cap;
    const int8_t grey = hud_draw.greyed ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t *tile = tiles + i * 512;
        const uint32_t id = hud_textures.cash_slots[i];
        // A tile whose source, cap and grey are those of its last upload is
        // already in GL: a steady HUD uploads nothing.
        if (c->slot_valid[i] && c->slot_cap[i] == cap && c->slot_grey[i] == grey) {
            // Searched from the newest record down; with a count of 0 the loop body does not run.
            const taxi_source_texture *kept = nullptr;
            for (uint32_t r = sprite_sources.count; r-- > 0;)
                if (sprite_sources.records[r].id == id) {
                    kept = &sprite_sources.records[r];
                    break;
                }
            // The record holds the tile before cap and grey, so it is compared with the decoded
            // tile, and those two are checked apart from it above.
            if (kept && kept->pixels && kept->width == 8 && kept->height == 16 &&
                std::memcmp(kept->pixels, tile, 512) == 0)
                continue;
        }
        // upload_source_sprite is given no texture name, so the slot must be bound before it.
        texture_mode_bind(id, hud_draw.scenery);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        taxi_source_texture *record = upload_source_sprite(8, 16, tile, fatal);
        if (!record)
            return -1;
        // Slots 0 to 9, the earned row, get bank 9; the meter row and the rank digits get bank 10.
        taxi_sprite_source_set_bank(record, i < 10 ? 9 : 10);
        // Grey is applied first and the cap after it, on a copy of the 128 texels. That copy
        // replaces the texture's image while the sprite record keeps the plain tile for the next
        // comparison.
        if (cap != 31 || grey) {
            uint8_t derived[512];
            std::memcpy(derived, tile, sizeof derived);
            if (grey && taxi_palette_gameplay_alternate_rgba(derived, derived, 128) != 0) {
                *fatal = "Cash alternate palette invalid.";
                return -1;
            }
            taxi_palette_fade_cap_rgba(derived, derived, 128, cap);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 16, GL_RGBA, GL_UNSIGNED_BYTE, derived);
        }
        c->slot_valid[i] = true;
        c->slot_cap[i] = cap;
        c->slot_grey[i] = grey;
    }
    if (check) {
        if (std::memcmp(&before->banks, live->ram, sizeof before->banks) != 0 ||
            std::memcmp(&before->registry, live->table, sizeof before->registry) != 0 ||
            std::memcmp(before->tiles, live->assets->tiles, sizeof before->tiles) != 0) {
            *fatal = "Cash rendering changed live graphics owners.";
            return -1;
        }
        std::printf("CASH LIVE OWNER CHECK: retained objects palettes registry\n");
    }
    c->last_valid = true;
    std::memcpy(c->last_wheels, wheels, 76);
    c->last_ranked = ranked;
    std::memcpy(c->last_digits, digits, sizeof digits);
    c->last_count = count;
    return count;
}

// Converts the requests of the tip rules to the HUD's own record, so `out` needs room for ten. A
// negative count is passed through with nothing written, and draw_tip_images reports it.
int taxi_hud_tip_requests(const uint8_t *slots, uint16_t frame, taxi_hud_tip out[10])
{
    taxi_tip_hud_request requests[10];
    const int count = taxi_tip_hud_requests(slots, frame, 0, requests);
    for (int i = 0; i < count; ++i) {
        const taxi_tip_hud_request &r = requests[i];
        out[i] = taxi_hud_tip{r.x, r.y, r.values[0], r.values[1], r.label, r.style, {}};
        std::memcpy(out[i].text, r.text, sizeof r.text);
    }
    return count;
}

// Frees the private owner and its package. The slot names stay in hud_textures; the next call
// builds a new owner with no valid slots and so uploads its tiles again.
void cash_owned_textures_free()
{
    state().reset();
}
