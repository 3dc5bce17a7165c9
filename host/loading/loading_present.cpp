/*
 * Composes the loading screen by running a constant table of steps through a callback.
 * taxi_loading_chain_call serves string, page, sprite, object and text steps from the owner's data
 * up to a chosen layer and passes the rest, the present among them, to the inputs' final_call. The
 * layers must be built first; taxi_ordinary_loading_present does so per call. A string step's
 * result goes to the row after it, and objects and text share the owner's queue. Apart from the
 * script, taxi_graphics_owned updates a sprite frame and palette through the same sprite context.
 */
#include "host/loading/loading_present.h"

#include <cstring>

#include "common/le.h"
#include "display/graphics/owned_taxi.h"
#include "display/raster/span_raster.h"
#include "display/scene/world_scene.h"
#include "rules/challenges/challenge_hud.h"

namespace {

// How a script row's words are completed from the context.
enum : uint8_t {
    FILL_NONE = 0,
    FILL_SIZE = 1,   // words 2 and 3: width and height
    FILL_TEXT = 2,   // word 1: width / 2; word 2: height / 2 + the row's offset; word 3: the string just looked up
    FILL_SPRITE = 3, // word 0: + 1,024 x the sprite bank
};

// words holds the constants of a row, and fill says which of them are replaced before the call.
// positioned decides whether the handler gets position or null.
struct script_row {
    uint32_t site;
    uint8_t fill;
    int8_t text_offset;
    uint8_t positioned;
    uint32_t words[TAXI_LOADING_WORDS];
    taxi_loading_position position;
};

constexpr uint32_t OBJ_FRAME_SET = 7, OBJ_TOP_SET = 2;

// The loading routine; the content gate is tested after the first row.
constexpr script_row script[] = {
    {TAXI_LOADING_SITE_CLEAR, FILL_SIZE, 0, 0, {}, {}},
    {TAXI_LOADING_SITE_STRING, FILL_NONE, 0, 0, {148}, {}},
    {TAXI_LOADING_SITE_TEXT, FILL_TEXT, -9, 0, {0, 0, 0, 0, 0, 0, 4, 0, 256}, {}},
    {TAXI_LOADING_SITE_STRING, FILL_NONE, 0, 0, {149}, {}},
    {TAXI_LOADING_SITE_TEXT, FILL_TEXT, 1, 0, {0, 0, 0, 0, 0, 0, 4, 0, 256}, {}},
    {TAXI_LOADING_SITE_OBJECT, FILL_NONE, 0, 1, {0, OBJ_FRAME_SET, 0, 0, 1}, {72, 120, 0}},
    {TAXI_LOADING_SITE_OBJECT, FILL_NONE, 0, 1, {1, OBJ_FRAME_SET, 0, 0, 1}, {104, 120, 0}},
    {TAXI_LOADING_SITE_OBJECT, FILL_NONE, 0, 1, {2, OBJ_FRAME_SET, 0, 0, 1}, {136, 120, 0}},
    {TAXI_LOADING_SITE_IMAGE, FILL_NONE, 0, 0, {0, 0, TAXI_LOADING_IMAGE_SIZE, TAXI_LOADING_IMAGE, 1}, {}},
    {TAXI_LOADING_SITE_IMAGE, FILL_NONE, 0, 0, {0, 60, TAXI_LOADING_IMAGE_SIZE, TAXI_LOADING_IMAGE, 1}, {}},
    {TAXI_LOADING_SITE_IMAGE, FILL_NONE, 0, 0, {0, 120, TAXI_LOADING_IMAGE_SIZE, TAXI_LOADING_IMAGE, 1}, {}},
    {TAXI_LOADING_SITE_SPRITE, FILL_SPRITE, 0, 0, {TAXI_LOADING_SPRITE_ART, 0, 0, 2, 1}, {}},
    {TAXI_LOADING_SITE_OBJECT, FILL_NONE, 0, 1, {0, OBJ_TOP_SET, 0, 0, 1}, {120, 24, 0}},
    {TAXI_LOADING_SITE_PRESENT, FILL_NONE, 0, 0, {}, {}},
};

// A gate of -97 closes the content and -96 leaves it open; a nonzero content_off closes it
// whatever the gate says.
bool content_closed(const taxi_loading_context *c) { return c->content_gate < -96 || c->content_off != 0; }

bool read_u32(const uint8_t *image, uint64_t size, uint32_t address, uint32_t *out)
{
    if (address < TAXI_ROM)
        return false;
    const uint64_t offset = address - TAXI_ROM;
    // Testing the offset first keeps size - offset from wrapping. With 100 bytes, offset 96 reads
    // and 97 fails.
    if (offset > size || size - offset < 4)
        return false;
    *out = taxi_le_u32(image + offset);
    return true;
}

bool words_are(const uint32_t *words, const uint32_t *expected, size_t count)
{
    return std::memcmp(words, expected, count * sizeof(uint32_t)) == 0;
}

int serve_indexed(const taxi_loading_layers *l, uint32_t site, const uint32_t *w, uint32_t *out)
{
    if (!l->frame_page || l->page_capacity < TAXI_LOADING_PAGE_BYTES)
        return -1;
    *out = 0;
    if (site == TAXI_LOADING_SITE_CLEAR) {
        if (!l->clear_colour)
            return -1;
        // The colour is read through its pointer at this moment, so a change made after the layers
        // were built still counts.
        return taxi_world_clear_rect(reinterpret_cast<taxi_indexed_frame *>(l->frame_page), static_cast<int32_t>(w[0]),
                                     static_cast<int32_t>(w[1]), w[2], w[3], *l->clear_colour);
    }
    // w[1] is compared with itself and so is free; it is the value handed to paste, 0, 60 or 120
    // in the script. The other words have to match the constants.
    const uint32_t expected[TAXI_LOADING_WORDS] = {0, w[1], TAXI_LOADING_IMAGE_SIZE, TAXI_LOADING_IMAGE, 1};
    if (!words_are(w, expected, TAXI_LOADING_WORDS) || l->image_size < TAXI_LOADING_IMAGE_PACKAGE ||
        !l->inputs->paste)
        return -1;
    // The image's first byte stands for address TAXI_ROM, so subtracting it turns the address into
    // an offset. The package size was tested above.
    return l->inputs->paste(l->frame_page, l->image + (uint32_t{TAXI_LOADING_IMAGE} - uint32_t{TAXI_ROM}), w[1]) == 0 ? 0 : -1;
}

// Sprite art and queued objects have to come from the same image, table and assets; otherwise an
// object could be queued with tiles that belong to other art.
bool contexts_agree(const taxi_loading_layers *l)
{
    const taxi_sprite_art_context &s = l->sprites;
    const taxi_loading_obj_context &o = l->objects;
    return s.image == l->image && s.image_size == l->image_size && o.image == s.image && o.image_size == s.image_size &&
           o.table == s.table && o.assets == s.assets;
}

// The queue context places on the loading context's screen.
taxi_loading_obj_context screen_objects(const taxi_loading_layers *l, const taxi_loading_context *context)
{
    // The layers are built with a zero screen size. It is filled in on a copy, since the size
    // belongs to the loading context.
    taxi_loading_obj_context objects = l->objects;
    objects.width = context->width;
    objects.height = context->height;
    return objects;
}

} // namespace

