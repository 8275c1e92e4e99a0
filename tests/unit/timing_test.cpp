// The periodic service: timer catch-up and drop, interrupt delivery, frame
// pacing, the busy-wait throttle, and the virtual clock. Time is injected; no
// test sleeps or measures the host clock.
#include <cstring>
#include <tuple>
#include <vector>

#include "tests/unit/services_fixture.h"
#include "dos/keyboard.h"
#include "pc/options.h"
#include "platform/cmdline.h"
#include "dos/pic.h"
#include "sound/sound.h"
#include "translated/executor.h"
#include "vga/vga.h"

namespace {

using namespace services_test;

double fake_now;
double fake_clock() { return fake_now; }

std::vector<uint32_t> sleeps;
void fake_sleep(uint32_t ms) { sleeps.push_back(ms); }
std::vector<double> pauses;
void fake_pause(double ms) { pauses.push_back(ms); }

struct delivery {
    uint8_t vector, latch;
    int32_t busy;
    uint64_t points;
    bool operator==(const delivery&) const = default;
};
std::vector<delivery> delivered;

// Logs each interrupt the service raises, then lets the built-in service run
// (every vector is at its stub), so the BIOS tick count advances as in a run.
void record_raise(uint8_t n) {
    delivered.push_back({n, kb.kb_latch, kb.kb_busy, timing_points()});
    call_vector(n);
}

std::vector<uint8_t> vectors_raised() {
    std::vector<uint8_t> v;
    for (auto& d : delivered) v.push_back(d.vector);
    return v;
}

uint32_t bios_ticks() { return M[0x46C] | M[0x46D] << 8 | M[0x46E] << 16 | uint32_t(M[0x46F]) << 24; }

void reset_services() {
    reset_machine();
    timing_reset();
    R.if_ = 1;
    pic.pic_mask = 0;
    kb.kb_latch = 0;
    kb.head = kb.tail = 0;
    vga.flipped = 0;
    vga_set_mode(3);
    delivered.clear();
    sleeps.clear();
    pauses.clear();
}

struct periodic_service : ::testing::Test {
    void SetUp() override {
        reset_services();
        timing_now = fake_clock;
        timing_sleep = fake_sleep;
        timing_pause = fake_pause;
        timing_raise = record_raise;
        fake_now = 0;
    }
    void TearDown() override {
        timing_use_virtual(0);
        timing_pause = timing_host_pause;
        timing_raise = call_vector;
        timing_reset();
    }
    static void poll_at(double t) {
        fake_now = t;
        poll_service();
    }
    // Runs n poll points as translated code does; returns how many polled.
    static int points(int n) {
        int polls = 0;
        for (int i = 0; i < n; i++)
            if (--poll_counter <= 0) {
                poll_service();
                polls++;
            }
        return polls;
    }
};

TEST_F(periodic_service, first_poll_point_polls_then_every_thousandth) {
    EXPECT_EQ(points(1), 1);
    EXPECT_EQ(poll_counter, 1000);
    EXPECT_EQ(points(999), 0);
    EXPECT_EQ(points(1), 1);
    EXPECT_EQ(points(5000), 5);
}

TEST_F(periodic_service, backlog_is_worked_off_one_tick_per_poll) {
    for (int i = 0; i < 4; i++) poll_at(200.0);  // 3.6 periods due
    EXPECT_EQ(vectors_raised(), (std::vector<uint8_t>{8, 8, 8}));
    EXPECT_DOUBLE_EQ(timing.next_tick_ms, 4 * timer_period_ms);
    EXPECT_EQ(bios_ticks(), 3u);
}

TEST_F(periodic_service, backlog_over_half_a_second_is_dropped) {
    struct row {
        double now;
        double next_after;
    };
    for (row r : {row{54.0, timer_period_ms}, row{555.0, 2 * timer_period_ms}, row{2000.0, 2000.0 + timer_period_ms},
                  row{609.9, 609.9 + timer_period_ms}}) {
        timing_reset();
        poll_at(r.now);
        EXPECT_DOUBLE_EQ(timing.next_tick_ms, r.next_after) << r.now;
    }
    delivered.clear();
    timing_reset();
    poll_at(2000.0);  // after a 2 s stall: one tick, then the schedule restarts
    poll_at(2000.0);
    poll_at(2054.0);
    EXPECT_EQ(delivered.size(), 1u);
    poll_at(2055.0);
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(periodic_service, ticks_merge_while_interrupts_are_disabled) {
    R.if_ = 0;
    for (int ms = 1; ms <= 200; ms++) poll_at(ms);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(pic_requested(0), 1);
    R.if_ = 1;
    for (int ms = 201; ms <= 219; ms++) poll_at(ms);
    EXPECT_EQ(vectors_raised(), (std::vector<uint8_t>{8}));
    poll_at(220);
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(periodic_service, masked_timer_stays_pending_while_keys_arrive) {
    port_out(0x21, 0x01);
    kb_queue_push(0x1E);
    poll_at(100.0);
    ASSERT_EQ(vectors_raised(), (std::vector<uint8_t>{9}));
    EXPECT_EQ(delivered[0].latch, 0x1E);
    for (double t : {110.0, 120.0, 130.0}) poll_at(t);
    EXPECT_EQ(delivered.size(), 1u);
    port_out(0x21, 0x00);
    poll_at(131.0);
    EXPECT_EQ(vectors_raised(), (std::vector<uint8_t>{9, 8}));
}

TEST_F(periodic_service, masked_keyboard_keeps_its_scan_code_queued) {
    port_out(0x21, 0x02);
    kb_queue_push(0x2C);
    poll_at(1.0);
    poll_at(2.0);
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(kb_queue_size(), 1);
    port_out(0x21, 0x00);
    poll_at(3.0);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].latch, 0x2C);
}

TEST_F(periodic_service, scan_codes_arrive_one_per_poll_in_order) {
    kb_queue_push(0x1E);
    kb_queue_push(0x9E);
    poll_at(1.0);
    poll_at(2.0);
    poll_at(3.0);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], (delivery{9, 0x1E, 1, delivered[0].points}));
    EXPECT_EQ(delivered[1], (delivery{9, 0x9E, 1, delivered[1].points}));
    EXPECT_EQ(kb.kb_busy, 0);
    EXPECT_EQ(kb_port_latch(), 0x9E);
    EXPECT_EQ(kb_queue_size(), 0);
}

