/*
 * Plays an intro as a state machine that runs one phase tick per call and acts through commands.
 * The step works out positions, scales and blend weights; the supplied sink stores display values
 * and letter colours in the intro and hands sprites to the OBJ queue. A publish then passes the
 * queue on to the OAM image, which the compositor reads together with the stored display values,
 * so a frame is stepped and published before it is drawn. The fade entry points run the same tick
 * and afterwards put the fade's blend control and brightness in place of the stored ones.
 */
#include "frontend/screens/intro.h"

#include <cstring>
#include <vector>

#include "display/palette/palette.h"

namespace {

constexpr uint32_t kLogoY = 52, kBadgeX = 159, kBadgeY = 26, kRow1Y = 111, kRow2Y = 138, kPlateY = 121,
                   kLetterY = 129;
// Bits 0-5 pick the upper layers, bits 6-7 the mode and bits 8-13 the layers beneath, as the
// compositor decodes them below.
constexpr uint16_t kBlendScroll = 0x0241; // BG0 over BG1
constexpr uint16_t kBlendLogo = 0x1340;   // semi-transparent OBJs over BG0, BG1
constexpr uint16_t kBlendEnd = 0x1F40, kCoefficientsEnd = 0x0808;
constexpr uint8_t kSemiTransparent = 4;

// The commands of one animation tick; the first refusal is kept.
struct emitter {
    taxi_intro_sink sink;
    void *user;
    int failed = 0;

