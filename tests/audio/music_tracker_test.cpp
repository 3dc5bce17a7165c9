/*
 * Exercises the music tracker from single helpers up to a whole session. A typical test builds a
 * small module, indexes it, starts the tracker at an order and ticks it; rows read by a tick
 * change the voices, and the mixer turns voice state into samples. Modules from the shared builder
 * carry the row number in channel 0's volume, so a list of volumes shows the path through rows and
 * orders. Start, tick, jump and note calls return 1 or 0 for refused, while index, mix, playback
 * and session calls return 0 or -1. Refusals are checked against a copy taken beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/music_tracker.h"
#include "common/le.h"
#include "tests/support/fixture.h"
#include "tools/assetgen/audio_gen.h"

namespace {

// The output rate handed to the tick and note calls. It is the divisor in step = frequency x 256 /
// rate, so a rate of 0 has to be refused.
constexpr uint32_t kRate = 21024;

// Decodes the generator's raw bytes into the 768 host-order entries the tracker expects, reading
// entry i from bytes 2i and 2i + 1 as little-endian.
std::vector<uint16_t> pitch_table()
{
    std::vector<uint8_t> raw = audio_gen_pitch_table();
    std::vector<uint16_t> out(768);
    for (unsigned i = 0; i < 768; ++i)
        out[i] = taxi_le_u16(raw.data() + 2 * i);
    return out;
}

// A module built in memory and its index.
struct module_fixture {
    // The index holds a pointer into these bytes, so they must not be resized or replaced once the
    // module has been indexed.
    std::vector<uint8_t> bytes;
    std::unique_ptr<taxi_music_asset> asset{new taxi_music_asset{}};
};

// Stores the bytes in the fixture before indexing them, so that the index points at memory the
// fixture owns. The check is an EXPECT because the fatal ASSERT macros can only be used in
// functions returning void.
std::unique_ptr<module_fixture> index_module(const audio_gen_module &m)
{
    auto f = std::make_unique<module_fixture>();
    f->bytes = audio_gen_module_bytes(m);
    EXPECT_EQ(taxi_music_asset_index(f->asset.get(), f->bytes.data(), f->bytes.size()), 0);
    return f;
}

// A module of `patterns` patterns of `rows` rows whose channel 0 sets the
// volume to the row number (volume byte 16 + row), so a voice's volume tells
// which row was read last; orders 0, 1, 2, ... play patterns 0, 1, ... in turn.
audio_gen_module row_module(uint8_t channels, uint8_t speed, uint8_t rows, unsigned patterns, uint8_t song_length)
{
    // A cell is given as note, sample number, volume byte, effect type and effect parameter.
    // Volume bytes stop at 80, so the row number can be told from the volume up to row 64. Orders
    // beyond the last pattern keep the value 0 and therefore play pattern 0.
    audio_gen_module m{};
    m.channels = channels;
    m.speed = speed;
    m.song_length = song_length;
    for (unsigned p = 0; p < patterns; ++p) {
        audio_gen_pattern pattern{rows, {}};
        for (unsigned r = 0; r < rows; ++r)
            audio_gen_set_cell(&pattern, channels, r, 0, {0, 0, static_cast<uint8_t>(16 + r), 0, 0});
        m.patterns.push_back(pattern);
        m.orders[p] = static_cast<uint8_t>(p);
    }
    audio_gen_music_sample sample{};
    sample.data.assign(64, 10);
    sample.volume = 64;
    m.samples.push_back(sample);
    return m;
}

// Counts its calls through the state pointer, so a test can tell how often a draw was made. The
// low two bits of 6 choose song 2, whose order is 115.
uint32_t answer_six(uint32_t *state)
{
    ++*state;
    return 6;
}

// Returns the state itself, which lets a test dictate the draw by setting the state first.
uint32_t echo_state(uint32_t *state) { return *state; }

// With this flag set, a song that ends restarts at order 5 and no random callback is needed.
taxi_music_context authored_context()
{
    taxi_music_context c{};
    c.authored_order = 1;
    return c;
}

// Compares the whole tracker byte by byte, so a change in any field counts, including voices
// beyond the channels in use.
bool same(const taxi_music_tracker &a, const taxi_music_tracker &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Ticks `n` times and records voice 0's volume after each tick.
std::vector<int> volumes_over(taxi_music_tracker *t, const taxi_music_asset *a, const taxi_music_context *c, int n)
{
    // The volume is taken after the tick, so each entry names the row that was last read by then.
    // Ticks that read no row repeat the previous value.
    std::vector<uint16_t> pitch = pitch_table();
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(taxi_music_tracker_tick(t, a, pitch.data(), kRate, c), 1) << "tick " << i;
        out.push_back(t->voices[0].volume);
    }
    return out;
}

} // namespace

TEST(MusicTracker, RowsAreReadEverySpeedTicks)
{
    struct cadence_case {
        const char *name;
        uint8_t speed;
        int speed_row; // a row that sets speed 3, or -1
        std::vector<int> volumes;
    };
    // The first tick after a start reads row 0, and each row then holds for as many ticks as the
    // speed. In the last case row 2 is read on tick 5 and sets speed 3 at once, so it lasts for
    // ticks 5 to 7 and row 3 comes on tick 8.
    const cadence_case cases[] = {
        {"speed 6", 6, -1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"speed 1", 1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"speed 0 reads a row on every tick", 0, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"speed 2, then 3 from row 2", 2, 2, {0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4}},
    };
    taxi_music_context context = authored_context();
    for (const cadence_case &c : cases) {
        audio_gen_module m = row_module(2, c.speed, 16, 1, 1);
        // Effect 15 sets the speed. It sits on channel 1 because setting a cell on channel 0 would
        // disturb the volume that names the row.
        if (c.speed_row >= 0)
            audio_gen_set_cell(&m.patterns[0], 2, c.speed_row, 1, {0, 0, 0, 15, 3});
        auto f = index_module(m);
        taxi_music_tracker t{};
        ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
        EXPECT_EQ(volumes_over(&t, f->asset.get(), &context, 12), c.volumes) << c.name;
    }
}

TEST(MusicTracker, StartResetsThePlayingStateButNotTheVoices)
{
    auto f = index_module(row_module(2, 4, 8, 2, 2));
    taxi_music_tracker t{};
    // Stale values are planted so that the two start calls can be told apart: the first must leave
    // the voices alone, the second must drop their samples.
    t.voices[1].volume = 33;
    t.voices[1].sample = f->bytes.data();
    t.tick = 3;
    t.next_row = 5;
    ASSERT_EQ(taxi_music_start(&t, f->asset.get(), 1), 1);
    EXPECT_EQ(t.playing, 1);
    EXPECT_EQ(t.speed, 4);
    EXPECT_EQ(t.tick, 0);
    EXPECT_EQ(t.order, 1);
    EXPECT_EQ(t.row, 0);
    // The value -1 in next_order and next_row means that no jump or break is waiting.
    EXPECT_EQ(t.next_order, -1);
    EXPECT_EQ(t.next_row, -1);
    EXPECT_EQ(t.channels, 2);
    EXPECT_EQ(t.pattern, f->asset->patterns[1].offset);
    EXPECT_EQ(t.voices[1].sample, f->bytes.data());

    // This start call also clears the voice's sample, which the plain start above left in place.
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
    EXPECT_EQ(t.voices[1].sample, nullptr);
    EXPECT_EQ(t.voices[1].volume, 33) << "the volume is not among the cleared fields";

    // Order 9 plays pattern 9, which the module does not have.
    taxi_music_tracker before = t;
    // The index accepts this module because order entries are not checked there. The start is what
    // refuses it, with 0 and the tracker unchanged.
    auto broken = row_module(2, 4, 8, 2, 2);
    broken.orders[9] = 9;
    auto g = index_module(broken);
    EXPECT_EQ(taxi_music_start(&t, g->asset.get(), 9), 0);
    EXPECT_TRUE(same(t, before));
}

TEST(MusicTracker, PatternBreakTakesADecimalRowOfTheNextOrder)
{
    auto f = index_module(row_module(2, 1, 32, 2, 4));
    struct break_case {
        uint32_t parameter;
        uint8_t order;
        int jumped;
        int next_row, next_order;
    };
    // The high digit counts tens and the low digit units, so 0x25 is row 25. 0x64 comes to 64 and
    // falls back to row 0. Started at order 0 the break leads to order 1. With the jumped flag
    // set, only the row is stored and next_order stays at -1, so the break does not choose an
    // order of its own.
    const break_case cases[] = {
        {0x25, 0, 0, 25, 1},
        {0x64, 0, 0, 0, 1},
        {0x1F, 0, 0, 25, 1}, // 1 x 10 + 15
        {0x10, 1, 0, 10, 0}, // order 2 is not below the pattern count 2
        {0x10, 0, 1, 10, -1},
    };
    for (const break_case &c : cases) {
        taxi_music_tracker t{};
        ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), c.order), 1);
        EXPECT_EQ(taxi_music_row_effect(&t, &t.voices[1], f->asset.get(), 13, c.parameter, c.jumped), 1);
        EXPECT_EQ(t.next_row, c.next_row) << std::hex << c.parameter;
        EXPECT_EQ(t.next_order, c.next_order) << std::hex << c.parameter;
    }

    // Played: a break 0x25 on row 1 of order 0 reads row 25 of order 1 next,
    // and the row after it is 26.
    audio_gen_module m = row_module(2, 1, 32, 2, 4);
    audio_gen_set_cell(&m.patterns[0], 2, 1, 1, {0, 0, 0, 13, 0x25});
    auto g = index_module(m);
    taxi_music_tracker t{};
    taxi_music_context context = authored_context();
    ASSERT_EQ(taxi_music_tracker_start(&t, g->asset.get(), 0), 1);
    // Row 0, then row 1 with the break, then row 25 of order 1. Row 2 of order 0 is never read,
    // since the break takes effect as soon as its row is finished.
    EXPECT_EQ(volumes_over(&t, g->asset.get(), &context, 4), (std::vector<int>{0, 1, 25, 26}));
    EXPECT_EQ(t.order, 1);

    // A break to row 12 of an 8-row pattern: that row has no cells, and the
    // order after it follows.
    audio_gen_module shorter = row_module(2, 1, 8, 3, 4);
    audio_gen_set_cell(&shorter.patterns[0], 2, 0, 1, {0, 0, 0, 13, 0x12});
    auto h = index_module(shorter);
    taxi_music_tracker s{};
    ASSERT_EQ(taxi_music_tracker_start(&s, h->asset.get(), 0), 1);
    // The second tick lands on row 12 of order 1, which has no cells, so the volume stays at 0.
    // The volumes alone would not show that the order changed, which is why order and next_order
    // are checked too.
    EXPECT_EQ(volumes_over(&s, h->asset.get(), &context, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(s.order, 1);
    EXPECT_EQ(s.next_order, 2);
    EXPECT_EQ(volumes_over(&s, h->asset.get(), &context, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(s.order, 2);
}

// Effect 14 with parameter 0x60 marks the first row of a loop, and 0x6n on a later row sends the
// tracker back n more times. With n = 2 the rows 0 to 2 are heard three times in all. Mark and
// count live in the voice of the channel that carries the effect, and the count is back at 0 once
// the loop is done.
TEST(MusicTracker, PatternLoopRepeatsItsRowsTheGivenNumberOfTimesMore)
{
    struct loop_case {
        const char *name;
        unsigned mark_row, loop_row;
        uint8_t times;
        std::vector<int> rows;
    };
    const loop_case cases[] = {
        // From row 0 the row goes to 255 and wraps onto 0 as it advances.
        {"loop of rows 0-2, 0x62", 0, 2, 2, {0, 1, 2, 0, 1, 2, 0, 1, 2, 3, 4}},
        {"loop of rows 1-3, 0x61", 1, 3, 1, {0, 1, 2, 3, 1, 2, 3, 4, 5}},
    };
    taxi_music_context context = authored_context();
    for (const loop_case &c : cases) {
        audio_gen_module m = row_module(2, 1, 16, 1, 1);
        audio_gen_set_cell(&m.patterns[0], 2, c.mark_row, 1, {0, 0, 0, 14, 0x60});
        audio_gen_set_cell(&m.patterns[0], 2, c.loop_row, 1, {0, 0, 0, 14, static_cast<uint8_t>(0x60 | c.times)});
        auto f = index_module(m);
        taxi_music_tracker t{};
        ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
        // At speed 1 each tick reads one row, so the number of ticks equals the number of rows
        // listed.
        EXPECT_EQ(volumes_over(&t, f->asset.get(), &context, static_cast<int>(c.rows.size())), c.rows) << c.name;
        EXPECT_EQ(t.voices[1].loop_count, 0) << c.name;
    }
}

TEST(MusicTracker, JumpsFollowTheMusicContext)
{
    // Four orders in use; orders 5 and 115 play pattern 0.
    auto f = index_module(row_module(2, 1, 4, 2, 4));
    struct jump_case {
        const char *name;
        taxi_music_context context;
        uint32_t target;
        int result;
        int order, next_order, next_row;
    };
    // Three sources can decide where a jump goes. A request of kind 3 restarts at the chosen song,
    // and song 4 is the last one accepted. Otherwise the authored flag makes the jump follow its
    // target. Without either, the random callback picks a song to restart.
    taxi_music_context random_six{};
    random_six.random = answer_six;
    taxi_music_context asked_four{};
    asked_four.song_request = 1;
    asked_four.request_kind = 3;
    asked_four.chosen_song = 4;
    taxi_music_context asked_five = asked_four;
    asked_five.chosen_song = 5;
    taxi_music_context other_kind = authored_context();
    other_kind.song_request = 1;
    other_kind.request_kind = 2;
    // The song length is 4, so target 3 is used as it stands and target 9 becomes order 0. Both of
    // these leave the current order at 1 and only set what comes next, while a restart moves the
    // order itself. Refused rows expect the starting values: order 1 and -1 for both next fields.
    const jump_case cases[] = {
        {"authored, inside the song", authored_context(), 3, 1, 1, 3, 0},
        {"authored, past the song", authored_context(), 9, 1, 1, 0, 0},
        {"random draw 6 restarts at order 115", random_six, 3, 1, 115, 115, 0},
        {"asked for song 4 restarts at order 5", asked_four, 3, 1, 5, 5, 0},
        {"a request of another kind follows the module", other_kind, 3, 1, 1, 3, 0},
        {"asked for song 5 is refused", asked_five, 3, 0, 1, -1, -1},
        {"no random callback is refused", taxi_music_context{}, 3, 0, 1, -1, -1},
    };
    for (const jump_case &c : cases) {
        uint32_t draws = 0;
        taxi_music_context context = c.context;
        // The callback writes through this pointer, so each case gets its own counter on a copy of
        // the context.
        context.random_state = &draws;
        taxi_music_tracker t{};
        ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 1), 1);
        // A sample is planted on voice 0 because its disappearance is what separates a restart
        // from an ordinary jump.
        t.voices[0].sample = f->asset->module + f->asset->samples[0].offset;
        taxi_music_tracker before = t;
        EXPECT_EQ(taxi_music_tracker_jump(&t, f->asset.get(), &context, c.target), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_TRUE(same(t, before)) << c.name;
            continue;
        }
        EXPECT_EQ(t.order, c.order) << c.name;
        EXPECT_EQ(t.next_order, c.next_order) << c.name;
        EXPECT_EQ(t.next_row, c.next_row) << c.name;
        // The tracker was started at order 1, and the accepted cases that leave that order are the
        // restarts.
        bool restarted = c.order != 1;
        EXPECT_EQ(t.voices[0].sample == nullptr, restarted) << c.name;
    }
}

// A jump cell that restarts a song plays the new song from its first row,
// with every voice cleared whole: the loop row and count, the volume and the
// step of the old song do not carry into the new one.
TEST(MusicTracker, ARestartedSongPlaysFromItsFirstRowWithEveryVoiceCleared)
{
    audio_gen_module m = row_module(2, 1, 4, 2, 4);
    // Order 5 plays pattern 1, which has no jump cell. If it played pattern 0, the new song would
    // meet the same jump again on its row 1.
    m.orders[5] = 1;
    audio_gen_set_cell(&m.patterns[0], 2, 1, 1, {0, 0, 0, 11, 3}); // jump on row 1
    auto f = index_module(m);
    std::vector<uint16_t> pitch = pitch_table();
    taxi_music_context asked{};
    asked.song_request = 1;
    asked.request_kind = 3;
    asked.chosen_song = 4; // order 5

    taxi_music_tracker t{};
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
    // This tick reads row 0. The next one reads row 1 with the jump, so the values planted in
    // between are those the restart has to wipe.
    ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &asked), 1);
    taxi_music_channel &voice = t.voices[1];
    voice.volume = 40;
    voice.step = 77;
    voice.frequency = 9000;
    voice.sample_volume = 50;
    voice.loop_row = 3;
    voice.loop_count = 2;
    ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &asked), 1);
    const taxi_music_channel cleared{};
    // The module has two channels, yet the restart must clear the whole array of 16 voices, so
    // each one is compared.
    for (unsigned v = 0; v < 16; ++v)
        EXPECT_EQ(std::memcmp(&t.voices[v], &cleared, sizeof cleared), 0) << "voice " << v;
    EXPECT_EQ(t.next_order, 5);
    EXPECT_EQ(t.next_row, 0);

    // Rows 0 and 1 of order 5 follow (channel 0's volume names the row).
    EXPECT_EQ(volumes_over(&t, f->asset.get(), &asked, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(t.order, 5);
}

// A pattern break on the last order of the song takes order + 1 while that is
// below the pattern count, past the song's length; the song ends at that
// pattern's end and restarts at order 5 from its first row.
TEST(MusicTracker, APatternBreakOnTheLastOrderPlaysTheNextPatternThenTheSongEnds)
{
    // Three patterns but a song length of 2. Started at order 1, the break gives order 1 + 1 = 2,
    // which is below the pattern count 3 and so is played, although the song length alone would
    // rule it out.
    audio_gen_module m = row_module(2, 1, 4, 3, 2);
    audio_gen_set_cell(&m.patterns[1], 2, 0, 1, {0, 0, 0, 13, 0x02});
    auto f = index_module(m);
    taxi_music_context context = authored_context();
    taxi_music_tracker t{};
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 1), 1);
    // Row 0 of order 1 holds the break to row 2, so the next tick reads row 2 of order 2. The row
    // field already points at the row after it, 3.
    EXPECT_EQ(volumes_over(&t, f->asset.get(), &context, 2), (std::vector<int>{0, 2}));
    EXPECT_EQ(t.order, 2);
    EXPECT_EQ(t.row, 3);
    // Row 3 is the pattern's last: the song ends and its restart clears the
    // voices in the same tick.
    EXPECT_EQ(volumes_over(&t, f->asset.get(), &context, 1), (std::vector<int>{0}));
    EXPECT_EQ(t.next_order, 5);
    EXPECT_EQ(t.next_row, 0);
    EXPECT_EQ(volumes_over(&t, f->asset.get(), &context, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(t.order, 5);
}

TEST(MusicTracker, SongEndRestartsAtOrderFiveOrARandomSong)
{
    // Two one-row orders; order 1 selects the sample on voice 0.
    audio_gen_module m = row_module(2, 1, 1, 2, 2);
    audio_gen_set_cell(&m.patterns[1], 2, 0, 0, {0, 1, 0, 0, 0});
    auto f = index_module(m);
    std::vector<uint16_t> pitch = pitch_table();

    struct end_case {
        const char *name;
        taxi_music_context context;
        int order;
        uint32_t draws;
    };
    taxi_music_context random_six{};
    random_six.random = answer_six;
    // The expected draws show that the authored restart does not touch the random state, while the
    // random one draws exactly once.
    const end_case cases[] = {
        {"authored order", authored_context(), 5, 0},
        {"random draw 6", random_six, 115, 1},
    };
    for (const end_case &c : cases) {
        uint32_t draws = 0;
        taxi_music_context context = c.context;
        context.random_state = &draws;
        taxi_music_tracker t{};
        ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
        ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
        EXPECT_EQ(t.next_order, 1) << c.name;
        t.speed = 9; // the restart takes the module's speed again
        // A tick count of 0 makes the next call read a row whatever the speed is. Without that, a
        // speed of 9 could delay the end of the song by several ticks.
        t.tick = 0;
        ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
        EXPECT_EQ(t.order, c.order) << c.name;
        EXPECT_EQ(t.next_order, c.order) << c.name;
        EXPECT_EQ(t.row, 0) << c.name;
        EXPECT_EQ(t.speed, 1) << c.name;
        EXPECT_EQ(t.playing, 1) << c.name;
        // Order 1 gave this voice a sample in the very tick that ended the song, so null here
        // shows that the restart clears voices after the row was read.
        EXPECT_EQ(t.voices[0].sample, nullptr) << c.name;
        EXPECT_EQ(draws, c.draws) << c.name;
    }
    // With neither the authored flag nor a random callback there is no place to restart. Finishing
    // the last row is then refused and the tracker stays as it was.
    taxi_music_context no_random{};
    taxi_music_tracker t{};
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 1), 1);
    taxi_music_tracker before = t;
    EXPECT_EQ(taxi_music_tracker_finish_row(&t, f->asset.get(), &no_random), 0);
    EXPECT_TRUE(same(t, before));
}

TEST(MusicTracker, VolumeCellsEffectsAndSlides)
{
    struct slide_case {
        uint16_t volume;
        uint32_t type, parameter;
        uint16_t expected;
    };
    // The high digit of the parameter slides up and the low digit down. Up wins when both are set,
    // so 10 with 0x1F gives 11. Results are held within 0 to 64: 62 + 5 stops at 64 and 3 - 15
    // stops at 0. Types 6 and 10 slide here, while 5 and 12 leave the volume at 10.
    const slide_case slides[] = {
        {10, 6, 0x30, 13}, {62, 10, 0x50, 64}, {10, 6, 0x1F, 11}, {10, 6, 0x04, 6},
        {3, 10, 0x0F, 0},  {10, 6, 0x00, 10},  {10, 5, 0x30, 10}, {10, 12, 0x30, 10},
    };
    for (const slide_case &c : slides)
        EXPECT_EQ(taxi_music_volume_tick(c.volume, c.type, c.parameter), c.expected)
            << c.volume << " type " << c.type << " parameter " << c.parameter;

    // The slides of the tracker's current row, voice by voice.
    audio_gen_module m = row_module(2, 6, 4, 1, 1);
    audio_gen_set_cell(&m.patterns[0], 2, 2, 0, {0, 0, 0, 10, 0x20});
    audio_gen_set_cell(&m.patterns[0], 2, 2, 1, {0, 0, 0, 6, 0x03});
    auto f = index_module(m);
    taxi_music_tracker t{};
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
    // The row is set by hand because the call takes its slides from the cells of this row. Voice 0
    // goes from 40 up by 2, voice 1 down by 3.
    t.row = 2;
    t.voices[0].volume = 40;
    t.voices[1].volume = 40;
    ASSERT_EQ(taxi_music_tracker_nonrow(&t, f->asset.get()), 1);
    EXPECT_EQ(t.voices[0].volume, 42);
    EXPECT_EQ(t.voices[1].volume, 37);

    taxi_music_channel voice{};
    // Effect 12 sets the volume directly.
    EXPECT_EQ(taxi_music_row_effect(&t, &voice, f->asset.get(), 12, 40, 0), 1);
    EXPECT_EQ(voice.volume, 40);
    EXPECT_EQ(taxi_music_row_effect(&t, &voice, f->asset.get(), 11, 2, 0), 0) << "jumps are not row effects";

    // Volume bytes 16..80 set 0..64; others keep the volume.
    std::vector<uint16_t> pitch = pitch_table();
    // Each pair is a volume byte and the volume expected after it. The voice starts at 50, so 48
    // gives 48 - 16 = 32, while 15 and 81 lie just outside the range and leave 50.
    const uint8_t bytes[][2] = {{16, 0}, {80, 64}, {48, 32}, {81, 50}, {15, 50}};
    for (const auto &b : bytes) {
        taxi_music_channel v{};
        v.volume = 50;
        const uint8_t cell[5] = {0, 0, b[0], 0, 0};
        ASSERT_EQ(taxi_music_event_prefix(&v, f->asset.get(), cell, pitch.data(), kRate), 1);
        EXPECT_EQ(v.volume, b[1]) << int(b[0]);
    }
}

TEST(MusicTracker, NotePitchFromTransposeAndFinetune)
{
    std::vector<uint16_t> pitch = pitch_table();
    // Note 49 with no transpose or finetune is stored as 48: f = -48 x 64 =
    // -3,072, g = 64 - f = 3,136 = 4 x 768 + 64, so table entry 64 shifted by
    // 7 - 4 = 3, and pitch = f + 7,616 = 4,544.
    struct note_case {
        const char *name;
        uint32_t note;
        uint8_t transpose;
        int8_t finetune;
        uint8_t stored;
        int16_t pitch_value;
        unsigned table_index, shift;
    };
    // A finetune of -1 raises f by 1 to -3,071, so g is 3,135 and the entry moves down to 63.
    // Transpose 12 stores 60, giving g = 3,904 = 5 x 768 + 64: the same entry with one shift less,
    // which doubles the frequency. Note 95 gives g = 6,080 = 7 x 768 + 704, the last octave that
    // still has a shift of 0.
    const note_case cases[] = {
        {"note 49", 49, 0, 0, 48, 4544, 64, 3},
        {"finetune -1: e = (257 - 255) / 2 = 1", 49, 0, -1, 48, 4545, 63, 3},
        {"finetune -128: e = 64", 49, 0, -128, 48, 4608, 0, 3},
        {"finetune 10: e = -5", 49, 0, 10, 48, 4539, 69, 3},
        {"transpose 12: an octave up", 49, 12, 0, 60, 3776, 64, 2},
        {"note 95, the top octave", 95, 0, 0, 94, 1600, 704, 0},
        {"note 1", 1, 0, 0, 0, 7616, 64, 7},
    };
    for (const note_case &c : cases) {
        taxi_music_channel voice{};
        ASSERT_EQ(taxi_music_note(&voice, c.note, c.transpose, c.finetune, pitch.data(), kRate), 1) << c.name;
        // The entry is multiplied by 4 before the right shift, so fewer low bits are lost. The
        // step is the frequency in 1/256 samples per output sample.
        uint32_t frequency = (uint32_t(pitch[c.table_index]) * 4) >> c.shift;
        EXPECT_EQ(voice.note, c.stored) << c.name;
        EXPECT_EQ(voice.pitch, c.pitch_value) << c.name;
        EXPECT_EQ(voice.frequency, frequency) << c.name;
        EXPECT_EQ(voice.step, frequency * 256 / kRate) << c.name;
    }

    // Stored notes from 95 up would need a left shift: silent, not a failure.
    for (uint32_t note : {96u, 127u}) {
        taxi_music_channel voice{};
        voice.step = 77;
        ASSERT_EQ(taxi_music_note(&voice, note, 0, 0, pitch.data(), kRate), 1) << note;
        EXPECT_EQ(voice.frequency, 0u) << note;
        EXPECT_EQ(voice.step, 0u) << note;
    }
    taxi_music_channel voice{};
    voice.step = 5;
    // 100 + 200 - 1 = 299, and 299 - 256 = 43 is what the byte keeps.
    EXPECT_EQ(taxi_music_note(&voice, 100, 200, 0, pitch.data(), kRate), 1) << "transpose wraps the stored byte";
    EXPECT_EQ(voice.note, 43);
    // Note 0, a rate of 0 and a missing table are refused before the voice is written, so the
    // stored note is still 43 afterwards.
    EXPECT_EQ(taxi_music_note(&voice, 0, 0, 0, pitch.data(), kRate), 0);
    EXPECT_EQ(taxi_music_note(&voice, 49, 0, 0, pitch.data(), 0), 0);
    EXPECT_EQ(taxi_music_note(&voice, 49, 0, 0, nullptr, kRate), 0);
    EXPECT_EQ(voice.note, 43);
}

TEST(MusicTracker, CellsSelectSamplesAndNotesKeepThem)
{
    audio_gen_module m = row_module(1, 1, 1, 1, 1);
    m.samples[0].volume = 48;
    m.samples[0].transpose = 12;
    auto f = index_module(m);
    std::vector<uint16_t> pitch = pitch_table();
    const uint8_t *header = f->asset->module + f->asset->samples[0].offset;

    taxi_music_channel voice{};
    // A leftover position shows that choosing a sample starts it again from its beginning.
    voice.position = 999;
    const uint8_t select[5] = {49, 1, 0, 0, 0};
    // The cell counts samples from 1 and the voice from 0. The volume byte is 0 and sets nothing,
    // so the 64 comes from choosing the sample, whose own volume of 48 is kept apart in
    // sample_volume.
    ASSERT_EQ(taxi_music_event_prefix(&voice, f->asset.get(), select, pitch.data(), kRate), 1);
    EXPECT_EQ(voice.sample, header);
    EXPECT_EQ(voice.sample_number, 0);
    EXPECT_EQ(voice.position, 0u);
    EXPECT_EQ(voice.volume, 64);
    EXPECT_EQ(voice.sample_volume, 48);
    EXPECT_EQ(voice.note, 60) << "49 + transpose 12 - 1";

    // A note without a sample number keeps the sample, position and volume.
    voice.position = 1000;
    voice.volume = 20;
    const uint8_t note_only[5] = {51, 0, 0, 0, 0};
    ASSERT_EQ(taxi_music_event_prefix(&voice, f->asset.get(), note_only, pitch.data(), kRate), 1);
    // 51 + 12 - 1 = 62: the transpose still comes from the sample the voice already holds.
    EXPECT_EQ(voice.note, 62);
    EXPECT_EQ(voice.position, 1000u);
    EXPECT_EQ(voice.volume, 20);

    const taxi_music_channel before = voice;
    // The note in this cell is valid, but sample 2 does not exist. The whole cell is refused, so
    // neither the note nor anything else in the voice may change.
    const uint8_t missing[5] = {49, 2, 0, 0, 0};
    EXPECT_EQ(taxi_music_event_prefix(&voice, f->asset.get(), missing, pitch.data(), kRate), 0);
    EXPECT_EQ(std::memcmp(&voice, &before, sizeof voice), 0);

    // A voice with no sample (its sample ended, or none was ever chosen)
    // leaves the note unplayed.
    taxi_music_channel silent{};
    // The cell still counts as done, with a return of 1. Returning 0 here would turn an ordinary
    // silent voice into a refused tick.
    ASSERT_EQ(taxi_music_event_prefix(&silent, f->asset.get(), note_only, pitch.data(), kRate), 1);
    EXPECT_EQ(silent.note, 0);
    EXPECT_EQ(silent.step, 0u);
    EXPECT_EQ(silent.sample, nullptr);
}

TEST(MusicTracker, VoiceMixVolumeFadeAndEndOfSample)
{
    audio_gen_module m = row_module(1, 1, 1, 1, 1);
    // Ten equal values make the mixed output show the volume factor directly, as ten times that
    // factor.
    m.samples[0].data.assign(10, 10);
    audio_gen_music_sample ramp{};
    for (int i = 0; i < 10; ++i)
        ramp.data.push_back(static_cast<int8_t>(i + 1));
    ramp.volume = 64;
    m.samples.push_back(ramp);
    auto f = index_module(m);
    const uint8_t *flat = f->asset->module + f->asset->samples[0].offset;
    // A voice's sample points at the sample's header inside the module, not at the data behind it.
    const uint8_t *rising = f->asset->module + f->asset->samples[1].offset;

    // ((32 x 64 >> 6) x 48) >> 6 = 24, and 12 with the fade at 128. The
    // shift follows the first product: ((4 x 43 >> 6) x 48) >> 6 = 1, where
    // one shift of the whole product, or another pairing, gives 2.
    struct volume_case {
        uint16_t volume;
        uint32_t music;
        int fade;
        uint32_t factor;
        int16_t value;
    };
    // The last case follows the whole chain: (64 x 43) >> 6 = 43, (43 x 48) >> 6 = 32, and the
    // fade gives (32 x 200) >> 8 = 25, so each value of 10 becomes 250. A fade factor of 256
    // leaves the volume as it is, and with the fade flag at 0 the factor of 128 is ignored.
    for (const volume_case &c : {volume_case{32, 64, 0, 128, 240}, volume_case{32, 64, 1, 128, 120},
                                 volume_case{32, 64, 1, 256, 240}, volume_case{4, 43, 0, 256, 10},
                                 volume_case{64, 43, 1, 200, 250}}) {
        taxi_music_channel voice{};
        voice.sample = flat;
        voice.step = 256;
        voice.volume = c.volume;
        voice.sample_volume = 48;
        std::vector<int16_t> mix(16, 0);
        ASSERT_EQ(taxi_music_voice_mix(&voice, f->asset.get(), mix.data(), 16, c.music, c.fade, c.factor), 0);
        std::vector<int16_t> expected(16, 0);
        // A step of 256 moves one whole sample per output value, so the ten samples fill the first
        // ten places. The other six stay at zero once the sample has ended.
        std::fill(expected.begin(), expected.begin() + 10, c.value);
        EXPECT_EQ(mix, expected) << c.volume << " " << c.music << " " << c.fade << " " << c.factor;
        EXPECT_EQ(voice.sample, nullptr) << "the sample ended in this frame";
    }

    // Stepped by 1.5, the samples inside are 0, 1, 3, 4, 6, 7 and 9.
    taxi_music_channel voice{};
    voice.sample = rising;
    // Positions count in 1/256 samples, so 384 is a step of 1.5. The eighth position is 7 x 384 =
    // 2,688, which is 10.5 samples and past the end, so the last output stays 0 and the voice lets
    // go of its sample.
    voice.step = 384;
    voice.volume = 64;
    voice.sample_volume = 64;
    std::vector<int16_t> mix(8, 0);
    ASSERT_EQ(taxi_music_voice_mix(&voice, f->asset.get(), mix.data(), 8, 64, 0, 256), 0);
    EXPECT_EQ(mix, (std::vector<int16_t>{64, 128, 256, 320, 448, 512, 640, 0}));
    EXPECT_EQ(voice.sample, nullptr);

    // Part-way through, the voice keeps playing and its position advances.
    taxi_music_channel part{};
    part.sample = rising;
    part.step = 256;
    part.volume = 64;
    part.sample_volume = 64;
    std::vector<int16_t> first(4, 0);
    ASSERT_EQ(taxi_music_voice_mix(&part, f->asset.get(), first.data(), 4, 64, 0, 256), 0);
    // Four steps of 256. The position carries the place in the sample from one mix call to the
    // next.
    EXPECT_EQ(part.position, 1024u);
    EXPECT_EQ(part.sample, rising);

    // A step of 0 (a note beyond the pitch table) is silent and keeps the
    // sample for the next note.
    taxi_music_channel still = part;
    still.step = 0;
    std::vector<int16_t> quiet(4, 0);
    ASSERT_EQ(taxi_music_voice_mix(&still, f->asset.get(), quiet.data(), 4, 64, 0, 256), 0);
    EXPECT_EQ(quiet, std::vector<int16_t>(4, 0));
    EXPECT_EQ(still.sample, rising);
    EXPECT_EQ(still.position, 1024u);

    // A pointer that is not a sample header in the index is an error and returns -1, whereas a
    // voice with no sample simply adds nothing and returns 0.
    taxi_music_channel stranger = part;
    stranger.sample = rising + 1;
    EXPECT_EQ(taxi_music_voice_mix(&stranger, f->asset.get(), quiet.data(), 4, 64, 0, 256), -1);
    taxi_music_channel none{};
    EXPECT_EQ(taxi_music_voice_mix(&none, f->asset.get(), quiet.data(), 4, 64, 0, 256), 0);
    EXPECT_EQ(quiet, std::vector<int16_t>(4, 0));
}

TEST(MusicTracker, LoopsPlayInsideTheirSample)
{
    // Sixteen samples valued index + 1, looped in different ways; at full
    // volume each mixed value is 64 x (index + 1).
    struct loop_case {
        const char *name;
        uint32_t loop_start, loop_length, step;
        std::vector<int> indices;
    };
    // The sample at the loop end is still read; after it the voice goes back to the loop start and
    // takes one step from there. In the first case index 12 is therefore followed by 4 + 1 = 5.
    // With the end moved to 15, index 15 is followed by 8 + 1 = 9. At step 600, or 2.34 samples,
    // index 14 lies beyond the end of 13, so the next read is at 8 + 2.34, index 10.
    const loop_case cases[] = {
        {"loop 4..12 as authored", 4, 8, 256, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 5, 6, 7}},
        // The loop end would read index 16, past the sample: it ends at 15.
        {"loop to the sample's end", 8, 8, 256, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 9, 10}},
        {"loop far past the sample", 8, 40, 256, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 9, 10}},
        // A step of 600 reads up to two samples past the loop end before it
        // wraps: the end comes back to 13 so that index 15 is the last read.
        {"fast step near the end", 8, 8, 600, {0, 2, 4, 7, 9, 11, 14, 10, 12, 15, 10, 12, 15}},
    };
    for (const loop_case &c : cases) {
        audio_gen_module m = row_module(1, 1, 1, 1, 1);
        m.samples[0].data.clear();
        // Values start at 1 rather than 0 so that index 0 can be told from silence.
        for (int i = 0; i < 16; ++i)
            m.samples[0].data.push_back(static_cast<int8_t>(i + 1));
        m.samples[0].loop_start = c.loop_start;
        m.samples[0].loop_length = c.loop_length;
        auto f = index_module(m);
        taxi_music_channel voice{};
        voice.sample = f->asset->module + f->asset->samples[0].offset;
        voice.step = c.step;
        voice.volume = 64;
        voice.sample_volume = 64;
        const uint32_t count = static_cast<uint32_t>(c.indices.size());
        std::vector<int16_t> mix(count, 0);
        ASSERT_EQ(taxi_music_voice_mix(&voice, f->asset.get(), mix.data(), count, 64, 0, 256), 0) << c.name;
        std::vector<int16_t> expected;
        for (int i : c.indices)
            expected.push_back(static_cast<int16_t>(64 * (i + 1)));
        EXPECT_EQ(mix, expected) << c.name;
        // A looped sample does not end, so the voice must still hold it although more values were
        // mixed than the sample has.
        EXPECT_NE(voice.sample, nullptr) << c.name;
    }

    // Two samples cannot hold a step of 600 at all: silent.
    audio_gen_module m = row_module(1, 1, 1, 1, 1);
    m.samples[0].data.assign(2, 5);
    m.samples[0].loop_length = 2;
    auto f = index_module(m);
    taxi_music_channel voice{};
    voice.sample = f->asset->module + f->asset->samples[0].offset;
    voice.step = 600;
    voice.volume = 64;
    voice.sample_volume = 64;
    std::vector<int16_t> mix(8, 0);
    ASSERT_EQ(taxi_music_voice_mix(&voice, f->asset.get(), mix.data(), 8, 64, 0, 256), 0);
    EXPECT_EQ(mix, std::vector<int16_t>(8, 0));
}

TEST(MusicTracker, UnplayableNotesStaySilentWhileTheMusicGoesOn)
{
    // Row 0: note 100 (beyond the table) with the short sample; row 1: note
    // 49 with the sample; row 3: note 49 without a sample number after the
    // sample has run out.
    audio_gen_module m = row_module(1, 1, 4, 1, 1);
    m.samples[0].data.assign(100, 10);
    audio_gen_set_cell(&m.patterns[0], 1, 0, 0, {100, 1, 0, 0, 0});
    audio_gen_set_cell(&m.patterns[0], 1, 1, 0, {49, 1, 0, 0, 0});
    audio_gen_set_cell(&m.patterns[0], 1, 3, 0, {49, 0, 0, 0, 0});
    auto f = index_module(m);
    std::vector<uint16_t> pitch = pitch_table();
    taxi_music_context context = authored_context();
    taxi_music_tracker t{};
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);

    ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
    EXPECT_EQ(t.voices[0].step, 0u);
    std::vector<int16_t> mix(352, 0);
    // The voice does hold the sample from row 0, and only its step of 0 keeps the mix silent.
    ASSERT_EQ(taxi_music_voice_mix(&t.voices[0], f->asset.get(), mix.data(), 352, 64, 0, 256), 0);
    EXPECT_EQ(mix, std::vector<int16_t>(352, 0));

    ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
    ASSERT_GT(t.voices[0].step, 0u);
    ASSERT_EQ(taxi_music_voice_mix(&t.voices[0], f->asset.get(), mix.data(), 352, 64, 0, 256), 0);
    // The step must also be above 100 x 256 / 352, about 72.7, for the sample to run out within
    // this mix.
    EXPECT_EQ(t.voices[0].sample, nullptr) << "100 samples at a step below 256 end within 352";

    ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
    ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
    EXPECT_EQ(t.voices[0].sample, nullptr);
}

TEST(MusicTracker, PlaybackModesTouchOnlyThePlayingFlag)
{
    auto f = index_module(row_module(2, 3, 16, 1, 1));
    std::vector<uint16_t> pitch = pitch_table();
    taxi_music_context context = authored_context();
    taxi_music_tracker t{};
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
    t.enabled = 1;
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
    taxi_music_tracker reference = t;
    // At speed 3 the rows were read on ticks 1, 4 and 7, so the next row is 3 and one tick of the
    // current row has passed. Halting in the middle of a row makes a lost or repeated tick visible
    // later.
    ASSERT_EQ(t.row, 3);
    ASSERT_EQ(t.tick, 1);

    // Modes 0 and 1 both clear the playing flag and nothing else. Mode 2 sets it again, which
    // brings back the exact state before the halt.
    for (uint32_t halt : {0u, 1u}) {
        ASSERT_EQ(taxi_music_playback(&t, halt), 0);
        taxi_music_tracker expected = reference;
        expected.playing = 0;
        EXPECT_TRUE(same(t, expected)) << "mode " << halt;
        // Halted, the music clock never lets the tracker tick.
        uint8_t divider = 0;
        for (int frame = 0; frame < 14; ++frame)
            EXPECT_EQ(taxi_music_clock_gate(&divider, 1, t.enabled, t.playing), 0);
        ASSERT_EQ(taxi_music_playback(&t, 2), 0);
        EXPECT_TRUE(same(t, reference)) << "mode " << halt;
    }
    // A tracker that was halted twice and one that never was are ticked side by side and must stay
    // identical.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
        ASSERT_EQ(taxi_music_tracker_tick(&reference, f->asset.get(), pitch.data(), kRate, &context), 1);
    }
    EXPECT_TRUE(same(t, reference)) << "resumed at the same row and tick";

    // An unknown mode is refused and must not stop the music.
    EXPECT_EQ(taxi_music_playback(&t, 3), -1);
    EXPECT_EQ(t.playing, 1);
    EXPECT_EQ(taxi_music_playback(nullptr, 0), -1);
}

TEST(MusicTracker, ClockGateTicksSixFramesOfSevenAndTheFadeFloorsAt64)
{
    uint8_t divider = 0;
    std::vector<int> ticks;
    // The divider is kept by the caller between frames. It counts up to the seventh frame, which
    // gives no tick and sets it back to 0, so 14 frames hold 12 ticks.
    for (int frame = 0; frame < 14; ++frame)
        ticks.push_back(taxi_music_clock_gate(&divider, 1, 1, 1));
    EXPECT_EQ(ticks, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(divider, 0);
    // Each round closes one of the three inputs and leaves the other two open; any single closed
    // input is enough to hold back the tick.
    for (uint32_t closed = 0; closed < 3; ++closed) {
        uint8_t d = 2;
        EXPECT_EQ(taxi_music_clock_gate(&d, closed != 0, closed != 1, closed != 2), 0);
        EXPECT_EQ(d, 3) << "the divider runs while the music is gated";
    }
    EXPECT_EQ(taxi_music_clock_gate(nullptr, 1, 1, 1), 0);

    // Either a nonzero first argument or a second argument of 1 or 2 opens the fade. The value 3
    // does not.
    EXPECT_EQ(taxi_music_fade_gate(0, 0), 0);
    EXPECT_EQ(taxi_music_fade_gate(1, 0), 1);
    EXPECT_EQ(taxi_music_fade_gate(0, 1), 1);
    EXPECT_EQ(taxi_music_fade_gate(0, 2), 1);
    EXPECT_EQ(taxi_music_fade_gate(0, 3), 0);
    // The factor falls by 4 per count: 256 - 4 = 252, and 48 counts reach 256 - 192 = 64 exactly.
    // 70 - 8 = 62 is held at 64. With the last argument at 3 the gate is closed and the factor
    // stays at 256.
    EXPECT_EQ(taxi_music_fade_step(256, 1, 1, 0), 252);
    EXPECT_EQ(taxi_music_fade_step(256, 48, 0, 2), 64);
    EXPECT_EQ(taxi_music_fade_step(70, 2, 0, 1), 64);
    EXPECT_EQ(taxi_music_fade_step(256, 10, 0, 3), 256);
}

TEST(MusicTracker, SessionBeginStartsEachSongOnItsOwnNote)
{
    const std::vector<uint8_t> module = fixture_asset_bytes("music/original-module.bin");
    std::vector<uint16_t> pitch = pitch_table();
    taxi_music_context context = authored_context();
    std::vector<uint32_t> frequencies;
    // Only the low two bits of the draw choose the song, so draws 4 to 7 must give songs 0 to 3.
    // Starting at 4 shows that the draw is reduced and not used directly.
    for (uint32_t draw = 4; draw < 8; ++draw) {
        const unsigned song = draw & 3;
        auto asset = std::make_unique<taxi_music_asset>();
        taxi_music_tracker t{};
        t.enabled = 1;
        uint32_t state = draw;
        // The value 9 is neither a valid flag nor a song the draw can give, so an output that was
        // never written stands out.
        uint8_t started = 9, chosen = 9;
        ASSERT_EQ(taxi_music_session_begin(&t, asset.get(), module.data(), module.size(), 1, echo_state, &state,
                                           &started, &chosen),
                  0);
        EXPECT_EQ(chosen, song);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(t.enabled, 1);
        EXPECT_EQ(t.playing, 1);
        EXPECT_EQ(t.order, audio_gen_song_order(song));
        EXPECT_EQ(asset->size, 181241u);

        ASSERT_EQ(taxi_music_tracker_tick(&t, asset.get(), pitch.data(), kRate, &context), 1);
        // For a note of 49 the expression below picks entry (49 % 12) x 64 = 64 and shift 7 - 49 /
        // 12 = 3, the same pair as in the note test.
        const uint32_t note = audio_gen_song_note(song);
        EXPECT_EQ(t.voices[0].note, note - 1) << "song " << song;
        // Stored note n - 1 with no finetune: g = 64 n, entry (n % 12) x 64,
        // shift 7 - n / 12.
        EXPECT_EQ(t.voices[0].frequency, (uint32_t(pitch[(note % 12) * 64]) * 4) >> (7 - note / 12))
            << "song " << song;
        frequencies.push_back(t.voices[0].frequency);
    }
    // The four songs must differ in their first frequency, or the test could not tell which one
    // was started.
    for (size_t i = 0; i < frequencies.size(); ++i)
        for (size_t j = i + 1; j < frequencies.size(); ++j)
            EXPECT_NE(frequencies[i], frequencies[j]);

    // With music off the draw still happens and nothing starts.
    auto asset = std::make_unique<taxi_music_asset>();
    taxi_music_tracker t{};
    t.playing = 1;
    t.enabled = 1;
    uint32_t draws = 0;
    uint8_t started = 9, chosen = 9;
    ASSERT_EQ(taxi_music_session_begin(&t, asset.get(), module.data(), module.size(), 0, answer_six, &draws,
                                       &started, &chosen),
              0);
    // One call was counted, and 6 & 3 = 2 is reported as the song although nothing plays. Both
    // flags of the tracker, set before the call, are cleared.
    EXPECT_EQ(draws, 1u);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(t.playing + t.enabled, 0);
    EXPECT_EQ(asset->module, nullptr);

    // A damaged module fails the begin with the tracker stopped.
    std::vector<uint8_t> short_module(module.begin(), module.end() - 1);
    // The flag is raised again because the call before left it at 0, and the failure has to be
    // seen clearing it.
    t.playing = 1;
    EXPECT_EQ(taxi_music_session_begin(&t, asset.get(), short_module.data(), short_module.size(), 1, answer_six,
                                       &draws, &started, &chosen),
              -1);
    EXPECT_EQ(t.playing, 0);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(asset->module, nullptr);

    // Refused for a missing argument before anything is written: the
    // tracker keeps playing and the outputs keep their values.
    struct missing_case {
        const char *name;
        taxi_music_random_fn random;
        const uint8_t *module;
        bool started, song;
    };
    const missing_case missing[] = {
        {"no random callback", nullptr, module.data(), true, true},
        {"no module with music on", answer_six, nullptr, true, true},
        {"no started out", answer_six, module.data(), false, true},
        {"no song out", answer_six, module.data(), true, false},
    };
    for (const missing_case &c : missing) {
        taxi_music_tracker playing{};
        playing.playing = 1;
        playing.enabled = 1;
        uint32_t state = 0;
        uint8_t started_out = 9, song_out = 9;
        // A refusal for a missing argument comes before the draw as well, so the random state is
        // still 0, and the two outputs still add up to 9 + 9 = 18. This differs from the damaged
        // module above, where the tracker is stopped.
        EXPECT_EQ(taxi_music_session_begin(&playing, asset.get(), c.module, module.size(), 1, c.random, &state,
                                           c.started ? &started_out : nullptr, c.song ? &song_out : nullptr),
                  -1)
            << c.name;
        EXPECT_EQ(playing.playing + playing.enabled, 2) << c.name;
        EXPECT_EQ(state, 0u) << c.name;
        EXPECT_EQ(started_out + song_out, 18) << c.name;
    }

    // Order 5, where the authored order restarts, has its own note as well.
    ASSERT_EQ(taxi_music_asset_index(asset.get(), module.data(), module.size()), 0);
    ASSERT_EQ(taxi_music_tracker_start(&t, asset.get(), 5), 1);
    ASSERT_EQ(taxi_music_tracker_tick(&t, asset.get(), pitch.data(), kRate, &context), 1);
    EXPECT_EQ(t.voices[0].note, audio_gen_song_note(4) - 1);
}

TEST(MusicTracker, RefusedTicksLeaveTheTrackerAsItWas)
{
    // Row 1 names sample 2 of a module with one sample.
    audio_gen_module m = row_module(2, 1, 4, 1, 1);
    // The faulty cell is on channel 1, and channel 0 of the same row sets a volume of 1. The tick
    // has to be refused as a whole, so that volume must not be left behind in the tracker.
    audio_gen_set_cell(&m.patterns[0], 2, 1, 1, {49, 2, 0, 0, 0});
    auto f = index_module(m);
    std::vector<uint16_t> pitch = pitch_table();
    taxi_music_context context = authored_context();
    taxi_music_tracker t{};
    ASSERT_EQ(taxi_music_tracker_start(&t, f->asset.get(), 0), 1);
    ASSERT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 1);
    // Taken after row 0 was played, so the comparison covers a tracker in the middle of a song and
    // not a freshly started one.
    const taxi_music_tracker before = t;

    EXPECT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, &context), 0) << "missing sample";
    EXPECT_EQ(taxi_music_tracker_tick(nullptr, f->asset.get(), pitch.data(), kRate, &context), 0);
    EXPECT_EQ(taxi_music_tracker_tick(&t, nullptr, pitch.data(), kRate, &context), 0);
    EXPECT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), nullptr, kRate, &context), 0);
    EXPECT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), 0, &context), 0);
    EXPECT_EQ(taxi_music_tracker_tick(&t, f->asset.get(), pitch.data(), kRate, nullptr), 0);
    EXPECT_TRUE(same(t, before));

    taxi_music_tracker wide = before;
    wide.channels = 17;
    const taxi_music_tracker wide_before = wide;
    EXPECT_EQ(taxi_music_tracker_tick(&wide, f->asset.get(), pitch.data(), kRate, &context), 0);
    EXPECT_TRUE(same(wide, wide_before));
    // A pattern offset that is not one of the module's patterns.
    taxi_music_tracker lost = before;
    lost.pattern += 1;
    const taxi_music_tracker lost_before = lost;
    EXPECT_EQ(taxi_music_tracker_tick(&lost, f->asset.get(), pitch.data(), kRate, &context), 0);
    EXPECT_TRUE(same(lost, lost_before));
}
