// DOS int 21h outside the file functions: console, queries, vectors, date and
// time, the memory allocator, unhandled functions and termination.
#include <ctime>

#include "tests/unit/services_fixture.h"
#include "tests/unit/run_end.h"

namespace {

using namespace services_test;

struct dos_services : ::testing::Test {
    void SetUp() override {
        reset_machine();
        timing_use_virtual(0);
    }
    void TearDown() override { timing_use_virtual(0); }
    void int21(uint16_t ax) {
        R.ax = ax;
        R.cf = 1;
        dos_int21();
    }
};

TEST_F(dos_services, simple_queries) {
    struct row {
        uint16_t ax;
        uint16_t ax_out;
        uint16_t bx_out;
        uint16_t cx_out;
        uint16_t dx_out;
    };
    const row rows[] = {
        {0x0E05, 0x0E1A, 0x1111, 0x2222, 0x3333},  // select disk: 26 drives
        {0x1900, 0x1902, 0x1111, 0x2222, 0x3333},  // current disk C:
        {0x1A00, 0x1A00, 0x1111, 0x2222, 0x3333},  // transfer address: nothing
        {0x3000, 0x0005, 0x0000, 0x0000, 0x3333},  // DOS 5.0
        {0x3300, 0x3300, 0x1111, 0x2222, 0x3300},  // Ctrl-Break: DL = 0
        {0x4900, 0x4900, 0x1111, 0x2222, 0x3333},  // free: nothing
        {0x54FF, 0x5400, 0x1111, 0x2222, 0x3333},  // verify flag: off
        {0x6200, 0x6200, 0x0FF0, 0x2222, 0x3333},  // PSP segment
    };
    for (const row& r : rows) {
        R.bx = 0x1111;
        R.cx = 0x2222;
        R.dx = 0x3333;
        int21(r.ax);
        EXPECT_EQ(R.cf, 0) << std::hex << r.ax;
        EXPECT_EQ(R.ax, r.ax_out) << std::hex << r.ax;
        EXPECT_EQ(R.bx, r.bx_out) << std::hex << r.ax;
        EXPECT_EQ(R.cx, r.cx_out) << std::hex << r.ax;
        EXPECT_EQ(R.dx, r.dx_out) << std::hex << r.ax;
    }
}

TEST_F(dos_services, current_directory_is_empty_string) {
    wb(R.ds, 0x40, 'X');
    R.si = 0x40;
    int21(0x4700);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(rb(R.ds, 0x40), 0);
}

TEST_F(dos_services, set_and_get_vector) {
    R.ds = 0x1234;
    R.dx = 0x5678;
    int21(0x2509);
    EXPECT_EQ(M[0x24], 0x78);
    EXPECT_EQ(M[0x25], 0x56);
    EXPECT_EQ(M[0x26], 0x34);
    EXPECT_EQ(M[0x27], 0x12);
    R.bx = R.es = 0;
    int21(0x3509);
    EXPECT_EQ(R.bx, 0x5678);
    EXPECT_EQ(R.es, 0x1234);
    int21(0x3508);
    EXPECT_EQ(R.bx, 0x0008);
    EXPECT_EQ(R.es, 0xF000);
}

TEST_F(dos_services, character_and_string_output) {
    R.dl = 'Q';
    testing::internal::CaptureStdout();
    int21(0x0200);
    const char* s = "Zyntar$not this";
    for (int i = 0; s[i]; i++) wb(R.ds, uint16_t(0xFFFA + i), uint8_t(s[i]));  // wraps to offset 0
    R.dx = 0xFFFA;
    int21(0x0900);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QZyntar");
    EXPECT_EQ(R.cf, 0);
}

// With no '$' anywhere in the segment, output stops after one full turn of the offset.
TEST_F(dos_services, string_output_without_dollar_stops_after_one_segment) {
    for (uint32_t i = 0; i < 0x10000; i++) wb(R.ds, uint16_t(i), uint8_t('a' + i % 26));
    R.dx = 0x0010;
    testing::internal::CaptureStdout();
    int21(0x0900);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), 0x10000u);
    EXPECT_EQ(out[0], 'a' + 0x10 % 26);
    EXPECT_EQ(out[0xFFFF], 'a' + 0x0F % 26);
}

TEST_F(dos_services, date_and_time_from_host_clock) {
    std::time_t before = std::time(nullptr);
    int21(0x2A00);
    uint16_t year = R.cx;
    uint8_t month = R.dh, day = R.dl, wday = R.al;
    int21(0x2C00);
    std::tm t;
    localtime_r(&before, &t);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(year, t.tm_year + 1900);
    EXPECT_EQ(month, t.tm_mon + 1);
    EXPECT_EQ(day, t.tm_mday);
    EXPECT_EQ(wday, t.tm_wday);
    EXPECT_LE(R.dl, 99);
    // The time of day is the host's local time, to the second.
    int dos_secs = R.ch * 3600 + R.cl * 60 + R.dh;
    int host_secs = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    int diff = (dos_secs - host_secs + 86400) % 86400;
    EXPECT_TRUE(diff <= 1 || diff == 86399)
        << R.ch << ":" << int(R.cl) << ":" << int(R.dh) << " vs " << t.tm_hour << ":" << t.tm_min << ":" << t.tm_sec;
}

