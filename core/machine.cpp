// Machine state, fatal error reporting and the top-level run loop.
#include "core/machine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "core/state_file.h"
#include "translated/translated.h"

machine_regs R;
uint8_t M[mem_size];

uint8_t mem_read_above(uint32_t a) {
    a &= 0xFFFFF;
    if (a - vga_window <= 0xFFFFu) return vga_read(a - vga_window);
    return M[a];
}

void mem_write_above(uint32_t a, uint8_t v) {
    a &= 0xFFFFF;
    if (a - vga_window <= 0xFFFFu) {
        vga_write(a - vga_window, v);
    } else if (a < rom_start) {
        M[a] = v;
        vga_note_text_write(a);
    }
}

uint16_t mem_read_word_slow(uint16_t seg, uint16_t off) {
    uint8_t lo = rb(seg, off);
    uint8_t hi = rb(seg, uint16_t(off + 1));
    return uint16_t(lo | (hi << 8));
}

void mem_write_word_slow(uint16_t seg, uint16_t off, uint16_t v) {
    wb(seg, off, uint8_t(v));
    wb(seg, uint16_t(off + 1), uint8_t(v >> 8));
}

uint64_t perf_freq;
uint64_t t0;
double next_tick_ms;
uint16_t dos_free_seg;
int32_t nest_exit;
int32_t machine_stop;
int32_t machine_status;
int32_t machine_resume_pending;
int64_t machine_budget_left = INT64_MAX;
static char fatal_message[512];

void machine_request(int32_t kind) {
    if (kind > machine_stop) machine_stop = kind;
}

void machine_exit(int status) {
    if (machine_ended()) return;  // the first end counts
    machine_status = status;
    machine_request(machine_stop_exit);
}

const char* machine_fatal_message() { return machine_stop == machine_stop_fatal ? fatal_message : ""; }

void machine_set_budget(uint64_t instructions) {
    machine_budget_left = instructions == 0 || instructions > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(instructions);
}

void fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfatal(fmt, ap);
    va_end(ap);
}

void vfatal(const char* fmt, va_list ap) {
    char msg[512];
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    std::fprintf(stderr, "zyntar94: %s\n", msg);
    std::fflush(stderr);
    if (machine_stop == machine_stop_fatal) return;  // the first message is the one the box shows
    std::memcpy(fatal_message, msg, sizeof msg);
    machine_status = 1;
    machine_stop = machine_stop_fatal;
}

void bad_target() {
    fatal("jump to unknown code at %04X:%04X (image seg %04X)", R.cs, R.ip, uint16_t(R.cs - load_seg));
}

void bad_insn(uint16_t ip, const char* text) {
    fatal("unsupported instruction at %04X:%04X: %s", uint16_t(R.cs - load_seg), ip, text);
}

void divide_error(uint16_t ip) {
    fatal("Runtime error 200 (division by zero) at %04X:%04X", uint16_t(R.cs - load_seg), ip);
}

// The top-level run. Its poll points are the one place where a machine state
// (core/state.h) may be taken and later resumed: inside poll_service while
// interrupt_nesting is 0, so that no handler runs nested and nest_exit is 0,
// and the host stack holds only this loop, run_segment and the instruction
// that carries the poll point. R.ip then names that instruction (a taken
// backward jump, JCXZ or LOOP, or an IN); everything it does before its poll
// is done (LOOP's CX decrement, the branch test, the counter decrement). A
// pause or a loaded state leaves the run right there (the poll point returns
// sem_exit), and the next run goes on with the rest of that instruction
// (state_resume_insn): a jump continues at its target, an IN reads its port and
// continues with the next instruction; then the loop as usual. Re-running the
// instruction at R.ip would repeat LOOP's decrement and the poll.
int machine_run_frame() {
    if (machine_ended()) return 0;
    machine_stop = machine_stop_none;
    if (machine_resume_pending) {
        machine_resume_pending = 0;
        state_resume_insn();
    }
    state_resume_armed = 1;
    while (machine_stop == machine_stop_none && nest_exit == 0) run_segment(uint16_t(R.cs - load_seg));
    state_resume_armed = 0;
    if (nest_exit != 0 && machine_stop == machine_stop_none) {
        // F000:FFFE reached with no nested run under way: the program's end.
        nest_exit = 0;
        machine_exit(0);
    }
    if (machine_ended()) return 0;
    machine_resume_pending = 1;  // a pause or a load: at a poll point
    machine_stop = machine_stop_none;
    return 1;
}

int machine_run() {
    while (machine_run_frame()) {
    }
    return machine_status;
}

int machine_load_state(const uint8_t* data, size_t size, const char* name, char* msg, size_t msg_size) {
    if (!state_load_image(data, size, name, msg, msg_size)) return 0;
    machine_resume_pending = 1;
    machine_stop = machine_stop_none;
    return 1;
}
