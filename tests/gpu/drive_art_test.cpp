/*
 * Checks the reading, uploading and drawing of the drive art, mostly against a complete set of art
 * files generated in memory. A test copies that set, damages or removes a file if it wants a
 * refusal, and compares the returned sentence, where null means success. The DriveArtRead tests
 * stop at decoded pixels and need no GL context. The DriveArtGl tests go on to textures and share
 * the global art, sprite source table and text-texture table, which the fixture releases and
 * clears after each test. The last tests cover the game-start art, one of them decoding it from
 * the graphics package in the asset directory.
 */
#include "gpu/drive_art.h"
#include "tests/gpu/gpu_fixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/le.h"
#include "gpu/gl_entry.h"
#include "gpu/obj_shader.h"
#include "gpu/render_target.h"
#include "platform/files.h"
#include "platform/gl_context.h"
#include "tests/support/owned_graphics.h"
#include "tools/assetgen/drive_art_gen.h"
#include "tools/assetgen/font_gen.h"
#include "tools/assetgen/palette_gen.h"
#include "tools/assetgen/passenger_gen.h"
#include "tools/assetgen/sprite_bank_gen.h"
#include "tools/assetgen/traffic_gen.h"

namespace {

// Asset paths are built from this path's directory, so it must contain a slash; the files
// themselves come from memory, looked up by their names under the assets directory.
const char *const kExecutable = "/opt/kestrive/bin/kestrive";

// Every file of a full load (driver 0, city1), as the generator writes them.
taxi_drive_art_memory generated_files()
{
    // Generated once for the whole process, because many tests and every table row ask for the
    // set. The function returns a copy, so a caller may damage its own without touching the next
    // one's.
    static const taxi_drive_art_memory files = [] {
        taxi_drive_art_memory m;
        auto add = [&m](std::string name, std::vector<uint8_t> bytes) {
            m.files.push_back({std::move(name), std::move(bytes)});
        };
        add("taxis/taxi-0.rgba", drive_art_gen_taxi_bytes(0));
        // The file is numbered from 0 like scene_index, while the loaded art reports the same city
        // as 1.
        add("loading/city-0-palette.rgb555", palette_gen_bytes(palette_gen_scene()));
        add("taxi-software/taxi-software.qvx", sprite_bank_gen_bytes());
        // Three kinds share the 48 traffic frames, 16 to a kind.
        for (int k = 0; k < 3; ++k)
            add("traffic/traffic-" + std::to_string(k) + ".qvb", traffic_gen_sprite_bytes(k));
        // Eight looks in four stages make 32 files; together they hold 144 frames, which is 18 for
        // each look.
        for (uint32_t look = 0; look < 8; ++look)
            for (uint32_t stage = 0; stage < 4; ++stage)
                add("passengers/passenger-" + std::to_string(look) + "-stage-" + std::to_string(stage) + ".rgba",
                    passenger_gen_stage_bytes(look, stage));
        // Five rings and five classes fill the ten marker textures.
        for (uint32_t j = 0; j < 5; ++j) {
            add("passenger-markers/ring-" + std::to_string(j) + ".rgba", drive_art_gen_ring_bytes(j));
            add("passenger-markers/class-" + std::to_string(j) + ".rgba", drive_art_gen_class_bytes(j));
        }
        add("guidance/guidance.rgba", drive_art_gen_guidance_bytes());
        add("hud/clock.rgba", font_gen_clock(false).sheet);
        add("hud/time-expiry.rgba", drive_art_gen_expiry_bytes());
        // Metrics and sheet are taken from one font object so that the glyph records describe the
        // pixels they are loaded with.
        const font_gen_font font = drive_art_gen_hud_font();
        add("hud/font-metrics.qvf", font_gen_metrics_bytes(font));
        add("hud/font.rgba", font.sheet);
        add("hud/tips-indexed.bin", drive_art_gen_tip_bytes());
        add("hud/rank-labels.indices", drive_art_gen_rank_label_bytes());
        add("hud/total-labels.rgba", drive_art_gen_total_label_bytes());
        add("hud/pending-labels.rgba", drive_art_gen_pending_label_bytes());
        // The two start-phase files serve draw_game_start_art, which reads its files when it
        // draws.
        add("start-phase/initial.rgba", drive_art_gen_start_initial_bytes());
        add("start-phase/frames.rgba", drive_art_gen_start_frames_bytes());
        return m;
    }();
    return files;
}

// The pointer leads into m's own vector, so adding or removing files invalidates it. It is null
// for an unknown name, and the callers here use it unchecked, so they must pass a name from the
// generated set.
std::vector<uint8_t> *file_of(taxi_drive_art_memory *m, const std::string &name)
{
    for (taxi_drive_art_memory_file &f : m->files)
        if (f.name == name)
            return &f.bytes;
    return nullptr;
}

// An unknown name removes nothing and reports nothing; a misspelt name in a refusal test therefore
// shows up as a load that succeeds.
void remove_file(taxi_drive_art_memory *m, const std::string &name)
{
    for (size_t i = 0; i < m->files.size(); ++i)
        if (m->files[i].name == name)
            m->files.erase(m->files.begin() + static_cast<std::ptrdiff_t>(i));
}

// Asks for the longest load: a city scene brings in palette, shadow and traffic, and the customer
// switch brings in everything after them. The out stream stays null here; DriveArtGl::load puts
// one in, and tests that call load_drive_graphics directly set their own.
taxi_drive_art_request full_request()
{
    taxi_drive_art_request r{};
    r.executable_path = kExecutable;
    r.driver = 0;
    r.scene_index = 0;
    r.passenger_diagnostic = 1;
    r.city_fade_cap = 31;
    return r;
}

// What was written to a temporary file, which is then closed.
std::string closed_text(FILE *file)
{
    // The stream stands at its end after the writes, and C also requires a repositioning call
    // between writing and reading the same stream.
    std::rewind(file);
    std::string text;
    char line[512];
    // A line longer than 511 characters arrives in several pieces, which are joined again here, so
    // the diagnostic lines are not cut.
    while (std::fgets(line, sizeof line, file))
        text += line;
    // Closing a tmpfile stream also deletes the file; the caller's FILE pointer is dead from here
    // on.
    std::fclose(file);
    return text;
}

// Keeps only the outcome: null for a load, otherwise the refusal sentence. The pixels are
// destroyed on return, so tests that look at them call taxi_drive_art_read themselves.
const char *read_with(const taxi_drive_art_memory &m, const taxi_drive_art_request &r)
{
    const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
    auto out = std::make_unique<taxi_drive_art_pixels>();
    return taxi_drive_art_read(&r, &files, out.get());
}

} // namespace

