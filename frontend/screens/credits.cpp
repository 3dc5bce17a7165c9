/*
 * Loads and checks the tile data, advances the scrolling text, and draws both layers in software.
 * A frame runs the flow while no fade is active and yields up to one line of map entries, which
 * the caller must write into the text map at the row reported with them. The compose step then
 * reads that map with the scroll offsets left in the runtime. Each step works on copies and
 * commits at the end, so a failed call leaves its state as it was.
 */
#include "frontend/screens/credits.h"

#include <cstring>
#include <vector>

#include "common/file.h"
#include "common/path.h"

int taxi_credits_asset_accept(taxi_credits_asset *candidate)
{
    if (!candidate)
        return -1;
    // Every check comes before the first write, so a refused candidate keeps its background map
    // unchanged.
    for (const auto &line : candidate->lines) {
        if (line[0] != 0x30 && line[0] != 0x31)
            return -1;
        for (uint32_t k = 1; k < TAXI_CREDITS_LINE_BYTES; ++k)
            if (line[k] < 0x20 || line[k] > 0x9F)
                return -1;
    }
    // Clear bits 7-9 keep the tile number below 128, the size of the text tile set, and clear bits
    // 12-15 select bank 0.
    for (uint16_t e : candidate->text_map)
        if (e & 0xF380)
            return -1;
    // Masking out bit 0 tests tiles in pairs: tile 249 becomes 248 and passes, tile 250 stays 250
    // and fails, which matches the 250 tiles present.
    for (uint16_t e : candidate->background_map)
        if (e > 0x0FFF || (e & 0x3FE) >= 249)
            return -1;
    for (uint16_t &e : candidate->background_map)
        e = static_cast<uint16_t>(e | 0x1000);
    return 0;
}

int taxi_credits_read_file(const char *folder, const char *name, void *buffer, size_t length)
{
    if (!folder || !name || !buffer)
        return -1;
    char path[1024];
    if (taxi_path_format(path, sizeof path, "%s/%s", folder, name) != 0)
        return -1;
    return taxi_file_read_exact(path, static_cast<uint8_t *>(buffer), length);
}

int taxi_credits_asset_load(taxi_credits_asset *destination, const char *folder)
{
    if (!destination || !folder)
        return -1;
    // The files are read into a heap scratch record, and the destination is assigned once all of
    // them have been read and accepted.
    std::vector<taxi_credits_asset> scratch(1);
    taxi_credits_asset &c = scratch[0];
    // The palette order fixes the bank numbers: a line with attribute '0' uses bank 4, which is
    // palettes[4], read from "caller-palette2.rgb555".
    const struct {
        const char *name;
        void *at;
        size_t length;
    } files[] = {
        {"layer0.tiles", c.text_tiles, sizeof c.text_tiles},
        {"layer1.tiles", c.background_tiles, sizeof c.background_tiles},
        {"lines.bin", c.lines, sizeof c.lines},
        {"layer0.map", c.text_map, sizeof c.text_map},
        {"layer1.map", c.background_map, sizeof c.background_map},
        {"layer0.rgb555", c.palettes[0], 32},
        {"layer1.rgb555", c.palettes[1], 32},
        {"caller-palette0.rgb555", c.palettes[2], 32},
        {"caller-palette1.rgb555", c.palettes[3], 32},
        {"caller-palette2.rgb555", c.palettes[4], 32},
        {"caller-palette3.rgb555", c.palettes[5], 32},
        {"caller-palette4.rgb555", c.palettes[6], 32},
    };
    for (const auto &f : files)
        if (taxi_credits_read_file(folder, f.name, f.at, f.length) != 0)
            return -1;
    if (taxi_credits_asset_accept(&c) != 0)
        return -1;
    *destination = c;
    return 0;
}

void taxi_credits_flow_begin(taxi_credits_flow *flow)
{
    if (!flow)
        return;
    *flow = taxi_credits_flow{};
    // At one tick a step the counter passes the end limit on step 2,016 (45,056 - 2,016 x 128 =
    // -212,992). That is time for 126 rows: the 104 lines and 22 blank ones.
    flow->end_counter = TAXI_CREDITS_END_COUNTER;
    flow->row_position = TAXI_CREDITS_FIRST_ROW;
}

