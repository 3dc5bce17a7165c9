/*
 * Appends little-endian fields to byte vectors and puts finished vectors on disk under the output
 * root. The format writers build a whole file in memory with the put calls, then hand it to the
 * file writer, which goes through a temporary and records the path. The last function walks the
 * step table and stops at the first step that fails.
 */
#include "tools/assetgen/assetgen.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/le.h"

void assetgen_put_u8(std::vector<uint8_t> *out, uint8_t v) { out->push_back(v); }

void assetgen_put_u16(std::vector<uint8_t> *out, uint16_t v)
{
    uint8_t b[2];
    taxi_le_put_u16(b, v);
    out->insert(out->end(), b, b + 2);
}

void assetgen_put_u32(std::vector<uint8_t> *out, uint32_t v)
{
    uint8_t b[4];
    taxi_le_put_u32(b, v);
    out->insert(out->end(), b, b + 4);
}

void assetgen_put_i16(std::vector<uint8_t> *out, int16_t v) { assetgen_put_u16(out, static_cast<uint16_t>(v)); }
void assetgen_put_i32(std::vector<uint8_t> *out, int32_t v) { assetgen_put_u32(out, static_cast<uint32_t>(v)); }

void assetgen_put_tag(std::vector<uint8_t> *out, const char tag[4])
{
    // Exactly four bytes are copied, so a literal's closing zero stays out of the file.
    out->insert(out->end(), tag, tag + 4);
}

void assetgen_put_zeros(std::vector<uint8_t> *out, size_t count) { out->insert(out->end(), count, 0); }

void assetgen_put_bytes(std::vector<uint8_t> *out, const void *bytes, size_t count)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    out->insert(out->end(), p, p + count);
}

void assetgen_poke_u32(std::vector<uint8_t> *out, size_t offset, uint32_t v)
{
    // A field that would reach past the end is left unwritten; the buffer never grows here.
    if (offset + 4 <= out->size())
        taxi_le_put_u32(out->data() + offset, v);
}

int assetgen_write_file(assetgen_output *out, const char *relative, const std::vector<uint8_t> &bytes)
{
    if (!out || !relative)
        return -1;
    namespace fs = std::filesystem;
    fs::path path = fs::path(out->root) / relative;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return -1;
    fs::path temp = path;
    // The temporary sits in the target's own folder, so the rename needs no move between folders.
    temp += ".part";
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return -1;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write;
    // buffered data can still fail here.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
        fs::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        return -1;
    }
    // Reached only after the rename, so a failed file is never listed.
    out->written.push_back(relative);
    return 0;
}

int assetgen_write_all(assetgen_output *out, const char **failed_step)
{
    std::error_code ec;
    std::filesystem::create_directories(out->root, ec);
    if (ec) {
        if (failed_step)
            *failed_step = "output folder";
        return -1;
    }
    for (const assetgen_step *step = assetgen_steps; step->name; ++step) {
        if (step->write(out) != 0) {
            if (failed_step)
                *failed_step = step->name;
            return -1;
        }
    }
    return 0;
}
