// The emulated 8086: register file R, real-mode memory M, and the memory access
// operations through which every byte of the machine is read and written.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstring>

#include "vga/vga.h"

// Register file. The byte halves of ax..dx alias the words in place (low byte
// first), and the eight flag bytes lie next to each other in this order, each
// holding exactly 0 or 1, so that neighbouring flags may be set with one store.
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

// The access rules above plain RAM (the VGA window, the RAM and ROM above it,
// and the 20-bit wrap), out of line: the inline operations below handle plain
// RAM under the window in one comparison and leave everything else to these.
// `a` is segment*16+offset before the wrap; words go byte by byte.
uint8_t mem_read_above(uint32_t a);
void mem_write_above(uint32_t a, uint8_t v);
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

// Fatal ends of the program (standard error line, message box, exit status 1).
[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void bad_target();
[[noreturn]] void bad_insn(uint16_t ip, const char* text);
[[noreturn]] void divide_error(uint16_t ip);

// Called with the exit status just before the process ends through fatal or
// platform_quit; a fuzz harness that runs many programs in one process sets it
// to jump back to its loop. Unset (the program itself), the process ends.
extern void (*machine_exit_hook)(int status);

// Start-up values shared with the periodic service, DOS memory and nested runs.
extern uint64_t perf_freq;
extern uint64_t t0;
extern double next_tick_ms;
extern uint16_t dos_free_seg;
extern int32_t nest_exit;

// Process layout in M (paragraphs).
constexpr uint16_t load_seg = 0x1000;
constexpr uint16_t psp_seg = 0x0FF0;
constexpr uint16_t env_seg = 0x0FE0;
constexpr uint16_t mem_top_seg = 0xA000;

// Builds the DOS process for an MZ image: load module at 0x1000, relocations,
// vector table, BIOS data area, environment, PSP and entry registers. A damaged
// image ends the program through fatal. `name` is used in the messages; the
// entry registers come from the code map (the compiled-in one for the game).
struct code_map;
void loader_build_process(const uint8_t* file, uint32_t size, const char* name, const code_map& map);
// One line on standard error when the header's own entry point or stack differ
// from the map's entry state (another program, or another version of the
// game); returns 1 then, 0 when they agree or the file is too short to tell.
int loader_entry_notice(const uint8_t* file, uint32_t size, const char* name, const code_map& map);

// The top-level run loop: run_segment until nest_exit, then platform_quit(0).
[[noreturn]] void machine_run();
