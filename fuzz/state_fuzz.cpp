// The state loader on damaged state files. Each input patches a valid state
// (with an open file and a voice) and may make its header fit the patched
// payload again, so that the checks behind the checksum are reached too. A
// refused load must leave the machine as it was; an accepted one must leave a
// machine that renders, plays and takes keys without a fault.
#include <vector>

#include "core/state_file.h"
#include "dos/ports.h"
#include "fuzz/machine_harness.h"

static std::vector<uint8_t> base;

// The machine's bytes, in short: the checksum of every entry and the streams.
static uint64_t machine_print() {
    uint64_t h = 0;
    for (int i = 0; i < state_entry_count; i++)
        h = h * 31 + state_checksum(static_cast<const uint8_t*>(state_entries[i].addr), state_entries[i].size);
    if (voice) h = h * 31 + state_checksum(reinterpret_cast<const uint8_t*>(voice), 2 * size_t(voice_len));
    return h;
}

static void make_base() {
    std::string path = std::string(data_dir) + "seed.dat";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("0123456789", f);
    std::fclose(f);
    fuzz_machine_reset();
    R.ds = 0x3000;
    const char name[] = "SEED.DAT";
    std::memcpy(&M[0x30100], name, sizeof name);
    R.ax = 0x3D00;
    R.dx = 0x100;
    dos_int21();
    R.ax = 0x3F00;
    R.bx = 5;
    R.cx = 3;
    R.dx = 0x200;
    dos_int21();
    voice = static_cast<int16_t*>(std::malloc(8));
    voice_len = 4;
    voice_rate = 8000;
    voice_done = 0;
    state_write_image(base);
}

static uint32_t take32(const uint8_t*& p, size_t& n) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && n; i++, n--) v |= uint32_t(*p++) << (8 * i);
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_machine_init();
    if (base.empty()) make_base();
    std::vector<uint8_t> img = base;
    // Input: a flags byte (bit 0: cut the image, bit 1: fix the payload length,
    // bit 2: fix the checksum, bit 3: fix the digest), a 32-bit length for the
    // cut, then patches of (32-bit offset, length byte, bytes).
    uint8_t flags = size ? data[0] : 0;
    const uint8_t* p = data + (size ? 1 : 0);
    size_t n = size ? size - 1 : 0;
    uint32_t cut = take32(p, n);
    while (n >= 5) {
        uint32_t at = take32(p, n) % uint32_t(img.size());
        size_t len = *p++;
        n--;
        for (size_t i = 0; i < len && n; i++, n--) img[(at + i) % img.size()] = *p++;
    }
    if (flags & 1) img.resize(cut % (img.size() + 1));
    if (img.size() >= state_header_bytes) {
        uint64_t payload = img.size() - state_header_bytes;
        if (flags & 2) std::memcpy(&img[24], &payload, 8);
        if (flags & 4) {
            uint64_t sum = state_checksum(img.data() + state_header_bytes, payload);
            std::memcpy(&img[32], &sum, 8);
        }
        if (flags & 8) {
            uint64_t digest = state_program_digest();
            std::memcpy(&img[16], &digest, 8);
        }
    }

    // The running machine: the base state itself, its file open (loaded again
    // only after an input's state was taken: a refused one leaves it as it is).
    static bool dirty = true;
    static uint64_t base_print;
    char msg[1600];
    if (dirty) {
        // A state taken may hold other code bytes than the program's: the
        // machine starts afresh, as the base was made, before the base.
        fuzz_machine_reset();
        if (!state_load_image(base.data(), base.size(), "BASE", msg, sizeof msg)) {
            std::fprintf(stderr, "the base state is refused: %s\n", msg);
            std::abort();
        }
        base_print = machine_print();
        dirty = false;
    }
    if (!state_load_image(img.data(), img.size(), "FUZZ", msg, sizeof msg)) {
        if (machine_print() != base_print) {
            std::fprintf(stderr, "a refused load changed the machine: %s\n", msg);
            std::abort();
        }
    } else {
        dirty = true;
        static uint32_t pixels[320 * 200];
        vga_render(pixels);
        int16_t out[256];
        sound_mix(out, 256);
        for (uint16_t port : {0x3C5, 0x3C9, 0x3CF, 0x3D5, 0x3DA, 0x60, 0x61}) port_in(port);
        port_out(0x3C0, 1);
        port_out(0x3C9, 1);
        while (kb_queue_size()) kb_queue_pop();
        R.ah = 0x3F;
        R.bx = 5;
        R.cx = 4;
        R.dx = 0x200;
        dos_int21();
    }
    return 0;
}
