/*
 * Draws balloons through the OpenGL queue consumer and judges the pixels read back, mostly against
 * an indexed CPU drawing of the same entries. A run loads bitmap, palette and trig tables, points
 * queue_draw.balls at a local array, then goes through its stages in turn; the first failure
 * returns a sentence and ends the run. Before each draw the textures for the current cap must be
 * uploaded and the entry stored in the local array, because the consumer finds entries through
 * queue_draw. The CPU frame is pre-filled with a palette index the bitmap never uses, which
 * separates background from balloon in the comparison.
 */
#include "diag/gpucheck/ball_check.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "diag/gpucheck/ball_course.h"
#include "diag/gpucheck/check_colour.h"
#include "diag/gpucheck/check_gl.h"
#include "display/scene/render_queue.h"
#include "rules/challenges/challenge_ball.h"
#include "rules/challenges/challenge_course.h"
#include "rules/challenges/challenge_sprite.h"
#include "sim/vehicle/runtime_asset.h"

// Green 19 is 3 away from the floor-expanded level 16 and 5 away from 24, so with a tolerance of 2
// this backdrop cannot pass for a palette colour, nor a floor-expanded colour for the backdrop. A
// new colour must keep such a gap in at least one channel.
const uint8_t taxi_ball_backdrop_rgb[3] = {17, 19, 23};

