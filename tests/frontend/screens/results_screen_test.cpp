/*
 * Builds an in-memory set of the files behind the results and name-entry screens, runs both
 * readers on it and compares the sentence each returns with an expected one. The first test reads
 * the set undamaged and looks at what came out. The second walks a table in which each row holds a
 * change to the set and two expected sentences, one for each reader. Every row starts from a fresh
 * set, so changes never add up, and the change has to be made before the readers run.
 */
#include "frontend/screens/results_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "frontend/screens/name_entry_screen.h"
#include "tests/frontend/screens/end_run_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/font_gen.h"
#include "tools/assetgen/results_gen.h"

namespace {

// Turns a null result, which means the read succeeded, into "(none)", because a std::string may
// not be built from null. Going through std::string also makes EXPECT_EQ compare the characters;
// two const char pointers would be compared by address.
std::string sentence(const char *s) { return s ? s : "(none)"; }

using damage = std::function<void(taxi_drive_art_memory &)>;

// Replaces a file.
damage put(const std::string &name, std::vector<uint8_t> bytes)
{
    // Name and bytes are captured by value: the lambda is stored in the table and runs after the
    // arguments of this call are gone.
    return [name, bytes](taxi_drive_art_memory &m) { end_run_fixture_file(m, name) = bytes; };
}
// Takes the entry out of the set altogether, which is a different fault from a file that is
// present with no bytes.
damage drop(const std::string &name)
{
    return [name](taxi_drive_art_memory &m) {
        // The inner lambda may capture by reference since erase_if is done with it before the
        // outer one returns; the name it sees is the outer lambda's own copy.
        std::erase_if(m.files, [&](const taxi_drive_art_memory_file &f) { return f.name == name; });
    };
}
// The screen's labels with one record changed (or, with an empty text,
// turned into ordinal `to`).
std::vector<uint8_t> labels_with(bool name_entry, uint16_t ordinal, const std::string &text, uint16_t to = 0)
{
    // Works on a complete valid list, so one record is the only difference. An ordinal that is not
    // in the list changes nothing, and the case would then test an undamaged file.
    std::vector<results_gen_label> labels = results_gen_labels(name_entry);
    for (results_gen_label &l : labels)
        if (l.ordinal == ordinal) {
            // Empty text selects renumbering, so this helper cannot produce an empty label; the
            // "length 0" case pokes the length field instead. Renumbering keeps the number of
            // records: with (false, 436, "", 0) record 436 becomes 0, so the reader finds 436
            // missing and not a wrong count.
            if (text.empty())
                l.ordinal = to;
            else
                l.text = text;
        }
    return results_gen_label_bytes(labels);
}
// The sprite metrics with sprite 0's width and height in tiles.
std::vector<uint8_t> sprite_tiles(uint16_t width, uint16_t height)
{
    // Sprite 0's width is the 16-bit value at byte 8, straight after the 4-byte tag and 4-byte
    // count, and its height follows at byte 10. The inner call writes the width and the outer one
    // the height into the result.
    return fixture_poke_u16(fixture_poke_u16(results_gen_sprite_metrics(), 8, width), 10, height);
}
// Pair this with font_sheet for the same glyph and variant counts when replacing a font, so that
// the metrics and the sheet describe the same font.
std::vector<uint8_t> font_metrics(uint32_t glyphs, uint32_t variants, bool kerning)
{
    return font_gen_metrics_bytes(font_gen_text(glyphs, variants, 1, kerning, 0));
}
std::vector<uint8_t> font_sheet(uint32_t glyphs, uint32_t variants)
{
    return font_gen_text(glyphs, variants, 1, false, 0).sheet;
}

// One row of the damage table. Both readers run for every row, so a null sentence is also a check:
// damage meant for one screen must leave the other readable.
struct refusal {
    const char *name;
    damage change;
    const char *results; // the results' sentence (null: they read)
    // Null means the name entry reads, as for the results.
    const char *name_entry;
};

} // namespace