    // After a refusal the remaining commands of the tick are dropped, but the animation state
    // still moves on.
    void send(const taxi_intro_command &c)
    {
        if (!failed && sink(user, &c) != 0)
            failed = 1;
    }
    void set(int32_t kind, uint32_t value)
    {
        taxi_intro_command c{};
        c.kind = kind;
        c.index = value & 0xFFFF;
        send(c);
    }
    // A sprite, plain, or scaled (scale nonzero) when `scaled` is set.
    void obj(uint32_t sprite, int32_t x, int32_t y, uint8_t bank, uint8_t flip_mode = 0, int32_t scale = 0)
    {
        taxi_intro_command c{};
        c.kind = scale ? TAXI_INTRO_OBJ_SCALED : TAXI_INTRO_OBJ;
        c.index = sprite;
        c.x = x;
        c.y = static_cast<uint32_t>(y);
        c.bank = bank;
        c.flip_mode = flip_mode;
        c.scale = static_cast<uint32_t>(scale);
        send(c);
    }
};

// EVA = 16 - blend / 256 in the low byte, the blend's high byte as EVB.
uint16_t coefficients(int32_t blend)
{
    // For blends from 0 to 4096 the weights add up to 16: 4096 gives 0x1000, the lower layer
    // alone; 640 gives 0x020E, 14 parts upper and 2 lower; 0 gives 0x0010, the upper layer alone.
    return static_cast<uint16_t>((static_cast<uint32_t>(blend) & 0xFF00u) | ((16 - blend / 256) & 0xFF));
}

// The logo at (width / 2, 52): plain, or scaled and semi-transparent while
// it zooms in.
void logo(emitter &e, uint32_t width, int32_t scale = 0)
{
    e.obj(0, static_cast<int32_t>(width / 2), kLogoY, 0, scale ? kSemiTransparent : 0, scale);
}

void rows(emitter &e, const taxi_startup_intro &in)
{
    for (uint32_t k = 0; k < 4; ++k)
        e.obj(2 + k, in.row1_x + static_cast<int32_t>(32 * k), kRow1Y, 0);
    for (uint32_t k = 0; k < 6; ++k)
        e.obj(6 + k, in.row2_x + static_cast<int32_t>(32 * k), kRow2Y, 0);
}

void rows_settle(taxi_startup_intro &in)
{
    // Both rows land on the same tick, since -192 to 0 and 240 to 48 are each 24 steps of 8. The
    // clamps then hold them there on later calls.
    in.row1_x = in.row1_x + 8 > 0 ? 0 : in.row1_x + 8;
    in.row2_x = in.row2_x - 8 < 48 ? 48 : in.row2_x - 8;
}

int32_t saturate(int32_t v) { return v > 0xFFFF ? 0xFFFF : v; }

// Gives the letters a common start: double size, a four-tick delay and a blue tint with 16 bits
// per channel. After 32 steps red is 5632 + 32 * 1864 = 65280 and green 39424 + 32 * 808 = 65280,
// level with blue, so a letter turns white in the same 32 ticks that take its scale from 512 to
// 256.
void prepare_letters(taxi_startup_intro &in)
{
    in.logo_scale = 512;
    in.blend = 4096;
    in.blend_step = 512;
    for (uint32_t i = 0; i < TAXI_INTRO_LETTERS; ++i) {
        in.letter_countdown[i] = 4;
        in.letter_scale[i] = 512;
        in.red[i] = 0x1600;
        in.green[i] = 0x9A00;
        in.blue[i] = 0xFF00;
    }
    in.red_step = 1864;
    in.green_step = 808;
    in.blue_step = 0;
    in.letters_shown = 1;
    in.phase = 8;
}

// Phases 8 and 9: the scene complete, the letters popping in (8) or held
// until the fade-out is asked for (9).
int letters(emitter &e, taxi_startup_intro &in, uint32_t width, uint32_t fade_active, uint32_t a, uint32_t b,
            uint16_t word1, uint16_t word2)
{
    logo(e, width);
    e.obj(1, kBadgeX, kBadgeY, 0);
    rows(e, in);
    for (uint32_t k = 0; k < 7; ++k)
        e.obj(25 + k, static_cast<int32_t>(8 + 32 * k), kPlateY, 1, kSemiTransparent);
    // The count indexes the letter arrays below, so a value out of range ends the tick here, after
    // the sprites above have been sent.
    if (in.letters_shown < 0 || in.letters_shown > static_cast<int32_t>(TAXI_INTRO_LETTERS))
        return -2;
    const int popping = in.phase == 8;
    if (popping && in.letters_shown > 0) {
        // The newest letter holds back the next one. Its countdown runs from 4 to 0, so a letter
        // joins every fourth tick and is drawn in that same tick; the thirteenth appears on tick
        // 48 of phase 8.
        uint8_t &countdown = in.letter_countdown[in.letters_shown - 1];
        if (countdown > 0)
            countdown = static_cast<uint8_t>(countdown - 1);
        if (countdown == 0 && in.letters_shown < static_cast<int32_t>(TAXI_INTRO_LETTERS))
            in.letters_shown += 1;
    }
    for (int32_t i = 0; i < in.letters_shown; ++i) {
        const int32_t x = 24 + 16 * i;
        if (!popping) {
            e.obj(12 + static_cast<uint32_t>(i), x, kLetterY, 0);
            continue;
        }
        e.obj(12 + static_cast<uint32_t>(i), x, kLetterY, 0, 0, in.letter_scale[i]);
        in.letter_scale[i] = static_cast<int16_t>(in.letter_scale[i] - 8 < 256 ? 256 : in.letter_scale[i] - 8);
        // A fade-out freezes the colours while the scale goes on shrinking.
        if (fade_active)
            continue;
        in.red[i] = saturate(in.red[i] + in.red_step);
        in.green[i] = saturate(in.green[i] + in.green_step);
        in.blue[i] = saturate(in.blue[i] + in.blue_step);
        // The top five bits of each channel make the colour, red lowest. A letter's first one is
        // red 7496 >> 11 = 3, green 40232 >> 11 = 19 and blue 31, packed as 0x7E63.
        const uint16_t colour =
            static_cast<uint16_t>((in.blue[i] >> 11) << 10 | (in.green[i] >> 11) << 5 | in.red[i] >> 11);
        in.letter_colours[i] = colour;
        in.palette_copy[TAXI_INTRO_LETTER_COLOUR + i] = colour;
        taxi_intro_command c{};
        c.kind = TAXI_INTRO_SET_LETTER_COLOUR;
        c.index = static_cast<uint32_t>(i);
        c.value = colour;
        e.send(c);
    }
    if (popping) {
        // The last letter starts last, so once it has shrunk the others have too. It needs 32
        // drawings from tick 48 on, which ends phase 8 on tick 79.
        if (in.letters_shown == static_cast<int32_t>(TAXI_INTRO_LETTERS) &&
            in.letter_scale[TAXI_INTRO_LETTERS - 1] == 256) {
            in.phase = 9;
            in.hold = 0;
            e.set(TAXI_INTRO_SET_BLEND, kBlendEnd);
            e.set(TAXI_INTRO_SET_COEFFICIENTS, kCoefficientsEnd);
        }
        rows_settle(in);
        return 0;
    }
    // The first tick of phase 9 counts as 1. Input has no effect below 60, so a button held from
    // the start brings the request on tick 60 instead of 300.
    in.hold += 1;
    if (in.hold == static_cast<int32_t>(TAXI_INTRO_HOLD) ||
        ((a || b) && in.hold >= static_cast<int32_t>(TAXI_INTRO_INPUT_HOLD))) {
        e.set(TAXI_INTRO_SET_BLEND, kBlendEnd);
        e.set(TAXI_INTRO_SET_COEFFICIENTS, kCoefficientsEnd);
        // The phase stays 9, so the scene is still drawn during the fade while the count starts
        // afresh.
        in.hold = 0;
        in.letter_colours[TAXI_INTRO_LETTERS] = 0;
        taxi_intro_command c{};
        c.kind = TAXI_INTRO_FADE_REQUEST;
        c.value = 32;
        c.x = word1;
        c.y = word2;
        e.send(c);
        in.spare = 0;
    }
    return 0;
}

} // namespace