TEST_F(periodic_service, no_keyboard_request_while_its_handler_runs) {
    kb_queue_push(0x10);
    kb.kb_busy = 1;
    poll_at(1.0);
    EXPECT_EQ(pic_requested(1), 0);
    EXPECT_TRUE(delivered.empty());
    kb.kb_busy = 0;
    R.if_ = 0;
    poll_at(2.0);
    EXPECT_EQ(pic_requested(1), 1);
    EXPECT_EQ(kb_queue_size(), 1);
    R.if_ = 1;
    poll_at(3.0);
    EXPECT_EQ(vectors_raised(), (std::vector<uint8_t>{9}));
}

TEST_F(periodic_service, timer_is_delivered_before_keyboard) {
    kb_queue_push(0x39);
    poll_at(60.0);
    EXPECT_EQ(vectors_raised(), (std::vector<uint8_t>{8, 9}));
}

TEST_F(periodic_service, frames_at_refresh_rate_or_at_once_after_flip) {
    poll_at(5.0);
    EXPECT_EQ(timing.last_frame_ms, 0.0);
    poll_at(14.2);
    EXPECT_EQ(timing.last_frame_ms, 0.0);
    poll_at(14.3);
    EXPECT_EQ(timing.last_frame_ms, 14.3);
    port_out16(0x3D4, 0x100C);  // start address high: a page flip
    EXPECT_EQ(vga.flipped, 1);
    poll_at(15.0);
    EXPECT_EQ(timing.last_frame_ms, 15.0);
    EXPECT_EQ(vga.flipped, 0);
    poll_at(16.0);
    EXPECT_EQ(timing.last_frame_ms, 15.0);
}

