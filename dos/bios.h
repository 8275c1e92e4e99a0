// BIOS services behind the vector stubs F000:00nn.
#pragma once
#include <cstdint>

void bios_int(uint8_t n);  // service n, called for INT n and calls of a stub; 21h goes to dos_int21

// The BIOS joystick (int 15h AH=84h) is the host's game controller, read
// through this hook, which the platform sets at start-up. It returns 0 when no
// controller is connected; otherwise 1 with the button byte of a PC game port
// (bits 4 and 5 the buttons of joystick A, 0 while pressed; bits 6 and 7, joystick
// B's, always 1) and joystick A's X and Y position (0 full left or up, 128 at
// rest, 255 full right or down). Unset: no controller.
extern int (*bios_joystick_read)(uint8_t* buttons, uint16_t* x, uint16_t* y);
// An axis of a host's controller (-32768 full left or up ... 32767) on that
// scale: (axis + 32768) / 256.
inline uint16_t joystick_position(int axis) { return uint16_t((axis + 32768) >> 8); }

// What a DOS player sees on the colour text page in the current mode: rows of
// 80 characters (40 in modes 0 and 1), a cell that the program has not written
// since the last mode set blank; lengths[r] counts row r up to its last
// character that is not blank (0 and FFh are blank as well as the space).
// Returns the number of rows up to the last one that is not blank: 0 for a
// blank page and for any mode other than the colour text modes 0-3.
int bios_text_page(uint8_t rows[25][80], int lengths[25]);