// Under the virtual clock the calendar starts at a fixed moment and follows the clock.
TEST_F(dos_services, date_and_time_follow_virtual_clock) {
    timing_reset();
    timing_use_virtual(1);
    int21(0x2A00);
    EXPECT_EQ(R.cx, 1994);
    EXPECT_EQ(R.dh, 6);
    EXPECT_EQ(R.dl, 15);
    EXPECT_EQ(R.al, 3);  // a Wednesday
    int21(0x2C00);
    EXPECT_EQ(R.cx, 0x0C00);  // 12:00
    EXPECT_EQ(R.dx, 0x0000);
    poll_counter -= int32_t(1250 * timing_points_per_ms);  // 1.25 s of poll points
    int21(0x2C00);
    EXPECT_EQ(R.cx, 0x0C00);
    EXPECT_EQ(R.dh, 1);   // 12:00:01
    EXPECT_EQ(R.dl, 25);  // .25
    timing_reset();
}

TEST_F(dos_services, allocator_edge_cases) {
    dos_free_seg = 0x9000;
    R.bx = 0x1000;
    int21(0x4800);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 0x9000);
    EXPECT_EQ(dos_free_seg, 0xA000);
    R.bx = 1;
    int21(0x4800);
    EXPECT_EQ(R.cf, 1);
    EXPECT_EQ(R.ax, 8);
    EXPECT_EQ(R.bx, 0);
    EXPECT_EQ(dos_free_seg, 0xA000);

    dos_free_seg = 0x2000;
    R.bx = 0x8001;
    int21(0x4800);
    EXPECT_EQ(R.cf, 1);
    EXPECT_EQ(R.ax, 8);
    EXPECT_EQ(R.bx, 0x8000);
    R.bx = 0;  // an empty block: the pointer itself, nothing moves
    int21(0x4800);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(R.ax, 0x2000);
    EXPECT_EQ(dos_free_seg, 0x2000);
    R.bx = 0xFFFF;  // no 16-bit wrap of a + BX
    int21(0x4800);
    EXPECT_EQ(R.cf, 1);
    EXPECT_EQ(R.bx, 0x8000);
}

TEST_F(dos_services, resize_honours_only_own_psp) {
    dos_free_seg = 0xA000;
    R.es = 0x2000;
    R.bx = 0x100;
    int21(0x4A00);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(dos_free_seg, 0xA000);
    R.es = 0x0FF0;
    int21(0x4A00);
    EXPECT_EQ(R.cf, 0);
    EXPECT_EQ(dos_free_seg, 0x10F0);
    R.bx = 0xF100;  // no check against the top of memory
    int21(0x4A00);
    EXPECT_EQ(dos_free_seg, 0x00F0);
    R.es = 0x1234;
    int21(0x4900);
    EXPECT_EQ(dos_free_seg, 0x00F0);
}

// The message names the INT instruction (image segment and offset): the two
// bytes before R.ip, or, reached through the stub from a handler, the INT
// whose frame is on the stack.
TEST_F(dos_services, unhandled_functions_print_and_fail) {
    for (uint8_t ah : {0x00, 0x01, 0x4E, 0x4F, 0x56, 0x57, 0x63, 0xFF}) {
        testing::internal::CaptureStderr();
        R.bx = 0x1111;
        R.cs = 0x174E;
        R.ip = 0x01ED;
        int21(uint16_t(ah << 8 | 0x22));
        char want[64];
        std::snprintf(want, sizeof want, "zyntar94: unhandled int 21h ah=%02X at 074E:01EB\n", ah);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
        EXPECT_EQ(R.cf, 1);
        EXPECT_EQ(R.ax, 1);
        EXPECT_EQ(R.bx, 0x1111);
    }
}

TEST_F(dos_services, unhandled_function_through_the_stub_names_the_interrupted_int) {
    R.sp = 0x0100;
    ww(R.ss, 0x0100, 0x0052);  // the frame: IP, CS, flags
    ww(R.ss, 0x0102, 0x1010);
    ww(R.ss, 0x0104, 0xF202);
    R.cs = 0xF000;
    R.ip = 0x0021;
    testing::internal::CaptureStderr();
    int21(0x4E00);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zyntar94: unhandled int 21h ah=4E at 0010:0050\n");
    EXPECT_EQ(R.sp, 0x0100);
}

// 06h: a character out for any DL but FFh, which asks for a key and finds none.
TEST_F(dos_services, direct_console_io) {
    struct row {
        uint8_t dl;
        std::string out;
        uint8_t al, zf;
    };
    const row rows[] = {
        {'A', "A", 'A', 0}, {0x00, std::string(1, '\0'), 0x00, 0}, {0xFE, "\xFE", 0xFE, 0}, {0xFF, "", 0x00, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.dl));
        R.dx = uint16_t(0x3300 | r.dl);
        R.zf = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int21(0x0677);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(out, r.out);
        EXPECT_EQ(R.al, r.al);
        EXPECT_EQ(R.ah, 0x06);
        EXPECT_EQ(R.zf, r.zf);
        EXPECT_EQ(R.cf, 0);
        EXPECT_EQ(R.dx, 0x3300 | r.dl);
    }
}

TEST(dos_services_exit, terminate_ends_the_program_with_its_status) {
    for (uint16_t ax : {0x4C07, 0x4C00}) {
        run_end e = run_end_of([&] {
            R.ax = ax;
            dos_int21();
        });
        EXPECT_EQ(e.stop, machine_stop_exit);
        EXPECT_EQ(e.status, ax & 0xFF);
        EXPECT_EQ(e.err, "");
    }
}

}  // namespace
