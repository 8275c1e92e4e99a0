// Console and file run-time of the setup program: key reads with the
// two-step extended keys, Ctrl+Break, text files read line by line, the
// checked file of configuration records and the run-time error report.
#pragma once
#include <stdint.h>

enum {
    rt_line_max = 255,
    rt_record_size = 12,
    rt_error_not_found = 2,
    rt_error_access = 5,
    rt_error_read = 100,
    rt_error_write = 101,
    rt_break_code = 255
};

void rt_init();
// Returns the next character; an extended key gives 0 and then its scan code.
// Ctrl+Break ends the program.
uint8_t rt_read_key();

// Text file. A file that cannot be opened reads as endless empty lines.
void rt_text_open(const char *name);
bool rt_text_is_open();
// Reads the next line (at most rt_line_max characters are kept) and
// returns its length.
unsigned rt_text_read_line(char *line);
bool rt_text_eof();
void rt_text_close();

// File of 12-byte records; every failure ends the program with the
// run-time error report.
void rt_record_reset(const char *name);
void rt_record_rewrite(const char *name);
void rt_record_read(void *record);
void rt_record_write(const void *record);
void rt_record_close();

[[noreturn]] void rt_error(int code);
void rt_write_line(const char *text);
unsigned rt_strlen(const char *text);