TEST(DriveArtRead, GeneratedFilesLoad)
{
    const taxi_drive_art_memory m = generated_files();
    const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
    auto out = std::make_unique<taxi_drive_art_pixels>();
    const taxi_drive_art_request r = full_request();
    ASSERT_EQ(taxi_drive_art_read(&r, &files, out.get()), nullptr);
    EXPECT_EQ(out->city, 1);
    EXPECT_EQ(out->passengers, 1);
    // 64 views of 32,768 bytes each.
    EXPECT_EQ(out->taxi.size(), 2097152u);
    // 64 frames of 2,048 pixels, four bytes to a pixel.
    EXPECT_EQ(out->shadow.size(), 64u * 64 * 32 * 4);
    EXPECT_EQ(out->traffic.size(), 48u * 32768);
    EXPECT_EQ(out->passenger.size(), 144u * 8192);
    // 896 glyph images of 1,024 bytes: 224 glyphs, four times over.
    EXPECT_EQ(out->font.size(), 917504u);
    // 224 x 224, one byte for each ordered pair of glyphs.
    EXPECT_EQ(out->font_kerning.size(), 50176u);
    // The passenger frames in type x 18 + frame order: type 1's first frame
    // is the 8,192 bytes of its stage-0 file.
    EXPECT_EQ(std::memcmp(out->passenger.data() + 18 * 8192, passenger_gen_stage_bytes(1, 0).data(), 8192), 0);
    // Type 0, stage 3, frame 2: frame 9 + 2 of the type.
    EXPECT_EQ(std::memcmp(out->passenger.data() + 11 * 8192, passenger_gen_stage_bytes(0, 3).data() + 2 * 8192, 8192),
              0);
    // Traffic kind 2 frame 5 through the city palette: index 0 transparent.
    EXPECT_EQ(out->city_palette[15], palette_gen_scene()[15]);
}

