// The program's code segments: the code map that names them, and the entry of
// the run loop into them.
#pragma once
#include <cstdint>

// Constants of the game's executable (image-relative paragraphs).
constexpr int32_t num_code_segs = 4;
constexpr uint16_t code_segs[num_code_segs] = {0x0000, 0x06D9, 0x06DC, 0x073E};
constexpr uint16_t exe_data_seg = 0x0846;
constexpr uint16_t exe_ss = 0x0A63;
constexpr uint16_t exe_sp = 0x4000;
constexpr uint16_t entry_cs = 0x0000;
constexpr uint16_t entry_ip = 0x6ACA;

// A code map: which paragraphs of a load module hold code, how long each code
// range is, and the entry state. The game uses code_map_main; tests run their
// own small programs with maps of their own.
constexpr int code_map_max_segs = 16;
struct code_segment {
    uint16_t seg;     // image-relative paragraph
    uint16_t length;  // bytes of the code range, from offset 0
};
struct code_map {
    int32_t num_segs;
    code_segment segs[code_map_max_segs];
    uint16_t exe_data_seg, exe_ss, exe_sp, entry_cs, entry_ip;
};

inline constexpr code_map code_map_main = {
    num_code_segs,
    {{0x0000, 0x6D8E}, {0x06D9, 0x002E}, {0x06DC, 0x061F}, {0x073E, 0x1080}},
    exe_data_seg, exe_ss, exe_sp, entry_cs, entry_ip,
};

// Runs the code of image segment seg from R.cs:R.ip until control leaves it;
// segments without code go to the far-call service of the interrupt layer.
void run_segment(uint16_t seg);
