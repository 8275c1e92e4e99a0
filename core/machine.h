// The emulated 8086: register file R, real-mode memory M, and the memory access
// operations through which every byte of the machine is read and written.
#pragma once
#include <cstdint>
#include <cstdarg>
#include <cstddef>
#include <cstring>

// A state of the machine is saved as the bytes of its structs. Between these
// two marks a struct that holds state must be fixed-width fields without
// padding, or it does not compile: then every little-endian host, 32 or 64
// bits, lays it out alike, and a state saved on one loads on any other.
#define STATE_LAYOUT_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic error \"-Wpadded\"")
#define STATE_LAYOUT_END _Pragma("GCC diagnostic pop")

// Register file. The byte halves of ax..dx alias the words in place (low byte
// first), and the eight flag bytes lie next to each other in this order, each
// holding exactly 0 or 1, so that neighbouring flags may be set with one store.
STATE_LAYOUT_BEGIN
struct machine_regs {
    union {
        uint16_t ax;
        struct {
            uint8_t al, ah;
        };
    };
    union {
        uint16_t bx;
        struct {
            uint8_t bl, bh;
        };
    };
    union {
        uint16_t cx;
        struct {
            uint8_t cl, ch;
        };
    };
    union {
        uint16_t dx;
        struct {
            uint8_t dl, dh;
        };
    };
    uint16_t si, di, bp, sp;
    uint16_t cs, ds, es, ss;
    uint16_t ip;
    uint8_t cf, zf, sf, of, pf, af, df, if_;
};
STATE_LAYOUT_END
static_assert(sizeof(machine_regs) == 34, "register file layout");
static_assert(offsetof(machine_regs, cf) == 26 && offsetof(machine_regs, if_) == 33, "flag byte layout");

extern machine_regs R;

// 1 MiB of real-mode address space plus the 64 KiB that segment*16+offset can
// reach above it without the 20-bit wrap (the access operations never use it).
constexpr uint32_t mem_size = 0x110000;
extern uint8_t M[mem_size];

constexpr uint32_t vga_window = 0xA0000;  // graphics window, routed to the VGA
constexpr uint32_t rom_start = 0xF0000;   // writes from here up are dropped

inline uint32_t linear(uint16_t seg, uint16_t off) { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }

// ---- what the CPU needs from the PC ------------------------------------------
//
// The PC's devices and services lie above the CPU and are reached only through
// this table, which the PC layer fills at start-up (pc_install_hooks, before
// main in every program linked with the PC layer). The defaults are a bare
// CPU with plain memory: no interrupt is served, ports read 0xFF and ignore
// writes, polls do nothing.
struct cpu_hook_table {
    int (*interrupt)(uint8_t n);  // INT n: 0 served in place, 1 a handler of the program is now current
    void (*far_no_code)();        // a far transfer to R.cs:R.ip, a segment without code
    void (*poll)();               // the periodic service, when poll_counter runs out
    int (*port_in)(uint16_t port);
    int (*port_in16)(uint16_t port);
    void (*port_out)(uint16_t port, uint8_t value);
    void (*port_out16)(uint16_t port, uint16_t value);
    // The access rules above plain RAM (the VGA window, the RAM and ROM above
    // it, and the 20-bit wrap): `a` is segment*16+offset before the wrap.
    uint8_t (*read_above)(uint32_t a);
    void (*write_above)(uint32_t a, uint8_t v);
};
extern cpu_hook_table cpu_hooks;

// Poll points count this down; at 0 or below the periodic service runs
// (cpu_hooks.poll) and reloads it. It starts at 1: the first poll point polls.
extern int32_t poll_counter;

// Plain memory's own rules above the window, without a VGA: the bytes of M,
// writes from rom_start up dropped (the defaults of the hooks).
uint8_t mem_read_plain(uint32_t a);
void mem_write_plain(uint32_t a, uint8_t v);

// The memory above plain RAM, out of line: the inline operations below handle
// plain RAM under the window in one comparison and leave everything else to
// these; words go byte by byte.
inline uint8_t mem_read_above(uint32_t a) { return cpu_hooks.read_above(a); }
inline void mem_write_above(uint32_t a, uint8_t v) { cpu_hooks.write_above(a, v); }
uint16_t mem_read_word_slow(uint16_t seg, uint16_t off);
void mem_write_word_slow(uint16_t seg, uint16_t off, uint16_t v);