// Layers are cumulative: a step is served here once last has reached its layer, otherwise it
// breaks out of the switch to final_call. A last below TAXI_LOADING_LAYER_OBJECTS, for example,
// sends the object steps on.
int taxi_loading_chain_call(void *user, const taxi_loading_context *context, uint32_t site, const uint32_t *words,
                            const taxi_loading_position *position, uint32_t *out)
{
    const taxi_loading_chain *c = static_cast<const taxi_loading_chain *>(user);
    if (!c || !c->layers || !c->layers->inputs || !c->layers->inputs->final_call || !c->layers->image || !context ||
        !words || !out)
        return -1;
    const taxi_loading_layers *l = c->layers;
    switch (site) {
    case TAXI_LOADING_SITE_STRING:
        if (c->last < TAXI_LOADING_LAYER_STRINGS)
            break;
        // The address found goes into out, where taxi_loading_present keeps it for the text row
        // that follows.
        return taxi_string_lookup(l->image, l->image_size, l->string_table, words[0], out);
    case TAXI_LOADING_SITE_IMAGE:
    case TAXI_LOADING_SITE_CLEAR:
        if (c->last < TAXI_LOADING_LAYER_INDEXED)
            break;
        return serve_indexed(l, site, words, out);
    case TAXI_LOADING_SITE_SPRITE: {
        if (c->last < TAXI_LOADING_LAYER_SPRITES)
            break;
        if (!contexts_agree(l))
            return -1;
        *out = 0;
        // A local copy, so the layers' context stays as it was built.
        taxi_sprite_art_context sprites = l->sprites;
        // Results of 0 and above count as success. They are folded to 0 because
        // taxi_loading_present stops on a nonzero answer.
        return taxi_sprite_replace_owned(&sprites, words[0], words[1], words[2], words[3], words[4]) < 0 ? -1 : 0;
    }
    case TAXI_LOADING_SITE_OBJECT: {
        if (c->last < TAXI_LOADING_LAYER_OBJECTS)
            break;
        if (!position || !contexts_agree(l))
            return -1;
        *out = 0;
        const taxi_loading_obj_context objects = screen_objects(l, context);
        taxi_obj_placement placed{};
        // words[0] and words[1] are frame and set. words + 3 hands the script's 0, 1, 0, 0 on as
        // the four words of the queue call.
        return taxi_obj_queue_owned(&objects, words[0], words[1], position, words + 3, &placed) < 0 ? -1 : 0;
    }
    case TAXI_LOADING_SITE_TEXT: {
        if (c->last < TAXI_LOADING_LAYER_CONTENT)
            break;
        *out = 0;
        const taxi_loading_obj_context objects = screen_objects(l, context);
        return taxi_loading_text_owned(&objects, l->font, words);
    }
    default:
        break;
    }
    // The present has no case above, so it ends here at each layer setting.
    const taxi_ordinary_loading_inputs *in = l->inputs;
    return in->final_call(in->final_user, context, site, words, position, out);
}

