// Executor back end: runs the program's code segments by decoding them once at
// start-up and executing the decoded instructions through the shared semantics,
// under the same contract as translated segment functions.
#pragma once
#include <cstdint>

#include "core/decode.h"
#include "translated/translated.h"

// Decodes every code range of `map` from the load module in M (load segment
// 0x1000). Replaces the tables of an earlier call; allocates only here.
void exec_init(const code_map& map);

// The map exec_init was last called with, or nullptr before the first call.
const code_map* exec_map();

// True when image segment seg is a code segment of the active map.
bool exec_has_segment(uint16_t seg);

// The decoded range of image segment seg, or nullptr.
const decoded_range* exec_range(uint16_t seg);

// Runs image segment seg (one of the map's) from R.ip until control leaves it.
// Re-entrant: nested runs (call_vector) may call it again for any segment.
void exec_run_segment(uint16_t seg);
