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
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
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

inline uint8_t rb(uint16_t seg, uint16_t off) {
    uint32_t a = linear(seg, off);
    if (a - vga_window <= 0xFFFFu) [[unlikely]]
        return vga_read(a - vga_window);
    return M[a];
}

inline void wb(uint16_t seg, uint16_t off, uint8_t v) {
    uint32_t a = linear(seg, off);
    if (a - vga_window <= 0xFFFFu) [[unlikely]]
        vga_write(a - vga_window, v);
    else if (a < rom_start)
        M[a] = v;
}

// Words are two byte accesses, low byte first, the high byte at offset+1 of the
// same segment. The fast path covers a word wholly in plain RAM below the window.
inline uint16_t rw(uint16_t seg, uint16_t off) {
    uint32_t a = linear(seg, off);
    if (a < vga_window - 1 && off != 0xFFFF) [[likely]] {
        uint16_t v;
        std::memcpy(&v, M + a, 2);
        return v;
    }
    uint8_t lo = rb(seg, off);
    uint8_t hi = rb(seg, uint16_t(off + 1));
    return uint16_t(lo | (hi << 8));
}

inline void ww(uint16_t seg, uint16_t off, uint16_t v) {
    uint32_t a = linear(seg, off);
    if (a < vga_window - 1 && off != 0xFFFF) [[likely]] {
        std::memcpy(M + a, &v, 2);
        return;
    }
    wb(seg, off, uint8_t(v));
    wb(seg, uint16_t(off + 1), uint8_t(v >> 8));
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

// FLAGS image: the word of PUSHF, POPF and interrupt frames.
inline uint16_t flags_pack() {
    return uint16_t(0xF002 | R.cf | (R.pf << 2) | (R.af << 4) | (R.zf << 6) | (R.sf << 7) |
                    (R.if_ << 9) | (R.df << 10) | (R.of << 11));
}

inline void flags_unpack(uint16_t f) {
    R.cf = f & 1;
    R.pf = (f >> 2) & 1;
    R.af = (f >> 4) & 1;
    R.zf = (f >> 6) & 1;
    R.sf = (f >> 7) & 1;
    R.if_ = (f >> 9) & 1;
    R.df = (f >> 10) & 1;
    R.of = (f >> 11) & 1;
}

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
