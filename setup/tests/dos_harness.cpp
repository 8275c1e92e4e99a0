// A small PC for SETUP.EXE on Unicorn: real mode, 1 MiB of memory with the
// colour text page at B8000h, and the BIOS and DOS services the program
// calls answered here (keys and joystick from the session's scripts, files
// in the session directory, a file without write permission standing for a
// read-only DOS file). Test code only.
#include "session.h"

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// Runs the DOS executable on an emulated 16-bit CPU and records what it does as a session result.
// run_dos maps the memory, loads the image, hooks the interrupts and starts the CPU; an INT
// instruction then lands in hook_interrupt, which picks the handler for that service. Handlers
// take their arguments from the registers, work on the scripts, the log, the text page or host
// files, and put the answer back in registers and flags. An unanswered service or an exhausted
// script stops the CPU, after which run_dos collects the exit code, the page and the session
// directory.
const uint16_t psp_segment = 0x1000;
const uint32_t page_address = 0xB8000;

struct dos_machine {
    uc_engine *uc = nullptr;
    std::vector<script_step> keys, joystick;
    size_t key_pos = 0, joystick_pos = 0;
    session_log log;
    // Changes to a real code in the DOS exit call alone, so a run that ends at the instruction
    // limit still counts as stopped.
    int exit_code = session_stopped;
    uint8_t mode = 3;
    std::map<uint16_t, int> handles; // DOS handle -> host descriptor
};

uint16_t reg16(uc_engine *uc, int reg)
{
    // Zeroed first because Unicorn fills in no more bytes than the register has.
    uint32_t v = 0;
    uc_reg_read(uc, reg, &v);
    return (uint16_t)v;
}

void set_reg16(uc_engine *uc, int reg, uint16_t value)
{
    uint32_t v = 0;
    uc_reg_read(uc, reg, &v);
    v = (v & 0xFFFF0000u) | value;
    uc_reg_write(uc, reg, &v);
}

void set_carry(uc_engine *uc, bool carry)
{
    uint32_t flags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
    // Carry is bit 0 of EFLAGS. The hook stands in for the whole interrupt, with no IRET restoring
    // pushed flags, so the program sees this value right after its INT.
    flags = carry ? (flags | 1u) : (flags & ~1u);
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
}

// AX = value with the carry clear, or AX = DOS error with the carry set.
void dos_return(uc_engine *uc, int value)
{
    // -2 becomes AX=2 with carry set; a count of 40000 is a positive int and becomes AX=9C40h with
    // carry clear.
    set_reg16(uc, UC_X86_REG_AX, (uint16_t)(value < 0 ? -value : value));
    set_carry(uc, value < 0);
}

uint32_t ds_dx(uc_engine *uc)
{
    // Real-mode address: DS=1010h and DX=0020h give 10120h.
    return (uint32_t)reg16(uc, UC_X86_REG_DS) * 16 + reg16(uc, UC_X86_REG_DX);
}

std::string read_name(uc_engine *uc)
{
    std::string name;
    uint32_t at = ds_dx(uc);
    for (;;) {
        char c = 0;
        uc_mem_read(uc, at++, &c, 1);
        // The length test ends the loop at 128 characters when no NUL turns up.
        if (c == 0 || name.size() > 127)
            return name;
        name += c;
    }
}

// The next step of a script, with the screen recorded for each snap on the
// way; nullptr and the run stopped when the script has run out.
const script_step *take(dos_machine &m, const std::vector<script_step> &steps, size_t &pos,
                        const char *script)
{
    uint8_t page[4000];
    uc_mem_read(m.uc, page_address, page, sizeof page);
    // The step returned is not used up: the caller moves pos on, which lets int15 answer two calls
    // from one step.
    const script_step *s = take_step(m.log, steps, pos, page, script);
    if (s == nullptr) {
        m.exit_code = session_stopped;
        uc_emu_stop(m.uc);
    }
    return s;
}

void stop(dos_machine &m, const std::string &why)
{
    log_event(m.log, why);
    m.exit_code = session_stopped;
    uc_emu_stop(m.uc);
}

void fill_page(dos_machine &m, int top, int left, int bottom, int right, uint8_t attribute)
{
    // Corners are inclusive and clipped to 80 by 25. A row takes 160 bytes, character before
    // attribute, so row 1, column 2 starts at B8000h + 164.
    for (int row = top; row <= bottom && row < 25; row++)
        for (int col = left; col <= right && col < 80; col++) {
            uint8_t cell[2] = {' ', attribute};
            uc_mem_write(m.uc, page_address + row * 160 + col * 2, cell, 2);
        }
}