TEST_F(periodic_service, busy_wait_sleeps_at_42nd_poll_of_a_millisecond) {
    struct row {
        int polls;
        size_t sleeps_expected;
    };
    // After a sleep the count starts again from 0 within the same millisecond, so
    // the next sleep comes 41 polls later.
    for (row r : {row{41, 0}, row{42, 1}, row{82, 1}, row{83, 2}}) {
        sleeps.clear();
        timing_reset();
        poll_at(6.5);  // leave the starting millisecond
        for (int i = 0; i < r.polls; i++) {
            poll_at(7.0 + i * 0.01);
            if (i == 40) EXPECT_EQ(sleeps.size(), 0u);
            if (i == 41) EXPECT_EQ(sleeps.size(), 1u);
        }
        EXPECT_EQ(sleeps.size(), r.sleeps_expected) << r.polls;
        for (uint32_t ms : sleeps) EXPECT_EQ(ms, 1u);
    }
    sleeps.clear();
    for (int i = 0; i < 41; i++) poll_at(8.0 + i * 0.01);  // a new millisecond starts afresh
    EXPECT_TRUE(sleeps.empty());
}

// A program seen reading the input status at least 400 times since the last
// poll is waiting for the retrace: the service sleeps at once up to the next
// moment that can change what it reads (the retrace bit rising at a period,
// falling 1 ms later), the next timer tick or the next frame, and not at all
// while a key waits, when it read the status less often, or when that moment
// is less than retrace_pause_min_ms away.
TEST_F(periodic_service, retrace_wait_sleeps_until_the_next_change) {
    const double p = vga_period_ms;
    const double tick = timer_period_ms;
    struct row {
        double at;
        uint32_t reads;
        int keys;
        std::vector<double> want;
    };
    const row rows[] = {
        {p + 5.0, 400, 0, {p - 5.0}},   // mid-period: the retrace starts at 2p
        {p + 5.0, 399, 0, {}},          // too few reads: no sleep
        {p + 0.5, 400, 0, {0.5}},       // in the retrace: it ends 1 ms after it began
        {2 * p - 0.5, 400, 0, {0.5}},   // the retrace is half a millisecond away
        {2 * p - 0.04, 400, 0, {}},     // ... or too close to be worth a pause
        {tick - 0.9, 600, 0, {0.9}},    // the timer tick comes first
        {50.0, 600, 0, {tick - 50.0}},  // ... and bounds the sleep
        {p + 5.0, 400, 1, {}},          // a key waits (interrupts are off)
        {2 * p + 0.5, 400, 0, {}},      // a period began since the last read: it reads the retrace at once
    };
    for (const row& r : rows) {
        reset_services();
        bool new_period = r.at == 2 * p + 0.5;
        double reads_at = new_period ? 2 * p - 0.01 : r.at - 0.01;
        poll_at(reads_at);  // the frame and the tick stay as they were
        timing.last_frame_ms = r.at - 0.01;
        for (uint32_t i = 0; i < r.reads; i++) vga_port_in(0x3DA);
        if (r.keys) {
            R.if_ = 0;
            kb_queue_push(0x39);
        }
        pauses.clear();
        poll_at(r.at);
        ASSERT_EQ(pauses.size(), r.want.size()) << "at " << r.at << " after " << r.reads << " reads";
        for (size_t i = 0; i < pauses.size(); i++) EXPECT_NEAR(pauses[i], r.want[i], 1e-9) << "at " << r.at;
        EXPECT_TRUE(sleeps.empty());
    }
}

// A host that wakes the program late makes the next retrace-wait sleep end
// that much earlier: p - 5 ms asked at p + 5 end 2.5 ms late, so at 2p + 5 the
// sleep up to 3p is p - 7.5 ms.
void late_pause(double ms) {
    pauses.push_back(ms);
    fake_now += ms + 2.5;
}

