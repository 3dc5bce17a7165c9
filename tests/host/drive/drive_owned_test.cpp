#include "host/drive/drive_owned.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "display/graphics/scene_registration.h"
#include "gpu/source_owned.h"
#include "host/drive/drive_challenge.h"
#include "tests/host/drive_fixture.h"

namespace {

std::unique_ptr<taxi_drive_owned> fresh_owned()
{
    auto o = std::make_unique<taxi_drive_owned>();
    taxi_drive_owned_init(o.get());
    return o;
}

// A city1 drive whose load initialised the owner through the graphics hook.
drive_session_ptr owned_city(taxi_drive_owned *owned, const char *scene = "city1")
{
    taxi_drive_hooks hooks{};
    hooks.graphics = taxi_drive_owned_hooks(owned);
    drive_session_ptr s = drive_fixture_session(drive_fixture_options(), nullptr, &hooks);
    EXPECT_EQ(taxi_drive_session_load(s.get(), scene, nullptr, nullptr, 0, nullptr), 0)
        << (s->failure ? s->failure : "");
    return s;
}

} // namespace

// The city load binds the package once, registers the ordinary graphics
// (sixteen OBJ records) and then the scene palette as the seventeenth, to
// which the bootstrap renderer's registration entries point; a reload of
// the other city (same palette) keeps all of it.
TEST(DriveOwned, CityLoadRegistersTheOrdinaryGraphicsAndTheSharedPalette)
{
    auto owned = fresh_owned();
    drive_session_ptr s = owned_city(owned.get());
    ASSERT_NE(owned->package.image, nullptr);
    EXPECT_EQ(owned->owner.table, &owned->registry);
    EXPECT_EQ(owned->owner.vram, uint32_t{TAXI_OWNER_VRAM});
    EXPECT_EQ(owned->registry.source_flags, 4);
    EXPECT_EQ(owned->ordinary_graphics_ready, 1);
    EXPECT_EQ(owned->scene_palette_index, 16);
    ASSERT_EQ(+owned->registry.count, 17);
    // The registry is packed: its fields are read into locals before the
    // comparison binds them.
    const uint32_t shared_source = owned->registry.entries[16].source;
    EXPECT_EQ(shared_source, taxi_scene_descriptor_palette(s->bootstrap.registration.descriptor));
    EXPECT_EQ(s->bootstrap.context.entries, reinterpret_cast<const uint8_t *>(owned->registry.entries));
    EXPECT_EQ(s->bootstrap.context.entry_count, 17u);
    EXPECT_EQ(owned->session, s.get());

    const uint8_t *image = owned->package.image;
    const taxi_palette_registration before = owned->registry;
    drive_session_ptr again = owned_city(owned.get(), "city2");
    EXPECT_EQ(owned->package.image, image) << "bound once per run";
    EXPECT_EQ(std::memcmp(&owned->registry, &before, sizeof before), 0);

    auto startup = fresh_owned();
    drive_session_ptr title = owned_city(startup.get(), "startup");
    EXPECT_EQ(+startup->registry.count, 17) << "the start-up scene shares the palette too";
}

