// I/O ports: the port table, interrupt mask, keyboard data, speaker gate, PIT
// channel 2, VGA range.
#include "tests/unit/services_fixture.h"
#include "dos/keyboard.h"
#include "dos/pic.h"
#include "dos/pit.h"
#include "sound/sound.h"
#include "vga/vga.h"

namespace {

using namespace services_test;

double fake_now;
double fake_clock() { return fake_now; }

struct ports : ::testing::Test {
    void SetUp() override {
        reset_machine();
        pic.pic_mask = kb.kb_latch = speaker.port61 = 0;
        pit.pit2_count = 0;
        pit.pit2_lohi = 0;
        speaker.freq.store(-1.0);  // untouched until a divisor or a gate reaches the speaker
        speaker.on.store(7);
    }
    void TearDown() override {
        timing_use_virtual(0);
        sound_reset();
    }
};

// Every port the machine answers, as the devices register them at start-up.
struct port_route {
    uint16_t first, last;
    bool reads, writes;  // whether the device has that side of the port
    const char* device;
};
const port_route routes[] = {
    {0x21, 0x21, true, true, "interrupt controller"},
    {0x42, 0x43, false, true, "PIT channel 2"},
    {0x60, 0x60, true, false, "keyboard controller"},
    {0x61, 0x61, true, true, "speaker gate"},
    {0x3C0, 0x3DF, true, true, "VGA"},
};

const port_route* route_of(uint32_t port) {
    for (const port_route& r : routes)
        if (port >= r.first && port <= r.last) return &r;
    return nullptr;
}

// The whole port space: the ports above reach their device (one handler for a
// device's range, the VGA's own functions for its range), and every other port
// has no owner, reads 0xFF and changes nothing when written.
TEST_F(ports, table_routes_every_port_to_its_device_and_no_other) {
    for (uint32_t p = 0; p < 0x10000; p++) {
        port_handler h = port_owner(uint16_t(p));
        const port_route* r = route_of(p);
        if (!r) {
            ASSERT_EQ(h.read, nullptr) << std::hex << p;
            ASSERT_EQ(h.write, nullptr) << std::hex << p;
            port_out(uint16_t(p), 0x77);
            ASSERT_EQ(port_in(uint16_t(p)), 0xFF) << std::hex << p;
            continue;
        }
        SCOPED_TRACE(r->device);
        port_handler first = port_owner(r->first);
        EXPECT_EQ(h.read != nullptr, r->reads) << std::hex << p;
        EXPECT_EQ(h.write != nullptr, r->writes) << std::hex << p;
        EXPECT_EQ(h.read, first.read) << std::hex << p;
        EXPECT_EQ(h.write, first.write) << std::hex << p;
    }
    for (const port_route& a : routes)
        for (const port_route& b : routes) {
            port_handler x = port_owner(a.first), y = port_owner(b.first);
            if (&a != &b) EXPECT_FALSE(x.read == y.read && x.write == y.write) << a.device << " and " << b.device;
        }
    EXPECT_EQ(port_owner(0x3C0).read, &vga_port_in);
    EXPECT_EQ(port_owner(0x3C0).write, &vga_port_out);
    EXPECT_EQ(pic.pic_mask, 0);
    EXPECT_EQ(speaker.port61, 0);
    EXPECT_EQ(pit.pit2_lohi, 0);
    EXPECT_EQ(speaker.freq.load(), -1.0);
}

// Each readable port below 0x3C0 reads its own device's register.
TEST_F(ports, reads_reach_the_register_of_their_device) {
    pic.pic_mask = 0x11;
    kb.kb_latch = 0x22;
    speaker.port61 = 0x33;
    EXPECT_EQ(port_in(0x21), 0x11);
    EXPECT_EQ(port_in(0x60), 0x22);
    EXPECT_EQ(port_in(0x61), 0x33);
    EXPECT_EQ(port_in(0x42), 0xFF);  // channel 2 is write-only
    EXPECT_EQ(port_in(0x43), 0xFF);
}

TEST_F(ports, pic_mask_reads_back) {
    for (uint8_t v : {0x00, 0x01, 0x02, 0xFC, 0xFF}) {
        port_out(0x21, v);
        EXPECT_EQ(pic.pic_mask, v);
        EXPECT_EQ(port_in(0x21), v);
    }
}

TEST_F(ports, keyboard_data_is_not_consumed) {
    kb.kb_latch = 0x1E;
    EXPECT_EQ(port_in(0x60), 0x1E);
    EXPECT_EQ(port_in(0x60), 0x1E);
    EXPECT_EQ(kb_port_latch(), 0x1E);
}

TEST_F(ports, unmodelled_ports_read_ff_and_ignore_writes) {
    for (uint16_t p : {0x20, 0x40, 0x41, 0x42, 0x43, 0x64, 0x201, 0x388, 0x3B4, 0x3E0, 0xFFFF}) {
        port_out(p == 0x42 || p == 0x43 ? 0x80 : p, 0x77);  // 0x42/0x43 are write-only
        EXPECT_EQ(port_in(p), 0xFF) << std::hex << p;
    }
    EXPECT_EQ(pic.pic_mask, 0);
    EXPECT_EQ(speaker.freq.load(), -1.0);
    EXPECT_EQ(speaker.on.load(), 7);
}

double tone_of(uint16_t divisor) { return 1193182.0 / divisor; }

TEST_F(ports, speaker_gate_reads_back_and_reaches_speaker) {
    pit.pit2_count = 0x1234;
    port_out(0x61, 0x03);
    EXPECT_EQ(port_in(0x61), 0x03);
    EXPECT_DOUBLE_EQ(speaker.freq.load(), tone_of(0x1234));
    EXPECT_EQ(speaker.on.load(), 1);
    port_out(0x61, 0x4C);
    EXPECT_EQ(port_in(0x61), 0x4C);
    EXPECT_EQ(speaker.on.load(), 0);
    EXPECT_DOUBLE_EQ(speaker.freq.load(), tone_of(0x1234));
}

TEST_F(ports, pit2_divisor_takes_effect_on_high_byte) {
    speaker.port61 = 0x03;
    port_out(0x42, 0x34);
    EXPECT_EQ(speaker.freq.load(), -1.0);  // a single byte calls nothing
    port_out(0x42, 0x12);
    EXPECT_DOUBLE_EQ(speaker.freq.load(), tone_of(0x1234));
    EXPECT_EQ(speaker.on.load(), 1);
    EXPECT_EQ(pit.pit2_count, 0x1234u);
    // A command byte between the two data bytes restarts the pair.
    port_out(0x42, 0x78);
    port_out(0x43, 0xB6);
    port_out(0x42, 0x9A);
    EXPECT_DOUBLE_EQ(speaker.freq.load(), tone_of(0x1234));
    EXPECT_EQ(pit.pit2_count, 0x009Au);
    port_out(0x42, 0x05);
    EXPECT_DOUBLE_EQ(speaker.freq.load(), tone_of(0x059A));
}

TEST_F(ports, word_access_is_two_byte_accesses) {
    port_out16(0x3C4, 0x0F02);
    EXPECT_EQ(vga.seq_idx, 0x02);
    EXPECT_EQ(vga.seq[2], 0x0F);
    EXPECT_EQ(port_in16(0x3C4), 0x0F02);
    port_out16(0x20, 0x0321);  // 0x20 ignored, 0x21 = 0x03
    EXPECT_EQ(pic.pic_mask, 0x03);
    EXPECT_EQ(port_in16(0x20), 0x03FF);
    EXPECT_EQ(port_in16(0xFFFF), 0xFFFF);  // port + 1 wraps to 0
}

TEST_F(ports, vga_range_is_forwarded) {
    port_out(0x3C8, 10);
    for (uint8_t v : {1, 2, 3, 0x7F, 0x40, 6}) port_out(0x3C9, v);
    EXPECT_EQ(vga.dac[30], 1);
    EXPECT_EQ(vga.dac[33], 0x3F);
    EXPECT_EQ(vga.dac[34], 0);
    port_out(0x3C7, 11);
    EXPECT_EQ(port_in(0x3C9), 0x3F);
    EXPECT_EQ(port_in(0x3C7), 3);
    for (uint16_t p : {0x3C6, 0x3CC, 0x3DC, 0x3C1}) EXPECT_EQ(port_in(p), 0xFF) << std::hex << p;
    vga.flipped = 0;
    port_out16(0x3D4, 0x400D);
    EXPECT_EQ(vga.flipped, 1);
    vga.flipped = 0;
    port_out16(0x3D4, 0x2813);
    EXPECT_EQ(vga.flipped, 0);
}

TEST_F(ports, retrace_status_follows_the_clock) {
    timing_now = fake_clock;
    vga.vr_frame = 0;
    vga.vr_pending = 0;
    vga.retrace_toggle = 0;
    fake_now = 0.2;
    EXPECT_EQ(port_in(0x3DA), 9);
    fake_now = 0.7;
    EXPECT_EQ(port_in(0x3DA), 9);
    fake_now = 5.0;
    int a = port_in(0x3DA), b = port_in(0x3DA);
    EXPECT_EQ(a & 8, 0);
    EXPECT_EQ(a ^ b, 1);
    fake_now = vga_period_ms + 3.0;  // new period, first read late: retrace once
    EXPECT_EQ(port_in(0x3DA), 9);
    EXPECT_EQ(port_in(0x3DA) & 8, 0);
}

}  // namespace
