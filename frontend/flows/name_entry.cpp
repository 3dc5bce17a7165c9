/*
 * Loads the ring characters and the screen layout, runs the entry of three initials and places the
 * ring's glyphs for drawing. The entry step does one thing per call, so a turn or a flight must
 * finish before new input counts. The flow step wraps it with a fade at both ends and blocks it
 * while a fade is active. Ring and flight advance once per call; ticks drive only the fade.
 */
#include "frontend/flows/name_entry.h"

#include <cstring>

#include "common/file.h"
#include "common/le.h"
#include "common/rule_byte.h"
#include "common/wrap.h"

taxi_name_flow name_live_flow = {};

int taxi_name_characters_decode(const uint8_t *bytes, size_t size, taxi_name_characters *out)
{
    if (!bytes || !out || size != TAXI_NAME_CHARACTERS_FILE_SIZE)
        return -1;
    taxi_le_cursor cursor;
    taxi_le_cursor_init(&cursor, bytes, size);
    const int tagged = taxi_le_cursor_tag(&cursor, "QVN1");
    const uint8_t *characters = taxi_le_cursor_take(&cursor, TAXI_NAME_RING);
    // The reads above run unchecked and are judged together here, before anything is written to
    // out.
    if (!tagged || cursor.failed || !characters || taxi_le_cursor_remaining(&cursor) != 0)
        return -1;
    std::memcpy(out->characters, characters, TAXI_NAME_RING);
    return 0;
}

int taxi_name_layout_decode(const uint8_t *bytes, size_t size, taxi_name_layout *out)
{
    if (!bytes || !out || size != TAXI_NAME_LAYOUT_FILE_SIZE)
        return -1;
    taxi_le_cursor cursor;
    taxi_le_cursor_init(&cursor, bytes, size);
    const int tagged = taxi_le_cursor_tag(&cursor, "QNL1");
    // Filled as a local and copied only after the checks, so a bad file leaves the caller's layout
    // as it was. The tag, 16 two-byte positions and three eight-byte points make 4 + 32 + 24 = 60
    // bytes.
    taxi_name_layout layout{};
    for (int16_t &x : layout.slot_x)
        x = taxi_le_cursor_i16(&cursor);
    for (taxi_name_point &point : layout.letters) {
        point.x = taxi_le_cursor_i32(&cursor);
        point.y = taxi_le_cursor_i32(&cursor);
    }
    if (!tagged || cursor.failed || taxi_le_cursor_remaining(&cursor) != 0)
        return -1;
    *out = layout;
    return 0;
}

int taxi_name_characters_load(taxi_name_characters *out, const char *path)
{
    uint8_t bytes[TAXI_NAME_CHARACTERS_FILE_SIZE];
    if (!out || !path || taxi_file_read_exact(path, bytes, sizeof bytes) != 0)
        return -1;
    return taxi_name_characters_decode(bytes, sizeof bytes, out);
}

int taxi_name_layout_load(taxi_name_layout *out, const char *path)
{
    uint8_t bytes[TAXI_NAME_LAYOUT_FILE_SIZE];
    if (!out || !path || taxi_file_read_exact(path, bytes, sizeof bytes) != 0)
        return -1;
    return taxi_name_layout_decode(bytes, sizeof bytes, out);
}

int taxi_name_entry_eligible(uint8_t flags, uint32_t place) { return place >= 1 && place <= 10 && taxi_rule_normal(flags) ? 1 : 0; }

// Starts at ring index 0 with no letters. The letter slots are copied, so the entry does not need
// the layout later; the ring's slot_x is not kept and has to be handed to taxi_name_ring_glyph
// separately.
int taxi_name_entry_begin(taxi_name_entry *entry, const taxi_name_layout *layout, uint16_t ring_y)
{
    if (!entry || !layout)
        return -1;
    *entry = {};
    std::memcpy(entry->slots, layout->letters, sizeof entry->slots);
    entry->ring_y = ring_y;
    return 0;
}

