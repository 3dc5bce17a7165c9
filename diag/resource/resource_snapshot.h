#pragma once

#include <cstddef>
#include <cstdint>

#include "display/graphics/graphics_owner.h"
#include "frontend/driver/frontend_driver.h"
#include "host/drive/drive_session.h"
#include "host/source/source_viewer.h"

// The guard around a resource-only load: loading a city's resources without
// starting a drive must leave every piece of live game state as it was. The
// snapshot copies each live owner, byte for byte, into one buffer in a fixed
// order; the check compares them again in that order and names the first
// owner that changed.

enum : uint32_t {
    SOURCE_RESOURCE_OWNERS = 77,
    SOURCE_RESTART_NPC_BYTES = 4096, // the restart's work block of 64 non-customer entries
};

// The live records the owners are read from; every pointer must be set.
// The other owners are the program's globals.
struct source_resource_records {
    const taxi_drive_session *drive;   // the live drive
    const taxi_frontend *frontend;     // the game's driver, the music byte and the city fade
    const source_viewer_state *viewer; // the handheld-structured frame host
    const uint8_t *restart_npcs;       // SOURCE_RESTART_NPC_BYTES
    const taxi_owner *taxi;            // the live taxi graphics
    const uint32_t *taxi_cache;        // their frame cache word
    const int32_t *sound_timer;        // the sound controller's auxiliary timer
    const uint8_t *recorded_input_gate;
    const uint64_t *host_audio_ticks;  // audio frames made from frame events
    const uint32_t *host_updates;      // game ticks of the handheld-structured loop
};

// One owner: its name and where its bytes are now (null: the record is not
// there) and how many.
struct source_resource_owner {
    const char *name;
    const char *sentence; // "Resource-only loader mutated <name>."
    const void *live;
    uint32_t size;
    uint8_t recorded_zero; // the snapshot holds zeros and the live bytes must be zero
};

// The owners over the records, in their fixed order: 0, or -1 for missing
// records (nothing written then).
int source_resource_owners(const source_resource_records *records,
                           source_resource_owner owners[SOURCE_RESOURCE_OWNERS]);

// The bytes a snapshot of these owners takes.
uint64_t source_resource_snapshot_size(const source_resource_owner *owners, size_t count);
// Copies every owner into `snapshot`: 0, or -1 for a missing owner or too
// little room.
int source_resource_snapshot_take(const source_resource_owner *owners, size_t count, uint8_t *snapshot,
                                  uint64_t capacity);
// The index of the first owner whose bytes differ from the snapshot (a
// missing owner differs), `count` when none does, or -1 for too little room.
int64_t source_resource_snapshot_compare(const source_resource_owner *owners, size_t count,
                                         const uint8_t *snapshot, uint64_t capacity);

// The live forms over the records the program binds: the snapshot answers
// the host updates (or null *failure); the check answers them too when
// nothing changed, else *failure is the first changed owner's sentence.
// The snapshot buffer holds source_resources_size() bytes.
uint64_t source_resources_size(const source_resource_records *records);
uint32_t source_resources_snapshot(const source_resource_records *records, uint8_t *snapshot,
                                   const char **failure);
uint32_t source_resources_unchanged(const source_resource_records *records, const uint8_t *snapshot,
                                    const char **failure);
