/*
 * Gives the setup program key reads, a buffered text reader, fixed-size record files and an error
 * exit, all built on the sys_ calls. A negative sys_ result is a DOS error code with its sign
 * turned: the record calls end the program on it, while the text reader takes it as a missing file
 * or the end of the text. The state is static, so one text file and one record file can be in use
 * at a time, and rt_init has to run before the rest.
 */
#include "rt.h"
#include "sys.h"

namespace {

// Second half of an extended key, handed out by the next read.
uint8_t rt_pending_scan;
bool rt_has_pending;

int rt_text_handle = -1;
uint8_t rt_text_buffer[128];
uint16_t rt_text_pos;
uint16_t rt_text_len;
bool rt_text_ended;

int rt_record_handle = -1;

// The byte at the reading position of the text file, or -1 at the end of
// the text (end of file or a byte 1Ah).
int rt_text_peek()
{
    if (rt_text_ended)
        return -1;
    // Equal positions mean the buffer is used up, which is also the state rt_text_open leaves, so
    // the first peek fills it.
    if (rt_text_pos == rt_text_len) {
        int n = sys_read(rt_text_handle, rt_text_buffer, sizeof rt_text_buffer);
        if (n <= 0) {
            rt_text_ended = true;
            return -1;
        }
        rt_text_pos = 0;
        rt_text_len = (uint16_t)n;
    }
    uint8_t c = rt_text_buffer[rt_text_pos];
    if (c == 0x1A) {
        rt_text_ended = true;
        return -1;
    }
    return c;
}

// Writes a number in decimal to standard output.
void rt_write_number(unsigned value)
{
    char digits[6];
    unsigned n = 0;
    do {
        // Digits are stored from the right: 100 fills the last three places and n ends at 3.
        // Testing after the first digit makes 0 print as "0"; the value may have at most six
        // digits.
        digits[sizeof digits - 1 - n] = (char)('0' + value % 10);
        value /= 10;
        n++;
    } while (value != 0);
    sys_write_out(digits + sizeof digits - n, (uint16_t)n);
}

const char *rt_error_text(int code)
{
    switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "file access denied";
    case rt_error_read: return "disk read error";
    case rt_error_write: return "disk write error";
    default: return "I/O error";
    }
}

void rt_check(int result)
{
    if (result < 0)
        rt_error(-result);
}

void rt_write_text(const char *text)
{
    sys_write_out(text, (uint16_t)rt_strlen(text));
}

} // namespace

unsigned rt_strlen(const char *text)
{
    unsigned n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

void rt_init()
{
    rt_has_pending = false;
    rt_text_handle = -1;
    rt_record_handle = -1;
    sys_start();
}

uint8_t rt_read_key()
{
    if (rt_has_pending) {
        rt_has_pending = false;
        return rt_pending_scan;
    }
    uint16_t ax = sys_read_key();
    if (ax == 0) {
        // Ctrl+Break: the BIOS hands in a zero word.
        rt_write_text("^C\r\n");
        sys_exit(rt_break_code);
    }
    uint8_t c = (uint8_t)ax;
    // The up arrow arrives as 4800h: this call returns 0 and the next one 48h (72), without asking
    // the keyboard again.
    if (c == 0) {
        rt_pending_scan = (uint8_t)(ax >> 8);
        rt_has_pending = true;
    }
    return c;
}

void rt_text_open(const char *name)
{
    int h = sys_open(name, sys_open_read);
    rt_text_handle = h < 0 ? -1 : h;
    rt_text_pos = rt_text_len = 0;
    rt_text_ended = false;
}

bool rt_text_is_open()
{
    return rt_text_handle >= 0;
}

unsigned rt_text_read_line(char *line)
{
    unsigned len = 0;
    if (!rt_text_is_open())
        return 0;
    for (;;) {
        int c = rt_text_peek();
        if (c < 0)
            break;
        rt_text_pos++;
        if (c == '\r') {
            // Peeking refills the buffer if needed, so a CR and LF split across two 128-byte reads
            // still count as one line end. An LF without a CR before it is kept as text.
            if (rt_text_peek() == '\n')
                rt_text_pos++;
            break;
        }
        // Characters past the limit are still consumed, so the next call starts on a new line. No
        // terminating zero is stored; callers must use the returned length.
        if (len < rt_line_max)
            line[len++] = (char)c;
    }
    return len;
}

bool rt_text_eof()
{
    // An unopened file never reaches its end.
    return rt_text_is_open() && rt_text_peek() < 0;
}

void rt_text_close()
{
    if (rt_text_is_open())
        sys_close(rt_text_handle);
    rt_text_handle = -1;
}

void rt_record_reset(const char *name)
{
    int h = sys_open(name, sys_open_read_write);
    rt_check(h);
    rt_record_handle = h;
}

void rt_record_rewrite(const char *name)
{
    int h = sys_create(name);
    rt_check(h);
    rt_record_handle = h;
}

void rt_record_read(void *record)
{
    int n = sys_read(rt_record_handle, record, rt_record_size);
    rt_check(n);
    // A short read is no DOS error, so it is caught here: a file of 8 bytes ends the program with
    // error 100.
    if (n != rt_record_size)
        rt_error(rt_error_read);
}

void rt_record_write(const void *record)
{
    int n = sys_write(rt_record_handle, record, rt_record_size);
    rt_check(n);
    if (n != rt_record_size)
        rt_error(rt_error_write);
}

void rt_record_close()
{
    int h = rt_record_handle;
    rt_record_handle = -1;
    rt_check(sys_close(h));
}

void rt_error(int code)
{
    rt_write_text("Runtime error ");
    rt_write_number((unsigned)code);
    rt_write_text(": ");
    rt_write_text(rt_error_text(code));
    rt_write_text(".\r\n");
    sys_exit(code);
}

void rt_write_line(const char *text)
{
    rt_write_text(text);
    rt_write_text("\r\n");
}
