// What the emulated PC offers the program: interrupt dispatch, the periodic
// service, I/O ports, and the DOS and BIOS services behind the vector stubs.
#pragma once
#include <cstdint>

// Interrupt dispatch.
int do_int(uint8_t n);        // INT n: 0 served in place, 1 the program's handler is now current
void call_vector(uint8_t n);  // raise an interrupt from host code and run it to its IRET
void hle_far();               // a far transfer into a segment without code (F000 stubs, voice driver)
void interrupts_reset();      // no nested run under way (for harnesses that leave runs by a jump)
extern int32_t interrupt_nesting;  // nested runs under way

// Timing and the periodic service run at poll points.
extern int32_t poll_counter;
extern int32_t poll_reload;          // the value poll_counter was last reloaded with
extern uint64_t poll_points_folded;  // poll points done before that reload
double now_ms();
void poll_service();

// I/O ports.
int port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value);
int port_in16(uint16_t port);

// DOS (int 21h) and BIOS services.
void dos_int21();
void bios_int(uint8_t n);

// Port state: interrupt mask, keyboard data latch, speaker gate, PIT channel 2.
extern uint8_t pic_mask;
extern uint8_t kb_latch;
extern uint8_t port61;
extern uint32_t pit2_count;
extern int32_t pit2_lohi;
uint8_t kb_port_latch();

// Periodic-service state (irq_pending bit 0 timer, bit 1 keyboard).
constexpr double timer_period_ms = 65536.0 / 1193182.0 * 1000.0;  // 54.925... ms, 18.2 Hz
constexpr double timer_catchup_ms = 500.0;
constexpr double frame_period_ms = 1000.0 / 70.086;
constexpr uint32_t spin_limit = 40;
// A program that spent the last poll's points reading the input status at
// least this often (a wait loop reads it every other point) is waiting for the
// retrace: the service sleeps until the next moment that can change what it
// reads or what the service does (retrace bit, timer tick, frame).
constexpr uint32_t spin_status_reads = 400;
extern int32_t irq_pending;
extern int32_t kb_busy;
extern double last_frame_ms;
extern int32_t spin_ms;
extern uint32_t spin_count;
extern uint32_t timing_status_reads_seen;  // vga_status_reads at the previous poll

// The clock behind now_ms. By default the host performance counter since t0;
// with ZYNTAR_CLOCK=virtual it is the virtual clock, which advances by a fixed
// amount per poll point the program executes (timing_points_per_ms of them
// make one millisecond) and never sleeps, so runs are reproducible. Tests
// install their own clock, pause and interrupt raiser.
constexpr double timing_points_per_ms = 40000.0;
extern double (*timing_now)();          // milliseconds since start
extern void (*timing_sleep)(uint32_t);  // the spin throttle's pause
extern void (*timing_raise)(uint8_t);   // delivery of an interrupt: call_vector
double timing_wall_ms();
double timing_virtual_ms();
void timing_host_sleep(uint32_t ms);
void timing_no_sleep(uint32_t ms);
void timing_use_virtual(int mode);  // 0 wall, 1 virtual, 2 virtual paced to the wall (clock and pause together)
int timing_is_virtual();
int timing_env_wants_virtual();  // ZYNTAR_CLOCK "virtual": 1; otherwise 2 when ZYNTAR_RECORD is set, else 0 (unknown values warned)
uint32_t timing_ticks();     // whole milliseconds: SDL_GetTicks, or the clock when it is not the wall
uint64_t timing_points();    // poll points executed so far
void timing_reset();         // the start state of every periodic-service global

// DOS file handles: 0-4 are the standard devices and never hold a stream.
#include <cstdio>
constexpr int dos_max_files = 32;
extern FILE* files[dos_max_files];
extern uint8_t dos_file_dir[dos_max_files];  // which way each stream last moved (a switch needs a seek)
void dos_close_all();  // every open stream closed, every handle free
