// Fuzz target: the voice driver's block walk over random memory images. The
// input's first three bytes choose the start address (from the top of memory
// down when bit 23 is set, so that walks run into the end of memory); the
// rest is placed there in an image exactly as large as M, so that any read
// outside it is an AddressSanitizer report. The walk must come back with a
// sane voice: no more samples than room, a positive rate, and each sample a
// converted byte or silence.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "sound/voice_walk.h"

void fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::abort();
}

static uint8_t* image;
static uint32_t placed_at, placed_len;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!image) image = static_cast<uint8_t*>(std::calloc(mem_size, 1));
    if (size < 3) return 0;
    uint32_t pick = data[0] | data[1] << 8 | data[2] << 16;
    uint32_t start = pick & 0x800000 ? 0xFFFFF - (pick & 0xFFFF) : pick & 0xFFFFF;
    std::memset(image + placed_at, 0, placed_len);
    placed_at = start;
    placed_len = uint32_t(size - 3 < mem_size - start ? size - 3 : mem_size - start);
    std::memcpy(image + placed_at, data + 3, placed_len);

    voice_build v = {nullptr, 0, 0, 0};
    voice_walk(image, start, &v);
    if (v.count > v.capacity || v.rate <= 0 || (v.count == 0) != (v.samples == nullptr)) std::abort();
    for (uint32_t i = 0; i < v.count; i++)
        if (v.samples[i] % 128 != 0 || v.samples[i] < -16384 || v.samples[i] > 16256) std::abort();
    std::free(v.samples);
    return 0;
}
