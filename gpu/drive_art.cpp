#include "gpu/drive_art.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/le.h"
#include "common/path.h"
#include "display/obj/obj.h"
#include "display/hud/hud_start.h"
#include "display/palette/palette.h"
#include "display/palette/palette_registration.h"
#include "gpu/held_texture.h"
#include "gpu/obj_shader.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "rules/fares/passenger_asset.h"
#include "sim/traffic/traffic_sprite.h"

taxi_sprite_source_table sprite_sources;
taxi_drive_art drive_art;
taxi_game_start_art game_start_art;
taxi_bound_start_art bound_initial_start_art;

// ---- Sprite-source table ----------------------------------------------------

int32_t taxi_sprite_source_bank(const taxi_source_texture *source)
{
    int32_t bank;
    std::memcpy(&bank, source->reserved, sizeof bank);
    return bank;
}

void taxi_sprite_source_set_bank(taxi_source_texture *source, int32_t bank)
{
    std::memcpy(source->reserved, &bank, sizeof bank);
}

taxi_source_texture *upload_source_sprite(int32_t width, int32_t height, const uint8_t *pixels, const char **fatal)
{
    if (width <= 0 || height <= 0 || !pixels) {
        *fatal = "Sprite source allocation failed.";
        return nullptr;
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const uint32_t id = static_cast<uint32_t>(bound);
    taxi_source_texture *record = nullptr;
    for (uint32_t i = 0; i < sprite_sources.count; ++i)
        if (sprite_sources.records[i].id == id) {
            record = &sprite_sources.records[i];
            break;
        }
    if (!record) {
        if (sprite_sources.count >= TAXI_SPRITE_SOURCE_CAPACITY) {
            *fatal = "Sprite source capacity exceeded.";
            return nullptr;
        }
        record = &sprite_sources.records[sprite_sources.count++];
        *record = taxi_source_texture{};
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!record->pixels || record->width != static_cast<uint32_t>(width) ||
        record->height != static_cast<uint32_t>(height)) {
        uint8_t *copy = static_cast<uint8_t *>(std::malloc(bytes));
        if (!copy) {
            *fatal = "Sprite source allocation failed.";
            return nullptr;
        }
        std::free(record->pixels);
        record->pixels = copy;
    }
    record->id = id;
    record->width = static_cast<uint32_t>(width);
    record->height = static_cast<uint32_t>(height);
    taxi_sprite_source_set_bank(record, -1);
    std::memcpy(record->pixels, pixels, bytes);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return record;
}

// ---- Font records -------------------------------------------------------------

uint16_t taxi_drive_font_width(const uint8_t *metrics, uint32_t glyph)
{
    return taxi_le_u16(metrics + glyph * TAXI_DRIVE_FONT_RECORD_BYTES);
}

int16_t taxi_drive_font_x_offset(const uint8_t *metrics, uint32_t glyph)
{
    return static_cast<int16_t>(taxi_le_u16(metrics + glyph * TAXI_DRIVE_FONT_RECORD_BYTES + 4));
}

int16_t taxi_drive_font_y_offset(const uint8_t *metrics, uint32_t glyph)
{
    return static_cast<int16_t>(taxi_le_u16(metrics + glyph * TAXI_DRIVE_FONT_RECORD_BYTES + 6));
}

// ---- Reading ----------------------------------------------------------------

namespace {

int disk_read(void *, const char *path, size_t limit, std::vector<uint8_t> *out)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return -1;
    out->resize(limit);
    const size_t got = limit ? std::fread(out->data(), 1, limit, file) : 0;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    out->resize(got);
    return failed ? -1 : 0;
}

// One file of the load: 0 read (at most `limit` bytes), 1 cannot be read, or
// -1 with the path's sentence in *sentence.
int fetch(const taxi_drive_art_request *request, const taxi_drive_art_files *files, const char *relative,
          size_t limit, std::vector<uint8_t> *out, const char **sentence)
{
    char path[TAXI_PLATFORM_PATH_CAPACITY];
    if (const char *problem = taxi_drive_art_path(request->executable_path, relative, path, sizeof path)) {
        *sentence = problem;
        return -1;
    }
    return files->read(files->user, path, limit, out) == 0 ? 0 : 1;
}

// A file of `count` images of `bytes` each, then its end: null, or the
// sentence for a missing file, a short one or a long one.
struct image_file_sentences {
    const char *missing, *truncated, *trailing;
};

const char *read_images(const taxi_drive_art_request *request, const taxi_drive_art_files *files,
                        const char *relative, size_t bytes, const image_file_sentences &say,
                        std::vector<uint8_t> *out)
{
    const char *sentence = nullptr;
    const int got = fetch(request, files, relative, bytes + 1, out, &sentence);
    if (got < 0)
        return sentence;
    if (got > 0)
        return say.missing;
    if (out->size() < bytes)
        return say.truncated;
    if (out->size() > bytes)
        return say.trailing;
    return nullptr;
}

void rgb555_to_palette(const uint8_t *bytes, uint16_t *palette)
{
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = taxi_le_u16(bytes + 2 * i);
}

} // namespace

