// Timing and the periodic service run at poll points: the clock, the 18.2 Hz
// timer interrupt, keyboard delivery, frame pacing and the busy-wait throttle.
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "core/state.h"
#include "core/state_file.h"
#include "dos/interrupts.h"
#include "dos/ports.h"
#include "dos/timing.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "vga/vga.h"

int32_t poll_counter = 1;
int32_t irq_pending;
int32_t kb_busy;
double last_frame_ms;
int32_t spin_ms;
uint32_t spin_count;
uint32_t timing_status_reads_seen;
// A frame was presented since the last pause of the top-level run: the next
// poll of the top-level run pauses it (machine_run_frame returns).
static int32_t frame_pause_due;
// How late the recent retrace-wait sleeps woke up (the largest, fading by a
// tenth a sleep, at most 3 ms): the next sleep ends that much earlier, so a
// busy host does not make the program miss its retrace.
static double sleep_late_ms;

// Poll points are counted from the counter: every point decrements it, every
// poll reloads it, so the points done are those folded in at earlier polls plus
// how far the counter has run down since the last reload.
int32_t poll_reload = 1;
uint64_t poll_points_folded;

uint64_t timing_points() {
    int64_t run = int64_t(poll_reload) - poll_counter;
    return poll_points_folded + uint64_t(run > 0 ? run : 0);
}

// With poll_point_hook set, the counter runs out at every poll point and
// hook_points_left counts down to the real service instead, so the service
// runs at the same points as without the hook.
void (*poll_point_hook)();
static int32_t hook_points_left = 1;

static void reload_poll_counter() {
    poll_points_folded = timing_points();
    poll_reload = poll_counter = poll_point_hook ? 1 : 1000;
}

double timing_wall_ms() { return double(SDL_GetPerformanceCounter() - t0) * 1000.0 / double(perf_freq); }
double timing_virtual_ms() { return double(timing_points()) / timing_points_per_ms; }
void timing_host_sleep(uint32_t ms) { SDL_Delay(ms); }
void timing_no_sleep(uint32_t) {}  // the virtual clock stands still while the host would sleep

int timing_env_wants_virtual() {
    const char* c = std::getenv("ZYNTAR_CLOCK");
    if (c && std::strcmp(c, "virtual") == 0) return 1;
    if (c && *c && std::strcmp(c, "wall") != 0)
        std::fprintf(stderr, "zyntar94: ZYNTAR_CLOCK=%s is not known (use \"virtual\"); using the wall clock\n", c);
    const char* rec = std::getenv("ZYNTAR_RECORD");
    return rec && *rec ? 2 : 0;  // a recording must replay exactly: virtual time, paced to the wall
}

double (*timing_now)() = timing_wall_ms;
void (*timing_sleep)(uint32_t) = timing_host_sleep;
void (*timing_raise)(uint8_t) = call_vector;

static int timing_paced;

void timing_use_virtual(int mode) {
    timing_now = mode ? timing_virtual_ms : timing_wall_ms;
    timing_sleep = mode ? timing_no_sleep : timing_host_sleep;
    timing_paced = mode == 2;
}

// The choice is made once, before main, so that every reader of the clock
// sees the same time base from the first instruction on.
static const int clock_chosen = (timing_use_virtual(timing_env_wants_virtual()), 1);

int timing_is_virtual() { return timing_now == timing_virtual_ms; }

uint32_t timing_ticks() { return timing_now == timing_wall_ms ? SDL_GetTicks() : uint32_t(timing_now()); }

void timing_reset() {
    state_reset_device(state_timing);
    timing_status_reads_seen = vga_status_reads;  // reads before the reset are not a wait
    hook_points_left = 1;
    sleep_late_ms = 0;
    frame_pause_due = 0;
}

double now_ms() { return timing_now(); }

// One scan code from the key queue to the keyboard's latch at port 0x60, and
// IRQ1 for the program's handler to read it. No second one is requested while
// the handler runs.
static void kb_deliver() {
    irq_pending &= ~2;
    kb_latch = kb_queue_pop();
    kb_busy = 1;
    timing_raise(9);
    kb_busy = 0;
}

void poll_service() {
    if (poll_point_hook) [[unlikely]] {
        poll_point_hook();
        if (--hook_points_left > 0) {
            reload_poll_counter();
            return;
        }
        hook_points_left = 1000;
    }
    reload_poll_counter();
    double now = timing_now();
    platform_pump();
    if (machine_ended()) return;  // the window was closed, the timed quit came

    if (now >= next_tick_ms) {
        irq_pending |= 1;
        next_tick_ms += timer_period_ms;
        if (now - next_tick_ms > timer_catchup_ms) next_tick_ms = now + timer_period_ms;
    }
    if (kb_busy == 0 && kb_queue_size() != 0) irq_pending |= 2;

    if (vga_flipped || now - last_frame_ms >= frame_period_ms) {
        vga_flipped = 0;
        last_frame_ms = now;
        platform_present();
        frame_pause_due = 1;
    }
    ctvoice_poll();

    if (R.if_) {
        if ((irq_pending & 1) && !(pic_mask & 1)) {
            irq_pending &= ~1;
            timing_raise(8);
            if (machine_ended()) return;  // the program ended in its timer handler
        }
        if ((irq_pending & 2) && !(pic_mask & 2) && kb_queue_size() != 0) kb_deliver();
        if (machine_ended()) return;
    }

    // Waiting for the retrace: sleep whole milliseconds up to the next moment
    // that can change anything, so the program wakes before it and reads the
    // same values it would have read by spinning.
    uint32_t reads = vga_status_reads - timing_status_reads_seen;
    timing_status_reads_seen = vga_status_reads;
    if (reads >= spin_status_reads && kb_queue_size() == 0) {
        double wake = vga_status_next_change(now);
        if (next_tick_ms < wake) wake = next_tick_ms;
        if (last_frame_ms + frame_period_ms < wake) wake = last_frame_ms + frame_period_ms;
        double before = timing_now();
        double ahead = wake - before - sleep_late_ms;
        if (ahead >= 1.0) {
            timing_sleep(uint32_t(ahead));
            double late = timing_now() - before - double(uint32_t(ahead));
            sleep_late_ms = late > sleep_late_ms ? (late < 3.0 ? late : 3.0) : sleep_late_ms * 0.9;
            spin_count = 0;
        }
    }

    int32_t ms = int32_t(int64_t(now));
    if (ms == spin_ms) {
        if (++spin_count > spin_limit) {
            timing_sleep(1);
            spin_count = 0;
        }
    } else {
        spin_count = 0;
        spin_ms = ms;
    }

    // The paced virtual clock waits for the wall whenever it runs ahead, so
    // the program plays at its normal speed; what it sees depends only on the
    // virtual clock.
    if (timing_paced) {
        double ahead = now - timing_wall_ms();
        if (ahead >= 1.0) timing_host_sleep(uint32_t(ahead));
    }

    if (state_request) state_serve();  // a state is saved or loaded here, after all of the poll
    if (frame_pause_due && interrupt_nesting == 0 && nest_exit == 0) {
        frame_pause_due = 0;
        machine_request(machine_stop_pause);
    }
}
