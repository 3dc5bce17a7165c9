/*
 * Draws the drive's pictures in memory and writes them as raw RGBA, palette index and colour
 * files. Most builders allocate a zeroed vector, wrap parts of it in a glyph_gen_canvas and draw
 * there with the polygon, shape or text helpers, so untouched pixels stay clear. The markers take
 * a longer way: an indexed picture and a palette are made apart and joined into RGBA, so the
 * colour files and the pictures come from the same source. drive_art_gen_write calls the builders
 * in turn and gives up at the first failed write.
 */
#include "tools/assetgen/drive_art_gen.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/assetgen/glyph_gen.h"
#include "tools/assetgen/graphics_package_gen.h"

const uint8_t drive_art_gen_driver_colours[DRIVE_ART_GEN_DRIVERS][3] = {
    {248, 200, 0},  // yellow
    {232, 48, 40},  // red
    {40, 104, 232}, // blue
    {40, 184, 72},  // green
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// One pixel's bytes in the order they are stored. On a canvas of one byte a pixel, v[0] alone
// carries the palette index.
struct rgba {
    uint8_t v[4];
};

rgba colour(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return {{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)}};
}

// The canvas points into the vector and owns nothing, so the vector must not be resized while the
// canvas is in use. The offset is in bytes.
glyph_gen_canvas rgba_canvas(std::vector<uint8_t> *image, size_t offset, uint32_t width, uint32_t height)
{
    return {image->data() + offset, width, height, 4};
}

// 1 when (x, y) lies inside the convex polygon (either winding).
bool inside(const double (*p)[2], int n, double x, double y)
{
    // Walks the edges and notes on which side of each the point lies; a point inside is on the
    // same side of them all. A zero cross product, a point on an edge's line, is skipped, so the
    // border counts as inside.
    int sign = 0;
    for (int i = 0; i < n; ++i) {
        const double *a = p[i], *b = p[(i + 1) % n];
        const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s != 0) {
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
    }
    return true;
}

// Tests the centre of each pixel, hence the added 0.5, and leaves pixels outside the shape as they
// were, so later shapes paint over earlier ones.
void fill_polygon(const glyph_gen_canvas &canvas, const double (*p)[2], int n, const rgba &c)
{
    for (uint32_t y = 0; y < canvas.height; ++y)
        for (uint32_t x = 0; x < canvas.width; ++x)
            if (inside(p, n, x + 0.5, y + 0.5))
                glyph_gen_put(canvas, static_cast<int32_t>(x), static_cast<int32_t>(y), c.v);
}

// ---- Markers and guidance ---------------------------------------------------


// The marker pictures are drawn in palette indices: 0 clear, then the
// marker's own colours, which its palette holds as RGB555.
enum : uint8_t {
    // The ring and the arrow's outline can share index 1 because no picture holds both and each
    // image gets its own palette.
    kMarkerClear = 0,
    kMarkerRing = 1,    // the ring
    kMarkerOutline = 1, // the arrow's dark outline
    kMarkerFill = 2,    // the arrow's fill, in the fare class's colour
    kMarkerSign = 3,    // the "$" on the arrow
};

void draw_arrow_down(const glyph_gen_canvas &canvas)
{
    const double outline[7][2] = {{32, 46}, {16, 28}, {25, 28}, {25, 6}, {39, 6}, {39, 28}, {48, 28}};
    // Concave as a whole: drawn as the head and the shaft, outline first.
    const double head_o[3][2] = {{32, 48}, {13, 27}, {51, 27}};
    const double shaft_o[4][2] = {{23, 4}, {41, 4}, {41, 29}, {23, 29}};
    const double head[3][2] = {{outline[0][0], outline[0][1]}, {outline[1][0], outline[1][1]},
                               {outline[6][0], outline[6][1]}};
    const double shaft[4][2] = {{25, 6}, {39, 6}, {39, 29}, {25, 29}};
    const rgba dark = {{kMarkerOutline}}, fill = {{kMarkerFill}};
    // Both dark shapes must come before both fills. Drawn piece by piece, the dark shaft would cut
    // a line across the filled head where the two overlap.
    fill_polygon(canvas, head_o, 3, dark);
    fill_polygon(canvas, shaft_o, 4, dark);
    fill_polygon(canvas, head, 3, fill);
    fill_polygon(canvas, shaft, 4, fill);
    const uint8_t sign[1] = {kMarkerSign};
    glyph_gen_text(canvas, 30, 10, "$", 1, sign, nullptr);
}

