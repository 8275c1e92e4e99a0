// The libretro core's states beyond what a front end asks of any core: for
// a front end built around the core (the browser's), a state file of the
// zyntar94 program made into a state of the core.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A state file of the zyntar94 program (the machine's state image alone) as
// the core's state: the core's own part added, for the frame the saved clock
// is in, with no input held and no samples waiting. False when data is no
// complete state image.
bool core_state_of_program_state(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
