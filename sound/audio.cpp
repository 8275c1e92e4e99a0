// Audio output: the host stream, the per-sample mixer of the PC speaker and
// the voice, production by the clock, and the ZYNTAR_WAV recording.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "dos/timing.h"
#include "pc/state_types.h"
#include "sound/sound.h"

static_assert(std::atomic<int>::is_always_lock_free, "the audio thread reads the end of a voice without a lock");

uint32_t sound_device_id;

std::atomic<int> sound_volume{100};
std::atomic<int> sound_muted{0};

void sound_scale(int16_t* s, int n) {
    int volume = sound_muted.load(std::memory_order_relaxed) ? 0 : sound_volume.load(std::memory_order_relaxed);
    if (volume >= 100) return;
    for (int i = 0; i < n; i++) s[i] = int16_t(s[i] * volume / 100);
}

int sound_by_clock = 1;
uint64_t sound_made;
static int sound_started;

void sound_mix(int16_t* out, int n) {
    double phase = speaker.phase;
    double pos = voice.pos;
    const double step = voice.rate / double(sound_rate);
    for (int i = 0; i < n; i++) {
        int v = 0;
        if (voice.done.load(std::memory_order_relaxed) == 0 && voice.samples) {
            int32_t p = int32_t(pos);
            if (p < voice.len) {
                v = voice.samples[p];
                pos += step;
            } else {
                voice.done.store(1);
            }
        }
        double f = speaker.freq.load(std::memory_order_relaxed);
        if (speaker.on.load(std::memory_order_relaxed) == 1 && f > speaker_min_hz && f < speaker_max_hz) {
            phase += f / sound_rate;
            if (phase >= 1.0) phase -= 1.0;
            v += phase < 0.5 ? speaker_amplitude : -speaker_amplitude;
        }
        out[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    speaker.phase = phase;
    voice.pos = pos;
}

static uint32_t no_open(void (*)(void*, uint8_t*, int), const char** why) {
    *why = "no host audio";
    return 0;
}
static void no_lock(uint32_t) {}
static uint32_t nothing_queued(uint32_t) { return 0; }
static void no_queue(uint32_t, const void*, uint32_t) {}
sound_device_hooks sound_device = {no_open, no_lock, no_lock, nothing_queued, no_queue};

// The host hands over a buffer aligned for its sample format; an odd last byte is
// left as it is.
void sound_callback(void*, uint8_t* stream, int len) {
    if (len <= 1) return;
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    sound_mix(out, len / 2);
    sound_scale(out, len / 2);
}

void sound_lock() {
    if (sound_device_id) sound_device.lock(sound_device_id);
}

void sound_unlock() {
    if (sound_device_id) sound_device.unlock(sound_device_id);
}

// ---- ZYNTAR_WAV ------------------------------------------------------------

static FILE* sound_wav_file;
static uint64_t sound_wav_bytes;
constexpr uint64_t wav_max_bytes = 0xFFFFFFFFull - 36;  // what the RIFF size field can still count
constexpr int wav_header_bytes = 44;

static void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

static void wav_header(uint8_t h[wav_header_bytes], uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);              // size of the format chunk
    put16(h + 20, 1);               // PCM
    put16(h + 22, 1);               // mono
    put32(h + 24, sound_rate);      // samples per second
    put32(h + 28, sound_rate * 2);  // bytes per second
    put16(h + 32, 2);               // bytes per sample frame
    put16(h + 34, 16);              // bits per sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

int sound_wav_open(const char* path) {
    sound_wav_close();
    sound_wav_file = std::fopen(path, "wb");
    if (!sound_wav_file) {
        std::fprintf(stderr, "zyntar94: cannot write the recording %s: %s\n", path, std::strerror(errno));
        return 0;
    }
    uint8_t h[wav_header_bytes];
    wav_header(h, 0);
    std::fwrite(h, 1, sizeof h, sound_wav_file);
    sound_wav_bytes = 0;
    return 1;
}

static void wav_write(const int16_t* s, int n) {
    if (!sound_wav_file || sound_wav_bytes + 2u * n > wav_max_bytes) return;
    uint8_t bytes[2 * sound_buffer_samples];
    for (int i = 0; i < n; i++) put16(bytes + 2 * i, uint16_t(s[i]));
    std::fwrite(bytes, 2, size_t(n), sound_wav_file);
    sound_wav_bytes += 2u * n;
}

void sound_wav_close() {
    if (!sound_wav_file) return;
    uint8_t h[wav_header_bytes];
    wav_header(h, uint32_t(sound_wav_bytes));
    std::fseek(sound_wav_file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, sound_wav_file);
    std::fclose(sound_wav_file);
    sound_wav_file = nullptr;
}

// ---- Production by the clock -----------------------------------------------

constexpr double samples_per_ms = sound_rate / 1000.0;
// A backlog above this (a host stall on the wall clock) is skipped, not made.
constexpr uint64_t sound_backlog_limit = 5 * sound_rate;
// The device queue: a lead of two buffers of silence whenever it has run dry,
// and at most eight buffers waiting; what would go beyond is dropped. Neither
// the program nor the recording ever depends on it.
constexpr uint32_t queue_lead_bytes = 2 * sound_buffer_samples * 2;

static int16_t sound_batch[sound_buffer_samples];
static int sound_batch_fill;
static int16_t
    sound_device_copy[sound_buffer_samples];  // what the device gets, by the volume: sound_batch stays as it is
void (*sound_tap)(const int16_t* samples, int n);

static void device_queue(const int16_t* s, int n) {
    static const int16_t lead[queue_lead_bytes / 2] = {};
    uint32_t queued = sound_device.queued(sound_device_id);
    if (queued == 0) {
        sound_device.queue(sound_device_id, lead, sizeof lead);
        queued = sizeof lead;
    }
    if (queued + 2u * n > sound_queue_limit_bytes) return;
    std::memcpy(sound_device_copy, s, 2u * n);  // n is at most a buffer
    sound_scale(sound_device_copy, n);
    sound_device.queue(sound_device_id, sound_device_copy, 2u * n);
}

void sound_produce_to(double ms) {
    if (!std::isfinite(ms) || ms < 0) return;
    uint64_t target = uint64_t(ms * samples_per_ms);
    if (target > sound_made + sound_backlog_limit) sound_made = target - sound_backlog_limit;
    while (sound_made < target) {
        uint64_t room = uint64_t(sound_buffer_samples - sound_batch_fill);
        int n = int(target - sound_made < room ? target - sound_made : room);
        sound_mix(sound_batch + sound_batch_fill, n);
        if (sound_tap) sound_tap(sound_batch + sound_batch_fill, n);
        sound_batch_fill += n;
        sound_made += uint64_t(n);
        if (sound_batch_fill == sound_buffer_samples) {
            wav_write(sound_batch, sound_batch_fill);
            if (sound_device_id) device_queue(sound_batch, sound_batch_fill);
            sound_batch_fill = 0;
        }
    }
}

double sound_quiet_until_ms() {
    if (voice.done.load() || !voice.samples || voice.rate <= 0) return HUGE_VAL;
    // Output samples still to come from the voice, less a margin for the
    // rounding of its position, which advances by a step per sample.
    double left = (double(voice.len) - voice.pos) * sound_rate / double(voice.rate) - 4.0;
    if (left <= 0) return 0.0;
    return double(sound_made + uint64_t(left)) / samples_per_ms;
}

// ---- Start-up and end --------------------------------------------------------

// Under the virtual clock and while recording, the main thread produces and
// the device takes queued samples (no callback); otherwise the host's callback
// produces. Without a device the clock still produces, so voices end.
void sound_init(const char* wav) {
    if (sound_started) return;
    sound_started = 1;
    int recording = wav && *wav && sound_wav_open(wav);
    sound_open(timing_is_virtual() || recording);
    if (recording) std::atexit(sound_wav_close);  // also after a fatal error
}

void sound_open(int by_clock) {
    const char* why = "";
    sound_device_id = sound_device.open(by_clock ? nullptr : sound_callback, &why);
    if (!sound_device_id) {
        std::fprintf(stderr, "zyntar94: no audio device (%s): playing without sound\n", why);
        std::fflush(stderr);
    }
    sound_by_clock = by_clock || sound_device_id == 0;
}

void sound_quit() {
    if (sound_wav_file && sound_by_clock) {
        sound_produce_to(now_ms());
        wav_write(sound_batch, sound_batch_fill);
        sound_batch_fill = 0;
    }
    sound_wav_close();
}

void sound_reset() {
    state_reset_hook(state_speaker);
    state_reset_hook(state_sound);
    sound_batch_fill = 0;
}