void draw_ring(const glyph_gen_canvas &canvas, uint32_t ring)
{
    // The ring is a circle seen at a slant, 0.4 as high as wide. Ring 0 has radii 12 and 4.8, ring
    // 4 has 28 and 11.2, which still fits the 64x64 picture around its centre (32, 48).
    const double rx = 12 + 4.0 * ring, ry = rx * 0.4, thickness = 3;
    const uint8_t c[1] = {kMarkerRing};
    for (uint32_t y = 0; y < canvas.height; ++y) {
        for (uint32_t x = 0; x < canvas.width; ++x) {
            const double dx = (x + 0.5 - 32) / rx, dy = (y + 0.5 - 48) / ry;
            const double r = std::sqrt(dx * dx + dy * dy);
            // r is 1 on the ellipse itself, and times rx the difference becomes pixels along x.
            // The band is thus 3 pixels wide at the sides but 1.2 at the front and back, as the
            // slant asks.
            if (std::fabs(r - 1) * rx < thickness / 2)
                glyph_gen_put(canvas, static_cast<int32_t>(x), static_cast<int32_t>(y), c);
        }
    }
}

// Red takes the lowest five bits. Channels are not masked and must be 0 to 31.
uint16_t rgb555(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

// The fare classes' arrow colours, RGB555.
const uint16_t kClassColours[5] = {rgb555(8, 27, 8), rgb555(8, 25, 29), rgb555(31, 28, 6), rgb555(31, 18, 4),
                                   rgb555(29, 6, 6)};

// Indexed by the distance class without a check, so there must be as many colours as
// DRIVE_ART_GEN_GUIDANCE_CLASSES.
const rgba kGuidanceColours[5] = {colour(48, 232, 64), colour(168, 232, 48), colour(248, 224, 40),
                                  colour(248, 136, 32), colour(240, 40, 40)};

// The arrow in its own frame: forward u, right v.
bool arrow_shape(double u, double v, double grow)
{
    // The shaft runs on to u = 2 while the head starts at u = 1, so no gap can open between them.
    // Its front end ignores grow because the head covers it.
    if (u >= -9 - grow && u <= 2 && std::fabs(v) <= 4 + grow)
        return true;
    // The half width falls from 11 at u = 1 to 0 at the tip, u = 14. Grow is added after the
    // slope, so with 1.6 the outline still has a half width of about 0.25 at its far end, u =
    // 15.6.
    if (u >= 1 - grow && u <= 14 + grow) {
        const double half = 11 * (14 - u) / 13 + grow;
        return std::fabs(v) <= half;
    }
    return false;
}

void draw_guidance(const glyph_gen_canvas &canvas, uint32_t distance_class, uint32_t frame)
{
    // Frame 0 points up the screen and frame 8, a quarter turn, points right. Each screen pixel is
    // turned back into the arrow's frame, rather than the arrow forward onto the screen, so
    // turning leaves no holes.
    const double a = 2 * kPi * frame / double{DRIVE_ART_GEN_GUIDANCE_FRAMES};
    const double sa = std::sin(a), ca = std::cos(a);
    const rgba dark = colour(16, 24, 16);
    for (uint32_t y = 0; y < canvas.height; ++y) {
        for (uint32_t x = 0; x < canvas.width; ++x) {
            // Screen to ground: the ground is seen at a slant (half height).
            const double gx = x + 0.5 - 32, gz = -(y + 0.5 - 16) / 0.55;
            // Clockwise turn by a: forward = (sin a, cos a), right = (cos a, -sin a).
            const double u = gx * sa + gz * ca, w = gx * ca - gz * sa;
            // The plain shape is tested first, since the grown one contains it and would otherwise
            // paint everything dark.
            if (arrow_shape(u, w, 0))
                glyph_gen_put(canvas, static_cast<int32_t>(x), static_cast<int32_t>(y),
                              kGuidanceColours[distance_class].v);
            else if (arrow_shape(u, w, 1.6))
                glyph_gen_put(canvas, static_cast<int32_t>(x), static_cast<int32_t>(y), dark.v);
        }
    }
}

// ---- Words ------------------------------------------------------------------

// Text centred in a w x h image at offset `at` of `image`.
void centred_text(std::vector<uint8_t> *image, size_t at, uint32_t w, uint32_t h, const char *text, int32_t scale,
                  const rgba &fill, const rgba &edge)
{
    const glyph_gen_canvas c = rgba_canvas(image, at, w, h);
    // The sizes are made signed before subtracting, so text wider than the image gives a negative
    // start and not a huge one. At scale 2 in a 32 pixel tile, y is (32 - 14) / 2 = 9.
    const int32_t x = (static_cast<int32_t>(w) - glyph_gen_text_width(text, scale)) / 2;
    const int32_t y = (static_cast<int32_t>(h) - 7 * scale) / 2;
    glyph_gen_text(c, x, y, text, scale, fill.v, edge.v);
}

// Images of 32x32 RGBA with one word each.
std::vector<uint8_t> word_tiles(const char *const *words, uint32_t count, int32_t scale, const rgba &fill,
                                const rgba &edge)
{
    // Each tile is 32 x 32 x 4 = 4096 bytes, the step used for the offsets below.
    std::vector<uint8_t> out(size_t{count} * 32 * 32 * 4, 0);
    for (uint32_t i = 0; i < count; ++i)
        centred_text(&out, size_t{i} * 4096, 32, 32, words[i], scale, fill, edge);
    return out;
}

// A label panel: a dark box with a border in the state's colour and a word
// in its top-left corner.
void label_panel(std::vector<uint8_t> *image, size_t at, uint32_t w, uint32_t h, const char *word, bool active)
{
    const glyph_gen_canvas c = rgba_canvas(image, at, w, h);
    const rgba border = active ? colour(248, 216, 48) : colour(144, 144, 160);
    const rgba inner = colour(24, 32, 56);
    glyph_gen_fill(c, 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), border.v);
    // The end coordinates are exclusive, so filling from 1 to the size less 1 leaves a border one
    // pixel wide.
    glyph_gen_fill(c, 1, 1, static_cast<int32_t>(w) - 1, static_cast<int32_t>(h) - 1, inner.v);
    const rgba text = active ? colour(248, 232, 120) : colour(208, 208, 216);
    glyph_gen_text(c, 3, 2, word, 1, text.v, nullptr);
}

