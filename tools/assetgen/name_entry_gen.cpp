/*
 * Builds the two name-entry files in memory, each a four-character tag followed by fixed data, and
 * writes them in turn, stopping if the first write fails.
 */
#include "tools/assetgen/name_entry_gen.h"

std::vector<uint8_t> name_entry_gen_characters()
{
    static const char ring[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.&!?@ ~";
    // 26 letters, 10 digits and 7 other characters make 43; the terminating NUL, counted here, is
    // not written.
    static_assert(sizeof ring == 44);
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QVN1");
    assetgen_put_bytes(&out, ring, 43);
    return out;
}

std::vector<uint8_t> name_entry_gen_layout()
{
    std::vector<uint8_t> out;
    assetgen_put_tag(&out, "QNL1");
    // Slot 0 lands at 120 - 128 = -8, so positions must stay signed; slot 15 lands at 232.
    for (int slot = 0; slot < 16; ++slot)
        assetgen_put_i16(&out, static_cast<int16_t>(120 + (slot - 8) * 16));
    for (int letter = 0; letter < 3; ++letter) {
        assetgen_put_i32(&out, 96 + letter * 24);
        assetgen_put_i32(&out, 48);
    }
    return out;
}

int name_entry_gen_write(assetgen_output *out)
{
    if (assetgen_write_file(out, "results/name-characters.qvn", name_entry_gen_characters()) != 0)
        return -1;
    return assetgen_write_file(out, "name-entry/layout.qnl", name_entry_gen_layout());
}
