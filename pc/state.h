// The register of machine state: every object that holds a piece of the
// emulated PC, with its address and size, grouped by device. Saving and
// restoring a machine, resetting it and checking that no new global escapes
// the list all go through this one table. The types the devices use are in
// pc/state_types.h.
//
// A state can be taken and resumed only at a poll point of the top-level run
// loop with no nested handler running (see machine_run): then interrupt_nest_exit and
// interrupt_nesting are 0 and no host stack frame holds machine state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/host_only.h"
#include "pc/state_types.h"

struct state_entry {
    const char* name;  // the object's name as the linker knows it
    void* addr;
    uint32_t size;
    state_device device;
    const void* start;  // the start value (size bytes); nullptr: all zero
    void (*release)();  // frees what the pointers in it own before a reset; nullptr: nothing
    // nullptr: a saved state holds the bytes themselves; otherwise it holds the
    // object's saved form (owned), and this says what that form is.
    const char* save_as;
    // The device's check of the bytes a saved state holds for the object (size
    // bytes, not aligned), before anything is restored: 0 when the device
    // cannot run with them. nullptr: any bytes will do.
    int (*valid)(const void* saved);
    const state_owned* owned;  // with save_as: how the saved form is made and taken back
};

extern const state_entry state_entries[];
extern const int state_entry_count;

// Objects of the PC layer's library that are written at run time but are not
// state of the emulated PC, each with the reason (the CPU layer and the host
// keep their own lists: core/host_only.h).
extern const host_only_object state_host_only[];
extern const int state_host_only_count;

uint32_t state_bytes();  // the sum of all entry sizes

// Every entry of one device (or all of them) back to its start value: open
// files closed, the voice's samples freed, under the audio device's lock.
void state_reset_device(state_device d);
void state_reset();

// The PC as the BIOS hands it to DOS: state_reset, no request of a run pending
// (machine_stop), then every interrupt vector at its stub F000:00nn and the
// BIOS data area filled in. The loader builds the
// process on top of it; tests and tools start from it.
void machine_reset();
