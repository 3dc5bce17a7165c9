/*
 * Draws a destination's preview by pointing a copy of the template world frame at the
 * destination's view and rendering it in software. Building the frame fills a queue with packets,
 * the background is painted, and consuming the queue draws the packets over it through
 * panel_node(). The work frame is then sampled down to the panel and the border is drawn last. The
 * copy still shares the template's arrays, including its queue nodes, so a panel must not be
 * rendered while the template's queue has nodes waiting to be drawn.
 */
#include "display/scene/destination_panel.h"

#include "display/scene/view.h"
#include "display/scene/world_scene.h"

namespace {

struct panel_context {
    taxi_indexed_frame *work;
    const taxi_world_frame *frame;
    const taxi_shade_table *shades;
};

// Draws one queued packet, where `value` is its index in the frame's packet array. A kind that
// differs from the packet's own means queue and array disagree, and is an error. The draw call's 1
// becomes 0 for the queue; other results become -1, apart from the case below.
int panel_node(void *user, int32_t kind, uint64_t value)
{
    const panel_context &c = *static_cast<const panel_context *>(user);
    if (value >= c.frame->packet_count)
        return -1;
    const taxi_world_packet &p = c.frame->packets[value];
    if (p.kind != kind)
        return -1;
    const int r = taxi_world_indexed_packet(c.work, &p, c.frame->world, c.frame->indexed, c.shades,
                                            c.frame->projection.far_depth, c.frame->far_margin);
    // An untextured special is legal data that these routines do not draw.
    if (r == 0 && p.kind == TAXI_RENDER_WORLD_SPECIAL && p.texture == TAXI_WORLD_UNTEXTURED)
        return 0;
    return r == 1 ? 0 : -1;
}

} // namespace

int taxi_destination_panel(uint8_t *panel, taxi_indexed_frame *work, const taxi_world_frame *world_frame,
                           const uint8_t *destination, const taxi_indexed_asset *indexed, int32_t background,
                           const taxi_shade_table *shades, uint8_t border, uint32_t *stamp_generation)
{
    taxi_view_transform view{};
    // A null destination is passed on with size 0, which leaves the verdict to the view transform.
    if (!panel || !work || !world_frame || !world_frame->queue || !world_frame->material_flags ||
        taxi_view_transform_destination(&view, destination, destination ? TAXI_DESTINATION_ENTRY_SIZE : 0,
                                        world_frame->trig) != 0)
        return -1;
    taxi_world_frame f = *world_frame;
    taxi_render_queue queue;
    // A fresh queue over the template's node storage: the template's queue header stays as it was,
    // but the nodes are reused.
    taxi_render_queue_init(&queue, world_frame->queue->nodes, world_frame->queue->capacity);
    f.queue = &queue;
    f.indexed = indexed;
    taxi_render_viewport viewport{};
    taxi_render_viewport_set(&viewport, 0, 0, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT);
    f.left = viewport.left;
    f.top = viewport.top;
    f.right = viewport.right;
    f.bottom = viewport.bottom;
    f.projection.centre_x = viewport.centre_x;
    f.projection.centre_y = viewport.centre_y;
    f.projection.focal = viewport.focal;
    f.corners = nullptr;
    // The frame is given a pitch and a yaw but no roll, so a rolled view is refused and not drawn
    // level.
    if (view.roll != 0)
        return -1;
    f.camera_x = view.x;
    f.camera_y = view.y;
    f.camera_z = view.z;
    f.pitch = view.pitch;
    f.yaw = view.yaw;
    if (f.polygon_stamps && f.special_stamps) {
        if (!stamp_generation)
            return -1;
        // Generation 0 stamps -1 and generation 5 stamps -6. The 31-bit mask keeps the result
        // between -2^31 and -1, so it stays negative after the counter passes 2^31. The counter
        // moves on even if a later step fails, so a half-finished render's stamp is not used again
        // by the next one.
        f.stamp = static_cast<int32_t>(-1 - static_cast<int64_t>(*stamp_generation & 0x7FFFFFFF));
        *stamp_generation += 1;
    }
    if (taxi_world_frame_build(&f) != 0 ||
        taxi_world_background_scene(work, indexed, background, f.pitch, f.yaw, 0, 0, TAXI_FRAME_WIDTH,
                                    TAXI_FRAME_HEIGHT) != 0)
        return -1;
    panel_context c{work, &f, shades};
    if (taxi_render_queue_consume(&queue, panel_node, &c) != 0)
        return -1;
    // Sampling writes the whole panel, so the border has to follow it.
    if (taxi_distance_bitmap_sample(panel, work) != 0 || taxi_distance_bitmap_border(panel, border) != 0)
        return -1;
    return 0;
}

