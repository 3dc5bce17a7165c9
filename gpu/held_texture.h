#pragma once

#include <cstdint>
#include <vector>

// A texture for art that is drawn frame after frame from pixels made on the
// CPU (an effect sprite capped at the fade, a tip bitmap, an OBJ of a
// published frame): it keeps the image it holds and is defined again only
// when the next image differs, so that unchanged art costs a bind, and
// drawing neither makes nor deletes a texture. An image replaced under draws
// already queued costs the driver a flush; a held texture is therefore used
// for one image slot only (an effect request, a tip bitmap, an OAM entry).
struct taxi_held_texture {
    uint32_t id;                // GL name, 0 none
    uint32_t generation;        // taxi_gpu_gl_generation when the name was made
    uint32_t width, height;     // of the image it holds
    std::vector<uint8_t> image; // width x height RGBA, what the texture holds
};

// Binds the texture with the filter rule for `scenery`, made on first use
// (and again when the GL services were set since; that name is forgotten
// with its context) with its wrap clamped when `clamp` is set, its image
// defined from the width x height RGBA pixels when they differ from the ones
// it holds. 0, or -1 when the copy cannot be kept (the texture then holds
// no image and is left unbound).
int taxi_held_texture_bind(taxi_held_texture *t, uint32_t width, uint32_t height, const uint8_t *rgba,
                           uint8_t scenery, int clamp);
// Deletes the texture (when its context is the current one) and forgets its
// name and image.
void taxi_held_texture_release(taxi_held_texture *t);

// The held textures of the drive's per-frame art: released with the drive
// art, so that every drive starts without names or images of the last.
enum {
    TAXI_HELD_EFFECTS = 9,     // one per effect request of a frame
    TAXI_HELD_TIPS = 48,       // one per tip bitmap: kind (3) x frame (16)
    TAXI_HELD_OBJECTS = 128,   // one per OAM entry of a published frame
    TAXI_HELD_START_ART = 6,   // one per game-start sprite
};
struct taxi_held_textures {
    taxi_held_texture effects[TAXI_HELD_EFFECTS];
    taxi_held_texture tips[TAXI_HELD_TIPS];
    taxi_held_texture objects[TAXI_HELD_OBJECTS];
    taxi_held_texture start_art[TAXI_HELD_START_ART];
};
extern taxi_held_textures held_textures;
void taxi_held_textures_release();