int taxi_startup_intro_sink(void *user, const taxi_intro_command *c)
{
    taxi_startup_intro *in = static_cast<taxi_startup_intro *>(user);
    if (!in || !c)
        return -1;
    switch (c->kind) {
    case TAXI_INTRO_SET_OFFSET:
        in->offset = static_cast<int16_t>(c->index & 0xFFFF);
        return 0;
    case TAXI_INTRO_SET_BLEND:
        in->blend_control = static_cast<int16_t>(c->index & 0xFFFF);
        return 0;
    case TAXI_INTRO_SET_COEFFICIENTS:
        in->coefficients = static_cast<int16_t>(c->index & 0xFFFF);
        return 0;
    case TAXI_INTRO_SET_LETTER_COLOUR:
        if (c->index >= TAXI_INTRO_LETTERS)
            return -1;
        in->obj_palette[TAXI_INTRO_LETTER_COLOUR + c->index] = static_cast<uint16_t>(c->value);
        return 0;
    case TAXI_INTRO_FADE_REQUEST:
        // The request is just recorded; taxi_startup_intro_fade_frame compares the counter before
        // and after the tick to notice it.
        in->last_fade = {c->value, c->x, c->y};
        in->fade_requests += 1;
        return 0;
    case TAXI_INTRO_OBJ:
    case TAXI_INTRO_OBJ_SCALED: {
        if (c->index >= TAXI_INTRO_LOADED_SPRITES || c->value != 0 || c->reserved0 != 0 || c->reserved1 != 0)
            return -1;
        taxi_obj_placement placed{};
        const taxi_sprite_metrics *sprite = &in->sprites[c->index];
        // The cast to 16 unsigned bits prevents sign extension: a stored -1 becomes 65535.
        const uint32_t tile_base = static_cast<uint16_t>(in->tile_base);
        const int r = c->kind == TAXI_INTRO_OBJ
                          ? taxi_startup_obj_queue(&in->queue, sprite, c->x, static_cast<int32_t>(c->y), 0, in->width,
                                                   in->height, c->bank, c->attribute, c->flip_mode,
                                                   in->attribute_word, tile_base, &placed)
                          : taxi_startup_obj_scaled_queue(&in->queue, &in->published, sprite, c->x,
                                                          static_cast<int32_t>(c->y), 0, in->width, in->height,
                                                          c->bank, c->attribute, c->flip_mode, in->attribute_word,
                                                          tile_base, static_cast<int16_t>(c->scale), &placed);
        if (r < 0)
            return -1;
        // A clipped sprite is no failure: it is counted and the command still succeeds.
        if (r == 1)
            in->queued += 1;
        else
            in->clipped += 1;
        return 0;
    }
    default:
        return -1;
    }
}

