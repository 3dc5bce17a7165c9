/*
 * Holds the one shared flag of the frame path, initially clear.
 */
#include "host/source/source_frame.h"

uint8_t source_frame_active = 0;
