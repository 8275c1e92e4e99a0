// Voice driver. The program far-calls the driver with the function number in
// BX and watches a status word in its own memory: 0xFFFF while a voice plays,
// 0 once it has ended. No driver code runs; hle_far brings every far call into
// a segment without code here.
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "dos/timing.h"
#include "sound/sound.h"

uint16_t status_seg, status_off;
int playing;

int voice_rate_valid(const void* saved) {
    int32_t rate;
    std::memcpy(&rate, saved, sizeof rate);
    return rate >= 0;
}

void set_status(uint16_t value) {
    if (status_seg == 0 && status_off == 0) return;
    wb(status_seg, status_off, uint8_t(value));
    wb(status_seg, uint16_t(status_off + 1), uint8_t(value >> 8));
}

// Function 6. The samples are converted outside the lock while the old voice
// goes on; only the exchange happens under it. A voice without samples ends at
// once: the next ctvoice_poll reports it.
static void voice_start() {
    voice_build v = {nullptr, 0, 0, voice_default_rate};
    voice_walk(M, linear(R.es, R.di), &v);
    sound_lock();
    std::free(voice);
    voice = v.samples;
    voice_len = int32_t(v.count);
    voice_pos = 0;
    voice_rate = v.rate;
    voice_done.store(v.count == 0 ? 1 : 0);
    sound_unlock();
    playing = 1;
    set_status(0xFFFF);
    R.ax = 0;
}

// Functions 8 and 9. The samples stay allocated until the next start.
static void voice_stop() {
    sound_lock();
    voice_done.store(1);
    sound_unlock();
    playing = 0;
    set_status(0);
}

void ctvoice_call() {
    switch (R.bx) {
    case 0: R.ax = 0x0202; break;  // driver version
    case 1:                        // base I/O address
    case 2:                        // DMA interrupt
    case 3:                        // initialise
    case 7: R.ax = 0; break;       // voice input: none
    case 4: break;                 // speaker on/off
    case 5:
        status_seg = R.es;
        status_off = R.di;
        set_status(0);
        break;
    case 6: voice_start(); break;
    case 8:
    case 9: voice_stop(); break;
    default: R.ax = 0; break;  // pause, continue, break loop and the rest
    }
}

void ctvoice_poll() {
    if (sound_by_clock) sound_produce_to(now_ms());
    if (playing && voice_done.load()) {
        playing = 0;
        set_status(0);
    }
}
