#pragma once

#include <cstdint>

#include "host/drive/drive_session.h"
#include "host/drive/tick_input.h"

// The small operations the live tick calls between the game services: the
// error latch, the start of the vehicle step's sounds, the effects tail
// after the step, the camera step, the destination callback of the
// passenger services, the effects' random source and the sprite-frame
// choice.

enum {
    TAXI_DRIVE_SOUND_IDS = 203, // ids 0..202 name bank sounds; larger ones are skipped
};

// Latches the simulation error: writes "Native gameplay error at
// kestrive:<line>." to standard error unless the latch is already set, then
// sets it (with the line).
void taxi_drive_error_at(taxi_drive_session *session, uint32_t line);

// Starts a sound through the audio hook under the effect-start rule (ids
// above 202 are skipped). The hook's answer, or -1 when nothing started.
int taxi_drive_start_sound(taxi_drive_session *session, uint32_t sound);

// Unless the error is latched: the step's wall impact sound when the move
// was blocked, then the ids of its gear list, then those of its brake list
// with its stop sound.
void taxi_drive_sound_requests(taxi_drive_session *session, const taxi_drive_world_events *events);

struct taxi_drive_tail_input;

// An observer of the effects step: the tail's input, the effect input the
// step took and the ground material index it read (-1 none). 0, or -1 when
// the run must end (with the sentence in the session's failure).
typedef int (*taxi_drive_effect_observer)(void *user, const taxi_drive_tail_input *tail,
                                          const taxi_effect_input *effect, int32_t material);

// What the effects tail needs of the tick.
struct taxi_drive_tail_input {
    uint8_t start_running; // the game-start sequence runs (and this is not a challenge)
    uint8_t paused;
    uint8_t gate_held;     // a customer boards or alights: the taxi may not move
    uint8_t accelerate;
    uint8_t collided;      // the step reported a wall collision
    uint8_t unused[3];
    uint32_t body_point;   // the collision's body point 0..5
    uint32_t query;        // the tick's action query word (the effect state trace prints its bytes)
    taxi_drive_effect_observer observe; // null: none
    void *observe_user;
};

// The effects tail's input from the vehicle step's events (a wall hit and
// its body point), with the tick's accelerate action and query word; the
// caller adds the start, pause and gate states.
taxi_drive_tail_input taxi_drive_tail_of_step(const taxi_drive_world_events *events, uint8_t accelerate,
                                              uint32_t query);

// The effects work after the vehicle step: impact sparks (line 1507), the
// body points (1513), the surface byte of the ground material (1518) and
// the effects step or advance (1530), which the input's observer then sees.
// The number of effects emitted (0 when skipped), -1 with the error latched,
// or -2 when the observer refused (the run ends with session->failure).
int taxi_drive_effect_tail(taxi_drive_session *session, const taxi_drive_tail_input *input);

// One phase of the game-start art on the owned screens (session->start_art):
// the art of the start sequence's phase replaces the three start sprites
// through the HUD's copy queue (its palette by DMA into OBJ bank 11), and
// the three copies are published at once into the owned sprite memory.
// 0, or -1 with the sentence in session->failure (the run ends).
int taxi_drive_start_art_phase(taxi_drive_session *session);

// The destination callback of the passenger services (context: the
// session). -1 stops the blink; a destination index renders its preview
// into the panel and starts its blink. Every other index, below -1 or at or
// above the destination count, is refused (-1).
int taxi_drive_destination_selected(void *context, const taxi_passenger_scene *scene, int32_t destination);

// What the passenger services see of the tick: the taxi's position, speed
// and ground material, the view's heading (4,096 a turn), the tick count,
// the pause and the session's cash wheels.
taxi_passenger_frame_input taxi_drive_passenger_input(taxi_drive_session *session, int32_t ticks, int paused);

// The effects' random source: taxi_random_range.
int32_t taxi_drive_effect_random(uint32_t *state, int32_t low, int32_t high);

// The sprite direction (0..63 round the turn) of the taxi seen from the
// camera: d = the shorter-arc difference from the camera angle to heading /
// 4,096 (truncated), then ((32 - d) as u32 >> 6) & 63.
uint32_t taxi_sprite_frame(int16_t camera_angle, int32_t heading);

// The tick input assembly's source for a tick of the session with this pad
// sample: the keyboard allowance (with the tick's step replay flag), the
// control layout from the fare's
// settings, the vehicle's bytes, for a challenge drive its rule mode as the
// settings byte (0 for the ordinary drives), the attract AI with its path,
// and whether the start sequence runs. No route probe, no scripted steering,
// and none of the session's replays and scripts: the ordinary tick adds them.
taxi_tick_input_source taxi_drive_tick_input_source(taxi_drive_session *session, const taxi_xbox_pad *pad,
                                                    uint8_t scripted, int32_t ticks);