// Every refusal of the read with its sentence: each row damages one file of
// the generated set.
TEST(DriveArtRead, RefusalsTable)
{
    using edit = std::function<void(taxi_drive_art_memory *)>;
    // These helpers return the damage as a function instead of doing it, so that a table row can
    // hold it and apply it later to its own copy. The names are captured as bare pointers, which
    // works because the rows pass string literals.
    auto missing = [](const char *name) -> edit { return [=](taxi_drive_art_memory *m) { remove_file(m, name); }; };
    // The length changes by delta: -1 drops the last byte, +1 appends a zero. The sum is made in
    // long so that a negative delta does not wrap in an unsigned type.
    auto resize = [](const char *name, long delta) -> edit {
        return [=](taxi_drive_art_memory *m) {
            std::vector<uint8_t> *b = file_of(m, name);
            b->resize(static_cast<size_t>(static_cast<long>(b->size()) + delta), 0);
        };
    };
    // Changes one byte and leaves the length alone, so the refusal comes from a check of the
    // content and not of the size.
    auto poke = [](const char *name, size_t at, uint8_t value) -> edit {
        return [=](taxi_drive_art_memory *m) { (*file_of(m, name))[at] = value; };
    };
    // Two damages in one file set show which check comes first, since the read stops at its first
    // refusal.
    auto both = [](edit a, edit b) -> edit {
        return [=](taxi_drive_art_memory *m) {
            a(m);
            b(m);
        };
    };
    struct row {
        const char *name;
        edit change;
        const char *sentence;
    };
    // Glyph record 5 starts at byte 98: an 8-byte header, then five records of 18 bytes. Width is
    // its first 16-bit little-endian field and height its second, so a 1 poked at glyph5 + 1 adds
    // 256 to the width.
    const size_t glyph5 = 8 + 5 * 18;
    // Some deltas are worked out from file sizes. The metrics file has 8 + 224 x 18 + 224 x 224 =
    // 54,216 bytes, so -54,209 leaves 7, one short of the header. The pending labels lose 10,240
    // bytes, one whole 80x32 image. The palette is 512 bytes, 256 colours of two bytes, and must
    // match exactly. A change to a file's layout has to be carried into these numbers.
    const row rows[] = {
        {"taxi missing", missing("taxis/taxi-0.rgba"), "Cannot load original taxi sprites."},
        {"taxi short", resize("taxis/taxi-0.rgba", -1), "Truncated taxi sprites."},
        {"taxi long", resize("taxis/taxi-0.rgba", 1), "Trailing taxi data or read error."},
        {"palette missing", missing("loading/city-0-palette.rgb555"), "Cannot load original city traffic palette."},
        {"palette 511", resize("loading/city-0-palette.rgb555", -1), "Invalid city traffic palette."},
        {"palette 513", resize("loading/city-0-palette.rgb555", 1), "Invalid city traffic palette."},
        {"shadow missing", missing("taxi-software/taxi-software.qvx"), "Cannot load original taxi shadow bank."},
        {"shadow tag", poke("taxi-software/taxi-software.qvx", 0, 'X'), "Cannot load original taxi shadow bank."},
        {"traffic 1 missing", missing("traffic/traffic-1.qvb"), "Cannot load original traffic sprites."},
        {"traffic 2 short", resize("traffic/traffic-2.qvb", -1), "Cannot load original traffic sprites."},
        {"traffic 0 long", resize("traffic/traffic-0.qvb", 1), "Cannot load original traffic sprites."},
        {"passenger missing", missing("passengers/passenger-7-stage-3.rgba"), "Cannot load passenger art."},
        {"passenger long", resize("passengers/passenger-2-stage-1.rgba", 1), "Cannot load passenger art."},
        {"passenger short", resize("passengers/passenger-4-stage-0.rgba", -1), "Cannot load passenger art."},
        {"ring missing", missing("passenger-markers/ring-3.rgba"), "Cannot load original customer marker."},
        {"class short", resize("passenger-markers/class-4.rgba", -1), "Invalid customer marker asset."},
        {"class long", resize("passenger-markers/class-0.rgba", 1), "Invalid customer marker asset."},
        {"guidance missing", missing("guidance/guidance.rgba"), "Cannot load original guidance art."},
        {"guidance short", resize("guidance/guidance.rgba", -1), "Truncated guidance art."},
        {"guidance long", resize("guidance/guidance.rgba", 1), "Invalid guidance art length."},
        {"clock missing", missing("hud/clock.rgba"), "Cannot load original clock art."},
        {"clock short", resize("hud/clock.rgba", -1), "Truncated clock art."},
        {"clock 53,249", resize("hud/clock.rgba", 1), "Invalid clock art length."},
        {"expiry missing", missing("hud/time-expiry.rgba"), "Cannot load original expiry art."},
        {"expiry short", resize("hud/time-expiry.rgba", -4096), "Truncated expiry art."},
        {"expiry long", resize("hud/time-expiry.rgba", 1), "Invalid expiry art length."},
        {"metrics missing", missing("hud/font-metrics.qvf"), "Cannot load original font metrics."},
        {"metrics 7 bytes", resize("hud/font-metrics.qvf", -54209), "Invalid font metrics header."},
        {"metrics tag", poke("hud/font-metrics.qvf", 3, '2'), "Invalid font metrics header."},
        {"metrics 225 glyphs", poke("hud/font-metrics.qvf", 4, 225), "Invalid font metrics header."},
        {"metrics bias 2", poke("hud/font-metrics.qvf", 6, 2), "Invalid font metrics header."},
        {"metrics short", resize("hud/font-metrics.qvf", -1), "Invalid font metrics length."},
        {"metrics long", resize("hud/font-metrics.qvf", 1), "Invalid font metrics length."},
        {"glyph width 3", poke("hud/font-metrics.qvf", glyph5, 3), "Invalid font bounds."},
        {"glyph height 3", poke("hud/font-metrics.qvf", glyph5 + 2, 3), "Invalid font bounds."},
        {"glyph width high byte", poke("hud/font-metrics.qvf", glyph5 + 1, 1), "Invalid font bounds."},
        {"font missing", missing("hud/font.rgba"), "Cannot load original font art."},
        // The font is opened before the tips are read.
        {"font and tips missing", both(missing("hud/font.rgba"), missing("hud/tips-indexed.bin")),
         "Cannot load original font art."},
        {"tips missing", missing("hud/tips-indexed.bin"), "Cannot load source tip bitmap indices."},
        {"tips long", resize("hud/tips-indexed.bin", 1), "Cannot load source tip bitmap indices."},
        {"tips short", resize("hud/tips-indexed.bin", -1), "Cannot load source tip bitmap indices."},
        // ...and its length checked after them.
        {"font short, tips long", both(resize("hud/font.rgba", -1), resize("hud/tips-indexed.bin", 1)),
         "Cannot load source tip bitmap indices."},
        {"font short", resize("hud/font.rgba", -1), "Truncated font art."},
        {"font long", resize("hud/font.rgba", 1), "Invalid font art length."},
        {"rank missing", missing("hud/rank-labels.indices"), "Cannot load original rank panel."},
        {"rank short", resize("hud/rank-labels.indices", -1), "Cannot load original rank panel."},
        {"rank long", resize("hud/rank-labels.indices", 1), "Cannot load original rank panel."},
        {"total missing", missing("hud/total-labels.rgba"), "Cannot load original cash labels."},
        {"total short", resize("hud/total-labels.rgba", -1), "Truncated cash labels."},
        {"total long", resize("hud/total-labels.rgba", 1), "Invalid cash label length."},
        {"pending missing", missing("hud/pending-labels.rgba"), "Cannot load original cash labels."},
        {"pending short", resize("hud/pending-labels.rgba", -10240), "Truncated cash labels."},
        {"pending long", resize("hud/pending-labels.rgba", 1), "Invalid cash label length."},
    };
    for (const row &r : rows) {
        // A fresh copy for each row, so that damages do not add up and the sentence belongs to
        // this row's change alone.
        taxi_drive_art_memory m = generated_files();
        r.change(&m);
        // Null is turned into "(loaded)" below, so a row that wrongly loads fails with readable
        // text.
        const char *got = read_with(m, full_request());
        EXPECT_STREQ(got ? got : "(loaded)", r.sentence) << r.name;
    }
}

// A glyph record of exactly two tiles either way is in bounds.
TEST(DriveArtRead, FontBoundsTwoTilesAccepted)
{
    taxi_drive_art_memory m = generated_files();
    std::vector<uint8_t> &metrics = *file_of(&m, "hud/font-metrics.qvf");
    // Record 7 starts at byte 8 + 7 x 18 = 134; its low width byte is there and its low height
    // byte at 136. Two is the largest value accepted, as the refusal table shows with 3.
    metrics[8 + 7 * 18] = 2;
    metrics[8 + 7 * 18 + 2] = 2;
    EXPECT_EQ(read_with(m, full_request()), nullptr);
}

