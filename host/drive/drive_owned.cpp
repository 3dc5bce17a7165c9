/*
 * Loads a drive's graphics package and registers its palettes and fonts through one owner record,
 * as either the ordinary or the Bound graphics. Binding comes first, since the owner points at the
 * loaded image; initialization then sets up the ordinary graphics unless the challenge is the
 * Bound, which has its own start. Each set-up clears the other's ready flag, so a change of kind
 * registers again, while a repeated ordinary initialization reuses what is there. Refusals leave a
 * sentence in `failure` for the hooks and links to pass on.
 */
#include "host/drive/drive_owned.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/le.h"
#include "common/path.h"
#include "display/graphics/scene_registration.h"
#include "gpu/source_owned.h"

namespace {

enum : uint32_t {
    kOwnedFontParameter = 1,
    kSharedPaletteRecord = 16, // after the sixteen OBJ records of the ordinary graphics
    kOwnedSourceFlags = 4,     // the caller's source
    kBoundPaletteSource = 0x087557AC,
    // The package image is indexed from 0x08000000, which puts this palette at offset 0x7557AC.
    kBoundPaletteOffset = kBoundPaletteSource - 0x08000000,
    kBoundPaletteBytes = 512,
    kFontsAlias = 1671, // the fonts record's address 0x02001E10 inside the registry's range
    kRetainedSlot = 1,  // the ordinary graphics' own slot; the Bound sets up slot 0 again
};

// Stores the pointer and not a copy, so the sentence must outlive the record, as a string literal
// does.
int refuse(taxi_drive_owned *o, const char *sentence)
{
    o->failure = sentence;
    return -1;
}

// The scene palette the drive's scene registration names, 0 none.
uint32_t shared_palette_source(const taxi_drive_session *s)
{
    const taxi_scene_registration &r = s->bootstrap.registration;
    return r.loaded ? taxi_scene_descriptor_palette(r.descriptor) : 0;
}

// Registers the scene palette once and afterwards only confirms that it is still in place; either
// way the render context is pointed at the registry again.
int shared_scene_palette(taxi_drive_owned *o, taxi_drive_session *s, uint32_t source)
{
    if (o->scene_palette_index < 0) {
        taxi_transfer_request request{};
        const int index =
            taxi_ordinary_scene_palette_owned(&o->owner, &s->bootstrap.registration, s->scene_palette, &request);
        // The sixteen earlier records are 0 to 15, so the palette must get 16. Any other index is
        // refused before it is remembered, and a later call tries the registration again.
        if (index != int(kSharedPaletteRecord))
            return refuse(o, "Shared scene palette did not follow the original sixteen OBJ records.");
        o->scene_palette_index = index;
        o->scene_palette_request = request;
        std::printf("NATIVE SHARED PALETTE: scene%u record%d count%u source%08x bg%u objects%u; original OBJ/HUD "
                    "order retained.\n",
                    unsigned(s->scene_index), index, unsigned(o->registry.count), unsigned(source),
                    unsigned(o->registry.bg_offset), unsigned(o->registry.obj_offset));
    }
    // Exactly seventeen records, the last from this source: another palette is accepted only once
    // the index has gone back to -1.
    if (o->registry.count != kSharedPaletteRecord + 1 ||
        o->registry.entries[kSharedPaletteRecord].source != source)
        return refuse(o, "Shared scene palette changed without graphics reinitialization.");
    // The context keeps a pointer into this registry, so the record must stay in place while the
    // context is used.
    taxi_render_context &c = s->bootstrap.context;
    c.entries = reinterpret_cast<const uint8_t *>(o->registry.entries);
    c.entry_count = o->registry.count;
    return 0;
}

// The owner initialised for the session's drive (its bootstrap skips an
// attract drive).
int initialize_hook(void *user, taxi_drive_session *s, const char **failure, bool skip_attract)
{
    auto *o = static_cast<taxi_drive_owned *>(user);
    if (!o || !s)
        return -1;
    // Stored even when an attract drive skips the set-up, because the links below take their
    // session from here.
    o->session = s;
    if (skip_attract && s->options.attract)
        return 0;
    if (taxi_owned_initialize(o, s) != 0) {
        *failure = o->failure;
        return -1;
    }
    return 0;
}

} // namespace

void taxi_drive_owned_init(taxi_drive_owned *o)
{
    if (!o)
        return;
    // Runs before the fields are cleared, so `package` must already hold a state the release
    // accepts, not uninitialized memory.
    taxi_graphics_package_release(&o->package);
    o->assets = {};
    o->registry = {};
    o->banks = {};
    o->fonts = {};
    o->queue = {};
    o->transport = {};
    o->base = {};
    o->matrices = {};
    o->owner = {};
    o->retry_requested = 0;
    o->ordinary_graphics_ready = 0;
    o->bound_graphics_ready = 0;
    o->prior_ordinary_fixture = 0;
    o->bound_fade = {};
    o->scene_palette_index = -1;
    o->scene_palette_request = {};
    o->session = nullptr;
    o->failure = nullptr;
}

