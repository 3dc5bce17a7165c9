#pragma once

#include "host/drive/drive_session.h"

// The challenge hooks of a drive session over the shared challenge worlds
// ("challenge-worlds/challenge<N>.*" in the asset folder): the load takes
// the world of the drive's challenge (its world record, indexed scene,
// spawn, material prefix and palette) into the session; the reset starts
// the taxi at the challenge's spawn and begins the challenge start
// sequence. The course controllers are not part of these hooks: their tick
// runs none, and the ordinary steps follow in every tick.
taxi_drive_challenge_hooks taxi_drive_challenge_world_hooks();