// Runs the current phase once. Without a fade-in in the way, phases 1 to 8 last 54, 32, 21, 13,
// 21, 8, 1 and 79 ticks, and phase 9 then holds.
int taxi_startup_animation_step(taxi_startup_intro *intro, uint32_t fade_active, uint32_t fade_direction,
                                uint32_t width, const uint16_t *obj_palette, uint32_t a, uint32_t b,
                                uint16_t fade_word1, uint16_t fade_word2, taxi_intro_sink sink, void *user)
{
    if (!intro || !obj_palette || !sink)
        return -1;
    if (fade_active && fade_direction == 1)
        return 0;
    taxi_startup_intro &in = *intro;
    emitter e{sink, user};
    switch (in.phase) {
    case 0xFF:
        // Scroll has 8 fraction bits: 65536 is 256 pixels, and a step of 768 moves 3 pixels a
        // tick.
        in.blend = 4096;
        in.blend_step = 64;
        in.scroll = 65536;
        in.scroll_step = 768;
        in.offset_value = 256;
        e.set(TAXI_INTRO_SET_OFFSET, 256);
        in.phase = 0;
        break;
    case 0:
        in.blend_control_value = kBlendScroll;
        in.coefficient_value = coefficients(in.blend);
        e.set(TAXI_INTRO_SET_BLEND, kBlendScroll);
        e.set(TAXI_INTRO_SET_COEFFICIENTS, in.coefficient_value);
        std::memcpy(in.palette_copy, obj_palette, sizeof in.palette_copy);
        in.palette_copied = 1;
        in.phase = 1;
        break;
    case 1:
        in.blend = in.blend - in.blend_step < 0 ? 0 : in.blend - in.blend_step;
        in.scroll -= in.scroll_step;
        in.coefficient_value = coefficients(in.blend);
        e.set(TAXI_INTRO_SET_BLEND, kBlendScroll);
        e.set(TAXI_INTRO_SET_COEFFICIENTS, in.coefficient_value);
        in.offset_value = static_cast<uint16_t>(in.scroll / 256);
        e.set(TAXI_INTRO_SET_OFFSET, in.offset_value);
        // The threshold is passed on the 54th tick, at 65536 - 54 * 768 = 24064. By then blend has
        // dropped to 640, so BG0 is not yet fully opaque; the next blend control names no upper
        // layer and ends that mix.
        if (in.scroll > 0x6000)
            break;
        in.logo_scale = 512;
        in.blend_control_value = kBlendLogo;
        e.set(TAXI_INTRO_SET_BLEND, kBlendLogo);
        e.set(TAXI_INTRO_SET_COEFFICIENTS, coefficients(in.blend));
        in.phase = 2;
        // The weights now serve the logo, which starts out fully transparent.
        in.blend = 4096;
        in.blend_step = 128;
        break;
    case 2:
        // Scroll, blend and zoom run out together on the 32nd tick: 24064 / 768 rounds up to 32,
        // 4096 / 128 = 32 and (512 - 256) / 8 = 32. Changing one step alone would break that
        // match.
        in.scroll = in.scroll - in.scroll_step < 0 ? 0 : in.scroll - in.scroll_step;
        in.offset_value = static_cast<uint16_t>(in.scroll / 256);
        e.set(TAXI_INTRO_SET_OFFSET, in.offset_value);
        in.coefficient_value = coefficients(in.blend);
        e.set(TAXI_INTRO_SET_BLEND, kBlendLogo);
        e.set(TAXI_INTRO_SET_COEFFICIENTS, in.coefficient_value);
        logo(e, width, in.logo_scale);
        in.blend = in.blend - in.blend_step < 0 ? 0 : in.blend - in.blend_step;
        in.logo_scale -= 8;
        if (in.logo_scale <= 256) {
            in.logo_scale = 256;
            in.hold = 20;
            in.phase = 3;
        }
        break;
    case 3:
        logo(e, width);
        // Testing after the decrement makes a hold of 20 last 21 ticks.
        if (--in.hold < 0) {
            in.phase = 4;
            in.hold = 0;
        }
        break;
    case 4: {
        logo(e, width);
        // Here hold is a distance with 8 fraction bits. It runs from 0 to 3072 by 256, so sprite
        // 32 moves from x 159 to 171 in 13 ticks while sprite 1 stays at 159.
        const int32_t counter = in.hold;
        e.obj(32, static_cast<int32_t>(kBadgeX) + counter / 256, kBadgeY, 0);
        e.obj(1, kBadgeX, kBadgeY, 1);
        in.hold += 256;
        if (counter == 3072) {
            in.phase = 5;
            in.hold = 20;
        }
        break;
    }
    case 5:
        logo(e, width);
        e.obj(1, kBadgeX, kBadgeY, 0);
        if (--in.hold < 0) {
            in.phase = 6;
            in.row1_x = -192;
            in.row2_x = 240;
            // Phase 7 sets up the letters on a zero hold, and phase 6 does not touch it, so it is
            // cleared here.
            in.hold = 0;
        }
        break;
    case 6: {
        logo(e, width);
        e.obj(1, kBadgeX, kBadgeY, 0);
        rows(e, in);
        const int32_t from = in.row1_x;
        in.row1_x += 8;
        in.row2_x -= 8;
        // The test uses the x from before the move. -136 comes on the eighth tick, which leaves
        // the rows at -128 and 176, still sliding as the letters begin.
        if (from == -136)
            in.phase = 7;
        break;
    }
    case 7:
        logo(e, width);
        e.obj(1, kBadgeX, kBadgeY, 0);
        rows(e, in);
        if (in.hold == 0)
            prepare_letters(in);
        rows_settle(in);
        break;
    case 8:
    case 9:
        if (const int r = letters(e, in, width, fade_active, a, b, fade_word1, fade_word2))
            return r;
        break;
    default:
        return -1;
    }
    return e.failed ? -1 : 0;
}