// Drops only the readiness marks. The package and the owner's bindings stay, so the next set-up
// registers again without loading the file again.
void taxi_owned_forget_registration(taxi_drive_owned *o)
{
    if (!o)
        return;
    o->ordinary_graphics_ready = 0;
    o->bound_graphics_ready = 0;
    o->scene_palette_index = -1;
}

// Returns 1 when this call loaded the package, 0 when an image was already held and -1 on failure.
// While an image is held, a change of `retry_requested` or `assets` has no effect.
int taxi_owned_bind(taxi_drive_owned *o, const char *assets)
{
    if (!o)
        return -1;
    if (o->package.image)
        return 0;
    char path[TAXI_DRIVE_PATH_SIZE];
    const char *name = o->retry_requested ? "graphics-native-restart.qvg" : "graphics.qvg";
    if (!assets || taxi_path_format(path, sizeof path, "%s/taxis/%s", assets, name) != 0)
        return refuse(o, "Taxi package path failed.");
    if (taxi_graphics_package_load(&o->package, path) != 0)
        return refuse(o, "Taxi graphics package invalid.");
    // The owner holds addresses of this record's own members, so a bound record must not be moved
    // or copied.
    o->owner = {&o->assets, &o->registry, &o->banks,        &o->fonts,         &o->queue, &o->transport,
                &o->base,   &o->matrices, o->package.image, o->package.size, TAXI_OWNER_VRAM};
    return 1;
}

int taxi_owned_initialize(taxi_drive_owned *o, taxi_drive_session *s)
{
    if (!o || !s)
        return -1;
    o->failure = nullptr;
    const int bound = taxi_owned_bind(o, s->options.assets);
    if (bound < 0)
        return -1;
    if (bound == 1)
        o->registry.source_flags = kOwnedSourceFlags;
    if (s->options.challenge != TAXI_DRIVE_BOUND && !o->ordinary_graphics_ready) {
        if (taxi_palette_registration_reset(&o->registry) != 0 ||
            taxi_ordinary_graphics_owned(&o->owner, kOwnedFontParameter) != 0)
            return refuse(o, "Ordinary taxi owner initialization failed.");
        // The palettes were just registered anew, so the scene palette must be added again behind
        // them.
        o->scene_palette_index = -1;
        o->ordinary_graphics_ready = 1;
        o->bound_graphics_ready = 0;
    }
    // Only a plain drive goes on to share a scene palette; a source of 0 means it has none to add.
    if (s->options.challenge != TAXI_DRIVE_NO_CHALLENGE || s->options.attract)
        return 0;
    const uint32_t source = shared_palette_source(s);
    return source == 0 ? 0 : shared_scene_palette(o, s, source);
}

// Sets up the Bound's graphics on each call, even when they are ready. Initialization comes first
// because it loads the package the palette is read from. The fade and the flags are stored only
// after the last check, so a refusal there leaves them as initialization left them.
int taxi_owned_bound_graphics_start(taxi_drive_owned *o, taxi_drive_session *s)
{
    if (!o || !s)
        return -1;
    if (taxi_owned_initialize(o, s) != 0)
        return -1;
    // The fixture applies only while the Bound graphics are not ready: it registers the ordinary
    // ones first, so that their font slot 1 can be compared after the Bound start.
    const bool prior = o->prior_ordinary_fixture && !o->bound_graphics_ready;
    taxi_font_slot remembered{};
    if (prior) {
        if (taxi_palette_registration_reset(&o->registry) != 0 ||
            taxi_ordinary_graphics_owned(&o->owner, kOwnedFontParameter) != 0)
            return refuse(o, "Prior ordinary graphics fixture failed.");
        remembered = o->fonts.slots[kRetainedSlot];
    }
    // The package must reach 0x7557AC + 512 = 0x7559AC bytes, or the loop below would read past
    // its end.
    if (!o->package.image || o->package.size < uint64_t{kBoundPaletteOffset} + kBoundPaletteBytes)
        return refuse(o, "Bound palette data missing.");
    uint16_t colours[256];
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = taxi_le_u16(o->package.image + kBoundPaletteOffset + 2 * i);
    // A copy, so a failed start leaves the stored fade as it was.
    taxi_registered_fade fade = o->bound_fade;
    if (taxi_bound_graphics_start_owned(&o->owner, kOwnedFontParameter, colours, kBoundPaletteSource, &fade) != 0)
        return refuse(o, "Bound graphics startup failed.");
    if (prior) {
        if (!taxi_owned_font_alias_kept(o, &remembered))
            return refuse(o, "Bound retained ordinary font alias mismatch.");
        std::printf("NATIVE BOUND PRIOR ORDINARY FONT: slot1 retained and palette record alias equal; constructed "
                    "transition fixture.\n");
    }
    o->bound_fade = fade;
    o->bound_graphics_ready = 1;
    o->ordinary_graphics_ready = 0;
    o->scene_palette_index = -1;
    // The owned start art and its palette were just reloaded: the decoded
    // copy of the screens is stale, and so is the taxi routine's frame.
    if (s->start_art)
        s->start_art->revision += 1;
    owned_taxi.cache = 0xFFFFFFFF;
    std::printf("NATIVE BOUND GRAPHICS INIT: palettes%u fontslot0 fade%d interval%u reload%u\n",
                unsigned(o->registry.count), int(fade.fade.level), unsigned(uint8_t(fade.fade.divider)),
                unsigned(fade.fade.reload));
    return 0;
}

