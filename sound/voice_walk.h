// Conversion of Creative Voice data in emulated memory into 16-bit samples.
// Kept apart from the driver so that it can be exercised on any memory image.
#pragma once
#include <cstdint>

constexpr int voice_default_rate = 11025;
constexpr int voice_max_blocks = 4096;
constexpr uint32_t voice_last_block = 0xFFFFF;  // a block must start at or below this address

// A voice as the walk builds it: the samples (malloc'ed, null while empty),
// how many there are, room for how many, and the rate of the whole voice.
struct voice_build {
    int16_t* samples;
    uint32_t count;
    uint32_t capacity;
    int32_t rate;
};

// Walks the blocks at linear address `start` of `mem` (mem_size bytes, as M)
// and appends their samples to `out`, which starts empty. Nothing is read
// outside mem. Running out of host memory is a fatal request (the walk adds
// nothing more then).
void voice_walk(const uint8_t* mem, uint32_t start, voice_build* out);

// An 8-bit unsigned sample as a signed 16-bit one: 0x00 -16384, 0x80 0, 0xFF 16256.
inline int16_t voice_sample(uint8_t u) { return int16_t((int(u) - 128) * 128); }