taxi_drive_art_files taxi_drive_art_disk_files() { return {nullptr, disk_read}; }

namespace {

int memory_read(void *user, const char *path, size_t limit, std::vector<uint8_t> *out)
{
    const auto *memory = static_cast<const taxi_drive_art_memory *>(user);
    const char *below = std::strstr(path, "../assets/");
    if (!below)
        return -1;
    below += 10;
    for (const taxi_drive_art_memory_file &f : memory->files) {
        if (f.name == below) {
            out->assign(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(limit, f.bytes.size())));
            return 0;
        }
    }
    return -1;
}

} // namespace

taxi_drive_art_files taxi_drive_art_memory_files(const taxi_drive_art_memory *memory)
{
    return {const_cast<taxi_drive_art_memory *>(memory), memory_read};
}

const char *taxi_drive_art_path(const char *executable_path, const char *relative, char *out, size_t capacity)
{
    if (!executable_path || !executable_path[0] || std::strlen(executable_path) >= TAXI_PLATFORM_PATH_CAPACITY)
        return "Graphics asset path too long.";
    const char *slash = std::strrchr(executable_path, '/');
    if (!slash)
        return "Graphics asset path failed.";
    const int folder = static_cast<int>(slash - executable_path + 1);
    if (!relative || taxi_path_format(out, capacity, "%.*s../assets/%s", folder, executable_path, relative) != 0)
        return "Graphics asset path too long.";
    return nullptr;
}