namespace {

// Advances the running turn; past -16..16 the ring moves one character
// (+1 lowers the index, -1 raises it, wrapping between 0 and 42).
void advance_turn(taxi_name_entry *entry)
{
    // Two units per call: after eight calls the sum is 16 and still inside the range, the ninth
    // makes 18 and moves the ring. One character therefore takes nine calls.
    entry->turn_accumulator = static_cast<int16_t>(entry->turn_accumulator + 2 * entry->turn);
    if (entry->turn_accumulator >= -16 && entry->turn_accumulator <= 16)
        return;
    if (entry->turn > 0)
        entry->ring_index = static_cast<uint8_t>(entry->ring_index == 0 ? uint32_t{TAXI_NAME_END_MARK} : entry->ring_index - 1u);
    else
        entry->ring_index = static_cast<uint8_t>(entry->ring_index >= TAXI_NAME_END_MARK ? 0u : entry->ring_index + 1u);
    entry->turn_accumulator = 0;
    entry->turn = 0;
    // Ends the automatic turn; until then the entry step starts a new turn after each character.
    if (entry->ring_index == TAXI_NAME_END_MARK)
        entry->auto_turn = 0;
}

} // namespace

uint32_t taxi_name_entry_step(taxi_name_entry *entry, const taxi_name_characters *characters, uint32_t left,
                              uint32_t right, uint32_t confirm, uint32_t erase, uint32_t blocked)
{
    // The index limits protect the reads of characters and slots below. Three letters are still
    // let through, because confirm on the end mark and erase must work with a full name.
    if (!entry || !characters || blocked || entry->done || entry->ring_index > TAXI_NAME_END_MARK ||
        entry->letters > TAXI_NAME_LETTERS)
        return 0;
    if (entry->auto_turn != 0) {
        // advance_turn clears turn after each character, so it is set again here to keep the ring
        // going. All input is ignored meanwhile.
        if (entry->turn == 0)
            entry->turn = entry->auto_turn;
        advance_turn(entry);
        return 0;
    }
    if (entry->turn != 0) {
        advance_turn(entry);
        return 0;
    }
    if (entry->flying) {
        for (int axis = 0; axis < 2; ++axis)
            entry->flight_position[axis] = taxi_wrap_add(entry->flight_position[axis], entry->flight_step[axis]);
        if (++entry->flight_ticks < 16)
            return 0;
        entry->flight_position[0] = entry->flight_target[0];
        entry->flight_position[1] = entry->flight_target[1];
        entry->flying = 0;
        entry->flight_ticks = 0;
        // The ring cannot turn during a flight, so ring_index still names the character that was
        // confirmed.
        entry->initials[entry->letters++] = characters->characters[entry->ring_index];
        // From index 5 the ring goes down through 0 to 42 in 6 moves; from index 30 it goes up in
        // 12.
        if (entry->letters == TAXI_NAME_LETTERS)
            entry->auto_turn = entry->ring_index < 22 ? 1 : -1; // the shorter way to the end mark
        return TAXI_NAME_EVENT_PLACED;
    }
    if (left || right) {
        entry->turn = left ? -1 : 1;
        return TAXI_NAME_EVENT_TURN;
    }
    if (confirm) {
        // The end mark finishes the entry with any number of letters; slots not filled stay 0 in
        // initials.
        if (entry->ring_index == TAXI_NAME_END_MARK) {
            entry->done = 1;
            return TAXI_NAME_EVENT_DONE;
        }
        // With three letters in place, confirm on an ordinary character does nothing until one is
        // erased.
        if (entry->letters < TAXI_NAME_LETTERS) {
            const taxi_name_point &slot = entry->slots[entry->letters];
            entry->flying = 1;
            entry->flight_ticks = 0;
            // The letter leaves from x 120, the middle that taxi_name_ring_glyph measures its
            // distance from, where slot 8 shows the character at ring_index.
            entry->flight_position[0] = 120 * 256;
            entry->flight_position[1] = (static_cast<int32_t>(entry->ring_y) - 16) * 256;
            entry->flight_target[0] = taxi_wrap_mul(slot.x, 256);
            entry->flight_target[1] = taxi_wrap_mul(slot.y, 256);
            for (int axis = 0; axis < 2; ++axis)
                entry->flight_step[axis] =
                    taxi_asr(taxi_wrap_sub(entry->flight_target[axis], entry->flight_position[axis]), 4);
        }
        return 0;
    }
    // Erasing drops the count to at most two, so picking a new third letter starts the automatic
    // turn again.
    if (erase && entry->letters > 0) {
        entry->initials[--entry->letters] = 0;
        return TAXI_NAME_EVENT_ERASED;
    }
    return 0;
}