namespace {

int run_layers(const taxi_loading_context *context, const taxi_loading_layers *layers, int last)
{
    if (!context || !layers || !layers->inputs || !layers->inputs->final_call || !layers->image)
        return -1;
    // The font is needed once text is served here; lower layers may leave it null.
    if (last >= TAXI_LOADING_LAYER_CONTENT && !layers->font)
        return -1;
    taxi_loading_chain c{layers, last};
    return taxi_loading_present(context, taxi_loading_chain_call, &c);
}

// The sprite art of the owned taxi graphics: the object table's 11 sets
// over the owner's tiles.
taxi_sprite_art_context sprite_context(const taxi_owner *t, taxi_sprite_copy_queue *copies,
                                       taxi_transfer_request *transfers)
{
    // The loading screen and taxi_graphics_owned both build their context here, so they agree on
    // the tile area and the number of sets.
    return {t->image, t->image_size, TAXI_OBJ_TABLE, t->assets, TAXI_OBJ_SETS, copies, transfers,
            t->assets->tiles, TAXI_OBJ_TILE_BYTES, t->vram, 0};
}

} // namespace

int taxi_loading_present(const taxi_loading_context *context, taxi_loading_call handler, void *user)
{
    if (!context || !handler)
        return -1;
    // Carries a row's result to the next row and no further: each handler call replaces it, so a
    // string row must directly precede its text row.
    uint32_t last_out = 0;
    for (size_t i = 0; i < sizeof script / sizeof script[0]; ++i) {
        const script_row &row = script[i];
        uint32_t words[TAXI_LOADING_WORDS];
        // The row is copied before filling because the script is constant and shared between
        // calls.
        std::memcpy(words, row.words, sizeof words);
        switch (row.fill) {
        case FILL_SIZE:
            words[2] = context->width;
            words[3] = context->height;
            break;
        case FILL_TEXT:
            words[1] = context->width / 2u;
            // For a height of 160 the offsets -9 and 1 put the two texts at 71 and 81.
            words[2] = static_cast<uint32_t>(context->height / 2 + row.text_offset);
            words[3] = last_out;
            break;
        case FILL_SPRITE:
            // Bank 2, for example, adds 2,048 to the row's constant.
            words[0] += 1024u * static_cast<uint32_t>(int32_t{context->sprite_bank});
            break;
        default:
            break;
        }
        uint32_t out = 0;
        if (handler(user, context, row.site, words, row.positioned ? &row.position : nullptr, &out) != 0)
            return -1;
        last_out = out;
        // Closed content still gets the clear but no present, and counts as success. A caller that
        // relies on the present has to notice that it did not come.
        if (i == 0 && content_closed(context))
            return 0;
    }
    return 0;
}