// What a load reads depends on the scene and the customer switch: the
// start-up scene (2) and a third city read no city palette, shadow or
// traffic, and without customers the load ends after the traffic.
TEST(DriveArtRead, SceneAndCustomerSwitches)
{
    // The three files stay removed for all four reads below, so a load that succeeds proves it did
    // not ask for them.
    taxi_drive_art_memory m = generated_files();
    remove_file(&m, "loading/city-0-palette.rgb555");
    remove_file(&m, "taxi-software/taxi-software.qvx");
    remove_file(&m, "traffic/traffic-0.qvb");
    taxi_drive_art_request r = full_request();
    for (int32_t scene : {2, 3}) {
        r.scene_index = scene;
        EXPECT_EQ(read_with(m, r), nullptr) << scene;
    }
    // Both city scenes stop at the palette although shadow and traffic are missing too, because
    // the palette is read before them.
    r.scene_index = 1;
    EXPECT_STREQ(read_with(m, r), "Cannot load original city traffic palette.");
    r.scene_index = 0;
    EXPECT_STREQ(read_with(m, r), "Cannot load original city traffic palette.");

    // Files from after the traffic are missing here, and the load still succeeds once the customer
    // switch is off.
    taxi_drive_art_memory hud_gone = generated_files();
    remove_file(&hud_gone, "guidance/guidance.rgba");
    remove_file(&hud_gone, "passengers/passenger-0-stage-0.rgba");
    r = full_request();
    r.passenger_diagnostic = 0;
    EXPECT_EQ(read_with(hud_gone, r), nullptr);
    // The driver picks the taxi file.
    r.driver = 2;
    // The set holds a taxi file for driver 0 only, and the taxi file is read first, so driver 2 is
    // refused there whatever the customer switch says.
    EXPECT_STREQ(read_with(hud_gone, r), "Cannot load original taxi sprites.");
}

// The path is the executable's directory, then "../assets/", then the name. The executable path
// has to be non-empty, shorter than 260 characters and contain a slash; the joined path has to fit
// the buffer as well.
TEST(DriveArtRead, AssetPaths)
{
    char out[TAXI_PLATFORM_PATH_CAPACITY];
    ASSERT_EQ(taxi_drive_art_path("/a/b/kestrive", "hud/font.rgba", out, sizeof out), nullptr);
    EXPECT_STREQ(out, "/a/b/../assets/hud/font.rgba");
    const std::string long_name = std::string(258, 'x') + "/"; // 259 characters
    const std::string too_long = "/" + std::string(259, 'x');  // 260
    struct row {
        const char *path;
        const char *sentence;
    } rows[] = {
        {"", "Graphics asset path too long."},
        {nullptr, "Graphics asset path too long."},
        {"kestrive", "Graphics asset path failed."},
        {too_long.c_str(), "Graphics asset path too long."},
    };
    // An empty or null path gives the same sentence as one that is too long; the other sentence is
    // for a path with no slash, which names no directory. The 260-character path does have a
    // slash, so it is refused for its length alone.
    for (const row &r : rows) {
        const char *got = taxi_drive_art_path(r.path, "hud/font.rgba", out, sizeof out);
        EXPECT_STREQ(got ? got : "(ok)", r.sentence) << (r.path ? r.path : "null");
    }
    // 259 characters pass the first rule; the joined path then does not fit.
    EXPECT_STREQ(taxi_drive_art_path(long_name.c_str(), "x", out, sizeof out), "Graphics asset path too long.");
    // A slash as the very first character is enough, for a program in the root directory.
    EXPECT_EQ(taxi_drive_art_path("/kestrive", "x", out, sizeof out), nullptr);
}

// ---- GL ---------------------------------------------------------------------

namespace {

// Adds to the headless context a load from memory files and a list of every texture name held,
// which the reload tests compare before and after.
class DriveArtGl : public DriveArtContext {
protected:
    // The request is taken by value so that the default stream can be filled in without changing
    // the caller's. A stream the caller did set is kept, which the test of the diagnostic lines
    // relies on.
    const char *load(const taxi_drive_art_memory &m, taxi_drive_art_request r = full_request())
    {
        const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
        if (!r.out)
            r.out = sink();
        return load_drive_graphics(&r, &files);
    }
    static FILE *sink()
    {
        // One temporary file for all tests that do not look at the printed lines; it stays open,
        // so it must not be handed to closed_text.
        static FILE *f = std::tmpfile();
        return f;
    }
    // Every texture name the drive art holds.
    static std::vector<uint32_t> names()
    {
        // Unloaded slots are listed too, as 0, so after a release the same list can be checked to
        // be zero throughout.
        const taxi_drive_art &a = drive_art;
        std::vector<uint32_t> out;
        auto add = [&out](const uint32_t *ids, size_t n) { out.insert(out.end(), ids, ids + n); };
        add(a.taxi_textures, std::size(a.taxi_textures));
        add(a.shadow_textures, std::size(a.shadow_textures));
        add(a.traffic_textures, std::size(a.traffic_textures));
        add(a.passenger_textures, std::size(a.passenger_textures));
        add(a.passenger_marker_textures, std::size(a.passenger_marker_textures));
        add(a.guidance_textures, std::size(a.guidance_textures));
        add(a.clock_textures, std::size(a.clock_textures));
        add(a.expiry_textures, std::size(a.expiry_textures));
        add(a.font_textures, std::size(a.font_textures));
        add(a.cash_label_textures, std::size(a.cash_label_textures));
        out.push_back(a.native_tip_texture);
        return out;
    }
};

// Null means the texture has no sprite source record, which is the expected answer for the tip
// texture. The pointer leads into the global table and is good only until the next release or
// load.
const taxi_source_texture *source_of(uint32_t id)
{
    for (uint32_t i = 0; i < sprite_sources.count; ++i)
        if (sprite_sources.records[i].id == id)
            return &sprite_sources.records[i];
    return nullptr;
}

} // namespace

