// Machine layer of the DOS build: BIOS and DOS interrupts, and direct stores
// into the colour text page at B800h. Needs a 386 (the compiler's 16-bit
// code uses 32-bit operands) and no C library.
#include "../sys.h"

#include <stddef.h>

// The compiler may call memset and memcpy on its own to clear or copy objects, so both must exist
// when no C library is linked.
extern "C" void *memset(void *dest, int value, size_t count)
{
    unsigned char *d = (unsigned char *)dest;
    while (count-- != 0)
        *d++ = (unsigned char)value;
    return dest;
}

extern "C" void *memcpy(void *dest, const void *src, size_t count)
{
    unsigned char *d = (unsigned char *)dest;
    const unsigned char *s = (const unsigned char *)src;
    while (count-- != 0)
        *d++ = *s++;
    return dest;
}

namespace {

// DOS call with AX, BX, CX and DX; returns AX, or minus AX when the carry
// flag reports an error.
int dos_call(uint16_t ax, uint16_t bx, uint16_t cx, const void *dx)
{
    uint16_t result;
    bool failed;
    // Carry comes out of the call as an output, so AX = 2 with carry set gives -2. DX gets the low
    // 16 bits of the pointer, so the data must lie in the segment DS holds.
    asm volatile("int $0x21"
                 : "=a"(result), "=@ccc"(failed), "+b"(bx), "+c"(cx)
                 : "a"(ax), "d"((uint16_t)(uintptr_t)dx)
                 : "memory", "cc");
    return failed ? -(int)result : (int)result;
}

uint16_t bios_video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("int $0x10"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "memory", "cc", "si", "di");
    return ax;
}

} // namespace

void sys_start()
{
    // Function 0Fh returns the mode in AL and the column count in AH, which the cast drops. Modes
    // 0 to 3 and 7 are kept; 13h, for one, is replaced by mode 3.
    uint8_t mode = (uint8_t)bios_video(0x0F00, 0, 0, 0);
    if (mode > 3 && mode != 7)
        bios_video(0x0003, 0, 0, 0);
}

void sys_page_poke(uint16_t offset, uint8_t value)
{
    uint32_t address = offset;
    // ES is saved and put back because the compiler is not told that it changes.
    asm volatile(
        "pushw %%es\n\t"
        "pushw $0xB800\n\t"
        "popw %%es\n\t"
        "movb %b1, %%es:(%0)\n\t"
        "popw %%es"
        :
        : "r"(address), "q"(value)
        : "memory");
}

uint16_t sys_read_key()
{
    uint16_t ax = 0;
    asm volatile("int $0x16" : "+a"(ax) : : "cc");
    return ax;
}

uint16_t sys_poll_key()
{
    uint16_t ax = 0x0100;
    uint8_t none;
    // Function 01h sets the zero flag when no key waits and leaves a waiting key in the buffer, so
    // sys_read_key then takes it without blocking.
    asm volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=qm"(none) : : "cc");
    return none ? (uint16_t)sys_no_key : sys_read_key();
}

void sys_set_cursor(uint16_t cx)
{
    bios_video(0x0100, 0, cx, 0);
}

uint16_t sys_joystick(uint16_t dx)
{
    uint16_t ax = 0x8400;
    uint16_t bx = 0, cx = 0;
    asm volatile("int $0x15" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "cc");
    return ax;
}

int sys_open(const char *name, int mode)
{
    return dos_call((uint16_t)(0x3D00 | mode), 0, 0, name);
}

int sys_create(const char *name)
{
    return dos_call(0x3C00, 0, 0, name);
}

int sys_read(int handle, void *buffer, uint16_t count)
{
    return dos_call(0x3F00, (uint16_t)handle, count, buffer);
}

int sys_write(int handle, const void *buffer, uint16_t count)
{
    return dos_call(0x4000, (uint16_t)handle, count, buffer);
}

int sys_close(int handle)
{
    int r = dos_call(0x3E00, (uint16_t)handle, 0, nullptr);
    return r < 0 ? r : 0;
}

void sys_clear_screen()
{
    // Scrolling by 0 lines blanks the window, here up to row 18h, column 4Fh (24 and 79). The
    // cursor does not move with it, hence the second call.
    bios_video(0x0600, 0x0700, 0x0000, 0x184F);
    bios_video(0x0200, 0x0000, 0, 0x0000);
}

void sys_write_out(const char *text, uint16_t length)
{
    dos_call(0x4000, 1, length, text);
}

void sys_exit(int code)
{
    // The mask keeps a code such as -1 (FFh in AL) from overwriting function number 4Ch in AH.
    uint16_t ax = (uint16_t)(0x4C00 | (code & 0xFF));
    for (;;)
        asm volatile("int $0x21" : : "a"(ax));
}
