// Timing and the periodic service run at poll points: the clock, the 18.2 Hz
// timer interrupt, the devices' timed events, the delivery of interrupt
// requests, frame pacing and the busy-wait throttle.
#include <time.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "pc/state_types.h"
#include "dos/interrupts.h"
#include "dos/keyboard.h"
#include "dos/pic.h"
#include "dos/timing.h"
#include "sound/sound.h"
#include "vga/vga.h"

timing_regs timing = timing_start;
uint64_t timing_perf_freq;
uint64_t timing_t0;
int timing_skip_waits = 1;
uint64_t timing_points_skipped;
// A frame was presented since the last pause of the top-level run: the next
// poll of the top-level run pauses it (machine_run_frame returns).
static int32_t timing_frame_pause_due;
// How late the recent retrace-wait sleeps woke up (the largest, fading by a
// tenth a sleep, at most 3 ms): the next sleep ends that much earlier, so a
// busy host does not make the program miss its retrace.
static double timing_sleep_late_ms;

// Poll points are counted from the counter: every point decrements it, every
// poll reloads it, so the points done are those folded in at earlier polls plus
// how far the counter has run down since the last reload.

uint64_t timing_points() {
    int64_t run = int64_t(timing.poll_reload) - poll_counter;
    return timing.poll_points_folded + uint64_t(run > 0 ? run : 0);
}

// With timing_poll_point_hook set, the counter runs out at every poll point and
// timing_hook_points_left counts down to the real service instead, so the service
// runs at the same points as without the hook.
void (*timing_poll_point_hook)();
static int32_t timing_hook_points_left = 1;

static void reload_poll_counter() {
    timing.poll_points_folded = timing_points();
    timing.poll_reload = poll_counter = timing_poll_point_hook ? 1 : 1000;
}

