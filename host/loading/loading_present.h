#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "display/obj/sprite_art.h"
#include "host/present/presentation.h"

// The loading screen the way the handheld game draws it: a fixed script of
// routine calls, each named by its site identifier, handed to a chain of
// call handlers. Each layer serves the sites of one kind over the owned taxi
// graphics (strings, the indexed frame, sprite art, objects, text) and hands
// every other call to the next; the last handler presents. The frame is an
// 8-bit palette index page of 240x160.

enum : uint32_t {
    TAXI_LOADING_SITE_CLEAR = 0x0802C9F0u,
    TAXI_LOADING_SITE_STRING = 0x08028FE4u,
    TAXI_LOADING_SITE_TEXT = 0x0800F7DCu,
    TAXI_LOADING_SITE_OBJECT = 0x08028288u,
    TAXI_LOADING_SITE_IMAGE = 0x08031EF8u,
    TAXI_LOADING_SITE_SPRITE = 0x08027FB8u,
    TAXI_LOADING_SITE_PRESENT = 0x08026318u,
    TAXI_LOADING_WORDS = 9,
    TAXI_LOADING_TEXT_DEFAULT = 0x084A0CE8u, // the text of a missing string
    TAXI_LOADING_IMAGE = 0x080EB884u,        // the 64x64 picture
    TAXI_LOADING_IMAGE_SIZE = 0x00400040u,
    TAXI_LOADING_IMAGE_PACKAGE = 968836,     // a package holding the whole picture
    TAXI_LOADING_SPRITE_ART = 0x080FD5FCu,   // + 1,024 per sprite bank
    TAXI_LOADING_PAGE_BYTES = 240 * 160,
    TAXI_LOADING_TEXT_MAX = 4096,
    TAXI_LOADING_FONT_CELL = 32,
};

struct taxi_loading_context {
    uint16_t width;  // 240
    uint16_t height; // 160
    int8_t content_gate;
    uint8_t content_off;
    int8_t sprite_bank;
    uint8_t unused;
};
static_assert(sizeof(taxi_loading_context) == 8);
static_assert(offsetof(taxi_loading_context, content_gate) == 4);
static_assert(offsetof(taxi_loading_context, sprite_bank) == 6);

// Where an object call places its object: x, y and the depth sort value.
struct taxi_loading_position {
    int32_t x, y, z;
};
static_assert(sizeof(taxi_loading_position) == 12);

// One routine call: 0 served, anything else fails the script. `words` holds
// nine words; `position` is set for object calls only.
typedef int (*taxi_loading_call)(void *user, const taxi_loading_context *context, uint32_t site,
                                 const uint32_t *words, const taxi_loading_position *position, uint32_t *out);

// Pastes the 64x64 picture into a 240x160 index page at row 0, 60 or 120,
// skipping index 0: 0 or -1. The front end's picture paste; the program binds
// it here, since the front end's library sits above this one.
typedef int (*taxi_loading_paste_fn)(uint8_t *page, const uint8_t *picture, uint32_t row);

// The script: clear, then (unless the gate closes the content) two lines of
// text, three objects, three picture pastes, the sprite bank, one more object
// and the present, whose answer is the script's. 0, or -1 at the first
// failing call.
int taxi_loading_present(const taxi_loading_context *context, taxi_loading_call handler, void *user);

// What a caller hands in.
struct taxi_ordinary_loading_inputs {
    taxi_owner *owner;
    taxi_sprite_copy_queue *copies;
    taxi_transfer_request *transfers;
    const uint32_t *string_table; // the string table's address (0: every string is the default text)
    uint8_t **frame_page;
    uint64_t page_capacity; // at least 38,400
    const uint8_t *clear_colour;
    const uint16_t *obj_colour;
    taxi_loading_call final_call; // serves the present
    void *final_user;
    taxi_loading_paste_fn paste;
};

// The OBJ queue context of the object and text layers.
struct taxi_loading_obj_context {
    const uint8_t *image;
    uint64_t image_size;
    uint32_t table; // the object table, 0x08070E50
    const taxi_obj_assets *assets;
    const uint32_t *palettes; // the asset block's palette list
    uint64_t set_count;       // 11
    taxi_obj_queue *queue;
    uint16_t width, height;
    const uint16_t *colour;
};

