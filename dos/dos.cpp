// DOS services (int 21h): console output, disk and version queries, vectors,
// date and time, files through host streams, a bump allocator, program exit.
#include <cstdio>
#include <ctime>

#include "core/machine.h"
#include "dos/dos.h"
#include "dos/file_origin.h"
#include "dos/host_files.h"
#include "dos/interrupts.h"
#include "dos/timing.h"

dos_handle_table dos_handles;
uint16_t dos_free_seg;
static uint8_t dos_xfer[65536];  // the bytes of one read or write

// A C stream must be repositioned between a read and a following write (and
// the other way round); DOS has no such rule, so the switch is made here.
enum : uint8_t { dir_none, dir_read, dir_write };

static void switch_direction(uint16_t h, uint8_t dir) {
    if (dos_handles.dir[h] != dir_none && dos_handles.dir[h] != dir) std::fseek(dos_handles.streams[h], 0, SEEK_CUR);
    dos_handles.dir[h] = dir;
}

constexpr int first_file_handle = 5;
constexpr uint16_t err_invalid_function = 1, err_not_found = 2, err_too_many = 4, err_bad_handle = 6, err_no_memory = 8;

// Under the virtual clock the calendar starts at a fixed moment and follows the
// clock, so that a program that reads the date or time runs the same each time.
constexpr time_t virtual_epoch = 771681600;  // 1994-06-15 12:00:00 UTC

static void dos_fail(uint16_t code) {
    R.cf = 1;
    R.ax = code;
}

// The calendar conversions that fill the caller's tm: gmtime_s and
// localtime_s on Windows take their arguments the other way round.
static void utc_calendar(const time_t* t, tm* out) {
#ifdef _WIN32
    gmtime_s(out, t);
#else
    gmtime_r(t, out);
#endif
}

static void local_calendar(const time_t* t, tm* out) {
#ifdef _WIN32
    localtime_s(out, t);
#else
    localtime_r(t, out);
#endif
}

static void calendar_now(tm* out) {
    if (timing_is_virtual()) {
        time_t t = virtual_epoch + time_t(now_ms() / 1000.0);
        utc_calendar(&t, out);
    } else {
        time_t t = std::time(nullptr);
        local_calendar(&t, out);
    }
}

// '$'-terminated output; a segment without '$' ends after one full turn of the
// offset instead of repeating it for ever.
static void print_dollar_string() {
    for (uint32_t i = 0; i < 0x10000; i++) {
        uint8_t c = rb(R.ds, uint16_t(R.dx + i));
        if (c == '$') break;
        std::fputc(c, stdout);
    }
    std::fflush(stdout);
}

static void open_file(const char* mode) {
    char name[128];
    read_asciiz(R.ds, R.dx, name);
    int h = first_file_handle;
    while (h < dos_max_files && dos_handles.streams[h]) h++;
    if (h == dos_max_files) return dos_fail(err_too_many);
    FILE* f = host_file_open(name, mode);
    if (!f && mode[0] == 'r' && mode[1] == '+') f = host_file_open(name, "rb");
    if (!f) return dos_fail(err_not_found);
    dos_handles.streams[h] = f;
    dos_handles.dir[h] = dir_none;
    dos_file_opened(h);
    R.ax = uint16_t(h);
}

void dos_close_all() {
    for (FILE*& f : dos_handles.streams)
        if (f) {
            std::fclose(f);
            f = nullptr;
        }
}

static FILE* file_of(uint16_t h) { return h < dos_max_files ? dos_handles.streams[h] : nullptr; }

static void read_file() {
    FILE* f = file_of(R.bx);
    if (!f) {
        if (R.bx == 0) R.ax = 0;  // standard input is always at its end
        else dos_fail(err_bad_handle);
        return;
    }
    switch_direction(R.bx, dir_read);
    size_t n = std::fread(dos_xfer, 1, R.cx, f);
    for (size_t i = 0; i < n; i++) wb(R.ds, uint16_t(R.dx + i), dos_xfer[i]);
    R.ax = uint16_t(n);
}

static void write_file() {
    if (R.bx == 1 || R.bx == 2) {
        FILE* out = R.bx == 1 ? stdout : stderr;
        for (uint32_t i = 0; i < R.cx; i++) std::fputc(rb(R.ds, uint16_t(R.dx + i)), out);
        std::fflush(out);
        R.ax = R.cx;
        return;
    }
    FILE* f = file_of(R.bx);
    if (!f) return dos_fail(err_bad_handle);
    if (R.cx == 0) {
        host_file_truncate(f);  // the file ends at the current position
        R.ax = 0;
        return;
    }
    for (uint32_t i = 0; i < R.cx; i++) dos_xfer[i] = rb(R.ds, uint16_t(R.dx + i));
    switch_direction(R.bx, dir_write);
    R.ax = uint16_t(std::fwrite(dos_xfer, 1, R.cx, f));
}