int taxi_startup_intro_animate(taxi_startup_intro *intro, uint32_t fade_active, uint32_t fade_direction, uint32_t a,
                               uint32_t b, uint16_t fade_word1, uint16_t fade_word2)
{
    if (!intro)
        return -1;
    return taxi_startup_animation_step(intro, fade_active, fade_direction, intro->width, intro->obj_palette, a, b,
                                       fade_word1, fade_word2, taxi_startup_intro_sink, intro);
}

int taxi_startup_intro_step(taxi_startup_intro *intro, uint32_t fade_active, uint32_t fade_direction, uint32_t a,
                            uint32_t b, uint16_t fade_word1, uint16_t fade_word2)
{
    // A failed tick skips the publish, so the published image keeps its former content. The -2 of
    // the tick also comes out as -1.
    if (taxi_startup_intro_animate(intro, fade_active, fade_direction, a, b, fade_word1, fade_word2) != 0)
        return -1;
    return taxi_startup_obj_publish(&intro->queue, &intro->published, &intro->base, &intro->matrices);
}

namespace {

// Must run after the animation tick, because it replaces the blend control that the tick may have
// set.
void take_fade(taxi_startup_intro *intro, const taxi_registered_fade *fade)
{
    intro->blend_control = static_cast<int16_t>(fade->display[2]);
    intro->brightness = static_cast<int16_t>(fade->display[3]);
}

} // namespace

int taxi_startup_intro_fade_begin(taxi_startup_intro *intro, taxi_registered_fade *fade, uint32_t direction)
{
    if (!intro || !fade || direction > 1)
        return -1;
    if (taxi_palette_fade_start_normal(fade, static_cast<uint8_t>(direction), 32, TAXI_FADE_WORD_BRIGHTNESS,
                                       TAXI_FADE_WORD_BRIGHTNESS, intro->width, static_cast<uint16_t>(intro->height)) != 0)
        return -1;
    take_fade(intro, fade);
    return 0;
}

int taxi_startup_intro_fade_frame(taxi_startup_intro *intro, taxi_registered_fade *fade, uint32_t ticks, uint32_t a,
                                  uint32_t b)
{
    if (!intro || !fade)
        return -1;
    const int32_t requests = intro->fade_requests;
    if (taxi_startup_intro_animate(intro, fade->fade.active, fade->direction, a, b, TAXI_FADE_WORD_BRIGHTNESS,
                                   TAXI_FADE_WORD_BRIGHTNESS) != 0)
        return -1;
    // Starting the fade ahead of the service below gives it its first ticks in this same frame.
    if (intro->fade_requests != requests) {
        if (taxi_palette_fade_start_normal(fade, TAXI_PALETTE_FADE_OUT, 32, TAXI_FADE_WORD_BRIGHTNESS,
                                           TAXI_FADE_WORD_BRIGHTNESS, intro->width,
                                           static_cast<uint16_t>(intro->height)) != 0)
            return -1;
        take_fade(intro, fade);
    }
    // A brightness fade touches no palette: an empty registration serves it.
    static const taxi_palette_registration none{};
    taxi_palette_ram ram{};
    uint16_t mosaic = 0;
    // Noted before the service, which may end the fade, so the values of the closing step are
    // still taken over.
    const int active = fade->fade.active;
    if (taxi_palette_fade_service_normal(&ram, &none, fade, nullptr, 0, ticks, intro->width,
                                         static_cast<uint16_t>(intro->height), &mosaic) != 0)
        return -1;
    if (active)
        take_fade(intro, fade);
    return taxi_startup_obj_publish(&intro->queue, &intro->published, &intro->base, &intro->matrices);
}

