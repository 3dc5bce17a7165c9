#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_frame.h"
#include "audio/audio_settings.h"
#include "display/palette/palette.h"
#include "display/scene/engine_slots.h"
#include "host/drive/drive_challenge.h"
#include "host/drive/drive_scene.h"
#include "host/drive/drive_session.h"
#include "host/drive/drive_tick.h"
#include "rules/challenges/challenge_course.h"
#include "sim/math/random.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/fixture.h"
#include "tests/support/live_audio_setup.h"
#include "tools/assetgen/material_prefix_gen.h"
#include "tools/assetgen/world_gen.h"

// Drive-session loads and resets over the generated scenes, and the load's
// refusals with their sentences.

namespace {

const taxi_vehicle_body *body_of(const taxi_drive_session *s)
{
    return reinterpret_cast<const taxi_vehicle_body *>(s->car.body);
}

// 2 / the largest extent of the generator's own vertices.
double generated_scale(int scene)
{
    const world_gen_world w = world_gen_scene(scene);
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (const world_gen_vertex &v : w.vertices) {
        const double p[3] = {double(v.x), double(v.y), double(v.z)};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    return 2 / std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// A session of a challenge world without passengers, its hooks the world's
// own; not yet loaded.
drive_session_ptr challenge_world_session(int32_t challenge)
{
    taxi_drive_options o = drive_fixture_options();
    o.passenger_diagnostic = 0;
    o.challenge = challenge;
    taxi_drive_hooks hooks{};
    hooks.challenge = taxi_drive_challenge_world_hooks();
    return drive_fixture_session(o, nullptr, &hooks);
}

} // namespace

TEST(DriveSession, EachSceneLoadsAndResets)
{
    struct scene_case {
        const char *name;
        int32_t index;
        bool traffic;
    };
    const std::vector<scene_case> cases = {{"city1", 0, true}, {"city2", 1, true}, {"startup", 2, false}};
    for (const scene_case &c : cases) {
        const taxi_drive_options o = drive_fixture_options();
        drive_session_ptr s = drive_fixture_session(o);
        ASSERT_EQ(taxi_drive_session_load(s.get(), c.name, nullptr, nullptr, 0, nullptr), 0)
            << c.name << ": " << (s->failure ? s->failure : "");
        EXPECT_EQ(s->scene_index, c.index) << c.name;
        EXPECT_DOUBLE_EQ(s->raw_scale, generated_scale(c.index)) << c.name;
        EXPECT_EQ(std::memcmp(s->material_prefix, material_prefix_gen_bytes(c.index).data(), 28), 0) << c.name;
        EXPECT_EQ(s->traffic_loaded, c.traffic ? 1 : 0) << c.name;
        EXPECT_EQ(s->passenger_scene_initialized, 1) << c.name;
        EXPECT_EQ(s->host_reset_revision, 1u) << c.name;
        EXPECT_EQ(s->simulation_error, 0) << c.name;
        // The taxi stands at the scene's start marker, on the ground.
        const taxi_spawn_marker &m = s->runtime.spawns[c.index];
        EXPECT_EQ(body_of(s.get())->position.x, m.x) << c.name;
        EXPECT_EQ(body_of(s.get())->position.z, m.z) << c.name;
        EXPECT_EQ(s->guidance_angle, -1) << c.name;
        // A reset gives the same start again (the cities draw one random
        // word each time, so their taxi is placed alike).
        const taxi_point before = body_of(s.get())->position;
        ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0) << c.name;
        EXPECT_EQ(s->host_reset_revision, 2u) << c.name;
        EXPECT_EQ(std::memcmp(&before, &body_of(s.get())->position, sizeof before), 0) << c.name;
    }
}

TEST(DriveSession, PassengerSceneSurvivesOnlyItsOwnCity)
{
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    // A reload of the same city keeps the scene initialised (it is then
    // set up again over the same customers); another city starts afresh.
    s->passenger_scene.random = 0x1234;
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(s->passenger_scene_initialized, 1);
    float scale = -1;
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city2", nullptr, nullptr, 1, &scale), 0);
    EXPECT_FLOAT_EQ(scale, float(generated_scale(1)));
    EXPECT_EQ(s->passenger_asset_loaded, 1) << "a reload loads the customers but sets up no scene";
}

TEST(DriveSession, Refusals)
{
    std::vector<uint8_t> prefix29(29, 0);
    const std::vector<uint8_t> descriptor =
        fixture_poke_u16(fixture_asset_bytes("scene-descriptors/city1.bin"), 8, 17);
    world_gen_world flat = world_gen_scene(2);
    for (world_gen_vertex &v : flat.vertices)
        v = {512, 0, -512, 0};
    struct refusal {
        const char *name;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        const char *scene;
        const char *sentence;
    };
    const std::vector<refusal> cases = {
        {"29-byte material prefix", {{"material-prefix/city1.bin", prefix29}}, "city1",
         "Invalid original material prefix."},
        {"missing material prefix", {{"material-prefix/city1.bin", {}}}, "city1",
         "Cannot load original material prefix."},
        {"missing world", {{"city2.qvw", {}}}, "city2", "Cannot load native world data."},
        {"missing special records", {{"city1-special.qvs", {}}}, "city1",
         "Cannot load original special scenery data."},
        {"missing indexed scene", {{"indexed-scenes/startup.qvi", {}}}, "startup",
         "Cannot load original indexed scene."},
        {"short palette", {{"city1-palette.rgb555", std::vector<uint8_t>(511, 1)}}, "city1",
         "Cannot load scene palette."},
        {"missing effect sprites", {{"effects/sprites.qve", {}}}, "city1", "Cannot load original effect sprites."},
        {"missing customers", {{"city2.qvp", {}}}, "city2", "Cannot load customer data."},
        {"missing guidance", {{"guidance/city1.qvg", {}}}, "city1", "Cannot load original guidance route."},
        {"a world of one point", {{"startup.qvw", world_gen_bytes(flat)}}, "startup", "Invalid scene bounds."},
        {"descriptor of other vertex count", {{"scene-descriptors/city1.bin", descriptor}}, "city1",
         "Scene descriptor disagrees with extracted renderer assets."},
        {"missing descriptor", {{"scene-descriptors/city2.bin", {}}}, "city2",
         "Original scene descriptor registration failed."},
        {"palette of another sky", {{"city2-palette.rgb555", std::vector<uint8_t>(512, 0x7F)}}, "city2",
         "Cached scene background disagrees with original indexed texture/palette."},
        {"missing scene mesh", {{"startup.qvm", {}}}, "startup",
         "Cannot open extracted scene. Run tools/extract_scene.py first."},
        {"scene mesh cleared to another colour than the palette's black",
         {{"city1.qvm", fixture_poke_u8(fixture_asset_bytes("city1.qvm"), 22, 65)}}, "city1",
         "Recovered startup clear disagrees with original scene palette."},
    };
    for (const refusal &c : cases) {
        const std::string assets = drive_fixture_assets(c.files);
        const taxi_drive_options o = drive_fixture_options(assets.c_str());
        drive_session_ptr s = drive_fixture_session(o);
        EXPECT_EQ(taxi_drive_session_load(s.get(), c.scene, nullptr, nullptr, 0, nullptr), -1) << c.name;
        EXPECT_STREQ(s->failure, c.sentence) << c.name;
    }
}

TEST(DriveSession, TheStartUpSceneFreesTheTraffic)
{
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(s->traffic_loaded, 1);
    // Traffic cars of city1 waiting to spawn.
    std::vector<uint8_t> actors(sizeof s->traffic_actors);
    std::memcpy(actors.data(), s->traffic_actors, actors.size());
    ASSERT_EQ(taxi_drive_session_load(s.get(), "startup", nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(s->traffic_loaded, 0);
    EXPECT_EQ(s->traffic_assets.roads[0].count, 0u);
    EXPECT_EQ(std::memcmp(actors.data(), s->traffic_actors, actors.size()), 0) << "no traffic reset";
}

TEST(DriveSession, OrdinaryResourcesRefuseOtherNamesAndStates)
{
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    const uint32_t vertices = s->world.vertex_count;
    struct refused {
        const char *name;
        const char *city;
        int busy;
    };
    for (const refused &r : {refused{"start-up scene", "startup", 0}, refused{"no name", "", 0},
                             refused{"busy restart", "city1", 1}}) {
        EXPECT_EQ(taxi_drive_load_ordinary_resources(s.get(), r.city, r.busy), -1) << r.name;
        EXPECT_EQ(s->world.vertex_count, vertices) << r.name << ": nothing freed";
        EXPECT_EQ(s->ordinary_resources_pending, 0) << r.name;
    }
    ASSERT_EQ(taxi_drive_load_ordinary_resources(s.get(), "city2", 0), 0);
    EXPECT_EQ(s->ordinary_resources_pending, 1);
    EXPECT_EQ(s->ordinary_resource_generation, 1u);
    EXPECT_EQ(s->scene_index, 1);
}

TEST(DriveSession, EachChallengeWorldLoadsAndResets)
{
    std::vector<uint8_t> save(512, 0);
    taxi_drive_options o = drive_fixture_options();
    o.passenger_diagnostic = 0;
    o.settings = save.data();
    // Without a challenge world the load refuses.
    o.challenge = TAXI_DRIVE_JUMP;
    {
        drive_session_ptr s = drive_fixture_session(o);
        EXPECT_EQ(taxi_drive_session_load(s.get(), "challenge0", nullptr, nullptr, 0, nullptr), -1);
        EXPECT_STREQ(s->failure, "Cannot load original challenge course.");
    }
    taxi_drive_hooks hooks{};
    hooks.challenge = taxi_drive_challenge_world_hooks();
    const std::string folder = fixture_asset_path("challenge-worlds");
    for (int32_t challenge = TAXI_DRIVE_JUMP; challenge <= TAXI_DRIVE_BOUND; ++challenge) {
        const std::string name = "challenge" + std::to_string(challenge);
        save[0] = 0x22; // rule mode 1, control layout 1
        o.challenge = challenge;
        drive_session_ptr s = drive_fixture_session(o, nullptr, &hooks);
        ASSERT_EQ(taxi_drive_session_load(s.get(), name.c_str(), nullptr, nullptr, 0, nullptr), 0)
            << name << ": " << (s->failure ? s->failure : "");
        taxi_challenge_assets world{};
        ASSERT_EQ(taxi_challenge_assets_load(&world, folder.c_str(), uint32_t(challenge)), 0) << name;
        EXPECT_EQ(s->world.vertex_count, world.world.vertex_count) << name;
        EXPECT_EQ(s->world.polygon_count, world.world.polygon_count) << name;
        EXPECT_EQ(std::memcmp(s->material_prefix, world.material_prefix, 28), 0) << name;
        EXPECT_EQ(std::memcmp(s->scene_palette, world.palette, 512), 0) << name;
        EXPECT_EQ(body_of(s.get())->position.x, world.start.x) << name;
        EXPECT_EQ(body_of(s.get())->position.z, world.start.z) << name;
        taxi_challenge_assets_free(&world);
        EXPECT_EQ(s->scene_index, TAXI_DRIVE_SCENE_OTHER) << name;
        EXPECT_EQ(s->traffic_loaded, 0) << name;
        EXPECT_EQ(save[0], 0x82) << name << ": the reset leaves rule mode 4 in the live save block";
        EXPECT_EQ(s->game_start.active, 1) << name << ": the challenge start sequence runs";
        // A few ticks of the challenge drive, then the reset again.
        taxi_xbox_pad pad;
        taxi_xbox_disconnected(&pad);
        const taxi_drive_tick_script script{1, 0, 0, 0, 0, 1};
        taxi_drive_tick_state state;
        for (int t = 0; t < 60; ++t)
            ASSERT_EQ(taxi_drive_tick(s.get(), &pad, &script, &state), 0) << name;
        EXPECT_EQ(s->simulation_error, 0) << name;
        ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0) << name;
        EXPECT_EQ(s->host_reset_revision, 2u) << name;
    }
}

TEST(DriveSession, SceneDescriptorCounts)
{
    const std::vector<uint8_t> bytes = fixture_asset_bytes("scene-descriptors/city1.bin");
    const world_gen_world world = world_gen_scene(0);
    taxi_drive_scene_mesh counts{};
    ASSERT_EQ(taxi_drive_scene_registration_decode(bytes.data(), bytes.size(), &counts), 0);
    EXPECT_EQ(counts.vertex_count, world.vertices.size());
    EXPECT_EQ(counts.face_count, world.polygons.size());
    EXPECT_EQ(counts.material_count, world.materials.size());
    EXPECT_EQ(counts.sky_texture, int32_t(counts.texture_count) - 1) << "the background comes last";
    const taxi_drive_scene_mesh before = counts;
    EXPECT_EQ(taxi_drive_scene_registration_decode(bytes.data(), bytes.size() - 1, &counts), -1);
    const std::vector<uint8_t> kind5 = fixture_poke_u16(bytes, 0, 5);
    EXPECT_EQ(taxi_drive_scene_registration_decode(kind5.data(), kind5.size(), &counts), -1);
    EXPECT_EQ(std::memcmp(&before, &counts, sizeof counts), 0);
}

// The Turn's and Bound's one customer: the course's placement fills a copy
// of customer 0, and the scene then holds it alone with the one-customer
// challenge state, whatever the scene held before; the game's random word
// (and the Bound's voice byte) survive.
TEST(DriveSession, OneCustomerChallengeScene)
{
    std::vector<uint8_t> save(512, 0);
    taxi_drive_options o = drive_fixture_options();
    o.settings = save.data();
    taxi_drive_hooks hooks{};
    hooks.challenge = taxi_drive_challenge_world_hooks();
    const auto place = [](void *, taxi_customer *c) {
        c->x = 4096;
        c->z = -8192;
        c->flags = 1;
        return 0;
    };
    for (const int32_t challenge : {TAXI_DRIVE_TURN, TAXI_DRIVE_BOUND}) {
        const bool turn = challenge == TAXI_DRIVE_TURN;
        save[0] = 0x22;
        o.challenge = challenge;
        drive_session_ptr s = drive_fixture_session(o, nullptr, &hooks);
        ASSERT_EQ(taxi_drive_session_load(s.get(), turn ? "challenge4" : "challenge5", nullptr, nullptr, 0, nullptr),
                  0);
        taxi_passenger_scene &p = s->passenger_scene;
        // What an earlier drive left behind.
        p.random = 0x1234567;
        p.session.trip.voice = 13;
        p.session.trip.customer = 3;
        p.customers[1].flags = 1;
        p.pickup.walker = 1;
        p.nearest = 1;
        ASSERT_EQ(taxi_drive_session_one_customer(s.get(), place, nullptr), 0);
        EXPECT_EQ(p.count, 1u);
        EXPECT_EQ(p.customers[0].x, 4096);
        EXPECT_EQ(p.customers[0].z, -8192);
        EXPECT_EQ(p.customers[0].y, s->car.motion.position.y);
        EXPECT_EQ(p.customers[1].flags, 0);
        EXPECT_EQ(p.nearest, -1);
        EXPECT_EQ(p.pickup.walker, -1);
        EXPECT_EQ(p.pickup.last_chosen, -1);
        EXPECT_EQ(p.pickup.destination_aboard, -1);
        EXPECT_EQ(p.session.settings[0], 0x82) << "rule mode 4";
        EXPECT_EQ(p.session.trip.customer, -1);
        EXPECT_EQ(p.session.trip.destination, -1);
        EXPECT_EQ(p.session.trip.distance_state, 4);
        EXPECT_EQ(p.session.main_clock, turn ? TAXI_CHALLENGE_TURN_CLOCK : TAXI_CHALLENGE_BOUND_CLOCK);
        EXPECT_EQ(p.random, 0x1234567u);
        EXPECT_EQ(p.session.trip.voice, turn ? 0 : 13) << "the Bound keeps its voice byte";
        EXPECT_EQ(p.pickup.voice, turn ? 0 : 13);
        EXPECT_EQ(s->passenger_scene_initialized, 1);

        // A refused placement (the scene left as it was), another drive, no
        // passenger services.
        const taxi_passenger_scene before = p;
        EXPECT_EQ(taxi_drive_session_one_customer(s.get(), [](void *, taxi_customer *) { return -1; }, nullptr), -1);
        EXPECT_EQ(std::memcmp(&before, &p, sizeof before), 0);
        s->options.challenge = TAXI_DRIVE_DRIFT;
        EXPECT_EQ(taxi_drive_session_one_customer(s.get(), place, nullptr), -1);
        s->options.challenge = challenge;
        s->options.passenger_diagnostic = 0;
        p.count = 7;
        EXPECT_EQ(taxi_drive_session_one_customer(s.get(), place, nullptr), 0);
        EXPECT_EQ(p.count, 7u) << "nothing to place";
    }
}

// The passenger game ranks the player's cash against the saved ranking: each
// reset hands the fare session the ranking's scores and turns the rank on.
TEST(DriveSession, ThePassengerGameRanksAgainstTheSavedRanking)
{
    std::vector<uint32_t> ranking(TAXI_RANKING_VALUES);
    for (uint32_t k = 0; k < ranking.size(); ++k)
        ranking[k] = (5000u - 55u * k) << 15;
    taxi_drive_options o = drive_fixture_options();
    o.ranking = ranking.data();
    drive_session_ptr s = drive_fixture_session(o);
    for (const char *scene : {"city1", "city1", "city2"}) {
        ASSERT_EQ(taxi_drive_session_load(s.get(), scene, nullptr, nullptr, 0, nullptr), 0) << scene;
        const taxi_fare_session &fare = s->passenger_scene.session;
        EXPECT_EQ(fare.rank_enabled, 1) << scene;
        EXPECT_EQ(std::memcmp(fare.ranking, ranking.data(), sizeof fare.ranking), 0) << scene;
    }
}

// A challenge's reset picks its song with one draw of the game's random word
// (the song's order 63, 88, 115 or 34 by the draw's low two bits) and starts
// it while audio runs with the music gate open; with the gate closed the
// tracker is stopped.
TEST(DriveSession, AChallengeResetStartsItsSong)
{
    drive_session_ptr s = challenge_world_session(TAXI_DRIVE_JUMP);
    ASSERT_EQ(taxi_drive_session_load(s.get(), "challenge0", nullptr, nullptr, 0, nullptr), 0);
    live_audio_setup sound(&s->passenger_scene.random);
    ASSERT_EQ(sound.failure, nullptr) << sound.failure;
    const uint8_t gate = audio_settings_state.music_gate;
    struct song_case {
        uint32_t seed;
        uint8_t gate;
        uint8_t playing;
        uint8_t order;
    };
    for (const song_case &c : {song_case{2, 1, 1, 63}, song_case{0xDEADBEEF, 1, 1, 34},
                               song_case{1, 0, 0, 5}}) {
        ASSERT_EQ(taxi_music_tracker_start(&music_tracker, &music_asset, 5), 1);
        audio_settings_state.music_gate = c.gate;
        s->passenger_scene.random = c.seed;
        ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0) << (s->failure ? s->failure : "");
        uint32_t drawn = c.seed;
        taxi_random_range(&drawn, 0, 0xFFFF);
        EXPECT_EQ(s->passenger_scene.random, drawn) << c.seed << ": one draw";
        EXPECT_EQ(music_tracker.playing, c.playing) << c.seed;
        EXPECT_EQ(music_tracker.order, c.order) << c.seed;
        EXPECT_EQ(music_context.random_state, &s->passenger_scene.random);
    }
    audio_settings_state.music_gate = gate;
}

// The reset hands its callback on to the passenger scene's set-up, which
// reports every customer it places (both passes), at the load's reset and at
// a reset alone.
TEST(DriveSession, TheResetHandsItsCallbackToThePassengerSetUp)
{
    struct placements {
        std::vector<std::pair<int, uint32_t>> seen;
        static void record(void *context, int pass, uint32_t index)
        {
            static_cast<placements *>(context)->seen.emplace_back(pass, index);
        }
    };
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    placements p;
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", placements::record, &p, 0, nullptr), 0);
    const uint32_t count = s->passenger_scene.count;
    ASSERT_GT(count, 0u);
    const auto check = [&](const char *when) {
        ASSERT_FALSE(p.seen.empty()) << when;
        std::vector<uint32_t> per_pass(2, 0);
        for (const auto &[pass, index] : p.seen) {
            ASSERT_TRUE(pass == 0 || pass == 1) << when;
            EXPECT_LT(index, count) << when;
            per_pass[size_t(pass)] += 1;
        }
        EXPECT_GT(per_pass[0], 0u) << when;
    };
    check("load");
    p.seen.clear();
    ASSERT_EQ(taxi_drive_session_reset(s.get(), placements::record, &p), 0);
    check("reset");
    p.seen.clear();
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0);
    EXPECT_TRUE(p.seen.empty());
}