// The owner's initialisation case by case, over one loaded city: what the
// owner holds before the call, the drive it is called for, and what
// follows (the sentence of a refusal, else the registry's record count, its
// flags byte and whether the ordinary graphics were registered anew).
TEST(DriveOwned, InitializeCases)
{
    auto base = fresh_owned();
    drive_session_ptr s = owned_city(base.get());
    const taxi_drive_options city = s->options;
    const uint32_t palette = taxi_scene_descriptor_palette(s->bootstrap.registration.descriptor);

    struct init_case {
        const char *name;
        void (*arrange)(taxi_drive_owned *o, taxi_drive_session *s);
        const char *failure; // null: 0
        uint16_t count;
        uint8_t flags;
        bool registered; // the ordinary graphics were registered by this call
    };
    const init_case cases[] = {
        {"first binding in a city", [](taxi_drive_owned *, taxi_drive_session *) {}, nullptr, 17, 4, true},
        {"bound already: flags kept, registered once",
         [](taxi_drive_owned *o, taxi_drive_session *d) {
             ASSERT_EQ(taxi_owned_initialize(o, d), 0);
             o->registry.source_flags = 7;
         },
         nullptr, 17, 7, false},
        {"ordinary graphics cleared: registered again",
         [](taxi_drive_owned *o, taxi_drive_session *d) {
             ASSERT_EQ(taxi_owned_initialize(o, d), 0);
             o->ordinary_graphics_ready = 0;
         },
         nullptr, 17, 4, true},
        {"Bound: bound only", [](taxi_drive_owned *, taxi_drive_session *d) { d->options.challenge = TAXI_DRIVE_BOUND; },
         nullptr, 0, 4, false},
        {"Jump: no shared palette",
         [](taxi_drive_owned *, taxi_drive_session *d) { d->options.challenge = TAXI_DRIVE_JUMP; }, nullptr, 16, 4,
         true},
        {"attract: no shared palette", [](taxi_drive_owned *, taxi_drive_session *d) { d->options.attract = 1; },
         nullptr, 16, 4, true},
        {"registration without a palette",
         [](taxi_drive_owned *, taxi_drive_session *d) { d->bootstrap.registration.loaded = 0; }, nullptr, 16, 4,
         true},
        {"a seventeenth record already there",
         [](taxi_drive_owned *o, taxi_drive_session *d) {
             d->options.attract = 1;
             ASSERT_EQ(taxi_owned_initialize(o, d), 0);
             d->options.attract = 0;
             o->registry.count = 17;
             o->registry.entries[16].source = 0x08123456;
         },
         "Shared scene palette did not follow the original sixteen OBJ records.", 18, 4, false},
        {"scene palette not the image's",
         [](taxi_drive_owned *, taxi_drive_session *d) { d->scene_palette[3] ^= 1; },
         "Shared scene palette did not follow the original sixteen OBJ records.", 16, 4, true},
        {"record 16 replaced",
         [](taxi_drive_owned *o, taxi_drive_session *d) {
             ASSERT_EQ(taxi_owned_initialize(o, d), 0);
             o->registry.entries[16].source += 32;
         },
         "Shared scene palette changed without graphics reinitialization.", 17, 4, false},
        {"an eighteenth record",
         [](taxi_drive_owned *o, taxi_drive_session *d) {
             ASSERT_EQ(taxi_owned_initialize(o, d), 0);
             o->registry.count = 18;
         },
         "Shared scene palette changed without graphics reinitialization.", 18, 4, false},
    };
    for (const init_case &c : cases) {
        SCOPED_TRACE(c.name);
        auto o = fresh_owned();
        s->options = city;
        const uint16_t saved_colour = s->scene_palette[3];
        const taxi_scene_registration saved_registration = s->bootstrap.registration;
        c.arrange(o.get(), s.get());
        // The ordinary registration loads the OBJ sets anew.
        o->assets.tile_address[0] = 0xFFFFFFFF;
        const int r = taxi_owned_initialize(o.get(), s.get());
        if (c.failure) {
            EXPECT_EQ(r, -1);
            EXPECT_STREQ(o->failure, c.failure);
        } else {
            EXPECT_EQ(r, 0) << (o->failure ? o->failure : "");
        }
        EXPECT_EQ(+o->registry.count, c.count);
        EXPECT_EQ(o->registry.source_flags, c.flags);
        EXPECT_EQ(o->assets.tile_address[0] != 0xFFFFFFFF, c.registered);
        if (!c.failure && c.count == 17) {
            const uint32_t shared_source = o->registry.entries[16].source;
            EXPECT_EQ(shared_source, palette);
        }
        s->scene_palette[3] = saved_colour;
        s->bootstrap.registration = saved_registration;
    }
}

