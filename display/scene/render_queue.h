#pragma once

#include <cstddef>
#include <cstdint>

// The frame's draw list: 128 depth buckets (0 nearest, 127 farthest) of
// singly linked nodes in an array the caller owns. The node pushed last into
// a bucket comes out of it first; buckets come out from 127 down to 0.

enum {
    TAXI_RENDER_QUEUE_BUCKETS = 128,
};

// Node kinds (the queue does not interpret them).
enum {
    TAXI_RENDER_WORLD_POLYGON = 0,
    TAXI_RENDER_TRAFFIC = 1,
    TAXI_RENDER_WORLD_SPECIAL = 2,
    TAXI_RENDER_PASSENGER = 3,
    TAXI_RENDER_SHADOW = 4,
    TAXI_RENDER_FLAG = 5,
    TAXI_RENDER_BALL = 6,
    TAXI_RENDER_MARKER = 7,
};

struct taxi_render_queue_node {
    int64_t next;   // next node of the bucket, -1 ends it
    uint64_t value; // packet index (kinds 0 and 2) or actor index
    int32_t kind;
    uint32_t zero;
};
static_assert(sizeof(taxi_render_queue_node) == 24);

struct taxi_render_queue {
    int64_t heads[TAXI_RENDER_QUEUE_BUCKETS];
    uint64_t count;
    uint64_t capacity;
    taxi_render_queue_node *nodes;
};

using taxi_render_queue_consume_fn = int (*)(void *user, int32_t kind, uint64_t value);

void taxi_render_queue_init(taxi_render_queue *queue, taxi_render_queue_node *nodes, uint64_t capacity);
// 0, or -1 with nothing changed: null queue or nodes, bucket above 127, full.
int taxi_render_queue_push(taxi_render_queue *queue, uint32_t bucket, int32_t kind, uint64_t value);
// Walks every node from the farthest bucket to the nearest and empties the
// queue. -1 for a null argument, or at once when a node index is at or
// beyond the count or the callback answers nonzero: the buckets walked so
// far (the current one included) are then empty and the count is kept.
int taxi_render_queue_consume(taxi_render_queue *queue, taxi_render_queue_consume_fn callback, void *user);
