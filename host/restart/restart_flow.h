#pragma once

#include <cstddef>
#include <cstdint>

// The Retry restart the way the handheld game runs it: a fixed script of
// handheld routines in four phases (prefix, graphics, set-up, entry), each
// routine named by its site identifier and handed to the host as one helper
// call. The flow record is the script's own state and also the record that
// every helper call carries.

enum : uint8_t {
    TAXI_RESTART_IDLE = 0,
    TAXI_RESTART_PREFIX = 1,
    TAXI_RESTART_GRAPHICS = 2,
    TAXI_RESTART_SETUP = 3,
    TAXI_RESTART_ENTRY = 4,
    TAXI_RESTART_DONE = 5,
    TAXI_RESTART_FAILED = 255,
};

// The set-up script's state byte.
enum : uint8_t {
    TAXI_RESTART_SETUP_IDLE = 0,
    TAXI_RESTART_SETUP_SUSPENDED = 1,
    TAXI_RESTART_SETUP_RUNNING = 2,
    TAXI_RESTART_SETUP_DONE = 3,
    TAXI_RESTART_SETUP_FAILED = 255,
};

enum : uint32_t {
    TAXI_RESTART_FLOW_WORD = 1,
    TAXI_RESTART_WORK_BASE = 0x02002634u,
    TAXI_RESTART_ENTRY_SIZE = 0x00A000F0u, // 240 wide, 160 high
    TAXI_RESTART_ARGUMENT_WORDS = 7,
    TAXI_RESTART_SETUP_STEPS = 8,
    TAXI_RESTART_PASSENGER_STEP = 4,
};

// Prefix sites.
enum : uint32_t {
    TAXI_RESTART_SITE_MUSIC_STOP = 0x08027730u,
    TAXI_RESTART_SITE_MUSIC_RESET = 0x08026EF8u,
    TAXI_RESTART_SITE_RANDOM = 0x0801E72Cu,
    TAXI_RESTART_SITE_MUSIC_START = 0x08027110u,
    TAXI_RESTART_SITE_REGISTRY_RESET = 0x0800F5E8u,
    TAXI_RESTART_SITE_DISPLAY_MODE = 0x08025C18u,
    TAXI_RESTART_SITE_MEMORY_FIRST = 0x08007378u,
    TAXI_RESTART_SITE_MEMORY_SECOND = 0x080073C0u,
    TAXI_RESTART_MUSIC_MODULE = 0x08421FC0u, // word 0 of the music reset
};

// Set-up sites, in the order the script calls them.
enum : uint32_t {
    TAXI_RESTART_SITE_VEHICLE = 0x08014A58u,
    TAXI_RESTART_SITE_TRAFFIC = 0x08006580u,
    TAXI_RESTART_SITE_FARE = 0x0800B6ECu,
    TAXI_RESTART_SITE_BLINK = 0x0800DF8Cu,
    TAXI_RESTART_SITE_PASSENGERS = 0x080227ACu,
    TAXI_RESTART_SITE_SOUND = 0x08011490u,
    TAXI_RESTART_SITE_REWARDS = 0x0802954Cu,
    TAXI_RESTART_SITE_EFFECTS = 0x08021C10u,
};

struct taxi_normal_restart_flow {
    uint8_t qualified;      // the fare's qualified flag at the start; cleared by the prefix
    uint8_t entry_word[2];  // the drive context's word, little-endian; the prefix clears its high byte
    uint8_t zero3;
    uint32_t flow_word;     // 1
    uint32_t work_base;     // 0x02002634
    uint32_t sprite_table_a, sprite_table_b;
    uint8_t city;           // 0 or 1
    uint8_t registry_count; // the palette registration count after each graphics step
    uint8_t graphics_wait;  // 1 while the fade runs after a graphics step
    uint8_t graphics_phase; // 0 idle, 1 waiting, 2 done, 3 inside a frame wait
    int32_t setup_result[2];
    uint32_t entry_words[2];
    uint32_t entry_flow_word;
    uint32_t entry_size;
    int16_t entry_marks[2];
    uint8_t entry_wait;
    uint8_t entry_phase;    // 0 idle, 1 begun, 2 done, 3 presenting, 4 inside a frame wait
    uint8_t phase;          // TAXI_RESTART_*
    uint8_t setup_index;    // next set-up step, 0..8
    uint8_t setup_state;    // TAXI_RESTART_SETUP_*
    uint8_t zero57[3];
};
static_assert(sizeof(taxi_normal_restart_flow) == 60);
static_assert(offsetof(taxi_normal_restart_flow, flow_word) == 4);
static_assert(offsetof(taxi_normal_restart_flow, city) == 20);
static_assert(offsetof(taxi_normal_restart_flow, setup_result) == 24);
static_assert(offsetof(taxi_normal_restart_flow, entry_words) == 32);
static_assert(offsetof(taxi_normal_restart_flow, entry_size) == 44);
static_assert(offsetof(taxi_normal_restart_flow, entry_marks) == 48);
static_assert(offsetof(taxi_normal_restart_flow, phase) == 54);
static_assert(offsetof(taxi_normal_restart_flow, setup_state) == 56);

// The seven argument words of a helper call; a word a routine does not use is 0.
struct taxi_restart_arguments {
    uint32_t words[TAXI_RESTART_ARGUMENT_WORDS];
};

// One routine call of the restart reaching the host: 0 done, 1 still
// pending (the passenger step, the frame waits and presents), -1 refused.
typedef int (*taxi_restart_helper_call)(void *user, taxi_normal_restart_flow *flow, uint32_t site,
                                        const taxi_restart_arguments *arguments, uint32_t *out);

// The prefix and set-up scripts' own call shape: their routines take at most
// two words.
typedef int (*taxi_restart_script_call)(void *user, uint32_t site, uint32_t word0, uint32_t word1, uint32_t *out);