const char *taxi_drive_art_read(const taxi_drive_art_request *request, const taxi_drive_art_files *files,
                                taxi_drive_art_pixels *out)
{
    if (!request || !files || !files->read || !out)
        return "Graphics asset path failed.";
    const char *sentence = nullptr;
    char name[96];
    std::vector<uint8_t> bytes;

    std::snprintf(name, sizeof name, "taxis/taxi-%u.rgba", request->driver);
    if ((sentence = read_images(request, files, name, size_t{TAXI_DRIVE_TAXI_IMAGES} * TAXI_DRIVE_TAXI_IMAGE_BYTES,
                                {"Cannot load original taxi sprites.", "Truncated taxi sprites.",
                                 "Trailing taxi data or read error."},
                                &out->taxi)))
        return sentence;

    out->city = request->scene_index == 0 || request->scene_index == 1;
    if (out->city) {
        std::snprintf(name, sizeof name, "loading/city-%d-palette.rgb555", request->scene_index);
        if ((sentence = read_images(request, files, name, 512,
                                    {"Cannot load original city traffic palette.", "Invalid city traffic palette.",
                                     "Invalid city traffic palette."},
                                    &bytes)))
            return sentence;
        rgb555_to_palette(bytes.data(), out->city_palette);

        const int shadow = fetch(request, files, "taxi-software/taxi-software.qvx", TAXI_SPRITE_BANK_FILE_SIZE + 1,
                                 &bytes, &sentence);
        if (shadow < 0)
            return sentence;
        auto bank = std::make_unique<taxi_sprite_bank>();
        if (shadow > 0 || taxi_shadow_load_bytes(bank.get(), bytes.data(), bytes.size()) != 0)
            return "Cannot load original taxi shadow bank.";
        const size_t shadow_image = size_t{TAXI_SPRITE_BANK_IMAGE_SIZE} * 4;
        out->shadow.assign(shadow_image * TAXI_DRIVE_SHADOW_IMAGES, 0);
        for (uint32_t i = 0; i < TAXI_DRIVE_SHADOW_IMAGES; ++i)
            if (taxi_shadow_rgba(bank.get(), i, out->city_palette, out->shadow.data() + i * shadow_image) != 0)
                return "Cannot decode taxi shadow.";

        auto sheet = std::make_unique<taxi_traffic_sprites>();
        out->traffic.assign(size_t{TAXI_DRIVE_TRAFFIC_TEXTURES} * TAXI_TRAFFIC_SPRITE_RGBA_SIZE, 0);
        for (uint32_t kind = 0; kind < TAXI_DRIVE_TRAFFIC_KINDS; ++kind) {
            std::snprintf(name, sizeof name, "traffic/traffic-%u.qvb", kind);
            const int got = fetch(request, files, name, TAXI_TRAFFIC_SPRITE_FILE_SIZE + 1, &bytes, &sentence);
            if (got < 0)
                return sentence;
            if (got > 0 || taxi_traffic_sprites_decode(sheet.get(), bytes.data(), bytes.size()) != 0)
                return "Cannot load original traffic sprites.";
            for (uint32_t frame = 0; frame < TAXI_TRAFFIC_SPRITE_FRAMES; ++frame)
                if (taxi_traffic_sprite_rgba(sheet.get(), static_cast<int32_t>(frame), out->city_palette,
                                             out->traffic.data() + (kind * 16 + frame) * size_t{TAXI_TRAFFIC_SPRITE_RGBA_SIZE}) != 0)
                    return "Cannot decode traffic sprite.";
        }
    }

    out->passengers = request->passenger_diagnostic != 0;
    if (!out->passengers)
        return nullptr;

    {
        std::vector<uint8_t> contents[TAXI_PASSENGER_SPRITE_FILES];
        taxi_passenger_sprite_file sources[TAXI_PASSENGER_SPRITE_FILES];
        static const size_t kStageBytes[TAXI_PASSENGER_STAGES] = {8192, 32768, 32768, 73728};
        for (uint32_t f = 0; f < TAXI_PASSENGER_SPRITE_FILES; ++f) {
            const uint32_t look = f / TAXI_PASSENGER_STAGES, stage = f % TAXI_PASSENGER_STAGES;
            std::snprintf(name, sizeof name, "passengers/passenger-%u-stage-%u.rgba", look, stage);
            const int got = fetch(request, files, name, kStageBytes[stage] + 1, &contents[f], &sentence);
            if (got < 0)
                return sentence;
            if (got > 0)
                return "Cannot load passenger art.";
            sources[f] = {contents[f].data(), contents[f].size()};
        }
        uint8_t *block = nullptr;
        if (taxi_passenger_sprites_decode(&block, sources) != 0)
            return "Cannot load passenger art.";
        static const uint32_t kStarts[TAXI_PASSENGER_STAGES] = {0, 1, 5, 9};
        static const uint32_t kFrames[TAXI_PASSENGER_STAGES] = {1, 4, 4, 9};
        out->passenger.assign(size_t{TAXI_DRIVE_PASSENGER_TEXTURES} * TAXI_DRIVE_PASSENGER_IMAGE_BYTES, 0);
        for (uint32_t type = 0; type < TAXI_PASSENGER_LOOKS; ++type)
            for (uint32_t stage = 0; stage < TAXI_PASSENGER_STAGES; ++stage)
                for (uint32_t frame = 0; frame < kFrames[stage]; ++frame)
                    std::memcpy(out->passenger.data() +
                                    (type * 18 + kStarts[stage] + frame) * size_t{TAXI_DRIVE_PASSENGER_IMAGE_BYTES},
                                taxi_passenger_sprite_frame(&block, type, stage, frame),
                                TAXI_DRIVE_PASSENGER_IMAGE_BYTES);
        taxi_passenger_sprites_free(&block);
    }

    out->markers.assign(size_t{TAXI_DRIVE_MARKER_TEXTURES} * TAXI_DRIVE_MARKER_BYTES, 0);
    for (uint32_t j = 0; j < TAXI_DRIVE_MARKER_TEXTURES; ++j) {
        std::snprintf(name, sizeof name, "passenger-markers/%s-%u.rgba", j < 5 ? "ring" : "class", j < 5 ? j : j - 5);
        if ((sentence = read_images(request, files, name, TAXI_DRIVE_MARKER_BYTES,
                                    {"Cannot load original customer marker.", "Invalid customer marker asset.",
                                     "Invalid customer marker asset."},
                                    &bytes)))
            return sentence;
        std::memcpy(out->markers.data() + j * size_t{TAXI_DRIVE_MARKER_BYTES}, bytes.data(), TAXI_DRIVE_MARKER_BYTES);
    }

    if ((sentence = read_images(request, files, "guidance/guidance.rgba",
                                size_t{TAXI_DRIVE_GUIDANCE_TEXTURES} * TAXI_DRIVE_GUIDANCE_IMAGE_BYTES,
                                {"Cannot load original guidance art.", "Truncated guidance art.",
                                 "Invalid guidance art length."},
                                &out->guidance)) ||
        (sentence = read_images(request, files, "hud/clock.rgba",
                                size_t{TAXI_DRIVE_CLOCK_TEXTURES} * TAXI_DRIVE_CLOCK_IMAGE_BYTES,
                                {"Cannot load original clock art.", "Truncated clock art.", "Invalid clock art length."},
                                &out->clock)) ||
        (sentence = read_images(request, files, "hud/time-expiry.rgba",
                                size_t{TAXI_DRIVE_EXPIRY_TEXTURES} * TAXI_DRIVE_EXPIRY_IMAGE_BYTES,
                                {"Cannot load original expiry art.", "Truncated expiry art.",
                                 "Invalid expiry art length."},
                                &out->expiry)))
        return sentence;

    // Font metrics: "QVF1", u16 224 glyphs, u16 kerning bias 1, the glyph
    // records and the kerning table.
    const int metrics = fetch(request, files, "hud/font-metrics.qvf", TAXI_DRIVE_FONT_METRICS_FILE_BYTES + 1, &bytes,
                              &sentence);
    if (metrics < 0)
        return sentence;
    if (metrics > 0)
        return "Cannot load original font metrics.";
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "QVF1", 4) != 0 || taxi_le_u32(bytes.data() + 4) != 65760u)
        return "Invalid font metrics header.";
    if (bytes.size() != TAXI_DRIVE_FONT_METRICS_FILE_BYTES)
        return "Invalid font metrics length.";
    out->font_metrics.assign(bytes.begin() + 8, bytes.begin() + 8 + TAXI_DRIVE_FONT_METRICS_BYTES);
    out->font_kerning.assign(bytes.begin() + 8 + TAXI_DRIVE_FONT_METRICS_BYTES, bytes.end());
    for (uint32_t g = 0; g < TAXI_DRIVE_FONT_GLYPHS; ++g) {
        const uint8_t *record = out->font_metrics.data() + g * TAXI_DRIVE_FONT_RECORD_BYTES;
        if (taxi_le_u16(record) > 2 || taxi_le_u16(record + 2) > 2)
            return "Invalid font bounds.";
    }

    // The font file is opened before the tips are read and checked after.
    const size_t font_bytes = size_t{TAXI_DRIVE_FONT_TEXTURES} * TAXI_DRIVE_FONT_IMAGE_BYTES;
    const int font = fetch(request, files, "hud/font.rgba", font_bytes + 1, &out->font, &sentence);
    if (font < 0)
        return sentence;
    if (font > 0)
        return "Cannot load original font art.";
    if ((sentence = read_images(request, files, "hud/tips-indexed.bin", TAXI_DRIVE_TIP_INDEX_BYTES,
                                {"Cannot load source tip bitmap indices.", "Cannot load source tip bitmap indices.",
                                 "Cannot load source tip bitmap indices."},
                                &out->tips)))
        return sentence;
    if (out->font.size() < font_bytes)
        return "Truncated font art.";
    if (out->font.size() > font_bytes)
        return "Invalid font art length.";

    if ((sentence = read_images(request, files, "hud/rank-labels.indices", TAXI_DRIVE_RANK_LABEL_BYTES,
                                {"Cannot load original rank panel.", "Cannot load original rank panel.",
                                 "Cannot load original rank panel."},
                                &out->rank_labels)))
        return sentence;
    const image_file_sentences labels{"Cannot load original cash labels.", "Truncated cash labels.",
                                      "Invalid cash label length."};
    if ((sentence = read_images(request, files, "hud/total-labels.rgba", 2 * size_t{TAXI_DRIVE_TOTAL_LABEL_BYTES},
                                labels, &out->total_labels)) ||
        (sentence = read_images(request, files, "hud/pending-labels.rgba",
                                2 * size_t{TAXI_DRIVE_PENDING_LABEL_BYTES}, labels, &out->pending_labels)))
        return sentence;
    return nullptr;
}