// A passenger drive's load reads the save data when none is loaded yet (at
// the default scores' path); a drive without passengers, a reload and a
// drive whose save data is there already read none; a failure ends the load
// with its sentence.
TEST(DriveSession, APassengerDriveLoadsTheSaveData)
{
    struct save_data {
        std::vector<uint8_t> block = std::vector<uint8_t>(512, 0);
        std::vector<uint32_t> ranking = std::vector<uint32_t>(TAXI_RANKING_VALUES, 7u << 15);
        std::vector<std::string> paths;
        const char *failure = nullptr;
    };
    static save_data *data = nullptr;
    const auto read = [](void *, const char *path, uint8_t **block, const uint32_t **ranking) -> const char * {
        data->paths.push_back(path);
        if (data->failure)
            return data->failure;
        *block = data->block.data();
        *ranking = data->ranking.data();
        return nullptr;
    };
    struct load_case {
        const char *name;
        uint8_t passengers;
        int reload;
        bool given;
        const char *failure;
        size_t reads;
    };
    const load_case cases[] = {
        {"passenger drive", 1, 0, false, nullptr, 1},
        {"no passengers", 0, 0, false, nullptr, 0},
        {"reload", 1, 1, false, nullptr, 0},
        {"already loaded", 1, 0, true, nullptr, 0},
        {"save file refused", 1, 0, false, "Save file invalid.", 1},
    };
    for (const load_case &c : cases) {
        save_data d;
        d.block[0] = 0x22;
        d.failure = c.failure;
        data = &d;
        std::vector<uint8_t> own(512, 0);
        taxi_drive_options o = drive_fixture_options();
        o.passenger_diagnostic = c.passengers;
        o.settings = c.given ? own.data() : nullptr;
        taxi_drive_hooks hooks{};
        drive_session_ptr s = drive_fixture_session(o, nullptr, &hooks);
        s->hooks.scene.settings = read;
        float scale = 0;
        const int loaded = taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, c.reload, &scale);
        EXPECT_EQ(loaded, c.failure ? -1 : 0) << c.name << ": " << (s->failure ? s->failure : "");
        ASSERT_EQ(d.paths.size(), c.reads) << c.name;
        if (c.reads) {
            EXPECT_EQ(d.paths[0], std::string(o.assets) + "/results/default-scores.qvs") << c.name;
        }
        if (c.failure) {
            EXPECT_STREQ(s->failure, c.failure) << c.name;
        } else if (c.reads) {
            EXPECT_EQ(s->options.settings, d.block.data()) << c.name;
            EXPECT_EQ(s->options.ranking, d.ranking.data()) << c.name;
            // The reset ran on the loaded settings: their rules and ranking.
            EXPECT_EQ(s->passenger_scene.session.settings[0], 0x22) << c.name;
            EXPECT_EQ(s->passenger_scene.session.rank_enabled, 1) << c.name;
        } else {
            EXPECT_EQ(s->options.settings, c.given ? own.data() : nullptr) << c.name;
        }
    }
    data = nullptr;
}