int taxi_destination_panel_selection(void *context, const uint8_t *destination, const taxi_material_blink *blink)
{
    taxi_destination_preview *p = static_cast<taxi_destination_preview *>(context);
    if (!p || !p->frame || !blink)
        return -1;
    // A copy, so the blink flags do not stay in the template. The stamp counter is passed by
    // address from the context and does carry over to the next selection.
    taxi_world_frame f = *p->frame;
    f.material_flags = blink->flags;
    f.material_flag_count = TAXI_BLINK_MATERIALS;
    return taxi_destination_panel(p->panel, p->work, &f, destination, p->indexed, p->background, p->shades,
                                  p->border, &p->stamp_generation);
}

// Nearest-neighbour scaling with 16.16 steps. Going from 240 to 64 columns the step is 245760, or
// 3.75, so target column 1 reads source column 3 and column 63 reads 236. The steps round down, so
// the last row and column stay inside the source.
int taxi_indexed_preview_scale(const uint8_t *source, size_t source_size, uint32_t source_width,
                               uint32_t source_height, uint8_t *target, size_t target_size, uint32_t target_width,
                               uint32_t target_height)
{
    const uint32_t sizes[4] = {source_width, source_height, target_width, target_height};
    // The 0x7FFF limit keeps size << 16, and each product of index and step, within 32 bits.
    for (uint32_t s : sizes)
        if (s == 0 || s > 0x7FFF)
            return -1;
    if (!source || !target || source_size < size_t{source_width} * source_height ||
        target_size < size_t{target_width} * target_height)
        return -1;
    const uint32_t sx = (source_width << 16) / target_width, sy = (source_height << 16) / target_height;
    for (uint32_t y = 0; y < target_height; ++y) {
        const uint8_t *row = source + size_t{(y * sy) >> 16} * source_width;
        for (uint32_t x = 0; x < target_width; ++x)
            target[size_t{y} * target_width + x] = row[(x * sx) >> 16];
    }
    return 0;
}

int taxi_destination_preview_border(uint8_t *bitmap, size_t size, uint32_t width, uint32_t height, uint8_t colour)
{
    // The buffer must hold a full 64x64 panel even when the given width and height are smaller.
    if (!bitmap || size < TAXI_PANEL_PIXELS || width < 2 || width > 64 || height < 1 || height > 64)
        return -1;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = bitmap + size_t{y} * width;
        if (y == 0 || y == height - 1) {
            for (uint32_t x = 0; x < width; ++x)
                row[x] = colour;
        } else {
            row[0] = colour;
            row[width - 1] = colour;
        }
    }
    return 0;
}

int taxi_distance_bitmap_sample(uint8_t *panel, const taxi_indexed_frame *frame)
{
    // Checked here because `frame->pixels` is formed before the call; a null panel is caught by
    // the scaler.
    if (!frame)
        return -1;
    return taxi_indexed_preview_scale(frame->pixels, TAXI_FRAME_PIXELS, TAXI_FRAME_WIDTH, TAXI_FRAME_HEIGHT, panel,
                                      TAXI_PANEL_PIXELS, TAXI_PANEL_SIZE, TAXI_PANEL_SIZE);
}

int taxi_distance_bitmap_border(uint8_t *panel, uint8_t colour)
{
    return taxi_destination_preview_border(panel, TAXI_PANEL_PIXELS, TAXI_PANEL_SIZE, TAXI_PANEL_SIZE, colour);
}