namespace {

// Pixel sizes by shape (square, wide, tall) and size code.
constexpr int32_t kObjSize[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

struct obj_pixel {
    uint8_t priority; // 255: none
    uint8_t semi;
    uint16_t colour;
};

int obj_layer(const taxi_startup_intro &in, const uint8_t *tiles, size_t tile_bytes, std::vector<obj_pixel> &layer)
{
    for (uint32_t k = 0; k < TAXI_OAM_ENTRIES; ++k) {
        const taxi_oam_entry &e = in.published.image.entries[k];
        const uint32_t shape = e.attr0 >> 14;
        const int affine = (e.attr0 & 0x0100) != 0;
        // Bit 9 hides a plain OBJ but doubles the box of an affine one. Hidden entries are skipped
        // ahead of the format test, so they cannot cause a -2.
        if (shape == 3 || (!affine && (e.attr0 & 0x0200)))
            continue;
        if (!(e.attr0 & 0x2000) || ((e.attr0 >> 10) & 3) == 2)
            return -2;
        const int32_t w = kObjSize[shape][e.attr1 >> 14][0], h = kObjSize[shape][e.attr1 >> 14][1];
        const int doubled = affine && (e.attr0 & 0x0200);
        const int32_t fw = doubled ? 2 * w : w, fh = doubled ? 2 * h : h;
        int32_t x = e.attr1 & 0x1FF, y = e.attr0 & 0xFF;
        // Positions wrap, which lets a sprite hang over the left or top edge: x 500 becomes -12,
        // and y 250 with a height of 32 becomes -6.
        if (x >= 256)
            x -= 512;
        if (y + fh > 256)
            y -= 256;
        int16_t matrix[4] = {256, 0, 0, 256};
        if (affine) {
            const uint32_t m = (e.attr1 >> 9) & 31;
            // A matrix is spread over the affine words of four entries in a row: matrix 2 sits in
            // entries 8 to 11.
            for (uint32_t q = 0; q < 4; ++q)
                matrix[q] = in.published.image.entries[4 * m + q].affine;
        }
        // Tile numbers count 32-byte units and a 256-colour tile takes two, so the number is
        // halved: 10 becomes tile 5, at byte 320.
        const uint32_t tile = (e.attr2 >> 1) & 0x1FF, priority = (e.attr2 >> 10) & 3;
        const uint8_t semi = ((e.attr0 >> 10) & 3) == 1;
        for (int32_t fy = 0; fy < fh; ++fy) {
            const int32_t sy = y + fy;
            if (sy < 0 || sy >= 160)
                continue;
            for (int32_t fx = 0; fx < fw; ++fx) {
                const int32_t sx = x + fx;
                if (sx < 0 || sx >= 240)
                    continue;
                int32_t u = fx, v = fy;
                if (affine) {
                    if (taxi_obj_affine_point(matrix, w, h, doubled, fx, fy, &u, &v) != 1)
                        continue;
                } else {
                    // In an affine OBJ these bits belong to the matrix number, so flips apply to
                    // plain ones alone.
                    if (e.attr1 & 0x1000)
                        u = w - 1 - fx;
                    if (e.attr1 & 0x2000)
                        v = h - 1 - fy;
                }
                // Tiles lie row by row at the sprite's own width. In a 32-wide sprite u = 10, v =
                // 9 falls in tile 1 + 1 * 4 = 5, at byte 1 * 8 + 2 = 10 of it.
                const size_t at = (size_t{tile} + static_cast<size_t>(u / 8) + static_cast<size_t>(v / 8 * (w / 8))) * 64 +
                                  static_cast<size_t>((v & 7) * 8 + (u & 7));
                if (at >= tile_bytes)
                    return -3;
                const uint8_t index = tiles[at];
                obj_pixel &p = layer[static_cast<size_t>(sy) * 240 + static_cast<size_t>(sx)];
                // Index 0 is transparent. The strict comparison lets the lower entry number win
                // between equal priorities.
                if (index && priority < p.priority)
                    p = {static_cast<uint8_t>(priority), semi, in.obj_palette[index]};
            }
        }
    }
    return 0;
}

// Weights are in sixteenths and may add up to more than 16, hence the cap: 31 and 31 at full
// weight give 62, cut to 31.
uint16_t blend(uint16_t top, uint16_t second, uint32_t eva, uint32_t evb)
{
    auto channel = [&](uint32_t shift) {
        const uint32_t c = (((top >> shift) & 31) * eva + ((second >> shift) & 31) * evb) >> 4;
        return (c > 31 ? 31 : c) << shift;
    };
    return static_cast<uint16_t>(channel(0) | channel(5) | channel(10));
}

} // namespace

int taxi_startup_intro_pixels(const taxi_startup_intro *intro, const uint8_t *bg0, const uint8_t *bg1,
                              const uint16_t *bg_palette, const uint8_t *tiles, size_t tile_bytes, uint16_t *out)
{
    if (!intro || !bg0 || !bg1 || !bg_palette || !tiles || !out)
        return -1;
    std::vector<obj_pixel> objs(240 * 160, obj_pixel{255, 0, 0});
    if (const int r = obj_layer(*intro, tiles, tile_bytes, objs))
        return r;
    const uint16_t control = static_cast<uint16_t>(intro->blend_control);
    const uint16_t c = static_cast<uint16_t>(intro->coefficients);
    // The target bits are looked up by layer id: 0 and 1 for the backgrounds, 4 for OBJs, 5 for
    // the backdrop.
    const uint32_t mode = (control >> 6) & 3, first = control & 0x3F, second_targets = (control >> 8) & 0x3F;
    const uint32_t eva = (c & 0x10) ? 16 : c & 15, evb = (c & 0x1000) ? 16 : (c >> 8) & 15;
    const uint16_t brightness = static_cast<uint16_t>(intro->brightness);
    struct layer {
        uint32_t id, priority;
        uint16_t colour;
    };
    const layer backdrop = {5, 4, bg_palette[0]};
    // Masked to 9 bits below, so BG0 wraps: at offset 500, screen x 12 shows its column 0.
    const uint32_t offset = static_cast<uint16_t>(intro->offset);
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) {
            // The layers present, in the order OBJ, BG0, BG1, backdrop, then
            // by priority (the earlier of equals first). The backgrounds
            // come in rising priority, so only the OBJ moves: behind those
            // of a lower priority. The top two decide the colour.
            const uint8_t i0 = bg0[y * 512 + ((offset + x) & 511)];
            const uint8_t i1 = bg1[y * 256 + x];
            const layer b0 = i0 ? layer{0, 0, bg_palette[i0]} : i1 ? layer{1, 1, bg_palette[i1]} : backdrop;
            const bool two = i0 || i1;
            const layer b1 = i0 && i1 ? layer{1, 1, bg_palette[i1]} : backdrop;
            const obj_pixel &o = objs[y * 240 + x];
            layer top = b0, second = b1;
            bool below = two;
            if (o.priority != 255) {
                const layer obj = {4, o.priority, o.colour};
                below = true;
                // With both backgrounds present, an OBJ of priority 0 covers BG0, one of priority
                // 1 lies between them, and one of 2 or 3 is left out.
                if (o.priority <= b0.priority)
                    top = obj, second = b0;
                else if (!two || o.priority <= b1.priority)
                    second = obj;
            }
            // A semi-transparent OBJ mixes whatever the mode and upper-layer bits say, provided
            // the layer beneath is a permitted one. Otherwise it keeps its plain colour, as the
            // darkening of mode 3 passes it by.
            const int semi = top.id == 4 && o.semi;
            uint16_t colour = top.colour;
            const int top_first = (first >> top.id) & 1;
            if (below && ((second_targets >> second.id) & 1) && (semi || (mode == 1 && top_first)))
                colour = blend(colour, second.colour, eva, evb);
            else if (mode == 3 && top_first && !semi)
                colour = taxi_palette_fade_darken_rgb555(colour, brightness);
            out[y * 240 + x] = colour;
        }
    return 0;
}
