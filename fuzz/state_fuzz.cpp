// The state loader on damaged state files. Each input patches a valid state
// (with an open file and a voice) and may make its header fit the patched
// payload again, so that the checks behind the checksum are reached too. A
// refused load must leave the machine as it was; an accepted one must leave a
// machine that renders, plays and takes keys without a fault.
//
// All of it stays in memory: the base state is made and loaded once, and a
// copy of the machine's bytes taken then shows that a refused load changed
// nothing and puts the base back after an accepted one (only the base's one
// open file is opened again), without a checksum pass of its own.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <vector>

#include "pc/state_file.h"
#include "dos/file_origin.h"
#include "dos/ports.h"
#include "fuzz/machine_harness.h"

static std::vector<uint8_t> base;
// The input's state: the base with the input's patches, taken back after each
// input (an undo log), so that no input copies the whole image. A cut image
// keeps its bytes, but those past the cut are poisoned for AddressSanitizer
// while the loader runs, as the end of a buffer of that size would be.
static std::vector<uint8_t> img;

// The base machine as loaded: every entry's bytes in register order (the file
// table's streams and the voice pointer included, which only a refused load
// may leave as they are), the voice's samples, and where each open file stood.
static std::vector<uint8_t> base_bytes;
static std::vector<int16_t> base_voice;
static long base_file_pos[dos_max_files];
static dos_file_origin base_origins[dos_max_files];

static bool is_pointer_entry(const state_entry& e) { return e.save_as != nullptr; }

static void take_base_copy() {
    base_bytes.resize(state_bytes());
    size_t at = 0;
    for (int i = 0; i < state_entry_count; i++) {
        std::memcpy(base_bytes.data() + at, state_entries[i].addr, state_entries[i].size);
        at += state_entries[i].size;
    }
    base_voice.assign(voice.samples, voice.samples + voice.len);
    for (int h = 0; h < dos_max_files; h++) {
        base_file_pos[h] = dos_handles.streams[h] ? std::ftell(dos_handles.streams[h]) : -1;
        base_origins[h] = dos_file_origins[h];
    }
}

// True when the machine holds exactly the base's bytes, streams and voice.
static bool machine_is_base() {
    size_t at = 0;
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        if (std::memcmp(e.addr, base_bytes.data() + at, e.size) != 0) return false;
        at += e.size;
    }
    return voice.len == int32_t(base_voice.size()) &&
           std::memcmp(voice.samples, base_voice.data(), base_voice.size() * sizeof(int16_t)) == 0;
}

// The base again after an accepted load: the plain entries and the voice's
// struct copied back, the voice's samples anew, the base's files reopened where they stood.
static void restore_base() {
    dos_close_all();
    sound_lock();
    std::free(voice.samples);
    voice.samples = nullptr;
    size_t at = 0;
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        // The voice's struct too: its samples pointer is replaced right after.
        if (!is_pointer_entry(e) || e.addr == &voice) std::memcpy(e.addr, base_bytes.data() + at, e.size);
        if (e.addr == &dos_handles)  // the directions; the streams are reopened below
            std::memcpy(dos_handles.dir, base_bytes.data() + at + offsetof(dos_handle_table, dir),
                        sizeof dos_handles.dir);
        at += e.size;
    }
    voice.samples = static_cast<int16_t*>(std::malloc(base_voice.size() * sizeof(int16_t)));
    std::memcpy(voice.samples, base_voice.data(), base_voice.size() * sizeof(int16_t));
    sound_unlock();
    for (int h = 0; h < dos_max_files; h++) {
        dos_file_origins[h] = base_origins[h];
        if (base_file_pos[h] < 0) continue;
        const char* mode = base_origins[h].mode[0] == 'w' ? "r+b" : base_origins[h].mode;
        dos_handles.streams[h] = std::fopen(base_origins[h].path, mode);
        if (!dos_handles.streams[h] || std::fseek(dos_handles.streams[h], base_file_pos[h], SEEK_SET) != 0) {
            std::fprintf(stderr, "the base's file %s cannot be opened again\n", base_origins[h].path);
            std::abort();
        }
    }
    // The streams are new: the copy holds them from now on.
    take_base_copy();
}

static void make_base() {
    std::string path = std::string(host_data_dir) + "seed.dat";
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
    voice.samples = static_cast<int16_t*>(std::malloc(8));
    voice.len = 4;
    voice.rate = 8000;
    voice.done = 0;
    state_write_image(base);
}

static uint32_t take32(const uint8_t*& p, size_t& n) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && n; i++, n--) v |= uint32_t(*p++) << (8 * i);
    return v;
}

// The running machine: the base state itself, its file open. Loads the
// patched image of img_size bytes; a refused load must have changed nothing.
static int load_patched(size_t img_size) {
    static bool loaded;
    char msg[1600];
    if (!loaded) {
        fuzz_machine_reset();
        if (!state_load_image(base.data(), base.size(), "BASE", msg, sizeof msg)) {
            std::fprintf(stderr, "the base state is refused: %s\n", msg);
            std::abort();
        }
        take_base_copy();
        loaded = true;
    }
    ASAN_POISON_MEMORY_REGION(img.data() + img_size, img.size() - img_size);
    int ok = state_load_image(img.data(), img_size, "FUZZ", msg, sizeof msg);
    ASAN_UNPOISON_MEMORY_REGION(img.data() + img_size, img.size() - img_size);
    if (!ok && !machine_is_base()) {
        std::fprintf(stderr, "a refused load changed the machine: %s\n", msg);
        std::abort();
    }
    return ok;
}

// An accepted state must render, play and take keys without a fault; then the
// base comes back.
static void exercise_and_restore() {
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
    restore_base();
}

// The undo log of the input's patches.
struct undo_entry {
    uint32_t at;
    uint8_t was;
};
static std::vector<undo_entry> undo;

static void put(uint32_t at, uint8_t v) {
    undo.push_back({at, img[at]});
    img[at] = v;
}

static void put_bytes(uint32_t at, const void* v, size_t n) {
    for (size_t i = 0; i < n; i++) put(uint32_t(at + i), static_cast<const uint8_t*>(v)[i]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_machine_init();
    if (base.empty()) {
        make_base();
        img = base;
    }
    undo.clear();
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
        for (size_t i = 0; i < len && n; i++, n--) put(uint32_t((at + i) % img.size()), *p++);
    }
    size_t img_size = flags & 1 ? cut % (img.size() + 1) : img.size();
    if (img_size >= state_header_bytes) {
        uint64_t payload = img_size - state_header_bytes;
        if (flags & 2) put_bytes(24, &payload, 8);
        if (flags & 4) {
            uint64_t sum = state_checksum(img.data() + state_header_bytes, payload);
            put_bytes(32, &sum, 8);
        }
        if (flags & 8) {
            uint64_t digest = state_program_digest();
            put_bytes(16, &digest, 8);
        }
    }
    int accepted = load_patched(img_size);
    for (size_t k = undo.size(); k-- > 0;) img[undo[k].at] = undo[k].was;
    if (accepted) exercise_and_restore();
    return 0;
}
