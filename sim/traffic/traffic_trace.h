#pragma once

#include <cstdint>
#include <cstdio>

#include "sim/ai/ai_path.h"
#include "sim/traffic/traffic_actor.h"
#include "sim/traffic/traffic_presentation.h"
#include "sim/vehicle/vehicle.h"

// The value groups that the traffic's text traces share. Each writes its
// fields with a leading space before every value and no newline.

// The 18 fields of an actor, its cursor last.
void taxi_traffic_trace_actor(std::FILE *file, const taxi_traffic_actor *actor);

// The six fields of the globals, then the random word.
void taxi_traffic_trace_globals(std::FILE *file, const taxi_traffic_globals *globals, uint32_t random);

// The vehicle's first word, speed and gear, the seven gear ratios, then the
// final drive, tyre circumferences, engine-speed floor, engine speed, boost
// factor, boost timers and arming windows.
void taxi_traffic_trace_drivetrain(std::FILE *file, const taxi_drivetrain *drivetrain);

// The road's points: distance, x, z and the heading word with its unread half.
void taxi_traffic_trace_road(std::FILE *file, const taxi_ai_path *road);

// The records of an actor step, as the follow and post-impact traces write
// them: the actor and the globals with the random word before the step, then
// the same after it.
void taxi_traffic_trace_step(std::FILE *file, const taxi_traffic_actor *actor_before,
                             const taxi_traffic_globals *globals_before, uint32_t random_before,
                             const taxi_traffic_actor *actor_after, const taxi_traffic_globals *globals_after,
                             uint32_t random_after);

// A step's contact report (contact, effects and sound), then the road's
// point count and its points.
void taxi_traffic_trace_report(std::FILE *file, const taxi_traffic_contact_report *report, const taxi_ai_path *road);
