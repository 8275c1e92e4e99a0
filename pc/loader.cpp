// The MZ loader: builds the DOS process around the program's load module.
#include <cstdio>
#include <cstring>

#include "core/machine.h"
#include "pc/run.h"
#include "pc/state.h"
#include "translated/translated.h"

uint64_t loader_program_digest;

static uint16_t file_word(const uint8_t* f, uint32_t at) { return uint16_t(f[at] | (f[at + 1] << 8)); }

int loader_entry_mismatch(const uint8_t* file, uint32_t size, const char* name, const code_map& map, char* msg,
                          size_t msg_size) {
    if (size < 28) return 0;
    uint16_t ss = file_word(file, 0x0E), sp = file_word(file, 0x10);
    uint16_t ip = file_word(file, 0x14), cs = file_word(file, 0x16);
    if (cs == map.entry_cs && ip == map.entry_ip && ss == map.exe_ss && sp == map.exe_sp) return 0;
    std::snprintf(msg, msg_size,
                  "%s is not the version of the game this program runs: it starts at %04X:%04X with the stack at "
                  "%04X:%04X, the game at %04X:%04X with the stack at %04X:%04X",
                  name, cs, ip, ss, sp, map.entry_cs, map.entry_ip, map.exe_ss, map.exe_sp);
    return 1;
}

int loader_entry_notice(const uint8_t* file, uint32_t size, const char* name, const code_map& map) {
    char msg[400];
    if (!loader_entry_mismatch(file, size, name, map, msg, sizeof msg)) return 0;
    std::fprintf(stderr, "zyntar94: %s\n", msg);
    std::fflush(stderr);
    return 1;
}

int loader_build_process(const uint8_t* file, uint32_t size, const char* name, const code_map& map) {
    if (size < 28) {
        fatal("%s is damaged: the file is shorter than an executable header (%u bytes)", name, size);
        return 0;
    }
    uint32_t last = file_word(file, 0x02), pages = file_word(file, 0x04);
    uint32_t relocs = file_word(file, 0x06), header = 16u * file_word(file, 0x08);
    uint32_t reloc_at = file_word(file, 0x18);
    if (header > size) {
        fatal("%s is damaged: the header runs past the end of the file", name);
        return 0;
    }
    if (reloc_at + 4 * relocs > size) {
        fatal("%s is damaged: the relocation table runs past the end of the file", name);
        return 0;
    }

    // Load module: its declared size, cut to what the file holds after the header.
    uint32_t module = last ? (pages - 1) * 512 + last - header : pages * 512 - header;
    uint32_t copy = module < size - header ? module : size - header;
    constexpr uint32_t room = mem_size - 0x10000;
    if (copy > room) {
        fatal("%s is damaged: its load module (%u bytes) is larger than memory above segment 1000", name, copy);
        return 0;
    }
    // The process is built on a freshly reset PC: every device at its start,
    // the vectors at their stubs, the BIOS data area and dos_free_seg set.
    machine_reset();
    std::memcpy(M + 0x10000, file + header, copy);

    // Relocations add the load segment to words of the module, straight into M.
    for (uint32_t i = 0; i < relocs; i++) {
        uint32_t e = reloc_at + 4 * i;
        uint32_t target = (uint32_t(file_word(file, e + 2)) + load_seg) * 16 + file_word(file, e);
        if (target + 1 >= mem_size) {
            fatal("%s is damaged: relocation entry %u points outside memory", name, i);
            return 0;
        }
        uint16_t w = uint16_t(M[target] | (M[target + 1] << 8));
        w = uint16_t(w + load_seg);
        M[target] = uint8_t(w);
        M[target + 1] = uint8_t(w >> 8);
    }

    auto put16 = [](uint32_t a, uint16_t v) {
        M[a] = uint8_t(v);
        M[a + 1] = uint8_t(v >> 8);
    };

    // Environment block: one variable, then the program's own path.
    static const char env[26] = "PATH=C:\\\0\0\x01\0C:\\ZYNTAR.EXE";
    std::memcpy(M + env_seg * 16, env, sizeof env);

    // Program segment prefix.
    uint8_t* psp = M + psp_seg * 16;
    psp[0x00] = 0xCD;
    psp[0x01] = 0x20;
    put16(psp_seg * 16 + 0x02, mem_top_seg);
    put16(psp_seg * 16 + 0x2C, env_seg);
    psp[0x80] = 0x00;
    psp[0x81] = 0x0D;

    // Entry registers.
    R.ax = R.bx = R.cx = R.dx = R.si = R.di = R.bp = 0;
    R.sp = map.exe_sp;
    R.ss = uint16_t(load_seg + map.exe_ss);
    R.cs = uint16_t(load_seg + map.entry_cs);
    R.ip = map.entry_ip;
    R.ds = R.es = psp_seg;
    R.cf = R.zf = R.sf = R.of = R.pf = R.af = R.df = 0;
    R.if_ = 1;
    loader_program_digest = code_digest(map);
    return 1;
}