static uint64_t timing_steady_counter() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
static uint64_t timing_steady_frequency() { return 1000000000u; }
static uint32_t timing_steady_ticks() {
    static const uint64_t start = timing_steady_counter();
    return uint32_t((timing_steady_counter() - start) / 1000000u);
}
static void c_delay(uint32_t ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    timespec t;
    t.tv_sec = time_t(ms / 1000);
    t.tv_nsec = long(ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
#endif
}
timing_host_hooks timing_host = {timing_steady_counter, timing_steady_frequency, timing_steady_ticks, c_delay};

void timing_start_clock() {
    timing_perf_freq = timing_host.frequency();
    timing_t0 = timing_host.counter();
}

double timing_wall_ms() { return double(timing_host.counter() - timing_t0) * 1000.0 / double(timing_perf_freq); }
double timing_virtual_ms() { return double(timing_points()) / timing_points_per_ms; }
void timing_host_sleep(uint32_t ms) { timing_host.delay(ms); }

// Below a millisecond where the host can: a retrace wait then sleeps as soon
// as it is seen, not only once a whole millisecond is left. Windows sleeps
// whole milliseconds only.
void timing_host_pause(double ms) {
#ifdef _WIN32
    if (ms >= 1.0) timing_host.delay(uint32_t(ms));
#else
    if (!(ms > 0.0)) return;
    timespec t;
    t.tv_sec = time_t(ms / 1000.0);
    t.tv_nsec = long((ms - double(t.tv_sec) * 1000.0) * 1e6);
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
#endif
}
void timing_no_sleep(uint32_t) {}  // the virtual clock stands still while the host would sleep

double (*timing_now)() = timing_wall_ms;
void (*timing_sleep)(uint32_t) = timing_host_sleep;
void (*timing_pause)(double) = timing_host_pause;
void (*timing_raise)(uint8_t) = call_vector;
static void no_pump() {}
void (*timing_pump)() = no_pump;
void (*timing_present)() = no_pump;
static int none_pending() { return 0; }
timing_state_hooks timing_states = {none_pending, no_pump};

double timing_next_whole_ms(double now) { return double(int64_t(now) + 1); }
double (*timing_host_quiet_until)(double now) = timing_next_whole_ms;

void timing_request_pause() { timing_frame_pause_due = 1; }

static int timing_paced;

void timing_use_virtual(int mode) {
    timing_now = mode ? timing_virtual_ms : timing_wall_ms;
    timing_sleep = mode ? timing_no_sleep : timing_host_sleep;
    timing_paced = mode == 2;
}

int timing_is_virtual() { return timing_now == timing_virtual_ms; }

uint32_t timing_ticks() { return timing_now == timing_wall_ms ? timing_host.ticks() : uint32_t(timing_now()); }

void timing_reset() {
    state_reset_hook(state_timing);
    timing.status_reads_seen = vga.status_reads;  // reads before the reset are not a wait
    timing_hook_points_left = 1;
    timing_sleep_late_ms = 0;
    timing_points_skipped = 0;
    timing_frame_pause_due = 0;
}

double now_ms() { return timing_now(); }

// Channel 0's tick: IRQ0 every timer_period_ms; a clock that ran far ahead
// (a pause of the host) starts the ticks afresh instead of catching up.
static double timer_tick_next(double) { return timing.next_tick_ms; }
static void timer_tick_serve(double now) {
    if (now >= timing.next_tick_ms) {
        pic_raise(0);
        timing.next_tick_ms += timer_period_ms;
        if (now - timing.next_tick_ms > timer_catchup_ms) timing.next_tick_ms = now + timer_period_ms;
    }
}

// The devices' events: the timer tick first, then those registered at start-up.
static timing_event timing_events[timing_event_room] = {{timer_tick_next, timer_tick_serve}};
static int timing_event_count = 1;

void timing_event_register(timing_event e) {
    for (int i = 0; i < timing_event_count; i++)
        if (timing_events[i].next == e.next && timing_events[i].serve == e.serve) return;
    if (timing_event_count == timing_event_room) {  // a program's own fault: raise timing_event_room
        std::fprintf(stderr, "timing: more than %d device events\n", timing_event_room);
        std::abort();
    }
    timing_events[timing_event_count++] = e;
}

// The next moment that can change what a program waiting for the retrace
// reads or what the service does: the devices' next moments (the timer tick,
// the retrace bit) and the next frame.
static double timing_next_change(double now) {
    double t = timing.last_frame_ms + frame_period_ms;
    for (int i = 0; i < timing_event_count; i++) {
        if (!timing_events[i].next) continue;
        double at = timing_events[i].next(now);
        if (at < t) t = at;
    }
    return t;
}

// The wall clock: a program seen waiting for the retrace sleeps up to the next
// moment that can change anything, so that it reads the same values it would
// have read by spinning. Only the start of a retrace is worth waking early
// for: by as much as recent sleeps woke up late, but at most half of the time
// left, so that the rest is slept in ever shorter pauses rather than spun. The
// end of a retrace, a tick or a frame a little late changes nothing the
// program does.
static void retrace_sleep(double now) {
    double wake = timing_next_change(now);
    double next_period = double(int64_t(now / vga_period_ms) + 1) * vga_period_ms;
    double before = timing_now();
    double left = wake - before, ahead = left;
    if (wake >= next_period)
        ahead = left - timing_sleep_late_ms > left * 0.5 ? left - timing_sleep_late_ms : left * 0.5;
    if (ahead < retrace_pause_min_ms) return;
    timing_pause(ahead);
    double late = timing_now() - before - ahead;
    timing_sleep_late_ms = late > timing_sleep_late_ms ? (late < 3.0 ? late : 3.0) : timing_sleep_late_ms * 0.9;
    timing.spin_count = 0;
}

// ---- Waits that cost nothing on the virtual clock ------------------------------
//
// A poll interval in which the program did nothing but read the input status
// (at least spin_status_reads times, an even number, no other port, interrupt
// or service call), that began and ended with the same register file, while the
// retrace bit read steadily, and whose closing poll changed nothing the program
// can see (no key waiting, no end of a voice written into its status word), is
// one turn of a wait loop on a grid of timing.poll_reload points (an interrupt handler
// run by the poll before takes points off the interval and so breaks the grid).
// Until the next moment that can change what the loop reads or what a
// poll does (the retrace bit, the timer tick, the next frame, the end of the
// voice, and the next moment the host may act at a poll: for the desktop program
// the next whole millisecond, where its input and the automation are served),
// every further interval repeats it exactly. Those intervals are
// skipped: the clock advances by whole intervals, and what they would have
// changed (the count of status reads, the spin throttle's count, the sound
// made up to then) is brought up to date, so that the run goes on exactly as
// if it had spun. A loop that counts its turns in a register, or reads any
// other port, is never skipped. What it cannot see is a loop that changes
// plain memory and nothing else while it reads the status.

static double timing_point_ms(uint64_t points) { return double(points) / timing_points_per_ms; }

static void wait_skip(double now) {
    if (!timing_skip_waits || timing_now != timing_virtual_ms || timing_poll_point_hook || !sound_by_clock) return;
    const timing_wait_view& w = timing.wait_seen;
    uint64_t at = timing_points();
    uint32_t reads = vga.status_reads - w.reads;
    if (!w.valid || at - w.points != uint64_t(timing.poll_reload) || reads < spin_status_reads || (reads & 1) ||
        timing.activity - w.activity != reads || !(now < w.steady_until) || kb_queue_size() != 0 ||
        timing_states.pending() || std::memcmp(&w.regs, &R, sizeof R) != 0)
        return;
    double until = timing_next_change(now);
    double host = timing_host_quiet_until(now);
    if (host < until) until = host;
    double voice_end = sound_quiet_until_ms();
    if (voice_end < until) until = voice_end;
    // Every skipped poll must come strictly before that moment.
    uint64_t k = 0;
    if (until > now) k = uint64_t((until - now) * timing_points_per_ms) / uint64_t(timing.poll_reload);
    while (k > 0 && !(timing_point_ms(at + k * uint64_t(timing.poll_reload)) < until)) k--;
    if (k == 0) return;
    timing.poll_points_folded += k * uint64_t(timing.poll_reload);
    timing_points_skipped += k * uint64_t(timing.poll_reload);
    vga.status_reads += uint32_t(k) * reads;  // an even count: the toggling bit is where it was
    timing.status_reads_seen = vga.status_reads;
    for (uint64_t j = 1; j <= k; j++) {  // the spin throttle's count, as k more polls leave it
        int32_t ms = int32_t(int64_t(timing_point_ms(at + j * uint64_t(timing.poll_reload))));
        if (ms != timing.spin_ms) timing.spin_count = 0, timing.spin_ms = ms;
        else if (++timing.spin_count > spin_limit) timing.spin_count = 0;
    }
    sound_produce_to(timing_point_ms(at + k * uint64_t(timing.poll_reload)));
}

// What the next poll compares with: the program's state as this one leaves it.
static void wait_note() {
    timing.wait_seen.regs = R;
    timing.wait_seen.points = timing_points();
    timing.wait_seen.reads = vga.status_reads;
    timing.wait_seen.activity = timing.activity;
    timing.wait_seen.steady_until = vga_status_next_change(timing_now());
    timing.wait_seen.valid = 1;
}

void poll_service() {
    if (timing_poll_point_hook) [[unlikely]] {
        timing_poll_point_hook();
        if (--timing_hook_points_left > 0) {
            reload_poll_counter();
            return;
        }
        timing_hook_points_left = 1000;
    }
    reload_poll_counter();
    double now = timing_now();
    timing_pump();
    if (machine_ended()) return;  // the window was closed, the timed quit came

    for (int i = 0; i < timing_event_count; i++)
        if (timing_events[i].serve) timing_events[i].serve(now);

    if (vga.flipped || now - timing.last_frame_ms >= frame_period_ms) {
        vga.flipped = 0;
        timing.last_frame_ms = now;
        timing_present();
        timing_frame_pause_due = 1;
    }
    int32_t was_playing = voice.playing;
    ctvoice_poll();  // may write the end of a voice into the program's status word

    if (R.if_) {
        pic_deliver();
        if (machine_ended()) return;  // the program ended in a handler
    }

    uint32_t reads = vga.status_reads - timing.status_reads_seen;
    timing.status_reads_seen = vga.status_reads;
    if (timing_now != timing_virtual_ms && reads >= spin_status_reads && kb_queue_size() == 0) retrace_sleep(now);
    int32_t ms = int32_t(int64_t(now));
    if (ms == timing.spin_ms) {
        if (++timing.spin_count > spin_limit) {
            timing_sleep(1);
            timing.spin_count = 0;
        }
    } else {
        timing.spin_count = 0;
        timing.spin_ms = ms;
    }

    // The paced virtual clock waits for the wall whenever it runs ahead, so
    // the program plays at its normal speed; what it sees depends only on the
    // virtual clock.
    if (timing_paced) {
        double ahead = now - timing_wall_ms();
        if (ahead >= 1.0) timing_host_sleep(uint32_t(ahead));
    }

    if (interrupt_nesting == 0) {
        if (voice.playing == was_playing) wait_skip(now);
        wait_note();
    }
    if (timing_states.pending()) timing_states.serve();  // a state is saved or loaded here, after all of the poll
    if (timing_frame_pause_due && interrupt_nesting == 0 && interrupt_nest_exit == 0) {
        timing_frame_pause_due = 0;
        machine_request(machine_stop_pause);
    }
}