TEST_F(DriveArtGl, LoadUploadsEverySetWithItsBank)
{
    ASSERT_EQ(load(generated_files()), nullptr);
    // The sum follows the sets in the order of names(), 1,457 in all. The tip texture is left out
    // because it is not a sprite source.
    EXPECT_EQ(sprite_sources.count, 64u + 64 + 48 + 144 + 10 + 160 + 52 + 15 + 896 + 4);
    struct row {
        const char *set;
        uint32_t id;
        int32_t bank;
        int text;
    };
    const taxi_drive_art &a = drive_art;
    // The indices sit at the ends of sets and where a bank changes. The 52 clocks split at 26 into
    // banks 6 and 7; the 896 font textures take a new bank every 224, so 223 is in bank 0, 224 in
    // bank 1 and 895 in bank 3. A bank of -1 is what a newly uploaded sprite has, so those sets
    // were given none. Only clock and font names are in the text-texture set.
    const row rows[] = {
        {"taxi", a.taxi_textures[63], 16, 0},         {"shadow", a.shadow_textures[0], 16, 0},
        {"traffic", a.traffic_textures[47], 16, 0},   {"passenger", a.passenger_textures[143], -1, 0},
        {"marker", a.passenger_marker_textures[9], -1, 0}, {"guidance", a.guidance_textures[159], 5, 0},
        {"clock 25", a.clock_textures[25], 6, 1},     {"clock 26", a.clock_textures[26], 7, 1},
        {"expiry", a.expiry_textures[14], 11, 0},     {"font 223", a.font_textures[223], 0, 1},
        {"font 224", a.font_textures[224], 1, 1},     {"font 895", a.font_textures[895], 3, 1},
        {"total label", a.cash_label_textures[1], -1, 0}, {"pending label", a.cash_label_textures[3], -1, 0},
    };
    for (const row &r : rows) {
        const taxi_source_texture *s = source_of(r.id);
        ASSERT_NE(s, nullptr) << r.set;
        EXPECT_EQ(taxi_sprite_source_bank(s), r.bank) << r.set;
        EXPECT_EQ(taxi_text_texture_registered(&original_text_texture_table, r.id), r.text) << r.set;
    }
    // The tip has a texture of its own but no source record; its indices are kept beside it in the
    // art instead.
    EXPECT_NE(a.native_tip_texture, 0u);
    EXPECT_EQ(source_of(a.native_tip_texture), nullptr);
    EXPECT_EQ(std::memcmp(a.native_tip_indices, drive_art_gen_tip_bytes().data(), sizeof a.native_tip_indices), 0);
    // The pending labels are 80x32 and hold the second file's second image.
    const taxi_source_texture *pending = source_of(a.cash_label_textures[3]);
    // Labels 0 and 1 come from the total file, 2 and 3 from the pending file. One pending image is
    // 80 x 32 x 4 = 10,240 bytes, so label 3 starts at that offset.
    EXPECT_EQ(pending->width, 80u);
    EXPECT_EQ(pending->height, 32u);
    EXPECT_EQ(std::memcmp(pending->pixels, drive_art_gen_pending_label_bytes().data() + 10240, 10240), 0);
    // GL holds the source pixels of a taxi view.
    std::vector<uint8_t> back(32768);
    glBindTexture(GL_TEXTURE_2D, a.taxi_textures[40]);
    // GL writes the whole level 0 image, so the buffer must hold a full view, 32,768 bytes. View
    // 40 starts at 40 x 32,768 in the file.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(std::memcmp(back.data(), drive_art_gen_taxi_bytes(0).data() + 40 * 32768, 32768), 0);
}

// The release deletes every sprite source's texture and the tip texture and
// forgets every name it deleted; a reload then rebuilds the table rather
// than growing it.
TEST_F(DriveArtGl, ReloadForgetsEveryDeletedNameAndTheTipTexture)
{
    ASSERT_EQ(load(generated_files()), nullptr);
    const uint32_t count = sprite_sources.count;
    // Copied before the release, because the release sets the names in the art to 0 and the old
    // ones could no longer be asked about.
    const std::vector<uint32_t> first = names();
    taxi_drive_art_release(nullptr);
    for (uint32_t id : first)
        EXPECT_EQ(glIsTexture(id), GL_FALSE) << id;
    for (uint32_t id : names())
        ASSERT_EQ(id, 0u);
    EXPECT_EQ(sprite_sources.count, 0u);

    // Two loads in a row with no release between them: the second has to drop what the first
    // uploaded, or the source count would double.
    ASSERT_EQ(load(generated_files()), nullptr);
    ASSERT_EQ(load(generated_files()), nullptr);
    EXPECT_EQ(sprite_sources.count, count);
    for (uint32_t id : names())
        EXPECT_EQ(glIsTexture(id), GL_TRUE) << id;

    // A reload that fails part-way (no shadow bank) leaves no stale name in
    // the sets it never reached.
    taxi_drive_art_memory broken = generated_files();
    remove_file(&broken, "taxi-software/taxi-software.qvx");
    EXPECT_STREQ(load(broken), "Cannot load original taxi shadow bank.");
    // The taxi names are zero as well, although the taxi file is intact and read before the shadow
    // bank: a refused load leaves no set behind, not even the earlier ones.
    for (uint32_t id : names())
        EXPECT_EQ(id, 0u);
}

namespace {

// Memory files that count the files read (the worker of a read ahead reads
// through them too).
struct counted_files {
    // Borrowed, and looked up again on each read, so a test can point it at another file set
    // between loads. It must not change while a read ahead is running.
    const taxi_drive_art_memory *memory;
    // Atomic because the worker of a read ahead counts here while the test's thread may be
    // counting or resetting.
    std::atomic<int> reads{0};
};

int counted_read(void *user, const char *path, size_t limit, std::vector<uint8_t> *out)
{
    counted_files &c = *static_cast<counted_files *>(user);
    // Counted before the lookup, so a file that turns out to be missing is counted too. That gives
    // a refused read a definite number as well.
    c.reads += 1;
    const taxi_drive_art_files inner = taxi_drive_art_memory_files(c.memory);
    return inner.read(inner.user, path, limit, out);
}

} // namespace

