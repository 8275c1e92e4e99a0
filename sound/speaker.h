// The PC speaker: its gate (port 0x61, bits 0 and 1 both set switch the tone
// on) and the square wave PIT channel 2's divisor makes of it.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/machine.h"

// freq and on are written by the ports and read per sample by whichever thread
// produces the sound (sound/sound.h); phase belongs to that thread.
STATE_LAYOUT_BEGIN
struct speaker_regs {
    std::atomic<double> freq;  // Hz of the tone; 0 none
    double phase;              // 0 <= phase < 1 within the square wave's period
    std::atomic<int32_t> on;   // 1 while the gate lets the tone through
    uint8_t port61;            // the last value written to port 0x61, read back as it is
    uint8_t spare[3];          // 0
};
STATE_LAYOUT_END
extern speaker_regs speaker;

// A new divisor (PIT channel 2) or gate (port 0x61 value) for the speaker.
void speaker_set(uint16_t divisor, uint8_t gate);
void speaker_register_ports();