// A device of the test's own, registered as a device registers at start-up:
// it raises IRQ3 at its moment, and a wait the service sleeps through ends
// by then. Until armed it has no moment and does nothing (the registration
// stays for the tests that follow).
double own_device_at = 1e300;
int own_device_begins;
double own_device_next(double) { return own_device_at; }
void own_device_serve(double now) {
    if (now >= own_device_at) {
        pic_raise(3);
        own_device_at = 1e300;
    }
}
void own_device_begin() { own_device_begins++; }
void own_device_register() {
    timing_event_register({own_device_next, own_device_serve});
    pic_connect(3, {nullptr, own_device_begin, nullptr});
}

TEST_F(periodic_service, a_device_raises_and_schedules_without_the_service_knowing_it) {
    own_device_register();
    own_device_register();  // a second registration changes nothing
    own_device_begins = 0;
    own_device_at = 10.0;
    poll_at(9.0);
    EXPECT_TRUE(delivered.empty());
    R.if_ = 0;
    poll_at(10.0);  // raised, held while interrupts are off
    EXPECT_EQ(pic_requested(3), 1);
    EXPECT_TRUE(delivered.empty());
    port_out(0x21, 0x08);
    R.if_ = 1;
    poll_at(11.0);  // ... and while its line is masked
    EXPECT_TRUE(delivered.empty());
    kb_queue_push(0x1E);
    port_out(0x21, 0x00);
    poll_at(12.0);  // lowest line first: the keyboard's IRQ1, then IRQ3
    EXPECT_EQ(vectors_raised(), (std::vector<uint8_t>{9, 0x0B}));
    EXPECT_EQ(own_device_begins, 1);
    EXPECT_EQ(pic_requested(3), 0);
    poll_at(13.0);
    EXPECT_EQ(delivered.size(), 2u);

    // A retrace wait mid-period sleeps to the retrace, or to the device's
    // moment when that comes first.
    for (double at : {0.0, vga_period_ms + 7.0}) {
        reset_services();
        own_device_at = at == 0.0 ? 1e300 : at;
        double now = vga_period_ms + 5.0;
        poll_at(now - 0.01);
        timing.last_frame_ms = now - 0.01;
        for (int i = 0; i < 500; i++) vga_port_in(0x3DA);
        poll_at(now);
        ASSERT_EQ(pauses.size(), 1u);
        EXPECT_NEAR(pauses[0], at == 0.0 ? vga_period_ms - 5.0 : 2.0, 1e-9);
    }
    own_device_at = 1e300;
}

TEST_F(periodic_service, retrace_wait_sleeps_end_earlier_after_late_wakeups) {
    timing_pause = late_pause;
    for (double at : {vga_period_ms + 5.0, 2 * vga_period_ms + 5.0}) {
        poll_at(at - 0.01);
        timing.last_frame_ms = at - 0.01;
        for (int i = 0; i < 500; i++) vga_port_in(0x3DA);
        poll_at(at);
    }
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_NEAR(pauses[0], vga_period_ms - 5.0, 1e-9);
    EXPECT_NEAR(pauses[1], vga_period_ms - 7.5, 1e-9);
}

TEST_F(periodic_service, virtual_clock_advances_with_poll_points) {
    timing_use_virtual(1);
    EXPECT_EQ(timing_sleep, timing_no_sleep);
    EXPECT_EQ(now_ms(), 0.0);
    points(1);
    EXPECT_DOUBLE_EQ(now_ms(), 1 / timing_points_per_ms);
    points(499);
    EXPECT_DOUBLE_EQ(now_ms(), 500 / timing_points_per_ms);  // between polls too
    points(40000 - 500);
    EXPECT_DOUBLE_EQ(now_ms(), 1.0);
    EXPECT_EQ(timing_ticks(), 1u);
    // A busy wait at this rate never reaches the throttle's limit.
    timing_sleep = fake_sleep;
    points(int(200 * timing_points_per_ms));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_DOUBLE_EQ(now_ms(), 201.0);
    timing_use_virtual(0);
    EXPECT_EQ(timing_now, timing_wall_ms);
    EXPECT_EQ(timing_sleep, timing_host_sleep);
}

// A synthetic wait loop on the virtual clock: each turn reads the input status
// `reads` times (through the port layer, as IN does) and passes `points` poll
// points; `counts` turns also bump CX, `writes` turns also write a port.
struct wait_loop {
    int reads, points;
    bool counts, writes;
};

