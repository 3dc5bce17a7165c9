/*
 * Holds the colour arithmetic of the palette effects and the small state machines that time them.
 * Most effects come in two forms, one on RGB555 words and one on RGBA bytes, where the byte form
 * goes through the same 0..31 levels so that both agree. A fade is set up by its begin function
 * and then stepped with elapsed ticks; the sliding motion works in the same way with its own
 * record. The last functions search a 256-entry palette for extreme or nearest colours.
 */
#include "display/palette/palette.h"

#include <bit>
#include <cstring>

namespace {

uint32_t red_of(uint16_t c) { return c & 0x1F; }
uint32_t green_of(uint16_t c) { return (c >> 5) & 0x1F; }
uint32_t blue_of(uint16_t c) { return (c >> 10) & 0x1F; }
// Each argument must already be within 0..31, or it spills into the next field.
uint16_t rgb555(uint32_t r, uint32_t g, uint32_t b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

// Rounds to the nearest level, so 128 gives 16.
uint32_t level_of(uint8_t c) { return (c * 31u + 127u) / 255u; }
// Rounds down, so 16 gives 131. level_of turns the result back into the same level for all of
// 0..31.
uint8_t byte_of(uint32_t level) { return static_cast<uint8_t>(level * 255u / 31u); }

uint32_t grey_level(uint32_t r, uint32_t g, uint32_t b)
{
    uint32_t m = r > g ? r : g;
    m = m > b ? m : b;
    // Three quarters of the brightest channel, rounded down: 31 gives 93 >> 2 = 23.
    return m * 3 >> 2;
}

// Sums the three channel differences. For levels within 0..31 the result is at most 93.
uint32_t distance(uint16_t c, uint32_t r, uint32_t g, uint32_t b)
{
    auto diff = [](uint32_t x, uint32_t y) { return x > y ? x - y : y - x; };
    return diff(red_of(c), r) + diff(green_of(c), g) + diff(blue_of(c), b);
}

// The entry nearest (r, g, b) among first..last, skipping `skip` (-1 none);
// ties keep the lowest index. -1 when no entry beats `best`.
int nearest(const uint16_t *palette, uint32_t r, uint32_t g, uint32_t b, int first, int last, int skip,
            uint32_t best)
{
    int found = -1;
    for (int i = first; i <= last; ++i) {
        if (i == skip)
            continue;
        const uint32_t d = distance(palette[i], r, g, b);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

} // namespace

// Level 31 leaves the channels unchanged and 0 gives black; higher levels count as 31. A channel
// of 20 at level 15 becomes 300 / 31 = 9.
uint16_t taxi_palette_fade_scale_rgb555(uint16_t colour, uint8_t level)
{
    const uint32_t l = level > 31 ? 31 : level;
    return rgb555(red_of(colour) * l / 31, green_of(colour) * l / 31, blue_of(colour) * l / 31);
}

uint16_t taxi_palette_fade_cap_rgb555(uint16_t colour, int16_t level)
{
    // A negative level caps every channel at 0, which gives black.
    const uint32_t l = level < 0 ? 0 : static_cast<uint32_t>(level);
    auto cap = [&](uint32_t c) { return c < l ? c : l; };
    return rgb555(cap(red_of(colour)), cap(green_of(colour)), cap(blue_of(colour)));
}

void taxi_palette_fade_cap_rgba(const uint8_t *source, uint8_t *destination, size_t pixels, int16_t level)
{
    if (!source || !destination)
        return;
    const uint32_t l = level < 0 ? 0 : static_cast<uint32_t>(level);
    // No channel can exceed level 31, so the pixels are passed on as they are, and an in-place
    // call has nothing to do.
    if (l >= 31) {
        if (source != destination)
            std::memmove(destination, source, 4 * pixels);
        return;
    }
    // level_of rises with the byte, so the channels whose level is above l
    // are the bytes above the last one at l: 31c + 127 < 255(l + 1).
    const uint32_t top = (255 * l + 127) / 31;
    // At level 15, top is 127 and v is 123. Bytes from 128 up become 123, while 124 to 127 already
    // count as level 15 and stay.
    const uint8_t v = byte_of(l);
    size_t i = 0;
    // The lane positions below assume little-endian loads; other machines do every pixel in the
    // plain loop.
    if constexpr (std::endian::native == std::endian::little) {
        // Two pixels a word, each byte in a 16-bit lane of its half: a
        // lane plus 255 - top reaches bit 8 exactly when the byte is above
        // top. The odd half holds green and alpha; alpha stays.
        constexpr uint64_t lanes = 0x0001000100010001u, low = 0x00FF00FF00FF00FFu, green = 0x000000FF000000FFu;
        // A lane sum is at most 255 + 255 = 510, so no carry reaches the neighbouring lane.
        const uint64_t raise = (255 - top) * lanes, value = v * lanes;
        for (; i + 2 <= pixels; i += 2) {
            uint64_t word;
            std::memcpy(&word, source + 4 * i, 8);
            const uint64_t even = word & low, odd = (word >> 8) & low;
            // Multiplying the single bit by 0xFF widens it to a mask over the whole byte.
            const uint64_t over_even = (((even + raise) >> 8) & lanes) * 0xFF;
            const uint64_t over_odd = ((((odd + raise) >> 8) & lanes) * 0xFF) & green;
            word = ((even & ~over_even) | (value & over_even)) | (((odd & ~over_odd) | (value & over_odd)) << 8);
            std::memcpy(destination + 4 * i, &word, 8);
        }
    }
    // Finishes the odd last pixel after the word loop.
    for (; i < pixels; ++i) {
        const uint8_t *from = source + 4 * i;
        uint8_t *to = destination + 4 * i;
        // All four bytes are read before any is written, so source and destination may be the same
        // buffer.
        const uint8_t r = from[0], g = from[1], b = from[2], a = from[3];
        to[0] = r > top ? v : r;
        to[1] = g > top ? v : g;
        to[2] = b > top ? v : b;
        to[3] = a;
    }
}

void taxi_palette_rgb555_rgba(const uint16_t *source, uint8_t *destination, size_t pixels)
{
    if (!source || !destination)
        return;
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t c = source[i];
        // Rounds down as byte_of does, so 16 becomes 131 here and not the 132 of taxi_shadow_rgba.
        // Bit 15 is ignored.
        destination[4 * i] = static_cast<uint8_t>((c & 31) * 255 / 31);
        destination[4 * i + 1] = static_cast<uint8_t>(((c >> 5) & 31) * 255 / 31);
        destination[4 * i + 2] = static_cast<uint8_t>(((c >> 10) & 31) * 255 / 31);
        destination[4 * i + 3] = 255;
    }
}

// Answers 1 when bit 12 or bit 13 is set in either word.
int taxi_palette_fade_preserves_palette(uint16_t a, uint16_t b) { return ((a | b) & 0x3000) ? 1 : 0; }

// Turns a fade level into a darkening coefficient that falls as the level rises: level 0 gives 16
// and level 31 gives 16 - 15 = 1. Mode 0 limits the result to 16 at the top, mode 1 to 0 at the
// bottom.
int taxi_palette_fade_bldy(uint8_t mode, int16_t level, uint16_t *out)
{
    if (mode > 1 || !out)
        return 0;
    const int h = level >> 1; // floor, so -1 gives -1
    int v = 0;
    if (mode == 0)
        v = 16 - h < 16 ? 16 - h : 16;
    else
        v = h <= 16 ? 16 - h : 0;
    *out = static_cast<uint16_t>(v);
    return 1;
}

uint16_t taxi_palette_fade_darken_rgb555(uint16_t colour, uint16_t coefficient)
{
    // The coefficient counts sixteenths in its low five bits, and values above 16 act as 16. At 8,
    // a channel of 20 loses 160 >> 4 = 10; at 16 it reaches 0.
    const uint32_t evy = (coefficient & 0x1F) > 16 ? 16 : (coefficient & 0x1F);
    auto dark = [&](uint32_t c) { return c - (c * evy >> 4); };
    return rgb555(dark(red_of(colour)), dark(green_of(colour)), dark(blue_of(colour)));
}

void taxi_palette_fade_darken_rgba(const uint8_t *source, uint8_t *destination, size_t pixels, uint16_t coefficient)
{
    if (!source || !destination)
        return;
    const uint32_t evy = (coefficient & 0x1F) > 16 ? 16 : (coefficient & 0x1F);
    for (size_t i = 0; i < pixels; ++i) {
        for (int k = 0; k < 3; ++k) {
            const uint8_t c = source[4 * i + k];
            const uint32_t d = level_of(c);
            const uint32_t cut = d * evy >> 4;
            // With nothing to cut, the original byte is kept, because going through a level would
            // shift it: 130 is level 16, which comes back as 131.
            destination[4 * i + k] = cut == 0 ? c : byte_of(d - cut);
        }
        destination[4 * i + 3] = source[4 * i + 3];
    }
}

uint16_t taxi_palette_obj_alpha_rgb555(uint16_t top, uint16_t lower, uint8_t lower_layer, uint16_t control,
                                       uint16_t coefficients)
{
    // Bits 8 to 13 of control enable blending per lower layer. Layer 4 is refused whatever its bit
    // says, and the range test comes first so that the shift stays within those bits.
    if (lower_layer >= 6 || lower_layer == 4 || !(control & (1u << (8 + lower_layer))))
        return top & 0x7FFF;
    const uint32_t eva = (coefficients & 0x1F) > 16 ? 16 : (coefficients & 0x1F);
    const uint32_t evb = ((coefficients >> 8) & 0x1F) > 16 ? 16 : ((coefficients >> 8) & 0x1F);
    auto blend = [&](uint32_t a, uint32_t b) {
        // Both weights can be 16, so the sum can reach 62 and has to be limited. Levels 20 and 10
        // at weights 8 and 8 give 240 >> 4 = 15.
        const uint32_t v = (a * eva + b * evb) >> 4;
        return v > 31 ? 31u : v;
    };
    return rgb555(blend(red_of(top), red_of(lower)), blend(green_of(top), green_of(lower)),
                  blend(blue_of(top), blue_of(lower)));
}

uint16_t taxi_palette_gameplay_alternate_rgb555(uint16_t colour)
{
    // 0x421 has the lowest bit of each field set, so the product repeats the grey level in red,
    // green and blue. White becomes level 23, or 0x5EF7.
    return static_cast<uint16_t>(grey_level(red_of(colour), green_of(colour), blue_of(colour)) * 0x421);
}

int taxi_palette_gameplay_alternate_rgba(const uint8_t *source, uint8_t *destination, size_t pixels)
{
    if (!source || !destination)
        return -1;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t g =
            byte_of(grey_level(level_of(source[4 * i]), level_of(source[4 * i + 1]), level_of(source[4 * i + 2])));
        // Alpha is read before the writes, which allows conversion in place.
        const uint8_t alpha = source[4 * i + 3];
        destination[4 * i] = destination[4 * i + 1] = destination[4 * i + 2] = g;
        destination[4 * i + 3] = alpha;
    }
    return 0;
}

// Direction 1 climbs from 0 and any other value descends from 31. The divider and reload are left
// alone, so the caller has to set the speed.
int taxi_palette_fade_begin(taxi_palette_fade *fade, uint8_t direction)
{
    if (!fade)
        return -1;
    fade->direction = direction;
    fade->active = 1;
    fade->clamp_count = 0;
    fade->level = direction == 1 ? 0 : 31;
    return 0;
}

// Returns 1 just on the call that ends the fade, and 0 both while it runs and once it is inactive.
int taxi_palette_fade_step(taxi_palette_fade *fade, uint32_t ticks)
{
    if (!fade || !fade->active)
        return 0;
    fade->divider = static_cast<int8_t>(fade->divider - 1);
    // The level moves on every reload-th call: with reload 3 the divider goes 2, 1, 0 and then
    // moves. Reloads of 0 and 1 both move it on each call.
    if (fade->divider <= 0) {
        fade->divider = static_cast<int8_t>(fade->reload);
        const uint16_t t = static_cast<uint16_t>(ticks);
        // Going below zero wraps in 16 bits: 2 - 5 gives 65533, which the signed cast below reads
        // as -3 and clamps to 0.
        fade->level = static_cast<uint16_t>(fade->direction == 1 ? fade->level + t : fade->level - t);
    }
    if (fade->level < 32)
        return 0;
    fade->level = static_cast<int16_t>(fade->level) < 0 ? 0 : 31;
    fade->clamp_count = static_cast<uint8_t>(fade->clamp_count + 1);
    // The fade ends at the second overshoot, not the first, so the final level is held until
    // another move has gone past it.
    if (fade->clamp_count >= 2) {
        fade->active = 0;
        return 1;
    }
    return 0;
}

int taxi_palette_motion_begin(taxi_palette_motion *motion, uint8_t mode, uint16_t width, uint16_t height)
{
    if (!motion || mode > 1)
        return 0;
    // Offsets have 12 fraction bits, so a velocity of width << 8 is a sixteenth of the screen per
    // tick. At width 240 that is 15 pixels, and the slide takes 16 ticks.
    const int32_t w8 = int32_t{width} << 8, h8 = int32_t{height} << 8;
    if (mode == 0)
        *motion = {0, 0, 0, -w8, h8, w8};
    else
        *motion = {-(int32_t{width} << 12), int32_t{height} << 12, int32_t{width} << 12, w8, -h8, -w8};
    return 1;
}

// The mode must be the one given to taxi_palette_motion_begin, because it decides which end stops
// the movement.
void taxi_palette_motion_step(taxi_palette_motion *motion, uint8_t active, uint8_t mode, uint32_t ticks,
                              uint16_t width, uint16_t height)
{
    if (!motion || !active)
        return;
    // Widening to 64 bits keeps the product with a velocity from overflowing before the offset is
    // added.
    const int64_t t = ticks;
    auto advance = [&](int32_t offset, int32_t velocity) { return static_cast<int32_t>(offset + t * velocity); };
    motion->offset_a = advance(motion->offset_a, motion->velocity_a);
    motion->offset_y = advance(motion->offset_y, motion->velocity_y);
    motion->offset_b = advance(motion->offset_b, motion->velocity_b);
    const int32_t w = int32_t{width} << 12, h = int32_t{height} << 12;
    if (mode == 1) {
        // Sliding in from off screen: each offset rests at 0.
        if (motion->offset_a >= 0)
            motion->offset_a = 0;
        if (motion->offset_b <= 0)
            motion->offset_b = 0;
        if (motion->offset_y <= 0)
            motion->offset_y = 0;
    } else {
        // Sliding out by one screen.
        if (motion->offset_a <= -w)
            motion->offset_a = -w;
        if (motion->offset_b >= w)
            motion->offset_b = w;
        if (motion->offset_y >= h)
            motion->offset_y = h;
    }
}

// Groups 1 and 3 move sideways in opposite directions, group 2 moves vertically, and other groups
// get a zero offset. Group 4 returns 0 and leaves out untouched.
int taxi_palette_motion_sprite_offset(taxi_palette_motion *motion, uint32_t group, int32_t out[2])
{
    if (!motion || !out || group == 4)
        return 0;
    out[0] = 0;
    out[1] = 0;
    if (group == 1)
        out[0] = motion->offset_a >> 12;
    else if (group == 2)
        out[1] = motion->offset_y >> 12;
    else if (group == 3)
        out[0] = motion->offset_b >> 12;
    return 1;
}

// Takes the pending request and clears it whatever its value, so each is served once. out is
// written for requests 1 and 2 alone.
int taxi_palette_gameplay_dispatch(uint8_t *request, uint8_t *out)
{
    if (!request || !out)
        return -2;
    const uint8_t r = *request;
    *request = 0;
    if (r == 1) {
        *out = 0;
        return 0;
    }
    if (r == 2) {
        *out = 1;
        return 1;
    }
    return -1;
}

// Returns 0 for a bank the alternate palette leaves as it is and 1 after a copy. The count is not
// checked against the destination, so the caller must make sure it fits.
int taxi_palette_gameplay_bank_transfer(uint16_t *destination, const uint16_t *source, size_t count, uint32_t bank,
                                        uint8_t alternate)
{
    if (alternate > 1 || !destination || !source)
        return -1;
    if (alternate == 1 && (bank == 0 || bank == 2 || bank == 11))
        return 0;
    for (size_t i = 0; i < count; ++i)
        destination[i] = alternate ? taxi_palette_gameplay_alternate_rgb555(source[i]) : source[i];
    return 1;
}

int taxi_palette_extrema(const uint16_t *palette, uint8_t *darkest, uint8_t *brightest)
{
    if (!palette || !darkest || !brightest)
        return 0;
    auto brightness = [&](int i) { return red_of(palette[i]) + green_of(palette[i]) + blue_of(palette[i]); };
    // Entry 0 is left out of the search, and the strict comparisons keep the lowest index on a
    // tie.
    int dark = 1, bright = 1;
    for (int i = 2; i < 256; ++i) {
        if (brightness(i) < brightness(dark))
            dark = i;
        if (brightness(i) > brightness(bright))
            bright = i;
    }
    *darkest = static_cast<uint8_t>(dark);
    *brightest = static_cast<uint8_t>(bright);
    return 1;
}

int taxi_palette_nearest_index(const uint16_t *palette, uint32_t red, uint32_t green, uint32_t blue, uint8_t *out)
{
    if (!palette || !out || red > 31 || green > 31 || blue > 31)
        return 0;
    // The starting limit of 1024 is above any possible distance, so some entry is always found.
    const int i = nearest(palette, red, green, blue, 0, 255, -1, 1024);
    *out = static_cast<uint8_t>(i < 0 ? 0 : i);
    return 1;
}

int taxi_palette_nearest_pair(const uint16_t *palette, uint32_t red, uint32_t green, uint32_t blue, uint32_t *out)
{
    if (!palette || !out || red > 31 || green > 31 || blue > 31)
        return 0;
    // Entry 0 is not considered for either choice, unlike in taxi_palette_nearest_index.
    int first = nearest(palette, red, green, blue, 1, 255, -1, 1024);
    first = first < 0 ? 0 : first;
    // Skipping the first index makes the pair two different entries. With first 5 and second 9 the
    // result is 0x05090509, the two alternating byte by byte.
    int second = nearest(palette, red, green, blue, 1, 255, first, 1024);
    second = second < 0 ? 0 : second;
    const uint32_t f = static_cast<uint32_t>(first), s = static_cast<uint32_t>(second);
    *out = s | (f << 8) | (s << 16) | (f << 24);
    return 1;
}
