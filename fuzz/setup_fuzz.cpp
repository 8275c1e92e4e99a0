// The setup program with a configuration record and keys from the input: the
// record load (a file of any length, read as 12-byte records) and every dialog
// the keys reach, with the joystick readings taken from the same bytes. Its
// files live in a temporary directory; every end of the program jumps back.
//
// Input: a length byte (0-15) and that many bytes of zyntar.cfg, then one byte
// per key read, key poll or joystick reading.
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "setup/rt.h"
#include "setup/setup.h"
#include "setup/sys.h"

namespace {

std::jmp_buf end_jump;
const uint8_t* input;
size_t input_left;
uint8_t page[4000];
bool open_at_start[1024];  // descriptors that were open before the first run

// Keys the dialogs react to, and a few they do not.
const uint16_t keys[] = {0x1C0D, 0x011B, 0x3920, 0x4800, 0x5000, 0x0231, 0x0332, 0x0433, 0x0534, 0x1579,
                         0x316E, 0x1950, 0x2348, 0x1071, 0x2D78, 0x0000, 0x0F09, 0x0E08, 0x4B00, 0x4D00};

uint8_t next_byte() {
    if (input_left == 0) std::longjmp(end_jump, 1);
    input_left--;
    return *input++;
}

void write_file(const char* name, const uint8_t* bytes, size_t n) {
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    std::fwrite(bytes, 1, n, f);
    std::fclose(f);
}

}  // namespace

void sys_start() {}  // no screen or keyboard to prepare: the page above stands in
void sys_page_poke(uint16_t offset, uint8_t value) {
    if (offset >= sizeof page) std::abort();  // the page is 80 x 25 cells
    page[offset] = value;
}
uint16_t sys_read_key() { return keys[next_byte() % (sizeof keys / sizeof keys[0])]; }
uint16_t sys_poll_key() { return next_byte() & 1 ? sys_read_key() : uint16_t(sys_no_key); }
void sys_set_cursor(uint16_t) {}  // the cursor shape changes nothing the fuzzer checks
uint16_t sys_joystick(uint16_t dx) {
    uint8_t b = next_byte();
    return dx == 0 ? uint16_t(0xFF00 | (b & 0xF0)) : uint16_t(b * 4);
}
void sys_clear_screen() {}                    // the page is checked, not the console
void sys_write_out(const char*, uint16_t) {}  // console lines are not checked
void sys_exit(int) { std::longjmp(end_jump, 1); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready;
    if (!ready) {
        char dir[] = "/tmp/zyntar_setup_fuzz_XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        const char text[] = "A LINE\r\nANOTHER LINE\r\n\x1a";
        for (const char* name : {"readm.txt", "instr.txt"}) write_file(name, (const uint8_t*)text, sizeof text - 1);
        for (int fd = 0; fd < 1024; fd++) open_at_start[fd] = fcntl(fd, F_GETFD) != -1;
        ready = true;
    }
    if (size == 0) return 0;
    size_t cfg = data[0] % 16;
    if (cfg > size - 1) cfg = size - 1;
    write_file("zyntar.cfg", data + 1, cfg);
    input = data + 1 + cfg;
    input_left = size - 1 - cfg;
    if (setjmp(end_jump) == 0) setup_main();
    // A run that ended half-way leaves its files open.
    for (int fd = 3; fd < 1024; fd++)
        if (!open_at_start[fd] && fcntl(fd, F_GETFD) != -1) close(fd);
    return 0;
}