// The passenger game with loaded settings starts from the session record:
// the record's save copy takes the save block, the fare snapshot (the live
// fare session as the reset found it) is rebuilt through it, and the
// passenger scene starts from that prepared fare. The reset reports the
// camera template, the vehicle start and the session it made.
TEST(DriveSession, APassengerGameStartsFromTheSessionRecord)
{
    std::vector<uint8_t> save(512, 0);
    save[0] = 0x00; // the Normal Rules
    save[3] = 1;
    for (size_t i = 8; i < save.size(); ++i)
        save[i] = uint8_t(i * 7);
    taxi_drive_options o = drive_fixture_options();
    o.settings = save.data();
    drive_session_ptr s = drive_fixture_session(o);
    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
        << (s->failure ? s->failure : "");
    const std::string first = testing::internal::GetCapturedStdout();
    const taxi_fare_session &fare = s->passenger_scene.session;
    EXPECT_EQ(std::memcmp(s->session_record.bytes + TAXI_SESSION_SAVE_COPY, save.data(), 512), 0);
    EXPECT_EQ(std::memcmp(s->session_record.bytes + TAXI_SESSION_SAVE_SECOND, save.data(), 512), 0);
    EXPECT_EQ(std::memcmp(fare.settings, save.data(), 8), 0);
    EXPECT_EQ(fare.main_clock, taxi_game_initial_clock(save.data(), 0));
    EXPECT_EQ(std::memcmp(&fare, &s->fare_snapshot, sizeof fare), 0) << "no ranking given: the fare as prepared";

    // The load's graphics bootstrap: every call slot bound to its routine,
    // the bootstrap's tables the runtime's, then its frame.
    const taxi_drive_bootstrap &b = s->bootstrap;
    ASSERT_EQ(b.storage.size(), 1u);
    EXPECT_EQ(std::memcmp(b.storage[0].trig, s->runtime.trig, sizeof b.storage[0].trig), 0);
    uint32_t identity = 0;
    for (uint32_t slot : taxi_graphics_bootstrap_slots) {
        EXPECT_EQ(taxi_graphics_bootstrap_binding(&b.record, slot), taxi_engine_callback_identity(slot));
        identity ^= taxi_engine_callback_identity(slot);
    }
    char bindings[200], frame[120], bootstrap[200];
    std::snprintf(bindings, sizeof bindings,
                  "NATIVE GRAPHICS BINDINGS:42 callbacks,3 internal links, source08000700 bytes18780 "
                  "identity%08x cursor%u; native helper dispatch, no ROM code execution.\n",
                  identity, unsigned(b.context.iwram_offset));
    std::snprintf(frame, sizeof frame, "NATIVEFRAME scene=city1 near=256 far=38400 corner0=%d,%d streams=%08x,%08x\n",
                  b.storage[0].frame.corners[0].x, b.storage[0].frame.corners[0].y,
                  unsigned(taxi_scene_descriptor_frame_a(b.descriptor)),
                  unsigned(taxi_scene_descriptor_frame_b(b.descriptor)));
    std::snprintf(bootstrap, sizeof bootstrap,
                  "NATIVEBOOTSTRAP scene=city1 original-tail=AE5A..AF26 clear-index=0 sky-pattern=%08x "
                  "shader-depth=10; GPU presentation separate\n",
                  unsigned(b.context.background_pattern));
    const taxi_point &at = body_of(s.get())->position;
    const std::string expected = std::string(bindings) +
        "NATIVEMATERIAL scene=city1 count=1 bg-bytes=512 darkest=1 brightest=15; palette transfer backend "
        "separate\n" +
        frame + bootstrap +
        "NATIVECAMERA original14D44 base680=" + std::to_string(s->camera.base) + " (template0).\n" +
        "NATIVEVEHICLE city0 warm=0 rng=0->" + std::to_string(s->passenger_scene.random) + " position=" +
        std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) +
        "; original14A58 owner with native ground backend\n" + "NATIVESESSION scene=city1 clock=" +
        std::to_string(fare.main_clock) + " warm=0 retained-trip-time=" + std::to_string(fare.trip.clock) +
        "; full original startup ordering pending\n";
    EXPECT_EQ(first, expected);

    // A reset starts from the live fare as it found it: what the rebuild
    // keeps (the voice selection) stays, what it resets (the money) goes.
    s->passenger_scene.session.trip.voice = 9;
    s->passenger_scene.session.money.dollars = 50;
    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_drive_session_reset(s.get(), nullptr, nullptr), 0) << (s->failure ? s->failure : "");
    const std::string second = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fare.trip.voice, 9);
    EXPECT_EQ(fare.money.dollars, 0);
    EXPECT_NE(second.find("NATIVEVEHICLE city0 warm=1 "), std::string::npos) << second;
    EXPECT_NE(second.find("NATIVESESSION scene=city1 clock=" + std::to_string(fare.main_clock) + " warm=1 "),
              std::string::npos)
        << second;
}