int taxi_name_flow_begin(taxi_name_flow *flow, const taxi_name_layout *layout, uint16_t ring_y,
                         uint8_t divider, uint8_t reload)
{
    if (!flow || !layout)
        return -1;
    taxi_name_flow next{};
    taxi_name_entry_begin(&next.entry, layout, ring_y);
    next.fade.divider = static_cast<int8_t>(divider);
    next.fade.reload = reload;
    taxi_palette_fade_begin(&next.fade, TAXI_PALETTE_FADE_IN);
    *flow = next;
    return 0;
}

uint32_t taxi_name_flow_step(taxi_name_flow *flow, const taxi_name_characters *characters, uint32_t ticks,
                             uint32_t left, uint32_t right, uint32_t confirm, uint32_t erase)
{
    if (!flow || !characters || flow->done)
        return 0;
    // The active fade is passed as blocked, so the fade-in must end before the ring reacts.
    const uint32_t events = taxi_name_entry_step(&flow->entry, characters, left, right, confirm, erase,
                                                 flow->fade.active);
    if (events & TAXI_NAME_EVENT_DONE)
        taxi_palette_fade_begin(&flow->fade, TAXI_PALETTE_FADE_OUT);
    flow->cap = static_cast<int16_t>(flow->fade.level);
    taxi_palette_fade_step(&flow->fade, ticks);
    // The entry is done as soon as confirm hits the end mark, but the flow only after the fade-out
    // has run.
    if (flow->entry.done && !flow->fade.active)
        flow->done = 1;
    return events;
}

int taxi_name_ring_glyph(const int16_t *slot_x, uint32_t ring_index, int32_t turn_offset, uint32_t slot, int32_t y,
                         taxi_name_glyph *glyph)
{
    if (!slot_x || !glyph || slot >= TAXI_NAME_SLOTS || ring_index > TAXI_NAME_END_MARK)
        return -1;
    taxi_name_glyph out{};
    // Adding the ring size before taking off 8 keeps the unsigned sum from going below zero: index
    // 0 and slot 0 give 35, index 42 and slot 9 give 0.
    out.character = static_cast<uint8_t>((ring_index + slot + TAXI_NAME_RING - 8) % TAXI_NAME_RING);
    const int32_t x = slot_x[slot] + turn_offset;
    const int32_t distance = x > 120 ? x - 120 : 120 - x;
    // Within 32 pixels of x 120 the glyph is marked scaled; at exactly 32 it still counts as
    // outside.
    if (x < 88 || x > 152 || distance == 32) {
        out.x = x - 8;
        out.y = y - 24;
        out.scale = 256;
    } else {
        out.x = x;
        out.y = y - 16;
        out.scaled = 1;
        out.scale = 256;
        if (slot >= 7 && slot <= 9) {
            // Grows toward the middle: distance 0 gives 512, double size, distance 10 gives 432
            // and distance 31 gives 264, close to the plain 256.
            out.scale = static_cast<int16_t>(512 - 8 * distance);
            out.centre = 1;
        }
    }
    *glyph = out;
    return 0;
}