// A load takes over the read started ahead for its request instead of
// reading the files again, refusal included; a read ahead for another
// request, or one dropped, is not taken and the load reads for itself.
TEST_F(DriveArtGl, LoadTakesOverTheReadStartedAheadForItsRequest)
{
    const taxi_drive_art_memory whole = generated_files();
    taxi_drive_art_memory broken = generated_files();
    remove_file(&broken, "taxi-software/taxi-software.qvx");
    // The counter and both file sets are declared before any read ahead starts, and must live
    // until the last one has been taken over or dropped, since the worker reads through them.
    counted_files c{&whole};
    const taxi_drive_art_files files{&c, counted_read};
    taxi_drive_art_request r = full_request();
    r.out = sink();
    ASSERT_EQ(load_drive_graphics(&r, &files), nullptr);
    // Takes the count and sets it back to 0 in one step. This is the number of files in one
    // complete load, the unit for the checks below.
    const int one_read = c.reads.exchange(0);
    ASSERT_GT(one_read, 0);

    // Had the load ignored the read ahead, the files would have been read twice and the count
    // would be 2 x one_read.
    ASSERT_EQ(taxi_drive_art_read_ahead(&r, &files), 0);
    EXPECT_EQ(load_drive_graphics(&r, &files), nullptr);
    EXPECT_EQ(c.reads.exchange(0), one_read) << "taken over";

    // A read ahead for another driver, city or customer set is not taken:
    // the load reads for itself after it.
    const struct {
        // Each entry changes one field that decides which files are read; the rest of the request
        // stays equal to r.
        const char *name;
        void (*change)(taxi_drive_art_request *);
    } others[] = {
        {"another driver", [](taxi_drive_art_request *o) { o->driver = 1; }},
        {"another city", [](taxi_drive_art_request *o) { o->scene_index = 1; }},
        {"no customers", [](taxi_drive_art_request *o) { o->passenger_diagnostic = 0; }},
    };
    for (const auto &o : others) {
        taxi_drive_art_request other = r;
        o.change(&other);
        // Started once and dropped only to learn how many files this request reads, as that
        // differs from one_read, for example when a file is missing. The test relies on the drop
        // returning after the worker has finished, or the number would fall short.
        ASSERT_EQ(taxi_drive_art_read_ahead(&other, &files), 0);
        taxi_drive_art_read_ahead_drop();
        const int other_read = c.reads.exchange(0);
        // The same read again, this time followed by a load for r: the count is the unused read
        // plus a whole one.
        ASSERT_EQ(taxi_drive_art_read_ahead(&other, &files), 0);
        EXPECT_EQ(load_drive_graphics(&r, &files), nullptr) << o.name;
        EXPECT_EQ(c.reads.exchange(0), other_read + one_read) << o.name << ": its read is not taken";
    }

    // The dropped read still went through its files, so they are counted once for it and once for
    // the load.
    ASSERT_EQ(taxi_drive_art_read_ahead(&r, &files), 0);
    taxi_drive_art_read_ahead_drop();
    EXPECT_EQ(load_drive_graphics(&r, &files), nullptr);
    EXPECT_EQ(c.reads.exchange(0), 2 * one_read) << "a dropped read is not taken";

    // The refusal of the read ahead is the load's: the shadow bank was
    // missing when it was read.
    c.memory = &broken;
    ASSERT_EQ(taxi_drive_art_read_ahead(&r, &files), 0);
    // A refused read stops early, so its count is measured separately, by a read ahead that is
    // dropped.
    const int refused_read = [&] {
        taxi_drive_art_read_ahead_drop();
        return c.reads.exchange(0);
    }();
    ASSERT_EQ(taxi_drive_art_read_ahead(&r, &files), 0);
    EXPECT_STREQ(load_drive_graphics(&r, &files), "Cannot load original taxi shadow bank.");
    // The same number again shows that the load took the refusal over and did not try the files a
    // second time.
    EXPECT_EQ(c.reads.exchange(0), refused_read);
}

// The clock and font names go into the text-texture set before their
// images: a full set refuses the clocks, and a set with room for the 52
// clocks only refuses the font.
TEST_F(DriveArtGl, TextRegistrationRefused)
{
    // The slots left free are 0, then 52, then 52 + 896 = 948. The last is exactly enough, so it
    // loads and pins the limit from the other side.
    struct row {
        uint32_t free_slots;
        const char *sentence;
    } rows[] = {{0, "Clock text filter registration failed."},
                {TAXI_DRIVE_CLOCK_TEXTURES, "HUD font filter registration failed."},
                {TAXI_DRIVE_CLOCK_TEXTURES + TAXI_DRIVE_FONT_TEXTURES, nullptr}};
    for (const row &r : rows) {
        // Emptied for each row, then filled until only free_slots slots are left. A name that the
        // table does not take is not counted, and the loop goes on to the next one.
        original_text_texture_table = taxi_text_texture_table{};
        // Names GL does not hand out here, each in a slot of its own.
        for (uint32_t i = 0, placed = 0; placed + r.free_slots < TAXI_TEXT_TEXTURE_SLOTS; ++i)
            if (taxi_text_texture_register(&original_text_texture_table, 0x40000000u + i) == 0)
                ++placed;
        const char *got = load(generated_files());
        EXPECT_STREQ(got ? got : "(loaded)", r.sentence ? r.sentence : "(loaded)") << r.free_slots;
    }
}