// ---- Loading ----------------------------------------------------------------

namespace {

struct art_set {
    uint32_t *ids;
    uint32_t count;
    int32_t width, height;
    const uint8_t *pixels;
    bool clamp;
    int32_t (*bank)(uint32_t index); // null: none
    bool named;                      // the ids exist already (the text sets)
};

int32_t bank_16(uint32_t) { return 16; }
int32_t bank_5(uint32_t) { return 5; }
int32_t bank_11(uint32_t) { return 11; }
int32_t bank_clock(uint32_t i) { return i < 26 ? 6 : 7; }
int32_t bank_font(uint32_t i) { return static_cast<int32_t>(i / TAXI_DRIVE_FONT_GLYPHS); }

const char *upload_set(const art_set &set, uint8_t scenery)
{
    if (!set.named)
        glGenTextures(static_cast<GLsizei>(set.count), set.ids);
    const size_t bytes = static_cast<size_t>(set.width) * static_cast<size_t>(set.height) * 4;
    for (uint32_t i = 0; i < set.count; ++i) {
        texture_mode_bind(set.ids[i], scenery);
        if (set.clamp) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        }
        const char *fatal = nullptr;
        taxi_source_texture *record = upload_source_sprite(set.width, set.height, set.pixels + i * bytes, &fatal);
        if (!record)
            return fatal;
        if (set.bank)
            taxi_sprite_source_set_bank(record, set.bank(i));
    }
    return nullptr;
}

