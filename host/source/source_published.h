#pragma once

#include <cstdint>

#include "gpu/source_packet.h"
#include "host/present/ordinary_frame.h"

// The published frame of an ordinary frame record as the GPU draws it: its
// asset block, palette memory and OAM with the owned tile block's VRAM base.
// 1 when a frame has been published (written to *out), 0 when none has or
// the record is null.
int taxi_ordinary_frame_objects(const taxi_ordinary_frame *frame, uint8_t scenery, taxi_published_objects *out);