// The generated sources read whole: the labels by ordinal, the sprites with
// their tiles and pixels, the name entry's ring and layout.
TEST(ResultsScreen, TheGeneratedSourcesRead)
{
    // The set is a named local because the files view below is made from its address.
    const taxi_drive_art_memory m = end_run_fixture_files();
    const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
    auto results = std::make_unique<taxi_results_sources>();
    // ASSERT stops the test here on failure, as the checks below would otherwise look at sources
    // that were never filled.
    ASSERT_EQ(sentence(taxi_results_sources_read(end_run_fixture_executable(), &files, results.get())), "(none)");
    EXPECT_STREQ(taxi_screen_label(&results->labels, TAXI_LABEL_RESULTS_TITLE), "RESULTS");
    EXPECT_STREQ(taxi_screen_label(&results->labels, TAXI_LABEL_PLACE + 1), "1ST");
    // Twelfth place is an exception to the last-digit rule: 12 takes TH while 22 takes ND.
    EXPECT_STREQ(taxi_screen_label(&results->labels, TAXI_LABEL_PLACE + 12), "12TH");
    EXPECT_STREQ(taxi_screen_label(&results->labels, TAXI_LABEL_PLACE + 22), "22ND");
    EXPECT_STREQ(taxi_screen_label(&results->labels, TAXI_LABEL_CUSTOMER), "CUSTOMER");
    // 440 is one past the highest ordinal the reader accepts, and looking it up gives an empty
    // string, not null.
    EXPECT_STREQ(taxi_screen_label(&results->labels, 440), "");
    // The second test shows a font 2 with 169 glyphs being refused.
    EXPECT_EQ(results->fonts[2].glyph_count, 170u);
    EXPECT_EQ(results->fonts[1].kerning.empty(), false);
    EXPECT_EQ(results->fonts[0].kerning.empty(), true) << "only font 1 keeps its kerning";
    const taxi_screen_sprite &rank = results->sprites.metrics[TAXI_RESULTS_RANK_BADGE];
    // A tile is 8x8 pixels and a pixel 4 bytes, so a sprite of 4 by 4 tiles would need 32 * 32 * 4
    // = 4096 bytes.
    EXPECT_EQ(rank.width_tiles * 8 * rank.height_tiles * 8 * 4, int(results->sprites.pixels[13].size()));
    auto name = std::make_unique<taxi_name_sources>();
    ASSERT_EQ(sentence(taxi_name_sources_read(end_run_fixture_executable(), &files, name.get())), "(none)");
    EXPECT_EQ(name->ring_font.glyph_count, 96u);
    EXPECT_EQ(name->characters.characters[TAXI_NAME_END_MARK], '~');
    EXPECT_STREQ(taxi_screen_label(&name->labels, TAXI_LABEL_NAME_TITLE), "ENTER YOUR NAME");
    EXPECT_STREQ(taxi_screen_label(&name->labels, TAXI_LABEL_DRIVER + 18), "BIXBY");
}