// Reads every image of a set back and compares it with its source.
bool read_back_equal(const art_set &set)
{
    const size_t bytes = static_cast<size_t>(set.width) * static_cast<size_t>(set.height) * 4;
    std::vector<uint8_t> back(bytes);
    for (uint32_t i = 0; i < set.count; ++i) {
        glBindTexture(GL_TEXTURE_2D, set.ids[i]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        if (std::memcmp(back.data(), set.pixels + i * bytes, bytes) != 0)
            return false;
    }
    return true;
}

const char *register_text(const uint32_t *ids, uint32_t count, const char *sentence)
{
    for (uint32_t i = 0; i < count; ++i)
        if (taxi_text_texture_register(&original_text_texture_table, ids[i]) != 0)
            return sentence;
    return nullptr;
}

} // namespace

void taxi_drive_art_release(const taxi_drive_art_request *request)
{
    if (queue_draw.flag_texture)
        glDeleteTextures(1, &queue_draw.flag_texture);
    queue_draw.flag_texture = 0;
    glDeleteTextures(TAXI_QUEUE_BALL_TEXTURES, queue_draw.ball_textures);
    std::memset(queue_draw.ball_textures, 0, sizeof queue_draw.ball_textures);
    if (request && request->release_extra)
        request->release_extra(request->release_user);
    for (uint32_t i = 0; i < sprite_sources.count; ++i) {
        taxi_source_texture &s = sprite_sources.records[i];
        if (s.id)
            glDeleteTextures(1, &s.id);
        std::free(s.pixels);
        s = taxi_source_texture{};
    }
    sprite_sources.count = 0;
    // The tip texture is no sprite source: deleted on its own.
    if (drive_art.native_tip_texture)
        glDeleteTextures(1, &drive_art.native_tip_texture);
    // So are the textures of the art drawn frame by frame (effects, tips,
    // published OBJs, game-start sprites).
    taxi_held_textures_release();
    // Every name deleted above is forgotten, not only the taxi's, clocks' and
    // font's, so that no array keeps a name GL may hand out again.
    taxi_drive_art &a = drive_art;
    std::memset(a.taxi_textures, 0, sizeof a.taxi_textures);
    std::memset(a.shadow_textures, 0, sizeof a.shadow_textures);
    std::memset(a.traffic_textures, 0, sizeof a.traffic_textures);
    std::memset(a.passenger_textures, 0, sizeof a.passenger_textures);
    std::memset(a.passenger_marker_textures, 0, sizeof a.passenger_marker_textures);
    std::memset(a.guidance_textures, 0, sizeof a.guidance_textures);
    std::memset(a.clock_textures, 0, sizeof a.clock_textures);
    std::memset(a.expiry_textures, 0, sizeof a.expiry_textures);
    std::memset(a.font_textures, 0, sizeof a.font_textures);
    a.font_shown_valid = 0;
    std::memset(a.cash_label_textures, 0, sizeof a.cash_label_textures);
    a.native_tip_texture = 0;
    a.taxi_owned_texture = 0;
    a.loaded = 0;
    ++a.generation;
}

namespace {

// A read started ahead: the worker fills `pixels` and `sentence`; the main
// thread touches them only after the join.
struct art_read_ahead {
    taxi_platform_thread *thread = nullptr;
    std::string executable;
    taxi_drive_art_request request{};
    taxi_drive_art_files files{};
    taxi_drive_art_pixels pixels;
    const char *sentence = nullptr;
};

// On the heap and never destroyed by the exit: a run that ends during the
// read leaves the worker its record.
art_read_ahead *read_ahead = nullptr;

int read_ahead_body(void *arg)
{
    art_read_ahead &a = *static_cast<art_read_ahead *>(arg);
    a.sentence = taxi_drive_art_read(&a.request, &a.files, &a.pixels);
    return 0;
}

// The finished read ahead, handed over; null when none was started.
std::unique_ptr<art_read_ahead> read_ahead_take()
{
    std::unique_ptr<art_read_ahead> a(read_ahead);
    read_ahead = nullptr;
    if (a)
        taxi_platform_thread_join(a->thread, nullptr);
    return a;
}

bool same_read(const art_read_ahead &a, const taxi_drive_art_request *r, const taxi_drive_art_files *files)
{
    return r->executable_path && a.executable == r->executable_path && a.request.driver == r->driver &&
           a.request.scene_index == r->scene_index &&
           (a.request.passenger_diagnostic != 0) == (r->passenger_diagnostic != 0) && a.files.user == files->user &&
           a.files.read == files->read;
}

} // namespace

