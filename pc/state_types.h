// The state register's types, for the devices: which device an entry
// belongs to, an object's saved form of its own (state_owned, written with
// state_put and read with state_reader), and a device's reset. This header
// includes nothing of the machine, so that a device (dos/, vga/, sound/) needs
// nothing else of pc/: the register itself (pc/state.h) includes every device.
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
    state_pic,         // the interrupt controller's mask and requests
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

// Every register entry of device d back to its start value, under the audio
// device's lock (state_reset_device, pc/state.h): the machine's start-up
// installs it (pc_install_hooks), and a device resets its own state through it
// without knowing the register. Until then it does nothing.
extern void (*state_reset_hook)(state_device d);