int dos_error(int error)
{
    // DOS codes: 2 file not found, 3 path not found, 5 access denied for everything else.
    switch (error) {
    case ENOENT: return -2;
    case ENOTDIR: return -3;
    default: return -5;
    }
}

int next_handle(dos_machine &m, int fd)
{
    // DOS gives handles 0 to 4 to the standard devices. The lowest free number is taken, so with 5
    // and 6 open, closing 5 makes the next open return 5 again.
    uint16_t h = 5;
    while (m.handles.count(h) != 0)
        h++;
    m.handles[h] = fd;
    return h;
}

// Opens like DOS: a file without write permission is read-only.
int dos_open(dos_machine &m, const std::string &name, int mode, bool create)
{
    struct stat st;
    bool exists = stat(name.c_str(), &st) == 0;
    if (!exists && !create)
        return -2;
    // The permission bit is tested here instead of leaving it to open(), which would let root
    // write to a read-only file.
    if (exists && (S_ISDIR(st.st_mode) || ((mode != 0 || create) && !(st.st_mode & S_IWUSR))))
        return -5;
    int flags = create ? O_RDWR | O_CREAT | O_TRUNC : mode == 0 ? O_RDONLY : O_RDWR;
    int fd = open(name.c_str(), flags, 0644);
    return fd < 0 ? dos_error(errno) : next_handle(m, fd);
}

void int21(dos_machine &m)
{
    uc_engine *uc = m.uc;
    uint16_t ax = reg16(uc, UC_X86_REG_AX);
    uint16_t bx = reg16(uc, UC_X86_REG_BX);
    uint16_t cx = reg16(uc, UC_X86_REG_CX);
    uint8_t ah = ax >> 8;
    switch (ah) {
    case 0x3C: dos_return(uc, dos_open(m, read_name(uc), 2, true)); return;
    // The low bits of AL are the access mode; the sharing bits above them are dropped.
    case 0x3D: dos_return(uc, dos_open(m, read_name(uc), ax & 3, false)); return;
    case 0x3E:
        // Error 6 is DOS's invalid handle. Handles 0 to 4 are not in the map and get it here too.
        if (m.handles.count(bx) == 0)
            return dos_return(uc, -6);
        close(m.handles[bx]);
        m.handles.erase(bx);
        return dos_return(uc, 0);
    case 0x3F: {
        if (m.handles.count(bx) == 0)
            return dos_return(uc, -6);
        std::vector<char> buf(cx);
        ssize_t n = read(m.handles[bx], buf.data(), cx);
        if (n < 0)
            return dos_return(uc, -5);
        uc_mem_write(uc, ds_dx(uc), buf.data(), (size_t)n);
        return dos_return(uc, (int)n);
    }
    case 0x40: {
        std::vector<char> buf(cx);
        uc_mem_read(uc, ds_dx(uc), buf.data(), cx);
        // Standard output and error go to the transcript, so they need no entry in the handle map.
        if (bx == 1 || bx == 2) {
            log_out(m.log, buf.data(), cx);
            return dos_return(uc, cx);
        }
        if (m.handles.count(bx) == 0)
            return dos_return(uc, -6);
        ssize_t n = write(m.handles[bx], buf.data(), cx);
        // DOS reports a full disk as a short count without carry, so ENOSPC becomes 0 bytes
        // written, not an error.
        if (n < 0 && errno != ENOSPC)
            return dos_return(uc, -5);
        return dos_return(uc, n < 0 ? 0 : (int)n); // a full disk writes short
    }
    case 0x4C:
        m.exit_code = ax & 0xFF;
        uc_emu_stop(uc);
        return;
    }
    // Reached by functions with no case above. Stopping with a log entry shows the gap in the
    // transcript, where returning would leave the program with stale registers.
    char buf[64];
    snprintf(buf, sizeof buf, "unhandled int 21h ah=%02X", ah);
    stop(m, buf);
}