// The package's refusals: a folder without it, and a path that cannot be
// built; the restart flow binds the restart package.
TEST(DriveOwned, BindRefusalsAndTheRestartPackage)
{
    auto o = fresh_owned();
    EXPECT_EQ(taxi_owned_bind(o.get(), "/nonexistent-kestrive-assets"), -1);
    EXPECT_STREQ(o->failure, "Taxi graphics package invalid.");
    EXPECT_EQ(o->package.image, nullptr);
    const std::string long_folder(300, 'a');
    EXPECT_EQ(taxi_owned_bind(o.get(), long_folder.c_str()), -1);
    EXPECT_STREQ(o->failure, "Taxi package path failed.");

    // Only the restart flow reads the restart package.
    const std::string assets = drive_fixture_assets({{"taxis/graphics-native-restart.qvg", {'Q', 'V', 'G'}}});
    auto drive = fresh_owned();
    auto retry = fresh_owned();
    retry->retry_requested = 1;
    EXPECT_EQ(taxi_owned_bind(drive.get(), assets.c_str()), 1);
    EXPECT_EQ(taxi_owned_bind(drive.get(), assets.c_str()), 0);
    EXPECT_EQ(taxi_owned_bind(retry.get(), assets.c_str()), -1);
    EXPECT_STREQ(retry->failure, "Taxi graphics package invalid.");
}

