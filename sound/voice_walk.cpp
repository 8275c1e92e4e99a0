// The block walk of the voice driver: an optional file header, then data
// blocks of a type byte, a 24-bit body length and the body. Samples are always
// 8-bit unsigned mono; the whole voice plays at the rate the last block that
// names one sets.
//
// Degenerate data never reads outside memory nor writes outside the buffer:
// - a sound block too short for its own fields (type 1 under 2 body bytes,
//   type 3 under 3, type 9 under 12) contributes nothing and sets no rate;
// - samples that would run past the end of memory are cut there;
// - a type 9 block with rate 0 keeps the rate as it was (a voice at 0 Hz
//   would never end);
// - a header whose data offset leads above the last block address ends the
//   walk at once, as a next block there would.
#include "sound/voice_walk.h"

#include <cstdlib>
#include <cstring>

#include "core/machine.h"

static const char voice_file_magic[] = "Creative Voice File";  // 19 bytes, compared without the NUL
constexpr uint32_t voice_header_offset = 0x14;

static uint32_t read16(const uint8_t* mem, uint32_t a) { return mem[a] | (mem[a + 1] << 8); }
static uint32_t read24(const uint8_t* mem, uint32_t a) { return read16(mem, a) | (mem[a + 2] << 16); }
static int32_t rate_of_time_constant(uint8_t tc) { return 1000000 / (256 - tc); }

// Room for `more` samples after the present ones; the buffer grows to twice
// what is then needed. The voice that plays meanwhile is another buffer.
static int16_t* voice_room(voice_build* v, uint32_t more) {
    uint64_t need = uint64_t(v->count) + more;
    if (need > v->capacity) {
        uint64_t cap = 2 * need;
        void* p = std::realloc(v->samples, size_t(cap) * sizeof(int16_t));
        if (!p) {
            fatal("out of memory for a voice of %llu samples", (unsigned long long)need);
            return nullptr;
        }
        v->samples = static_cast<int16_t*>(p);
        v->capacity = uint32_t(cap);
    }
    int16_t* at = v->samples + v->count;
    v->count += more;
    return at;
}

static void append_bytes(voice_build* v, const uint8_t* mem, uint32_t from, uint32_t n) {
    if (from >= mem_size) return;
    if (n > mem_size - from) n = mem_size - from;
    if (n == 0) return;
    int16_t* out = voice_room(v, n);
    if (!out) return;
    for (uint32_t i = 0; i < n; i++) out[i] = voice_sample(mem[from + i]);
}

static void append_silence(voice_build* v, uint32_t n) {
    if (int16_t* out = voice_room(v, n)) std::memset(out, 0, n * sizeof(int16_t));
}

void voice_walk(const uint8_t* mem, uint32_t start, voice_build* out) {
    uint32_t b = start & 0xFFFFF;
    if (std::memcmp(mem + b, voice_file_magic, 19) == 0) b += read16(mem, b + voice_header_offset);
    out->rate = voice_default_rate;
    for (int blocks = 0; b <= voice_last_block && blocks < voice_max_blocks; blocks++) {
        uint8_t type = mem[b];
        if (type == 0) break;
        uint32_t len = read24(mem, b + 1);
        uint32_t body = b + 4;
        switch (type) {
        case 1:
            if (len < 2) break;
            out->rate = rate_of_time_constant(mem[body]);
            append_bytes(out, mem, body + 2, len - 2);
            break;
        case 2: append_bytes(out, mem, body, len); break;
        case 3:
            if (len < 3) break;
            out->rate = rate_of_time_constant(mem[body + 2]);
            append_silence(out, read16(mem, body) + 1);
            break;
        case 9: {
            if (len < 12) break;
            int32_t rate = int32_t(read24(mem, body));
            if (rate != 0) out->rate = rate;
            append_bytes(out, mem, body + 12, len - 12);
            break;
        }
        default: break;  // markers, text, repeats, extended blocks
        }
        b = body + len;
    }
}