void int10(dos_machine &m)
{
    uc_engine *uc = m.uc;
    uint16_t ax = reg16(uc, UC_X86_REG_AX);
    uint16_t bx = reg16(uc, UC_X86_REG_BX);
    uint16_t cx = reg16(uc, UC_X86_REG_CX);
    uint16_t dx = reg16(uc, UC_X86_REG_DX);
    char buf[64];
    switch (ax >> 8) {
    case 0x00:
        // Bit 7 of AL is a flag about keeping the screen memory, not part of the mode number.
        m.mode = ax & 0x7F;
        fill_page(m, 0, 0, 24, 79, 0x07);
        return;
    case 0x01:
        snprintf(buf, sizeof buf, "cursor %04X", cx);
        log_event(m.log, buf);
        return;
    case 0x02: return;
    case 0x06:
        // AL=0 blanks the whole window from CH,CL to DH,DL with attribute BH. A scroll by a number
        // of lines falls through to the unhandled stop.
        if ((ax & 0xFF) == 0) {
            fill_page(m, cx >> 8, cx & 0xFF, dx >> 8, dx & 0xFF, bx >> 8);
            log_event(m.log, "clear");
            return;
        }
        break;
    case 0x0F:
        // AH is the column count and AL the mode, 5003h for mode 3; clearing BH below reports page
        // 0.
        set_reg16(uc, UC_X86_REG_AX, (uint16_t)(80 << 8 | m.mode));
        set_reg16(uc, UC_X86_REG_BX, (uint16_t)(bx & 0x00FF));
        return;
    }
    snprintf(buf, sizeof buf, "unhandled int 10h ax=%04X", ax);
    stop(m, buf);
}

// Keys wait for the joystick: a key is there only once every scripted
// joystick reading has been taken.
void int16(dos_machine &m)
{
    uint16_t ah = reg16(m.uc, UC_X86_REG_AX) >> 8;
    if (ah == 1) {
        bool waiting = m.joystick_pos >= m.joystick.size() && m.key_pos < m.keys.size();
        uint32_t eflags = 0;
        uc_reg_read(m.uc, UC_X86_REG_EFLAGS, &eflags);
        eflags = waiting ? eflags & ~0x40u : eflags | 0x40u; // ZF set: no key
        uc_reg_write(m.uc, UC_X86_REG_EFLAGS, &eflags);
        // The status call shows the key without removing it: key_pos stays until a read with AH=0
        // takes it.
        if (waiting)
            set_reg16(m.uc, UC_X86_REG_AX, m.keys[m.key_pos].key);
        return;
    }
    if (ah != 0)
        return stop(m, "unhandled int 16h");
    const script_step *s = take(m, m.keys, m.key_pos, "key");
    if (s == nullptr)
        return;
    m.key_pos++;
    set_reg16(m.uc, UC_X86_REG_AX, s->key);
}

void int15(dos_machine &m)
{
    uc_engine *uc = m.uc;
    if (reg16(uc, UC_X86_REG_AX) >> 8 != 0x84)
        return stop(m, "unhandled int 15h");
    const script_step *s = take(m, m.joystick, m.joystick_pos, "joystick");
    if (s == nullptr)
        return;
    set_carry(uc, false);
    // Asking for buttons leaves the step in place and asking for the position uses it up, so both
    // calls see one reading. From "e0:30", DX=0 gives FFE0h and DX=1 then gives 30.
    if (reg16(uc, UC_X86_REG_DX) == 0) {
        set_reg16(uc, UC_X86_REG_AX, (uint16_t)(0xFF00 | s->buttons));
        return;
    }
    m.joystick_pos++;
    set_reg16(uc, UC_X86_REG_AX, s->x);
    set_reg16(uc, UC_X86_REG_BX, 0);
    set_reg16(uc, UC_X86_REG_CX, 0);
    set_reg16(uc, UC_X86_REG_DX, 0);
}

void hook_interrupt(uc_engine *, uint32_t number, void *user)
{
    dos_machine &m = *(dos_machine *)user;
    switch (number) {
    case 0x10: return int10(m);
    case 0x15: return int15(m);
    case 0x16: return int16(m);
    case 0x21: return int21(m);
    }
    char buf[64];
    snprintf(buf, sizeof buf, "unhandled interrupt %02X", number);
    stop(m, buf);
}

uint16_t word_at(const std::string &image, size_t offset)
{
    // The uint8_t casts keep bytes from 80h up from being sign-extended into the other half. Both
    // bytes must lie inside the image.
    return (uint16_t)((uint8_t)image[offset] | (uint8_t)image[offset + 1] << 8);
}

