// Timing and the periodic service run at poll points: the clock, the 18.2 Hz
// timer interrupt, the devices' timed events, the delivery of interrupt
// requests (dos/pic.h), frame pacing and the busy-wait throttle.
#pragma once
#include <cstdint>

#include "core/machine.h"
#include "dos/clock.h"

void poll_service();

// A device's part of the periodic service, registered at start-up as its
// ports are (from its register call, pc_install_hooks): serve runs at every
// poll of the top-level run or a nested one, in order of registration (the
// timer tick first), before the interrupt requests are delivered; next gives
// the next moment, at or after now, at which the device acts or changes what
// the program reads (a tick, a retrace edge). A wait the service sleeps
// through or skips ends by the earliest such moment, so a device that acts
// at a time needs nothing else of the service. Either may be nullptr.
struct timing_event {
    double (*next)(double now);
    void (*serve)(double now);
};
constexpr int timing_event_room = 8;
// Adds e (once: registering the same event again changes nothing).
void timing_event_register(timing_event e);

// The PIT's full count at 1193182 Hz, 18.2 Hz; in this order of operations the
// double is exactly 54.92540115422459.
constexpr double timer_period_ms = 65536.0 * 1000.0 / 1193182.0;
static_assert(timer_period_ms == 54.92540115422459, "tick period");
constexpr double timer_catchup_ms = 500.0;
constexpr double frame_period_ms = 1000.0 / 70.086;
constexpr uint32_t spin_limit = 40;
// A program that spent the last poll's points reading the input status at
// least this often (a wait loop reads it every other point) is waiting for the
// retrace: the service sleeps until the next moment that can change what it
// reads or what the service does (retrace bit, timer tick, frame).
constexpr uint32_t spin_status_reads = 400;
// The program as the last top-level poll left it, for the next one to compare.
STATE_LAYOUT_BEGIN
struct timing_wait_view {
    uint64_t points;      // timing_points() then
    double steady_until;  // the retrace bit reads the same until then
    uint32_t reads;       // vga.status_reads then
    uint32_t activity;    // timing.activity then
    int32_t valid;
    machine_regs regs;
    uint16_t spare;  // 0
};
// The periodic service's state: the virtual clock's count of poll points
// (with poll_counter), channel 0's tick, frame pacing and the busy-wait
// throttle.
struct timing_regs {
    uint64_t poll_points_folded;  // poll points done before the last reload of poll_counter
    double next_tick_ms;          // when the next timer tick falls due
    double last_frame_ms;
    int32_t poll_reload;  // the value poll_counter was last reloaded with
    int32_t spin_ms;
    uint32_t spin_count;
    uint32_t status_reads_seen;  // vga.status_reads at the previous poll
    // Port accesses, software interrupts and far calls into the built-in
    // services so far: a poll interval in which these were all status reads
    // did nothing but wait (see wait_skip in timing.cpp).
    uint32_t activity;
    int32_t spare;  // 0
    timing_wait_view wait_seen;
};
STATE_LAYOUT_END
// The start: the counter last reloaded with 1, the first tick one period on.
constexpr timing_regs timing_start = [] {
    timing_regs t{};
    t.next_tick_ms = timer_period_ms;
    t.poll_reload = 1;
    return t;
}();
extern timing_regs timing;
// Port accesses, software interrupts and far calls into the built-in
// services: n steps of the program's activity, which tell a wait loop that
// only reads the input status from one that does more (wait_skip in
// timing.cpp). The service's own counter: nothing else writes it.
inline void timing_count_activity(uint32_t n) { timing.activity += n; }
// 1 (the default): on the virtual clock the turns of a wait loop that cannot
// see anything change are skipped, with the very same outcome; 0 spins them
// (dosrun --spin, to show that).
extern int timing_skip_waits;
extern uint64_t timing_points_skipped;  // poll points skipped so far (a host statistic)
// Retrace-wait sleeps on the wall clock shorter than this are not worth a pause.
constexpr double retrace_pause_min_ms = 0.05;

// The clock behind now_ms. By default the host performance counter since
// timing_t0; when the front end chooses it (timing_use_virtual; the SDL
// program with ZYNTAR_CLOCK=virtual) it is the virtual clock, which advances by
// a fixed amount per poll point the program executes (timing_points_per_ms of
// them make one millisecond) and never sleeps, so runs are reproducible. Tests
// install their own clock, pause and interrupt raiser.
constexpr double timing_points_per_ms = 40000.0;
extern double (*timing_now)();          // milliseconds since start
extern void (*timing_sleep)(uint32_t);  // the spin throttle's pause
extern void (*timing_pause)(double);    // a retrace wait's pause, in ms (below 1 ms where the host can)
extern void (*timing_raise)(uint8_t);   // delivery of an interrupt: call_vector
// The host's part of a poll: its events and automation (platform_pump, at
// most one pass per millisecond of the clock) and a frame falling due
// (platform_present). A front end of its own sets others.
extern void (*timing_pump)();
extern void (*timing_present)();
// A request to save or load a state (hot key, automation) waits for a poll of
// the top-level run: `pending` says whether one waits (a wait loop's turns are
// then not skipped), `serve` saves or loads at the end of the poll. The
// machine's start-up installs the state files' (pc_install_hooks); the
// defaults never have one.
struct timing_state_hooks {
    int (*pending)();
    void (*serve)();
};
extern timing_state_hooks timing_states;
// The virtual clock skips the turns of a wait up to the next moment the
// host's part of a poll may change anything (a key queued, the timed quit):
// given the time now, the first time at or after which it may. The desktop
// program's is the next whole millisecond (timing_next_whole_ms), where its
// pump serves the window's input and the automation.
extern double (*timing_host_quiet_until)(double now);
double timing_next_whole_ms(double now);
// The top-level run pauses (machine_run_frame returns) at the end of this
// poll, or of the next one of the top-level run when this one is nested.
void timing_request_pause();
double timing_wall_ms();
// The host's clock and sleep, set at start-up by the host (platform_init sets
// the desktop program's; a front end of its own sets others). The defaults need no host: the
// C++ steady clock and the C library's sleep.
struct timing_host_hooks {
    uint64_t (*counter)();    // a high-resolution counter (timing_perf_freq and timing_t0 are taken from it)
    uint64_t (*frequency)();  // its counts per second
    uint32_t (*ticks)();      // whole milliseconds since the host started
    void (*delay)(uint32_t ms);
};
extern timing_host_hooks timing_host;
// The wall clock's origin: the host counter's counts per second and its value
// at the start (timing_start_clock takes both; a loaded state moves timing_t0 so that
// the clock goes on from the saved time).
extern uint64_t timing_perf_freq;
extern uint64_t timing_t0;
void timing_start_clock();
double timing_virtual_ms();
void timing_host_sleep(uint32_t ms);
void timing_host_pause(double ms);
void timing_no_sleep(uint32_t ms);
void timing_use_virtual(int mode);  // 0 wall, 1 virtual, 2 virtual paced to the wall (clock and pause together)
int timing_is_virtual();
uint32_t timing_ticks();   // whole milliseconds: the host's ticks, or the clock when it is not the wall
uint64_t timing_points();  // poll points executed so far
void timing_reset();       // the start state of every periodic-service global
// For differential tests: called at every poll point (R.cs:R.ip names its
// instruction) before anything else happens there; the periodic service still
// runs at the very points it runs at without the hook. Unset in the program.
extern void (*timing_poll_point_hook)();