// Indices of the generated scene palette.
enum : uint8_t {
    kIndexDark = 3,
    kIndexWhite = 15,
    kIndexYellow = 111,
    kIndexYellowDark = 100,
    kIndexOrange = 221,
    kIndexOrangeDark = 212,
    kIndexGreen = 141,
    kIndexGreenDark = 132,
    kIndexBlueDark = 148,
};

} // namespace

std::vector<uint8_t> drive_art_gen_taxi_bytes(uint32_t driver)
{
    // The graphics package's taxi frames in the driver's colours, as the
    // owned taxi routine decodes them from OBJ tiles: each 5-bit channel c to
    // floor(c x 255 / 31), index 0 transparent.
    const std::vector<uint16_t> palette = graphics_package_gen_taxi_palette(int(driver % DRIVE_ART_GEN_DRIVERS));
    // Pixels in one view. The views follow one another with no header, so view n starts at n x
    // pixels x 4 bytes.
    const size_t pixels = size_t{DRIVE_ART_GEN_TAXI_WIDTH} * DRIVE_ART_GEN_TAXI_HEIGHT;
    std::vector<uint8_t> out(pixels * 4 * DRIVE_ART_GEN_TAXI_VIEWS, 0);
    for (uint32_t view = 0; view < DRIVE_ART_GEN_TAXI_VIEWS; ++view) {
        const std::vector<uint8_t> indices = graphics_package_gen_taxi_picture(int(view));
        uint8_t *image = out.data() + view * pixels * 4;
        for (size_t i = 0; i < pixels; ++i) {
            // The mask keeps the index within the sixteen colours of the taxi palette.
            const uint8_t k = indices[i] & 15;
            const uint16_t c = palette[k];
            for (int ch = 0; ch < 3; ++ch)
                image[4 * i + size_t(ch)] = static_cast<uint8_t>(((c >> (5 * ch)) & 31) * 255 / 31);
            // Opacity follows the index and not the colour, so a black body pixel stays solid
            // while index 0 is clear whatever colour its entry holds.
            image[4 * i + 3] = k ? 255 : 0;
        }
    }
    return out;
}