// Below the window the 20-bit wrap cannot apply, so the unwrapped sum decides.
inline uint8_t rb(uint16_t seg, uint16_t off) {
    uint32_t a = (uint32_t(seg) << 4) + off;
    if (a < vga_window) [[likely]]
        return M[a];
    return mem_read_above(a);
}

inline void wb(uint16_t seg, uint16_t off, uint8_t v) {
    uint32_t a = (uint32_t(seg) << 4) + off;
    if (a < vga_window) [[likely]]
        M[a] = v;
    else mem_write_above(a, v);
}

// Words are two byte accesses, low byte first, the high byte at offset+1 of the
// same segment. The fast path covers a word wholly in plain RAM below the window.
inline uint16_t rw(uint16_t seg, uint16_t off) {
    uint32_t a = (uint32_t(seg) << 4) + off;
    if (a < vga_window - 1 && off != 0xFFFF) [[likely]] {
        uint16_t v;
        std::memcpy(&v, M + a, 2);
        return v;
    }
    return mem_read_word_slow(seg, off);
}

inline void ww(uint16_t seg, uint16_t off, uint16_t v) {
    uint32_t a = (uint32_t(seg) << 4) + off;
    if (a < vga_window - 1 && off != 0xFFFF) [[likely]] {
        std::memcpy(M + a, &v, 2);
        return;
    }
    mem_write_word_slow(seg, off, v);
}

// A word into plain RAM at linear address a, low byte first, with no access
// rule: what the machine's start-up writes before the program runs.
inline void mem_put16(uint32_t a, uint16_t v) {
    M[a] = uint8_t(v);
    M[a + 1] = uint8_t(v >> 8);
}

// Linear address of the `bytes` bytes from seg:off when all of them lie in
// plain RAM below the window and their offsets do not wrap, else 0xFFFFFFFF.
// A repeated string instruction may then treat them as one block: no byte of it
// reaches the VGA or the ROM, so the order of the accesses cannot be seen.
inline uint32_t mem_plain_block(uint16_t seg, uint16_t off, uint32_t bytes) {
    uint32_t a = (uint32_t(seg) << 4) + off;
    return off + bytes <= 0x10000 && a + bytes <= vga_window ? a : 0xFFFFFFFFu;
}

// Copies a NUL-terminated string of at most 127 characters out of emulated memory.
inline void read_asciiz(uint16_t seg, uint16_t off, char buf[128]) {
    for (int i = 0; i < 127; i++) {
        char c = char(rb(seg, uint16_t(off + i)));
        buf[i] = c;
        if (c == 0) return;
    }
    buf[127] = 0;
}

// The register file as generated code keeps it: the same registers in separate
// scalars, a local copy of R that the host compiler can hold in host registers,
// and whose flag stores it drops when they are overwritten unread. It goes back
// to R (regs_sync_out) before anything outside the generated code can look at R
// (a service call, a port, the poll service, a fatal end, leaving the
// generated function) and is read again (regs_sync_in) after anything that can
// change R. The semantics take either this or R itself, for which both hooks
// do nothing. CS is the exception: code reads it rarely and changes it only on
// its way out of the generated function, so c.cs is R.cs itself, and the host
// register it would hold stays free for the program's working registers.
struct regs_local {
    uint16_t ax, bx, cx, dx, si, di, bp, sp, ds, es, ss, ip;
    uint8_t cf, zf, sf, of, pf, af, df, if_;
    uint16_t& cs = R.cs;
};

inline void regs_sync_out(const machine_regs&) {}
inline void regs_sync_in(machine_regs&) {}

inline void regs_sync_out(const regs_local& c) {
    R.ax = c.ax, R.bx = c.bx, R.cx = c.cx, R.dx = c.dx, R.si = c.si, R.di = c.di, R.bp = c.bp, R.sp = c.sp;
    R.ds = c.ds, R.es = c.es, R.ss = c.ss, R.ip = c.ip;
    R.cf = c.cf, R.zf = c.zf, R.sf = c.sf, R.of = c.of, R.pf = c.pf, R.af = c.af, R.df = c.df, R.if_ = c.if_;
}

inline void regs_sync_in(regs_local& c) {
    c.ax = R.ax, c.bx = R.bx, c.cx = R.cx, c.dx = R.dx, c.si = R.si, c.di = R.di, c.bp = R.bp, c.sp = R.sp;
    c.ds = R.ds, c.es = R.es, c.ss = R.ss, c.ip = R.ip;
    c.cf = R.cf, c.zf = R.zf, c.sf = R.sf, c.of = R.of, c.pf = R.pf, c.af = R.af, c.df = R.df, c.if_ = R.if_;
}