int taxi_string_lookup(const uint8_t *package, uint64_t length, uint32_t table, uint32_t index, uint32_t *out)
{
    if (!package || !out)
        return -1;
    // A zero table and an index above the count both give the default text with success, while an
    // unreadable table fails the call.
    if (table == 0) {
        *out = TAXI_LOADING_TEXT_DEFAULT;
        return 0;
    }
    uint32_t count = 0;
    if (!read_u32(package, length, table, &count))
        return -1;
    if (index > count) {
        *out = TAXI_LOADING_TEXT_DEFAULT;
        return 0;
    }
    // The count takes the first word, so entry i sits at 4 x (i + 1): string 148 is read at +596.
    // 64-bit arithmetic keeps a large index from wrapping back into the package.
    const uint64_t entry_address = uint64_t{table} + 4u * (uint64_t{index} + 1u);
    uint32_t entry = 0;
    if (entry_address > 0xFFFFFFFFu || !read_u32(package, length, static_cast<uint32_t>(entry_address), &entry))
        return -1;
    *out = table + entry; // wraps like the handheld's address arithmetic
    return 0;
}

// Resolves set and frame through the object table to a sprite descriptor, finds the set's tiles in
// object memory and queues one object. Offsets read from the image are checked against its size
// before they are followed.
int taxi_obj_queue_owned(const taxi_loading_obj_context *context, uint32_t frame, uint32_t set,
                         const taxi_loading_position *position, const uint32_t *words, taxi_obj_placement *out)
{
    if (!context || !context->image || !context->assets || !context->queue || !context->colour || !position ||
        !words || !out)
        return -1;
    // A total with bit 7 set, 128 for example, takes no more objects: this one is dropped with
    // success, and out is left as it was.
    if (context->queue->total & 0x80u)
        return 0;
    const uint8_t *image = context->image;
    const uint64_t size = context->image_size;
    uint32_t sets = 0, set_offset = 0, frames = 0, type = 0, frame_offset = 0;
    // Three limits apply: the count in the image, TAXI_OBJ_SETS and the context's own count.
    // Further down, set also indexes tile_address and palettes.
    if (!read_u32(image, size, context->table, &sets) || set >= sets || set >= TAXI_OBJ_SETS ||
        set >= context->set_count || !read_u32(image, size, context->table + 4u + 4u * set, &set_offset))
        return -1;
    const uint32_t set_address = context->table + set_offset;
    // A set starts with its frame count and type, and its frame offsets begin at +20, so frame 2
    // is read at +28. Those offsets count from the table, not from the set.
    if (!read_u32(image, size, set_address, &frames) || frame >= frames ||
        !read_u32(image, size, set_address + 4u, &type) ||
        !read_u32(image, size, set_address + 20u + 4u * frame, &frame_offset))
        return -1;
    const uint32_t descriptor = context->table + frame_offset;
    taxi_sprite_metrics metrics{};
    if (descriptor < TAXI_ROM || taxi_sprite_metrics_read(image, size, descriptor - TAXI_ROM, &metrics) != 0)
        return -1;
    const uint32_t tile_address = context->assets->tile_address[set];
    if (tile_address < TAXI_OBJ_VRAM || tile_address >= TAXI_OBJ_VRAM_END)
        return -1;
    // A tile takes 32 bytes, so an address 0x40 past the base is tile 2.
    const uint32_t tile = (tile_address - TAXI_OBJ_VRAM) / 32u;
    // The queue call works on a copy that is stored back when it succeeds, so a failed object
    // leaves the queue as it was.
    taxi_obj_queue queue = *context->queue;
    const int16_t sort = static_cast<int16_t>(position->z);
    int r;
    // Sets of type 16 are queued with a per-set palette and a fourth word; other types use
    // neither.
    if (type == 16) {
        if (!context->palettes)
            return -1;
        r = taxi_title_obj_queue(&queue, &metrics, position->x, position->y, sort, context->width, context->height,
                                 words[0], words[1], words[2], *context->colour, tile,
                                 static_cast<int32_t>(context->palettes[set]), words[3], out);
    } else {
        r = taxi_startup_obj_queue(&queue, &metrics, position->x, position->y, sort, context->width, context->height,
                                   words[0], words[1], words[2], *context->colour, tile, out);
    }
    if (r >= 0)
        *context->queue = queue;
    return r;
}

