/*
 * Feeds the profile text loader pairs of files from a temporary folder and checks the sentence it
 * returns, or the loaded texts when it returns null. A case starts from a list of records, may
 * change one with with(), is encoded under a four-character tag, and may then be cut or extended.
 * text_folder writes the result beside the intact other file, so a refusal can be traced to the
 * replaced one. A separate test checks how font, variant and glyph map to one run of texture
 * slots.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/text/profile_fonts.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/profile_gen.h"

namespace {

using records = std::vector<profile_gen_record>;

// The loader wants these ordinals in this order; swapping the first two records, or ending with
// 444, is refused.
const records kLabels = {{440, "SELECT PROFILE"}, {441, "PROFILE"}, {442, "NEW PROFILE"}, {443, "DO NOT SAVE"}};
const records kPrompts = {{0, "CONFIRM"}, {8, "BACK"}};

// A folder with the two generated text files, one of them replaced (empty
// bytes: missing).
std::string text_folder(const char *replaced, const std::vector<uint8_t> &bytes)
{
    // Leaving a file out makes it missing only if the folder holds none from an earlier case.
    const std::string root = fixture_temp_dir();
    std::filesystem::create_directories(root + "/profile");
    for (const char *name : {"profile/text.qpr", "profile/prompts.qpr"}) {
        // The null test must come first, because building a std::string from a null pointer is
        // undefined.
        const bool mine = replaced && std::string(replaced) == name;
        if (mine && bytes.empty())
            continue;
        fixture_write(root + "/" + name, mine ? bytes : fixture_asset_bytes(name));
    }
    return root;
}

// Takes the list by value, so the constant lists stay unchanged and calls can be nested to replace
// several records. k must be an existing index.
records with(records r, size_t k, uint16_t ordinal, std::string text)
{
    r[k] = {ordinal, std::move(text)};
    return r;
}

} // namespace

// Each refusal of the two text files names its file and its reason; the
// lengths 1 and 31 and the byte 0x20 are the edges that still load.
TEST(ProfileTexts, LoadAndRefusals)
{
    // text_folder compares these paths as strings with its own list; a path that differed would
    // replace nothing.
    const char *labels = "profile/text.qpr", *prompts = "profile/prompts.qpr";
    auto label_file = [](const records &r) { return profile_gen_records("QPR1", r); };
    auto prompt_file = [](const records &r) { return profile_gen_records("QPP1", r); };
    const std::vector<uint8_t> generated = fixture_asset_bytes(labels);
    // A null file means both generated files are used, a file with empty bytes means it is
    // missing, and a null sentence means the load must succeed.
    struct text_case {
        const char *name;
        const char *file;
        std::vector<uint8_t> bytes;
        const char *sentence;
    };
    // Three bytes fail as a header, while the bare four-byte tag passes it and fails at the first
    // record. The last label has 11 bytes, so cutting 4 + 7 + 2 = 13 reaches into the record head
    // before it. Too few records count as truncation; bytes left after the last expected record
    // give the length sentence, as do texts of 0 or 32 characters.
    const std::vector<text_case> cases = {
        {"generated", nullptr, {}, nullptr},
        {"lengths 1 and 31, a space", labels,
         label_file(with(with(kLabels, 1, 441, "P"), 2, 442, std::string(30, 'N') + " ")), nullptr},
        {"labels missing", labels, {}, "Profile text header invalid."},
        {"labels tag", labels, profile_gen_records("QPP1", kLabels), "Profile text header invalid."},
        {"labels three bytes", labels, {'Q', 'P', 'R'}, "Profile text header invalid."},
        {"labels tag only", labels, {'Q', 'P', 'R', '1'}, "Profile text truncated."},
        {"labels record head cut", labels, fixture_truncate(label_file(kLabels), 4 + 7 + 2),
         "Profile text truncated."},
        {"labels text cut", labels, fixture_truncate(generated, 1), "Profile text truncated."},
        {"labels three records", labels, label_file({kLabels[0], kLabels[1], kLabels[2]}),
         "Profile text truncated."},
        {"labels out of order", labels, label_file({kLabels[1], kLabels[0], kLabels[2], kLabels[3]}),
         "Profile text record invalid."},
        {"labels ordinal 444", labels, label_file(with(kLabels, 3, 444, "DO NOT SAVE")), "Profile text record invalid."},
        {"labels length 0", labels, label_file(with(kLabels, 2, 442, "")), "Profile text length invalid."},
        {"labels length 32", labels, label_file(with(kLabels, 2, 442, std::string(32, 'N'))),
         "Profile text length invalid."},
        {"labels byte 0x1f", labels, label_file(with(kLabels, 0, 440, "SELECT\x1fPROFILE")),
         "Profile text byte invalid."},
        {"labels byte after", labels, fixture_extend(generated, 1, 'x'), "Profile text length invalid."},
        {"prompts missing", prompts, {}, "Profile prompts header invalid."},
        {"prompts tag", prompts, profile_gen_records("QPR1", kPrompts), "Profile prompts header invalid."},
        {"prompts cut", prompts, fixture_truncate(prompt_file(kPrompts), 1), "Profile prompts truncated."},
        {"prompts ordinal 9", prompts, prompt_file(with(kPrompts, 1, 9, "BACK")), "Profile prompt record invalid."},
        {"prompts length 32", prompts, prompt_file(with(kPrompts, 0, 0, std::string(32, 'C'))),
         "Profile prompts length invalid."},
        {"prompts byte 0x0a", prompts, prompt_file(with(kPrompts, 1, 8, "BACK\n")), "Profile prompt byte invalid."},
        {"prompts three records", prompts, prompt_file({kPrompts[0], kPrompts[1], {16, "PLAY"}}),
         "Profile prompts length invalid."},
    };
    for (const text_case &c : cases) {
        taxi_profile_texts texts{};
        // The rest of the struct is zero, so this mark reads as the string "k" until the loader
        // writes over it.
        texts.labels[0][0] = 'k';
        // EXPECT_STREQ accepts two null pointers as equal, so one line covers success and refusal.
        EXPECT_STREQ(taxi_profile_texts_load(&texts, text_folder(c.file, c.bytes).c_str()), c.sentence) << c.name;
        // In the prompts cases the labels file is valid, so a surviving mark shows that labels are
        // not stored before both files have passed.
        if (c.sentence) {
            EXPECT_STREQ(texts.labels[0], "k") << c.name; // untouched on refusal
            continue;
        }
        // Of the two cases that load, one names a file: the one with the edge lengths. Another
        // loading case with a file would need its own expected texts.
        const bool edges = c.file != nullptr;
        EXPECT_STREQ(texts.labels[0], "SELECT PROFILE") << c.name;
        EXPECT_STREQ(texts.labels[1], edges ? "P" : "PROFILE") << c.name;
        EXPECT_EQ(std::string(texts.labels[2]), edges ? std::string(30, 'N') + " " : "NEW PROFILE") << c.name;
        EXPECT_STREQ(texts.labels[3], "DO NOT SAVE") << c.name;
        EXPECT_STREQ(texts.prompts[0], "CONFIRM") << c.name;
        EXPECT_STREQ(texts.prompts[1], "BACK") << c.name;
    }
}

// Font 0 fills 4 variants of 224 glyphs, slots 0 to 895, and font 1 follows with 3 variants: its
// last slot is 896 + 2 * 224 + 223 = 1567.
TEST(ProfileFonts, TextureSlots)
{
    struct slot_case {
        uint32_t font, variant, glyph;
        int32_t slot;
    };
    // The refused cases push one index just past its end. Without a range check, font 0 variant 4
    // would come out as 4 * 224 = 896, the first slot of font 1.
    for (const slot_case c : {slot_case{0, 0, 0, 0}, slot_case{0, 3, 223, 895}, slot_case{1, 0, 0, 896},
                              slot_case{1, 2, 223, 1567}, slot_case{0, 4, 0, -1}, slot_case{1, 3, 0, -1},
                              slot_case{0, 0, 224, -1}, slot_case{2, 0, 0, -1}})
        EXPECT_EQ(taxi_profile_font_slot(c.font, c.variant, c.glyph), c.slot)
            << c.font << "/" << c.variant << "/" << c.glyph;
}