std::vector<uint8_t> drive_art_gen_marker_indices(uint32_t image)
{
    std::vector<uint8_t> out(64 * 64, 0);
    const glyph_gen_canvas canvas{out.data(), 64, 64, 1};
    // All the arrows share one picture; the fare class shows only in the palette. Any image number
    // from DRIVE_ART_GEN_MARKERS up gives the arrow.
    if (image < DRIVE_ART_GEN_MARKERS)
        draw_ring(canvas, image);
    else
        draw_arrow_down(canvas);
    return out;
}

// Sets just the entries that drive_art_gen_marker_indices draws with for the same image, so both
// must split rings from arrows at the same number. Image 7 takes class colour 2.
std::vector<uint16_t> drive_art_gen_marker_palette(uint32_t image)
{
    std::vector<uint16_t> out(256, 0);
    if (image < DRIVE_ART_GEN_MARKERS) {
        out[kMarkerRing] = rgb555(31, 29, 8);
    } else {
        out[kMarkerOutline] = rgb555(2, 2, 3);
        out[kMarkerFill] = kClassColours[(image - DRIVE_ART_GEN_MARKERS) % 5];
        out[kMarkerSign] = rgb555(31, 31, 31);
    }
    return out;
}

std::vector<uint8_t> drive_art_gen_marker_palette_bytes(uint32_t image)
{
    std::vector<uint8_t> out;
    for (uint16_t c : drive_art_gen_marker_palette(image))
        assetgen_put_u16(&out, c);
    return out;
}

std::vector<uint8_t> drive_art_gen_marker_bytes(uint32_t image)
{
    // Each 5-bit channel c to floor(c x 255 / 31), index 0 clear, as the
    // owned sprite routines expand the handheld's colours.
    const std::vector<uint8_t> indices = drive_art_gen_marker_indices(image);
    const std::vector<uint16_t> palette = drive_art_gen_marker_palette(image);
    std::vector<uint8_t> out(indices.size() * 4, 0);
    for (size_t i = 0; i < indices.size(); ++i) {
        // The index picks the colour, and multiplying before dividing keeps the precision: a
        // channel of 16 becomes 4080 / 31 = 131, and 31 becomes exactly 255.
        const uint16_t c = palette[indices[i]];
        for (int ch = 0; ch < 3; ++ch)
            out[4 * i + size_t(ch)] = static_cast<uint8_t>(((c >> (5 * ch)) & 31) * 255 / 31);
        out[4 * i + 3] = indices[i] ? 255 : 0;
    }
    return out;
}

// Out of range rings wrap round, so this never reaches the arrows.
std::vector<uint8_t> drive_art_gen_ring_bytes(uint32_t ring)
{
    return drive_art_gen_marker_bytes(ring % DRIVE_ART_GEN_MARKERS);
}

// Wraps the class first and then skips the rings: class 7 becomes class 2, which is image 7.
std::vector<uint8_t> drive_art_gen_class_bytes(uint32_t fare_class)
{
    return drive_art_gen_marker_bytes(DRIVE_ART_GEN_MARKERS + fare_class % DRIVE_ART_GEN_MARKERS);
}