TEST_F(DriveArtGl, UploadSourceSpriteCapacityAndReuse)
{
    const uint8_t pixels[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // One name more than the table holds; the extra one is kept for the refusal at the end.
    std::vector<GLuint> ids(TAXI_SPRITE_SOURCE_CAPACITY + 1);
    glGenTextures(static_cast<GLsizei>(ids.size()), ids.data());
    const char *fatal = nullptr;
    for (uint32_t i = 0; i < TAXI_SPRITE_SOURCE_CAPACITY; ++i) {
        // The upload goes to whichever texture is bound and finds its record by that name, so the
        // binding decides between a new record and a reused one.
        glBindTexture(GL_TEXTURE_2D, ids[i]);
        ASSERT_NE(upload_source_sprite(1, 1, pixels, &fatal), nullptr) << i;
    }
    EXPECT_EQ(sprite_sources.count, TAXI_SPRITE_SOURCE_CAPACITY);
    // Into an already recorded texture: its record, now 2x2, the count kept.
    glBindTexture(GL_TEXTURE_2D, ids[7]);
    // Succeeds although the table is full, because a reused record needs no new slot. Records are
    // filled in upload order, so texture 7 has record 7.
    taxi_source_texture *again = upload_source_sprite(2, 2, pixels, &fatal);
    ASSERT_EQ(again, &sprite_sources.records[7]);
    EXPECT_EQ(again->width, 2u);
    EXPECT_EQ(std::memcmp(again->pixels, pixels, sizeof pixels), 0);
    EXPECT_EQ(taxi_sprite_source_bank(again), -1);
    EXPECT_EQ(sprite_sources.count, TAXI_SPRITE_SOURCE_CAPACITY);
    // The 2,701st distinct texture.
    glBindTexture(GL_TEXTURE_2D, ids[TAXI_SPRITE_SOURCE_CAPACITY]);
    // Capacity is 2,700 and this name has no record yet, so nothing is returned and the reason is
    // left in fatal.
    EXPECT_EQ(upload_source_sprite(1, 1, pixels, &fatal), nullptr);
    EXPECT_STREQ(fatal, "Sprite source capacity exceeded.");
}

TEST_F(DriveArtGl, CacheCheckAndDiagnosticLines)
{
    taxi_drive_art_request r = full_request();
    r.taxi_cache_check = 1;
    r.driver = 3;
    r.eligible_count = 7;
    // A file of its own instead of the shared sink, because the whole text is compared and must
    // hold only these two loads.
    FILE *out = std::tmpfile();
    r.out = out;
    taxi_drive_art_memory m = generated_files();
    // Driver 3 needs its own taxi file, which the generated set lacks.
    m.files.push_back({"taxis/taxi-3.rgba", drive_art_gen_taxi_bytes(3)});
    ASSERT_EQ(load(m, r), nullptr);
    // The second load swaps the customer line for the turn passenger line, and with the cache
    // check off it prints no GPU lines. The text is therefore three GPU lines and one customer
    // line from the first load, then one line from the second.
    r.turn_challenge = 1;
    r.customer_count = 1;
    r.taxi_cache_check = 0;
    ASSERT_EQ(load(m, r), nullptr);
    const std::string text = closed_text(out);
    EXPECT_EQ(text, "TAXI GPU: driver3 all64 original frames byte-exact.\n"
                    "TAXI SHADOW GPU: all64 original frames with selected city palette byte-exact.\n"
                    "TRAFFIC GPU: all48 original frames with selected city palette byte-exact.\n"
                    "CUSTOMER/FARE DIAGNOSTIC: 7 eligible; endpoint/prior Y=0, recovered yaw with offset2618=0; "
                    "native customer RNG from seed0, other original consumers/startup seed unverified. Fade and "
                    "endgame presentation pending.\n"
                    "TURN PASSENGER: 1 challenge-initialized actor; ordinary route eligibility is bypassed by "
                    "original mode4 init. RNG/startup seed and full frame order remain unverified.\n");
}

// The plain game-start sprites are drawn only for -31 <= x <= 239, so that
// none shows beside the centred column; on a 320x160 target the column is
// 40..280.
TEST_F(DriveArtGl, GameStartPlainSpritesStayInColumn)
{
    ASSERT_EQ(taxi_render_target_resize(&target, 1, 320, 160, 0), nullptr);
    ASSERT_EQ(taxi_render_target_rebind(&target), 1);
    glViewport(0, 0, 320, 160);
    const taxi_drive_art_memory m = generated_files();
    const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
    // Draws one frame on a cleared target and counts the lit pixels with x_from <= x < x_to over
    // the full height. Rows come back bottom first, which does not matter when only columns are
    // told apart.
    auto lit_columns = [&](int32_t banner_x, int32_t x_from, int32_t x_to) {
        // Cleared to zero in all channels, so a pixel with red or alpha set must have been drawn.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const taxi_game_start_view view{1, 0, 0, banner_x, 256, 31, 0};
        EXPECT_EQ(draw_game_start_art(320, 160, &view, kExecutable, &files), nullptr);
        std::vector<uint8_t> px(320 * 160 * 4);
        glReadPixels(0, 0, 320, 160, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int lit = 0;
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = x_from; x < x_to; ++x)
                lit += px[(y * 320 + x) * 4 + 3] != 0 || px[(y * 320 + x) * 4] != 0;
        return lit;
    };
    // Banner 104: the sprites stand at -32, 0, 32 and 176, 208, 240.
    EXPECT_EQ(lit_columns(104, 0, 40), 0);
    // With the column at 40, sprites at -32 and 240 would start at screen x 8 and 280, inside the
    // two side strips, so empty strips mean that both were skipped.
    EXPECT_EQ(lit_columns(104, 280, 320), 0);
    // Without this check, the two zeros above could also come from a frame in which nothing was
    // drawn.
    EXPECT_GT(lit_columns(104, 40, 280), 0);
    // Banner 103: -31 and 239 are drawn, reaching beside the column.
    EXPECT_GT(lit_columns(103, 0, 40), 0);
    // One step of the banner moves the outer sprites to -31 and 239, which are screen x 9 and 279.
    // Both are now within the limits, so both reach into the strips.
    EXPECT_GT(lit_columns(103, 280, 320), 0);
    // Inactive or in the attract demo: nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    const taxi_game_start_view attract{1, 1, 0, 0, 256, 31, 0};
    EXPECT_EQ(draw_game_start_art(320, 160, &attract, kExecutable, &files), nullptr);
    // GL holds an error until it is asked for, so this covers all the draws of the test.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DriveArtGl, GameStartFilesRefused)
{
    taxi_drive_art_memory m = generated_files();
    // One byte short is enough: the files must have their exact length.
    file_of(&m, "start-phase/frames.rgba")->pop_back();
    const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
    const taxi_game_start_view view{1, 0, 0, 40, 256, 31, 0};
    EXPECT_STREQ(draw_game_start_art(240, 160, &view, kExecutable, &files), "Startup artwork source invalid.");
    // The frames file is still short here, yet the path is what is refused, so the path is checked
    // before the files.
    EXPECT_STREQ(draw_game_start_art(240, 160, &view, "kestrive", &files), "Startup artwork path invalid.");
    remove_file(&m, "start-phase/initial.rgba");
    EXPECT_STREQ(draw_game_start_art(240, 160, &view, kExecutable, &files), "Startup artwork source invalid.");
}

// The Bound's owned start art: decoded from the live owner, with OBJ bank 11
// taken from the package at registration entry 11's source into a copy of the
// palette memory, and decoded again only when the revision changes.
TEST(DriveArtBoundStart, DecodesTheLiveOwnersArt)
{
    // This test needs no GL context: the owner, palette memory and package are plain memory in g,
    // and the update only decodes into art->pixels.
    auto g = std::make_unique<owned_graphics>();
    ASSERT_EQ(owned_graphics_load(g.get(), (std::string(KESTRIVE_ASSET_DIR) + "/taxis/graphics.qvg").c_str()), 0);
    ASSERT_EQ(taxi_start_art_replace_owned(&g->owner, &g->copies, &g->request, 1, 2), 0);
    ASSERT_EQ(owned_graphics_flush(g.get()), 0);
    std::vector<uint8_t> expected(3 * 4096);
    // Decoded while the live bank 11 is still whole, to give the three images of 4,096 bytes that
    // the update must reproduce.
    ASSERT_EQ(taxi_start_art_decode_owned(expected.data(), &g->owner), 0);
    // The live bank 11 is not what is decoded with, and stays as it is.
    std::memset(&g->ram.colours[256 + 11 * 16], 0, 32);
    // Copied after the blanking. The OBJ colours start at 256, so bank 11 is at 256 + 11 x 16 =
    // 432, and its 16 colours take 32 bytes.
    const taxi_palette_ram live = g->ram;

    FILE *out = std::tmpfile();
    taxi_game_start_view view{};
    view.owned_active = 1;
    view.live_owner = &g->owner;
    view.start_art_revision = 5;
    view.hud_initializations = 1;
    view.out = out;
    auto art = std::make_unique<taxi_bound_start_art>();
    ASSERT_EQ(taxi_bound_start_art_update(art.get(), &view), nullptr);
    // Equal even though the live bank is now blank, so the colours must have come from the
    // package; the next check shows that they were not written back to the live memory.
    EXPECT_EQ(std::memcmp(art->pixels, expected.data(), expected.size()), 0);
    EXPECT_EQ(std::memcmp(&g->ram, &live, sizeof live), 0);
    EXPECT_EQ(art->revision, 5u);
    // The same revision: nothing decoded; a new one: decoded again.
    ASSERT_EQ(taxi_bound_start_art_update(art.get(), &view), nullptr);
    view.start_art_revision = 6;
    ASSERT_EQ(taxi_bound_start_art_update(art.get(), &view), nullptr);
    const std::string text = closed_text(out);
    const std::string once = "NATIVE BOUND START ART: decoded current group7 owners; presentation palette copy.\n";
    // Three updates, two lines: the one with an unchanged revision printed nothing.
    EXPECT_EQ(text, once + once);

    // Refusals, each leaving the last decode in place.
    const uint32_t source = g->table.entries[11].source;
    // Package addresses start at 0x08000000, so this is the address just past the last byte. A
    // bank is 32 bytes: from end - 32 it just fits, and from end - 31 it runs one byte over.
    const uint32_t end = static_cast<uint32_t>(0x08000000u + g->package.size);
    struct row {
        const char *name;
        uint32_t initializations, source, tile7;
        const char *sentence;
    } rows[] = {
        {"no HUD initialisation yet", 0, source, 0, "Bound initial art owner missing."},
        {"source below the ROM", 1, 0x07FFFFE0u, 0, "Bound initial art palette missing."},
        {"source ends past the package", 1, end - 31, 0, "Bound initial art palette missing."},
        {"source ends at the package's end", 1, end - 32, 0, nullptr},
        {"sprites outside OBJ memory", 1, source, 0x06000000u, "Bound initialized startup decoding failed."},
    };
    // Kept like the source; a row with 0 for tile7 gets this valid address back. All three inputs
    // are set in each row, so no damage carries over to the next.
    const uint32_t tile7 = g->assets.tile_address[7];
    for (const row &r : rows) {
        view.hud_initializations = r.initializations;
        g->table.entries[11].source = r.source;
        g->assets.tile_address[7] = r.tile7 ? r.tile7 : tile7;
        // A new revision for each row, or the update would find nothing to do and return null
        // without meeting the damage.
        view.start_art_revision += 1;
        view.out = std::tmpfile();
        const char *got = taxi_bound_start_art_update(art.get(), &view);
        std::fclose(view.out);
        EXPECT_STREQ(got ? got : "(decoded)", r.sentence ? r.sentence : "(decoded)") << r.name;
        if (r.sentence) {
            // A refused update does not take on the new revision, so the next call with the same
            // view tries again and is not mistaken for one already decoded.
            EXPECT_NE(art->revision, view.start_art_revision) << r.name;
        }
    }
}

// The game-start layer takes the owned art while it is active.
TEST_F(DriveArtGl, GameStartOwnedArtNeedsItsOwner)
{
    const taxi_drive_art_memory m = generated_files();
    const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
    taxi_game_start_view view{1, 0, 0, 104, 256, 31, 0};
    // The view has no live owner, and the files are intact. The refusal shows that active owned
    // art does not fall back on the files.
    view.owned_active = 1;
    EXPECT_STREQ(draw_game_start_art(240, 160, &view, kExecutable, &files), "Bound initial art owner missing.");
}