int taxi_credits_flow_step(taxi_credits_flow *flow, uint32_t ticks, int32_t sway_value, const uint8_t *line,
                           uint32_t voice, uint32_t a, uint32_t start, taxi_credits_flow_output *out)
{
    if (!flow || !out)
        return -1;
    // Work goes on in local copies, so a bad line record returns -1 with neither the flow nor the
    // output changed.
    taxi_credits_flow f = *flow;
    taxi_credits_flow_output o{};
    o.line_event = -1;
    const uint32_t s = ticks * 128u;
    // The sum is done unsigned because signed overflow would be undefined.
    f.line = static_cast<int32_t>(static_cast<uint32_t>(f.line) + s);
    // With one tick a step this is reached every 16 steps (16 x 128 = 2,048), just as the text has
    // scrolled 8 pixels, one map row. The accumulator restarts at 0, so a larger step writes one
    // line at most and drops the excess.
    if (f.line >= TAXI_CREDITS_LINE_DUE) {
        f.row_position = static_cast<int32_t>((static_cast<uint32_t>(f.row_position) + 32u) % 1024u);
        f.line = 0;
        // Past the last line the entries stay zero, so blank rows replace the old text as the map
        // wraps round.
        if (f.line_index < TAXI_CREDITS_LINES) {
            if (!line || (line[0] != 0x30 && line[0] != 0x31))
                return -1;
            // '0' gives bank 4 and '1' bank 5 (0x30 x 4,096 + 0x4000 kept to 16 bits).
            const uint16_t bank = static_cast<uint16_t>(line[0] * 4096u + 0x4000u);
            // Character 0x41 in bank 4 gives 0x4000 | 0x21 = 0x4021. The accepted range 0x20..0x9F
            // maps to tiles 0..127.
            for (uint32_t k = 0; k < TAXI_CREDITS_LINE_CHARS; ++k)
                o.entries[k] = static_cast<uint16_t>(bank | static_cast<uint16_t>(line[1 + k] - 32u));
            o.line_event = static_cast<int32_t>(TAXI_CREDITS_LINE_EVENT + f.line_index);
            // The latch is set even when `voice` is 0, so opening the gate later does not bring
            // the voice back.
            if (f.line_index == TAXI_CREDITS_VOICE_LINE && !f.voice_latch) {
                f.voice_latch = 1;
                o.sound_event = voice ? 1 : 0;
            }
        }
        f.line_index += 1;
        o.new_line = 1;
    }
    f.end_counter = static_cast<int32_t>(static_cast<uint32_t>(f.end_counter) - s);
    f.scroll = static_cast<int32_t>(static_cast<uint32_t>(f.scroll) + s);
    f.sway_angle = (f.sway_angle + 32) & 4095;
    // The byte wraps from 0 to 255, which fits the 256-pixel height of the map.
    f.drift = static_cast<uint8_t>(f.drift - 1);
    o.text_scroll = static_cast<uint16_t>((static_cast<uint32_t>(f.scroll) >> 8) & 0xFF);
    o.sway = static_cast<uint16_t>(sway_value >> 3);
    o.drift = f.drift;
    // Can reach 2 when a key is held after the text is over; the runtime tests it for non-zero.
    o.end_request = static_cast<uint8_t>((a || start ? 1 : 0) + (f.end_counter < TAXI_CREDITS_END_LIMIT ? 1 : 0));
    *flow = f;
    *out = o;
    return 0;
}

void taxi_credits_runtime_begin(taxi_credits_runtime *runtime, uint8_t divider, uint8_t reload)
{
    if (!runtime)
        return;
    *runtime = taxi_credits_runtime{};
    runtime->background_y = 256;
    runtime->brightness = 16;
    taxi_credits_flow_begin(&runtime->flow);
    runtime->fade.divider = static_cast<int8_t>(divider);
    runtime->fade.reload = reload;
    taxi_palette_fade_begin(&runtime->fade, TAXI_PALETTE_FADE_IN);
}

int taxi_credits_runtime_frame(taxi_credits_runtime *runtime, uint32_t ticks, int32_t sway_value,
                               const uint8_t *line, uint32_t voice, uint32_t a, uint32_t start,
                               taxi_credits_frame_output *out)
{
    if (!runtime || !out)
        return -1;
    taxi_credits_runtime r = *runtime;
    taxi_credits_frame_output o{};
    o.flow.line_event = -1;
    // Once ended, the frame reports nothing and changes nothing, so the music stop is signalled on
    // a single frame.
    if (r.ended) {
        *out = o;
        return 0;
    }
    // Scrolling waits for the opening fade and stops for good once `ending` is set.
    if (!r.fade.active && !r.ending) {
        // Taken before the step, which moves the position on to the next row: the first line goes
        // to 704 while the flow already holds 736.
        o.row_position = r.flow.row_position;
        if (taxi_credits_flow_step(&r.flow, ticks, sway_value, line, voice, a, start, &o.flow) != 0)
            return -1;
        o.stepped = 1;
        r.text_y = static_cast<int16_t>(o.flow.text_scroll);
        r.background_x = static_cast<int16_t>(o.flow.sway);
        r.background_y = static_cast<int16_t>(o.flow.drift);
        if (o.flow.end_request) {
            taxi_palette_fade_begin(&r.fade, TAXI_PALETTE_FADE_OUT);
            r.ending = 1;
        }
    }
    if (r.fade.active) {
        // The level is due to move when the divider is at most 1, so the brightness is worked out
        // from the level one step ahead: level 10 with one tick gives 11 fading in and 9 fading
        // out. While the divider is higher the last brightness stands.
        if (r.fade.divider <= 1) {
            const uint16_t t = static_cast<uint16_t>(ticks);
            const int16_t moved = static_cast<int16_t>(r.fade.direction == TAXI_PALETTE_FADE_IN ? r.fade.level + t
                                                                                                 : r.fade.level - t);
            uint16_t bldy = 0;
            // A result other than 1 drops the whole frame, leaving the stored runtime as it was.
            if (taxi_palette_fade_bldy(r.fade.direction, moved, &bldy) != 1)
                return -1;
            taxi_palette_fade_step(&r.fade, ticks);
            r.brightness = static_cast<int16_t>(bldy);
        } else {
            taxi_palette_fade_step(&r.fade, ticks);
        }
    }
    // The `ending` test keeps a finished fade-in from closing the screen. The offsets go to zero
    // but the brightness stays at its last value.
    if (r.ending && !r.fade.active) {
        r.text_y = r.background_x = r.background_y = 0;
        o.stop_music = 1;
        r.ended = 1;
    }
    *runtime = r;
    *out = o;
    return 0;
}