std::vector<uint8_t> drive_art_gen_guidance_bytes()
{
    const size_t image = 64 * 32 * 4;
    std::vector<uint8_t> out(image * DRIVE_ART_GEN_GUIDANCE_CLASSES * DRIVE_ART_GEN_GUIDANCE_FRAMES, 0);
    // Frames lie together within a class. Class 2, frame 3 is picture 2 x 32 + 3 = 67, at byte 67
    // x 8192.
    for (uint32_t c = 0; c < DRIVE_ART_GEN_GUIDANCE_CLASSES; ++c)
        for (uint32_t f = 0; f < DRIVE_ART_GEN_GUIDANCE_FRAMES; ++f)
            draw_guidance(rgba_canvas(&out, (c * DRIVE_ART_GEN_GUIDANCE_FRAMES + f) * image, 64, 32), c, f);
    return out;
}

std::vector<uint8_t> drive_art_gen_expiry_bytes()
{
    // Pieces 0..2 make the banner; the rest repeat it in the other colours.
    static const char *const words[15] = {"TI", "ME", "UP", "TI", "ME", "UP", "TI", "ME",
                                          "UP", "TI", "ME", "UP", "TI", "ME", "UP"};
    std::vector<uint8_t> out(15 * 4096, 0);
    const rgba fills[5] = {colour(248, 224, 48), colour(248, 248, 248), colour(248, 160, 32), colour(248, 96, 64),
                           colour(200, 232, 255)};
    // Three pieces share a colour: piece 4 is the "ME" of the second banner, with fills[1].
    for (uint32_t i = 0; i < 15; ++i)
        centred_text(&out, size_t{i} * 4096, 32, 32, words[i], 2, fills[i / 3], colour(96, 16, 16));
    return out;
}

font_gen_font drive_art_gen_hud_font()
{
    font_gen_font f{224, 16, 4, 1, true, {}, {}, {}};
    // The sheet holds all 224 cells of one colour before the next colour begins, 1024 bytes a
    // cell. The loop below places its canvases by the same order.
    f.sheet.assign(size_t{16} * 16 * 4 * 224 * 4, 0);
    // Nine words a glyph; the ones not set below stay 0.
    f.metrics.assign(size_t{224} * 9, 0);
    // Pairs close up by two pixels: glyphs of five pixels, seven apart.
    f.kerning_table.assign(size_t{224} * 224, 2);
    const rgba fills[4] = {colour(248, 248, 248), colour(248, 216, 64), colour(248, 72, 56), colour(96, 232, 96)};
    for (uint32_t g = 0; g < 224; ++g) {
        // One tile wide, two high; the fifth word holds the advance (with
        // the bias) that the measure uses after the last glyph.
        f.metrics[9 * g] = 1;
        f.metrics[9 * g + 1] = 2;
        f.metrics[9 * g + 4] = 8;
        const char c = static_cast<char>(32 + g);
        // The space and the codes past '~' keep their metrics, set above, but get no picture. This
        // also keeps codes over 127, which may turn negative in a char, away from the text
        // drawing.
        if (g == 0 || g >= 95)
            continue;
        const char text[2] = {c, 0};
        for (uint32_t v = 0; v < 4; ++v) {
            const glyph_gen_canvas canvas = rgba_canvas(&f.sheet, (size_t{v} * 224 + g) * 16 * 16 * 4, 16, 16);
            glyph_gen_text(canvas, 1, 4, text, 1, fills[v].v, colour(16, 16, 24).v);
        }
    }
    return f;
}