// Queues one centred line of text from font slot 0. Font, glyph metrics, kerning and string are
// checked before the first glyph is queued, so bad data found in those checks leaves the queue
// untouched.
int taxi_loading_text_owned(const taxi_loading_obj_context *context, const taxi_fonts *font, const uint32_t *words)
{
    if (!context || !font || !words || !context->queue || !context->image)
        return -1;
    // words[1] to words[3], the centre, the line and the string address, are free; the remaining
    // words have to match.
    const uint32_t pattern[TAXI_LOADING_WORDS] = {0, words[1], words[2], words[3], 0, 0, 4, 0, 256};
    const taxi_font_slot &slot = font->slots[0];
    // The slot holds kerning address, set index, cell, glyph source and spacing.
    const uint32_t kerning_address = slot.values[0], font_set = slot.values[1], cell = slot.values[2];
    const int32_t spacing = static_cast<int32_t>(slot.values[4]);
    if (!words_are(words, pattern, TAXI_LOADING_WORDS) || cell != TAXI_LOADING_FONT_CELL)
        return -1;
    const uint8_t *image = context->image;
    const uint64_t size = context->image_size;
    uint32_t sets = 0, set_offset = 0, glyphs = 0;
    if (!read_u32(image, size, context->table, &sets) || font_set >= sets || font_set >= TAXI_OBJ_SETS ||
        !read_u32(image, size, context->table + 4u + 4u * font_set, &set_offset))
        return -1;
    const uint32_t set_address = context->table + set_offset;
    // The bound of 256 also sizes the metrics array below.
    if (!read_u32(image, size, set_address, &glyphs) || glyphs < 1 || glyphs > 256)
        return -1;
    // Glyph records are reached through separate offsets in the image, while the text functions
    // take one array indexed by glyph, so they are gathered here.
    uint8_t metrics[256 * TAXI_HUD_METRICS_RECORD];
    for (uint32_t g = 0; g < glyphs; ++g) {
        uint32_t offset = 0;
        if (!read_u32(image, size, set_address + 20u + 4u * g, &offset))
            return -1;
        const uint32_t at = context->table + offset;
        if (at < TAXI_ROM || at - TAXI_ROM > size || size - (at - TAXI_ROM) < TAXI_HUD_METRICS_RECORD)
            return -1;
        std::memcpy(metrics + size_t{g} * TAXI_HUD_METRICS_RECORD, image + (at - TAXI_ROM), TAXI_HUD_METRICS_RECORD);
    }
    const uint8_t *kerning = nullptr;
    // A zero address means no kerning. Otherwise glyphs x glyphs bytes follow a 2-byte head: 96
    // glyphs need 9,218 bytes.
    if (kerning_address != 0) {
        const uint64_t bytes = uint64_t{glyphs} * glyphs + 2u;
        if (kerning_address < TAXI_ROM || kerning_address - TAXI_ROM > size ||
            size - (kerning_address - TAXI_ROM) < bytes)
            return -1;
        kerning = image + (kerning_address - TAXI_ROM) + 2;
    }
    const uint32_t string = words[3];
    if (string < TAXI_ROM || string - TAXI_ROM >= size)
        return -1;
    const uint8_t *text = image + (string - TAXI_ROM);
    const uint64_t room = size - (string - TAXI_ROM);
    size_t n = 0;
    // Glyph 0 is character 32, so 'A' (65) is glyph 33. The count may go one past the limit, which
    // is how a string that is too long shows up below.
    while (n < room && n <= TAXI_LOADING_TEXT_MAX && text[n] != 0) {
        if (text[n] < 32 || text[n] - 32u >= glyphs)
            return -1;
        ++n;
    }
    if (n >= room || n > TAXI_LOADING_TEXT_MAX)
        return -1; // no terminator inside the package, or too long
    if (n == 0)
        return 0;
    const char *chars = reinterpret_cast<const char *>(text);
    const uint32_t measured = taxi_text_measure(metrics, glyphs, chars, kerning, spacing);
    // pen is x in 1/256 pixel, and measured holds the width in its upper 16 bits. Half the width
    // is taken off: centre 120 and width 50 give 30,720 - 6,400 = 24,320, which is pixel 95.
    int32_t pen = static_cast<int32_t>(words[1] * 256u - (measured >> 16) * 128u);
    // Sign-extends the low 24 bits: 71 stays 71, and 0xFFFFF7 becomes -9.
    const int32_t y = static_cast<int32_t>(words[2] << 8) >> 8;
    taxi_obj_queue *queue = context->queue;
    const uint32_t glyph_words[4] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint32_t glyph = text[i] - 32u;
        if (glyph == 0) {
            // A space queues nothing, yet its width goes through last_width because the advance
            // below reads that field for both branches. A first metrics byte of 1 gives 8 pixels.
            queue->last_width = static_cast<uint8_t>(metrics[0] * 8u);
        } else {
            // The division drops the fraction for placing while pen keeps it, so rounding does not
            // add up along the line.
            const taxi_loading_position at{pen / 256, y, 0};
            taxi_obj_placement placed{};
            // Glyphs queued before a failure stay in the queue.
            if (taxi_obj_queue_owned(context, glyph, font_set, &at, glyph_words, &placed) < 0)
                return -1;
        }
        // The last character is paired with glyph 0, the space.
        const uint32_t next = i + 1 < n ? text[i + 1] - 32u : 0;
        const int32_t advance = int32_t{queue->last_width} * 256;
        // Unsigned arithmetic wraps where signed arithmetic would overflow. With a width of 8 and
        // a correction of 256 the pen moves 2,048 - 256 = 1,792, or 7 pixels.
        pen = static_cast<int32_t>(static_cast<uint32_t>(pen) + static_cast<uint32_t>(advance) -
                                   static_cast<uint32_t>(taxi_text_correction_q8(metrics, glyphs, glyph, next,
                                                                                 kerning, spacing, 256)));
    }
    return 0;
}

