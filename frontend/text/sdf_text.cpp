/*
 * Enlarges small RGBA glyph art with smooth edges by way of a signed distance field. The alpha
 * channel becomes a 0/1 mask, distance_to_class runs once for each class, and the two results
 * merge into one signed distance per padded cell. Each output pixel then samples that field for
 * its coverage and takes its colour from the nearest inside source pixel. The distances come from
 * envelope, applied first to rows and then to columns.
 */
#include "frontend/text/sdf_text.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Real squared distances stay below 4e7 at the largest accepted mask, so they cannot be mistaken
// for this.
constexpr double kFar = 1e30;

// One pass of the lower envelope of parabolas over n samples f (kFar for
// none): d[q] = min_p (q - p)^2 + f[p], and the p taking it in arg[q].
void envelope(const double *f, int32_t n, double *d, int32_t *arg, int32_t *v, double *z)
{
    int32_t k = -1;
    for (int32_t q = 0; q < n; ++q) {
        if (f[q] >= kFar)
            continue;
        // Parabolas q and p cross at s: with f[0] = f[4] = 0, s = 16 / 8 = 2, halfway between
        // them.
        const double fq = f[q] + double(q) * q;
        double s = 0;
        while (k >= 0) {
            const int32_t p = v[k];
            s = (fq - (f[p] + double(p) * p)) / (2.0 * (q - p));
            // A crossing at or before the start of p's own range means p is nowhere the lowest, so
            // it is dropped. The first range starts at -kFar, so the bottom parabola always stays.
            if (s > z[k])
                break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = k == 0 ? -kFar : s;
    }
    if (k < 0) {
        for (int32_t q = 0; q < n; ++q)
            d[q] = kFar, arg[q] = -1;
        return;
    }
    int32_t j = 0;
    for (int32_t q = 0; q < n; ++q) {
        // j only moves forward, which keeps the pass linear. On a tie the lower p wins.
        while (j < k && z[j + 1] < q)
            ++j;
        const double dq = double(q - v[j]);
        d[q] = dq * dq + f[v[j]];
        arg[q] = v[j];
    }
}

} // namespace

int distance_to_class(const uint8_t *mask, uint32_t width, uint32_t height, uint8_t cls, double *squared,
                      int32_t *nearest_x, int32_t *nearest_y)
{
    if (!mask || !squared || !nearest_x || !nearest_y || width < 1 || height < 1 || width > 4096 || height > 4096)
        return -1;
    const int32_t w = static_cast<int32_t>(width) + 2, h = static_cast<int32_t>(height) + 2;
    const int32_t n = w > h ? w : h;
    std::vector<double> f, d, z, row;
    std::vector<int32_t> arg, v, row_x;
    try {
        f.resize(n), d.resize(n), z.resize(n + 1), arg.resize(n), v.resize(n);
        row.resize(size_t(w) * h), row_x.resize(size_t(w) * h);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // The border is class 0 whatever the mask holds, so a search for class 0 always finds a cell;
    // one for class 1 may not.
    auto class_at = [&](int32_t x, int32_t y) -> uint8_t {
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
            return 0;
        return mask[size_t(y - 1) * width + (x - 1)];
    };
    // Row pass: the squared distance to the nearest matching cell in the same row, and its x.
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            f[x] = class_at(x, y) == cls ? 0.0 : kFar;
        envelope(f.data(), w, d.data(), arg.data(), v.data(), z.data());
        for (int32_t x = 0; x < w; ++x) {
            row[size_t(y) * w + x] = d[x];
            row_x[size_t(y) * w + x] = arg[x];
        }
    }
    // Column pass: adds the vertical distance to the row results, which yields the exact
    // two-dimensional minimum.
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y)
            f[y] = row[size_t(y) * w + x];
        envelope(f.data(), h, d.data(), arg.data(), v.data(), z.data());
        for (int32_t y = 0; y < h; ++y) {
            const size_t at = size_t(y) * w + x;
            // A column without any candidate means that no row has a matching cell, so this
            // happens for the whole mask or not at all.
            if (arg[y] < 0) {
                squared[at] = kFar, nearest_x[at] = 0, nearest_y[at] = 0;
                continue;
            }
            squared[at] = d[y];
            // arg[y] is the winning row; the x is the one the row pass found there for this
            // column.
            nearest_x[at] = row_x[size_t(arg[y]) * w + x];
            nearest_y[at] = arg[y];
        }
    }
    return 0;
}

