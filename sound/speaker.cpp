// The PC speaker's gate and tone (see speaker.h).
#include "sound/speaker.h"

#include "dos/pit.h"
#include "dos/ports.h"
#include "sound/sound.h"

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the audio thread reads the speaker without a lock");

speaker_regs speaker;

void speaker_set(uint16_t divisor, uint8_t gate) {
    speaker.freq.store(divisor ? pit_clock_hz / divisor : 0.0);
    speaker.on.store((gate & 3) == 3 ? 1 : 0);
}

// Read back exactly as written: no refresh or timer-output bits.
static int speaker_port_in(uint16_t) { return speaker.port61; }

static void speaker_port_out(uint16_t, uint8_t value) {
    speaker.port61 = value;
    speaker_set(uint16_t(pit.pit2_count), value);
}

void speaker_register_ports() { port_register(0x61, 0x61, {speaker_port_in, speaker_port_out}); }
