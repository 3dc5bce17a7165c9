/*
 * Checks the demo's text file parser, its art loader, the blink of the prompt and the overlay
 * drawn on the GPU. The refusal tests build good data in memory, spoil it a little in each row and
 * compare the sentence that comes back, where null means success. The drawing tests share the
 * global attract_overlay: the fixture resets it and points its view at ranking rows and files on
 * disk, a test changes the view, and draw() renders and reads the frame back. A change to the view
 * lasts until TearDown, so the order of statements in a drawing test matters.
 */
#include "gpu/attract_prompt.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/flows/results_flow.h"
#include "tests/gpu/layer_golden.h"
#include "tools/assetgen/attract_gen.h"

namespace {

// The art tests read from memory, so nothing need exist at this path. It must have a folder part,
// though: the bare name in the "no folder" row is refused.
const char *const kExecutable = "/opt/kestrive/bin/kestrive";

// The text file's records, to be changed before they are written.
struct text_record {
    // 30 and 31 are the two prompt lines and 320 to 329 the ten rank words. The rows that use 29,
    // 32, 319 and 330 sit one step outside these ranges.
    uint16_t code;
    std::string text;
};
// The tests index this list: places 0 and 1 hold the prompt lines and 2 to 11 the rank words. A
// new order in the generator would change what each row breaks.
std::vector<text_record> generated_records()
{
    std::vector<text_record> r;
    for (const attract_gen_text &t : attract_gen_texts)
        r.push_back({t.code, t.text});
    return r;
}
// Writes an 8-byte head, which is the tag, the record count and three zeros, then the records,
// whose texts have no terminator. The count comes from the list, so a dropped record gives a
// shorter file that still agrees with itself; a test that wants a false count changes byte 4
// afterwards.
std::vector<uint8_t> text_bytes(const std::vector<text_record> &records)
{
    std::vector<uint8_t> out = {'Q', 'R', 'T', '1', static_cast<uint8_t>(records.size()), 0, 0, 0};
    for (const text_record &r : records) {
        const size_t n = r.text.size();
        // Code and length are 16 bits each, low byte first: code 320 is 0x0140 and goes out as
        // 0x40, 0x01.
        out.insert(out.end(), {static_cast<uint8_t>(r.code), static_cast<uint8_t>(r.code >> 8),
                               static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
        out.insert(out.end(), r.text.begin(), r.text.end());
    }
    return out;
}

// A full set that the loader accepts, as the "generated" row shows; each other row starts from it.
// The names must be those the loader asks for.
taxi_drive_art_memory attract_files()
{
    taxi_drive_art_memory m;
    const font_gen_font prompt = attract_gen_prompt_font(), score = attract_gen_score_font();
    m.files.push_back({"attract/font0-metrics.qvf", font_gen_metrics_bytes(prompt)});
    m.files.push_back({"attract/font0.rgba", prompt.sheet});
    m.files.push_back({"attract/text.qrt", attract_gen_text_bytes()});
    m.files.push_back({"attract/font1-metrics.qvf", font_gen_metrics_bytes(score)});
    m.files.push_back({"attract/font1.rgba", score.sheet});
    for (uint32_t d = 0; d < 4; ++d)
        m.files.push_back({"attract/driver" + std::to_string(d) + ".rgba", attract_gen_portrait_bytes(d)});
    return m;
}

// Returns the stored bytes themselves, so that callers change them in place. An unknown name fails
// the test, and the static empty vector is there because a reference has to be returned.
std::vector<uint8_t> &file(taxi_drive_art_memory &m, const std::string &name)
{
    for (auto &f : m.files)
        if (f.name == name)
            return f.bytes;
    ADD_FAILURE() << name;
    static std::vector<uint8_t> none;
    return none;
}

// Keeps only the verdict, null or a sentence, for the tests that don't look at the parsed lines.
const char *parse(const std::vector<uint8_t> &bytes)
{
    taxi_attract_text text{};
    return taxi_attract_text_parse(bytes.data(), bytes.size(), &text);
}

// Lets results be compared by content: a std::string can't be built from null, and comparing two
// char pointers would compare addresses.
std::string sentence(const char *s) { return s ? s : "(none)"; }

} // namespace

TEST(AttractText, ReadsEveryLineOfItsCode)
{
    // Records in an order other than the codes': each lands on its own line.
    std::vector<text_record> records = generated_records();
    // The swaps bring a rank word to the front and send a prompt line to the end, so a parser that
    // went by position would put a rank word into prompt[0].
    std::swap(records[0], records[11]);
    std::swap(records[1], records[5]);
    const std::vector<uint8_t> bytes = text_bytes(records);
    taxi_attract_text text{};
    ASSERT_EQ(taxi_attract_text_parse(bytes.data(), bytes.size(), &text), nullptr);
    EXPECT_STREQ(text.prompt[0], "PRESS START");
    EXPECT_STREQ(text.prompt[1], "TO PLAY");
    EXPECT_STREQ(text.rank[0], "1ST");
    EXPECT_STREQ(text.rank[9], "10TH");
}

// A row can edit the records before they are laid out, the bytes afterwards, or both. Record edits
// keep the count and the lengths true, so it takes a byte edit to make the head and the contents
// disagree.
TEST(AttractText, RefusesEachBrokenFileWithItsSentence)
{
    using records_edit = std::function<void(std::vector<text_record> *)>;
    using bytes_edit = std::function<void(std::vector<uint8_t> *)>;
    struct row {
        const char *name;
        records_edit records;
        bytes_edit bytes;
        const char *expected;
    };
    // The longest text accepted and the shortest one refused for its length.
    const std::string longest(127, 'A'), too_long(128, 'A');
    // A good file has twelve records. The rows that drop one also put the count back to 12,
    // because a count of 11 is refused at the head and the missing record would never be reached.
    const row rows[] = {
        {"generated", nullptr, nullptr, nullptr},
        {"127 characters", [&](auto *r) { (*r)[0].text = longest; }, nullptr, nullptr},
        {"128 characters", [&](auto *r) { (*r)[0].text = too_long; }, nullptr, "Demo text length invalid."},
        {"empty text", [](auto *r) { (*r)[3].text = ""; }, nullptr, "Demo text length invalid."},
        {"code 29", [](auto *r) { (*r)[0].code = 29; }, nullptr, "Demo prompt records invalid."},
        {"code 32", [](auto *r) { (*r)[1].code = 32; }, nullptr, "Demo prompt records invalid."},
        {"code 319", [](auto *r) { (*r)[2].code = 319; }, nullptr, "Demo prompt records invalid."},
        {"code 330", [](auto *r) { (*r)[11].code = 330; }, nullptr, "Demo prompt records invalid."},
        // A code given twice leaves another line without its text.
        {"prompt line twice", [](auto *r) { (*r)[1].code = 30; }, nullptr, "Demo prompt records invalid."},
        {"rank word twice", [](auto *r) { (*r)[11].code = 320; }, nullptr, "Demo prompt records invalid."},
        {"tag", nullptr, [](auto *b) { (*b)[3] = '2'; }, "Demo text header invalid."},
        {"count 11", nullptr, [](auto *b) { (*b)[4] = 11; }, "Demo text header invalid."},
        {"count 13", nullptr, [](auto *b) { (*b)[4] = 13; }, "Demo text header invalid."},
        {"head only", nullptr, [](auto *b) { b->resize(7); }, "Demo text header invalid."},
        {"eleven records", [](auto *r) { r->pop_back(); }, [](auto *b) { (*b)[4] = 12; },
         "Demo text record missing."},
        {"half a record head", [](auto *r) { r->pop_back(); },
         [](auto *b) {
             (*b)[4] = 12;
             // The two code bytes of 329 (0x0149) with no length after them, half of the four
             // bytes that open a record.
             b->insert(b->end(), {0x49, 0x01});
         },
         "Demo text record missing."},
        {"short last text", nullptr, [](auto *b) { b->pop_back(); }, "Demo text length invalid."},
        {"a byte after", nullptr, [](auto *b) { b->push_back(0); }, "Demo prompt records invalid."},
    };
    for (const row &r : rows) {
        std::vector<text_record> records = generated_records();
        // A null edit makes an empty std::function, which would throw if it were called.
        if (r.records)
            r.records(&records);
        std::vector<uint8_t> bytes = text_bytes(records);
        if (r.bytes)
            r.bytes(&bytes);
        EXPECT_EQ(sentence(parse(bytes)), sentence(r.expected)) << r.name;
    }
}

TEST(AttractText, RefusalLeavesTheTextAsItWas)
{
    std::vector<text_record> records = generated_records();
    // Code 320 now stands twice. Its word belongs in rank[0], so KEPT would be overwritten there
    // by a parser that stored lines before it had checked all the records.
    records[11].code = 320;
    const std::vector<uint8_t> bytes = text_bytes(records);
    taxi_attract_text text{};
    std::strcpy(text.rank[0], "KEPT");
    ASSERT_NE(taxi_attract_text_parse(bytes.data(), bytes.size(), &text), nullptr);
    EXPECT_STREQ(text.rank[0], "KEPT");
}

TEST(AttractArt, RefusesEachBrokenFileWithItsSentence)
{
    using edit = std::function<void(taxi_drive_art_memory *)>;
    struct row {
        const char *name;
        edit change;
        const char *executable;
        const char *expected;
    };
    // The inner lambda copies its arguments with [=], since it runs after the outer call has
    // returned. The rows use byte 6 of a metrics file for the bias and byte 4 for the glyph count;
    // byte 8 of text.qrt is the low byte of the first record's code.
    auto poke_head = [](const char *name, size_t at, uint8_t v) {
        return [=](taxi_drive_art_memory *m) { file(*m, name)[at] = v; };
    };
    // Erasing moves the next file into place i and the loop then steps over it. That loses
    // nothing, as a name occurs once in the set.
    auto drop = [](const char *name) {
        return [=](taxi_drive_art_memory *m) {
            for (size_t i = 0; i < m->files.size(); ++i)
                if (m->files[i].name == name)
                    m->files.erase(m->files.begin() + static_cast<std::ptrdiff_t>(i));
        };
    };
    // The sum is signed, so a delta of -1 takes a portrait from 1,024 bytes to 1,023. Growth adds
    // zero bytes.
    auto resize = [](const char *name, int delta) {
        return [=](taxi_drive_art_memory *m) {
            std::vector<uint8_t> &b = file(*m, name);
            b.resize(static_cast<size_t>(static_cast<int64_t>(b.size()) + delta));
        };
    };
    const row rows[] = {
        {"generated", nullptr, kExecutable, nullptr},
        {"no folder", nullptr, "kestrive", "Demo font path failed."},
        {"prompt font missing", drop("attract/font0.rgba"), kExecutable, "Original demo font invalid."},
        {"prompt font bias 2", poke_head("attract/font0-metrics.qvf", 6, 2), kExecutable,
         "Original demo font invalid."},
        {"prompt sheet short", resize("attract/font0.rgba", -1), kExecutable, "Original demo font invalid."},
        {"text missing", drop("attract/text.qrt"), kExecutable, "Demo text header invalid."},
        {"text code twice", poke_head("attract/text.qrt", 8, 31), kExecutable, "Demo prompt records invalid."},
        {"score font bias 1", poke_head("attract/font1-metrics.qvf", 6, 1), kExecutable,
         "Original demo score font invalid."},
        {"score font 154 glyphs", poke_head("attract/font1-metrics.qvf", 4, 154), kExecutable,
         "Original demo score font invalid."},
        {"portrait missing", drop("attract/driver3.rgba"), kExecutable, "Original demo portrait invalid."},
        {"portrait 1,023 bytes", resize("attract/driver1.rgba", -1), kExecutable, "Original demo portrait invalid."},
        {"portrait 1,025 bytes", resize("attract/driver0.rgba", 1), kExecutable, "Original demo portrait invalid."},
    };
    for (const row &r : rows) {
        // Built anew for each row, so that the damage done by one does not reach the next.
        taxi_drive_art_memory m = attract_files();
        if (r.change)
            r.change(&m);
        const taxi_drive_art_files files = taxi_drive_art_memory_files(&m);
        auto art = std::make_unique<taxi_attract_art>();
        EXPECT_EQ(sentence(taxi_attract_art_read(r.executable, &files, art.get())), sentence(r.expected)) << r.name;
    }
}

TEST(AttractPrompt, BlinksOffForSixteenOfEveryHundredAndTwentyEightCounts)
{
    // The prompt is dark while bits 4, 5 and 6 are all set, from 0x70 to 0x7F. 0x30, 0x50 and 0x60
    // each lack one of the three and catch a test of fewer bits. Higher bits don't count:
    // 0xFFFFFF8F leaves 0x0F, which is lit.
    const struct {
        uint32_t counter;
        int visible;
    } rows[] = {{0x00, 1}, {0x6F, 1}, {0x70, 0}, {0x7F, 0}, {0x80, 1}, {0x30, 1}, {0x50, 1}, {0x60, 1},
                {0xF0, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFF8Fu, 1}};
    for (const auto &r : rows)
        EXPECT_EQ(taxi_attract_prompt_visible(r.counter), r.visible) << std::hex << r.counter;
    // Each result is 0 or 1, so the sum counts the lit steps. The loop starts at 128,000, a
    // multiple of 128, and covers one whole cycle: 128 - 16 = 112.
    int shown = 0;
    for (uint32_t c = 0; c < 128; ++c)
        shown += taxi_attract_prompt_visible(c + 1000u * 128u);
    EXPECT_EQ(shown, 112);
}

TEST(AttractPrompt, ShowsAFullStopInTheInitialsAsAPlus)
{
    // Initials are three bytes without a terminator. The function adds one, which is why out has
    // room for four.
    const uint8_t rows[][3] = {{'A', '.', 'B'}, {'.', '.', '.'}, {'+', 'Z', ' '}};
    const char *const shown[] = {"A+B", "+++", "+Z "};
    for (int i = 0; i < 3; ++i) {
        char out[4];
        taxi_attract_initials(rows[i], out);
        EXPECT_STREQ(out, shown[i]);
    }
}

namespace {

// The ranking rows of the overlay tests: initials, a zero, the driver in the
// flag byte's bits 5-6, then cents in the low 7 bits of 24 bits of money.
std::vector<uint8_t> ranking_rows()
{
    std::vector<uint8_t> rows(80, 0);
    const char *const initials[10] = {"ACE", "B.B", "CAT", "DOG", "EEL", "FOX", "GNU", "HEN", "IBX", "JAY"};
    const uint32_t dollars[10] = {12345, 9876, 5000, 1200, 999, 850, 600, 420, 100, 0};
    for (uint32_t k = 0; k < 10; ++k) {
        uint8_t *row = &rows[8 * k];
        std::memcpy(row, initials[k], 3);
        // The four drivers take turns: k = 5 gives driver 1 and the byte 0x20.
        row[4] = static_cast<uint8_t>((k & 3) << 5);
        // Row 1 is 9,876 dollars and 11 cents: 9876 * 128 + 11 = 1,264,139 = 0x134A0B, stored as
        // 0B 4A 13. Cents reach 99 in row 9 and so stay within 7 bits, which leaves 17 bits for
        // the dollars.
        const uint32_t money = (dollars[k] << 7) | (k * 11 % 100);
        row[5] = static_cast<uint8_t>(money);
        row[6] = static_cast<uint8_t>(money >> 8);
        row[7] = static_cast<uint8_t>(money >> 16);
    }
    return rows;
}

// Has the type that the view's cash_format needs. The result is passed on, because the overlay
// reports an error when the formatter returns -1.
int results_cash(char out[32], uint64_t dollars, uint32_t cents)
{
    return taxi_results_cash_format(out, dollars, cents);
}

// The view holds plain pointers to disk and rows, so both are members and outlive the draws of a
// test.
class AttractOverlay : public GpuLayer {
protected:
    taxi_drive_art_files disk = taxi_drive_art_disk_files();
    std::vector<uint8_t> rows = ranking_rows();

    void SetUp() override
    {
        GpuLayer::SetUp();
        // The overlay is global: without this, settings and the upload count of an earlier test
        // would carry over.
        taxi_attract_overlay_reset(&attract_overlay);
        taxi_attract_view &v = attract_overlay.view;
        v.live_attract = 1;
        v.city_fade_cap = 31;
        v.ranking = rows.data();
        v.cash_format = results_cash;
        v.executable_path = layer_executable().c_str();
        v.files = &disk;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, while what the base class set up still stands.
        taxi_attract_overlay_reset(&attract_overlay);
        GpuLayer::TearDown();
    }
    // Expects success, so the tests of a refusal call draw_attract_prompt themselves. The check is
    // an EXPECT because an ASSERT can't be used in a function that returns a value.
    std::vector<uint8_t> draw(int32_t w = 1280, int32_t h = 720)
    {
        size(w, h);
        EXPECT_EQ(sentence(draw_attract_prompt(w, h)), sentence(nullptr));
        return sampled(w, h);
    }
};

} // namespace

TEST_F(AttractOverlay, GoldenPrompt)
{
    // Below 0x70, so the prompt is lit.
    attract_overlay.view.presentation_counter = 5;
    layer_golden_check("attract-prompt", draw());
}

TEST_F(AttractOverlay, GoldenRankingTable)
{
    taxi_attract_view &v = attract_overlay.view;
    v.presentation_counter = 0x70; // the prompt's dark phase
    v.scores_shown = 1;
    v.scores_page = 1;
    v.scores_revealed = 20;
    // The table spans the whole frame, wider than the handheld column at
    // 16:9: it is drawn at the handheld's own size.
    layer_golden_check("attract-ranking", draw(240, 160));
}

TEST_F(AttractOverlay, DrawsNothingOutsideTheDemoOrInThePromptsDarkPhase)
{
    // The prompt is lit in this frame, as SetUp leaves the demo live. The last check needs that:
    // if no frame ever showed a prompt, the comparison of off and dark would pass and prove
    // nothing.
    const std::vector<uint8_t> empty = draw();
    attract_overlay.view.live_attract = 0;
    const std::vector<uint8_t> off = draw();
    attract_overlay.view.live_attract = 1;
    attract_overlay.view.presentation_counter = 0x70;
    const std::vector<uint8_t> dark = draw();
    EXPECT_EQ(off, dark);
    EXPECT_NE(empty, dark);
}

TEST_F(AttractOverlay, RevealsAtMostTwentyEntries)
{
    taxi_attract_view &v = attract_overlay.view;
    v.presentation_counter = 0x70;
    v.scores_shown = 1;
    // Nineteen must look different from twenty, or the match between 20 and 255 would also hold if
    // the last entry were never drawn.
    v.scores_revealed = 19;
    const std::vector<uint8_t> nineteen = draw(240, 160);
    v.scores_revealed = 20;
    const std::vector<uint8_t> twenty = draw(240, 160);
    v.scores_revealed = 255;
    EXPECT_EQ(draw(240, 160), twenty);
    EXPECT_NE(nineteen, twenty);
}

TEST_F(AttractOverlay, FailsForAPageBeyondTheSecondOrMoneyItCannotShow)
{
    taxi_attract_view &v = attract_overlay.view;
    v.scores_shown = 1;
    v.scores_revealed = 20;
    // Pages count from 0, so 2 is the first one refused.
    v.scores_page = 2;
    size(240, 160);
    EXPECT_EQ(sentence(draw_attract_prompt(240, 160)), "Demo score page invalid.");
    v.scores_page = 0;
    // A lambda without captures converts to the plain function pointer that the view holds.
    v.cash_format = [](char *, uint64_t, uint32_t) { return -1; };
    EXPECT_EQ(sentence(draw_attract_prompt(240, 160)), "Demo score money invalid.");
    // Fewer than eleven entries never reach the money column.
    v.scores_revealed = 10;
    EXPECT_EQ(sentence(draw_attract_prompt(240, 160)), sentence(nullptr));
}

TEST_F(AttractOverlay, DerivesTheGlyphsAgainOnlyWhenTheFadeCapChanges)
{
    const uint32_t all = 2 + TAXI_ATTRACT_PORTRAITS; // the two atlases and the portraits
    const std::vector<uint8_t> bright = draw();
    EXPECT_EQ(attract_overlay.glyph_uploads, all);
    draw();
    EXPECT_EQ(attract_overlay.glyph_uploads, all);
    attract_overlay.view.city_fade_cap = 8;
    const std::vector<uint8_t> faded = draw();
    EXPECT_EQ(attract_overlay.glyph_uploads, 2 * all);
    EXPECT_NE(bright, faded);
    attract_overlay.view.city_fade_cap = 31;
    // Going back to 31 must give the first frame again to the byte. That holds only if each
    // derivation starts from the uncapped glyphs, since colours lost to the cap of 8 can't be
    // recovered from the faded ones.
    EXPECT_EQ(draw(), bright);
}
