/*
 * Orders a frame's draw work by depth without comparing items: a push links a node at the head of
 * its bucket's list, and consuming walks the lists from the far end, handing every node to a
 * callback. The queue must be initialised first, and the caller's node array must stay in place
 * until it has been consumed.
 */
#include "display/scene/render_queue.h"

void taxi_render_queue_init(taxi_render_queue *queue, taxi_render_queue_node *nodes, uint64_t capacity)
{
    if (!queue)
        return;
    for (int64_t &head : queue->heads)
        head = -1;
    queue->count = 0;
    queue->capacity = capacity;
    queue->nodes = nodes;
}

int taxi_render_queue_push(taxi_render_queue *queue, uint32_t bucket, int32_t kind, uint64_t value)
{
    if (!queue || !queue->nodes || bucket >= TAXI_RENDER_QUEUE_BUCKETS || queue->count >= queue->capacity)
        return -1;
    const uint64_t index = queue->count;
    // The old head becomes the new node's successor, so it is read before the head is replaced.
    queue->nodes[index] = {queue->heads[bucket], value, kind, 0};
    queue->heads[bucket] = static_cast<int64_t>(index);
    queue->count = index + 1;
    return 0;
}

int taxi_render_queue_consume(taxi_render_queue *queue, taxi_render_queue_consume_fn callback, void *user)
{
    if (!queue || !callback || !queue->nodes)
        return -1;
    for (int bucket = TAXI_RENDER_QUEUE_BUCKETS - 1; bucket >= 0; --bucket) {
        int64_t node = queue->heads[bucket];
        queue->heads[bucket] = -1;
        while (node != -1) {
            if (node < 0 || static_cast<uint64_t>(node) >= queue->count)
                return -1;
            const taxi_render_queue_node &n = queue->nodes[node];
            // The node's next index is read after the callback returns, so the callback must not
            // overwrite the node.
            if (callback(user, n.kind, n.value) != 0)
                return -1;
            node = n.next;
        }
    }
    queue->count = 0;
    return 0;
}
