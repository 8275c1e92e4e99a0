// The register of machine state: every object that holds a piece of the
// emulated PC, with its address and size, grouped by device. Saving and
// restoring a machine, resetting it and checking that no new global escapes
// the list all go through this one table.
//
// A state can be taken and resumed only at a poll point of the top-level run
// loop with no nested handler running (see machine_run): then nest_exit and
// interrupt_nesting are 0 and no host stack frame holds machine state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

enum state_device : uint8_t {
    state_cpu,         // R
    state_memory,      // M
    state_interrupts,  // nested runs
    state_timing,      // the periodic service and the clock it keeps
    state_pic,         // the interrupt controller's mask
    state_pit,         // PIT channel 2
    state_dos,         // file table and memory allocator
    state_vga_memory,  // the four planes
    state_vga,         // VGA registers, palette, retrace
    state_speaker,     // the speaker's gate and tone
    state_sound,       // the current voice, the voice driver and the samples made
    state_keyboard,    // the keyboard controller: its latch, the key queue and the pump's last pass
    state_device_count,
};

// An object whose saved form is not its bytes, as it owns memory or host
// resources (the voice's samples, the open files): its device writes the saved
// form, and takes one back in two steps, so that nothing of the machine
// changes before every record has been found good.
enum : int { state_prepared, state_refused_range, state_refused };
struct state_owned {
    void (*save)(std::vector<uint8_t>& out);  // the saved form, appended to out
    // Checks a saved form and makes ready what it holds (files opened, samples
    // copied) without changing the machine: state_prepared; state_refused_range
    // for values outside the device's ranges; state_refused with the reason in
    // msg. Whatever it made ready is released again when it refuses.
    int (*prepare)(const uint8_t* data, uint32_t size, char* msg, size_t msg_size);
    void (*commit)();   // the prepared contents into the machine, the old ones released
    void (*discard)();  // the prepared contents released (a later record was refused)
    // The bytes a state of fixed size keeps for the saved form (see
    // state_image_room): the largest form the device writes, or, where that
    // has no useful bound, the largest a running program plausibly makes.
    uint32_t room;
};

// Reads a saved form in order; ok turns false, and stays so, at the first read
// past its end.
struct state_reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    bool take(void* out, size_t n) {  // n bytes into out (nullptr: skipped)
        if (!ok || n > left) return ok = false;
        if (out) std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    uint64_t num(int n) {  // an n-byte little-endian number (0 past the end)
        uint64_t v = 0;
        take(&v, size_t(n));
        return v;
    }
};
// The writing side: n bytes from p appended to a saved form.
inline void state_put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    out.insert(out.end(), c, c + n);
}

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

// Objects of the machine library that are written at run time but are not
// state of the emulated PC, each with the reason (names separated by blanks).
struct state_host_object {
    const char* names;
    const char* reason;
};
extern const state_host_object state_host_only[];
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