// Takes the string table and the page by value, so later changes to them need a new build. The
// inputs are kept by pointer and must outlive the layers.
int taxi_loading_layers_build(taxi_loading_layers *layers, const taxi_ordinary_loading_inputs *inputs)
{
    if (!layers || !inputs || !inputs->owner || !inputs->copies || !inputs->transfers || !inputs->string_table ||
        !inputs->frame_page || !inputs->clear_colour || !inputs->obj_colour || !inputs->final_call)
        return -1;
    const taxi_owner *t = inputs->owner;
    if (!t->assets || !t->queue || !t->fonts || !t->image || !*inputs->frame_page ||
        inputs->page_capacity < TAXI_LOADING_PAGE_BYTES)
        return -1;
    taxi_loading_layers l{};
    l.inputs = inputs;
    l.image = t->image;
    l.image_size = t->image_size;
    l.string_table = *inputs->string_table;
    l.frame_page = *inputs->frame_page;
    l.page_capacity = inputs->page_capacity;
    l.clear_colour = inputs->clear_colour;
    l.sprites = sprite_context(t, inputs->copies, inputs->transfers);
    // The two zeros are width and height, supplied later by screen_objects.
    l.objects = {t->image,
                 t->image_size,
                 TAXI_OBJ_TABLE,
                 t->assets,
                 t->assets->palette_bank,
                 TAXI_OBJ_SETS,
                 t->queue,
                 0,
                 0,
                 inputs->obj_colour};
    l.font = t->fonts;
    *layers = l;
    return 0;
}

