/*
 * Builds the title from the ROM image, steps its logic once per tick and composes the result into
 * pixels. taxi_title_load runs the background step, then the object step, then the fade, and the
 * palette registration's count and offsets carry the progress that later steps check.
 * taxi_title_entry takes the loaded fade into the runtime. After that a frame goes through
 * taxi_title_runtime_frame, taxi_title_requests_queue, taxi_title_objects_publish and
 * taxi_title_pixels, with taxi_title_rgba last. The composer reads the published OBJ image and not
 * the queue, so a prompt that is queued but not published does not show.
 */
#include "frontend/screens/title.h"

#include <cstring>
#include <new>

#include "common/le.h"
#include "frontend/compose/menu_compose.h"
#include "host/present/presentation.h"
#include "sim/math/random.h"

namespace {

// An image block of `bytes` at ROM address `address`.
bool rom_block(size_t image_size, uint32_t address, uint64_t bytes)
{
    // Must come before the subtraction, which is unsigned and would wrap for a lower address.
    if (address < TAXI_ROM)
        return false;
    const uint64_t at = address - TAXI_ROM;
    // Written as a subtraction after the first comparison, so neither side can wrap however large
    // `bytes` is.
    return at <= image_size && image_size - at >= bytes;
}

// Does no checking of its own: the range has to have passed rom_block first.
const uint8_t *rom(const uint8_t *image, uint32_t address) { return image + (address - TAXI_ROM); }

// The title display descriptor's fixed values.
constexpr uint32_t kDescriptorBytes = 132;

// Reads as far as byte 124, so the caller checks the whole kDescriptorBytes block beforehand.
bool descriptor_valid(const uint8_t *d)
{
    return taxi_le_i16(d + 56) == 32 && taxi_le_i16(d + 64) == int16_t(TAXI_TITLE_TILE_BYTES) &&
           taxi_le_i16(d + 72) == 64 && taxi_le_i16(d + 80) == 32 && d[124] == 1;
}

// The run-length tile stream into 251 blocks of 32 bytes: a control byte's
// low 7 bits are a length of 1..(rest of the block); bit 7 set, that many
// literal bytes follow, else one byte to repeat.
bool tiles_decode(const uint8_t *image, size_t image_size, uint32_t address, uint8_t *out)
{
    // The caller has already passed this address through rom_block, so the subtraction does not
    // wrap.
    uint64_t at = address - TAXI_ROM;
    uint32_t written = 0;
    while (written < TAXI_TITLE_TILE_BYTES) {
        if (at >= image_size)
            return false;
        const uint8_t control = image[at++];
        const uint32_t length = control & 0x7Fu;
        // With 40 bytes written, 40 % 32 is 8 and 24 remain in the block. No run may cross a block
        // end, and the output size is a multiple of 32, so the writes below cannot pass the end of
        // `out`.
        const uint32_t left_in_block = 32 - written % 32;
        // A zero length would add nothing to `written`, so it is refused along with a run that is
        // too long.
        if (length == 0 || length > left_in_block)
            return false;
        // For example, 0x83 copies the next three bytes, while 0x03 repeats the next single byte
        // three times.
        if (control & 0x80) {
            // `at` is at most image_size here, because the control byte was read from inside the
            // image, so the difference cannot wrap.
            if (image_size - at < length)
                return false;
            std::memcpy(out + written, image + at, length);
            at += length;
        } else {
            if (at >= image_size)
                return false;
            std::memset(out + written, image[at++], length);
        }
        written += length;
    }
    return true;
}

// The prompt set's header and its four frame records, checked.
struct prompt_set {
    uint64_t records[TAXI_TITLE_PROMPTS]; // image offsets of the 18-byte records
};

// Both the header offset and the four record offsets are relative to TAXI_OBJ_TITLE_TABLE, not to
// the image start. The results are stored as image offsets, already bounds-checked, so callers can
// pass them straight to taxi_sprite_metrics_read.
bool prompt_set_read(const uint8_t *image, size_t image_size, prompt_set *out)
{
    constexpr uint32_t base = TAXI_OBJ_TITLE_TABLE;
    if (!rom_block(image_size, TAXI_TITLE_PROMPT_HEADER_WORD, 4))
        return false;
    const uint64_t header = uint64_t(base - TAXI_ROM) + taxi_le_u32(rom(image, TAXI_TITLE_PROMPT_HEADER_WORD));
    // 36 bytes cover what is read below: four 4-byte record offsets starting at byte 20.
    if (header > image_size || image_size - header < 36)
        return false;
    const uint8_t *h = image + header;
    if (taxi_le_u32(h) != TAXI_TITLE_PROMPTS || taxi_le_u32(h + 4) != 16)
        return false;
    for (uint32_t k = 0; k < TAXI_TITLE_PROMPTS; ++k) {
        const uint64_t r = uint64_t(base - TAXI_ROM) + taxi_le_u32(h + 20 + 4 * k);
        if (r > image_size || image_size - r < sizeof(taxi_sprite_metrics))
            return false;
        // A 4 by 2 frame takes 8 tiles, and 1016 + 8 = 1024, so the highest accepted value still
        // leaves room for a whole frame.
        if (taxi_le_i16(image + r) != 4 || taxi_le_i16(image + r + 2) != 2 || taxi_le_u16(image + r + 16) > 1016)
            return false;
        out->records[k] = r;
    }
    return true;
}

// The standard OBJ sizes by shape (square, wide, tall) and size.
constexpr uint8_t kObjSize[3][4][2] = {
    {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
    {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
    {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
};

} // namespace

int taxi_title_flow_init(taxi_title_flow *flow)
{
    if (!flow)
        return -1;
    *flow = {static_cast<int32_t>(TAXI_TITLE_TIMEOUT), 0, 0};
    return 0;
}

// Starts a runtime without needing a loaded screen: everything is zeroed, then a fade-in is begun.
// taxi_title_entry is the variant that takes its fade from a loaded screen.
int taxi_title_runtime_begin(taxi_title_runtime *runtime)
{
    if (!runtime)
        return -1;
    *runtime = taxi_title_runtime{};
    runtime->blend_control[0] = runtime->blend_control[1] = TAXI_TITLE_BLEND_CONTROL;
    taxi_title_flow_init(&runtime->flow);
    taxi_palette_fade_begin(&runtime->fade, TAXI_PALETTE_FADE_IN);
    // 16 is full black, the starting point of the fade-in.
    runtime->brightness = 16;
    return 0;
}

// Resets the runtime for a new visit using the screen's prepared fade. runtime->input is not
// touched, so it has to be initialised before this, for instance by taxi_title_runtime_begin.
int taxi_title_entry(taxi_title_runtime *runtime, const taxi_title_screen *screen)
{
    if (!runtime || !screen)
        return -1;
    const taxi_palette_registration &r = screen->registration;
    const taxi_registered_fade &f = screen->fade;
    // Only a fully loaded screen matches. After taxi_title_background_load alone the registration
    // stands at 4, 128 and 0 and is refused here, before anything in the runtime is changed.
    if (r.count != 20 || r.bg_offset != 128 || r.obj_offset != 512 || f.direction != 1 ||
        f.bg_word != TAXI_TITLE_BLEND_CONTROL || f.obj_word != TAXI_TITLE_BLEND_CONTROL)
        return -1;
    runtime->first_frame = 0;
    runtime->scroll_ticks = 0;
    runtime->scroll_position = 0;
    taxi_title_flow_init(&runtime->flow);
    runtime->fade = f.fade;
    runtime->brightness = static_cast<int16_t>(f.display[3]);
    runtime->blend_control[0] = f.bg_word;
    runtime->blend_control[1] = f.obj_word;
    runtime->frame_count = 0;
    runtime->result = TAXI_TITLE_RUNNING;
    return 0;
}

// Advances the 8.8 position and clamps it so that the view stays inside the background. With step
// 1 and width 240, 34 calls move it by 34 x 2048 = 69,632, which is exactly the limit of 272
// pixels.
int taxi_title_scroll_step(int32_t *ticks, int32_t *position, int32_t step, int32_t width)
{
    if (!ticks || !position || width < 1 || width > int32_t(TAXI_TITLE_BACKGROUND_WIDTH))
        return -1;
    // Tested before the tick is added, so the call that takes the ticks from 33 to 34 still
    // scrolls and returns 1; the next one returns 0.
    if (*ticks > int32_t(TAXI_TITLE_SCROLL_LAST_TICK))
        return 0;
    *ticks += step;
    // This is (512 - width) in 8.8 pixels: for width 240, 131,072 - 61,440 = 69,632.
    const int64_t limit = 0x20000 - int64_t(width) * 256;
    // Worked out in 64 bits so that a large step cannot overflow before the clamp.
    int64_t p = int64_t(*position) + int64_t(step) * TAXI_TITLE_SCROLL_STEP;
    p = p < 0 ? 0 : (p > limit ? limit : p);
    *position = static_cast<int32_t>(p);
    return 1;
}

int taxi_title_prompt(int32_t scroll_ticks, int32_t frame_count, uint32_t fade_active, int32_t width, int32_t height,
                      taxi_title_object objects[TAXI_TITLE_PROMPTS])
{
    // Returns 0 and not -1, since the result is a count of objects written.
    if (!objects)
        return 0;
    // Hidden for 16 frames of every 128: those with bits 4, 5 and 6 all set.
    if (scroll_ticks <= int32_t(TAXI_TITLE_SCROLL_LAST_TICK) || fade_active || (frame_count & 0x70) == 0x70)
        return 0;
    // The frames sit 32 pixels apart as a 128-pixel strip centred on the screen. At 240 by 160, x
    // is 56, 88, 120 and 152, and y is 134.
    for (uint32_t k = 0; k < TAXI_TITLE_PROMPTS; ++k)
        objects[k] = {width / 2 - 64 + 32 * int32_t(k), height - 26, 0, uint8_t(k), uint8_t(TAXI_TITLE_PROMPT_SET),
                      {0, 0, 0, 0}, 0};
    return TAXI_TITLE_PROMPTS;
}

// Runs the one-time sound pick, the scroll, and the prompt once the scroll is over. It writes only
// the output fields it has something for, so the caller must preset `out`, as
// taxi_title_runtime_frame does.
int taxi_title_callback(taxi_title_runtime *runtime, uint32_t *random_state, uint32_t voice, int32_t step,
                        int32_t frame_count, uint32_t fade_active, int32_t width, int32_t height,
                        taxi_title_output *out)
{
    if (!runtime || !out || width < 1 || width > int32_t(TAXI_TITLE_BACKGROUND_WIDTH))
        return -1;
    // The flag is set even when voice is 0, so turning voice on later does not bring the pick
    // back.
    if (!runtime->first_frame) {
        if (voice) {
            // The first draw is thrown away, but it still advances the generator. Dropping it
            // would change the pick below and every later draw from the same state.
            taxi_random_range(random_state, 0, 65535);
            out->first_sound = taxi_random_range(random_state, 0, 65535) & 1;
        }
        runtime->first_frame = 1;
    }
    const int scrolling = taxi_title_scroll_step(&runtime->scroll_ticks, &runtime->scroll_position, step, width);
    if (scrolling < 0)
        return -1;
    if (scrolling == 0)
        out->prompt_count = taxi_title_prompt(runtime->scroll_ticks, frame_count, fade_active, width, height, out->prompt);
    return 0;
}

// Counts the timer down and reports the end once: when the timer has reached 0, later calls return
// early with `ended` clear. Time and keys are both ignored while a fade is active.
int taxi_title_flow_step(taxi_title_flow *flow, int32_t ticks, uint32_t fade_active, uint32_t enabled, uint32_t a,
                         uint32_t start, uint32_t voice, taxi_title_flow_output *out)
{
    if (!flow || !out)
        return -1;
    *out = {0, -1};
    if (!enabled || fade_active || flow->timer <= 0)
        return 0;
    flow->timer -= ticks;
    flow->elapsed += ticks;
    // Input is tested before the timeout, so a key pressed on the very last tick counts as leaving
    // by input.
    if (a || start) {
        // Zero doubles as the finished mark that taxi_title_runtime_frame looks for.
        flow->timer = 0;
        flow->left_by_input = 1;
        out->ended = 1;
        if (voice)
            out->sound = TAXI_TITLE_SOUND_LEAVE;
    } else if (flow->timer <= 0) {
        // Brought back to exactly 0, because a step of more than one tick can go below it and the
        // frame function compares with == 0.
        flow->timer = 0;
        out->ended = 1;
    }
    return 0;
}

// One tick in a fixed order: scroll and prompt, keys, brightness, fade, then the leave timer. The
// prompt sees the fade as it was at the start of the tick and the timer sees it after its step, so
// the tick that completes the fade-in can already count towards the timeout.
int taxi_title_runtime_frame(taxi_title_runtime *runtime, uint32_t *random_state, uint32_t key_mask,
                             uint32_t voice, taxi_title_output *out)
{
    if (!runtime || !out)
        return -1;
    *out = taxi_title_output{};
    out->first_sound = -1;
    out->leave_sound = -1;
    // Once a result is set, nothing advances any more; each further call only reports that result,
    // with no sounds or prompt.
    if (runtime->result != TAXI_TITLE_RUNNING) {
        out->result = runtime->result;
        return 0;
    }
    taxi_palette_fade &fade = runtime->fade;
    if (taxi_title_callback(runtime, random_state, voice, 1, runtime->frame_count, fade.active, TAXI_TITLE_WIDTH,
                            TAXI_TITLE_HEIGHT, out) != 0)
        return -1;
    taxi_menu_input_step(&runtime->input, key_mask, 1);
    // Has to run before taxi_palette_fade_step, because it works out the coming level from the
    // fade's state at the start of the tick. The title's own blend word, 0x2001, has bit 0x2000
    // set and so passes the test.
    if (fade.active && fade.divider <= 1 && ((runtime->blend_control[0] | runtime->blend_control[1]) & 0x2000)) {
        const int16_t next = static_cast<int16_t>(fade.direction == 1 ? fade.level + 1 : fade.level - 1);
        uint16_t bldy = 0;
        // When no value is produced, the previous brightness stays in place.
        if (taxi_palette_fade_bldy(fade.direction, next, &bldy))
            runtime->brightness = static_cast<int16_t>(bldy);
    }
    taxi_palette_fade_step(&fade, 1);
    runtime->frame_count += 1;
    taxi_title_flow_output flow{};
    taxi_title_flow_step(&runtime->flow, 1, fade.active, 1, runtime->input.repeat[TAXI_MENU_A],
                         runtime->input.repeat[TAXI_MENU_START], voice, &flow);
    out->leave_sound = flow.sound;
    // Either kind of ending starts the fade-out in the same tick, from brightness 0, the undimmed
    // picture.
    if (flow.ended) {
        fade.divider = 0;
        fade.reload = 0;
        taxi_palette_fade_begin(&fade, TAXI_PALETTE_FADE_OUT);
        runtime->brightness = 0;
    }
    // The timer stays at 0 through the fade-out, so the result is held back until that fade is no
    // longer active. Until then out->result keeps its zero, TAXI_TITLE_RUNNING.
    if (runtime->flow.timer == 0 && !fade.active) {
        runtime->result = runtime->flow.left_by_input ? TAXI_TITLE_LEFT_BY_INPUT : TAXI_TITLE_TIMED_OUT;
        out->result = runtime->result;
    }
    return 0;
}

// First loading step. All input is checked and decoded into locals before the screen is written,
// and the registration and palette are replaced only at the end, so a refusal leaves all three as
// they were.
int taxi_title_background_load(taxi_title_screen *screen, taxi_palette_registration *registration,
                               taxi_palette_ram *palette, const uint8_t *image, size_t image_size)
{
    if (!screen || !registration || !palette || !image || image_size < TAXI_TITLE_BACKGROUND_IMAGE_MIN)
        return -1;
    // Only an empty registration is accepted, so this step cannot be run twice on the same one.
    if (registration->count != 0 || registration->bg_offset != 0 || registration->obj_offset != 0)
        return -1;
    if (!rom_block(image_size, TAXI_TITLE_DESCRIPTOR, kDescriptorBytes))
        return -1;
    const uint8_t *d = rom(image, TAXI_TITLE_DESCRIPTOR);
    uint16_t blend[2];
    if (taxi_presentation_blend_load(blend, d, kDescriptorBytes) != 0 || !descriptor_valid(d))
        return -1;
    const uint32_t map = taxi_le_u32(d), colours_at = taxi_le_u32(d + 16), stream = taxi_le_u32(d + 32);
    // The stream is checked for a single byte because its length is known only by decoding it;
    // tiles_decode checks each further read itself.
    if (!rom_block(image_size, map, TAXI_TITLE_MAP_BYTES) || !rom_block(image_size, colours_at, 32) ||
        !rom_block(image_size, stream, 1))
        return -1;
    uint8_t tiles[TAXI_TITLE_TILE_BYTES];
    if (!tiles_decode(image, image_size, stream, tiles))
        return -1;
    uint16_t colours[16];
    if (taxi_palette_image_colours(image, image_size, colours_at, 16, colours) != 0)
        return -1;
    // Work on copies; commit on success.
    taxi_palette_registration reg = *registration;
    taxi_palette_ram ram = *palette;
    taxi_transfer_request request{};
    if (taxi_palette_register_small(&reg, colours, colours_at, 0, TAXI_PALETTE_HALF_BG, &request) < 0 ||
        taxi_palette_transfer_small_apply(&ram, &request, colours_at, colours) != 0)
        return -1;
    // The 8,032 tile bytes end below 0x2000, where the map starts, so the two do not overlap.
    std::memcpy(screen->bg_vram, tiles, sizeof tiles);
    // 32 rows of 64 entries: columns 0-31 to the first 2 KiB block, 32-63 to the second.
    const uint8_t *m = rom(image, map);
    // A source row is 128 bytes, 64 entries of two bytes. Row 1, for example, puts its left half
    // at 0x2040 and its right half at 0x2840.
    for (uint32_t row = 0; row < 32; ++row) {
        std::memcpy(screen->bg_vram + TAXI_TITLE_MAP_VRAM + row * 64, m + row * 128, 64);
        std::memcpy(screen->bg_vram + TAXI_TITLE_MAP_VRAM + 0x800 + row * 64, m + row * 128 + 64, 64);
    }
    screen->blend_words[0] = static_cast<int16_t>(blend[0]);
    screen->blend_words[1] = static_cast<int16_t>(blend[1]);
    screen->bg_control = TAXI_TITLE_BG_CONTROL;
    screen->blend_control = 0x1F40;
    screen->blend_coefficients = 0x0808;
    // These are set outright, whatever the registration call left in them.
    // taxi_title_prepare_objects refuses any other count or BG offset.
    reg.count = 4;
    reg.bg_offset = 128;
    *registration = reg;
    *palette = ram;
    return 0;
}

int taxi_title_font_setup(taxi_fonts *fonts)
{
    if (!fonts)
        return -1;
    if (taxi_font_setup(fonts, 0, 32, 0, TAXI_TITLE_FONT0_GLYPHS, 3, 0) != 0 ||
        taxi_font_setup(fonts, 1, 32, 1, TAXI_TITLE_FONT1_GLYPHS, 1, 0) != 0)
        return -1;
    return 0;
}

// `user` must point to a taxi_title_screen, as the cast cannot check it. taxi_title_load passes
// its scratch screen here, not the caller's.
int taxi_title_objects(void *user)
{
    taxi_title_screen *screen = static_cast<taxi_title_screen *>(user);
    if (!screen)
        return -1;
    return taxi_startup_obj_setup(&screen->queue, &screen->published, &screen->base, &screen->affine, 1);
}

// Second loading step, valid only after the background step. From taxi_title_assets_load onwards
// it changes the screen in place, so a later failure leaves it half built; taxi_title_load avoids
// that by working on a copy.
int taxi_title_prepare_objects(taxi_title_screen *screen, const uint8_t *image, size_t image_size, uint32_t variant,
                               taxi_title_setup_fn setup, void *user)
{
    if (!screen || !image || image_size < TAXI_TITLE_OBJECTS_IMAGE_MIN || variant > 3)
        return -1;
    const taxi_palette_registration &r = screen->registration;
    if (r.count != 4 || r.bg_offset != 128 || r.obj_offset != 0)
        return -1;
    prompt_set set{};
    if (!prompt_set_read(image, image_size, &set))
        return -1;
    uint32_t art[TAXI_TITLE_PROMPTS];
    if (!rom_block(image_size, TAXI_TITLE_PROMPT_ART, 16))
        return -1;
    // All four art blocks are checked although only one is used, so whether an image is accepted
    // does not depend on the variant. 1,024 bytes hold four frames of 8 tiles at 32 bytes each.
    for (uint32_t v = 0; v < 4; ++v) {
        art[v] = taxi_le_u32(rom(image, TAXI_TITLE_PROMPT_ART + 4 * v));
        if (!rom_block(image_size, art[v], 1024))
            return -1;
    }
    uint16_t prompt_colours[16];
    if (taxi_palette_image_colours(image, image_size, TAXI_TITLE_PROMPT_PALETTE, 16, prompt_colours) != 0)
        return -1;
    if (taxi_title_assets_load(&screen->assets, &screen->registration, &screen->palette, image, image_size) != 0)
        return -1;
    // Comes before the prompt copies further down, which overwrite part of these tiles with the
    // chosen variant's art.
    std::memcpy(screen->obj_vram, screen->assets.tiles, sizeof screen->obj_vram);
    // The callback is optional; a null one is skipped, and a nonzero result stops the load.
    if (setup && setup(user) != 0)
        return -1;
    if (taxi_title_font_setup(&screen->fonts) != 0)
        return -1;
    // One tile copy per prompt frame from the variant's art, over the
    // prompt set's frames.
    if (screen->registration.count < 11 || screen->registration.count > 128)
        return -1;
    taxi_sprite_copy_queue copies{};
    for (uint32_t k = 0; k < TAXI_TITLE_PROMPTS; ++k) {
        taxi_sprite_metrics metrics{};
        if (taxi_sprite_metrics_read(image, image_size, set.records[k], &metrics) != 0)
            return -1;
        const taxi_sprite_description sprite{TAXI_OBJ_SETS, TAXI_TITLE_PROMPTS, 16,
                                             screen->assets.tile_address[TAXI_TITLE_PROMPT_SET], 4, 2,
                                             metrics.first_tile};
        taxi_transfer_request unused{};
        if (taxi_sprite_replace(&copies, &sprite, art[variant], k, k, TAXI_TITLE_PROMPT_SET, 0, &unused) != 1)
            return -1;
    }
    for (uint32_t i = 0; i < copies.count; ++i) {
        const taxi_sprite_copy &c = copies.copies[i];
        // Rounded down to whole 4-byte words: 258 would become 256.
        const uint32_t bytes = c.bytes / 4 * 4;
        // The destination is held between both ends of OBJ memory before the subtraction, so the
        // remaining space cannot wrap and the copy stays inside obj_vram.
        if (!rom_block(image_size, c.source, bytes) || c.destination < TAXI_OBJ_VRAM ||
            c.destination > TAXI_OBJ_VRAM_END || TAXI_OBJ_VRAM_END - c.destination < bytes)
            return -1;
        std::memcpy(screen->obj_vram + (c.destination - TAXI_OBJ_VRAM), rom(image, c.source), bytes);
    }
    // The prompt's 16 colours: OBJ colours 160..175 (0x05000340).
    std::memcpy(&screen->palette.colours[(uint32_t{TAXI_TITLE_PROMPT_PALETTE_TARGET} - uint32_t{TAXI_PALETTE_BG_ADDRESS}) / 2],
                prompt_colours, sizeof prompt_colours);
    return 0;
}

// Loads into a heap copy, so on failure the caller's screen is unchanged. The copy starts from
// *screen, whose registration must therefore be empty: loading again over an already loaded screen
// is refused.
int taxi_title_load(taxi_title_screen *screen, const uint8_t *image, size_t image_size, uint32_t variant)
{
    if (!screen || !image)
        return -1;
    // Everything is built in a scratch screen and committed at the end.
    taxi_title_screen *s = new (std::nothrow) taxi_title_screen(*screen);
    if (!s)
        return -1;
    int rc = -1;
    // Runs once; the loop exists so that each failure can break to the single delete below.
    do {
        if (taxi_title_background_load(s, &s->registration, &s->palette, image, image_size) != 0 ||
            taxi_title_prepare_objects(s, image, image_size, variant, taxi_title_objects, s) != 0)
            break;
        // Every active registration is a 16-colour upload from the image:
        // their colours are the fade's sources.
        uint16_t colours[TAXI_PALETTE_ENTRIES][16];
        taxi_palette_source sources[TAXI_PALETTE_ENTRIES];
        size_t n = 0;
        bool valid = true;
        for (uint32_t i = 0; i < s->registration.count && valid; ++i) {
            const taxi_palette_entry &e = s->registration.entries[i];
            if (!e.active)
                continue;
            if (e.count != 16 || taxi_palette_image_colours(image, image_size, e.source, 16, colours[n]) != 0) {
                valid = false;
                break;
            }
            sources[n] = {e.source, 0, colours[n], 16};
            // `n` counts active entries only and can fall behind `i`: with entries 0 and 2 active,
            // they become sources 0 and 1.
            ++n;
        }
        if (!valid ||
            taxi_palette_fade_start_normal(&s->fade, TAXI_PALETTE_FADE_IN, 32, TAXI_TITLE_BLEND_CONTROL,
                                           TAXI_TITLE_BLEND_CONTROL, TAXI_TITLE_WIDTH, TAXI_TITLE_HEIGHT) != 0 ||
            taxi_palette_fade_registered_normal(&s->palette, &s->registration, &s->fade, sources, n) != 0)
            break;
        rc = 0;
    } while (false);
    if (rc == 0)
        *screen = *s;
    delete s;
    return rc;
}

// Turns a frame's prompt objects into OBJ queue entries, to be followed by
// taxi_title_objects_publish. The prompt records are read from the image again on each call, so
// the image must still be available after loading. There is no rollback: objects queued before a
// refused one stay in the queue.
int taxi_title_requests_queue(taxi_title_screen *screen, const taxi_title_output *out, const uint8_t *image,
                              size_t image_size, uint16_t blend_control)
{
    if (!screen || !out || !image || out->prompt_count < 0 || out->prompt_count >= 5)
        return -1;
    // The blend word selects brightness fading only: the prompt is queued
    // as plain objects.
    (void)blend_control;
    prompt_set set{};
    if (!prompt_set_read(image, image_size, &set))
        return -1;
    const uint32_t tile_address = screen->assets.tile_address[TAXI_TITLE_PROMPT_SET];
    if (tile_address < TAXI_OBJ_VRAM)
        return -1;
    // Converts a byte address into a tile number: 0x400 bytes into OBJ memory is tile 32.
    const uint32_t tile_base = (tile_address - TAXI_OBJ_VRAM) / 32;
    const int32_t palette = static_cast<int32_t>(screen->assets.palette_bank[TAXI_TITLE_PROMPT_SET]);
    for (int32_t k = 0; k < out->prompt_count; ++k) {
        const taxi_title_object &o = out->prompt[k];
        // The frame indexes set.records, so it is limited to 0..3 before use.
        if (o.asset_set != TAXI_TITLE_PROMPT_SET || o.frame > 3)
            return -1;
        taxi_sprite_metrics metrics{};
        if (taxi_sprite_metrics_read(image, image_size, set.records[o.frame], &metrics) != 0)
            return -1;
        taxi_obj_placement placed{};
        if (taxi_title_obj_queue(&screen->queue, &metrics, o.x, o.y, 0, TAXI_TITLE_WIDTH, TAXI_TITLE_HEIGHT,
                                 o.attributes[1], o.attributes[0], o.attributes[2], 0, tile_base, palette,
                                 o.attributes[3], &placed) < 0)
            return -1;
    }
    return 0;
}

int taxi_title_objects_publish(taxi_title_screen *screen)
{
    if (!screen)
        return -1;
    if (taxi_startup_obj_publish(&screen->queue, &screen->published, &screen->base, &screen->affine) != 0)
        return -1;
    // Counts successful publishes only.
    ++screen->publishes;
    return 0;
}

// Draws the background, then the published objects, then the dimming. `scroll` is in whole pixels,
// unlike the runtime's 8.8 position, and `out` must hold TAXI_TITLE_PIXELS values. On -2 or -3 the
// background and possibly some objects have already been written to `out`.
int taxi_title_pixels(const taxi_title_screen *screen, int32_t scroll, uint16_t brightness, uint16_t *out)
{
    if (!screen || !out || scroll < 0 || scroll > 272 || screen->bg_control != TAXI_TITLE_BG_CONTROL)
        return -1;
    const uint8_t *vram = screen->bg_vram;
    const uint16_t *bg = screen->palette.colours;
    // One map entry for each run of pixels inside one tile of the row.
    for (int32_t y = 0; y < int32_t(TAXI_TITLE_HEIGHT); ++y) {
        uint16_t *row = out + y * TAXI_TITLE_WIDTH;
        for (int32_t x = 0; x < int32_t(TAXI_TITLE_WIDTH);) {
            const int32_t sx = scroll + x;
            // `sx` is at most 272 + 239 = 511, so the block is 0 or 1. At sx 260 it is block 1,
            // column 0.
            const uint32_t block = (sx >> 8) & 1;
            // In an entry the low 10 bits are the tile, 0x400 flips it horizontally, 0x800
            // vertically, and the top 4 bits choose the 16-colour bank.
            const uint16_t entry = taxi_le_u16(vram + TAXI_TITLE_MAP_VRAM + block * 0x800 +
                                               ((y >> 3) * 32 + ((sx >> 3) & 31)) * 2);
            const int32_t py = (entry & 0x800) ? 7 - (y & 7) : (y & 7);
            // The highest tile, 1023, ends at byte 32,767, well inside bg_vram.
            const uint8_t *line = vram + (entry & 0x3FFu) * 32 + uint32_t(py) * 4;
            const uint16_t *bank = bg + (entry >> 12) * 16;
            // The first run is short when the scroll is not a multiple of 8: with scroll 3 it
            // covers 5 pixels. The last one is cut at the screen edge.
            const int32_t run_end = x + 8 - (sx & 7) < int32_t(TAXI_TITLE_WIDTH) ? x + 8 - (sx & 7)
                                                                                 : int32_t(TAXI_TITLE_WIDTH);
            for (; x < run_end; ++x) {
                const int32_t px = (entry & 0x400) ? 7 - ((scroll + x) & 7) : ((scroll + x) & 7);
                const uint8_t byte = line[px / 2];
                // The low four bits hold the left pixel of each pair.
                const uint32_t pixel = (px & 1) ? byte >> 4 : byte & 15;
                // Pixel 0 is transparent in every bank and shows BG colour 0, the backdrop.
                row[x] = (pixel ? bank[pixel] : bg[0]) & 0x7FFF;
            }
        }
    }
    // Objects: a lower OAM entry wins a pixel.
    uint8_t drawn[TAXI_TITLE_PIXELS] = {};
    for (const taxi_oam_entry &e : screen->published.image.entries) {
        // Value 2 in these bits marks a hidden OBJ.
        if (((e.attr0 >> 8) & 3) == 2)
            continue;
        const uint32_t shape = e.attr0 >> 14, size = e.attr1 >> 14;
        // Shape 3 has no row in kObjSize, so it must be refused before the lookup.
        if (shape == 3)
            return -2;
        const int32_t w = kObjSize[shape][size][0], h = kObjSize[shape][size][1];
        const int32_t ox = taxi_oam_entry_x(e), oy = taxi_oam_entry_y(e);
        // Entries wholly off screen are skipped before the feature test, so an unsupported one
        // that cannot be seen does not fail the frame.
        if (ox + w <= 0 || ox >= int32_t(TAXI_TITLE_WIDTH) || oy + h <= 0 || oy >= int32_t(TAXI_TITLE_HEIGHT))
            continue;
        // Affine or double-size, semi-transparent or window, 256 colours, a
        // priority other than 0: not supported here.
        if ((e.attr0 & 0x0300) || (e.attr0 & 0x0C00) || (e.attr0 & 0x2000) || (e.attr2 & 0x0C00))
            return -2;
        const uint32_t first = e.attr2 & 0x3FFu, bank = e.attr2 >> 12;
        for (int32_t row = 0; row < h; ++row) {
            const int32_t y = oy + row;
            if (y < 0 || y >= int32_t(TAXI_TITLE_HEIGHT))
                continue;
            for (int32_t col = 0; col < w; ++col) {
                const int32_t x = ox + col;
                if (x < 0 || x >= int32_t(TAXI_TITLE_WIDTH))
                    continue;
                // Flips mirror the position inside the whole OBJ, not inside each tile.
                const int32_t c = (e.attr1 & 0x1000) ? w - 1 - col : col;
                const int32_t r = (e.attr1 & 0x2000) ? h - 1 - row : row;
                // Tiles follow one another row by row. In a 32 by 16 OBJ, column 9 of row 10 lies
                // in tile first + 1 + 4.
                const uint32_t tile = first + uint32_t(c / 8) + uint32_t(r / 8) * uint32_t(w / 8);
                const uint32_t offset = tile * 32 + uint32_t(r % 8) * 4 + uint32_t(c % 8) / 2;
                // `first` can be 1023 and a 64 by 64 OBJ adds up to 63 more, so the tile is
                // checked before obj_vram is read.
                if (tile * 32 >= TAXI_OBJ_TILE_BYTES)
                    return -3;
                const uint8_t byte = screen->obj_vram[offset];
                const uint32_t pixel = (c & 1) ? byte >> 4 : byte & 15;
                uint8_t &taken = drawn[y * TAXI_TITLE_WIDTH + x];
                // A transparent pixel does not claim its place, so a later entry can still show
                // there.
                if (!pixel || taken)
                    continue;
                taken = 1;
                out[y * TAXI_TITLE_WIDTH + x] = screen->palette.colours[256 + bank * 16 + pixel] & 0x7FFF;
            }
        }
    }
    // A coefficient of 0 leaves every colour as it is.
    if (brightness & 0x1F)
        for (uint32_t i = 0; i < TAXI_TITLE_PIXELS; ++i)
            out[i] = taxi_palette_fade_darken_rgb555(out[i], brightness);
    return 0;
}

// `rgba` must have room for four bytes per pixel; a null pointer makes the call do nothing.
void taxi_title_rgba(const uint16_t *frame, size_t pixels, uint8_t *rgba)
{
    if (!frame || !rgba)
        return;
    // The 8-bit value of each 5-bit level: the red byte of the menus' conversion.
    static const struct widen_table {
        uint8_t v[32];
        // Runs once, on the first call that gets this far, as the table is a function-local
        // static.
        widen_table()
        {
            // A value below 32 has only its red channel set, so the low byte is that level
            // widened. The same table then serves green and blue.
            for (uint16_t c = 0; c < 32; ++c)
                v[c] = static_cast<uint8_t>(taxi_menu_rgba_of(c) & 0xFF);
        }
    } widen;
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t c = frame[i];
        rgba[4 * i] = widen.v[c & 31];
        rgba[4 * i + 1] = widen.v[(c >> 5) & 31];
        rgba[4 * i + 2] = widen.v[(c >> 10) & 31];
        rgba[4 * i + 3] = 255;
    }
}