// The scene lookup is flooded with the scene palette's brightest index: in
// the cities and the start-up scene by the graphics bootstrap from the
// palette's one registered record, in a challenge from the palette's
// extrema. The bootstrap hands its viewport and render frame to the session;
// a challenge has the load's viewport and no frame.
TEST(DriveSession, TheSceneLookupIsFloodedWithTheBrightestIndex)
{
    for (const char *scene : {"city1", "startup", "challenge3"}) {
        SCOPED_TRACE(scene);
        const bool challenge = std::strcmp(scene, "challenge3") == 0;
        drive_session_ptr s = challenge ? challenge_world_session(TAXI_DRIVE_DRIFT)
                                        : drive_fixture_session(drive_fixture_options());
        testing::internal::CaptureStdout();
        ASSERT_EQ(taxi_drive_session_load(s.get(), scene, nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        testing::internal::GetCapturedStdout();
        uint8_t darkest = 0, brightest = 0;
        ASSERT_EQ(taxi_palette_extrema(s->scene_palette, &darkest, &brightest), 1);
        ASSERT_NE(darkest, brightest);
        EXPECT_EQ(s->scene_border, darkest);
        EXPECT_EQ(std::count(std::begin(s->scene_lookup.entries), std::end(s->scene_lookup.entries), brightest),
                  TAXI_SHADE_TABLE_SIZE);
        EXPECT_EQ(s->scene_viewport_ready, 1);
        EXPECT_EQ(s->scene_frame_ready, challenge ? 0 : 1);
        EXPECT_EQ(s->scene_viewport.right, 240);
        EXPECT_EQ(s->scene_viewport.bottom, 160);
        EXPECT_EQ(s->scene_viewport.near_depth, 256);
        EXPECT_EQ(s->scene_viewport.far_depth, 38400);
        if (challenge)
            continue;
        const taxi_palette_registration &m = s->scene_materials;
        // (The packed record's fields are read by value.)
        ASSERT_EQ(unsigned(m.count), 1u);
        EXPECT_EQ(unsigned(m.entries[0].count), 256u);
        EXPECT_EQ(unsigned(m.entries[0].half), unsigned(TAXI_PALETTE_HALF_BG));
        EXPECT_EQ(unsigned(m.entries[0].speed), 32u);
        EXPECT_EQ(uint32_t(m.entries[0].source), 0x084A5A34u);
        EXPECT_EQ(unsigned(m.entries[0].brightest), unsigned(brightest));
        const taxi_drive_bootstrap &b = s->bootstrap;
        EXPECT_EQ(b.context.shades, &s->scene_lookup) << "the bootstrap renders with the scene lookup";
        EXPECT_EQ(std::memcmp(&s->scene_viewport, &b.context.viewport, sizeof s->scene_viewport), 0);
        EXPECT_EQ(std::memcmp(&s->scene_frame, &b.storage[0].frame, sizeof s->scene_frame), 0);
    }
}

// With the warm reload check a load proves that the graphics bootstrap
// started from a clear generation and clear stamp pools, whatever the last
// drive's previews left in them.
TEST(DriveSession, AWarmReloadStartsTheBootstrapClear)
{
    taxi_drive_options o = drive_fixture_options();
    o.warm_reload_check = 1;
    drive_session_ptr s = drive_fixture_session(o);
    for (int load = 0; load < 2; ++load) {
        testing::internal::CaptureStdout();
        ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0)
            << (s->failure ? s->failure : "");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("no ROM code execution.\nCACHE BOOTSTRAP: generation0 and both polygon stamp pools "
                           "clear.\nNATIVEMATERIAL "),
                  std::string::npos)
            << out;
        taxi_bootstrap_storage &pools = s->bootstrap.storage[0];
        EXPECT_EQ(std::count(std::begin(pools.polygon_stamps), std::end(pools.polygon_stamps), 0),
                  std::ssize(pools.polygon_stamps));
        EXPECT_EQ(std::count(std::begin(pools.special_stamps), std::end(pools.special_stamps), 0),
                  std::ssize(pools.special_stamps));
        // What a drive leaves behind: its generation and stamps of its
        // previews in both pools.
        pools.generation = 3;
        pools.polygon_stamps[7] = -2;
        pools.special_stamps[4] = -2;
    }
}