// This and the four functions below run the same script and differ in the last layer served by the
// chain.
int taxi_loading_strings_owned(const taxi_loading_context *context, const taxi_loading_layers *layers)
{
    return run_layers(context, layers, TAXI_LOADING_LAYER_STRINGS);
}

int taxi_loading_indexed_owned(const taxi_loading_context *context, const taxi_loading_layers *layers)
{
    return run_layers(context, layers, TAXI_LOADING_LAYER_INDEXED);
}

int taxi_loading_sprites_owned(const taxi_loading_context *context, const taxi_loading_layers *layers)
{
    return run_layers(context, layers, TAXI_LOADING_LAYER_SPRITES);
}

// Text is still left to final_call at this level, so no font is needed.
int taxi_loading_objects_owned(const taxi_loading_context *context, const taxi_loading_layers *layers)
{
    return run_layers(context, layers, TAXI_LOADING_LAYER_OBJECTS);
}

// With text served as well, the script's present is what remains for final_call.
int taxi_loading_content_owned(const taxi_loading_context *context, const taxi_loading_layers *layers)
{
    return run_layers(context, layers, TAXI_LOADING_LAYER_CONTENT);
}

int taxi_ordinary_loading_present(const taxi_loading_context *context, const taxi_ordinary_loading_inputs *inputs)
{
    // Built anew for each call, so the page and string table are those of this moment.
    taxi_loading_layers layers{};
    if (taxi_loading_layers_build(&layers, inputs) != 0)
        return -1;
    return taxi_loading_content_owned(context, &layers);
}

namespace {

struct blocking_present {
    taxi_presentation *presentation;
    taxi_ordinary_presentation_owner *owner;
};

int serve_blocking_present(void *user, const taxi_loading_context *, uint32_t site, const uint32_t *,
                           const taxi_loading_position *, uint32_t *out)
{
    const blocking_present *b = static_cast<const blocking_present *>(user);
    // The content run serves the script's other steps itself, so a different site here is an
    // error.
    if (site != TAXI_LOADING_SITE_PRESENT)
        return -1;
    *out = 0;
    return taxi_ordinary_presentation_owned(b->presentation, b->owner) == 0 ? 0 : -1;
}

// The presentation has to work on the same owner, copies and transfers that the script fills;
// otherwise it would not show what was just composed.
bool inputs_bound(const taxi_ordinary_loading_inputs *in, const taxi_ordinary_presentation_owner *o)
{
    return in && o && in->owner == o->owner && in->copies == o->copies && in->transfers == o->transfers;
}

} // namespace

