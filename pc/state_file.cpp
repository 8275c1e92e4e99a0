// Saved machine states (see state_file.h): writing the register to a file,
// reading one back whole and checked, the requests from the hot keys and the
// automation, and the resumption of the run at the saved poll point.
#include "pc/state_file.h"

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/decode.h"
#include "core/machine.h"
#include "pc/options.h"
#include "pc/run.h"
#include "pc/state.h"
#include "dos/host_files.h"
#include "dos/interrupts.h"
#include "dos/timing.h"
#include "sound/sound.h"
#include "translated/translated.h"

// A state is the machine's bytes as they lie in memory; every host that builds
// them lays them out alike (STATE_LAYOUT_BEGIN) and, little-endian, in the
// same byte order, so that a state travels between hosts.
static_assert(std::endian::native == std::endian::little, "saved states hold little-endian numbers");

int32_t state_request;
int32_t state_resume_armed;

// The run's state_save_ms and state_load_ms, taken on the first pass: -1 none
// or already served (each is served once in a run, though a load takes the
// clock back past it).
static int64_t state_auto_save_ms = -1, state_auto_load_ms = -1;
static int32_t state_auto_read;

// Eight lanes, each taking every eighth little-endian 8-byte word through a
// step that is one-to-one in the lane for every word (XOR, an odd multiplier,
// an XOR with its own upper half), then the bytes left over, then the lanes
// folded together the same way: a state of 1.4 MB sums up in a small part of
// a millisecond, and any one word changed changes the sum.
uint64_t state_checksum(const uint8_t* p, size_t n) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    constexpr int lanes = 8;
    uint64_t h[lanes];
    for (int l = 0; l < lanes; l++) h[l] = 0xcbf29ce484222325ull + uint64_t(l);
    size_t i = 0;
    for (; i + 8 * lanes <= n; i += 8 * lanes)
        for (int l = 0; l < lanes; l++) {
            uint64_t w;
            std::memcpy(&w, p + i + 8 * l, 8);
            uint64_t x = (h[l] ^ w) * k;
            h[l] = x ^ (x >> 32);
        }
    uint64_t r = 0x100000001b3ull ^ uint64_t(n);
    for (; i < n; i++) r = (r ^ p[i]) * 0x100000001b3ull;
    for (int l = 0; l < lanes; l++) {
        uint64_t x = (r ^ h[l]) * k;
        r = x ^ (x >> 29);
    }
    return r;
}

// The program as the loader built it; a machine set up without the loader
// (tests, tools) by its code as it stands.
uint64_t state_program_digest() { return loader_program_digest ? loader_program_digest : code_digest(*engine_map()); }

void state_slot_path(char out[1100]) { std::snprintf(out, 1100, "%sstates/slot0.state", host_save_dir); }

// ---- writing ------------------------------------------------------------------

namespace {

// The owned objects' saved forms of the image being written, one buffer for
// each register entry, kept from image to image so that taking a state every
// frame allocates nothing once they are large enough.
std::vector<uint8_t> owned_forms[256];
static_assert(sizeof owned_forms / sizeof owned_forms[0] >= 100, "room for the register");

size_t record_bytes(const char* name, size_t size) { return 1 + std::strlen(name) + 4 + size; }

// Under the sound lock: the owned objects' saved forms into owned_forms; the
// length of the image.
size_t image_layout() {
    size_t n = state_header_bytes + record_bytes("clock", sizeof(double));
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        if (e.owned) {
            owned_forms[i].clear();
            e.owned->save(owned_forms[i]);
        }
        n += record_bytes(e.name, e.owned ? owned_forms[i].size() : e.size);
    }
    return n;
}

// Under the sound lock, after image_layout: the image into p (n bytes).
void image_write(uint8_t* p, size_t n) {
    uint8_t* at = p + state_header_bytes;
    auto record = [&](const char* name, const void* bytes, uint32_t size) {
        uint8_t len = uint8_t(std::strlen(name));
        *at++ = len;
        std::memcpy(at, name, len);
        std::memcpy(at + len, &size, 4);
        std::memcpy(at + len + 4, bytes, size);
        at += len + 4 + size;
    };
    double now = now_ms();
    record("clock", &now, sizeof now);
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        if (e.owned) record(e.name, owned_forms[i].data(), uint32_t(owned_forms[i].size()));
        else record(e.name, e.addr, e.size);
    }
    uint64_t payload = n - state_header_bytes;
    std::memcpy(p, state_magic, 8);
    uint32_t version = state_format_version, spare = 0;
    uint64_t digest = state_program_digest(), sum = state_checksum(p + state_header_bytes, payload);
    std::memcpy(p + 8, &version, 4);
    std::memcpy(p + 12, &spare, 4);
    std::memcpy(p + 16, &digest, 8);
    std::memcpy(p + 24, &payload, 8);
    std::memcpy(p + 32, &sum, 8);
}

}  // namespace

