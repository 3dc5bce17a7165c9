#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Test fixtures come from the generated asset set; damaged variants are made
// from a generated file with the helpers below.

// Absolute path of a file of the generated set ("city1.qvw", "audio/000.qvs").
std::string fixture_asset_path(const char *relative);
// Bytes of a generated file; fails the current test when it cannot be read.
std::vector<uint8_t> fixture_asset_bytes(const char *relative);

// A fresh, empty folder for this test (under the test's temporary folder).
std::string fixture_temp_dir();
// Writes bytes to a file; fails the current test on error.
void fixture_write(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> fixture_read(const std::string &path);
// A save file image whose first profile is registered with the initials: a
// zero block but for the profile's initials and flag, and its checksum.
std::vector<uint8_t> fixture_save_registered(const char initials[3]);

// Damage helpers, each returning a changed copy.
std::vector<uint8_t> fixture_truncate(std::vector<uint8_t> bytes, size_t drop);
std::vector<uint8_t> fixture_extend(std::vector<uint8_t> bytes, size_t extra, uint8_t fill = 0);
std::vector<uint8_t> fixture_poke_u8(std::vector<uint8_t> bytes, size_t offset, uint8_t value);
std::vector<uint8_t> fixture_poke_u16(std::vector<uint8_t> bytes, size_t offset, uint16_t value);
std::vector<uint8_t> fixture_poke_u32(std::vector<uint8_t> bytes, size_t offset, uint32_t value);

// A save file in `dir` ("save.bin") with the settings of a fresh game under
// rule mode `mode` (0..3: the Normal Rules clock of 50 seconds, or the
// timed modes' clocks), both volumes 64; its path.
std::string fixture_save_with_rule_mode(const std::string &dir, uint8_t mode);