// The Bound's reset starts the Bound's graphics instead of the ordinary
// ones: the reloaded OBJ records and the Bound's palette (seventeen
// records, the last from the package's Bound palette) with its fade
// started; an attract drive's load leaves the owner alone; the source
// host's links initialise for the session of the last load.
TEST(DriveOwned, HooksFollowTheDrive)
{
    {
        auto owned = fresh_owned();
        taxi_drive_options o = drive_fixture_options();
        o.passenger_diagnostic = 0;
        o.challenge = TAXI_DRIVE_BOUND;
        taxi_drive_hooks hooks{};
        hooks.challenge = taxi_drive_challenge_world_hooks();
        hooks.graphics = taxi_drive_owned_hooks(owned.get());
        drive_session_ptr s = drive_fixture_session(o, nullptr, &hooks);
        ASSERT_EQ(taxi_drive_session_load(s.get(), "challenge5", nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        EXPECT_NE(owned->package.image, nullptr);
        EXPECT_EQ(owned->registry.source_flags, 4);
        EXPECT_EQ(owned->ordinary_graphics_ready, 0);
        EXPECT_EQ(owned->bound_graphics_ready, 1);
        ASSERT_EQ(+owned->registry.count, 17);
        const uint32_t bound_source = owned->registry.entries[16].source;
        EXPECT_EQ(bound_source, 0x087557ACu);
        EXPECT_EQ(owned->bound_fade.direction, 1) << "the Bound fades in";
        EXPECT_EQ(taxi_owned_bound_fade(owned.get(), s.get()), &owned->bound_fade);
        // A later ordinary registration (a city entered) replaces the Bound's.
        s->options.challenge = TAXI_DRIVE_NO_CHALLENGE;
        EXPECT_EQ(taxi_owned_bound_fade(owned.get(), s.get()), nullptr) << "outside the Bound";
        s->options.challenge = TAXI_DRIVE_BOUND;
        taxi_owned_forget_registration(owned.get());
        EXPECT_EQ(taxi_owned_bound_fade(owned.get(), s.get()), nullptr) << "the registry emptied";

        // A package short of the Bound palette ends the reset.
        owned->package.size = 0x7557AC + 511;
        EXPECT_EQ(taxi_owned_bound_graphics_start(owned.get(), s.get()), -1);
        EXPECT_STREQ(owned->failure, "Bound palette data missing.");
        owned->package.size = 0x7557AC + 512;
        // A start makes the decoded start art and the taxi routine's frame
        // stale.
        taxi_drive_start_art art{};
        art.revision = 5;
        s->start_art = &art;
        owned_taxi.cache = 7;
        EXPECT_EQ(taxi_owned_bound_graphics_start(owned.get(), s.get()), 0) << owned->failure;
        EXPECT_EQ(art.revision, 6u);
        EXPECT_EQ(owned_taxi.cache, 0xFFFFFFFFu);
        s->start_art = nullptr;
        owned->package.size = TAXI_GRAPHICS_IMAGE_SIZE;
    }
    {
        auto owned = fresh_owned();
        taxi_drive_options o = drive_fixture_options();
        o.attract = 1;
        taxi_drive_hooks hooks{};
        hooks.graphics = taxi_drive_owned_hooks(owned.get());
        drive_session_ptr s = drive_fixture_session(o, nullptr, &hooks);
        ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
        EXPECT_EQ(owned->package.image, nullptr);
        EXPECT_EQ(owned->session, s.get());
        ASSERT_EQ(taxi_drive_owned_bind_link(owned.get()), 0);
        EXPECT_NE(owned->package.image, nullptr);
        EXPECT_EQ(+owned->registry.count, 0) << "binding registers nothing";
        ASSERT_EQ(taxi_drive_owned_initialize_link(owned.get()), 0);
        EXPECT_EQ(+owned->registry.count, 16) << "no shared palette in an attract drive";
    }
    auto unbound = fresh_owned();
    EXPECT_EQ(taxi_drive_owned_initialize_link(unbound.get()), -1);
}

// The prior-graphics fixture: the Bound's first start registers the
// ordinary graphics before its own and keeps their second font slot, in the
// fonts record and in the registry bytes that alias it; a start with the
// Bound's graphics ready registers nothing first. A slot changed in either
// place is caught.
TEST(DriveOwned, PriorOrdinaryGraphicsKeepTheirFontSlot)
{
    constexpr char kLine[] = "NATIVE BOUND PRIOR ORDINARY FONT: slot1 retained and palette record alias equal; "
                             "constructed transition fixture.\n";
    auto owned = fresh_owned();
    owned->prior_ordinary_fixture = 1;
    taxi_drive_options o = drive_fixture_options();
    o.passenger_diagnostic = 0;
    o.challenge = TAXI_DRIVE_BOUND;
    taxi_drive_hooks hooks{};
    hooks.challenge = taxi_drive_challenge_world_hooks();
    hooks.graphics = taxi_drive_owned_hooks(owned.get());
    drive_session_ptr s = drive_fixture_session(o, nullptr, &hooks);
    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_drive_session_load(s.get(), "challenge5", nullptr, nullptr, 0, nullptr), 0)
        << (s->failure ? s->failure : "");
    std::string out = testing::internal::GetCapturedStdout();
    const size_t line = out.find(kLine);
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_LT(line, out.find("NATIVE BOUND GRAPHICS INIT:")) << "checked before the start's own line";
    const taxi_font_slot kept = owned->fonts.slots[1];
    EXPECT_EQ(kept.enabled, 1) << "the ordinary graphics set the slot up";
    EXPECT_EQ(owned->bound_graphics_ready, 1);
    EXPECT_EQ(+owned->registry.count, 17);

    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_owned_bound_graphics_start(owned.get(), s.get()), 0) << owned->failure;
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(kLine), std::string::npos) << "the Bound's graphics were ready";

    taxi_font_slot slot = kept;
    EXPECT_EQ(taxi_owned_font_alias_kept(owned.get(), &slot), 1);
    slot.values[3] ^= 1;
    EXPECT_EQ(taxi_owned_font_alias_kept(owned.get(), &slot), 0);
    uint8_t *alias = taxi_palette_registration_bytes(&owned->registry) + 1671 + 4 + sizeof(taxi_font_slot);
    alias[5] ^= 1;
    EXPECT_EQ(taxi_owned_font_alias_kept(owned.get(), &kept), 0) << "the registry's alias changed";
    alias[5] ^= 1;
    owned->fonts.slots[1].enabled = 0;
    EXPECT_EQ(taxi_owned_font_alias_kept(owned.get(), &kept), 0) << "the fonts record changed";
}
