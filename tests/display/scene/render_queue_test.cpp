/*
 * Checks the render queue: 128 buckets, each a linked list through a node array that the caller
 * supplies. A push takes the next free node and makes it the head of its bucket. Consuming walks
 * the buckets from 127 down to 0, hands each node's kind and value to a callback and empties the
 * buckets as it goes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display/scene/render_queue.h"

namespace {

struct visit {
    int32_t kind;
    uint64_t value;
};

// Returning 0 lets the walk go on; a non-zero answer would stop it.
int record(void *user, int32_t kind, uint64_t value)
{
    static_cast<std::vector<visit> *>(user)->push_back({kind, value});
    return 0;
}

} // namespace

TEST(RenderQueue, RefusalsChangeNothing)
{
    taxi_render_queue_node nodes[2];
    taxi_render_queue q;
    taxi_render_queue_init(&q, nodes, 2);
    EXPECT_EQ(taxi_render_queue_push(&q, 128, 0, 1), -1);
    EXPECT_EQ(q.count, 0u);
    EXPECT_EQ(taxi_render_queue_push(&q, 3, 0, 1), 0);
    EXPECT_EQ(taxi_render_queue_push(&q, 3, 0, 2), 0);
    // Both nodes are in use, so the push fails before it touches the head of bucket 4.
    EXPECT_EQ(taxi_render_queue_push(&q, 4, 0, 3), -1);
    EXPECT_EQ(q.count, 2u);
    EXPECT_EQ(q.heads[4], -1);
    // The newest node heads the list: bucket 3 leads to node 1, then to node 0, and -1 ends it.
    EXPECT_EQ(q.heads[3], 1);
    EXPECT_EQ(nodes[1].next, 0);
    EXPECT_EQ(nodes[0].next, -1);
    EXPECT_EQ(taxi_render_queue_push(nullptr, 3, 0, 1), -1);
    taxi_render_queue empty;
    // A capacity of 4 doesn't help without a node array; both pushing and consuming are refused.
    taxi_render_queue_init(&empty, nullptr, 4);
    EXPECT_EQ(taxi_render_queue_push(&empty, 0, 0, 1), -1);
    std::vector<visit> seen;
    EXPECT_EQ(taxi_render_queue_consume(&empty, record, &seen), -1);
    taxi_render_queue_init(nullptr, nodes, 2); // ignored
}

TEST(RenderQueue, ConsumeRunsFarToNearAndLastPushedFirst)
{
    taxi_render_queue_node nodes[8];
    taxi_render_queue q;
    taxi_render_queue_init(&q, nodes, 8);
    ASSERT_EQ(taxi_render_queue_push(&q, 5, 0, 1), 0);
    ASSERT_EQ(taxi_render_queue_push(&q, 5, 2, 2), 0);
    ASSERT_EQ(taxi_render_queue_push(&q, 127, 1, 3), 0);
    ASSERT_EQ(taxi_render_queue_push(&q, 0, 4, 4), 0);
    std::vector<visit> seen;
    ASSERT_EQ(taxi_render_queue_consume(&q, record, &seen), 0);
    ASSERT_EQ(seen.size(), 4u);
    // Bucket 127 comes first with value 3, then bucket 5 with 2 before 1, and bucket 0 last with
    // 4. The kind plays no part in the order.
    const visit expected[4] = {{1, 3}, {2, 2}, {0, 1}, {4, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(q.count, 0u);
    for (int64_t h : q.heads)
        EXPECT_EQ(h, -1);
    EXPECT_EQ(nodes[0].zero, 0u);
}

TEST(RenderQueue, AStoppingCallbackEndsTheWalkAtOnce)
{
    taxi_render_queue_node nodes[8];
    taxi_render_queue q;
    taxi_render_queue_init(&q, nodes, 8);
    ASSERT_EQ(taxi_render_queue_push(&q, 9, 0, 1), 0);
    ASSERT_EQ(taxi_render_queue_push(&q, 9, 0, 2), 0);
    ASSERT_EQ(taxi_render_queue_push(&q, 8, 0, 3), 0);
    ASSERT_EQ(taxi_render_queue_push(&q, 8, 0, 4), 0);
    ASSERT_EQ(taxi_render_queue_push(&q, 2, 0, 5), 0);
    int calls = 0;
    // Stops on its third call: values 2 and 1 from bucket 9, then 4 from bucket 8. Value 3 is left
    // unvisited.
    auto third = [](void *user, int32_t, uint64_t) { return ++*static_cast<int *>(user) == 3 ? 1 : 0; };
    EXPECT_EQ(taxi_render_queue_consume(&q, third, &calls), -1);
    EXPECT_EQ(calls, 3);
    // A stopped walk keeps the count, which still bounds the node indices when the remaining
    // buckets are walked below.
    EXPECT_EQ(q.count, 5u);
    EXPECT_EQ(q.heads[9], -1);
    EXPECT_EQ(q.heads[8], -1); // the bucket being walked is emptied too
    EXPECT_EQ(q.heads[2], 4);  // later buckets keep their lists
    // A node index beyond the count also ends the walk.
    nodes[4].next = 6;
    std::vector<visit> seen;
    EXPECT_EQ(taxi_render_queue_consume(&q, record, &seen), -1);
    // Node 4 is delivered first; its link to 6 then fails because the count is 5, although the
    // array has 8 nodes.
    EXPECT_EQ(seen.size(), 1u);
}