int taxi_ordinary_loading_frame(const taxi_loading_context *context, const taxi_ordinary_loading_inputs *inputs,
                                taxi_presentation *presentation, taxi_ordinary_presentation_owner *owner)
{
    if (!context || !presentation || !inputs_bound(inputs, owner))
        return -1;
    blocking_present b{presentation, owner};
    // The caller's final_call is replaced in a copy. b can live on this stack frame because the
    // script finishes before the return.
    taxi_ordinary_loading_inputs in = *inputs;
    in.final_call = serve_blocking_present;
    in.final_user = &b;
    return taxi_ordinary_loading_present(context, &in);
}

// Draws into the page named by the presentation's page_b, presents it, then stores the page that
// page_b names afterwards as the caller's next frame page. Both page words are resolved first, so
// an unknown id or a short page fails before drawing.
int taxi_ordinary_loading_buffers(const taxi_loading_context *context, const taxi_ordinary_loading_inputs *inputs,
                                  taxi_presentation *presentation, taxi_ordinary_presentation_owner *owner,
                                  const taxi_loading_page_pair *pages)
{
    if (!presentation || !pages || !inputs || !inputs->frame_page || pages->id_a == pages->id_b ||
        !pages->page_a || !pages->page_b || pages->page_a == pages->page_b)
        return -1;
    auto page_of = [pages](uint32_t id, uint8_t **page, uint64_t *size) {
        if (id == pages->id_a) {
            *page = pages->page_a;
            *size = pages->size_a;
        } else if (id == pages->id_b) {
            *page = pages->page_b;
            *size = pages->size_b;
        } else {
            return false;
        }
        return *size >= TAXI_LOADING_PAGE_BYTES;
    };
    uint8_t *shown = nullptr, *target = nullptr;
    uint64_t shown_size = 0, target_size = 0;
    if (!page_of(presentation->page_a, &shown, &shown_size) || !page_of(presentation->page_b, &target, &target_size))
        return -1;
    // target and its real size replace the caller's page and capacity for this run; the caller's
    // own page pointer is written on success.
    taxi_ordinary_loading_inputs in = *inputs;
    in.frame_page = &target;
    in.page_capacity = target_size;
    if (taxi_ordinary_loading_frame(context, &in, presentation, owner) != 0)
        return -1;
    // Read again because the presentation may have changed its page words. With closed content
    // nothing was presented and page_b still names the same page. A failure here comes after the
    // frame was run.
    uint8_t *after = nullptr;
    uint64_t after_size = 0;
    if (!page_of(presentation->page_b, &after, &after_size))
        return -1;
    *inputs->frame_page = after;
    return 0;
}

// Updates the sprite frame through the cache first, then the palette. A failed frame step returns
// before the palette call; a failed palette step leaves the frame step done.
int taxi_graphics_owned(taxi_owner *owner, taxi_sprite_copy_queue *copies, taxi_transfer_request *transfers,
                        uint32_t *cache, taxi_transfer_request *palette_out, uint32_t frame, uint32_t variant,
                        uint32_t load_now, uint32_t upper_bank)
{
    if (!owner || !owner->assets || !owner->image || !owner->table || !owner->ram || !copies || !transfers ||
        !cache || !palette_out)
        return -1;
    taxi_sprite_art_context sprites = sprite_context(owner, copies, transfers);
    if (taxi_frame_cache_owned(&sprites, cache, frame, variant, load_now) < 0)
        return -1;
    return taxi_frame_palette_owned(owner->image, owner->image_size, owner->table, owner->ram, palette_out, load_now,
                                    variant, upper_bank) < 0
               ? -1
               : 0;
}