// The layer records: the contexts every layer works on, built from the
// inputs, and the handler each layer hands unserved calls to.
struct taxi_loading_layers {
    const taxi_ordinary_loading_inputs *inputs;
    const uint8_t *image;
    uint64_t image_size;
    uint32_t string_table;
    uint8_t *frame_page;
    uint64_t page_capacity;
    const uint8_t *clear_colour;
    taxi_sprite_art_context sprites;
    taxi_loading_obj_context objects;
    const taxi_fonts *font;
};

enum : int {
    TAXI_LOADING_LAYER_STRINGS = 0,
    TAXI_LOADING_LAYER_INDEXED = 1,
    TAXI_LOADING_LAYER_SPRITES = 2,
    TAXI_LOADING_LAYER_OBJECTS = 3,
    TAXI_LOADING_LAYER_CONTENT = 4,
};

// The handler chain through the layers up to and including `last`, then the
// inputs' final handler: each layer serves its own sites (and refuses them
// with other arguments) and passes every other call on unchanged.
struct taxi_loading_chain {
    const taxi_loading_layers *layers;
    int last;
};
int taxi_loading_chain_call(void *chain, const taxi_loading_context *context, uint32_t site, const uint32_t *words,
                            const taxi_loading_position *position, uint32_t *out);

// Each layer runs the script through the layers up to and including its
// own, then the final handler: a call meets the strings layer first and the
// content layer last, so the content layer's form is the whole chain: -1 on a missing
// input or a failing script.
int taxi_loading_strings_owned(const taxi_loading_context *context, const taxi_loading_layers *layers);
int taxi_loading_indexed_owned(const taxi_loading_context *context, const taxi_loading_layers *layers);
int taxi_loading_sprites_owned(const taxi_loading_context *context, const taxi_loading_layers *layers);
int taxi_loading_objects_owned(const taxi_loading_context *context, const taxi_loading_layers *layers);
int taxi_loading_content_owned(const taxi_loading_context *context, const taxi_loading_layers *layers);
// Builds the layer records from the inputs' taxi owner, then the content layer.
int taxi_ordinary_loading_present(const taxi_loading_context *context, const taxi_ordinary_loading_inputs *inputs);
// 0 with the layer records built; -1 on a missing input or a page too small.
int taxi_loading_layers_build(taxi_loading_layers *layers, const taxi_ordinary_loading_inputs *inputs);

// The string at `index` of a string table in the package: the table address
// plus the entry's offset, or the default text for table 0 or an index above
// the table's count. -1 for a table outside the package image or a read past it.
int taxi_string_lookup(const uint8_t *package, uint64_t length, uint32_t table, uint32_t index, uint32_t *out);
// Queues frame `frame` of object set `set` at the position; `words` are words
// 3..6 of the call (OBJ bank, priority, mode, mosaic). 1 queued, 0 nothing
// queued (the queue closed, or the object dropped), -1 invalid.
int taxi_obj_queue_owned(const taxi_loading_obj_context *context, uint32_t frame, uint32_t set,
                         const taxi_loading_position *position, const uint32_t *words, taxi_obj_placement *out);
// One centred line of text {0, x, y, string, 0, 0, 4, 0, 256} in the font of
// the record's first slot: 0 or -1.
int taxi_loading_text_owned(const taxi_loading_obj_context *context, const taxi_fonts *font, const uint32_t *words);

// The frame cache, then the frame palette, of the owned taxi graphics over
// the object table's 11 sets: the taxi frame `frame` of variant `variant`.
// 0 or -1.
int taxi_graphics_owned(taxi_owner *owner, taxi_sprite_copy_queue *copies, taxi_transfer_request *transfers,
                        uint32_t *cache, taxi_transfer_request *palette_out, uint32_t frame, uint32_t variant,
                        uint32_t load_now, uint32_t upper_bank);

// The blocking forms: the script with a present served at once by the
// ordinary presentation. -1 for inputs not bound to the owner or a failure.
int taxi_ordinary_loading_frame(const taxi_loading_context *context, const taxi_ordinary_loading_inputs *inputs,
                                taxi_presentation *presentation, taxi_ordinary_presentation_owner *owner);

// Two display pages by id.
struct taxi_loading_page_pair {
    uint32_t id_a, id_b;
    uint8_t *page_a, *page_b;
    uint64_t size_a, size_b;
};

// Composes into the page named by the presentation's second page word,
// presents, then points the inputs' frame page at the page the second page
// word names afterwards (the flip). 0 or -1.
int taxi_ordinary_loading_buffers(const taxi_loading_context *context, const taxi_ordinary_loading_inputs *inputs,
                                  taxi_presentation *presentation, taxi_ordinary_presentation_owner *owner,
                                  const taxi_loading_page_pair *pages);