static void seek_file() {
    FILE* f = file_of(R.bx);
    if (!f) return dos_fail(err_bad_handle);
    int32_t off = int32_t(uint32_t(R.cx) << 16 | R.dx);
    int origin = R.al == 0 ? SEEK_SET : R.al == 1 ? SEEK_CUR : SEEK_END;
    std::fseek(f, long(off), origin);
    dos_handles.dir[R.bx] = dir_none;
    uint32_t pos = uint32_t(std::ftell(f));
    R.dx = uint16_t(pos >> 16);
    R.ax = uint16_t(pos);
}

static void allocate() {
    uint32_t a = dos_free_seg;
    if (a + R.bx <= mem_top_seg) {
        R.ax = uint16_t(a);
        dos_free_seg = uint16_t(a + R.bx);
    } else {
        dos_fail(err_no_memory);
        R.bx = uint16_t(a < mem_top_seg ? mem_top_seg - a : 0);
    }
}

// Direct console I/O: DL = FFh asks for a waiting key, which DOS never holds
// here (keys reach the program through its keyboard handler); any other DL is
// written out.
static void direct_console() {
    if (R.dl == 0xFF) {
        R.al = 0;
        R.zf = 1;
        return;
    }
    std::fputc(R.dl, stdout);
    std::fflush(stdout);
    R.al = R.dl;
}

// Where the INT 21h that is being served stands: the two-byte INT before R.ip,
// or, for a handler that passed the call on to the stub F000:0021, the INT
// whose frame is on the stack (image segment and offset, as fatal messages
// name places in the program).
static void call_site(uint16_t* seg, uint16_t* off) {
    uint16_t cs = R.cs, ip = R.ip;
    if (cs == stub_seg) {
        ip = rw(R.ss, R.sp);
        cs = rw(R.ss, uint16_t(R.sp + 2));
    }
    *seg = uint16_t(cs - load_seg);
    *off = uint16_t(ip - 2);
}

void dos_int21() {
    R.cf = 0;
    tm now;
    uint16_t seg, off;
    switch (R.ah) {
    case 0x02:
        std::fputc(R.dl, stdout);
        std::fflush(stdout);
        break;
    case 0x06: direct_console(); break;
    case 0x09: print_dollar_string(); break;
    case 0x0E: R.al = 0x1A; break;  // select disk: DL ignored, 26 drives
    case 0x19: R.al = 2; break;     // current disk: C:
    case 0x1A: break;               // set transfer address: not kept
    case 0x25:
        M[4 * R.al] = R.dl;
        M[4 * R.al + 1] = R.dh;
        M[4 * R.al + 2] = uint8_t(R.ds);
        M[4 * R.al + 3] = uint8_t(R.ds >> 8);
        break;
    case 0x2A:
        calendar_now(&now);
        R.cx = uint16_t(now.tm_year + 1900);
        R.dh = uint8_t(now.tm_mon + 1);
        R.dl = uint8_t(now.tm_mday);
        R.al = uint8_t(now.tm_wday);
        break;
    case 0x2C:
        calendar_now(&now);
        R.ch = uint8_t(now.tm_hour);
        R.cl = uint8_t(now.tm_min);
        R.dh = uint8_t(now.tm_sec);
        R.dl = uint8_t(timing_ticks() / 10 % 100);
        break;
    case 0x30:
        R.ax = 0x0005;
        R.bx = R.cx = 0;
        break;
    case 0x33: R.dl = 0; break;  // Ctrl-Break state: off
    case 0x35:
        R.bx = uint16_t(M[4 * R.al] | M[4 * R.al + 1] << 8);
        R.es = uint16_t(M[4 * R.al + 2] | M[4 * R.al + 3] << 8);
        break;
    case 0x3C: open_file("w+b"); break;
    case 0x3D: open_file((R.al & 3) == 0 ? "rb" : "r+b"); break;
    case 0x3E:
        if (FILE* f = file_of(R.bx)) {
            std::fclose(f);
            dos_handles.streams[R.bx] = nullptr;
        }
        break;
    case 0x3F: read_file(); break;
    case 0x40: write_file(); break;
    case 0x41: {
        char name[128];
        read_asciiz(R.ds, R.dx, name);
        host_file_delete(name);  // success is reported whether or not a file went
        break;
    }
    case 0x42: seek_file(); break;
    case 0x44:
        if (R.al == 0) R.dx = R.bx <= 2 ? 0x80D3 : 0x0002;
        else if (R.al != 1) dos_fail(err_invalid_function);
        break;
    case 0x47: wb(R.ds, R.si, 0); break;  // current directory: the root, an empty string
    case 0x48: allocate(); break;
    case 0x49: break;
    case 0x4A:
        if (R.es == psp_seg) dos_free_seg = uint16_t(psp_seg + R.bx);
        break;
    case 0x4C: machine_exit(R.al); break;
    case 0x54: R.al = 0; break;  // verify after write: off
    case 0x62: R.bx = psp_seg; break;
    default:
        call_site(&seg, &off);
        std::fprintf(stderr, "zyntar94: unhandled int 21h ah=%02X at %04X:%04X\n", R.ah, seg, off);
        dos_fail(err_invalid_function);
        break;
    }
}