struct wait_outcome {
    std::vector<delivery> log;
    machine_regs regs;
    uint32_t status_reads, spin;
    int32_t spin_ms;
    int toggle;
    uint64_t points, sound;
    uint32_t bios;
    double frame, tick;
    uint64_t turns, skipped;
};

double host_acts_at;  // the one moment an idle host acts at its polls
double idle_host_quiet_until(double) { return host_acts_at; }

// Runs the loop from a fresh machine for `ms` virtual milliseconds, skipping
// waits or spinning them; `idle_host`: the host acts only at the end, so a
// skip may cross whole milliseconds.
wait_outcome run_wait(const wait_loop& w, double ms, int skip, bool idle_host = false) {
    reset_services();
    timing_use_virtual(1);
    timing_raise = record_raise;
    timing_skip_waits = skip;
    host_acts_at = ms;
    timing_host_quiet_until = idle_host ? idle_host_quiet_until : timing_next_whole_ms;
    uint64_t end = uint64_t(ms * timing_points_per_ms), turns = 0;
    while (timing_points() < end) {
        for (int r = 0; r < w.reads; r++) cpu_hooks.port_in(0x3DA);  // as the program reads it
        if (w.counts) R.cx++;
        if (w.writes) cpu_hooks.port_out(0x80, 0);
        for (int p = 0; p < w.points; p++)
            if (--poll_counter <= 0) poll_service();
        turns++;
    }
    wait_outcome o{delivered,
                   R,
                   vga.status_reads,
                   timing.spin_count,
                   timing.spin_ms,
                   vga.retrace_toggle,
                   timing_points(),
                   sound_made,
                   bios_ticks(),
                   timing.last_frame_ms,
                   timing.next_tick_ms,
                   turns,
                   timing_points_skipped};
    timing_skip_waits = 1;
    timing_host_quiet_until = timing_next_whole_ms;
    return o;
}

// Turns of a wait that cannot see anything change are skipped, and the run
// ends exactly as if every turn had run: the same interrupts at the same
// points, the same registers, status reads, retrace toggle, sound and ticks.
// A loop that counts its turns, writes a port, or reads the status an odd
// number of times between polls (so the toggling bit would end elsewhere)
// runs every turn.
TEST_F(periodic_service, skipped_waits_end_as_spinning_ones) {
    struct row {
        const char* what;
        wait_loop loop;
        bool skips, idle_host;
    };
    const row rows[] = {
        {"one read, two points a turn (IN, JZ)", {1, 2, false, false}, true, false},
        {"two reads, four points a turn", {2, 4, false, false}, true, false},
        {"the same with an idle host: skips across milliseconds", {1, 2, false, false}, true, true},
        {"turns counted in a register", {1, 2, true, false}, false, false},
        {"a port written every turn", {1, 2, false, true}, false, false},
        {"625 reads between polls", {5, 8, false, false}, false, false},
        {"too few reads", {1, 4, false, false}, false, false},
    };
    for (const row& r : rows) {
        wait_outcome spun = run_wait(r.loop, 300.0, 0, r.idle_host);
        wait_outcome skipped = run_wait(r.loop, 300.0, 1, r.idle_host);
        EXPECT_EQ(spun.skipped, 0u) << r.what;
        EXPECT_TRUE(skipped.log == spun.log) << r.what;
        EXPECT_EQ(std::memcmp(&skipped.regs, &spun.regs, sizeof spun.regs), 0) << r.what;
        EXPECT_EQ(skipped.status_reads, spun.status_reads) << r.what;
        EXPECT_EQ(skipped.toggle, spun.toggle) << r.what;
        EXPECT_EQ(skipped.spin, spun.spin) << r.what;
        EXPECT_EQ(skipped.spin_ms, spun.spin_ms) << r.what;
        EXPECT_EQ(skipped.points, spun.points) << r.what;
        EXPECT_EQ(skipped.sound, spun.sound) << r.what;
        EXPECT_EQ(skipped.bios, spun.bios) << r.what;
        EXPECT_EQ(skipped.frame, spun.frame) << r.what;
        EXPECT_EQ(skipped.tick, spun.tick) << r.what;
        EXPECT_GE(spun.bios, 5u) << r.what;  // ticks came in the wait
        if (r.skips) {
            // Per millisecond (with an idle host, per retrace, tick or frame):
            // the poll that skips, and one interval run.
            EXPECT_GT(skipped.skipped, spun.points * 9 / 10) << r.what;
            EXPECT_LT(skipped.turns * (r.idle_host ? 50 : 10), spun.turns) << r.what;
        } else {
            EXPECT_EQ(skipped.skipped, 0u) << r.what;
            EXPECT_EQ(skipped.turns, spun.turns) << r.what;
        }
    }
}