namespace {

constexpr int32_t kSlopeX = 160, kSlopeY = 106; // the balloon layer's 160 x 106 view
constexpr uint32_t kSourcePixels = TAXI_FRAME_PIXELS;

struct pose {
    int32_t x, y, z;
};
// At least one of these poses has to give a clipped entry with a visible result, since the run
// fails at its end when the clipped count is still 0.
const pose kPoses[TAXI_BALL_CHECK_POSES] = {{0, 0, 4096},     {-2450, 0, 4096}, {2450, 0, 4096},
                                            {0, -1700, 4096}, {0, 1400, 4096},  {0, 0, 2048}};
const int16_t kCaps[TAXI_BALL_CHECK_CAPS] = {0, 7, 31};

// Entries that must draw nothing: one pixel wide at an even x, left of the
// screen, below it and above it.
const int32_t kNoRaster[4][4] = {{120, 40, 121, 80}, {-10, 40, -2, 80}, {100, 160, 140, 180}, {100, -20, 140, 0}};

// Adapter for ball_palette_upload: the callback takes the destination last, while the palette
// function takes it first.
int ball_rgba(const uint8_t *indices, const uint16_t *palette, int16_t cap, uint8_t *rgba)
{
    return taxi_challenge_ball_palette_rgba(rgba, indices, palette, cap);
}

taxi_queue_ball entry_of(const taxi_challenge_ball_projection &p)
{
    // The initialiser is positional. ball_course_cpu reads the raster flags back from the field
    // called kind and the key from image, so both sides must change together.
    return {p.x0, p.y0, p.x1, p.y1, p.raster, 0, p.key, p.bucket};
}

void clear_backdrop()
{
    // Dividing by 255 brings the clear colour back to the same three bytes, which
    // taxi_ball_continuous_judge compares exactly.
    glClearColor(taxi_ball_backdrop_rgb[0] / 255.0f, taxi_ball_backdrop_rgb[1] / 255.0f,
                 taxi_ball_backdrop_rgb[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Entry 0 pushed alone at its bucket and drawn by the consumer: 0 drawn.
int draw_entry(const taxi_queue_ball &entry, float scale, float offset)
{
    // The parameter supplies just the bucket here. The caller must already have stored the entry
    // in slot 0 of the array behind queue_draw.balls.
    taxi_check_sprite_view v;
    taxi_check_sprite_view_set(&v, scale, offset);
    return taxi_check_draw_single(&v, entry.bucket, TAXI_RENDER_BALL);
}

// Ties the course's lifetime to a block: the destructor body frees what the course holds before
// the unique_ptr releases the object itself, so an early return needs no cleanup of its own.
struct course_scope {
    std::unique_ptr<taxi_challenge_ball_course> course = std::make_unique<taxi_challenge_ball_course>();
    ~course_scope() { taxi_challenge_ball_course_free(course.get()); }
};

} // namespace

int32_t taxi_ball_backdrop_index(const uint8_t *bitmap)
{
    if (!bitmap)
        return -1;
    // One pass marks the indices in use, then a scan from 255 downwards finds the first gap. With
    // 255 used and 254 not, the result is 254.
    bool used[256] = {};
    for (uint32_t i = 0; i < TAXI_CHALLENGE_BALL_BITMAP; ++i)
        used[bitmap[i]] = true;
    for (int32_t k = 255; k >= 0; --k)
        if (!used[k])
            return k;
    return -1;
}

int taxi_ball_compare(const uint8_t *gpu, const taxi_indexed_frame *cpu, const uint16_t *palette, int16_t cap,
                      uint8_t backdrop, taxi_ball_mismatch *m, uint32_t *opaque)
{
    // A missing argument counts as a mismatch but leaves *m untouched, so callers zero it first.
    if (!gpu || !cpu || !palette || !m || !opaque)
        return 1;
    // Counted locally and added at the end, so a frame that fails contributes nothing to *opaque.
    uint32_t seen = 0;
    for (uint32_t y = 0; y < TAXI_FRAME_HEIGHT; ++y)
        for (uint32_t x = 0; x < TAXI_FRAME_WIDTH; ++x) {
            const uint8_t index = cpu->pixels[y * TAXI_FRAME_WIDTH + x];
            // GL rows run from the bottom up: screen row 0 is read-back row 159, which starts at
            // byte 159 x 240 x 4 = 152640.
            const uint8_t *g = gpu + (size_t{TAXI_FRAME_HEIGHT - 1 - y} * TAXI_FRAME_WIDTH + x) * 4;
            uint8_t want[3];
            if (index == backdrop) {
                std::memcpy(want, taxi_ball_backdrop_rgb, 3);
            } else {
                taxi_check_capped_rgb(palette[index], cap, want);
                ++seen;
            }
            const int ch = taxi_check_channel_off(g, want, 2);
            if (ch >= 0) {
                *m = {x, y, index, static_cast<uint32_t>(ch), want[ch], g[ch]};
                return 1;
            }
        }
    *opaque += seen;
    return 0;
}

const char *taxi_ball_continuous_judge(const uint8_t *gpu, int32_t width, int32_t height, const uint8_t *colours,
                                       const taxi_queue_ball *e, float scale, float offset, uint32_t *visible)
{
    // Writing the test as !(scale > 0) also rejects NaN, which scale <= 0 would let through to the
    // division below.
    if (!gpu || !colours || !e || !visible || width <= 0 || height <= 0 || !(scale > 0))
        return "Continuous Ball lacks original-art/transparency witnesses.";
    uint32_t shown = 0, witnesses = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *p = gpu + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
            // This match is exact, without the tolerance of the snapped comparison. A pixel one
            // step off the backdrop goes on to the colour test: (18, 19, 23) reduces to 2, 2, 3,
            // which is flag 2 + 64 + 3072 = 3138.
            if (std::memcmp(p, taxi_ball_backdrop_rgb, 3) == 0) {
                ++witnesses;
                continue;
            }
            const uint32_t c = taxi_check_reduce(p[0]) | taxi_check_reduce(p[1]) << 5 | taxi_check_reduce(p[2]) << 10;
            if (!colours[c])
                return "Continuous Ball invented a source palette color.";
            // Undoes the placement on the surface. With scale 3 and offset 40, column 400 maps to
            // source column 120. The margins below allow for filtering and rounding at the edges
            // of the rectangle.
            const float sx = (static_cast<float>(x) - offset) / scale, sy = static_cast<float>(y) / scale;
            if (sx < static_cast<float>(e->x0 - 2) || sx > static_cast<float>(e->x1 + 2) ||
                sy < static_cast<float>(e->y0 - 1) || sy > static_cast<float>(e->y1 + 1))
                return "Continuous Ball changed pixels outside projected coverage.";
            ++shown;
        }
    // Both kinds of pixel are required: a blank surface would otherwise pass with no balloon
    // drawn, and a fully covered one would show no transparency.
    if (shown == 0 || witnesses == 0)
        return "Continuous Ball lacks original-art/transparency witnesses.";
    *visible += shown;
    return nullptr;
}

namespace {

struct ball_totals {
    uint32_t cases, clipped, compared, opaque;
};

// The four stages inside the check's GL frame, and its closing line.
const char *ball_stages(const taxi_check_files *files, int32_t width, int32_t height, uint8_t scenery,
                        ball_totals *totals)
{
    // The static buffers keep their contents between calls and are shared by them, so runs must
    // not overlap; queued and colours are cleared again on each run.
    static uint8_t bitmap[TAXI_CHALLENGE_BALL_BITMAP];
    uint8_t palette_bytes[TAXI_CHALLENGE_PALETTE_SIZE];
    if (const char *s = ball_read(files, "challenge-ball/balloon.indices", bitmap, sizeof bitmap))
        return s;
    if (const char *s = ball_read(files, "challenge-worlds/challenge2-palette.rgb555", palette_bytes,
                                  sizeof palette_bytes))
        return s;
    uint16_t palette[256];
    taxi_check_palette(palette_bytes, palette);
    // Without an unused index a background pixel in the CPU frame could not be told from a drawn
    // one, so the check cannot go on.
    const int32_t backdrop_index = taxi_ball_backdrop_index(bitmap);
    if (backdrop_index < 0)
        return "Ball backdrop unavailable.";
    const uint8_t backdrop = static_cast<uint8_t>(backdrop_index);
    static taxi_runtime_asset runtime;
    if (const char *s = taxi_check_runtime(files, &runtime, "Ball runtime path failed.", "Ball runtime invalid."))
        return s;

    static taxi_queue_ball queued[TAXI_QUEUE_BALLS];
    std::memset(queued, 0, sizeof queued);
    static taxi_indexed_frame frame;
    const taxi_challenge_view camera = {{0, 0, 0}, 0, 0, kSlopeX, kSlopeY};
    const taxi_queue_ball *saved_balls = queue_draw.balls;
    // Restores the consumer's entry pointer on every return below. It is declared before gl, so it
    // is destroyed after it, and the local array stays in place until the GL frame has been torn
    // down.
    struct balls_back {
        const taxi_queue_ball *saved;
        ~balls_back() { queue_draw.balls = saved; }
    } back{saved_balls};
    queue_draw.balls = queued;
    taxi_check_sprite_frame gl(width, height, scenery, queue_draw.ball_textures, TAXI_QUEUE_BALL_TEXTURES);

    // Snapped production cases.
    uint32_t cases = 0, clipped = 0, compared = 0, opaque = 0;
    for (uint32_t c = 0; c < TAXI_BALL_CHECK_CAPS; ++c) {
        // The cap is applied while the texture pixels are made, so one upload serves the 6 x 8 =
        // 48 pose and frame combinations of a cap.
        if (const char *s = ball_palette_upload(bitmap, palette, kCaps[c], ball_rgba))
            return s;
        for (uint32_t p = 0; p < TAXI_BALL_CHECK_POSES; ++p)
            for (uint32_t f = 0; f < TAXI_BALL_CHECK_FRAMES; ++f) {
                // The key moves on by 1024 for each frame; eight such steps make 8192, the size of
                // the bitmap.
                const taxi_challenge_sprite_request input = {
                    kPoses[p].x, kPoses[p].y, kPoses[p].z, int32_t{TAXI_BALL_SIZE},
                    static_cast<int32_t>(TAXI_BALL_KEY + 1024 * f), 0};
                taxi_challenge_ball_projection at{};
                const int r = taxi_challenge_ball_project(&input, &camera, runtime.trig, &at);
                if (r < 0)
                    return "Ball original projection invalid.";
                // A zero result means there is nothing to draw, so the combination is skipped and
                // not counted. The witness test at the end catches a run in which too much was
                // skipped.
                if (r == 0)
                    continue;
                queued[0] = entry_of(at);
                // Must come before the CPU drawing: pixels the sprite leaves alone keep this index
                // and are then expected to show the backdrop.
                std::memset(frame.pixels, backdrop, sizeof frame.pixels);
                if (taxi_challenge_ball_indexed(&frame, &at, bitmap) != 1)
                    return "Ball CPU indexed oracle failed.";
                if (at.raster & TAXI_RASTER_CLIPPED)
                    ++clipped;
                clear_backdrop();
                if (draw_entry(queued[0], 1.0f, 0.0f) != 0)
                    return "Ball GPU production queue failed.";
                const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
                taxi_ball_mismatch m{};
                if (taxi_ball_compare(gpu.data(), &frame, palette, kCaps[c], backdrop, &m, &opaque)) {
                    std::fprintf(stderr,
                                 "Ball GPU mismatch frame%u pose%u cap%d x%u y%u index%u channel%u expected%u "
                                 "actual%u\n",
                                 f, p, int{kCaps[c]}, m.x, m.y, m.index, m.channel, m.want, m.got);
                    return "Ball indexed GPU differs from native source raster.";
                }
                ++cases;
                // Each case adds 240 x 160 = 38400 pixels. All 3 x 6 x 8 = 144 cases would make
                // 5529600, well within 32 bits.
                compared += kSourcePixels;
            }
    }

    // Entries that draw nothing.
    for (const auto &r : kNoRaster) {
        // In the first entry x runs from 120 to 121, and 120 | 1 is already 121, so no whole pixel
        // pair fits.
        queued[0] = {r[0], r[1], r[2], r[3], 12, 0, TAXI_BALL_KEY, 0};
        taxi_check_sprite_view v;
        taxi_check_sprite_view_set(&v, 1.0f, 0.0f);
        // The packet goes straight to the consumer's callback with no queue walk between, and its
        // return value is what is judged.
        if (draw_queue_packet(&v.view, TAXI_RENDER_BALL, 0) != 0)
            return "Ball no-raster packet failed.";
    }
    std::printf("PASS Ball no-raster GPU packets: width1/even alignment, outsideleft and both vertical edges return "
                "without drawing.\n");

    // Continuous full surface: colours and bounds only.
    queue_draw.snapped = 0;
    // Cap 31 leaves the palette unreduced, so the colour flags below can be built from the raw
    // palette entries.
    if (const char *s = ball_palette_upload(bitmap, palette, 31, ball_rgba))
        return s;
    static uint8_t colours[32768];
    std::memset(colours, 0, sizeof colours);
    // Index 0 sets no flag, so its colour is accepted only if another used index shares it. The
    // mask drops bit 15 and keeps the subscript below 32768.
    for (uint32_t i = 0; i < TAXI_CHALLENGE_BALL_BITMAP; ++i)
        if (bitmap[i] != 0)
            colours[palette[bitmap[i]] & 0x7FFF] = 1;
    // Fits the 160 source rows to the surface height and centres the 240 columns. At 3840 x 2160
    // the scale is 13.5, the picture is 3240 wide and the offset is 300.
    const float scale = static_cast<float>(height) / 160.0f;
    const float offset = (static_cast<float>(width) - 240.0f * scale) / 2.0f;
    uint32_t visible = 0;
    for (uint32_t f = 0; f < TAXI_BALL_CHECK_FRAMES; ++f) {
        const taxi_challenge_sprite_request input = {0, 0, 4096, int32_t{TAXI_BALL_SIZE},
                                                     static_cast<int32_t>(TAXI_BALL_KEY + 1024 * f), 0};
        taxi_challenge_ball_projection at{};
        // Unlike the snapped stage, a zero result is a failure here, because the closing line
        // reports all eight frames.
        if (taxi_challenge_ball_project(&input, &camera, runtime.trig, &at) != 1)
            return "Continuous Ball projection failed.";
        queued[0] = entry_of(at);
        clear_backdrop();
        if (draw_entry(queued[0], scale, offset) != 0)
            return "Continuous Ball queue failed.";
        std::vector<uint8_t> gpu;
        // The read-back covers the whole surface, about 33 MB at 3840 x 2160 with four bytes a
        // pixel, so running out of memory is reported as a sentence.
        try {
            gpu = taxi_check_gl_read(height, width, height);
        } catch (const std::bad_alloc &) {
            return "Ball4K allocation failed.";
        }
        if (const char *s = taxi_ball_continuous_judge(gpu.data(), width, height, colours, &queued[0], scale, offset,
                                                       &visible))
            return s;
    }

    // The real course: its 20 balloons through two depth-sorted queues.
    {
        char root[TAXI_CHECK_PATH_CAPACITY];
        if (taxi_check_path(files ? files->executable_path : nullptr, "../assets", root) != 0)
            return "Ball course path failed.";
        course_scope scope;
        taxi_challenge_ball_course &course = *scope.course;
        taxi_customer actors[TAXI_CHALLENGE_BALLS] = {};
        // The two calls signal success differently: the load returns 0, the actor setup 1.
        if (taxi_challenge_ball_course_load(&course, root) != 0 ||
            taxi_challenge_ball_course_actors(&course, actors) != 1)
            return "Ball actualcourse actors failed.";
        queue_draw.snapped = 1;
        // Textures now come from the course's own bitmap and palette, the same ones the CPU
        // drawing and the comparison below use.
        if (const char *s = ball_palette_upload(course.balloon, course.assets.palette, 31, ball_rgba))
            return s;
        uint32_t packets = 0;
        for (uint32_t k = 0; k < TAXI_BALL_CHECK_SAMPLES; ++k) {
            const uint32_t sampled = k < TAXI_CHALLENGE_BALLS ? k : 0;
            // Samples 20 to 23 put actor 0 into burst frames 0 to 3. They must come last, because
            // they overwrite its state and every sample renders all the actors.
            if (k >= TAXI_CHALLENGE_BALLS) {
                taxi_customer &b = actors[0];
                taxi_ball_popping(&b) = 1;
                taxi_ball_pop_frame(&b) = static_cast<uint8_t>(k - TAXI_CHALLENGE_BALLS);
                taxi_ball_pop_timer(&b) = 271;
                taxi_ball_pop_reload(&b) = 15;
            }
            // The eye stands 4,000 before the sampled balloon and looks at it.
            const taxi_customer &a = actors[sampled];
            // The subtraction is done unsigned so that a z near the lower limit wraps instead of
            // overflowing a signed integer. A z of 1000 puts the eye at -3000.
            const taxi_point eye = {a.x, a.y, static_cast<int32_t>(static_cast<uint32_t>(a.z) - 4000u)};
            const taxi_challenge_view view = {eye, 0, 0, kSlopeX, kSlopeY};
            taxi_challenge_ball_projection shown[TAXI_CHALLENGE_BALLS] = {};
            uint32_t mask = 0;
            // Other balloons may be hidden, but the sampled one must have its mask bit set, or the
            // sample would prove nothing about it.
            if (taxi_challenge_ball_course_render(&course, actors, eye.x, eye.z, &view, 1, 0, 0, runtime.trig, shown,
                                                  &mask) != 0 ||
                !(mask >> sampled & 1))
                return "Ball actualcourse projection failed.";
            // The CPU and GPU sides each walk their own queue. Both receive the same pushes in the
            // same order, so balloons sharing a bucket are queued alike for both.
            taxi_render_queue_node nodes[2][TAXI_QUEUE_BALLS];
            taxi_render_queue queues[2];
            for (uint32_t q = 0; q < 2; ++q)
                taxi_render_queue_init(&queues[q], nodes[q], TAXI_QUEUE_BALLS);
            for (uint32_t i = 0; i < TAXI_QUEUE_BALLS; ++i) {
                // Copied for hidden balloons as well, so no slot keeps an entry from the previous
                // sample. The loop bound also indexes shown, so the queue and course balloon
                // counts must match.
                queued[i] = entry_of(shown[i]);
                if (!(mask >> i & 1))
                    continue;
                for (taxi_render_queue &q : queues)
                    if (taxi_render_queue_push(&q, static_cast<uint32_t>(shown[i].bucket), TAXI_RENDER_BALL, i) != 0)
                        return "Ball actualcourse queue overflow.";
            }
            std::memset(frame.pixels, backdrop, sizeof frame.pixels);
            ball_course_cpu_context cpu = {&frame, course.balloon, queued, 0};
            if (taxi_render_queue_consume(&queues[1], ball_course_cpu, &cpu) != 0)
                return "Ball actualcourse CPU queue failed.";
            // Counts balloons the CPU side really drew; a queued entry without a whole pixel pair
            // is not included.
            packets += cpu.drawn;
            clear_backdrop();
            taxi_check_sprite_view v;
            taxi_check_sprite_view_set(&v, 1.0f, 0.0f);
            if (taxi_render_queue_consume(&queues[0], draw_queue_packet, &v.view) != 0)
                return "Ball actualcourse GPU queue failed.";
            const std::vector<uint8_t> gpu = taxi_check_gl_read(height, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
            taxi_ball_mismatch m{};
            // Kept out of the opaque total, which has to show that the snapped cases alone drew
            // something.
            uint32_t unused = 0;
            if (taxi_ball_compare(gpu.data(), &frame, course.assets.palette, 31, backdrop, &m, &unused))
                return "Ball actualcourse GPU differs from native queue raster.";
        }
        std::printf("PASS actualBallcourse20 actors/nativeground/depthqueue: %u controlled camera/burst samples, %u "
                    "source packets, %u full-frame compared pixels. No livecourse/handheld execution fidelity "
                    "claim.\n",
                    TAXI_BALL_CHECK_SAMPLES, packets, TAXI_BALL_CHECK_SAMPLES * kSourcePixels);
    }

    std::printf("PASS continuous Ball %dx%d: all8 original frames, %u palette-qualified visible pixels, projected "
                "bounds and untouched keyed backdrop; PC interpolation diagnostic, not running handheld pixel "
                "oracle.\n",
                width, height, visible);
    // If nothing opaque had been drawn, backdrop would have matched backdrop in every snapped
    // case, so a clean comparison alone is not enough.
    if (opaque == 0 || clipped == 0)
        return "Ball GPU check lacks visible/clipped witnesses.";
    *totals = {cases, clipped, compared, opaque};
    return nullptr;
}

} // namespace

const char *check_ball_gpu(const taxi_check_files *files, int32_t width, int32_t height, uint8_t scenery)
{
    ball_totals t{};
    if (const char *s = ball_stages(files, width, height, scenery, &t))
        return s;
    // Asked after ball_stages has returned, so errors raised while its GL frame was being torn
    // down count too.
    if (glGetError() != GL_NO_ERROR)
        return "Ball GPU state error.";
    std::printf("PASS Ball production GPU queue: %u cases, all8 ROM frames, registered course palette caps0/7/31, %u "
                "clipped cases, %u full-frame pixels (%u opaque). Snapped native raster comparison inside%dx%d; live "
                "course and continuous4K fidelity pending.\n",
                t.cases, t.clipped, t.compared, t.opaque, width, height);
    return nullptr;
}
