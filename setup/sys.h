// Machine layer of the setup program.
//
// Everything setup needs from the machine it runs on goes through these few
// calls: the DOS build serves them with BIOS and DOS interrupts and stores
// into the text page at B800h, the terminal build with a terminal and POSIX
// files, and the tests with a scripted machine.
#pragma once
#include <stdint.h>

// Start of the run-time: a graphics mode is switched to text mode 3.
void sys_start();
// Stores one byte of the colour text page (offset inside segment B800h).
void sys_page_poke(uint16_t offset, uint8_t value);
// BIOS keyboard read: scan code in the high byte, character in the low byte;
// 0 after Ctrl+Break.
uint16_t sys_read_key();
// A key that is waiting, taken like sys_read_key takes it, or sys_no_key when
// none is (BIOS keyboard status, then read).
enum : uint16_t { sys_no_key = 0xFFFF };
uint16_t sys_poll_key();
// BIOS cursor shape (CH start line, CL end line; 1000h hides the cursor).
void sys_set_cursor(uint16_t cx);
// BIOS joystick service: dx 0 gives the buttons in AL bits 4-7 (0 = pressed),
// dx 1 gives joystick A's X position.
uint16_t sys_joystick(uint16_t dx);

// DOS-style file handles. Open, create and close return the handle (or 0)
// on success and minus a DOS error code on failure; read and write return
// the number of bytes moved (fewer than asked on end of file or full disk)
// or minus a DOS error code.
enum { sys_open_read = 0, sys_open_read_write = 2 };
int sys_open(const char *name, int mode);
int sys_create(const char *name);
int sys_read(int handle, void *buffer, uint16_t count);
int sys_write(int handle, const void *buffer, uint16_t count);
int sys_close(int handle);

// Clears the screen (spaces on light grey over black, cursor home).
void sys_clear_screen();
// Writes bytes to standard output.
void sys_write_out(const char *text, uint16_t length);
// Ends the program with the exit code.
[[noreturn]] void sys_exit(int code);