int taxi_font_sdf_expand_rgba(const uint8_t *source, uint32_t width, uint32_t height, uint32_t scale, uint32_t spread,
                              uint8_t *destination, size_t capacity, uint32_t *width_out, uint32_t *height_out)
{
    if (!source || !destination || !width_out || !height_out || scale < 2 || scale > 16 || spread < 1 ||
        spread > 256 || width < 1 || width > 256 || height < 1 || height > 256)
        return -1;
    const uint32_t ow = width * scale, oh = height * scale;
    const size_t out_bytes = size_t{ow} * oh * 4;
    if (capacity < out_bytes)
        return -1;
    // Must match the padding in distance_to_class, since its arrays are indexed with these sizes.
    const int32_t w = static_cast<int32_t>(width) + 2, h = static_cast<int32_t>(height) + 2;
    const size_t cells = size_t(w) * h;
    std::vector<uint8_t> mask;
    std::vector<double> to_inside, to_outside;
    std::vector<int32_t> in_x, in_y, out_x, out_y;
    try {
        mask.resize(size_t{width} * height);
        to_inside.resize(cells), to_outside.resize(cells);
        in_x.resize(cells), in_y.resize(cells), out_x.resize(cells), out_y.resize(cells);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    bool any = false;
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = source[4 * i + 3] >= 128 ? 1 : 0;
        any = any || mask[i];
    }
    if (!any) {
        // Without an inside pixel there is no colour to take, so the image is fully transparent.
        std::memset(destination, 0, out_bytes);
        *width_out = ow, *height_out = oh;
        return 0;
    }
    if (distance_to_class(mask.data(), width, height, 1, to_inside.data(), in_x.data(), in_y.data()) != 0 ||
        distance_to_class(mask.data(), width, height, 0, to_outside.data(), out_x.data(), out_y.data()) != 0)
        return -1;
    // The signed distance per padded cell, kept in to_outside.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = size_t(y) * w + x;
            const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1 && mask[size_t(y - 1) * width + (x - 1)];
            // Distances run between cell centres, so half a cell is taken off to put zero on the
            // edge: neighbours across it get +0.5 and -0.5. Each cell reads only its own entry, so
            // to_outside can be overwritten in place.
            to_outside[at] = inside ? std::sqrt(to_outside[at]) - 0.5 : -(std::sqrt(to_inside[at]) - 0.5);
        }
    const double *sd = to_outside.data();
    // Width of the soft edge in source pixels: spread 64 gives 0.25.
    const double unit = double(spread) / 256.0;
    for (uint32_t oy = 0; oy < oh; ++oy) {
        // Whole numbers are padded cell centres, with source row 0 at 1. At scale 2, output rows 0
        // and 1 sample 0.75 and 1.25.
        const double sy = (oy + 0.5) / scale + 0.5;
        const int32_t y0 = static_cast<int32_t>(std::floor(sy));
        const int32_t y1 = y0 + 1 < h ? y0 + 1 : h - 1;
        const double fy = sy - y0;
        int32_t ry = static_cast<int32_t>(std::lround(sy));
        ry = ry < h ? ry : h - 1;
        for (uint32_t ox = 0; ox < ow; ++ox) {
            uint8_t *px = destination + (size_t{oy} * ow + ox) * 4;
            const double sx = (ox + 0.5) / scale + 0.5;
            const int32_t x0 = static_cast<int32_t>(std::floor(sx));
            const int32_t x1 = x0 + 1 < w ? x0 + 1 : w - 1;
            const double fx = sx - x0;
            const double top = sd[size_t(y0) * w + x0] * (1 - fx) + sd[size_t(y0) * w + x1] * fx;
            const double bottom = sd[size_t(y1) * w + x0] * (1 - fx) + sd[size_t(y1) * w + x1] * fx;
            // With unit 0.5, a distance of 0.125 gives 0.25 + 0.5 = 0.75; on the edge itself
            // coverage is one half.
            double coverage = (top * (1 - fy) + bottom * fy) / unit + 0.5;
            // Cleared first, so both early exits below leave a transparent pixel.
            std::memset(px, 0, 4);
            if (coverage <= 0)
                continue;
            if (coverage > 1)
                coverage = 1;
            int32_t rx = static_cast<int32_t>(std::lround(sx));
            rx = rx < w ? rx : w - 1;
            const size_t cell = size_t(ry) * w + rx;
            // Takes off the border to get back to source coordinates.
            const int32_t nx = in_x[cell] - 1, ny = in_y[cell] - 1;
            if (to_inside[cell] >= kFar || nx < 0 || ny < 0 || nx >= int32_t(width) || ny >= int32_t(height))
                continue;
            const uint8_t *from = source + (size_t(ny) * width + nx) * 4;
            px[0] = from[0], px[1] = from[1], px[2] = from[2];
            // Coverage 0.75 of alpha 200 gives 150.
            px[3] = static_cast<uint8_t>(std::lround(coverage * from[3]));
        }
    }
    *width_out = ow, *height_out = oh;
    return 0;
}
