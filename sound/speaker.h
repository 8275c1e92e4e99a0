// The PC speaker: its gate (port 0x61, bits 0 and 1 both set switch the tone
// on) and the square wave PIT channel 2's divisor makes of it.
#pragma once
#include <atomic>
#include <cstdint>

// freq and on are written by the ports and read per sample by whichever thread
// produces the sound (sound/sound.h); phase belongs to that thread.
struct speaker_regs {
    std::atomic<double> freq;  // Hz of the tone; 0 none
    double phase;              // 0 <= phase < 1 within the square wave's period
    std::atomic<int> on;       // 1 while the gate lets the tone through
    uint8_t port61;            // the last value written to port 0x61, read back as it is
};
extern speaker_regs speaker;

// A new divisor (PIT channel 2) or gate (port 0x61 value) for the speaker.
void speaker_set(uint16_t divisor, uint8_t gate);
void speaker_register_ports();