// Loads the MZ image above a program segment prefix at psp_segment and sets
// the entry registers; returns the linear entry address.
uint32_t load_program(dos_machine &m, const std::string &image)
{
    if (image.size() < 32 || word_at(image, 0) != 0x5A4D) {
        ADD_FAILURE() << "SETUP.EXE is not an MZ executable";
        return 0;
    }
    // Word 4 counts 512-byte pages and word 2 the bytes used in the last one, 0 meaning a full
    // page: 3 pages with 100 bytes in the last are 1536 - 412 = 1124.
    uint32_t size = word_at(image, 4) * 512u - (word_at(image, 2) ? 512u - word_at(image, 2) : 0);
    uint32_t header = word_at(image, 8) * 16u;
    EXPECT_LE(size, image.size());
    // The prefix takes 256 bytes, 10h paragraphs, so the image starts at segment 1010h.
    uint16_t load = psp_segment + 0x10;
    uc_mem_write(m.uc, load * 16u, image.data() + header, size - header);
    for (uint16_t i = 0; i < word_at(image, 6); i++) {
        size_t at = word_at(image, 0x18) + i * 4u;
        // An entry holds an offset, then a segment relative to the image. Offset 5 in segment 2 is
        // 1012h * 16 + 5 = 10125h, and a word 3 found there becomes 1013h.
        uint32_t where = (load + word_at(image, at + 2)) * 16u + word_at(image, at);
        uint16_t w = 0;
        uc_mem_read(m.uc, where, &w, 2);
        w = (uint16_t)(w + load);
        uc_mem_write(m.uc, where, &w, 2);
    }
    const uint8_t psp[] = {0xCD, 0x20, 0x00, 0xA0};
    uc_mem_write(m.uc, psp_segment * 16u, psp, sizeof psp);
    // DOS starts a program with DS and ES at the prefix, while SS and CS come from the header
    // relative to the load segment.
    set_reg16(m.uc, UC_X86_REG_DS, psp_segment);
    set_reg16(m.uc, UC_X86_REG_ES, psp_segment);
    set_reg16(m.uc, UC_X86_REG_SS, (uint16_t)(load + word_at(image, 0x0E)));
    set_reg16(m.uc, UC_X86_REG_SP, word_at(image, 0x10));
    uint16_t cs = (uint16_t)(load + word_at(image, 0x16));
    set_reg16(m.uc, UC_X86_REG_CS, cs);
    set_reg16(m.uc, UC_X86_REG_IP, word_at(image, 0x14));
    return cs * 16u + word_at(image, 0x14);
}

} // namespace

session_result run_dos(const session &s, uint8_t start_mode, uint8_t *mode_after)
{
    session_result result;
    std::ifstream in(SETUP_EXE_PATH, std::ios::binary);
    std::ostringstream image;
    image << in.rdbuf();
    dos_machine m;
    m.keys = parse_keys(s.keys);
    m.joystick = parse_joystick(s.joystick);
    m.mode = start_mode;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &m.uc) != UC_ERR_OK) {
        ADD_FAILURE() << "cannot start Unicorn";
        return result;
    }
    // Reaches 64 KiB past 1 MiB because FFFF:FFFF is linear 10FFEFh.
    uc_mem_map(m.uc, 0, 0x110000, UC_PROT_ALL);
    fill_page(m, 0, 0, 24, 79, 0x07);
    uint32_t entry = load_program(m, image.str());
    uc_hook hook;
    // A begin above the end, 1 and 0, makes the hook apply at all addresses. It keeps a pointer to
    // m, which must outlive the emulation.
    uc_hook_add(m.uc, &hook, UC_HOOK_INTR, (void *)hook_interrupt, &m, 1, 0);

    // The program opens its files by relative name, so the host process moves into the session
    // directory for the run and has to leave it before the directory is removed.
    std::string dir = make_session_dir(s.files);
    char old_dir[4096];
    if (getcwd(old_dir, sizeof old_dir) == nullptr || chdir(dir.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << dir;
    // The end address lies outside the mapped memory, so the run ends by uc_emu_stop, a CPU error
    // or the limit of 500 million instructions.
    uc_err err = uc_emu_start(m.uc, entry, 0xFFFFFFFF, 0, 500000000);
    if (err != UC_ERR_OK)
        stop(m, std::string("cpu stopped: ") + uc_strerror(err));
    if (chdir(old_dir) != 0)
        ADD_FAILURE() << "cannot return to " << old_dir;
    // DOS closes a program's handles when it ends; here the host descriptors left in the map are
    // closed instead.
    for (auto &h : m.handles)
        close(h.second);

    result.exit_code = m.exit_code;
    uint8_t page[4000];
    uc_mem_read(m.uc, page_address, page, sizeof page);
    // Needs the directory, so it comes before remove_dir; the page was copied while the engine was
    // still open.
    log_finish(m.log, result, page, dir);
    remove_dir(dir);
    if (mode_after != nullptr)
        *mode_after = m.mode;
    uc_close(m.uc);
    return result;
}