int taxi_drive_art_read_ahead(const taxi_drive_art_request *request, const taxi_drive_art_files *files)
{
    taxi_drive_art_read_ahead_drop();
    if (!request || !request->executable_path || !files || !files->read)
        return -1;
    auto a = std::make_unique<art_read_ahead>();
    a->executable = request->executable_path;
    a->request.executable_path = a->executable.c_str();
    a->request.driver = request->driver;
    a->request.scene_index = request->scene_index;
    a->request.passenger_diagnostic = request->passenger_diagnostic;
    a->files = *files;
    if (taxi_platform_thread_start(read_ahead_body, a.get(), &a->thread) != 0)
        return -1;
    read_ahead = a.release();
    return 0;
}

void taxi_drive_art_read_ahead_drop() { read_ahead_take(); }

const char *load_drive_graphics(const taxi_drive_art_request *request, const taxi_drive_art_files *files)
{
    if (!request || !files)
        return "Graphics asset path failed.";
    taxi_drive_art_release(request);
    const uint8_t scenery = request->scenery;
    if (request->ball_indices) {
        glGenTextures(TAXI_QUEUE_BALL_TEXTURES, queue_draw.ball_textures);
        for (uint32_t k = 0; k < TAXI_QUEUE_BALL_TEXTURES; ++k)
            texture_mode_bind(queue_draw.ball_textures[k], scenery);
        if (const char *fatal =
                ball_palette_upload(request->ball_indices, request->scene_palette, 31, request->ball_convert))
            return fatal;
    }
    if (request->flag_indices) {
        glGenTextures(1, &queue_draw.flag_texture);
        texture_mode_bind(queue_draw.flag_texture, scenery);
        if (flag_palette_upload(request->flag_indices, request->scene_palette, request->city_fade_cap) != 0)
            return "Flag registered palette invalid.";
    }

    std::unique_ptr<art_read_ahead> ahead = read_ahead_take();
    if (ahead && !same_read(*ahead, request, files))
        ahead.reset();
    std::unique_ptr<taxi_drive_art_pixels> own;
    if (ahead) {
        if (ahead->sentence)
            return ahead->sentence;
    } else {
        own = std::make_unique<taxi_drive_art_pixels>();
        if (const char *sentence = taxi_drive_art_read(request, files, own.get()))
            return sentence;
    }
    const taxi_drive_art_pixels &p = ahead ? ahead->pixels : *own;
    taxi_drive_art &a = drive_art;
    FILE *out = request->out ? request->out : stdout;
    const char *fatal = nullptr;

    const art_set taxi{a.taxi_textures, TAXI_DRIVE_TAXI_IMAGES, 128, 64, p.taxi.data(), true, bank_16};
    if ((fatal = upload_set(taxi, scenery)))
        return fatal;
    if (request->taxi_cache_check) {
        if (!read_back_equal(taxi))
            return "Selected taxi GPU pixels differ from original source.";
        std::fprintf(out, "TAXI GPU: driver%u all64 original frames byte-exact.\n", request->driver);
    }
    if (p.city) {
        const art_set shadow{a.shadow_textures, TAXI_DRIVE_SHADOW_IMAGES, 64, 32, p.shadow.data(), true, bank_16};
        if ((fatal = upload_set(shadow, scenery)))
            return fatal;
        if (request->taxi_cache_check) {
            if (!read_back_equal(shadow))
                return "Taxi shadow GPU pixels differ from source indices/city palette.";
            std::fprintf(out, "TAXI SHADOW GPU: all64 original frames with selected city palette byte-exact.\n");
        }
        const art_set traffic{a.traffic_textures, TAXI_DRIVE_TRAFFIC_TEXTURES, 128, 64, p.traffic.data(), true,
                              bank_16};
        if ((fatal = upload_set(traffic, scenery)))
            return fatal;
        if (request->taxi_cache_check) {
            if (!read_back_equal(traffic))
                return "Traffic GPU sprite differs from original indices/city palette.";
            std::fprintf(out, "TRAFFIC GPU: all48 original frames with selected city palette byte-exact.\n");
        }
    }
    if (p.passengers) {
        const art_set sets[] = {
            {a.passenger_textures, TAXI_DRIVE_PASSENGER_TEXTURES, 32, 64, p.passenger.data(), true, nullptr},
            {a.passenger_marker_textures, TAXI_DRIVE_MARKER_TEXTURES, 64, 64, p.markers.data(), false, nullptr},
            {a.guidance_textures, TAXI_DRIVE_GUIDANCE_TEXTURES, 64, 32, p.guidance.data(), true, bank_5},
        };
        for (const art_set &set : sets)
            if ((fatal = upload_set(set, scenery)))
                return fatal;
        // The text sets' names are registered before their images go up, so
        // that their filters are set by the text rule.
        glGenTextures(TAXI_DRIVE_CLOCK_TEXTURES, a.clock_textures);
        if ((fatal = register_text(a.clock_textures, TAXI_DRIVE_CLOCK_TEXTURES, "Clock text filter registration failed.")))
            return fatal;
        const art_set clock{a.clock_textures, TAXI_DRIVE_CLOCK_TEXTURES, 16, 16, p.clock.data(), true, bank_clock, true};
        const art_set expiry{a.expiry_textures, TAXI_DRIVE_EXPIRY_TEXTURES, 32, 32, p.expiry.data(), false, bank_11};
        if ((fatal = upload_set(clock, scenery)) || (fatal = upload_set(expiry, scenery)))
            return fatal;
        std::memcpy(a.font_metrics, p.font_metrics.data(), sizeof a.font_metrics);
        std::memcpy(a.font_kerning, p.font_kerning.data(), sizeof a.font_kerning);
        std::memcpy(a.native_tip_indices, p.tips.data(), sizeof a.native_tip_indices);
        glGenTextures(1, &a.native_tip_texture);
        texture_mode_bind(a.native_tip_texture, scenery);
        glGenTextures(TAXI_DRIVE_FONT_TEXTURES, a.font_textures);
        if ((fatal = register_text(a.font_textures, TAXI_DRIVE_FONT_TEXTURES, "HUD font filter registration failed.")))
            return fatal;
        const art_set font{a.font_textures, TAXI_DRIVE_FONT_TEXTURES, 16, 16, p.font.data(), true, bank_font, true};
        if ((fatal = upload_set(font, scenery)))
            return fatal;
        for (uint32_t i = 0; i < TAXI_DRIVE_FONT_TEXTURES; ++i)
            taxi_gl_shown_of(p.font.data() + size_t{i} * TAXI_DRIVE_FONT_IMAGE_BYTES, 16, 16, 0, 0, 16, 16,
                             &a.font_shown[i]);
        a.font_shown_valid = 1;
        std::memcpy(a.rank_label_indices, p.rank_labels.data(), sizeof a.rank_label_indices);
        const art_set labels[] = {
            {a.cash_label_textures, 2, 88, 24, p.total_labels.data(), true, nullptr},
            {a.cash_label_textures + 2, 2, 80, 32, p.pending_labels.data(), true, nullptr},
        };
        for (const art_set &set : labels)
            if ((fatal = upload_set(set, scenery)))
                return fatal;
        if (request->turn_challenge)
            std::fprintf(out,
                         "TURN PASSENGER: %u challenge-initialized actor; ordinary route eligibility is bypassed by "
                         "original mode4 init. RNG/startup seed and full frame order remain unverified.\n",
                         request->customer_count);
        else
            std::fprintf(out,
                         "CUSTOMER/FARE DIAGNOSTIC: %u eligible; endpoint/prior Y=0, recovered yaw with "
                         "offset2618=0; native customer RNG from seed0, other original consumers/startup seed "
                         "unverified. Fade and endgame presentation pending.\n",
                         request->eligible_count);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    a.loaded = 1;
    return nullptr;
}

// ---- Game-start art -----------------------------------------------------------

const char *taxi_game_start_art_read(taxi_game_start_art *art, const char *executable_path,
                                     const taxi_drive_art_files *files)
{
    if (!art || !files || !files->read)
        return "Startup artwork source invalid.";
    if (art->loaded)
        return nullptr;
    const struct {
        const char *name;
        uint8_t *into;
        size_t size;
    } parts[2] = {{"start-phase/initial.rgba", art->initial, sizeof art->initial},
                  {"start-phase/frames.rgba", art->banks, sizeof art->banks}};
    std::vector<uint8_t> bytes;
    for (const auto &part : parts) {
        char path[TAXI_PLATFORM_PATH_CAPACITY];
        if (taxi_drive_art_path(executable_path, part.name, path, sizeof path))
            return "Startup artwork path invalid.";
        if (files->read(files->user, path, part.size + 1, &bytes) != 0 || bytes.size() != part.size)
            return "Startup artwork source invalid.";
        std::memcpy(part.into, bytes.data(), part.size);
    }
    art->loaded = 1;
    return nullptr;
}

const char *taxi_bound_start_art_update(taxi_bound_start_art *art, const taxi_game_start_view *view)
{
    if (!art || !view || view->hud_initializations == 0 || !view->live_owner)
        return "Bound initial art owner missing.";
    if (art->decoded && art->revision == view->start_art_revision)
        return nullptr;
    const taxi_owner &live = *view->live_owner;
    if (!live.ram || !live.table || !live.image)
        return "Bound initial art owner missing.";
    // The 16 colours of OBJ palette bank 11 (palette memory byte 864) come
    // from the package at entry 11's ROM source, into a copy of the palette.
    const uint32_t source = live.table->entries[11].source;
    const uint64_t offset = static_cast<uint64_t>(source) - 0x08000000u;
    if ((source >> 24) < 8 || offset + 32 > live.image_size)
        return "Bound initial art palette missing.";
    taxi_palette_ram banks = *live.ram;
    std::memcpy(reinterpret_cast<uint8_t *>(banks.colours) + 864, live.image + offset, 32);
    taxi_owner owner = live;
    owner.ram = &banks;
    uint8_t decoded[sizeof art->pixels];
    if (taxi_start_art_decode_owned(decoded, &owner) != 0)
        return "Bound initialized startup decoding failed.";
    std::memcpy(art->pixels, decoded, sizeof decoded);
    art->revision = view->start_art_revision;
    art->decoded = 1;
    std::fprintf(view->out ? view->out : stdout,
                 "NATIVE BOUND START ART: decoded current group7 owners; presentation palette copy.\n");
    return nullptr;
}

const char *draw_game_start_art(int32_t width, int32_t height, const taxi_game_start_view *view,
                                const char *executable_path, const taxi_drive_art_files *files)
{
    if (!view || !view->active || view->live_attract)
        return nullptr;
    if (const char *sentence = taxi_game_start_art_read(&game_start_art, executable_path, files))
        return sentence;
    taxi_start_art_placement placement{};
    if (taxi_start_art_submission(&placement, view->active, view->phase, 240, view->banner_x, view->zoom) != 0)
        return "Startup submission invalid.";
    if (placement.count == 0)
        return nullptr;
    const uint8_t *block = game_start_art.initial;
    if (view->owned_active) {
        if (const char *sentence = taxi_bound_start_art_update(&bound_initial_start_art, view))
            return sentence;
        block = bound_initial_start_art.pixels;
    } else if (view->phase > 2) {
        return "Startup submission invalid."; // past the three blocks of the file
    } else if (view->phase > 0) {
        block = game_start_art.banks + static_cast<size_t>(view->phase) * TAXI_DRIVE_START_BANK_BYTES;
    }

    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const double s = height / 160.0, x0 = (width - 240 * s) / 2;
    const char *fatal = nullptr;
    uint8_t capped[TAXI_DRIVE_EXPIRY_IMAGE_BYTES];
    for (uint32_t i = 0; i < placement.count && !fatal; ++i) {
        const int32_t x = placement.x[i];
        if (!placement.scaled && (x < -31 || x > 239))
            continue;
        taxi_palette_fade_cap_rgba(block + (i % 3) * size_t{4096}, capped, 32 * 32, view->city_fade_cap);
        // The sprite's image changes with the phase, the Bound art and the
        // cap only: its held texture is defined again only then.
        if (i >= TAXI_HELD_START_ART ||
            taxi_held_texture_bind(&held_textures.start_art[i], 32, 32, capped, view->scenery, 0) != 0) {
            fatal = "Startup submission invalid.";
            break;
        }
        if (placement.scaled) {
            int16_t matrix[4];
            taxi_obj_matrix_values(0, 256, view->zoom, matrix);
            const bool doubled = view->zoom >= 257;
            const double side = doubled ? 64 : 32;
            if (taxi_obj_shader_frame_begin(matrix, doubled ? 1 : 0, 32, 32, 32, 32, 0, 0, 0) != 1) {
                fatal = "Startup affine shader unavailable.";
            } else {
                const double left = (x - side / 2) * s + x0, top = (80 - side / 2) * s;
                glBegin(GL_QUADS);
                glTexCoord2d(0, 0), glVertex2d(left, top);
                glTexCoord2d(side, 0), glVertex2d(left + side * s, top);
                glTexCoord2d(side, side), glVertex2d(left + side * s, top + side * s);
                glTexCoord2d(0, side), glVertex2d(left, top + side * s);
                glEnd();
                taxi_obj_shader_end();
            }
        } else {
            const double left = x * s + x0, top = 64 * s, size = 32 * s;
            glBegin(GL_QUADS);
            glTexCoord2d(0, 0), glVertex2d(left, top);
            glTexCoord2d(1, 0), glVertex2d(left + size, top);
            glTexCoord2d(1, 1), glVertex2d(left + size, top + size);
            glTexCoord2d(0, 1), glVertex2d(left, top + size);
            glEnd();
        }
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return fatal;
}
