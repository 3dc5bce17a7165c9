/*
 * Drives the loading screen's logic on the CPU: the flow that fades in, is shown and fades out,
 * the observer that advances it once per placed customer, the composition of the backdrop and the
 * reading of the source files. The observer tests first bring a flow to the shown state, then hand
 * the observer pointers to that flow, a work record and hooks that count calls in place of a
 * window, clock and sound. After the records are fed in, the counts are compared with what the
 * start check demands. The last two tests use no flow and compare pixels and refusal sentences
 * instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/screens/loading_screen.h"
#include "frontend/text/text_bank.h"
#include "tests/host/drive_fixture.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/font_gen.h"
#include "tools/assetgen/menu_gen.h"

namespace {

// A flow faded in: begun, then presented until shown.
taxi_loading_flow shown_flow()
{
    taxi_loading_flow flow{};
    taxi_loading_flow_begin(&flow, 3);
    // The bound of 64 keeps a flow that stops progressing from hanging the test; the expectation
    // below then reports it.
    for (int i = 0; i < 64 && flow.state != TAXI_LOADING_SHOWN; ++i)
        taxi_loading_flow_present(&flow, 1);
    EXPECT_EQ(flow.state, TAXI_LOADING_SHOWN);
    return flow;
}

// The observer's outside world, recorded.
struct recorder {
    // Read at the moment of the call, because the same flow object moves on with later records.
    std::vector<int> presented; // the flow's frame at each presentation
    uint32_t waits = 0, pumps = 0, audio = 0;
    int quit_after = -1; // records after which a quit is asked for (-1 never)
    // Raised by the pump hook together with pumps; quit_requested compares it with quit_after.
    uint32_t records = 0;
    taxi_loading_hooks hooks()
    {
        // The hooks are lambdas without captures, so they convert to plain function pointers and
        // reach the recorder through user. The table holds this recorder's address, so the
        // recorder must outlive the observer and stay where it is.
        taxi_loading_hooks h{};
        h.user = this;
        h.pump = [](void *u) {
            auto *r = static_cast<recorder *>(u);
            ++r->pumps;
            ++r->records;
        };
        h.quit_requested = [](void *u) {
            auto *r = static_cast<recorder *>(u);
            // The test for >= 0 is needed because any count is above -1, which would otherwise ask
            // for a quit at once. With quit_after 3 the answer turns to 1 when the fourth pump has
            // been counted.
            return r->quit_after >= 0 && int(r->records) > r->quit_after ? 1 : 0;
        };
        // A null result means no failure, here and in the present and audio hooks, so the observer
        // carries on.
        h.wait_due = [](void *u, taxi_loading_work *) -> const char * {
            ++static_cast<recorder *>(u)->waits;
            return nullptr;
        };
        h.present = [](void *u, const taxi_loading_flow *flow) -> const char * {
            static_cast<recorder *>(u)->presented.push_back(flow->frame);
            return nullptr;
        };
        h.audio_frame = [](void *u) -> const char * {
            ++static_cast<recorder *>(u)->audio;
            return nullptr;
        };
        return h;
    }
};

} // namespace

// The flow fades in (the frame held), is shown (every fifth customer
// advances the frame 0..4 and round), fades out and is done.
TEST(LoadingFlow, States)
{
    // Presenting is what moves the fades; record and finish act in the shown state alone and
    // return 0 during either fade.
    taxi_loading_flow flow{};
    taxi_loading_flow_begin(&flow, 3);
    EXPECT_EQ(flow.state, TAXI_LOADING_FADING_IN);
    EXPECT_EQ(flow.frame, 3);
    EXPECT_EQ(flow.fade.divider, 1);
    EXPECT_EQ(flow.fade.reload, 1);
    EXPECT_EQ(taxi_loading_flow_record(&flow, 0), 0) << "no advance while fading in";
    EXPECT_EQ(taxi_loading_flow_finish(&flow), 0);
    taxi_loading_flow_present(&flow, 1);
    // The first present reports level 0 and the second level 1, so the cap trails the fade by one
    // step.
    EXPECT_EQ(flow.cap, 0) << "the cap is the level before the step";
    taxi_loading_flow_present(&flow, 1);
    EXPECT_EQ(flow.cap, 1);
    int presents = 2;
    while (flow.state == TAXI_LOADING_FADING_IN && presents < 100)
        taxi_loading_flow_present(&flow, 1), ++presents;
    EXPECT_EQ(flow.state, TAXI_LOADING_SHOWN);
    // The 3 given at the start is dropped when the fade ends, so the advances below count from 0.
    EXPECT_EQ(flow.frame, 0) << "shown from frame 0";
    EXPECT_EQ(flow.cap, 31);
    // Customers 0, 5, 10 and 15 give frames 1 to 4, customer 20 wraps to 0 and customer 25 gives
    // 1. Customer 26 is no multiple of 5, so the call returns 0 and the frame stays at 1.
    const uint8_t expected[7] = {1, 2, 3, 4, 0, 1, 1};
    const uint32_t customers[7] = {0, 5, 10, 15, 20, 25, 26};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(taxi_loading_flow_record(&flow, customers[k]), k < 6 ? 1 : 0) << customers[k];
        EXPECT_EQ(flow.frame, expected[k]) << customers[k];
    }
    EXPECT_EQ(taxi_loading_flow_finish(&flow), 1);
    EXPECT_EQ(flow.state, TAXI_LOADING_FADING_OUT);
    EXPECT_EQ(taxi_loading_flow_record(&flow, 0), 0) << "no advance while fading out";
    EXPECT_EQ(taxi_loading_flow_finish(&flow), 0);
    // The count carries on from the fade in, so 200 bounds both fades together.
    while (flow.state == TAXI_LOADING_FADING_OUT && presents < 200)
        taxi_loading_flow_present(&flow, 1), ++presents;
    EXPECT_EQ(flow.state, TAXI_LOADING_DONE);
    EXPECT_EQ(flow.cap, 0);
    const taxi_loading_flow done = flow;
    taxi_loading_flow_present(&flow, 1);
    EXPECT_EQ(std::memcmp(&done, &flow, sizeof flow), 0) << "a done flow stays as it is";
}

// 12 customers: 24 records, events at customers 0, 5 and 10 of each pass,
// final bank 6 mod 5 = 1; every record presents, the frame moving on each
// event; the sound gets one frame per event, not one per record.
TEST(LoadingWork, ObserverCadence)
{
    taxi_loading_flow flow = shown_flow();
    taxi_loading_work work{};
    recorder r;
    // The observer keeps pointers to the work and the flow, so both must live as long as it does.
    // The last member starts null and receives the failure sentence.
    taxi_loading_observer o{&work, &flow, 12, r.hooks(), nullptr};
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < 12; ++i)
            taxi_loading_observe(&o, pass, i);
    EXPECT_EQ(o.failure, nullptr);
    EXPECT_EQ(work.records, 24u);
    EXPECT_EQ(work.events, 6u);
    EXPECT_EQ(work.bank, 1u);
    EXPECT_EQ(r.waits, 6u);
    EXPECT_EQ(r.pumps, 24u);
    EXPECT_EQ(r.audio, 6u);
    // An event moves the frame before that record is presented, so customer 0 already shows 1.
    // Each pass splits into runs of 5, 5 and 2; the second pass goes on from frame 3 to 4, 0 and 1
    // instead of starting over.
    const std::vector<int> frames = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(r.presented, frames);
    EXPECT_EQ(taxi_loading_work_check(&work, 12, 0), 0);

    // Out of order: the second pass before the first ends, or a skipped customer.
    struct order_case {
        const char *name;
        std::vector<std::pair<int, uint32_t>> records;
    };
    // After pass 0, customer 0, the one record accepted next is pass 0, customer 1. Each row
    // breaks that in a different way with its second record.
    const order_case bad[] = {
        {"skipped customer", {{0, 0}, {0, 2}}},
        {"second pass too early", {{0, 0}, {1, 1}}},
        {"repeated", {{0, 0}, {0, 0}}},
    };
    for (const order_case &c : bad) {
        taxi_loading_flow f = shown_flow();
        taxi_loading_work w{};
        recorder rr;
        taxi_loading_observer oo{&w, &f, 12, rr.hooks(), nullptr};
        for (const auto &rec : c.records)
            taxi_loading_observe(&oo, rec.first, rec.second);
        EXPECT_STREQ(oo.failure, "Startup loading record order failed.") << c.name;
        // The first record was good and stays counted; the refused one adds nothing.
        EXPECT_EQ(w.records, 1u) << c.name;
    }
    // A flow that is not shown cannot take the cadence.
    taxi_loading_flow fading{};
    // Begun but not presented, so it is still fading in. The record itself is in order, which
    // leaves the phase as the reason for the refusal.
    taxi_loading_flow_begin(&fading, 0);
    taxi_loading_work w{};
    recorder rr;
    taxi_loading_observer oo{&w, &fading, 12, rr.hooks(), nullptr};
    taxi_loading_observe(&oo, 0, 0);
    EXPECT_STREQ(oo.failure, "Startup loading work phase failed.");
}

// What the drive start requires: 2 x customers records, (customers + 4) / 5
// x 2 events and the bank at that count mod 5. A quit during the loading
// screen skips the check, so that the run ends as a quit.
TEST(LoadingWork, StartCheckAndQuit)
{
    struct check_case {
        const char *name;
        uint32_t customers, records, events, bank;
        int quit, expected;
    };
    // The division rounds up: 10 customers give 14 / 5 = 2 events a pass, 4 in all and bank 4,
    // while 11 give 15 / 5 = 3, so 6 and bank 6 mod 5 = 1. With none, 4 / 5 = 0. The failing rows
    // change one value of the 12-customer row each, and the last row passes through its quit flag
    // alone.
    const check_case cases[] = {
        {"12 customers", 12, 24, 6, 1, 0, 0},
        {"10 customers", 10, 20, 4, 4, 0, 0},
        {"11 customers", 11, 22, 6, 1, 0, 0},
        {"no customers", 0, 0, 0, 0, 0, 0},
        {"a record short", 12, 23, 6, 1, 0, -1},
        {"an event short", 12, 24, 5, 1, 0, -1},
        {"the wrong bank", 12, 24, 6, 0, 0, -1},
        {"quit part-way", 12, 3, 1, 1, 1, 0},
    };
    for (const check_case &c : cases) {
        const taxi_loading_work work{c.records, c.events, c.bank, 0, {}};
        EXPECT_EQ(taxi_loading_work_check(&work, c.customers, c.quit), c.expected) << c.name;
    }

    // A quit from the fourth record on: nothing more is waited for,
    // presented or played, and the start check passes as a quit.
    taxi_loading_flow flow = shown_flow();
    taxi_loading_work work{};
    recorder r;
    r.quit_after = 3;
    taxi_loading_observer o{&work, &flow, 12, r.hooks(), nullptr};
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t i = 0; i < 12; ++i)
            taxi_loading_observe(&o, pass, i);
    EXPECT_EQ(o.failure, nullptr);
    // Records 1 to 3 are presented. The fourth is pumped first, which makes the quit visible
    // before anything of that record is shown.
    EXPECT_EQ(r.presented.size(), 3u);
    EXPECT_EQ(r.audio, 1u); // customer 0's deadline only
    EXPECT_EQ(r.waits, 1u);
    EXPECT_EQ(taxi_loading_work_check(&work, 12, 1), 0);
}

// The screen advanced from inside a real drive load: the passenger scene's
// placement reports every customer of both passes to the observer, and the
// drive is loaded at the end.
TEST(LoadingWork, AdvancedFromInsideADriveLoad)
{
    // The first load has no observer and serves to learn the customer count, which the observer
    // needs before the second load reports to it.
    drive_session_ptr s = drive_fixture_session(drive_fixture_options());
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", nullptr, nullptr, 0, nullptr), 0);
    const uint32_t customers = s->passenger_asset.customer_count;
    // More than five customers make sure that a pass has a second event, at customer 5, and not
    // just the one at customer 0.
    ASSERT_GT(customers, 5u);

    taxi_loading_flow flow = shown_flow();
    taxi_loading_work work{};
    recorder r;
    taxi_loading_observer o{&work, &flow, customers, r.hooks(), nullptr};
    ASSERT_EQ(taxi_drive_session_load(s.get(), "city1", taxi_loading_observe, &o, 0, nullptr), 0)
        << (s->failure ? s->failure : "");
    EXPECT_EQ(o.failure, nullptr) << o.failure;
    EXPECT_EQ(work.records, 2 * customers);
    EXPECT_EQ(taxi_loading_work_check(&work, customers, 0), 0);
    // The frames in order: each record shows the count of events so far.
    ASSERT_EQ(r.presented.size(), size_t{2} * customers);
    uint32_t events = 0;
    for (uint32_t n = 0; n < 2 * customers; ++n) {
        // The remainder by customers is the position within the pass, so the cadence restarts with
        // the second pass. With 12 customers, n = 12 is customer 0 again and the fourth event,
        // although 12 is no multiple of 5.
        if ((n % customers) % 5 == 0)
            ++events;
        EXPECT_EQ(r.presented[n], int(events % 5)) << n;
    }
    EXPECT_EQ(s->passenger_scene_initialized, 1);
    EXPECT_EQ(s->simulation_error, 0);
}

// Backdrop: the fill index, the picture at x 15 on rows 0, 60 and 120 (the
// last clipped to 40 rows) with index 0 left through, all capped.
TEST(LoadingScreen, BackdropAndPlacement)
{
    const std::vector<uint8_t> picture = menu_gen_loading_image();
    uint16_t palette[256];
    // Red rises and green falls with the low five bits of i, and blue steps up every 8 entries. No
    // two indices share a colour, so a wrong index shows as a wrong pixel. Entry 7, the fill, is
    // red 7, green 24, blue 0.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = uint16_t(i % 32 | (31 - i % 32) << 5 | (i / 8) << 10);
    std::vector<uint8_t> out(240 * 160 * 4);
    ASSERT_EQ(taxi_loading_background(out.data(), picture.data(), palette, 7, 31), 0);
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            uint8_t index = 7;
            // The copies start 60 rows apart but the picture has 64 rows, so a row is looked up in
            // the copy that starts last at or above it: row 60 expects picture row 0, not row 60
            // of the copy before. The last band reaches picture row 39 at screen row 159.
            const int32_t band = y < 60 ? 0 : (y < 120 ? 60 : 120);
            if (x >= 15 && x < 79 && y - band < 64 && picture[size_t(y - band) * 64 + size_t(x - 15)])
                index = picture[size_t(y - band) * 64 + size_t(x - 15)];
            const uint16_t c = palette[index];
            const uint8_t *px = out.data() + 4 * (y * 240 + x);
            // Widens five bits to eight in integers: 31 * 2156535 >> 18 is 255, 16 gives 131 and 0
            // stays 0. The product is taken before the shift and fits in 32 bits.
            ASSERT_EQ(px[0], (c & 31) * 2156535u >> 18) << x << "," << y;
            ASSERT_EQ(px[1], ((c >> 5) & 31) * 2156535u >> 18) << x << "," << y;
            ASSERT_EQ(px[2], ((c >> 10) & 31) * 2156535u >> 18) << x << "," << y;
            ASSERT_EQ(px[3], 255);
        }
    // Without a picture the backdrop is still filled, and the call succeeds.
    ASSERT_EQ(taxi_loading_background(out.data(), nullptr, palette, 7, 3), 0);
    // The cap is applied to the 15-bit colour and the result is widened afterwards; the other
    // order could round differently.
    const uint16_t c = taxi_palette_fade_cap_rgb555(palette[7], 3);
    EXPECT_EQ(out[0], (c & 31) * 2156535u >> 18);
    EXPECT_EQ(out[1], ((c >> 5) & 31) * 2156535u >> 18);
    // Cap 31 is the highest accepted.
    EXPECT_EQ(taxi_loading_background(out.data(), nullptr, palette, 7, 32), -1);

    // The single placement at x 0.
    std::vector<uint8_t> frame(240 * 160, 9);
    // This buffer holds one palette index per pixel, not RGBA. Filling it with 9 shows where index
    // 0 left the old value. From row 120 just 40 of the 64 rows fit, and a write beyond them would
    // run past the buffer's end.
    ASSERT_EQ(taxi_loading_image_placement(frame.data(), picture.data(), 120), 0);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint8_t p = picture[size_t(y) * 64 + size_t(x)];
            EXPECT_EQ(frame[size_t(120 + y) * 240 + size_t(x)], p ? p : 9);
        }
    EXPECT_EQ(frame[119 * 240], 9);
    // Rows one off the 60-row spacing are refused, not rounded to it.
    EXPECT_EQ(taxi_loading_image_placement(frame.data(), picture.data(), 59), -1);
    EXPECT_EQ(taxi_loading_image_placement(frame.data(), picture.data(), 61), -1);
    EXPECT_EQ(taxi_loading_image_placement(frame.data(), picture.data(), 60), 0);
}

// Loads the sources from a temporary folder in which one file at a time is missing, of the wrong
// size or altered, and compares the refusal sentence. The first row changes nothing, so a failure
// there points at the set-up and not at a refusal.
TEST(LoadingScreen, SourceRefusals)
{
    // A null file leaves the set complete, empty bytes leave the named file out, and a null
    // sentence means that the load must succeed.
    struct source_case {
        const char *name;
        const char *file;
        std::vector<uint8_t> bytes;
        int explicit_backdrop;
        const char *sentence;
    };
    const std::vector<uint8_t> metrics = fixture_asset_bytes("loading/font0-metrics.qvf");
    // The wrong sizes are one byte off for the picture (4096), palette (512), sprites (20480),
    // start-up sprites (12288) and animation (40960), so the size must match exactly, neither
    // shorter nor longer.
    const std::vector<source_case> cases = {
        {"generated", nullptr, {}, 0, nullptr},
        {"backdrop index missing", "loading/backdrop-index.u8", {}, 0, "Loading source asset invalid."},
        {"backdrop index missing, set by option", "loading/backdrop-index.u8", {}, 1, nullptr},
        {"picture short", "loading/image.indices", std::vector<uint8_t>(4095), 0, "Loading source asset invalid."},
        {"palette long", "loading/city-0-palette.rgb555", std::vector<uint8_t>(513), 0,
         "Loading source asset invalid."},
        {"sprites short", "loading/sprites.rgba", std::vector<uint8_t>(20479), 0, "Loading source asset invalid."},
        {"start-up sprites long", "loading/startup-sprites.rgba", std::vector<uint8_t>(12289), 0,
         "Loading source asset invalid."},
        {"animation short", "loading/animation.rgba", std::vector<uint8_t>(40959), 0,
         "Loading source asset invalid."},
        {"font sheet short", "loading/font0.rgba", std::vector<uint8_t>(100), 0, "Loading original font invalid."},
        {"font tag", "loading/font0-metrics.qvf", fixture_poke_u8(metrics, 0, 'X'), 0,
         "Loading original font invalid."},
    };
    for (const source_case &c : cases) {
        const std::string root = fixture_temp_dir();
        std::filesystem::create_directories(root + "/loading");
        for (const char *name : {"loading/backdrop-index.u8", "loading/image.indices", "loading/city-0-palette.rgb555",
                                 "loading/sprites.rgba", "loading/startup-sprites.rgba", "loading/animation.rgba",
                                 "loading/font0-metrics.qvf", "loading/font0.rgba"}) {
            const bool replaced = c.file && std::strcmp(c.file, name) == 0;
            if (replaced && c.bytes.empty())
                continue; // missing
            fixture_write(root + "/" + name, replaced ? c.bytes : fixture_asset_bytes(name));
        }
        auto *s = new taxi_loading_sources{};
        // A marker set before the load: with the option given it must survive, and otherwise the
        // byte from the file must replace it.
        s->backdrop_index = 77;
        EXPECT_STREQ(taxi_loading_sources_load(s, root.c_str(), c.explicit_backdrop), c.sentence) << c.name;
        if (!c.sentence) {
            EXPECT_EQ(s->font.glyph_count, 224) << c.name;
            EXPECT_EQ(s->backdrop_index, c.explicit_backdrop ? 77 : fixture_asset_bytes("loading/backdrop-index.u8")[0])
                << c.name;
            // The start-up sprites lie over the first three sprites.
            EXPECT_EQ(std::memcmp(s->sprites, fixture_asset_bytes("loading/startup-sprites.rgba").data(), 12288), 0);
            // The start-up file covers 12288 bytes, so the remaining 8192 of the 20480 must still
            // come from the general sprite file.
            EXPECT_EQ(std::memcmp(s->sprites + 12288, fixture_asset_bytes("loading/sprites.rgba").data() + 12288,
                                  8192),
                      0);
        }
        // Also runs after a refused load, so it has to cope with sources that are only partly
        // filled. It releases what the struct holds; the struct itself is deleted separately.
        taxi_loading_sources_free(s);
        delete s;
    }
    // The loading font must have exactly 224 glyphs.
    const std::string root = fixture_temp_dir();
    std::filesystem::create_directories(root + "/loading");
    for (const char *name : {"loading/backdrop-index.u8", "loading/image.indices", "loading/city-0-palette.rgb555",
                             "loading/sprites.rgba", "loading/startup-sprites.rgba", "loading/animation.rgba"})
        fixture_write(root + "/" + name, fixture_asset_bytes(name));
    // Both rounds share the folder and overwrite its two font files. Metrics and sheet come from
    // the same generated font and so agree with each other, which leaves the glyph count as the
    // reason for refusing 223.
    for (const uint32_t glyphs : {223u, 224u}) {
        const font_gen_font font = font_gen_text(glyphs, 4, 1, true, 0);
        fixture_write(root + "/loading/font0-metrics.qvf", font_gen_metrics_bytes(font));
        fixture_write(root + "/loading/font0.rgba", font.sheet);
        auto *s = new taxi_loading_sources{};
        EXPECT_STREQ(taxi_loading_sources_load(s, root.c_str(), 0),
                     glyphs == 224 ? nullptr : "Loading original font invalid.")
            << glyphs;
        taxi_loading_sources_free(s);
        delete s;
    }
}