int taxi_credits_row_write(taxi_credits_asset *asset, int32_t row_position, const taxi_credits_flow_output *out)
{
    // 992 is row 31, the last one; 30 entries from there end at index 1,021, inside the
    // 1,024-entry map.
    if (!asset || !out || row_position < 0 || row_position > 992 || row_position % 32 != 0)
        return -1;
    // All entries are checked before the copy, so the row is never half written. The limits keep
    // tiles below 128 and banks at 6 or less, within what the compose step can look up.
    for (uint16_t e : out->entries)
        if (e > 0x6FFF || (e & 0x0380))
            return -1;
    std::memcpy(&asset->text_map[row_position], out->entries, sizeof out->entries);
    return 0;
}

namespace {

// The 4-bit pixel of a layer at map pixel (x, y), each 0..255.
uint32_t layer_pixel(const uint16_t *map, const uint8_t *tiles, uint32_t tile_count, uint32_t x, uint32_t y,
                     uint16_t *entry, int *bad)
{
    const uint16_t e = map[(y >> 3) * TAXI_CREDITS_MAP + (x >> 3)];
    *entry = e;
    const uint32_t tile = e & 0x3FFu;
    // An entry outside the tiles or banks gives pixel 0 and raises the flag instead of reading
    // past the arrays.
    if (tile >= tile_count || (e >> 12) >= TAXI_CREDITS_BANKS) {
        *bad = 1;
        return 0;
    }
    // A flip mirrors inside the tile: column 2 is read from column 5.
    const uint32_t px = (e & 0x400) ? 7 - (x & 7) : (x & 7);
    const uint32_t py = (e & 0x800) ? 7 - (y & 7) : (y & 7);
    // A tile is 32 bytes, 4 a row with two pixels a byte. Pixel (5, 3) is the high nibble of byte
    // 3 x 4 + 2 = 14.
    const uint8_t b = tiles[tile * 32 + py * 4 + px / 2];
    return (px & 1) ? b >> 4 : b & 15u;
}

} // namespace

int taxi_credits_compose(const taxi_credits_asset *asset, uint16_t text_scroll, uint16_t sway, uint16_t drift,
                         uint16_t *out)
{
    if (!asset || !out)
        return -1;
    int bad = 0;
    for (uint32_t y = 0; y < TAXI_CREDITS_HEIGHT; ++y)
        for (uint32_t x = 0; x < TAXI_CREDITS_WIDTH; ++x) {
            uint16_t e = 0;
            // The maps are 256 pixels a side, so every offset wraps at 256.
            uint32_t p = layer_pixel(asset->text_map, asset->text_tiles, TAXI_CREDITS_TEXT_TILES, x,
                                     (y + text_scroll) & 255u, &e, &bad);
            if (p == 0)
                p = layer_pixel(asset->background_map, asset->background_tiles, TAXI_CREDITS_BACKGROUND_TILES,
                                (x + sway) & 255u, (y + drift) & 255u, &e, &bad);
            // `e` comes from the layer sampled last, so its bank belongs to the layer that
            // supplied the pixel.
            out[y * TAXI_CREDITS_WIDTH + x] = p ? asset->palettes[e >> 12][p] : asset->palettes[0][0];
        }
    // The output has been filled completely even when a bad entry makes the result -1.
    return bad ? -1 : 0;
}

int taxi_credits_entry_valid(uint32_t kind, const taxi_credits_entry *entry)
{
    if (!entry || entry->stage != 3)
        return 0;
    switch (kind) {
    case 0:
        return entry->audio_smoke ? 1 : 0;
    case 1:
        return entry->quit_complete && entry->quit_parent_credits ? 1 : 0;
    case 2:
        return entry->parent_owns && entry->parent_phase == 3 ? 1 : 0;
    case 3:
        return entry->parent_owns && entry->parent_phase == 4 ? 1 : 0;
    default:
        return 0;
    }
}