int taxi_owned_font_alias_kept(const taxi_drive_owned *o, const taxi_font_slot *slot)
{
    if (!o || !slot)
        return 0;
    // Counted in bytes from the registry's start: 1671 to the fonts record, then on to slot 1
    // inside it. The slot is compared as bytes, so its alignment there does not matter.
    constexpr size_t at = kFontsAlias + offsetof(taxi_fonts, slots) + kRetainedSlot * sizeof(taxi_font_slot);
    static_assert(at + sizeof(taxi_font_slot) <= sizeof(taxi_palette_registration));
    const uint8_t *alias = reinterpret_cast<const uint8_t *>(&o->registry) + at;
    return std::memcmp(&o->fonts.slots[kRetainedSlot], slot, sizeof *slot) == 0 &&
                   std::memcmp(alias, slot, sizeof *slot) == 0
               ? 1
               : 0;
}

// Null unless the session drives the Bound and its graphics are ready, so the result serves as the
// test for both.
const taxi_registered_fade *taxi_owned_bound_fade(const taxi_drive_owned *o, const taxi_drive_session *s)
{
    if (!o || !s || s->options.challenge != TAXI_DRIVE_BOUND || !o->bound_graphics_ready)
        return nullptr;
    return &o->bound_fade;
}

// The part is cleared before the test, so a 0 leaves no old pointers in it. On 1 it borrows this
// record's registry, banks, fade and package image, which must outlive its use.
int taxi_owned_bound_display(taxi_drive_owned *o, const taxi_drive_session *s, taxi_display_part *part)
{
    if (!part)
        return 0;
    *part = {};
    if (!taxi_owned_bound_fade(o, s))
        return 0;
    *part = {&o->registry, &o->banks, &o->bound_fade, o->package.image, o->package.size, 240, 160};
    return 1;
}

taxi_drive_graphics_hooks taxi_drive_owned_hooks(taxi_drive_owned *owned)
{
    taxi_drive_graphics_hooks h{};
    h.user = owned;
    h.bootstrap = [](void *user, taxi_drive_session *s, const char **failure) {
        return initialize_hook(user, s, failure, true);
    };
    h.bound_reset = [](void *user, taxi_drive_session *s, const char **failure) {
        // Passing false sets up an attract drive too. The start below initializes once more, but
        // finds the package already bound.
        if (initialize_hook(user, s, failure, false) != 0)
            return -1;
        auto *o = static_cast<taxi_drive_owned *>(user);
        if (taxi_owned_bound_graphics_start(o, s) != 0) {
            *failure = o->failure;
            return -1;
        }
        return 0;
    };
    return h;
}

int taxi_drive_owned_initialize_link(void *user)
{
    auto *o = static_cast<taxi_drive_owned *>(user);
    if (!o)
        return -1;
    // The session comes from a hook, so one must have run before this link can work.
    if (!o->session)
        return refuse(o, "Ordinary taxi owner initialization failed.");
    return taxi_owned_initialize(o, o->session);
}

int taxi_drive_owned_bind_link(void *user)
{
    auto *o = static_cast<taxi_drive_owned *>(user);
    if (!o)
        return -1;
    if (!o->session)
        return refuse(o, "Taxi package path failed.");
    // Folds the binding's 1 and 0 into 0, since both mean the package is loaded.
    return taxi_owned_bind(o, o->session->options.assets) < 0 ? -1 : 0;
}

// Null means success. A null record has nowhere to keep a failure, so it is answered with a fixed
// sentence.
const char *taxi_drive_owned_frame_initialize(void *user)
{
    auto *o = static_cast<taxi_drive_owned *>(user);
    if (!o)
        return "Ordinary taxi owner initialization failed.";
    return taxi_drive_owned_initialize_link(o) == 0 ? nullptr : o->failure;
}
