// The audio device of the SDL program: the host side of sound/ (its hooks
// sound_device), opened with the stream format the mixer makes.
#include <SDL.h>

#include "platform/hooks.h"
#include "platform/quiet_stderr.h"
#include "sound/sound.h"

static_assert(sizeof(SDL_AudioDeviceID) == sizeof(uint32_t), "device ids are kept as uint32_t");
static_assert(sound_format_s16le == AUDIO_S16LSB, "the mixer's samples are SDL's signed 16-bit little-endian");

static uint32_t device_open(void (*fill)(void*, uint8_t*, int), const char** why) {
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = sound_rate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = sound_buffer_samples;
    want.callback = fill;
    int err = stderr_quiet();  // the audio library's own account of a missing device
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    stderr_restore(err);
    if (!id) {
        *why = SDL_GetError();
        return 0;
    }
    SDL_PauseAudioDevice(id, 0);
    return id;
}

static void device_lock(uint32_t id) { SDL_LockAudioDevice(id); }
static void device_unlock(uint32_t id) { SDL_UnlockAudioDevice(id); }
static uint32_t device_queued(uint32_t id) { return SDL_GetQueuedAudioSize(id); }
static void device_queue(uint32_t id, const void* bytes, uint32_t size) { SDL_QueueAudio(id, bytes, size); }

void platform_audio_hooks() { sound_device = {device_open, device_lock, device_unlock, device_queued, device_queue}; }
