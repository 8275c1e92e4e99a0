// Sound: one host audio stream that mixes the PC speaker's square wave with the
// digitised voice of the emulated voice driver.
//
// On the wall clock the host's audio thread produces the samples in `sound_callback`. The
// main thread produces them instead, as the clock advances (sound_produce_to),
// when there is no audio device, under the virtual clock (ZYNTAR_CLOCK=virtual,
// or ZYNTAR_RECORD) and when ZYNTAR_WAV asks for a recording: then what the
// program sees of its voices follows the clock alone, and the same inputs give
// the same sound.
#pragma once
#include <atomic>
#include <cstdint>

#include "sound/speaker.h"
#include "sound/voice_walk.h"

// Output stream: 44100 Hz, signed 16-bit little-endian, mono, 512-sample buffers.
constexpr int sound_rate = 44100;
constexpr int sound_buffer_samples = 512;
// The sample format as a number: the bits per sample in the low byte, 0x8000
// for signed samples, 0x1000 for big-endian ones (the numbering the common
// host audio libraries share; the host checks it against its own name).
constexpr uint16_t sound_format_signed = 0x8000;
constexpr uint16_t sound_format_s16le = sound_format_signed | 16;
constexpr int speaker_amplitude = 6000;
constexpr double speaker_min_hz = 20.0;  // a tone sounds strictly between these
constexpr double speaker_max_hz = 20000.0;
constexpr double pit_clock_hz = 1193182.0;  // timer input clock

extern uint32_t sound_device_id;  // the open host audio device, 0 when none

// The voice driver (sound/voice.cpp): the current voice, which the audio
// thread plays and which changes only under the device lock, and what the
// program sees of the driver.
struct voice_regs {
    int16_t* samples;  // len samples, owned; null before the first voice
    double pos;        // where the voice plays, in samples
    int32_t len;
    int32_t rate;                     // samples per second
    std::atomic<int> done;            // 1 while no voice plays
    int32_t playing;                  // the program's status word says a voice plays
    uint16_t status_seg, status_off;  // the program's status word, 0000:0000 none
};
extern voice_regs voice;
extern const voice_regs voice_start_regs;  // no voice, done
// The voice as a saved state holds it: its fields (no pointer) and the len
// samples; taken back only with len and the samples agreeing, the position and
// rate within range.
struct state_owned;
extern const state_owned voice_state;
// The fields of that saved form, ahead of its samples.
STATE_LAYOUT_BEGIN
struct voice_saved {
    double pos;
    int32_t len, rate, done, playing;
    uint16_t status_seg, status_off;
    uint32_t spare;  // 0
};
STATE_LAYOUT_END
// The longest voice a state of fixed size keeps room for (samples).
constexpr uint32_t voice_room_samples = 0xA0000;
void voice_free();  // the samples freed, before a reset

// Who produces the samples: 0 the audio device's callback, 1 the main thread by the clock.
extern int sound_by_clock;
extern uint64_t sound_made;  // samples produced by the clock since the start

// The host's audio device, set at start-up by the host (platform/audio_device.cpp
// in the desktop program). The defaults open no device, so the clock produces the sound.
struct sound_device_hooks {
    // Opens the device for 44100 Hz signed 16-bit mono in buffers of 512
    // samples, fed by `fill` from the host's audio thread or, with fill null,
    // by queued samples; returns its id, or 0 and the reason in why.
    uint32_t (*open)(void (*fill)(void* userdata, uint8_t* stream, int len), const char** why);
    void (*lock)(uint32_t device);        // the device lock around voice changes
    void (*unlock)(uint32_t device);      //
    uint32_t (*queued)(uint32_t device);  // bytes queued and not yet played
    void (*queue)(uint32_t device, const void* bytes, uint32_t size);
};
extern sound_device_hooks sound_device;

// Opens the device, and the recording at `wav` (ZYNTAR_WAV; null or "" none),
// once: later calls do nothing.
void sound_init(const char* wav);
void sound_open(int by_clock);  // opens the device for the callback, or for queued samples
void sound_callback(void* userdata, uint8_t* stream, int len);  // the audio thread's fill: sound_mix into its buffer
void sound_mix(int16_t* out, int n);  // the next n samples, for the callback and the clock alike
void sound_lock();                    // the device lock around voice changes (nothing without a device)
void sound_unlock();

// Production by the clock: every sample up to the given time (44.1 per ms) is
// made, written to the ZYNTAR_WAV file and queued to the device.
void sound_produce_to(double ms);
// When set, also handed every sample produced by the clock, in order.
extern void (*sound_tap)(const int16_t* samples, int n);
// Production up to a time before this cannot reach the end of the voice
// playing (infinity when none plays).
double sound_quiet_until_ms();
constexpr uint32_t sound_queue_limit_bytes = 8 * sound_buffer_samples * 2;  // device queue bound
void sound_quit();   // the last samples and the recording's header, at the end
void sound_reset();  // the start state of the speaker, the voice and the driver

// The player's volume for the audio device: sound_volume in percent (0..100,
// 100 the samples as made) and sound_muted (Alt+M). They scale only what goes
// to the device: the recording, the tap and everything the program sees keep
// the samples as made. Read by the audio thread, so kept atomic.
extern std::atomic<int> sound_volume;
extern std::atomic<int> sound_muted;
void sound_scale(int16_t* s, int n);  // in place: by the volume, or silence while muted

// ZYNTAR_WAV: 16-bit mono WAV of every sample produced by the clock.
int sound_wav_open(const char* path);  // 1 on success
void sound_wav_close();                // header sizes fixed up, file closed

// Voice driver.
void ctvoice_call();  // one voice driver function, selected by BX
void ctvoice_poll();  // reports the end of a voice to the program
void voice_set_status(uint16_t value);
