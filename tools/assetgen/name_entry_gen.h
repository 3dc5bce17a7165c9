#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/assetgen/assetgen.h"

// The name-entry files:
//  - "results/name-characters.qvn": the tag "QVN1" and the 43 ring
//    characters, the 42 name characters "A".."Z", "0".."9", ".&!?@ " and the
//    end mark "~"; 47 bytes;
//  - "name-entry/layout.qnl": the tag "QNL1", 16 i16 x positions of the ring
//    slots 16 pixels apart with slot 8 at the centre (120), and three
//    letter slots (x, y as i32) in a row at y 48; 60 bytes.

std::vector<uint8_t> name_entry_gen_characters();
std::vector<uint8_t> name_entry_gen_layout();

// Step: writes both files.
int name_entry_gen_write(assetgen_output *out);