// AL and AH by name (other byte registers go by offset, core/semantics.h).
inline void regs_set_al(machine_regs& c, uint8_t v) { c.al = v; }
inline void regs_set_ah(machine_regs& c, uint8_t v) { c.ah = v; }
inline void regs_set_al(regs_local& c, uint8_t v) { c.ax = uint16_t((c.ax & 0xFF00) | v); }
inline void regs_set_ah(regs_local& c, uint8_t v) { c.ax = uint16_t((c.ax & 0x00FF) | (v << 8)); }

// FLAGS image: the word of PUSHF, POPF and interrupt frames.
template <class C>
inline uint16_t flags_pack(const C& c) {
    return uint16_t(0xF002 | c.cf | (c.pf << 2) | (c.af << 4) | (c.zf << 6) | (c.sf << 7) | (c.if_ << 9) |
                    (c.df << 10) | (c.of << 11));
}

template <class C>
inline void flags_unpack(C& c, uint16_t f) {
    c.cf = f & 1;
    c.pf = (f >> 2) & 1;
    c.af = (f >> 4) & 1;
    c.zf = (f >> 6) & 1;
    c.sf = (f >> 7) & 1;
    c.if_ = (f >> 9) & 1;
    c.df = (f >> 10) & 1;
    c.of = (f >> 11) & 1;
}

inline uint16_t flags_pack() { return flags_pack(R); }
inline void flags_unpack(uint16_t f) { flags_unpack(R, f); }

// ---- how a run ends or pauses ---------------------------------------------
//
// Nothing in the machine ends the process or jumps out of a run. What ends or
// pauses a run is a request: whoever notices it records it in machine_stop and
// returns; the code that runs the program's instructions returns up to the run
// loop without executing another instruction (the INT paths, the poll points
// and the dispatch all check it, as they check interrupt_nest_exit), every nested run of
// an interrupt handler gives up, and the front end's call returns. The front
// end then decides: the desktop program ends the process through the host
// (platform_end_run), a frame-driven front end keeps it and may load again.
//
// Pauses are served only at a poll point of the top-level run with no nested
// handler running, the moment at which a machine state may be taken: the run
// leaves with R.cs:R.ip naming the instruction that carries the poll point,
// its poll done, and the next run finishes that instruction first
// (state_resume_insn). Ends unwind every run at once, nested ones included.
enum machine_stop_kind : int32_t {
    machine_stop_none,
    machine_stop_pause,   // a frame was presented: machine_run_frame returns
    machine_stop_load,    // a saved state was loaded: the run goes on from its poll point
    machine_stop_exit,    // the program ended (DOS 4Ch, INT 20h), or the host ended it (window closed, timed quit)
    machine_stop_budget,  // the instruction budget is used up (harnesses)
    machine_stop_fatal,   // fatal: its message went to standard error; status 1
};
extern int32_t machine_stop;    // the strongest request pending (a stronger one replaces a weaker)
extern int32_t machine_status;  // the exit status once the program has ended

// Records a request; a weaker one than the one pending is dropped.
void machine_request(int32_t kind);
// The program's own end with its exit status (DOS 4Ch, INT 20h) and the
// host's (window closed, timed quit: status 0).
void machine_exit(int status);
// True once the program has ended: no instruction of it may run any more.
inline bool machine_ended() { return machine_stop >= machine_stop_exit; }

// Fatal errors: "zyntar94: MESSAGE" on standard error (the message cut to 511
// characters) and a fatal request with status 1; the caller returns at once.
// The host shows the message in a box and ends the process with status 1
// (fatal_end_process, platform/platform.h).
void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void vfatal(const char* fmt, va_list ap);
void bad_target();
void bad_insn(uint16_t ip, const char* text);
void divide_error(uint16_t ip);
// The message of the last fatal request ("" when none).
const char* machine_fatal_message();

// The instruction budget of a run: the executor counts the instructions it
// runs (in whole chains of up to 64), and every far transfer into a segment
// without code (hle_far) counts as one; once more than `instructions` have
// run, the run ends with machine_stop_budget. 0: no budget (the default).
void machine_set_budget(uint64_t instructions);
extern int64_t machine_budget_left;

// Process layout in M (paragraphs).
constexpr uint16_t load_seg = 0x1000;
constexpr uint16_t psp_seg = 0x0FF0;
constexpr uint16_t env_seg = 0x0FE0;
constexpr uint16_t mem_top_seg = 0xA000;