std::vector<uint8_t> drive_art_gen_tip_bytes()
{
    // Kind 0 a coin with "$", 1 a star, 2 a clock face; each frame turns it
    // by a sixteenth of a turn about the vertical axis.
    std::vector<uint8_t> out(3 * 16 * 256, 0);
    const uint8_t fill[3] = {kIndexYellow, kIndexOrange, kIndexGreen};
    const uint8_t edge[3] = {kIndexYellowDark, kIndexOrangeDark, kIndexGreenDark};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        for (uint32_t frame = 0; frame < 16; ++frame) {
            const glyph_gen_canvas c{out.data() + (kind * 16 + frame) * 256, 16, 16, 1};
            // The angle is pi x frame / 16, so the sixteen frames cover half a turn, and the
            // absolute value makes frame 16 equal frame 0: the cycle closes.
            const double width = std::fabs(std::cos(kPi * frame / 16));
            // The 0.5 keeps rx above zero when the face is edge-on at frame 8, as dx is divided by
            // it. At frame 0, rx is 7 and the outline is round.
            const double rx = 0.5 + 6.5 * width, ry = 7;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const double dx = (x + 0.5 - 8) / rx, dy = (y + 0.5 - 8) / ry;
                    double r = dx * dx + dy * dy;
                    if (kind == 1) {
                        // A five-pointed star: the radius swings with the angle.
                        const double a = std::atan2(dy, dx * rx / 7);
                        // dx x rx / 7 undoes the squash, so the angle is that of the pixel on the
                        // screen. The absolute cosine peaks five times a turn, once straight up,
                        // and reach swings between 0.55 and 1.
                        const double reach = 0.55 + 0.45 * std::fabs(std::cos(2.5 * (a + kPi / 2)));
                        // r is a squared distance, so reach has to be squared too.
                        r /= reach * reach;
                    }
                    if (r <= 1) {
                        // With r squared, 0.7 starts the rim at about 0.84 of the radius.
                        const uint8_t v = r > 0.7 ? edge[kind] : fill[kind];
                        glyph_gen_put(c, x, y, &v);
                    }
                }
            }
            // The marks are not squashed with the shape, so they appear only while the face is
            // wide enough: frames 0 to 4 and 12 to 15. The star has none.
            if (width > 0.7) {
                const uint8_t white = kIndexWhite, dark = kIndexDark;
                if (kind == 0)
                    glyph_gen_text(c, 6, 4, "$", 1, &dark, nullptr);
                if (kind == 2) {
                    glyph_gen_fill(c, 8, 4, 9, 9, &dark);
                    glyph_gen_fill(c, 8, 8, 12, 9, &dark);
                    glyph_gen_put(c, 8, 2, &white);
                }
            }
        }
    }
    return out;
}

std::vector<uint8_t> drive_art_gen_rank_label_bytes()
{
    static const char *const words[5] = {"RANK", "RANG", "RANGO", "POS.", "NO."};
    // One byte a pixel: 36 x 32 = 1152 bytes a label, in the order of the words.
    std::vector<uint8_t> out(5 * 1152, 0);
    for (uint32_t language = 0; language < 5; ++language) {
        const glyph_gen_canvas c{out.data() + language * 1152, 36, 32, 1};
        const uint8_t border = kIndexWhite, inner = kIndexBlueDark, text = kIndexYellow;
        glyph_gen_fill(c, 0, 0, 36, 32, &border);
        glyph_gen_fill(c, 1, 1, 35, 31, &inner);
        const int32_t x = (36 - glyph_gen_text_width(words[language], 1)) / 2;
        glyph_gen_text(c, x, 4, words[language], 1, &text, nullptr);
    }
    return out;
}

std::vector<uint8_t> drive_art_gen_total_label_bytes()
{
    std::vector<uint8_t> out(2 * 88 * 24 * 4, 0);
    // The idle panel comes first, then the active one, 8448 bytes each.
    for (uint32_t active = 0; active < 2; ++active)
        label_panel(&out, active * 88 * 24 * 4, 88, 24, "TOTAL", active != 0);
    return out;
}

std::vector<uint8_t> drive_art_gen_pending_label_bytes()
{
    // Laid out like the total labels, idle then active, with 10240 bytes a panel.
    std::vector<uint8_t> out(2 * 80 * 32 * 4, 0);
    for (uint32_t active = 0; active < 2; ++active)
        label_panel(&out, active * 80 * 32 * 4, 80, 32, "FARE", active != 0);
    return out;
}

