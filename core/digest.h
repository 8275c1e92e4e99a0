// The one digest of the system: 64-bit FNV-1a over bytes. It ties a static
// translation to the code bytes it was made from (code_digest) and sums up
// memory in the tools' reports.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint64_t digest_start = 0xcbf29ce484222325ull;

inline uint64_t digest_byte(uint64_t h, uint8_t b) { return (h ^ b) * 0x100000001b3ull; }

inline uint64_t digest_bytes(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) h = digest_byte(h, p[i]);
    return h;
}

// The low `bytes` bytes of v, least significant first.
inline uint64_t digest_le(uint64_t h, uint32_t v, int bytes) {
    for (int b = 0; b < bytes; b++) h = digest_byte(h, uint8_t(v >> (8 * b)));
    return h;
}
