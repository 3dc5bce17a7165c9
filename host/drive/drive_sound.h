#pragma once

#include "host/drive/drive_session.h"

// The drive's side of the live sound bridge: points `native_sound` (the
// bridge's sources) at a session and gives the audio hooks that carry the
// tick's sound through the bridge: the game audio controller's step and the
// effect starts. Numbered voice requests stay with the front end.
//
// What the controller reads: the drivetrain's speed, the template's speed
// divisor (the top speed), the engine speed (the engine value), steering
// (the turn value) and state byte; the motion record's boost factor (the
// drive value); the drive context's stop byte (the motion word) and flick
// flag (the status byte); the session's sound words (the engine envelope,
// the one-shot request, the work area's context and driver lines); the
// challenge's result display (the one display that mutes the engine: a
// trip's settlement on the HUD does not), the fare session's end and expiry
// bytes and its trip voice; the challenge's
// end, exit and fade in the Bound, the front end's gameplay fade elsewhere;
// the chosen driver; the passenger scene's rider, customer count and types;
// the traffic's cooldown word, near-miss byte, voice and timer. It writes
// back the sound words, the status byte, the trip voice and the traffic's
// near-miss byte, voice and timer. The game reset runs the controller's
// reset through the same bridge.
taxi_drive_audio_hooks taxi_drive_live_audio(taxi_drive_session *session);
// Drops the bridge's links to `session` (its fare end state, its sound
// sources), so that an audio frame after the session is gone reads none.
void taxi_drive_live_audio_unbind(const taxi_drive_session *session);
