// Voice driver. The program far-calls the driver with the function number in
// BX and watches a status word in its own memory: 0xFFFF while a voice plays,
// 0 once it has ended. No driver code runs; hle_far brings every far call into
// a segment without code here.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "dos/clock.h"
#include "pc/state_types.h"
#include "sound/sound.h"

voice_regs voice = {nullptr, 0, 0, 0, {1}, 0, 0, 0};
const voice_regs voice_start_regs = {nullptr, 0, 0, 0, {1}, 0, 0, 0};

void voice_free() { std::free(voice.samples); }

// ---- the voice in a saved state ------------------------------------------------

namespace {

void voice_save(std::vector<uint8_t>& out) {
    voice_saved v{voice.pos,     voice.len,        voice.rate,       voice.done.load(),
                  voice.playing, voice.status_seg, voice.status_off, 0};
    state_put(out, &v, sizeof v);
    if (voice.samples) state_put(out, voice.samples, size_t(voice.len) * 2);
}

// A saved voice between its checks and its commit, with a copy of its samples.
voice_saved voice_pending;
int16_t* voice_pending_samples;

void voice_discard() {
    std::free(voice_pending_samples);
    voice_pending_samples = nullptr;
}

int voice_prepare(const uint8_t* data, uint32_t size, char* msg, size_t msg_size) {
    voice_discard();
    if (size < sizeof(voice_saved)) return state_refused_range;
    voice_saved v;
    std::memcpy(&v, data, sizeof v);
    uint64_t sample_bytes = size - sizeof v;
    // The mixer stops at len itself; the position must only be a number it can count from.
    if (v.len < 0 || v.rate < 0 || sample_bytes != uint64_t(v.len) * 2 || !(v.pos >= 0 && v.pos < 2147483647.0) ||
        (v.done != 0 && v.done != 1))
        return state_refused_range;
    if (v.len > 0) {
        voice_pending_samples = static_cast<int16_t*>(std::malloc(sample_bytes));
        if (!voice_pending_samples) {
            std::snprintf(msg, msg_size, "no memory for its voice");
            return state_refused;
        }
        std::memcpy(voice_pending_samples, data + sizeof v, sample_bytes);
    }
    voice_pending = v;
    return state_prepared;
}

void voice_commit() {
    const voice_saved& v = voice_pending;
    sound_lock();
    std::free(voice.samples);
    voice.samples = voice_pending_samples;
    voice.pos = v.pos;
    voice.len = v.len;
    voice.rate = v.rate;
    voice.done.store(v.done);
    voice.playing = v.playing;
    voice.status_seg = v.status_seg;
    voice.status_off = v.status_off;
    voice_pending_samples = nullptr;
    sound_unlock();
}

}  // namespace

// Room for a voice as long as conventional memory holds bytes: a voice made
// of the program's own samples fits; only one padded out with long silence
// blocks can be longer.
const state_owned voice_state = {voice_save, voice_prepare, voice_commit, voice_discard,
                                 uint32_t(sizeof(voice_saved) + 2 * voice_room_samples)};

// ---- the driver ----------------------------------------------------------------

void voice_set_status(uint16_t value) {
    if (voice.status_seg == 0 && voice.status_off == 0) return;
    wb(voice.status_seg, voice.status_off, uint8_t(value));
    wb(voice.status_seg, uint16_t(voice.status_off + 1), uint8_t(value >> 8));
}

// Function 6. The samples are converted outside the lock while the old voice
// goes on; only the exchange happens under it. A voice without samples ends at
// once: the next ctvoice_poll reports it.
static void voice_start() {
    voice_build v = {nullptr, 0, 0, voice_default_rate};
    voice_walk(M, linear(R.es, R.di), &v);
    sound_lock();
    std::free(voice.samples);
    voice.samples = v.samples;
    voice.len = int32_t(v.count);
    voice.pos = 0;
    voice.rate = v.rate;
    voice.done.store(v.count == 0 ? 1 : 0);
    sound_unlock();
    voice.playing = 1;
    voice_set_status(0xFFFF);
    R.ax = 0;
}

// Functions 8 and 9. The samples stay allocated until the next start.
static void voice_stop() {
    sound_lock();
    voice.done.store(1);
    sound_unlock();
    voice.playing = 0;
    voice_set_status(0);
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
        voice.status_seg = R.es;
        voice.status_off = R.di;
        voice_set_status(0);
        break;
    case 6: voice_start(); break;
    case 8:
    case 9: voice_stop(); break;
    default: R.ax = 0; break;  // pause, continue, break loop and the rest
    }
}

void ctvoice_poll() {
    if (sound_by_clock) sound_produce_to(now_ms());
    if (voice.playing && voice.done.load()) {
        voice.playing = 0;
        voice_set_status(0);
    }
}
