#pragma once

#include <cstdint>

// Run state of the handheld-structured frame path.

// 1 while the handheld-structured frame path owns the run's input and
// frames; the keyboard fallbacks and the live key sampling stand aside then,
// and the presentation pacer uses the path's shorter sleep threshold.
extern uint8_t source_frame_active;