// A poll interval in which the retrace bit changed is no turn of a wait, even
// when the program ends it where it began; the next one, read steadily, is.
TEST_F(periodic_service, waits_are_seen_only_while_the_status_reads_steadily) {
    reset_services();
    timing_use_virtual(1);
    auto turn = [] {  // IN, JZ; true when a poll ran
        cpu_hooks.port_in(0x3DA);
        bool polled = false;
        for (int p = 0; p < 2; p++)
            if (--poll_counter <= 0) {
                poll_service();
                polled = true;
            }
        return polled;
    };
    // Spin up to the second display period, whose start lies inside a poll interval.
    timing_skip_waits = 0;
    const uint64_t period_start = uint64_t(vga_period_ms * timing_points_per_ms) + 1;
    ASSERT_NE(period_start % 1000, 1u);
    while (timing_points() + 2 < period_start) turn();
    timing_skip_waits = 1;
    while (!turn()) {
    }
    EXPECT_GT(now_ms(), vga_period_ms);
    EXPECT_EQ(timing_points_skipped, 0u);  // that interval saw the retrace begin
    while (!turn()) {
    }
    EXPECT_GT(timing_points_skipped, 0u);  // a steady one: the retrace lasts another millisecond
}

// The SDL program's choice of the clock, read by its front end at start-up.
TEST(timing_env, clock_variable_choice) {
    struct row {
        const char* value;
        int is_virtual;
        bool warns;
    };
    for (row r : {row{nullptr, 0, false}, row{"", 0, false}, row{"wall", 0, false}, row{"virtual", 1, false},
                  row{"Virtual", 0, true}, row{"fast", 0, true}}) {
        if (r.value) setenv("ZYNTAR_CLOCK", r.value, 1);
        else unsetenv("ZYNTAR_CLOCK");
        unsetenv("ZYNTAR_RECORD");
        pc_options o;
        testing::internal::CaptureStderr();
        cmdline_environment(&o);
        EXPECT_EQ(o.clock, r.is_virtual) << (r.value ? r.value : "(unset)");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!err.empty(), r.warns) << err;
        if (r.warns) EXPECT_NE(err.find("using the wall clock"), std::string::npos);
    }
    unsetenv("ZYNTAR_CLOCK");
}