void state_write_image(std::vector<uint8_t>& out) {
    sound_lock();  // the audio thread may be in the middle of the voice
    size_t n = image_layout();
    out.resize(n);
    image_write(out.data(), n);
    sound_unlock();
}

size_t state_write_image_to(uint8_t* dst, size_t room) {
    sound_lock();
    size_t n = image_layout();
    if (n <= room) image_write(dst, n);
    sound_unlock();
    return n;
}

size_t state_image_room() {
    size_t n = state_header_bytes + record_bytes("clock", sizeof(double));
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        n += record_bytes(e.name, e.owned ? e.owned->room : e.size);
    }
    return n;
}

int state_save(const char* path, char* msg, size_t msg_size) {
    std::vector<uint8_t> image;
    state_write_image(image);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::snprintf(msg, msg_size, "cannot write %s: %s", tmp.c_str(), std::strerror(errno));
        return 0;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) fs::rename(fs::path(tmp), target, ec);
    if (!ok || ec) {
        std::snprintf(msg, msg_size, "cannot write %s: %s", path, ok ? ec.message().c_str() : std::strerror(errno));
        std::remove(tmp.c_str());
        return 0;
    }
    return 1;
}

// ---- reading ------------------------------------------------------------------

namespace {

// One record of the payload, in place.
struct record {
    const uint8_t* data;
    uint32_t size;
};

bool next_record(state_reader& r, const char* want, record& out) {
    uint8_t n = uint8_t(r.num(1));
    char name[256] = {};
    r.take(name, n);
    out.size = uint32_t(r.num(4));
    out.data = r.p;
    return r.take(nullptr, out.size) && std::strcmp(name, want) == 0;
}

template <typename T>
T plain_value(const record& rec) {
    T v;
    std::memcpy(&v, rec.data, sizeof v);
    return v;
}

}  // namespace

size_t state_image_size(const uint8_t* data, size_t size) {
    if (size < state_header_bytes || std::memcmp(data, state_magic, 8) != 0) return 0;
    uint64_t payload;
    std::memcpy(&payload, data + 24, 8);
    return payload <= size - state_header_bytes ? size_t(state_header_bytes + payload) : 0;
}

int state_load_image(const uint8_t* data, size_t size, const char* path, char* msg, size_t msg_size) {
    // The header.
    if (size < state_header_bytes || std::memcmp(data, state_magic, 8) != 0) {
        std::snprintf(msg, msg_size, "%s is no saved state", path);
        return 0;
    }
    uint32_t version;
    uint64_t digest, payload, sum;
    std::memcpy(&version, data + 8, 4);
    std::memcpy(&digest, data + 16, 8);
    std::memcpy(&payload, data + 24, 8);
    std::memcpy(&sum, data + 32, 8);
    if (version != state_format_version) {
        std::snprintf(msg, msg_size, "%s was saved by another version of zyntar94", path);
        return 0;
    }
    if (digest != state_program_digest()) {
        std::snprintf(msg, msg_size, "%s belongs to another program", path);
        return 0;
    }
    if (payload != size - state_header_bytes) {
        std::snprintf(msg, msg_size, "%s is damaged (%s)", path,
                      payload > size - state_header_bytes ? "cut short" : "too long");
        return 0;
    }
    if (state_checksum(data + state_header_bytes, payload) != sum) {
        std::snprintf(msg, msg_size, "%s is damaged (checksum)", path);
        return 0;
    }

    // Every record where the register expects it, with the size it expects.
    state_reader r{data + state_header_bytes, size_t(payload)};
    record clock, recs[256];
    static_assert(sizeof recs / sizeof recs[0] >= 100, "room for the register");
    bool ok = state_entry_count <= 256 && next_record(r, "clock", clock) && clock.size == sizeof(double);
    for (int i = 0; ok && i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        ok = next_record(r, e.name, recs[i]) && (e.owned || recs[i].size == e.size);
    }
    if (!ok || r.left != 0) {
        std::snprintf(msg, msg_size, "%s does not fit this version's machine", path);
        return 0;
    }

    // Each device checks the values it indexes its tables with.
    bool sane = true;
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        if (e.valid && !e.valid(recs[i].data)) sane = false;
    }
    if (!sane) {
        std::snprintf(msg, msg_size, "%s holds values outside the machine's ranges", path);
        return 0;
    }

    // What may still fail comes before any change: what the owned objects hold
    // is made ready (the files reopened, the voice's samples copied).
    for (int i = 0; i < state_entry_count; i++) {
        const state_owned* o = state_entries[i].owned;
        if (!o) continue;
        char why[1400] = "";
        int made = o->prepare(recs[i].data, recs[i].size, why, sizeof why);
        if (made == state_prepared) continue;
        for (int k = 0; k < i; k++)
            if (state_entries[k].owned) state_entries[k].owned->discard();
        if (made == state_refused_range)
            std::snprintf(msg, msg_size, "%s holds values outside the machine's ranges", path);
        else std::snprintf(msg, msg_size, "%s: %s", path, why);
        return 0;
    }

    // Commit.
    sound_lock();
    for (int i = 0; i < state_entry_count; i++) {
        const state_entry& e = state_entries[i];
        if (!e.owned) std::memcpy(e.addr, recs[i].data, e.size);
    }
    sound_unlock();
    for (int i = 0; i < state_entry_count; i++)
        if (state_entries[i].owned) state_entries[i].owned->commit();
    // The wall clock goes on from the saved time: its origin moves, which also
    // keeps a clock paced to the wall in step.
    double now = plain_value<double>(clock);
    if (timing_perf_freq)
        timing_t0 = timing_host.counter() - uint64_t(int64_t(now * double(timing_perf_freq) / 1000.0));
    state_host_resume();
    return 1;
}

