#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The synthetic asset set. Each format has a writer module beside its
// siblings that builds the file's bytes in memory (so tests can build and
// damage fixtures) and a step that writes it into the output folder.

// Byte building, little-endian.
void assetgen_put_u8(std::vector<uint8_t> *out, uint8_t v);
void assetgen_put_u16(std::vector<uint8_t> *out, uint16_t v);
void assetgen_put_u32(std::vector<uint8_t> *out, uint32_t v);
void assetgen_put_i16(std::vector<uint8_t> *out, int16_t v);
void assetgen_put_i32(std::vector<uint8_t> *out, int32_t v);
void assetgen_put_tag(std::vector<uint8_t> *out, const char tag[4]);
void assetgen_put_zeros(std::vector<uint8_t> *out, size_t count);
void assetgen_put_bytes(std::vector<uint8_t> *out, const void *bytes, size_t count);
// Overwrites an already written field.
void assetgen_poke_u32(std::vector<uint8_t> *out, size_t offset, uint32_t v);

// The folder being written and the files written so far (relative paths).
struct assetgen_output {
    std::string root;
    std::vector<std::string> written;
};

// Writes bytes to root/relative, creating folders as needed; the file appears
// whole or not at all. 0 or -1.
int assetgen_write_file(assetgen_output *out, const char *relative, const std::vector<uint8_t> &bytes);

// One step of the generator: writes one family of files.
struct assetgen_step {
    const char *name;
    int (*write)(assetgen_output *out);
};

// Every step, in order, ending with a null entry.
extern const assetgen_step assetgen_steps[];

// Runs every step into root; 0 or -1 (the failing step's name in *failed_step).
int assetgen_write_all(assetgen_output *out, const char **failed_step);