std::vector<uint8_t> drive_art_gen_start_initial_bytes()
{
    static const char *const words[3] = {"RE", "AD", "Y!"};
    // Same words, scale and colours as the first three tiles of the first block in
    // drive_art_gen_start_frames_bytes; a change here alone makes the two differ.
    return word_tiles(words, 3, 2, colour(248, 248, 248), colour(32, 32, 128));
}

std::vector<uint8_t> drive_art_gen_start_frames_bytes()
{
    static const char *const ready[15] = {"RE", "AD", "Y!", "RE", "AD", "Y!", "RE", "AD",
                                          "Y!", "RE", "AD", "Y!", "RE", "AD", "Y!"};
    static const char *const go[15] = {"G", "O", "!", "G", "O", "!", "G", "O", "!", "G", "O", "!", "G", "O", "!"};
    std::vector<uint8_t> out;
    // A letter at scale 4 is 20 x 28 pixels, so "GO!" needs a tile for each character, where scale
    // 2 fits two. Each block is 15 x 4096 bytes.
    const std::vector<uint8_t> blocks[3] = {
        word_tiles(ready, 15, 2, colour(248, 248, 248), colour(32, 32, 128)),
        word_tiles(ready, 15, 2, colour(248, 224, 48), colour(128, 32, 16)),
        word_tiles(go, 15, 4, colour(64, 232, 64), colour(16, 64, 16)),
    };
    for (const std::vector<uint8_t> &b : blocks)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

int drive_art_gen_write(assetgen_output *out)
{
    char name[96];
    for (uint32_t driver = 0; driver < DRIVE_ART_GEN_DRIVERS; ++driver) {
        std::snprintf(name, sizeof name, "taxis/taxi-%u.rgba", driver);
        if (assetgen_write_file(out, name, drive_art_gen_taxi_bytes(driver)) != 0)
            return -1;
    }
    // Covers the rings and then the arrows in one count, with j starting again at 0 for the second
    // kind. Each image yields its RGBA and its colour file.
    for (uint32_t image = 0; image < 2 * DRIVE_ART_GEN_MARKERS; ++image) {
        const char *kind = image < DRIVE_ART_GEN_MARKERS ? "ring" : "class";
        const uint32_t j = image % DRIVE_ART_GEN_MARKERS;
        std::snprintf(name, sizeof name, "passenger-markers/%s-%u.rgba", kind, j);
        if (assetgen_write_file(out, name, drive_art_gen_marker_bytes(image)) != 0)
            return -1;
        std::snprintf(name, sizeof name, "passenger-markers/%s-%u.rgb555", kind, j);
        if (assetgen_write_file(out, name, drive_art_gen_marker_palette_bytes(image)) != 0)
            return -1;
    }
    // Built once, because the metrics and the sheet written below must describe the same font.
    const font_gen_font font = drive_art_gen_hud_font();
    // The chain runs in order and stops at the first failure, so later pictures are not even
    // built.
    if (assetgen_write_file(out, "guidance/guidance.rgba", drive_art_gen_guidance_bytes()) != 0 ||
        assetgen_write_file(out, "hud/time-expiry.rgba", drive_art_gen_expiry_bytes()) != 0 ||
        assetgen_write_file(out, "hud/font-metrics.qvf", font_gen_metrics_bytes(font)) != 0 ||
        assetgen_write_file(out, "hud/font.rgba", font.sheet) != 0 ||
        assetgen_write_file(out, "hud/tips-indexed.bin", drive_art_gen_tip_bytes()) != 0 ||
        assetgen_write_file(out, "hud/rank-labels.indices", drive_art_gen_rank_label_bytes()) != 0 ||
        assetgen_write_file(out, "hud/total-labels.rgba", drive_art_gen_total_label_bytes()) != 0 ||
        assetgen_write_file(out, "hud/pending-labels.rgba", drive_art_gen_pending_label_bytes()) != 0 ||
        assetgen_write_file(out, "start-phase/initial.rgba", drive_art_gen_start_initial_bytes()) != 0 ||
        assetgen_write_file(out, "start-phase/frames.rgba", drive_art_gen_start_frames_bytes()) != 0)
        return -1;
    return 0;
}
