/*
 * Tests a presentation frame that is split into prepare, begin and poll, and the owner that serves
 * its presentation sites. A rig binds graphics, host clock, fade and pause state to one frame; a
 * test then advances the clock and signals the VBlank by hand, so a poll finishes only when told
 * to. The published snapshot is compared byte for byte with a second rig that draws the same input
 * straight. The other tests cover refused calls, refused inputs, failures that leave the frame
 * failed, and which sites go to the owner and which to a host callback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics/owned_taxi.h"
#include "display/scene/effect_render.h"
#include "frontend/menus/pause_menu.h"
#include "host/present/ordinary_frame.h"
#include "tests/support/fixture.h"
#include "tests/support/owned_graphics.h"

namespace {

// The owned display of one screen with everything a handheld-structured
// frame is bound to.
struct frame_rig {
    // The display part, the owner and the frame keep pointers into this and the other members, so
    // a bound rig must stay at one address; rig() therefore builds it on the heap and binds it
    // there.
    owned_graphics g;
    taxi_registered_fade fade{};
    taxi_display_part display{};
    uint16_t fade_word = 0;
    taxi_ordinary_presentation_owner owner{};
    taxi_host_time host{};
    taxi_presentation presentation{};
    taxi_frame_wait_state wait{1, 0};
    taxi_pause_runtime pause{};
    taxi_pause_frame pause_frame{};
    uint32_t cache = 0xFFFFFFFF;
    taxi_transfer_request extra{};
    taxi_tail_state tail{};
    taxi_ordinary_frame_publication published{};
    taxi_ordinary_frame frame{};
    std::vector<uint32_t> input_reads; // frame counter at each input read
    std::vector<uint8_t> states_at_input; // the frame's state while it serves the input read
};

// The owner's fallback for sites it does not serve itself. Returning -1 makes the commit fail, so
// a site that lands here by mistake shows up as a failed test.
int unexpected_site(void *, taxi_presentation *, uint32_t, uint32_t)
{
    return -1;
}

int read_input(void *user, taxi_host_time *host, taxi_presentation *, uint32_t, uint32_t)
{
    // input_user is the rig itself, set in bind(). Recording the counter here shows whether the
    // read came before or after the clock moved.
    frame_rig *r = static_cast<frame_rig *>(user);
    r->input_reads.push_back(host->frame_counter);
    r->states_at_input.push_back(r->frame.state);
    return 0;
}

// Puts the rig back to its starting set-up, also between cases of one test. It renews the fade,
// display part, owner, host clock, presentation and frame, and so clears a failed state. The
// graphics with their queues, the wait, pause state, cache, tail, last publication and recorded
// reads carry over, so tests compare queue counts with a value taken beforehand.
void bind(frame_rig *r)
{
    owned_graphics &g = r->g;
    // The frame's fade as the source host sets it up: capped colours, at
    // full colour, not running.
    r->fade = {};
    taxi_palette_fade_setup(&r->fade, 1, 32, TAXI_FADE_WORD_CAP, TAXI_FADE_WORD_CAP);
    r->fade.fade.level = 31;
    // The table, palette memory and image size have to be those of g: the tests below swap each of
    // them and expect a refusal.
    r->display = {&g.table, &g.ram, &r->fade, g.package.image, g.package.size, 240, 160};
    r->owner = {&g.owner, &r->display, &g.copies, &g.request, &r->fade_word, unexpected_site, nullptr};
    taxi_host_time_reset(&r->host);
    // The clock starts at 40 with 40 as the last presented counter, so the first delta is just the
    // number of frames delivered: 41 gives 1.
    r->host.frame_counter = 40;
    r->host.presented.last_counter = 40;
    r->presentation.current_counter = 40;
    taxi_presentation_reset(&r->presentation, 0, 0);
    taxi_ordinary_frame &f = r->frame;
    f = {};
    f.presentation_owner = &r->owner;
    f.host_time = &r->host;
    f.presentation = &r->presentation;
    f.frame_wait = &r->wait;
    f.pause = {&r->pause, &r->pause_frame, taxi_pause_runtime_prepare};
    f.cache = &r->cache;
    f.render_extra = &r->extra;
    f.session = &r->tail;
    f.input_call = read_input;
    f.input_user = r;
    f.snapshot = &r->published;
}

std::unique_ptr<frame_rig> rig()
{
    auto r = std::make_unique<frame_rig>();
    // EXPECT rather than ASSERT because GoogleTest's fatal assertions work only in functions
    // returning void; a failed load is reported, but the function goes on and binds the rig.
    EXPECT_EQ(owned_graphics_load(&r->g, fixture_asset_path("taxis/graphics.qvg").c_str()), 0);
    bind(r.get());
    return r;
}

// The taxi seen from view `view` with its centre at (x, y), as the drive
// places it.
taxi_ordinary_frame_input taxi_at(uint32_t view, int32_t x, int32_t y, uint8_t load_now = 1)
{
    // Fields not set below stay zero, among them mode, upper_bank, mosaic and direction_a.
    taxi_ordinary_frame_input in{};
    in.count = view;
    in.load_now = load_now;
    int32_t c[4];
    // The 300, 0 and 256 passed here are also the scale, direction_a and direction_b of the input.
    // Change them together, or the two half centres no longer belong to the taxi being drawn.
    EXPECT_EQ(taxi_obj_half_centers(x, y, 300, 0, 256, 0, c), 0);
    in.half0[0] = c[0] + 38, in.half0[1] = c[1] + 38, in.half0[2] = 10;
    in.half1[0] = c[2] + 38, in.half1[1] = c[3] + 38, in.half1[2] = 10;
    in.scale = 300;
    in.double_value = 1;
    in.direction_b = 256;
    return in;
}

// The same frame drawn straight, without the presentation: the taxi and its
// tail, the palette fade by the frame's delta, the OBJ publish and the copy
// flush, in the order the presentation serves them.
void draw_plain(frame_rig *r, const taxi_ordinary_frame_input &in, uint32_t delta)
{
    // The rig's cache and tail live on between calls, so this path carries its own history from
    // frame to frame as the presented one does. A fatal assertion ends only this function; the
    // calling test runs on.
    owned_graphics &g = r->g;
    taxi_transfer_request palette{}, tail{};
    ASSERT_EQ(taxi_render_owned(&g.owner, &g.copies, &g.request, &palette, &r->cache, in.count, in.mode,
                                in.load_now, in.upper_bank, in.half0, in.half1, in.scale, in.double_value,
                                in.direction_a, in.direction_b, 240, 160, in.mosaic),
              0);
    ASSERT_GE(taxi_render_tail_owned(&g.table, &g.ram, &tail, g.package.image, g.package.size, &r->tail, 0, delta,
                                     &palette, &r->extra),
              0);
    ASSERT_EQ(taxi_city_palette_frame(&r->display, delta, &r->fade_word), 0);
    ASSERT_EQ(taxi_ordinary_objects_publish(&g.owner), 0);
    ASSERT_EQ(owned_graphics_flush(&g), 0);
}

std::vector<uint8_t> oam_picture(const taxi_oam_image &oam, const taxi_obj_assets &assets,
                                 const taxi_palette_ram &ram)
{
    // Four bytes for each of the 38400 pixels, zeroed first so that a pixel no object covers keeps
    // a zero fourth byte.
    std::vector<uint8_t> out(240 * 160 * 4, 0);
    EXPECT_EQ(taxi_oam_layer(out.data(), 240, 160, &oam, &assets, &ram, TAXI_OWNER_VRAM), 0);
    return out;
}

void deliver_vblank(frame_rig *r, uint32_t frames)
{
    // One signal is given however many frames pass. With frames 2 the counter goes from 41 to 43
    // on a single wake, which is how a delta above 1 arises.
    r->host.frame_counter += frames;
    ASSERT_EQ(taxi_frame_wait_signal(&r->wait), 0);
}

} // namespace

TEST(OrdinaryFrame, FramesPublishWhatThePlainPathDraws)
{
    auto r = rig();
    auto plain = rig();
    // Three frames: the taxi turns and moves; the host clock delivers the
    // VBlank one, two and one frames after each begin.
    struct step {
        taxi_ordinary_frame_input input;
        uint32_t frames;
    };
    const std::vector<step> steps = {{taxi_at(5, 120, 90), 1}, {taxi_at(6, 124, 88), 2}, {taxi_at(7, 128, 86), 1}};
    EXPECT_EQ(taxi_ordinary_frame_published(&r->frame), nullptr) << "nothing published yet";
    // Expected values kept apart from the rig: counter runs 41, 43, 44 over the three steps, while
    // tick grows by 4 per presentation whatever the delta is.
    uint32_t counter = 40, tick = r->g.fonts.word;
    for (size_t i = 0; i < steps.size(); ++i) {
        const step &s = steps[i];
        const std::string at = "frame " + std::to_string(i);
        ASSERT_EQ(taxi_ordinary_frame_prepare(&r->frame, &s.input), 0) << at;
        EXPECT_EQ(r->frame.state, TAXI_ORDINARY_PREPARED) << at;
        // The second prepare must also leave the frame as it was, since the begin that follows
        // relies on it still being prepared.
        EXPECT_EQ(taxi_ordinary_frame_prepare(&r->frame, &s.input), -1) << at << ": prepared twice";
        ASSERT_EQ(taxi_ordinary_frame_begin(&r->frame), 0) << at;
        EXPECT_EQ(r->frame.state, TAXI_ORDINARY_WAITING) << at;
        // Taken before the early poll, so the check below shows that a poll returning 0 publishes
        // nothing. A poll gives 0 while waiting, 1 when the frame is done and -1 on failure.
        const uint32_t publications = r->published.publications;
        EXPECT_EQ(taxi_ordinary_frame_poll(&r->frame), 0) << at << ": no VBlank yet";
        EXPECT_EQ(r->frame.state, TAXI_ORDINARY_WAITING) << at;
        EXPECT_EQ(r->published.publications, publications) << at;
        deliver_vblank(r.get(), s.frames);
        counter += s.frames;
        ASSERT_EQ(taxi_ordinary_frame_poll(&r->frame), 1) << at;
        EXPECT_EQ(r->frame.state, TAXI_ORDINARY_IDLE) << at;
        tick += 4;

        // Has to run once per step with the same input and delta. Leaving out a step would let the
        // tail and fade of the two rigs drift apart, and the comparisons of later frames would
        // fail.
        draw_plain(plain.get(), s.input, s.frames);
        const taxi_ordinary_frame_publication *p = taxi_ordinary_frame_published(&r->frame);
        ASSERT_NE(p, nullptr) << at;
        EXPECT_EQ(p->publications, i + 1) << at;
        EXPECT_EQ(p->frame_counter, counter) << at;
        EXPECT_EQ(p->last_counter, counter) << at;
        EXPECT_EQ(p->delta, s.frames) << at;
        EXPECT_EQ(p->tick, tick) << at;
        // Parity flips with each presentation, not with each VBlank: 1, 0, 1 for deltas 1, 2, 1.
        EXPECT_EQ(p->parity, (i + 1) & 1) << at;
        EXPECT_EQ(p->fields.count, s.input.count) << at;
        EXPECT_EQ(r->g.fonts.word, tick) << at << ": the game's frame tick follows the presentation";
        // The registrations mirror the state record as the sites saw it: the
        // tick before this presentation counted it.
        taxi_fonts mirrored{};
        std::memcpy(&mirrored, taxi_palette_registration_bytes(&r->g.table) + TAXI_ORDINARY_REGISTRY_FONTS,
                    sizeof mirrored);
        EXPECT_EQ(mirrored.word, tick - 4) << at;
        // The tick is the one difference expected between mirror and record. Once it is levelled,
        // the memcmp can demand that the remaining bytes are equal.
        mirrored.word = tick;
        EXPECT_EQ(std::memcmp(&mirrored, &r->g.fonts, sizeof mirrored), 0) << at;
        EXPECT_EQ(std::memcmp(&p->oam, &plain->g.transport.image, sizeof p->oam), 0) << at << ": OBJ table";
        EXPECT_EQ(std::memcmp(p->assets.tiles, plain->g.assets.tiles, sizeof p->assets.tiles), 0) << at;
        EXPECT_EQ(std::memcmp(&p->palette, &plain->g.ram, sizeof p->palette), 0) << at;
        EXPECT_EQ(oam_picture(p->oam, p->assets, p->palette),
                  oam_picture(plain->g.transport.image, plain->g.assets, plain->g.ram))
            << at << ": the displayed OBJ layer";
        ASSERT_EQ(r->input_reads.size(), i + 1) << at;
        EXPECT_EQ(r->input_reads.back(), counter) << at << ": input read after the VBlank";
        EXPECT_EQ(r->states_at_input.back(), TAXI_ORDINARY_WORKING) << at;
    }
    // The first frame's delta at prepare was the reset's 1, the next ones the
    // delta of the frame before.
    EXPECT_EQ(r->published.delta_at_prepare, 2u);
    // The taxi is on screen: the picture is not empty.
    const auto picture = oam_picture(r->published.oam, r->published.assets, r->published.palette);
    size_t opaque = 0;
    // Starts at 3 and steps by 4 to visit the fourth byte of each pixel.
    for (size_t i = 3; i < picture.size(); i += 4)
        opaque += picture[i] != 0;
    // Without this check, two blank pictures would pass the comparisons in the loop.
    EXPECT_GT(opaque, 500u);
}

TEST(OrdinaryFrame, StateOrderRefusalsAndCancel)
{
    auto r = rig();
    taxi_ordinary_frame &f = r->frame;
    const taxi_ordinary_frame_input in = taxi_at(3, 120, 80);
    EXPECT_EQ(taxi_ordinary_frame_begin(&f), -1) << "idle";
    EXPECT_EQ(taxi_ordinary_frame_poll(&f), -1) << "idle";
    EXPECT_EQ(taxi_ordinary_frame_effects(&f, nullptr, 0), -1) << "idle";
    struct bad_input {
        const char *name;
        uint32_t count, mode;
    };
    // 64 and 4 are the first values past the limits; 63 and 3 are accepted right after. A refused
    // input leaves the frame idle, so the caller may prepare again at once.
    for (const bad_input &b : std::vector<bad_input>{{"count 64", 64, 0}, {"mode 4", 3, 4}}) {
        taxi_ordinary_frame_input x = in;
        x.count = b.count, x.mode = b.mode;
        EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &x), -1) << b.name;
        EXPECT_EQ(f.state, TAXI_ORDINARY_IDLE) << b.name;
    }
    taxi_ordinary_frame_input edge = in;
    edge.count = 63, edge.mode = 3;
    ASSERT_EQ(taxi_ordinary_frame_prepare(&f, &edge), 0) << "count 63, mode 3";

    // Effects: ten refused, nine queued in order.
    std::vector<taxi_effect_request> effects(10);
    // The x positions run from 20 to 180 in steps of 20, so each effect can be told apart by its
    // place.
    for (size_t i = 0; i < effects.size(); ++i)
        effects[i] = {static_cast<int32_t>(20 + 20 * i), 60, 2000, 300, 1, TAXI_EFFECT_SHEET_SMOKE,
                      TAXI_EFFECT_REQUEST_BUCKET, TAXI_EFFECT_REQUEST_BLEND, 0};
    // Read after prepare, so that entries already in the bank do not count as effects.
    const uint8_t queued = r->g.queue.bank_count[2];
    // A list that is too long is turned down as a whole: nothing is queued and the frame stays
    // prepared, which is why the nine can follow without a new prepare.
    EXPECT_EQ(taxi_ordinary_frame_effects(&f, effects.data(), 10), -1);
    EXPECT_EQ(r->g.queue.bank_count[2], queued);
    ASSERT_EQ(taxi_ordinary_frame_effects(&f, effects.data(), 9), 0);
    EXPECT_EQ(r->g.queue.bank_count[2], queued + 9);
    // For index 8 the centre is 20 + 160 = 180. The scratch entry stores a left edge, so half the
    // width is added back before comparing.
    EXPECT_EQ(f.effect_scratch.x + f.effect_scratch.width / 2, 20 + 20 * 8) << "the ninth was drawn last";

    // Cancel: waiting -> failed; failed stays failed until a new set-up.
    ASSERT_EQ(taxi_ordinary_frame_begin(&f), 0);
    // Cancelling also has to return the pending presentation to idle, not just mark the frame
    // failed.
    taxi_ordinary_frame_cancel(&f);
    EXPECT_EQ(f.state, TAXI_ORDINARY_FAILED);
    EXPECT_EQ(f.pause_pending.host.state, TAXI_PRESENT_PENDING_IDLE);
    EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &in), -1);
    EXPECT_EQ(taxi_ordinary_frame_published(&f), nullptr);
    bind(r.get());
    f.state = TAXI_ORDINARY_IDLE;
    taxi_ordinary_frame_cancel(&f);
    EXPECT_EQ(f.state, TAXI_ORDINARY_IDLE) << "idle frames are left alone";

    // A failing effect draw fails the frame.
    ASSERT_EQ(taxi_ordinary_frame_prepare(&f, &in), 0);
    taxi_effect_request bad = effects[0];
    bad.frame = 4; // smoke has four frames
    // Unlike the overlong list, which is refused before anything is drawn, an error while drawing
    // costs the whole frame: it ends up failed and needs a new set-up.
    EXPECT_EQ(taxi_ordinary_frame_effects(&f, &bad, 1), -1);
    EXPECT_EQ(f.state, TAXI_ORDINARY_FAILED);

    // Validation: a host that disagrees, or a missing record.
    bind(r.get());
    // Each case starts from bind() and spoils one thing, so the refusal can only come from that.
    // Here the host's parity no longer matches the presentation's.
    r->host.presented.parity ^= 1;
    EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &in), -1) << "disagreement";
    bind(r.get());
    f.input_call = nullptr;
    EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &in), -1) << "no input callback";
    bind(r.get());
    f.effect_count = 1;
    EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &in), -1) << "a count without a list";
    // Declared at test scope because the frame is given only a pointer into it. The same list
    // serves both counts, so 65 and 64 differ in nothing but the number.
    const std::vector<taxi_copy_source> sources(65, taxi_copy_source{0x03005400, r->g.assets.tiles, 64});
    bind(r.get());
    f.effect_sources = sources.data();
    f.effect_count = 65;
    EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &in), -1) << "65 effect sources";
    f.effect_count = 64;
    EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &in), 0) << "64 effect sources";
    // The accepted prepare above left the frame prepared, which alone would make the next one
    // return -1; binding again keeps this case about the palette memory.
    bind(r.get());
    taxi_palette_ram other{};
    r->display.ram = &other;
    EXPECT_EQ(taxi_ordinary_frame_prepare(&f, &in), -1) << "the display part's palette memory is another";
    EXPECT_EQ(f.state, TAXI_ORDINARY_IDLE);
}

namespace {

int failing_input(void *, taxi_host_time *, taxi_presentation *, uint32_t, uint32_t)
{
    // A positive value, to show that a callback result other than 0 counts as failure and that
    // poll reports it as -1.
    return 1;
}

} // namespace

TEST(OrdinaryFrame, PauseHoldsTheTotalAndFailuresFailTheFrame)
{
    // The open pause menu holds the total; its greyed palette request is
    // served after the VBlank and consumed.
    auto r = rig();
    taxi_ordinary_frame &f = r->frame;
    const taxi_ordinary_frame_input in = taxi_at(3, 120, 80);
    r->pause.menu.open = 1;
    r->pause.menu.palette_request = 2;
    ASSERT_EQ(taxi_ordinary_frame_prepare(&f, &in), 0);
    ASSERT_EQ(taxi_ordinary_frame_begin(&f), 0);
    deliver_vblank(r.get(), 3);
    ASSERT_EQ(taxi_ordinary_frame_poll(&f), 1);
    // The pause holds back the total only: three frames went by, and delta still reports 3.
    EXPECT_EQ(r->published.total, 0u);
    EXPECT_EQ(r->published.delta, 3u);
    EXPECT_EQ(r->pause.menu.palette_request, 0);
    EXPECT_EQ(r->pause.palette_state, 1);
    EXPECT_EQ(r->pause_frame.palette_result, 1);

    // A failing input read fails the frame and publishes nothing new.
    f.input_call = failing_input;
    ASSERT_EQ(taxi_ordinary_frame_prepare(&f, &in), 0);
    ASSERT_EQ(taxi_ordinary_frame_begin(&f), 0);
    deliver_vblank(r.get(), 1);
    EXPECT_EQ(taxi_ordinary_frame_poll(&f), -1);
    EXPECT_EQ(f.state, TAXI_ORDINARY_FAILED);
    // Still 1 from the paused frame, so the earlier snapshot stays the current one after a
    // failure.
    EXPECT_EQ(r->published.publications, 1u);
}

TEST(OrdinaryPresentation, OwnerRoutingAndValidation)
{
    auto r = rig();
    ASSERT_EQ(taxi_ordinary_presentation_owner_validate(&r->owner), 0);
    struct row {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing; the rig to spoil
        // comes in as the argument.
        void (*spoil)(frame_rig *);
    };
    // Static so that a lambda without captures may name it; an ordinary local would not compile
    // there.
    static taxi_palette_registration other_table{};
    const std::vector<row> rows = {
        {"no owner", [](frame_rig *x) { x->owner.owner = nullptr; }},
        {"no OBJ queue", [](frame_rig *x) { x->g.owner.queue = nullptr; }},
        {"no published state", [](frame_rig *x) { x->g.owner.transport = nullptr; }},
        {"no fade", [](frame_rig *x) { x->display.fade = nullptr; }},
        {"width 0", [](frame_rig *x) { x->display.motion_width = 0; }},
        {"other registrations", [](frame_rig *x) { x->display.table = &other_table; }},
        {"other image size", [](frame_rig *x) { x->display.image_size -= 1; }},
        {"no copy list", [](frame_rig *x) { x->owner.copies = nullptr; }},
    };
    for (const row &w : rows) {
        // A fresh rig per row keeps one spoiled field from hiding the next. The commit is tried
        // too, to show that it refuses the same set-ups as the validation.
        auto x = rig();
        w.spoil(x.get());
        EXPECT_EQ(taxi_ordinary_presentation_owner_validate(&x->owner), -1) << w.name;
        EXPECT_EQ(taxi_host_ordinary_presentation_commit(&x->host, &x->presentation, &x->owner), -1) << w.name;
    }

    // The VBlank wait is no owner site: the plain ordinary commit hands it to
    // the fallback, which refuses it here.
    EXPECT_EQ(taxi_host_ordinary_presentation_commit(&r->host, &r->presentation, &r->owner), -1);
    EXPECT_EQ(taxi_ordinary_presentation_helper(&r->owner, &r->presentation, 0x08001234, 0), -1);
    // With no fallback at all, a site the owner does not know gives the same -1 as a fallback that
    // refuses.
    r->owner.fallback = nullptr;
    EXPECT_EQ(taxi_ordinary_presentation_helper(&r->owner, &r->presentation, 0x08001234, 0), -1);

    // The serviced commit: the VBlank wait and the input go to the host
    // call, the rest is the owner's: the taxi queued before is published.
    const taxi_ordinary_frame_input in = taxi_at(2, 120, 80, 0); // the art goes through the copy queue
    ASSERT_EQ(taxi_ordinary_frame_prepare(&r->frame, &in), 0);
    // Prepare served only to queue the taxi and its copies. The commit below is called directly on
    // the host and presentation, so the frame's begin and poll are passed over and its state is
    // put back by hand.
    r->frame.state = TAXI_ORDINARY_IDLE;
    struct serviced {
        std::vector<uint32_t> sites;
    } s;
    auto call = [](void *user, taxi_host_time *host, taxi_presentation *, uint32_t site, uint32_t) {
        static_cast<serviced *>(user)->sites.push_back(site);
        // Stands in for the wait by moving the clock itself, 40 to 41, which is the last_counter
        // expected below. Nothing signals the rig's wait state here.
        if (site == TAXI_PRESENT_SITE_VBLANK_WAIT)
            host->frame_counter += 1;
        return 0;
    };
    const uint16_t copies = r->g.copies.count;
    // Makes sure there is something to flush, otherwise the count of 0 after the commit would
    // prove nothing.
    ASSERT_GT(copies, 0);
    const taxi_copy_source blank[1] = {{0x03005400, r->g.assets.tiles, 64}};
    ASSERT_EQ(taxi_host_ordinary_presentation_sources_serviced_commit(&r->host, &r->presentation, &r->owner, blank,
                                                                      1, call, &s),
              0);
    // The exact list checks the order as well: the wait comes before the input, and no owner site
    // leaks through to the host call.
    EXPECT_EQ(s.sites, (std::vector<uint32_t>{TAXI_PRESENT_SITE_VBLANK_WAIT, TAXI_PRESENT_SITE_INPUT}));
    EXPECT_EQ(r->g.copies.count, 0) << "flushed";
    const taxi_oam_image empty{};
    EXPECT_NE(std::memcmp(&r->g.transport.image, &empty, sizeof empty), 0) << "published";
    EXPECT_EQ(r->host.presented.last_counter, 41u);
    EXPECT_EQ(taxi_host_ordinary_presentation_sources_commit(&r->host, &r->presentation, &r->owner, nullptr, 1),
              -1)
        << "a count needs a list";
    EXPECT_EQ(taxi_host_ordinary_presentation_sources_commit(&r->host, &r->presentation, &r->owner, blank, 65), -1);
    // At most 64 effect sources: 64 are written, 65 refused before any site.
    const std::vector<taxi_copy_source> many(65, blank[0]);
    s.sites.clear();
    EXPECT_EQ(taxi_host_ordinary_presentation_sources_serviced_commit(&r->host, &r->presentation, &r->owner,
                                                                      many.data(), 64, call, &s),
              0);
    EXPECT_EQ(s.sites.size(), 2u);
    EXPECT_EQ(taxi_host_ordinary_presentation_sources_serviced_commit(&r->host, &r->presentation, &r->owner,
                                                                      many.data(), 65, call, &s),
              -1);
    // The list was not cleared after the 64 case, so a size still at 2 shows that the refused
    // commit reached neither the wait nor the input.
    EXPECT_EQ(s.sites.size(), 2u);
}
