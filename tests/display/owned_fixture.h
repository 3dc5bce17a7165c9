#pragma once

#include <cstdint>
#include <memory>

#include "display/hud/hud_compose.h"
#include "tests/support/owned_graphics.h"

// The owned graphics over the generated "taxis/graphics.qvg", loaded and
// set up; fails the current test on error.
std::unique_ptr<owned_graphics> owned_fixture();

// Flushes the copy queue of the fixture into its tile memory copy (the
// blank area 0x03005400 as the extra source).
void owned_fixture_flush(owned_graphics *g);

// Compares an RGBA image whose alpha is 0 or 255 and whose colours are
// 5-bit levels (as the OBJ decoders write them) with
// tests/display/golden/<name>.bmp, an indexed BMP whose entry 0 stands for
// transparent. KESTRIVE_UPDATE_GOLDEN=1 rewrites it (see display_fixture.h).
void display_golden_check_rgba(const char *name, const uint8_t *rgba, uint32_t width, uint32_t height);
