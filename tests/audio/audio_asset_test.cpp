/*
 * Checks loading and freeing of the sound bank against values computed by the audio generator. One
 * test loads the intact folder and compares the codebook, one plain sound and one packed sound.
 * The next damages one file at a time in a temporary copy and expects the refusal to leave both an
 * empty and a loaded bank as they were, then writes the original bytes back before the next case.
 * The last covers null arguments, an overlong path and a missing folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_asset.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/audio_gen.h"

namespace {

namespace fs = std::filesystem;

// Banks are 5 KiB records; tests keep them on the heap and free them.
struct bank_holder {
    std::unique_ptr<taxi_audio_asset> bank{new taxi_audio_asset{}};
    // Runs before the unique_ptr member is destroyed, so the record still exists while its
    // contents are released. It also runs on banks that were already freed or never filled.
    ~bank_holder() { taxi_audio_asset_free(bank.get()); }
};

// Looks at the raw bytes of the whole record, so a pointer or count left behind in any entry shows
// up.
bool all_zero(const taxi_audio_asset &bank)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&bank);
    for (size_t i = 0; i < sizeof bank; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Gives the damage cases files of their own, so the shared fixture folder stays intact.
std::string copy_bank()
{
    std::string dir = fixture_temp_dir() + "/audio";
    fs::copy(fixture_asset_path("audio"), dir);
    return dir;
}

} // namespace

TEST(AudioAsset, GeneratedBankLoadsWithEachSoundsSignature)
{
    bank_holder holder;
    taxi_audio_asset *bank = holder.bank.get();
    ASSERT_EQ(taxi_audio_asset_load(bank, fixture_asset_path("audio").c_str()), 0);

    std::vector<uint8_t> codebook = audio_gen_codebook();
    // Must stop the test on failure, because the comparison below reads 608 bytes: 38 codebooks of
    // 16 entries.
    ASSERT_EQ(codebook.size(), 608u);
    EXPECT_EQ(std::memcmp(bank->codebook, codebook.data(), 608), 0);

    // Plain sound 37: 336 samples of a square wave of level 53, then the tail
    // that continues it.
    const taxi_audio_sound &plain = bank->sounds[37];
    EXPECT_EQ(plain.rate, 21024);
    EXPECT_EQ(plain.block_bytes, 0);
    EXPECT_EQ(plain.sample_count, 336u);
    // The 256 tail bytes count towards data_size but not towards sample_count.
    EXPECT_EQ(plain.data_size, 336u + 256u);
    const int8_t *samples = reinterpret_cast<const int8_t *>(plain.data);
    // The wave changes sign every 16 samples: 335 / 16 = 20 is even and gives 53, 336 / 16 = 21 is
    // odd and gives -53.
    EXPECT_EQ(samples[0], 53);
    EXPECT_EQ(samples[16], -53);
    EXPECT_EQ(samples[335], 53); // half period 20
    EXPECT_EQ(samples[336], -53); // the tail: half period 21
    EXPECT_EQ(samples[336 + 255], audio_gen_sound_sample(37, 591));

    // Packed sound 202: 1,656 samples in 104 blocks and 828 nibble bytes, at
    // twice the output rate; block b uses codebook (202 + b) % 38.
    const taxi_audio_sound &packed = bank->sounds[202];
    EXPECT_EQ(packed.rate, 42048);
    EXPECT_EQ(packed.sample_count, 1656u);
    // 1,656 / 16 = 103.5 rounds up to 104 block indexes, the last covering 8 samples. They come
    // first in the data, so the nibbles start at offset 104.
    EXPECT_EQ(packed.block_bytes, 104);
    EXPECT_EQ(packed.data_size, 104u + 828u);
    EXPECT_EQ(packed.data[0], 202 % 38);
    EXPECT_EQ(packed.data[103], (202 + 103) % 38);
    EXPECT_EQ(packed.data[104], 0xCC); // samples 0 and 1: nibble 12 twice

    for (unsigned id : {9u, 10u, 58u})
        EXPECT_EQ(bank->sounds[id].block_bytes, 0) << "engine loop " << id << " must be plain";

    taxi_audio_asset_free(bank);
    // The free empties the record but does not delete it, so it can still be read here.
    EXPECT_TRUE(all_zero(*bank));
    taxi_audio_asset_free(nullptr);
}

TEST(AudioAsset, DamagedFilesAreRefusedAndTheBankKeepsWhatItHeld)
{
    std::string dir = copy_bank();
    using bytes = std::vector<uint8_t>;
    struct damage_case {
        const char *name;
        const char *file;
        // The damaged bytes, or (with `remove`) no file at all.
        std::function<bytes(const bytes &)> damage;
        // Must be true where `damage` is null, since calling an empty std::function throws.
        bool remove;
    };
    const uint32_t count3 = audio_gen_sound_length(3);
    // The offsets follow the .qvs header: 16-bit rate at 0, 16-bit block byte count at 2, 32-bit
    // sample count at 4, payload from 8.
    const damage_case cases[] = {
        {"codebook of 609 bytes", "codebook.bin", [](const bytes &b) { return fixture_extend(b, 1); }, false},
        {"codebook of 607 bytes", "codebook.bin", [](const bytes &b) { return fixture_truncate(b, 1); }, false},
        {"sound one byte short", "005.qvs", [](const bytes &b) { return fixture_truncate(b, 1); }, false},
        {"sound one byte over", "005.qvs", [](const bytes &b) { return fixture_extend(b, 1); }, false},
        {"missing tail", "007.tail", nullptr, true},
        {"tail of 255 bytes", "007.tail", [](const bytes &b) { return fixture_truncate(b, 1); }, false},
        {"tail of 257 bytes", "007.tail", [](const bytes &b) { return fixture_extend(b, 1); }, false},
        {"zero rate", "012.qvs", [](const bytes &b) { return fixture_poke_u16(b, 0, 0); }, false},
        {"block index 38", "201.qvs", [](const bytes &b) { return fixture_poke_u8(b, 8 + 3, 38); }, false},
        // A count of 2,000,001 with a payload that matches it: only the limit
        // refuses it.
        {"count over the limit", "003.qvs",
         [count3](const bytes &b) { return fixture_poke_u32(fixture_extend(b, 2000001 - count3, 1), 4, 2000001); },
         false},
        // One block index fewer than the samples need, the payload shortened
        // to match.
        {"too few block bytes", "201.qvs",
         [](const bytes &b) {
             bytes out = fixture_poke_u16(b, 2, static_cast<uint16_t>(b[2] - 1));
             // Offset 8 is the first block index, so the nibble bytes stay complete.
             out.erase(out.begin() + 8);
             return out;
         },
         false},
        {"missing last sound", "202.qvs", nullptr, true},
    };

    bank_holder loaded;
    ASSERT_EQ(taxi_audio_asset_load(loaded.bank.get(), dir.c_str()), 0);
    const taxi_audio_asset before = *loaded.bank;
    // The record holds only pointers to the samples, so their bytes are copied to show that a
    // refused load leaves them alone too.
    const bytes sound0(loaded.bank->sounds[0].data, loaded.bank->sounds[0].data + loaded.bank->sounds[0].data_size);

    for (const damage_case &c : cases) {
        std::string path = dir + "/" + c.file;
        bytes original = fixture_read(path);
        if (c.remove)
            fs::remove(path);
        else
            fixture_write(path, c.damage(original));

        bank_holder fresh;
        EXPECT_EQ(taxi_audio_asset_load(fresh.bank.get(), dir.c_str()), -1) << c.name;
        EXPECT_TRUE(all_zero(*fresh.bank)) << c.name;
        EXPECT_EQ(taxi_audio_asset_load(loaded.bank.get(), dir.c_str()), -1) << c.name;
        EXPECT_EQ(std::memcmp(&before, loaded.bank.get(), sizeof before), 0) << c.name;
        EXPECT_EQ(bytes(loaded.bank->sounds[0].data, loaded.bank->sounds[0].data + sound0.size()), sound0) << c.name;

        // Also brings back a removed file, so each case meets exactly one fault.
        fixture_write(path, original);
    }
    // Restored, the folder loads again and replaces the bank.
    EXPECT_EQ(taxi_audio_asset_load(loaded.bank.get(), dir.c_str()), 0);
    // Only the old address is compared; the data behind it belonged to the replaced bank and must
    // not be read.
    EXPECT_NE(loaded.bank->sounds[0].data, before.sounds[0].data);
}

TEST(AudioAsset, RefusesBadArgumentsAndOverlongPaths)
{
    bank_holder holder;
    EXPECT_EQ(taxi_audio_asset_load(nullptr, fixture_asset_path("audio").c_str()), -1);
    EXPECT_EQ(taxi_audio_asset_load(holder.bank.get(), nullptr), -1);
    // "<folder>/codebook.bin" of 4,096 characters does not fit.
    std::string long_folder(4096 - std::strlen("/codebook.bin"), 'a');
    // 4,083 letters plus the 13 characters of "/codebook.bin" make 4,096, before the terminating
    // null.
    EXPECT_EQ(taxi_audio_asset_load(holder.bank.get(), long_folder.c_str()), -1);
    EXPECT_EQ(taxi_audio_asset_load(holder.bank.get(), (fixture_temp_dir() + "/none").c_str()), -1);
    EXPECT_TRUE(all_zero(*holder.bank));
}
