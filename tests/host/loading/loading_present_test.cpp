/*
 * Covers the loading screen from its call script to its publication. taxi_loading_present sends an
 * ordered list of sites to a callback: here either record_call, which logs them, or a chain of
 * layers in which each layer answers its own sites and passes the others on to record_final. The
 * picture lands in the rig's page, the text and objects in its sprite queue. The pending form
 * splits the blocking presentation into prepare, begin and poll, called in that order, with
 * deliver_vblank supplying the VBlank that lets a poll complete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/le.h"
#include "display/graphics/owned_taxi.h"
#include "frontend/screens/loading_screen.h"
#include "host/loading/loading_pending.h"
#include "tests/support/fixture.h"
#include "tests/support/owned_graphics.h"
#include "tools/assetgen/graphics_package_gen.h"

namespace {

// The generated package's string table, and a free spot for test texts.
constexpr uint32_t kStrings = GRAPHICS_GEN_LOADING_STRINGS;
constexpr uint32_t kStringCount = GRAPHICS_GEN_LOADING_STRING_COUNT;
constexpr uint32_t kScratchText = 0x08700000;
// From the space, 32, to '~', 126, both included: 126 - 32 + 1 = 95.
constexpr uint32_t kFontGlyphs = 95; // set 0: the space and '!'..'~'

// Package addresses start at TAXI_ROM, so subtracting it gives the offset in the image. There is
// no bounds check here; the caller must name an address inside the package.
uint32_t peek_u32(const uint8_t *image, uint32_t address) { return taxi_le_u32(image + (address - TAXI_ROM)); }

void poke_text(uint8_t *image, uint32_t address, const char *text)
{
    // The terminator is copied too, so a short text is not followed by the tail of a longer one
    // poked earlier.
    std::memcpy(image + (address - TAXI_ROM), text, std::strlen(text) + 1);
}

// The owned graphics over the generated package, which holds the loading
// screen's strings, picture, sprite-bank art and font.
struct loading_rig {
    // Once rig() has run, members of this struct point at one another, so a rig must stay at one
    // address. It must not be copied or moved as a value.
    owned_graphics g;
    uint32_t string_table = kStrings;
    // 0xEE differs from the clear colour 3, so a page still full of it has been neither cleared
    // nor drawn on.
    std::vector<uint8_t> page = std::vector<uint8_t>(TAXI_LOADING_PAGE_BYTES, 0xEE);
    // The inputs hold the address of this pointer, not the page itself, so changing it redirects
    // composing to another page. The page-pair tests rely on that.
    uint8_t *page_pointer = nullptr;
    uint8_t clear_colour = 3;
    uint16_t obj_colour = 0;
    taxi_ordinary_loading_inputs inputs{};
    taxi_loading_layers layers{};
    std::vector<uint32_t> final_sites;
    uint8_t picture[TAXI_LOADING_PICTURE_BYTES];
    // The presentation the loading screen is shown with.
    taxi_registered_fade fade{};
    taxi_display_part display{};
    uint16_t fade_word = 0;
    taxi_ordinary_presentation_owner owner{};
    taxi_host_time host{};
    taxi_presentation presentation{};
    // deliver_vblank signals this state; until then a begun presentation polls as 0.
    taxi_frame_wait_state wait{1, 0};
    // Same values as kScreen: 240 by 160, the content gate open, and sprite bank 2. Tests that
    // close the gate of a pending record change this copy.
    taxi_loading_context context{240, 160, 0, 0, 2, 0};
    taxi_ordinary_loading_publication published{};
    taxi_ordinary_loading_pending pending{};
    std::vector<uint32_t> input_reads; // frame counter at each input read
    int input_answer = 0;
};

// Answers 0 to any site of the presentation, so the input callback is the one place where a test
// makes a presentation fail.
int any_site(void *, taxi_presentation *, uint32_t, uint32_t) { return 0; }

int read_input(void *user, taxi_host_time *host, taxi_presentation *, uint32_t, uint32_t)
{
    loading_rig *r = static_cast<loading_rig *>(user);
    // Saving the counter at the moment of the read lets the pending test show that input is read
    // after the VBlank has advanced it, not before.
    r->input_reads.push_back(host->frame_counter);
    return r->input_answer;
}

void bind_presentation(loading_rig *r)
{
    owned_graphics &g = r->g;
    taxi_palette_fade_setup(&r->fade, 1, 32, TAXI_FADE_WORD_CAP, TAXI_FADE_WORD_CAP);
    r->fade.fade.level = 31;
    r->display = {&g.table, &g.ram, &r->fade, g.package.image, g.package.size, 240, 160};
    r->owner = {&g.owner, &r->display, &g.copies, &g.request, &r->fade_word, any_site, nullptr};
    taxi_host_time_reset(&r->host);
    // The host's counter, its last presented counter and the presentation's counter all start at
    // 40. The delta published later is the distance from there, so one delivered frame gives
    // counter 41 and delta 1.
    r->host.frame_counter = 40;
    r->host.presented.last_counter = 40;
    r->presentation.current_counter = 40;
    taxi_presentation_reset(&r->presentation, 0, 0);
    taxi_ordinary_loading_pending &p = r->pending;
    // The zeroed record is an idle one with no palette mirror, no pre-wait callback and no copy
    // sources; tests add those they need.
    p = {};
    p.context = &r->context;
    p.inputs = &r->inputs;
    p.owner = &r->owner;
    p.host_time = &r->host;
    p.presentation = &r->presentation;
    p.frame_wait = &r->wait;
    p.input_call = read_input;
    p.input_user = r;
    p.publication = &r->published;
}

int record_final(void *user, const taxi_loading_context *, uint32_t site, const uint32_t *, const taxi_loading_position *,
                 uint32_t *out)
{
    loading_rig *r = static_cast<loading_rig *>(user);
    r->final_sites.push_back(site);
    *out = 0;
    // This handler stands at the end of the chain. Accepting the present alone means that a site
    // no layer answered turns into a failure of the whole script.
    return site == TAXI_LOADING_SITE_PRESENT ? 0 : -1;
}

std::unique_ptr<loading_rig> rig()
{
    auto r = std::make_unique<loading_rig>();
    // EXPECT is used because the fatal ASSERT macros return without a value, which does not
    // compile in a function that returns one.
    EXPECT_EQ(owned_graphics_load(&r->g, fixture_asset_path("taxis/graphics.qvg").c_str()), 0);
    // The picture is copied out after the package is loaded, so tests can build the expected page
    // from it without going through the layers.
    std::memcpy(r->picture, r->g.package.image + (uint32_t{TAXI_LOADING_IMAGE} - uint32_t{TAXI_ROM}),
                sizeof r->picture);
    r->page_pointer = r->page.data();
    // These are mostly addresses of rig members, so a later change to a member, such as
    // clear_colour or page_pointer, is seen without rebuilding the inputs. The layers are built
    // from this record, which is why it is filled first.
    r->inputs = {&r->g.owner,     &r->g.copies,    &r->g.request, &r->string_table, &r->page_pointer,
                 r->page.size(),  &r->clear_colour, &r->obj_colour, record_final,    r.get(),
                 taxi_loading_image_placement};
    EXPECT_EQ(taxi_loading_layers_build(&r->layers, &r->inputs), 0);
    r->layers.objects.width = 240; // for the text calls made here directly
    r->layers.objects.height = 160;
    bind_presentation(r.get());
    return r;
}

// The fixed context for tests that call the script or the chain directly. The 2 is the sprite
// bank.
constexpr taxi_loading_context kScreen{240, 160, 0, 0, 2, 0};

struct recorded_call {
    uint32_t site;
    std::vector<uint32_t> words;
    bool positioned;
    taxi_loading_position position;
};

struct recorder {
    std::vector<recorded_call> calls;
    // SIZE_MAX is an index no call reaches, so by default nothing fails.
    size_t fail_at = SIZE_MAX;
};

int record_call(void *user, const taxi_loading_context *, uint32_t site, const uint32_t *words,
                const taxi_loading_position *position, uint32_t *out)
{
    recorder *r = static_cast<recorder *>(user);
    r->calls.push_back({site, std::vector<uint32_t>(words, words + TAXI_LOADING_WORDS), position != nullptr,
                        position ? *position : taxi_loading_position{}});
    *out = 0x08123400u + static_cast<uint32_t>(r->calls.size());
    return r->calls.size() - 1 == r->fail_at ? 1 : 0;
}

TEST(LoadingScript, SitesWordsAndPositionsInOrder)
{
    const uint32_t S = TAXI_LOADING_IMAGE_SIZE, I = TAXI_LOADING_IMAGE;
    // The string looked up just before each text line is its word 3.
    const std::vector<recorded_call> expected = {
        {TAXI_LOADING_SITE_CLEAR, {0, 0, 240, 160, 0, 0, 0, 0, 0}, false, {}},
        {TAXI_LOADING_SITE_STRING, {148, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}},
        {TAXI_LOADING_SITE_TEXT, {0, 120, 71, 0x08123402, 0, 0, 4, 0, 256}, false, {}},
        {TAXI_LOADING_SITE_STRING, {149, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}},
        {TAXI_LOADING_SITE_TEXT, {0, 120, 81, 0x08123404, 0, 0, 4, 0, 256}, false, {}},
        {TAXI_LOADING_SITE_OBJECT, {0, 7, 0, 0, 1, 0, 0, 0, 0}, true, {72, 120, 0}},
        {TAXI_LOADING_SITE_OBJECT, {1, 7, 0, 0, 1, 0, 0, 0, 0}, true, {104, 120, 0}},
        {TAXI_LOADING_SITE_OBJECT, {2, 7, 0, 0, 1, 0, 0, 0, 0}, true, {136, 120, 0}},
        {TAXI_LOADING_SITE_IMAGE, {0, 0, S, I, 1, 0, 0, 0, 0}, false, {}},
        {TAXI_LOADING_SITE_IMAGE, {0, 60, S, I, 1, 0, 0, 0, 0}, false, {}},
        {TAXI_LOADING_SITE_IMAGE, {0, 120, S, I, 1, 0, 0, 0, 0}, false, {}},
        {TAXI_LOADING_SITE_SPRITE, {0x080FD5FC + 2 * 1024, 0, 0, 2, 1, 0, 0, 0, 0}, false, {}},
        {TAXI_LOADING_SITE_OBJECT, {0, 2, 0, 0, 1, 0, 0, 0, 0}, true, {120, 24, 0}},
        {TAXI_LOADING_SITE_PRESENT, {0, 0, 0, 0, 0, 0, 0, 0, 0}, false, {}},
    };
    // record_call answers its n-th call with 0x08123400 + n. The string lookups are calls 2 and 4,
    // so the text lines must carry 0x08123402 and 0x08123404 in word 3, which shows each line uses
    // its own lookup.
    recorder rec;
    ASSERT_EQ(taxi_loading_present(&kScreen, record_call, &rec), 0);
    ASSERT_EQ(rec.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec.calls[i].site, expected[i].site);
        EXPECT_EQ(rec.calls[i].words, expected[i].words);
        EXPECT_EQ(rec.calls[i].positioned, expected[i].positioned);
        // Calls without a position were logged with a zeroed one, so these three comparisons hold
        // for them too; positioned tells a real zero from none.
        EXPECT_EQ(rec.calls[i].position.x, expected[i].position.x);
        EXPECT_EQ(rec.calls[i].position.y, expected[i].position.y);
        EXPECT_EQ(rec.calls[i].position.z, expected[i].position.z);
    }
    // A negative sprite bank reaches below the art's base address.
    taxi_loading_context low = kScreen;
    low.sprite_bank = -1;
    recorder rec_low;
    ASSERT_EQ(taxi_loading_present(&low, record_call, &rec_low), 0);
    // Call 11 is the sprite copy. Each bank is 1024 bytes: bank 2 gives 0x080FD5FC + 0x800 =
    // 0x080FDDFC above, and bank -1 gives 0x080FD1FC, so the bank must be treated as signed.
    EXPECT_EQ(rec_low.calls[11].words[0], 0x080FD5FCu - 1024u);
}

TEST(LoadingScript, GateAndFailingCalls)
{
    struct gate_case {
        int8_t gate;
        uint8_t off;
        size_t calls;
    } gates[] = {{-97, 0, 1}, {-128, 0, 1}, {-96, 0, 14}, {0, 0, 14}, {127, 0, 14}, {0, 1, 1}, {-96, 255, 1}};
    // Content runs when the gate is at least -96 and content_off is zero. Otherwise the script
    // stops after its clear, one call instead of 14, and still returns 0, so a closed gate is not
    // an error.
    for (const gate_case &c : gates) {
        taxi_loading_context ctx = kScreen;
        ctx.content_gate = c.gate;
        ctx.content_off = c.off;
        recorder rec;
        EXPECT_EQ(taxi_loading_present(&ctx, record_call, &rec), 0);
        EXPECT_EQ(rec.calls.size(), c.calls) << int{c.gate} << " " << int{c.off};
    }
    // A nonzero answer ends the script at that call with -1, the present included.
    for (size_t fail_at : {size_t{0}, size_t{1}, size_t{7}, size_t{13}}) {
        recorder rec;
        rec.fail_at = fail_at;
        EXPECT_EQ(taxi_loading_present(&kScreen, record_call, &rec), -1) << fail_at;
        // The failing call is itself logged, hence fail_at + 1. Index 13 is the present, the last
        // of the 14.
        EXPECT_EQ(rec.calls.size(), fail_at + 1);
    }
    // The recorder is null here, and record_call would dereference it, so the refusal has to come
    // before the first call.
    EXPECT_EQ(taxi_loading_present(nullptr, record_call, nullptr), -1);
    EXPECT_EQ(taxi_loading_present(&kScreen, nullptr, nullptr), -1);
}

TEST(LoadingStrings, LookupRows)
{
    auto r = rig();
    const uint8_t *image = r->g.package.image;
    const uint64_t size = r->g.package.size;
    // An entry's address: the table plus the word at index + 1.
    auto entry = [&](uint32_t index) { return kStrings + peek_u32(image, kStrings + 4 * (index + 1)); };
    ASSERT_EQ(peek_u32(image, kStrings), kStringCount);
    // If both lines had the same address, mixing up the two indices would go unnoticed below.
    ASSERT_NE(entry(148), entry(149));
    struct row {
        uint32_t table, index;
        int result;
        uint32_t out;
    } rows[] = {
        {0, 148, 0, TAXI_LOADING_TEXT_DEFAULT},
        {kStrings, 0, 0, entry(0)},
        {kStrings, 148, 0, entry(148)},
        {kStrings, 149, 0, entry(149)},
        {kStrings, kStringCount, 0, entry(kStringCount)}, // equal to the count: a table word
        {kStrings, kStringCount + 1, 0, TAXI_LOADING_TEXT_DEFAULT},
        {kStrings, 0xFFFFFFFFu, 0, TAXI_LOADING_TEXT_DEFAULT},
        {0x07FFFFFC, 0, -1, 0},                                        // below the package
        {static_cast<uint32_t>(TAXI_ROM + size - 4), 0, -1, 0},        // count readable, entries past the end
        {static_cast<uint32_t>(TAXI_ROM + size - 3), 0, -1, 0},        // count itself past the end
    };
    // An index above the count falls back to the default text, but a table that cannot be read
    // gives -1. The index 0xFFFFFFFF needs its range check before the + 1, which would wrap to 0
    // and read the count word as an entry.
    for (const row &c : rows) {
        uint32_t out = 0;
        EXPECT_EQ(taxi_string_lookup(image, size, c.table, c.index, &out), c.result) << std::hex << c.table;
        if (c.result == 0) {
            EXPECT_EQ(out, c.out) << std::hex << c.table << " " << c.index;
        }
    }
}

// A call on the chain of every layer.
int chain_call(loading_rig *r, int last, uint32_t site, std::vector<uint32_t> words,
               const taxi_loading_position *position = nullptr)
{
    // Padding with zeros up to the full word count lets the tables list just the leading words,
    // and keeps the layers from reading past a short vector.
    words.resize(TAXI_LOADING_WORDS, 0);
    // last names the final layer that takes part; sites belonging to later layers go straight to
    // the rig's final handler.
    taxi_loading_chain chain{&r->layers, last};
    uint32_t out = 0xFFFFFFFF;
    return taxi_loading_chain_call(&chain, &kScreen, site, words.data(), position, &out);
}

TEST(LoadingLayers, EachSiteAnsweredOrRefused)
{
    auto r = rig();
    const taxi_loading_position at{100, 50, 0};
    const uint32_t S = TAXI_LOADING_IMAGE_SIZE, I = TAXI_LOADING_IMAGE;
    uint32_t line = 0;
    // The text rows need a real string address, because the text layer reads the characters from
    // the package.
    ASSERT_EQ(taxi_string_lookup(r->g.package.image, r->g.package.size, kStrings, 148, &line), 0);
    struct row {
        const char *what;
        uint32_t site;
        std::vector<uint32_t> words;
        bool positioned;
        int answer;
    } rows[] = {
        {"clear", TAXI_LOADING_SITE_CLEAR, {0, 0, 240, 160}, false, 0},
        {"clear too wide", TAXI_LOADING_SITE_CLEAR, {0, 0, 241, 160}, false, -1},
        {"image row 60", TAXI_LOADING_SITE_IMAGE, {0, 60, S, I, 1}, false, 0},
        {"image other row", TAXI_LOADING_SITE_IMAGE, {0, 30, S, I, 1}, false, -1},
        {"image other x", TAXI_LOADING_SITE_IMAGE, {1, 0, S, I, 1}, false, -1},
        {"image other size", TAXI_LOADING_SITE_IMAGE, {0, 0, 0x00400041, I, 1}, false, -1},
        {"image other source", TAXI_LOADING_SITE_IMAGE, {0, 0, S, I + 1, 1}, false, -1},
        {"image other mode", TAXI_LOADING_SITE_IMAGE, {0, 0, S, I, 0}, false, -1},
        {"image extra word", TAXI_LOADING_SITE_IMAGE, {0, 0, S, I, 1, 0, 0, 0, 1}, false, -1},
        {"string", TAXI_LOADING_SITE_STRING, {148}, false, 0},
        {"sprite", TAXI_LOADING_SITE_SPRITE, {0x080FD5FC, 0, 0, 2, 1}, false, 0},
        {"object", TAXI_LOADING_SITE_OBJECT, {1, 7, 0, 0, 1}, true, 0},
        {"object without position", TAXI_LOADING_SITE_OBJECT, {1, 7, 0, 0, 1}, false, -1},
        {"object frame past the set", TAXI_LOADING_SITE_OBJECT, {3, 7, 0, 0, 1}, true, -1},
        {"object set 11", TAXI_LOADING_SITE_OBJECT, {0, 11, 0, 0, 1}, true, -1},
        {"text", TAXI_LOADING_SITE_TEXT, {0, 120, 71, line, 0, 0, 4, 0, 256}, false, 0},
        {"text other scale", TAXI_LOADING_SITE_TEXT, {0, 120, 71, line, 0, 0, 4, 0, 255}, false, -1},
        {"text other word 6", TAXI_LOADING_SITE_TEXT, {0, 120, 71, line, 0, 0, 3, 0, 256}, false, -1},
        {"present reaches the final handler", TAXI_LOADING_SITE_PRESENT, {}, false, 0},
        {"a site of no layer is refused at the end", 0x08026319, {}, false, -1},
    };
    // Each refused row changes one thing in an accepted call, so its -1 can be traced to that word
    // or to the missing position.
    for (const row &c : rows) {
        r->final_sites.clear();
        EXPECT_EQ(chain_call(r.get(), TAXI_LOADING_LAYER_CONTENT, c.site, c.words, c.positioned ? &at : nullptr),
                  c.answer)
            << c.what;
        // A layer that recognises a site but dislikes its words refuses it itself. It must not
        // pass it on, or the final handler would get a malformed call; so just the present and the
        // unknown site may appear in final_sites.
        const bool passed_on = c.site == TAXI_LOADING_SITE_PRESENT || c.site == 0x08026319;
        EXPECT_EQ(r->final_sites.size(), passed_on ? 1u : 0u) << c.what;
    }
    // A layer outside the chain passes its sites on: the final handler sees
    // them and refuses them.
    struct reach {
        int last;
        uint32_t site;
    } reaches[] = {{TAXI_LOADING_LAYER_STRINGS, TAXI_LOADING_SITE_CLEAR},
                   {TAXI_LOADING_LAYER_INDEXED, TAXI_LOADING_SITE_SPRITE},
                   {TAXI_LOADING_LAYER_SPRITES, TAXI_LOADING_SITE_OBJECT},
                   {TAXI_LOADING_LAYER_OBJECTS, TAXI_LOADING_SITE_TEXT}};
    for (const reach &c : reaches) {
        r->final_sites.clear();
        // One set of words serves all four sites, since no layer taking part examines them: the -1
        // comes from record_final, which is why the site must show up in final_sites.
        EXPECT_EQ(chain_call(r.get(), c.last, c.site, {0, 120, 71, line, 0, 0, 4, 0, 256}, &at), -1) << c.last;
        EXPECT_EQ(r->final_sites, std::vector<uint32_t>{c.site}) << c.last;
    }
    // The script also clears and draws text, and a chain ending at the strings or the objects
    // layer does not answer the text site, so neither can finish it.
    EXPECT_EQ(taxi_loading_strings_owned(&kScreen, &r->layers), -1);
    EXPECT_EQ(taxi_loading_objects_owned(&kScreen, &r->layers), -1);
}

TEST(LoadingLayers, WholeScreenComposedAndPresentedOnce)
{
    auto r = rig();
    const uint8_t before_total = r->g.queue.total;
    // Cleared first, so a request that differs from zero afterwards must have been written by this
    // presentation.
    r->g.request = {};
    ASSERT_EQ(taxi_ordinary_loading_present(&kScreen, &r->inputs), 0);
    EXPECT_EQ(r->final_sites, std::vector<uint32_t>{TAXI_LOADING_SITE_PRESENT});
    // The page: cleared to the clear colour, then the picture at the three rows.
    std::vector<uint8_t> expected(TAXI_LOADING_PAGE_BYTES, 3);
    for (uint32_t row : {0u, 60u, 120u})
        ASSERT_EQ(taxi_loading_image_placement(expected.data(), r->picture, row), 0);
    EXPECT_EQ(r->page, expected);
    // Four objects and the 20 non-space glyphs of the two lines.
    EXPECT_EQ(r->g.queue.total, before_total + 4 + 20);
    // The sprite bank is copied at once: its request names the bank's art.
    const taxi_transfer_request none{};
    EXPECT_NE(std::memcmp(&r->g.request, &none, sizeof none), 0);

    // Gate closed: only the clear, and the present never comes.
    auto closed = rig();
    taxi_loading_context ctx = kScreen;
    ctx.content_gate = -97;
    // The queue may already hold entries, so the count is compared with its value before the call,
    // not with zero.
    const uint8_t closed_total = closed->g.queue.total;
    ASSERT_EQ(taxi_ordinary_loading_present(&ctx, &closed->inputs), 0);
    EXPECT_TRUE(closed->final_sites.empty());
    EXPECT_EQ(closed->page, std::vector<uint8_t>(TAXI_LOADING_PAGE_BYTES, 3));
    EXPECT_EQ(closed->g.queue.total, closed_total);
}

TEST(LoadingLayers, GeneratedPackageGivesLegibleContent)
{
    auto r = rig();
    const uint8_t *image = r->g.package.image;
    const uint64_t size = r->g.package.size;
    // The two lines the script looks up, and the empty default text.
    struct line {
        uint32_t index;
        const char *text;
    } lines[] = {{148, "Loading..."}, {149, "Please Wait"}, {kStringCount + 1, ""}};
    for (const line &l : lines) {
        uint32_t at = 0;
        ASSERT_EQ(taxi_string_lookup(image, size, kStrings, l.index, &at), 0);
        // Lookups return package addresses, so TAXI_ROM comes off again to reach the characters.
        EXPECT_STREQ(reinterpret_cast<const char *>(image + (at - TAXI_ROM)), l.text) << l.index;
    }
    // The font set the ordinary slot names covers every printable character.
    const uint32_t font_set = r->g.fonts.slots[0].values[1];
    // The table's words after the first are offsets of the sets from the table's start, and a set
    // begins with its frame count. The outer read therefore gives the number of glyphs.
    EXPECT_EQ(peek_u32(image, TAXI_OBJ_TABLE + peek_u32(image, TAXI_OBJ_TABLE + 4 + 4 * font_set)), kFontGlyphs);
    // The picture has a drawn figure, not one colour.
    size_t drawn = 0;
    uint32_t indices = 0;
    for (uint8_t v : r->picture) {
        // Two separate measures: drawn counts nonzero bytes, while indices gets one bit for each
        // distinct low-five-bit value. More than half the bytes and at least four values rule out
        // both an empty picture and a flat one.
        drawn += v != 0;
        indices |= 1u << (v & 31);
    }
    EXPECT_GT(drawn, TAXI_LOADING_PICTURE_BYTES / 2);
    EXPECT_GE(__builtin_popcount(indices), 4);

    // The composed screen: each glyph of the two lines shows lit tiles, in
    // a row the width of its text centred on x 120; the sprite bank's art
    // replaces set 2's frame.
    const uint8_t first = r->g.queue.bank_count[0];
    ASSERT_EQ(taxi_ordinary_loading_present(&kScreen, &r->inputs), 0);
    ASSERT_GE(r->g.queue.bank_count[0], first + 20); // the glyphs, then the objects
    std::vector<int> top, bottom;
    for (uint8_t i = first; i < first + 20; ++i) {
        const taxi_oam_entry &e = r->g.queue.banks[0][i];
        const uint32_t tile = e.attr2 & 0x3FFu;
        // OBJ tiles start at 0x06010000 and a 4-bit tile takes 32 bytes, so this is the tile's
        // offset in the owned video memory. The range check below must pass before the pointer is
        // formed.
        const uint64_t at = uint64_t{tile} * 32 + 0x06010000u - TAXI_OWNER_VRAM;
        ASSERT_LE(at + 32, sizeof r->g.assets.tiles);
        const uint8_t *t = r->g.assets.tiles + at;
        EXPECT_TRUE(std::any_of(t, t + 32, [](uint8_t b) { return b != 0; })) << "glyph " << int{i};
        const int x = e.attr1 & 0x1FF, y = e.attr0 & 0xFF;
        (y == 71 ? top : bottom).push_back(x);
        EXPECT_TRUE(y == 71 || y == 81) << y;
    }
    ASSERT_EQ(top.size(), 10u);
    ASSERT_EQ(bottom.size(), 10u);
    // Width 10 x 6 = 60, half of it 30, so the first glyph stands at x 90.
    EXPECT_EQ(top.front(), 120 - 30);    // ten glyphs of 6 pixels
    EXPECT_EQ(bottom.front(), 120 - 33); // eleven with the space
    // Eleven characters are 66 pixels wide, so the line starts at 87. Its last one has ten steps
    // of 6 before it and stands at 147; the space takes a step although it queues nothing.
    EXPECT_EQ(bottom.back(), 120 - 33 + 60);
    // The context asks for bank 2 and banks are 1024 bytes apart, hence the offset into the art.
    const uint8_t *art = image + (TAXI_LOADING_SPRITE_ART + 2u * 1024u - TAXI_ROM);
    const uint8_t *set2 = r->g.assets.tiles + (r->g.assets.tile_address[2] - TAXI_OWNER_VRAM);
    EXPECT_EQ(std::memcmp(set2, art, 512), 0);
    // Without this, blank art compared with blank tiles would pass the check above.
    EXPECT_TRUE(std::any_of(art, art + 512, [](uint8_t b) { return b != 0; }));
}

TEST(LoadingText, CharactersPenAndFailures)
{
    auto r = rig();
    const uint32_t at = kScratchText;
    // Calls the text layer directly, past the chain, with the words the script would send. Each
    // call overwrites the same scratch address, so a text lives until the next one.
    auto text = [&](const char *s, uint32_t x = 120, uint32_t y = 71) {
        poke_text(r->g.package.image, at, s);
        const uint32_t w[TAXI_LOADING_WORDS] = {0, x, y, at, 0, 0, 4, 0, 256};
        return taxi_loading_text_owned(&r->layers.objects, &r->g.fonts, w);
    };
    struct row {
        const char *text;
        int result;
        int queued;
    } rows[] = {
        {"", 0, 0},      {" ", 0, 0},      {"~", 0, 1}, // 126: the last glyph
        {"!~ !", 0, 3},  {"\x7f", -1, 0},             // 127: past the glyph count
        {"!\x1f", -1, 1}, {"\x80", -1, 0},
    };
    // Glyph indices are the byte less 32, valid from 0 to 94: '~' gives 94, 0x7F gives 95, and
    // 0x1F falls below zero. 0x80 is negative where char is signed, so the bytes must be read as
    // unsigned.
    for (const row &c : rows) {
        const uint8_t before = r->g.queue.total;
        EXPECT_EQ(text(c.text), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(r->g.queue.total - before, c.queued) << c.text;
        }
    }
    // A string with a bad byte fails before anything is queued.
    {
        const uint8_t before = r->g.queue.total;
        // Two good glyphs come first, so the unchanged total shows that the string is checked
        // through to its end before the first sprite. Centring needs the full width by then
        // anyway.
        EXPECT_EQ(text("!!\x01"), -1);
        EXPECT_EQ(r->g.queue.total, before);
    }
    // Glyphs go to OBJ bank 0: x from attribute 1 (9 bits), y from attribute 0.
    auto glyphs = [&](const char *s, uint32_t x, uint32_t y) {
        // Reading from the old count onwards leaves out the glyphs of earlier calls, which stay in
        // the queue.
        const uint8_t first = r->g.queue.bank_count[0];
        EXPECT_EQ(text(s, x, y), 0) << s;
        std::vector<std::pair<int, int>> out;
        for (uint8_t i = first; i < r->g.queue.bank_count[0]; ++i) {
            const taxi_oam_entry &e = r->g.queue.banks[0][i];
            // Attribute 1 holds x in nine bits, so values from 256 up stand for negative
            // positions: 511 becomes -1. Without this, differences between glyphs left of the
            // screen edge would be wrong.
            out.push_back({(e.attr1 & 0x1FF) >= 256 ? (e.attr1 & 0x1FF) - 512 : e.attr1 & 0x1FF, e.attr0 & 0xFF});
        }
        return out;
    };
    // Each glyph of this font is 8 pixels wide with a bearing of 5 and a
    // spacing of 1: the measured width is 6 pixels a glyph, and the pen moves
    // 8 x 256 less the pair correction (8 - 1 - 5) x 256, six pixels a glyph.
    const auto two = glyphs("!!", 120, 71);
    ASSERT_EQ(two.size(), 2u);
    // Two glyphs are 12 pixels wide, and 120 - 12 / 2 = 114.
    EXPECT_EQ(two[0].first, 114);
    EXPECT_EQ(two[1].first - two[0].first, 6);
    const auto four = glyphs("!!!!", 120, 71);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].first, two[0].first - 6); // centred: half of twelve more pixels
    EXPECT_EQ(glyphs("!!", 121, 71)[0].first, two[0].first + 1);
    // A space queues nothing and advances like any glyph: the space glyph
    // (16 pixels, bearing 5) moves 16 x 256 less (16 - 1 - 5) x 256.
    const auto spaced = glyphs("! !", 120, 71);
    ASSERT_EQ(spaced.size(), 2u);
    // Six pixels for the first '!' and six for the space.
    EXPECT_EQ(spaced[1].first - spaced[0].first, 12);
    // y keeps its low 24 bits, sign-extended: 0xFFFFFFFC and 0x00FFFFFC both draw at -4.
    const auto low = glyphs("!", 120, 4), negative = glyphs("!", 120, 0x00FFFFFCu), high = glyphs("!", 120, 0xFFFFFFFCu);
    ASSERT_EQ(low.size(), 1u);
    ASSERT_EQ(negative.size(), 1u);
    ASSERT_EQ(high.size(), 1u);
    // Attribute 0 keeps eight bits of y, so -4 is stored as 252. 4 - 252 = -248, and its low eight
    // bits are 8, the true distance.
    EXPECT_EQ((low[0].second - negative[0].second) & 0xFF, 8);
    EXPECT_EQ(high[0].second, negative[0].second);
    // A queue closed by its top bit queues nothing and succeeds.
    r->g.queue.total = static_cast<uint8_t>(r->g.queue.total | 0x80u);
    // The snapshot includes the closing bit, so equality also shows that the call did not reopen
    // the queue.
    const uint8_t closed = r->g.queue.total;
    EXPECT_EQ(text("!!"), 0);
    EXPECT_EQ(r->g.queue.total, closed);
    // A font whose cell is not 32 is refused.
    auto other = rig();
    // A second rig is used because r's queue is closed, and a closed queue lets the text succeed.
    // Here the queue is open, so the cell size alone explains the refusal.
    other->g.fonts.slots[0].values[2] = 16;
    poke_text(other->g.package.image, kScratchText, "!");
    const uint32_t w[TAXI_LOADING_WORDS] = {0, 120, 71, kScratchText, 0, 0, 4, 0, 256};
    EXPECT_EQ(taxi_loading_text_owned(&other->layers.objects, &other->g.fonts, w), -1);
}


void deliver_vblank(loading_rig *r, uint32_t frames)
{
    // The counter moves before the signal, so the poll that finds the signal already sees the new
    // time. More than one frame stands for a late wake-up: one signal, a larger delta. A failing
    // ASSERT here leaves this helper, not the test that called it.
    r->host.frame_counter += frames;
    ASSERT_EQ(taxi_frame_wait_signal(&r->wait), 0);
}

TEST(LoadingPending, BegunPolledToCompletionAndPublished)
{
    auto r = rig();
    taxi_ordinary_loading_pending &p = r->pending;
    // Both are running expectations: the counter grows by the frames delivered, the tick by 4 a
    // presentation.
    uint32_t counter = 40, tick = r->g.fonts.word;
    // Round n delivers n frames, so the counters are 41, 43 and 46 with deltas 1, 2 and 3.
    // Distinct deltas make it visible if a stale one is published. Reusing the record also shows
    // that completion returns it to a state prepare accepts.
    for (uint32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        r->final_sites.clear();
        ASSERT_EQ(taxi_ordinary_loading_pending_prepare(&p), 0);
        EXPECT_EQ(p.state, TAXI_LOADING_PREPARED);
        EXPECT_EQ(p.deferred, 1);
        EXPECT_EQ(p.mode, TAXI_LOADING_MODE_SCRIPT);
        EXPECT_TRUE(r->final_sites.empty()) << "the present is only recorded";
        // A wrong call in the prepared state is refused but leaves the record as it was: the begin
        // below still works.
        EXPECT_EQ(taxi_ordinary_loading_pending_prepare(&p), -1) << "prepared twice";
        EXPECT_EQ(taxi_ordinary_loading_pending_poll(&p), -1) << "not begun";
        ASSERT_EQ(taxi_ordinary_loading_pending_begin(&p), 0);
        EXPECT_EQ(p.state, TAXI_LOADING_WAITING);
        EXPECT_EQ(taxi_ordinary_loading_pending_poll(&p), 0) << "no VBlank yet";
        EXPECT_EQ(p.state, TAXI_LOADING_WAITING);
        // The publication record still holds the previous round's result until the poll completes.
        EXPECT_EQ(r->published.publications, round - 1u);
        deliver_vblank(r.get(), round);
        counter += round;
        ASSERT_EQ(taxi_ordinary_loading_pending_poll(&p), 1);
        EXPECT_EQ(p.state, TAXI_LOADING_IDLE);
        // Four whatever the delta was: rounds of 1, 2 and 3 frames all move the tick equally.
        tick += 4;
        const taxi_ordinary_loading_publication &pub = r->published;
        EXPECT_EQ(pub.published, 1);
        EXPECT_EQ(pub.publications, round);
        EXPECT_EQ(pub.frame_counter, counter);
        EXPECT_EQ(pub.last_counter, counter);
        EXPECT_EQ(pub.delta, round);
        // prepare runs before this round's VBlank, so it sees the older delta: 1, 1, 2 over the
        // three rounds, against published deltas of 1, 2, 3.
        EXPECT_EQ(pub.prepared_delta, round == 1 ? 1u : round - 1) << "the delta of the frame before";
        EXPECT_EQ(pub.tick, tick);
        EXPECT_EQ(r->g.fonts.word, tick) << "the game's frame tick follows the presentation";
        // The frame is compared by content: the publication keeps its own bytes of the page.
        EXPECT_EQ(std::memcmp(pub.frame, r->page.data(), sizeof pub.frame), 0);
        EXPECT_EQ(std::memcmp(&pub.oam, &r->g.transport.image, sizeof pub.oam), 0);
        EXPECT_EQ(std::memcmp(&pub.fonts, &r->g.fonts, sizeof pub.fonts), 0);
        // The registrations mirror the font record with the new tick.
        EXPECT_EQ(std::memcmp(taxi_palette_registration_bytes(&r->g.table) + 1671, &r->g.fonts, sizeof r->g.fonts),
                  0);
        // One read a round, so the polls that found no VBlank did not read input.
        ASSERT_EQ(r->input_reads.size(), round);
        EXPECT_EQ(r->input_reads.back(), counter) << "input read after the VBlank";
    }
    EXPECT_EQ(p.palette_done, 0) << "no mirror: the fade is the ordinary one";

    // With a palette mirror the fade site composes the gameplay palette and
    // the publication hands the mirror its record, delta, count and mode.
    auto m = rig();
    taxi_loading_retained_palette mirror{};
    // Set before prepare, so the whole presentation runs with the mirror; without one,
    // palette_done stayed 0 above.
    m->pending.palette_mirror = &mirror;
    ASSERT_EQ(taxi_ordinary_loading_pending_prepare(&m->pending), 0);
    ASSERT_EQ(taxi_ordinary_loading_pending_begin(&m->pending), 0);
    // Three frames are delivered but the mirror is still handed delta 1, the one from before this
    // presentation.
    deliver_vblank(m.get(), 3);
    ASSERT_EQ(taxi_ordinary_loading_pending_poll(&m->pending), 1);
    EXPECT_EQ(m->pending.palette_done, 1);
    EXPECT_EQ(mirror.publication, 1u);
    EXPECT_EQ(mirror.delta, 1u) << "the fade runs before the presentation counts its delta";
    EXPECT_EQ(mirror.mode, TAXI_LOADING_MODE_SCRIPT);

    // The published page is the loading screen the blocking form draws.
    auto blocking = rig();
    ASSERT_EQ(taxi_ordinary_loading_frame(&blocking->context, &blocking->inputs, &blocking->presentation,
                                          &blocking->owner),
              0);
    // r has composed three times and this rig once, so equality also shows that composing again
    // does not alter the picture.
    EXPECT_EQ(std::memcmp(r->published.frame, blocking->page.data(), TAXI_LOADING_PAGE_BYTES), 0);
    // The blocking form leaves fonts.word four behind the presentation's tick, whereas the pending
    // form ends with the two equal.
    EXPECT_EQ(blocking->presentation.tick, blocking->g.fonts.word + 4);
}

TEST(LoadingPending, ContentGateCallerPageAndFailures)
{
    // Gate closed: the present never comes; prepare answers 1 and stays idle.
    auto r = rig();
    r->context.content_gate = -97;
    // 1 is neither success nor failure: there is nothing to present, so begin must not follow. The
    // clear still reached the page, and the record can be prepared again.
    EXPECT_EQ(taxi_ordinary_loading_pending_prepare(&r->pending), 1);
    EXPECT_EQ(r->pending.state, TAXI_LOADING_IDLE);
    EXPECT_EQ(r->page, std::vector<uint8_t>(TAXI_LOADING_PAGE_BYTES, 3));

    // A page the caller composed: no script, presented as it stands.
    auto caller = rig();
    // 9 is not the clear colour, so finding it in the published frame shows that the page was not
    // cleared on the way.
    std::fill(caller->page.begin(), caller->page.end(), uint8_t{9});
    ASSERT_EQ(taxi_ordinary_loading_pending_prepare_present(&caller->pending), 0);
    EXPECT_EQ(caller->pending.mode, TAXI_LOADING_MODE_CALLER);
    EXPECT_EQ(caller->pending.state, TAXI_LOADING_PREPARED);
    ASSERT_EQ(taxi_ordinary_loading_pending_begin(&caller->pending), 0);
    deliver_vblank(caller.get(), 1);
    ASSERT_EQ(taxi_ordinary_loading_pending_poll(&caller->pending), 1);
    EXPECT_EQ(caller->published.frame[0], 9);
    EXPECT_TRUE(caller->final_sites.empty());

    // A failing site of the presentation fails the record for good.
    auto failing = rig();
    // The failure comes inside the presentation, after prepare and begin have both succeeded, so
    // it is the poll that reports it. Nothing is published, and the failed record refuses another
    // prepare.
    failing->input_answer = 1;
    ASSERT_EQ(taxi_ordinary_loading_pending_prepare(&failing->pending), 0);
    ASSERT_EQ(taxi_ordinary_loading_pending_begin(&failing->pending), 0);
    deliver_vblank(failing.get(), 1);
    EXPECT_EQ(taxi_ordinary_loading_pending_poll(&failing->pending), -1);
    EXPECT_EQ(failing->pending.state, TAXI_LOADING_FAILED);
    EXPECT_EQ(failing->published.published, 0);
    EXPECT_EQ(taxi_ordinary_loading_pending_prepare(&failing->pending), -1);

    // A failing script call: state 4.
    auto script = rig();
    // The page is cleared and the first string looked up before the text is refused, so the record
    // has already begun its work and ends failed, not idle.
    script->g.fonts.slots[0].values[2] = 16; // the text is refused
    EXPECT_EQ(taxi_ordinary_loading_pending_prepare(&script->pending), -1);
    EXPECT_EQ(script->pending.state, TAXI_LOADING_FAILED);

    // The pre-wait callback runs before the presentation begins; a nonzero
    // answer, or a record it changed, fails the begin.
    struct pre_case {
        int answer;
        bool change_state;
        int result;
    } pre[] = {{0, false, 0}, {1, false, -1}, {0, true, -1}};
    for (const pre_case &c : pre) {
        auto w = rig();
        // A lambda converts to a plain function pointer only if it captures nothing, so all it
        // needs travels through this struct and pre_wait_user. It lives until the end of the
        // round, past the call.
        struct hook {
            const pre_case *c;
            taxi_ordinary_loading_pending *p;
            int calls;
        } h{&c, &w->pending, 0};
        w->pending.pre_wait = [](void *user, taxi_host_time *) {
            hook *k = static_cast<hook *>(user);
            ++k->calls;
            // While the callback runs the record is marked as inside a call, the state in which
            // cancel leaves it untouched.
            EXPECT_EQ(k->p->state, TAXI_LOADING_IN_CALL);
            // This case answers 0, so the failure it expects comes from the changed state alone.
            if (k->c->change_state)
                k->p->state = TAXI_LOADING_IDLE;
            return k->c->answer;
        };
        w->pending.pre_wait_user = &h;
        ASSERT_EQ(taxi_ordinary_loading_pending_prepare(&w->pending), 0);
        EXPECT_EQ(taxi_ordinary_loading_pending_begin(&w->pending), c.result) << c.answer << c.change_state;
        EXPECT_EQ(h.calls, 1);
        EXPECT_EQ(w->pending.state, c.result == 0 ? TAXI_LOADING_WAITING : TAXI_LOADING_FAILED);
    }
}

TEST(LoadingPending, InvalidRecordsAndCancel)
{
    // An invalid record is refused before anything changes.
    struct bad {
        const char *what;
        void (*spoil)(loading_rig *);
    } bads[] = {
        {"context 239 wide", [](loading_rig *r) { r->context.width = 239; }},
        {"display 161 high", [](loading_rig *r) { r->display.motion_height = 161; }},
        {"65 copy sources", [](loading_rig *r) { r->pending.copy_source_count = 65; }},
        {"sources missing", [](loading_rig *r) { r->pending.copy_source_count = 1; }},
        {"inputs of another copy list", [](loading_rig *r) { r->inputs.copies = nullptr; }},
        {"page too small", [](loading_rig *r) { r->inputs.page_capacity = TAXI_LOADING_PAGE_BYTES - 1; }},
        {"no page", [](loading_rig *r) { r->page_pointer = nullptr; }},
        {"host and presentation disagree", [](loading_rig *r) { r->host.presented.delta = 2; }},
        {"no publication", [](loading_rig *r) { r->pending.publication = nullptr; }},
    };
    // Each spoiler breaks one rule of a good rig. Among them: the inputs must use the owner's copy
    // list, copy sources number at most 64, and a nonzero count needs a source array.
    for (const bad &b : bads) {
        auto r = rig();
        b.spoil(r.get());
        EXPECT_EQ(taxi_ordinary_loading_pending_prepare(&r->pending), -1) << b.what;
        EXPECT_EQ(taxi_ordinary_loading_pending_prepare_present(&r->pending), -1) << b.what;
        // Idle, not failed: a refusal at this stage lets the caller repair the record and prepare
        // again. The page still full of 0xEE shows that the checks come before the script's clear.
        EXPECT_EQ(r->pending.state, TAXI_LOADING_IDLE) << b.what;
        EXPECT_EQ(r->page, std::vector<uint8_t>(TAXI_LOADING_PAGE_BYTES, 0xEE)) << b.what;
    }
    // Cancel: from prepared and waiting to failed; idle and inside a call untouched.
    struct cancel_case {
        uint8_t from;
        uint8_t to;
    } cancels[] = {{TAXI_LOADING_IDLE, TAXI_LOADING_IDLE},
                   {TAXI_LOADING_PREPARED, TAXI_LOADING_FAILED},
                   {TAXI_LOADING_WAITING, TAXI_LOADING_FAILED},
                   {TAXI_LOADING_IN_CALL, TAXI_LOADING_IN_CALL},
                   {TAXI_LOADING_FAILED, TAXI_LOADING_FAILED}};
    for (const cancel_case &c : cancels) {
        auto r = rig();
        // Prepared and waiting are reached through the real calls, because a waiting record also
        // has a presentation under way that cancel must end.
        if (c.from == TAXI_LOADING_PREPARED || c.from == TAXI_LOADING_WAITING) {
            ASSERT_EQ(taxi_ordinary_loading_pending_prepare(&r->pending), 0);
        }
        if (c.from == TAXI_LOADING_WAITING) {
            ASSERT_EQ(taxi_ordinary_loading_pending_begin(&r->pending), 0);
        }
        // For those two this changes nothing; it forces the states no call here leads to, inside a
        // call and failed.
        r->pending.state = c.from;
        taxi_ordinary_loading_pending_cancel(&r->pending);
        EXPECT_EQ(r->pending.state, c.to) << int{c.from};
        if (c.from == TAXI_LOADING_WAITING) {
            // Cancelling also idles the inner presentation, so the VBlank delivered next cannot
            // complete it.
            EXPECT_EQ(r->pending.pending_presentation.state, TAXI_PRESENT_PENDING_IDLE);
            deliver_vblank(r.get(), 1);
            EXPECT_EQ(taxi_ordinary_loading_pending_poll(&r->pending), -1) << "a cancelled record stays failed";
        }
    }
    // Null must be accepted; returning at all is the check.
    taxi_ordinary_loading_pending_cancel(nullptr);
}

TEST(LoadingPages, PendingAndBlockingFollowThePageWords)
{
    auto r = rig();
    std::vector<uint8_t> a(TAXI_LOADING_PAGE_BYTES, 0xEE), b(TAXI_LOADING_PAGE_BYTES, 0xEE),
        small(TAXI_LOADING_PAGE_BYTES - 1);
    // page_a is the page being shown and page_b the one to compose into. The ids in a pair are
    // matched against these words.
    r->presentation.page_a = 0x06000000;
    r->presentation.page_b = 0x0600A000;
    const taxi_loading_page_pair good{0x06000000, 0x0600A000, a.data(), b.data(), a.size(), b.size()};
    struct row {
        const char *what;
        taxi_loading_page_pair pages;
        int result;
    } rows[] = {
        {"same id", {0x06000000, 0x06000000, a.data(), b.data(), a.size(), b.size()}, -1},
        {"same page", {0x06000000, 0x0600A000, a.data(), a.data(), a.size(), a.size()}, -1},
        {"shown page too small", {0x06000000, 0x0600A000, small.data(), b.data(), small.size(), b.size()}, -1},
        {"target too small", {0x06000000, 0x0600A000, a.data(), small.data(), a.size(), small.size()}, -1},
        {"no page of the second word", {0x06000000, 0x0600B000, a.data(), b.data(), a.size(), b.size()}, -1},
        {"swapped ids", {0x0600A000, 0x06000000, b.data(), a.data(), b.size(), a.size()}, 0},
        {"good", good, 0},
    };
    // The page is chosen by id, not by position in the pair: the swapped row lists b first, yet b
    // still becomes the target because its id equals page_b.
    for (const row &c : rows) {
        // Put back for each row, so a refused pair can be seen to leave the pointer alone.
        r->page_pointer = r->page.data();
        EXPECT_EQ(taxi_ordinary_loading_pending_buffers(&r->pending, &c.pages), c.result) << c.what;
        EXPECT_EQ(r->page_pointer, c.result == 0 ? b.data() : r->page.data()) << c.what;
    }
    ASSERT_EQ(taxi_ordinary_loading_pending_prepare(&r->pending), 0);
    // The record is prepared by now; redirecting the page at this point would part the composed
    // screen from the one presented.
    EXPECT_EQ(taxi_ordinary_loading_pending_buffers(&r->pending, &good), -1) << "only while idle";

    // Blocking, display mode 4: composed into the second word's page, which
    // the presentation then shows; the frame page follows the flip.
    auto f = rig();
    f->presentation.display_mode = 4;
    f->presentation.page_a = 0x06000000;
    f->presentation.page_b = 0x0600A000;
    ASSERT_EQ(taxi_ordinary_loading_buffers(&f->context, &f->inputs, &f->presentation, &f->owner, &good), 0);
    EXPECT_EQ(b[0], 3) << "composed into page B";
    EXPECT_EQ(a[0], 0xEE);
    // The flip swaps the words, so page_b now names what was the shown page, and the pointer moves
    // to a, the target for the next frame.
    EXPECT_EQ(f->presentation.page_b, 0x06000000u);
    EXPECT_EQ(f->page_pointer, a.data());
}

TEST(LoadingGraphics, TaxiFrameCacheThenPalette)
{
    auto r = rig();
    // Two equal rigs: r goes through the combined call, direct through the two steps it should
    // amount to. They keep their state from view to view, so a difference in tiles or palette
    // memory is not wiped out between rounds.
    auto direct = rig();
    for (uint32_t view : {0u, 17u, 63u}) {
        SCOPED_TRACE(view);
        // Both caches start with the same invalid value, so they can differ later only through
        // what the calls store.
        uint32_t cache = 0xFFFFFFFF, direct_cache = 0xFFFFFFFF;
        taxi_transfer_request palette{}, direct_palette{};
        ASSERT_EQ(taxi_graphics_owned(&r->g.owner, &r->g.copies, &r->g.request, &cache, &palette, view, 2, 1, 0), 0);
        taxi_sprite_art_context sprites{direct->g.package.image, direct->g.package.size, TAXI_OBJ_TABLE,
                                        &direct->g.assets,       TAXI_OBJ_SETS,          &direct->g.copies,
                                        &direct->g.request,      direct->g.assets.tiles, TAXI_OBJ_TILE_BYTES,
                                        TAXI_OWNER_VRAM,         0};
        ASSERT_GE(taxi_frame_cache_owned(&sprites, &direct_cache, view, 2, 1), 0);
        // The argument order changes here: the combined call and the frame cache take 2 then 1,
        // the palette step takes 1 then 2.
        ASSERT_GE(taxi_frame_palette_owned(direct->g.package.image, direct->g.package.size, &direct->g.table,
                                           &direct->g.ram, &direct_palette, 1, 2, 0),
                  0);
        EXPECT_EQ(cache, direct_cache);
        EXPECT_EQ(std::memcmp(&palette, &direct_palette, sizeof palette), 0);
        EXPECT_EQ(std::memcmp(r->g.assets.tiles, direct->g.assets.tiles, sizeof r->g.assets.tiles), 0);
        EXPECT_EQ(std::memcmp(&r->g.ram, &direct->g.ram, sizeof r->g.ram), 0);
    }
    uint32_t cache = 0;
    taxi_transfer_request palette{};
    // 63 was the last accepted view above, so 64 tests the upper bound from just outside.
    EXPECT_EQ(taxi_graphics_owned(&r->g.owner, &r->g.copies, &r->g.request, &cache, &palette, 64, 0, 1, 0), -1);
    EXPECT_EQ(taxi_graphics_owned(nullptr, &r->g.copies, &r->g.request, &cache, &palette, 0, 0, 1, 0), -1);
}

} // namespace