// The whole road of a key and a tick through handlers the program installed,
// run by the executor: the keyboard handler reads port 0x60, logs the code and
// chains to the BIOS stub by PUSHF + CALL FAR; the timer handler never chains.
TEST_F(periodic_service, handlers_receive_keys_and_ticks) {
    static const uint8_t code[] = {
        0x50,                          // 0000 push ax
        0x53,                          //      push bx
        0xE4, 0x60,                    //      in al, 0x60
        0x8B, 0x1E, 0x00, 0x03,        //      mov bx, [0x0300]
        0x88, 0x87, 0x00, 0x02,        //      mov [bx + 0x0200], al
        0xFF, 0x06, 0x00, 0x03,        //      inc word [0x0300]
        0x9C,                          //      pushf
        0x9A, 0x09, 0x00, 0x00, 0xF0,  //      call far F000:0009
        0x5B,                          //      pop bx
        0x58,                          //      pop ax
        0xCF,                          //      iret
        0xFF, 0x06, 0x10, 0x03,        // 0019 inc word [0x0310]
        0xCF,                          //      iret
    };
    std::memcpy(M + 0x11000, code, sizeof code);
    const code_map map = {1, {{0x0100, uint16_t(sizeof code)}}, 0, 0, 0, 0, 0};
    exec_init(map);
    M[9 * 4] = 0x00, M[9 * 4 + 1] = 0x00, M[9 * 4 + 2] = 0x00, M[9 * 4 + 3] = 0x11;
    M[8 * 4] = 0x19, M[8 * 4 + 1] = 0x00, M[8 * 4 + 2] = 0x00, M[8 * 4 + 3] = 0x11;
    timing_raise = call_vector;
    R.cs = 0x1234;
    R.ip = 0x0042;
    uint16_t sp = R.sp;
    kb_queue_push(0x1E);
    kb_queue_push(0x9E);
    poll_at(1.0);
    poll_at(2.0);
    poll_at(60.0);
    poll_at(120.0);
    poll_at(180.0);
    EXPECT_EQ(rw(R.ds, 0x0300), 2);
    EXPECT_EQ(rb(R.ds, 0x0200), 0x1E);
    EXPECT_EQ(rb(R.ds, 0x0201), 0x9E);
    EXPECT_EQ(rw(R.ds, 0x0310), 3);
    EXPECT_EQ(bios_ticks(), 0u);  // the timer handler never chained to the BIOS
    EXPECT_EQ(kb.kb_busy, 0);
    EXPECT_EQ(R.cs, 0x1234);
    EXPECT_EQ(R.ip, 0x0042);
    EXPECT_EQ(R.sp, sp);
    EXPECT_EQ(R.if_, 1);
}

// One virtual second of a busy-waiting program with scripted key presses, a
// stretch with interrupts off and a stretch with the timer masked.
std::vector<delivery> scripted_run() {
    reset_services();
    timing_use_virtual(1);
    timing_raise = record_raise;
    struct event {
        uint32_t at;
        int what;
    };
    const event script[] = {{1000000, 0x1E}, {1000001, 0x9E}, {5000000, 0x39},  {10000000, -1},  {12000000, -2},
                            {15000000, -3},  {17000000, -4},  {20000000, 0x01}, {20000500, 0x81}};
    size_t next = 0;
    for (uint32_t p = 0; p < 40000000; p++) {
        while (next < std::size(script) && script[next].at == p) {
            int w = script[next++].what;
            if (w >= 0) kb_queue_push(uint8_t(w));
            else if (w == -1) R.if_ = 0;
            else if (w == -2) R.if_ = 1;
            else port_out(0x21, w == -3 ? 0x01 : 0x00);
        }
        if (--poll_counter <= 0) poll_service();
    }
    std::vector<delivery> log = delivered;
    log.push_back({0xFF, 0, 0, bios_ticks()});
    return log;
}

TEST_F(periodic_service, virtual_clock_runs_are_identical) {
    std::vector<delivery> a = scripted_run();
    std::vector<delivery> b = scripted_run();
    EXPECT_TRUE(a == b);
    std::vector<uint8_t> keys;
    int ticks = 0;
    for (auto& d : a) {
        if (d.vector == 9) keys.push_back(d.latch);
        ticks += d.vector == 8;
    }
    EXPECT_EQ(keys, (std::vector<uint8_t>{0x1E, 0x9E, 0x39, 0x01, 0x81}));
    EXPECT_EQ(ticks, 18);  // 1000 ms / 54.925 ms
    EXPECT_EQ(a.back().points, 18u);
    // The first tick comes at the first poll at or after 54.925 virtual ms.
    ASSERT_EQ(a[0].vector, 9);
    const delivery* first_tick = nullptr;
    for (auto& d : a)
        if (d.vector == 8) {
            first_tick = &d;
            break;
        }
    ASSERT_NE(first_tick, nullptr);
    EXPECT_GE(double(first_tick->points), timer_period_ms * timing_points_per_ms);
    EXPECT_LT(double(first_tick->points), timer_period_ms * timing_points_per_ms + 1000);
}

}  // namespace