int state_load(const char* path, char* msg, size_t msg_size) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(msg, msg_size, "cannot read %s: %s", path, std::strerror(errno));
        return 0;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    return state_load_image(data.data(), data.size(), path, msg, msg_size);
}

// ---- requests and resumption --------------------------------------------------

static void print_report(FILE* stream, const char* msg) {
    std::fprintf(stream, "zyntar94: %s\n", msg);
    std::fflush(stream);
}
static void no_resume() {}
void (*state_notice)(FILE* stream, const char* msg) = print_report;
void (*state_host_resume)() = no_resume;

static void state_report(FILE* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void state_report(FILE* stream, const char* fmt, ...) {
    char msg[1600];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    state_notice(stream, msg);
}

int state_pending() { return state_request != state_request_none; }

void state_serve() {
    if (interrupt_nesting != 0 || interrupt_nest_exit != 0) return;  // not a top-level poll point: later
    int32_t what = state_request;
    state_request = state_request_none;
    char path[1100], msg[1600];
    state_slot_path(path);
    // Each outcome is reported through the host (printed, and in the SDL
    // program shown over the picture).
    if (what == state_request_save) {
        if (state_save(path, msg, sizeof msg)) state_report(stdout, "state saved to %s", path);
        else state_report(stderr, "state not saved: %s", msg);
    } else if (what == state_request_load) {
        if (!state_resume_armed) {
            state_report(stderr, "state not loaded: no run to resume");
        } else if (state_load(path, msg, sizeof msg)) {
            state_report(stdout, "state loaded from %s", path);
            machine_request(machine_stop_load);  // the run is left here and goes on from the state's poll point
        } else {
            state_report(stderr, "state not loaded: %s", msg);
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

// R.cs:R.ip names the instruction whose poll point the state was taken at; what
// it does after its poll is done here: a taken jump goes to its target, an IN
// reads its port. An instruction without a poll point is a fatal request.
void state_resume_insn() {
    uint32_t a = linear(R.cs, R.ip);
    insn i{};
    char text[96];
    decode_one(M + a, int(mem_size - a < 16 ? mem_size - a : 16), R.ip, i, text, sizeof text);
    if (i.flags & insn_backward) {  // a taken backward jump or loop
        R.ip = i.target;
        return;
    }
    if (i.op == op_in) {
        uint16_t port = i.src.kind == opnd_imm ? i.src.val : R.dx;
        if (i.width == 1) R.al = uint8_t(pc_port_in(port));
        else R.ax = uint16_t(pc_port_in16(port));
        R.ip = uint16_t(i.off + i.len);
        return;
    }
    fatal("the loaded state stops at %04X:%04X (%s), which is no poll point", uint16_t(R.cs - load_seg), R.ip, text);
}

void state_automation_pass(uint32_t now) {
    if (!state_auto_read) {
        state_auto_read = 1;
        state_auto_save_ms = pc_run_options.state_save_ms;
        state_auto_load_ms = pc_run_options.state_load_ms;
    }
    if (state_auto_save_ms >= 0 && uint64_t(state_auto_save_ms) <= now) {
        state_auto_save_ms = -1;
        state_request = state_request_save;
    } else if (state_auto_load_ms >= 0 && uint64_t(state_auto_load_ms) <= now) {
        state_auto_load_ms = -1;
        state_request = state_request_load;
    }
}