// Every fault of a file ends the run with its own sentence, and the
// sources are left as they were.
TEST(ResultsScreen, DamagedFilesAreRefusedWithTheirSentences)
{
    // The label file has a 4-byte tag, a 32-bit count at 4, then records of a 16-bit ordinal, a
    // 16-bit length and the text. Keeping only 10 bytes therefore ends the file after the first
    // ordinal, halfway through the record's head.
    const std::vector<uint8_t> text = fixture_asset_bytes("results/text.qrt");
    // One byte too few and one too many have different sentences: the first leaves a sprite
    // without all its pixels, the second is only seen once the sprites have been read.
    const std::vector<uint8_t> sprites = fixture_asset_bytes("results/sprites.rgba");
    const std::vector<uint8_t> background = fixture_asset_bytes("results/background.rgba");
    // The first results record is 331 "RESULTS": its head at 8, its text at 12.
    const std::vector<refusal> cases = {
        {"sprite tag", put("results/sprites.qrs", fixture_poke_u8(results_gen_sprite_metrics(), 0, 'X')),
         "Results sprite metrics invalid.", nullptr},
        {"sprite count 13", put("results/sprites.qrs", fixture_poke_u32(results_gen_sprite_metrics(), 4, 13)),
         "Results sprite metrics invalid.", nullptr},
        {"sprite metrics long", put("results/sprites.qrs", fixture_extend(results_gen_sprite_metrics(), 1)),
         "Results sprite metrics invalid.", nullptr},
        // Tile counts are checked before any pixel: an empty pixel file
        // still gets the dimension sentence.
        {"width 0", [](taxi_drive_art_memory &m) {
             end_run_fixture_file(m, "results/sprites.qrs") = sprite_tiles(0, 4);
             // Emptied but still present; dropping the file would give "Results sprites missing."
             // instead.
             end_run_fixture_file(m, "results/sprites.rgba").clear();
         }, "Results sprite dimensions invalid.", nullptr},
        {"width 9", put("results/sprites.qrs", sprite_tiles(9, 4)), "Results sprite dimensions invalid.", nullptr},
        {"height 5", put("results/sprites.qrs", sprite_tiles(4, 5)), "Results sprite dimensions invalid.", nullptr},
        {"height 0", put("results/sprites.qrs", sprite_tiles(4, 0)), "Results sprite dimensions invalid.", nullptr},
        {"width 8 height 4 read on", put("results/sprites.qrs", sprite_tiles(8, 4)), "Results sprite pixels invalid.",
         nullptr},
        {"pixels short", put("results/sprites.rgba", fixture_truncate(sprites, 1)), "Results sprite pixels invalid.",
         nullptr},
        {"pixels long", put("results/sprites.rgba", fixture_extend(sprites, 1)), "Results sprite length invalid.",
         nullptr},
        {"pixels missing", drop("results/sprites.rgba"), "Results sprites missing.", nullptr},
        {"name sprite width 9", put("name-entry/sprites.qrs", sprite_tiles(9, 1)), nullptr,
         "Results sprite dimensions invalid."},
        {"text tag", put("results/text.qrt", fixture_poke_u8(text, 3, '2')), "Results text header invalid.", nullptr},
        {"text count 110", put("results/text.qrt", fixture_poke_u32(text, 4, 110)), "Results text header invalid.",
         nullptr},
        {"text one byte after", put("results/text.qrt", fixture_extend(text, 1)), "Results text length invalid.",
         nullptr},
        {"text cut in a text", put("results/text.qrt", fixture_truncate(text, 1)), "Results text truncated.",
         nullptr},
        {"text cut in a head", put("results/text.qrt", std::vector<uint8_t>(text.begin(), text.begin() + 10)),
         "Results text truncated.", nullptr},
        {"byte 0x1F", put("results/text.qrt", fixture_poke_u8(text, 12, 0x1F)), "Results text byte invalid.",
         nullptr},
        {"byte 0x20", put("results/text.qrt", fixture_poke_u8(text, 12, 0x20)), nullptr, nullptr},
        {"repeated ordinal", put("results/text.qrt", labels_with(false, 332, "", 331)),
         "Results text record invalid.", nullptr},
        {"ordinal 440", put("results/text.qrt", labels_with(false, 439, "", 440)), "Results text record invalid.",
         nullptr},
        {"length 0", put("results/text.qrt", fixture_poke_u16(text, 10, 0)), "Results text record invalid.",
         nullptr},
        {"length 31", put("results/text.qrt", labels_with(false, 331, std::string(31, 'R'))), nullptr, nullptr},
        {"length 32", put("results/text.qrt", labels_with(false, 331, std::string(32, 'R'))),
         "Results text record invalid.", nullptr},
        {"no 436", put("results/text.qrt", labels_with(false, 436, "", 0)), "Missing results ordinal or label.",
         nullptr},
        {"no 331", put("results/text.qrt", labels_with(false, 331, "", 1)), "Missing results ordinal or label.",
         nullptr},
        {"no driver 194", put("results/text.qrt", labels_with(false, 194, "", 2)),
         "Missing results driver or singular label.", nullptr},
        {"no 439", put("results/text.qrt", labels_with(false, 439, "", 3)),
         "Missing results driver or singular label.", nullptr},
        {"background short", put("results/background.rgba", fixture_truncate(background, 1)),
         "Results background length invalid.", nullptr},
        {"background missing", drop("results/background.rgba"), "Results background loading failed.", nullptr},
        {"font 2 missing", drop("results/font2-metrics.qvf"), "Results font loading failed.", nullptr},
        {"font 2 of 169", [](taxi_drive_art_memory &m) {
             // Metrics and sheet are both made for 169 glyphs, so they agree with each other and
             // the count itself is what is refused.
             end_run_fixture_file(m, "results/font2-metrics.qvf") = font_metrics(169, 1, false);
             end_run_fixture_file(m, "results/font2.rgba") = font_sheet(169, 1);
         }, "Results font loading failed.", nullptr},
        {"layout long", put("name-entry/layout.qnl", fixture_extend(fixture_asset_bytes("name-entry/layout.qnl"), 1)),
         nullptr, "Name ring layout invalid."},
        {"characters short",
         put("results/name-characters.qvn", fixture_truncate(fixture_asset_bytes("results/name-characters.qvn"), 1)),
         nullptr, "Name ring character table invalid."},
        {"ring of 95", [](taxi_drive_art_memory &m) {
             // One glyph fewer than the 96 of the good ring font, again with a sheet to match.
             end_run_fixture_file(m, "name-entry/font2-metrics.qvf") = font_metrics(95, 1, false);
             end_run_fixture_file(m, "name-entry/font2.rgba") = font_sheet(95, 1);
         }, nullptr, "Name ring glyph art invalid."},
        {"label font of 223", [](taxi_drive_art_memory &m) {
             // Variants and kerning are given along with the count, and the sheet is made for the
             // same 223 glyphs and 3 variants.
             end_run_fixture_file(m, "name-entry/font1-metrics.qvf") = font_metrics(223, 3, true);
             end_run_fixture_file(m, "name-entry/font1.rgba") = font_sheet(223, 3);
         }, nullptr, "Name label font invalid."},
        {"name background long",
         put("name-entry/background.rgba", fixture_extend(fixture_asset_bytes("name-entry/background.rgba"), 4)),
         nullptr, "Name ring background invalid."},
        {"name count 104", put("name-entry/text.qrt", fixture_poke_u32(results_gen_text_bytes(true), 4, 104)),
         nullptr, "Name label header invalid."},
        {"name cut in a head",
         put("name-entry/text.qrt", fixture_truncate(results_gen_text_bytes(true), 4 + 5)), nullptr,
         "Name labels truncated."},
        {"name cut in a text", put("name-entry/text.qrt", fixture_truncate(results_gen_text_bytes(true), 1)), nullptr,
         "Name label truncated."},
        {"name one byte after", put("name-entry/text.qrt", fixture_extend(results_gen_text_bytes(true), 1)), nullptr,
         "Name label length invalid."},
        {"name byte 0x1F", put("name-entry/text.qrt", fixture_poke_u8(results_gen_text_bytes(true), 12, 0x1F)),
         nullptr, "Name label byte invalid."},
        {"name ordinal 438", put("name-entry/text.qrt", labels_with(true, 437, "", 438)), nullptr,
         "Name label record invalid."},
        {"name without 437", put("name-entry/text.qrt", labels_with(true, 437, "", 5)), nullptr, nullptr},
        {"name no 337", put("name-entry/text.qrt", labels_with(true, 337, "", 5)), nullptr,
         "Missing name-entry ordinal/prompt."},
        {"name no driver 176", put("name-entry/text.qrt", labels_with(true, 176, "", 5)), nullptr,
         "Missing name-entry driver."},
    };
    for (const refusal &c : cases) {
        taxi_drive_art_memory m = end_run_fixture_files();
        c.change(m);
        const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
        auto results = std::make_unique<taxi_results_sources>();
        // A mark set before the read: a reader that cleared or overwrote the labels before finding
        // the fault would lose it.
        results->labels.present[5] = 1;
        EXPECT_EQ(sentence(taxi_results_sources_read(end_run_fixture_executable(), &files, results.get())),
                  sentence(c.results))
            << c.name;
        // Checked only for a refused read, since a successful one is free to replace the labels.
        if (c.results) {
            EXPECT_EQ(results->labels.present[5], 1) << c.name << ": left as it was";
        }
        auto name = std::make_unique<taxi_name_sources>();
        // Runs on the same damaged set whatever the results reader returned. EXPECT lets the
        // remaining rows run after a mismatch, and the row's name tells which one failed.
        EXPECT_EQ(sentence(taxi_name_sources_read(end_run_fixture_executable(), &files, name.get())),
                  sentence(c.name_entry))
            << c.name;
    }
}
