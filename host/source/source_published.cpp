/*
 * Points a draw description at the assets, palette and OAM inside an ordinary frame's publication
 * without copying them; a failure leaves *out untouched.
 */
#include "host/source/source_published.h"

int taxi_ordinary_frame_objects(const taxi_ordinary_frame *frame, uint8_t scenery, taxi_published_objects *out)
{
    const taxi_ordinary_frame_publication *p = frame ? taxi_ordinary_frame_published(frame) : nullptr;
    if (!p || !out)
        return 0;
    *out = taxi_published_objects{&p->assets, &p->palette, &p->oam, TAXI_OWNED_VRAM_BASE, scenery, nullptr, nullptr,
                                  nullptr};
    return 1;
}