// A challenge reset rebuilds the session record from the fare snapshot and
// names the song it chose.
TEST(DriveSession, AChallengeResetRebuildsTheSessionRecord)
{
    drive_session_ptr s = challenge_world_session(TAXI_DRIVE_DRIFT);
    s->passenger_scene.random = 6; // the reset's one draw for the song
    testing::internal::CaptureStdout();
    ASSERT_EQ(taxi_drive_session_load(s.get(), "challenge3", nullptr, nullptr, 0, nullptr), 0)
        << (s->failure ? s->failure : "");
    const std::string out = testing::internal::GetCapturedStdout();
    // The record as its reset leaves it: rank 99, licence 8, the byte at 1 0xFF.
    EXPECT_EQ(s->session_record.bytes[126], 99);
    EXPECT_EQ(s->session_record.bytes[61], 8);
    EXPECT_EQ(s->session_record.bytes[1], 0xFF);
    uint32_t drawn = 6;
    const uint32_t draw = uint32_t(taxi_random_range(&drawn, 0, 0xFFFF));
    EXPECT_EQ(out, "NATIVE CHALLENGE MUSIC: original order choice" + std::to_string(draw & 3) +
                       ", retained native RNG; complete bootstrap RNG consumption unverified.\n")
        << "no camera or vehicle line in a challenge";
}
